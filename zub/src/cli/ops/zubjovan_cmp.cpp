// zubjovan_cmp.cpp - LUN compression through the midrange CLI: turning it
// on, its rate, pause, resume and off (one LUN or the whole feature), the
// feature state and the per-LUN compression listing.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qem/qem_str.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kCmpGroup = 6;
constexpr uint32_t kCmpPollBit = 0x400000u;
constexpr int kRcNoBuffer = -16350;
constexpr int kRcTooLong = -17150;
constexpr int kRcBadOption = -16070;
constexpr int kRcOldArray = -16895;
constexpr uint32_t kListFrom = 0x71E00u; /* 7.30.0 */
constexpr int kQuoteTooLong = 700003904;

enum CmpOp { op_on = 0, op_modify, op_resume, op_pause, op_off, op_count };

struct CmpRow {
    const char *text;
    int code;
    int order[op_count];
};

const CmpRow kRows[] = {
#define CMP_MSG(text, code, on, modify, resume, pause, off) {text, code, {on, modify, resume, pause, off}},
#include "zubjovan_cmp.def"
};

// The operation's texts in its own order.
struct Ordered {
    std::vector<const CmpRow *> rows[op_count];
    Ordered()
    {
        for (int op = 0; op < op_count; ++op) {
            for (int place = 1;; ++place) {
                const CmpRow *found = nullptr;
                for (const CmpRow &r : kRows)
                    if (r.order[op] == place)
                        found = &r;
                if (found == nullptr)
                    break;
                rows[op].push_back(found);
            }
        }
    }
};

const std::vector<const CmpRow *> &ordered(CmpOp op)
{
    static const Ordered tables;
    return tables.rows[op];
}

const char *const kNames[op_count] = {"ZUB_CilLunCmpOn_na", "ZUB_CilLunCmpModify_na", "ZUB_CilLunCmpResume_na",
                                      "ZUB_CilLunCmpPause_na", "ZUB_CilLunCmpOff_na"};

bool change_hook(void *context, char *line, LineState *st)
{
    const auto *rows = static_cast<const std::vector<const CmpRow *> *>(context);
    for (const CmpRow *r : *rows) {
        if (!op_found(line, r->text))
            continue;
        st->result = r->code;
        st->unexplained = 0;
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        return true;
    }
    return false;
}

// The LUN number of a LUN text: false when it does not start with a digit.
bool lun_number(const char *text, uint32_t *number)
{
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return false;
    *number = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    return true;
}

int refuse(CmpOp op, int rc, const char *why = nullptr)
{
    if (why == nullptr)
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d", kNames[op], rc);
    else
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: %s", kNames[op], rc, why);
    return rc;
}

// The LUN of a per-LUN change: 0, or the refusal's code.
int take_lun(CmpOp op, const char *text, uint32_t *number)
{
    if (text == nullptr)
        return refuse(op, ZUB_CIL_RC_NULL_ARG);
    if (!lun_number(text, number))
        return refuse(op, ZUB_CIL_RC_BAD_VALUE, "input device name is blank");
    return 0;
}

int run_change(T_ZUB_CCB *ccb, CmpOp op, const Line &cmd)
{
    OpDesc desc;
    desc.name = kNames[op];
    desc.poll = Poll::untouched;
    desc.hook = change_hook;
    desc.hook_context = const_cast<std::vector<const CmpRow *> *>(&ordered(op));
    desc.hook_first = true;
    desc.trace_runner_failure = true;
    return op_run(ccb, desc, cmd);
}

// The pause or resume: per LUN (scope 0) or feature-wide (feature_scope).
int pause_or_resume(T_ZUB_CCB *ccb, CmpOp op, const T_ZUB_CIL_LUNCMP_REQ *req, uint32_t feature_scope)
{
    if (req == nullptr || req->lun_text == nullptr || req->options == nullptr)
        return refuse(op, ZUB_CIL_RC_NULL_ARG);
    const uint32_t scope = req->options->scope;
    const char *verb = op == op_pause ? "pause" : "resume";
    Line cmd;
    if (scope == feature_scope) {
        cmd.lit("compression -feature -").lit(verb).lit(" -o");
        return run_change(ccb, op, cmd);
    }
    uint32_t lun = 0;
    int rc = take_lun(op, req->lun_text, &lun);
    if (rc != 0)
        return rc;
    if (scope != 0)
        return refuse(op, ZUB_CIL_RC_BAD_VALUE, "Invalid compression flags");
    cmd.lit("compression -").lit(verb).litf(" -l %u -o", lun);
    return run_change(ccb, op, cmd);
}

