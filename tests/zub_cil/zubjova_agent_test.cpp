// The agent query: the output parser over text in memory (two agents, the
// drop row, labels before any agent, the secure-only lines), and the port
// fall-back through the fake secure CLI keyed on "-port 2163".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "qem/qem_crypt.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_sys_internal.h"

namespace {

// Three values are longer than their fields to show where they are cut: the agent revision after
// 14 characters, the PROM revision after 10 and the serial number after 15. Text after a known
// model or cabinet word, such as " lab" or the closing blank, must not disturb the code.
const char kAgentA[] = "Agent Rev: 7.33.14 (1.0) and more\n"
                       "Name: K10\n"
                       "Desc: lab\n"
                       "Node: A-LABARRAY1\n"
                       "Signature: 1234567\n"
                       "Peer Signature: 1234568\n"
                       "Revision: 7.33.14.0.10\n"
                       "SCSI Id: 5\n"
                       "Model: MA-020 lab\n"
                       "Model Type: Rackmount\n"
                       "Prom Rev: 3.64.00.0001\n"
                       "SP Memory: 16384\n"
                       "Serial No: JV0000123401-LONGER\n"
                       "SP Identifier: A\n"
                       "Cabinet: SPE-30 \n";
// Has no "Model: " or "SP Memory: " line, so these fields must come out empty instead of keeping
// the first agent's values. The physical node comes after the plain one and replaces it.
const char kAgentB[] = "Agent Rev: 7.33.15\n"
                       "Node: B-LABARRAY1\n"
                       "Physical Node: K10-B\n"
                       "Signature: 1234568\n"
                       "Model Type: Deskside\n"
                       "SP Identifier: B\n";

// recs is an array of count records, null when count is 0. Whoever calls parse releases it with
// ZUB_CilFreeAgent.
struct Parsed {
    int rc = 0;
    T_ZUB_CIL_AGENT *recs = nullptr;
    int32_t count = 0;
};

// The parser gets a writable copy, and that copy and the block are gone when parse returns. The
// tests read the records afterwards, so the records must hold their own texts. The mask selects
// the interface: 1 for the classic rows below, 4 for the secure ones.
Parsed parse(const std::string &text, uint32_t interface_mask = 1)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    c.interface_mask = interface_mask;
    std::string copy = text;
    Parsed p;
    p.rc = zub::cil::GetAgentOutputParser(&c, &copy[0], nullptr, &p.recs, &p.count, ZUB_CIL_SOURCE_TEXT);
    return p;
}

TEST(AgentParser, TwoAgents)
{
    inqsupport::init_library();
    // A record begins at "Agent Rev: ". The two lines put in front of it belong to no agent and
    // must be passed over without a crash or an extra record.
    Parsed p = parse(std::string("Node: BEFORE-ANY\nSP Memory: 1\n") + kAgentA + kAgentB);
    ASSERT_EQ(0, p.rc);
    ASSERT_EQ(2, p.count);
    const T_ZUB_CIL_AGENT &a = p.recs[0];
    EXPECT_STREQ("7.33.14 (1.0) ", a.agent_revision); // 14 characters
    EXPECT_STREQ("A-LABARRAY1", a.node);
    EXPECT_EQ(1234567u, a.signature);
    EXPECT_STREQ("7.33.14.0.10", a.revision);
    EXPECT_EQ(5u, a.scsi_id);
    EXPECT_STREQ("MA-020 lab", a.model_text);
    EXPECT_EQ(20, a.model);
    EXPECT_EQ(2, a.model_type);
    EXPECT_STREQ("3.64.00.00", a.prom_revision);
    EXPECT_EQ(16384u, a.sp_memory);
    EXPECT_STREQ("JV0000123401-LO", a.serial);
    // The SP codes are 2 for A and 3 for B, the same as in the SP name tables.
    EXPECT_EQ(2, a.sp);
    EXPECT_EQ(3, a.cabinet);
    const T_ZUB_CIL_AGENT &b = p.recs[1];
    EXPECT_STREQ("7.33.15", b.agent_revision);
    EXPECT_STREQ("K10-B", b.node); // "Physical Node: " is a node line too
    EXPECT_EQ(3, b.model_type);
    EXPECT_EQ(3, b.sp);
    EXPECT_EQ(nullptr, b.model_text);
    EXPECT_EQ(0u, b.sp_memory);
    ZUB_CilFreeAgent(nullptr, p.recs, p.count);
}

