// opbmain: runtime start-up, result texts, the per-thread error record, trace, environment,
// statistics, preferences and the post-fork handler.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "plat/plat_clock.h"
#include "qem_int.h"

// Hooks of modules that may not be linked: weak references, null when absent.
#pragma weak iqemPortInit
#pragma weak iqemFileInit
#pragma weak iqemUtilsInit
#pragma weak iqemCryptInit
#pragma weak iqemSockInit
#pragma weak iqemAuthInit
#pragma weak iqemIpcInit
#pragma weak iqemDaemonInit
#pragma weak iqemDbInit
#pragma weak iqemLdbInit
#pragma weak qemIpcErrorToStr
#pragma weak qemSockErrorToStr
#pragma weak qemPortErrorToStr
#pragma weak qemFileErrorToStr
#pragma weak qemDaemonErrorToStr
#pragma weak qemCryptErrorToStr
#pragma weak qemUtilsErrorToStr
#pragma weak qemCntrErrorToStr
#pragma weak qemLdbErrorToStr
#pragma weak qemParseErrorToStr
#pragma weak qemRpcErrorToStr
#pragma weak qemDbErrorToStr
#pragma weak qemIpcTrcInit
#pragma weak qemSockTrcInit
#pragma weak qemPortTrcInit
#pragma weak qemFileTrcInit
#pragma weak qemDaemonTrcInit
#pragma weak qemAuthTrcInit
#pragma weak qemCryptTrcInit
#pragma weak qemUtilsTrcInit
#pragma weak qemCntrTrcInit
#pragma weak qemLdbTrcInit
#pragma weak qemParseTrcInit
#pragma weak qemRpcTrcInit
#pragma weak qemDbTrcInit

