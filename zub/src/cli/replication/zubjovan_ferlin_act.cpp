// zubjovan_ferlin_act.cpp - the copy-session actions of the copy feature:
// the run shared with the host copy utility (forced poll, standard error
// kept apart, the copy-error lookup, last-else-first-else-status) and the
// fifteen commands.

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_ferlin_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {
namespace ferlin {

namespace {

// Rows are tried in table order and the first hit wins, so a more specific text has to stand
// before a broader one. Zero means that no row matched, so no row may carry the code 0. With a
// count of 0 the row pointer is never read and may be null.
int match(const ActionTexts *rows, size_t count, const char *line)
{
    for (size_t i = 0; i < count; ++i)
        if (op_found(line, rows[i].text))
            return rows[i].code;
    return 0;
}

} // namespace

// Runs one command and boils its output down to one code. Each non-blank line passes the caller's
// before rows, the common errors, the after rows and last the general lookup; the first of these
// to claim the line settles it. The session codes in l and f outrank s, which carries the execute,
// read or close status.
int run_action(T_ZUB_CCB *ccb, const ActionDesc &how, const Line &command)
{
    // sp_index has to be 0 or 1; anything else is refused before a poll is requested or a command
    // started.
    if (ccb->sp_index < 0 || ccb->sp_index > 1)
        return ZUB_BAD_PARMS;
    // Both entries are set whatever sp_index is, and before the command is launched. They are not
    // taken back if the launch fails.
    poll_store(&ccb->poll_request[0], 1);
    poll_store(&ccb->poll_request[1], 1);
    FILE *stream = nullptr;
    char *text = nullptr;
    // The execute call receives kind by address and may change it. Its value afterwards tells the
    // line reader where the output is and decides whether there is a stream to close.
    int kind = ZUB_CIL_SOURCE_STREAM;
    const int options = ZUB_CIL_RUN_STDERR_APART | (how.classic_form ? ZUB_CIL_RUN_CLASSIC_FORM : 0);
    // A program named by the action takes precedence; otherwise the path stored in the control
    // block is used.
    const char *program = how.program != nullptr ? how.program : ccb->classic_cli_path;
    int s = ZUB_CilExecuteEx(ccb, command.shell().c_str(), program, &stream, &text, &kind, options);
    // Nothing has been read yet, so the execute status is the whole answer. Freeing text is fine
    // even if it was never set, since free accepts null.
    if (s != 0) {
        std::free(text);
        return s;
    }
    // l holds the code of the latest line that was judged, f the first nonzero code that the
    // general lookup gave. They stay apart because a later line unknown to the lookup sets l back
    // to 0.
    int l = 0;
    int f = 0;
    bool failed = false;
    // An allocation failure does not return at once: the stream still has to be closed and text
    // freed below, so it is only recorded in s and failed.
    char *line = static_cast<char *>(std::calloc(kCliLineStart, 1));
    if (line == nullptr) {
        s = kLineBufferFailure;
        failed = true;
    } else {
        int size = kCliLineStart;
        int end = 0;
        // The reader gets the address of cursor and may advance it, while text keeps the original
        // pointer that free needs at the end.
        char *cursor = text;
        while (end == 0) {
            // The buffer and its size are passed by address so that the reader can replace them
            // with larger ones. After this call only the current value of line may be used or
            // freed.
            s = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
            if (s != 0) {
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "cilGetPackedLineFromStrOrFileDyn2() failed with status %d",
                       s);
                failed = true;
                break;
            }
            // A blank line is skipped before it can reach the lookup, so it leaves the code of the
            // preceding line in l. The continue still tests end, so a blank last line finishes the
            // loop.
            if (line[0] == '\0')
                continue;
            // These rows come before the common errors so that an action can give its own code to
            // a line the common parser might also claim.
            int own = match(how.before, how.before_count, line);
            if (own != 0) {
                l = own;
                continue;
            }
            // In this mode the parser gets no place for a session code, so l keeps what an earlier
            // line gave it and still outranks s on return. In the other mode a claimed line may
            // set both s and l, and reading goes on.
            if (how.common_ends) {
                // A claimed line ends the reading; its code is the status.
                if (parseCommonErrors(ccb, line, nullptr, &s, nullptr) != 0)
                    break;
            } else if (parseCommonErrors(ccb, line, &s, &l, nullptr) != 0) {
                continue;
            }
            own = match(how.after, how.after_count, line);
            if (own != 0) {
                l = own;
                continue;
            }
            // The assignment is unconditional: a line without a known text puts 0 in l, and f then
            // supplies the first code the lookup found.
            l = lookup(ccb, line, how.mode);
            if (l != 0 && f == 0)
                f = l;
        }
        std::free(line);
    }
    // Text output has no stream to close. For the rest the close must follow the reading, since it
    // also yields the command's own status.
    if (kind != ZUB_CIL_SOURCE_TEXT && stream != nullptr) {
        // After a failed read or allocation the close result is only traced, so that s keeps the
        // original failure.
        if (failed) {
            int status = 0;
            const int rc = ZUB_CilFerlinPclose(ccb, &stream, &status);
            if (rc != 0)
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() failed with code = %d cli_sts = %d",
                       rc, status);
        } else {
            int status = 0;
            const int rc = ZUB_CilFerlinPclose(ccb, &stream, &status);
            // This return says that the command's own status is in status, which replaces s. A
            // signal or -1 is handed on as it is, other nonzero results become the no-data code,
            // and 0 leaves s untouched.
            if (rc == ZUB_CIL_RC_FERLIN_CLOSE) {
                s = status;
            } else if (rc == ZUB_CIL_RC_SIGNAL || rc == -1) {
                s = rc;
            } else if (rc != 0) {
                ::zub::tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinPclose() unexpected return pclose_status = %d",
                       rc);
                s = ZUB_CIL_RC_NO_DATA;
            }
        }
    }
    std::free(text);
    // If the lookup gives -16632 and then -16480, the result is -16480. If it gives -16632 and
    // then 0, l is 0 and f returns -16632. If both are 0, the status in s is returned.
    return l != 0 ? l : f != 0 ? f : s;
}

