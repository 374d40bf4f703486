// zubjovan_efd.cpp - the flash cache through the midrange CLI: its
// information ("cache -kirn -info") with the output parser, and its create
// and destroy with the command builder and the two-list answer parser.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kEfdGroup = 8;
constexpr int kRcNoBuffer = -16350;
constexpr int kRcNoRecord = -101;
constexpr int kRcTooFew = -16070;
constexpr size_t kCommandSize = 512;
const char kInfoName[] = "ZUB_CilEfdCacheInfo_na";
const char kControlName[] = "ZUB_CilEfdCacheControl_na";

struct ErrRow {
    const char *text;
    int code;
};

const ErrRow kFirstList[] = {
    {"Selected SSD disks are being used in existing Raid Groups or Storage Pools", -16082},
    {"Selected SSD disks are not allowed for EFD cache based on selected cache mode and raid type", -17130},
    {"Non-EFD disks", -17130},
    {"Some of the selected disks are not available Flash (SSD) disks", -17130},
};

const ErrRow kSecondList[] = {
    {"KIRN Cache is not in a steady state", -17122},
    {"KIRN Cache already created", -17123},
    {"Command already running or failed", -17123},
    {"KIRN Cache configuration is not supported", -17126},
    {"out of range.Valid values are", -16004},
    {"Authentication failed. Possible reasons for failure are invalid security file", -16905},
    {"Could not retrieve", -17123},
    {"KIRN Cache feature is not enabled", -16139},
    {"Some disks selected are duplicates", -17123},
    {"All disks must be of equal capacity", -17123},
    {"polling unknown cache type", -17123},
    {"Could not set properties:", -17123},
    {"No disks selected", -16118},
    {"No valid cache modes supported by available Flash (SSD) disks", -17123},
    {"No valid RAID types supported by the given cache mode and available Flash (SSD) disks", -17123},
    {"No valid disk counts supported by the given cache mode and RAID type", -17123},
    {"No valid disks supported by the given mode, RAID type and disk count", -17123},
    {"There are no flash (SSD) disks available", -16118},
    {"There are no Flash (SSD) disks available", -16118},
    {"KIRN Cache command already running", -17123},
    {"Previous KIRN Cache command failed", -17123},
    {"The storage system is unable to", -17123},
    {"Too few parameters", -16070},
    {"Too many parameters", -16070},
    {"Inaccessible command", -16078},
    {"Disk is empty or removed", -16081},
    {"Disk already bound or binding", -16082},
    {"Invalid number of disks in disk-names", -16081},
    {"For valid disk names, please refer to Tambrel CLI", -16070},
    {"Invalid disk naming convention", -16070},
    {"There must be at least", -16070},
    {"Switch not supported", -16070},
    {"Unit too large", -16032},
};

template <size_t N> const ErrRow *find_row(const ErrRow (&rows)[N], const char *line)
{
    for (const ErrRow &r : rows)
        if (op_found(line, r.text))
            return &r;
    return nullptr;
}

char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// One piece of the control command: literal text, or a caller's disk text.
struct Piece {
    std::string text;
    bool word;
};

// The create or destroy command as far as it is composed: 0 or -16027.
int compose(const T_ZUB_CIL_EFD_REQUEST *r, int action, std::vector<Piece> *out)
{
    out->push_back({"cache -kirn ", false});
    if (action == 2) {
        out->push_back({" -destroy -o", false});
        return 0;
    }
    // A request without disks (or whose count says none) names nothing to read.
    if (action != 1 || r == nullptr || r->disks == nullptr || r->disk_count == 0)
        return ZUB_CIL_RC_NO_DATA;
    for (uint64_t i = 0; i < r->disk_count; ++i)
        if (r->disks[i] == nullptr)
            return ZUB_CIL_RC_NO_DATA;
    out->push_back({" -create -disks ", false});
    out->push_back({r->disks[0], true});
    for (uint64_t i = 1; i < r->disk_count; ++i) {
        out->push_back({" ", false});
        out->push_back({r->disks[i], true});
    }
    if (r->mode == 2)
        out->push_back({" -mode ro", false});
    else if (r->mode == 3)
        out->push_back({" -mode rw", false});
    else
        return ZUB_CIL_RC_NO_DATA;
    if (r->raid_type == 4)
        out->push_back({" -rtype r_1", false});
    else if (r->raid_type == 7)
        out->push_back({" -rtype disk", false});
    else
        return ZUB_CIL_RC_NO_DATA;
    out->push_back({" -o", false});
    return 0;
}

