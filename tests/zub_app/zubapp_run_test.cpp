// The appliance CLI runner and operations through the fake CLI: the line
// each block setting makes, the answer file, secrets in the trace, caller
// values as single words, and the operations' line tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_cli.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubapp_internal.h"

#ifdef FAKECLI_PATH

using nlohmann::json;

namespace {

// Each test gets a fresh fake and a zeroed block: no user, address or time-out, both poll flags
// clear, classic CLI chosen. Tests then set just the members whose effect on the command line they
// check.
class FilRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A value inherited from the environment of whoever starts the tests must not reach the
        // runner.
        unsetenv("FIL_IF");
        std::memset(&fcb, 0, sizeof fcb);
        cli = fake.path("lomxcli");
        java = fake.path("java");
        jar = fake.path("tambcli.jar");
        // The block holds a bare pointer into the string's buffer, so cli must not be reassigned
        // while the block is in use; the same goes for java and jar. Those two are left unset
        // here, and tests that need them fill them in.
        fcb.classic_cli = &cli[0];
    }
    // Runs command and reads the output to the end; the fake's argv of the run.
    json run(const char *command, int *rc_out = nullptr)
    {
        // Clearing first means that an entry found afterwards belongs to this run. If nothing was
        // started the log stays empty and the result is a null json, which JavaLines relies on.
        fake.clear_log();
        FILE *f = nullptr;
        char *text = nullptr;
        // Starts at a value that is neither mode: 0 means a stream that has to be closed, 1 means
        // the answer came back as text.
        int mode = -1;
        int rc = ZUB_FilExecute(&fcb, command, fcb.classic_cli, &f, &text, &mode);
        if (rc_out != nullptr)
            *rc_out = rc;
        if (rc == 0 && mode == 0)
            ZUB_FilPclose(&fcb, f, 0, nullptr);
        // Read after the close, when the fake has finished and its entry is written.
        auto log = fake.log();
        return log.empty() ? json() : log.back()["argv"];
    }
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_FCB fcb;
    std::string cli, java, jar;
};

// Goes through a vector so that the result is a plain array of strings, comparable word for word
// with a logged argv.
json args(std::initializer_list<std::string> words) { return json(std::vector<std::string>(words)); }

} // namespace

TEST_F(FilRun, ClassicLines)
{
    // The rule names no command word, so it serves every command in this test.
    fake.set_rules(json::array({{{"stdout", "ok\n"}}}));
    char addr[] = "10.1.1.5";
    fcb.sp_address = addr;
    fcb.timeout = 30;
    inqsupport::Capture cap(ZUB_TRACE_DEBUG1);
    json argv = run("getsp");
    EXPECT_EQ(argv, args({cli, "-np", "-t", "30", "-h", "10.1.1.5", "getsp"}));
    EXPECT_NE(cap.text().find("Load of Quillar calling '"), std::string::npos);
    // The redirection at the end of the traced line sends the program's error output into the same
    // stream as its normal output.
    EXPECT_NE(cap.text().find(" getsp 2>&1'."), std::string::npos);
    // A polling command has no -np and clears the flag; firmware commands get no time-out.
    fcb.classic_poll[0] = 1;
    EXPECT_EQ(run("getsp"), args({cli, "-t", "30", "-h", "10.1.1.5", "getsp"}));
    EXPECT_EQ(fcb.classic_poll[0], 0);
    char over[] = "10.2.2.2";
    // The override wins over sp_address, which is still set to 10.1.1.5. The command text is split
    // at its blank, giving two words in argv.
    fcb.address_override = over;
    EXPECT_EQ(run("ndu -firmware"), args({cli, "-np", "-h", "10.2.2.2", "ndu", "-firmware"}));
    // The second SP's flag is its own.
    fcb.sp_index = 1;
    fcb.classic_poll[0] = 1;
    // With sp_index 1 the flag at index 0 is neither used nor cleared: -np is still on the line
    // and the flag is still 1 afterwards.
    EXPECT_EQ(run("x"), args({cli, "-np", "-t", "30", "-h", "10.2.2.2", "x"}));
    EXPECT_EQ(fcb.classic_poll[0], 1);
    // The valid indexes are 0 and 1, one for each SP; 2 is refused with -112.
    fcb.sp_index = 2;
    int rc = 0;
    run("x", &rc);
    EXPECT_EQ(rc, -112);
}

