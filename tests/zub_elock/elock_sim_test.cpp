// External locks, global memory through the mailboxes, and the director
// port and device-state queries, through the real engine against the
// simulated array in process, on the virtual clock.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cmd_test_util.h"
#include "emu_root.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_inline.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_array_mbx.h"
#include "simcore/sim_bytes.h"
#include "zub/zub_elock.h"

namespace {

using namespace cmdtest;
using simcore::F6Reply;
using simcore::F6Request;

constexpr const char *kPath = "/dev/rdsk/c9t0d0s2";

// The level picks the road a query takes in the loop id tests, and the model decides whether the
// eight-port query is allowed. Tests that depend on neither use the defaults.
simcore::ZelmArray array_of(uint16_t level, uint16_t model = 0x700)
{
    simcore::ZelmArray za = zelm_array("000187900951", level, 0x20110318);
    za.model = model;
    return za;
}

// One gatekeeper of an array with the lock and mailbox-memory model.
struct Rig {
    explicit Rig(uint16_t level = 0x5874, uint16_t model = 0x700)
        : gk(kPath, array, array_of(level, model), zelm_device(0x40, 5760, 3))
    {
    }
    // Members are initialised in the order they are declared, whatever the constructor lists. The
    // array must therefore stay above locks and gk, which both use it while they are being built.
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayLocks> locks = simcore::load_lock_model(*array, 16);
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
    // Returns copies of the logged requests with this code, in the order sent. The log grows over
    // the whole life of the Rig, so tests that look at one call compare counts from before and
    // after it.
    std::vector<F6Request> sent(uint16_t code) const
    {
        std::vector<F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
};

// Packs the records back to back and announces stride as the bytes per record. Nothing is padded
// here, so each record must already be stride bytes long.
F6Reply records(uint32_t stride, const std::vector<std::vector<uint8_t>> &recs)
{
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = static_cast<uint32_t>(recs.size());
    rp.bpr = stride;
    rp.max = rp.nrec;
    for (const auto &r : recs)
        rp.payload.insert(rp.payload.end(), r.begin(), r.end());
    return rp;
}

// ---- external locks ----

TEST(ElockLocks, ConflictReleaseNotHeldAndOthersLock)
{
    IN_CHILD([] {
        // With the clock starting at 0 and moved only by the test, the held time reported below is
        // an exact number and not a matter of how fast the test runs.
        plat_vclock_install(0);
        Rig r;
        zub_syscall_parms p{};
        EXPECT_EQ(zelmAquireLockX(r.dev(), kPath, 5, 0x1111, 0, &p), 0);
        EXPECT_EQ(p.use_local_memory_f, 1); // a local request
        EXPECT_EQ(zelmAquireLockX(r.dev(), kPath, 5, 0x1111, 0, &p), 0); // the holder again
        EXPECT_EQ(zelmAquireLockX(r.dev(), kPath, 5, 0x2222, 0, &p), -6);
        EXPECT_EQ(zelmReleaseLockX(r.dev(), kPath, 6, 0x1111, 0, &p), -8);
        EXPECT_EQ(zelmReleaseLockX(r.dev(), kPath, 5, 0x2222, 0, &p), -7);
        // The plain forms reach the same array state.
        EXPECT_EQ(zelmAquireLock(r.dev(), kPath, 5, 0x3333, 0), -6);

        // Two hours and one second are 7201 s. The lock time counts half-seconds, so the status
        // below must report 14402.
        plat_vclock_advance(2LL * 3600 * 1000000000LL + 1000000000LL);
        T_ZUB_LOCK_STATUS s;
        EXPECT_EQ(zelmGetLockStatusX(r.dev(), kPath, 5, &s, 0, &p), 0);
        EXPECT_EQ(s.locked, 1);
        EXPECT_EQ(s.return_code, 0);
        EXPECT_EQ(s.lock_number, 5);
        EXPECT_EQ(s.lock_holder, 0x1111u);
        EXPECT_EQ(s.lock_time, 2u * 7201u);
        uint32_t holder = 0;
        EXPECT_EQ(zelmGetLockHolderX(r.dev(), kPath, &holder, 0, &p), 0);
        uint16_t words[2] = {};
        // Of 0x1234 only the low byte is expected in the second word, the same cut to 0x34 that
        // zelmGetApplID makes.
        EXPECT_EQ(zelmGetLockHolderIDX(r.dev(), kPath, 0x1234, words, &p), 0);
        EXPECT_EQ(words[1], 0x34);

        EXPECT_EQ(zelmReleaseLockX(r.dev(), kPath, 5, 0x1111, 0, &p), 0);
        EXPECT_EQ(zelmGetLockStatusX(r.dev(), kPath, 5, &s, 0, &p), 0);
        EXPECT_EQ(s.locked, 0);
        // The wire: function, lock and value big-endian.
        const std::vector<F6Request> sent = r.sent(0x8123);
        ASSERT_FALSE(sent.empty());
        const std::vector<uint8_t> first(sent[0].body.begin(), sent[0].body.begin() + 8);
        // The first request is the first acquire of lock 5 for 0x1111: function 1, then the lock
        // in bytes 2 and 3 as 00 05, then the holder value in bytes 4 to 7 as 00 00 11 11.
        EXPECT_EQ(first, (std::vector<uint8_t>{1, 0, 0, 5, 0, 0, 0x11, 0x11}));
    });
}

TEST(ElockLocks, EveryArrayCodeMapsToItsResult)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        uint8_t code = 0;
        // code is captured by reference, so this one handler answers each row with the value set
        // just before its calls. The lambda must not outlive code.
        r.array->on(0x8123, -1, [&code](const F6Request &) {
            F6Reply rp;
            rp.status = code;
            rp.flags = 0x1;
            rp.nrec = 1;
            rp.bpr = 16;
            rp.max = 1;
            rp.payload.assign(16, 0);
            return rp;
        });
        struct Case {
            uint8_t code;
            int acquire, release;
        } cases[] = {{0, 0, 0}, {1, -6, -8}, {2, -9, -9}, {3, -10, -10}, {4, -11, -20}, {5, -20, -7}, {0x42, -20, -20}};
        zub_syscall_parms p{};
        for (const Case &c : cases) {
            code = c.code;
            EXPECT_EQ(zelmAquireLockX(r.dev(), kPath, 1, 9, 0, &p), c.acquire) << int(c.code);
            EXPECT_EQ(zelmReleaseLockX(r.dev(), kPath, 1, 9, 0, &p), c.release) << int(c.code);
            T_ZUB_LOCK_STATUS s;
            // Any refusal becomes the single result -12 here, so a caller who needs the reason has
            // to read the array's own code from return_code.
            EXPECT_EQ(zelmGetLockStatusX(r.dev(), kPath, 1, &s, 0, &p), c.code == 0 ? 0 : -12) << int(c.code);
            // A refusal still fills the record.
            EXPECT_EQ(s.return_code, c.code);
            EXPECT_EQ(s.lock_number, 1);
            // Starting at 7 makes the later check for 0 prove that the holder is written on
            // refusals too, not left as it was.
            uint32_t holder = 7;
            EXPECT_EQ(zelmGetLockHolderX(r.dev(), kPath, &holder, 0, &p),
                      c.code == 0 ? 0 : c.code == 2 ? -9 : -20);
            EXPECT_EQ(holder, 0u);
        }
    });
}

