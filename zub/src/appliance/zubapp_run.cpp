// zubapp_run.cpp - the appliance CLI runner: one command line for the
// classic CLI or the Java CLI composed from the control block, started
// through a pipe carrying standard output and error; the close of that
// pipe; and the map of the Java CLI's numeric errors.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "plat/plat_cmd.h"
#include "zub/zub_host.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubapp_internal.h"
#include "zubjova_internal.h"

namespace {

#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

// Process-wide provider override, decided by the first provider-mode call.
enum class Provider { undecided, kept, refused };
Provider g_provider = Provider::undecided;

bool set(const char *text) { return text != nullptr; }
bool filled(const char *text) { return text != nullptr && text[0] != '\0'; }

// Create the answer file afresh: never through a link, never over a file
// of another owner; our own stale file is replaced.
int write_answer_file(T_ZUB_FCB *fcb)
{
    std::memset(fcb->answer_path, 0, sizeof fcb->answer_path);
    std::snprintf(fcb->answer_path, sizeof fcb->answer_path, "/tmp/yes_%d.inp", static_cast<int>(getpid()));
    struct stat st;
    if (lstat(fcb->answer_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        unlink(fcb->answer_path);
    int fd = open(fcb->answer_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        TRACE_ERROR("ZUB_FilExecute() failed to open file %s for writing", fcb->answer_path);
        std::memset(fcb->answer_path, 0, sizeof fcb->answer_path);
        return ZUB_FIL_RC_ANSWER_FILE;
    }
    std::string answers;
    for (uint32_t i = 0; i < fcb->answer_count; ++i)
        answers += i == 0 ? "y" : "\ny";
    size_t done = 0;
    while (done < answers.size()) {
        ssize_t n = write(fd, answers.data() + done, answers.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return 0;
}

// The line up to the command: program, poll switch and the block's switches.
void compose_head(T_ZUB_FCB *fcb, const char *command, const char *cli, bool provider, zub::cil::Line &line,
                  bool *command_in_line)
{
    const int sp = fcb->sp_index;
    const bool firmware = std::strstr(command, "firmware") != nullptr;
    *command_in_line = false;
    if (fcb->cli_choice == 0) {
        const char *poll = fcb->classic_poll[sp] != 0 || provider ? "" : " -np";
        fcb->classic_poll[sp] = 0;
        if (!provider)
            line.word(cli);
        line.lit(poll);
        if (provider)
            return;
        if (fcb->timeout != 0 && !firmware)
            line.litf(" -t %u", fcb->timeout);
        const char *address = set(fcb->address_override) ? fcb->address_override : fcb->sp_address;
        if (set(address))
            line.lit(" -h ").word(address);
        return;
    }
    const char *poll = fcb->java_poll[sp] != 0 ? "" : " -nopoll";
    fcb->java_poll[sp] = 0;
    if (!provider)
        line.word(fcb->java_interpreter).lit(" -jar ").word(fcb->java_cli_archive);
    line.lit(poll);
    if (fcb->command_kind == ZUB_FIL_KIND_VERSION)
        return;
    if (fcb->command_kind == ZUB_FIL_KIND_SECURE) {
        line.lit(" ").raw(command).lit(" ");
        if (std::strcmp(command, "-addusersecurity") == 0)
            line.lit(" -password ").word(fcb->password).lit(" ");
        line.lit(" -scope 0");
        *command_in_line = true;
        return;
    }
    if (provider)
        return;
    if (fcb->timeout != 0 && !firmware)
        line.litf(" -timeout %u", fcb->timeout);
    const char *address = set(fcb->address_override) ? fcb->address_override : fcb->sp_address;
    if (set(address))
        line.lit(" -address ").word(address);
    if (set(fcb->user) && set(fcb->password) && (filled(fcb->user) || filled(fcb->password))) {
        line.lit(" -scope 0 ");
        if (filled(fcb->user))
            line.lit(" -user ").word(fcb->user).lit(" ");
        if (filled(fcb->password))
            line.lit(" -password ").word(fcb->password).lit(" ");
    }
    if (fcb->output_kind < 5 || fcb->output_kind > 8)
        line.lit(" -xml ");
}

int execute(T_ZUB_FCB *fcb, const char *command, const char *cli, FILE **stream, char **text, int *output_mode)
{
    if (fcb->provider_mode != 0) {
        if (g_provider == Provider::undecided) {
            const char *no = std::getenv("FIL_EXECUTE_NO_CIM");
            g_provider = no != nullptr && (no[0] == 'Y' || no[0] == 'y') ? Provider::refused : Provider::kept;
        }
        if (g_provider == Provider::refused)
            fcb->provider_mode = 0;
    }
    const bool provider = fcb->provider_mode != 0;
    if (fcb->cli_choice == 1 && !provider) {
        if (fcb->java_cli_archive == nullptr)
            return ZUB_FIL_RC_NO_JAVA;
        if (fcb->java_interpreter == nullptr) {
            TRACE_ERROR("Java Interpreter not found in path");
            return ZUB_FIL_RC_NO_JAVA;
        }
    }
    // A classic line without a program would start whatever the command
    // word names.
    if (fcb->cli_choice == 0 && !provider && cli == nullptr)
        return ZUB_FIL_RC_NO_JAVA;
    if (command == nullptr)
        command = "";
    if (fcb->sp_index < 0 || fcb->sp_index > 1)
        return -112;

    zub::cil::Line line;
    bool command_in_line = false;
    compose_head(fcb, command, cli, provider, line, &command_in_line);
    if (!command_in_line)
        line.lit(" ").raw(command);

    const bool direct = (fcb->run_flags & ZUB_FIL_RUN_DIRECT) != 0;
    bool answers = false;
    if (fcb->answer_file == 1) {
        int rc = write_answer_file(fcb);
        if (rc != 0)
            return rc;
        answers = true;
        if (!direct)
            line.lit(" < ").word(fcb->answer_path);
    }
    if (!direct)
        line.lit(" 2>&1");
    TRACE_DEBUG("Load of Quillar calling '%s'.", line.trace().c_str());

    if (provider) {
        char *out = nullptr;
        int rc = ZUB_FilCLIProviderCommand_cm(fcb, line.shell().c_str(), &out);
        TRACE_DEBUG("ZUB_FilExecute done thru CLI Provider.");
        if (out == nullptr) {
            out = static_cast<char *>(std::calloc(1, 1));
            if (out == nullptr)
                return ZUB_FIL_RC_NO_MEMORY;
        }
        *text = out;
        *output_mode = ZUB_FIL_OUTPUT_TEXT;
        return rc;
    }

    pid_t pid = 0;
    FILE *f = nullptr;
    if (direct) {
        std::vector<std::string> words = line.argv();
        std::vector<const char *> argv;
        for (const auto &w : words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        f = plat_popen_argv(argv.data(), answers ? fcb->answer_path : nullptr, PLAT_POPEN_STDERR, &pid);
        for (auto &w : words)
            zub::cil::wipe(&w[0], w.size());
    } else {
        f = ZUB_popen_redirect_stderr(line.shell().c_str(), "r", &pid, nullptr, 0, nullptr);
    }
    TRACE_DEBUG(" Called popen.");
    if (f == nullptr) {
        TRACE_ERROR("popen of '%s' failed.", fcb->classic_cli != nullptr ? fcb->classic_cli : "");
        return ZUB_FIL_RC_PIPE;
    }
    *stream = f;
    *output_mode = ZUB_FIL_OUTPUT_STREAM;
    TRACE_DEBUG("ZUB_FilExecute: pid = %ld", static_cast<long>(pid));
    fcb->cli_pid = static_cast<int32_t>(pid);
    return 0;
}

} // namespace

namespace zub {
namespace fil {
void test_reset_provider() { g_provider = Provider::undecided; }
} // namespace fil
} // namespace zub

extern "C" {

int ZUB_FilExecute(T_ZUB_FCB *fcb, const char *command, const char *cli, FILE **stream, char **text,
                   int *output_mode)
{
    return zub::framed("ZUB_FilExecute", __FILE__, __LINE__,
                       [&]() -> int { return execute(fcb, command, cli, stream, text, output_mode); });
}

int ZUB_FilPclose(T_ZUB_FCB *fcb, FILE *stream, int status, int *exit_code)
{
    char line[ZUB_FIL_LINE_MAX];
    int end = 0;
    while (filGetPackedLine(fcb, stream, line, sizeof line, &end) == 0 && end == 0) {
    }
    int rc = ZUB_pclose(stream, fcb->cli_pid);
    if (rc == 0)
        return 0;
    int code = (rc >> 8) & 0xff;
    if (exit_code != nullptr)
        *exit_code = code;
    TRACE_ERROR("pclose for pid %d indicated return sts %d.", fcb->cli_pid, code);
    return status;
}

} // extern "C"

namespace {

struct T_ZUB_FIL_CODE_ROW {
    int32_t cli_code;
    int32_t code;
};

#include "zubapp_errors.inc"

} // namespace

namespace zub {
namespace fil {
const void *error_table(int which, int *rows)
{
    switch (which) {
    case 0:
        *rows = static_cast<int>(sizeof filErrorCodeTranslationTable / sizeof filErrorCodeTranslationTable[0]);
        return filErrorCodeTranslationTable;
    case 1:
        *rows = static_cast<int>(sizeof filSVMigrationErrorTable / sizeof filSVMigrationErrorTable[0]);
        return filSVMigrationErrorTable;
    default:
        *rows = static_cast<int>(sizeof filErrorCodeSecurityTable / sizeof filErrorCodeSecurityTable[0]);
        return filErrorCodeSecurityTable;
    }
}
} // namespace fil
} // namespace zub

extern "C" int ZUB_LOMXMapJarError(T_ZUB_FCB *fcb, const T_ZUB_FIL_JAR_ERROR *error)
{
    if (error->success == 1)
        return 0;
    const char *message = error->message != nullptr ? error->message : "";
    const T_ZUB_FIL_CODE_ROW *row = filErrorCodeTranslationTable;
    while (row->cli_code != -1 && row->cli_code != error->code)
        ++row;
    int rc;
    if (row->cli_code != -1) {
        rc = row->code;
        // Older Java CLIs (6.4 and below) report an unknown command under
        // this code.
        if (error->code == 0x4D01 && fcb != nullptr && fcb->java_cli_version != nullptr &&
            zub::cil::compare_cli_versions(fcb->java_cli_version, "6.4", 3) <= 0 &&
            std::strstr(message, "Invalid Command") != nullptr)
            rc = -16137;
    } else {
        rc = std::strstr(message, "Caller not privileged") != nullptr ? -16017 : row->code;
    }
    if (error->code >= 0x5300 && error->code <= 0x5307) {
        for (const T_ZUB_ENUM_TEXT *m = filSVMigrationErrorTable; m->text != nullptr; ++m)
            if (std::strstr(message, m->text) != nullptr) {
                rc = m->key;
                break;
            }
    }
    return rc;
}
