/*
 * sim_array_tvjob.h - the service processor's requests run as jobs on the
 * array that carries it:
 *   0x8140            submit: the parameter block is a create (176 bytes
 *                     starting FF000008 0000000B; 128 or 80 bytes with the
 *                     request word first), remove (8), do-service (28-byte
 *                     header and data) or status (16) block; answered with
 *                     the job token in data word 0
 *   0x920C/0xB0       submit of a third-revision do-service (48-byte header
 *                     and data) or status (48) block
 *   0x0170/0xCACE,    poll: start entry (low half) and entry count name the
 *   0x920C/0x50       token; detail 2 ("running") for running_polls polls,
 *                     then the job's end: detail 0 with the reply data, or
 *                     its failure code
 *   0x0170/0xABAB     abort: recorded, the job forgotten
 *   0x8111            call-home event: recorded
 * The blocks are unpacked into the messages of the service processor's own
 * protocol (its socket form) and handed to the exchange at the submit; its
 * answer is packed into the data words the job's final poll carries (cut
 * to what one reply holds).
 *
 * Knobs: running_polls, first_token, and faults {job (create, remove,
 * doserv, status, doserv3, status3, or "" for any), code, format6
 * (false: the code comes as the status byte of a reply whose format is
 * not 6), submit (true: the submit itself is answered with status code),
 * count (-1 for ever), skip}. A failing job never reaches the exchange.
 */
#ifndef SIMCORE_SIM_ARRAY_TVJOB_H
#define SIMCORE_SIM_ARRAY_TVJOB_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simcore {

class SimArray;

struct TvJobFault {
    std::string job;      /* "" any */
    uint8_t code = 0x40;
    bool format6 = true;
    bool submit = false;
    int count = 1;
    int skip = 0;
};

struct TvJobKnobs {
    uint32_t running_polls = 2;
    uint32_t first_token = 0x00010001u;
    std::vector<TvJobFault> faults;
};

/* One message of the service processor's socket protocol in; false when it
 * gave no reply. */
using TvExchange = std::function<bool(const std::vector<uint8_t> &message, std::vector<uint8_t> *reply)>;

class TvJobs {
public:
    TvJobs(TvJobKnobs knobs, TvExchange exchange);
    /* Answers the job commands on the array. The exchange runs under the
     * array's lock: it must not call back into the array. */
    void install(SimArray &array);
    void set_log(std::function<void(const std::string &)> log);

    /* The job that a submit block starts ("" when it is none of the kinds). */
    static std::string kind_of(bool rev3, const uint8_t *block, size_t n);
    /* The socket message of a block of that kind (empty when malformed). */
    static std::vector<uint8_t> message_of(const std::string &kind, const uint8_t *block, size_t n);
    /* The data words of the final poll from the socket reply. */
    static std::vector<uint8_t> payload_of(const std::string &kind, const uint8_t *block, size_t n,
                                           const std::vector<uint8_t> &reply);

private:
    struct Job {
        std::string kind;
        uint32_t running = 0;
        uint8_t code = 0;
        bool format6 = true;
        std::vector<uint8_t> payload;
    };
    bool take(const std::string &kind, TvJobFault *out);
    void log(const std::string &line);

    std::mutex mu_;
    TvJobKnobs knobs_;
    TvExchange exchange_;
    std::function<void(const std::string &)> log_;
    std::map<uint32_t, Job> jobs_;
    uint32_t next_token_;
};

} // namespace simcore

#endif