TEST(ElockLocks, NextHeldLockWalk)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        zub_syscall_parms p{};
        ASSERT_EQ(zelmAquireLockX(r.dev(), kPath, 40, 0xA, 0, &p), 0);
        ASSERT_EQ(zelmAquireLockX(r.dev(), kPath, 9, 0xB, 0, &p), 0);
        ASSERT_EQ(zelmAquireLockX(r.dev(), kPath, 254, 0xC, 0, &p), 0);
        T_ZUB_LOCK_STATUS s;
        // A record of all ones, lock number 0xFFFF, starts the walk at lock 0. Later calls go on
        // after the lock number in the record, so the caller must pass the same record back
        // unchanged.
        std::memset(&s, 0xFF, sizeof s);
        ASSERT_EQ(ZUB_ZIX_get_next_lockX(r.dev(), kPath, &s, &p), 0);
        EXPECT_EQ(s.lock_number, 9);
        EXPECT_EQ(s.lock_holder, 0xBu);
        // The plain form and the X form keep the position only in the record, so they can be mixed
        // within one walk.
        ASSERT_EQ(ZUB_ZIX_get_next_lock(r.dev(), kPath, &s), 0);
        EXPECT_EQ(s.lock_number, 40);
        ASSERT_EQ(ZUB_ZIX_get_next_lockX(r.dev(), kPath, &s, &p), 0);
        EXPECT_EQ(s.lock_number, 254);
        const size_t before = r.sent(0x8123).size();
        // Lock 254 is the last one asked about. With that number in the record the walk ends with
        // -1 before any request is made.
        EXPECT_EQ(ZUB_ZIX_get_next_lockX(r.dev(), kPath, &s, &p), -1);
        EXPECT_EQ(r.sent(0x8123).size(), before); // nothing past 254 to ask
        // Lock 9 only asked after lock 8: the walk asked 0-9 first.
        EXPECT_EQ(before, 3u + 10u + 31u + 214u);
    });
}

