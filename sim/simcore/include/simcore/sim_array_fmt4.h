/*
 * sim_array_fmt4.h - the gatekeeper of an array that answers the older
 * format-4 ("order 17") requests: WRITE BUFFER of a request with
 * 17 CE 03 04 at byte 8, READ BUFFER of the reply with its 8-bit sum. An
 * array of code family 0x66 or below answers format 4 only; a newer one
 * hands every other request to the format-6 array behind it.
 *
 * A command without a handler of its own goes, when the array behind is a
 * SimArray, to that model's own format-4 reading (SimArray::respond_format4).
 * A reply never exceeds the READ BUFFER's allocation: one too long goes as
 * the whole records (or bytes) that fit, answering 0x84.
 */
#ifndef SIMCORE_SIM_ARRAY_FMT4_H
#define SIMCORE_SIM_ARRAY_FMT4_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"
#include "simcore/sim_device.h"

namespace simcore {

struct F4Request {
    uint16_t chain = 0;
    uint16_t length_field = 0;   /* bytes 6-7: request length - 8 */
    uint16_t syscall_id = 0;
    uint8_t byte6 = 0, byte7 = 0;
    uint8_t flags = 0;
    uint8_t parm = 0;            /* byte 17 */
    uint16_t start = 0, count = 0, length = 0;
    uint32_t read_alloc = 0;     /* the READ BUFFER's allocation length */
    std::vector<uint8_t> raw;    /* the request as written */
};

struct F4Reply {
    uint8_t status = 0;
    std::vector<uint8_t> data;
    uint8_t format = 0x04;
    uint32_t stride = 0;         /* bytes per record when the data are whole records */
};

enum class F4Inject {
    Busy,                /* status 0x95, no data */
    Overrun,             /* status 0x84 with the data and a correct sum */
    TooLongForOs,        /* byte 0 = 0x85, stated length `value` */
    BadSum,              /* the sum byte one off */
    BadChain,            /* chain code echo + 1 */
    BadFormat,           /* format byte `value` */
    StatedLength,        /* the transport length says `value` data bytes */
    ReservationConflict, /* WRITE BUFFER answers RESERVATION CONFLICT for `value` seconds */
    WriteFail,           /* WRITE BUFFER: CHECK CONDITION */
    ReadFail,            /* READ BUFFER: CHECK CONDITION */
};

struct F4Injection {
    F4Inject kind = F4Inject::Busy;
    int count = 1;           /* exchanges it applies to; -1 for ever */
    uint32_t value = 0;
};

class Fmt4Array : public ArrayModel {
public:
    using Handler = std::function<F4Reply(const F4Request &)>;

    /* family: the low byte of the microcode level. f6 (optional) answers
     * the format-6 requests of a newer array. */
    Fmt4Array(uint8_t family, std::shared_ptr<ArrayModel> f6 = nullptr);

    ArrayReply write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override;
    ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) override;

    /* Whether requests other than format 4 are refused (the default for
     * family 0x66 and below) or handed to the array behind. */
    void set_format4_only(bool only);

    /* Answers command id; unknown commands get status 0x81. */
    void on(uint16_t syscall_id, Handler h);
    void inject(const F4Injection &i);

    std::vector<F4Request> requests() const;
    size_t writes() const;      /* format-4 WRITE BUFFERs, conflicts included */
    size_t f6_writes() const;   /* requests handed to the format-6 array */
    size_t refused() const;     /* other requests refused by a format-4-only array */

    /* The reply bytes of one answer to request rq (reply layout of the format-4 exchange). */
    static std::vector<uint8_t> encode(const F4Request &rq, const F4Reply &rp);
    /* Reply bytes b cut to an allocation of alloc bytes: the data that fit
     * (whole records of stride bytes when non-zero), status 0x84 unless
     * another failure stands. A reply that fits is returned as it is. */
    static std::vector<uint8_t> fit(const std::vector<uint8_t> &b, size_t alloc, uint32_t stride);

private:
    bool take(F4Inject k, F4Injection *out);
    bool passes_on() const;

    std::shared_ptr<ArrayModel> f6_;
    std::shared_ptr<SimArray> model_; /* f6_ when it is a SimArray */
    bool format4_only_;
    mutable std::mutex mu_;
    std::map<uint16_t, Handler> handlers_;
    std::deque<F4Injection> injections_;
    struct Pending {
        std::vector<uint8_t> reply;
        bool fail_read = false;
        uint32_t stride = 0;
    };
    std::map<uint16_t, Pending> pending_; /* by chain code */
    std::vector<F4Request> log_;
    size_t writes_ = 0, f6_writes_ = 0, refused_ = 0;
    int64_t conflict_until_ = -1;
};

} // namespace simcore
#endif
