/*
 * sim_array_sdbf.h - the simulated high-end array's differential-bitmap
 * (SDBF) sessions: a bitmap of 16-bit words per session.
 *
 *   0x010D open: a new session; record BE16 session at 0, 00 01 at 2, BE16
 *     start_entry at 4.
 *   0x8102 set / 0x8101 reset, session in start_entry: body (the request
 *     from its byte 4) BE16 first word at 4, last at 6, flag byte at 12
 *     (0x1 the whole bitmap), words from 40 (BE16): OR-ed in or cleared.
 *   0x010E get, session in start_entry: record BE16 session at 0, BE16
 *     word count at 4, 40-byte header, then `get_words` words (default the
 *     bitmap's size) BE16, zero past the bitmap.
 *   0x8104 cancel, session in start_entry: ends it; the body is logged.
 * An unknown session answers status 0x05.
 */
#ifndef SIMCORE_SIM_ARRAY_SDBF_H
#define SIMCORE_SIM_ARRAY_SDBF_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

class ArraySdbf {
public:
    static constexpr size_t kWords = 64;

    F6Reply open(const F6Request &rq);
    F6Reply change(const F6Request &rq, bool set);
    F6Reply get(const F6Request &rq);
    F6Reply cancel(const F6Request &rq);

    std::map<uint16_t, std::vector<uint16_t>> sessions() const;
    std::vector<std::vector<uint8_t>> bodies() const; /* every set, reset and cancel body */

    int get_words = -1; /* words a get answers; -1: the bitmap's */

private:
    mutable std::mutex mu_;
    uint16_t next_ = 0x0101;
    std::map<uint16_t, std::vector<uint16_t>> sessions_;
    std::vector<std::vector<uint8_t>> bodies_;
};

std::shared_ptr<ArraySdbf> load_sdbf_model(SimArray &a);

} // namespace simcore

#endif