TEST_F(FilRun, JavaLines)
{
    fake.set_rules(json::array({{{"stdout", "ok\n"}}}));
    char user[] = "admin", empty[] = "", addr[] = "10.1.1.5";
    // The choice in the block decides which program runs: the helper still passes the classic
    // path, yet the java line is built.
    fcb.cli_choice = 1;
    fcb.java_interpreter = &java[0];
    fcb.java_cli_archive = &jar[0];
    fcb.sp_address = addr;
    fcb.user = user;
    // An empty password counts as none: the expected line has -user but no -password.
    fcb.password = empty;
    fcb.timeout = 20;
    EXPECT_EQ(run("getsp"),
              args({java, "-jar", jar, "-nopoll", "-timeout", "20", "-address", "10.1.1.5", "-scope", "0", "-user",
                    "admin", "-xml", "getsp"}));
    // Two settings change at once. Compared with the line before, -scope, -user and -xml are gone,
    // while the time-out and the address stay.
    fcb.user = empty;
    fcb.output_kind = 6;
    EXPECT_EQ(run("getsp"), args({java, "-jar", jar, "-nopoll", "-timeout", "20", "-address", "10.1.1.5", "getsp"}));
    // A version query drops the time-out and the address although both are still set in the block.
    fcb.command_kind = ZUB_FIL_KIND_VERSION;
    EXPECT_EQ(run("-help"), args({java, "-jar", jar, "-nopoll", "-help"}));
    char pw[] = "s3cret";
    fcb.password = pw;
    fcb.command_kind = ZUB_FIL_KIND_SECURE;
    fcb.java_poll[0] = 1;
    // For this kind the password follows the command word instead of preceding it, and the remove
    // command gets none. The poll flag is used up by the first run, so -nopoll is missing there
    // and back on the second line.
    EXPECT_EQ(run("-addusersecurity"), args({java, "-jar", jar, "-addusersecurity", "-password", "s3cret", "-scope", "0"}));
    EXPECT_EQ(run("-removeusersecurity"), args({java, "-jar", jar, "-nopoll", "-removeusersecurity", "-scope", "0"}));

    // Without an interpreter nothing may be started: the log is empty and the call answers -18340.
    // A missing classic path gives the same code below.
    fcb.java_interpreter = nullptr;
    int rc = 0;
    EXPECT_TRUE(run("getsp", &rc).is_null());
    EXPECT_EQ(rc, -18340);
    fcb.cli_choice = 0;
    fcb.classic_cli = nullptr;
    run("getsp", &rc);
    EXPECT_EQ(rc, -18340);
}

