// zubsyscall_test.cpp - the array command engine: dispatch by connection
// type, the large-transfer rule, the user-function road.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_engine.h"
#include "zub/zub_trace.h"

namespace {

struct Blocks {
    std::unique_ptr<T_ZUB_DEVICE> dev{new T_ZUB_DEVICE()};
    std::unique_ptr<zub_syscall_parms> parms{new zub_syscall_parms()};
    std::unique_ptr<zub_syscall_results> results{new zub_syscall_results()};
};

// What the registered user function saw of its last call.
struct UserCall {
    int calls = 0;
    T_ZUB_DEVICE *dev = nullptr;
    zub_syscall_parms *parms = nullptr;
    zub_syscall_results *results = nullptr;
    int trace = 0;
    uint32_t syscall_flags = 0;
    uint16_t quintad_flags = 0;
    int answer = 0;
};
UserCall g_user;
int g_second_calls = 0;

// A small array behind the user transport: answers command 0x0101 with one
// big-endian record, anything else with the status byte 0x97.
int user_transport(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    ++g_user.calls;
    g_user.dev = dev;
    g_user.parms = p;
    g_user.results = r;
    g_user.trace = trace;
    g_user.syscall_flags = p->syscall_flags;
    g_user.quintad_flags = p->quintad_flags;
    if (g_user.answer != 0)
        return g_user.answer;
    if (p->syscall_id != 0x0101) {
        r->order17_return_code = 0x97;
        return ZUB_SYSCALL_BLOCKED;
    }
    static const unsigned char record[16] = {0, 0, 0, 1, '0', '0', '0', '1', '9', '0', '3', '0', '0', '1', '2', '3'};
    r->format = 6;
    r->flags = ZUB_SYSR_RECORD_HEADER;
    r->number_of_records = 1;
    r->bytes_per_record = sizeof record;
    r->data_length = sizeof record;
    std::memcpy(r->data, record, sizeof record);
    return 0;
}

int second_transport(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int)
{
    ++g_second_calls;
    return 0;
}

TEST(Engine, NullArgumentsAndStubs)
{
    RUN_IN_CHILD([] {
    enginetest::init_library();
    Blocks b;
    EXPECT_EQ(zelmSysCall(nullptr, nullptr, b.parms.get(), b.results.get(), 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zelmSysCall(b.dev.get(), nullptr, nullptr, b.results.get(), 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zelmSysCall(b.dev.get(), nullptr, b.parms.get(), nullptr, 0), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_zelmSysCall(nullptr, b.parms.get(), b.results.get(), 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zelmOsSysCall_format6_SPCM(), -135);
    EXPECT_EQ(DMNZUB_IsDmnDevice(nullptr), 0);
    });
}

// Each connection type reaches its road; the roads not yet served answer
// as absent interfaces, and the Enter line names the road taken. The
// gatekeeper road is the format-6 transport itself: its result depends on a
// device that is not open here, so only the road is checked.
constexpr int kAnyResult = 1;
TEST(Engine, DispatchByConnectionType)
{
    struct Case {
        const char *what;
        int connection_type;
        int daemon_kind;
        unsigned char sp_flag;
        signed char use_inlines;
        int rc;
        const char *road;
    };
    // The earlier level sends a device of code family 0x66 or below (these
    // records say 0) by format 4, and an inline request as inline text.
    const char *const gatekeeper = ZUB_EARLIER_LEVEL ? "Enter: zelmOsSysCall" : "Enter: zelmOsSysCall_format6";
    const char *const sp_inlines = ZUB_EARLIER_LEVEL ? "Enter: zelmSysCallViaInlines" : "Enter: zelmOsSysCall_format6";
    const Case cases[] = {
        {"host device", ZUB_CONN_HOST, 0, 0, 0, kAnyResult, gatekeeper},
        {"unknown type", 7, 0, 0, 0, kAnyResult, gatekeeper},
        {"socket", ZUB_CONN_SOCKET, 0, 0, 0, -106, "Enter: zelmSysCallViaIpSockets"},
        {"service processor, no session", ZUB_CONN_SP_SOCKET, 0, 0, 0, -391, "Enter: zubtv_BinaryOsSysCall"},
        {"sp module", ZUB_CONN_SP_SOCKET, 0, 1, 0, -135, "Enter: zelmOsSysCall_format6_SPCM"},
        {"sp with inlines", ZUB_CONN_SP_SOCKET, 0, 1, 1, kAnyResult, sp_inlines},
        {"user, none registered", ZUB_CONN_USER, 0, 0, 0, -1, "Enter: zelmSysCallViaUserFunct"},
        {"daemon 101", ZUB_CONN_HOST, 101, 0, 0, -576, "Enter: DMNZUB_SysCall"},
        {"daemon 102 socket", ZUB_CONN_SOCKET, 102, 0, 0, -576, "Enter: DMNZUB_SysCall"},
        {"daemon 103", ZUB_CONN_USER, 103, 0, 0, -576, "Enter: DMNZUB_SysCall"},
        {"daemon kind 104", ZUB_CONN_HOST, 104, 0, 0, kAnyResult, gatekeeper},
    };
    // In a child of its own (no user function is registered there), with
    // its own host semaphores and a virtual clock for the transport's waits.
    RUN_IN_IPC_NAMESPACE([&] {
        plat_vclock_install(0);
        for (const Case &c : cases) {
            Blocks b;
            b.dev->fid = -1;
            b.dev->connection_type = c.connection_type;
            b.dev->daemon_kind = c.daemon_kind;
            b.dev->sp_flag = c.sp_flag;
            b.parms->use_inlines_method_f = c.use_inlines;
            b.parms->quintad_flags = 0x0101;
            std::string trace;
            int rc;
            {
                enginetest::Capture cap(ZUB_DBG_FT);
                rc = zelmSysCall(b.dev.get(), nullptr, b.parms.get(), b.results.get(), 0);
                trace = cap.text();
            }
            if (c.rc != kAnyResult) {
                EXPECT_EQ(rc, c.rc) << c.what;
            }
            EXPECT_NE(trace.find(std::string(c.road) + "\n"), std::string::npos) << c.what << "\n" << trace;
            bool daemon = c.daemon_kind >= 101 && c.daemon_kind <= 103;
            EXPECT_EQ(trace.find("Enter: ZUB_zelmSysCall") == std::string::npos, daemon) << c.what;
            EXPECT_EQ(b.parms->quintad_flags, 0x0001) << c.what;  // bit 0x100 cleared whatever happened
        }
        plat_vclock_remove();
    });
}

TEST(Engine, UserFunctionRoadEndToEnd)
{
    RUN_IN_CHILD([] {
        enginetest::init_library();
        Blocks b;
        b.dev->connection_type = ZUB_CONN_USER;
        EXPECT_EQ(zelmSysCallViaUserFunct(b.dev.get(), b.parms.get(), b.results.get(), 0), -1);
        EXPECT_EQ(regUserDefdSyscallFn(nullptr), -1);
        EXPECT_EQ(regUserDefdSyscallFn(user_transport), 0);
        EXPECT_EQ(regUserDefdSyscallFn(second_transport), -2);

        b.parms->syscall_id = 0x0101;
        b.parms->quintad_flags = ZUB_SYSC_DMN_CHECKED;
        EXPECT_EQ(zelmSysCall(b.dev.get(), nullptr, b.parms.get(), b.results.get(), 5), 0);
        EXPECT_EQ(g_user.calls, 1);
        EXPECT_EQ(g_second_calls, 0);            // the first registration stays
        EXPECT_EQ(g_user.dev, b.dev.get());
        EXPECT_EQ(g_user.parms, b.parms.get());
        EXPECT_EQ(g_user.results, b.results.get());
        EXPECT_EQ(g_user.trace, 5);
        EXPECT_EQ(g_user.quintad_flags, ZUB_SYSC_DMN_CHECKED); // the transport still sees it
        EXPECT_EQ(b.parms->quintad_flags, 0);
        EXPECT_EQ(b.results->format, 6);
        EXPECT_EQ(b.results->number_of_records, 1u);
        ASSERT_EQ(b.results->data_length, 16);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(b.results->data) + 4, 12), "000190300123");

        // The transport's failure comes back unchanged, bit 0x100 is cleared.
        b.parms->syscall_id = 0x8123;
        b.parms->quintad_flags = ZUB_SYSC_DMN_CHECKED;
        EXPECT_EQ(zelmSysCall(b.dev.get(), nullptr, b.parms.get(), b.results.get(), 0), ZUB_SYSCALL_BLOCKED);
        EXPECT_EQ(b.results->order17_return_code, 0x97);
        EXPECT_EQ(b.parms->quintad_flags, 0);
        g_user.answer = -16;
        EXPECT_EQ(ZUB_zelmSysCall(b.dev.get(), b.parms.get(), b.results.get(), 0), -16);
        EXPECT_EQ(g_user.calls, 3);
    });
}

TEST(Engine, TestHookDisablesTheEntry)
{
    RUN_IN_CHILD([] {
        enginetest::init_library();
        Blocks b;
        b.dev->connection_type = ZUB_CONN_USER;
        ASSERT_EQ(regUserDefdSyscallFn(user_transport), 0);
        static const char *only[] = {"regUserDefdSyscallFn", nullptr};
        function_list = only;
        disable_all_functions = 1;
        EXPECT_EQ(zelmSysCall(b.dev.get(), nullptr, b.parms.get(), b.results.get(), 0), -114);
        disable_all_functions = 0;
        function_list = nullptr;
        EXPECT_EQ(g_user.calls, 0);
    });
}

// Bit 0x80 as the transport sees it, by effective level, session option,
// remote level and the never-large bit.
TEST(Engine, LargeTransferRule)
{
    struct Case {
        int32_t level;
        unsigned option;
        unsigned char remote_f;
        uint16_t hops;
        uint16_t remote_level;
        uint32_t flags_in;
        bool large;
    } cases[] = {
        {0x5874, 0, 0, 0, 0, 0, true},
        {0x5874, 1, 0, 0, 0, 0, true},
        {0x5874, 2, 0, 0, 0, 0, false},
        {0x5772, 0, 0, 0, 0, 0, false},
        {0x5772, 1, 0, 0, 0, 0, true},
        {0x5772, 2, 0, 0, 0, 0, false},
        {0x5771, 1, 0, 0, 0, ZUB_SYSC_LARGE_XFER, false},      // cleared below the level
        {0x5874, 0, 0, 0, 0, ZUB_SYSC_NEVER_LARGE, false},
        {0x5874, 0, 1, 0, 0x5671, 0, false},                    // remote array is older
        {0x5874, 0, 0, 1, 0x5671, 0, false},                    // multi-hop remote
        {0x5874, 0, 0, 0, 0x5671, 0, true},                     // not a remote command
        {0x5671, 0, 1, 0, 0x5874, 0, false},                    // the smaller level counts
        {0x5875, 0, 1, 0, 0x5874, 0, true},
        {0x10005670, 0, 0, 0, 0, 0, false},                     // low 16 bits only
        {0x00015874, 0, 0, 0, 0, 0, true},
    };
    RUN_IN_CHILD([&] {
        enginetest::init_library();
        ASSERT_EQ(regUserDefdSyscallFn(user_transport), 0);
        T_ZUB_SESSION *s = get_zub_session(0);
        for (const Case &c : cases) {
            Blocks b;
            b.dev->connection_type = ZUB_CONN_USER;
            b.dev->ucode_level = c.level;
            b.parms->syscall_id = 0x0101;
            b.parms->remote_syscall_f = c.remote_f;
            b.parms->vql_hop_list_length = c.hops;
            b.parms->remote_ucode_version = c.remote_level;
            b.parms->syscall_flags = c.flags_in | ZUB_SYSC_RANGE_HEADER;
            s->enable_65k_buffer = static_cast<uint8_t>(c.option);
            ASSERT_EQ(zelmSysCall(b.dev.get(), nullptr, b.parms.get(), b.results.get(), 0), 0);
            SCOPED_TRACE(testing::Message() << std::hex << "level 0x" << c.level << " option " << c.option
                                            << " remote 0x" << c.remote_level);
            EXPECT_EQ((g_user.syscall_flags & ZUB_SYSC_LARGE_XFER) != 0, c.large);
            EXPECT_EQ(b.parms->syscall_flags & ZUB_SYSC_LARGE_XFER, c.large ? ZUB_SYSC_LARGE_XFER : 0u);
            // Other bits stay as the caller set them.
            EXPECT_EQ(b.parms->syscall_flags & ~static_cast<uint32_t>(ZUB_SYSC_LARGE_XFER),
                      (c.flags_in & ~static_cast<uint32_t>(ZUB_SYSC_LARGE_XFER)) | ZUB_SYSC_RANGE_HEADER);
        }
        s->enable_65k_buffer = 0;
    });
}

} // namespace
