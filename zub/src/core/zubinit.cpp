// zubinit.cpp - the library session: p_ZUB_init, ZUB_exit, the session
// record, multipath detection and the library's revision texts.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/utsname.h>
#include <unistd.h>

#include "plat/plat_host.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "zub/zub_host.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"

#define ZUB_NOTICE "Copyright (c) 1996-2026, ZELAPI Storage Interface Library. All Rights Reserved."

extern "C" {
#if ZUB_EARLIER_LEVEL
const char zub_rev_string[] = "rev V6.3-782 (Rev 1.0) " ZUB_NOTICE;
#else
const char zub_rev_string[] = "rev V7.5-1655 (Rev 1.0) " ZUB_NOTICE;
#endif
const char zub_notice_string[] = ZUB_NOTICE;
const char zub_build_id_string[] = "ZUB V7.5.1.0 Edit Level 1655";
const char zub_build_date_string[] = "Dec 27 2026";
}
#if !ZUB_EARLIER_LEVEL
static_assert(sizeof(zub_rev_string) == 103 + 1, "the revision text holds 103 characters");
#endif

namespace {

std::atomic<T_ZUB_SESSION *> g_session{nullptr};
std::mutex g_init_mutex;

// True for a release before 5.10 of the host's own system ("5.9", "5.8").
bool release_before_5_10(const struct utsname &u)
{
    if (std::strcmp(u.sysname, "SunOS") != 0)
        return false;
    char *end = nullptr;
    long major = std::strtol(u.release, &end, 10);
    long minor = (end && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
    return major < 5 || (major == 5 && minor < 10);
}

// The driver setting "mpxio-disable=..." of one configuration line: 1 for
// "no" (multipath on), 0 for "yes", -1 when the line sets nothing. Comment
// lines and per-port lines ("name=... mpxio-disable=...") set nothing: the
// first word must be the global property itself.
int mpxio_setting(const char *line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    static const char kKey[] = "mpxio-disable";
    if (std::strncmp(line, kKey, sizeof kKey - 1) != 0)
        return -1;
    line += sizeof kKey - 1;
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line != '=')
        return -1;
    ++line;
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line == '"')
        ++line;
    if (std::strncmp(line, "no", 2) == 0 && (line[2] == '"' || line[2] == ';' || line[2] == '\0' ||
                                            line[2] == '\n' || line[2] == ' ' || line[2] == '\t'))
        return 1;
    if (std::strncmp(line, "yes", 3) == 0)
        return 0;
    return -1;
}

// Multipath I/O is on when the multipath driver's configuration enables it
// ("mpxio-disable="no";"); the last setting in the file counts. A missing
// file or a failing grep leaves it off.
int detect_multipath()
{
    struct utsname u;
    std::memset(&u, 0, sizeof u);
    bool old_release = plat_uname(&u) == 0 && release_before_5_10(u);
    const char *cmd = old_release ? "grep 'mpxio-disable' /kernel/drv/scsi_vhci.conf 2>&1"
                                  : "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1";
    pid_t pid = 0;
    FILE *f = ZUB_popen(cmd, "r", &pid, 0);
    if (f == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "could not run \"%s\", errno %d", cmd, errno);
        return 0;
    }
    int on = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        int v = mpxio_setting(line);
        if (v >= 0)
            on = v;
    }
    int rc = ZUB_pclose(f, pid);
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "\"%s\" ended with %d: multipath I/O %s", cmd,
                rc, on ? "on" : "off");
    return on;
}

void read_trace_settings(T_ZUB_SESSION *s)
{
    const char *v = iqemInitGetenv("SDEBUG", nullptr, 0, 0);
    if (v != nullptr)
        s->verbosity = zub::parse_trace_words(v);

    // A file named by the environment of a privileged process is not
    // opened: it would let the caller append to any file.
    v = iqemInitGetenv("SDEBUG_FILE", nullptr, 0, QEM_GETENV_NOT_PRIVILEGED);
    if (v != nullptr && *v != '\0')
        setOutputFile(v);

    v = iqemInitGetenv("SDEBUG_FUNCTION_TRIGGER", nullptr, 0, 0);
    if (v != nullptr && *v != '\0') {
        const char *colon = std::strchr(v, ':');
        size_t n = colon ? static_cast<size_t>(colon - v) : std::strlen(v);
        if (n < sizeof s->trigger_function) {
            std::memcpy(s->trigger_function, v, n);
            s->trigger_function[n] = '\0';
            s->trigger_mask = colon ? zub::parse_trace_words(colon + 1) : 0;
        }
    }
}

