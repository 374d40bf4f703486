// inline_test_util.h - fixtures of the inline-command tests: a gatekeeper
// of the simulated array whose directors answer inline commands, the
// virtual clock for a scope, and reply buffers of the size the inline
// functions require.
#ifndef INLINE_TEST_UTIL_H
#define INLINE_TEST_UTIL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_inline.h"
#include "zub/zub_inline.h"

namespace inltest {

using namespace cmdtest;

// The virtual clock while alive; elapsed() in whole seconds of it.
class VirtualClock {
public:
    VirtualClock() : start_(1700000000LL * 1000000000LL)
    {
        plat_vclock_install(start_);
        mono_ = plat_clock_monotonic_ns();
    }
    ~VirtualClock() { plat_vclock_remove(); }
    int64_t elapsed() const { return (plat_clock_monotonic_ns() - mono_) / 1000000000LL; }

private:
    int64_t start_;
    int64_t mono_ = 0;
};

// A gatekeeper at path of an array of this microcode level whose
// directors answer from the inline simulator.
struct InlineHost {
    explicit InlineHost(uint16_t level, const char *path = "/dev/rdsk/c6t0d0s2", uint8_t director = 3)
        : gk(path, loaded(array, {}), zelm_array("000187900555", level, 0x20050101), zelm_device(0x10, 5760, director))
    {
        sim->install(*array);
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::SimInline> sim = std::make_shared<simcore::SimInline>();
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
};

inline simcore::InlineAnswer answer(uint8_t code, const std::string &text, uint8_t status = 0, uint32_t run = 0)
{
    simcore::InlineAnswer a;
    a.code = code;
    a.text = text;
    a.status = status;
    a.run_seconds = run;
    return a;
}

struct ReplyBuf {
    std::vector<char> b = std::vector<char>(ZUB_INLINE_REPLY_SIZE + 1, 0);
    char *get() { return b.data(); }
    std::string text() const { return std::string(b.data()); }
};

} // namespace inltest

#endif