TEST_F(FilRun, AnswerFile)
{
    fake.set_rules(json::array({{{"answers", 3}, {"stdout", "done\n"}}}));
    // The runner writes the prepared answers to a file and feeds it to the command as standard
    // input; the count sets how many.
    fcb.answer_file = 1;
    fcb.answer_count = 3;
    // The name carries the process id, and the runner works in this same process, so the test can
    // predict it. A file left by an earlier process with the same id is removed first.
    std::string path = "/tmp/yes_" + std::to_string(getpid()) + ".inp";
    ::unlink(path.c_str());
    fake.clear_log();
    FILE *f = nullptr;
    char *text = nullptr;
    int mode = 0;
    inqsupport::Capture cap(ZUB_TRACE_DEBUG1);
    ASSERT_EQ(ZUB_FilExecute(&fcb, "unbind", fcb.classic_cli, &f, &text, &mode), 0);
    EXPECT_STREQ(fcb.answer_path, path.c_str());
    char line[256];
    int end = 0;
    std::string out;
    // Stops on a failed read or at the end flag, whichever comes first, so a failing stream cannot
    // keep the loop going.
    while (filGetPackedLine(&fcb, f, line, sizeof line, &end) == 0 && end == 0)
        out += line;
    EXPECT_NE(out.find("done"), std::string::npos);
    int code = -1;
    EXPECT_EQ(ZUB_FilPclose(&fcb, f, 0, &code), 0);
    // Read as binary to compare exact bytes: three answers give two newlines between them and none
    // after the last, five bytes in all.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "y\ny\ny");
    struct stat st;
    // lstat looks at the name itself, so a link there would show its own mode instead of that of
    // its target. The file is still present after the close, readable and writable by its owner
    // only.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(cap.text().find(" < '" + path + "' 2>&1'."), std::string::npos);
    auto log = fake.log();
    ASSERT_FALSE(log.empty());
    // The fake logs what it read, which shows that all three answers arrived, the last one without
    // a newline included.
    EXPECT_EQ(log.back()["stdin"].size(), 3u);

    // A link planted at the name is never followed.
    ::unlink(path.c_str());
    // The target does not exist. Opening through the link would create it, so its absence
    // afterwards shows that the link was not followed.
    std::string target = fake.path("victim");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(ZUB_FilExecute(&fcb, "unbind", fcb.classic_cli, &f, &text, &mode), -18092);
    // The path is emptied on failure, so the block no longer names a file that the runner did not
    // create.
    EXPECT_EQ(fcb.answer_path[0], '\0');
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
    ::unlink(path.c_str());
}

TEST_F(FilRun, ValuesStayWordsAndSecretsStayOut)
{
    fake.set_rules(json::array({{{"stdout", "ok\n"}}}));
    // Both values try to make a shell create this file: the name closes a double quote and adds a
    // command, the password holds a command substitution. If the file appears, some value was
    // taken as shell text.
    std::string mark = fake.path("MARK");
    std::string name = "x\"; touch " + mark + "; \"";
    std::string pw = "pa ss$(touch " + mark + ")";
    char user[] = "admin";
    inqsupport::Capture cap(ZUB_TRACE_DEBUG1 | ZUB_TRACE_ERROR);
    // The first pass goes through the shell and the second starts the program directly; both have
    // to produce the same argv.
    for (int direct = 0; direct < 2; ++direct) {
        fcb.run_flags = direct;
        fake.clear_log();
        EXPECT_EQ(ZUB_FilVolChange_na(&fcb, 120, name.c_str()), 0);
        auto log = fake.log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["argv"], args({cli, "chgvol", "-vol", "120", "-name", name})) << direct;

        // The value 2 selects the java line just as 1 does in JavaLines.
        fcb.cli_choice = 2;
        fcb.java_interpreter = &java[0];
        fcb.java_cli_archive = &jar[0];
        fcb.user = user;
        fcb.password = &pw[0];
        json argv = run("getsp");
        EXPECT_EQ(argv, args({java, "-jar", jar, "-nopoll", "-scope", "0", "-user", "admin", "-password", pw, "-xml",
                              "getsp"}));
        // The next pass begins with the classic command again, so the choice and the credentials
        // have to be taken back.
        fcb.cli_choice = 0;
        fcb.user = fcb.password = nullptr;
    }
    EXPECT_NE(::access(mark.c_str(), F_OK), 0);
    std::string t = cap.text();
    // Two fragments are searched for, so a password that was cut at its blank or quoted in pieces
    // would still be noticed.
    EXPECT_EQ(t.find("pa ss"), std::string::npos);
    EXPECT_EQ(t.find("ss$("), std::string::npos);
    EXPECT_NE(t.find("-password *"), std::string::npos);
}