int info_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_EFD_CACHE **record)
{
    LineState st;
    T_ZUB_CIL_EFD_CACHE *rec = nullptr;
    bool stop = false;
    auto on_line = [&](char *line) {
        bool known = false;
        char *v;
        if (std::strstr(line, "Disks:") != nullptr) {
            known = true;
            if (rec == nullptr) {
                rec = static_cast<T_ZUB_CIL_EFD_CACHE *>(std::calloc(1, sizeof *rec));
                if (rec == nullptr) {
                    st.result = kRcNoRecord;
                    stop = true;
                    return;
                }
            }
        } else if (std::strstr(line, "Bus") != nullptr) {
            known = true;
            if (rec != nullptr) {
                void *p = rec->disks;
                const int n = static_cast<int>(rec->disk_count);
                const int rc = cilRealloc(&p, n, n + 1, sizeof(T_ZUB_CIL_DISK_POS));
                if (rc != 0) {
                    st.result = rc;
                    stop = true;
                    return;
                }
                rec->disks = static_cast<T_ZUB_CIL_DISK_POS *>(p);
                T_ZUB_CIL_DISK_POS *d = &rec->disks[n];
                std::memset(d, 0, sizeof *d);
                rec->disk_count = static_cast<uint64_t>(n) + 1;
                const char *bus = std::strstr(line, "Bus");
                unsigned b = 0, e = 0, k = 0;
                char name[5] = {};
                if (std::sscanf(bus, "Bus %u Enclosure %u Disk %u", &b, &e, &k) == 3) {
                    d->bus = b;
                    d->enclosure = e;
                    d->disk = k;
                } else if (std::sscanf(bus, "Bus %u Enclosure %u Disk %4s", &b, &e, name) == 3) {
                    d->bus = b;
                    d->enclosure = e;
                    d->name = strdup(name);
                }
            }
        } else if ((v = after(line, "Mode: ")) != nullptr) {
            known = true;
            if (rec != nullptr)
                rec->mode = static_cast<uint32_t>(enum_key(ccb, v, cilStrEfdCacheMode));
        }
        if ((v = after(line, "Raid Type: ")) != nullptr) {
            known = true;
            if (rec != nullptr)
                rec->raid_type = static_cast<uint32_t>(enum_key(ccb, v, cilStrRaidType0));
        } else if ((v = after(line, "State: ")) != nullptr) {
            known = true;
            if (rec != nullptr)
                rec->state = static_cast<uint32_t>(enum_key(ccb, v, cilStrEfdCacheState));
        } else if ((v = after(line, "Size (GB): ")) != nullptr) {
            known = true;
            if (rec != nullptr) {
                st.result = cilStrLL(ccb, &v, &rec->size_gb);
                if (st.result != 0)
                    st.unexplained = 0;
            }
        } else if ((v = after(line, "Current Operation: ")) != nullptr) {
            known = true;
            if (rec != nullptr) {
                std::free(rec->operation);
                rec->operation = static_cast<T_ZUB_CIL_EFD_OP *>(std::calloc(1, sizeof(T_ZUB_CIL_EFD_OP)));
                if (rec->operation != nullptr)
                    rec->operation->name = static_cast<uint32_t>(enum_key(ccb, v, cilStrEfdOperName));
            }
        } else if ((v = after(line, "Current Operation Status: ")) != nullptr) {
            known = true;
            if (rec != nullptr && rec->operation != nullptr)
                rec->operation->status = static_cast<uint32_t>(enum_key(ccb, v, cilStrOperState));
        } else if ((v = after(line, "Current Operation Percent Completed: ")) != nullptr) {
            known = true;
            if (rec != nullptr && rec->operation != nullptr) {
                st.result = cilStrInt(ccb, &v, &rec->operation->percent);
                if (st.result != 0)
                    st.unexplained = 0;
            }
        }
        if (op_found(line, "Management Server - Feature software is not installed or the command may have been "
                           "typed incorrectly")) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.unexplained = 0;
        } else if (op_found(line, "Too few parameters") || op_found(line, "Too many parameters")) {
            st.result = kRcTooFew;
            st.unexplained = 0;
        } else if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) == 0 && !known) {
            tracef(kTraceOpError, __FILE__, __LINE__, "EfdCacheOutputParser read the following unknown line:");
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
    };
    // A last line without a line end is read like any other.
    if (!for_each_answer_line(ccb, text, stream, kind, &st.status, on_line, [&] { return stop; }))
        return kRcNoBuffer;
    if (st.unexplained == 1)
        st.result = ZUB_CIL_RC_NO_DATA;
    if (st.result != 0) {
        if (rec != nullptr)
            (void)ZUB_CilEfdCacheInfoFree(ccb, rec);
        return st.result;
    }
    if (rec == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    *record = rec;
    return st.status;
}

