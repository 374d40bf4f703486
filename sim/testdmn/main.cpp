// testdmn - a test daemon on the runtime's own IPC: it advertises itself,
// listens under its name in the IPC directory and answers daemon control
// (application 10000) and, as quintwatchd, the watchdog (10001).
//
//   testdmn --root DIR --name NAME [--script FILE] [--log FILE] [--log-level quiet|all]
//           [--host FILE] [HOST.json]
//   testdmn start -name NAME            (the argument vector of a daemon start;
//                                        root from PLAT_HOST_ROOT, host
//                                        description from TESTDMN_HOST)
//
// Once advertised and listening it prints "testdmn: ready pid=<pid>
// name=<name>". On SIGTERM, or after answering control function 1 or 2 with 0, it
// un-advertises, removes its socket and exits 0.
//
// Authentication (function 7) trusts the socket, never the message: the
// peer's uid comes from SO_PEERCRED, only uid 0 may claim another user, and
// the claimed user must be granted by daemon_users.
//
// The log (default <var root>/testdmn.<name>.log) is written only at the
// level "all" (--log-level all, or TESTDMN_LOG_LEVEL=all in the environment
// of a daemon start): the argument vector, the environment and every
// message (ids, sequence, user words, segment lengths, flags, peer uid) and
// what was done with it. The default level "quiet" writes nothing, so that
// the daemon costs little more than the library calls it makes.
//
// With --host it loads that host description with hostsim's loader and
// attaches each device's model at its host paths in this process, so the
// devices it opens answer as hostsim's nodes do without a hostsim serving
// the root. Without it the devices are those the root's nodes serve.
//
// As a base daemon it answers applications 42 and 43: the handshake at
// level 1002 (XML) and at level 1000 (binary), with the host description and
// a 12-byte host id; other function ids answer -562 unless scripted. A
// client whose handshake names the earlier library level (version word
// 0x0603030E) gets that level's forms on its connection: binary request and
// reply images for array commands, client requests and configuration
// queries, and device heads of 281 bytes (earlier.cpp).
//
// The script (default <var root>/testdmn.<name>.script; re-read when it
// changes) has lines "APPL FUNC [reply=CODE] [u1=WORD] [u2=WORD] [raw=N]
// [extsize=N] [seq=N] [flags=X] [seglen=I:N] [segs=N] [first=N] [repeat=N]
// [delay=MS] [drop=before|after]": the reply code, the reply's user words, the
// bytes of raw data in the reply (of a handshake: of its host id), the buffer
// size an array command reports back, an offset to the reply's sequence
// number, the reply's flags, a reply segment cut or padded to N bytes, the
// reply cut to its first N segments, a rule that holds
// for the first N messages only, how many replies, a pause before replying,
// or a dropped connection before or after reading the message.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "earlier.h"
#include "host_desc.h"
#include "services.h"
#include "plat/plat_root.h"
#include "plat/plat_uscsi.h"
#include "qem/qem_daemon.h"
#include "qem/qem_file.h"
#include "qem/qem_mem.h"
#include "qem/qem_ipc.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_device.h"
#include "zub/zub_devlist.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_scsi.h"
#include "zub/zub_session.h"
#include "zub/zub_syscall.h"

extern char **environ;

namespace {

int g_stop_pipe[2] = {-1, -1};

// The loaded description: its models live as long as the process.
hostsim::HostDesc g_host;

void on_signal(int)
{
    const char b = 1;
    ssize_t n = write(g_stop_pipe[1], &b, 1);
    (void)n;
}

struct Rule {
    int reply = 0;
    bool has_reply = false;
    int repeat = 1;
    int delay_ms = 0;
    int user1 = 0;
    bool has_user1 = false;
    int user2 = 0;
    bool has_user2 = false;
    int raw = -1;      // bytes of raw data in a reply (-1: the function's default)
    long extsize = -1; // ext_data_buffer_size this daemon reports back
    int seq_offset = 0;             // added to the reply's sequence number
    long flags = -1;                // the reply's flags (-1: a plain reply)
    std::map<int, int> seg_lengths; // reply segment -> length it is cut or padded to
    int segs = -1;                  // segments the reply keeps (-1: all)
    int first = -1;    // -1: every message
    int seen = 0;
    std::string drop; // "", "before", "after"
};

class Daemon {
public:
    std::string name, log_path, script_path, host;
    uint64_t advert = 0;
    QEM_IPC_CONN *listener = nullptr;
    bool stop = false;
    bool logging = false; // level "all"

    void log(const std::string &line)
    {
        if (!logging)
            return;
        int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        std::string l = line + "\n";
        ssize_t n = ::write(fd, l.data(), l.size());
        (void)n;
        ::close(fd);
    }

    // Takes the script as it is now: read again when it has changed, no
    // rules when it is gone. Once per message.
    void refresh_script()
    {
        struct stat st;
        if (script_path.empty() || ::stat(script_path.c_str(), &st) != 0) {
            rules_.clear();
            drop_before_ = false;
            return;
        }
        if (st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec || st.st_size != size_) {
            mtime_ = st.st_mtim;
            size_ = st.st_size;
            load_script();
        }
    }

    // The rule for a message now read: a rule limited to its first N
    // messages counts this one and lapses after them, giving way to the
    // next line for the same function.
    Rule take_rule(int appl, int func)
    {
        Rule *r = active(appl, func);
        if (r == nullptr)
            return Rule();
        if (r->first >= 0)
            ++r->seen;
        return *r;
    }

    int run();
    testdmn::Services services;

private:
    const QEM_IPC_CONN *current_ = nullptr; // the connection being answered
    std::map<std::pair<int, int>, std::vector<Rule>> rules_;

    Rule *active(int appl, int func)
    {
        auto it = rules_.find({appl, func});
        if (it == rules_.end())
            return nullptr;
        for (Rule &r : it->second)
            if (r.first < 0 || r.seen < r.first)
                return &r;
        return nullptr;
    }
    struct timespec mtime_ = {};
    off_t size_ = -1;
    bool drop_before_ = false; // some rule drops a connection before reading

