/*
 * qem_main.h - start-up, result texts, per-thread error record, trace, environment, statistics
 * (module opbmain).
 *
 * Recording an error:
 *   return iqemThrdSetErrMsg(QEM_RC(QEM_MOD_FILE, 11), "open of /x failed");       (code + detail text)
 *   qemRecordErrorInfo(__FILE__, __func__, __LINE__, myMask, rc, errno, "open", path, 3);
 * Tracing (the caller tests its own module's mask first; the QEM_TRACE_* macros do that):
 *   QEM_TRACE_E(QEM_MOD_FILE, "open(%s) failed: %d", path, rc);
 *
 * Trace configuration (read once, at qemLibInit or at the first trace-mask query):
 *   QEM_DEBUG       groups separated by ';' or ',': "<level> [<module> ...]"; the level is one of
 *                   none fatal error warn info debug debug2 debuga debugb (cumulative) or a number
 *                   (a mask, e.g. 0x1f); the modules are main ipc thrd str sock port file daemon crypt
 *                   utils cntr ldb parse rpc mem db, "all" (the default when none is named) and "user"
 *                   (the user trace of qemUserTraceMsgF).  Words are case-insensitive.
 *                   Example: "error all; debug str file".
 *   QEM_DEBUG_FILE  "stderr" (default) or a file path, opened for appending (created 0600, links not
 *                   followed).  Ignored in a privileged process (set-user-id/set-group-id, or told so by
 *                   iqemSetPrivileged): the trace then stays on stderr.
 * Trace line: "YYYY-MM-DD hh:mm:ss.mmm <pid>:<tid> <Tag> <file>:<line> <function>: <text>\n" with the
 * tags "<Fatal>", "<Error>", "<Warn >", "<Info >", "<Dbg  >" (debug and debug2).
 *
 * Module plug-in (no static constructors): opbmain refers to the hooks declared at the end of this file
 * as weak symbols.  A module that is linked defines the ones it has; those not linked are skipped.  Note
 * that a weak reference does not pull an object out of the static library: a module's hooks run when the
 * program uses anything else of that module (which is when its texts or start-up matter).
 */
#ifndef QEM_MAIN_H
#define QEM_MAIN_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QEM_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#define QEM_NORETURN __attribute__((noreturn))
#else
#define QEM_PRINTF_LIKE(f, a)
#define QEM_NORETURN
#endif

/* ---- start-up -------------------------------------------------------------------------------- */
/* Starts the runtime once per process: reads the trace and memory settings, then calls the module
 * hooks with phase 0 in this fixed order: iqemPortInit, iqemFileInit, iqemUtilsInit, iqemCryptInit,
 * iqemSockInit, iqemAuthInit, iqemIpcInit, iqemDaemonInit, iqemDbInit, iqemLdbInit.  Each failing hook is
 * traced; the answer is the code of the last hook in that order that failed (0 when none did).  Later
 * calls answer the first call's result; a call from inside a hook (same thread) answers 0 at once.
 * Unload hooks (phase 1) run once at process exit, in reverse order. */
int qemLibInit(void);

#define QEM_HOOK_START 0
#define QEM_HOOK_UNLOAD 1

/* ---- environment ---------------------------------------------------------------------------- */
#define QEM_GETENV_NOT_PRIVILEGED 0x1 /* not read while the process runs privileged */
#define QEM_GETENV_NOT_RESTRICTED 0x2 /* not read once the build type is QEM_BUILD_TYPE_RESTRICTED */
/* The value of name or null.  With buffer (size > 0) the value is copied there, cut and terminated, and
 * the buffer is answered; without one the environment's own text.  flags as for qemGetenv2. */
const char *iqemInitGetenv(const char *name, char *buffer, size_t size, int flags);
/* The value or null; with str the value is also copied into it (the answer is then its text).  Null
 * name gives null. */
const char *qemGetenv2(const char *name, QEM_STRING *str, int flags);

/* Privilege: real and effective user (or group) differ, or the runtime was told so. */
int iqemIsPrivileged(void);
void iqemSetPrivileged(int on);
/* Build type (the runtime control call); QEM_BUILD_TYPE_RESTRICTED stops flag-2 environment reads. */
#define QEM_BUILD_TYPE_NORMAL 0
#define QEM_BUILD_TYPE_RESTRICTED 1
void iqemSetBuildType(int type);
int iqemGetBuildType(void);

/* ---- result texts and the per-thread error record ---------------------------------------------- */
#define QEM_ERRTEXT_MAX 160 /* detail text kept per thread (characters) */

/* Writes the text of code into buffer: "[<module>] <text>" for runtime codes (module names "QEM/Main",
 * "QEM/IPC", "QEM/Thrd", "QEM/Str", "QEM/Sock", "QEM/Port", "QEM/File", "QEM/Daemon", "QEM/Crypt",
 * "QEM/Utils", "QEM/Cntr", "QEM/LDB", "QEM/Parse", "QEM/RPC", "QEM/MEM", "QEM/DB"), followed by
 * " - <detail>" when the calling thread's last recorded error is this code and has a detail text; the
 * strerror text for 1..255; "Unknown code" otherwise.  -> 0, 700000901 (null buffer / size 0) or
 * 700000904 (cut, terminated). */
