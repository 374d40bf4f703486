// The inquiry binary end to end on an emulated host with no devices: help
// screens, refused command lines and their exit statuses, the banner and
// its switches, the "-loop" marks, the names-file and one-device lists and
// the trace log of "-dbg_log".

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expected_help.h"
#include "read_file.h"

namespace {

const std::string kBannerLine =
    "Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) built with ZELAPI Version V7.5.1.0 "
    "(Edit Level 1655)\n";
const std::string kNotSupported = "ERROR: display not supported\n";

using inqsupport::read_file;

std::string slurp(FILE *f)
{
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A scratch directory holding an emulated host root with no devices and
// no commands; runs happen with it as the current directory.
class Host {
public:
    Host()
    {
        char tmpl[] = "/tmp/inqe2eXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            std::abort();
        dir_ = tmpl;
        ::mkdir((dir_ + "/root").c_str(), 0700);
        ::mkdir((dir_ + "/root/.plat").c_str(), 0700);
        ::mkdir((dir_ + "/root/dev").c_str(), 0700);
        ::mkdir((dir_ + "/root/dev/rdsk").c_str(), 0700);
        ::mkdir((dir_ + "/work").c_str(), 0700);
        write("root/.plat/host.json", "{ \"sysname\": \"SunOS\", \"nodename\": \"e2ehost\" }\n");
        write("root/.plat/commands.json", "{ \"commands\": [] }\n");
    }
    ~Host()
    {
        ::nftw(dir_.c_str(),
               [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &content) const
    {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
        return path(name);
    }

    // Run the binary with args; argv0 replaces the program name, and
    // `via_path` runs it by that name through PATH (a link in bin/).
    Outcome run(const std::vector<std::string> &args, const std::string &argv0 = INQUIRY_PATH,
            bool via_path = false, int kill_after_ms = 0) const
    {
        std::vector<std::string> strings{argv0};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        FILE *o = std::tmpfile();
        FILE *e = std::tmpfile();
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::fileno(o), 1);
            ::dup2(::fileno(e), 2);
            if (::chdir(path("work").c_str()) != 0)
                ::_exit(120);
            ::setenv("PLAT_HOST_ROOT", path("root").c_str(), 1);
            if (via_path) {
                ::setenv("PATH", path("bin").c_str(), 1);
                ::execvp(argv0.c_str(), argv.data());
            } else {
                ::execv(INQUIRY_PATH, argv.data());
            }
            ::_exit(121);
        }
        int status = 0;
        Outcome r{-1, {}, {}};
        if (pid > 0 && kill_after_ms > 0) {
            ::usleep(static_cast<useconds_t>(kill_after_ms) * 1000);
            ::kill(pid, SIGKILL);
        }
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
            r.status = WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
        r.out = slurp(o);
        r.err = slurp(e);
        return r;
    }

private:
    std::string dir_;
};

std::string joined(const std::vector<std::string> &args)
{
    std::string s = "inquiry";
    for (const std::string &a : args)
        s += " " + a;
    return s;
}

// Occurrences of the trace line "Enter: <name>" (the name as a whole word).
int enters(const std::string &trace, const std::string &name)
{
    const std::string key = "Enter: " + name;
    int n = 0;
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
        char next = at + key.size() < trace.size() ? trace[at + key.size()] : ' ';
        if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '_'))
            ++n;
    }
    return n;
}

} // namespace

TEST(InquiryCli, HelpScreensPrintByteForByte)
{
    Host h;
    Outcome r = h.run({"-no_header", "-h"});
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.out, expected::main_help());
    EXPECT_EQ(r.err, "");

    r = h.run({"-no_header", "-vql", "-h"});
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.out, expected::vql_help());

    // With the banner, the help follows it.
    r = h.run({"-h"});
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.out.substr(0, kBannerLine.size()), kBannerLine);
    ASSERT_GT(r.out.size(), expected::main_help().size());
    EXPECT_EQ(r.out.substr(r.out.size() - expected::main_help().size()), expected::main_help());
}

