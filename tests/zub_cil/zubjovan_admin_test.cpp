// Administration commands of the midrange array against the fake CLI:
// management-server users, the CLI security file (Java CLI) and the locate
// lights. Expected lines and codes are those of the command formats and
// message texts; the CLI's words are read from the fake's log.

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
#include "zubjovan_admin_internal.h"

namespace {

using nlohmann::json;
using zub::cil::Line;

// Turns a one-string command from a table into the word list that argv() and runs() are compared
// with. Arguments that hold blanks, such as "Jo Doe", are written out as vectors in the tests
// instead.
std::vector<std::string> words(const char *text) { return ciltest::split(text); }

// The trace lines that follow each "... read the following unknown line:"
// header (or the "line(s):" header, every line up to the next header).
std::vector<std::string> traced_unknown(const std::string &trace)
{
    // Works in two passes: the trace is first cut into lines, then each line is checked for the
    // header text. The second pass needs the line after the header, which is simple to reach by
    // index once the cutting is done.
    std::vector<std::string> lines, out;
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        // A last line without a newline still counts: end becomes the size, and at then passes it
        // and ends the loop. A trace that does end in a newline adds no empty line, because at
        // equals the size. So "h\nx" and "h\nx\n" both give two lines.
        if (end == std::string::npos)
            end = trace.size();
        lines.push_back(trace.substr(at, end - at));
        at = end + 1;
    }
    // Takes the one line after each header. The test i + 1 < size() keeps a header on the last
    // line from reading past the end, and holds for an empty list, where size() - 1 would wrap
    // around. The search text stops before the colon, so it matches "unknown line:" and "unknown
    // line(s):" alike.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].find("read the following unknown line") != std::string::npos)
            out.push_back(lines[i + 1]);
    return out;
}

