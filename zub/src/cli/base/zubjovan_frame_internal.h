/*
 * zubjovan_frame_internal.h - the frame every CLI variant of the
 * midrange-array layer runs in: version gate, poll discipline, the run,
 * the line loop over the operation's message table and the common error
 * lines, the close with its signal check, and the failure trace.
 */
#ifndef ZUBJOVAN_FRAME_INTERNAL_H
#define ZUBJOVAN_FRAME_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zubjova_internal.h"

namespace zub {
namespace cil {

/* Trace kinds of the operations. */
constexpr uint32_t kTraceOpError = 0x00c00001u;
constexpr uint32_t kTraceOpGate = 0x10c00001u;
constexpr uint32_t kTraceOpDebug = 0x1000001u;

/* The classic or secure CLI is too old for the operation, or unknown. */
constexpr int kRcOldCli = -16117;

/* What a message row does when its text is found in a line. */
enum MsgAction : uint8_t {
    msg_code = 0,        /* result := code, unexplained flag := 0 */
    msg_unexplained = 1, /* result := code, unexplained flag := 1 */
    msg_trace = 2,       /* the line is traced, result unchanged */
};

/* One row of an operation's message table: the first row whose text is in
 * the packed line decides. */
struct MsgRow {
    const char *text;
    int code;
    MsgAction action;
};

enum class Poll {
    change, /* both classic poll flags := 1 */
    caller, /* both classic poll flags := the caller's value */
    none,   /* both classic poll flags := 0 */
    query,  /* once per query group and SP, under the group's lock */
    named,  /* a query of one named object: both flags 1, no lock, bit set */
    untouched, /* the flags stay as the previous command left them */
    sp_off,    /* the addressed SP's flag := 0, no lock */
};

/* The messages many operations test before the common lines. */
constexpr int kRcTimedOut = -16121;
constexpr int kRcCannotAccess = -16071;
constexpr int kRcSpNotFound = -16077;
constexpr int kRcPrivilege = -16017;
#define ZUB_CIL_TIMEOUT_ROWS \
    {"User connect attempt timed out", zub::cil::kRcTimedOut, zub::cil::msg_code}, \
    {"TIMEDOUT", zub::cil::kRcTimedOut, zub::cil::msg_code}
#define ZUB_CIL_CANNOT_ACCESS_ROW {"Cannot access device", zub::cil::kRcCannotAccess, zub::cil::msg_code}
#define ZUB_CIL_SP_NOT_FOUND_ROW {"SP not found", zub::cil::kRcSpNotFound, zub::cil::msg_code}
#define ZUB_CIL_PRIVILEGE_ROW \
    {"denied access to this operation because of security role privilege violation", zub::cil::kRcPrivilege, \
     zub::cil::msg_code}

/* Lines the table does not know go to the hook first (when there is one):
 * answer true when it used the line. */
struct LineState {
    int status = 0;
    int result = 0;
    unsigned char unexplained = 0;
};
typedef bool (*LineHook)(void *context, char *line, LineState *state);

/* A line that neither the table, the hook nor the common lines know. */
enum class Unknown {
    trace,       /* "<name> read the following unknown line:" and the line */
    unexplained, /* no trace; the unexplained flag := 1 while no result is set */
    silent,      /* no trace, nothing changes */
    debug,       /* traced at the debug level, only while no result is set */
    flag_traced, /* while no result is set: traced and the unexplained flag := 1 */
};

/* What a failing close means. */
enum class Close {
    signals, /* the signal check of the exit status (an exit code alone changes nothing) */
    no_data, /* a failing close after a clean read gives -16027 */
    zero,    /* the signal check from 0, while the result is 0 */
    into_status, /* the signal check from 0 becomes the status; a result wins */
};

/* Where the no-data flag puts -16027. */
enum class NoData {
    result,
    status, /* before the close, so the close sees it */
};

struct OpDesc {
    const char *name = "";  /* the variant's own name, as traced */
    Poll poll = Poll::change;
    int poll_value = 1;     /* Poll::caller */
    int group = 0;          /* Poll::query and Poll::named */
    uint32_t poll_bit = 0;  /* the group's polled bit where the core's table gives it none */
    bool always_write = false; /* Poll::query: the write lock even when the group has polled */
    const MsgRow *rows = nullptr;
    size_t row_count = 0;
    LineHook hook = nullptr; /* asked after the table, before the common lines */
    void *hook_context = nullptr;
    Unknown unknown = Unknown::trace;
    Close close = Close::signals;
    bool trace_runner_failure = false;
    bool trace_result = true; /* the failure trace of a nonzero result */
    uint32_t trace_level = kTraceOpError; /* of the failure trace */
    bool hook_first = false;  /* the hook is asked before the table */
    bool status_wins = false; /* a nonzero status becomes the result */
    bool read_error_result = false; /* a reader failure is also the result */
    NoData no_data = NoData::result;
    int run_options = 0; /* ZUB_CilExecuteEx options of this call */
    bool colon_ignored = false; /* Unknown::flag_traced: a line holding ':' is ignored */
    const char *program = nullptr; /* the runner's program; NULL: the classic CLI path */
};

/* The lock calls of the query discipline; tests put spies here. */
struct LockOps {
    int (*read)(T_ZUB_CCB *ccb, int lock_class);
    int (*write)(T_ZUB_CCB *ccb, int lock_class);
    int (*unlock)(T_ZUB_CCB *ccb, int lock_class);
};
/* NULL: the control block's own locks again. */
void set_lock_ops(const LockOps *ops);

/* The version gate: 0, or -16117 after its failure trace. */
int op_version_gate(T_ZUB_CCB *ccb, const char *name);
/* "<name>() failed with status %d". */
void op_trace_failure(const char *name, int rc, uint32_t kind);
/* The poll word of one SP: relaxed atomics, since threads may share a block. */
void poll_store(int32_t *word, int32_t value);
/* The unread answer of one run. */
struct RunOut {
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = 3; /* ZUB_CIL_SOURCE_STREAM or ZUB_CIL_SOURCE_TEXT once run */
};
/* Poll discipline and the run, without reading: 0 with the answer in out,
 * or the code of a lock or of the runner (nothing left to release). */
int op_execute(T_ZUB_CCB *ccb, const OpDesc &op, const Line &command, RunOut *out);
/* Release an answer that is not read (the stream is closed). */
void op_release(T_ZUB_CCB *ccb, RunOut *out);
/* Run the command and read its answer as every variant does: the
 * result (0 or a negative code). The caller has run the entry frame. */
int op_run(T_ZUB_CCB *ccb, const OpDesc &op, const Line &command);
/* The reading half of op_run over an answer of op_execute (or a text of
 * kind ZUB_CIL_SOURCE_TEXT): the answer is released, the result returned. */
int op_read(T_ZUB_CCB *ccb, const OpDesc &op, RunOut *run);
/* Index of the first row whose text is in line, or -1. The texts are
 * packed as the lines are (a run of blanks in a text is one blank). */
int op_match(const MsgRow *rows, size_t count, const char *line);
/* Is text, packed like a line, in line. */
bool op_found(const char *line, const char *text);

/* The key of a listing value: cilStrEnum, except that a value no row
 * begins with gives the table's "Other" key (the last row need not be it). */
int32_t enum_key(T_ZUB_CCB *ccb, const char *value, const T_ZUB_ENUM_TEXT *table);
/* The text of key in a value table (rows up to its name row), or NULL. */
const char *enum_text(const T_ZUB_ENUM_TEXT *table, uint32_t key);

/* Starting size of the growing line buffer of the answer readers. */
constexpr int kCliLineStart = 2048;

/* Hands each non-empty packed line of an answer (text or stream, by kind)
 * to on_line until the answer ends, the reader fails (its code left in
 * *status) or done() says so. false: no line buffer (nothing was read). */
template <class OnLine, class Done>
bool for_each_answer_line(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, int *status, OnLine on_line, Done done)
{
    int size = kCliLineStart;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (line == nullptr)
        return false;
    char *cursor = text;
    int end = 0;
    while (end == 0 && *status == 0 && !done()) {
        *status = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (*status != 0)
            break;
        if (line[0] != '\0')
            on_line(line);
    }
    std::free(line);
    return true;
}

} // namespace cil
} // namespace zub

#endif
