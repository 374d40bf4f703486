// zubjovan_rg.cpp - the RAID-group changes: creation ("createrg"), the
// settings changes ("chgrg", "copytohotspare", "copytodisk"), destruction
// ("removerg") and the hot-spare policy setting ("hotsparepolicy -set").
// Creation and destruction run their CLI under the device-load mutex.

#include <cstdlib>
#include <cstring>
#include <string>

#include "qem/qem_str.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_devinfo_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

// The text of the first row with key (the tables end with their name row).
const char *row_text(const T_ZUB_ENUM_TEXT *table, uint32_t key)
{
    // Rows with the right key but no text are passed over and the search goes on. NULL means that
    // no row has a text for the key. The table must have its end row, since nothing else stops the
    // loop.
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (static_cast<uint32_t>(row->key) == key && row->text != nullptr)
            return row->text;
    return nullptr;
}

// The value by which a caller says that a setting was not given. keyed() then leaves out the
// switch.
constexpr uint32_t kNotGiven = 0x7FFFFFFFu;
// Revisions hold the major number in the third byte and the minor in the second, so they compare
// as plain integers: 0x18 is 24, 0x1D is 29 and 0x21 is 33.
constexpr uint32_t kRev6_24 = 0x061800u;
constexpr uint32_t kRev6_29 = 0x061D00u;
constexpr uint32_t kRev7_33 = 0x072100u;
constexpr int kRcBadParam = -16070;
constexpr int kRcQuoteTooLong = -17150;
constexpr int kQemNoRoom = 700003904;
constexpr size_t kQuoteRoom = 512;

// The four tables include the same .def file, each with its own row macro defined just before. The
// macro brings its own trailing comma, so rows are listed there without separators.
const MsgRow kCreateRows[] = {
#define RG_CREATE_MSG(text, code) {text, code, msg_code},
#include "zubjovan_rg.def"
};
const MsgRow kChangeRows[] = {
#define RG_CHANGE_MSG(text, code) {text, code, msg_code},
#include "zubjovan_rg.def"
};
const MsgRow kDestroyRows[] = {
#define RG_DESTROY_MSG(text, code) {text, code, msg_code},
#include "zubjovan_rg.def"
};
const MsgRow kPolicySetRows[] = {
#define RG_POLICY_SET_MSG(text, code) {text, code, msg_code},
#include "zubjovan_rg.def"
};

// N comes from the array type, so the count cannot drift from the table. The descriptor keeps just
// a pointer, so rows must outlive the operation, as these namespace tables do.
template <size_t N>
void use_rows(OpDesc *op, const MsgRow (&rows)[N])
{
    op->rows = rows;
    op->row_count = N;
}

// A disk text goes to the CLI as one word; it must still pass the quoting
// rule of the double-quoted form (512 bytes), or nothing runs.
int disk_word(const char *what, const char *disk, Line *cmd)
{
    char quoted[kQuoteRoom];
    // The quoted copy is a test and is thrown away; cmd gets the plain disk text through word().
    // On a failure cmd is left as it was. A text too long for the room gives -17150, any other
    // quoting failure the no-data code.
    const int q = qemStrEscape_c(quoted, sizeof quoted, disk, 0);
    if (q != 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "Failed to quote argument %s %s - qemStrEscape_c failed with %d",
               what, disk, q);
        return q == kQemNoRoom ? kRcQuoteTooLong : ZUB_CIL_RC_NO_DATA;
    }
    cmd->word(disk);
    return 0;
}

// strnlen bounds the read to the field, so a fixed-size field that is filled to the last byte
// without a terminator is still read correctly.
std::string text_of(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// " <switch> <text>" when the key is given and has a text; a key without
// one leaves the switch out.
void keyed(Line *cmd, const char *flag, const T_ZUB_ENUM_TEXT *table, uint32_t key)
{
    if (key == kNotGiven)
        return;
    if (const char *t = row_text(table, key))
        cmd->lit(" ").lit(flag).lit(" ").lit(t);
}

// Arrays below 6.29 get no switch and no error; the setting is silently dropped. From 6.29 on, 1
// means on, 2 means off, and other values, kNotGiven among them, add nothing.
void power(Line *cmd, uint32_t revision, uint32_t setting)
{
    if (revision < kRev6_29)
        return;
    if (setting == 1)
        cmd->lit(" -powersavings on");
    else if (setting == 2)
        cmd->lit(" -powersavings off");
}

// A line hook for creation: true means the line was used. Clearing unexplained marks the text as
// accounted for, with the result set here. context is the operation's name for the trace, passed
// in by ZUB_CilRgCreate_na.
bool create_line(void *context, char *line, LineState *st)
{
    if (!op_found(line, "the -raidtype switch must be specified"))
        return false;
    st->result = ZUB_CIL_RC_BAD_VALUE;
    st->unexplained = 0;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d with error message %s",
           static_cast<const char *>(context), st->result, line);
    return true;
}

