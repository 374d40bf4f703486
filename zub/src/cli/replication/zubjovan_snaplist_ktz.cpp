// zubjovan_snaplist_ktz.cpp - the unified array's pool snapshots ("snap"):
// the consistency groups, the snapshots and the feature's limits, read in
// the operation's own line loop into records of owned texts.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kGroup = 9;
constexpr int kRcNoRecord = -16015;
constexpr int kRcNoFeature = -16139;
constexpr int kRcNoSnapshot = -17151;
constexpr char kNoFeature[] = "Feature software is not installed";

// A value as an owned text, NULL for an empty one; false when it cannot be made.
bool set_text(char **field, const char *value)
{
    std::free(*field);
    *field = nullptr;
    if (value == nullptr || *value == '\0')
        return true;
    *field = strdup(value);
    return *field != nullptr;
}

uint32_t not_no(char *value)
{
    (void)cilUpCase(nullptr, value);
    return std::strcmp(value, "NO") == 0 ? 0 : 1;
}

void free_texts(char **array, uint32_t count)
{
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        std::free(array[i]);
    std::free(array);
}

// The time of a printed "m/d/yy h:m:s" as unsigned seconds; other texts
// leave the field as it was.
void set_time(const char *value, uint64_t *field)
{
    int64_t seconds = 0;
    if (printed_time_to_epoch(value, TimeYear::two_digit, TimeDst::current, &seconds) == 0)
        *field = static_cast<uint32_t>(seconds);
}

uint64_t never_or_time(const char *value, uint64_t old)
{
    if (std::strcmp(value, "Never") == 0)
        return 0;
    uint64_t t = old;
    set_time(value, &t);
    return t;
}

// The common half of the three operations: one run with lock group 9 and the
// line loop; on_line returns false for a line it does not know.
struct KtzRun {
    T_ZUB_CCB *ccb;
    const char *name;
    ListRead st;

    template <class OnLine> int run(const char *command, OnLine on_line, int *started)
    {
        Line cmd;
        cmd.lit(command);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kGroup;
        op.trace_runner_failure = true;
        RunOut out;
        *started = op_execute(ccb, op, cmd, &out);
        if (*started != 0)
            return *started;
        const bool read = read_listing(ccb, text_of(out), out.stream, mode_of(out), &st, [&](char *line, int) {
            if (on_line(line))
                return;
            if (op_found(line, kNoFeature)) {
                st.result = kRcNoFeature;
                st.no_data = 0;
                tracef(kTraceOpGate, __FILE__, __LINE__, "%s", line);
                return;
            }
            if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) != 0)
                return;
            tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", name);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        });
        if (!read) {
            op_release(ccb, &out);
            return kRcListLineBuffer;
        }
        if (st.no_data == 1)
            st.result = ZUB_CIL_RC_NO_DATA;
        if (out.kind == ZUB_CIL_SOURCE_TEXT || out.stream == nullptr) {
            std::free(out.text);
        } else {
            std::free(out.text);
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, out.stream, st.status, &exit_status) != 0 && st.status == 0)
                st.result = check_and_set_for_signals(exit_status, st.result);
        }
        out = RunOut();
        return 0;
    }
    static int mode_of(const RunOut &r) { return r.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0; }
    static char *text_of(const RunOut &r) { return r.kind == ZUB_CIL_SOURCE_TEXT ? r.text : nullptr; }
};