int qemErrorToString(int code, char *buffer, size_t size);
/* The module name ("QEM/Str") of a runtime code or module number, or null. */
const char *qemModuleName(int module);

/* Records code and a detail text (cut to 160 characters, may be null) as the calling thread's last
 * error; the detail code is set to 0.  Answers code. */
int iqemThrdSetErrMsg(int code, const char *text);

#define QEM_REI_RECORD 0x001     /* record code and detail as the thread's last error */
#define QEM_REI_TRACE_ERR 0x002  /* trace at error level when mask has 0x02 */
#define QEM_REI_TRACE_WARN 0x004 /* trace at warning level when mask has 0x04 */
#define QEM_REI_OPENSSL 0x008    /* the detail is an OpenSSL error code (else errno; 0 = current errno) */
#define QEM_REI_FATAL 0x020      /* end the process as a fatal error */
#define QEM_REI_GSS_MAJOR 0x040  /* the detail is a GSS major status */
#define QEM_REI_GSS_MINOR 0x080  /* the detail is a GSS minor status */
#define QEM_REI_FATAL2 0x100     /* end the process as a fatal error */
void qemRecordErrorInfo(const char *file, const char *func, int line, unsigned int traceMask, int code,
                        int detail, const char *text, const char *text2, unsigned int flags);

/* Kinds of the recorded detail code. */
#define QEM_DETAIL_ERRNO 0
#define QEM_DETAIL_OPENSSL 1
#define QEM_DETAIL_GSS_MAJ 2
#define QEM_DETAIL_GSS_MIN 3
/* Reads the calling thread's last error (any out pointer may be null); answers its code (0: none). */
int iqemThrdGetErrInfo(int *detail, int *detailKind, char *text, size_t size);
/* Clears the calling thread's error record. */
void iqemThrdClearErr(void);

/* Ends the process: traces "<Fatal>" (always, on the trace sink or stderr), then abort(). */
void iqemFatal(const char *file, int line, const char *func, const char *fmt, ...)
    QEM_PRINTF_LIKE(4, 5) QEM_NORETURN;

/* ---- trace ----------------------------------------------------------------------------------- */
/* The module's trace mask (QEM_TRC_* bits); reads the configuration on first use. */
unsigned int qemGetTraceMask(int module);
/* Sets a module's mask (also passes it to the module's TrcInit hook). */
void qemSetTraceMask(int module, unsigned int mask);