uint8_t read_65k_option()
{
    const char *v = iqemInitGetenv("ZELAPI_ENABLE_65K_BUFFER_SIZE", nullptr, 0, 0);
    if (v == nullptr)
        return 0;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (end == v || n < 0)
        return 0;
    return static_cast<uint8_t>(n > 255 ? 255 : n);
}

void trace_revisions(const T_ZUB_SESSION *s, const char *revision, const char *build_id,
                     const char *build_date)
{
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "ZUB library %s, build %s, %s", zub_rev_string,
                zub_build_id_string, zub_build_date_string);
    zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__,
                "caller version 0x%08x, revision %s, build %s, %s", s->caller_version,
                revision ? revision : "?", build_id ? build_id : "?", build_date ? build_date : "?");
    // The user name only feeds the warning below: with tracing off, the
    // password database is not read for it.
    if (getVerbosity() == 0)
        return;
    char user[256];
    if (plat_effective_user(user, sizeof user) != 0)
        std::snprintf(user, sizeof user, "uid %ld", static_cast<long>(geteuid()));
    if (std::strcmp(user, "root") != 0)
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__,
                    "WARNING: running as user %s, not root: devices may not open", user);
}

} // namespace

namespace zub {
T_ZUB_SESSION *session() noexcept { return g_session.load(std::memory_order_acquire); }
} // namespace zub

extern "C" {

T_ZUB_SESSION *get_zub_session(uint64_t ctx)
{
    (void)ctx;
    return zub::session();
}

int zub_has_been_inited(void) { return zub::session() != nullptr ? 1 : 0; }

int p_ZUB_init(uint64_t ctx, int flags, uint32_t version, const char *revision,
               const char *build_id, const char *build_date)
{
    (void)flags;
    ZUB_FRAME("p_ZUB_init");
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (zub::session() != nullptr)
        ZUB_LEAVE(1);

    int qrc = qemLibInit();
    auto *s = static_cast<T_ZUB_SESSION *>(
        qemMallocF(sizeof(T_ZUB_SESSION), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (s == nullptr)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    s->output_stream = stdout;
    s->session_fd = -1;
    s->caller_version = version;
    g_session.store(s, std::memory_order_release);

    read_trace_settings(s);
    if (qrc != 0)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "runtime initialisation answered %d", qrc);
    s->multipath_io = detect_multipath();

    int rc = 0;
    if (version < ZUB_VERSION_WORD_MIN || version > ZUB_VERSION_WORD_MAX) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "version word 0x%08x lies outside 0x%08x..0x%08x", version,
                    ZUB_VERSION_WORD_MIN, ZUB_VERSION_WORD_MAX);
        rc = ZUB_VERSION_MISMATCH;
    }
    trace_revisions(s, revision, build_id, build_date);

    int hrc = zub_hook_host_ipc_init(ctx);
    if (hrc < 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "host IPC set-up answered %d", hrc);
        if (rc == 0)
            rc = ZUB_IPC_SETUP_FAILURE;
    }
    zub_hook_array_lock_init();
    s->enable_65k_buffer = read_65k_option();
    ZUB_LEAVE(rc);
}

void ZUB_exit(void *ctx)
{
    zub::Frame f("ZUB_exit", __FILE__, __LINE__);
    if (f.disabled()) {
        f.leave(ZUB_FUNCTION_DISABLED);
        return;
    }
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr) {
        f.leave(ZUB_NOT_INITIALIZED);
        return;
    }
    zub_hook_host_ipc_cleanup(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ctx)));
    if (s->session_fd >= 0) {
        close(s->session_fd);
        s->session_fd = -1;
    }
    if (s->output_stream != nullptr)
        std::fflush(s->output_stream);
    f.leave(0);
}

} // extern "C"
