// Composition of the runner's lines: every form, option and credential
// rule, the masked trace and the argv vector of direct execution.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zubjova_internal.h"

using zub::cil::ComposeIn;
using zub::cil::Composed;

namespace {

// One row holds the inputs for a ComposeIn and its control block, then the two lines expected from
// them. Both lines are compared in full, so doubled blanks are part of the expectation.
struct Case {
    const char *name;
    ComposeIn::Form form;
    const char *command;
    // True leaves out "-np" but keeps the blank on either side of it, hence the two blanks in
    // "'/p/tambcli'  -h".
    bool polled;
    unsigned timeout;
    // A null user goes with rows that need no credentials. An empty one drops only "-user": the
    // scope and the password are still sent.
    const char *user;
    const char *password;
    // Goes into sp_index. The row with 1 expects "-port 2163", the B port of the block, while rows
    // with 0 expect no port option although the A port is 443.
    int sp;
    // Goes into java_cmd_kind and decides which options surround the command. In the java form, 4
    // yields the bare command without address, time-out or credentials, and 17 yields only the
    // password and the scope after the command.
    int kind;
    bool nocvprompt;
    const char *shell;
    // Differs from the shell line in two ways: the quoted password becomes one asterisk per
    // character, so 'pw' gives four, and "-nocvprompt" is left off.
    const char *trace;
};

} // namespace

