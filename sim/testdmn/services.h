// services.h - the state a base daemon keeps for its clients (device locks,
// client states, its log) and the service requests that read or change it.
#ifndef TESTDMN_SERVICES_H
#define TESTDMN_SERVICES_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qem/qem_ipc.h"

namespace hostsim {
struct HostDesc;
}

namespace testdmn {

struct Reply {
    std::vector<std::string> segs;
    int user1 = 0;
    int user2 = 0;
};

class Services {
public:
    std::function<void(const std::string &)> log;
    std::string daemon_name;
    const hostsim::HostDesc *host = nullptr;

    // Whether func is one of the service requests answered here.
    static bool handles(int func);
    // Answers one request of connection conn: the reply code. raw >= 0 is
    // a script's byte count for the function's raw answer.
    int serve(const void *conn, const QEM_IPC_MSG &m, Reply &out, int raw = -1);
    // A connection ended: the locks it held go.
    void dropped(const void *conn);

private:
    struct Lock {
        const void *holder;
        int word;
    };
    std::map<std::string, Lock> locks_;

    struct Group {
        int index = 0;
        int timeout = 0;
        int action = 0;
        std::vector<std::string> volumes;
        std::vector<std::pair<std::string, int>> metas; // array id, device
    };
    std::map<std::string, Group> groups_;
    int next_group_ = 1;
    uint64_t next_handle_ = 0x5151000000000001ull;

    int multipath(const QEM_IPC_MSG &m, Reply &out, int raw);
    int service_processor(const QEM_IPC_MSG &m, Reply &out, int raw);
    int gatekeepers(const QEM_IPC_MSG &m, Reply &out);
    int next_sd_ = 500;
    int next_client_ = 1;
    uint64_t topology_token_ = 0;

    int acquire(const void *conn, const QEM_IPC_MSG &m, Reply &out);
    int release(const void *conn, const QEM_IPC_MSG &m, Reply &out);
    int start_state(const QEM_IPC_MSG &m);
    int log_message(const QEM_IPC_MSG &m);
    int lock_info(const QEM_IPC_MSG &m, Reply &out);
};

// The text of a segment up to its NUL, within its received length.
std::string seg_text(const QEM_IPC_SEG &g);
// Parses an XML segment as message key; false when it does not read.
bool parse_seg(const QEM_IPC_SEG &g, unsigned key, void **rec);
// The XML of a record as a reply segment with its NUL; false on failure.
bool xml_seg(unsigned key, const void *rec, std::string *out);

} // namespace testdmn

#endif
