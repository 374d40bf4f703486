// Administration read-backs of the midrange array: installed software and
// the upgrade status, management-server users, domain nodes and the agent's
// remote configuration. The parsers read answers from memory; the
// operations run against the fake CLI, whose log gives their words.
// Expected records and codes are those of the label and message texts.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "qem/qem_crypt.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjovan_admin_read_internal.h"

namespace {

using nlohmann::json;

using Parsers = ciltest::ReaderTest;

int list_software(T_ZUB_CCB *c, const char *out, T_ZUB_CIL_SOFTWARE **recs, int32_t *count)
{
    return zub::cil::ListSoftwareOutputParser(c, strdup(out), nullptr, ZUB_CIL_SOURCE_TEXT, recs, count);
}

int software_status(T_ZUB_CCB *c, const char *out, T_ZUB_CIL_SOFTWARE_STATUS **rec)
{
    return zub::cil::SoftwareStatusOutputParser(c, strdup(out), nullptr, ZUB_CIL_SOURCE_TEXT, rec);
}

int users(T_ZUB_CCB *c, const char *out, T_ZUB_CIL_USER_LIST **list)
{
    return zub::cil::MgmtSrvrUsersOutputParser(c, strdup(out), nullptr, ZUB_CIL_SOURCE_TEXT, list);
}

int domain(T_ZUB_CCB *c, const char *out, T_ZUB_CIL_DOMAIN_LITE **list)
{
    char *text = strdup(out);
    int rc = zub::cil::DomainLiteOutputParser(c, text, nullptr, list, ZUB_CIL_SOURCE_TEXT);
    std::free(text);
    return rc;
}

int agent(T_ZUB_CCB *c, const char *out, T_ZUB_CIL_AGENT_CONFIG **config)
{
    char *text = strdup(out);
    int rc = zub::cil::AgentConfigListOutputParser(c, config, text, nullptr, ZUB_CIL_SOURCE_TEXT);
    std::free(text);
    return rc;
}

std::string str(const char *s) { return s != nullptr ? s : "(none)"; }

// The last words of a run, as many as the command has (the secure CLI's
// credentials come before the command).
std::vector<std::string> command_of(const std::vector<std::string> &argv, const char *command)
{
    const size_t n = inqsupport::blank_words(command).size();
    return {argv.end() - static_cast<long>(std::min(n, argv.size())), argv.end()};
}

TEST_F(Parsers, SoftwareListFillsEachPackage)
{
    const std::string long_name(100, 'n');
    const std::string out = "Name of the software package: Base\n"
                            "Revision of the software package: 05.33.000.5.038\n"
                            "Commit Required: yes\n"
                            "Revert Possible: NO\n"
                            "Active State: YES\n"
                            "Dependent packages: none\n"
                            "Required packages: none\n"
                            "Is installation completed: Not Applicable\n"
                            "Is this System Software: ALREADY COMMITTED\n"
                            "Name of the software package: " + long_name + "\n"
                            "Revision of the software package: 0123456789012345678901234\n"
                            "Commit Required: MAYBE\n";
    inqsupport::Capture cap(ZUB_DBG1 | ZUB_DBG2);
    T_ZUB_CIL_SOFTWARE *recs = nullptr;
    int32_t count = -1;
    ASSERT_EQ(0, list_software(&c, out.c_str(), &recs, &count));
    ASSERT_EQ(2, count);
    ASSERT_NE(nullptr, recs);
    EXPECT_STREQ("Base", recs[0].name);
    EXPECT_STREQ("05.33.000.5.038", recs[0].revision);
    EXPECT_EQ(1, recs[0].commit_required); // "yes" upper-cased
    EXPECT_EQ(2, recs[0].revert_possible);
    EXPECT_EQ(1, recs[0].active_state);
    EXPECT_EQ(0, recs[0].install_completed);
    EXPECT_EQ(3, recs[0].system_software);
    EXPECT_EQ(long_name.substr(0, 79), recs[1].name);
    EXPECT_STREQ("0123456789012345678", recs[1].revision);
    EXPECT_EQ(4, recs[1].commit_required);
    const std::string t = cap.text();
    EXPECT_NE(std::string::npos, t.find("WARNING: Software Package Base requires Commit. Please check.")) << t;
    EXPECT_EQ(std::string::npos, t.find("unknown line")) << t;
    ZUB_CilFreeSoftwareList(&c, recs, count);

    // The warning is of the second trace level: the first alone leaves it out.
    inqsupport::Capture first(ZUB_DBG1);
    ASSERT_EQ(0, list_software(&c, "Name of the software package: Base\nCommit Required: YES\n", &recs, &count));
    EXPECT_EQ(std::string::npos, first.text().find("requires Commit")) << first.text();
    ZUB_CilFreeSoftwareList(&c, recs, count);
}

TEST_F(Parsers, SoftwareListEdges)
{
    struct Case {
        const char *what;
        const char *out;
        int rc;
        int32_t count;
    } cases[] = {
        {"no output", "", 0, 0},
        {"labels before the first name fill nothing", "Commit Required: YES\nRevision of the software package: 1\n"
                                                      "Name of the software package: A\n",
         0, 1},
        {"a common error", "Error: something went wrong\n", -16027, 0},
        {"not supported", "Name of the software package: A\nCommand is not supported\n", -16016, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_SOFTWARE *recs = reinterpret_cast<T_ZUB_CIL_SOFTWARE *>(&c);
        int32_t count = -1;
        const int rc = list_software(&c, k.out, &recs, &count);
        EXPECT_EQ(k.rc, rc);
        EXPECT_EQ(k.count, count);
        if (k.count == 0)
            EXPECT_EQ(nullptr, recs);
        else
            EXPECT_EQ(0, recs[0].commit_required);
        ZUB_CilFreeSoftwareList(&c, recs, count);
    }
}

TEST_F(Parsers, UpgradeStatusReadsTheLastRecord)
{
    struct Case {
        const char *what;
        const char *out;
        int rc;
        bool record;
        int32_t operation, status;
        uint8_t completed;
    } cases[] = {
        {"install completed", "Is Completed: YES\nStatus: Operation completed successfully\nOperation: Install\n", 0,
         true, 1, 1, 1},
        {"lower-case yes", "Is Completed: yes\n", 0, true, 0, 0, 1},
        {"mixed case is not yes", "Is Completed: Yes\n", 0, true, 0, 0, 0},
        {"a line that ends at the label", "Is Completed:\nStatus:\nOperation:\n", 0, true, 8, 0x7fffffff, 0},
        {"a status text of no row", "Is Completed: NO\nStatus: Everything is fine\n", 0, true, 0, 0x7fffffff, 0},
        {"the long wording of key 3",
         "Is Completed: NO\nStatus: Failed: The command did not contain a required name or path (0x3)\n", 0, true, 0,
         3, 0},
        {"a progress step", "Is Completed: NO\nStatus: Installing software on secondary SP\nOperation: Revert\n", 0,
         true, 4, 67, 0},
        {"an operation of no row", "Is Completed: NO\nOperation: Bogus\n", 0, true, 8, 0, 0},
        {"status before the record", "Status: Operation completed successfully\nOperation: Commit\n"
                                     "Is Completed: YES\n",
         0, true, 0, 0, 1},
        {"each completion line starts a new record",
         "Is Completed: NO\nOperation: Commit\nStatus: Initializing\nIs Completed: YES\nOperation: Clear Status\n", 0,
         true, 6, 0, 1},
        {"no record at all", "", 0, false, 0, 0, 0},
        {"too few", "Is Completed: YES\nToo few parameters\n", -16070, false, 0, 0, 0},
        {"inaccessible", "Inaccessible command\n", -16070, false, 0, 0, 0},
        {"generic error", "Generic error\n", -16027, false, 0, 0, 0},
        {"too many", "Too many parameters\n", -16070, false, 0, 0, 0},
        {"cannot access", "Cannot access device\n", -16071, false, 0, 0, 0},
        {"no upgrade", "This version of Core Software does not support Non-Disruptive Upgrade\n", -16095, false, 0, 0,
         0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_SOFTWARE_STATUS *rec = reinterpret_cast<T_ZUB_CIL_SOFTWARE_STATUS *>(&c);
        EXPECT_EQ(k.rc, software_status(&c, k.out, &rec));
        if (!k.record) {
            EXPECT_EQ(nullptr, rec);
            continue;
        }
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(k.operation, rec->operation);
        EXPECT_EQ(k.status, rec->status);
        EXPECT_EQ(k.completed, rec->completed);
        ZUB_CilSoftwareFreeStatus(rec);
    }
}

TEST_F(Parsers, UsersInOutputOrder)
{
    const char *out = "Role: monitor\n"
                      "Username: alice\nRole: administrator\nScope: global\n"
                      "Username: bob\nRole: wizard\nScope: galactic\n";
    T_ZUB_CIL_USER_LIST *list = nullptr;
    ASSERT_EQ(0, users(&c, out, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->leading);
    ASSERT_EQ(2, list->user_count);
    EXPECT_STREQ("alice", list->users[0].user_name);
    EXPECT_EQ(1u, list->users[0].role);
    EXPECT_EQ(1u, list->users[0].scope);
    EXPECT_STREQ("bob", list->users[1].user_name);
    EXPECT_EQ(12u, list->users[1].role); // no row of its own: the table's last
    EXPECT_EQ(2u, list->users[1].scope);
    EXPECT_EQ(nullptr, list->users[1].password);
    ZUB_CilMgmtSrvrUserListFree(&c, list);

    struct Case {
        const char *out;
        int rc;
    } cases[] = {
        {"", 0},
        {"Username: alice\nUnable to obtain storage system information\n", -16000},
        {"Unsupported subsystem\n", -16000},
        {"Username: alice\nCannot access device\n", -16071},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        list = reinterpret_cast<T_ZUB_CIL_USER_LIST *>(&c);
        EXPECT_EQ(k.rc, users(&c, k.out, &list));
        EXPECT_EQ(nullptr, list);
    }

    inqsupport::Capture cap(ZUB_DBG1);
    list = nullptr;
    ASSERT_EQ(0, users(&c, "Username: carol\nSomething else\n", &list));
    const std::string t = cap.text();
    EXPECT_NE(std::string::npos, t.find("ZUB_CilMgmtSrvrUsersList_na read the following unknown line:")) << t;
    EXPECT_NE(std::string::npos, t.find("Something else")) << t;
    ZUB_CilMgmtSrvrUserListFree(&c, list);
}

TEST_F(Parsers, DomainNodesAndAddresses)
{
    const char *out = "IP Address: 10.9.9.9\n"
                      "Node: alpha\nIP Address: 10.0.0.1 (Master)\nIP Address: 10.0.0.2\nIP Address: 10.0.0.3\n"
                      "Node: beta\nIP Address: 10.0.1.1\nnodeType: file\n"
                      "Node: gamma\nIP Address: (Master)\nnodeType: block\n"
                      "Node: delta\nIP Address: 10.0.3.1\nIP Address: 10.0.3.2\nnodeType: file\n";
    T_ZUB_CIL_DOMAIN_LITE *list = nullptr;
    ASSERT_EQ(0, domain(&c, out, &list));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(4, list->node_count);
    struct Want {
        const char *name, *a1, *a2;
    } want[] = {
        {"alpha", "10.0.0.1", "10.0.0.2"},
        {"beta", nullptr, nullptr},
        {"gamma", "(Master)", nullptr}, // no longer than the marker: kept
        {"delta", "10.0.3.1", nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(str(want[i].name), str(list->nodes[i].name));
        EXPECT_EQ(str(want[i].a1), str(list->nodes[i].address1));
        EXPECT_EQ(str(want[i].a2), str(list->nodes[i].address2));
    }
    ZUB_CilFreeDomainLite(&c, list);

    struct Case {
        const char *out;
        int rc;
        bool list;
    } cases[] = {
        {"", 0, true},
        {"Node: a\nToo many parameters\n", -16070, false},
        {"No such host\n", -16038, false},
        {"No configuration information could be loaded\n", -16453, false},
        {"Node: a\nError: bad\n", -16027, false},
        {"Node: a\nUnknown words are not traced\n", 0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        list = nullptr;
        EXPECT_EQ(k.rc, domain(&c, k.out, &list));
        EXPECT_EQ(k.list, list != nullptr);
        ZUB_CilFreeDomainLite(&c, list);
    }
}

TEST_F(Parsers, AgentConfiguration)
{
    T_ZUB_CIL_AGENT_CONFIG *cfg = nullptr;
    ASSERT_EQ(0, agent(&c,
                       "Contact Person: Pat Doe\nDescription: lab agent\nUsers: alice\nbob@host\ncarol\n"
                       "Polling Interval(seconds): 60\n",
                       &cfg));
    ASSERT_NE(nullptr, cfg);
    EXPECT_STREQ("Pat Doe", cfg->contact_person);
    EXPECT_STREQ("lab agent", cfg->description);
    ASSERT_EQ(3, cfg->user_count);
    EXPECT_STREQ("alice", cfg->users[0]);
    EXPECT_STREQ("bob@host", cfg->users[1]);
    EXPECT_STREQ("carol", cfg->users[2]);
    EXPECT_EQ(60u, cfg->polling_interval);
    EXPECT_EQ(1, cfg->users_listed);
    ZUB_CilAgentFreeConfigList(&c, cfg);

    cfg = nullptr;
    ASSERT_EQ(0, agent(&c, "Contact Person: Pat\nUsers: alice\nNot a privileged user\n", &cfg));
    ASSERT_NE(nullptr, cfg);
    EXPECT_EQ(-1, cfg->user_count);
    EXPECT_EQ(nullptr, cfg->users);
    EXPECT_EQ(0, cfg->users_listed);
    ZUB_CilAgentFreeConfigList(&c, cfg);

    // Empty values, and a second configuration that replaces the first.
    cfg = nullptr;
    ASSERT_EQ(0, agent(&c, "Contact Person: first\nUsers: x\nContact Person:\nDescription:\nUsers:\n", &cfg));
    ASSERT_NE(nullptr, cfg);
    EXPECT_EQ(nullptr, cfg->contact_person);
    EXPECT_EQ(nullptr, cfg->description);
    EXPECT_EQ(0, cfg->user_count);
    EXPECT_EQ(1, cfg->users_listed);
    ZUB_CilAgentFreeConfigList(&c, cfg);

    struct Case {
        const char *out;
        int rc;
        bool config;
    } cases[] = {
        {"Description: before any configuration\nUsers: x\n", 0, false},
        {"Contact Person: a\nToo few parameters\n", -16070, false},
        {"Too many parameters\n", -16070, false},
        {"Contact Person: a\nInaccessible command\n", -16078, false},
        {"This version of the Agent does not support Remote Agent Configuration\n", -16089, false},
        {"Contact Person: a\nError: x\n", -16027, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        cfg = reinterpret_cast<T_ZUB_CIL_AGENT_CONFIG *>(&c);
        EXPECT_EQ(k.rc, agent(&c, k.out, &cfg));
        EXPECT_EQ(k.config, cfg != nullptr);
    }

    inqsupport::Capture cap(ZUB_DBG1);
    cfg = nullptr;
    ASSERT_EQ(0, agent(&c, "Contact Person: a\nOdd words\n", &cfg));
    const std::string t = cap.text();
    EXPECT_NE(std::string::npos, t.find("AgentConfigListOutputParser read the following unknown line:")) << t;
    EXPECT_NE(std::string::npos, t.find("Odd words")) << t;
    ZUB_CilAgentFreeConfigList(&c, cfg);
}

#ifdef FAKECLI_PATH

class ReadOps : public ciltest::ClassicOps {
protected:
    ReadOps() : ClassicOps(0x072100) {}
    void SetUp() override
    {
        ClassicOps::SetUp();
        c.interface_mask = 1;
    }
    void answer(const std::string &out)
    {
        fake.set_rules(json::array({{{"stdout", out}}}));
        fake.clear_log();
    }
};

TEST_F(ReadOps, SoftwareListChoosesTheClassicCliOnOldArrays)
{
    c.user_name = const_cast<char *>("admin");
    set_password("pw");
    c.interface_mask = 5;
    struct Case {
        uint32_t revision;
        const char *program;
    } cases[] = {{0x616FF, "tambcli"}, {0x61700, "tambseccli"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.program);
        c.array_revision = k.revision;
        answer("Name of the software package: Base\nCommit Required: NO\n");
        void *recs = nullptr;
        int32_t count = 0;
        ASSERT_EQ(0, ZUB_CilListSoftware_na(&c, &recs, &count));
        EXPECT_EQ(1, count);
        ZUB_CilFreeSoftwareList(&c, static_cast<T_ZUB_CIL_SOFTWARE *>(recs), count);
        EXPECT_EQ(5u, c.interface_mask);
        auto a = argvs();
        ASSERT_EQ(1u, a.size());
        EXPECT_EQ(fake.path(k.program), a[0][0]);
        EXPECT_EQ(inqsupport::blank_words("ndu -list"), command_of(a[0], "ndu -list"));
    }
    // A failing run leaves no packages, and the word as it was.
    c.array_revision = 0x616FF;
    fake.set_rules(json::array({{{"stdout", "Name of the software package: Base\nCommand is not supported\n"}}}));
    void *recs = &c;
    int32_t count = 7;
    EXPECT_EQ(-16016, ZUB_CilListSoftware_na(&c, &recs, &count));
    EXPECT_EQ(nullptr, recs);
    EXPECT_EQ(0, count);
    EXPECT_EQ(5u, c.interface_mask);
}

TEST_F(ReadOps, UpgradeStatusRunsWithoutPoll)
{
    c.poll_request[0] = c.poll_request[1] = 1;
    answer("Is Completed: YES\nStatus: Operation completed successfully\nOperation: Install\n");
    void *rec = nullptr;
    ASSERT_EQ(0, ZUB_CilSoftwareStatus_na(&c, &rec));
    ASSERT_NE(nullptr, rec);
    auto *s = static_cast<T_ZUB_CIL_SOFTWARE_STATUS *>(rec);
    EXPECT_EQ(1, s->operation);
    EXPECT_EQ(1, s->status);
    EXPECT_EQ(1, s->completed);
    ZUB_CilSoftwareFreeStatus(s);
    std::vector<bool> no_poll;
    auto r = runs(&no_poll);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(inqsupport::blank_words("ndu -status"), r[0]);
    EXPECT_TRUE(no_poll[0]);
    EXPECT_EQ(0, c.poll_request[0]);
    EXPECT_EQ(0, c.poll_request[1]);

    // Refusals run nothing.
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilSoftwareStatus_na(nullptr, &rec));
    EXPECT_EQ(-16015, ZUB_CilSoftwareStatus_na(&c, nullptr));
    char old_version[] = "5.0.0";
    c.cli_version = old_version;
    EXPECT_EQ(-16117, ZUB_CilSoftwareStatus_na(&c, &rec));
    EXPECT_TRUE(fake.log().empty());
    c.cli_version = version;

    // A CLI killed by a signal gives no record.
    fake.set_rules(json::array({{{"stdout", "Is Completed: YES\n"}, {"signal", "SEGV"}}}));
    rec = &c;
    EXPECT_NE(0, ZUB_CilSoftwareStatus_na(&c, &rec));
    EXPECT_EQ(nullptr, rec);
}

TEST_F(ReadOps, UsersAndDomainCommands)
{
    answer("Username: alice\nRole: manager\nScope: local\n");
    void *rec = nullptr;
    ASSERT_EQ(0, ZUB_CilMgmtSrvrUsersList_na(&c, &rec));
    ASSERT_NE(nullptr, rec);
    auto *l = static_cast<T_ZUB_CIL_USER_LIST *>(rec);
    ASSERT_EQ(1, l->user_count);
    EXPECT_EQ(2u, l->users[0].role);
    EXPECT_EQ(2u, l->users[0].scope);
    ZUB_CilMgmtSrvrUserListFree(&c, l);
    EXPECT_EQ(std::vector<std::vector<std::string>>{inqsupport::blank_words("security -list")}, runs());

    struct Case {
        uint32_t revision;
        const char *command;
    } cases[] = {{0x71EFF, "domain -list"}, {0x71F00, "domain -list -all"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        c.array_revision = k.revision;
        answer("Node: alpha\nIP Address: 10.0.0.1 (Master)\n");
        rec = nullptr;
        ASSERT_EQ(0, ZUB_CilGetDomainLite_na(&c, &rec));
        ASSERT_NE(nullptr, rec);
        auto *d = static_cast<T_ZUB_CIL_DOMAIN_LITE *>(rec);
        ASSERT_EQ(1, d->node_count);
        EXPECT_STREQ("10.0.0.1", d->nodes[0].address1);
        ZUB_CilFreeDomainLite(&c, d);
        EXPECT_EQ(std::vector<std::vector<std::string>>{inqsupport::blank_words(k.command)}, runs());
    }
    answer("No such host\n");
    rec = &c;
    EXPECT_EQ(-16038, ZUB_CilGetDomainLite_na(&c, &rec));
    EXPECT_EQ(nullptr, rec);
}

TEST_F(ReadOps, AgentConfigurationKeepsTheHostAndRestoresTheWord)
{
    // The query may run the secure CLI, which needs the credentials.
    c.user_name = const_cast<char *>("admin");
    set_password("pw");
    c.interface_mask = 3;
    answer("Contact Person: Pat\nUsers: alice\nbob\nPolling Interval(seconds): 30\n");
    void *rec = nullptr;
    ASSERT_EQ(0, ZUB_CilAgentConfigList_na(&c, "agent-host", &rec));
    ASSERT_NE(nullptr, rec);
    auto *cfg = static_cast<T_ZUB_CIL_AGENT_CONFIG *>(rec);
    EXPECT_EQ(2, cfg->user_count);
    EXPECT_EQ(30u, cfg->polling_interval);
    ZUB_CilAgentFreeConfigList(&c, cfg);
    EXPECT_EQ(3u, c.interface_mask);
    // The host stays the block's address after the call.
    ASSERT_NE(nullptr, c.address_override);
    EXPECT_STREQ("agent-host", c.address_override);
    std::vector<bool> no_poll;
    auto a = argvs();
    ASSERT_EQ(1u, a.size());
    auto h = std::find(a[0].begin(), a[0].end(), "-h");
    ASSERT_NE(a[0].end(), h);
    EXPECT_EQ("agent-host", *(h + 1));
    const char *command = "remoteconfig -getconfig -contact -description -users -interval";
    EXPECT_EQ(inqsupport::blank_words(command), command_of(a[0], command));
    EXPECT_EQ(fake.path("tambseccli"), a[0][0]);
    (void)runs(&no_poll);
    EXPECT_TRUE(no_poll[0]);

    // A failure leaves the caller's pointer alone; the word comes back.
    answer("Inaccessible command\n");
    rec = &c;
    EXPECT_EQ(-16078, ZUB_CilAgentConfigList_na(&c, nullptr, &rec));
    EXPECT_EQ(&c, rec);
    EXPECT_EQ(3u, c.interface_mask);
    fake.set_rules(json::array({{{"stdout", "Contact Person: Pat\n"}, {"signal", "SEGV"}}}));
    EXPECT_NE(0, ZUB_CilAgentConfigList_na(&c, "", &rec));
    EXPECT_EQ(&c, rec);
    EXPECT_EQ(3u, c.interface_mask);

    // The version check clears the pointer; a missing pointer is refused.
    fake.clear_log();
    char old_version[] = "5.0.0";
    c.cli_version = old_version;
    EXPECT_EQ(-16117, ZUB_CilAgentConfigList_na(&c, nullptr, &rec));
    EXPECT_EQ(nullptr, rec);
    c.cli_version = version;
    EXPECT_EQ(-16015, ZUB_CilAgentConfigList_na(&c, nullptr, nullptr));
    EXPECT_EQ(3u, c.interface_mask);
    EXPECT_TRUE(fake.log().empty());
}

#endif

} // namespace