void qemDsTrace_f(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
void qemDsTrace_e(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
void qemDsTrace_w(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
void qemDsTrace_i(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
void qemDsTrace_d(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
void qemDsTrace_d2(const char *file, int line, const char *func, const char *fmt, ...) QEM_PRINTF_LIKE(4, 5);
/* The va_list form; level is one QEM_TRC_* bit (chooses the tag). */
void qemDsTraceV(unsigned int level, const char *file, int line, const char *func, const char *fmt,
                 va_list ap);

/* A caller-supplied text as a trace line may show it: control bytes (below 0x20 and 0x7F) are written as
 * \n, \r, \t or \xNN, so that a name with a line break cannot start a trace line of its own. The result is
 * cut to fit size (a null text shows as "(null)"); answers buffer. */
const char *qemTraceText(const char *text, char *buffer, size_t size);
/* A buffer large enough for qemTraceText of a text of n bytes. */
#define QEM_TRACE_TEXT_SIZE(n) (4 * (n) + 1)

/* Trace only when module's mask has the bit. */
#define QEM_TRACE_ON(mod, bit) ((qemGetTraceMask(mod) & (bit)) != 0)
#define QEM_TRACE_E(mod, ...)                                                                                \
    do {                                                                                                     \
        if (QEM_TRACE_ON(mod, QEM_TRC_ERROR))                                                                \
            qemDsTrace_e(__FILE__, __LINE__, __func__, __VA_ARGS__);                                         \
    } while (0)
#define QEM_TRACE_W(mod, ...)                                                                                \
    do {                                                                                                     \
        if (QEM_TRACE_ON(mod, QEM_TRC_WARN))                                                                 \
            qemDsTrace_w(__FILE__, __LINE__, __func__, __VA_ARGS__);                                         \
    } while (0)
#define QEM_TRACE_I(mod, ...)                                                                                \
    do {                                                                                                     \
        if (QEM_TRACE_ON(mod, QEM_TRC_INFO))                                                                 \
            qemDsTrace_i(__FILE__, __LINE__, __func__, __VA_ARGS__);                                         \
    } while (0)
#define QEM_TRACE_D(mod, ...)                                                                                \
    do {                                                                                                     \
        if (QEM_TRACE_ON(mod, QEM_TRC_DEBUG))                                                                \
            qemDsTrace_d(__FILE__, __LINE__, __func__, __VA_ARGS__);                                         \
    } while (0)
#define QEM_TRACE_D2(mod, ...)                                                                               \
    do {                                                                                                     \
        if (QEM_TRACE_ON(mod, QEM_TRC_DEBUG2))                                                               \
            qemDsTrace_d2(__FILE__, __LINE__, __func__, __VA_ARGS__);                                        \
    } while (0)
#define QEM_FATAL(...) iqemFatal(__FILE__, __LINE__, __func__, __VA_ARGS__)
/* Record + trace of an error with the caller's position (flags as for qemRecordErrorInfo). */
#define QEM_RECORD_ERROR(mod, code, detail, text, text2, flags)                                              \
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, qemGetTraceMask(mod), (code), (detail), (text),         \
                       (text2), (flags))

/* User trace: levels 1 fatal, 2 error, 3 warning, 4 info, 5 debug, 6 debug2; written to the trace sink
 * with the tag of the level when the user trace level (the QEM_DEBUG module word "user") admits it.
 * mode is reserved. */
void qemUserTraceMsgF(int level, int mode, const char *fmt, ...) QEM_PRINTF_LIKE(3, 4);
void iqemSetUserTraceLevel(int level); /* 0 = off (default) */

/* ---- statistics, timing, preferences, fork --------------------------------------------------- */
#define QEM_STAT_MAX 22
#define QEM_STAT_IPC_CHANNELS 8 /* "# open IPC channels" */
#define QEM_STAT_SOCK_V6 12     /* "# active sockets ipV6 (total)" */
#define QEM_STAT_SOCK_V4 13     /* "# active sockets ipV4 (total)" */
#define QEM_STAT_SOCK_SECURE 14 /* "# active sockets (secure)" */
#define QEM_STAT_LDB_TABLES 15  /* "# open LDB tables" */
/* Binds statistic index (0..22) to a caller's counter (null unbinds); an index above 22 is ignored. */
void qemSetStatisticPointer(int index, int32_t *counter);
/* Adds delta atomically to the counter bound to index (nothing when none is bound). */
void qemStatisticAdd(int index, int delta);

/* Timing of a named step: the token is the start time (monotonic ns); qemTimingRecord traces the step's
 * name, kind and duration at debug level of the Main module. */
uint64_t qemTimingStart(int kind);
void qemTimingRecord(uint64_t token, const char *name, int kind);

#define QEM_PREF_MAX 32
#define QEM_PREF_USER_AUTH 14 /* the user-authentication switch */
/* Process-wide preference words 0..31. -> 0 or 700000901. */
int qemSetPreference(int pref, int value);
int qemGetPreference(int pref, int *value);

/* In a freshly forked child: native allocation, no memory checks, fresh global mutexes and trace lock,
 * trace file closed (the trace goes to stderr). */
void qemPostForkHandler(void);

/* ---- module hooks (defined by the modules that have them; weak in opbmain) -------------------- */
/* Start-up hooks: phase QEM_HOOK_START (0) or QEM_HOOK_UNLOAD (1) -> 0 or a runtime code. */
int iqemPortInit(int phase);
int iqemFileInit(int phase);
int iqemUtilsInit(int phase);
int iqemCryptInit(int phase);
int iqemSockInit(int phase);
int iqemAuthInit(int phase);
int iqemIpcInit(int phase);
int iqemDaemonInit(int phase);
int iqemDbInit(int phase);
int iqemLdbInit(int phase);

/* Module text functions: the text of code 700000000 + module*1000 + n, or null when the module has no
 * text for n.  Numbers 900..914 never reach them (general texts). */
const char *qemMainErrorToStr(int n);
const char *qemIpcErrorToStr(int n);
const char *qemThrdErrorToStr(int n);
const char *qemStrErrorToStr(int n);
const char *qemSockErrorToStr(int n);
const char *qemPortErrorToStr(int n);
const char *qemFileErrorToStr(int n);
const char *qemDaemonErrorToStr(int n);
const char *qemCryptErrorToStr(int n);
const char *qemUtilsErrorToStr(int n);
const char *qemCntrErrorToStr(int n);
const char *qemLdbErrorToStr(int n);
const char *qemParseErrorToStr(int n);
const char *qemRpcErrorToStr(int n);
const char *qemMemErrorToStr(int n);
const char *qemDbErrorToStr(int n);

/* Trace set-up table: called with the module's mask once the configuration is read, and again on
 * qemSetTraceMask, so that a module may keep (or pass on) its own copy. */
void qemIpcTrcInit(unsigned int mask);
void qemSockTrcInit(unsigned int mask);
void qemPortTrcInit(unsigned int mask);
void qemFileTrcInit(unsigned int mask);
void qemDaemonTrcInit(unsigned int mask);
void qemAuthTrcInit(unsigned int mask);
void qemCryptTrcInit(unsigned int mask);
void qemUtilsTrcInit(unsigned int mask);
void qemCntrTrcInit(unsigned int mask);
void qemLdbTrcInit(unsigned int mask);
void qemParseTrcInit(unsigned int mask);
void qemRpcTrcInit(unsigned int mask);
void qemDbTrcInit(unsigned int mask);

#ifdef __cplusplus
}
#endif
#endif /* QEM_MAIN_H */