// The hook counterpart for the policy setting. It needs no name for its trace, so its caller
// leaves the context unset.
bool policy_set_line(void *, char *line, LineState *st)
{
    if (!op_found(line, "Can not find a hot spare policy with ID"))
        return false;
    st->result = kRcBadParam;
    st->unexplained = 0;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    return true;
}

// The change command by operation: 0, or the code of a refusal (traced).
int build_change(T_ZUB_CCB *ccb, uint32_t group, const T_ZUB_CIL_RG_CHANGE *r, Line *cmd)
{
    static const char name[] = "ZUB_CilRgChange_na";
    const uint32_t rev = ccb->array_revision;
    // Every operation starts from this prefix and most append switches to it. The two disk copies
    // are commands of their own and wipe it before putting in their text.
    cmd->litf("chgrg %u", group);
    switch (r->operation) {
    case 0:
        if (r->defrag_flag == 1)
            cmd->lit(" -defrag");
        keyed(cmd, "-pri", cilStrRaidPriority, r->defrag_priority);
        return 0;
    case 1:
        if (r->expand.num_disks != 0 && r->expand.disks != nullptr) {
            cmd->lit(" -expand");
            for (uint32_t i = 0; i < r->expand.num_disks; ++i) {
                cmd->lit(" ");
                // A NULL entry is skipped and the disks after it are still sent; just an extra
                // blank remains in the command. The first disk that fails the quoting rule ends
                // the whole change.
                if (r->expand.disks[i] == nullptr)
                    continue;
                int rc = disk_word("expand.disks", r->expand.disks[i], cmd);
                if (rc != 0)
                    return rc;
            }
        }
        keyed(cmd, "-lex", cilStrLowerCaseYesNo, r->expand.lex);
        keyed(cmd, "-pri", cilStrRaidPriority, r->expand.priority);
        return 0;
    case 2:
        keyed(cmd, "-pri", cilStrRaidPriority, r->priority);
        return 0;
    case 3:
        keyed(cmd, "-rm", cilStrLowerCaseYesNo, r->rm);
        return 0;
    case 4:
        // 2 and 3 are the two SPs, sent as A and B. Anything else is refused here, before the CLI
        // is run.
        if (r->trespass_sp != 2 && r->trespass_sp != 3) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to invalid SP", name,
                   kRcBadParam);
            return kRcBadParam;
        }
        cmd->lit(" -trespass ").lit(r->trespass_sp == 2 ? "A" : "B");
        return 0;
    case 5: {
        const std::string disk = text_of(r->disk_id_tobe_hotspared, sizeof r->disk_id_tobe_hotspared);
        if (rev < kRev6_24) {
            tracef(kTraceOpError, __FILE__, __LINE__,
                   "%s() copying to hotspare failed becuase current Tamb Agent doesn't support this feature "
                   "(revision < 24)",
                   name);
            return 0;
        }
        if (disk.empty()) {
            tracef(kTraceOpError, __FILE__, __LINE__,
                   "%s() copying to hotspare failed with status %d due to disk id is NULL", name, kRcBadParam);
            return kRcBadParam;
        }
        Line copy;
        // From 7.33 on the command has another name and no -initiate. Revision 0x072100 gives
        // "copytodisk <disk> -o", while 0x062000 gives "copytohotspare <disk> -initiate -o".
        copy.lit(rev >= kRev7_33 ? "copytodisk " : "copytohotspare ");
        int rc = disk_word("disk_id_tobe_hotspared", disk.c_str(), &copy);
        if (rc != 0)
            return rc;
        copy.lit(rev >= kRev7_33 ? " -o" : " -initiate -o");
        // The copy is built in a Line of its own and takes the place of the chgrg text after the
        // disk has passed its check, so a refusal leaves cmd as it was. raw() puts in the text
        // that shell() has already rendered.
        cmd->wipe();
        cmd->raw(copy.shell().c_str());
        return 0;
    }
    case 7:
        power(cmd, rev, r->power_savings);
        return 0;
    case 8: {
        const std::string src = text_of(r->disk_src, sizeof r->disk_src);
        const std::string dest = text_of(r->disk_dest, sizeof r->disk_dest);
        if (src.empty() || dest.empty())
            return 0;
        Line copy;
        copy.lit("copytodisk ");
        int rc = disk_word("disk_src", src.c_str(), &copy);
        // The second disk is looked at just when the first passed, so rc holds the code of the
        // first failure.
        if (rc == 0) {
            copy.lit(" ");
            rc = disk_word("disk_dest", dest.c_str(), &copy);
        }
        if (rc != 0)
            return rc;
        copy.lit(" -o");
        cmd->wipe();
        cmd->raw(copy.shell().c_str());
        return 0;
    }
    default:
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to invalid operation", name,
               kRcBadParam);
        return kRcBadParam;
    }
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilRgCreate_na(T_ZUB_CCB *ccb, uint32_t group, int num_disks, char **disks, uint32_t priority, uint32_t rm,
                       uint32_t raid_type, uint32_t power_savings)
{
    static const char name[] = "ZUB_CilRgCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        if (disks == nullptr || disks[0] == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL pointer disks", name,
                   ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        if (num_disks == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to num_disks set to 0", name,
                   ZUB_CIL_RC_BAD_VALUE);
            return ZUB_CIL_RC_BAD_VALUE;
        }
        // These three priorities cannot be asked for at creation. kNotGiven is none of them, so it
        // passes here and later simply leaves out -pri. The text lookup serves the trace, with an
        // empty string for a key without text.
        if (priority == 0 || priority == 1 || priority == 5) {
            const char *t = row_text(cilStrRaidPriority, priority);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed due to an invalid input priority of %s", name,
                   t != nullptr ? t : "");
            return ZUB_CIL_RC_BAD_VALUE;
        }
        Line cmd;
        cmd.litf("createrg %u", group);
        for (int i = 0; i < num_disks; ++i) {
            cmd.lit(" ");
            // The first entry was checked above. A later NULL entry is skipped, not refused, so
            // the group may be asked for with fewer disks than num_disks.
            if (disks[i] == nullptr)
                continue;
            rc = disk_word("disks", disks[i], &cmd);
            if (rc != 0) {
                op_trace_failure(name, rc, kTraceOpError);
                return rc;
            }
        }
        keyed(&cmd, "-pri", cilStrRaidPriority, priority);
        keyed(&cmd, "-rm", cilStrLowerCaseYesNo, rm);
        // The RAID type is normally sent from 7.33 on. Types 2, 3 and 6 are also sent to an older
        // array if its model is 42 to 47 and integration_f is 1. So at 0x062000 with model 45 and
        // the flag set, type 3 is sent but type 1 is not.
        const bool integrated = (raid_type == 2 || raid_type == 3 || raid_type == 6) && ccb->model >= 42 &&
                                ccb->model <= 47 && ccb->integration_f == 1;
        if (ccb->array_revision >= kRev7_33 || integrated)
            keyed(&cmd, "-raidtype", cilStrRaidType0, raid_type);
        power(&cmd, ccb->array_revision, power_savings);

        OpDesc op;
        op.name = name;
        use_rows(&op, kCreateRows);
        op.hook = create_line;
        // The cast just fits the non-const context pointer; create_line() casts it back and does
        // not write to it. name is static, so it outlives the run.
        op.hook_context = const_cast<char *>(name);
        op.hook_first = true;
        RunOut run;
        {
            // The block sets how long the mutex is held: while the CLI runs, and no longer. The
            // guard's destructor lets go before op_read() looks at the answer. run is declared
            // outside because the reading needs it.
            DevLoadGuard guard("locking dev_info_load_mutex in ZUB_CilRgCreate_na",
                               "unlocked dev_info_load_mutex in ZUB_CilRgCreate_na");
            rc = op_execute(ccb, op, cmd, &run);
        }
        if (rc != 0)
            return rc;
        return op_read(ccb, op, &run);
    });
}