namespace {

// An empty name is reported as null, which callers read as "address this descriptor by its id".
const char *name_of(const T_ZUB_CIL_FERLIN_DESCR *d)
{
    return d->descriptor_name[0] != '\0' ? d->descriptor_name : nullptr;
}

// "-name <name> " or "-descriptorid <id> ": the name is one word whatever it holds.
void address(Line &l, const T_ZUB_CIL_FERLIN_DESCR *d)
{
    // The descriptor is const and its name may fill the array without a terminator, so a copy is
    // cut off at the last byte. A name that uses the full array loses its final character.
    char name[sizeof d->descriptor_name];
    std::memcpy(name, d->descriptor_name, sizeof name);
    name[sizeof name - 1] = '\0';
    if (name_of(d) != nullptr)
        l.lit("-name ").word(name).lit(" ");
    else
        l.litf("-descriptorid %d ", static_cast<int>(d->descriptor_id));
}

// The buffer starts zeroed, so lit gets a terminated string even if the conversion writes nothing.
// The text is added as a literal, not through word as names are.
void wwn_word(T_ZUB_CCB *ccb, Line &l, const uint8_t *wwn)
{
    char text[64] = {0};
    (void)cilUIDStr(ccb, wwn, text);
    l.lit(text).lit(" ");
}

// Both the LUN number and the storage system must be non-empty. The null test comes first, so
// callers may pass a missing location.
bool location_ok(const T_ZUB_CIL_FERLIN_LUNLOC *loc)
{
    return loc != nullptr && loc->lun_number[0] != '\0' && loc->storage_system[0] != '\0';
}

// The caller must have checked loc with location_ok, as it is dereferenced here at once. Both
// fields are copied and terminated in the copy, as the source arrays may be full.
void location_words(Line &l, const T_ZUB_CIL_FERLIN_LUNLOC *loc)
{
    char lun[sizeof loc->lun_number];
    char sys[sizeof loc->storage_system];
    std::memcpy(lun, loc->lun_number, sizeof lun);
    std::memcpy(sys, loc->storage_system, sizeof sys);
    lun[sizeof lun - 1] = sys[sizeof sys - 1] = '\0';
    l.word(lun).lit(" ").word(sys).lit(" ");
}

// Divides by 1000 and prints three decimals, so 1544 becomes "1.544" and 1500 becomes "1.500". The
// divisor is a double; an integer division would drop the fraction.
void kbps(Line &l, const char *sw, uint32_t value) { l.lit(sw).litf("%.3lf ", value / 1000.0); }

int refused(::zub::Frame &f, int rc) { return f.leave(rc); }

// Entry frame and the run of one descriptor command.
int descr_action(T_ZUB_CCB *ccb, const char *name, const char *verb, const void *descr)
{
    // The control block is tested before the frame exists, so this return does not pass through
    // leave. The disabled test then precedes the descriptor test: a disabled function reports that
    // even for a null descriptor.
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f(name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (descr == nullptr)
        return refused(f, ZUB_CIL_RC_NULL_ARG);
    Line l;
    // The verb must end in a space, because address appends its switch directly after it.
    l.lit(verb);
    address(l, static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr));
    ActionDesc how;
    how.name = name;
    return f.leave(run_action(ccb, how, l));
}

// Used as before rows, so these texts win over the common errors when a descriptor is created.
const ActionTexts kCreateTexts[] = {
    {"attempted to start a session with no cache devices", -16326},
    {"The destination device could not be found. This is probably due to incorrect FC zoning or iSCSI connection "
     "set, or the device is not in the correct storage grou",
     -17181},
};

// Used as after rows: the common errors see a line first, and these texts are tried before the
// general lookup.
const ActionTexts kModifyTexts[] = {
    {"Value of latency cannot be", -16877},
    {"same as the current descriptor type", -16480},
    {"target Lun that does not exist", -16632},
};

// A LUN of a creation: "<wwn switch> W " or "<lun switch> lun sys ".
bool lun_part(T_ZUB_CCB *ccb, Line &l, const T_ZUB_CIL_FERLIN_LUNREF *ref, const char *by_wwn, const char *by_lun)
{
    // A wwn takes precedence, and the location is then not even looked at. The switches come
    // without a trailing space, which is added here. On false nothing has been appended to the
    // line.
    if (ref->wwn != nullptr) {
        l.lit(by_wwn).lit(" ");
        wwn_word(ccb, l, ref->wwn);
        return true;
    }
    if (!location_ok(ref->location))
        return false;
    l.lit(by_lun).lit(" ");
    location_words(l, ref->location);
    return true;
}

} // namespace

} // namespace ferlin
} // namespace cil
} // namespace zub