TEST(ElockLocks, AFailingStatusQueryEndsTheWalk)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        r.array->on(0x8123, -1, [](const F6Request &) {
            F6Reply rp;
            rp.status = 3;
            rp.flags = 0x1;
            rp.nrec = 1;
            rp.bpr = 16;
            rp.max = 1;
            rp.payload.assign(16, 0);
            return rp;
        });
        T_ZUB_LOCK_STATUS s;
        std::memset(&s, 0xFF, sizeof s);
        // The failed query gives -2, apart from the -1 of a finished walk, so a caller can tell an
        // error from having seen every held lock.
        EXPECT_EQ(ZUB_ZIX_get_next_lock(r.dev(), kPath, &s), -2);
    });
}

// ---- global memory through the mailboxes ----

constexpr uint8_t kBoxLow = 0x48, kBoxHigh = 0x49;

// Mailboxes by id and start address in global memory, served by the
// array's mailbox model.
void mailboxes(Rig &r, std::vector<std::pair<uint8_t, uint32_t>> list)
{
    std::vector<simcore::MailboxInfo> boxes;
    for (const auto &m : list)
        boxes.push_back(simcore::MailboxInfo{m.first, 0x100000, m.second});
    // The mailbox model shares the Rig's locks object, which is how a test can look at the stored
    // bytes with locks->mailbox without going through the library.
    simcore::load_mailbox_model(*r.array, r.locks, boxes);
}

// The request carries the address in two halves: the low 16 bits of start_entry are the upper half
// and those of entry_count the lower. A start_entry of 0 with an entry_count of 0x10 gives 0x10.
uint32_t mbox_address(const F6Request &rq) { return (rq.start_entry & 0xFFFF) << 16 | (rq.entry_count & 0xFFFF); }

