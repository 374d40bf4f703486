/*
 * zub_internal.h - what the library's components share and callers do not
 * see: the public-function frame, trace formatting helpers and the hooks
 * of library start and stop.
 */
#ifndef ZUB_INTERNAL_H
#define ZUB_INTERNAL_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>

#include "zub/zub_rc.h"
#include "zub/zub_session.h"
#include "zub/zub_syscall.h"
#include "zub/zub_trace.h"

/*
 * Hooks of library start and stop. Their default bodies live in
 * zubhooks.cpp; the array command engine replaces those bodies with calls
 * of its host IPC and array-lock set-up. They run without the frame.
 */
extern "C" {
/* Host IPC set-up, run by p_ZUB_init once the session exists. A negative
 * answer makes p_ZUB_init answer -3 (initialisation still completes). */
int zub_hook_host_ipc_init(uint64_t ctx);
/* Array-lock parameters, run by p_ZUB_init after the host IPC set-up. */
int zub_hook_array_lock_init(void);
/* Host IPC clean-up, run by ZUB_exit before the session descriptor closes. */
int zub_hook_host_ipc_cleanup(uint64_t ctx);
}

namespace zub {

/* The session record, or null before p_ZUB_init. */
T_ZUB_SESSION *session() noexcept;

/* A trace line formatted printf-style into a bounded buffer (1024 bytes,
 * cut when longer); nothing is formatted while tracing is off. */
void tracef(uint64_t kind, const char *file, int line, const char *format, ...) noexcept
    __attribute__((format(printf, 4, 5)));
void vtracef(uint64_t kind, const char *file, int line, const char *format, va_list ap) noexcept;

/* The mask of a colon list of trace words (SDEBUG syntax). */
uint64_t parse_trace_words(const char *list) noexcept;

/* Indentation of this thread's trace lines (open Enter lines). */
int trace_depth() noexcept;
/* Set the indentation to depth when it still is expected (an Enter line
 * without its Leave line). */
void trace_set_depth(int depth, int expected) noexcept;

/* Write bytes to the session output stream under the stream lock (stdout
 * when no session exists), then check file wrapping. */
void write_output(const char *data, size_t length) noexcept;

/*
 * The frame of a public library function, written once:
 *   on entry  ZUB_triggerdebugenter(name); "Enter: name" at 0x2000010 while
 *             tracing is on; ZUB_isdisabled(name);
 *   on leave  ZUB_disablereturn(name); "Leave: name, Return Value: %d" at
 *             0x4000010 while tracing is on; ZUB_triggerdebugreturn(name).
 *
 *   int ZUB_Something(...)
 *   {
 *       ZUB_FRAME("ZUB_Something");          // returns -114 when disabled
 *       ...
 *       ZUB_LEAVE(rc);                       // every way out
 *   }
 *
 * or, catching exceptions (std::bad_alloc -> -101, others -> -109):
 *
 *   int ZUB_Something(...)
 *   {
 *       return zub::framed("ZUB_Something", __FILE__, __LINE__, [&]() -> int { ... });
 *   }
 *
 * ZUB_FRAME/ZUB_LEAVE suit functions that answer an int; others declare a
 * Frame and leave through leave_ptr() or leave_void().
 *
 * A frame left without leave() (early return, exception) still does the
 * test-hook and trigger bookkeeping in its destructor, without a Leave line.
 */
class Frame {
public:
    Frame(const char *name, const char *file, int line) noexcept;
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    /* true when the test hook disables this function: return leave(-114). */
    bool disabled() const noexcept { return disabled_; }
    /* Leave with rc and answer it. */
    int leave(int rc) noexcept;
    /* Leave a function that answers a pointer: the Leave line shows 0 for
     * a pointer and -1 for null. */
    template <class T>
    T *leave_ptr(T *p) noexcept
    {
        leave(p ? 0 : -1);
        return p;
    }
    /* Leave a function that answers nothing (Leave line with 0). */
    void leave_void() noexcept { leave(0); }
    const char *name() const noexcept { return name_; }

private:
    const char *name_;
    const char *file_;
    bool disabled_;
    bool done_;
    int depth_before_;
    int depth_after_;
};

template <class Fn>
int framed(const char *name, const char *file, int line, Fn &&fn) noexcept
{
    Frame f(name, file, line);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    int rc;
    try {
        rc = fn();
    } catch (const std::bad_alloc &) {
        rc = ZUB_CALLOC_FAILURE;
    } catch (...) {
        rc = ZUB_INTERNAL_ERROR;
    }
    return f.leave(rc);
}

// The bytes of a reply's data area that the engine filled: its data length,
// never past the area itself.
inline size_t reply_data_held(const zub_syscall_results *r)
{
    return r->data_length < sizeof r->data ? r->data_length : sizeof r->data;
}

} // namespace zub

#define ZUB_FRAME(name)                                                  \
    ::zub::Frame zub_frame_((name), __FILE__, __LINE__);                 \
    if (zub_frame_.disabled())                                           \
    return zub_frame_.leave(ZUB_FUNCTION_DISABLED)
#define ZUB_LEAVE(rc) return zub_frame_.leave(rc)

#endif
