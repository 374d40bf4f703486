// zubjovan_pool_info.cpp - the pool and thin-provisioning feature queries
// ("storagepool -feature -info", "thin -info"): one record each, with the
// array's limits and the disks still free for pools.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_lun_internal.h"
#include "zubjovan_pool_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kFeatureGroup = 5;
constexpr int kRcNoBuffer = -16350;

struct Label {
    const char *text;
    size_t offset;
    bool wide; // 64-bit size through cilStrLL, else cilStrInt
};

// What differs between the two queries.
struct Feature {
    const char *name;
    const char *command;
    const char *supported;
    const Label *labels;
    size_t label_count;
    size_t size;
    size_t flag_offset;
    size_t count_offset;
    size_t disks_offset;
    void (*release)(T_ZUB_CCB *, void *);
};

#define POOL_AT(member) offsetof(T_ZUB_CIL_POOL_INFO, member)
const Label kPoolLabels[] = {
    {"Max. Pools: ", POOL_AT(max_pools), false},
    {"Max. Disks Per Pool: ", POOL_AT(max_disks_per_pool), false},
    {"Max. Disks for all Pools: ", POOL_AT(max_disks_all_pools), false},
    {"Max. Pool LUNs: ", POOL_AT(max_pool_luns), false},
    {"Total Number of Pools: ", POOL_AT(pool_count), false},
    {"Total Number of Pool LUNs: ", POOL_AT(pool_lun_count), false},
    {"Total Number of all Pool LUNs that are thin: ", POOL_AT(thin_pool_luns), false},
    {"Total Number of all Pool LUNs that are non-thin: ", POOL_AT(thick_pool_luns), false},
    {"Number of Disks used in Pools: ", POOL_AT(disks_in_pools), false},
    {"Min. Pool LUN Size(Blocks): ", POOL_AT(min_pool_lun_size), true},
    {"Max. Pool LUN Size(Blocks): ", POOL_AT(max_pool_lun_size), true},
};
#undef POOL_AT

#define THIN_AT(member) offsetof(T_ZUB_CIL_THIN_INFO, member)
const Label kThinLabels[] = {
    {"Max. Thin Pools: ", THIN_AT(max_thin_pools), false},
    {"Max. Thin LUNs: ", THIN_AT(max_thin_luns), false},
    {"Number of Thin Pools: ", THIN_AT(thin_pool_count), false},
    {"Number of Thin LUNs: ", THIN_AT(thin_lun_count), false},
    {"Min. Thin LUN Size(Blocks): ", THIN_AT(min_thin_lun_size), true},
    {"Max. Thin LUN Size(Blocks): ", THIN_AT(max_thin_lun_size), true},
};
#undef THIN_AT

const Feature kPool = {
    "ZUB_CilPoolInfo_na",
    "storagepool -feature -info",
    "Is Plenavo Supported: ",
    kPoolLabels,
    sizeof kPoolLabels / sizeof kPoolLabels[0],
    sizeof(T_ZUB_CIL_POOL_INFO),
    offsetof(T_ZUB_CIL_POOL_INFO, supported),
    offsetof(T_ZUB_CIL_POOL_INFO, available_disk_count),
    offsetof(T_ZUB_CIL_POOL_INFO, available_disks),
    [](T_ZUB_CCB *ccb, void *r) { (void)ZUB_CilPoolInfoFree(ccb, static_cast<T_ZUB_CIL_POOL_INFO *>(r)); },
};
const Feature kThin = {
    "ZUB_CilThinInfo_na",
    "thin -info",
    "Is Supported: ",
    kThinLabels,
    sizeof kThinLabels / sizeof kThinLabels[0],
    sizeof(T_ZUB_CIL_THIN_INFO),
    offsetof(T_ZUB_CIL_THIN_INFO, supported),
    offsetof(T_ZUB_CIL_THIN_INFO, available_disk_count),
    offsetof(T_ZUB_CIL_THIN_INFO, available_disks),
    [](T_ZUB_CCB *ccb, void *r) { (void)ZUB_CilThinInfoFree(ccb, static_cast<T_ZUB_CIL_THIN_INFO *>(r)); },
};

struct ErrorText {
    const char *text;
    int code;
};
const ErrorText kErrors[] = {
    {"Could not retrieve: (Plenavo Feature)", -16895},
    {"Feature software is not installed", -16895},
    {"Unable to obtain storage system information", -16000},
    {"Unsupported subsystem", -16000},
    {"Cannot access device", -16071},
};

char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

template <class T>
T *field(unsigned char *record, size_t offset)
{
    return reinterpret_cast<T *>(record + offset);
}

struct Reading {
    T_ZUB_CCB *ccb;
    const Feature &f;
    LineState st;
    unsigned char *record = nullptr;
    bool disk_section = false;
    bool stop = false;

    void line(char *text);
    void disk(const char *text);
};

