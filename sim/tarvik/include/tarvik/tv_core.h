/*
 * tv_core.h - a simulated service processor (Tarvik): client sessions,
 * numbered services in both protocol revisions, and the TCP front end
 * that speaks the 140-byte frame of the socket transport.
 *
 * The data formats and status values it chooses are its own; the message
 * layouts are the library's. Requests are recognised by their first word:
 * 1, 6, 11 create; 2 remove; 3 do-service; 4 status; 0xFF000001/7 and
 * 0xFF000003/8 the third revision; 0xFF000005/9 user information.
 *
 * Knobs, from the "sp" object of an array in the host description:
 *   srvr_ver    protocol version answered to a create (default 0x600)
 *   user_info   text placed at the start of the 1184-byte user information
 *   faults      array of {kind, count (default 1, -1 for ever), value,
 *               specific, service (default any), skip (default 0)},
 *               applied in order to the next message they fit once skip
 *               such messages have passed:
 *     create_status     a create answered with status value
 *     zero_client_id    a create answered with status 0 and client id 0
 *     remove_status     a remove answered with status value
 *     doserv_status     a do-service answered with status value
 *     service_status    the next status of a service: tv_status value,
 *                       specific status specific
 *     long_result       a first-revision status announcing value bytes more
 *                       than the client asked for (only what it asked is sent)
 *     short_result      a status announcing value bytes more than it sends
 *     bad_index         a third-revision reply with optional index value
 *     overlong_piece    a third-revision reply whose data length at 148
 *                       says value bytes more than it sends
 *     short_piece       a third-revision reply with at most value data bytes
 *     result_format     a status whose data format is value
 *     close             the connection closed instead of a reply
 *     silent            no reply at all (the connection stays open)
 *     error_result      a frame with result value and no data
 *     empty_reply       a frame with result 0 and no data
 *   jobs        the job route on the array that carries it (running_polls,
 *               first_token, faults: simcore/sim_array_tvjob.h)
 * Query services (tv_services.cpp, formats in README.md): 3 keeps the
 * submit buffer that 23 answers; 8, 15 revision and site records; 13
 * configuration queries; 21 inline commands; 25 change history; 30 locks.
 * Inventory services (tv_inventory.cpp): 13 types 5, 6, 7 and 26.
 * Services: 24 runs the format-6 request on the array model; 27 drops
 * every other session; 9 answers N bytes (N = first parameter word, the
 * data format the second) of the pattern (i * 7 + 3) & 0xFF; every other
 * id is done with status 0 and no data.
 */
#ifndef TARVIK_TV_CORE_H
#define TARVIK_TV_CORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simcore/sim_array.h"
#include "simcore/sim_array_tvjob.h"

namespace tarvik {

struct Fault {
    std::string kind;
    int count = 1;
    uint32_t value = 0;
    uint32_t specific = 0;
    int service = -1;
    int skip = 0; /* messages it fits that pass unchanged first */
};

/* The array's inventory, answered by services 13 (types 5, 6, 7) and 26
 * (tv_inventory.cpp; layouts and generated entries in README.md). */
struct InvGroup {
    uint32_t word32 = 0;            /* non-zero: the group's disks report no capacity */
    uint32_t capacity = 0x01000000; /* word at 36 */
    uint16_t llf520 = 0;            /* half at 40 */
};
struct InvDisk {
    uint16_t dir = 0, port = 0, target = 0, disk_group = 0, index = 0, hypers = 0;
    uint32_t flags = 0, used = 0;
};
struct InvModule {
    std::string name;
    uint32_t status = 0;
};
struct Inventory {
    uint32_t config[4] = {0x40, 1, 0, 1}; /* max_splits, raid_mode, vcm restricted, raid7 */
    std::vector<InvGroup> groups{InvGroup{}};
    std::vector<InvDisk> disks;     /* listed disks, then disk_count generated ones */
    uint32_t disk_count = 0;
    std::vector<InvModule> modules; /* listed modules, then module_count generated ones */
    uint32_t module_count = 0;
    int64_t env_stamp = -1;         /* time stamp of the environment data; -1: 30 s ago */
    uint32_t env_extra = 0;         /* extra-area length (word 4) */
    /* Answers that contradict the inventory (-1: the true value). */
    int64_t answer_groups = -1, answer_disks = -1; /* G and D of type 6 */
    int64_t page_groups = -1, page_disks = -1;     /* g and n words of every type-7 page */
    uint32_t page_limit = 0;                       /* disks per page sent (0: as asked) */
    int64_t module_word = -1;                      /* word 0 of the environment data */
    uint32_t env_length_extra = 0;                 /* added to the third-revision entry length */
};

struct Knobs {
    uint32_t srvr_ver = 0x600;
    std::string user_info = "tarviksim";
    std::vector<Fault> faults;
    simcore::TvJobKnobs jobs;
    /* Answers of the query services (tv_services.cpp): */
    std::string site_serial = "000187900123"; /* text at 32 of the site record (15) */
    std::string product = "Tarvik 6.2";       /* revision record (8): text at 32 */
    std::string rev_ucode = "5874";           /* at 80 */
    std::string rev_protocol = "600";         /* at 160 */
    std::string inline_reply;                 /* reply of 21; empty: "OK <director> <text>" */
    uint32_t inline_status = 0;               /* Tarvik's status of 21 */
    std::string history = "tarviksim change history"; /* result of 25 */
    std::vector<uint32_t> held_locks;         /* lock words held by another program */
    Inventory inventory;                      /* "inventory" */
};

/* Takes sp.inventory; throws std::runtime_error naming the field. */
void parse_inventory(const nlohmann::json &v, Inventory &inv);

/* Takes the query-service knobs of "sp" (false: not one of them). */
bool parse_service_knob(const std::string &key, const nlohmann::json &v, Knobs &k);

/* Throws std::runtime_error naming the field. */
Knobs parse_knobs(const nlohmann::json &sp);

/* What the front end does with one message. */
struct Answer {
    enum Kind { Reply, Close, Silent } kind = Reply;
    int32_t result = 0;        /* frame result; nonzero: no data */
    std::vector<uint8_t> data; /* reply data */
};

class Core {
public:
    Core(Knobs knobs, std::shared_ptr<simcore::SimArray> array);

