// zubjovan_admin_sw.cpp - the array's installed software packages
// ("ndu -list") and the state of its last non-disruptive upgrade operation
// ("ndu -status").

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_admin_read_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcBadSwitch = -16070;
constexpr int kRcNoUpgrade = -16095;
/* Up to this revision the array's package list is read by the classic CLI. */
constexpr uint32_t kLastClassicOnlyList = 0x616FFu;

// The interface word of one call: put back on every return.
class InterfaceWord {
public:
    // The word is saved even when set is false, so a change made to it by the commands in between
    // is undone as well.
    InterfaceWord(T_ZUB_CCB *ccb, bool set, uint32_t word) : ccb_(ccb), saved_(ccb->interface_mask)
    {
        if (set)
            ccb_->interface_mask = word;
    }
    // Copying is ruled out because the destructor of a second guard would write the saved word
    // once more, over whatever the block holds by then.
    InterfaceWord(const InterfaceWord &) = delete;
    InterfaceWord &operator=(const InterfaceWord &) = delete;
    ~InterfaceWord() { ccb_->interface_mask = saved_; }

private:
    T_ZUB_CCB *ccb_;
    uint32_t saved_;
};

/* ---- package list ---- */

struct Packages {
    T_ZUB_CCB *ccb;
    // One block that grows by one record per name line. The count rises only after the growth
    // succeeded, so recs[0] to recs[count - 1] exist whenever count is above zero.
    T_ZUB_CIL_SOFTWARE *recs = nullptr;
    int count = 0;
};

/* A state label: upper-cased in place, then its key. */
struct StateLabel {
    const char *label;
    // Byte offset of the field the key goes to. The field must have the size of an int32_t,
    // because package_line copies that many bytes there.
    size_t offset;
};

const StateLabel kStateLabels[] = {
    {"Commit Required: ", offsetof(T_ZUB_CIL_SOFTWARE, commit_required)},
    {"Revert Possible: ", offsetof(T_ZUB_CIL_SOFTWARE, revert_possible)},
    {"Active State: ", offsetof(T_ZUB_CIL_SOFTWARE, active_state)},
    {"Is installation completed: ", offsetof(T_ZUB_CIL_SOFTWARE, install_completed)},
    {"Is this System Software: ", offsetof(T_ZUB_CIL_SOFTWARE, system_software)},
};

// The answer is flat: a name line opens a record, and the lines after it fill that record until
// the next name. True means the line is taken, false leaves it to the rest of the descriptor.
bool package_line(void *context, char *line, LineState *st)
{
    auto *p = static_cast<Packages *>(context);
    char *v = nullptr;
    if ((v = after_label(line, "Name of the software package: ")) != nullptr) {
        // Growing may move the block, which is why cur below is worked out again for every line
        // and not kept between lines.
        if (cilRealloc(reinterpret_cast<void **>(&p->recs), p->count, p->count + 1, sizeof(T_ZUB_CIL_SOFTWARE)) !=
            0) {
            // The packages read so far stay in p->recs; ListSoftwareOutputParser frees them once
            // op_read reports the failure.
            st->status = ZUB_CALLOC_FAILURE;
            st->unexplained = 0;
            return true;
        }
        ++p->count;
        copy_bounded(p->recs[p->count - 1].name, sizeof p->recs[0].name, v);
        return true;
    }
    // Labels before the first name have no package to fill.
    T_ZUB_CIL_SOFTWARE *cur = p->count > 0 ? &p->recs[p->count - 1] : nullptr;
    if ((v = after_label(line, "Revision of the software package: ")) != nullptr) {
        if (cur != nullptr)
            copy_bounded(cur->revision, sizeof cur->revision, v);
        return true;
    }
    for (const StateLabel &l : kStateLabels) {
        if ((v = after_label(line, l.label)) == nullptr)
            continue;
        if (cur == nullptr)
            return true;
        (void)cilUpCase(p->ccb, v);
        // The lookup sees upper-cased text, so "Yes" and "YES" end in the same key.
        const int32_t key = cilStrEnum(p->ccb, v, cilStrSoftwareState);
        // The field is known here only by its offset, so the key is copied in as bytes. A further
        // state needs just a table row, provided its field is an int32_t.
        std::memcpy(reinterpret_cast<unsigned char *>(cur) + l.offset, &key, sizeof key);
        // The warning can name the package because cur was opened by its name line. Key 1 in any
        // of the other state fields is stored without a trace.
        if (l.offset == offsetof(T_ZUB_CIL_SOFTWARE, commit_required) && key == 1)
            tracef(kTraceCommitWarning, __FILE__, __LINE__,
                   "WARNING: Software Package %s requires Commit. Please check.", cur->name);
        return true;
    }
    // Both labels are recognised only to keep their lines from being traced as unknown; the values
    // are dropped.
    return after_label(line, "Dependent packages: ") != nullptr || after_label(line, "Required packages: ") != nullptr;
}

// Used twice per call: the public function runs the command with it, and the parser builds its own
// and adds hook_context. The hook needs that context, so reading with the bare descriptor would
// give it no Packages to fill.
OpDesc list_desc(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = 0;
    op.hook = package_line;
    op.read_error_result = true;
    op.unknown = Unknown::trace;
    return op;
}

/* ---- upgrade status ---- */

const MsgRow kStatusRows[] = {
    {"Too few parameters", kRcBadSwitch, msg_code},
    {"Inaccessible command", kRcBadSwitch, msg_code},
    {"Generic error", ZUB_CIL_RC_NO_DATA, msg_code},
    {"Too many parameters", kRcBadSwitch, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"This version of Core Software does not support Non-Disruptive Upgrade", kRcNoUpgrade, msg_code},
};

