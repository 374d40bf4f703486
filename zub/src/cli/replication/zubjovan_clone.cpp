// zubjovan_clone.cpp - the clone feature's listings ("pictavo -listclonegroup",
// "-listclonefeature" and "-listclone"): their parsers, the selection of
// groups by name or UID, and the CLI variants in the group-cached frame.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_clone_internal.h"

namespace zub {
namespace cil {

namespace {

// Stands for a top-level record that could not be made, and for the missing arguments
// ZUB_CilCloneList_na traces. A failed sub-record gives ZUB_CALLOC_FAILURE instead.
constexpr int kRcNoRecord = -16015;
constexpr int kRcNoFeature = -16131;
// Stored as the sync rate's number when the group listing printed a rate that carries none.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr char kInconsistent[] = "inconsistent data from tamb output";

// The array messages tested after the labels, the feature's own last.
const MsgRow kArrayMessages[] = {
    {"Unable to obtain storage system information", -16000, msg_code},
    {"Unsupported subsystem", -16000, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Pictavo Clone Feature software is not installed or unavailable", kRcNoFeature, msg_code},
};
// The rows that apply to all three listings. The feature listing searches one row more, so a new
// common row has to go before the last one and raise this count.
constexpr size_t kCommonMessages = 3;

// The packed lines of one answer, empty ones included.
struct Reader {
    T_ZUB_CCB *ccb;
    char *cursor;
    FILE *stream;
    int kind;
    // Owned by the reader. next() passes the addresses of line and size, so the buffer can be
    // replaced while reading: pointers into it must not be kept across a call.
    char *line = nullptr;
    int size = kCliLineStart;
    int end = 0;

    Reader(T_ZUB_CCB *c, char *text, FILE *s, int mode)
        : ccb(c), cursor(text), stream(s), kind(mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM)
    {
        // A failed allocation leaves line NULL. The three parsers test this before the first
        // next() and return false.
        line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    }
    // The destructor frees the buffer, which is why copying is deleted: two readers would free the
    // same block.
    ~Reader() { std::free(line); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    int next() { return cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind); }
};

// The whole value has to match one of three spellings; anything else, "Yes" with a trailing blank
// included, counts as no.
uint8_t yes_no(const char *value)
{
    return std::strcmp(value, "YES") == 0 || std::strcmp(value, "Yes") == 0 || std::strcmp(value, "yes") == 0 ? 1 : 0;
}

// A conversion's answer is the result; a failure clears the no-data flag.
void converted(ListRead *st, int rc)
{
    st->result = rc;
    if (rc != 0)
        st->no_data = 0;
}

// n zero-filled records in one block, or NULL.
template <class T> T *zeroed(uint32_t n)
{
    // A count of 0 still asks for one record, so NULL means that the allocation failed and nothing
    // else.
    void *block = nullptr;
    return static_cast<T *>(grow_one(&block, 0, sizeof(T) * (n != 0 ? n : 1)));
}

// A sub-record that could not be made: the parse ends and releases.
void no_memory(ListRead *st)
{
    st->result = ZUB_CALLOC_FAILURE;
    st->stop = true;
}

void append_numbers(T_ZUB_CCB *ccb, ListRead *st, char *value, uint32_t *count, int32_t **array)
{
    // The current count goes in and the new one comes out, so a repeated line adds to the numbers
    // already there instead of replacing them.
    int n = static_cast<int>(*count);
    const int rc = getArrayGeneric(ccb, value, &n, array);
    // What was appended before a failure is kept, so the release finds it.
    *count = n > 0 ? static_cast<uint32_t>(n) : 0;
    converted(st, rc);
}

// The final clearing leaves NULL pointers and a zero count, so releasing the same clone again
// frees nothing.
void release_clone(T_ZUB_CIL_CLONE *c)
{
    std::free(c->policy);
    std::free(c->state);
    std::free(c->clone_luns);
    std::memset(c, 0, sizeof *c);
}

void release_clones(T_ZUB_CIL_CLONE **clones, uint32_t *count)
{
    for (uint32_t i = 0; *clones != nullptr && i < *count; ++i)
        release_clone(&(*clones)[i]);
    std::free(*clones);
    *clones = nullptr;
    *count = 0;
}

// A started clone: its id (19 characters) and empty state and policy.
bool start_clone(T_ZUB_CIL_CLONE *c, const char *id)
{
    // Expects a zero-filled entry, since the two pointers are overwritten without being freed. If
    // one allocation fails, the other stays in the clone and goes when the listing is released.
    copy_bounded(c->clone_id, sizeof c->clone_id, id);
    c->state = zeroed<T_ZUB_CIL_CLONE_STATE>(1);
    c->policy = zeroed<T_ZUB_CIL_CLONE_POLICY>(1);
    return c->state != nullptr && c->policy != nullptr;
}

// The lines of one clone, in both listings; numeric_rate: the group
// listing's form of "SyncRate: ". true when the line was one of them.
bool clone_line(T_ZUB_CCB *ccb, ListRead *st, T_ZUB_CIL_CLONE *c, char *line, bool numeric_rate, bool *fractured)
{
    // Both pointers are used below without a test. That holds because a failed start_clone sets
    // stop, which ends the reading before another line can reach this clone.
    T_ZUB_CIL_CLONE_STATE *s = c->state;
    T_ZUB_CIL_CLONE_POLICY *p = c->policy;
    char *v = nullptr;
    if ((v = label_value(line, "CloneState: ")) != nullptr) {
        s->state = cilStrEnum(ccb, v, cilStrCloneState);
    } else if ((v = label_value(line, "CloneCondition: ")) != nullptr) {
        s->condition = cilStrEnum(ccb, v, cilStrCloneCondition);
    } else if ((v = label_value(line, "AvailableForIO: ")) != nullptr) {
        s->available_for_io = yes_no(v);
    } else if ((v = label_value(line, "CloneMediaFailure: ")) != nullptr) {
        s->media_failure = yes_no(v);
    } else if ((v = label_value(line, "IsDirty: ")) != nullptr) {
        s->dirty = yes_no(v);
    } else if ((v = label_value(line, "PercentSynced: ")) != nullptr) {
        converted(st, cilStrInt(ccb, &v, &s->percent_synced));
    } else if ((v = label_value(line, "RecoveryPolicy: ")) != nullptr) {
        p->recovery_policy = cilStrEnum(ccb, v, cilStrMirrorImageRecovery);
    } else if ((v = label_value(line, "SyncRate: ")) != nullptr) {
        // In the group listing keys 4 and 5 both become 4 and the number is read from the text: a
        // value "7" with key 5 stores rate 4 and number 7. Other keys are kept, with all ones as
        // their number.
        const int32_t key = cilStrEnum(ccb, v, cilStrMirrorImageSyncRate);
        if (!numeric_rate) {
            p->sync_rate = key;
        } else if (key == 4 || key == 5) {
            p->sync_rate = 4;
            unsigned number = 0;
            if (std::sscanf(v, "%u", &number) == 1)
                p->sync_rate_number = number;
        } else {
            p->sync_rate = key;
            p->sync_rate_number = kAllOnes;
        }
    } else if ((v = label_value(line, "CloneLUNs: ")) != nullptr) {
        append_numbers(ccb, st, v, &c->clone_lun_count, &c->clone_luns);
    } else if ((v = label_value(line, "UseProtectedRestore: ")) != nullptr) {
        p->protected_restore = yes_no(v);
    } else if ((v = label_value(line, "IsFractured: ")) != nullptr) {
        // The clone's last expected line: clone_block counts a clone as finished when the caller's
        // flag is set here.
        s->fractured = yes_no(v);
        *fractured = true;
    } else {
        return false;
    }
    return true;
}

// A line no label took: the array messages, the common lines, then the
// unknown-line trace while no result is set (the no-data flag stays).
void other_line(T_ZUB_CCB *ccb, const char *name, ListRead *st, char *line, bool feature)
{
    const int i = op_match(kArrayMessages, feature ? kCommonMessages + 1 : kCommonMessages, line);
    if (i >= 0) {
        st->result = kArrayMessages[i].code;
        st->no_data = 0;
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        return;
    }
    if (parseCommonErrors(ccb, line, &st->status, &st->result, &st->no_data) != 0)
        return;
    if (st->result == 0) {
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line:", name);
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
    }
}

// Runs before the parsers look at the result, so an answer whose flag is still 1 is released like
// a failed one. This is also why a failed conversion clears the flag.
void end_of_parse(ListRead *st)
{
    if (st->no_data == 1)
        st->result = ZUB_CIL_RC_NO_DATA;
}

const char kGroupName[] = "ZUB_CilCloneListGroup_na";
const char kFeatureName[] = "ZUB_CilCloneListFeature_na";
const char kClonesName[] = "ZUB_CilCloneList_na";

// The group listing: the groups, each group's source and clone block.
struct GroupParse {
    T_ZUB_CCB *ccb;
    ListRead *st;
    // Shared with the loop in parse_clone_groups: clone_block reads lines of its own from it, and
    // the loop carries on after the last line the block took.
    Reader *rd;
    T_ZUB_CIL_CLONE_GROUP *list = nullptr;
    int32_t count = 0;
    uint32_t capacity = 0;
    // Kept apart from the group's clone_count, which tells how many entries the clone block really
    // has and so drives the release.
    uint32_t pending = 0; /* the current group's "CloneCount: " */

    // Worked out anew for each line, because grow_record can move the list when a group is added.
    T_ZUB_CIL_CLONE_GROUP *current() { return count > 0 ? &list[count - 1] : nullptr; }

    // The clone block after "Clones:", up to an empty line. A "CloneID: "
    // with no entry left for it ends the block, whether or not the earlier
    // clones finished; the group keeps the clones the block started.
    void clone_block(T_ZUB_CIL_CLONE_GROUP *g)
    {
        // Taken before the loop, as the group's count is overwritten with the started clones at
        // the end.
        const uint32_t entries = g->clone_count;
        uint32_t finished = 0;
        uint32_t started = 0;
        while (st->status == 0 && rd->end == 0 && !st->stop) {
            st->status = rd->next();
            if (st->status != 0)
                break; // the status only: what was read is handed out
            char *line = rd->line;
            if (line[0] == '\0')
                break;
            char *v = nullptr;
            if ((v = label_value(line, "CloneID: ")) != nullptr) {
                // The test on started keeps the index below the allocated entries: with a count of
                // 2, a third "CloneID: " ends the block. With a count of 0 there is no array at
                // all, and the first one ends it.
                if (finished == entries || started == entries) {
                    tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", kInconsistent);
                    break;
                }
                // Counted before start_clone runs, so a clone that was only half made is still
                // within the group's count and gets released.
                T_ZUB_CIL_CLONE *c = &g->clones[started++];
                if (!start_clone(c, v)) {
                    no_memory(st);
                    break;
                }
                continue;
            }
            bool fractured = false;
            // The line belongs to the latest started clone. The test on started comes first, since
            // without a clone the index would be -1.
            if (started > 0 && clone_line(ccb, st, &g->clones[started - 1], line, true, &fractured) && fractured)
                ++finished;
            // Lines before the first clone, and others, are passed over.
        }
        // The entries beyond the started clones are still zero and own nothing, so cutting the
        // count loses no memory: a printed 5 with 3 clones read gives 3.
        g->clone_count = started;
        if (started == 0) {
            // Keeps the pair consistent: a group with a zero count has no array.
            std::free(g->clones);
            g->clones = nullptr;
        }
    }

    void clones_line(T_ZUB_CIL_CLONE_GROUP *g, const char *value)
    {
        // A second "Clones:" line in the same group replaces the first block, so the old clones
        // are released before the pointer is overwritten.
        release_clones(&g->clones, &g->clone_count);
        g->clone_count = 0;
        // Both forms are tested because the value starts right after the colon: "Clones: Not
        // Available" arrives here with its blank.
        if (std::strcmp(value, "Not Available") == 0 || std::strcmp(value, " Not Available") == 0)
            return;
        const uint32_t printed = pending;
        // The count comes from the answer's text and sizes an allocation, so it is held against
        // the cap first. Too large a count ends the parse with the no-data result.
        if (printed > kPrintedCountCap) {
            st->result = ZUB_CIL_RC_NO_DATA;
            st->stop = true;
            return;
        }
        if (printed > 0) {
            g->clones = zeroed<T_ZUB_CIL_CLONE>(printed);
            if (g->clones == nullptr) {
                no_memory(st);
                return;
            }
            g->clone_count = printed;
        }
        // Called for a count of 0 too, so that the block's lines are read here and not taken for
        // lines of the group.
        clone_block(g);
    }

    void line(char *line)
    {
        char *v = nullptr;
        // Tested before the group's own labels, and anywhere in the line, so a line holding
        // "Name:" starts a new group.
        if ((v = std::strstr(line, "Name:")) != nullptr) {
            T_ZUB_CIL_CLONE_GROUP *g = grow_record(&list, static_cast<uint32_t>(count), &capacity);
            if (g == nullptr) {
                st->result = kRcNoRecord;
                st->stop = true;
                return;
            }
            ++count;
            // Without this, a group that prints no "CloneCount: " would size its clone block with
            // the previous group's number.
            pending = 0;
            v += 5;
            // Drops at most one blank: "Name: g1" and "Name:g1" both give "g1".
            if (*v == ' ')
                ++v;
            copy_bounded(g->name, sizeof g->name, v);
            return;
        }
        T_ZUB_CIL_CLONE_GROUP *g = current();
        // Before the first group the labels are not looked at, and the line is tested for array
        // messages straight away.
        if (g != nullptr && group_line(g, line))
            return;
        other_line(ccb, kGroupName, st, line, false);
    }

    bool group_line(T_ZUB_CIL_CLONE_GROUP *g, char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "CloneGroupUid: ")) != nullptr) {
            (void)cilStrUID(ccb, v, g->uid, 16);
        } else if ((v = label_value(line, "InSync: ")) != nullptr) {
            // This line creates the source record, replacing an earlier one. The source labels
            // below need it: ahead of an "InSync: " line they go unrecognized and fall through to
            // other_line.
            std::free(g->source);
            g->source = zeroed<T_ZUB_CIL_CLONE_SOURCE>(1);
            if (g->source == nullptr)
                no_memory(st);
            else
                g->source->in_sync = yes_no(v);
        } else if ((v = label_value(line, "Description: ")) != nullptr) {
            copy_bounded(g->description, sizeof g->description, v);
        } else if ((v = label_value(line, "QuiesceThreshold: ")) != nullptr) {
            converted(st, cilStrInt(ccb, &v, &g->quiesce_threshold));
        } else if (g->source != nullptr && (v = label_value(line, "SourceMediaFailure: ")) != nullptr) {
            g->source->media_failure = yes_no(v);
        } else if (g->source != nullptr && (v = label_value(line, "IsControllingSP: ")) != nullptr) {
            g->source->controlling_sp = yes_no(v);
        } else if (g->source != nullptr && (v = label_value(line, "SourceLUNSize: ")) != nullptr) {
            converted(st, cilStrLL(ccb, &v, &g->source->lun_size));
        } else if ((v = label_value(line, "CloneCount: ")) != nullptr) {
            // The printed count only sizes the clone block: the group's
            // count is the clones its block started.
            converted(st, cilStrInt(ccb, &v, &pending));
        } else if ((v = label_value(line, "Sources: ")) != nullptr) {
            append_numbers(ccb, st, v, &g->source_lun_count, &g->source_luns);
        } else if ((v = std::strstr(line, "Clones:")) != nullptr) {
            // Skips the 7 characters of the label and leaves a following blank in the value, which
            // clones_line allows for.
            clones_line(g, v + 7);
        } else {
            return false;
        }
        return true;
    }
};

bool copy_block(void **to, const void *from, size_t size)
{
    *to = nullptr;
    // Nothing to copy is a success with a NULL copy, so a group without a source or clones does
    // not look like a failed allocation.
    if (from == nullptr || size == 0)
        return true;
    void *block = nullptr;
    if (grow_one(&block, 0, size) == nullptr)
        return false;
    std::memcpy(block, from, size);
    *to = block;
    return true;
}

template <class T> bool copy_array(T **to, const T *from, uint32_t n)
{
    // The copy passes through a void pointer because a T ** cannot be handed over as a void **.
    void *block = nullptr;
    const bool ok = copy_block(&block, from, sizeof(T) * n);
    *to = static_cast<T *>(block);
    return ok;
}

// Separately owned copies of what record g owns (g is a shallow copy of
// the original); on failure g owns what was copied so far.
bool deep_copy(T_ZUB_CIL_CLONE_GROUP *g)
{
    // Keeps the original's pointers while those in g are cleared. The clearing must come before
    // the first allocation: after an early return g would otherwise still point at the original's
    // parts, and they would be freed twice.
    const T_ZUB_CIL_CLONE_GROUP from = *g;
    g->source = nullptr;
    g->source_luns = nullptr;
    g->clones = nullptr;
    const uint32_t clones = g->clone_count;
    const uint32_t luns = g->source_lun_count;
    g->clone_count = 0;
    g->source_lun_count = 0;
    if (!copy_array(&g->source, from.source, 1))
        return false;
    if (!copy_array(&g->source_luns, from.source_luns, luns))
        return false;
    // The count is set only once its array exists, so a partly copied group never claims numbers
    // it does not hold.
    g->source_lun_count = from.source_luns != nullptr ? luns : 0;
    if (from.clones == nullptr || clones == 0)
        return true;
    g->clones = zeroed<T_ZUB_CIL_CLONE>(clones);
    if (g->clones == nullptr)
        return false;
    // Set before the loop: the new entries are zero, so a release after a failure halfway through
    // frees the copied clones and finds NULL in the rest.
    g->clone_count = clones;
    for (uint32_t i = 0; i < clones; ++i) {
        const T_ZUB_CIL_CLONE &a = from.clones[i];
        T_ZUB_CIL_CLONE &b = g->clones[i];
        std::memcpy(b.clone_id, a.clone_id, sizeof b.clone_id);
        if (!copy_array(&b.policy, a.policy, 1) || !copy_array(&b.state, a.state, 1) ||
            !copy_array(&b.clone_luns, a.clone_luns, a.clone_lun_count))
            return false;
        b.clone_lun_count = a.clone_luns != nullptr ? a.clone_lun_count : 0;
    }
    return true;
}

// The operation's run and its end: the answer read by parse, the close's
// signal check while the result is 0, and -16350 without a line buffer.
template <class Parse> int run_listing(T_ZUB_CCB *ccb, const char *name, const Line &cmd, ListRead *st, Parse parse,
                                       bool *ran)
{
    // Returns non-zero when the run did not start or no line buffer was had. Errors found in the
    // answer go into st->result with a return of 0, so callers have to test both.
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kCloneGroup;
    op.trace_runner_failure = true;
    RunOut out;
    *ran = false;
    const int started = op_execute(ccb, op, cmd, &out);
    // Nothing was started, so there is nothing to parse or close; *ran stays false to tell the
    // caller so.
    if (started != 0)
        return started;
    *ran = true;
    char *text = out.kind == ZUB_CIL_SOURCE_TEXT ? out.text : nullptr;
    const bool read = parse(text, out.stream, out.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
    // Closed before the read flag is tested, so the run is released even when the parser had no
    // line buffer.
    const int closed = close_after_parse(ccb, &out, st->status);
    if (!read)
        return kRcListLineBuffer;
    // A signal is reported only when the answer gave no error of its own; the parser's code says
    // more.
    if (closed != 0 && st->result == 0)
        st->result = closed;
    return 0;
}

} // namespace

// False means that no line buffer could be had. Any other failure returns true with st->result
// set, no groups handed out, and whatever was read already released.
bool parse_clone_groups(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                        T_ZUB_CIL_CLONE_GROUP **groups, int32_t *count)
{
    *groups = nullptr;
    *count = 0;
    Reader rd(ccb, text, stream, mode);
    if (rd.line == nullptr)
        return false;
    GroupParse p{ccb, st, &rd};
    while (st->status == 0 && rd.end == 0 && !st->stop) {
        st->status = rd.next();
        if (st->status != 0) {
            // A read failure in this loop fails the whole listing. One inside a clone block sets
            // the status alone, and the groups read so far are still handed out.
            st->result = st->status;
            break;
        }
        if (rd.line[0] != '\0')
            p.line(rd.line);
    }
    end_of_parse(st);
    if (st->result != 0) {
        (void)ZUB_CilFreeCloneGroupList(ccb, p.list, p.count);
        return true;
    }
    *groups = p.list;
    *count = p.count;
    return true;
}

bool parse_clone_feature(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                         T_ZUB_CIL_CLONE_FEATURE **feature)
{
    *feature = nullptr;
    Reader rd(ccb, text, stream, mode);
    if (rd.line == nullptr)
        return false;
    struct Field {
        const char *label;
        // Members are named by pointer so that one loop serves all labels. A row fills in a number
        // or a flag; the row with neither is the list of available LUNs.
        uint32_t T_ZUB_CIL_CLONE_FEATURE::*number;
        uint8_t T_ZUB_CIL_CLONE_FEATURE::*flag;
    };
    using F = T_ZUB_CIL_CLONE_FEATURE;
    static const Field kFields[] = {
        {"MaxCloneGroupsUsingCPL: ", &F::max_groups_using_cpl, nullptr},
        {"MaxClonesPerGroup: ", &F::max_clones_per_group, nullptr},
        {"MaxLUNsPerSource: ", &F::max_luns_per_source, nullptr},
        {"MaxCloneMemory: ", &F::max_clone_memory, nullptr},
        {"MaxClones: ", &F::max_clones, nullptr},
        {"Cpl: ", nullptr, &F::cpl_present},
        {"CplSPA: ", &F::cpl_spa, nullptr},
        {"CplSPB: ", &F::cpl_spb, nullptr},
        {"MinCplSize: ", &F::min_cpl_size, nullptr},
        {"DriverVersion: ", &F::driver_version, nullptr},
        {"AvailableLUNs: ", nullptr, nullptr},
        {"AllowProtectedRestore: ", nullptr, &F::allow_protected_restore},
    };
    F *f = nullptr;
    auto on_line = [&](char *line) {
        char *v = nullptr;
        if ((v = label_value(line, "CanCreate: ")) != nullptr) {
            (void)ZUB_CilFreeCloneFeatureList(ccb, f); // a second record line starts afresh
            // Zero-filled, so a limit whose line never comes reads as 0 and the LUN array starts
            // out empty.
            f = zeroed<F>(1);
            if (f == nullptr) {
                st->result = kRcNoRecord;
                st->stop = true;
                return;
            }
            f->can_create = yes_no(v);
            return;
        }
        // The table is searched only once a "CanCreate: " line has made the record; earlier lines
        // go to the array messages.
        if (f != nullptr)
            for (const Field &x : kFields) {
                if ((v = label_value(line, x.label)) == nullptr)
                    continue;
                if (x.number != nullptr)
                    converted(st, cilStrInt(ccb, &v, &(f->*x.number)));
                else if (x.flag != nullptr)
                    f->*x.flag = yes_no(v);
                else
                    append_numbers(ccb, st, v, &f->available_lun_count, &f->available_luns);
                return;
            }
        other_line(ccb, kFeatureName, st, line, true);
    };
    while (st->status == 0 && rd.end == 0 && !st->stop) {
        st->status = rd.next();
        if (st->status != 0) {
            st->result = st->status;
            break;
        }
        if (rd.line[0] != '\0')
            on_line(rd.line);
    }
    end_of_parse(st);
    if (st->result != 0) {
        (void)ZUB_CilFreeCloneFeatureList(ccb, f);
        return true;
    }
    *feature = f;
    return true;
}

// Hands out at most one group, so *count ends as 0 or 1. The return value has the same meaning as
// in parse_clone_groups.
bool parse_clones(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st,
                  T_ZUB_CIL_CLONE_GROUP_CLONES **record, uint32_t *count)
{
    *record = nullptr;
    *count = 0;
    Reader rd(ccb, text, stream, mode);
    if (rd.line == nullptr)
        return false;
    T_ZUB_CIL_CLONE_GROUP_CLONES *g = nullptr;
    uint32_t capacity = 0;
    auto on_line = [&](char *line) {
        char *v = nullptr;
        if ((v = label_value(line, "Name: ")) != nullptr) {
            // One group record: a second name starts it afresh.
            (void)ZUB_CilFreeCloneList(ccb, g, 1);
            // The new record has no clone array yet. The old capacity would tell grow_record of
            // room that went with the released record.
            capacity = 0;
            g = zeroed<T_ZUB_CIL_CLONE_GROUP_CLONES>(1);
            if (g == nullptr) {
                st->result = kRcNoRecord;
                st->stop = true;
                return;
            }
            copy_bounded(g->name, sizeof g->name, v);
            return;
        }
        if (g != nullptr) {
            if ((v = label_value(line, "CloneGroupUid: ")) != nullptr) {
                (void)cilStrUID(ccb, v, g->uid, 16);
                return;
            }
            if ((v = label_value(line, "CloneID: ")) != nullptr) {
                T_ZUB_CIL_CLONE *c = grow_record(&g->clones, g->clone_count, &capacity);
                if (c == nullptr) {
                    st->result = kRcNoRecord;
                    st->stop = true;
                    return;
                }
                // Raised before start_clone, so that a clone with a missing state or policy is
                // covered by the release.
                ++g->clone_count;
                if (!start_clone(c, v))
                    no_memory(st);
                return;
            }
            // clone_line needs somewhere to report it; this listing has no printed count to check
            // against and ignores it.
            bool fractured = false;
            if (g->clone_count > 0 && clone_line(ccb, st, &g->clones[g->clone_count - 1], line, false, &fractured))
                return;
        }
        other_line(ccb, kClonesName, st, line, false);
    };
    while (st->status == 0 && rd.end == 0 && !st->stop) {
        st->status = rd.next();
        // What was read before the failure is still handed out, and the caller sees the status as
        // the return value.
        if (st->status != 0)
            break; // the status only
        if (rd.line[0] != '\0')
            on_line(rd.line);
    }
    end_of_parse(st);
    // g may still be NULL here, when the answer named no group.
    if (st->result != 0) {
        (void)ZUB_CilFreeCloneList(ccb, g, 1);
        return true;
    }
    *record = g;
    *count = g != nullptr ? 1 : 0;
    return true;
}

// Takes over parsed and releases it on success and failure alike. Record j of the result answers
// selector j, and one without a match stays zero-filled. selector_count has to be positive.
int select_clone_groups(T_ZUB_CIL_CLONE_GROUP *parsed, int32_t parsed_count,
                        const T_ZUB_CIL_CLONE_GROUP_SELECTOR *selectors, int32_t selector_count,
                        T_ZUB_CIL_CLONE_GROUP **out)
{
    *out = nullptr;
    const uint32_t n = parsed_count > 0 ? static_cast<uint32_t>(parsed_count) : 0;
    const uint32_t m = static_cast<uint32_t>(selector_count);
    T_ZUB_CIL_CLONE_GROUP *picked = zeroed<T_ZUB_CIL_CLONE_GROUP>(m);
    // For each parsed group, the record that took its parts over (or -1).
    int32_t *owner = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (n != 0 ? n : 1)));
    bool ok = picked != nullptr && owner != nullptr;
    for (uint32_t i = 0; ok && i < n; ++i)
        owner[i] = -1;
    for (uint32_t j = 0; ok && j < m; ++j) {
        const T_ZUB_CIL_CLONE_GROUP_SELECTOR &s = selectors[j];
        // An unknown kind of selector is no error; its record stays zero.
        if (s.by_uid != 0 && s.by_uid != 1)
            continue;
        for (uint32_t i = 0; i < n; ++i) {
            // The name comparison is bounded by the field's size, as a name may fill the field
            // without a terminator. The first matching group wins.
            const bool match = s.by_uid == 1 ? std::memcmp(parsed[i].uid, s.uid, sizeof s.uid) == 0
                                             : std::strncmp(parsed[i].name, s.name, sizeof s.name) == 0;
            if (!match)
                continue;
            // The first selector to match a group takes its pointers over with a plain copy; later
            // ones get copies of their own. With selectors A, B, A and A parsed at 0, record 0
            // takes the parts and record 2 is deep-copied from record 0.
            if (owner[i] < 0) {
                picked[j] = parsed[i];
                owner[i] = static_cast<int32_t>(j);
            } else {
                picked[j] = picked[owner[i]];
                // A failure ends both loops: the break leaves the inner one and ok stops the outer
                // one.
                ok = deep_copy(&picked[j]);
            }
            break;
        }
    }
    // The parts taken over belong to the picked records now.
    for (uint32_t i = 0; owner != nullptr && i < n; ++i)
        if (owner[i] >= 0) {
            // Cleared before parsed is released, since the parts would otherwise be freed under
            // the picked records. This runs after a failed copy too, because the picked records
            // are then released on their own.
            parsed[i].source = nullptr;
            parsed[i].clones = nullptr;
            parsed[i].clone_count = 0;
            parsed[i].source_luns = nullptr;
            parsed[i].source_lun_count = 0;
        }
    std::free(owner);
    (void)ZUB_CilFreeCloneGroupList(nullptr, parsed, parsed_count);
    if (!ok) {
        // Records after the failing one are still zero.
        (void)ZUB_CilFreeCloneGroupList(nullptr, picked, picked != nullptr ? selector_count : 0);
        return ZUB_CALLOC_FAILURE;
    }
    *out = picked;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilCloneListGroup_na(T_ZUB_CCB *ccb, const struct T_ZUB_CIL_CLONE_GROUP_SELECTOR *selectors,
                             int32_t selector_count, int32_t, void **records, int32_t *count)
{
    return zub::framed(kGroupName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit("pictavo -listclonegroup ");
        // A single selector narrows the command itself. Several selectors fetch the full listing
        // and are applied to the answer afterwards; a single one goes through select_clone_groups
        // as well.
        if (selectors != nullptr && selector_count == 1 && selectors->by_uid == 1) {
            char uid[64] = "";
            (void)cilUIDStr(ccb, selectors->uid, uid);
            cmd.lit("-CloneGroupUid ").lit(uid);
        } else if (selectors != nullptr && selector_count == 1 && selectors->by_uid == 0) {
            // One byte longer than the field and zero-filled, so a name that takes up the whole
            // field is still terminated.
            char name[sizeof selectors->name + 1] = "";
            std::memcpy(name, selectors->name, sizeof selectors->name);
            cmd.lit("-Name ").word(name);
        } else {
            cmd.lit(" ");
        }
        ListRead st;
        T_ZUB_CIL_CLONE_GROUP *list = nullptr;
        int32_t n = 0;
        bool ran = false;
        const int rc = run_listing(ccb, kGroupName, cmd, &st, [&](char *text, FILE *stream, int mode) {
            return parse_clone_groups(ccb, text, stream, mode, &st, &list, &n);
        }, &ran);
        if (rc != 0 || st.result != 0) {
            (void)ZUB_CilFreeCloneGroupList(ccb, list, n);
            return rc != 0 ? rc : st.result;
        }
        // Without selectors the parsed list goes out as it is, and the count is the number of
        // groups in the answer.
        if (selectors == nullptr || selector_count <= 0) {
            *records = list;
            *count = n;
            return st.status;
        }
        T_ZUB_CIL_CLONE_GROUP *picked = nullptr;
        const int sel = select_clone_groups(list, n, selectors, selector_count, &picked);
        // list needs no release here: select_clone_groups has already freed it.
        if (sel != 0)
            return sel;
        *records = picked;
        *count = selector_count;
        // Can be non-zero with the records set, when reading broke off inside a clone block; the
        // caller owns them in that case too. The count includes zero-filled records of selectors
        // without a match.
        return st.status;
    });
}