// A string list of a line into the record's array; a repeated line
// replaces (and frees) the list before it.
void set_list(ListRead *st, char *value, const char *separator, uint32_t *count, char ***array)
{
    free_texts(*array, *count);
    *array = nullptr;
    *count = 0;
    int n = 0;
    char **got = nullptr;
    const int rc = getArrayofStrings(value, separator, &n, &got);
    // What was split is kept, also after a failure, so that the release
    // call frees it.
    *array = got;
    *count = n > 0 ? static_cast<uint32_t>(n) : 0;
    st->result = rc;
    if (rc != 0)
        st->no_data = 0;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilKTZSnapGroupList_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilKTZSnapGroupList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        T_ZUB_CIL_KTZ_SNAP_GROUP *list = nullptr;
        int32_t n = 0;
        KtzRun k{ccb, name, {}};
        auto on_line = [&](char *line) -> bool {
            T_ZUB_CIL_KTZ_SNAP_GROUP *g = n > 0 ? &list[n - 1] : nullptr;
            char *v = nullptr;
            if ((v = label_value(line, "Name: ")) != nullptr) {
                T_ZUB_CIL_KTZ_SNAP_GROUP *r = grow_record(&list, static_cast<uint32_t>(n));
                if (r != nullptr) {
                    ++n;
                    r->name = strdup(v);
                }
                if (r == nullptr || r->name == nullptr) {
                    k.st.result = kRcNoRecord;
                    k.st.stop = true;
                }
                return true;
            }
            if (g == nullptr)
                return false;
            if ((v = label_value(line, "Description:")) != nullptr) {
                if (!set_text(&g->description, *v != '\0' ? v + 1 : v))
                    k.st.result = ZUB_CALLOC_FAILURE;
            } else if ((v = label_value(line, "Allow auto delete: ")) != nullptr) {
                g->auto_delete = not_no(v);
            } else if ((v = label_value(line, "Member LUN ID(s): ")) != nullptr) {
                if (std::strcmp(v, "None") != 0)
                    set_list(&k.st, v, ", ", &g->member_count, &g->members);
            } else if ((v = label_value(line, "State: ")) != nullptr) {
                g->state = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrCGState));
            } else if ((v = label_value(line, "Status: ")) != nullptr) {
                if (!set_text(&g->status, v))
                    k.st.result = ZUB_CALLOC_FAILURE;
            } else {
                return false;
            }
            return true;
        };
        int started = 0;
        const int rc = k.run("snap -group -list -detail", on_line, &started);
        if (started != 0 || rc != 0) {
            (void)ZUB_CilKTZSnapGroupListFree(ccb, list, n);
            return rc;
        }
        if (k.st.result != 0) {
            op_trace_failure(name, k.st.status, kTraceOpError);
            (void)ZUB_CilKTZSnapGroupListFree(ccb, list, n);
            *records = nullptr;
            *count = 0;
            return k.st.result;
        }
        *records = list;
        *count = n;
        return k.st.status;
    });
}

int ZUB_CilKTZSnapList_na(T_ZUB_CCB *ccb, void **records, int32_t *count, const char *snapshot_id)
{
    static const char name[] = "ZUB_CilKTZSnapList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        T_ZUB_CIL_KTZ_SNAP *list = nullptr;
        int32_t n = 0;
        KtzRun k{ccb, name, {}};
        auto on_line = [&](char *line) -> bool {
            T_ZUB_CIL_KTZ_SNAP *s = n > 0 ? &list[n - 1] : nullptr;
            char *v = nullptr;
            if ((v = label_value(line, "Name: ")) != nullptr) {
                T_ZUB_CIL_KTZ_SNAP *r = grow_record(&list, static_cast<uint32_t>(n));
                if (r != nullptr) {
                    ++n;
                    r->name = strdup(v);
                }
                if (r == nullptr || r->name == nullptr) {
                    k.st.result = kRcNoRecord;
                    k.st.stop = true;
                }
                return true;
            }
            if (op_found(line, "Could not retrieve the specified (Snapshot)")) {
                k.st.result = kRcNoSnapshot;
                k.st.no_data = 0;
                tracef(kTraceOpGate, __FILE__, __LINE__, "%s", line);
                return true;
            }
            if (s == nullptr)
                return false;
            bool text_ok = true;
            if ((v = label_value(line, "Description: ")) != nullptr) {
                text_ok = set_text(&s->description, v);
            } else if ((v = label_value(line, "Creation time: ")) != nullptr) {
                set_time(v, &s->creation_time);
            } else if ((v = label_value(line, "Last modify time: ")) != nullptr) {
                s->last_modify_time = never_or_time(v, s->last_modify_time);
            } else if ((v = label_value(line, "Last modified by: ")) != nullptr) {
                text_ok = set_text(&s->last_modified_by, v);
            } else if ((v = label_value(line, "Source LUN(s): ")) != nullptr) {
                if (std::strcmp(v, "N/A") != 0)
                    s->source_kind = 1;
                set_list(&k.st, v, ",", &s->source_lun_count, &s->source_luns);
            } else if ((v = label_value(line, "Source CG: ")) != nullptr) {
                if (std::strcmp(v, "N/A") != 0)
                    s->source_kind = 2;
                text_ok = set_text(&s->source_group, v);
            } else if ((v = label_value(line, "Primary LUN(s): ")) != nullptr) {
                set_list(&k.st, v, ",", &s->primary_lun_count, &s->primary_luns);
            } else if ((v = label_value(line, "State: ")) != nullptr) {
                s->state = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrKTZSnapState));
            } else if ((v = label_value(line, "Status: ")) != nullptr) {
                text_ok = set_text(&s->status, v);
            } else if ((v = label_value(line, "Allow Read/Write: ")) != nullptr) {
                s->read_write = not_no(v);
            } else if ((v = label_value(line, "Modified: ")) != nullptr) {
                s->modified = not_no(v);
            } else if ((v = label_value(line, "Attached LUN(s): ")) != nullptr) {
                set_list(&k.st, v, ",", &s->attached_lun_count, &s->attached_luns);
            } else if ((v = label_value(line, "Allow auto delete: ")) != nullptr) {
                s->auto_delete = not_no(v);
            } else if ((v = label_value(line, "Expiration date: ")) != nullptr) {
                s->expiration_time = never_or_time(v, s->expiration_time);
            } else {
                return false;
            }
            if (!text_ok)
                k.st.result = ZUB_CALLOC_FAILURE;
            return true;
        };
        Line cmd;
        cmd.lit("snap -list");
        if (snapshot_id != nullptr)
            cmd.lit(" -id ").word(snapshot_id);
        cmd.lit(" -detail");
        if (addGMTOffset(ccb) != 0)
            cmd.litf(" %s %d", "-GMTOFF", getGMTOffset());
        int started = 0;
        const int rc = k.run(cmd.shell().c_str(), on_line, &started);
        if (started != 0 || rc != 0) {
            (void)ZUB_CilKTZSnapListFree(ccb, list, n);
            return rc;
        }
        if (k.st.result != 0) {
            op_trace_failure(name, k.st.status, kTraceOpError);
            (void)ZUB_CilKTZSnapListFree(ccb, list, n);
            *records = nullptr;
            *count = 0;
            return k.st.result;
        }
        *records = list;
        *count = n;
        return k.st.status;
    });
}

