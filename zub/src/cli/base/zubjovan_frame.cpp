// zubjovan_frame.cpp - the frame of the midrange-array CLI variants: poll
// discipline, one run of the CLI, the line loop over the operation's
// message table and the common error lines, and the close.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kLineStart = 2048;
constexpr int kLineBufferFailure = -16350;

const LockOps kOwnLocks = {read_lock, write_lock, readwrite_unlock};
std::atomic<const LockOps *> g_locks{&kOwnLocks};

void set_both(T_ZUB_CCB *ccb, int32_t value)
{
    poll_store(&ccb->poll_request[0], value);
    poll_store(&ccb->poll_request[1], value);
}

void set_polled_bit(T_ZUB_CCB *ccb, int sp, uint32_t bit)
{
    if (ccb->polled != nullptr && bit != 0)
        __atomic_fetch_or(&ccb->polled[sp], bit, __ATOMIC_RELAXED);
}

void release_output(FILE *stream, char *text, int kind, T_ZUB_CCB *ccb)
{
    if (kind == ZUB_CIL_SOURCE_TEXT || stream == nullptr) {
        std::free(text);
        return;
    }
    int status = 0;
    (void)ZUB_CilPclose(ccb, stream, 0, &status);
    std::free(text);
}

} // namespace

void set_lock_ops(const LockOps *ops) { g_locks.store(ops != nullptr ? ops : &kOwnLocks); }

void poll_store(int32_t *word, int32_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

void op_trace_failure(const char *name, int rc, uint32_t kind)
{
    tracef(kind, __FILE__, __LINE__, "%s() failed with status %d", name, rc);
}

int op_version_gate(T_ZUB_CCB *ccb, const char *name)
{
    if (isValidVersion(ccb, 0) == 1)
        return 0;
    op_trace_failure(name, kRcOldCli, kTraceOpGate);
    return kRcOldCli;
}

bool op_found(const char *line, const char *text)
{
    if (std::strstr(text, "  ") == nullptr && std::strchr(text, '\t') == nullptr)
        return cilFindSubstring(line, text) != nullptr;
    // The reader makes every run of blanks one blank: so must the text.
    std::string packed;
    bool blank = false;
    for (const char *p = text; *p != '\0'; ++p) {
        const bool b = *p == ' ' || *p == '\t';
        if (!(b && blank))
            packed += b ? ' ' : *p;
        blank = b;
    }
    return cilFindSubstring(line, packed.c_str()) != nullptr;
}

int op_match(const MsgRow *rows, size_t count, const char *line)
{
    for (size_t i = 0; i < count; ++i)
        if (op_found(line, rows[i].text))
            return static_cast<int>(i);
    return -1;
}

int32_t enum_key(T_ZUB_CCB *ccb, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    const int32_t key = cilStrEnum(ccb, value, table);
    if (value == nullptr || table == nullptr)
        return key;
    const T_ZUB_ENUM_TEXT *last = nullptr;
    const T_ZUB_ENUM_TEXT *other = nullptr;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row) {
        if (row->text == nullptr)
            continue;
        last = row;
        if (std::strcmp(row->text, "Other") == 0)
            other = row;
    }
    if (last == nullptr || other == nullptr || key != last->key || last == other)
        return key;
    if (std::strncmp(value, last->text, std::strlen(last->text)) == 0)
        return key;
    return other->key;
}

const char *enum_text(const T_ZUB_ENUM_TEXT *table, uint32_t key)
{
    if (table == nullptr)
        return nullptr;
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (static_cast<uint32_t>(row->key) == key)
            return row->text;
    return nullptr;
}