// The compression queries' poll discipline: group 6 with the bit 0x400000
// (the core's bit table gives the group none).
int cmp_query_execute(T_ZUB_CCB *ccb, OpDesc op, const Line &cmd, RunOut *run)
{
    op.poll = Poll::query;
    op.group = kCmpGroup;
    op.poll_bit = kCmpPollBit;
    return op_execute(ccb, op, cmd, run);
}

// The answer of a query, with the close of the listings.
struct QueryRead {
    LineState st;
    bool buffer_failed = false;
};

void close_query(T_ZUB_CCB *ccb, RunOut *run, QueryRead *q)
{
    if (q->st.unexplained == 1)
        q->st.result = ZUB_CIL_RC_NO_DATA;
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else if (run->stream != nullptr) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, q->st.status, &exit_status) != 0 && q->st.result == 0)
            q->st.result = check_and_set_for_signals(exit_status, 0);
    }
    *run = RunOut();
}

struct ErrRow {
    const char *text;
    int code;
};

const ErrRow kFeatureErrors[] = {
    {"Compression feature is paused", -17124},
    {"Compression feature not enabled", -16139},
    {"Compression Feature software is not installed or is unavailable", -16139},
    {"Compression feature is not enabled", -16139},
};

const ErrRow kListErrors[] = {
    {"Compression Feature software is not installed or is unavailable", -16139},
    {"Feature software is not installed", -16895},
    {"Unable to obtain storage system information", -16000},
    {"Unsupported subsystem", -16000},
    {"Compression feature is not enabled", -16139},
    {"Cannot access device", -16071},
};

template <size_t N> bool error_line(const ErrRow (&rows)[N], char *line, LineState *st)
{
    for (const ErrRow &r : rows) {
        if (op_found(line, r.text)) {
            st->result = r.code;
            st->unexplained = 0;
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            return true;
        }
    }
    return false;
}

char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// The listing answer, record by record.
struct ListParse {
    T_ZUB_CCB *ccb = nullptr;
    QueryRead q;
    bool stop = false;
    bool open = false;
    T_ZUB_CIL_LUNCMP *records = nullptr;
    int count = 0;

    T_ZUB_CIL_LUNCMP *last() { return count > 0 ? &records[count - 1] : nullptr; }

    bool open_record()
    {
        if (open)
            return true;
        void *p = records;
        if (cilRealloc(&p, count, count + 1, sizeof(T_ZUB_CIL_LUNCMP)) != 0) {
            q.st.result = ZUB_CIL_RC_NULL_ARG;
            stop = true;
            return false;
        }
        records = static_cast<T_ZUB_CIL_LUNCMP *>(p);
        std::memset(&records[count], 0, sizeof records[count]);
        ++count;
        open = true;
        return true;
    }

    void converted(int rc)
    {
        q.st.result = rc;
        if (rc != 0)
            q.st.unexplained = 0;
    }