TEST(ElockMailbox, WriteThenReadBackAtAnOffsetPastAMultipleOfEight)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        mailboxes(r, {{kBoxLow, 0x100000}, {kBoxHigh, 0x200000}});
        // Sixteen different bytes, 0xA0 to 0xAF, so a read that is shifted by even one byte cannot
        // compare equal.
        std::vector<unsigned char> out(16);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<unsigned char>(0xA0 + i);
        T_ZUB_ZELINFO_REQ w{out.data(), 0x200010, 16, ZELINFO_GLOBAL_MEM, 'W'};
        ASSERT_GE(zelinfo(r.dev(), kPath, &w, 0), 0);
        // Global address 0x200010 lies 0x10 past the start of the upper mailbox, and the bytes
        // must be stored at that offset.
        EXPECT_EQ(r.locks->mailbox(kBoxHigh, 0x10, 16), std::vector<uint8_t>(out.begin(), out.end()));

        unsigned char in[8];
        std::memset(in, 0xEE, sizeof in);
        // The start is aligned down from 0x200013 to 0x200010 and the length grows from 5 to 16 to
        // cover the span in whole units. The caller still gets only bytes 3 to 7 of what was
        // written, 0xA3 to 0xA7.
        T_ZUB_ZELINFO_REQ rd{in, 0x200013, 5, ZELINFO_GLOBAL_MEM, 'R'};
        ASSERT_GE(zelinfo(r.dev(), kPath, &rd, 0), 0);
        EXPECT_EQ(std::vector<unsigned char>(in, in + 5), std::vector<unsigned char>(out.begin() + 3, out.begin() + 8));
        EXPECT_EQ(in[5], 0xEE); // only the bytes asked for
        const std::vector<F6Request> reads = r.sent(0x0121);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].parm[0] & 0xFF, kBoxHigh);
        // The address on the wire is the offset within the mailbox, not the global address.
        EXPECT_EQ(mbox_address(reads[0]), 0x10u);
        EXPECT_EQ(reads[0].parm[1] & 0xFFFF, 16u);

        // The lowest mailbox address is in range; the one below it is not.
        T_ZUB_ZELINFO_REQ low{in, 0x100000, 8, ZELINFO_GLOBAL_MEM, 'R'};
        EXPECT_GE(zelinfo(r.dev(), kPath, &low, 0), 0);
        EXPECT_EQ(r.sent(0x0121).back().parm[0] & 0xFF, kBoxLow);
        T_ZUB_ZELINFO_REQ below{in, 0xFFFFF, 8, ZELINFO_GLOBAL_MEM, 'R'};
        // An address under 0x100000 gives -41. That differs from the -54 in the next test, where
        // 0x100000 itself is asked for and the only mailbox starts higher.
        EXPECT_EQ(zelinfo(r.dev(), kPath, &below, 0), -41);
        // One byte below the start of the upper mailbox still belongs to the lower one, and the
        // start itself already belongs to the upper. The pair pins the comparison at the boundary.
        EXPECT_EQ(ZUBGlobalAddressToMboxID(r.dev(), kPath, 0x1FFFFF), kBoxLow);
        EXPECT_EQ(ZUBGlobalAddressToMboxID(r.dev(), kPath, 0x200000), kBoxHigh);
        EXPECT_EQ(ZUBMboxIDToMboxAddress(r.dev(), kPath, kBoxHigh), 0x200000);
        // No mailbox has the id 0x50, so the result is a negative code in place of an address.
        EXPECT_EQ(ZUBMboxIDToMboxAddress(r.dev(), kPath, 0x50), -50);
    });
}