TEST(CilCompose, GoldenLines)
{
    // The prefix of the user name picks the scope and is cut from the name: "local\" gives 1,
    // "ldap\" gives 2, "global\" or no prefix gives 0. The time-out is left out when it is 0 and
    // for the firmware command even when it is 30.
    const Case cases[] = {
        {"classic", ComposeIn::classic, "getlun 5", false, 30, nullptr, nullptr, 0, 0, true,
         "'/p/tambcli' -np -t 30 -h '10.0.0.1' getlun 5 2>&1 -nocvprompt",
         "'/p/tambcli' -np -t 30 -h '10.0.0.1' getlun 5 2>&1"},
        {"classic polled, no time-out", ComposeIn::classic, "getlun", true, 0, nullptr, nullptr, 0, 0, false,
         "'/p/tambcli'  -h '10.0.0.1' getlun 2>&1", "'/p/tambcli'  -h '10.0.0.1' getlun 2>&1"},
        {"firmware has no time-out", ComposeIn::classic, "firmware x.bin 0_0_1", false, 30, nullptr, nullptr, 0, 0,
         false, "'/p/tambcli' -np -h '10.0.0.1' firmware x.bin 0_0_1 2>&1",
         "'/p/tambcli' -np -h '10.0.0.1' firmware x.bin 0_0_1 2>&1"},
        {"secure local scope", ComposeIn::secure, "getagent", false, 30, "local\\admin", "pw", 1, 0, true,
         "'/p/seccli' -np -t 30 -h '10.0.0.1' -scope 1  -user 'admin'  -password 'pw'  -port 2163  getagent 2>&1 "
         "-nocvprompt",
         "'/p/seccli' -np -t 30 -h '10.0.0.1' -scope 1  -user 'admin'  -password ****  -port 2163  getagent 2>&1"},
        {"secure ldap scope", ComposeIn::secure, "getagent", false, 0, "ldap\\bob", "pw", 0, 0, false,
         "'/p/seccli' -np -h '10.0.0.1' -scope 2  -user 'bob'  -password 'pw'  getagent 2>&1",
         "'/p/seccli' -np -h '10.0.0.1' -scope 2  -user 'bob'  -password ****  getagent 2>&1"},
        {"secure global scope", ComposeIn::secure, "getagent", false, 0, "global\\ann", "pw", 0, 0, false,
         "'/p/seccli' -np -h '10.0.0.1' -scope 0  -user 'ann'  -password 'pw'  getagent 2>&1",
         "'/p/seccli' -np -h '10.0.0.1' -scope 0  -user 'ann'  -password ****  getagent 2>&1"},
        {"secure empty user", ComposeIn::secure, "getagent", false, 0, "", "pw", 0, 0, false,
         "'/p/seccli' -np -h '10.0.0.1' -scope 0  -password 'pw'  getagent 2>&1",
         "'/p/seccli' -np -h '10.0.0.1' -scope 0  -password ****  getagent 2>&1"},
        {"secure without credentials", ComposeIn::secure, "-help", false, 0, nullptr, nullptr, 0, 18, true,
         "'/p/seccli' -np -h '10.0.0.1' -help 2>&1 -nocvprompt", "'/p/seccli' -np -h '10.0.0.1' -help 2>&1"},
        {"java", ComposeIn::java_form, "mirror -list", false, 30, "admin", "pw", 0, 0, true,
         "'/p/java' -jar '/p/tambcli.jar' -nopoll -timeout 30 -address '10.0.0.1' -scope 0  -user 'admin'  "
         "-password 'pw'  -xml  mirror -list 2>&1 -nocvprompt",
         "'/p/java' -jar '/p/tambcli.jar' -nopoll -timeout 30 -address '10.0.0.1' -scope 0  -user 'admin'  "
         "-password ****  -xml  mirror -list 2>&1"},
        {"java plain", ComposeIn::java_form, "-version", true, 30, nullptr, nullptr, 0, 4, true,
         "'/p/java' -jar '/p/tambcli.jar' -version 2>&1 -nocvprompt",
         "'/p/java' -jar '/p/tambcli.jar' -version 2>&1"},
        {"java security file", ComposeIn::java_form, "-addusersecurity", false, 30, "admin", "pw", 0, 17, false,
         "'/p/java' -jar '/p/tambcli.jar' -nopoll -addusersecurity  -password 'pw'  -scope 0 2>&1",
         "'/p/java' -jar '/p/tambcli.jar' -nopoll -addusersecurity  -password ****  -scope 0 2>&1"},
        {"pelvik", ComposeIn::pelvik, "-listsessions", false, 30, nullptr, nullptr, 0, 0, true,
         "'/p/pelvik' -listsessions 2>&1 -nocvprompt", "'/p/pelvik' -listsessions 2>&1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        T_ZUB_CCB b;
        std::memset(&b, 0, sizeof b);
        b.sp_address = "10.0.0.1";
        b.sp_a_port = 443;
        b.sp_b_port = 2163;
        b.sp_index = c.sp;
        b.java_cmd_kind = c.kind;
        // The field is a non-const pointer but the table holds string literals, so nothing may
        // write through it.
        b.user_name = const_cast<char *>(c.user);
        ComposeIn in;
        in.form = c.form;
        in.ccb = &b;
        in.command = c.command;
        // Java rows get a program path too, yet their expected lines contain only the java and
        // archive paths.
        in.program = c.form == ComposeIn::secure ? "/p/seccli" : c.form == ComposeIn::pelvik ? "/p/pelvik" : "/p/tambcli";
        in.java = "/p/java";
        in.archive = "/p/tambcli.jar";
        in.secure_call = c.form == ComposeIn::secure;
        in.polled = c.polled;
        in.timeout = c.timeout;
        in.password = c.password;
        in.nocvprompt = c.nocvprompt;
        Composed out;
        // A failed ASSERT leaves the whole test, so later rows are then not tried.
        ASSERT_EQ(0, zub::cil::compose(in, &out));
        EXPECT_EQ(c.shell, out.shell);
        EXPECT_EQ(c.trace, out.trace);
    }
}

TEST(CilCompose, DeviceOptionIntegrationAndMissingCredentials)
{
    T_ZUB_CCB b;
    std::memset(&b, 0, sizeof b);
    b.sp_address = "h";
    // The override wins over sp_address: "h" appears in none of the expected lines.
    b.address_override = "10.1.1.1";
    b.device_name = "dev0";
    ComposeIn in;
    in.ccb = &b;
    in.program = "/p/tambcli";
    in.command = "getlun";
    in.polled = true;
    // Reused for each call below. The full comparisons therefore also show that compose replaces
    // the previous result instead of adding to it.
    Composed out;
    struct {
        int model;
        const char *shell;
    } models[] = {{3, "'/p/tambcli'  -h '10.1.1.1' getlun 2>&1"},
                  {4, "'/p/tambcli'  -h '10.1.1.1' -d 'dev0' getlun 2>&1"},
                  {5, "'/p/tambcli'  -h '10.1.1.1' -d 'dev0' getlun 2>&1"}};
    for (const auto &m : models) {
        b.model = m.model;
        ASSERT_EQ(0, zub::cil::compose(in, &out));
        EXPECT_EQ(m.shell, out.shell) << m.model;
    }

    // With model 0 the "-d" option goes away although device_name is still set. The integration
    // switch adds its word after the command and before the redirection.
    b.model = 0;
    b.integration_f = 1;
    b.user_name = const_cast<char *>("u");
    in.form = ComposeIn::secure;
    in.secure_call = true;
    in.password = "pw";
    ASSERT_EQ(0, zub::cil::compose(in, &out));
    EXPECT_EQ("'/p/tambcli'  -h '10.1.1.1' -scope 0  -user 'u'  -password 'pw'  getlun -AllowKLIntegration 2>&1",
              out.shell);

    // The user is still set, so a null password alone is enough for -16017. The table above has
    // null credentials accepted for kinds 18 and 4; here the kind is 0.
    in.password = nullptr;
    EXPECT_EQ(-16017, zub::cil::compose(in, &out));
    in.form = ComposeIn::java_form;
    EXPECT_EQ(-16017, zub::cil::compose(in, &out));
}

TEST(CilCompose, AnswerFileAndDirectRoad)
{
    T_ZUB_CCB b;
    std::memset(&b, 0, sizeof b);
    // Address, user, program and password each hold a character the shell would act on. The shell
    // line must quote them, and argv must carry them bare.
    b.sp_address = "x;touch P";
    b.user_name = const_cast<char *>("a'b");
    ComposeIn in;
    in.ccb = &b;
    in.form = ComposeIn::secure;
    in.secure_call = true;
    in.program = "/p/sec cli";
    in.command = "getlun -name 'my lun'";
    in.password = "p w";
    // Becomes an input redirection in front of "2>&1". It is shell syntax, so it must not turn up
    // in argv.
    in.answer_path = "/tmp/yes_7.inp";
    in.nocvprompt = true;
    Composed shell;
    ASSERT_EQ(0, zub::cil::compose(in, &shell));
    EXPECT_EQ("'/p/sec cli' -np -h 'x;touch P' -scope 0  -user 'a'\\''b'  -password 'p w'  getlun -name 'my lun' "
              "< /tmp/yes_7.inp 2>&1 -nocvprompt",
              shell.shell);
    EXPECT_EQ("'/p/sec cli' -np -h 'x;touch P' -scope 0  -user 'a'\\''b'  -password *****  getlun -name 'my lun' "
              "< /tmp/yes_7.inp 2>&1",
              shell.trace);
    // Compared with the shell line: no quotes, no redirections, the password in clear, and
    // "-nocvprompt" as an ordinary last word.
    const std::vector<std::string> argv = {"/p/sec cli", "-np",       "-h",     "x;touch P", "-scope",    "0",
                                           "-user",      "a'b",       "-password", "p w",     "getlun",    "-name",
                                           "my lun",     "-nocvprompt"};
    // The argv vector is filled for the shell form as well, not just when direct is set.
    EXPECT_EQ(argv, shell.argv);

    // Direct execution must give the same vector, while its trace loses "2>&1" because no shell is
    // there to redirect.
    in.direct = true;
    Composed direct;
    ASSERT_EQ(0, zub::cil::compose(in, &direct));
    EXPECT_EQ(argv, direct.argv);
    EXPECT_EQ(std::string::npos, direct.trace.find("2>&1"));
}

TEST(CilCompose, MaskAndWords)
{
    // The mask covers the whole shell word with its quotes and escapes: 'it'\''s' has nine
    // characters and gives nine asterisks. The option must match as a whole word, so
    // "--password-file" keeps its argument.
    struct {
        const char *line, *masked;
    } masks[] = {
        {"x -password 'a b' y", "x -password ***** y"},
        {"x -password 'it'\\''s' y", "x -password ********* y"},
        {"security -changeuserinfo -user u -password 'o' -newpassword \"n p\"",
         "security -changeuserinfo -user u -password *** -newpassword *****"},
        {"x -newpassword plain y", "x -newpassword ***** y"},
        {"x --password-file f", "x --password-file f"},
    };
    for (const auto &m : masks)
        EXPECT_EQ(m.masked, zub::cil::mask_secrets(m.line)) << m.line;

    std::vector<std::string> w = zub::cil::shell_words("a 'b c'\t\"d\\\"e\" f\\ g ''");
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "d\"e", "f g", ""}), w);
}