TEST(InquiryCli, RejectedCommandLinesPrintTheirTextAndExit254)
{
    const std::string help = expected::main_help();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-no_header", "-bogus"}, "\n\n\t\t ERROR: -bogus is an invalid option.\n\n" + help},
        {{"-no_header", "-page0"}, "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + help},
        {{"-no_header", "-page", "83"},
         "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + help},
        {{"-no_header", "-pagec0"}, "\n\n\t\t ERROR: -page option is only valid with -dev option\n\n" + help},
        {{"-no_header", "-f_pseudo", "-xps"},
         "\n\n\t\t ERROR: -f_glimmark, -f_pseudo, and -f_real are mutually exclusive.\n\n" + help},
        {{"-no_header", "-vql"},
         "\n\n\t\t ERROR: -ping or -list must be specified with -vql.\n\n" + expected::vql_help()},
        {{"-snia_test", "-et"}, help},
        {{"-no_header", "-hba", "-fibre", "-scsi"}, "\n\n\t\t ERROR: -scsi is an invalid option.\n\n" + help},
    };
    Host h;
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.args));
        Outcome r = h.run(c.args);
        EXPECT_EQ(r.status, 254);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(InquiryCli, MissingOrUnusableArgumentsExit255)
{
    struct Case {
        std::vector<std::string> args;
        std::string name;
    } cases[] = {
        {{"-page"}, "page"},           {{"-identifier"}, "identifier"},
        {{"-identifier", "wwn"}, "identifier"},
        {{"-f_size"}, "f_size"},       {{"-dev"}, "dev"},
        {{"-r"}, "dev"},               {{"-zelmvol"}, "zelmvol"},
        {{"-s"}, "zelmvol"},           {{"-jova_file"}, "jova_file"},
        {{"-zeldev"}, "zeldev"},       {{"-sid_wwn"}, "sid"},
        {{"-loop"}, "loop"},           {{"-dev", std::string(81, 'x')}, "dev"},
        {{"-sid_wwn", "0001879001234"}, "sid"},
    };
    Host h;
    for (const Case &c : cases) {
        std::vector<std::string> args{"-no_header"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        Outcome r = h.run(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n\n\tERROR: invalid use of -" + c.name + " option.\n\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(InquiryCli, BannerAndItsSwitches)
{
    Host h;
    // Whatever the report prints, the runs differ by the banner alone.
    Outcome with = h.run({"-no_dots"});
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out.substr(0, kBannerLine.size()), kBannerLine);

    Outcome without = h.run({"-no_dots", "-no_header"});
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.out.substr(0, 1), "\n"); // the newline before the report
    EXPECT_EQ(without.out.find(kBannerLine), std::string::npos);
    ASSERT_GT(with.out.size(), without.out.size());
    EXPECT_EQ(with.out.substr(with.out.size() - without.out.size()), without.out);
    std::string banner = with.out.substr(0, with.out.size() - without.out.size());
    EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n"); // the hint is followed by an empty line

    // The program name counts too: a link named -no_header found through PATH.
    ::mkdir(h.path("bin").c_str(), 0700);
    ASSERT_EQ(::symlink(INQUIRY_PATH, h.path("bin/-no_header").c_str()), 0);
    Outcome r = h.run({"-no_dots"}, "-no_header", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, without.out);

    // The HBA API self-test has no banner; the run ends with its result:
    // 0 after the report, or the low byte of -1311 after its failure line.
    const std::string init_failed =
        "!!! SNIA INITIALIZATION FAILED - THIS CONFIGURATION MAY BE UNSUPPORTED !!!\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-snia_test"}, std::vector<std::string>{"-snia_test", "hba_api"},
          std::vector<std::string>{"-snia_test", "hba_specific"}}) {
        SCOPED_TRACE(joined(args));
        r = h.run(args);
        EXPECT_EQ(r.out.substr(0, 1), "\n");
        EXPECT_EQ(r.out.find(kBannerLine), std::string::npos);
        bool failed = r.out.find(init_failed) != std::string::npos;
        EXPECT_EQ(r.status, failed ? (-1311 & 0xFF) : 0) << r.out;
        EXPECT_EQ(r.err.find(kNotSupported), std::string::npos);
    }
}