    void load_script()
    {
        rules_.clear();
        drop_before_ = false;
        std::ifstream in(script_path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ws(line);
            int appl = 0, func = 0;
            if (line.empty() || line[0] == '#' || !(ws >> appl >> func))
                continue;
            Rule r;
            std::string w;
            while (ws >> w) {
                size_t eq = w.find('=');
                std::string k = w.substr(0, eq), v = eq == std::string::npos ? "" : w.substr(eq + 1);
                if (k == "reply") {
                    r.reply = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                    r.has_reply = true;
                } else if (k == "u1") {
                    r.user1 = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                    r.has_user1 = true;
                } else if (k == "u2") {
                    r.user2 = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                    r.has_user2 = true;
                } else if (k == "raw") {
                    r.raw = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                } else if (k == "seq") {
                    r.seq_offset = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                } else if (k == "flags") {
                    r.flags = std::strtol(v.c_str(), nullptr, 0);
                } else if (k == "seglen") {
                    const size_t colon = v.find(':');
                    if (colon != std::string::npos)
                        r.seg_lengths[std::atoi(v.substr(0, colon).c_str())] = std::atoi(v.substr(colon + 1).c_str());
                } else if (k == "segs") {
                    r.segs = std::atoi(v.c_str());
                } else if (k == "extsize") {
                    r.extsize = std::strtol(v.c_str(), nullptr, 0);
                } else if (k == "first") {
                    r.first = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
                } else if (k == "repeat") {
                    r.repeat = std::atoi(v.c_str());
                } else if (k == "delay") {
                    r.delay_ms = std::atoi(v.c_str());
                } else if (k == "drop") {
                    r.drop = v;
                }
            }
            if (r.drop == "before")
                drop_before_ = true;
            rules_[{appl, func}].push_back(r);
        }
    }

    // Waits until fd is readable or a stop was asked for; false on stop.
    bool wait_readable(int fd)
    {
        struct pollfd pf[2] = {{fd, POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}};
        for (;;) {
            int n = ::poll(pf, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (pf[1].revents & POLLIN))
                return false;
            if (pf[0].revents)
                return true;
        }
    }

    int peer_uid(const QEM_IPC_CONN *c)
    {
        if (!(c->flags & QEM_IPC_CONN_UDS))
            return -1; // a TCP peer has no identity: unprivileged
        struct ucred cred;
        socklen_t len = sizeof cred;
        if (::getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
            return -1;
        return static_cast<int>(cred.uid);
    }

    int authenticate(const QEM_IPC_MSG &m, int uid)
    {
        if (m.numSegs < 1 || m.segs[0].nRecvLen < 1)
            return QEM_IPC_R_UNINTERPRETABLE;
        std::string user(static_cast<const char *>(m.segs[0].pData),
                         static_cast<size_t>(m.segs[0].nRecvLen));
        if (user.back() != '\0')
            return QEM_IPC_R_UNINTERPRETABLE;
        user.pop_back();
        if (uid < 0) {
            log("auth refused: peer without identity claims " + user);
            return QEM_IPC_R_NOT_PERMITTED;
        }
        if (uid != 0) {
            struct passwd *pw = ::getpwuid(static_cast<uid_t>(uid));
            if (pw == nullptr || user != pw->pw_name) {
                log("auth refused: uid " + std::to_string(uid) + " claims " + user);
                return QEM_IPC_R_NOT_PERMITTED;
            }
        }
        if (qemDaemonCheckUserAuth(name.c_str(), user.c_str(), 0, nullptr, nullptr) != 0) {
            log("auth refused: " + user + " not in daemon_users");
            return QEM_IPC_R_NOT_PERMITTED;
        }
        log("auth granted: " + user);
        return 0;
    }

    static std::string hex(const void *p, size_t n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        const auto *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) {
            out += digits[b[i] >> 4];
            out += digits[b[i] & 15];
        }
        return out;
    }

    struct BaseReply {
        std::vector<std::string> segs;
        int user1 = 0;
        int user2 = 0;
    };

    static std::string pattern(size_t n)
    {
        std::string out(n, '\0');
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<char>((i * 7 + 1) & 0xff);
        return out;
    }

    static std::string seg_text(const QEM_IPC_SEG &g)
    {
        const char *p = static_cast<const char *>(g.pData);
        return p == nullptr || g.nRecvLen <= 0 ? std::string()
                                               : std::string(p, strnlen(p, static_cast<size_t>(g.nRecvLen)));
    }

    // Parses an XML segment as message key; false when it does not read.
    static bool parse_seg(const QEM_IPC_SEG &g, unsigned key, void **rec)
    {
        const std::string text = seg_text(g);
        *rec = nullptr;
        if (DMNZUB_parse_xmlF(key, rec, text.c_str(), __FILE__, __LINE__) != 0) {
            if (*rec != nullptr)
                DMNZUB_free(rec);
            return false;
        }
        return true;
    }

