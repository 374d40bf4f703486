// fuzz_scripted_engine.h - the scripted engine of the array-command harnesses: the frame's engine
// table is pointed at it, and each call takes the next of the input's replies (the last answers
// every further call), lays its bytes into the reply block or the external buffer, in bounds, and
// sets the counts and lengths it claims. Also the guard bytes put after each caller's area.
#ifndef FUZZ_SCRIPTED_ENGINE_H
#define FUZZ_SCRIPTED_ENGINE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "plat/plat_clock.h"
#include "zub/zub.h"
#include "zubcmdframe_internal.h"

namespace fuzz {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardLen = 32;

inline bool intact(const unsigned char *g)
{
    for (size_t i = 0; i < kGuardLen; ++i)
        if (g[i] != kGuard)
            return false;
    return true;
}

struct Answer {
    int rc = 0;
    uint8_t status = 0, status2 = 0;
    uint32_t count = 0, max = 0;
    uint16_t stride = 0, dlen = 0;
    std::vector<uint8_t> data;
};

// What a harness's replies carry and how the engine reports them.
struct Script {
    // The replies carry a data length and a max record number (read and set).
    bool lengths = false;
    // The data length set is no more than the reply's data area holds, as the engine's is.
    bool clamp_length = false;
    // Calls past this many fail (0: no limit), so that a command retrying without end stops.
    size_t call_limit = 0;
    std::vector<Answer> answers;
    size_t next = 0;
    size_t calls = 0;
};

inline Script &script()
{
    static Script s;
    return s;
}

inline int scripted_answer(zub_syscall_parms *p, zub_syscall_results *r)
{
    Script &s = script();
    ++s.calls;
    if (s.answers.empty() || (s.call_limit != 0 && s.calls > s.call_limit))
        return -5;
    const Answer &a = s.answers[std::min(s.next++, s.answers.size() - 1)];
    const bool ext = p->use_ext_data_buff_f == 1 && r->ext_data_buffer != nullptr;
    unsigned char *area = ext ? r->ext_data_buffer : r->data;
    const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
    if (area != nullptr && !a.data.empty())
        std::memcpy(area, a.data.data(), std::min(room, a.data.size()));
    r->number_of_records = a.count;
    r->bytes_per_record = a.stride;
    if (s.lengths) {
        r->data_length = s.clamp_length ? static_cast<uint16_t>(std::min<size_t>(a.dlen, sizeof r->data)) : a.dlen;
        r->max_record_number = a.max;
    }
    r->order17_return_code = a.status;
    r->syscall_return_code = a.status2;
    return a.rc;
}

inline int scripted_tm(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t)
{
    return scripted_answer(p, r);
}
inline int scripted_sys(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    return scripted_answer(p, r);
}

// Once a process: the virtual clock, the library, and the engine table pointed at the script.
inline void install_scripted_engine(bool lengths, bool clamp_length, size_t call_limit)
{
    static bool once = [&] {
        Script &s = script();
        s.lengths = lengths;
        s.clamp_length = clamp_length;
        s.call_limit = call_limit;
        plat_vclock_install(0);
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
        zub::cmd::EngineTable t{&scripted_tm, &scripted_sys, &scripted_sys, nullptr};
        zub::cmd::set_engine_table(&t);
        return true;
    }();
    (void)once;
}

// The caller's reply block and an external buffer of ext_size bytes, guard bytes after each;
// with use_ext the request asks for the buffer and the reply carries it.
struct GuardedReply {
    GuardedReply(zub_syscall_parms &p, uint16_t ext_size, bool use_ext)
        : block(sizeof(zub_syscall_results) + kGuardLen, kGuard), ext(ext_size + kGuardLen, kGuard), size(ext_size)
    {
        r = reinterpret_cast<zub_syscall_results *>(block.data());
        std::memset(r, 0, sizeof *r);
        if (use_ext) {
            p.use_ext_data_buff_f = 1;
            r->ext_data_buffer = ext.data();
            r->ext_data_buffer_size = ext_size;
        }
    }
    bool reply_intact() const { return intact(block.data() + sizeof(zub_syscall_results)); }
    bool ext_intact() const { return intact(ext.data() + size); }

    std::vector<unsigned char> block, ext;
    size_t size;
    zub_syscall_results *r;
};

// Reads the reply count's replies: result index into results, status byte, second status byte,
// record count (32), stride (16), with lengths data length (16) and max record (32), then bytes
// (16-bit length + bytes). Stops where the input ends.
template <size_t N>
void read_answers(Input &in, uint8_t nreplies, const int (&results)[N])
{
    Script &s = script();
    s.answers.clear();
    s.next = 0;
    s.calls = 0;
    for (int i = 0; i < nreplies && in.left() > 0; ++i) {
        Answer a;
        a.rc = results[in.u8() % N];
        a.status = in.u8();
        a.status2 = in.u8();
        a.count = in.u32();
        a.stride = in.u16();
        if (s.lengths) {
            a.dlen = in.u16();
            a.max = in.u32();
        }
        a.data = in.piece();
        s.answers.push_back(std::move(a));
    }
}

} // namespace fuzz

#endif