int op_execute(T_ZUB_CCB *ccb, const OpDesc &op, const Line &command, RunOut *out)
{
    if (ccb == nullptr || out == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *out = RunOut();
    // An SP index outside the pair would address poll words and locks that
    // do not exist: refuse it before touching any of them.
    const int sp = ccb->sp_index;
    if (sp < 0 || sp > 1)
        return ZUB_BAD_PARMS;

    const LockOps &locks = *g_locks.load();
    const uint32_t bit = op.poll_bit != 0 ? op.poll_bit : ZUB_CilPolledBit(op.group);
    bool polls = true;
    bool write_locked = false;
    switch (op.poll) {
    case Poll::change:
    case Poll::named:
        set_both(ccb, 1);
        break;
    case Poll::caller:
        set_both(ccb, op.poll_value);
        break;
    case Poll::none:
        set_both(ccb, 0);
        break;
    case Poll::untouched:
        break;
    case Poll::sp_off:
        poll_store(&ccb->poll_request[sp], 0);
        break;
    case Poll::query: {
        int rc = locks.read(ccb, op.group);
        if (rc != 0)
            return rc;
        const bool seen = ccb->polled != nullptr && (__atomic_load_n(&ccb->polled[sp], __ATOMIC_RELAXED) & bit) != 0;
        polls = !seen;
        poll_store(&ccb->poll_request[sp], polls ? 1 : 0);
        rc = locks.unlock(ccb, op.group);
        if (rc != 0)
            return rc;
        if (polls || op.always_write) {
            rc = locks.write(ccb, op.group);
            if (rc != 0)
                return rc;
            write_locked = true;
        }
        break;
    }
    }

    const char *program = op.program != nullptr ? op.program : ccb->classic_cli_path;
    int rc = ZUB_CilExecuteEx(ccb, command.shell().c_str(), program, &out->stream, &out->text, &out->kind,
                              op.run_options);
    if (rc != 0) {
        if (op.trace_runner_failure)
            op_trace_failure(op.name, rc, kTraceOpError);
        std::free(out->text);
        *out = RunOut();
        if (write_locked)
            (void)locks.unlock(ccb, op.group);
        return rc;
    }
    if (op.poll == Poll::query || op.poll == Poll::named)
        set_polled_bit(ccb, sp, bit);
    if (write_locked) {
        rc = locks.unlock(ccb, op.group);
        if (rc != 0) {
            op_release(ccb, out);
            return rc;
        }
    }
    return 0;
}

void op_release(T_ZUB_CCB *ccb, RunOut *out)
{
    if (out == nullptr)
        return;
    release_output(out->stream, out->text, out->kind, ccb);
    *out = RunOut();
}

int op_run(T_ZUB_CCB *ccb, const OpDesc &op, const Line &command)
{
    RunOut run;
    int rc = op_execute(ccb, op, command, &run);
    if (rc != 0)
        return rc;
    return op_read(ccb, op, &run);
}

int op_read(T_ZUB_CCB *ccb, const OpDesc &op, RunOut *run)
{
    if (run == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    FILE *stream = run->stream;
    char *text = run->text;
    const int kind = run->kind;
    *run = RunOut();

    LineState st;
    int size = kLineStart;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (line == nullptr) {
        release_output(stream, text, kind, ccb);
        return kLineBufferFailure;
    }
    char *cursor = text;
    int end = 0;
    int read_rc = 0;
    while (end == 0 && st.status == 0) {
        st.status = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (st.status != 0) {
            read_rc = st.status;
            break;
        }
        if (line[0] == '\0')
            continue;
        if (op.hook_first && op.hook != nullptr && op.hook(op.hook_context, line, &st))
            continue;
        int row = op_match(op.rows, op.row_count, line);
        if (row >= 0) {
            const MsgRow &r = op.rows[row];
            if (r.action == msg_trace) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            } else {
                st.result = r.code;
                st.unexplained = r.action == msg_unexplained ? 1 : 0;
            }
            continue;
        }
        if (!op.hook_first && op.hook != nullptr && op.hook(op.hook_context, line, &st))
            continue;
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) != 0)
            continue;
        if (op.unknown == Unknown::trace || (op.unknown == Unknown::debug && st.result == 0)) {
            const uint32_t level = op.unknown == Unknown::trace ? kTraceOpError : kTraceOpDebug;
            tracef(level, __FILE__, __LINE__, "%s read the following unknown line:", op.name);
            tracef(level, __FILE__, __LINE__, "%s", line);
        } else if (op.unknown == Unknown::unexplained && st.result == 0) {
            st.unexplained = 1;
        } else if (op.unknown == Unknown::flag_traced && st.result == 0 &&
                   !(op.colon_ignored && std::strchr(line, ':') != nullptr)) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", op.name);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            st.unexplained = 1;
        }
    }
    std::free(line);
    if (read_rc != 0 && op.read_error_result)
        st.result = read_rc;
    if (st.unexplained == 1) {
        if (op.no_data == NoData::status)
            st.status = ZUB_CIL_RC_NO_DATA;
        else
            st.result = ZUB_CIL_RC_NO_DATA;
    }
    if (op.status_wins && st.status != 0)
        st.result = st.status;

    if (kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(text);
    } else if (op.close == Close::no_data) {
        const int parsed = st.result != 0 ? st.result : st.status;
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, stream, parsed, &exit_status) != 0 && parsed == 0)
            st.result = ZUB_CIL_RC_NO_DATA;
    } else if (op.close == Close::into_status) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, stream, st.status, &exit_status) != 0)
            st.status = check_and_set_for_signals(exit_status, 0);
    } else if (op.close == Close::zero) {
        int exit_status = 0;
        int close_rc = ZUB_CilPclose(ccb, stream, st.status, &exit_status);
        if (close_rc != 0 && st.result == 0)
            st.result = check_and_set_for_signals(exit_status, 0);
    } else {
        int exit_status = 0;
        int close_rc = ZUB_CilPclose(ccb, stream, st.status, &exit_status);
        if (close_rc != 0 && st.status == 0)
            st.result = check_and_set_for_signals(exit_status, st.result);
    }
    if (st.result != 0 && op.trace_result)
        op_trace_failure(op.name, st.result, op.trace_level);
    return st.result != 0 ? st.result : st.status;
}

} // namespace cil
} // namespace zub
