// accss_test_util.h - what the access-control tests share: the 0x9223
// variable set for a scope and the installed-fix table of the engine.
#ifndef ACCSS_TEST_UTIL_H
#define ACCSS_TEST_UTIL_H

#include <cstdlib>
#include <string>

#include "cmd_test_util.h"

namespace accsstest {

using namespace cmdtest;

// ZUB_ENABLE_9223 set or unset for a scope, the old value put back.
class Enable9223 {
public:
    explicit Enable9223(bool on)
    {
        const char *v = std::getenv("ZUB_ENABLE_9223");
        had_ = v != nullptr;
        if (had_)
            old_ = v;
        if (on)
            ::setenv("ZUB_ENABLE_9223", "1", 1);
        else
            ::unsetenv("ZUB_ENABLE_9223");
    }
    ~Enable9223()
    {
        if (had_)
            ::setenv("ZUB_ENABLE_9223", old_.c_str(), 1);
        else
            ::unsetenv("ZUB_ENABLE_9223");
    }

private:
    bool had_ = false;
    std::string old_;
};

constexpr int kFixAbsent = 0;
constexpr int kFixFails = -1;

// The installed-fix table: fix 63703 with the given state (> 0), another
// fix only (kFixAbsent), or a failing query (kFixFails).
inline void answer_fix_table(EngineProbe &probe, int fix_state)
{
    probe.answer = [fix_state](int, zub_syscall_parms *p, zub_syscall_results *r) {
        if (p->syscall_id != 0x0151)
            return 0;
        if (fix_state == kFixFails)
            return -16;
        const uint32_t number = fix_state > 0 ? 63703 : 63702;
        bytes b(8, 0);
        b[0] = static_cast<uint8_t>(number >> 16);
        b[1] = static_cast<uint8_t>(number >> 8);
        b[2] = static_cast<uint8_t>(number);
        b[3] = static_cast<uint8_t>(fix_state > 0 ? fix_state : 7);
        Reply a;
        a.to_ext = true;
        a.sub_headers[1] = 1;
        a.recs = {b};
        return EngineProbe::apply(a, p, r);
    };
}

} // namespace accsstest

#endif