TEST(ElockMailbox, RefusalsSendNothingTheyShouldNot)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        // The only mailbox starts at 0x300000, which makes 0x100000 a well-formed address that no
        // mailbox covers.
        mailboxes(r, {{kBoxHigh, 0x300000}});
        // The one row that succeeds reads ZELINFO_READ_BUFFER bytes into this array, so it must be
        // at least that large.
        unsigned char data[0x10000] = {};
        struct Case {
            uint32_t address, length;
            unsigned char kind, op;
            int rc;
        } cases[] = {
            {0x300004, 8, ZELINFO_GLOBAL_MEM, 'W', -51},
            {0x300000, 12, ZELINFO_GLOBAL_MEM, 'W', -52},
            {0x100000, 8, ZELINFO_GLOBAL_MEM, 'R', -54}, // below every mailbox
            {0x100000, 8, ZELINFO_GLOBAL_MEM, 'W', -1},
            {0x300000, 8, ZELINFO_LOCAL_MEM, 'R', -42},
            {0xFFFFFFFFu, 8, ZELINFO_GLOBAL_MEM, 'R', -53},
            {0x300000, 8, ZELINFO_GLOBAL_MEM, 'X', -49},
            {0x300000, ZELINFO_READ_BUFFER, ZELINFO_GLOBAL_MEM, 'R', 0},
            {0x300001, ZELINFO_READ_BUFFER, ZELINFO_GLOBAL_MEM, 'R', -44}, // aligned past the read buffer
        };
        for (const Case &c : cases) {
            // Both counts are taken anew for each row, because the log also holds the requests of
            // the rows before it.
            const size_t lists = r.sent(0x0103).size(), reads = r.sent(0x0121).size();
            T_ZUB_ZELINFO_REQ rq{data, c.address, c.length, c.kind, c.op};
            EXPECT_EQ(zelinfo(r.dev(), kPath, &rq, 0), c.rc) << std::hex << c.address;
            // These refusals depend on the request alone: kind, alignment, overflow and size. They
            // must be decided before the mailbox list is fetched, so the number of 0x0103 requests
            // may not change.
            if (c.rc == -44 || c.rc == -53 || c.rc == -42 || c.rc == -51 || c.rc == -52) {
                EXPECT_EQ(r.sent(0x0103).size(), lists) << std::hex << c.address;
            }
            if (c.rc != 0) {
                EXPECT_EQ(r.sent(0x0121).size(), reads) << std::hex << c.address;
            }
        }
        // Every write row above ends in a refusal, so this code may not have been sent at all by
        // the end of the loop.
        EXPECT_TRUE(r.sent(0x8114).empty());
    });
}

// ---- loop id of a director port ----

std::vector<uint8_t> dir_record(uint16_t director, uint8_t first, uint8_t second)
{
    std::vector<uint8_t> rec(64, 0);
    // The director number stands big-endian in the first two bytes, and bytes 40 and 41 hold the
    // AL_PA of ports 0 and 1. The 64 bytes must match the stride given to records.
    simcore::put_be16(rec.data(), director);
    rec[40] = first;
    rec[41] = second;
    return rec;
}

TEST(ElockLoopId, DirectorInformationRoad)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r(0x5874);
        // AL_PA 0xE8 is loop id 1, 0xE4 loop id 2, 0xE2 loop id 3.
        r.array->on(0x9202, 0x02, [](const F6Request &) {
            return records(64, {dir_record(0x0F, 0xE1, 0xE2), dir_record(0x10, 0xE8, 0xE4)});
        });
        zub_syscall_parms p{};
        // The caller's director number counts from 0 and the array's from 1, so 0x0F is sent and
        // looked up as 0x10. The reply also has a record for 0x0F, placed first: matching the
        // number without the added one would give loop id 3 instead of 2.
        p.director = 0x0F;
        auto rep = new_results();
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 1), 2);
        const std::vector<F6Request> sent = r.sent(0x9202);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].dir_num, 0x10);
        EXPECT_EQ(sent[0].sub_command, 2);
        // Port 0 takes the first AL_PA of the same record, 0xE8, hence loop id 1.
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 0), 1);
        p.director = 0x1F; // no record of director 0x20
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 0), -1);
    });
}

TEST(ElockLoopId, FibreNamesRoad)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        // At this level the loop id is read from 0x013F, and the last check makes sure that 0x9202
        // was not tried as well.
        Rig r(0x5670);
        r.array->on(0x013F, 1, [](const F6Request &) {
            std::vector<uint8_t> a(16, 0), b(16, 0);
            a[0] = 0;
            // The port is found by the number in byte 0 of each record, and its AL_PA stands as a
            // big-endian 32-bit value from byte 4.
            simcore::put_be32(&a[4], 0xE1); // loop id 4
            b[0] = 1;
            simcore::put_be32(&b[4], 0xE0); // loop id 5
            return records(16, {a, b});
        });
        zub_syscall_parms p{};
        p.director = 4;
        auto rep = new_results();
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 1), 5);
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 0), 4);
        EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 2), -1); // no such port
        const std::vector<F6Request> sent = r.sent(0x013F);
        // Each call asks the array again, including the one for port 2, which has no record: three
        // calls make three requests.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].dir_num, 5);
        EXPECT_TRUE(r.sent(0x9202).empty());
    });
}

