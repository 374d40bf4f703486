/*
 * qem_int.h - internals shared by the runtime's modules (not a public header).
 */
#ifndef QEM_INT_H
#define QEM_INT_H

#include <stdarg.h>
#include <stddef.h>

#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"

#ifdef __cplusplus
#include <cstring>
#include <string>

extern "C" {
#endif

/* Re-reads the trace configuration from the given texts (null: not set) instead of the environment;
 * used at start-up (with the environment's values) and by tests. */
void iqemTraceSetup(const char *qemDebug, const char *qemDebugFile);
/* The trace sink's descriptor (2 = stderr). */
int iqemTraceFd(void);
/* Writes one trace line with the tag of level (QEM_TRC_* bit), whatever the masks say. */
void iqemTraceWrite(unsigned int level, const char *file, int line, const char *func, const char *text);

/* Debug memory on/off (start-up reads QEM_DEBUG_MEM and the qemdebugmem file). */
void iqemMemSetDebug(int on);
int iqemMemGetDebug(void);
/* Live tracked blocks and bytes of a memory class (class -1: all classes). */
void iqemMemUsage(int memClass, size_t *blocks, size_t *bytes);
/* Traces every live tracked block at warning level (the leak list); answers the number of blocks. */
size_t iqemMemTraceLeaks(void);
/* Test seam: the n-th allocation from now on (1: the next one) fails as if memory ran out; 0 disarms. */
void iqemMemFailNth(long n);
/* After fork: fresh allocator mutex, debug memory off. */
void iqemMemPostFork(void);
/* After fork: fresh trace lock, trace file closed. */
void iqemTracePostFork(void);

/* Records code with detail text and traces it at error level with the caller's position when module's
 * mask has QEM_TRC_ERROR.  Answers code. */
int iqemFail(int module, const char *file, int line, const char *func, int code, const char *detail);

#ifdef __cplusplus
}

namespace qem
{

/* The runtime's printf into a std::string (appends).  Answers 0 or QEM_RC_STR_FORMAT (then out is
 * left as it was). */
int vformat(std::string &out, const char *fmt, va_list ap);
int format(std::string &out, const char *fmt, ...);

/* Copies text into a caller's buffer of size bytes (size >= 1).  A text that does not fit is cut
 * and terminated there and answers tooSmall; else 0. */
inline int copyOut(char *out, int size, const char *text, int tooSmall)
{
    size_t n = std::strlen(text);
    if (n < static_cast<size_t>(size)) {
        std::memcpy(out, text, n + 1);
        return 0;
    }
    std::memcpy(out, text, static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
    return tooSmall;
}

/* Scoped lock on a QEM_MUTEX. */
class MutexGuard
{
  public:
    explicit MutexGuard(QEM_MUTEX *m) : m_(m), rc_(qemMutexLock(m)) {}
    ~MutexGuard()
    {
        if (rc_ == 0)
            qemMutexUnlock(m_);
    }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;
    int rc() const { return rc_; }

  private:
    QEM_MUTEX *m_;
    int rc_;
};

} // namespace qem
#endif

#endif /* QEM_INT_H */
