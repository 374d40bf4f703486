// The command line: accepted command lines against the whole records they
// must produce, refused ones against their texts and results, and the
// option table's help rows against the parser.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "expected_help.h"
#include "inq_options.h"
#include "inquiry.h"
#include "tool_test_util.h"

using tooltest::Argv;
using tooltest::in_child;

namespace {

struct Records {
    T_INQUIRY_OPTIONS opts;
    t_zub_devicelist_options dlo;
};

// What the driver hands the parser, and what every accepted parse starts from.
Records driver_records()
{
    Records r;
    std::memset(&r, 0, sizeof r);
    r.dlo.qrv_devices_only = 1;
    return r;
}

Records baseline()
{
    Records r = driver_records();
    r.opts.hide_no_data = 1;
    r.dlo.printf_dots_f = 1;
    r.dlo.get_spoofed_inquiry_data = 1;
    return r;
}

std::string differing_bytes(const void *a, const void *b, size_t n)
{
    std::string s;
    auto *x = static_cast<const unsigned char *>(a);
    auto *y = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i])
            s += " @" + std::to_string(i) + ":" + std::to_string(x[i]) + "!=" + std::to_string(y[i]);
    }
    return s;
}

struct Accepted {
    std::vector<std::string> args;
    std::function<void(Records &)> expect; // changes against the baseline
};

void set_text(char *dst, size_t size, const char *text)
{
    std::memset(dst, 0, size);
    std::snprintf(dst, size, "%s", text);
}

} // namespace

