// The remote-replication report on the demo host through hostsim: the
// device list built from the emulated root, array commands over the
// gatekeepers' socket nodes to the arrays' tables of the host description.
#include "hostsim_run.h"
#include <poll.h>
#include <signal.h>

#include <fstream>
#include <set>

#include "inq_vql.h"
#include "vql_site.h"
#include "zub/zub_devlist.h"

// These are the current tool's report forms; the earlier tool prints its
// own remote-replication reports, tested with that tool.
#if !ZUB_EARLIER_LEVEL

namespace {

using namespace vqltest;

std::string report(T_ZUB_ARRAY_LIST *list, int form)
{
    Capture cap(0);
    EXPECT_EQ(do_vql_query(list, form), 0);
    return cap.text();
}

const std::set<std::string> kGatekeepers = {"/dev/rdsk/c2t5006048452A5B8CDd0s2", "/dev/rdsk/c2t5006048452A5B8CDd1s2",
                                            "/dev/rdsk/c6t5006048ACB2E4F10d0s2"};

// The library reads the host's multipath setting when it first starts in a
// process, so each body below runs as the only test of a fresh run of this
// program (in an IPC namespace of its own), where it is the first to start
// the library, on the served host. The root comes in the environment; the
// body removes the marker file so that the caller knows it ran.
constexpr const char *kRootVar = "ZUBVQL_HOSTSIM_ROOT";
constexpr const char *kMarkVar = "ZUBVQL_BODY_MARK";

int in_fresh_process(const char *body, const std::string &root, const std::string &mark)
{
    const std::string filter = std::string("--gtest_filter=VqlHostsim.") + body;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (int rc = inqsupport::enter_or_exit_status(CLONE_NEWIPC))
            ::_exit(rc);
        ::setenv(kRootVar, root.c_str(), 1);
        ::setenv(kMarkVar, mark.c_str(), 1);
        ::execl("/proc/self/exe", "zub_vql_tests", filter.c_str(), "--gtest_also_run_disabled_tests",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return ::inqsupport::reap(pid);
}

#define RUN_FRESH(body, hs)                                                                  \
    do {                                                                                     \
        char mark_[] = "/tmp/zubvql-mark-XXXXXX";                                            \
        const int mfd_ = ::mkstemp(mark_);                                                   \
        ASSERT_GE(mfd_, 0);                                                                  \
        ::close(mfd_);                                                                       \
        const int rc_ = in_fresh_process(body, (hs).root(), mark_);                          \
        const bool ran_ = ::access(mark_, F_OK) != 0;                                        \
        ::unlink(mark_);                                                                     \
        if (rc_ == ::vqltest::kSkipped)                                                      \
            GTEST_SKIP() << ::inqsupport::probe_private_namespaces(CLONE_NEWIPC);            \
        EXPECT_EQ(rc_, 0);                                                                   \
        EXPECT_TRUE(ran_) << body << " did not run";                                         \
    } while (0)

// In a body: the served host's root, the marker removed.
std::string body_root()
{
    const char *mark = std::getenv(kMarkVar);
    if (mark != nullptr)
        ::unlink(mark);
    const char *root = std::getenv(kRootVar);
    return root != nullptr ? root : "";
}

// The library on the served host, the virtual clock installed (any sleep
// shows as time gone by) and the list of the maker's devices built; answers
// the build's result, and in *t0 the virtual time at which it started.
int build_list_on_virtual_clock(const std::string &root, T_ZUB_ARRAY_LIST *list, int64_t *t0)
{
    if (root.empty())
        return -1;
    setenv("PLAT_HOST_ROOT", root.c_str(), 1);
    plat_reinit();
    init_library();
    plat_vclock_install(0);
    *t0 = plat_clock_monotonic_ns();
    t_zub_devicelist_options opts{};
    opts.qrv_devices_only = 1;
    return ZUB_CreateDeviceList(list, &opts);
}

// The demo host runs multipath I/O, so the list build tests every array
// device as gatekeeper: the gatekeepers pass, the data devices refuse the
// buffer command (ILLEGAL REQUEST) and are marked as no gatekeepers.
void expect_only_data_devices_marked(const T_ZUB_ARRAY_LIST &list)
{
    ASSERT_EQ(get_zub_session(0)->multipath_io, 1);
    int marked = 0;
    for (int i = 0; i < list.count; ++i) {
        const auto *d = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
        if (d == nullptr || !d->is_QRV_device)
            continue;
        SCOPED_TRACE(d->dev_name);
        EXPECT_EQ(d->not_gatekeeper, kGatekeepers.count(d->dev_name) == 1 ? 0 : 1);
        marked += d->not_gatekeeper;
    }
    EXPECT_GT(marked, 0);
}

TEST(VqlHostsim, DemoHostReport)
{
    support::HostsimRun hs("zubvql-hs-");
    ASSERT_TRUE(hs.start(HOSTSIM_PATH, {DEMO_HOST})) << "hostsim did not start";
    RUN_FRESH("DISABLED_DemoHostReportBody", hs);
}

TEST(VqlHostsim, DISABLED_DemoHostReportBody)
{
    {
        T_ZUB_ARRAY_LIST list{};
        int64_t t0 = 0;
        ASSERT_EQ(build_list_on_virtual_clock(body_root(), &list, &t0), 0);
        expect_only_data_devices_marked(list);

        const std::string ping = report(&list, INQ_VQL_PING);
        EXPECT_EQ(ping, "       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n"
                        "    000187900123 Local\n"
                        "    000190102345 Local\n"
                        "\n");

        // The list form: every path of the R1 device 0x1A on zelmA and of
        // the R2 device 0x1A on zelmB, in the order of the (sorted) list.
        const std::string got = report(&list, INQ_VQL_LIST);
        size_t w = 8;
        for (int i = 0; i < list.count; ++i)
            if (list.records[i] != nullptr)
                w = std::max(w, std::strlen(static_cast<T_ZUB_DEVICE *>(list.records[i])->dev_name));
        auto heading = [&](const char *serial) {
            return std::string("\nZelmorant ID: ") + serial + "\n\n\n          Local Device View  \n" +
                   std::string(w, '-') + "------------------------------\n" + std::string(w, ' ') +
                   "  Zel         VQL   \n" + "Pdev" + std::string(w - 4, ' ') +
                   "  Dev   RDev  Typ:G   Remote SID \n" + std::string(w, '-') + "  ----  ----  -----  ------------\n";
        };
        std::string rows_a, rows_b;
        int paths_a = 0;
        for (int i = 0; i < list.count; ++i) {
            const auto *d = static_cast<const T_ZUB_DEVICE *>(list.records[i]);
            if (d == nullptr || d->zelm_dev_num != 0x1A)
                continue;
            if (std::strcmp(d->zelm_serial_, "000187900123") == 0) {
                rows_a += std::string(d->dev_name) + "  001A  001A  R1:00  000190102345\n";
                ++paths_a;
            } else if (std::strcmp(d->zelm_serial_, "000190102345") == 0) {
                rows_b += std::string(d->dev_name) + "  001A  001A  R2:00  000187900123\n";
            }
        }
        EXPECT_GE(paths_a, 2);
        EXPECT_EQ(got, heading("000187900123") + rows_a + heading("000190102345") + rows_b);

        // The raw form: both arrays read through one of their gatekeepers.
        const std::string raw = report(&list, INQ_VQL_RAW);
        const std::set<std::string> gks = {"/dev/rdsk/c2t5006048452A5B8CDd0s2", "/dev/rdsk/c2t5006048452A5B8CDd1s2"};
        const std::string a_line = "  LOCAL_ZELM:           000187900123  ucode:5874  ucode_date=2011-03-18    devices=";
        const size_t at = raw.find(a_line);
        ASSERT_NE(at, std::string::npos) << raw;
        const size_t gk = raw.find("GK=", at) + 3;
        EXPECT_EQ(gks.count(raw.substr(gk, raw.find('\n', gk) - gk)), 1u) << raw;
        EXPECT_EQ(kGatekeepers.count(raw.substr(gk, raw.find('\n', gk) - gk)), 1u) << raw;
        EXPECT_NE(raw.find("  LOCAL_ZELM:           000190102345  ucode:5773  ucode_date=2009-06-12    devices="),
                  std::string::npos)
            << raw;
        EXPECT_NE(raw.find("GK=/dev/rdsk/c6t5006048ACB2E4F10d0s2\n"), std::string::npos) << raw;
        EXPECT_NE(raw.find("          REMOTE_ZELM:  000190102345  ucode=22387  ID=00    groups=00,\n"),
                  std::string::npos)
            << raw;
        EXPECT_NE(raw.find("          REMOTE_ZELM:  000187900123  ucode=22644  ID=00    groups=00,\n"),
                  std::string::npos)
            << raw;
        EXPECT_NE(raw.find("          001A     M0 rdev-001A R1:00         \n"), std::string::npos) << raw;
        EXPECT_NE(raw.find("          001A     M0 rdev-001A R2:00         \n"), std::string::npos) << raw;

        // The XML form is well formed; one Remote_Dev per listed path.
        const std::string xml = report(&list, INQ_VQL_XML);
        char path[] = "/tmp/vqlhsXXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, xml.data(), xml.size()), static_cast<ssize_t>(xml.size()));
        close(fd);
        const std::string cmd = std::string("xmllint --noout ") + path + " && xmllint --xpath 'count(/QRV_VQL_Scan/Zelmorant/Remote_Dev)' " + path;
        std::string out;
        if (FILE *p = popen(cmd.c_str(), "r")) {
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        unlink(path);
        int rows = 0;
        for (size_t pos = 0; (pos = got.find("  001A  001A  R", pos)) != std::string::npos; ++pos)
            ++rows;
        EXPECT_EQ(out.substr(0, out.find('\n')), std::to_string(rows)) << xml;

        // Every form ran without a single sleep.
        EXPECT_EQ(plat_clock_monotonic_ns() - t0, 0);
        ZUB_DestroyDeviceList(&list, nullptr);
    }
}

// A gatekeeper whose test in the list build meets a passing condition (busy,
// unit attention, becoming ready) stays a gatekeeper: only a refusal marks.
TEST(VqlHostsim, TransientFailureOfTheGatekeeperTestMarksNothing)
{
    std::ifstream in(DEMO_HOST);
    std::string desc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char *device;
        const char *fault;
    } faults[] = {
        {"zelmA-gk0", R"({"kind": "busy", "opcode": 60, "count": 1})"},
        {"zelmA-gk1", R"({"kind": "check", "opcode": 60, "count": 1, "sense": "02/04/01"})"},
        {"zelmB-gk0", R"({"kind": "check", "opcode": 60, "count": 1, "sense": "06/29/00"})"},
    };
    for (const auto &f : faults) {
        const std::string at = std::string("{ \"name\": \"") + f.device + "\",";
        const size_t p = desc.find(at);
        ASSERT_NE(p, std::string::npos) << at;
        desc.insert(p + at.size(), std::string(" \"faults\": [") + f.fault + "],");
    }
    char path[] = "/tmp/zubvql-host-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, desc.data(), desc.size()), static_cast<ssize_t>(desc.size()));
    close(fd);
    support::HostsimRun hs("zubvql-hs-");
    const bool started = hs.start(HOSTSIM_PATH, {path});
    unlink(path);
    ASSERT_TRUE(started) << "hostsim did not serve the demo host with faults";
    RUN_FRESH("DISABLED_TransientFailureBody", hs);
}

TEST(VqlHostsim, DISABLED_TransientFailureBody)
{
    {
        T_ZUB_ARRAY_LIST list{};
        int64_t t0 = 0;
        ASSERT_EQ(build_list_on_virtual_clock(body_root(), &list, &t0), 0);
        expect_only_data_devices_marked(list);
        // zelmB has one gatekeeper, and it still serves.
        const std::string raw = report(&list, INQ_VQL_RAW);
        EXPECT_NE(raw.find("GK=/dev/rdsk/c6t5006048ACB2E4F10d0s2\n"), std::string::npos) << raw;
        EXPECT_EQ(plat_clock_monotonic_ns() - t0, 0);
        ZUB_DestroyDeviceList(&list, nullptr);
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