// With "-dbg_log" the report and the trace go to inquiry.log, so standard
// output holds the marks alone.
TEST(InquiryCli, LoopPrintsOneMarkPerPass)
{
    Host h;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-loop", "3"}, "#\n#\n#\n"},
        {{"-no_dots", "-loop", "3"}, "###"},
        {{"-loop", "0"}, ""},
        {{"-vql_ping", "-loop", "3"}, ""}, // the loop follows display modes only
        {{"-hba", "-loop", "2"}, "#\n#\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"-no_header", "-dbg_log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        Outcome r = h.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(InquiryCli, LoopCountFfffNeverEnds)
{
    Host h;
    Outcome r = h.run({"-no_header", "-no_dots", "-dbg_log", "-loop", "ffff"}, INQUIRY_PATH, false, 1000);
    EXPECT_EQ(r.status, 1000 + SIGKILL); // still running when stopped
    ASSERT_GT(r.out.size(), 81u);
    EXPECT_EQ(r.out.substr(0, 81), std::string(79, '#') + "\n#"); // a newline after every 79 marks
    EXPECT_EQ(r.out.find_first_not_of("#\n"), std::string::npos);
}

TEST(InquiryCli, NamesFileAndOneDeviceBuildTheirLists)
{
    Host h;
    std::string names = h.write("work/names", "# two devices\n/dev/rdsk/c1t0d0s2\n/dev/rdsk/c2t0d0s2\n");
    Outcome r = h.run({"-no_header", "-no_dots", "-dbg", "-jova_file", names});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(enters(r.out, "ZUB_open_device"), 2);
    EXPECT_EQ(enters(r.out, "ZUB_close_device"), 2);
    EXPECT_EQ(enters(r.out, "ZUB_DestroyDeviceList"), 1);

    r = h.run({"-no_header", "-no_dots", "-dbg", "-dev", "/dev/rdsk/c3t0d0s2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(enters(r.out, "ZUB_open_device"), 1);
    EXPECT_EQ(enters(r.out, "ZUB_close_device"), 1);

    r = h.run({"-no_header", "-jova_file", "absent"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Failed opening the Jovantis device file: absent\n");

    h.write("work/long", std::string(81, 'n') + "\n");
    h.write("work/nul", std::string("/dev/rdsk/c1t0d0s2\0\n", 20));
    for (const char *refused : {"long", "nul"}) {
        SCOPED_TRACE(refused);
        r = h.run({"-no_header", "-jova_file", refused});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n\n\tERROR: invalid use of -jova_file option.\n\n");
    }
}

TEST(InquiryCli, ListKindsRunAndReleaseTheirLists)
{
    Host h;
    struct Case {
        std::vector<std::string> args;
        const char *create;
        const char *destroy;
    } cases[] = {
        {{"-hba"}, "ZUB_CreateHBAList", "ZUB_DestroyHBAList"},
        {{"-iscsi"}, "ZUB_CreateISCSIList", "ZUB_DestroyISCSIList"},
        {{"-mapinfo"}, "ZUB_CreateHBAList", "ZUB_DestroyDeviceList"},
        {{}, "ZUB_CreateDeviceList", "ZUB_DestroyDeviceList"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"-no_header", "-no_dots", "-dbg"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(joined(args));
        Outcome r = h.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(enters(r.out, c.create), 1);
        EXPECT_EQ(enters(r.out, c.destroy), 1);
    }
}

TEST(InquiryCli, DbgLogRedirectsIntoInquiryLogButNotThroughALink)
{
    Host h;
    Outcome r = h.run({"-no_header", "-no_dots", "-dbg_log"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string log = read_file(h.path("work/inquiry.log"));
    EXPECT_EQ(log.substr(0, kBannerLine.size()), kBannerLine); // the log starts with the banner

    Host l;
    ASSERT_EQ(::symlink(l.path("target").c_str(), l.path("work/inquiry.log").c_str()), 0);
    r = l.run({"-no_header", "-no_dots", "-dbg_log"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 33), "Opening of debug out file failed\n");
    EXPECT_NE(r.out.find(kBannerLine), std::string::npos);
    struct stat st;
    EXPECT_NE(::lstat(l.path("target").c_str(), &st), 0);
}