    // Functions 12, 13, 24: the request, parameter and reply blocks; the
    // answer is the reply block with raw record data when asked for.
    int array_command(const QEM_IPC_MSG &m, const Rule &r, BaseReply &out)
    {
        if (m.numSegs < 3)
            return -560;
        void *gk = nullptr, *parms = nullptr, *results = nullptr;
        const bool ok = parse_seg(m.segs[0], 4, &gk) && parse_seg(m.segs[1], 55, &parms) &&
                        parse_seg(m.segs[2], 56, &results);
        int rc = -580;
        if (ok) {
            const auto *g = static_cast<const gatekeeper_use_open_gk_request *>(gk);
            const auto *p = static_cast<const zub_syscall_parms *>(parms);
            auto *res = static_cast<zub_syscall_results *>(results);
            char line[256];
            std::snprintf(line, sizeof line, "syscall func=%d gk_type=%d dev=%s id=0x%x verbose=%u ext_size=%u extra=%d",
                          m.funcId, g->gk_type, g->dev_name ? g->dev_name : "", p->syscall_id, p->verbose,
                          res->ext_data_buffer_size, m.numSegs > 3 ? m.segs[3].nRecvLen : 0);
            log(line);
            std::string raw_data;
            T_ZUB_DEVICE *d = nullptr;
            for (auto &kv : devices_)
                if (static_cast<uint32_t>(kv.first) == g->client_sd ||
                    (g->dev_name != nullptr && std::strcmp(g->dev_name, kv.second->dev_name) == 0))
                    d = kv.second;
            if (r.raw < 0 && d != nullptr) {
                // Run the command here, through the library's own engine.
                auto *pp = static_cast<zub_syscall_parms *>(parms);
                std::string extra;
                if (m.numSegs > 3 && m.segs[3].nRecvLen > 0)
                    extra.assign(static_cast<const char *>(m.segs[3].pData), static_cast<size_t>(m.segs[3].nRecvLen));
                pp->extra_parms_p = extra.empty() ? nullptr : reinterpret_cast<unsigned char *>(&extra[0]);
                pp->extra_parms_length = static_cast<uint32_t>(extra.size());
                std::string ext;
                const bool use_ext = pp->use_ext_data_buff_f != 0;
                if (use_ext) {
                    ext.assign(std::min<uint32_t>(res->ext_data_buffer_size, 64u << 20), '\0');
                    res->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
                    res->ext_data_buffer = ext.empty() ? nullptr : reinterpret_cast<unsigned char *>(&ext[0]);
                }
                if (m.funcId == 13)
                    rc = zelmSysCall(d, nullptr, pp, res, 0);
                else if (m.funcId == 12)
                    rc = zelmComplexSysCall(d, nullptr, pp, res, 0);
                else
                    rc = syscall_9200_tm(d, pp, res, 0);
                if (use_ext)
                    raw_data = ext.substr(0, std::min<size_t>(res->ext_data_length, ext.size()));
                else
                    raw_data.assign(reinterpret_cast<const char *>(res->data), sizeof res->data);
                out.user2 = pp->sys_f6_sub_format;
                pp->extra_parms_p = nullptr;
                log("syscall result " + std::to_string(rc));
            } else {
                const int raw = r.raw < 0 ? 0 : r.raw;
                res->format = 6;
                res->data_length = static_cast<uint16_t>(raw > 0xffff ? 0xffff : raw);
                res->number_of_records = 1;
                res->ext_data_length = static_cast<uint32_t>(raw);
                raw_data = pattern(static_cast<size_t>(raw));
                rc = 0;
            }
            if (r.extsize >= 0)
                res->ext_data_buffer_size = static_cast<uint32_t>(r.extsize);
            res->ext_data_buffer = nullptr;
            QEM_STRING s;
            qemStrInit(&s);
            if (DMNZUB_generate_xml(56, res, &s) == 0) {
                out.segs.emplace_back(qemStrText(&s), std::strlen(qemStrText(&s)) + 1);
                if (!raw_data.empty()) {
                    out.segs.push_back(raw_data);
                    out.user1 = 1;
                }
            } else {
                rc = -580;
            }
            qemStrFree(&s);
        }
        for (void *rec : {gk, parms, results})
            if (rec != nullptr)
                DMNZUB_free(&rec);
        return rc;
    }

    // Functions 12, 13, 24 of an earlier client: the request and reply
    // images; the answer is the reply image and the data as their own
    // segment, at most the earlier data area unless an external buffer takes it.
    int earlier_array_command(const QEM_IPC_MSG &m, const Rule &r, BaseReply &out)
    {
        if (m.numSegs < 3)
            return -560;
        void *gk = nullptr;
        if (!parse_seg(m.segs[0], 4, &gk))
            return -580;
        const auto *g = static_cast<const gatekeeper_use_open_gk_request *>(gk);
        testdmn::earlier::Request rq;
        auto res = std::make_unique<zub_syscall_results>();
        std::memset(res.get(), 0, sizeof *res);
        std::string why;
        if (!testdmn::earlier::read_request(m.segs[1], &rq, &why) ||
            !testdmn::earlier::read_results(m.segs[2], res.get())) {
            if (why.empty())
                why = "reply image of " + std::to_string(m.segs[2].nRecvLen) + " bytes";
            log("earlier syscall refused: " + why);
            DMNZUB_free(&gk);
            return -580;
        }
        char line[160];
        std::snprintf(line, sizeof line, "earlier syscall func=%d segs=%d dev=%s image=%d ext_size=%u sub_header2=%x ",
                      m.funcId, m.numSegs, g->dev_name ? g->dev_name : "", m.segs[1].nRecvLen,
                      res->ext_data_buffer_size, res->sub_header2);
        log(line + testdmn::earlier::describe(rq.p));
        T_ZUB_DEVICE *d = nullptr;
        for (auto &kv : devices_)
            if (static_cast<uint32_t>(kv.first) == g->client_sd ||
                (g->dev_name != nullptr && std::strcmp(g->dev_name, kv.second->dev_name) == 0))
                d = kv.second;
        std::string raw_data;
        int rc = 0;
        const bool use_ext = rq.p.use_ext_data_buff_f != 0;
        if (r.raw < 0 && d != nullptr) {
            zub_syscall_parms &pp = rq.p;
            pp.extra_parms_p = rq.extra.empty() ? nullptr : reinterpret_cast<unsigned char *>(&rq.extra[0]);
            pp.vql_hop_list_p = rq.hops.empty() ? nullptr : reinterpret_cast<unsigned char *>(&rq.hops[0]);
            std::string ext;
            if (use_ext) {
                ext.assign(std::min<uint32_t>(res->ext_data_buffer_size, 64u << 20), '\0');
                res->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
                res->ext_data_buffer = ext.empty() ? nullptr : reinterpret_cast<unsigned char *>(&ext[0]);
            }
            if (m.funcId == 13)
                rc = zelmSysCall(d, nullptr, &pp, res.get(), 0);
            else if (m.funcId == 12)
                rc = zelmComplexSysCall(d, nullptr, &pp, res.get(), 0);
            else
                rc = syscall_9200_tm(d, &pp, res.get(), 0);
            if (use_ext)
                raw_data = ext.substr(0, std::min<size_t>(res->ext_data_length, ext.size()));
            else
                raw_data.assign(reinterpret_cast<const char *>(res->data), testdmn::earlier::kDataArea);
            log("syscall result " + std::to_string(rc));
        } else {
            const int raw = r.raw < 0 ? 0 : r.raw;
            res->format = 6;
            res->data_length = static_cast<uint16_t>(raw > 0xffff ? 0xffff : raw);
            res->number_of_records = 1;
            res->ext_data_length = static_cast<uint32_t>(raw);
            res->sub_header1 = 0x51;
            res->iterations = 2;
            raw_data = pattern(static_cast<size_t>(raw));
        }
        if (r.extsize >= 0)
            res->ext_data_buffer_size = static_cast<uint32_t>(r.extsize);
        out.segs.push_back(testdmn::earlier::results_image(*res));
        if (!raw_data.empty()) {
            out.segs.push_back(raw_data);
            out.user1 = 1;
        }
        DMNZUB_free(&gk);
        return rc;
    }