    void line(char *line)
    {
        char *v;
        if ((v = after(line, "LOGICAL UNIT NUMBER: ")) != nullptr) {
            if (open_record())
                converted(cilStrInt(ccb, &v, &last()->lun_number));
            return;
        }
        if ((v = after(line, "Pool ID: ")) != nullptr) {
            open = false;
            if (T_ZUB_CIL_LUNCMP *r = last()) {
                std::free(r->pool_id);
                r->pool_id = v[0] != '\0' ? strdup(v) : nullptr;
            }
            return;
        }
        if ((v = after(line, "Name: ")) != nullptr) {
            if (open_record()) {
                std::free(last()->name);
                last()->name = strdup(v);
            }
            return;
        }
        struct Label {
            const char *label;
            int kind; /* 0 rate, 1 state, 2 64-bit number */
            size_t offset;
        } const labels[] = {
            {"Rate: ", 0, offsetof(T_ZUB_CIL_LUNCMP, rate)},
            {"Current State: ", 1, offsetof(T_ZUB_CIL_LUNCMP, state)},
            {"Percent Complete: ", 2, offsetof(T_ZUB_CIL_LUNCMP, percent_complete)},
            {"Total Capacity (Blocks): ", 2, offsetof(T_ZUB_CIL_LUNCMP, total_capacity)},
            {"Consumed Capacity (Blocks): ", 2, offsetof(T_ZUB_CIL_LUNCMP, consumed_capacity)},
        };
        for (const Label &l : labels) {
            if ((v = after(line, l.label)) == nullptr)
                continue;
            open = false;
            T_ZUB_CIL_LUNCMP *r = last();
            if (r == nullptr)
                return;
            char *field = reinterpret_cast<char *>(r) + l.offset;
            if (l.kind == 2) {
                uint64_t n = 0;
                converted(cilStrLL(ccb, &v, &n));
                std::memcpy(field, &n, sizeof n);
            } else {
                const uint32_t key =
                    static_cast<uint32_t>(cilStrEnum(ccb, v, l.kind == 0 ? cilStrDevCmpRate : cilStrDevCmpState));
                std::memcpy(field, &key, sizeof key);
            }
            return;
        }
        if (error_line(kListErrors, line, &q.st))
            return;
        if (parseCommonErrors(ccb, line, &q.st.status, &q.st.result, &q.st.unexplained) != 0)
            return;
        if (q.st.result == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilLunCmpList_na read the following unknown line:");
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
    }
};

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilLunCmpOn_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_LUNCMP_REQ *request)
{
    return zub::framed(kNames[op_on], __FILE__, __LINE__, [&]() -> int {
        if (request == nullptr || request->options == nullptr)
            return refuse(op_on, ZUB_CIL_RC_NULL_ARG);
        uint32_t lun = 0;
        int rc = take_lun(op_on, request->lun_text, &lun);
        if (rc != 0)
            return rc;
        const T_ZUB_CIL_LUNCMP_OPTS *o = request->options;
        Line cmd;
        cmd.litf("compression -on -l %u -rate %d", lun, o->rate);
        if (o->pool_name != nullptr) {
            // An empty destination pool is refused before anything runs.
            if (o->pool_name[0] == '\0')
                return refuse(op_on, kRcBadOption, "destination pool name is blank");
            char quoted[512];
            const int q = qemStrEscape_c(quoted, sizeof quoted, o->pool_name, 0);
            wipe(quoted, sizeof quoted);
            if (q != 0) {
                tracef(kTraceOpError, __FILE__, __LINE__,
                       "Failed to quote argument pool_name %s - qemStrEscape_c failed with %d", o->pool_name, q);
                return q == kQuoteTooLong ? kRcTooLong : ZUB_CIL_RC_NO_DATA;
            }
            cmd.lit(" -destPoolName ").word(o->pool_name);
        }
        cmd.lit(" -o");
        return run_change(ccb, op_on, cmd);
    });
}

int ZUB_CilLunCmpModify_na(T_ZUB_CCB *ccb, int32_t rate, const char *lun_text)
{
    return zub::framed(kNames[op_modify], __FILE__, __LINE__, [&]() -> int {
        uint32_t lun = 0;
        int rc = take_lun(op_modify, lun_text, &lun);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("compression -modify -l %u -rate %d -o", lun, rate);
        return run_change(ccb, op_modify, cmd);
    });
}

int ZUB_CilLunCmpResume_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_LUNCMP_REQ *request)
{
    return zub::framed(kNames[op_resume], __FILE__, __LINE__,
                       [&]() -> int { return pause_or_resume(ccb, op_resume, request, 2); });
}

int ZUB_CilLunCmpPause_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_LUNCMP_REQ *request)
{
    return zub::framed(kNames[op_pause], __FILE__, __LINE__,
                       [&]() -> int { return pause_or_resume(ccb, op_pause, request, 1); });
}

int ZUB_CilLunCmpOff_na(T_ZUB_CCB *ccb, char *const *lun_text)
{
    return zub::framed(kNames[op_off], __FILE__, __LINE__, [&]() -> int {
        if (lun_text == nullptr)
            return refuse(op_off, ZUB_CIL_RC_NULL_ARG);
        uint32_t lun = 0;
        int rc = take_lun(op_off, *lun_text, &lun);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("compression -off -l %u -o", lun);
        return run_change(ccb, op_off, cmd);
    });
}

