// The back-end loops and buses: the "getloop" parser, the bus blocks of
// "backendbus", and the query with its second command by CLI version,
// revision and connection count through the fake CLI.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cil_listings.h"
#include "hw_test_support.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_internal.h"

namespace {

using hwtest::Block;

constexpr const auto &kLoop = inqsupport::kCilLoop;
constexpr const auto &kBus = inqsupport::kCilBus;

// The Block ends with this function while the record lives on, so the caller has to release it
// with ZUB_CilFreeFibreLoopInfo.
int parse_loop(const std::string &text, bool stream, T_ZUB_CIL_LOOP_INFO **loop)
{
    Block b;
    return hwtest::over(text, stream, [&](char *t, FILE *f, int mode) {
        return zub::cil::fibre_loop_parse(&b.c, t, f, mode, loop);
    });
}

TEST(LoopParser, FlagsAndConnections)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_LOOP_INFO *loop = nullptr;
        ASSERT_EQ(0, parse_loop(kLoop, stream, &loop));
        ASSERT_NE(nullptr, loop);
        EXPECT_EQ(0, loop->command_loop_failed_over);
        EXPECT_EQ(1, loop->data_loop_failed_over);
        EXPECT_EQ(0, loop->illegal_cross_loop);
        EXPECT_EQ(1, loop->private_loop_enabled);
        // Do not treat this field as a plain 0 or 1 flag like the four before it: 2 is a valid
        // value here.
        EXPECT_EQ(2, loop->sp_can_fail_over);
        ASSERT_EQ(3u, loop->connection_count);
        EXPECT_EQ(1u, loop->connections[1].bus);
        EXPECT_EQ(1u, loop->connections[1].enclosure);
        EXPECT_EQ(0u, loop->connections[2].bus); // no bus named
        EXPECT_EQ(2u, loop->connections[2].enclosure);
        // getloop gives bus and enclosure; slots and ports are filled in later by the backendbus
        // parser. Until then -1 marks them as unset, because 0 is a real port. port_combination
        // starts at 2, which is also the value for NO, so the two cannot be told apart.
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(-1, loop->connections[i].module_slot);
            EXPECT_EQ(-1, loop->connections[i].physical_port);
            EXPECT_EQ(-1, loop->connections[i].second_physical_port);
            EXPECT_EQ(2, loop->connections[i].port_combination);
            EXPECT_EQ(nullptr, loop->connections[i].slot_name);
        }
        ZUB_CilFreeFibreLoopInfo(nullptr, loop);
    }
}

TEST(LoopParser, EdgesAndFailures)
{
    struct Case {
        const char *what;
        // Rows that put an error line after the full listing check that a record already built is
        // dropped again, not handed out beside the error code.
        std::string text;
        int rc;
        // Tells whether a record must come back. Code 0 does not promise one: without the "Has
        // Command Loop Failed Over" line the connection line is passed over and the result is
        // null.
        bool record;
    } cases[] = {
        {"no record line", "Illegal Cross Loop: NO\nConnection #0: Bus 0 Enclosure 0\n", 0, false},
        {"cut right after the label", "Has Command Loop Failed Over:\nIllegal Cross Loop:\nConnection #\n", 0, true},
        {"a second block replaces the first", std::string(kLoop) + "Has Command Loop Failed Over: YES\n", 0, true},
        {"time-out", std::string(kLoop) + "TIMEDOUT\n", -16121, false},
        {"no access", "Cannot access device\n", -16071, false},
        {"too many", "Too many parameters\n", -16070, false},
        {"too few", "Too few parameters\n", -16070, false},
        {"no SP", std::string(kLoop) + "SP not found\n", -16077, false},
        {"only an error line", "Error: bad\n", -16027, false},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            // The odd start value shows that the parser overwrites the pointer in each row,
            // failing ones too. Otherwise the free call below would be handed address 1.
            T_ZUB_CIL_LOOP_INFO *loop = reinterpret_cast<T_ZUB_CIL_LOOP_INFO *>(1);
            EXPECT_EQ(k.rc, parse_loop(k.text, stream, &loop));
            EXPECT_EQ(k.record, loop != nullptr);
            ZUB_CilFreeFibreLoopInfo(nullptr, loop);
        }
    }
    // Looks inside the replaced record: the first block had flag 0 and three connections, the
    // second leaves flag 1 and none, so nothing carries over.
    T_ZUB_CIL_LOOP_INFO *loop = nullptr;
    ASSERT_EQ(0, parse_loop(std::string(kLoop) + "Has Command Loop Failed Over: YES\n", false, &loop));
    EXPECT_EQ(1, loop->command_loop_failed_over);
    EXPECT_EQ(0u, loop->connection_count);
    ZUB_CilFreeFibreLoopInfo(nullptr, loop);
}