// Three outcomes are told apart: a line that drops the newest agent and still succeeds, a line
// that matters only on the secure interface, and a line that fails the whole answer. With both
// agents read, the "not managing" line leaves one; with a single agent it leaves none and still
// returns 0.
TEST(AgentParser, Rows)
{
    inqsupport::init_library();
    const char kNotManaging[] = "This agent currently is not managing any device\n";
    struct Case {
        const char *what;
        std::string text;
        uint32_t mask;
        int rc;
        int32_t count;
    } cases[] = {
        {"drop the only agent", std::string(kAgentA) + kNotManaging, 1, 0, 0},
        {"drop the newest", std::string(kAgentA) + kAgentB + kNotManaging, 1, 0, 1},
        {"feature software, secure", "Management Server - Feature software is not installed\n", 4, -16016, 0},
        {"feature software, classic", std::string(kAgentA) + "Management Server - Feature software is not installed\n",
         1, 0, 1},
        {"refused, secure", "An error occurred because connection refused\n", 4, -17116, 0},
        {"refused, classic", std::string(kAgentA) + "An error occurred because connection refused\n", 1, 0, 1},
        {"timed out", "User connect attempt timed out\n", 1, -16121, 0},
        {"authentication",
         "Authentication failed. Possible reasons for failure are invalid security file\n", 1, -16017, 0},
        {"no information", "Unable to obtain storage system information\n", 1, -16000, 0},
        {"unsupported", std::string(kAgentA) + "Unsupported subsystem\n", 1, -16000, 0},
        {"cannot access", "Cannot access device\n", 4, -16071, 0},
        {"bad number", std::string(kAgentA) + "SP Memory: 99999999999999999999999\n", 1, -16000, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Parsed p = parse(k.text, k.mask);
        EXPECT_EQ(k.rc, p.rc);
        EXPECT_EQ(k.count, p.count);
        // Holds for failures too: agents read before the failing line, as in the "unsupported" and
        // "bad number" cases, must be released by the parser and not handed out.
        EXPECT_EQ(k.count == 0, p.recs == nullptr);
        ZUB_CilFreeAgent(nullptr, p.recs, p.count);
    }
}

#ifdef FAKECLI_PATH

class AgentOps : public ciltest::FakeCliTest {
protected:
    char user[8] = "admin";

    AgentOps() : FakeCliTest("7.31", 20, CIL_REV(7, 30, 0)) {}
    void SetUp() override
    {
        // The base SetUp zeroes the block, so everything set here has to come after it.
        FakeCliTest::SetUp();
        c.secure_cli_version = version;
        c.interface_mask = 4;
        c.user_name = user;
        // On the heap because the next call rewrites the text in place and TearDown frees it.
        c.password = strdup("secret");
        qemCryptObfData(c.password, QEM_OBF_TEXT, 0, 0);
    }
    void TearDown() override { std::free(c.password); }

    // The first matching rule answers: the agent on port 2163, else a time-out.
    void rules(const std::string &on_2163, const std::string &elsewhere)
    {
        fake.set_rules(nlohmann::json::array({
            {{"program", "tambseccli"}, {"has", {"-port", "2163"}}, {"stdout", on_2163}},
            {{"program", "tambseccli"}, {"stdout", elsewhere}},
        }));
    }
    std::vector<std::string> argv(size_t i) const
    {
        auto log = fake.log();
        // A run that did not happen gives an empty list, so has() answers false instead of the
        // test reading past the log.
        return i < log.size() ? log[i]["argv"].get<std::vector<std::string>>() : std::vector<std::string>{};
    }
    static bool has(const std::vector<std::string> &a, const std::string &w)
    {
        return std::find(a.begin(), a.end(), w) != a.end();
    }
};

// After a time-out the call tries once more on another port and leaves that port in the block: 0
// and 443 lead to 2163, 2163 leads to 443, and 8443 leads to 0. In the third case the run on 2163
// times out, and the second run, on 443, carries no "-port" and so gets the agents from the second
// rule.
TEST_F(AgentOps, TimeOutThenTheOtherPort)
{
    const std::string agents = std::string(kAgentA) + kAgentB;
    const char kTimeOut[] = "User connect attempt timed out\n";
    struct Case {
        int sp;
        int32_t port;
        const char *keyed_port; // the rule for this port answers keyed_out, any other run the rest
        bool keyed_answers_agents;
        int32_t left;
        int rc;
        int32_t count;
    } cases[] = {
        {0, 0, "2163", true, 2163, 0, 2},
        {1, 443, "2163", true, 2163, 0, 2},
        {0, 2163, "2163", false, 443, 0, 2},
        {1, 8443, "8443", false, 0, 0, 2},
        {0, 0, "9999", true, 2163, -16121, 0}, // timed out on both: no third run
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.port));
        fake.set_rules(nlohmann::json::array({
            {{"program", "tambseccli"}, {"has", {"-port", k.keyed_port}},
             {"stdout", k.keyed_answers_agents ? agents : kTimeOut}},
            {{"program", "tambseccli"}, {"stdout", k.keyed_answers_agents ? kTimeOut : agents}},
        }));
        // The log is emptied so that the two runs counted below belong to this case alone.
        fake.clear_log();
        c.sp_index = k.sp;
        // -7 marks both ports, and then the one under test is set, so a write to the wrong SP's
        // port is noticed.
        c.sp_a_port = c.sp_b_port = -7;
        (k.sp == 0 ? c.sp_a_port : c.sp_b_port) = k.port;
        // Polling is requested in the block, yet both runs are expected to carry "-np".
        c.poll_request[k.sp] = 1;
        // A pointer and a count that no answer would give; the time-out case thus proves that both
        // are written on failure as well.
        void *records = reinterpret_cast<void *>(1);
        int32_t count = -1;
        EXPECT_EQ(k.rc, ZUB_CilGetAgent_na(&c, &records, &count, 0));
        EXPECT_EQ(k.count, count);
        EXPECT_EQ(k.count == 0, records == nullptr);
        EXPECT_EQ(k.left, k.sp == 0 ? c.sp_a_port : c.sp_b_port);
        EXPECT_EQ(-7, k.sp == 0 ? c.sp_b_port : c.sp_a_port); // the other SP's port stays
        ASSERT_EQ(2u, fake.log().size());
        for (size_t run = 0; run < 2; ++run) {
            EXPECT_TRUE(has(argv(run), "-np"));
            EXPECT_TRUE(has(argv(run), "getagent"));
        }
        const int32_t second = k.left;
        // 0 and 443 put no "-port" on the command line, so for them the switch has to be absent
        // and not merely carry another number.
        const bool switched = second != 0 && second != 443; // the runner's rule for the port switch
        EXPECT_EQ(switched, has(argv(1), "-port"));
        if (switched) {
            EXPECT_TRUE(has(argv(1), std::to_string(second)));
        }
        ZUB_CilFreeAgent(nullptr, static_cast<T_ZUB_CIL_AGENT *>(records), count);
    }
}

// An answer on the first run leaves the port at 0 and starts no second run. The rule for 2163
// prints text without an agent, so a needless second run would not go unnoticed.
TEST_F(AgentOps, OneRunWhenTheFirstAnswers)
{
    rules("unused\n", kAgentA);
    c.sp_a_port = 0;
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilGetAgent_na(&c, &records, &count, 0));
    EXPECT_EQ(1, count);
    EXPECT_EQ(1u, fake.log().size());
    EXPECT_EQ(0, c.sp_a_port);
    ZUB_CilFreeAgent(nullptr, static_cast<T_ZUB_CIL_AGENT *>(records), count);

    // A failure other than a time-out comes back as its own code. records still holds the address
    // freed just above and count is still 1, so the checks show that the call resets both.
    rules("unused\n", "Management Server - Feature software is not installed\n");
    EXPECT_EQ(-16016, ZUB_CilGetAgent_na(&c, &records, &count, 0));
    EXPECT_EQ(nullptr, records);
    EXPECT_EQ(0, count);
}

#endif // FAKECLI_PATH

} // namespace