    /* One request message (the frame's data), function id fn. */
    Answer handle(const uint8_t *data, size_t len, int fn);

    /* One message that came as a job on the array: as handle(), but the
     * array is not asked again (the job holds its lock), so service 24
     * answers as without an array. */
    Answer handle_job(const uint8_t *data, size_t len);

    /* Lines of the message log (every message, its checks and its answer). */
    void set_log(std::function<void(const std::string &)> log);

private:
    struct Session {
        uint32_t calls = 0;      /* third-revision requests seen */
        uint32_t fetch_call = 0; /* call number of the fetch under way */
    };
    struct Service {
        uint32_t client = 0;
        uint32_t id = 0;
        uint32_t tv_status = 0;
        uint32_t specific = 0;
        uint32_t format = 0;
        uint32_t flags = 0; /* service_flags of the submit */
        std::vector<uint8_t> result;
        uint32_t length_extra = 0; /* added to the length of optional entry 0 */
    };
    /* The query services: false when id is none of them. */
    bool run_query(Service &s, const uint8_t *parms, size_t n);
    /* Services 13 types 5-7 and 26 from the inventory: false for others. */
    bool run_inventory(Service &s, const uint8_t *parms, size_t n);
    std::map<uint32_t, uint32_t> locks_; /* lock word -> client holding it */
    std::vector<uint8_t> changes_;       /* the last submit buffer of service 3 */

    bool take(const std::string &kind, uint32_t service, Fault *out);
    void log(const std::string &line);
    Answer create(const uint8_t *d, size_t n);
    Answer remove(const uint8_t *d, size_t n);
    Answer doserv(const uint8_t *d, size_t n);
    Answer status(const uint8_t *d, size_t n);
    Answer doserv3(const uint8_t *d, size_t n);
    Answer status3(const uint8_t *d, size_t n);
    Answer user_info(const uint8_t *d, size_t n);
    /* Runs a service: fills tv_status, specific, format and result. */
    void run(Service &s, const uint8_t *parms, size_t n);
    Answer rev3_reply(uint32_t handle, const Service &s, size_t offset, size_t max, bool fault_index);

    Answer handle_locked(const uint8_t *data, size_t len, int fn);

    std::mutex mu_;
    bool in_job_ = false;
    Knobs knobs_;
    std::shared_ptr<simcore::SimArray> array_;
    std::function<void(const std::string &)> log_;
    std::map<uint32_t, Session> sessions_;
    std::map<uint32_t, Service> services_;
    uint32_t next_client_ = 0x100;
    uint32_t next_handle_ = 0x5000;
};

/* The CRC-32 of the rev3 parameters: reflected, seed 0, no inversions. */
uint32_t crc32_plain(const uint8_t *p, size_t n);

/* TCP front end on 127.0.0.1:port (0: ephemeral). */
class Server {
public:
    explicit Server(Core &core);
    ~Server();
    /* Binds and listens; false on failure. */
    bool listen(int port);
    int port() const { return port_; }
    /* Serves connections (a thread each) until should_stop() answers true
     * (asked a few times a second). */
    void run(const std::function<bool()> &should_stop);

private:
    void serve(int sd);
    Core &core_;
    int listen_sd_ = -1;
    int port_ = 0;
};

} // namespace tarvik

#endif