// Searches for a part of a line, not a whole one, so indentation or a prefix in the trace does not
// matter. An empty list gives false, so an EXPECT_FALSE on it also passes when nothing was traced;
// the firmware test pairs it with a positive check for that reason.
bool any_has(const std::vector<std::string> &lines, const char *text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

TEST(UserChangeBuilder, SwitchesByKind)
{
    // The rows fix how numbers become words. Scope 1 is global and 2 is local, while 0 and 3 send
    // no switch. Roles 1, 6 and 12 have words, role 0 sends no switch, and 13 sends the switch
    // alone. Kind 3 renames the password and role switches to -newpassword and -newrole; kind 4
    // keeps the plain names but has no action switch.
    struct Case {
        const char *what;
        int32_t kind;
        const char *name, *password;
        uint32_t scope, role;
        int rc;
        const char *words; // as the CLI receives them
    } cases[] = {
        {"add, every switch", 1, "bob", "sekrit", 1, 1, 0,
         "security -o -adduser -user bob -password sekrit -scope global -role administrator"},
        {"remove", 2, "bob", nullptr, 0, 0, 0, "security -o -rmuser -user bob"},
        {"change: new password and role", 3, "bob", "sekrit", 2, 12, 0,
         "security -o -changeuserinfo -user bob -newpassword sekrit -scope local -newrole nasadmin"},
        {"kind 4: no action switch", 4, "bob", "sekrit", 3, 6, 0,
         "security -o -user bob -password sekrit -role securityadministrator"},
        {"role 13: the switch without a word", 1, "bob", nullptr, 0, 13, 0, "security -o -adduser -user bob -role"},
        {"empty name and password: no switches", 1, "", "", 0, 0, 0, "security -o -adduser"},
        {"kind 0", 0, "bob", "sekrit", 1, 1, -16004, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The record takes role before scope while the table lists scope before role, so the order
        // here must not be "tidied". Its text fields are plain char pointers, hence the casts;
        // they point at string literals, which the builder must not write to.
        T_ZUB_CIL_USER_INFO u{const_cast<char *>(k.name), k.role, k.scope, const_cast<char *>(k.password)};
        Line cmd;
        // The line is created anew for each row, so words of one row cannot reach the next. ASSERT
        // ends the test at the first wrong code, since the words of a command that was not built
        // as expected mean nothing.
        ASSERT_EQ(k.rc, zub::cil::build_user_change(k.kind, &u, &cmd));
        // A refused row has no words to compare, and a null pointer must not reach the split.
        if (k.words == nullptr)
            continue;
        EXPECT_EQ(words(k.words), cmd.argv());
        // argv() must hold the real password, since the CLI needs it, but the text meant for the
        // trace must not. Both are checked on the same line object, so masking one by changing the
        // other would fail here.
        EXPECT_EQ(std::string::npos, cmd.trace().find("sekrit")) << cmd.trace();
    }
}

TEST(UserChangeBuilder, LongestTextIsBounded)
{
    // "security -o -adduser -user " + quoted name: 27 + n + 2 characters.
    std::string name(511 - 29, 'u');
    // The name has 482 characters, so the command is 27 + 482 + 2 = 511 characters long and is
    // accepted. The record only points into the string, which therefore has to stay alive during
    // the build.
    T_ZUB_CIL_USER_INFO u{&name[0], 0, 0, nullptr};
    Line fits;
    EXPECT_EQ(0, zub::cil::build_user_change(1, &u, &fits));
    name += 'u';
    // Growing the string may move its buffer, so the pointer in the record has to be taken again.
    // With 483 characters the command reaches 512 and is refused.
    u.user_name = &name[0];
    Line over;
    EXPECT_EQ(-16004, zub::cil::build_user_change(1, &u, &over));
}

TEST(LocateBuilder, FormatsOfEachTarget)
{
    using zub::cil::FlashWhat;
    // The numbers differ within each record so that a mixed-up field shows in the text: the
    // enclosure gives "-e 3 -b 1", and the port gives front end 6, back end 7, port 2 and slot 9.
    // The last port field is on_board, the last module field module_kind.
    T_ZUB_CIL_FLASH_ENCLOSURE enc{3, 1};
    T_ZUB_CIL_FLASH_PORT port{6, 7, 2, 9, 0};
    T_ZUB_CIL_FLASH_MODULE mod{4, 0};
    // The target holds pointers to the three records above. The loop below changes port and mod
    // directly, and the builder sees the change through these pointers.
    T_ZUB_CIL_FLASH_TARGET t{2, &enc, &port, &mod};
    // The port kind picks the form: 2 front end, 3 back end, 4 a slot, 5 the mirroring ports,
    // while 1 and 6 are refused. on_board replaces the slot number by a word for kind 4. Module
    // kinds 2 and 3 are sent as names and 7 by its number, 4 in the record. The enclosure row has
    // all kinds at 0, so that operation does not look at them.
    struct Case {
        const char *what;
        FlashWhat op;
        bool on;
        int32_t port_kind, on_board, module_kind;
        int rc;
        const char *line;
    } cases[] = {
        {"front end on", FlashWhat::port, true, 2, 0, 0, 0, "flash -ioport -fe 6 on"},
        {"back end off", FlashWhat::port, false, 3, 0, 0, 0, "flash -ioport -be 7 off"},
        {"on-board slot", FlashWhat::port, true, 4, 1, 0, 0, "flash -ioport -pslotid \"onboard\" -pportid 2 on"},
        {"numbered slot", FlashWhat::port, false, 4, 0, 0, 0, "flash -ioport -pslotid 9 -pportid 2 off"},
        {"mirroring ports", FlashWhat::port, true, 5, 0, 0, 0, "flash -ioport -byusage duplivex on"},
        {"port kind 1", FlashWhat::port, true, 1, 0, 0, -16004, nullptr},
        {"port kind 6", FlashWhat::port, true, 6, 0, 0, -16004, nullptr},
        {"on-board module", FlashWhat::module, true, 0, 0, 2, 0, "flash -iomodule \"onboard\" on"},
        {"base module", FlashWhat::module, false, 0, 0, 3, 0, "flash -iomodule \"basemodule\" off"},
        {"numbered module", FlashWhat::module, true, 0, 0, 7, 0, "flash -iomodule 4 on"},
        {"enclosure", FlashWhat::enclosure, false, 0, 0, 0, 0, "flashleds -e 3 -b 1 off"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // All three selectors are set for each row, because the records are shared and a value
        // from the row before would otherwise stay in them.
        t.port_kind = k.port_kind;
        port.on_board = k.on_board;
        mod.module_kind = k.module_kind;
        Line cmd;
        ASSERT_EQ(k.rc, zub::cil::build_flash(k.op, k.on, &t, &cmd));
        if (k.line != nullptr) {
            // shell() is the quoted text for the shell, so the quotes around onboard and
            // basemodule are part of the comparison. LocateLights sees the same words without
            // quotes, as the CLI receives them.
            EXPECT_EQ(k.line, cmd.shell());
        }
    }
    // A missing record for the operation's part.
    T_ZUB_CIL_FLASH_TARGET empty{2, nullptr, nullptr, nullptr};
    // The empty target has port kind 2, which is a valid one, so the code -16015 comes from the
    // missing record and not from the kind. A null target gives the same code for all three parts.
    for (FlashWhat w : {FlashWhat::port, FlashWhat::module, FlashWhat::enclosure}) {
        Line cmd;
        EXPECT_EQ(-16015, zub::cil::build_flash(w, true, &empty, &cmd));
        Line none;
        EXPECT_EQ(-16015, zub::cil::build_flash(w, true, nullptr, &none));
    }
}

// Feeds the parser text from memory, so its codes are checked without running a CLI.
TEST(LocateParser, AnswersInMemory)
{
    inqsupport::init_library();
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // A state line such as "Flash state: ON" or "LEDs OFF" clears an error found earlier: "Invalid
    // Bus number" alone gives -16070, but followed by the state line it gives 0. Empty output
    // counts as success.
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"Invalid Bus number\n", -16070},
        {"Invalid Bus number\nFlash state: ON\n", 0},
        {"Invalid Enclosure number\n", -16070},
        {"I/O Port is not found\n", -16070},
        {"I/O Module is not found\n", -16070},
        {"I/O module is empty\n", -16070},
        {"Cannot access device\n", -16070},
        {"Too many parameters\n", -16070},
        {"Too few parameters\n", -16070},
        {"SP not found\n", -16077},
        {"SP not found\nLEDs OFF\n", 0},
        {"", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // The parser takes a writable char pointer, so it gets a heap copy instead of the literal.
        // The copy stays the test's to release after the call, so the parser must not free it.
        char *text = strdup(k.text);
        EXPECT_EQ(k.rc, zub::cil::FlashControlOutputParser(&c, text, nullptr, ZUB_CIL_SOURCE_TEXT));
        std::free(text);
    }
}

TEST(ControlBuilder, CommandsOfEachOperation)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // The zeroed block has no CLI version, and with that unknown the array revision alone decides
    // whether the cache card and shutdown commands are built. 0x061200 is the lowest value used
    // here that lets them through; a lower one such as 0x611FF turns those two rows into -16016.
    c.array_revision = 0x061200;
    // The braces clear the whole record first, so fields that are not filled below are empty
    // strings and add no switch.
    T_ZUB_CIL_SP_NETWORK_INFO net{};
    std::strcpy(net.name, "spa");
    std::strcpy(net.ip_address, "10.1.1.2");
    std::strcpy(net.subnet_mask, "255.255.0.0");
    T_ZUB_CIL_SP_NETWORK_INFO net_empty{};
    char d1[] = "0_0_1", d2[] = "1_0_14";
    char *disks[] = {d1, d2};
    // Each row sets only the arguments it needs and leaves the rest at the CtlArgs defaults, which
    // is why "-portid 0 0" appears when only the SP is given. SP 2 is "a" and the other values
    // tried, 0 and 3, are "b". For setloop 0x7fffffff means not given, and a loop value of 5 is
    // sent as 1. The base 4000000000 would print as -294967296 if it were handled as a signed
    // 32-bit number.
    struct Case {
        const char *what;
        CtlId id;
        void (*set)(CtlArgs *);
        const char *line;
    } cases[] = {
        {"bus speed", CtlId::reset_bus, [](CtlArgs *) {}, "backendbus -resetspeed"},
        {"cache card", CtlId::cache_card, [](CtlArgs *) {}, "nvramcard -initialize -o"},
        {"base uuid unsigned", CtlId::uuid_base, [](CtlArgs *a) { a->base = 4000000000u; }, "baseuuid 4000000000"},
        {"clear statistics", CtlId::stats_clear, [](CtlArgs *) {}, "clearstats"},
        {"loop address SP A", CtlId::alpa, [](CtlArgs *a) { a->sp = 2, a->port = 1, a->alpa = 239; },
         "alpa -set -sp a -portid 1 239 -o"},
        {"loop address SP 3 is B", CtlId::alpa, [](CtlArgs *a) { a->sp = 3; }, "alpa -set -sp b -portid 0 0 -o"},
        {"loop address SP 0 is B", CtlId::alpa, [](CtlArgs *a) { a->sp = 0; }, "alpa -set -sp b -portid 0 0 -o"},
        {"setloop bare", CtlId::set_loop, [](CtlArgs *a) { a->loop = a->failover = 0x7fffffff; }, "setloop"},
        {"setloop values", CtlId::set_loop, [](CtlArgs *a) { a->loop = 5, a->failover = 0; },
         "setloop -spfo 0 -ple 1"},
        {"shutdown", CtlId::shutdown, [](CtlArgs *) {}, "shutdown -o"},
        {"reboot one", CtlId::reboot, [](CtlArgs *a) { a->both = 2; }, "rebootSP -o"},
        {"reboot both", CtlId::reboot, [](CtlArgs *a) { a->both = 1; }, "rebootSP -both -o"},
        {"clear log", CtlId::log_clear, [](CtlArgs *) {}, "clearlog"},
        {"register", CtlId::register_host, [](CtlArgs *a) { a->file = "host1"; }, "register"},
        {"clock, 29 February 2001 is the CLI's to judge", CtlId::sp_time,
         [](CtlArgs *a) { a->month = 2, a->day = 29, a->year = 2001, a->hour = 23, a->minute = 59; },
         "setsptime -M 2 -D 29 -Y 2001 -h 23 -m 59"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh argument set per row matters because the setters fill in only some fields. The
        // register row also shows that the host is not among the words; the run passes it as the
        // address.
        CtlArgs a;
        k.set(&a);
        Line cmd;
        ASSERT_EQ(0, zub::cil::build_ctl(k.id, &c, a, &cmd));
        EXPECT_EQ(k.line, cmd.shell());
    }
    CtlArgs a;
    a.network = &net;
    Line n1;
    ASSERT_EQ(0, zub::cil::build_ctl(CtlId::network, &c, a, &n1));
    // Compared as words rather than as shell text, so the check does not depend on how the values
    // are quoted.
    EXPECT_EQ(std::vector<std::string>({"networkadmin", "-set", "-name", "spa", "-address", "10.1.1.2",
                                        "-subnetmask", "255.255.0.0", "-o"}),
              n1.argv());
    a.network = &net_empty;
    Line n2;
    // With all strings empty no value switch is sent, but the command is still built and accepted.
    ASSERT_EQ(0, zub::cil::build_ctl(CtlId::network, &c, a, &n2));
    EXPECT_EQ("networkadmin -set -o", n2.shell());

    CtlArgs fw;
    // The blank in the path shows that the file stays one word. Flag value 1 adds "-c", and both
    // disks follow a single "-d".
    fw.file = "/tmp/f w.bin";
    fw.disks = disks;
    fw.disk_count = 2;
    fw.flags = 1;
    Line f1;
    ASSERT_EQ(0, zub::cil::build_ctl(CtlId::firmware, &c, fw, &f1));
    EXPECT_EQ(std::vector<std::string>({"firmware", "/tmp/f w.bin", "-c", "-d", "0_0_1", "1_0_14", "-o"}),
              f1.argv());
    fw.flags = 2;
    // The count, not the length of the array, limits the disks: the array still holds two names,
    // but only "0_0_1" is sent. Flag value 2 leaves "-c" out.
    fw.disk_count = 1;
    Line f2;
    ASSERT_EQ(0, zub::cil::build_ctl(CtlId::firmware, &c, fw, &f2));
    EXPECT_EQ(std::vector<std::string>({"firmware", "/tmp/f w.bin", "-d", "0_0_1", "-o"}), f2.argv());
}

TEST(ControlBuilder, ChecksRefuseBeforeAnythingRuns)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    char d1[] = "0_0_1";
    char *disks[] = {d1};
    // An array that is present and has a count of 1 but holds a null entry, so the check has to
    // look at the names as well as at the array pointer.
    char *no_disk[] = {nullptr};
    const std::string long_file(600, 'f');
    // The setters take the arrays and the long name as parameters because a lambda that converts
    // to a plain function pointer cannot capture locals. The "count 0" row sets no count and
    // relies on the CtlArgs default. A missing value gives -16015, while a 600-character file name
    // that is present but too long gives -16004.
    struct Case {
        const char *what;
        CtlId id;
        void (*set)(CtlArgs *, char **, char **, const char *);
        int rc;
    } cases[] = {
        {"network record missing", CtlId::network, [](CtlArgs *, char **, char **, const char *) {}, -16015},
        {"firmware without file", CtlId::firmware,
         [](CtlArgs *a, char **d, char **, const char *) { a->disks = d, a->disk_count = 1; }, -16015},
        {"firmware without disks", CtlId::firmware,
         [](CtlArgs *a, char **, char **, const char *) { a->file = "/f", a->disk_count = 1; }, -16015},
        {"firmware count 0", CtlId::firmware,
         [](CtlArgs *a, char **d, char **, const char *) { a->file = "/f", a->disks = d; }, -16015},
        {"firmware negative count", CtlId::firmware,
         [](CtlArgs *a, char **d, char **, const char *) { a->file = "/f", a->disks = d, a->disk_count = -1; },
         -16015},
        {"firmware null name", CtlId::firmware,
         [](CtlArgs *a, char **, char **n, const char *) { a->file = "/f", a->disks = n, a->disk_count = 1; },
         -16015},
        {"firmware too long", CtlId::firmware,
         [](CtlArgs *a, char **d, char **, const char *f) { a->file = f, a->disks = d, a->disk_count = 1; },
         -16004},
        {"register without host", CtlId::register_host, [](CtlArgs *, char **, char **, const char *) {}, -16015},
        {"register empty host", CtlId::register_host,
         [](CtlArgs *a, char **, char **, const char *) { a->file = ""; }, -16015},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CtlArgs a;
        k.set(&a, disks, no_disk, long_file.c_str());
        Line cmd;
        EXPECT_EQ(k.rc, zub::cil::build_ctl(k.id, &c, a, &cmd));
    }
    // The clock's ranges, compared unsigned.
    struct Clock {
        // Each row breaks one limit and keeps the other fields valid. Because the comparison is
        // unsigned, -1 becomes 4294967295 and fails the upper limit, so hour and minute need no
        // separate test for negative values. The ranges are checked field by field: 29 February
        // 2001 passes the builder in the test above.
        int32_t mo, d, y, h, mi;
    } bad[] = {{0, 1, 2000, 0, 0},  {13, 1, 2000, 0, 0}, {1, 0, 2000, 0, 0},  {1, 32, 2000, 0, 0},
               {1, 1, 1899, 0, 0},  {1, 1, 2000, 24, 0}, {1, 1, 2000, 0, 60}, {1, 1, 2000, -1, 0},
               {1, 1, 2000, 0, -1}, {-1, 1, 2000, 0, 0}};
    for (const Clock &k : bad) {
        CtlArgs a;
        a.month = k.mo, a.day = k.d, a.year = k.y, a.hour = k.h, a.minute = k.mi;
        Line cmd;
        EXPECT_EQ(-16070, zub::cil::build_ctl(CtlId::sp_time, &c, a, &cmd)) << k.mo << "/" << k.d << "/" << k.y
                                                                            << " " << k.h << ":" << k.mi;
    }
}

TEST(ControlBuilder, GateAOfCacheCardAndShutdown)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    char v617[] = "6.17.0", v618[] = "6.18.3";
    // Both sides have to be new enough: CLI 6.18.3 with 0x611FF fails, and so does CLI 6.17.0 with
    // 0x61200. An unknown CLI version does not block the command; then the array revision decides
    // alone.
    struct Case {
        char *cli;
        uint32_t array;
        bool runs;
    } cases[] = {
        {v617, 0x611FF, false},  {v617, 0x61200, false},  {v618, 0x611FF, false},
        {v618, 0x61200, true},   {nullptr, 0x611FF, false}, {nullptr, 0x61200, true},
    };
    for (const Case &k : cases) {
        // The two operations share one gate, so each pair of versions is tried with both.
        for (CtlId id : {CtlId::cache_card, CtlId::shutdown}) {
            // The revision is printed in decimal, so in a failure message 0x611FF reads 397823 and
            // 0x61200 reads 397824.
            SCOPED_TRACE(std::string(k.cli != nullptr ? k.cli : "unknown") + " " + std::to_string(k.array));
            T_ZUB_CCB c;
            std::memset(&c, 0, sizeof c);
            c.cli_version = k.cli;
            c.array_revision = k.array;
            Line cmd;
            EXPECT_EQ(k.runs ? 0 : -16016, zub::cil::build_ctl(id, &c, CtlArgs(), &cmd));
        }
    }
}