TEST_F(FilRun, MissingProgram)
{
    std::string gone = fake.path("no-such-cli");
    fcb.classic_cli = &gone[0];
    // Through the shell the shell itself answers; its complaint is an unknown line.
    EXPECT_EQ(ZUB_FilVolChange_na(&fcb, 120, ""), 0);
    // Run directly there is no shell to print a complaint, and the answer is still 0, because the
    // result is drawn from the output lines.
    fcb.run_flags = ZUB_FIL_RUN_DIRECT;
    EXPECT_EQ(ZUB_FilVolChange_na(&fcb, 120, ""), 0);
}

TEST_F(FilRun, VolChangeLineTable)
{
    // A specific text beats the general one: "Error: Vol does not exist" gives -18048, while other
    // "Error:" lines give -18027. A later error replaces an earlier one: "Cannot access device"
    // alone gives -18071, but followed by "Error: x" the result is -18027.
    struct {
        const char *out;
        int rc;
    } cases[] = {
        {"", 0},
        {"Command is not supported\n", -18016},
        {"Command not Supported\n", -18016},
        {"Caller not privileged\n", -18017},
        {"Too few parameters\n", -18070},
        {"Parse - invalid parameter\n", -18070},
        {"Invalid Vol number\nValid Virtual Volume numbers are 100 or greater\n", -18072},
        {"Cannot access device\n", -18071},
        {"Error: Vol does not exist\n", -18048},
        {"Invalid name specified\nValid name has no more than 64 characters\n", -18083},
        {"Agent not running\n", -18073},
        {"Error returned from Agent\n", -18074},
        {"An attempt was made to consume/delete an already consumed object\n", -18019},
        {"Error: something else\n", -18027},
        {"Unit not bound\n", -18113},
        {"Cannot access device\nError: x\n", -18027},
    };
    for (const auto &c : cases) {
        // The fake exits with 3 in every case, including the one that expects 0, so the exit
        // status does not decide the result.
        fake.set_rules(json::array({{{"has", {"chgvol"}}, {"stdout", c.out}, {"exit", 3}}}));
        fake.clear_log();
        EXPECT_EQ(ZUB_FilVolChange(&fcb, 120, "vol one"), c.rc) << c.out;
        auto log = fake.log();
        ASSERT_EQ(log.size(), 1u);
        // Both poll flags set: the command polls.
        EXPECT_EQ(log[0]["argv"], args({cli, "chgvol", "-vol", "120", "-name", "vol one"}));
    }
    fake.set_rules(json::array({{{"stdout", ""}}}));
    fake.clear_log();
    // A null name is refused before anything is started, whereas an empty one is accepted and
    // simply leaves -name off the line.
    EXPECT_EQ(ZUB_FilVolChange(&fcb, 120, nullptr), -18015);
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(ZUB_FilVolChange(&fcb, 7, ""), 0);
    EXPECT_EQ(fake.log().back()["argv"], args({cli, "chgvol", "-vol", "7"}));
}

