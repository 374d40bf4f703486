// dmn_floor - what the daemon road's exchanges cost by themselves: per device
// a connection to a forked peer, the three request/reply round trips a device
// makes through the base daemon (handshake, raw open, device information), of
// the road's own sizes and in its own system calls (a two-part sendmsg; poll,
// then the header and each body part read; the peer polling its listener and
// connections as testdmn does), and the close. Nothing is looked up or done:
// no daemon and no client can spend less on these exchanges.
//
// With --xml the messages that travel as XML at level 1002 are also made and
// read with the library's schema engine on both sides, as the road makes
// them: the client writes the three requests and reads the handshake reply,
// the peer reads the requests and writes the handshake reply (the raw open's
// reply, a device record, stays a block of its size).
//
//   dmn_floor [--xml] [DEVICES]      (default 1024)
//
// Prints one JSON object: devices, xml, wall_s, client_cpu_s, peer_cpu_s and
// the wall time per device in microseconds (wall_us_per_device).
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_session.h"

namespace {

constexpr size_t k_header = 112;
constexpr size_t k_max_part = 4096;

// What one exchange carries after the header: the request's body and the
// reply's body parts, each either a message of the schema (key, text as a
// plain disk's connection sends it) or a block of a fixed size.
struct Part {
    int key;          // schema message, or -1 for a block
    const char *text; // the message's text; its record is what is written
    size_t size;      // a block's size
};
struct Exchange {
    Part request;
    std::vector<Part> reply;
};

// The host description, as the handshake request sends it and its reply answers.
const std::string k_host_fields = R"(<sysname>Linux</sysname>
<nodename>vm</nodename>
<release>7.3.0-fc-v793</release>
<version>#1 SMP PREEMPT_DYNAMIC Tue Jan </version>
<machine>x86_64</machine>
<nOsType>2</nOsType>
<nArchType>1</nArchType>
<nMajorVerNum>7</nMajorVerNum>
<nMinorVerNum>3</nMinorVerNum>
<nBootTime>6b3320ee</nBootTime>
<nNumProcessors>f</nNumProcessors>
<nPhysMemMB>5e23</nPhysMemMB>
)";

const std::string k_handshake_request = R"(<quintad_handshake_request>
<p_based_handshake>
<header>
<pid>2404</pid>
<thrd_id>9220</thrd_id>
<unique_id>501</unique_id>
<time>6b3378a9</time>
<username>root</username>
</header>
<info>
<host>
)" + k_host_fields + R"(</host>
<host_info_valid>1</host_info_valid>
</info>
</p_based_handshake>
</quintad_handshake_request>
)";

const std::string k_handshake_reply = "<quintad_handshake_reply>\n" + k_host_fields + "</quintad_handshake_reply>\n";

const char k_open_request[] = R"(<open_raw_dev_request>
<dev_name>/dev/rdsk/c2t0d529s2</dev_name>
<open_info>
<perform_inquiry>1</perform_inquiry>
<perform_read_capacity>1</perform_read_capacity>
<get_spoofed_inquiry_data>1</get_spoofed_inquiry_data>
</open_info>
</open_raw_dev_request>
)";

const char k_device_info[] = R"(<zubdev_info>
<device_name>/dev/rdsk/c2t0d529s2</device_name>
<client_sd>1f5</client_sd>
</zubdev_info>
)";

constexpr int k_key_device_info = 9;
constexpr int k_key_open_raw = 10;
constexpr int k_key_handshake_request = 24;
constexpr int k_key_handshake_reply = 25;

const std::vector<Exchange> k_exchanges = {
    {{k_key_handshake_request, k_handshake_request.c_str(), 0},
     {{k_key_handshake_reply, k_handshake_reply.c_str(), 0}, {-1, nullptr, 12}}}, // and the host id
    {{k_key_open_raw, k_open_request, 0}, {{-1, nullptr, 728}}},          // the device record
    {{k_key_device_info, k_device_info, 0}, {}},
};

bool g_xml = false;

// The record of each schema part, read once from its text: what is written.
struct Records {
    std::vector<std::vector<void *>> request, reply; // per exchange
} g_records;

bool load_records()
{
    for (const Exchange &x : k_exchanges) {
        void *r = nullptr;
        if (DMNZUB_parse_xmlF(static_cast<unsigned>(x.request.key), &r, x.request.text, __FILE__, __LINE__) != 0)
            return false;
        g_records.request.push_back({r});
        std::vector<void *> parts;
        for (const Part &p : x.reply) {
            void *pr = nullptr;
            if (p.key >= 0 &&
                DMNZUB_parse_xmlF(static_cast<unsigned>(p.key), &pr, p.text, __FILE__, __LINE__) != 0)
                return false;
            parts.push_back(pr);
        }
        g_records.reply.push_back(parts);
    }
    return true;
}