// Builds a request that changes nothing, from which a test then sets the fields it wants to send.
// Starting from a zeroed record would not do, because 0 is a real value here: a vault of 0 sends
// "-hacv 0".
T_ZUB_CIL_CACHE_INFO unchanged_cache()
{
    T_ZUB_CIL_CACHE_INFO r;
    // Filling all bytes with ones gives the sizes, the page size and the watermarks the value that
    // means "leave as it is". The "nothing changes" row proves it by getting a bare "setcache".
    std::memset(&r, 0xFF, sizeof r);
    // The vault and the four cache states use a different mark for "not given", so they are
    // overwritten after the fill. The order matters: the fill would wipe these values if it came
    // second.
    r.ha_cache_vault = r.spa_read_cache_state = r.spb_read_cache_state = r.spa_write_cache_state =
        r.spb_write_cache_state = 0x7fffffff;
    return r;
}

TEST(CacheChangeBuilder, SwitchesAndVault)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    char v605[] = "6.5.0", v604[] = "6.4.9";
    // Write sizes of 1024 and 512 send 1024 for both SPs, since the value of SP A is used twice.
    // For the vault the versions are checked first and the model after that: model 48 gives
    // -16895, yet with CLI 6.4.9 or array 0x604FF the same request just loses the switch. Model 8
    // also drops it without an error, while 9, 20 and 47 send it. An unknown CLI version does not
    // hold the switch back.
    struct Case {
        const char *what;
        void (*set)(T_ZUB_CIL_CACHE_INFO *);
        char *cli;
        uint32_t array;
        int32_t model;
        int rc;
        const char *line;
    } cases[] = {
        {"nothing changes", [](T_ZUB_CIL_CACHE_INFO *) {}, v605, 0x60500, 20, 0, "setcache"},
        {"write size from SP A for both",
         [](T_ZUB_CIL_CACHE_INFO *r) { r->spa_write_cache_size = 1024, r->spb_write_cache_size = 512; }, v605,
         0x60500, 20, 0, "setcache -wsza 1024 -wszb 1024"},
        {"every switch in order",
         [](T_ZUB_CIL_CACHE_INFO *r) {
             r->page_size = 8, r->low_watermark = 40, r->high_watermark = 80, r->spa_read_cache_size = 100,
             r->spb_read_cache_size = 200, r->spa_read_cache_state = 1, r->spb_read_cache_state = 0,
             r->spa_write_cache_state = 1, r->ha_cache_vault = 1;
         },
         v605, 0x60500, 20, 0, "setcache -p 8 -l 40 -h 80 -rsza 100 -rszb 200 -rca 1 -rcb 0 -wc 1 -hacv 1"},
        // The read-back key of Enabled is 2: as a change request it means off.
        {"state 2 sends off", [](T_ZUB_CIL_CACHE_INFO *r) { r->spa_write_cache_state = 2; }, v605, 0x60500, 20, 0,
         "setcache -wc 0"},
        {"state 3 sends off", [](T_ZUB_CIL_CACHE_INFO *r) { r->spa_write_cache_state = 3; }, v605, 0x60500, 20, 0,
         "setcache -wc 0"},
        {"vault 0", [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 0; }, v605, 0x60500, 9, 0,
         "setcache -hacv 0"},
        {"vault on model 48 is refused", [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 1; }, v605, 0x60500, 48,
         -16895, nullptr},
        {"vault on model 8 is left out",
         [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 1, r->page_size = 4; }, v605, 0x60500, 8, 0,
         "setcache -p 4"},
        {"vault with CLI 6.04 is left out", [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 1; }, v604, 0x60500,
         48, 0, "setcache"},
        {"vault on array 0x604FF is left out", [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 1; }, v605,
         0x604FF, 48, 0, "setcache"},
        {"vault with no known CLI", [](T_ZUB_CIL_CACHE_INFO *r) { r->ha_cache_vault = 1; }, nullptr, 0x60500, 47, 0,
         "setcache -hacv 1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CCB c;
        std::memset(&c, 0, sizeof c);
        c.cli_version = k.cli;
        c.array_revision = k.array;
        c.model = k.model;
        // The record starts out as "change nothing" for each row, so the switches in the expected
        // text come from that row's setter alone.
        T_ZUB_CIL_CACHE_INFO r = unchanged_cache();
        k.set(&r);
        CtlArgs a;
        // The arguments hold only a pointer to the record, which therefore has to outlive the
        // build call.
        a.cache = &r;
        Line cmd;
        ASSERT_EQ(k.rc, zub::cil::build_ctl(CtlId::cache_change, &c, a, &cmd));
        if (k.line != nullptr) {
            EXPECT_EQ(k.line, cmd.shell());
        }
    }
    // The write-cache switch.
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // This command is stricter than setcache. State 1 is on and 2 is off, and 3 and 0 are refused
    // with -16004, whereas setcache turns a write state of 3 into off.
    const struct {
        int32_t state;
        int rc;
        const char *line;
    } sw[] = {{1, 0, "cache -sp -modify -wc on -o"}, {2, 0, "cache -sp -modify -wc off -o"}, {3, -16004, nullptr},
              {0, -16004, nullptr}};
    for (const auto &k : sw) {
        CtlArgs a;
        // The general mode field carries the cache state for this operation, just as it carries
        // the failover mode or the package delay for others.
        a.mode = k.state;
        Line cmd;
        ASSERT_EQ(k.rc, zub::cil::build_ctl(CtlId::sp_cache, &c, a, &cmd)) << k.state;
        if (k.line != nullptr) {
            EXPECT_EQ(k.line, cmd.shell());
        }
    }
}

TEST(ConfirmBuilder, AnswerFileOrConfirmSwitch)
{
    char v603[] = "6.3.0", v604[] = "6.4.0";
    // The answer file is wanted as soon as either side is old: CLI 6.3.0 or an array below
    // 0x60400. If the CLI version is unknown, the array decides, so null with 0x603FF wants the
    // file and null with 0x60400 does not.
    struct Case {
        char *cli;
        uint32_t array;
        bool file;
    } cases[] = {
        {v603, 0x603FF, true}, {v603, 0x60400, true},     {v604, 0x603FF, true},
        {v604, 0x60400, false}, {nullptr, 0x603FF, true}, {nullptr, 0x60400, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.cli != nullptr ? k.cli : "unknown") + " " + std::to_string(k.array));
        T_ZUB_CCB c;
        std::memset(&c, 0, sizeof c);
        c.cli_version = k.cli;
        c.array_revision = k.array;
        // The selection and the builder have to agree on one rule. If they differed, the command
        // could go out without "-o" and without an answer for its prompt, or with both.
        EXPECT_EQ(k.file, zub::cil::wants_answer_file(&c));
        zub::cil::CtlArgs a;
        a.mode = 1;
        Line cmd;
        ASSERT_EQ(0, zub::cil::build_ctl(zub::cil::CtlId::failover, &c, a, &cmd));
        // A mode is confirmed in exactly one way in these rows: by the file, and then the words
        // end with the mode, or by the "-o" at the end.
        EXPECT_EQ(k.file ? "failovermode 1" : "failovermode 1 -o", cmd.shell());
    }
}

