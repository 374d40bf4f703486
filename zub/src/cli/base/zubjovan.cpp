// zubjovan.cpp - the CLI command runner: program choice, line
// composition, answer file, start on either road (through the shell or by
// direct execution), the two closes and the fixed answers of the CLI
// variant.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/plat_cmd.h"
#include "qem/qem_crypt.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"
#include "zub/zub_host.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

// Settled once per process from CIL_EXECUTE_NO_CIM: 2 undecided, 1 the CLI
// even in provider mode, 0 provider mode kept.
std::atomic<int> g_override_cliprovider{2};
// The last TAMB_TIMEOUT that read as a number.
std::atomic<unsigned> g_timeout{0};

constexpr int kAnswerPathSize = sizeof(T_ZUB_CCB::answer_file_path);

// The child behind each open stream and the road that started it. The block
// keeps only the child started last; threads that share a block each close
// their own stream's child with this.
struct Started {
    FILE *stream;
    int32_t pid;
    int32_t road;
};
std::mutex g_started_mtx;
std::vector<Started> g_started;

// stream's record, or the end; the lock is held.
std::vector<Started>::iterator find_started(FILE *stream)
{
    return std::find_if(g_started.begin(), g_started.end(), [stream](const Started &s) { return s.stream == stream; });
}

void remember_child(FILE *stream, int32_t pid, int32_t road)
{
    std::lock_guard<std::mutex> hold(g_started_mtx);
    const auto it = find_started(stream);
    if (it != g_started.end())
        *it = Started{stream, pid, road};
    else
        g_started.push_back(Started{stream, pid, road});
}

// Whether the runner started a child behind stream (its record is still held).
bool runner_started(FILE *stream)
{
    std::lock_guard<std::mutex> hold(g_started_mtx);
    return find_started(stream) != g_started.end();
}

// Takes stream's record out into *out; false when the runner did not start it.
bool take_started(FILE *stream, Started *out)
{
    std::lock_guard<std::mutex> hold(g_started_mtx);
    const auto it = find_started(stream);
    if (it == g_started.end())
        return false;
    *out = *it;
    *it = g_started.back();
    g_started.pop_back();
    return true;
}

// The child of stream; a stream started some other way falls back to the
// block's child started last.
Started take_child(const T_ZUB_CCB *ccb, FILE *stream)
{
    Started s;
    if (take_started(stream, &s))
        return s;
    return Started{stream, __atomic_load_n(&ccb->cli_pid, __ATOMIC_RELAXED),
                   __atomic_load_n(&ccb->run_road, __ATOMIC_RELAXED)};
}

void trace_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    zub::vtracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, format, ap);
    va_end(ap);
}

#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)

// The process-wide time-out rule: a TAMB_TIMEOUT of 3..600 is taken, any
// other value (or one never read) gives 30 with a warning.
void apply_timeout(T_ZUB_CCB *ccb)
{
    const char *env = std::getenv("TAMB_TIMEOUT");
    if (env == nullptr)
        return;
    unsigned v = 0;
    if (std::sscanf(env, "%u", &v) == 1)
        g_timeout.store(v);
    unsigned t = g_timeout.load();
    if (t >= 3 && t <= 600) {
        ccb->timeout = t;
    } else {
        ccb->timeout = 30;
        trace_error("Invalid timeout value. Timeout value can be between 3 and 600. Hence a default timeout "
                    "value of 30 secs is taken.");
    }
}

// Create the answer file exclusively, mode 0600, never through a link. A
// stale regular file of our own is removed first; anything else is refused.
int write_answer_file(const char *path, int answers)
{
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST || attempt > 0)
            break;
        struct stat st;
        if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return -1;
        if (::unlink(path) != 0)
            return -1;
    }
    if (fd < 0)
        return -1;
    std::string text;
    for (int i = 0; i < answers; ++i)
        text += i + 1 < answers ? "y\n" : "y";
    size_t put = 0;
    while (put < text.size()) {
        ssize_t w = ::write(fd, text.data() + put, text.size() - put);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ::close(fd);
            return -1;
        }
        put += static_cast<size_t>(w);
    }
    ::close(fd);
    return 0;
}

