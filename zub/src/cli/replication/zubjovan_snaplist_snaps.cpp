// zubjovan_snaplist_snaps.cpp - the snapshot feature's listings of
// snapshot-capable LUNs ("pictavo -listsnapableluns"), of snapshots with
// their reserved ones ("pictavo -listsnapshots") and of rolling-back
// sessions ("pictavo -listrollback").

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kGroup = 2;
constexpr char kLunsParser[] = "SnapListLunsOutputParser";
constexpr char kSnapParser[] = "SnapListOutputParser";
constexpr char kRollbackParser[] = "SnapRollbackListOutputParser";
constexpr char kNotSupported[] = "This version of Core Software does not support Pictavo";

// The value one character after a label (its colon's blank), never past the end.
char *one_more(char *value) { return *value != '\0' ? value + 1 : value; }

void unknown_line(const char *op, const char *line)
{
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", op);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

OpDesc list_op(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kGroup;
    return op;
}

// The names of "pictavo -listsnapableluns".
struct LunParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SNAPABLE_LUN *list = nullptr;
    int32_t count = 0;
    ListRead st;
    bool names = false;

    void add(const char *text, size_t n)
    {
        T_ZUB_CIL_SNAPABLE_LUN *e = grow_record(&list, static_cast<uint32_t>(count));
        if (e == nullptr) {
            st.result = ZUB_CALLOC_FAILURE;
            st.stop = true;
            return;
        }
        ++count;
        if (n > sizeof e->name - 1)
            n = sizeof e->name - 1;
        std::memcpy(e->name, text, n);
        e->name[n] = '\0';
    }

    void split(char *text)
    {
        size_t len = std::strlen(text);
        if (len > 0 && text[len - 1] == ',')
            text[--len] = '\0';
        if (*text == '\0') {
            names = true;
            return;
        }
        while (*text != '\0' && !st.stop) {
            char *comma = std::strchr(text, ',');
            if (comma == nullptr) {
                add(text, std::strlen(text));
                names = true;
                return;
            }
            add(text, static_cast<size_t>(comma - text));
            if (comma[1] == ' ') {
                text = comma + 2;
                if (*text == '\0')
                    names = true;
                continue;
            }
            // A comma without its blank: read on from the next comma and
            // blank, if the line has one.
            char *next = std::strstr(comma + 1, ", ");
            if (next == nullptr)
                return;
            text = next + 2;
        }
    }

    void line(char *line, int end)
    {
        if (end != 0)
            return; // the reader's last piece without its line end
        if (std::strncmp(line, "Name: ", 6) == 0 || names) {
            char *at = cilFindSubstring(line, "Name: ");
            if (at != nullptr) {
                split(at + 6);
                return;
            }
            names = true;
        } else if (char *at = cilFindSubstring(line, "Name ")) {
            add(at + 5, std::strlen(at + 5));
            return;
        }
        if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
        } else if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && st.result == 0) {
            unknown_line("ZUB_CilSnapListLuns_na", line);
        }
    }
};

// The records of "pictavo -listsnapshots".
struct SnapParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SNAPSHOT *list;
    int32_t count;
    int kind;
    ListRead st;

    void line(char *line)
    {
        T_ZUB_CIL_SNAPSHOT *s = count > 0 ? &list[count - 1] : nullptr;
        char *v = nullptr;
        if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
        } else if ((v = label_value(line, "Pictavo logical unit name:")) != nullptr) {
            T_ZUB_CIL_SNAPSHOT *r = grow_record(&list, static_cast<uint32_t>(count));
            if (r == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            copy_bounded(r->snapshot_name, sizeof r->snapshot_name, one_more(v));
            if (kind == 1) {
                r->reserved = 1;
                r->state = 0x7FFFFFFFu;
            }
        } else if (s != nullptr && (v = label_value(line, "Pictavo logical unit ID:")) != nullptr) {
            st.result = cilStrUID(ccb, one_more(v), s->uid, 16);
        } else if (s != nullptr && (v = label_value(line, "Target Logical Unit:")) != nullptr) {
            unsigned n = 0;
            if (std::sscanf(one_more(v), "%u", &n) == 1)
                s->target_lun = n;
        } else if (s != nullptr && (v = label_value(line, "State:")) != nullptr) {
            s->state = static_cast<uint32_t>(cilStrEnum(ccb, one_more(v), cilStrSnapState));
        } else if (s != nullptr && (v = label_value(line, "Name:")) != nullptr) {
            copy_bounded(s->session_name, sizeof s->session_name, one_more(v));
        } else if (s != nullptr && (v = label_value(line, "Session Name:")) != nullptr) {
            copy_bounded(s->session_name, sizeof s->session_name, one_more(v));
        } else if (s != nullptr && (v = label_value(line, "Is Reserved:")) != nullptr) {
            s->reserved = static_cast<uint32_t>(cilStrEnum(ccb, one_more(v), cilStrNoYes));
        } else if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && st.result == 0) {
            // Also a value line before the first record.
            unknown_line("ZUB_CilSnapList_na", line);
            st.no_data = 1;
        }
    }
};