using zub::cil::Line;
using namespace zub::cil::ferlin;

extern "C" {

int ZUB_CilFerlinUpdateConns_na(T_ZUB_CCB *ccb)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinUpdateConns_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    Line l;
    l.lit("ferlin -updateconnections ");
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinRemove_na(T_ZUB_CCB *ccb, const void *descr)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinRemove_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    Line l;
    l.lit("ferlin -remove -o ");
    // A null descriptor is not an error here, unlike in the other descriptor commands: it turns
    // the call into a removal with -all. A caller that loses its descriptor pointer therefore
    // addresses every session.
    if (descr == nullptr)
        l.lit("-all ");
    else
        address(l, static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr));
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinThrottle_na(T_ZUB_CCB *ccb, const void *descr, int throttle)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinThrottle_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (descr == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    Line l;
    l.lit("ferlin -throttle ");
    address(l, static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr));
    // The throttle follows the descriptor as a bare number, without a switch, and is passed on as
    // given.
    l.litf("%d ", throttle);
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinTransfer_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinTransfer_na", "ferlin -transfer ", descr);
}
int ZUB_CilFerlinResume_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinResume_na", "ferlin -resume ", descr);
}
int ZUB_CilFerlinPause_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinPause_na", "ferlin -pause ", descr);
}
int ZUB_CilFerlinUnmark_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinUnmark_na", "ferlin -unmark ", descr);
}
int ZUB_CilFerlinMark_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinMark_na", "ferlin -mark ", descr);
}
int ZUB_CilFerlinStop_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinStop_na", "ferlin -stop ", descr);
}
int ZUB_CilFerlinDuplicate_na(T_ZUB_CCB *ccb, const void *descr)
{
    return descr_action(ccb, "ZUB_CilFerlinDuplicate_na", "ferlin -duplicate ", descr);
}