TEST(SoftwareBuilder, PackageCommands)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    // The second name holds a quote and a blank, so it arrives as one word only if the quoting
    // handles both.
    char p1[] = "pkg-a", p2[] = "pk\"g b";
    char *names[] = {p1, p2};
    // The count stays 2 for this list. The null entry adds a blank to the text but no word, so
    // argv() shows a single package and the command is not refused.
    char *with_none[] = {p1, nullptr};
    // A delay of -1 sends no switch, while 0 is a real delay and is sent. Commit takes no delay,
    // so the 5 in its row does not appear. The confirmation differs as well: install ends with
    // "-force", revert has "-o" before the names, and commit has neither.
    struct Case {
        const char *what;
        CtlId id;
        int32_t delay;
        char **names;
        std::vector<std::string> argv;
    } cases[] = {
        {"install without delay", CtlId::sw_install, -1, names, {"ndu", "-install", "pkg-a", "pk\"g b", "-force"}},
        {"install delay 0", CtlId::sw_install, 0, names,
         {"ndu", "-install", "pkg-a", "pk\"g b", "-delay", "0", "-force"}},
        {"commit", CtlId::sw_commit, 5, names, {"ndu", "-commit", "pkg-a", "pk\"g b"}},
        {"revert with delay", CtlId::sw_revert, 30, names,
         {"ndu", "-revert", "-o", "pkg-a", "pk\"g b", "-delay", "30"}},
        {"a missing entry is a lone blank", CtlId::sw_commit, -1, with_none, {"ndu", "-commit", "pkg-a"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CtlArgs a;
        // The package operations reuse the general fields: mode is the delay, and disks with
        // disk_count are the package names and their number.
        a.mode = k.delay;
        a.disk_count = 2;
        a.disks = k.names;
        Line cmd;
        ASSERT_EQ(0, zub::cil::build_ctl(k.id, &c, a, &cmd));
        EXPECT_EQ(k.argv, cmd.argv());
    }
    Line clear;
    // Clearing the status needs no names, so default arguments are enough here, although they are
    // refused for the other three operations.
    ASSERT_EQ(0, zub::cil::build_ctl(CtlId::sw_clear, &c, CtlArgs(), &clear));
    EXPECT_EQ("ndu -status -clear", clear.shell());

    // Refusals: no names, a name whose quoted form does not fit 512 bytes,
    // names that together do not fit the command.
    std::string huge(510, 'n');
    // One name of 300 characters fits when quoted, at 302 characters. Two of them take 604 and no
    // longer fit into the command, so this case reaches the limit of the whole line and not that
    // of a single name.
    std::string half(300, 'h');
    // 510 characters and two quotes make 512, which leaves no room for the terminating zero in 512
    // bytes.
    char *one_huge[] = {&huge[0]};
    char *two_half[] = {&half[0], &half[0]};
    // The first two rows separate the conditions: a count of 0 with a valid list, and a count of 1
    // with no list. Both are missing input, -16015, while the two length cases give -17150.
    struct Bad {
        int count;
        char **names;
        int rc;
    } bad[] = {{0, names, -16015}, {1, nullptr, -16015}, {1, one_huge, -17150}, {2, two_half, -17150}};
    for (CtlId id : {CtlId::sw_install, CtlId::sw_commit, CtlId::sw_revert}) {
        for (const Bad &k : bad) {
            CtlArgs a;
            a.mode = -1;
            a.disk_count = k.count;
            a.disks = k.names;
            Line cmd;
            // The message prints the operation as a number because an enum class has no stream
            // output of its own.
            EXPECT_EQ(k.rc, zub::cil::build_ctl(id, &c, a, &cmd)) << static_cast<int>(id) << " " << k.count;
        }
    }
}

TEST(AgentChangeBuilder, Commands)
{
    using zub::cil::CtlArgs;
    using zub::cil::CtlId;
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    char u1[] = "ann", u2[] = "b\"o b", r1[] = "carl";
    // The null entry sits between two names to show that the list is read to its count and not up
    // to the first null: "ann" and the third name are both sent after one "-adduser".
    char *add[] = {u1, nullptr, u2};
    char *rm[] = {r1};
    // The record lists contact, description, file, users to add, users to remove, the two counts,
    // the interval and the reload flag. The reload flag makes the builder ignore all the other
    // fields. An interval or count of 0 or 0xFFFFFFFF sends nothing. A description that is empty
    // but not null is sent as an empty word, unlike the empty user name in UserChangeBuilder,
    // which drops its switch.
    struct Case {
        const char *what;
        T_ZUB_CIL_AGENT_CONFIG_CHANGE r;
        std::vector<std::string> argv;
    } cases[] = {
        {"reload wins", {const_cast<char *>("me"), nullptr, nullptr, add, nullptr, 3, 0, 30, 1},
         {"remoteconfig", "-reloadconfig"}},
        {"nothing set", {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}, {"remoteconfig", "-setconfig", "-o"}},
        {"add count 0", {nullptr, nullptr, nullptr, add, nullptr, 0, 0, 0xFFFFFFFFu, 0},
         {"remoteconfig", "-setconfig", "-o"}},
        {"interval 1", {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, 0},
         {"remoteconfig", "-setconfig", "-interval", "1", "-o"}},
        {"every field in order",
         {const_cast<char *>("Jo Doe"), const_cast<char *>(""), const_cast<char *>("/c f"), add, rm, 3, 1, 60, 0},
         {"remoteconfig", "-setconfig", "-contact", "Jo Doe", "-description", "", "-f", "/c f", "-adduser", "ann",
          "b\"o b", "-rmuser", "carl", "-interval", "60", "-o"}},
        {"count not set", {nullptr, nullptr, nullptr, add, nullptr, 0xFFFFFFFFu, 0, 0, 0},
         {"remoteconfig", "-setconfig", "-o"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CtlArgs a;
        a.agent = &k.r;
        Line cmd;
        ASSERT_EQ(0, zub::cil::build_ctl(CtlId::agent_change, &c, a, &cmd));
        EXPECT_EQ(k.argv, cmd.argv());
    }
    std::string huge(510, 'x');
    // With its quotes the contact takes 512 characters, the same limit as for a package name, and
    // gives the same code -17150.
    T_ZUB_CIL_AGENT_CONFIG_CHANGE big{&huge[0], nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0};
    CtlArgs a;
    a.agent = &big;
    Line cmd;
    EXPECT_EQ(-17150, zub::cil::build_ctl(CtlId::agent_change, &c, a, &cmd));
    a.agent = nullptr;
    Line none;
    EXPECT_EQ(-16015, zub::cil::build_ctl(CtlId::agent_change, &c, a, &none));
}

#ifdef FAKECLI_PATH

// Base of the tests that really start the fake CLI, built only if FAKECLI_PATH is defined. The
// block c, the fake and the helpers runs(), argvs() and set_password() come from the base class.
// runs() gives the words of each command, while argvs() gives the full argument list with the
// program path first.
class AdminOps : public ciltest::ClassicOps {
protected:
    AdminOps() : ClassicOps(0x072100) {}
    // Sets a rule list of just this one rule, so each call replaces the answer of the call before.
    // Tests that need several rules at once call set_rules() themselves.
    void answer(const json &rule) { fake.set_rules(json::array({rule})); }
};

TEST_F(AdminOps, UserChangeRunsAndAnswers)
{
    // Here the fields are given in record order: role 2, which is sent as manager, then scope 1,
    // which is sent as global.
    T_ZUB_CIL_USER_INFO u{const_cast<char *>("bob"), 2, 1, nullptr};
    answer({{"program", "tambcli"}, {"stdout", ""}});
    ASSERT_EQ(0, ZUB_CilMgmtSrvrUserChange_na(&c, 1, &u));
    std::vector<bool> no_poll;
    auto r = runs(&no_poll);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(words("security -o -adduser -user bob -scope global -role manager"), r[0]);
    // runs() fills one flag for each run, so the size check on r above has to come first. A false
    // flag means that this command was sent with polling left on.
    EXPECT_FALSE(no_poll[0]);
    // A change makes the next command on each SP poll.
    EXPECT_EQ(1, c.poll_request[1]);

    // The code comes from the text of the answer, since none of these rules sets an exit status.
    // The same valid request is sent each time, so only the answer can change the result.
    struct Case {
        const char *out;
        int rc;
    } cases[] = {
        {"Add user operation failed. The specified user already exists.\n", -16907},
        {"User does not exist\n", -16913},
        {"Add user operation failed. The role value specified is invalid.\n", -16908},
        {"The username must start with a letter. Its length cannot exceed 64 characters.\n", -16912},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        answer({{"program", "tambcli"}, {"stdout", k.out}});
        EXPECT_EQ(k.rc, ZUB_CilMgmtSrvrUserChange_na(&c, 1, &u));
    }
    // Refusals run nothing.
    fake.clear_log();
    // Three refusals made before a process starts: a bad kind, a missing record and a CLI that is
    // too old. The log is cleared above, so a run started by any of them would show in the last
    // check.
    EXPECT_EQ(-16004, ZUB_CilMgmtSrvrUserChange_na(&c, 0, &u));
    EXPECT_EQ(-16015, ZUB_CilMgmtSrvrUserChange_na(&c, 1, nullptr));
    char old_version[] = "5.0.0";
    c.cli_version = old_version;
    EXPECT_EQ(-16117, ZUB_CilMgmtSrvrUserChange_na(&c, 1, &u));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(AdminOps, HostileValuesAreOneWordAndPasswordsStayHidden)
{
    // The file that would appear if a shell carried out the $(touch ...) inside the password. Its
    // absence after the run shows that the text was passed on as plain characters.
    const std::string planted = fake.path("P");
    // A single quote in the name ends a single-quoted string in a shell, so simply putting quotes
    // around the value would not keep it as one word.
    const std::string name = "a'b";
    const std::string pw = "p w$(touch " + planted + ")";
    T_ZUB_CIL_USER_INFO u{const_cast<char *>(name.c_str()), 0, 0, const_cast<char *>(pw.c_str())};
    answer({{"program", "tambcli"}, {"stdout", ""}});
    // Kinds 1 and 3 send the password under different switches, and the masking in the trace has
    // to know both.
    for (int32_t kind : {1, 3}) {
        SCOPED_TRACE(kind);
        fake.clear_log();
        // The capture is created inside the loop, so the text checked below belongs to this run
        // and not to the one before.
        inqsupport::Capture cap(ZUB_DBG1);
        ASSERT_EQ(0, ZUB_CilMgmtSrvrUserChange_na(&c, kind, &u));
        auto r = runs();
        ASSERT_EQ(1u, r.size());
        const char *sw = kind == 3 ? "-newpassword" : "-password";
        std::vector<std::string> expect = {"security", "-o", kind == 3 ? "-changeuserinfo" : "-adduser", "-user",
                                           name, sw, pw};
        EXPECT_EQ(expect, r[0]);
        // access() returns 0 if the file exists, so a non-zero result means that nothing created
        // it.
        EXPECT_NE(0, ::access(planted.c_str(), F_OK));
        std::string t = cap.text();
        EXPECT_EQ(std::string::npos, t.find("p w")) << t;
        size_t at = t.find("Load of Jovantis calling '");
        // Has to be an ASSERT: substr() throws if it is given npos as its start.
        ASSERT_NE(std::string::npos, at) << t;
        // Cuts out the one trace line that shows the command. If the trace ends without a newline,
        // the length becomes very large and substr() stops at the end of the text.
        std::string line = t.substr(at, t.find('\n', at) - at);
        EXPECT_EQ(std::string::npos, line.find("p w")) << line;
        EXPECT_EQ(std::string::npos, line.find("touch")) << line;
        // The switch stays readable and its value becomes five stars, whatever the length of the
        // password.
        EXPECT_NE(std::string::npos, line.find(std::string(sw) + " *****")) << line;
    }
}

TEST_F(AdminOps, SecurityFileRunsThroughJavaAndRestoresTheSelection)
{
    set_password("s3 cret");
    // Add and remove share the program but not the messages: the "already in the security file"
    // line gives -16452 for add and means nothing for remove. An error line that comes first wins
    // over that message, -16027 instead of -16452. A child ended by SIGSEGV gives -16052 even with
    // no output.
    struct Case {
        const char *what;
        bool add;
        json rule;
        int rc;
    } cases[] = {
        {"add", true, {{"program", "java"}, {"stdout", "done\n"}}, 0},
        {"add: present", true, {{"program", "java"}, {"stdout", "user is already in the security file\n"}}, -16452},
        {"add: error first", true,
         {{"program", "java"}, {"stdout", "Error: x\nuser is already in the security file\n"}}, -16027},
        {"remove: present text is not its message", false,
         {{"program", "java"}, {"stdout", "user is already in the security file\n"}}, 0},
        {"remove: not supported", false, {{"program", "java"}, {"stdout", "Command is not supported\n"}}, -16016},
        {"remove: error line", false, {{"program", "java"}, {"stdout", "An Error happened\nmore\n"}}, -16027},
        {"remove: killed", false, {{"program", "java"}, {"stdout", ""}, {"signal", "SEGV"}}, -16052},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.rule);
        fake.clear_log();
        // 7 is a marker that a run would not leave by chance; writing 0 or 1 to the flag would
        // show. The user changes above do set the flag, and the security file commands must not.
        c.poll_request[0] = c.poll_request[1] = 7;
        EXPECT_EQ(k.rc, k.add ? ZUB_CilSecurityAddPassword_na(&c, 0) : ZUB_CilSecurityRmPassword_na(&c));
        // The Java CLI is selected for a single command. If the selection stayed in the block
        // after a failure, the next classic command would go to the wrong program, so it is
        // checked after failing rows too.
        EXPECT_EQ(0, c.use_java_cli);
        EXPECT_EQ(0, c.java_cmd_kind);
        EXPECT_EQ(7, c.poll_request[1]); // no poll flag touched
        auto a = argvs();
        ASSERT_EQ(1u, a.size());
        EXPECT_EQ(fake.path("java"), a[0][0]);
        std::vector<std::string> tail;
        if (k.add)
            tail = {"-addusersecurity", "-password", "s3 cret", "-scope", "0"};
        else
            tail = {"-removeusersecurity", "-scope", "0"};
        // The end of the argument list is compared, whatever comes before it. This size check
        // keeps the iterator arithmetic below inside the vector.
        ASSERT_GE(a[0].size(), tail.size());
        EXPECT_EQ(tail, std::vector<std::string>(a[0].end() - static_cast<long>(tail.size()), a[0].end()));
    }
    // A refused run restores the selection too.
    c.java_path = nullptr;
    // With neither a Java path nor a way to find one the command cannot start and gives -16340.
    // This is a different way out than a failed run, so the selection is checked again.
    c.find_java = nullptr;
    EXPECT_EQ(-16340, ZUB_CilSecurityRmPassword_na(&c));
    EXPECT_EQ(0, c.use_java_cli);
    EXPECT_EQ(0, c.java_cmd_kind);
}

TEST_F(AdminOps, ForcedSecurityAddReplacesTheEntry)
{
    set_password("Zq9secret");
    // The first rule matches one add and is then used up; all later calls fall through to the
    // second rule. The sequence is thus add refused, remove accepted, add accepted.
    fake.set_rules(json::array({{{"program", "java"},
                                 {"has", json::array({"-addusersecurity"})},
                                 {"times", 1},
                                 {"stdout", "user is already in the security file\n"}},
                                {{"program", "java"}, {"stdout", "ok\n"}}}));
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(0, ZUB_CilSecurityAddPassword(&c, 1));
    auto a = argvs();
    // Three runs: the first add fails with -16452, the entry is removed, and the add is repeated.
    // The order is checked below through the switch in each run.
    ASSERT_EQ(3u, a.size());
    auto has = [](const std::vector<std::string> &v, const char *w) {
        return std::find(v.begin(), v.end(), w) != v.end();
    };
    EXPECT_TRUE(has(a[0], "-addusersecurity"));
    EXPECT_TRUE(has(a[1], "-removeusersecurity"));
    EXPECT_TRUE(has(a[2], "-addusersecurity"));
    // The first failure is not visible in the return value, which is 0, so the trace is the only
    // place where it can be seen. The password must not get into that trace from any of the three
    // runs.
    EXPECT_NE(std::string::npos,
              cap.text().find("ZUB_CilSecurityAddPassword_na() failed with status -16452, will try to force removal"));
    EXPECT_EQ(std::string::npos, cap.text().find("Zq9secret")) << cap.text();

    // "Error" before the message: no retry.
    fake.set_rules(json::array(
        {{{"program", "java"}, {"stdout", "Error: locked\nuser is already in the security file\n"}}}));
    fake.clear_log();
    // Only the status -16452 starts the removal. The error line gives -16027 instead, so the entry
    // is left alone and one run is logged.
    EXPECT_EQ(-16027, ZUB_CilSecurityAddPassword(&c, 1));
    EXPECT_EQ(1u, fake.log().size());

    // The next classic command runs without the Java CLI.
    answer({{"program", "tambcli"}, {"stdout", ""}});
    fake.clear_log();
    T_ZUB_CIL_USER_INFO u{const_cast<char *>("bob"), 0, 0, nullptr};
    EXPECT_EQ(0, ZUB_CilMgmtSrvrUserChange_na(&c, 2, &u));
    a = argvs();
    ASSERT_EQ(1u, a.size());
    // Proves through the program path that the forced add left no Java selection behind for the
    // next command.
    EXPECT_EQ(fake.path("tambcli"), a[0][0]);
}

TEST_F(AdminOps, LocateLights)
{
    // Zeros are used as real numbers here: enclosure 0 has to be sent as "-e 0" and not be treated
    // as missing.
    T_ZUB_CIL_FLASH_ENCLOSURE enc{0, 2};
    T_ZUB_CIL_FLASH_PORT port{1, 0, 2, 0, 1};
    T_ZUB_CIL_FLASH_MODULE mod{0, 3};
    T_ZUB_CIL_FLASH_TARGET t{4, &enc, &port, &mod};
    answer({{"program", "tambcli"}, {"stdout", "ON\n"}});
    EXPECT_EQ(0, ZUB_CilFlashIOPortOn_na(&c, &t));
    EXPECT_EQ(0, ZUB_CilFlashIOModuleOff_na(&c, &t));
    EXPECT_EQ(0, ZUB_CilFlashLedsOn_na(&c, &t));
    auto r = runs();
    ASSERT_EQ(3u, r.size());
    // No quotes around onboard: they are in the shell text only and are gone once the words reach
    // the CLI.
    EXPECT_EQ(words("flash -ioport -pslotid onboard -pportid 2 on"), r[0]);
    EXPECT_EQ(words("flash -iomodule basemodule off"), r[1]);
    EXPECT_EQ(words("flashleds -e 0 -b 2 on"), r[2]);

    // Port kinds outside 2..5 and missing records run nothing.
    fake.clear_log();
    // Kind 0 lies below the valid range, next to the kinds 1 and 6 that the builder test tries.
    t.port_kind = 0;
    EXPECT_EQ(-16004, ZUB_CilFlashIOPortOff_na(&c, &t));
    T_ZUB_CIL_FLASH_TARGET empty{2, nullptr, nullptr, nullptr};
    EXPECT_EQ(-16015, ZUB_CilFlashLedsOff_na(&c, &empty));
    EXPECT_EQ(-16015, ZUB_CilFlashIOModuleOn_na(&c, nullptr));
    EXPECT_TRUE(fake.log().empty());

    // A clean answer of a CLI that ends by SIGABRT is the abort code, traced.
    answer({{"program", "tambcli"}, {"stdout", "LEDs ON\n"}, {"signal", "ABRT"}});
    inqsupport::Capture cap(ZUB_DBG1);
    // The text alone would give 0, so the abort has to be taken from the way the process ended. In
    // the next case the exit status is 1, but the code still comes from the message: -16070.
    EXPECT_EQ(-17118, ZUB_CilFlashLedsOn_na(&c, &t));
    EXPECT_NE(std::string::npos, cap.text().find("ZUB_CilFlashLedsOn_na() failed with status -17118"));
    answer({{"program", "tambcli"}, {"stdout", "Invalid Bus number\n"}, {"exit", 1}});
    EXPECT_EQ(-16070, ZUB_CilFlashLedsOn_na(&c, &t));
}

TEST_F(AdminOps, ControlMessagesInOrder)
{
    // The order of the lines matters for the uuid command. A success line clears an error found
    // before it, so the first uuid row gives 0, but an error after the success stays and gives
    // -16070. A line that is not known leaves the code at 0 here, in contrast to the statistics
    // command further down.
    struct Case {
        const char *what;
        int (*call)(T_ZUB_CCB *);
        const char *out;
        int rc;
    } cases[] = {
        {"bus: skipped text", [](T_ZUB_CCB *b) { return ZUB_CilResetBusSpeed_na(b); },
         "No storage systems were found.\n", 0},
        {"bus: no host", [](T_ZUB_CCB *b) { return ZUB_CilResetBusSpeed_na(b); }, "No such host\n", -16038},
        {"bus: no configuration", [](T_ZUB_CCB *b) { return ZUB_CilResetBusSpeed_na(b); },
         "No configuration information could be loaded\n", -16453},
        {"card: not supported", [](T_ZUB_CCB *b) { return ZUB_CilCacheCardInitialize_na(b); },
         "This storage system does not support any operation on cache memory card.\n", -16016},
        {"uuid: success after an error", [](T_ZUB_CCB *b) { return ZUB_CilUuidBaseSet_na(b, 5); },
         "SP not found\nBase uuid is set to 5\n", 0},
        {"uuid: error after success", [](T_ZUB_CCB *b) { return ZUB_CilUuidBaseSet_na(b, 5); },
         "Base UUID of the array is set to 5\nToo many parameters\n", -16070},
        {"clear stats: no access", [](T_ZUB_CCB *b) { return ZUB_CilStatsClear_na(b); }, "Cannot access device\n",
         -16071},
        {"alpa: switch", [](T_ZUB_CCB *b) { return ZUB_CilSpPortAlpaSet_na(b, 2, 0, 1); },
         "This switch is not supported on this subsystem type\n", -17051},
        {"alpa: wrong SP", [](T_ZUB_CCB *b) { return ZUB_CilSpPortAlpaSet_na(b, 2, 0, 1); },
         "This command must be issued to the SP that the port corresponds to\n", -16070},
        {"setloop: timed out", [](T_ZUB_CCB *b) { return ZUB_CilSetLoop_na(b, 1, 1); }, "TIMEDOUT\n", -16121},
        {"shutdown: not supported", [](T_ZUB_CCB *b) { return ZUB_CilShutDown_na(b); },
         "This storage system does not support any operation on shutting down the array.\n", -16016},
        {"reboot: SP", [](T_ZUB_CCB *b) { return ZUB_CilReboot_na(b, 1); }, "SP not found\n", -16077},
        {"clear log", [](T_ZUB_CCB *b) { return ZUB_CilLogClear_na(b); }, "SP unsolicited error log cleared\n", 0},
        {"clock: year", [](T_ZUB_CCB *b) { return ZUB_CilSpTimeSet_na(b, 1, 1, 1970, 0, 0); },
         "An invalid year was "
         "specified. Please specify a year between 1980 and 2099\n", -16070},
        {"unknown line is traced, not coded", [](T_ZUB_CCB *b) { return ZUB_CilLogClear_na(b); }, "what is this\n",
         0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer({{"program", "tambcli"}, {"stdout", k.out}});
        // Cleared before each row, so that a flag set by the row before cannot make the check
        // below pass.
        c.poll_request[0] = c.poll_request[1] = 0;
        EXPECT_EQ(k.rc, k.call(&c));
        // There are two SPs, so 1 - sp_index is the other one. The flag is expected after failed
        // commands as well, since the check runs for rows with any code.
        EXPECT_EQ(1, c.poll_request[1 - c.sp_index]) << "the other SP polls next";
    }
}

TEST_F(AdminOps, FirmwareDownload)
{
    const std::string planted = fake.path("P");
    const std::string file = "/f$(touch " + planted + ")";
    char d1[] = "0_0_1";
    char *disks[] = {d1};
    // The repeated line checks that the skipped text is recognised more than once, with an unknown
    // line after it that has to reach the trace.
    answer({{"program", "tambcli"}, {"stdout", "Generic error\nGeneric error\nsomething else\n"}});
    inqsupport::Capture cap(ZUB_DBG1 | ZUB_DBG2 | ZUB_DBG3);
    EXPECT_EQ(0, ZUB_CilDiskDownload_na(&c, file.c_str(), 1, disks, 0));
    auto r = runs();
    ASSERT_EQ(1u, r.size());
    // Flags of 0 send no "-c", and the $(...) in the file name arrives as typed.
    EXPECT_EQ(std::vector<std::string>({"firmware", file, "-d", "0_0_1", "-o"}), r[0]);
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
    const std::string t = cap.text();
    EXPECT_NE(std::string::npos, t.find("ZUB_CilDiskDownload_na read the following unknown line(s):")) << t;
    const auto unknown = traced_unknown(t);
    // This positive check gives the next one its meaning: it shows that lines were collected at
    // all.
    EXPECT_TRUE(any_has(unknown, "something else"));
    EXPECT_FALSE(any_has(unknown, "Generic error")) << "a skipped line is not traced";
    answer({{"program", "tambcli"}, {"stdout", "Generic error\n"}, {"signal", "SEGV"}});
    // The only line in this answer is one the parser skips, so -16052 comes from the signal.
    EXPECT_EQ(-16052, ZUB_CilDiskDownload_na(&c, file.c_str(), 1, disks, 0));
    answer({{"program", "tambcli"},
            {"stdout", "An enclosure containing one or more of the disks is not present\n"}});
    EXPECT_EQ(-16080, ZUB_CilDiskDownload_na(&c, file.c_str(), 1, disks, 0));
}

TEST_F(AdminOps, NetworkAndRegisterValuesAreOneWord)
{
    const std::string planted = fake.path("P");
    T_ZUB_CIL_SP_NETWORK_INFO net{};
    // The semicolon would end the command in a shell and start touch as a second one, if the name
    // were not quoted.
    std::string name = "x;touch " + planted;
    // The name is copied with strcpy(), which checks no size. Strictly less leaves room for the
    // terminating zero, and the ASSERT stops the test before the copy if the temporary path is too
    // long.
    ASSERT_LT(name.size(), sizeof net.name);
    std::strcpy(net.name, name.c_str());
    answer({{"program", "tambcli"}, {"stdout", ""}});
    EXPECT_EQ(0, ZUB_CilSpNetworkInfoSet_na(&c, &net));
    EXPECT_EQ(-16015, ZUB_CilSpNetworkInfoSet_na(&c, nullptr));
    auto r = runs();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(std::vector<std::string>({"networkadmin", "-set", "-name", name, "-o"}), r[0]);
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));

    // The host becomes the address of this run and stays in the block.
    fake.clear_log();
    const char *host = "host;touch P";
    EXPECT_EQ(0, ZUB_CilArrayRegisterSet_na(&c, host));
    // Both sides are plain pointers, so this compares addresses and not text: the block keeps the
    // caller's pointer instead of a copy. The host text therefore has to stay valid as long as the
    // block is used.
    EXPECT_EQ(host, c.address_override);
    auto a = argvs();
    ASSERT_EQ(1u, a.size());
    auto h = std::find(a[0].begin(), a[0].end(), "-h");
    // Checked before h + 1 is read in the next step.
    ASSERT_NE(a[0].end(), h);
    EXPECT_EQ(host, *(h + 1));
    // The host is not repeated after the command word; it is passed through "-h" alone.
    EXPECT_EQ("register", a[0].back());
}

TEST_F(AdminOps, SpTimeOutOfRangeRunsNothing)
{
    answer({{"program", "tambcli"}, {"stdout", ""}});
    // Month 0 and minute 60 lie just outside their ranges and are refused before a process starts.
    // 29 February 2001 goes through, because the day is not checked against the month.
    EXPECT_EQ(-16070, ZUB_CilSpTimeSet_na(&c, 0, 1, 2000, 0, 0));
    EXPECT_EQ(-16070, ZUB_CilSpTimeSet_na(&c, 1, 1, 2000, 0, 60));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(0, ZUB_CilSpTimeSet_na(&c, 2, 29, 2001, 12, 30));
    auto r = runs();
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(words("setsptime -M 2 -D 29 -Y 2001 -h 12 -m 30"), r[0]);
}

TEST_F(AdminOps, StatSetByTypeAndRevision)
{
    // From 0x061D00 on, the type decides and the on argument is ignored: on = 0 with type 1 still
    // sends "-on". Below that, on decides and the type is ignored, so type 3 is accepted at
    // 0x061CFF but gives -16004 at 0x072100. Types below 1 give -135 at both revisions tried.
    struct Case {
        uint32_t array;
        int32_t on, type;
        int rc;
        const char *command; // nullptr: nothing runs
    } cases[] = {
        {0x072100, 1, 0, -135, nullptr},
        {0x061C00, 1, -1, -135, nullptr},
        {0x072100, 1, 3, -16004, nullptr},
        {0x061D00, 0, 1, 0, "setstats -powersavings -on"},
        {0x061D00, 1, 2, 0, "setstats -powersavings -off"},
        {0x061CFF, 1, 3, 0, "setstats -on"},
        {0x061CFF, 0, 1, 0, "setstats -off"},
    };
    answer({{"program", "tambcli"}, {"stdout", ""}});
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.array) + " type " + std::to_string(k.type));
        fake.clear_log();
        c.array_revision = k.array;
        EXPECT_EQ(k.rc, ZUB_CilStatSet_na(&c, k.on, k.type));
        auto r = runs();
        if (k.command == nullptr) {
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(1u, r.size());
            EXPECT_EQ(words(k.command), r[0]);
        }
    }
    c.array_revision = 0x072100;
    // Unlike the other control commands, this one turns an unknown line into an error, -16027. A
    // known error found first is kept, -16025, even if an unknown line follows, but an abort
    // replaces it with -17118. The device message also has its own code here: -16025 instead of
    // the -16071 of clearstats.
    struct Answer {
        json rule;
        int rc;
    } answers[] = {
        {{{"program", "tambcli"}, {"stdout", "Cannot access device\n"}}, -16025},
        {{{"program", "tambcli"}, {"stdout", "an unknown line\n"}}, -16027},
        {{{"program", "tambcli"}, {"stdout", "Cannot access device\nan unknown line\n"}}, -16025},
        {{{"program", "tambcli"}, {"stdout", "Cannot access device\n"}, {"signal", "ABRT"}}, -17118},
    };
    for (const Answer &k : answers) {
        SCOPED_TRACE(k.rule.dump());
        answer(k.rule);
        EXPECT_EQ(k.rc, ZUB_CilStatSet_na(&c, 1, 1));
    }
}