// The records of "pictavo -listrollback".
struct RollbackParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SNAP_ROLLBACK *list = nullptr;
    int32_t count = 0;
    ListRead st;

    void number(const char *line, const char *value, uint64_t *field)
    {
        st.result = convert_char_uint64(value, static_cast<int>(std::strlen(value)), ZUB_RADIX_DECIMAL, field);
        if (st.result != 0) {
            st.no_data = 0;
            tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilSnapRollbackList_na() invalid line %s", line);
        }
    }

    void line(char *line)
    {
        struct Field {
            const char *label;
            uint64_t T_ZUB_CIL_SNAP_ROLLBACK::*field;
        };
        static const Field kFields[] = {
            {"Number of Chunks Complete: ", &T_ZUB_CIL_SNAP_ROLLBACK::chunks_complete},
            {"Chunks Flushed: ", &T_ZUB_CIL_SNAP_ROLLBACK::chunks_flushed},
            {"Chunks Invalidated: ", &T_ZUB_CIL_SNAP_ROLLBACK::chunks_invalidated},
            {"Number of Chunks Incomplete: ", &T_ZUB_CIL_SNAP_ROLLBACK::chunks_incomplete},
            {"Spanning Host Read Requests: ", &T_ZUB_CIL_SNAP_ROLLBACK::spanning_read_requests},
            {"Spanning Host Write Requests: ", &T_ZUB_CIL_SNAP_ROLLBACK::spanning_write_requests},
            {"Host Read Requests: ", &T_ZUB_CIL_SNAP_ROLLBACK::host_read_requests},
            {"Host Write Requests: ", &T_ZUB_CIL_SNAP_ROLLBACK::host_write_requests},
            {"Number of Blocks Read: ", &T_ZUB_CIL_SNAP_ROLLBACK::blocks_read},
            {"Number of Blocks Written: ", &T_ZUB_CIL_SNAP_ROLLBACK::blocks_written},
        };
        struct Message {
            const char *text;
            int code;
        };
        static const Message kMessages[] = {
            {kNotSupported, ZUB_CIL_RC_NOT_AVAILABLE},
            {"This version of Core Software does not support RollBack", ZUB_CIL_RC_NOT_AVAILABLE},
            {"Cannot access device", kRcCannotAccess},
            {"SP not found", kRcSpNotFound},
            {"Session does not exist.", -16448},
        };
        T_ZUB_CIL_SNAP_ROLLBACK *s = count > 0 ? &list[count - 1] : nullptr;
        char *v = nullptr;
        if ((v = label_value(line, "Name of the session: ")) != nullptr) {
            T_ZUB_CIL_SNAP_ROLLBACK *r = grow_record(&list, static_cast<uint32_t>(count));
            if (r == nullptr) {
                st.result = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            copy_bounded(r->session_name, sizeof r->session_name, v);
            return;
        }
        if (s != nullptr) {
            if ((v = label_value(line, "Session Rollback Rate: ")) != nullptr ||
                (v = label_value(line, "Session RollBack Rate: ")) != nullptr) {
                s->rate = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrMirrorImageSyncRate));
                return;
            }
            for (const Field &f : kFields)
                if ((v = label_value(line, f.label)) != nullptr) {
                    number(line, v, &(s->*f.field));
                    return;
                }
            if ((v = label_value(line, "Percent Rolled Back: ")) != nullptr) {
                st.result = cilStrPercent(ccb, v, &s->percent_rolled_back);
                return;
            }
        }
        if (op_found(line, "No snap session on this SP is in the process of rolling back.") ||
            op_found(line, "No snap session is in the process of rolling back."))
            return;
        for (const Message &m : kMessages)
            if (op_found(line, m.text)) {
                st.result = m.code;
                st.no_data = 0;
                return;
            }
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && st.result == 0) {
            st.no_data = 1;
            unknown_line("ZUB_CilSnapRollbackList_na", line);
        }
    }
};