int ZUB_CilFerlinStart_na(T_ZUB_CCB *ccb, const void *descr, int flags)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinStart_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (descr == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    Line l;
    l.lit("ferlin -start ");
    address(l, static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr));
    // Bits 2 and 4 count only together with bit 1, and 2 beats 4. So 7 gives "-copywholelun
    // -nomark all", 5 gives "-copywholelun -nomark new", and 6 adds nothing.
    if ((flags & 1) != 0) {
        l.lit("-copywholelun ");
        if ((flags & 2) != 0)
            l.lit("-nomark all ");
        else if ((flags & 4) != 0)
            l.lit("-nomark new ");
    }
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinSetSettings_na(T_ZUB_CCB *ccb, const void *settings)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinSetSettings_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (settings == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    const auto *s = static_cast<const T_ZUB_CIL_FERLIN_SETTINGS *>(settings);
    Line l;
    l.lit("ferlin -settings ");
    // 0xFFFFFFFF marks a setting as not given, and its switch is left out. Zero is a real value
    // here and is sent as "-setmax 0".
    if (s->max_sessions != 0xFFFFFFFFu)
        l.litf("-setmax %d ", static_cast<int>(s->max_sessions));
    // Zero is tested first because it is sent as the word Disable, not as a number; a value of 15
    // gives "-setcheckpoint 15".
    if (s->checkpoint_minutes == 0)
        l.lit("-setcheckpoint Disable ");
    else if (s->checkpoint_minutes != 0xFFFFFFFFu)
        l.litf("-setcheckpoint %d ", static_cast<int>(s->checkpoint_minutes));
    if (s->buffers_per_session != 0xFFFFFFFFu)
        l.litf("-setbufnum %d ", static_cast<int>(s->buffers_per_session));
    if (s->buffer_size != 0xFFFFFFFFu)
        l.litf("-setbufsize %d ", static_cast<int>(s->buffer_size));
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinVerify_na(T_ZUB_CCB *ccb, const void *lunref)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinVerify_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    const auto *ref = static_cast<const T_ZUB_CIL_FERLIN_LUNREF *>(lunref);
    // One of the two ways to name the LUN must be present; if both are, the wwn is used and the
    // location ignored.
    if (ref == nullptr || (ref->wwn == nullptr && ref->location == nullptr))
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    Line l;
    l.lit("ferlin -verify ");
    if (ref->wwn != nullptr) {
        l.lit("-wwn ");
        wwn_word(ccb, l, ref->wwn);
    } else {
        if (!location_ok(ref->location))
            return f.leave(ZUB_CIL_RC_NULL_ARG);
        l.lit("-lunnumber ");
        location_words(l, ref->location);
        // The device is optional and goes only with the location form. It is a pointer, not an
        // array, so it is used without a copy and must be terminated.
        if (ref->location->device != nullptr && ref->location->device[0] != '\0')
            l.lit("-device ").word(ref->location->device).lit(" ");
    }
    return f.leave(run_action(ccb, ActionDesc(), l));
}