TEST(BusParser, SlotsPortsAndCombination)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_LOOP_INFO *loop = nullptr;
        // The bus parser adds to connections that getloop found, matching them by bus number, so a
        // loop record has to exist first.
        ASSERT_EQ(0, parse_loop(kLoop, false, &loop));
        Block b;
        EXPECT_EQ(0, hwtest::over(kBus, stream, [&](char *t, FILE *f, int mode) {
                      return getBEInfoOutputParser(&b.c, t, f, &loop, mode);
                  }));
        const T_ZUB_CIL_BE_CONNECTION &c0 = loop->connections[0];
        EXPECT_STREQ("Onboard", c0.slot_name);
        EXPECT_EQ(-1, c0.module_slot);
        EXPECT_EQ(2, c0.port_combination); // NO
        // The combination decides which field takes the port. With NO, port 0 lands in
        // physical_port and the second stays -1; on bus 1, YES comes first and port 3 goes to
        // second_physical_port.
        EXPECT_EQ(0, c0.physical_port);
        EXPECT_EQ(-1, c0.second_physical_port);
        const T_ZUB_CIL_BE_CONNECTION &c1 = loop->connections[1];
        EXPECT_EQ(nullptr, c1.slot_name);
        EXPECT_EQ(2, c1.module_slot);
        EXPECT_EQ(1, c1.port_combination); // YES before the port: the second port
        EXPECT_EQ(-1, c1.physical_port);
        EXPECT_EQ(3, c1.second_physical_port);
        EXPECT_EQ(-1, loop->connections[2].module_slot); // bus 0 found its first connection only
        ZUB_CilFreeFibreLoopInfo(nullptr, loop);
    }
    struct Case {
        const char *what;
        const char *text;
        int rc;
    } cases[] = {
        {"base module then a number replaces the name", "Bus 1\nI/O Module Slot: Base Module\nI/O Module Slot: 4\n", 0},
        {"slot not a number", "Bus 1\nI/O Module Slot: 99999999999999999999999\n", -16000},
        {"no access", "Cannot access device\n", -16071},
        {"only an error line", "Error: x\n", -16027},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_LOOP_INFO *loop = nullptr;
        ASSERT_EQ(0, parse_loop(kLoop, false, &loop));
        Block b;
        EXPECT_EQ(k.rc, hwtest::over(k.text, false, [&](char *t, FILE *f, int mode) {
                      return getBEInfoOutputParser(&b.c, t, f, &loop, mode);
                  }));
        // Slot name and slot number exclude each other: Base Module is read first, then 4 clears
        // the name and sets the number. Connection 1 is checked because it is the one on bus 1. In
        // failing rows the loop record is still released below.
        if (k.rc == 0) {
            EXPECT_EQ(nullptr, loop->connections[1].slot_name);
            EXPECT_EQ(4, loop->connections[1].module_slot);
        }
        ZUB_CilFreeFibreLoopInfo(nullptr, loop);
    }
}

#ifdef FAKECLI_PATH

using LoopOps = hwtest::FakeOps;

const std::vector<std::string> kLoopWords = {"getloop", "-clfo", "-dlf", "-icl", "-ple", "-spf", "-conn"};
const std::vector<std::string> kBusWords = {"backendbus", "-get", "-physical"};