int ZUB_CilLunCmpFtInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilLunCmpFtInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        Line cmd;
        cmd.lit("compression -feature -info");
        OpDesc op;
        op.name = name;
        op.trace_runner_failure = true;
        RunOut run;
        int rc = cmp_query_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        QueryRead q;
        T_ZUB_CIL_LUNCMP_FEATURE *rec = nullptr;
        bool stop = false;
        auto on_line = [&](char *line) {
            if (char *v = after(line, "Compression Feature State: ")) {
                if (rec == nullptr)
                    rec = static_cast<T_ZUB_CIL_LUNCMP_FEATURE *>(std::calloc(1, sizeof *rec));
                if (rec == nullptr) {
                    q.st.result = ZUB_CIL_RC_NULL_ARG;
                    stop = true;
                    return;
                }
                rec->state = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrDevCmpFtState));
                return;
            }
            if (error_line(kFeatureErrors, line, &q.st))
                return;
            if (parseCommonErrors(ccb, line, &q.st.status, &q.st.result, &q.st.unexplained) != 0)
                return;
            tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", name);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        };
        if (!for_each_answer_line(ccb, run.text, run.stream, run.kind, &q.st.status, on_line, [&] { return stop; }))
            q.st.result = kRcNoBuffer;
        // A change's close: the signal check keeps the result it is given.
        if (q.st.unexplained == 1)
            q.st.result = ZUB_CIL_RC_NO_DATA;
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else if (run.stream != nullptr) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, q.st.status, &exit_status) != 0 && q.st.status == 0)
                q.st.result = check_and_set_for_signals(exit_status, q.st.result);
        }
        if (q.st.result != 0) {
            (void)ZUB_CilLunCmpFtInfoFree(ccb, rec);
            rec = nullptr;
        }
        *record = rec;
        rc = q.st.result != 0 ? q.st.result : q.st.status;
        if (rc != 0)
            op_trace_failure(name, rc, kTraceOpError);
        return rc;
    });
}

int ZUB_CilLunCmpList_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selection, int32_t sel_switch, void **records,
                         int32_t *count)
{
    static const char name[] = "ZUB_CilLunCmpList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (ccb->array_revision < kListFrom)
            return kRcOldArray;
        if (records == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL list argument", name,
                   ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        if (count == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL num_luns argument",
                   name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("compression -list");
        if (sel_switch == 1 && selection != nullptr) {
            if (selection->id_kind == 0) {
                cmd.litf(" -l %u", selection->id_number);
            } else if (selection->id_kind == 2) {
                char text[sizeof selection->id_name + 1] = {};
                std::memcpy(text, selection->id_name, sizeof selection->id_name);
                uint32_t lun = 0;
                if (!lun_number(text, &lun)) {
                    tracef(kTraceOpError, __FILE__, __LINE__,
                           "%s() failed with status %d: input device name is blank", name, ZUB_CIL_RC_BAD_VALUE);
                    return ZUB_CIL_RC_BAD_VALUE;
                }
                cmd.litf(" -l %u", lun);
            }
        }
        OpDesc op;
        op.name = name;
        RunOut run;
        int rc = cmp_query_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        if (run.stream == nullptr && run.text == nullptr)
            return 0;
        ListParse p;
        p.ccb = ccb;
        if (!for_each_answer_line(ccb, run.text, run.stream, run.kind, &p.q.st.status,
                                  [&](char *line) { p.line(line); }, [&] { return p.stop; }))
            p.q.st.result = kRcNoBuffer;
        close_query(ccb, &run, &p.q);
        if (p.q.st.result != 0 || p.q.st.status != 0) {
            rc = p.q.st.result != 0 ? p.q.st.result : p.q.st.status;
            op_trace_failure(name, rc, kTraceOpError);
            if (p.records != nullptr)
                (void)ZUB_CilLunCmpListFree(ccb, p.records, p.count);
            *records = nullptr;
            *count = 0;
            return rc;
        }
        *records = p.records;
        *count = p.count;
        return 0;
    });
}

} // extern "C"