void Reading::line(char *text)
{
    if (char *v = after(text, f.supported)) {
        if (record == nullptr)
            record = static_cast<unsigned char *>(std::calloc(1, f.size));
        if (record == nullptr) {
            st.result = ZUB_CIL_RC_NULL_ARG;
            stop = true;
            return;
        }
        (void)cilUpCase(ccb, v);
        *field<uint8_t>(record, f.flag_offset) = std::strcmp(v, "FALSE") != 0 ? 1 : 0;
        return;
    }
    for (size_t i = 0; i < f.label_count; ++i) {
        const Label &l = f.labels[i];
        char *v = after(text, l.text);
        if (v == nullptr)
            continue;
        // A value before the supported line has no record to go to.
        if (record == nullptr)
            return;
        char *cursor = v;
        const int rc = l.wide ? cilStrLL(ccb, &cursor, field<uint64_t>(record, l.offset))
                              : cilStrInt(ccb, &cursor, field<uint32_t>(record, l.offset));
        st.result = rc;
        if (rc != 0)
            st.unexplained = 0;
        return;
    }
    if (cilFindSubstring(text, "Available Disks:") != nullptr) {
        disk_section = true;
        return;
    }
    if (std::strstr(text, "Bus") != nullptr) {
        disk(text);
        return;
    }
    for (const ErrorText &e : kErrors) {
        if (!op_found(text, e.text))
            continue;
        st.result = e.code;
        st.unexplained = 0;
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", text);
        return;
    }
    if (parseCommonErrors(ccb, text, &st.status, &st.result, &st.unexplained) != 0)
        return;
    if (st.result == 0) {
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line:", f.name);
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", text);
    }
}

// A disk line counts only inside the disk section of a record.
void Reading::disk(const char *text)
{
    if (!disk_section || record == nullptr)
        return;
    T_ZUB_CIL_DISK_POS d{};
    if (!parse_disk_line(text, &d))
        return;
    uint32_t *count = field<uint32_t>(record, f.count_offset);
    T_ZUB_CIL_DISK_POS **disks = field<T_ZUB_CIL_DISK_POS *>(record, f.disks_offset);
    const int rc = cilRealloc(reinterpret_cast<void **>(disks), static_cast<int>(*count),
                              static_cast<int>(*count) + 1, sizeof(T_ZUB_CIL_DISK_POS));
    if (rc != 0) {
        std::free(d.name);
        st.status = rc;
        stop = true;
        return;
    }
    (*disks)[(*count)++] = d;
}

int read_feature(T_ZUB_CCB *ccb, const Feature &f, RunOut *run, void **out)
{
    *out = nullptr;
    Reading r{ccb, f, LineState()};
    const bool buffered = for_each_answer_line(
        ccb, run->text, run->stream, run->kind, &r.st.status, [&](char *line) { r.line(line); },
        [&] { return r.stop; });
    finish_listing(ccb, run, &r.st);
    if (!buffered) {
        op_trace_failure(f.name, kRcNoBuffer, kTraceOpError);
        return kRcNoBuffer;
    }
    if (r.st.result != 0) {
        if (r.record != nullptr)
            f.release(ccb, r.record);
        op_trace_failure(f.name, r.st.result, kTraceOpError);
        return r.st.result;
    }
    *out = r.record;
    if (r.st.status != 0)
        op_trace_failure(f.name, r.st.status, kTraceOpError);
    return r.st.status;
}

int run_feature(T_ZUB_CCB *ccb, const Feature &f, void **out)
{
    if (ccb == nullptr || out == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *out = nullptr;
    Line cmd;
    cmd.lit(f.command);
    OpDesc op;
    op.name = f.name;
    op.poll = Poll::query;
    op.group = kFeatureGroup;
    RunOut run;
    const int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    return read_feature(ccb, f, &run, out);
}

} // namespace

void finish_listing(T_ZUB_CCB *ccb, RunOut *run, LineState *st)
{
    if (st->unexplained == 1)
        st->result = ZUB_CIL_RC_NO_DATA;
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else if (run->stream != nullptr) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, st->status, &exit_status) != 0 && st->result == 0 &&
            st->status != ZUB_CIL_RC_NOT_AVAILABLE)
            st->result = check_and_set_for_signals(exit_status, 0);
    }
    *run = RunOut();
}

int read_pool_feature(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_POOL_INFO **info)
{
    void *out = nullptr;
    const int rc = read_feature(ccb, kPool, run, &out);
    *info = static_cast<T_ZUB_CIL_POOL_INFO *>(out);
    return rc;
}

int read_thin_feature(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_THIN_INFO **info)
{
    void *out = nullptr;
    const int rc = read_feature(ccb, kThin, run, &out);
    *info = static_cast<T_ZUB_CIL_THIN_INFO *>(out);
    return rc;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilPoolInfo_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kPool.name, __FILE__, __LINE__, [&]() -> int { return run_feature(ccb, kPool, record); });
}

int ZUB_CilThinInfo_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kThin.name, __FILE__, __LINE__, [&]() -> int { return run_feature(ccb, kThin, record); });
}

} // extern "C"