TEST_F(LoopOps, SecondCommandByVersionRevisionAndConnections)
{
    struct Case {
        const char *what;
        const char *cli;
        // CLI version, array revision and at least one connection together gate the second
        // command. With 6.28 it runs at 0x61c15 but not at 0x61c14, and 6.27 does not run it even
        // at 0x61c15.
        uint32_t rev;
        const char *loop;
        int provider;
        bool bus_runs;
    } cases[] = {
        {"6.28 on 0x61c15 with two connections", "6.28", 0x61c15, kLoop, 0, true},
        {"the revision just below", "6.28", 0x61c14, kLoop, 0, false},
        {"CLI 6.27", "6.27", 0x61c15, kLoop, 0, false},
        {"no connection", "6.28", 0x61c15, "Has Command Loop Failed Over: NO\n", 0, false},
        {"7.33 on 0x72114", "7.33", 0x72114, kLoop, 0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The fixture lives through all rows, so the log and the poll word are cleared here;
        // otherwise runs would also count the commands of earlier rows.
        fake.clear_log();
        polled[0] = 0;
        b.cli(k.cli);
        b.c.array_revision = k.rev;
        b.c.provider_mode = k.provider;
        // backendbus has an answer ready even in rows where it must not run, so an unwanted call
        // shows up as a second logged command.
        fake.set_rules(nlohmann::json::array(
            {rule("getloop", {{"stdout", k.loop}}), rule("backendbus", {{"stdout", kBus}})}));
        void *rec = nullptr;
        ASSERT_EQ(0, ZUB_CilGetFibreLoopInfo_na(&b.c, &rec));
        ASSERT_NE(nullptr, rec);
        auto *loop = static_cast<T_ZUB_CIL_LOOP_INFO *>(rec);
        auto runs = commands();
        ASSERT_EQ(k.bus_runs ? 2u : 1u, runs.size());
        EXPECT_EQ(kLoopWords, runs[0]);
        if (k.bus_runs) {
            auto want = kBusWords;
            if (k.provider)
                want.push_back("-tamb_xml");
            EXPECT_EQ(want, runs[1]);
            EXPECT_STREQ("Onboard", loop->connections[0].slot_name);
        } else if (loop->connection_count > 0) {
            EXPECT_EQ(nullptr, loop->connections[0].slot_name);
        }
        EXPECT_EQ(0x1u, polled[0]);
        ZUB_CilFreeFibreLoopInfo(nullptr, loop);
    }
}

TEST_F(LoopOps, FailuresAndWhatTheCallerKeeps)
{
    // This version and revision let the second command run, so that its failures can be reached.
    b.cli("6.28");
    b.c.array_revision = 0x61c15;
    struct Case {
        const char *what;
        nlohmann::json loop_answer;
        nlohmann::json bus_answer;
        int rc;
        // Code and record are independent. TIMEDOUT from backendbus gives -16121 yet the getloop
        // record is kept, so a caller must release it after an error too. A killed backendbus
        // drops the record, while exit code 1 alone does not count as a failure.
        bool kept;
    } cases[] = {
        {"getloop killed", {{"stdout", kLoop}, {"signal", "SEGV"}}, {{"stdout", kBus}}, -16052, false},
        {"getloop says no SP", {{"stdout", "SP not found\n"}}, {{"stdout", kBus}}, -16077, false},
        {"backendbus killed", {{"stdout", kLoop}}, {{"stdout", kBus}, {"signal", "SEGV"}}, -16027, false},
        {"backendbus exit 1 is clean", {{"stdout", kLoop}}, {{"stdout", kBus}, {"exit", 1}}, 0, true},
        {"backendbus message keeps the record", {{"stdout", kLoop}}, {{"stdout", "TIMEDOUT\n"}}, -16121, true},
        {"no loop record at all", {{"stdout", "Connection #0: Bus 0 Enclosure 0\n"}}, {{"stdout", kBus}}, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.set_rules(nlohmann::json::array(
            {rule("getloop", k.loop_answer), rule("backendbus", k.bus_answer)}));
        void *rec = reinterpret_cast<void *>(1);
        EXPECT_EQ(k.rc, ZUB_CilGetFibreLoopInfo_na(&b.c, &rec));
        EXPECT_EQ(k.kept, rec != nullptr);
        ZUB_CilFreeFibreLoopInfo(nullptr, static_cast<T_ZUB_CIL_LOOP_INFO *>(rec));
    }
    EXPECT_EQ(-16015, ZUB_CilGetFibreLoopInfo_na(&b.c, nullptr));
}

#endif // FAKECLI_PATH

} // namespace