TEST(ParseCmdLineOptions, AcceptedCommandLinesProduceExactlyTheirRecords)
{
    const std::string path80(80, 'p');
    const std::vector<Accepted> cases = {
        {{}, [](Records &) {}},
#if !ZUB_EARLIER_LEVEL
        {{"-no_header"}, [](Records &) {}},
#endif
        {{"-normal"}, [](Records &) {}},
        {{"-all"}, [](Records &r) { r.opts.display_mode = 1; }},
        {{"-et"}, [](Records &r) { r.opts.display_mode = 3; r.opts.f_qrv = 1; }},
        {{"-c"}, [](Records &r) { r.opts.display_mode = 4; r.opts.f_qrv = 1; }},
        {{"-page", "c0", "-dev", "/dev/rdsk/c1t0d0s2"},
         [](Records &r) {
             r.opts.display_mode = 6; // raw page, not the decoded page of -pagec0
             r.opts.vpd_page = 0xC0;
             r.opts.one_device = 1;
             set_text(r.opts.device_name, sizeof r.opts.device_name, "/dev/rdsk/c1t0d0s2");
         }},
        {{"-pagec0", "-r", path80},
         [&](Records &r) {
             r.opts.display_mode = 17;
             r.opts.vpd_page = 0xC0;
             r.opts.one_device = 1;
             set_text(r.opts.device_name, sizeof r.opts.device_name, path80.c_str());
         }},
        {{"-v", "-dev", "d"},
         [](Records &r) {
             r.opts.display_mode = 5;
             r.opts.one_device = 1;
             set_text(r.opts.device_name, sizeof r.opts.device_name, "d");
         }},
        {{"-zelmvol", "1a2"}, [](Records &r) { r.opts.f_zelmvol = 1; r.opts.zelmvol_number = 0x1a2; }},
        {{"-s", "zz"}, [](Records &r) { r.opts.f_zelmvol = 1; }}, // no digits: 0
        {{"-f_size", "1024kb"}, [](Records &r) { r.opts.f_size = 1; r.opts.max_size_kb = 1024; }},
        {{"-loop", "ffff"}, [](Records &r) { r.opts.loop = 1; r.opts.loop_count = 0xFFFF; }},
        {{"-loop", "10"}, [](Records &r) { r.opts.loop = 1; r.opts.loop_count = 16; }},
        {{"-sortoff"}, [](Records &r) { r.dlo.sort = 0xFFFF; }},
        {{"-sortzelm"}, [](Records &r) { r.opts.f_qrv = 1; r.dlo.sort = 6; }},
        {{"-sortraw"}, [](Records &) {}},
#if ZUB_EARLIER_LEVEL
        // The report's form follows "-vql"; "-all" goes with "-list".
        {{"-vql", "-ping"}, [](Records &r) { r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1; r.opts.vql_form = 1; }},
        {{"-vql", "-list", "-all"},
         [](Records &r) {
             r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1;
             r.opts.vql_form = 2;
             r.opts.display_mode = 1;
         }},
#else
        {{"-vql_ping", "-vql_list"},
         [](Records &r) {
             r.opts.vql_report = 1;
             r.opts.f_qrv = 1;
             r.opts.vql_form_given = 1;
             r.opts.vql_form = 2; // the later form wins
         }},
#endif
        {{"-ping"}, [](Records &r) { r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1; r.opts.vql_form = 1; }},
        {{"-list"}, [](Records &r) { r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1; r.opts.vql_form = 2; }},
#if !ZUB_EARLIER_LEVEL
        {{"-vql_xml"}, [](Records &r) { r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1; r.opts.vql_form = 3; }},
        {{"-vql", "-vql_raw"}, [](Records &r) { r.opts.vql_report = r.opts.f_qrv = r.opts.vql_form_given = 1; r.opts.vql_form = 9; }},
        {{"-identifier", "device_name"},
         [](Records &r) { r.opts.display_mode = 25; r.dlo.skip_read = 1; r.opts.f_qrv = 1; r.dlo.dev_ident_type = 1; }},
        {{"-identifier", "nice_name"},
         [](Records &r) { r.opts.display_mode = 25; r.dlo.skip_read = 1; r.opts.f_qrv_or_jova = 1; r.dlo.dev_ident_type = 2; }},
        {{"-identifier", "hp_id"},
         [](Records &r) { r.opts.display_mode = 25; r.dlo.skip_read = 1; r.opts.f_qrv = 1; r.dlo.dev_ident_type = 3; }},
        {{"-identifier", "vms_id"},
         [](Records &r) { r.opts.display_mode = 25; r.dlo.skip_read = 1; r.opts.f_qrv = 1; r.dlo.dev_ident_type = 4; }},
        {{"-snia_test", "hba_api"}, [](Records &r) { r.opts.snia_test = 1; r.opts.snia_test_flags = 1; }},
        {{"-snia_test", "hba_specific"}, [](Records &r) { r.opts.snia_test = 1; r.opts.snia_test_flags = 2; }},
        {{"-snia_test", "-no_dots"}, [](Records &r) { r.opts.snia_test = 1; r.dlo.printf_dots_f = 0; }},
#endif
        {{"-hba"}, [](Records &r) { r.opts.display_mode = 13; r.opts.hba_list = 1; }},
        {{"-hba", "-snia"}, [](Records &r) { r.opts.display_mode = 13; r.opts.hba_list = r.opts.hba_snia = 1; }},
        {{"-hba", "-scsi"}, [](Records &r) { r.opts.display_mode = 13; r.opts.hba_list = r.opts.hba_scsi = 1; }},
        {{"-hba", "-iscsi"}, // -iscsi is an option of its own
         [](Records &r) { r.opts.display_mode = 14; r.opts.hba_list = r.opts.iscsi_list = 1; }},
        {{"-hba", "-fibre", "-hba_file", "f.txt"},
         [](Records &r) {
             r.opts.display_mode = 13;
             r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_use_file = r.opts.hba_file_given = 1;
             set_text(r.opts.hba_file_name, sizeof r.opts.hba_file_name, "f.txt");
         }},
        {{"-hba", "-fibre", "-hba_file", "f.txt", "-create"},
         [](Records &r) {
             r.opts.display_mode = 13;
             r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_file_given = r.opts.hba_create_file = 1;
             set_text(r.opts.hba_file_name, sizeof r.opts.hba_file_name, "f.txt");
         }},
        {{"-hba", "-fibre", "-hba_file", "f.txt", "-create", "g.txt"},
         [](Records &r) {
             r.opts.display_mode = 13;
             r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_file_given = r.opts.hba_create_file = 1;
             set_text(r.opts.hba_file_name, sizeof r.opts.hba_file_name, "g.txt");
         }},
        {{"-hba", "-fibre", "-hba_file", "-et"}, // the file name is taken whatever it reads
         [](Records &r) {
             r.opts.display_mode = 13;
             r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_use_file = r.opts.hba_file_given = 1;
             set_text(r.opts.hba_file_name, sizeof r.opts.hba_file_name, "-et");
         }},
        {{"-hba", "-fibre", "-hba_file"},
         [](Records &r) { r.opts.display_mode = 13; r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_use_file = 1; }},
        {{"-hba", "-fibre", "-create_file", "out"},
         [](Records &r) {
             r.opts.display_mode = 13;
             r.opts.hba_list = r.opts.hba_fibre = r.opts.hba_create_file = 1;
             set_text(r.opts.hba_file_name, sizeof r.opts.hba_file_name, "out");
         }},
        {{"-query_only"}, [](Records &r) { r.dlo.query_only = 1; r.opts.hide_no_data = 0; }},
        {{"-skipboth"}, [](Records &r) { r.dlo.query_only = 1; r.opts.hide_no_data = 0; }},
#if !ZUB_EARLIER_LEVEL
        {{"-native"}, [](Records &r) { r.dlo.get_spoofed_inquiry_data = 0; }},
#endif
        {{"-query_all"}, [](Records &r) { r.dlo.query_glim_mark = r.dlo.query_os_db = r.dlo.query_scan_dir = 1; }},
        {{"-query_gm", "-system", "-query_dir", "-registry"},
         [](Records &r) { r.dlo.query_glim_mark = r.dlo.query_os_db = r.dlo.query_scan_dir = r.dlo.query_registry = 1; }},
        {{"-skipread", "-skipinq", "-nodots"},
         [](Records &r) { r.dlo.skip_read = r.dlo.skip_inq = 1; r.dlo.printf_dots_f = 0; }},
        {{"-sid"}, [](Records &r) { r.dlo.sid = 1; }},
        {{"-sid_wwn", "000187900123"},
         [](Records &r) {
             r.opts.display_mode = 16;
             r.opts.sid_wwn = r.opts.f_sid = 1;
             set_text(r.opts.sid_serial, sizeof r.opts.sid_serial, "000187900123");
         }},
        {{"-zeldev", "1A"}, [](Records &r) { r.opts.display_mode = 16; r.opts.f_zelmvol = 1; r.opts.zelmvol_number = 0x1a; }},
        {{"-zel_wwn"}, [](Records &r) { r.opts.display_mode = 16; r.opts.f_qrv = 1; }},
        {{"-f_dovanti"}, [](Records &r) { r.opts.f_dovanti = r.opts.show_dovanti = 1; r.dlo.dovanti = 1; }},
        {{"-dovanti", "-jovantis", "-showvol", "-compat", "-btl", "-winvol"},
         [](Records &r) {
             r.opts.show_dovanti = r.opts.show_jovantis = r.opts.show_volume = 1;
             r.opts.compat = r.opts.show_btl = r.opts.win_volumes = 1;
             r.dlo.dovanti = 1;
         }},
#if !ZUB_EARLIER_LEVEL
        {{"-jova_file", "names.txt"},
         [](Records &r) {
             r.opts.names_file = 1;
             set_text(r.opts.names_file_name, sizeof r.opts.names_file_name, "names.txt");
         }},
#endif
        {{"-no_filters", "-f_glimmark", "-f_qrv", "-f_ckd", "-f_4k"},
         [](Records &r) { r.opts.no_filters = r.opts.f_glimmark = r.opts.f_qrv = r.opts.f_ckd = r.opts.filter_4k = 1; }},
        {{"-xr"}, [](Records &r) { r.opts.f_pseudo = 1; }},
        {{"-xps"}, [](Records &r) { r.opts.f_real = 1; }},
        {{"-f_jovantis", "-f_storwrks", "-f_hds", "-f_s80", "-f_quillar", "-f_shark"},
         [](Records &r) {
             r.opts.f_jovantis = r.opts.f_storwrks = r.opts.f_hds = 1;
             r.opts.f_s80 = r.opts.f_quillar = r.opts.f_shark = 1;
         }},
        {{"-parent"}, [](Records &r) { r.opts.display_mode = 2; }},
        {{"-zub"}, [](Records &r) { r.opts.display_mode = 7; }},
        {{"-gk"}, [](Records &r) { r.opts.display_mode = 8; }},
        {{"-as400"}, [](Records &r) { r.opts.display_mode = 9; }},
        {{"-jova_wwn"}, [](Records &r) { r.opts.display_mode = 10; r.opts.f_jovantis = 1; }},
        {{"-sw_wwn"}, [](Records &r) { r.opts.display_mode = 11; r.opts.f_storwrks = 1; }},
        {{"-hds_wwn"}, [](Records &r) { r.opts.display_mode = 12; r.opts.f_hds = 1; }},
        {{"-iscsi"}, [](Records &r) { r.opts.display_mode = 14; r.opts.iscsi_list = 1; }},
        {{"-s80_wwn"}, [](Records &r) { r.opts.display_mode = 15; r.opts.f_s80 = 1; }},
        {{"-geometry"}, [](Records &r) { r.opts.display_mode = 18; r.opts.geometry = 1; }},
        {{"-spc2"}, [](Records &r) { r.opts.display_mode = 19; r.opts.spc2 = 1; }},
        {{"-quillar_wwn"}, [](Records &r) { r.opts.display_mode = 20; r.opts.f_quillar = 1; }},
        {{"-shark_wwn"}, [](Records &r) { r.opts.display_mode = 21; r.opts.f_shark = 1; }},
        {{"-compaq_wwn"}, [](Records &r) { r.opts.display_mode = 22; r.opts.f_compaq = 1; }},
        {{"-netapp_wwn"}, [](Records &r) { r.opts.display_mode = 23; r.opts.f_netapp = 1; }},
#if !ZUB_EARLIER_LEVEL
        {{"-mapinfo"}, [](Records &r) { r.opts.display_mode = 24; r.opts.mapinfo = 1; }},
        {{"-connections"}, [](Records &r) { r.opts.display_mode = 26; r.dlo.skip_read = 1; }},
        {{"-wwn"}, [](Records &r) { r.opts.display_mode = 27; r.opts.wwn_display = 1; }},
#endif
        {{"-all", "-normal"}, [](Records &) {}}, // a later mode overrides
    };
    for (const Accepted &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        SCOPED_TRACE("inquiry " + line);
        Argv argv(c.args);
        Records got = driver_records();
        // Stale values the parser must reset.
        got.opts.vql_report = 1;
        got.dlo.printf_dots_f = 7;
        got.dlo.get_spoofed_inquiry_data = 0;
        ASSERT_EQ(ParseCmdLineOptions(argv.argc(), argv.argv(), &got.opts, &got.dlo), 0);
        Records want = baseline();
        c.expect(want);
        EXPECT_EQ(0, std::memcmp(&got.opts, &want.opts, sizeof want.opts))
            << "options record:" << differing_bytes(&got.opts, &want.opts, sizeof want.opts);
        EXPECT_EQ(0, std::memcmp(&got.dlo, &want.dlo, sizeof want.dlo))
            << "device-list options:" << differing_bytes(&got.dlo, &want.dlo, sizeof want.dlo);
    }
}