TEST_F(AdminOps, ConfirmedSettingsFeedOneAnswerAndLeaveNoFile)
{
    char v603[] = "6.3.0", v604[] = "6.4.0";
    // The name holds the process id of this test, because the library runs in the same process and
    // builds the file name from it.
    const std::string answer_file = "/tmp/yes_" + std::to_string(::getpid()) + ".inp";
    // The first rule serves commands that are confirmed by "-o". Others fall to the second, which
    // reads one answer and prints the prompt lines, so both ways of confirming are covered by one
    // rule set.
    fake.set_rules(json::array({{{"program", "tambcli"}, {"has", json::array({"-o"})}, {"stdout", "done\n"}},
                                {{"program", "tambcli"},
                                 {"answers", 1},
                                 {"stdout", "Previous unitserialnumber setting will be lost!\n"
                                            "DO YOU WISH TO CONTINUE (y/n)?\n"}}}));
    struct Case {
        char *cli;
        uint32_t array;
        bool file;
    } cases[] = {{v603, 0x60400, true}, {v604, 0x603FF, true}, {v604, 0x60400, false}};
    for (const Case &k : cases) {
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(std::string(k.cli) + " " + std::to_string(k.array) + " op " + std::to_string(op));
            fake.clear_log();
            c.cli_version = k.cli;
            c.array_revision = k.array;
            // 5 is a marker. These settings must not ask the other SP to poll, so its flag has to
            // hold exactly this value after the run.
            c.poll_request[0] = c.poll_request[1] = 5;
            inqsupport::Capture cap(ZUB_DBG1);
            const int rc = op == 0   ? ZUB_CilFailOverModeSet_na(&c, -1)
                           : op == 1 ? ZUB_CilBehaviorModeSet_na(&c, 1)
                                     : ZUB_CilArrayChangeName_na(&c, "my array");
            EXPECT_EQ(0, rc);
            auto log = fake.log();
            ASSERT_EQ(1u, log.size());
            const auto stdin_lines = log[0]["stdin"].get<std::vector<std::string>>();
            // The fake logs what it read from its input. Exactly one "y" is expected with the file
            // and nothing at all without it.
            EXPECT_EQ(k.file ? std::vector<std::string>{"y"} : std::vector<std::string>{}, stdin_lines);
            auto r = runs();
            // A mode of -1 is passed on as it stands, and behaviour mode 1 is sent as the word
            // lun. The array name is given as a vector because it holds a blank.
            std::vector<std::string> expect = op == 0   ? words("failovermode -1")
                                              : op == 1 ? words("unitserialnumber lun")
                                                        : std::vector<std::string>{"arrayname", "my array"};
            if (!k.file)
                expect.push_back("-o");
            EXPECT_EQ(expect, r[0]);
            // The file must be gone after the run, and both fields of the block cleared, or the
            // next command would be fed an answer it did not ask for.
            EXPECT_NE(0, ::access(answer_file.c_str(), F_OK));
            EXPECT_EQ(0, c.answer_file_f);
            EXPECT_EQ(0, c.answer_count);
            // The run consumes its own SP's flag; the other SP's stays.
            EXPECT_EQ(5, c.poll_request[1]) << "polling is left alone";
            if (op != 2) { // the rename does not know the prompt texts
                const auto unknown = traced_unknown(cap.text());
                EXPECT_FALSE(any_has(unknown, "Previous unitserialnumber setting will be lost!"));
                EXPECT_FALSE(any_has(unknown, "DO YOU WISH TO CONTINUE"));
            }
        }
    }
}