int ZUB_CilCloneListFeature_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kFeatureName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        Line cmd;
        cmd.lit("pictavo -listclonefeature");
        ListRead st;
        T_ZUB_CIL_CLONE_FEATURE *f = nullptr;
        bool ran = false;
        const int rc = run_listing(ccb, kFeatureName, cmd, &st, [&](char *text, FILE *stream, int mode) {
            return parse_clone_feature(ccb, text, stream, mode, &st, &f);
        }, &ran);
        // Two sources of failure: rc when the command did not run or could not be read, st.result
        // for what the answer said. rc is returned first.
        if (rc != 0 || st.result != 0) {
            (void)ZUB_CilFreeCloneFeatureList(ccb, f);
            return rc != 0 ? rc : st.result;
        }
        *record = f;
        return st.status;
    });
}

int ZUB_CilCloneList_na(T_ZUB_CCB *ccb, const struct T_ZUB_CIL_CLONE_ID *identifier, void **records,
                        uint32_t *count)
{
    return zub::framed(kClonesName, __FILE__, __LINE__, [&]() -> int {
        // Set before the argument checks, so a caller that passed a count finds 0 after any
        // failure.
        if (count != nullptr)
            *count = 0;
        if (identifier == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL identifier argument",
                   kClonesName, kRcNoRecord);
            return kRcNoRecord;
        }
        if (records == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__,
                   "%s() failed with status %d due to NULL clones_by_group argument", kClonesName, kRcNoRecord);
            return kRcNoRecord;
        }
        *records = nullptr;
        if (ccb == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        char uid[64] = "";
        (void)cilUIDStr(ccb, identifier->group_uid, uid);
        Line cmd;
        cmd.lit("pictavo -listclone -clonegroupuid ").lit(uid);
        // A NULL and an empty clone id mean the same: the switch is left out and the command names
        // the group alone.
        if (identifier->clone_id != nullptr && identifier->clone_id[0] != '\0')
            cmd.lit(" -cloneid ").word(identifier->clone_id);
        ListRead st;
        T_ZUB_CIL_CLONE_GROUP_CLONES *g = nullptr;
        uint32_t n = 0;
        bool ran = false;
        const int rc = run_listing(ccb, kClonesName, cmd, &st, [&](char *text, FILE *stream, int mode) {
            return parse_clones(ccb, text, stream, mode, &st, &g, &n);
        }, &ran);
        if (rc != 0 || st.result != 0) {
            // Traced here only if the command started. The trace gets the status, while the caller
            // gets rc or the parser's result.
            if (ran)
                op_trace_failure(kClonesName, st.status, kTraceOpError);
            (void)ZUB_CilFreeCloneList(ccb, g, static_cast<int>(n));
            return rc != 0 ? rc : st.result;
        }
        *records = g;
        *count = n;
        return st.status;
    });
}

} // extern "C"