namespace {

struct Refused {
    std::vector<std::string> args;
    int status;       // 254: the parser answered -1; 255: exit(-1)
    std::string out;  // the whole standard output
};

#if ZUB_EARLIER_LEVEL
// The options the earlier level lacks: unknown options there.
const std::vector<std::string> kLacking = {"-jova_file", "-identifier", "-mapinfo",  "-wwn",
                                           "-connections", "-no_header", "-native", "-vql_ping",
                                           "-vql_list",  "-vql_xml",    "-vql_raw", "-snia_test"};

// The help names only the options this level has: the main screen without
// the rows of the lacking ones, the report's screen with its own title and
// the two forms that follow "-vql".
std::string earlier_main_help()
{
    std::string help = expected::main_help();
    for (const char *opt : {"       -identifier ", "                        : display device identifier",
                            "       -mapinfo ", "       -wwn ", "       -jova_file "}) {
        const size_t at = help.find(opt);
        if (at != std::string::npos)
            help.erase(at, help.find('\n', at) + 1 - at);
    }
    return help;
}

std::string earlier_vql_help()
{
    std::string out;
    auto r = [&](const std::string &row) { out += expected::padded(row, 78); };
    r("");
    r("Usage: inquiry -vql <options>");
    r("");
    r("    options:");
    r("       -vql           : display this help screen");
    r("       -ping          : display local and remote zelmorant serial numbers");
    r("       -list          : display vql device info for host visable devices");
    r("");
    return out;
}

const std::string kHelp = earlier_main_help();
const std::string kVqlHelp = earlier_vql_help();
#else
const std::string kHelp = expected::main_help();
const std::string kVqlHelp = expected::vql_help();
#endif

} // namespace

