// fake_engine.h - the scripted engine behind the array-command frame: it
// takes the place of syscall_9200_tm, zelmSysCall, zelmComplexSysCall and
// the base-daemon hand-off through the frame's engine table, records every
// call as the engine saw it, and answers from scripts keyed by (engine,
// code, sub-order). Records of a reply are written with the big-endian
// record builder, as the array lays them out.
#ifndef FAKE_ENGINE_H
#define FAKE_ENGINE_H

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "zub/zub_syscall.h"
#include "zubcmdframe_internal.h"

namespace fakeengine {

using bytes = std::vector<uint8_t>;

// Engine numbers of SentCall::engine.
enum : int { kTm9200 = 1, kSysCall = 2, kComplex = 3, kDaemon = 4 };

// What one engine call received: the request as it stood, the parameter
// bytes it pointed at, the second pointer, the broker context and the
// verbose value.
struct SentCall {
    int engine = 0;
    zub_syscall_parms p{};
    bytes params;
    const zub_syscall_parms *where = nullptr;
    const void *second = nullptr;
    uint64_t ctx = 0;
    int verbose = 0;
};

// The six parameter words as the format-6 request carries them: sys_parm1..4
// when any of them is non-zero, else syscall_specific_parm1,
// syscall_specific, sys_parm_byte6 and sys_parm_byte7, then sys_parm5 and
// sys_parm6; each a 32-bit value, big-endian.
inline std::array<std::array<uint8_t, 4>, 6> wire_words(const zub_syscall_parms &p)
{
    const bool own = p.sys_parm1 != 0 || p.sys_parm2 != 0 || p.sys_parm3 != 0 || p.sys_parm4 != 0;
    const uint32_t v[6] = {own ? p.sys_parm1 : p.syscall_specific_parm1, own ? p.sys_parm2 : p.syscall_specific,
                           own ? p.sys_parm3 : p.sys_parm_byte6,        own ? p.sys_parm4 : p.sys_parm_byte7,
                           p.sys_parm5,                                 p.sys_parm6};
    std::array<std::array<uint8_t, 4>, 6> w{};
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            w[i][b] = static_cast<uint8_t>(v[i] >> (8 * (3 - b)));
    return w;
}

// One record laid out as the array sends it: numbers big-endian.
class Rec {
public:
    explicit Rec(size_t size) : b_(size, 0) {}
    Rec &u8(size_t off, uint8_t v)
    {
        b_.at(off) = v;
        return *this;
    }
    Rec &u16(size_t off, uint16_t v) { return put(off, v, 2); }
    Rec &u32(size_t off, uint32_t v) { return put(off, v, 4); }
    Rec &u64(size_t off, uint64_t v) { return put(off, v, 8); }
    Rec &fill(uint8_t v)
    {
        std::memset(b_.data(), v, b_.size());
        return *this;
    }
    const bytes &data() const { return b_; }
    operator const bytes &() const { return b_; }

private:
    Rec &put(size_t off, uint64_t v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            b_.at(off + i) = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
        return *this;
    }
    bytes b_;
};

// Host-order reads of a converted record.
inline uint16_t h16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t h32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t h64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// One scripted answer.
struct Reply {
    int rc = 0;
    uint8_t status = 0;          // order17_return_code
    uint8_t status2 = 0;         // syscall_return_code
    int64_t records = -1;        // number_of_records (-1: the count of recs)
    int64_t stride = -1;         // bytes_per_record (-1: the size of the first of recs)
    uint32_t first = 0, max = 0; // first_record_number, max_record_number
    std::vector<bytes> recs;     // laid back to back into the record area
    bool to_ext = false;         // into ext_data_buffer instead of data
    uint32_t sub_headers[4] = {0, 0, 0, 0};
    int corrected_sf = -1;       // >= 0: written back into the request's sub-format
};

// Replaces the frame's engine entries while alive.
class EngineProbe {
public:
    using Answer = std::function<int(int call, zub_syscall_parms *, zub_syscall_results *)>;
    using DaemonAnswer = std::function<int(zub_syscall_parms *, zub_syscall_results *, int *result)>;
    EngineProbe()
    {
        self_ = this;
        zub::cmd::EngineTable t{&tm, &sys, &cplx, &daemon, &text};
        old_ = zub::cmd::set_engine_table(&t);
    }
    ~EngineProbe()
    {
        zub::cmd::set_engine_table(&old_);
        self_ = nullptr;
    }
    EngineProbe(const EngineProbe &) = delete;
    EngineProbe &operator=(const EngineProbe &) = delete;