    // Function 15: the socket exchange; the reply has the expected length.
    int socket_exchange(const QEM_IPC_MSG &m, const Rule &r, BaseReply &out)
    {
        if (m.numSegs < 2)
            return -560;
        void *gk = nullptr;
        if (!parse_seg(m.segs[0], 4, &gk))
            return -580;
        DMNZUB_free(&gk);
        log("socket func=" + std::to_string(m.user2) + " expect=" + std::to_string(m.user1) +
            " sent=" + std::to_string(m.segs[1].nRecvLen));
        out.segs.push_back(pattern(static_cast<size_t>(r.raw >= 0 ? r.raw : (m.user1 > 0 ? m.user1 : 0))));
        out.user1 = 42; // the daemon's socket descriptor
        return 0;
    }

    // The host this daemon reports: the emulated root's description.
    static void host_segments(bool xml, const Rule &r, BaseReply &out)
    {
        QEM_UNAME u;
        std::memset(&u, 0, sizeof u);
        qemUname(&u);
        if (xml) {
            QEM_STRING s;
            qemStrInit(&s);
            if (DMNZUB_generate_xml(25, &u, &s) == 0)
                out.segs.emplace_back(qemStrText(&s), std::strlen(qemStrText(&s)) + 1);
            qemStrFree(&s);
        } else {
            out.segs.emplace_back(reinterpret_cast<const char *>(&u), sizeof u);
        }
        out.segs.emplace_back("TESTDMNHOST1", r.raw >= 0 && r.raw < 12 ? static_cast<size_t>(r.raw) : 12);
    }

    // Connections whose handshake named the earlier library level.
    std::set<const QEM_IPC_CONN *> earlier_;
    int next_earlier_client_ = 1;
    bool is_earlier() const { return earlier_.count(current_) != 0; }
    void mark_level(const QEM_IPC_MSG &m)
    {
        if (m.user1 == testdmn::earlier::kClientVersion) {
            earlier_.insert(current_);
            log("handshake earlier level head=" + std::to_string(m.user2));
        } else {
            earlier_.erase(current_);
        }
    }

    // Devices this daemon opened for its clients, by their descriptor.
    std::map<int, T_ZUB_DEVICE *> devices_;
    int next_sd_ = 1;

    // What this daemon has gathered of each device for each client process
    // (by the pid of its handshakes): the record of its last open or list
    // build, closed. An open that skips the inquiry or the capacity starts
    // from it, so that the record handed back keeps the inquiry data,
    // capacity and vendor records that client had: the client takes the
    // returned record whole. A process that has gone is forgotten.
    std::map<std::pair<long, std::string>, T_ZUB_DEVICE *> known_;
    std::map<const QEM_IPC_CONN *, long> client_pid_;

    long client_pid() const
    {
        const auto it = client_pid_.find(current_);
        return it == client_pid_.end() ? 0 : it->second;
    }

    std::set<long> pids_; // the client processes known_ may hold records of

    // A handshake of a process not seen before forgets the processes that have gone.
    void handshake_from(long pid)
    {
        client_pid_[current_] = pid;
        if (!pids_.insert(pid).second)
            return;
        for (auto p = pids_.begin(); p != pids_.end();) {
            if (*p == pid || *p <= 0 || ::kill(static_cast<pid_t>(*p), 0) == 0 || errno != ESRCH) {
                ++p;
                continue;
            }
            auto it = known_.lower_bound({*p, std::string()});
            while (it != known_.end() && it->first.first == *p) {
                ZUB_free_device(it->second);
                it = known_.erase(it);
            }
            p = pids_.erase(p);
        }
    }

