// zubtv_netns_test.cpp - the local service processor's fixed address
// (localhost:4220==TARVIK) in a network namespace of the test's own:
// tarviksim on port 4220, the device layer's open and close through the
// library, and the same through the inquiry tool.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "child.h"
#include "own_namespace.h"
#include "tv_sim.h"

namespace {

using namespace tvtest;

// The same address goes to ZUB_open_device and to the inquiry tool, so both reach the one
// simulator; its port must match the --port argument given to tarviksim below.
constexpr const char *kLocalSp = "localhost:4220==TARVIK";

// Adds IFF_UP to "lo" in the caller's network namespace. A new network namespace starts with its
// loopback down, so nothing can connect to localhost there until this has run. Returns false if
// the socket or either ioctl fails.
bool loopback_up()
{
    const int sd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sd < 0)
        return false;
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    // The current flags are read first so that IFF_UP is added to them instead of replacing them.
    // If the read fails, the && below skips the write.
    bool ok = ::ioctl(sd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(sd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(sd);
    return ok;
}

// Reads the whole log again at each call, so lines written after a call are seen by calling it
// once more, as the test does after running the tool.
std::vector<std::string> log_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(inqsupport::read_file(path));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t count_with(const std::vector<std::string> &lines, const std::string &text)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// The remove messages received (request word 2), by client id.
std::vector<uint32_t> removes(const std::vector<std::string> &lines)
{
    std::vector<uint32_t> ids;
    for (const std::string &l : lines) {
        const size_t at = l.find(" hex=");
        // Lines that don't begin with "rx " or carry no hex dump are passed over; the 5 below is
        // the length of " hex=".
        if (l.rfind("rx ", 0) != 0 || at == std::string::npos)
            continue;
        const std::vector<uint8_t> m = unhex(l.substr(at + 5));
        // The client id is the word at byte 124, so a message needs 128 bytes before it may be
        // read.
        if (m.size() >= 128 && be32(m, 0) == 2)
            ids.push_back(be32(m, 124));
    }
    return ids;
}

#ifdef INQUIRY_PATH
// Runs the tool in a forked child with stdout and stderr sent to one temporary file, then copies
// that file to *out. Returns the exit status, or 1000 plus the signal number if a signal ended it
// (signal 11 gives 1011). On -1, from a failed fork or wait, *out is left as it was.
int run_tool(const std::string &root, const std::vector<std::string> &args, std::string *out)
{
    inqsupport::TempDir dir("tvnetns-out");
    const std::string file = dir.path() + "/out.txt";
    // Empties the stdio buffers before the fork, so the child doesn't start with a copy of output
    // still pending in the parent.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE *f = std::fopen(file.c_str(), "w");
        // Status 120 means the output file could not be opened and 121 that execv returned, which
        // tells both apart from the expected 0.
        if (f == nullptr)
            ::_exit(120);
        ::dup2(::fileno(f), 1);
        ::dup2(::fileno(f), 2);
        ::setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        std::vector<std::string> strings{INQUIRY_PATH};
        strings.insert(strings.end(), args.begin(), args.end());
        // These pointers lead into the elements of strings, so that vector must be complete before
        // the loop and unchanged until execv.
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        ::execv(INQUIRY_PATH, argv.data());
        ::_exit(121);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    *out = inqsupport::read_file(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}
#endif

TEST(TvLocalServiceProcessor, OpenAndCloseOnPort4220)
{
    inqsupport::TempDir dir("tvnetns");
    const std::string host = dir.path() + "/host.json";
    const std::string log = dir.path() + "/tv.log";
    const std::string root = dir.path() + "/root";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    std::ofstream(host) << host_json(R"({"site_serial": "187900456", "product": "Tarvik 6", "rev_ucode": "5977",
                                        "rev_protocol": "600"})");
    // A process that enters a new network namespace stays in it, so this work runs in a child and
    // the test process keeps its own network. The lambda's return value comes back as rc.
    const int rc = inqsupport::in_child([&] {
        const int ns = inqsupport::enter_or_exit_status(CLONE_NEWNET);
        if (ns != 0)
            return ns;
        if (!loopback_up()) {
            ADD_FAILURE() << "loopback not brought up: " << std::strerror(errno);
            return 1;
        }
        inqsupport::init_library();
        // Started after the namespace is entered and its loopback is up, so the simulator inherits
        // both, and port 4220 can't clash with a listener outside.
        const pid_t sim = support::start_until_ready(
            TARVIKSIM_PATH, {"--host", host, "--array", "A", "--port", "4220", "--log", log},
            "tarviksim: ready pid=");
        if (sim <= 0) {
            ADD_FAILURE() << "tarviksim did not start on 4220";
            return 1;
        }
        DevicePtr dev = sp_device(0);
        // The fixed address replaces the name sp_device set, and the connection type is cleared so
        // that the value checked after the open must come from the open itself.
        std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", kLocalSp);
        dev->connection_type = 0;
        EXPECT_EQ(ZUB_open_device(dev.get(), nullptr), 0);
        EXPECT_EQ(dev->connection_type, ZUB_CONN_SP_SOCKET);
        // Kept now because the close sets sp_client_id to 0, while the log checks below still need
        // the id.
        const uint32_t id = static_cast<uint32_t>(dev->sp_client_id);
        EXPECT_NE(id, 0u);
        // The nine digits served are padded on the left with three zeros to twelve; the level
        // texts "5977" and "600" are read as hexadecimal.
        EXPECT_STREQ(dev->zelm_serial_, "000187900456");
        EXPECT_EQ(dev->zelm_model, 0x600);
        EXPECT_EQ(dev->ucode_level, 0x5977);
        EXPECT_EQ(dev->sp_protocol_version, 0x600);
        // A lock held at close is released before the session ends.
        dev->resource_lock_held = 1;
        EXPECT_EQ(ZUB_close_device(dev.get(), nullptr), 0);
        EXPECT_EQ(dev->sp_client_id, 0);
        std::vector<std::string> lines = log_lines(log);
        EXPECT_EQ(count_with(lines, "session "), 1u);
        EXPECT_EQ(count_with(lines, "service 30: release 0 by " + std::to_string(id)), 1u);
        EXPECT_EQ(removes(lines), std::vector<uint32_t>{id});

#ifdef INQUIRY_PATH
        // The tool opens and closes the same device: a second session, made and removed.
        std::string out;
        EXPECT_EQ(run_tool(root, {"-dev", kLocalSp}, &out), 0) << out;
        lines = log_lines(log);
        EXPECT_EQ(count_with(lines, "session "), 2u) << out;
        const std::vector<uint32_t> gone = removes(lines);
        EXPECT_EQ(gone.size(), 2u) << out;
        // EXPECT_EQ above doesn't stop the test, so the size is tested again before gone[1] is
        // read.
        EXPECT_TRUE(gone.size() == 2 && gone[1] != id);
        EXPECT_EQ(count_with(lines, "check: unknown client"), 0u);
#endif
        ::kill(sim, SIGTERM);
        ::waitpid(sim, nullptr, 0);
        // Failures recorded in the child don't reach the parent's test result, so they are passed
        // on as exit status 1.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (rc == inqsupport::kNsUnavailableExit)
        GTEST_SKIP() << inqsupport::probe_private_namespaces(CLONE_NEWNET);
    EXPECT_EQ(rc, 0);
}

} // namespace