double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool read_full(int fd, char *buf, size_t n, int flags)
{
    while (n > 0) {
        ssize_t got = recv(fd, buf, n, flags);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLIN, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        if (got <= 0)
            return false;
        buf += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The bodies of one message: each part's bytes, a schema part written from its record.
struct Bodies {
    std::vector<std::string> parts;
};

Bodies make(const std::vector<Part> &parts, const std::vector<void *> &records)
{
    Bodies b;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part &p = parts[i];
        if (p.key < 0) {
            b.parts.emplace_back(p.size, 'x');
        } else if (!g_xml) {
            b.parts.emplace_back(p.text, std::strlen(p.text) + 1);
        } else {
            QEM_STRING s;
            qemStrInit(&s);
            (void)DMNZUB_generate_xml(static_cast<unsigned>(p.key), records[i], &s);
            const char *t = qemStrText(&s);
            b.parts.emplace_back(t, std::strlen(t) + 1);
            qemStrFree(&s);
        }
    }
    return b;
}

// Header (its first words the parts' lengths, as a message header carries
// its segments' lengths), then the parts, in one sendmsg.
bool send_message(int fd, const Bodies &b)
{
    char header[k_header] = {};
    std::vector<iovec> iov{{header, k_header}};
    size_t total = k_header;
    for (size_t i = 0; i < b.parts.size() && i < k_header / 4; ++i) {
        const uint32_t n = static_cast<uint32_t>(b.parts[i].size());
        std::memcpy(header + 4 * i, &n, 4);
        iov.push_back(iovec{const_cast<char *>(b.parts[i].data()), b.parts[i].size()});
        total += b.parts[i].size();
    }
    msghdr m{};
    m.msg_iov = iov.data();
    m.msg_iovlen = iov.size();
    return sendmsg(fd, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(total);
}

// The parts after a header already read; a schema part is read back into a record.
bool read_parts(int fd, const char *header, const std::vector<Part> &parts)
{
    static char buf[k_max_part + 1];
    for (size_t i = 0; i < parts.size(); ++i) {
        uint32_t n = 0;
        std::memcpy(&n, header + 4 * i, 4);
        if (n > k_max_part || !read_full(fd, buf, n, MSG_DONTWAIT))
            return false;
        buf[n] = '\0'; // a text read back ends inside the buffer, whatever was sent
        if (g_xml && parts[i].key >= 0) {
            void *r = nullptr;
            if (DMNZUB_parse_xmlF(static_cast<unsigned>(parts[i].key), &r, buf, __FILE__, __LINE__) != 0)
                return false;
            DMNZUB_free(&r);
        }
    }
    return true;
}

// The peer: serves connections until the parent stops it.
[[noreturn]] void serve(int listener)
{
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::vector<size_t> next; // per connection, the exchange it is at
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            _exit(1);
        if (fds[0].revents & POLLIN) {
            int c = accept(listener, nullptr, nullptr);
            if (c >= 0) {
                fds.push_back({c, POLLIN, 0});
                next.push_back(0);
            }
            continue;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            const int fd = fds[i].fd;
            size_t &at = next[i - 1];
            char header[k_header];
            if (!read_full(fd, header, k_header, 0) || at >= k_exchanges.size() ||
                !read_parts(fd, header, {k_exchanges[at].request})) {
                close(fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(i - 1));
                break;
            }
            (void)send_message(fd, make(k_exchanges[at].reply, g_records.reply[at]));
            ++at;
            break;
        }
    }
}

double cpu_s(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    long devices = 1024;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xml") == 0)
            g_xml = true;
        else
            devices = strtol(argv[i], nullptr, 10);
    }
    if (devices <= 0) {
        std::fprintf(stderr, "usage: dmn_floor [--xml] [DEVICES]\n");
        return 2;
    }
    const int init = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "dmn_floor", "bench", "today");
    if ((init != 0 && init != 1) || !load_records()) {
        std::fprintf(stderr, "dmn_floor: the messages cannot be read\n");
        return 1;
    }
    char dir[] = "/tmp/dmnfloorXXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/peer", dir);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener, 64) != 0)
        return 1;
    const pid_t peer = fork();
    if (peer == 0)
        serve(listener);
    close(listener);

    const double start = now_s();
    bool ok = true;
    for (long d = 0; d < devices && ok; ++d) {
        int c = socket(AF_UNIX, SOCK_STREAM, 0);
        ok = c >= 0 && connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        for (size_t at = 0; ok && at < k_exchanges.size(); ++at) {
            const Exchange &x = k_exchanges[at];
            ok = send_message(c, make({x.request}, g_records.request[at]));
            pollfd p{c, POLLIN | POLLPRI, 0};
            char header[k_header];
            ok = ok && poll(&p, 1, -1) == 1 && read_full(c, header, k_header, 0) && read_parts(c, header, x.reply);
        }
        if (c >= 0)
            close(c);
    }
    const double wall = now_s() - start;
    const double client = cpu_s(RUSAGE_SELF);
    kill(peer, SIGTERM);
    int status = 0;
    waitpid(peer, &status, 0);
    const double peer_cpu = cpu_s(RUSAGE_CHILDREN);
    unlink(addr.sun_path);
    rmdir(dir);
    for (auto *side : {&g_records.request, &g_records.reply})
        for (std::vector<void *> &parts : *side)
            for (void *&r : parts)
                if (r != nullptr)
                    DMNZUB_free(&r);
    if (!ok) {
        std::fprintf(stderr, "dmn_floor: an exchange failed\n");
        return 1;
    }
    std::printf("{\"devices\": %ld, \"xml\": %s, \"wall_s\": %.6f, \"client_cpu_s\": %.6f, \"peer_cpu_s\": %.6f, "
                "\"wall_us_per_device\": %.2f}\n",
                devices, g_xml ? "true" : "false", wall, client, peer_cpu, wall * 1e6 / static_cast<double>(devices));
    return 0;
}