int ZUB_CilKTZSnapFtInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilKTZSnapFtInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        T_ZUB_CIL_KTZ_SNAP_FEATURE *f = nullptr;
        KtzRun k{ccb, name, {}};
        struct Field {
            const char *label;
            uint32_t T_ZUB_CIL_KTZ_SNAP_FEATURE::*field;
        };
        static const Field kFields[] = {
            {"Max. Snapshots: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::max_snapshots},
            {"Max. Snapshots Per Primary LU: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::max_snapshots_per_primary},
            {"Max. CGs: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::max_groups},
            {"Max. Members Per CG: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::max_members_per_group},
            {"Max. Snapshot Mount Points: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::max_mount_points},
            {"Total Number of Snapshots: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::total_snapshots},
            {"Total Number of CGs: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::total_groups},
            {"Total Number of Snapshot Mount Points: ", &T_ZUB_CIL_KTZ_SNAP_FEATURE::total_mount_points},
        };
        auto on_line = [&](char *line) -> bool {
            char *v = nullptr;
            if ((v = label_value(line, "Is KTZ Snapshots Supported: ")) != nullptr) {
                std::free(f); // a second record line starts afresh
                void *block = nullptr;
                f = static_cast<T_ZUB_CIL_KTZ_SNAP_FEATURE *>(grow_one(&block, 0, sizeof *f));
                if (f == nullptr) {
                    k.st.result = kRcNoRecord;
                    k.st.stop = true;
                    return true;
                }
                (void)cilUpCase(ccb, v);
                f->supported = std::strcmp(v, "TRUE") == 0 ? 1 : 2;
                return true;
            }
            if (f == nullptr)
                return false;
            for (const Field &x : kFields)
                if ((v = label_value(line, x.label)) != nullptr) {
                    k.st.result = cilStrInt(ccb, &v, &(f->*x.field));
                    if (k.st.result != 0)
                        k.st.no_data = 0;
                    return true;
                }
            return false;
        };
        int started = 0;
        const int rc = k.run("snap -feature -info", on_line, &started);
        if (started != 0 || rc != 0 || k.st.result != 0) {
            (void)ZUB_CilKTZSnapFtInfoFree(ccb, f);
            return rc != 0 ? rc : k.st.result;
        }
        *record = f;
        return k.st.status;
    });
}

} // extern "C"