int control_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind)
{
    LineState st;
    auto on_line = [&](char *line) {
        const ErrRow *first = find_row(kFirstList, line);
        if (first != nullptr) {
            st.result = first->code;
            st.unexplained = 0;
        }
        if (const ErrRow *r = find_row(kSecondList, line)) {
            st.result = r->code;
            st.unexplained = 0;
            return;
        }
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) != 0 || first != nullptr)
            return;
        tracef(kTraceOpError, __FILE__, __LINE__, "EfdCacheControlOutputParser read the following unknown line:");
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    };
    if (!for_each_answer_line(ccb, text, stream, kind, &st.status, on_line, [] { return false; }))
        return kRcNoBuffer;
    if (st.unexplained == 1)
        return ZUB_CIL_RC_NO_DATA;
    return st.result != 0 ? st.result : st.status;
}

int source_kind(int mode) { return mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM; }

// The close of both operations: a failing close after a clean parse is -16027.
int close_answer(T_ZUB_CCB *ccb, RunOut *run, int parsed)
{
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else if (run->stream != nullptr) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, parsed, &exit_status) != 0 && parsed == 0)
            parsed = ZUB_CIL_RC_NO_DATA;
    }
    *run = RunOut();
    return parsed;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int EfdCacheOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_EFD_CACHE **record)
{
    return zub::framed("EfdCacheOutputParser", __FILE__, __LINE__, [&]() -> int {
        if (record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return info_parse(ccb, text, stream, source_kind(mode), record);
    });
}

int EfdCacheControlOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode)
{
    return zub::framed("EfdCacheControlOutputParser", __FILE__, __LINE__,
                       [&]() -> int { return control_parse(ccb, text, stream, source_kind(mode)); });
}

int EfdCacheControlConstructCmd(const T_ZUB_CIL_EFD_REQUEST *request, char *command, int action)
{
    if (command == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    std::vector<Piece> pieces;
    int rc = compose(request, action, &pieces);
    std::memset(command, 0, kCommandSize);
    size_t used = 0;
    for (const Piece &p : pieces) {
        // Whole pieces only, and never past the buffer.
        if (used + p.text.size() > kCommandSize - 1)
            return ZUB_CIL_RC_NO_DATA;
        std::memcpy(command + used, p.text.data(), p.text.size());
        used += p.text.size();
    }
    return rc;
}

int ZUB_CilEfdCacheInfo_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kInfoName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        OpDesc op;
        op.name = kInfoName;
        op.poll = Poll::query;
        op.group = kEfdGroup;
        op.trace_runner_failure = true;
        Line cmd;
        cmd.lit("cache -kirn -info");
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_EFD_CACHE *rec = nullptr;
        const int parsed = info_parse(ccb, run.text, run.stream, run.kind, &rec);
        if (rec != nullptr)
            *record = rec;
        return close_answer(ccb, &run, parsed);
    });
}

int ZUB_CilEfdCacheControl_na(T_ZUB_CCB *ccb, void *request, int action)
{
    return zub::framed(kControlName, __FILE__, __LINE__, [&]() -> int {
        const auto *r = static_cast<const T_ZUB_CIL_EFD_REQUEST *>(request);
        if (r == nullptr && action != 2)
            return ZUB_CIL_RC_NO_DATA;
        std::vector<Piece> pieces;
        const int built = compose(r, action, &pieces);
        // A change command the builder could not finish is never sent: a
        // half-built create would reach the array without its mode or RAID type.
        if (built != 0) {
            op_trace_failure(kControlName, built, kTraceOpError);
            return built;
        }
        Line cmd;
        for (const Piece &p : pieces) {
            if (p.word)
                cmd.word(p.text.c_str());
            else
                cmd.lit(p.text);
        }
        OpDesc op;
        op.name = kControlName;
        op.poll = Poll::change;
        op.trace_runner_failure = true;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        const int parsed = control_parse(ccb, run.text, run.stream, run.kind);
        return close_answer(ccb, &run, parsed);
    });
}

} // extern "C"