    // Free-form answer; used when no script matches (default 0).
    Answer answer;
    // The base-daemon hand-off: 1 when the daemon took the query (default: not taken).
    DaemonAnswer daemon_answer;
    std::vector<SentCall> calls;
    // What the text hook was handed: the characters, their place and the
    // direction (1: records sent, 2: records received).
    struct TextCall {
        bytes text;
        const void *where;
        int direction;
    };
    std::vector<TextCall> texts;

    // Answers of (engine, code, sub-order) in turn; the last repeats.
    void script(int engine, uint16_t code, uint8_t sub, std::vector<Reply> replies)
    {
        scripts_[{engine, code, sub}] = Script{std::move(replies), 0};
    }
    size_t count(int engine) const
    {
        size_t n = 0;
        for (const auto &c : calls)
            n += c.engine == engine;
        return n;
    }

    // Writes a reply into a reply block as the engine would.
    static int apply(const Reply &a, zub_syscall_parms *p, zub_syscall_results *r)
    {
        unsigned char *area = a.to_ext ? r->ext_data_buffer : r->data;
        const size_t room = a.to_ext ? r->ext_data_buffer_size : sizeof r->data;
        size_t at = 0;
        for (const auto &rec : a.recs) {
            if (area == nullptr || at + rec.size() > room)
                break;
            std::memcpy(area + at, rec.data(), rec.size());
            at += rec.size();
        }
        r->number_of_records = static_cast<uint32_t>(a.records >= 0 ? a.records : static_cast<int64_t>(a.recs.size()));
        r->bytes_per_record =
            static_cast<uint32_t>(a.stride >= 0 ? a.stride : (a.recs.empty() ? 0 : static_cast<int64_t>(a.recs[0].size())));
        r->first_record_number = a.first;
        r->max_record_number = a.max;
        if (a.to_ext)
            r->ext_data_length = static_cast<uint32_t>(at);
        else
            r->data_length = static_cast<uint16_t>(at);
        r->order17_return_code = a.status;
        r->syscall_return_code = a.status2;
        r->sub_header1 = a.sub_headers[0];
        r->sub_header2 = a.sub_headers[1];
        r->sub_header_reserved1 = a.sub_headers[2];
        r->sub_header_reserved2 = a.sub_headers[3];
        if (a.corrected_sf >= 0)
            p->sys_f6_sub_format = static_cast<unsigned char>(a.corrected_sf);
        return a.rc;
    }

private:
    struct Script {
        std::vector<Reply> replies;
        size_t next;
    };
    static int record(int engine, const void *second, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                      int verbose)
    {
        SentCall c;
        c.engine = engine;
        c.p = *p;
        c.where = p;
        c.second = second;
        c.ctx = ctx;
        c.verbose = verbose;
        if (p->extra_parms_p != nullptr)
            c.params.assign(p->extra_parms_p, p->extra_parms_p + p->extra_parms_length);
        self_->calls.push_back(c);
        auto it = self_->scripts_.find({engine, p->syscall_id, p->sys_f6_sub_command});
        if (it != self_->scripts_.end() && !it->second.replies.empty()) {
            Script &s = it->second;
            const Reply &a = s.replies[std::min(s.next, s.replies.size() - 1)];
            ++s.next;
            return apply(a, p, r);
        }
        return self_->answer ? self_->answer(static_cast<int>(self_->calls.size()) - 1, p, r) : 0;
    }
    static int tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
    {
        return record(kTm9200, nullptr, p, r, ctx, 0);
    }
    static int sys(T_ZUB_DEVICE *, void *second, zub_syscall_parms *p, zub_syscall_results *r, int v)
    {
        return record(kSysCall, second, p, r, 0, v);
    }
    static int cplx(T_ZUB_DEVICE *, void *second, zub_syscall_parms *p, zub_syscall_results *r, int v)
    {
        return record(kComplex, second, p, r, 0, v);
    }
    static int daemon(uint64_t ctx, T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, int trace,
                      int *result)
    {
        SentCall c;
        c.engine = kDaemon;
        c.p = *p;
        c.where = p;
        c.ctx = ctx;
        c.verbose = trace;
        self_->calls.push_back(c);
        return self_->daemon_answer ? self_->daemon_answer(p, r, result) : 0;
    }
    static int text(void *buffer, int length, int direction)
    {
        const auto *b = static_cast<const uint8_t *>(buffer);
        self_->texts.push_back(TextCall{bytes(b, b + length), buffer, direction});
        return 0;
    }
    static inline EngineProbe *self_ = nullptr;
    zub::cmd::EngineTable old_{};
    std::map<std::tuple<int, uint16_t, uint8_t>, Script> scripts_;
};

} // namespace fakeengine

#endif