int ZUB_CilRgChange_na(T_ZUB_CCB *ccb, uint32_t group, void *request)
{
    static const char name[] = "ZUB_CilRgChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        // request must point to a T_ZUB_CIL_RG_CHANGE; the void pointer allows no check by the
        // compiler. Its operation field decides in build_change() which of the other fields are
        // looked at.
        const auto *r = static_cast<const T_ZUB_CIL_RG_CHANGE *>(request);
        if (r == nullptr) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL pointer property",
                   name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        // Refusals are traced where they arise, in build_change() or disk_word(), so the code is
        // passed on without another trace.
        rc = build_change(ccb, group, r, &cmd);
        if (rc != 0)
            return rc;
        OpDesc op;
        op.name = name;
        use_rows(&op, kChangeRows);
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilRgDestroy_na(T_ZUB_CCB *ccb, uint32_t group)
{
    static const char name[] = "ZUB_CilRgDestroy_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("removerg %u -o", group);
        OpDesc op;
        op.name = name;
        use_rows(&op, kDestroyRows);
        RunOut run;
        {
            // As in creation, the lock covers the run of the CLI and is released before the answer
            // is read.
            DevLoadGuard guard("locking dev_info_load_mutex in ZUB_CilRgDestroy_na",
                               "unlocked dev_info_load_mutex in ZUB_CilRgDestroy_na");
            rc = op_execute(ccb, op, cmd, &run);
        }
        if (rc != 0)
            return rc;
        return op_read(ccb, op, &run);
    });
}

int ZUB_CilHotSparePolicySet_na(T_ZUB_CCB *ccb, uint32_t policy, uint32_t keep_unused_per)
{
    static const char name[] = "ZUB_CilHotSparePolicySet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        // Both numbers are passed on without a range check here. A refusal by the CLI comes back
        // as text, to be recognised by the policy rows or by the hook.
        cmd.litf("hotsparepolicy -set %u -keep1unusedper %u -o", policy, keep_unused_per);
        OpDesc op;
        op.name = name;
        use_rows(&op, kPolicySetRows);
        op.hook = policy_set_line;
        op.hook_first = true;
        return op_run(ccb, op, cmd);
    });
}

} // extern "C"