TEST(ElockLoopId, InlineRoadOnBothTransports)
{
    // 0x5266: the synchronous exchange; 0x5568: the inline array command.
    for (uint16_t level : {0x5266, 0x5568}) {
        // Each level gets its own child process, so the clock and library state of the first pass
        // cannot affect the second.
        IN_CHILD([level] {
            plat_vclock_install(0);
            Rig r(level);
            auto inl = std::make_shared<simcore::SimInline>();
            inl->install(*r.array);
            // Only port 1 is given a loop id. Port 0 then answers NONE, which must come back as 0
            // and not as the -1 of a failed lookup.
            inl->set_loop_id(0x10, 1, 125);
            zub_syscall_parms p{};
            p.director = 0x0F;
            auto rep = new_results();
            EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 1), 125) << std::hex << level;
            EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 0), 0) << std::hex << level; // NONE
            EXPECT_TRUE(r.sent(0x9202).empty());
            EXPECT_TRUE(r.sent(0x013F).empty());
            if (level == 0x5266) {
                // Sent as a long-running command to director 0x10 alone.
                const std::vector<simcore::SimInline::Seen> seen = inl->log();
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen.back().mode, 3);
                // Directors are selected by one bit each, counted from 0, so director 0x10 is bit
                // 15.
                EXPECT_EQ(seen.back().mask, 1u << 15);
                EXPECT_EQ(seen.back().code, 0x8Fu);
            } else {
                const std::vector<F6Request> sent = r.sent(0x8145);
                // One request for each of the two calls, with the director counted from 1 in
                // start_entry.
                ASSERT_EQ(sent.size(), 2u);
                EXPECT_EQ(sent[0].start_entry, 0x10u);
            }
        });
    }
}

TEST(ElockLoopId, InlineTextWithoutTheLoopIdOrCutShort)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r(0x5568);
        auto inl = std::make_shared<simcore::SimInline>();
        inl->install(*r.array);
        simcore::InlineAnswer a;
        a.code = 0x8F;
        zub_syscall_parms p{};
        p.director = 2;
        auto rep = new_results();
        // In turn: no loop id phrase, the phrase without a value, text that stops right after the
        // phrase, and a complete line. Director 2 is shown as 3 in the text, so only the last one
        // matches director and port and gives 42.
        for (const char *text : {"PORT OFFLINE\n", "LOOP ID 3 1\n", "LOOP ID", "LOOP ID 3 1 : 42\n"}) {
            a.text = text;
            inl->add(a);
            EXPECT_EQ(ZUB_Get_Fibre_Loop_ID(r.dev(), &p, rep.get(), 0, 1),
                      std::strcmp(text, "LOOP ID 3 1 : 42\n") == 0 ? 42 : -1)
                << text;
        }
    });
}

// ---- eight-port information, reservation ----

TEST(ElockDevice, EightPortQueryNeedsModel500)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig old(0x5874, 0x400);
        zub_syscall_parms p{};
        auto rep = new_results();
        // The model is checked first: -110 comes back and, as the next line shows, nothing reaches
        // the array.
        EXPECT_EQ(ZUB_Get_8port_Fibre_Info(old.dev(), &p, rep.get()), -110);
        EXPECT_TRUE(old.sent(0x0183).empty());
    });
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r(0x5874, 0x500);
        r.array->on(0x0183, -1, [](const F6Request &) { return records(16, {std::vector<uint8_t>(16, 1)}); });
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 1;
        // Asking about the device's own director leaves the other-director flag at 0. Asking about
        // the next one, below, sets the flag and puts the director into director_num.
        p.director = r.dev()->director;
        auto rep = new_results();
        EXPECT_EQ(ZUB_Get_8port_Fibre_Info(r.dev(), &p, rep.get()), 0);
        EXPECT_EQ(r.sent(0x0183).size(), 1u);
        EXPECT_EQ(p.other_dir_via_aux_f, 0);
        p.director = static_cast<uint16_t>(r.dev()->director + 1);
        EXPECT_EQ(ZUB_Get_8port_Fibre_Info(r.dev(), &p, rep.get()), 0);
        EXPECT_EQ(p.other_dir_via_aux_f, 1);
        EXPECT_EQ(p.director_num, p.director);
    });
}