namespace
{

// ---- module table -------------------------------------------------------------------------------
typedef const char *(*TextFn)(int);
typedef void (*TrcFn)(unsigned int);

// The table's index is the module number, so a row cannot move without changing what existing
// result codes and masks refer to. The function pointers may be null, either written so or through
// a weak symbol, and each caller tests them first.
struct ModuleRow {
    const char *name; // "QEM/<module>"
    const char *word; // QEM_DEBUG module word
    TextFn text;
    TrcFn trc;
    TrcFn trc2; // a second trace hook sharing the module's mask (Auth shares Port's number)
};

// Order is the module number.
const ModuleRow kModules[QEM_MOD_COUNT] = {
    {"QEM/Main", "main", qemMainErrorToStr, nullptr, nullptr},
    {"QEM/IPC", "ipc", qemIpcErrorToStr, qemIpcTrcInit, nullptr},
    {"QEM/Thrd", "thrd", qemThrdErrorToStr, nullptr, nullptr},
    {"QEM/Str", "str", qemStrErrorToStr, nullptr, nullptr},
    {"QEM/Sock", "sock", qemSockErrorToStr, qemSockTrcInit, nullptr},
    {"QEM/Port", "port", qemPortErrorToStr, qemPortTrcInit, qemAuthTrcInit},
    {"QEM/File", "file", qemFileErrorToStr, qemFileTrcInit, nullptr},
    {"QEM/Daemon", "daemon", qemDaemonErrorToStr, qemDaemonTrcInit, nullptr},
    {"QEM/Crypt", "crypt", qemCryptErrorToStr, qemCryptTrcInit, nullptr},
    {"QEM/Utils", "utils", qemUtilsErrorToStr, qemUtilsTrcInit, nullptr},
    {"QEM/Cntr", "cntr", qemCntrErrorToStr, qemCntrTrcInit, nullptr},
    {"QEM/LDB", "ldb", qemLdbErrorToStr, qemLdbTrcInit, nullptr},
    {"QEM/Parse", "parse", qemParseErrorToStr, qemParseTrcInit, nullptr},
    {"QEM/RPC", "rpc", qemRpcErrorToStr, qemRpcTrcInit, nullptr},
    {"QEM/MEM", "mem", qemMemErrorToStr, nullptr, nullptr},
    {"QEM/DB", "db", qemDbErrorToStr, qemDbTrcInit, nullptr},
};

// General texts of n = 900 .. 914, shared by all modules.
const char *const kGeneral[QEM_GEN_LAST - QEM_GEN_FIRST + 1] = {
    "Unable to allocate memory",                             // 900
    "Invalid argument supplied to call",                     // 901
    "Requested operation is not supported",                  // 902
    "Requested operation is not supported on this platform", // 903
    "Supplied buffer is too small",                          // 904
    "Operation timed out",                                   // 905
    "Resource is busy",                                      // 906
    "Module initialisation error",                           // 907
    "Operating system call failed",                          // 908
    "Internal error",                                        // 909
    "Requested item was not found",                          // 910
    "Requested item already exists",                         // 911
    "Access denied",                                         // 912
    "Limit exceeded",                                        // 913
    "Operation was interrupted",                             // 914
};

// ---- start-up hooks in their fixed order --------------------------------------------------------
typedef int (*HookFn)(int);
struct HookRow {
    const char *name;
    HookFn fn;
};
// qemLibInit walks this table forwards with QEM_HOOK_START and unloadAtExit walks it backwards
// with QEM_HOOK_UNLOAD, so one order serves both. The entry of a module that is not linked is null
// and gets skipped both times.
const HookRow kHooks[] = {
    {"iqemPortInit", iqemPortInit},   {"iqemFileInit", iqemFileInit},     {"iqemUtilsInit", iqemUtilsInit},
    {"iqemCryptInit", iqemCryptInit}, {"iqemSockInit", iqemSockInit},     {"iqemAuthInit", iqemAuthInit},
    {"iqemIpcInit", iqemIpcInit},     {"iqemDaemonInit", iqemDaemonInit}, {"iqemDbInit", iqemDbInit},
    {"iqemLdbInit", iqemLdbInit},
};

// ---- per-thread error record --------------------------------------------------------------------
struct ErrRec {
    // qemErrorToString compares this with the code it is asked about, and adds the text and detail
    // below only on a match.
    int code;
    int detail;
    // One of the QEM_DETAIL_ values; it tells detailText how to read the number in detail.
    int kind;
    char text[QEM_ERRTEXT_MAX + 1];
};
thread_local ErrRec t_err;

// Copies at most size - 1 bytes and terminates the result: with size 4, "abcdef" becomes "abc".
// Size must be at least 1, because size - 1 would wrap at 0; callers taking a size from outside
// test it first.
void copyCut(char *dst, size_t size, const char *src)
{
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- trace state --------------------------------------------------------------------------------
std::atomic<unsigned int> g_masks[QEM_MOD_COUNT];
std::atomic<int> g_userLevel{0};
// Descriptor 2 doubles as the mark for "no file of our own", which is why the code that swaps
// descriptors does not close it.
std::atomic<int> g_traceFd{2};
// Becomes QEM_ONCE_DONE after the environment was read or after a direct iqemTraceSetup call,
// whichever comes first.
int g_traceConfigured = 0; // call-once word
// Held for the whole write of a line and for the swap of g_traceFd, so lines of different threads
// do not mix and a descriptor is not closed while a line is going out to it.
pthread_mutex_t g_traceMtx = PTHREAD_MUTEX_INITIALIZER;

// ---- start-up state -----------------------------------------------------------------------------
pthread_mutex_t g_initMtx = PTHREAD_MUTEX_INITIALIZER;
// Read and written under g_initMtx, together with g_initResult.
bool g_initDone = false;
int g_initResult = 0;
// Set while this thread runs the start hooks. A hook that calls qemLibInit again returns at once
// instead of blocking on g_initMtx, which its own thread holds; other threads see false and wait.
thread_local bool t_inInit = false;

std::atomic<int> g_privileged{0};
std::atomic<int> g_buildType{QEM_BUILD_TYPE_NORMAL};
std::atomic<int32_t *> g_stats[QEM_STAT_MAX + 1];
std::atomic<int> g_prefs[QEM_PREF_MAX];

const char *baseName(const char *path)
{
    if (path == nullptr)
        return "?";
    const char *s = strrchr(path, '/');
    return s ? s + 1 : path;
}

// Tests the most severe bit first, so a level with several bits set gets the tag of the gravest
// one.
const char *tagOf(unsigned int level)
{
    if (level & QEM_TRC_FATAL)
        return "<Fatal>";
    if (level & QEM_TRC_ERROR)
        return "<Error>";
    if (level & QEM_TRC_WARN)
        return "<Warn >";
    if (level & QEM_TRC_INFO)
        return "<Info >";
    return "<Dbg  >";
}

bool wordEq(const std::string &w, const char *lit)
{
    return qemStrcmpNC(w.c_str(), lit) == 0;
}

// Level word -> cumulative mask; -1 when not a level.
long levelMask(const std::string &w)
{
    // Each mask contains the bits of the graver levels: warn is 0x07, which is 0x01 and 0x02 for
    // fatal and error plus its own 0x04.
    static const struct {
        const char *word;
        unsigned int mask;
    } kLevels[] = {{"none", 0x00}, {"fatal", 0x01}, {"error", 0x03},  {"warn", 0x07},   {"warning", 0x07},
                   {"info", 0x0F}, {"debug", 0x1F}, {"debug2", 0x3F}, {"debuga", 0x7F}, {"debugb", 0xFF}};
    for (const auto &l : kLevels)
        if (wordEq(w, l.word))
            return l.mask;
    // A number is a mask as it is (parsed here: the thread's error record must stay untouched).
    if (w.empty() || w[0] < '0' || w[0] > '9')
        return -1;
    char *end = nullptr;
    // strtoul reports overflow through errno alone, so an old value must be cleared before the
    // call. configureFromEnv puts the caller's errno back afterwards.
    errno = 0;
    // Base 0 accepts decimal, hexadecimal and octal: "31" and "0x1F" give the same mask, while
    // "010" is 8. Trailing characters, as in "12abc", make the word invalid.
    unsigned long v = strtoul(w.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return -1;
    // Bits above the low eight are dropped, so "0x1FF" acts as 0xFF and "256" as 0.
    return (long)(v & 0xFF);
}

// Mask bits -> user trace level (1 fatal .. 6 debug2).
int userLevelOf(unsigned int mask)
{
    // The highest set bit among the low six decides: 0x07 gives 3 and 0x1F gives 5. Bits 6 and 7
    // have no user level, so 0xFF gives 6.
    int lvl = 0;
    for (int b = 0; b < 6; ++b)
        if (mask & (1u << b))
            lvl = b + 1;
    return lvl;
}

// Modules hold their own copy of the mask, handed over here, so a change of g_masks has to be
// followed by this call or by the single-module form in qemSetTraceMask.
void callTrcHooks()
{
    for (int m = 0; m < QEM_MOD_COUNT; ++m) {
        unsigned int mask = g_masks[m].load();
        if (kModules[m].trc)
            kModules[m].trc(mask);
        if (kModules[m].trc2)
            kModules[m].trc2(mask);
    }
}

// Groups are split at ';' or ',', each a level followed by module words, and later groups override
// earlier ones. "error;debug sock user" first sets all masks to 0x03, then the sock mask to 0x1F
// and the user level to 5. Entries that no group names keep the values the caller put in.
void parseDebug(const char *setting, unsigned int masks[QEM_MOD_COUNT], int *userLevel)
{
    std::string all(setting ? setting : "");
    size_t i = 0;
    // The last group sets j to the size and i to one past it, which ends the loop. An empty or
    // null setting makes one pass with an empty group and changes nothing.
    while (i <= all.size()) {
        size_t j = all.find_first_of(";,", i);
        if (j == std::string::npos)
            j = all.size();
        std::string group = all.substr(i, j - i);
        i = j + 1;
        // words of the group
        std::string words[QEM_MOD_COUNT + 4];
        int nw = 0;
        size_t k = 0;
        // Words beyond the array's capacity are dropped, which bounds nw for any length of
        // setting.
        while (k < group.size() && nw < (int)(sizeof(words) / sizeof(words[0]))) {
            while (k < group.size() && (group[k] == ' ' || group[k] == '\t'))
                ++k;
            size_t e = k;
            while (e < group.size() && group[e] != ' ' && group[e] != '\t')
                ++e;
            if (e > k)
                words[nw++] = group.substr(k, e - k);
            k = e;
        }
        if (nw == 0)
            continue;
        // The level must come first. "sock debug" is skipped as a whole, since "sock" is not a
        // level, and the remaining groups are still read.
        long lm = levelMask(words[0]);
        if (lm < 0)
            continue;
        unsigned int mask = (unsigned int)lm;
        // A level on its own covers the modules but not user messages; those need the word "user",
        // even next to "all".
        if (nw == 1) {
            for (int m = 0; m < QEM_MOD_COUNT; ++m)
                masks[m] = mask;
            continue;
        }
        for (int w = 1; w < nw; ++w) {
            if (wordEq(words[w], "all")) {
                for (int m = 0; m < QEM_MOD_COUNT; ++m)
                    masks[m] = mask;
            } else if (wordEq(words[w], "user")) {
                *userLevel = userLevelOf(mask);
            } else {
                // A word that matches no module name changes nothing.
                for (int m = 0; m < QEM_MOD_COUNT; ++m)
                    if (wordEq(words[w], kModules[m].word))
                        masks[m] = mask;
            }
        }
    }
}

void configureFromEnv()
{
    int savedErrno = errno; // the first trace query happens inside failing calls
    const char *dbg = getenv("QEM_DEBUG");
    const char *file = getenv("QEM_DEBUG_FILE");
    iqemTraceSetup(dbg, file);
    errno = savedErrno;
}

void ensureTraceConfig()
{
    // The acquire load pairs with the release store in iqemTraceSetup: a thread that sees
    // QEM_ONCE_DONE also sees the masks and descriptor stored before it. After set-up, a query
    // costs just this load.
    if (__atomic_load_n(&g_traceConfigured, __ATOMIC_ACQUIRE) != QEM_ONCE_DONE)
        qemThrdCallOnce(&g_traceConfigured, configureFromEnv);
}

// Continues after a short write and retries when a signal interrupts. On another error the rest of
// the text is dropped without a report, since this is itself the reporting path.
void writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

std::string detailText(int detail, int kind)
{
    std::string s;
    char buf[256];
    switch (kind) {
    case QEM_DETAIL_OPENSSL:
        // The cast through unsigned int stops sign extension where long has 64 bits: a detail of
        // -1 prints as 0xffffffff, not as sixteen f digits.
        qem::format(s, "OpenSSL error 0x%lx", (unsigned long)(unsigned int)detail);
        break;
    case QEM_DETAIL_GSS_MAJ:
        qem::format(s, "GSS major status 0x%x", (unsigned int)detail);
        break;
    case QEM_DETAIL_GSS_MIN:
        qem::format(s, "GSS minor status 0x%x", (unsigned int)detail);
        break;
    default:
        // This strerror_r form returns the text, which may be a constant string rather than buf,
        // so the return value is what gets printed.
        qem::format(s, "errno %d: %s", detail, strerror_r(detail, buf, sizeof(buf)));
        break;
    }
    return s;
}

// Registered by qemLibInit. Hooks run in reverse start order, so a module is unloaded before those
// started ahead of it.
void unloadAtExit()
{
    for (int i = (int)(sizeof(kHooks) / sizeof(kHooks[0])) - 1; i >= 0; --i)
        if (kHooks[i].fn)
            kHooks[i].fn(QEM_HOOK_UNLOAD);
    // Comes after the unload hooks, so that blocks they free are not listed as leaks.
    if (iqemMemGetDebug())
        iqemMemTraceLeaks();
}

void vtrace(unsigned int level, const char *file, int line, const char *func, const char *fmt, va_list ap)
{
    std::string text;
    // A null format or a failed conversion still yields a line, so the event's level and place are
    // not lost.
    if (fmt == nullptr || qem::vformat(text, fmt, ap) != 0)
        text = "(unformattable trace text)";
    iqemTraceWrite(level, file, line, func, text.c_str());
}

} // namespace

extern "C" {

// ================================ texts and error record ==========================================

const char *qemMainErrorToStr(int n)
{
    (void)n;
    // Main has no texts of its own. Its numbers within 900 to 914 are answered from kGeneral, and
    // for others qemErrorToString writes "Unknown code".
    return nullptr;
}

const char *qemModuleName(int module)
{
    // Takes a module number or a full result code; a code is reduced to its module before the
    // range test. The answer points into the static table and must not be freed.
    if (QEM_RC_IS_QEM(module))
        module = QEM_RC_MODULE(module);
    if (module < 0 || module >= QEM_MOD_COUNT)
        return nullptr;
    return kModules[module].name;
}

// Values 0 to 255 are read as errno numbers, and runtime codes are built from table text plus this
// thread's record. Number 905 of Sock, recorded with text "peer" and errno 110, gives "[QEM/Sock]
// Operation timed out - peer (errno 110: Connection timed out)".
int qemErrorToString(int code, char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return QEM_RC_MAIN_INVALID_ARG;
    std::string s;
    char eb[256];
    if (code >= 0 && code <= 255) {
        s = strerror_r(code, eb, sizeof(eb));
    } else if (QEM_RC_IS_QEM(code)) {
        int m = QEM_RC_MODULE(code), n = QEM_RC_NUM(code);
        const char *t = nullptr;
        if (n >= QEM_GEN_FIRST && n <= QEM_GEN_LAST)
            t = kGeneral[n - QEM_GEN_FIRST];
        else if (kModules[m].text)
            t = kModules[m].text(n);
        if (t == nullptr) {
            s = "Unknown code";
        } else {
            s = "[";
            s += kModules[m].name;
            s += "] ";
            s += t;
            // The record describes this thread's latest recorded failure. Without the comparison,
            // asking about an older code would attach the text of an unrelated error.
            if (t_err.code == code) {
                if (t_err.text[0]) {
                    s += " - ";
                    s += t_err.text;
                }
                if (t_err.detail != 0) {
                    s += " (";
                    s += detailText(t_err.detail, t_err.kind);
                    s += ")";
                }
            }
        }
    } else {
        s = "Unknown code";
    }
    copyCut(buffer, size, s.c_str());
    // The cut text is delivered even when the result says too small. "Unknown code" has 12
    // characters and needs a size of 13; with 12 the buffer holds "Unknown cod".
    return s.size() < size ? 0 : QEM_RC_MAIN_TOO_SMALL;
}

// Resets detail and kind too, so nothing of an earlier failure remains beside the new code.
// Returning the code lets callers record and return in one statement.
int iqemThrdSetErrMsg(int code, const char *text)
{
    t_err.code = code;
    t_err.detail = 0;
    t_err.kind = QEM_DETAIL_ERRNO;
    copyCut(t_err.text, sizeof(t_err.text), text ? text : "");
    return code;
}

// Reading leaves the record in place. Null outputs are skipped, so a caller may ask for the code
// alone.
int iqemThrdGetErrInfo(int *detail, int *detailKind, char *text, size_t size)
{
    if (detail)
        *detail = t_err.detail;
    if (detailKind)
        *detailKind = t_err.kind;
    if (text && size > 0)
        copyCut(text, size, t_err.text);
    return t_err.code;
}

void iqemThrdClearErr(void)
{
    memset(&t_err, 0, sizeof(t_err));
}

void qemRecordErrorInfo(const char *file, const char *func, int line, unsigned int traceMask, int code,
                        int detail, const char *text, const char *text2, unsigned int flags)
{
    // Taken before anything else, because building strings and writing the trace can change errno,
    // which is both the default detail and restored for the caller at the end.
    int savedErrno = errno;
    int kind = QEM_DETAIL_ERRNO;
    // The first matching flag wins. The fallback to errno applies to the plain kind alone, so a
    // zero OpenSSL or GSS status stays zero and is left out of the trace line.
    if (flags & QEM_REI_OPENSSL)
        kind = QEM_DETAIL_OPENSSL;
    else if (flags & QEM_REI_GSS_MAJOR)
        kind = QEM_DETAIL_GSS_MAJ;
    else if (flags & QEM_REI_GSS_MINOR)
        kind = QEM_DETAIL_GSS_MIN;
    else if (detail == 0)
        detail = savedErrno;

    std::string both(text ? text : "");
    if (text2 && *text2) {
        if (!both.empty())
            both += ": ";
        both += text2;
    }
    // Recording, tracing and ending the process are chosen by separate flags; without
    // QEM_REI_RECORD the thread's earlier record survives.
    if (flags & QEM_REI_RECORD) {
        t_err.code = code;
        t_err.detail = detail;
        t_err.kind = kind;
        copyCut(t_err.text, sizeof(t_err.text), both.c_str());
    }
    bool fatal = (flags & (QEM_REI_FATAL | QEM_REI_FATAL2)) != 0;
    unsigned int level = 0;
    // Tracing needs both the caller's flag and the module's mask bit. If the error pair is
    // incomplete, the warning pair may still cause a line. A fatal flag needs neither.
    if ((flags & QEM_REI_TRACE_ERR) && (traceMask & QEM_TRC_ERROR))
        level = QEM_TRC_ERROR;
    else if ((flags & QEM_REI_TRACE_WARN) && (traceMask & QEM_TRC_WARN))
        level = QEM_TRC_WARN;
    if (level != 0 || fatal) {
        std::string line_;
        qem::format(line_, "%s rc=%d", both.empty() ? "error" : both.c_str(), code);
        if (detail != 0) {
            line_ += " (";
            line_ += detailText(detail, kind);
            line_ += ")";
        }
        // iqemFatal ends in abort, so the trace call below is reached for non-fatal errors alone.
        // The "%s" keeps percent signs in the text from being read as conversions.
        if (fatal)
            iqemFatal(file, line, func, "%s", line_.c_str());
        iqemTraceWrite(level, file, line, func, line_.c_str());
    }
    errno = savedErrno;
}

// Records the code whatever the trace mask says, and writes a line when the module's error bit is
// on. No errno detail goes into the record; errno itself is handed back unchanged.
int iqemFail(int module, const char *file, int line, const char *func, int code, const char *detail)
{
    int savedErrno = errno;
    unsigned int mask = qemGetTraceMask(module); // first: reading the configuration must not hide the record
    iqemThrdSetErrMsg(code, detail);
    if (mask & QEM_TRC_ERROR) {
        std::string t;
        qem::format(t, "%s (rc=%d)", detail ? detail : "", code);
        iqemTraceWrite(QEM_TRC_ERROR, file, line, func, t.c_str());
    }
    errno = savedErrno;
    return code;
}

void iqemFatal(const char *file, int line, const char *func, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    if (fmt == nullptr || qem::vformat(text, fmt, ap) != 0)
        text = "fatal error";
    va_end(ap);
    iqemTraceWrite(QEM_TRC_FATAL, file, line, func, text.c_str());
    // When the trace goes to a file, the reason is repeated on standard error so that it is
    // visible there as well.
    if (g_traceFd.load() != 2) {
        std::string l = "<Fatal> ";
        l += text;
        l += "\n";
        writeAll(2, l.data(), l.size());
    }
    // abort does not run atexit handlers, so neither the unload hooks nor the leak report follow a
    // fatal error.
    abort();
}

// ======================================= trace =====================================================

void iqemTraceSetup(const char *qemDebug, const char *qemDebugFile)
{
    // Starts from zero, so a new set-up replaces the old one completely: modules the setting does
    // not mention are switched off.
    unsigned int masks[QEM_MOD_COUNT] = {0};
    int userLevel = 0;
    parseDebug(qemDebug, masks, &userLevel);
    int fd = 2;
    // A privileged process ignores the file name and keeps writing to standard error. If the open
    // fails, the trace also falls back to descriptor 2 without an error.
    if (qemDebugFile && *qemDebugFile && strcmp(qemDebugFile, "stderr") != 0 && !iqemIsPrivileged()) {
        // O_NOFOLLOW refuses a symbolic link as the last path component, and O_APPEND puts each
        // write at the current end even if several processes share the file.
        fd = open(qemDebugFile, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            fd = 2;
    }
    pthread_mutex_lock(&g_traceMtx);
    int old = g_traceFd.exchange(fd);
    if (old != 2 && old != fd)
        close(old);
    for (int m = 0; m < QEM_MOD_COUNT; ++m)
        g_masks[m].store(masks[m]);
    g_userLevel.store(userLevel);
    pthread_mutex_unlock(&g_traceMtx);
    // Whoever calls this directly has set the configuration: the environment is not read afterwards.
    __atomic_store_n(&g_traceConfigured, QEM_ONCE_DONE, __ATOMIC_RELEASE);
    // Called after the mutex is released and the call-once word is set, so a hook can query a mask
    // or write a trace line without blocking or starting set-up again.
    callTrcHooks();
}

int iqemTraceFd(void)
{
    return g_traceFd.load();
}

// Turns control characters into escapes so that foreign text cannot break a trace line: a tab
// becomes \t and byte 0x1B becomes \x1b. Bytes from 0x80 up pass unchanged, which keeps UTF-8
// readable.
const char *qemTraceText(const char *text, char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    if (text == nullptr)
        text = "(null)";
    size_t n = 0;
    // Read as unsigned char, since with a signed char bytes from 0x80 up would be negative and
    // count as control characters.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        char one[5];
        size_t len = 1;
        one[0] = static_cast<char>(*p);
        if (*p < 0x20 || *p == 0x7F) {
            len = 2;
            one[0] = '\\';
            if (*p == '\n') {
                one[1] = 'n';
            } else if (*p == '\r') {
                one[1] = 'r';
            } else if (*p == '\t') {
                one[1] = 't';
            } else {
                static const char kHex[] = "0123456789abcdef";
                one[1] = 'x';
                one[2] = kHex[*p >> 4];
                one[3] = kHex[*p & 0x0F];
                len = 4;
            }
        }
        // The comparison with >= reserves the terminator's byte. With size 4, "ab" plus a newline
        // stops at "ab", because the two-byte escape would leave no room.
        if (n + len >= size)
            break; // no escape is ever cut in half
        memcpy(buffer + n, one, len);
        n += len;
    }
    buffer[n] = '\0';
    return buffer;
}

// Tests no mask, and neither does vtrace, so filtering is up to the callers. The line is assembled
// before the mutex is taken, which keeps the lock down to the write itself.
void iqemTraceWrite(unsigned int level, const char *file, int line, const char *func, const char *text)
{
    int64_t ns = plat_clock_realtime_ns();
    struct timespec ts;
    // Splits nanoseconds into seconds and remainder: 1500000000 becomes 1 s and 500000000 ns,
    // printed as ".500".
    ts.tv_sec = (time_t)(ns / 1000000000);
    ts.tv_nsec = (long)(ns % 1000000000);
    struct tm tmv;
    localtime_r(&ts.tv_sec, &tmv);
    char head[160];
    snprintf(head, sizeof(head), "%04d-%02d-%02d %02d:%02d:%02d.%03ld %d:%ld %s ", tmv.tm_year + 1900,
             tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, ts.tv_nsec / 1000000L,
             (int)getpid(), (long)syscall(SYS_gettid), tagOf(level));
    std::string l(head);
    if (file != nullptr) {
        l += baseName(file);
        l += ":";
        l += std::to_string(line);
        l += " ";
    }
    if (func != nullptr) {
        l += func;
        l += ": ";
    }
    l += text ? text : "";
    l += "\n";
    pthread_mutex_lock(&g_traceMtx);
    writeAll(g_traceFd.load(), l.data(), l.size());
    pthread_mutex_unlock(&g_traceMtx);
}

// For the child after a fork. The mutex may have been held by a thread that does not exist there,
// so it is replaced rather than unlocked. Closing the child's descriptor leaves the parent's open,
// and the masks stay as they were.
void iqemTracePostFork(void)
{
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    g_traceMtx = fresh;
    int old = g_traceFd.exchange(2);
    if (old != 2)
        close(old);
}

unsigned int qemGetTraceMask(int module)
{
    ensureTraceConfig();
    if (module < 0 || module >= QEM_MOD_COUNT)
        return 0;
    return g_masks[module].load(std::memory_order_relaxed);
}

void qemSetTraceMask(int module, unsigned int mask)
{
    // Must come before the store; otherwise the first later query would read the environment and
    // overwrite the mask set here.
    ensureTraceConfig();
    if (module < 0 || module >= QEM_MOD_COUNT)
        return;
    g_masks[module].store(mask);
    if (kModules[module].trc)
        kModules[module].trc(mask);
    if (kModules[module].trc2)
        kModules[module].trc2(mask);
}

void qemDsTraceV(unsigned int level, const char *file, int line, const char *func, const char *fmt,
                 va_list ap)
{
    vtrace(level, file, line, func, fmt, ap);
}

#define QEM_DEF_TRACE(name, level)                                                                           \
    void name(const char *file, int line, const char *func, const char *fmt, ...)                            \
    {                                                                                                        \
        va_list ap;                                                                                          \
        va_start(ap, fmt);                                                                                   \
        vtrace(level, file, line, func, fmt, ap);                                                            \
        va_end(ap);                                                                                          \
    }
// These functions just write a line at their level. qemDsTrace_f returns to its caller, unlike
// iqemFatal.
QEM_DEF_TRACE(qemDsTrace_f, QEM_TRC_FATAL)
QEM_DEF_TRACE(qemDsTrace_e, QEM_TRC_ERROR)
QEM_DEF_TRACE(qemDsTrace_w, QEM_TRC_WARN)
QEM_DEF_TRACE(qemDsTrace_i, QEM_TRC_INFO)
QEM_DEF_TRACE(qemDsTrace_d, QEM_TRC_DEBUG)
QEM_DEF_TRACE(qemDsTrace_d2, QEM_TRC_DEBUG2)
#undef QEM_DEF_TRACE

void qemUserTraceMsgF(int level, int mode, const char *fmt, ...)
{
    (void)mode;
    ensureTraceConfig();
    // A user level of 3 lets messages of levels 1 to 3 through; 0 silences all of them.
    if (level < 1 || level > 6 || level > g_userLevel.load())
        return;
    static const unsigned int kLevelBits[7] = {
        0, QEM_TRC_FATAL, QEM_TRC_ERROR, QEM_TRC_WARN, QEM_TRC_INFO, QEM_TRC_DEBUG, QEM_TRC_DEBUG2};
    va_list ap;
    va_start(ap, fmt);
    vtrace(kLevelBits[level], nullptr, 0, "user", fmt, ap);
    va_end(ap);
}

void iqemSetUserTraceLevel(int level)
{
    // Loads the environment's setting first, so that it cannot replace this level later.
    ensureTraceConfig();
    g_userLevel.store(level < 0 ? 0 : level);
}

// ===================================== start-up ====================================================

int qemLibInit(void)
{
    if (t_inInit)
        return 0; // a hook starting the runtime "if needed"
    // Held until all hooks have run, so a second thread returns only once start-up is complete.
    pthread_mutex_lock(&g_initMtx);
    // Start-up happens once per process. A failed result is kept and returned again, not retried.
    if (g_initDone) {
        int rc = g_initResult;
        pthread_mutex_unlock(&g_initMtx);
        return rc;
    }
    t_inInit = true;
    ensureTraceConfig();
    (void)iqemMemGetDebug(); // reads QEM_DEBUG_MEM once
    int last = 0;
    for (const HookRow &h : kHooks) {
        if (h.fn == nullptr)
            continue;
        // A failing hook does not stop the ones after it. The last failure becomes the result:
        // hooks answering 0, 5, 0, 7 give 7.
        int rc = h.fn(QEM_HOOK_START);
        if (rc != 0) {
            last = rc;
            QEM_TRACE_E(QEM_MOD_MAIN, "module start hook %s failed, rc=%d", h.name, rc);
        }
    }
    // Exit handlers run in reverse order of registration, so registering after the hooks makes the
    // unloading run before handlers that the hooks registered.
    atexit(unloadAtExit);
    g_initResult = last;
    g_initDone = true;
    t_inInit = false;
    pthread_mutex_unlock(&g_initMtx);
    return last;
}

// ==================================== environment ==================================================

int iqemIsPrivileged(void)
{
    if (g_privileged.load())
        return 1;
    if (getuid() != geteuid() || getgid() != getegid())
        return 1;
    // AT_SECURE also covers programs raised by other means, such as file capabilities, where the
    // real and effective ids are equal.
    return getauxval(AT_SECURE) != 0 ? 1 : 0;
}

void iqemSetPrivileged(int on)
{
    // Switching this off removes just the forced setting; the id and AT_SECURE tests still apply.
    // The trace file is chosen when iqemTraceSetup runs, so a later change does not affect it.
    g_privileged.store(on ? 1 : 0);
}
void iqemSetBuildType(int type)
{
    g_buildType.store(type);
}
int iqemGetBuildType(void)
{
    return g_buildType.load();
}

// Null means either unset or withheld by a flag, and callers cannot tell the two apart.
static const char *envValue(const char *name, int flags)
{
    if (name == nullptr)
        return nullptr;
    if ((flags & QEM_GETENV_NOT_PRIVILEGED) && iqemIsPrivileged())
        return nullptr;
    if ((flags & QEM_GETENV_NOT_RESTRICTED) && g_buildType.load() == QEM_BUILD_TYPE_RESTRICTED)
        return nullptr;
    return getenv(name);
}

const char *iqemInitGetenv(const char *name, char *buffer, size_t size, int flags)
{
    const char *v = envValue(name, flags);
    if (v == nullptr)
        return nullptr;
    // With a buffer, a long value is cut to fit without notice. Without one, the result points
    // into the environment itself and can be invalidated by a later setenv.
    if (buffer != nullptr && size > 0) {
        copyCut(buffer, size, v);
        return buffer;
    }
    return v;
}

const char *qemGetenv2(const char *name, QEM_STRING *str, int flags)
{
    const char *v = envValue(name, flags);
    if (v == nullptr)
        return nullptr;
    if (str != nullptr) {
        // A failed copy also answers null, so here null does not prove that the variable is
        // missing.
        if (qemStrcpy(str, v) != 0)
            return nullptr;
        return qemStrText(str);
    }
    return v;
}

// =========================== statistics, timing, preferences, fork ================================

void qemSetStatisticPointer(int index, int32_t *counter)
{
    // Index QEM_STAT_MAX itself is valid, as the array has one slot more; preferences, by
    // contrast, end at QEM_PREF_MAX - 1.
    if (index < 0 || index > QEM_STAT_MAX)
        return;
    // Only the address is kept, so the counter must stay alive while registered. Passing null
    // stops the counting for this index.
    g_stats[index].store(counter);
}

void qemStatisticAdd(int index, int delta)
{
    if (index < 0 || index > QEM_STAT_MAX)
        return;
    // Loaded once, so the pointer tested is the pointer used even if another thread replaces it in
    // between.
    int32_t *p = g_stats[index].load();
    if (p)
        __atomic_fetch_add(p, delta, __ATOMIC_SEQ_CST);
}

uint64_t qemTimingStart(int kind)
{
    (void)kind;
    return (uint64_t)plat_clock_monotonic_ns();
}

void qemTimingRecord(uint64_t token, const char *name, int kind)
{
    uint64_t now = qemTimingStart(kind);
    // The test keeps the unsigned subtraction from wrapping when the token lies ahead of the
    // clock. Fractions are cut: 2500999 ns is reported as 2500 us.
    unsigned long long us = now >= token ? (now - token) / 1000ull : 0ull;
    QEM_TRACE_D(QEM_MOD_MAIN, "timing %s (kind %d): %llu us", name ? name : "?", kind, us);
}

int qemSetPreference(int pref, int value)
{
    if (pref < 0 || pref >= QEM_PREF_MAX)
        return iqemThrdSetErrMsg(QEM_RC_MAIN_INVALID_ARG, "preference number");
    g_prefs[pref].store(value);
    return 0;
}

// A preference that was not set reads as 0 with a result of 0, the same as one set to 0.
int qemGetPreference(int pref, int *value)
{
    if (pref < 0 || pref >= QEM_PREF_MAX || value == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_MAIN_INVALID_ARG, "preference number or value");
    *value = g_prefs[pref].load();
    return 0;
}

// Runs in the child, where a thread that held a lock may no longer exist, so the memory, trace and
// start-up mutexes are all made new. g_initDone is kept, so a child of a started process does not
// run the start hooks again.
void qemPostForkHandler(void)
{
    iqemMemPostFork();
    iqemTracePostFork();
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    g_initMtx = fresh;
    // If the fork happened inside a start hook, the flag would otherwise make each later
    // qemLibInit on this thread return 0 without starting anything.
    t_inInit = false;
}

} // extern "C"