struct Status {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SOFTWARE_STATUS *rec = nullptr;
};

/* The text at a fixed offset from the label's first character: only inside
 * the line; a line that ends before it gives the empty text. */
const char *label_column(char *line, const char *label, size_t offset, bool *found)
{
    // The label may stand anywhere in the line, and offset counts from its first letter. "Is
    // Completed:" has 13 characters, so offset 14 skips one separator and "Is Completed: YES"
    // gives "YES".
    char *at = cilFindSubstring(line, label);
    *found = at != nullptr;
    if (at == nullptr)
        return nullptr;
    // A label with nothing behind it still counts as found, so callers test found and can hand v
    // to strcmp or a lookup without a null check.
    const char *v = at_column(at, offset);
    return v != nullptr ? v : "";
}

// The "Is Completed:" line has to come first, since it creates the record that the other two
// labels fill. Status and operation lines ahead of it are taken and dropped.
bool status_line(void *context, char *line, LineState *st)
{
    auto *s = static_cast<Status *>(context);
    bool found = false;
    const char *v = label_column(line, "Is Completed:", 14, &found);
    if (found) {
        // Zeroed memory keeps status and operation at 0 until their lines arrive. The previous
        // record is given up only after this succeeds; on failure s->rec still owns it and the
        // parser releases it.
        auto *rec = static_cast<T_ZUB_CIL_SOFTWARE_STATUS *>(std::calloc(1, sizeof(T_ZUB_CIL_SOFTWARE_STATUS)));
        if (rec == nullptr) {
            st->result = ZUB_CIL_RC_NULL_ARG;
            st->unexplained = 0;
            return true;
        }
        // Each completion line starts the record the caller gets: the one
        // it replaces is released.
        (void)ZUB_CilSoftwareFreeStatus(s->rec);
        s->rec = rec;
        // Only the exact spellings "YES" and "yes" give 1; "Yes", an empty value or a value with
        // extra blanks gives 0.
        rec->completed = std::strcmp(v, "YES") == 0 || std::strcmp(v, "yes") == 0 ? 1 : 0;
        return true;
    }
    v = label_column(line, "Status:", 8, &found);
    if (found) {
        if (s->rec != nullptr)
            s->rec->status = cilEnumValueFromString(s->ccb, v, cilStrSoftwareStatus);
        return true;
    }
    v = label_column(line, "Operation:", 11, &found);
    if (found) {
        if (s->rec != nullptr)
            s->rec->operation = cilStrEnum(s->ccb, v, cilStrSoftwareOperation);
        return true;
    }
    return false;
}

OpDesc status_desc(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::none;
    op.rows = kStatusRows;
    op.row_count = sizeof kStatusRows / sizeof kStatusRows[0];
    op.hook = status_line;
    op.hook_first = true;
    op.unknown = Unknown::trace;
    return op;
}

} // namespace

int ListSoftwareOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_SOFTWARE **records,
                             int32_t *count)
{
    *records = nullptr;
    *count = 0;
    OpDesc op = list_desc("ZUB_CilListSoftware_na");
    Packages p{ccb};
    // The descriptor holds a pointer to this local, so op must not be used after the function
    // returns.
    op.hook_context = &p;
    RunOut run;
    run.text = text;
    run.stream = stream;
    run.kind = mode;
    const int rc = op_read(ccb, op, &run);
    if (rc != 0) {
        // Name and revision are arrays inside the record, so a single free releases everything,
        // and the caller keeps the null and 0 set above.
        std::free(p.recs);
        return rc;
    }
    *records = p.recs;
    *count = p.count;
    return 0;
}

int SoftwareStatusOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                               T_ZUB_CIL_SOFTWARE_STATUS **record)
{
    *record = nullptr;
    OpDesc op = status_desc("ZUB_CilSoftwareStatus_na");
    Status s{ccb};
    op.hook_context = &s;
    RunOut run;
    run.text = text;
    run.stream = stream;
    run.kind = mode;
    const int rc = op_read(ccb, op, &run);
    if (rc != 0) {
        (void)ZUB_CilSoftwareFreeStatus(s.rec);
        return rc;
    }
    *record = s.rec;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilListSoftware_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilListSoftware_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        // Revision 0x616FF still switches to the classic word, while 0x61700 keeps the caller's.
        // The guard lives to the end of the lambda and so covers both the run and the reading of
        // its answer.
        InterfaceWord word(ccb, ccb->array_revision <= kLastClassicOnlyList, ZUB_CIL_MASK_CLASSIC);
        Line cmd;
        cmd.lit("ndu -list");
        RunOut run;
        int rc = op_execute(ccb, list_desc(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SOFTWARE *recs = nullptr;
        // The parser takes over the text or stream, so no path here releases it. It writes the
        // count itself, and only a success puts the array into *records.
        rc = ListSoftwareOutputParser(ccb, run.text, run.stream, run.kind, &recs, count);
        if (rc == 0)
            *records = recs;
        return rc;
    });
}

int ZUB_CilSoftwareStatus_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilSoftwareStatus_na";
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // The gate comes before *record is cleared, so a refused version leaves the caller's
        // pointer as it came.
        if (int rc = op_version_gate(ccb, name))
            return rc;
        *record = nullptr;
        Line cmd;
        cmd.lit("ndu -status");
        RunOut run;
        int rc = op_execute(ccb, status_desc(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SOFTWARE_STATUS *rec = nullptr;
        rc = SoftwareStatusOutputParser(ccb, run.text, run.stream, run.kind, &rec);
        if (rc == 0)
            *record = rec;
        return rc;
    });
}

} // extern "C"
