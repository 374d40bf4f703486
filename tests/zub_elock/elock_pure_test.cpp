// External-lock helpers and the global-memory alignment without an array:
// the application id, the lock status print and the alignment rules.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zub/zub_elock.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

TEST(ElockPure, ApplicationIdIsTheLowByte)
{
    inqsupport::init_library();
    EXPECT_EQ(eXzelmGetApplID(0x1234), 0x34);
    EXPECT_EQ(zelmGetApplID(0xFFFFFF00u), 0);
    EXPECT_EQ(zelmGetApplID(0xAB), 0xAB);
}

T_ZUB_LOCK_STATUS status(uint16_t lock, uint8_t locked, uint32_t holder, uint32_t half_seconds, uint8_t director)
{
    T_ZUB_LOCK_STATUS s;
    std::memset(&s, 0, sizeof s);
    s.lock_number = lock;
    s.locked = locked;
    s.lock_holder = holder;
    s.lock_time = half_seconds;
    s.lock_director = director;
    return s;
}

// Each text is one trace line of the array-command category: its newlines
// stand as blanks and the line ends with one.
TEST(ElockPure, LockStatusPrintGolden)
{
    struct Case {
        T_ZUB_LOCK_STATUS s;
        const char *expected;
    } cases[] = {
        // 2 h 3 min 7 s held, director 3 is "4A".
        {status(0x2A, 1, 0x1234, 2 * (2 * 3600 + 3 * 60 + 7), 3),
         "    Zelm Lock status:  \n"
         "   lock_status_p->lock_number         :0x2a \n"
         "   Lock Status                        :LOCKED \n"
         "   Return Code                        :0 \n"
         "   Lock Holder                        :0x1234 \n"
         "   Time elapsed since locked          :02:03:07 \n"
         "   Director number                    : 4A \n"},
        // Director 16 is the first "B" director; 59 s 1 half-second rounds down.
        {status(7, 0, 0xABCDE, 119, 16),
         "    Zelm Lock status:  \n"
         "   lock_status_p->lock_number         :0x07 \n"
         "   Lock Status                        :UNLOCKED \n"
         "   Return Code                        :0 \n"
         "   Lock Holder                        :0xabcde \n"
         "   Time elapsed since locked          :00:00:59 \n"
         "   Director number                    : 1B \n"},
        // Director 15 is still "16A"; 25 h wraps the minutes but not the hours.
        {status(254, 1, 0, 2 * (25 * 3600 + 61), 15),
         "    Zelm Lock status:  \n"
         "   lock_status_p->lock_number         :0xfe \n"
         "   Lock Status                        :LOCKED \n"
         "   Return Code                        :0 \n"
         "   Lock Holder                        :0x0000 \n"
         "   Time elapsed since locked          :25:01:01 \n"
         "   Director number                    : 16A \n"},
    };
    for (const Case &c : cases) {
        inqsupport::Capture cap(ZUB_DBG_SYS);
        EXPECT_EQ(zelmDumpLockStatus(&c.s), 0);
        EXPECT_EQ(cap.text(), c.expected) << c.s.lock_number;
    }
}

TEST(ElockPure, NothingIsPrintedWhileTracingIsOff)
{
    inqsupport::Capture cap(0);
    T_ZUB_LOCK_STATUS s = status(1, 1, 1, 1, 1);
    EXPECT_EQ(eXzelmDumpLockStatus(&s, 0), 0);
    EXPECT_EQ(cap.text(), "");
}

TEST(ElockPure, AlignmentOfGlobalAndLocalRequests)
{
    inqsupport::init_library();
    struct Case {
        unsigned char kind, op;
        uint32_t address, length;
        int rc;
        uint32_t new_address, new_length;
    } cases[] = {
        // Global memory: 8-byte alignment.
        {ZELINFO_GLOBAL_MEM, 'R', 0x100003, 5, 3, 0x100000, 16},     // 5 bytes at +3 span 16
        {ZELINFO_GLOBAL_MEM, 'R', 0x100007, 8, 7, 0x100000, 16},     // address only
        {ZELINFO_GLOBAL_MEM, 'R', 0x100000, 12, 0, 0x100000, 16},    // length only
        {ZELINFO_GLOBAL_MEM, 'R', 0x100008, 24, 0, 0x100008, 24},    // already aligned
        {ZELINFO_GLOBAL_MEM, 'W', 0x100000, 16, 0, 0x100000, 16},
        {ZELINFO_GLOBAL_MEM, 'W', 0x100004, 8, -51, 0x100000, 16},   // address needed aligning
        {ZELINFO_GLOBAL_MEM, 'W', 0x100000, 12, -52, 0x100000, 16},  // length needed aligning
        {ZELINFO_GLOBAL_MEM, 'W', 0x100001, 5, -52, 0x100000, 16},   // both: length first
        {ZELINFO_GLOBAL_MEM, 'R', 0xFFFFFFFFu, 8, -53, 0xFFFFFFFFu, 8},
        // Local memory: 2-byte alignment.
        {ZELINFO_LOCAL_MEM, 'R', 0x1001, 4, 1, 0x1000, 6},
        {ZELINFO_LOCAL_MEM, 'R', 0x1001, 3, 1, 0x1000, 4},
        {ZELINFO_LOCAL_MEM, 'R', 0x1000, 3, 0, 0x1000, 4},
        {ZELINFO_LOCAL_MEM, 'W', 0x1001, 3, -51, 0x1000, 4},
        {ZELINFO_LOCAL_MEM, 'W', 0x1000, 3, -52, 0x1000, 4},
        {ZELINFO_LOCAL_MEM, 'W', 0xFFFFFFFFu, 2, -53, 0xFFFFFFFFu, 2},
    };
    for (const Case &c : cases) {
        unsigned char data[32] = {};
        T_ZUB_ZELINFO_REQ rq{data, c.address, c.length, c.kind, c.op};
        EXPECT_EQ(ValidateAndFixZelmAddresses(&rq, 0), c.rc) << std::hex << c.address << " " << c.length;
        EXPECT_EQ(rq.address, c.new_address) << std::hex << c.address << " " << c.length;
        EXPECT_EQ(rq.length, c.new_length) << std::hex << c.address << " " << c.length;
    }
}

} // namespace
