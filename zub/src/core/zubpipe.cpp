// zubpipe.cpp - child processes through the runtime's pipe (which the
// platform layer serves, the emulated host's command table included).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qem/qem_port.h"
#include "zub/zub_host.h"
#include "zub_internal.h"

namespace {

FILE *start(const char *command, const char *mode, pid_t *pid, int flags, char **error_text)
{
    if (error_text != nullptr)
        *error_text = nullptr;
    if (command == nullptr || mode == nullptr || std::strcmp(mode, "r") != 0) {
        // Only reading the child's output is offered.
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "pipe refused: command %s, mode %s",
                    command ? command : "(null)", mode ? mode : "(null)");
        errno = EINVAL;
        return nullptr;
    }
    int child = 0;
    FILE *f = qemPipeOpen(command, mode, flags, &child, error_text);
    if (f == nullptr) {
        int saved = errno;
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "cannot start \"%s\": %s", command,
                    (error_text && *error_text) ? *error_text : "pipe failed");
        errno = saved;
        return nullptr;
    }
    if (pid != nullptr)
        *pid = static_cast<pid_t>(child);
    return f;
}

} // namespace

extern "C" {

FILE *ZUB_popen(const char *command, const char *mode, pid_t *pid, int flags)
{
    return start(command, mode, pid, (flags & ZUB_POPEN_DIRECT) ? QEM_PIPE_DIRECT : 0, nullptr);
}

FILE *ZUB_popen_redirect_stderr(const char *command, const char *mode, pid_t *pid, void *reserved,
                                int options, char **error_text)
{
    (void)reserved;
    int flags = QEM_PIPE_STDERR | ((options & ZUB_POPEN_DIRECT) ? QEM_PIPE_DIRECT : 0);
    return start(command, mode, pid, flags, error_text);
}

int ZUB_pclose(FILE *stream, pid_t pid)
{
    if (stream == nullptr)
        return ZUB_RT_OS_CALL_FAILED;
    return qemPipeClose(stream, static_cast<int>(pid));
}

} // extern "C"