TEST(ParseCmdLineOptions, RefusedCommandLinesPrintTheirTexts)
{
    const std::string invalid_use_dev = "\n\n\tERROR: invalid use of -dev option.\n\n";
    const std::vector<Refused> cases = {
        {{"-bogus"}, 254, "\n\n\t\t ERROR: -bogus is an invalid option.\n\n" + kHelp},
        {{"-Et"}, 254, "\n\n\t\t ERROR: -Et is an invalid option.\n\n" + kHelp},
        {{"-et", "-et2"}, 254, "\n\n\t\t ERROR: -et2 is an invalid option.\n\n" + kHelp},
        {{"-scsi"}, 254, "\n\n\t\t ERROR: -scsi is an invalid option.\n\n" + kHelp},
        {{"-hba", "-fibre", "-scsi"}, 254, "\n\n\t\t ERROR: -scsi is an invalid option.\n\n" + kHelp},
        {{"-hba_file", "x"}, 254, "\n\n\t\t ERROR: -hba_file is an invalid option.\n\n" + kHelp},
        {{"hba_api"}, 254, "\n\n\t\t ERROR: hba_api is an invalid option.\n\n" + kHelp},
        {{"-h"}, 254, kHelp},
        {{"-h", "-vql"}, 254, kHelp},
        {{"-vql", "-h"}, 254, kVqlHelp},
        {{"-h", "-bogus"}, 254, kHelp}, // parsing stops at -h
        {{"-page0"}, 254, "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + kHelp},
        {{"-page", "83"}, 254, "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + kHelp},
#if !ZUB_EARLIER_LEVEL
        {{"-pagec0", "-jova_file", "n"}, 254,
         "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + kHelp},
#endif
        {{"-f_pseudo", "-xps"}, 254,
         "\n\n\t\t ERROR: -f_glimmark, -f_pseudo, and -f_real are mutually exclusive.\n\n" + kHelp},
        {{"-f_glimmark", "-f_real", "-f_pseudo"}, 254,
         "\n\n\t\t ERROR: -f_glimmark, -f_pseudo, and -f_real are mutually exclusive.\n\n" + kHelp},
#if ZUB_EARLIER_LEVEL
        {{"-vql"}, 254, kVqlHelp}, // no form: the report's help alone
        {{"-pagec0", "-jova_file", "n"}, 254, "\n\n\t\t ERROR: -jova_file is an invalid option.\n\n" + kHelp},
        {{"-et", "-identifier", "device_name"}, 254,
         "\n\n\t\t ERROR: -identifier is an invalid option.\n\n" + kHelp},
        {{"-vql", "-vql_ping"}, 254, "\n\n\t\t ERROR: -vql_ping is an invalid option.\n\n" + kHelp},
#else
        {{"-vql"}, 254, "\n\n\t\t ERROR: -ping or -list must be specified with -vql.\n\n" + kVqlHelp},
        {{"-snia_test", "-et"}, 254, kHelp},
#endif
        // The checks run in order: the page check before the exclusion.
        {{"-page0", "-xr", "-xps", "-vql"}, 254,
         "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + kHelp},
        // A missing argument ends the process.
        {{"-page"}, 255, "\n\n\tERROR: invalid use of -page option.\n\n"},
#if !ZUB_EARLIER_LEVEL
        {{"-identifier"}, 255, "\n\n\tERROR: invalid use of -identifier option.\n\n"},
        {{"-identifier", "serial"}, 255, "\n\n\tERROR: invalid use of -identifier option.\n\n"},
#endif
        {{"-f_size"}, 255, "\n\n\tERROR: invalid use of -f_size option.\n\n"},
        {{"-dev"}, 255, invalid_use_dev},
        {{"-r"}, 255, invalid_use_dev},
        {{"-zelmvol"}, 255, "\n\n\tERROR: invalid use of -zelmvol option.\n\n"},
        {{"-s"}, 255, "\n\n\tERROR: invalid use of -zelmvol option.\n\n"},
#if !ZUB_EARLIER_LEVEL
        {{"-jova_file"}, 255, "\n\n\tERROR: invalid use of -jova_file option.\n\n"},
#endif
        {{"-zeldev"}, 255, "\n\n\tERROR: invalid use of -zeldev option.\n\n"},
        {{"-sid_wwn"}, 255, "\n\n\tERROR: invalid use of -sid option.\n\n"},
        {{"-loop"}, 255, "\n\n\tERROR: invalid use of -loop option.\n\n"},
        {{"-et", "-loop"}, 255, "\n\n\tERROR: invalid use of -loop option.\n\n"},
        // Arguments longer than their members hold.
        {{"-dev", std::string(81, 'd')}, 255, invalid_use_dev},
        {{"-r", std::string(99, 'd')}, 255, invalid_use_dev},
#if !ZUB_EARLIER_LEVEL
        {{"-jova_file", std::string(50, 'n')}, 255, "\n\n\tERROR: invalid use of -jova_file option.\n\n"},
#endif
        {{"-sid_wwn", "0001879001234"}, 255, "\n\n\tERROR: invalid use of -sid option.\n\n"},
        {{"-hba", "-fibre", "-hba_file", std::string(100, 'f')}, 255,
         "\n\n\tERROR: invalid use of -hba_file option.\n\n"},
    };
    std::vector<Refused> all = cases;
#if ZUB_EARLIER_LEVEL
    for (const std::string &opt : kLacking)
        all.push_back({{opt}, 254, "\n\n\t\t ERROR: " + opt + " is an invalid option.\n\n" + kHelp});
#endif
    for (const Refused &c : all) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        SCOPED_TRACE("inquiry " + line);
        tooltest::Outcome r = in_child([&] {
            Argv argv(c.args);
            Records rec = driver_records();
            return ParseCmdLineOptions(argv.argc(), argv.argv(), &rec.opts, &rec.dlo) == -1 ? 254 : 1;
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ParseCmdLineOptions, LongestArgumentsThatFitAreKeptWhole)
{
    std::vector<std::string> args = {"-dev", std::string(80, 'd'), "-sid_wwn", "000187900123",
                                     "-hba", "-fibre", "-hba_file", std::string(99, 'f')};
    if (!ZUB_EARLIER_LEVEL) // the earlier level has no names file
        args.insert(args.begin() + 2, {"-jova_file", std::string(49, 'n')});
    Argv argv(args);
    Records r = driver_records();
    ASSERT_EQ(ParseCmdLineOptions(argv.argc(), argv.argv(), &r.opts, &r.dlo), 0);
    EXPECT_EQ(std::string(r.opts.device_name), std::string(80, 'd'));
    EXPECT_EQ(std::string(r.opts.names_file_name), ZUB_EARLIER_LEVEL ? "" : std::string(49, 'n'));
    EXPECT_EQ(std::string(r.opts.sid_serial), "000187900123");
    EXPECT_EQ(std::string(r.opts.hba_file_name), std::string(99, 'f'));
}

#if ZUB_EARLIER_LEVEL
// The two forms of the report exclude each other, in either order.
TEST(ParseCmdLineOptions, PingAndListTogetherAreRefused)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-vql", "-ping", "-list"}, {"-vql", "-list", "-ping"}, {"-ping", "-list"}}) {
        std::string line;
        for (const std::string &a : args)
            line += a + " ";
        SCOPED_TRACE("inquiry " + line);
        tooltest::Outcome r = in_child([&] {
            Argv argv(args);
            Records rec = driver_records();
            return ParseCmdLineOptions(argv.argc(), argv.argv(), &rec.opts, &rec.dlo) == -1 ? 254 : 1;
        });
        EXPECT_EQ(r.status, 254);
        EXPECT_EQ(r.err, "");
    }
}
#endif

// Every option the help screens name is one the parser takes where the
// help says it goes, and no spelling is recognised twice in one place.
TEST(OptionTable, HelpRowsNameParseableOptionsAndSpellingsAreUnique)
{
    using namespace inq;
    std::set<std::pair<int, std::string>> seen;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option &o = kOptions[i];
        if (!at_this_level(o))
            continue; // a spelling is unique among the rows of one library level
        for (const char *name : o.names) {
            if (name == nullptr)
                continue;
            EXPECT_TRUE(seen.insert({static_cast<int>(o.scope), name}).second) << name;
            EXPECT_EQ(find_option(o.scope, name), &o) << name;
        }
        for (const Help &h : o.help) {
            if (h.label == nullptr || h.section == Section::Renamed)
                continue;
            // The first word of the label is one of the row's spellings.
            std::string word(h.label);
            word = word.substr(0, word.find(' '));
            bool own = false;
            for (const char *name : o.names)
                own = own || (name != nullptr && word == name);
            EXPECT_TRUE(own) << h.label;
        }
    }
}
