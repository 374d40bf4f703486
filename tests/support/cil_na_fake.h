// cil_na_fake.h - a recording fake of every CLI variant of the
// midrange-array layer, swapped in through the registry's seams: each call
// is logged (variant, arguments as words, the block's SP, mask and version
// text in use) and answered from a script (result, malloc'd records handed
// through the row's output arguments, or any action of the test).
#ifndef INQ_TEST_SUPPORT_CIL_NA_FAKE_H
#define INQ_TEST_SUPPORT_CIL_NA_FAKE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "zubjova_internal.h"

namespace inqsupport {

struct NaCall {
    std::string stem;
    std::vector<uint64_t> args; // after the block
    int32_t sp_index = 0;
    uint32_t mask = 0;
    const char *cli_version = nullptr;
    const char *sp_address = nullptr;
};

struct NaScript {
    int rc = 0;
    int count = 0;          // records handed out (calloc'd) when above 0
    size_t size = 0;        // of one record
    bool second = false;    // a second array (16 zero bytes) too
    std::function<void(void *records, int count)> fill;
    std::function<void(const std::vector<uint64_t> &args)> act;
};

class NaFake {
public:
    NaFake()
    {
        current() = this;
#define CIL_FAKE_ON_DONE(stem) zub::cil::seam::ZUB_Cil##stem##_na = &fake_##stem;
#define CIL_FAKE_ON_RUNNER CIL_FAKE_ON_DONE
#define CIL_FAKE_ON_OWN(stem)
#define CIL_FAKE_ON_NONE(stem)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_FAKE_ON_##na(stem)
#define CIL_NA(stem, na, outs, params, args) CIL_FAKE_ON_##na(stem)
#include "zub/zubjova_ops.def"
    }
    NaFake(const NaFake &) = delete;
    NaFake &operator=(const NaFake &) = delete;
    ~NaFake()
    {
        zub::cil::seam::seam_reset();
        current() = nullptr;
    }

    // Scripts are used in order, per variant; without one the answer is 0.
    void script(const std::string &stem, NaScript s) { scripts_[stem].push_back(std::move(s)); }
    void answer(const std::string &stem, int rc)
    {
        NaScript s;
        s.rc = rc;
        script(stem, s);
    }

    const std::vector<NaCall> &calls() const { return calls_; }
    int count(const std::string &stem) const
    {
        int n = 0;
        for (const NaCall &c : calls_)
            n += c.stem == stem;
        return n;
    }
    void clear() { calls_.clear(); }

    template <class... A>
    static int call(const char *stem, int d, int c, int s, T_ZUB_CCB *ccb, A... a)
    {
        NaFake *self = current();
        NaCall rec;
        rec.stem = stem;
        rec.args = {word(a)...};
        if (ccb != nullptr) {
            rec.sp_index = ccb->sp_index;
            rec.mask = ccb->interface_mask;
            rec.cli_version = ccb->cli_version;
            rec.sp_address = ccb->sp_address;
        }
        self->calls_.push_back(rec);
        NaScript sc;
        auto it = self->scripts_.find(stem);
        if (it != self->scripts_.end() && !it->second.empty()) {
            sc = it->second.front();
            it->second.pop_front();
        }
        const std::vector<uint64_t> &w = rec.args;
        auto at = [&](int i) -> void * { return i >= 0 && static_cast<size_t>(i) < w.size() ? to_ptr(w[i]) : nullptr; };
        if (sc.count > 0 && at(d) != nullptr) {
            void *records = std::calloc(static_cast<size_t>(sc.count), sc.size);
            if (sc.fill)
                sc.fill(records, sc.count);
            *static_cast<void **>(at(d)) = records;
            if (at(c) != nullptr)
                *static_cast<int32_t *>(at(c)) = sc.count;
        }
        if (sc.second && at(s) != nullptr)
            *static_cast<void **>(at(s)) = std::calloc(1, 16);
        if (sc.act)
            sc.act(w);
        return sc.rc;
    }

    static void *to_ptr(uint64_t w) { return reinterpret_cast<void *>(static_cast<uintptr_t>(w)); }

private:
    template <class T>
    static uint64_t word(T v)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(v);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return static_cast<uint64_t>(v);
        else
            return 0;
    }

    static NaFake *&current()
    {
        static NaFake *fake = nullptr;
        return fake;
    }

#define CIL_FAKE_UNPAREN(...) __VA_ARGS__
#define CIL_FAKE_OUTS_OUTS(d, c, s) d, c, s
#define CIL_FAKE_FN_DONE(stem, outs, params, args) \
    static int fake_##stem params { return call(#stem, CIL_FAKE_OUTS_##outs, CIL_FAKE_UNPAREN args); }
#define CIL_FAKE_FN_RUNNER CIL_FAKE_FN_DONE
#define CIL_FAKE_FN_OWN(stem, outs, params, args)
#define CIL_FAKE_FN_NONE(stem, outs, params, args)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    CIL_FAKE_FN_##na(stem, outs, params, args)
#define CIL_NA(stem, na, outs, params, args) CIL_FAKE_FN_##na(stem, outs, params, args)
#include "zub/zubjova_ops.def"

    std::vector<NaCall> calls_;
    std::map<std::string, std::deque<NaScript>> scripts_;
};

} // namespace inqsupport

#endif
