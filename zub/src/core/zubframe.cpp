// zubframe.cpp - the public-function frame: function trigger, test hook and
// the Enter/Leave lines every public library function starts and ends with.

#include <cstring>

#include "zub_internal.h"

extern "C" {

// Test hook state, exported so that test programs can arm it. Constant
// initialised: the hook is unarmed at load.
unsigned char disable_all_functions = 0;
const char **function_list = nullptr;
const char **current_function = nullptr;

int ZUB_triggerdebugenter(const char *name)
{
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr || name == nullptr)
        return 0;
    // A trigger whose bits are already on (set by SDEBUG or by an outer
    // trigger) is left alone, so that leaving cannot drop bits it did not raise.
    if (s->trigger_mask != 0 && !s->trigger_active && (zub_trace_mask_get(s) & s->trigger_mask) == 0 &&
        std::strncmp(name, s->trigger_function, sizeof(s->trigger_function)) == 0) {
        s->trigger_active = 1;
        zub_trace_mask_raise(s, s->trigger_mask);
    }
    return 0;
}

void ZUB_triggerdebugreturn(const char *name)
{
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr || name == nullptr)
        return;
    if (s->trigger_active &&
        std::strncmp(name, s->trigger_function, sizeof(s->trigger_function)) == 0) {
        zub_trace_mask_drop(s, s->trigger_mask);
        s->trigger_active = 0;
    }
}

int ZUB_isdisabled(const char *name)
{
    if (disable_all_functions == 1) {
        current_function = function_list;
        if (current_function != nullptr) {
            for (; *current_function != nullptr; ++current_function) {
                if (name != nullptr && std::strcmp(*current_function, name) == 0) {
                    // The listed function runs with the hook disarmed; the
                    // position stays on its entry for ZUB_disablereturn.
                    disable_all_functions = 0;
                    break;
                }
            }
        }
    }
    return disable_all_functions;
}

void ZUB_disablereturn(const char *name)
{
    if (current_function != nullptr && *current_function != nullptr && name != nullptr &&
        std::strcmp(*current_function, name) == 0) {
        disable_all_functions = 1;
        current_function = function_list;
    }
}

} // extern "C"

namespace zub {

Frame::Frame(const char *name, const char *file, int line) noexcept
    : name_(name), file_(file), disabled_(false), done_(false), depth_before_(0), depth_after_(0)
{
    ZUB_triggerdebugenter(name_);
    depth_before_ = trace_depth();
    if (getVerbosity() != 0)
        sdebugCall(ZUB_TRACE_ENTER, name_, file_, line);
    depth_after_ = trace_depth();
    disabled_ = ZUB_isdisabled(name_) == 1;
}

int Frame::leave(int rc) noexcept
{
    if (done_)
        return rc;
    done_ = true;
    ZUB_disablereturn(name_);
    if (getVerbosity() != 0)
        sdebugCall(ZUB_TRACE_LEAVE, name_, file_, rc);
    ZUB_triggerdebugreturn(name_);
    return rc;
}

Frame::~Frame()
{
    if (!done_) {
        done_ = true;
        ZUB_disablereturn(name_);
        // No Leave line: only give back the indentation an Enter line took.
        trace_set_depth(depth_before_, depth_after_);
        ZUB_triggerdebugreturn(name_);
    }
}

} // namespace zub