int mode_of(const RunOut &run) { return run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0; }
char *text_of(const RunOut &run) { return run.kind == ZUB_CIL_SOURCE_TEXT ? run.text : nullptr; }

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int SnapListLunsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAPABLE_LUN **list, int32_t *count,
                             int mode)
{
    return zub::framed(kLunsParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *list = nullptr;
        *count = 0;
        LunParse p;
        p.ccb = ccb;
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int end) { p.line(line, end); }))
            return kRcListLineBuffer;
        if (listing_ok(&p.st, kLunsParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            std::free(p.list);
        }
        return listing_rc(p.st);
    });
}

int SnapListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAPSHOT **list, int32_t *count, int kind,
                         int mode)
{
    return zub::framed(kSnapParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        SnapParse p{ccb, *list, *list != nullptr && *count > 0 ? *count : 0, kind, {}};
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        if (listing_ok(&p.st, kSnapParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            std::free(p.list);
            *list = nullptr;
            *count = 0;
        }
        return listing_rc(p.st);
    });
}

int SnapRollbackListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_ROLLBACK **list,
                                 int32_t *count, int mode)
{
    return zub::framed(kRollbackParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *list = nullptr;
        *count = 0;
        RollbackParse p;
        p.ccb = ccb;
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        if (listing_ok(&p.st, kRollbackParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            (void)ZUB_CilSnapRollbackListFree(ccb, p.list, p.count);
        }
        return listing_rc(p.st);
    });
}

int ZUB_CilSnapListLuns_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSnapListLuns_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit("pictavo -listsnapableluns");
        RunOut run;
        int rc = op_execute(ccb, list_op(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAPABLE_LUN *list = nullptr;
        int32_t n = 0;
        const int parsed = SnapListLunsOutputParser(ccb, text_of(run), run.stream, &list, &n, mode_of(run));
        const int code = close_after_parse(ccb, &run, parsed);
        if (code != 0) {
            std::free(list);
            return code;
        }
        *records = list;
        *count = n;
        return parsed;
    });
}

int ZUB_CilSnapList_na(T_ZUB_CCB *ccb, void **records, int32_t *count, int with_reserved)
{
    static const char name[] = "ZUB_CilSnapList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        const bool show_all = ccb->show_all == 1;
        Line cmd;
        cmd.lit(show_all ? "pictavo -listsnapshots -showall" : "pictavo -listsnapshots");
        OpDesc op = list_op(name);
        op.always_write = true;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAPSHOT *list = nullptr;
        int32_t n = 0;
        auto read = [&](int kind) -> int {
            const int parsed = SnapListOutputParser(ccb, text_of(run), run.stream, &list, &n, kind, mode_of(run));
            const int code = close_after_parse(ccb, &run, parsed);
            if (parsed == 0 && code != 0) {
                op_trace_failure(name, code, kTraceOpError);
                std::free(list);
                list = nullptr;
                n = 0;
                *records = nullptr;
                *count = 0;
                return code;
            }
            *records = list;
            *count = n;
            return parsed;
        };
        // The reserved listing runs whatever the first parse gave.
        rc = read(show_all ? 3 : 0);
        if (show_all || with_reserved != 1 || client_rev2int(ccb) <= 605 || ccb->array_revision <= 0x0605FFu)
            return rc;
        if (!poll_from_bit(ccb, kGroup))
            return ZUB_BAD_PARMS;
        Line reserved;
        reserved.lit("pictavo -listsnapshots -reserved");
        op.poll = Poll::untouched;
        const int started = op_execute(ccb, op, reserved, &run);
        if (started != 0)
            return started;
        set_group_bit(ccb, kGroup);
        return read(1);
    });
}

int ZUB_CilSnapRollbackList_na(T_ZUB_CCB *ccb, const char *session, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSnapRollbackList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        if (client_rev2int(ccb) <= 604 || ccb->array_revision <= 0x0604FFu) {
            tracef(kTraceOpGate, __FILE__, __LINE__, "%s() rollback commands not supported", name);
            return ZUB_CIL_RC_NOT_AVAILABLE;
        }
        Line cmd;
        cmd.lit("pictavo -listrollback");
        if (session != nullptr)
            cmd.lit(" -name ").word(session);
        RunOut run;
        int rc = op_execute(ccb, list_op(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAP_ROLLBACK *list = nullptr;
        int32_t n = 0;
        const int parsed = SnapRollbackListOutputParser(ccb, text_of(run), run.stream, &list, &n, mode_of(run));
        const int code = close_after_parse(ccb, &run, parsed);
        if (code != 0) {
            (void)ZUB_CilSnapRollbackListFree(ccb, list, n);
            return code;
        }
        *records = list;
        *count = n;
        return parsed;
    });
}

} // extern "C"