int ZUB_CilFerlinModify_na(T_ZUB_CCB *ccb, const void *descr, const void *lunref, uint32_t action,
                           const void *options)
{
    ::zub::Frame f("ZUB_CilFerlinModify_na", __FILE__, __LINE__);
    // The frame is opened before the control block is tested, so a null ccb is also reported
    // through leave, and a disabled function is reported ahead of it.
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (ccb == nullptr || descr == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    const auto *ref = static_cast<const T_ZUB_CIL_FERLIN_LUNREF *>(lunref);
    const auto *opts = static_cast<const T_ZUB_CIL_FERLIN_MODIFYOPTS *>(options);
    const T_ZUB_CIL_FERLIN_INCRPARMS *incr = opts != nullptr ? opts->incremental : nullptr;
    Line l;
    l.lit("ferlin -modify -o ");
    address(l, static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr));
    // Both tables are indexed by action - 1 and must stay in the order of actions 1 to 3: action 2
    // picks "-chgsrcbywwn" or "-chgsrcbylunnumber".
    static const char *const kByWwn[] = {"-adddestbywwn", "-chgsrcbywwn", "-rmdestbywwn"};
    static const char *const kByLun[] = {"-adddestbylunnumber", "-chgsrcbylunnumber", "-rmdestbylunnumber"};
    switch (action) {
    case 1:
    case 2:
    case 3:
        // A reference that is missing or wholly empty adds no switch and the command still runs.
        // One with an incomplete location and no wwn is refused.
        if (ref != nullptr && (ref->wwn != nullptr || ref->location != nullptr) &&
            !lun_part(ccb, l, ref, kByWwn[action - 1], kByLun[action - 1]))
            return f.leave(ZUB_CIL_RC_NULL_ARG);
        break;
    case 4:
        l.lit("-chgsessiontype incremental ");
        if (incr != nullptr) {
            if (incr->changes_only == 1)
                l.lit("-changesonly ");
            if (incr->link_bandwidth_kbps != 0xFFFFFFFFu)
                kbps(l, "-linkbw ", incr->link_bandwidth_kbps);
            // Latency has no "not given" value here: -1 is sent as auto and anything else as a
            // number. Without the incremental block only the session type is sent.
            if (incr->latency_ms == -1)
                l.lit("-latency auto ");
            else
                l.litf("-latency %d ", incr->latency_ms);
        }
        break;
    case 5:
        l.lit("-chgsessiontype full ");
        break;
    case 6:
        l.lit("-copywholelun ");
        break;
    case 7:
        // A missing block or the value 0xFFFFFFFF falls back to a fixed 1.5, the form that kbps
        // would give for 1500.
        if (incr != nullptr && incr->link_bandwidth_kbps != 0xFFFFFFFFu)
            kbps(l, "-chglinkbw ", incr->link_bandwidth_kbps);
        else
            l.lit("-chglinkbw 1.5 ");
        break;
    case 8:
        // Unlike the bandwidth, the latency has no fallback, so a missing block is refused before
        // anything is run.
        if (incr == nullptr)
            return f.leave(ZUB_CIL_RC_BAD_VALUE);
        if (incr->latency_ms == -1)
            l.lit("-chglatency auto ");
        else
            l.litf("-chglatency %d ", incr->latency_ms);
        break;
    case 9:
        if (opts == nullptr)
            return f.leave(ZUB_CIL_RC_BAD_VALUE);
        // The casts make the arguments match %llu whatever the width of the fields.
        l.litf("-solvane -offset %llu ", static_cast<unsigned long long>(opts->range_offset))
            .litf("-length %llu ", static_cast<unsigned long long>(opts->range_length));
        break;
    // Other action values add no switch and are not refused, so a call can carry just the rename
    // or throttle below.
    default:
        break;
    }
    // These switches are added on top of the action chosen above, so one command can do both.
    if (opts != nullptr) {
        if ((opts->flags & ZUB_CIL_FERLIN_RENAME) != 0) {
            char name[sizeof opts->new_name];
            std::memcpy(name, opts->new_name, sizeof name);
            name[sizeof name - 1] = '\0';
            // Asking for a rename with an empty name is refused; the line built so far is simply
            // dropped.
            if (name[0] == '\0')
                return f.leave(ZUB_CIL_RC_NULL_ARG);
            l.lit("-chgname ").word(name).lit(" ");
        }
        if ((opts->flags & ZUB_CIL_FERLIN_THROTTLE) != 0)
            l.litf("-throttle %d ", static_cast<int>(opts->throttle));
    }
    ActionDesc how;
    how.name = "ZUB_CilFerlinModify_na";
    how.after = kModifyTexts;
    how.after_count = sizeof kModifyTexts / sizeof kModifyTexts[0];
    return f.leave(run_action(ccb, how, l));
}