    static T_ZUB_DEVICE *closed_copy(const T_ZUB_DEVICE *from)
    {
        auto *d = static_cast<T_ZUB_DEVICE *>(
            qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (d == nullptr)
            return nullptr;
        if (DMNZUB_zubdevcpy(d, from) != 0) {
            qemFreeF(d, __FILE__, __LINE__);
            return nullptr;
        }
        d->fid = -1;
        d->isOpen = 0;
        d->client_sd = 0;
        d->daemon_kind = 0;
        d->dmn_conn = nullptr;
        d->broker_context = 0;
        return d;
    }

    void remember(const T_ZUB_DEVICE *d)
    {
        if (d == nullptr || d->inquiry_status != 1)
            return;
        T_ZUB_DEVICE *copy = closed_copy(d);
        if (copy == nullptr)
            return;
        T_ZUB_DEVICE *&slot = known_[{client_pid(), d->dev_name}];
        if (slot != nullptr)
            ZUB_free_device(slot);
        slot = copy;
    }

public:
    ~Daemon()
    {
        for (auto &kv : known_)
            ZUB_free_device(kv.second);
        for (auto &kv : devices_)
            free_record(kv.second);
    }

private:

    static void free_record(T_ZUB_DEVICE *d)
    {
        if (d == nullptr)
            return;
        t_zub_open_options o{};
        ZUB_close_device(d, &o);
        ZUB_free_device(d);
    }

    T_ZUB_DEVICE *device_by_name(const std::string &name)
    {
        for (auto &kv : devices_)
            if (name == kv.second->dev_name)
                return kv.second;
        return nullptr;
    }

    // The record as a one-device stream.
    bool stream_segment(T_ZUB_DEVICE *d, BaseReply &out)
    {
        if (is_earlier()) {
            std::string s;
            if (!testdmn::earlier::device_stream(1, &d, &s))
                return false;
            out.segs.push_back(s);
            return true;
        }
        void *buf = nullptr;
        int len = 0;
        if (DMNZUB_marshall_zub_devices(1, 1, &d, &buf, &len) != 0)
            return false;
        out.segs.emplace_back(static_cast<const char *>(buf), static_cast<size_t>(len));
        qemFreeF(buf, __FILE__, __LINE__);
        return true;
    }

    // Function 1: open the device here, through the library's own device layer.
    int open_raw(const QEM_IPC_MSG &m, BaseReply &out)
    {
        void *rec = nullptr;
        if (m.numSegs < 1 || !parse_seg(m.segs[0], 10, &rec))
            return -580;
        const auto *r = static_cast<const open_raw_dev_request *>(rec);
        const std::string name = r->dev_name != nullptr ? r->dev_name : "";
        // The daemon gathers what it can; the vendor records travel with the device.
        t_zub_open_options o{};
        o.get_extdata = 1;
        if (r->open_info != nullptr) {
            o.skip_inquiry = static_cast<unsigned char>(r->open_info->skip_inquiry);
            o.skip_readcap = static_cast<unsigned char>(r->open_info->skip_readcap);
        }
        DMNZUB_free(&rec);
        log("open " + name);
        if (name.empty() || name.size() >= ZUB_DEV_NAME_LEN) {
            out.user1 = 2;
            return 0;
        }
        const auto seen = known_.find({client_pid(), name});
        T_ZUB_DEVICE *d = nullptr;
        if ((o.skip_inquiry || o.skip_readcap) && seen != known_.end())
            d = closed_copy(seen->second);
        else
            d = static_cast<T_ZUB_DEVICE *>(
                qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (d == nullptr)
            return -101;
        std::memcpy(d->dev_name, name.data(), name.size());
        if (ZUB_open_device(d, &o) < 0 || d->isOpen != 1) {
            ZUB_free_device(d);
            out.user1 = 2;
            return 0;
        }
        remember(d);
        d->client_sd = next_sd_++;
        devices_[d->client_sd] = d;
        return stream_segment(d, out) ? 0 : -101;
    }

    // Function 2: build the device list here; the options are never logged
    // (they carry credentials).
    int create_list(const QEM_IPC_MSG &m, BaseReply &out)
    {
        void *rec = nullptr;
        if (m.numSegs < 1 || !parse_seg(m.segs[0], 11, &rec))
            return -580;
        t_zub_devicelist_options o;
        std::memcpy(&o, rec, sizeof o);
        DMNZUB_free(&rec);
        log("create list query_only=" + std::to_string(o.query_only) + " sent=" + std::to_string(m.user1) +
            " stream=" + std::to_string(m.numSegs > 1 ? m.segs[1].nRecvLen : 0));
        T_ZUB_ARRAY_LIST list{};
        int rc = ZUB_CreateDeviceList(&list, &o);
        if (rc < 0)
            return rc;
        for (int i = 0; i < list.count; ++i)
            remember(static_cast<const T_ZUB_DEVICE *>(list.records[i]));
        void *buf = nullptr;
        int len = 0;
        if (is_earlier()) {
            std::string s;
            if (testdmn::earlier::device_stream(list.count, reinterpret_cast<T_ZUB_DEVICE **>(list.records), &s)) {
                out.segs.push_back(s);
                out.user1 = list.count;
            } else {
                rc = -101;
            }
            ZUB_DestroyDeviceList(&list, &o);
            qemMemClear(&o, sizeof o);
            return rc;
        }
        rc = DMNZUB_marshall_zub_devices(list.count, 1, reinterpret_cast<T_ZUB_DEVICE **>(list.records), &buf, &len);
        if (rc == 0) {
            out.segs.emplace_back(static_cast<const char *>(buf), static_cast<size_t>(len));
            out.user1 = list.count;
            qemFreeF(buf, __FILE__, __LINE__);
        }
        ZUB_DestroyDeviceList(&list, &o);
        qemMemClear(&o, sizeof o);
        return rc;
    }

    // Function 42: inquire a device again as the options ask.
    int inquire(const QEM_IPC_MSG &m, BaseReply &out)
    {
        if (m.numSegs < 2)
            return -560;
        const std::string name = seg_text(m.segs[0]);
        void *rec = nullptr;
        if (!parse_seg(m.segs[1], 45, &rec))
            return -580;
        t_zub_open_options o;
        std::memcpy(&o, rec, sizeof o);
        DMNZUB_free(&rec);
        log("inquire " + name);
        T_ZUB_DEVICE *d = device_by_name(name);
        if (d == nullptr)
            return -561;
        ZUB_open_device(d, &o);
        return stream_segment(d, out) ? 0 : -101;
    }

    T_ZUB_DEVICE *device_of(const QEM_IPC_SEG &info)
    {
        if (info.nRecvLen != static_cast<int32_t>(sizeof(zubdev_info)))
            return nullptr;
        int64_t sd = 0;
        std::memcpy(&sd, info.pData, 8);
        auto it = devices_.find(static_cast<int>(sd));
        return it == devices_.end() ? nullptr : it->second;
    }

    // Functions 3 and 14: one CDB on a device opened here.
    int scsi(const QEM_IPC_MSG &m, const Rule &r, BaseReply &out)
    {
        const bool data = m.funcId == 3;
        const int need = data ? 4 : 3;
        if (m.numSegs < need)
            return -560;
        const QEM_IPC_SEG &io_seg = m.segs[1];
        const QEM_IPC_SEG &err_seg = m.segs[data ? 3 : 2];
        if (io_seg.nRecvLen != static_cast<int32_t>(sizeof(T_ZUB_IO_DATA_IN)) ||
            err_seg.nRecvLen != static_cast<int32_t>(sizeof(T_CDB_ERROR)))
            return -580;
        T_ZUB_DEVICE *d = device_of(m.segs[0]);
        if (d == nullptr)
            return -561;
        T_ZUB_IO_DATA_IN io;
        std::memcpy(&io, io_seg.pData, sizeof io);
        T_CDB_ERROR err;
        std::memcpy(&err, err_seg.pData, sizeof err);
        std::string buf(io.xfer_len, '\0');
        if (data && io.direction == ZUB_DIR_TO_DEVICE)
            std::memcpy(&buf[0], m.segs[2].pData, std::min<size_t>(buf.size(), static_cast<size_t>(m.segs[2].nRecvLen)));
        char line[160];
        std::snprintf(line, sizeof line, "cdb %02x len %u on %s", io.cdb[0], io.xfer_len, d->dev_name);
        log(line);
        const int rc = TxCDB(io.cdb, io.direction, &err, nullptr, data ? &buf[0] : nullptr, d, d->dev_name, 0);
        if (data && r.raw >= 0)
            buf.resize(static_cast<size_t>(r.raw), '\x5a');
        if (data)
            out.segs.push_back(buf);
        out.segs.emplace_back(reinterpret_cast<const char *>(&io), sizeof io);
        out.segs.emplace_back(reinterpret_cast<const char *>(&err), sizeof err);
        return rc;
    }

    // Function 0: close a device opened here (XML at level 1002, raw at 1000).
    int close_device(const QEM_IPC_MSG &m)
    {
        if (m.numSegs < 1)
            return -560;
        int64_t sd = 0;
        if (m.segs[0].nRecvLen == static_cast<int32_t>(sizeof(zubdev_info))) {
            std::memcpy(&sd, m.segs[0].pData, 8);
        } else {
            void *rec = nullptr;
            if (!parse_seg(m.segs[0], 9, &rec))
                return -580;
            sd = static_cast<int64_t>(static_cast<const zubdev_info *>(rec)->client_sd);
            DMNZUB_free(&rec);
        }
        auto it = devices_.find(static_cast<int>(sd));
        if (it == devices_.end())
            return -561;
        log(std::string("close ") + it->second->dev_name);
        free_record(it->second);
        devices_.erase(it);
        return 0;
    }

    // Function 20: let a gatekeeper go that the client names by its open request.
    int close_gatekeeper(const QEM_IPC_MSG &m)
    {
        if (m.numSegs < 1)
            return -560;
        void *rec = nullptr;
        if (!parse_seg(m.segs[0], 19, &rec))
            return -580;
        const auto *c = static_cast<const close_gk_request *>(rec);
        std::ostringstream l;
        l << "close gatekeeper flags=" << c->flags;
        if (c->open_gk != nullptr)
            l << " gk_type=" << c->open_gk->gk_type << " dev=" << (c->open_gk->dev_name ? c->open_gk->dev_name : "")
              << " array=" << (c->open_gk->array_id ? c->open_gk->array_id : "") << " sd=" << c->open_gk->client_sd
              << " gkmgt_id=" << c->open_gk->gkmgt_id;
        DMNZUB_free(&rec);
        log(l.str());
        return 0;
    }

    // Applications 42/43 (the base daemon and its emulator).
    int base_daemon(const QEM_IPC_MSG &m, const Rule &r, BaseReply &out)
    {
        if (m.funcId == 1)
            return open_raw(m, out);
        if (m.funcId == 42)
            return inquire(m, out);
        if (m.funcId == 2)
            return create_list(m, out);
        if (m.funcId == 3 || m.funcId == 14)
            return scsi(m, r, out);
        if (m.funcId == 0)
            return close_device(m);
        if (m.funcId == 20)
            return close_gatekeeper(m);
        if (is_earlier() && (m.funcId == 12 || m.funcId == 13 || m.funcId == 24))
            return earlier_array_command(m, r, out);
        if (is_earlier() && (m.funcId == 16 || m.funcId == 17 || m.funcId == 23)) {
            testdmn::Reply sr;
            const int rc = testdmn::earlier::service_processor(m, sr, r.raw, &next_earlier_client_,
                                                               [this](const std::string &l) { log(l); });
            out.segs = std::move(sr.segs);
            out.user1 = sr.user1;
            out.user2 = sr.user2;
            return rc;
        }
        if (m.funcId == 12 || m.funcId == 13 || m.funcId == 24)
            return array_command(m, r, out);
        if (m.funcId == 15)
            return socket_exchange(m, r, out);
        if (testdmn::Services::handles(m.funcId)) {
            testdmn::Reply sr;
            const int rc = services.serve(current_, m, sr, r.raw);
            out.segs = std::move(sr.segs);
            out.user1 = sr.user1;
            out.user2 = sr.user2;
            return rc;
        }
        if (m.funcId == 1002) {
            if (m.numSegs < 1 || m.segs[0].nRecvLen < 1)
                return -560; // too few segments
            const char *p = static_cast<const char *>(m.segs[0].pData);
            std::string text(p, strnlen(p, static_cast<size_t>(m.segs[0].nRecvLen)));
            void *rec = nullptr;
            if (DMNZUB_parse_xmlF(24, &rec, text.c_str(), __FILE__, __LINE__) != 0) {
                DMNZUB_free(&rec);
                return -580;
            }
            const auto *hs = static_cast<const quintad_handshake_request *>(rec);
            std::ostringstream l;
            if (hs->p_based_handshake != nullptr) {
                l << "handshake level=1002 pid=" << hs->p_based_handshake->header.pid
                  << " unique_id=" << hs->p_based_handshake->header.unique_id
                  << " user=" << hs->p_based_handshake->header.username;
                handshake_from(static_cast<long>(hs->p_based_handshake->header.pid));
            }
            DMNZUB_free(&rec);
            log(l.str());
            mark_level(m);
            host_segments(true, r, out);
            return 0;
        }
        if (m.funcId == 1000) {
            if (m.numSegs < 1 || m.segs[0].nRecvLen != static_cast<int32_t>(sizeof(based_hdr_request)))
                return -580;
            based_hdr_request h;
            std::memcpy(&h, m.segs[0].pData, sizeof h);
            log("handshake bytes=" + hex(m.segs[0].pData, sizeof h));
            log("handshake level=1000 pid=" + std::to_string(h.header.pid) +
                " unique_id=" + std::to_string(h.header.unique_id) + " user=" +
                std::string(h.header.username, strnlen(h.header.username, sizeof h.header.username)));
            handshake_from(static_cast<long>(h.header.pid));
            mark_level(m);
            host_segments(false, r, out);
            return 0;
        }
        return -562; // unknown function id
    }

    // Answers one message; false when the connection is to end.
    bool serve_one(QEM_IPC_CONN *c)
    {
        refresh_script();
        // The header is looked at before the message is read only when a
        // rule may drop the connection there.
        if (drop_before_) {
            unsigned char hdr[112];
            ssize_t peeked = ::recv(c->fd, hdr, sizeof hdr, MSG_PEEK | MSG_WAITALL);
            if (peeked == static_cast<ssize_t>(sizeof hdr)) {
                int appl, func;
                std::memcpy(&appl, hdr + 24, 4);
                std::memcpy(&func, hdr + 28, 4);
                const Rule *pending = active(appl, func);
                if (pending != nullptr && pending->drop == "before" && take_rule(appl, func).drop == "before") {
                    log("drop before reading appl=" + std::to_string(appl) + " func=" + std::to_string(func));
                    return false;
                }
            }
        }
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        m.numSegs = QEM_IPC_MAX_SEGS;
        int rc = qemIpcRecvMsg(c, -1, &m);
        if (rc != 0) {
            log("receive ended: " + std::to_string(rc));
            return false;
        }
        if (logging) {
            std::ostringstream l;
            l << "msg appl=" << m.applId << " func=" << m.funcId << " seq=" << m.seqNum << " user=" << m.user1 << ","
              << m.user2 << "," << m.user3 << "," << m.user4 << " segs=";
            for (int i = 0; i < m.numSegs; ++i)
                l << (i ? "," : "") << m.segs[i].nRecvLen;
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%x", m.flags);
            l << " flags=" << flags << " peer_uid=" << peer_uid(c);
            if (m.applId == 10001 && m.numSegs > 0 && m.segs[0].nRecvLen > 0)
                l << " text=" << std::string(static_cast<const char *>(m.segs[0].pData),
                                             strnlen(static_cast<const char *>(m.segs[0].pData),
                                                     static_cast<size_t>(m.segs[0].nRecvLen)));
            log(l.str());
        }
        Rule r = take_rule(m.applId, m.funcId);
        int reply = 0;
        bool stop_after = false;
        BaseReply base;
        if (m.applId == QEM_DAEMON_APPL_CONTROL && m.funcId == QEM_DAEMON_FN_AUTH) {
            reply = authenticate(m, peer_uid(c));
            if (reply == 0 && r.has_reply)
                reply = r.reply;
        } else if (m.applId == QEM_DAEMON_APPL_CONTROL &&
                   (m.funcId == QEM_DAEMON_FN_STOP || m.funcId == QEM_DAEMON_FN_STOP2)) {
            reply = r.has_reply ? r.reply : 0;
            stop_after = reply == 0; // a refused stop leaves it running
        } else if (m.applId == QEM_DAEMON_APPL_CONTROL) {
            reply = r.has_reply ? r.reply : QEM_IPC_R_FUNC_UNKNOWN;
        } else if (m.applId == QEM_DAEMON_APPL_WATCHDOG && name == "quintwatchd" && m.funcId >= 1 &&
                   m.funcId <= 3) {
            reply = r.has_reply ? r.reply : 0;
        } else if (m.applId == 42 || m.applId == 43) {
            current_ = c;
            reply = base_daemon(m, r, base);
            if (r.has_reply)
                reply = r.reply;
        } else {
            reply = r.has_reply ? r.reply : QEM_IPC_R_APPL_UNKNOWN;
        }
        qemIpcFreeMsgMemory(&m);
        if (r.drop == "after") {
            log("drop after reading");
            return false;
        }
        if (r.delay_ms > 0)
            ::usleep(static_cast<useconds_t>(r.delay_ms) * 1000);
        for (int i = 0; i < r.repeat; ++i) {
            QEM_IPC_MSG out;
            std::memset(&out, 0, sizeof out);
            out.flags = r.flags >= 0 ? static_cast<uint32_t>(r.flags) : 0x1; // a reply
            out.applId = m.applId;
            out.funcId = m.funcId;
            out.seqNum = m.seqNum + r.seq_offset;
            for (const auto &sl : r.seg_lengths)
                if (sl.first >= 0 && static_cast<size_t>(sl.first) < base.segs.size())
                    base.segs[static_cast<size_t>(sl.first)].resize(static_cast<size_t>(sl.second), '\0');
            if (r.segs >= 0 && static_cast<size_t>(r.segs) < base.segs.size())
                base.segs.resize(static_cast<size_t>(r.segs));
            // The runtime sends no empty segment: an answer without data has one segment less.
            while (!base.segs.empty() && base.segs.back().empty())
                base.segs.pop_back();
            out.replyCode = reply;
            out.user1 = r.has_user1 ? r.user1 : base.user1;
            out.user2 = r.has_user2 ? r.user2 : base.user2;
            {
                for (size_t k = 0; k < base.segs.size() && k < QEM_IPC_MAX_SEGS; ++k) {
                    out.segs[k].pData = const_cast<char *>(base.segs[k].data());
                    out.segs[k].nLen = static_cast<int32_t>(base.segs[k].size());
                }
                out.numSegs = static_cast<int32_t>(base.segs.size());
            }
            if (qemIpcSendMsg(c, nullptr, &out) != 0)
                return false;
        }
        size_t reply_bytes = 0;
        for (const std::string &g : base.segs)
            reply_bytes += g.size();
        if (logging)
            log("reply " + std::to_string(reply) + (r.repeat != 1 ? " x" + std::to_string(r.repeat) : "") +
            (reply_bytes != 0 ? " bytes=" + std::to_string(reply_bytes) : ""));
        if (stop_after) {
            stop = true;
            return false;
        }
        return true;
    }

public:
    // Serves the listener and every open connection at once: a client may
    // hold two connections, as a second holder of a lock does.
    void serve_all()
    {
        std::vector<QEM_IPC_CONN *> conns;
        while (!stop) {
            std::vector<struct pollfd> pf;
            pf.push_back({g_stop_pipe[0], POLLIN, 0});
            pf.push_back({listener->fd, POLLIN, 0});
            for (QEM_IPC_CONN *c : conns)
                pf.push_back({c->fd, POLLIN, 0});
            const int n = ::poll(pf.data(), pf.size(), -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (pf[0].revents & POLLIN))
                break;
            std::vector<QEM_IPC_CONN *> keep;
            for (size_t i = 0; i < conns.size(); ++i) {
                if (!stop && pf[i + 2].revents != 0 && !serve_one(conns[i])) {
                    services.dropped(conns[i]);
                    client_pid_.erase(conns[i]);
                    earlier_.erase(conns[i]);
                    qemIpcConnRelease(&conns[i]);
                } else {
                    keep.push_back(conns[i]);
                }
            }
            conns.swap(keep);
            if (!stop && (pf[1].revents & POLLIN)) {
                // The poll above found a connection waiting: accepted without a second poll.
                QEM_IPC_CONN *c = nullptr;
                if (qemIpcServerConnAccept2(listener, -1, &c) == 0)
                    conns.push_back(c);
            }
        }
        for (QEM_IPC_CONN *c : conns) {
            services.dropped(c);
            client_pid_.erase(c);
            earlier_.erase(c);
            qemIpcConnRelease(&c);
        }
    }
};

int Daemon::run()
{
    int rc = qemDaemonAdvertise(name.c_str(), &advert);
    if (rc != 0) {
        std::fprintf(stderr, "testdmn: cannot advertise %s: %d\n", name.c_str(), rc);
        return 1;
    }
    rc = qemIpcServerConnInit(name.c_str(), 0, 16, &listener);
    if (rc != 0) {
        std::fprintf(stderr, "testdmn: cannot listen as %s: %d\n", name.c_str(), rc);
        qemDaemonUnAdvertise(name.c_str(), &advert);
        return 1;
    }
    std::printf("testdmn: ready pid=%d name=%s\n", static_cast<int>(::getpid()), name.c_str());
    std::fflush(stdout);
    services.log = [this](const std::string &l) { log(l); };
    services.daemon_name = name;
    services.host = &g_host;
    serve_all();
    log("stopping");
    qemDaemonUnAdvertise(name.c_str(), &advert);
    qemIpcConnRelease(&listener);
    QEM_STRING dir;
    qemStrInit(&dir);
    if (qemFileGetInstallDir(&dir, QEM_INSTALL_IPC) == 0)
        ::unlink((std::string(qemStrText(&dir)) + "/" + name).c_str());
    qemStrFree(&dir);
    return 0;
}

std::string var_file(const std::string &name, const char *suffix)
{
    QEM_STRING dir;
    qemStrInit(&dir);
    std::string out;
    if (qemFileGetInstallDir(&dir, QEM_INSTALL_VAR) == 0)
        out = std::string(qemStrText(&dir)) + "/testdmn." + name + suffix;
    qemStrFree(&dir);
    return out;
}


int model_answer(void *ctx, plat_uscsi_cmd *cmd)
{
    const simcore::Outcome o = static_cast<simcore::SimDevice *>(ctx)->execute(cmd);
    if (o == simcore::Outcome::NoAnswer || o == simcore::Outcome::TimedOut) {
        cmd->err = ETIMEDOUT;
        return -1;
    }
    return 0;
}

// The models of the description at their host paths; -1 with a message on failure.
int attach_host(const std::string &file, std::string *msg)
{
    try {
        g_host = hostsim::load_host_file(file);
    } catch (const std::exception &e) {
        *msg = e.what();
        return -1;
    }
    int n = 0;
    for (const hostsim::HostDevice &d : g_host.devices)
        for (const hostsim::NodePath &p : d.paths) {
            if (plat_attach_device(p.path.c_str(), model_answer, d.model.get()) != 0) {
                *msg = "cannot attach " + p.path + ": " + std::strerror(errno);
                return -1;
            }
            ++n;
        }
    return n;
}

int usage()
{
    std::fprintf(stderr, "usage: testdmn --root DIR --name NAME [--script FILE] [--log FILE]\n"
                         "               [--log-level quiet|all] [--host FILE] [HOST.json]\n"
                         "       testdmn start -name NAME\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Daemon d;
    std::string root, attach, level;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (a == "--root") {
            if (!value(root))
                return usage();
        } else if (a == "--name" || a == "-name") {
            if (!value(d.name))
                return usage();
        } else if (a == "--script") {
            if (!value(d.script_path))
                return usage();
        } else if (a == "--log") {
            if (!value(d.log_path))
                return usage();
        } else if (a == "--host") {
            if (!value(attach))
                return usage();
        } else if (a == "--log-level") {
            if (!value(level))
                return usage();
        } else if (a == "start") {
        } else if (!a.empty() && a[0] != '-') {
            d.host = a;
        } else {
            return usage();
        }
    }
    if (d.name.empty())
        return usage();
    if (!root.empty()) {
        ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
        plat_reinit();
    }
    if (d.host.empty() && std::getenv("TESTDMN_HOST") != nullptr)
        d.host = std::getenv("TESTDMN_HOST");
    if (level.empty() && std::getenv("TESTDMN_LOG_LEVEL") != nullptr)
        level = std::getenv("TESTDMN_LOG_LEVEL");
    if (!level.empty() && level != "quiet" && level != "all")
        return usage();
    d.logging = level == "all";
    if (d.log_path.empty())
        d.log_path = var_file(d.name, ".log");
    if (d.script_path.empty())
        d.script_path = var_file(d.name, ".script");

    std::string args = "argv:";
    for (int i = 0; i < argc; ++i)
        args += std::string(" ") + argv[i];
    d.log(args);
    for (char **e = environ; *e != nullptr; ++e)
        d.log(std::string("env: ") + *e);
    if (!d.host.empty())
        d.log("host: " + d.host);
    if (!attach.empty()) {
        std::string msg;
        const int n = attach_host(attach, &msg);
        if (n < 0) {
            d.log("host description refused: " + msg);
            std::fprintf(stderr, "testdmn: %s\n", msg.c_str());
            return 1;
        }
        d.log("host: " + attach + " attached " + std::to_string(n) + " paths");
    }

    // The library in this process is the daemon's own: it never forwards to itself.
    qemMemRegistrySet("BASE_DAEMON_NAME_ENV_VAR", 0, d.name.c_str());
    p_ZUB_init(0, 0, ZUB_VERSION_WORD, "testdmn", "testdmn", "testdmn");
    if (::pipe(g_stop_pipe) != 0)
        return 1;
    ::fcntl(g_stop_pipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_stop_pipe[1], F_SETFD, FD_CLOEXEC);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return d.run();
}