// A clear copy of the block's scrambled password, wiped when it goes.
class ClearPassword {
public:
    explicit ClearPassword(const char *scrambled)
    {
        if (scrambled == nullptr)
            return;
        n_ = std::strlen(scrambled);
        p_ = static_cast<char *>(std::calloc(n_ + 1, 1));
        if (p_ == nullptr)
            return;
        std::memcpy(p_, scrambled, n_);
        qemCryptObfData(p_, QEM_OBF_TEXT, 0, 0);
    }
    ~ClearPassword()
    {
        if (p_ != nullptr) {
            zub::cil::wipe(p_, n_);
            std::free(p_);
        }
    }
    ClearPassword(const ClearPassword &) = delete;
    ClearPassword &operator=(const ClearPassword &) = delete;
    bool failed(const char *scrambled) const { return scrambled != nullptr && p_ == nullptr; }
    const char *get() const { return p_; }

private:
    char *p_ = nullptr;
    size_t n_ = 0;
};

int execute(T_ZUB_CCB *ccb, const char *command, const char *program, FILE **stream, char **text, int *kind,
            int options)
{
    using zub::cil::ComposeIn;
    if (ccb == nullptr || command == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *stream = nullptr;
    // Every per-SP member below is indexed by the SP index.
    if (ccb->sp_index < 0 || ccb->sp_index > 1)
        return ZUB_BAD_PARMS;
    const int sp = ccb->sp_index;

    bool secure = (ccb->interface_mask & 4u) != 0;
    if (ccb->provider_mode != 0) {
        int expected = 2;
        if (g_override_cliprovider.load() == 2) {
            const char *env = std::getenv("CIL_EXECUTE_NO_CIM");
            int decided = env != nullptr && (env[0] == 'Y' || env[0] == 'y') ? 1 : 0;
            g_override_cliprovider.compare_exchange_strong(expected, decided);
        }
        if (g_override_cliprovider.load() == 1) {
            ccb->provider_mode = 0;
            if (ccb->secure_cli_version != nullptr)
                ccb->cli_version = ccb->secure_cli_version;
            secure = true;
        }
    }
    // A host utility asked for in the classic form runs locally whatever the interface.
    const bool classic_form = (options & ZUB_CIL_RUN_CLASSIC_FORM) != 0 && program != nullptr;
    if (classic_form)
        secure = false;
    const bool provider = ccb->provider_mode != 0 && !classic_form;
    const bool pelvik = !classic_form && program != nullptr && std::strstr(program, "pelvik") != nullptr;
    const bool java = ccb->use_java_cli == 1 && !classic_form;

    ComposeIn in;
    in.ccb = ccb;
    in.command = command;
    in.provider = provider;
    in.secure_call = secure && !pelvik;
    in.form = pelvik ? ComposeIn::pelvik : java ? ComposeIn::java_form : secure ? ComposeIn::secure : ComposeIn::classic;

    if (!provider) {
        if (in.secure_call) {
            if (ccb->secure_cli_path == nullptr && ccb->find_secure_cli != nullptr)
                ccb->find_secure_cli(ccb->user_context, &ccb->secure_cli_path, &ccb->secure_cli_version);
            if (ccb->secure_cli_path == nullptr)
                return ZUB_CIL_RC_NOT_FOUND;
            if (ccb->secure_cli_version != nullptr)
                ccb->cli_version = ccb->secure_cli_version;
            in.program = ccb->secure_cli_path;
        }
        if (pelvik) {
            if (ccb->snap_util_path == nullptr) {
                trace_error("pelvik not found in path");
                return ZUB_CIL_RC_NOT_FOUND;
            }
            in.program = ccb->snap_util_path;
        } else if (java && !in.secure_call) {
            if (ccb->java_cli_path == nullptr && ccb->find_cli != nullptr)
                ccb->find_cli(ccb->user_context, &ccb->java_cli_path, 1, &ccb->java_cli_version);
            if (ccb->java_cli_path == nullptr) {
                trace_error("tambcli not found in path");
                return ZUB_CIL_RC_NOT_FOUND;
            }
            if (ccb->java_path == nullptr && ccb->find_java != nullptr)
                ccb->find_java(ccb->user_context, &ccb->java_path);
            if (ccb->java_path == nullptr) {
                trace_error("Java Interpreter not found in path");
                return ZUB_CIL_RC_NOT_FOUND;
            }
            in.java = ccb->java_path;
            in.archive = ccb->java_cli_path;
        } else if (!java && !in.secure_call) {
            in.program = program != nullptr ? program : ccb->classic_cli_path;
            if (in.program == nullptr && ccb->find_cli != nullptr) {
                ccb->find_cli(ccb->user_context, &ccb->classic_cli_path, 0, &ccb->classic_cli_version);
                in.program = ccb->classic_cli_path;
            }
            if (in.program == nullptr) {
                trace_error("tambcli not found in path");
                return ZUB_CIL_RC_NOT_FOUND;
            }
        }
        apply_timeout(ccb);
    }
    in.timeout = ccb->timeout;

    // Taken and cleared in one step: threads that share the block set these
    // words between runs.
    if (in.form == ComposeIn::java_form)
        in.polled = __atomic_exchange_n(&ccb->java_poll_request[sp], 0, __ATOMIC_RELAXED) == 1;
    else if (in.form != ComposeIn::pelvik)
        in.polled = __atomic_exchange_n(&ccb->poll_request[sp], 0, __ATOMIC_RELAXED) == 1;

    ClearPassword password(ccb->password);
    if (password.failed(ccb->password)) {
        trace_error("ZUB_CilExecute() failed to dynamically allocate larger buffer");
        return ZUB_CALLOC_FAILURE;
    }
    in.password = password.get();
    in.direct = (ccb->exec_flags & ZUB_CIL_EXEC_DIRECT) != 0 && !provider;
    in.nocvprompt = !provider && client_rev2int(ccb) > 729;
    in.stderr_apart = (options & ZUB_CIL_RUN_STDERR_APART) != 0;

    char answer_path[kAnswerPathSize] = {0};
    if (ccb->answer_file_f == 1) {
        std::snprintf(answer_path, sizeof answer_path, "/tmp/yes_%d.inp", qemGetProcPid());
        in.answer_path = answer_path;
    }

    zub::cil::Composed line;
    int rc = zub::cil::compose(in, &line);
    if (rc != 0) {
        trace_error("ZUB_CilExecute() failed. Cannot perform secure requests without username/password");
        return rc;
    }

    if (in.answer_path != nullptr) {
        std::memset(ccb->answer_file_path, 0, sizeof ccb->answer_file_path);
        if (write_answer_file(answer_path, ccb->answer_count) != 0) {
            trace_error("ZUB_CilExecute() failed to open file %s for writing", answer_path);
            return ZUB_CIL_RC_ANSWER_FILE;
        }
        std::memcpy(ccb->answer_file_path, answer_path, sizeof answer_path);
    }

    TRACE_DEBUG("Load of Jovantis calling '%s'.", line.trace.c_str());

    if (provider) {
        char *out = nullptr;
        rc = ZUB_CilCLIProviderCommand_cm(ccb, line.shell.c_str(), &out);
        TRACE_DEBUG("ZUB_CilExecute done thru CLIProvider.");
        if (out == nullptr) {
            out = static_cast<char *>(std::calloc(1, 1));
            if (out == nullptr) {
                trace_error("ZUB_CilExecute() failed to dynamically allocate larger buffer");
                return ZUB_CALLOC_FAILURE;
            }
        }
        *text = out;
        *kind = ZUB_CIL_SOURCE_TEXT;
        return rc;
    }

    const bool merge = (options & ZUB_CIL_RUN_STDERR_APART) == 0;
    pid_t pid = 0;
    FILE *f = nullptr;
    char *error_text = nullptr;
    if (in.direct) {
        std::vector<const char *> argv;
        for (const auto &a : line.argv)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        f = plat_popen_argv(argv.data(), in.answer_path, merge ? PLAT_POPEN_STDERR : 0, &pid);
        if (f == nullptr)
            error_text = qemCopyStringF(std::strerror(errno), QEM_MEMCLASS_RUNTIME, __FILE__, __LINE__);
    } else if (merge) {
        f = ZUB_popen_redirect_stderr(line.shell.c_str(), "r", &pid, nullptr, 0, &error_text);
    } else {
        f = ZUB_popen(line.shell.c_str(), "r", &pid, 0);
    }
    if (f == nullptr) {
        const char *path = ccb->classic_cli_path != nullptr ? ccb->classic_cli_path : "";
        if (error_text != nullptr) {
            trace_error("popen of '%s' failed with error: %s", path, error_text);
            qemFreeF(error_text, __FILE__, __LINE__);
        } else {
            trace_error("popen of '%s' failed.", path);
        }
        return ZUB_CIL_RC_PIPE;
    }
    TRACE_DEBUG(" Called popen.");
    *stream = f;
    *kind = ZUB_CIL_SOURCE_STREAM;
    const int32_t road = in.direct ? ZUB_CIL_ROAD_DIRECT : ZUB_CIL_ROAD_SHELL;
    __atomic_store_n(&ccb->cli_pid, static_cast<int32_t>(pid), __ATOMIC_RELAXED);
    __atomic_store_n(&ccb->run_road, road, __ATOMIC_RELAXED);
    remember_child(f, static_cast<int32_t>(pid), road);
    TRACE_DEBUG("ZUB_CilExecute: pid = %ld", static_cast<long>(pid));
    return 0;
}

// Drain and close the provider path's stream.
int provider_close(FILE *stream)
{
    char buf[1024];
    while (std::fread(buf, 1, sizeof buf, stream) > 0) {
    }
    return std::fclose(stream) == 0 ? 0 : -1;
}

// Close the child behind stream: the close's answer, the child's pid and,
// for a signal, its number (a shell's 128+N counting as signal N).
int close_child(T_ZUB_CCB *ccb, FILE *stream, int *signal_number, int *pid)
{
    const Started child = take_child(ccb, stream);
    *pid = child.pid;
    int flags = child.road == ZUB_CIL_ROAD_DIRECT ? 0 : QEM_PIPE_SHELL_STATUS;
    return qemPipeCloseSig(stream, child.pid, flags, signal_number);
}

void trace_close_failure(int pid, int rc)
{
    char text[2048];
    int e = errno;
    trace_error("pclose for pid %d failed, sts %d.", pid, rc);
    std::snprintf(text, sizeof text, "%s", std::strerror(e));
    trace_error("%s", text);
}

int clone_items(const char *name, int count, int continue_f, int32_t **statuses)
{
    if (statuses != nullptr)
        *statuses = nullptr;
    if (count <= 0)
        return 0;
    if (statuses == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    int32_t *s = static_cast<int32_t *>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
    if (s == nullptr)
        return ZUB_CALLOC_FAILURE;
    s[0] = ZUB_CIL_RC_NOT_AVAILABLE;
    if (continue_f != 0)
        for (int i = 1; i < count; ++i)
            s[i] = ZUB_CIL_RC_NOT_AVAILABLE;
    *statuses = s;
    trace_error("%s() failed with status %d", name, ZUB_CIL_RC_NOT_AVAILABLE);
    return ZUB_CIL_RC_NOT_AVAILABLE;
}

} // namespace

namespace zub {
namespace cil {
void test_reset_process_state()
{
    g_override_cliprovider.store(2);
    g_timeout.store(0);
}
} // namespace cil
} // namespace zub

extern "C" {

int ZUB_CilExecute(T_ZUB_CCB *ccb, const char *command, const char *program, FILE **stream, char **text,
                   int *source_kind)
{
    return zub::framed("ZUB_CilExecute", __FILE__, __LINE__,
                       [&] { return execute(ccb, command, program, stream, text, source_kind, 0); });
}

int ZUB_CilExecuteEx(T_ZUB_CCB *ccb, const char *command, const char *program, FILE **stream, char **text,
                     int *source_kind, int options)
{
    return zub::framed("ZUB_CilExecute", __FILE__, __LINE__,
                       [&] { return execute(ccb, command, program, stream, text, source_kind, options); });
}

int ZUB_CilPclose(T_ZUB_CCB *ccb, FILE *stream, int result, int *status)
{
    if (ccb == nullptr)
        return -1;
    // A host utility run in the classic form has a child behind its stream
    // even in provider mode: it is finished and judged as a CLI child.
    if (ccb->provider_mode != 0 && !runner_started(stream)) {
        if (stream == nullptr)
            return -1;
        if (provider_close(stream) != 0)
            return -1;
        char path[64];
        std::snprintf(path, sizeof path, "/tmp/cil_%d_%d.out", qemGetProcPid(), qemThrdGetNumID());
        ::unlink(path);
        return 0;
    }
    if (stream == nullptr)
        return -1;
    {
        char buf[ZUB_CIL_LINE_MAX];
        int end = 0;
        while (cilGetPackedLine(ccb, stream, buf, sizeof buf, &end) == 0 && end == 0) {
        }
    }
    int sig = 0;
    int pid = 0;
    int rc = close_child(ccb, stream, &sig, &pid);
    if (rc == 0)
        return 0;
    if (rc > 0 && rc <= 255) {
        if (status != nullptr)
            *status = rc;
        if (ccb->java_cmd_kind == ZUB_CIL_JAVA_PLAIN && rc == 1) {
            if (status != nullptr)
                *status = 0;
            return 0;
        }
        trace_error("pclose for pid %d indicated return sts %d.", pid, rc);
        return result;
    }
    if (rc == ZUB_RT_CHILD_SIGNALLED) {
        if (status != nullptr)
            *status = sig;
        trace_error("pclose for pid %d indicated signal sts1 % d cli_sts %d.", pid, rc, sig);
        return ZUB_CIL_RC_SIGNAL;
    }
    trace_close_failure(pid, rc);
    if (status != nullptr)
        *status = -1;
    return result;
}

int ZUB_CilFerlinPclose(T_ZUB_CCB *ccb, FILE **stream, int *status)
{
    zub::Frame f("ZUB_CilFerlinPclose", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (ccb == nullptr || stream == nullptr || *stream == nullptr || status == nullptr)
        return -1;
    *status = 0;
    if (ccb->provider_mode != 0 && !runner_started(*stream)) {
        int rc = provider_close(*stream);
        *stream = nullptr;
        return f.leave(rc);
    }
    int sig = 0;
    int pid = 0;
    int rc = close_child(ccb, *stream, &sig, &pid);
    *stream = nullptr;
    if (rc == 0)
        return f.leave(0);
    if (rc > 0 && rc <= 255) {
        *status = rc;
        trace_error("pclose for pid %d returned sts1 = %d cli_sts %d.", pid, rc, rc);
        return f.leave(ZUB_CIL_RC_FERLIN_CLOSE);
    }
    if (rc == ZUB_RT_CHILD_SIGNALLED) {
        *status = sig;
        trace_error("pclose for pid %d indicated signal sts1 % d cli_sts %d.", pid, rc, sig);
        return f.leave(ZUB_CIL_RC_SIGNAL);
    }
    trace_close_failure(pid, rc);
    *status = 0;
    return f.leave(ZUB_CIL_RC_FERLIN_CLOSE);
}

int client_rev2int(T_ZUB_CCB *ccb)
{
    if (ccb == nullptr || ccb->cli_version == nullptr)
        return 0x7fffffff;
    int major = 0, minor = 0, patch = 0;
    std::sscanf(ccb->cli_version, "%d.%d.%d", &major, &minor, &patch);
    return major * 100 + minor;
}

int check_and_set_for_signals(int signal_number, int result)
{
    switch (signal_number) {
    case ZUB_CIL_SIGABRT:
        return ZUB_CIL_RC_ABORT;
    case ZUB_CIL_SIGBUS:
    case ZUB_CIL_SIGSEGV:
        return ZUB_CIL_RC_SIGNAL;
    default:
        return result;
    }
}

int ZUB_CilFreeiPortGetConfig_na(void *) { return ZUB_CIL_RC_NOT_SUPPORTED; }
int ZUB_CilFreeiUserList_na(void *) { return ZUB_CIL_RC_NOT_SUPPORTED; }
int ZUB_CilFerlinSmDataDump(T_ZUB_CCB *, ...) { return 0; }
int ZUB_CimSmis_cm(T_ZUB_CCB *, ...) { return ZUB_CIL_RC_NOT_SUPPORTED; }
int ZUB_CilCLIProviderCommand_cm(T_ZUB_CCB *, const char *, char **) { return ZUB_CIL_RC_NOT_SUPPORTED; }

#define ZUB_CIL_NA_STUB_BODY(name)                                                                      \
    int name(T_ZUB_CCB *, ...)                                                                          \
    {                                                                                                   \
        return zub::framed(#name, __FILE__, __LINE__, [] {                                              \
            trace_error("%s() failed with status %d", #name, ZUB_CIL_RC_NOT_AVAILABLE);                  \
            return ZUB_CIL_RC_NOT_AVAILABLE;                                                            \
        });                                                                                             \
    }
ZUB_CIL_NA_STUBS(ZUB_CIL_NA_STUB_BODY)
#undef ZUB_CIL_NA_STUB_BODY

int ZUB_CilCloneSync_na(T_ZUB_CCB *, void *, int count, int continue_f, int32_t **statuses)
{
    return zub::framed("ZUB_CilCloneSync_na", __FILE__, __LINE__,
                       [&] { return clone_items("ZUB_CilCloneSync_na", count, continue_f, statuses); });
}

int ZUB_CilCloneFracture_na(T_ZUB_CCB *ccb, void *, int count, int continue_f, int group_f, int32_t **statuses)
{
    return zub::framed("ZUB_CilCloneFracture_na", __FILE__, __LINE__, [&] {
        if (group_f == 1) {
            if (ccb == nullptr || ccb->array_revision <= 0x61000u)
                return ZUB_CIL_RC_REVISION;
            count = 1;
        }
        return clone_items("ZUB_CilCloneFracture_na", count, continue_f, statuses);
    });
}

} // extern "C"