TEST(ElockDevice, ReservationFlags)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Rig r;
        uint8_t flag = 0;
        // The reply repeats the device number asked for, puts the flag in byte 3 and always
        // carries group 0x102. Where a row expects group 0, it is therefore the library that holds
        // the group back.
        r.array->on(0x0125, -1, [&flag](const F6Request &rq) {
            std::vector<uint8_t> rec(24, 0);
            simcore::put_be16(rec.data(), static_cast<uint16_t>(rq.start_entry));
            rec[3] = flag;
            simcore::put_be32(&rec[12], 0x00000102);
            return records(24, {rec});
        });
        struct Case {
            uint8_t flag;
            int device, reservation;
            uint32_t group;
        } cases[] = {{0, 0x12, 0, 0}, {1, 0x12, 1, 0}, {2, 0x12, 2, 0x102}, {9, 0x12, 0, 0},
                     // Compared as signed 16 bits, numbers from 0x8000 on never match.
                     {1, 0x8001, 0, 0}};
        for (const Case &c : cases) {
            flag = c.flag;
            // Neither start value is an expected result, so the checks prove that both outputs are
            // written even when there is no reservation.
            int res = -1;
            uint32_t group = 0xDEAD;
            EXPECT_EQ(ZUB_CheckReservationStatus(r.dev(), c.device, &res, &group), 0);
            EXPECT_EQ(res, c.reservation) << int(c.flag);
            EXPECT_EQ(group, c.group) << int(c.flag);
            const F6Request rq = r.sent(0x0125).back();
            // Device 0x8001 is still sent in full as an unsigned number; it is only the matching
            // of the reply that fails, and the call returns 0 all the same.
            EXPECT_EQ(rq.start_entry, static_cast<uint32_t>(c.device));
            EXPECT_EQ(rq.entry_count, 1u);
        }
        int res;
        // The group pointer is required: without it the call gives -105.
        EXPECT_EQ(ZUB_CheckReservationStatus(r.dev(), 1, &res, nullptr), -105);
        EXPECT_EQ(ZUB_CheckReservationStatus(nullptr, 1, &res, nullptr), -105);
    });
}

// ---- rescan of device nodes ----

TEST(ElockRescan, TheCommandTextAndSuccessWhateverTheToolsDid)
{
    IN_CHILD([] {
        // The same text serves as the key of the canned command and as the expected log entry, so
        // it must match what the library runs character for character.
        const std::string command = "PATH=/usr/sbin:/sbin:/bin:/etc:/usr/bin:; export PATH; LC_ALL=C; export LC_ALL;"
                                    "drvconfig >&1; disks >&1; devlinks >&1";
        inqsupport::TempDir dir("elockscan");
        ::mkdir((dir / ".plat").c_str(), 0700);
        // The directory has to exist first, since a stream does not create it. The temporary
        // stream closes at the end of this statement, so the file is complete before HostRoot is
        // set up.
        std::ofstream(dir / ".plat/commands.json")
            << "{ \"commands\": [ { \"command\": \"" << command << "\", \"stdout\": \"\", \"status\": 3 } ] }\n";
        inqsupport::HostRoot root(dir.path());
        init_library(); // library start may run commands of its own
        const size_t before = inqsupport::read_file(dir / ".plat/commands.log").size();
        // The canned command exits with status 3, yet the scan reports 0: the tools' exit status
        // is not passed on to the caller.
        EXPECT_EQ(ZUB_Scan_for_Devices(), 0);
        // Only what was logged after the noted size is compared, and it must be exactly one entry.
        EXPECT_EQ(inqsupport::read_file(dir / ".plat/commands.log").substr(before), "canned\t" + command + "\n");
    });
}

} // namespace