TEST_F(FilRun, SpListing)
{
    // Each line that starts a new SP opens an entry, and "SP not found" counts as one too, so this
    // output gives three. The identities are 2 for A, 3 for B and 1 for the entry without a
    // letter.
    fake.set_rules(json::array({{{"has", {"getsp"}},
                                 {"stdout", "SP A\n\nSignature For The SP: 123456\nRevision Number For The SP: "
                                            "6.24.1.0.5\nSerial Number For The SP: ABC123456789012345\n"
                                            "Memory Size For The SP: 4096\nSP B\nSignature For The SP: 7\n"
                                            "SP not found\n"}}}));
    T_ZUB_FIL_SP_INFO *sps = nullptr;
    int32_t n = 0;
    ASSERT_EQ(ZUB_FilSpList(&fcb, &sps, &n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(sps[0].sp_identity, 2);
    EXPECT_EQ(sps[0].signature, 123456u);
    EXPECT_STREQ(sps[0].revision, "6.24.1.0.5");
    EXPECT_STREQ(sps[0].serial_number, "ABC1234567890123"); // 16 characters kept
    EXPECT_EQ(sps[0].memory_size, 4096u);
    EXPECT_EQ(sps[1].sp_identity, 3);
    EXPECT_EQ(sps[1].signature, 7u);
    EXPECT_EQ(sps[2].sp_identity, 1);
    std::free(sps);
    EXPECT_EQ(fake.log().back()["argv"], args({cli, "-np", "getsp"}));

    // Some of these fail after an SP was already read. The partial list is dropped: the caller
    // gets null and 0, not one entry. The usage text has a code of its own here, -18004, where
    // other operations answer -18027.
    struct {
        const char *out;
        int rc;
    } errors[] = {{"SP A\nAgent not running\n", -18073}, {"usage: getsp\n", -18004},
                  {"SP A\nError: broken\n", -18027},    {"Cannot access device\n", -18071}};
    for (const auto &e : errors) {
        fake.set_rules(json::array({{{"stdout", e.out}}}));
        EXPECT_EQ(ZUB_FilSpList(&fcb, &sps, &n), e.rc) << e.out;
        // On the first round sps still holds the array freed above, so the call has to overwrite
        // it on failure too.
        EXPECT_EQ(sps, nullptr);
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(ZUB_FilSpList(&fcb, nullptr, &n), -18015);
}

TEST_F(FilRun, NetworkSettingsOfTheLastSp)
{
    // One record is returned however many SPs are listed, and later lines replace earlier ones.
    // The name "early", given before any SP line, and the values of SP A all give way to those of
    // SP B.
    fake.set_rules(json::array(
        {{{"has", {"networkadmin", "-get"}},
          {"stdout", "Storage Processor Network Name: early\nStorage Processor: SP A\nStorage Processor Network "
                     "Name: spa-name\nStorage Processor IP Address: 10.0.0.1\nStorage Processor: SP B\n"
                     "Storage Processor Network Name: spb-name\nStorage Processor IP Address: 10.0.0.2\n"
                     "Storage Processor Subnet Mask: 255.255.255.0\nStorage Processor Gateway Address: "
                     "10.0.0.254\n"}}}));
    // Both poll flags are set, yet the expected line has -np: this operation does not poll,
    // whatever the block says.
    fcb.classic_poll[0] = fcb.classic_poll[1] = 1;
    T_ZUB_FIL_SP_NETWORK *net = nullptr;
    ASSERT_EQ(ZUB_FilSpNetworkInfoGet(&fcb, &net), 0);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->sp_identity, 3);
    EXPECT_STREQ(net->network_name, "spb-name");
    EXPECT_STREQ(net->address, "10.0.0.2");
    EXPECT_STREQ(net->subnet_mask, "255.255.255.0");
    EXPECT_STREQ(net->gateway, "10.0.0.254");
    ZUB_FilSpFreeNetworkInfo(&fcb, net);
    EXPECT_EQ(fake.log().back()["argv"],
              args({cli, "-np", "networkadmin", "-get", "-name", "-address", "-gateway", "-subnetmask"}));
    // The SP line has already been read when the error arrives, but no record may be handed out.
    // The pointer was released above, so it has to be reset to null.
    fake.set_rules(json::array({{{"stdout", "Storage Processor: SP A\nNetwork admin not configured\n"}}}));
    EXPECT_EQ(ZUB_FilSpNetworkInfoGet(&fcb, &net), -18070);
    EXPECT_EQ(net, nullptr);
    fake.set_rules(json::array({{{"stdout", "Usage: networkadmin\n"}}}));
    EXPECT_EQ(ZUB_FilSpNetworkInfoGet(&fcb, &net), -18027);
    EXPECT_EQ(ZUB_FilSpNetworkInfoGet(&fcb, nullptr), -18015);
}

TEST_F(FilRun, Agents)
{
    // Two agents are printed, but the first says that it manages no device and is left out, so the
    // count is 1 and the values come from the second.
    fake.set_rules(json::array(
        {{{"has", {"getagent"}},
          {"stdout", "Agent Rev: 6.1.0\nName: x\nThis agent currently is not managing any device\n"
                     "Agent Rev: 6.2.0 (1.5)\nDesc: y\nRevision: 3.26.0.5\nSignature: 4711\nModel: Model 200 "
                     "rack\nProm Rev: 1.2.3\nSP Memory: 2048\nSerial No: SER0001\nSP Identifier: B\n"
                     "Cabinet: Tower\nSCSI Id: 5\n"}}}));
    T_ZUB_FIL_AGENT *agents = nullptr;
    int32_t n = 0;
    ASSERT_EQ(ZUB_FilGetAgent(&fcb, &agents, &n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(agents[0].agent_revision, "6.2.0 (1.5)");
    EXPECT_STREQ(agents[0].revision, "3.26.0.5");
    EXPECT_EQ(agents[0].signature, 4711u);
    // The number is picked out of the model text, which is also kept whole: "Model 200 rack" gives
    // 200.
    EXPECT_EQ(agents[0].model_number, 200);
    EXPECT_STREQ(agents[0].model_text, "Model 200 rack");
    EXPECT_STREQ(agents[0].prom_revision, "1.2.3");
    EXPECT_EQ(agents[0].sp_memory, 2048u);
    EXPECT_STREQ(agents[0].serial_number, "SER0001");
    EXPECT_EQ(agents[0].sp_identity, 3);
    EXPECT_EQ(agents[0].cabinet_type, 3);
    EXPECT_EQ(agents[0].scsi_id, 5u);
    // The mask was zero after SetUp, so the successful query itself set it.
    EXPECT_EQ(fcb.interface_mask, 1);
    EXPECT_EQ(ZUB_FilFreeAgent(&fcb, agents, n), 0);

    // The codes differ from those of the volume change for the same texts: "Error returned from
    // Agent" gives -18000 here and -18074 there, "Command not Supported" gives -18368 here and
    // -18016 there.
    struct {
        const char *out;
        int rc;
    } errors[] = {{"Agent Rev: 1\nError returned from Agent\n", -18000},
                  {"Agent Rev: 1\nUnsupported subsystem\n", -18000},
                  {"Agent not running\n", -18073},
                  {"Command not Supported\n", -18368},
                  {"usage: getagent\n", -18027}};
    for (const auto &e : errors) {
        fake.set_rules(json::array({{{"stdout", e.out}}}));
        EXPECT_EQ(ZUB_FilGetAgent(&fcb, &agents, &n), e.rc) << e.out;
        if (e.rc == -18000 && agents != nullptr) // handed over after a reading failure
            ZUB_FilFreeAgent(&fcb, agents, n);
    }
}

TEST_F(FilRun, VersionQueries)
{
    // One rule for each program. The version is the word after the banner text, ended by a blank
    // in the first case and by a tab in the second; the java program's exit status of 2 does not
    // spoil the answer.
    fake.set_rules(json::array({{{"program", "lomxcli"}, {"stdout", "usage text\n@(#)Quillar CLI Revision 6.28.5 (x)\n"}},
                                {{"program", "java"}, {"stdout", "QuilCLI 7.30.1\tbuild\n"}, {"exit", 2}}}));
    char *version = nullptr;
    ASSERT_EQ(ZUB_FilGetLomxcliVersion(&fcb, &version), 0);
    EXPECT_STREQ(version, "6.28.5");
    std::free(version);
    fcb.java_interpreter = &java[0];
    fcb.java_cli_archive = &jar[0];
    // Set to a value other than 0 to show that the java query leaves output_kind and cli_choice at
    // 0, while command_kind keeps the value of the query.
    fcb.output_kind = 7;
    ASSERT_EQ(ZUB_FilGetLomxcliJavaVersion(&fcb, &version), 0);
    EXPECT_STREQ(version, "7.30.1");
    std::free(version);
    EXPECT_EQ(fcb.cli_choice, 0);
    EXPECT_EQ(fcb.output_kind, 0);
    EXPECT_EQ(fcb.command_kind, 4);
    EXPECT_EQ(fake.log().back()["argv"], args({java, "-jar", jar, "-nopoll", "-help"}));

    fake.set_rules(json::array({{{"stdout", "@(#)Quillar CLI Revision 6.1\nError late\n"}}}));
    // A pointer that must not be read or freed: the call may only overwrite it.
    version = reinterpret_cast<char *>(1);
    // Reading stops at the banner, so a later error line is drained unread.
    EXPECT_EQ(ZUB_FilGetLomxcliVersion(&fcb, &version), 0);
    std::free(version);
    // The order decides: an error line ahead of the banner is read first and makes the query fail,
    // with the version reset to null.
    fake.set_rules(json::array({{{"stdout", "Error: x\n@(#)Quillar CLI Revision 6.1\n"}}}));
    EXPECT_EQ(ZUB_FilGetLomxcliVersion(&fcb, &version), -18027);
    EXPECT_EQ(version, nullptr);
    fake.set_rules(json::array({{{"stdout", "Command is not supported\n"}}}));
    EXPECT_EQ(ZUB_FilGetLomxcliVersion(&fcb, &version), -18016);
}

TEST_F(FilRun, ProviderModeInChild)
{
    // The override is decided once per process: each case in a child of its own.
    struct {
        // Any of these settings but "Y" and "yes" leaves the provider mode at 1 and the call fails
        // with -135. With those two the mode is switched to 0 and the command runs as usual.
        const char *env;
        int rc, provider_after;
    } cases[] = {{nullptr, -135, 1}, {"Y", 0, 0}, {"yes", 0, 0}, {"N", -135, 1}};
    fake.set_rules(json::array({{{"stdout", "ok\n"}}}));
    for (const auto &c : cases) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child inherits the parent's memory, and with it a decision that an earlier test
            // may have caused, so that is forgotten first.
            zub::fil::test_reset_provider();
            if (c.env != nullptr)
                setenv("FIL_EXECUTE_NO_CIM", c.env, 1);
            else
                unsetenv("FIL_EXECUTE_NO_CIM");
            fcb.provider_mode = 1;
            FILE *f = nullptr;
            char *text = nullptr;
            int mode = -1;
            int rc = ZUB_FilExecute(&fcb, "getsp", fcb.classic_cli, &f, &text, &mode);
            bool ok = rc == c.rc && fcb.provider_mode == c.provider_after;
            if (rc == 0 && mode == 0)
                ZUB_FilPclose(&fcb, f, 0, nullptr);
            // In text mode the caller owns the text. It has to be an empty string here, not null.
            if (mode == 1) {
                ok = ok && text != nullptr && text[0] == '\0';
                std::free(text);
            }
            // A second block follows the decision of the first.
            T_ZUB_FCB other;
            std::memset(&other, 0, sizeof other);
            other.classic_cli = fcb.classic_cli;
            other.provider_mode = 1;
            // With the variable gone, a fresh decision would be that of the unset case, -135.
            // Expecting the first code again, 0 for "Y", shows that the decision was kept.
            unsetenv("FIL_EXECUTE_NO_CIM");
            rc = ZUB_FilExecute(&other, "getsp", other.classic_cli, &f, &text, &mode);
            ok = ok && rc == c.rc;
            if (rc == 0 && mode == 0)
                ZUB_FilPclose(&other, f, 0, nullptr);
            else
                std::free(text);
            // _exit skips destructors and exit handlers, so the child neither tears down the
            // fixture that the parent still uses nor carries on with the remaining tests. The exit
            // status is its only report.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (c.env ? c.env : "unset");
    }
}

#endif