TEST_F(AdminOps, ConfirmedSettingsMessagesAndRefusals)
{
    // The op selects the call: 0 failover mode, 1 behaviour mode, 2 array name. The last two rows
    // show lines that leave the rename at 0.
    struct Case {
        const char *what;
        int op;
        const char *out;
        int rc;
    } cases[] = {
        {"failover: feature", 0, "Specified feature not supported\n", -16016},
        {"failover: write cache", 0, "This command requires that the write cache be disabled\n", -16124},
        {"behaviour: units binding", 1, "there are units binding\n", -16415},
        {"behaviour: access", 1, "Cannot access device\n", -16071},
        {"name: characters", 2,
         "An array name can not contain a white space or any of these characters #,<,>,&\n", -16176},
        {"name: length", 2, "New name exceeds max length for Array Name\n", -16351},
        {"name: privilege", 2, "Caller not privileged.\n", -16017},
        {"name: echo skipped", 2, "Change the arrayname from old to new\n", 0},
        {"name: unknown line", 2, "anything else\n", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer({{"program", "tambcli"}, {"stdout", k.out}});
        const int rc = k.op == 0   ? ZUB_CilFailOverModeSet_na(&c, 1)
                       : k.op == 1 ? ZUB_CilBehaviorModeSet_na(&c, 0)
                                   : ZUB_CilArrayChangeName_na(&c, "n");
        EXPECT_EQ(k.rc, rc);
    }
    fake.clear_log();
    // CLI 6.3.0 makes these commands use the answer file, so the refusals below have a selection
    // they could leave behind. With a newer CLI the checks on the two fields would prove nothing.
    char v603[] = "6.3.0";
    c.cli_version = v603;
    // Modes 0 and 1 are accepted by the calls above, and 2 is refused by range. An empty name
    // counts as missing, just like null.
    EXPECT_EQ(-16070, ZUB_CilBehaviorModeSet_na(&c, 2));
    EXPECT_EQ(-16015, ZUB_CilArrayChangeName_na(&c, ""));
    EXPECT_EQ(-16015, ZUB_CilArrayChangeName_na(&c, nullptr));
    const std::string too_long(520, 'n');
    {
        inqsupport::Capture cap(ZUB_DBG1);
        // The name cannot be quoted into its buffer, so the trace names the argument and nothing
        // is run.
        EXPECT_EQ(-17150, ZUB_CilArrayChangeName_na(&c, too_long.c_str()));
        EXPECT_NE(std::string::npos, cap.text().find("Failed to quote argument new_name")) << cap.text();
    }
    EXPECT_EQ(0, c.answer_file_f);
    EXPECT_EQ(0, c.answer_count);
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(AdminOps, CacheChangesRunAndAnswer)
{
    // All fields are marked as unchanged and one is then set, so the command is expected to hold a
    // single switch.
    T_ZUB_CIL_CACHE_INFO r = unchanged_cache();
    r.spa_write_cache_state = 1;
    answer({{"program", "tambcli"}, {"stdout", ""}});
    EXPECT_EQ(0, ZUB_CilCacheChange_na(&c, &r));
    // State 2 is off here. State 3 below is refused before a run, which leaves two runs in the log
    // for four calls.
    EXPECT_EQ(0, ZUB_CilSpCacheChange_na(&c, 2));
    EXPECT_EQ(-16015, ZUB_CilCacheChange_na(&c, nullptr));
    EXPECT_EQ(-16004, ZUB_CilSpCacheChange_na(&c, 3));
    auto runs_seen = runs();
    ASSERT_EQ(2u, runs_seen.size());
    EXPECT_EQ(words("setcache -wc 1"), runs_seen[0]);
    EXPECT_EQ(words("cache -sp -modify -wc off -o"), runs_seen[1]);

    // full selects setcache, otherwise the write-cache switch is used. The two commands have
    // different message texts for the same codes, for example -16329 for a cache that is not
    // disabled.
    struct Case {
        bool full;
        const char *out;
        int rc;
    } cases[] = {
        {true, "Valid values are 2, 4, 8 and 16\n", -16070},
        {true, "Error: read caches not disabled\n", -16329},
        {true, "Illegal Watermark Value\n", -16123},
        {true, "All caches must be disabled\n", -16124},
        {true, "Host Invalid Memory Configuration\n", -16116},
        {true, "SP not found\n", -16077},
        {false, "Too few or invalid command line parameters\n", -16070},
        {false, "Write cache not disabled\n", -16329},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        answer({{"program", "tambcli"}, {"stdout", k.out}});
        EXPECT_EQ(k.rc, k.full ? ZUB_CilCacheChange_na(&c, &r) : ZUB_CilSpCacheChange_na(&c, 1));
    }
    // The vault refusal runs nothing.
    fake.clear_log();
    // Reaches the refusal through the public call: model 48 with the vault requested gives -16895.
    // The write state set earlier is still in the record, but no partial command is sent for it.
    c.model = 48;
    r.ha_cache_vault = 1;
    EXPECT_EQ(-16895, ZUB_CilCacheChange_na(&c, &r));
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(AdminOps, SoftwarePackages)
{
    char p1[] = "pkg-a";
    char *names[] = {p1};
    const std::string answer_file = "/tmp/yes_" + std::to_string(::getpid()) + ".inp";
    // The revert's prompt is answered by one "y" from the file.
    answer({{"program", "tambcli"}, {"answers", 1}, {"stdout", ""}});
    // The delay of -1 sends no delay switch. The revert command already holds "-o", and it still
    // gets the answer file.
    EXPECT_EQ(0, ZUB_CilSoftwareRevert_na(&c, -1, 1, names));
    auto log = fake.log();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(std::vector<std::string>{"y"}, log[0]["stdin"].get<std::vector<std::string>>());
    EXPECT_NE(0, ::access(answer_file.c_str(), F_OK));
    EXPECT_EQ(0, c.answer_file_f);

    // A refused revert clears its selection: the next command gets no file.
    std::string huge(510, 'n');
    char *one_huge[] = {&huge[0]};
    fake.clear_log();
    // The name fails at the length check, after the revert has chosen the answer file, so the two
    // fields have to be cleared on this path as well.
    EXPECT_EQ(-17150, ZUB_CilSoftwareRevert_na(&c, -1, 1, one_huge));
    EXPECT_EQ(0, c.answer_file_f);
    EXPECT_EQ(0, c.answer_count);
    EXPECT_TRUE(fake.log().empty());

    // The normal output of an install, line by line. All of it has to be recognised: the code
    // stays 0 and the check below finds no unknown line in the trace.
    const char *table = "Item number: 0\nName of the software package: Base\n"
                        "Revision of the software package: 1.2\nAlready Installed Revision NO\nInstallable YES\n"
                        "Disruptive upgrade: NO\nUninstallable Reason: none\nRequired packages: none\n";
    struct Case {
        const char *what;
        int op; // 0 install, 1 commit, 2 revert, 3 status clear
        const char *out;
        int rc;
    } cases[] = {
        {"install: the table alone", 0, table, 0},
        {"install: already installed", 0, "The software package specified is already installed\n", -16099},
        {"install: server", 0, "The specified server not found\n", -16073},
        {"commit: committed", 1, "The specified package has already been committed\n", -16109},
        {"commit: no commit needed", 1, "The software package specified does not require a commit\n", -16107},
        {"revert: may not", 2, "The software package may not be reverted\n", -16111},
        {"revert: switch", 2, "This switch is not supported on this subsystem type\n", -17051},
        {"clear: generic error", 3, "Generic error\n", -16027},
        {"clear: delay", 3, "Valid values are 0 to 600 secs\n", -16070},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer({{"program", "tambcli"}, {"stdout", k.out}});
        fake.clear_log();
        inqsupport::Capture cap(ZUB_DBG1);
        // Install gets -1, which means no delay, and revert gets 0, which is a real delay. Commit
        // and the status clear take none.
        const int rc = k.op == 0   ? ZUB_CilSoftwareInstall_na(&c, -1, 1, names)
                       : k.op == 1 ? ZUB_CilSoftwareCommit_na(&c, 1, names)
                       : k.op == 2 ? ZUB_CilSoftwareRevert_na(&c, 0, 1, names)
                                   : ZUB_CilSoftwareStsClear_na(&c);
        EXPECT_EQ(k.rc, rc);
        EXPECT_EQ(1u, fake.log().size());
        // Each answer in the table is a text the parser knows, so any traced unknown line means
        // that a message was missed even if the code is right.
        EXPECT_TRUE(traced_unknown(cap.text()).empty()) << cap.text();
    }
    EXPECT_EQ(-16015, ZUB_CilSoftwareCommit_na(&c, 0, names));
}

TEST_F(AdminOps, AgentConfigurationKeepsTheInterfaceWord)
{
    const std::string planted = fake.path("P");
    const std::string file = "/c$(touch " + planted + ")";
    // Both programs get an answer, because the interface word decides which of the two is started.
    fake.set_rules(json::array({{{"program", "tambcli"}, {"stdout", ""}}, {{"program", "tambseccli"}, {"stdout", ""}}}));
    c.interface_mask = 1;
    // The two names tell the direction seen from the file: this call writes the agent's
    // configuration to it, and the next one sets the agent's configuration from it. An empty
    // address and a null one both leave address_override at null.
    EXPECT_EQ(0, ZUB_CilAgentCfgWriteFile_na(&c, "", file.c_str()));
    EXPECT_EQ(0, ZUB_CilAgentCfgReadFile_na(&c, nullptr, file.c_str()));
    auto r = runs();
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(std::vector<std::string>({"remoteconfig", "-getconfig", "-write", file}), r[0]);
    EXPECT_EQ(std::vector<std::string>({"remoteconfig", "-setconfig", "-f", file, "-o"}), r[1]);
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
    EXPECT_EQ(nullptr, c.address_override);

    // The change runs the secure CLI, at the caller's host.
    c.interface_mask = 3;
    c.user_name = const_cast<char *>("admin");
    set_password("pw");
    T_ZUB_CIL_AGENT_CONFIG_CHANGE ch{nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 1};
    fake.clear_log();
    EXPECT_EQ(0, ZUB_CilAgentConfigChange_na(&c, "agent-host", &ch));
    // The call may change the interface word for its own run, but the caller's value has to be
    // back afterwards, or later commands would use another CLI.
    EXPECT_EQ(3u, c.interface_mask);
    auto a = argvs();
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(fake.path("tambseccli"), a[0][0]);
    // Wrapping the text in a std::string makes this compare characters; two plain pointers would
    // be compared by address.
    EXPECT_EQ(std::string("agent-host"), c.address_override);
    EXPECT_NE(a[0].end(), std::find(a[0].begin(), a[0].end(), "agent-host"));

    // Every refusal puts the word back too.
    std::string huge(510, 'x');
    T_ZUB_CIL_AGENT_CONFIG_CHANGE big{&huge[0], nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0};
    fake.clear_log();
    // These refusals leave the call early, some at the length check and some at a missing value.
    // One comparison after all four is enough, since a word not put back by any of them would
    // still differ from 3.
    EXPECT_EQ(-17150, ZUB_CilAgentConfigChange_na(&c, nullptr, &big));
    EXPECT_EQ(-16015, ZUB_CilAgentConfigChange_na(&c, nullptr, nullptr));
    EXPECT_EQ(-16015, ZUB_CilAgentCfgWriteFile_na(&c, nullptr, ""));
    EXPECT_EQ(-16015, ZUB_CilAgentCfgReadFile_na(&c, nullptr, nullptr));
    EXPECT_EQ(3u, c.interface_mask);
    EXPECT_TRUE(fake.log().empty());

    // A code found before the "Error:" line is kept, so the first row stays at -16413. In the
    // second row the line before it gives no code of its own, and the result is -16027.
    struct Case {
        int op; // 0 write, 1 read, 2 change
        const char *out;
        int rc;
    } cases[] = {
        // "Error:" sets the no-data flag and keeps the code found before it.
        {2, "Line Not Parsed, line 3\nError: x\n", -16413},
        {1, "Read only acesss\nError: x\n", -16027},
        {2, "All of the specified users are already in the privileged user list\n", -16091},
        {2, "Invalid host description\n", -16074},
        {0, "Inaccessible command\n", -16078},
        {1, "This switch is not supported on this subsystem type\n", -17051},
        {0, "This version of the Agent does not support Remote Agent Configuration\n", -16089},
    };
    // With nothing set this still builds a valid "remoteconfig -setconfig -o", so the answer alone
    // decides the code.
    T_ZUB_CIL_AGENT_CONFIG_CHANGE plain{nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.out);
        // The rule names no program, so it answers whichever CLI the operation starts.
        fake.set_rules(json::array({{{"stdout", k.out}}}));
        const int rc = k.op == 0   ? ZUB_CilAgentCfgWriteFile_na(&c, nullptr, "/f")
                       : k.op == 1 ? ZUB_CilAgentCfgReadFile_na(&c, nullptr, "/f")
                                   : ZUB_CilAgentConfigChange_na(&c, nullptr, &plain);
        EXPECT_EQ(k.rc, rc);
        EXPECT_EQ(3u, c.interface_mask);
    }
}

#endif

} // namespace