int ZUB_CilFerlinCreateDescr_na(T_ZUB_CCB *ccb, const void *descr, const void *source, const void *dest,
                                const void *options)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinCreateDescr_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    const auto *d = static_cast<const T_ZUB_CIL_FERLIN_DESCR *>(descr);
    const auto *src = static_cast<const T_ZUB_CIL_FERLIN_LUNREF *>(source);
    const auto *dst = static_cast<const T_ZUB_CIL_FERLIN_LUNREF *>(dest);
    const auto *opts = static_cast<const T_ZUB_CIL_FERLIN_CREATEOPTS *>(options);
    // A new descriptor must have a name; the id that address could fall back on is not accepted.
    // The null test of d has to come before name_of, which dereferences it.
    if (d == nullptr || src == nullptr || dst == nullptr || name_of(d) == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    Line l;
    l.lit("ferlin -create -o ");
    address(l, d);
    // Worked out once because it is needed twice: for the switch ahead of the LUNs and for the
    // incremental options at the end.
    const bool incremental = opts != nullptr && (opts->flags & ZUB_CIL_FERLIN_INCREMENTAL) != 0;
    if (incremental)
        l.lit("-incremental ");
    // The source is appended before the destination is checked. A bad destination still runs
    // nothing, because the half-built line is discarded.
    if (!lun_part(ccb, l, src, "-srcwwn", "-srclun") || !lun_part(ccb, l, dst, "-destwwn", "-destlunnumber"))
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    if (opts != nullptr) {
        if ((opts->flags & ZUB_CIL_FERLIN_START) != 0)
            l.lit("-start ");
        if ((opts->flags & ZUB_CIL_FERLIN_VERIFY) != 0)
            l.lit("-verify ");
        if ((opts->flags & ZUB_CIL_FERLIN_THROTTLE) != 0)
            l.litf("-throttle %d ", static_cast<int>(opts->throttle));
        if ((opts->flags & ZUB_CIL_FERLIN_RANGE) != 0)
            l.litf("-solvane -offset %llu ", static_cast<unsigned long long>(opts->range_offset))
                .litf("-length %llu ", static_cast<unsigned long long>(opts->range_length));
        // Changes-only, bandwidth and latency are ignored for a session that is not incremental,
        // even if they are filled in.
        if (incremental) {
            if ((opts->flags & ZUB_CIL_FERLIN_CHANGESONLY) != 0)
                l.lit("-changesonly ");
            if (opts->link_bandwidth_kbps != 0xFFFFFFFFu)
                kbps(l, "-linkbw ", opts->link_bandwidth_kbps);
            // Here -1 leaves the switch out, whereas the modify command sends it as auto.
            if (opts->latency_ms != -1)
                l.litf("-latency %d ", opts->latency_ms);
        }
    }
    ActionDesc how;
    how.name = "ZUB_CilFerlinCreateDescr_na";
    how.before = kCreateTexts;
    how.before_count = sizeof kCreateTexts / sizeof kCreateTexts[0];
    // Selects the creation mode of the general lookup, for lines that neither the rows above nor
    // the common errors claim.
    how.mode = Lookup::create;
    return f.leave(run_action(ccb, how, l));
}

} // extern "C"
