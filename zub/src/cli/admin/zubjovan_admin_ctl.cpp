// zubjovan_admin_ctl.cpp - array and SP control commands of the midrange
// array: each sends one action and reports only success or a code. The
// operations are rows: command, checks, and their messages in testing order.

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "qem/qem_str.h"

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_admin_internal.h"

namespace zub {
namespace cil {

namespace {

// Sends control commands to the array and its SPs and folds the printed answer into one result
// code. Each operation is a CtlId that selects a row of kCtlOps: its name, its table of known
// answers and its style. The exported functions fill a CtlArgs for ctl_call, which sets up the
// control block, has build_ctl write the command line and ctl_run execute it. ctl_read then
// matches the output against the rows. The statistics switch goes through stat_set, which has its
// own reading loop.
constexpr int kRcBad = -16070;
// ctl_call compares against this code to avoid a second trace, as build_ctl has already written a
// more exact one.
constexpr int kRcVaultGone = -16895; /* the vault is gone from model 48 on */

// Expands to two initialisers, the table and its length, for neighbouring fields of CtlOp. The
// argument must be the array itself: with a pointer the division would give a wrong count.
#define CTL_ROWS(t) t, sizeof t / sizeof t[0]

// In this and the following tables the first row whose text is found in a line decides it, so a
// specific text has to stand before a broader one. A skip row keeps an expected line out of the
// unknown-line trace and leaves the result alone.
const CtlRow kResetBusRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"No storage systems were found.", 0, ctl_skip},
    {"No such host", -16038, ctl_code},
    {"No configuration information could be loaded", -16453, ctl_code},
};
const CtlRow kCacheCardRows[] = {
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This storage system does not support any operation on cache memory card.", ZUB_CIL_RC_NOT_AVAILABLE, ctl_code},
};
// The two success rows cover two wordings of the same answer; either one sets the result back to
// 0.
const CtlRow kUuidRows[] = {
    {"Base UUID of the array is set to", 0, ctl_success},
    {"Base uuid is set to", 0, ctl_success},
    {"Too many parameters", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
};
const CtlRow kStatsClearRows[] = {
    {"Statistics successfully cleared, Statistics logging is DISABLED", 0, ctl_success},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
};
// Nearly every refusal here concerns the arguments and becomes kRcBad. build_ctl does not check
// the ranges of port and alpa, so these rows are where a bad number shows up.
const CtlRow kAlpaRows[] = {
    {"This switch is not supported on this subsystem type", -17051, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"First option must be a subcommand", kRcBad, ctl_code},
    {"Multiple subcommands specified", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Valid values are 0 or 1", kRcBad, ctl_code},
    {"Invalid port id", kRcBad, ctl_code},
    {"Valid values for sp option are a and b", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"Valid values are 0 to 255", kRcBad, ctl_code},
    {"Valid values are 0 to 3", kRcBad, ctl_code},
    {"This command must be issued to the SP that the port corresponds to", kRcBad, ctl_code},
};
const CtlRow kNetworkRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Network name is invalid", kRcBad, ctl_code},
    {"Address must be in #.#.#.# format and all numbers must be between 0 and 255", kRcBad, ctl_code},
    {"First option must be a subcommand", kRcBad, ctl_code},
    {"Multiple subcommands specified", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Network admin not configured", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
};
const CtlRow kSetLoopRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"TIMEDOUT", kRcTimedOut, ctl_code},
    {"This switch needs a value associated with it", kRcBad, ctl_code},
    {"Valid values are 0 or 1", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
};
const CtlRow kShutdownRows[] = {
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This storage system does not support any operation on shutting down the array.", ZUB_CIL_RC_NOT_AVAILABLE,
     ctl_code},
};
const CtlRow kRebootRows[] = {
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
};
const CtlRow kLogClearRows[] = {
    {"SP unsolicited error log cleared", 0, ctl_success},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
};
// The generic error line is read past here, while the package tables map the same text to
// ZUB_CIL_RC_NO_DATA.
const CtlRow kFirmwareRows[] = {
    {"Must specify absolute pathname for firmware download", -16093, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Generic error", 0, ctl_skip},
    {"An invalid combination of switches has been detected", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
    {"Invalid disk naming convention", kRcBad, ctl_code},
    {"An enclosure containing one or more of the disks is not present", -16080, ctl_code},
    {"Specific Disk download not supported", kRcBad, ctl_code},
};
const CtlRow kRegisterRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
};
// build_ctl lets the year 1950 through, as it is not below 1900. If the CLI then answers with the
// year message, the result is kRcBad, the same as for a value refused before the run.
const CtlRow kSpTimeRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
    {"An invalid year was "
     "specified. Please specify a year between 1980 and 2099",
     kRcBad, ctl_code},
};

// The warning and the question are expected output of a confirmed setting and are read past, so
// they neither change the result nor show up as unknown lines.
const CtlRow kFailoverRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"Previous unitserialnumber setting will be lost!", 0, ctl_skip},
    {"DO YOU WISH TO CONTINUE", 0, ctl_skip},
    {"Specified feature not supported", ZUB_CIL_RC_NOT_AVAILABLE, ctl_code},
    {"This command requires that the write cache be disabled", -16124, ctl_code},
};
const CtlRow kBehaviorRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"Previous unitserialnumber setting will be lost!", 0, ctl_skip},
    {"DO YOU WISH TO CONTINUE", 0, ctl_skip},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"Specified feature not supported", ZUB_CIL_RC_NOT_AVAILABLE, ctl_code},
    {"This command requires that the write cache be disabled", -16124, ctl_code},
    {"there are units binding", -16415, ctl_code},
};
// The last two rows skip the text around the confirmation. They stand at the end because a broad
// text such as the bare command word could otherwise swallow a refusal that has a code.
const CtlRow kArrayNameRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"New name exceeds max length for Array Name", -16351, ctl_code},
    {"max length of storage system", -16351, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"Not a privileged user", kRcPrivilege, ctl_code},
    {"Caller not privileged.", kRcPrivilege, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"An array name can not contain a white space or any of these characters #,<,>,&", -16176, ctl_code},
    {"Change the arrayname from", 0, ctl_skip},
    {" arrayname ", 0, ctl_skip},
};
// Some refusals come in two wordings, with or without a comma or a plural, and each wording has
// its own row. The three messages about a cache that is not disabled share -16329, while the one
// that wants all caches disabled gives -16124.
const CtlRow kCacheChangeRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Valid values are 1 to 100", kRcBad, ctl_code},
    {"Valid values are 0 to 100", kRcBad, ctl_code},
    {"Valid values are 0 or 1", kRcBad, ctl_code},
    {"Valid values are 2, 4, 8, and 16", kRcBad, ctl_code},
    {"Valid values are 2, 4, 8 and 16", kRcBad, ctl_code},
    {"Valid offset values are 0 to 65535", kRcBad, ctl_code},
    {"Valid offset values are 0 and 3 to 65535", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"read cache not disabled", -16329, ctl_code},
    {"read caches not disabled", -16329, ctl_code},
    {"Write cache not disabled", -16329, ctl_code},
    {"SP not found", kRcSpNotFound, ctl_code},
    {"Switch not supported", kRcBad, ctl_code},
    {"Invalid page size", kRcBad, ctl_code},
    {"Invalid SP Suffix", kRcBad, ctl_code},
    {"Illegal Watermark Value", -16123, ctl_code},
    {"All caches must be disabled", -16124, ctl_code},
    {"Host Invalid Memory Configuration", -16116, ctl_code},
};
const CtlRow kSpCacheRows[] = {
    {"Too many parameters", kRcBad, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Too few or invalid command line parameters", kRcBad, ctl_code},
    {"Write cache not disabled", -16329, ctl_code},
    {"Switch not supported", kRcBad, ctl_code},
};

// The package table the install prints is read past.
#define NDU_TABLE_ROWS                                                                                         \
    {"Item number:", 0, ctl_skip}, {"Name of the software package:", 0, ctl_skip},                              \
        {"Revision of the software package:", 0, ctl_skip}, {"Already Installed Revision", 0, ctl_skip},        \
        {"Installable", 0, ctl_skip}, {"Disruptive upgrade:", 0, ctl_skip}, {"Uninstallable Reason:", 0, ctl_skip}, \
        {"Required packages:", 0, ctl_skip}
// The table rows come first, so a line of the printed package table is skipped before its words
// can meet an error text further down.
const CtlRow kInstallRows[] = {
    NDU_TABLE_ROWS,
    {"The software package specified is already installed", -16099, ctl_code},
    {"Cannot install two revisions of the same package at once", -16100, ctl_code},
    {"The specified file was not a valid Upgrade Package File.", -16108, ctl_code},
    {"The current version of the specified package must be committed before it may be upgraded", -16101, ctl_code},
    {"The requested operation would have resulted in an unsatisfied dependency", -16102, ctl_code},
    {"Installation of the specified package will cause an existing dependency to fail", -16103, ctl_code},
    {"Upgrade to an older version of software is not allowed", -16104, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Caught interrupt", -16098, ctl_code},
    {"Inaccessible command", kRcBad, ctl_code},
    {"Must specify absolute pathname for firmware download", -16093, ctl_code},
    {"Generic error", ZUB_CIL_RC_NO_DATA, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This version of Core Software does not support Non-Disruptive Upgrade", -16095, ctl_code},
    {"Agent denied request -- Caller not privileged.", kRcPrivilege, ctl_code},
    {"The file does not exist", -16096, ctl_code},
    {"The specified server not found", -16073, ctl_code},
    {"Valid values are 0 to 600 secs", kRcBad, ctl_code},
    {"Cannot open this file", -16097, ctl_code},
};
#undef NDU_TABLE_ROWS
// A package that needs no commit, or is already committed, is reported with a code of its own and
// not as success.
const CtlRow kCommitRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"The specified package has already been committed", -16109, ctl_code},
    {"The software package specified is not installed", -16106, ctl_code},
    {"The software package could not be committed", -16110, ctl_code},
    {"The specified file was not a valid Upgrade Package File.", -16108, ctl_code},
    {"The software package specified does not require a commit", -16107, ctl_code},
    {"Inaccessible command", kRcBad, ctl_code},
    {"Must specify absolute pathname for firmware download", -16093, ctl_code},
    {"Generic error", ZUB_CIL_RC_NO_DATA, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This version of Core Software does not support Non-Disruptive Upgrade", -16095, ctl_code},
    {"Agent denied request -- Caller not privileged.", kRcPrivilege, ctl_code},
    {"The file does not exist", -16096, ctl_code},
    {"Cannot open this file", -16097, ctl_code},
};
// Repeats the dependency and revision messages of the install with the same codes, so a caller can
// treat both operations alike.
const CtlRow kRevertRows[] = {
    {"This switch is not supported on this subsystem type", -17051, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Inaccessible command", kRcBad, ctl_code},
    {"Must specify absolute pathname for firmware download", -16093, ctl_code},
    {"Generic error", ZUB_CIL_RC_NO_DATA, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This version of Core Software does not support Non-Disruptive Upgrade", -16095, ctl_code},
    {"The software package may not be reverted", -16111, ctl_code},
    {"The software package specified is not installed", -16106, ctl_code},
    {"The requested operation would have resulted in an unsatisfied dependency", -16102, ctl_code},
    {"Installation of the specified package will cause an existing dependency to fail", -16103, ctl_code},
    {"The software package specified is already installed", -16099, ctl_code},
    {"Cannot install two revisions of the same package at once", -16100, ctl_code},
    {"The current version of the specified package must be committed before it may be upgraded", -16101, ctl_code},
    {"Upgrade to an older version of software is not allowed", -16104, ctl_code},
    {"The file does not exist", -16096, ctl_code},
    {"Valid values are 0 to 600 secs", kRcBad, ctl_code},
    {"Cannot open this file", -16097, ctl_code},
};
const CtlRow kStatusClearRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Inaccessible command", kRcBad, ctl_code},
    {"Generic error", ZUB_CIL_RC_NO_DATA, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Cannot access device", kRcCannotAccess, ctl_code},
    {"This version of Core Software does not support Non-Disruptive Upgrade", -16095, ctl_code},
    {"Valid values are 0 to 600 secs", kRcBad, ctl_code},
    {"Cannot open this file", -16097, ctl_code},
};

// Two spellings of the read only and the not supported messages are listed, and each pair gives
// one code. An inaccessible command is -16078 here, not kRcBad as in the package tables.
const CtlRow kAgentWriteRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Inaccessible command", -16078, ctl_code},
    {"The specified server not found", -16073, ctl_code},
    {"This version of the Agent does not support Remote Agent Configuration", -16089, ctl_code},
    {"Not a privileged user", kRcPrivilege, ctl_code},
    {"Read only acesss", -16090, ctl_code},
    {"Read only access", -16090, ctl_code},
    {"Storage system option not available", -16078, ctl_code},
    {"Option not suppported", kRcBad, ctl_code},
    {"Option not supported", kRcBad, ctl_code},
};
// The rows of the write with the unsupported switch put in front; a change to one table usually
// belongs in both.
const CtlRow kAgentReadRows[] = {
    {"This switch is not supported on this subsystem type", -17051, ctl_code},
    {"Too few parameters", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Inaccessible command", -16078, ctl_code},
    {"The specified server not found", -16073, ctl_code},
    {"This version of the Agent does not support Remote Agent Configuration", -16089, ctl_code},
    {"Not a privileged user", kRcPrivilege, ctl_code},
    {"Read only acesss", -16090, ctl_code},
    {"Read only access", -16090, ctl_code},
    {"Storage system option not available", -16078, ctl_code},
    {"Option not suppported", kRcBad, ctl_code},
    {"Option not supported", kRcBad, ctl_code},
};
// This operation has the keep_code style, so a code set from one of these rows outlives a later
// line that is marked only as no data.
const CtlRow kAgentChangeRows[] = {
    {"Too few parameters", kRcBad, ctl_code},
    {"Too many parameters", kRcBad, ctl_code},
    {"Valid values are 10, 20, 30, 60, 120, 180, 240, 300, 600, 1200 and 1800", kRcBad, ctl_code},
    {"Valid values are 1 to 12000", kRcBad, ctl_code},
    {"Valid values are 0 to 16799", kRcBad, ctl_code},
    {"Inaccessible command", -16078, ctl_code},
    {"Invalid megapoll value", kRcBad, ctl_code},
    {"The specified server not found", -16073, ctl_code},
    {"This version of the Agent does not support Remote Agent Configuration", -16089, ctl_code},
    {"Invalid host description", -16074, ctl_code},
    {"Not a privileged user", kRcPrivilege, ctl_code},
    {"Read only acesss", -16090, ctl_code},
    {"Read only access", -16090, ctl_code},
    {"Cannot open", -16414, ctl_code},
    {"Line Not Parsed,", -16413, ctl_code},
    {"Invalid contact information", kRcBad, ctl_code},
    {"Switch not supported", kRcBad, ctl_code},
    {"Invalid privileged user list", kRcBad, ctl_code},
    {"All of the specified users are already in the privileged user list", -16091, ctl_code},
    {"Invalid interval", kRcBad, ctl_code},
    {"Storage system option not available", -16078, ctl_code},
    {"Option not suppported", kRcBad, ctl_code},
    {"Option not supported", kRcBad, ctl_code},
    {"switch is not supported", kRcBad, ctl_code},
};

// ctl_op indexes this table with the numeric value of CtlId, so the order has to follow that enum.
// The style decides how unknown lines are traced, whether polling is left alone, and how the
// status and the no-data mark weigh against the result.
const CtlOp kCtlOps[] = {
    {"ZUB_CilResetBusSpeed_na", CTL_ROWS(kResetBusRows), CtlStyle::plain},
    {"ZUB_CilCacheCardInitialize_na", CTL_ROWS(kCacheCardRows), CtlStyle::plain},
    {"ZUB_CilUuidBaseSet_na", CTL_ROWS(kUuidRows), CtlStyle::plain},
    {"ZUB_CilStatsClear_na", CTL_ROWS(kStatsClearRows), CtlStyle::plain},
    {"ZUB_CilSpPortAlpaSet_na", CTL_ROWS(kAlpaRows), CtlStyle::plain},
    {"ZUB_CilSpNetworkInfoSet_na", CTL_ROWS(kNetworkRows), CtlStyle::plain},
    {"ZUB_CilSetLoop_na", CTL_ROWS(kSetLoopRows), CtlStyle::plain},
    {"ZUB_CilShutDown_na", CTL_ROWS(kShutdownRows), CtlStyle::plain},
    {"ZUB_CilReboot_na", CTL_ROWS(kRebootRows), CtlStyle::plain},
    {"ZUB_CilLogClear_na", CTL_ROWS(kLogClearRows), CtlStyle::plain},
    {"ZUB_CilDiskDownload_na", CTL_ROWS(kFirmwareRows), CtlStyle::debug},
    {"ZUB_CilArrayRegisterSet_na", CTL_ROWS(kRegisterRows), CtlStyle::plain},
    {"ZUB_CilSpTimeSet_na", CTL_ROWS(kSpTimeRows), CtlStyle::plain},
    {"ZUB_CilFailOverModeSet_na", CTL_ROWS(kFailoverRows), CtlStyle::confirm},
    {"ZUB_CilBehaviorModeSet_na", CTL_ROWS(kBehaviorRows), CtlStyle::confirm},
    {"ZUB_CilArrayChangeName_na", CTL_ROWS(kArrayNameRows), CtlStyle::confirm},
    {"ZUB_CilCacheChange_na", CTL_ROWS(kCacheChangeRows), CtlStyle::plain},
    {"ZUB_CilSpCacheChange_na", CTL_ROWS(kSpCacheRows), CtlStyle::plain},
    {"ZUB_CilSoftwareInstall_na", CTL_ROWS(kInstallRows), CtlStyle::plain},
    {"ZUB_CilSoftwareCommit_na", CTL_ROWS(kCommitRows), CtlStyle::plain},
    {"ZUB_CilSoftwareRevert_na", CTL_ROWS(kRevertRows), CtlStyle::debug_each},
    {"ZUB_CilSoftwareStsClear_na", CTL_ROWS(kStatusClearRows), CtlStyle::plain},
    {"ZUB_CilAgentCfgWriteFile_na", CTL_ROWS(kAgentWriteRows), CtlStyle::plain},
    {"ZUB_CilAgentCfgReadFile_na", CTL_ROWS(kAgentReadRows), CtlStyle::plain},
    {"ZUB_CilAgentConfigChange_na", CTL_ROWS(kAgentChangeRows), CtlStyle::keep_code},
};
// Catches a missing or extra row, but not two rows that have changed places.
static_assert(sizeof kCtlOps / sizeof kCtlOps[0] == static_cast<size_t>(CtlId::count), "one row per operation");

// The CLI 6.17 and arrays up to 6.17.255 know neither the cache-card
// initialisation nor the shutdown.
bool gate_a(T_ZUB_CCB *ccb)
{
    // The array revision is compared in hex: 0x611FF is 6.17.255, so 0x61200, which is 6.18.0,
    // passes. The CLI revision is a decimal number, 617 for 6.17, and an unknown CLI, 0x7fffffff,
    // counts as new enough. Both sides have to pass.
    const int cli = client_rev2int(ccb);
    return (cli == 0x7fffffff || cli > 617) && ccb->array_revision > 0x611FFu;
}

// Stops at size when the field has no terminator.
size_t text_len(const char *text, size_t size) { return strnlen(text, size); }

// The double-quoted length of one text of the change, or 0 after the
// quoting failure's trace (its code in *rc).
size_t quoted_length(const char *field, const char *text, int *rc)
{
    // The scratch copy serves only to learn the length; the command text itself is added later
    // from the original string.
    char quoted[512];
    const int q = qemStrEscape_c(quoted, sizeof quoted, text, 0);
    // The length has to be taken before the wipe clears the buffer.
    const size_t n = std::strlen(quoted);
    wipe(quoted, sizeof quoted);
    // *rc is written only on failure, so the caller must start it at 0 and test it after the call.
    if (q == 0)
        return n;
    // One particular result maps to -17150, the code an overlong command gets as well; the others
    // become ZUB_CIL_RC_NO_DATA.
    tracef(kTraceOpError, __FILE__, __LINE__, "Failed to quote argument %s %s - qemStrEscape_c failed with %d", field,
           text, q);
    *rc = q == 700003904 ? -17150 : ZUB_CIL_RC_NO_DATA;
    return 0;
}

// A user count of all ones is a count not set.
uint32_t user_count(const char *const *users, uint32_t count)
{
    // Without a list the count is ignored, so the loops in build_agent_change do not index a null
    // array.
    return users == nullptr || count == 0xFFFFFFFFu ? 0 : count;
}

// Works in two passes over the same tables: the first adds up the length with each value quoted,
// the second writes the line. A contact of ops alone counts 23 + 3 + 10 + 5 = 41, for the head,
// the closing -o, the switch and the value in its quotes.
int build_agent_change(const T_ZUB_CIL_AGENT_CONFIG_CHANGE *r, Line *cmd)
{
    if (r == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // A reload is a command of its own, and the other fields of the record are then not looked at.
    if (r->reload != 0) {
        cmd->lit("remoteconfig -reloadconfig");
        return 0;
    }
    int rc = 0;
    size_t written = std::strlen("remoteconfig -setconfig") + 3;
    const struct {
        const char *field, *sw, *text;
    } texts[] = {{"contact_person", " -contact ", r->contact_person},
                 {"description", " -description ", r->description},
                 {"filename", " -f ", r->filename}};
    for (const auto &t : texts) {
        // Only null leaves a text out. An empty text still adds its switch, so it is not the same
        // as a field that is not set.
        if (t.text == nullptr)
            continue;
        written += std::strlen(t.sw) + quoted_length(t.field, t.text, &rc);
        if (rc != 0)
            return rc;
    }
    const struct {
        const char *field, *sw;
        char *const *users;
        uint32_t count;
    } lists[] = {{"users_to_add", " -adduser ", r->users_to_add, user_count(r->users_to_add, r->add_count)},
                 {"users_to_remove", " -rmuser ", r->users_to_remove, user_count(r->users_to_remove, r->remove_count)}};
    for (const auto &l : lists) {
        for (uint32_t i = 0; i < l.count; ++i) {
            // The switch comes once, before the first user, and each further user costs one
            // separator. Users ops and lab on the add list cost 10 + 5 + 1 + 5 = 21.
            written += i == 0 ? std::strlen(l.sw) : 1;
            // A null entry keeps its separator in both passes, so the count still matches the
            // text.
            if (l.users[i] == nullptr)
                continue;
            written += quoted_length(l.field, l.users[i], &rc);
            if (rc != 0)
                return rc;
            // Tested inside the loop so that an overlong list is refused early instead of being
            // quoted to its end.
            if (written > kCommandMax)
                return -17150;
        }
    }
    // Both 0 and all ones mean that no interval was given.
    const bool interval = r->interval != 0 && r->interval != 0xFFFFFFFFu;
    // With no buffer snprintf just returns the length it would write, 13 for an interval of 60.
    if (interval)
        written += static_cast<size_t>(std::snprintf(nullptr, 0, " -interval %u", r->interval));
    if (written > kCommandMax)
        return -17150;

    // No failure is returned from here on, so cmd is complete on success and still untouched on
    // each error return above.
    cmd->lit("remoteconfig -setconfig");
    for (const auto &t : texts)
        if (t.text != nullptr)
            cmd->lit(t.sw).word(t.text);
    for (const auto &l : lists) {
        for (uint32_t i = 0; i < l.count; ++i) {
            cmd->lit(i == 0 ? l.sw : " ");
            if (l.users[i] != nullptr)
                cmd->word(l.users[i]);
        }
    }
    if (interval)
        cmd->litf(" -interval %u", r->interval);
    cmd->lit(" -o");
    return 0;
}

} // namespace

// There is no range check: id must name an operation, and CtlId::count would read past the table.
const CtlOp &ctl_op(CtlId id) { return kCtlOps[static_cast<int>(id)]; }

// Reads the answer of a started run, closes its source and returns one code. The last deciding
// line wins: a later code row replaces an earlier code, and a later success row sets the result
// back to 0. The caller must not use the text or the stream afterwards.
int ctl_read(T_ZUB_CCB *ccb, const CtlOp &op, RunOut *run)
{
    int status = 0;
    int result = 0;
    unsigned char no_data = 0;
    bool header = false;
    const bool have_buffer = for_each_answer_line(
        ccb, run->text, run->stream, run->kind, &status,
        [&](char *line) {
            for (size_t i = 0; i < op.row_count; ++i) {
                const CtlRow &r = op.rows[i];
                if (!op_found(line, r.text))
                    continue;
                // A code from a row is firmer than a no-data mark left by an earlier line, so the
                // mark is cleared. A success row leaves the mark standing.
                if (r.kind == ctl_code) {
                    result = r.code;
                    no_data = 0;
                } else if (r.kind == ctl_success) {
                    result = 0;
                }
                return;
            }
            // The operation's own rows have already been tried, so they take precedence over the
            // meaning parseCommonErrors would give the same line.
            if (parseCommonErrors(ccb, line, &status, &result, &no_data) != 0)
                return;
            // A line nobody knows is only traced and does not change the result. For a confirmed
            // setting the trace level depends on whether the answer file is in use, which ctl_call
            // has settled before the run.
            if (op.style == CtlStyle::confirm) {
                const uint32_t level = ccb->answer_file_f == 1 ? kTraceOpDebug : kTraceOpGate;
                tracef(level, __FILE__, __LINE__, "%s read the following unknown line:", op.name);
                tracef(level, __FILE__, __LINE__, "%s", line);
            } else if (op.style == CtlStyle::debug_each) {
                tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line:", op.name);
                tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
            } else if (op.style == CtlStyle::debug) {
                // This style writes its heading once for the whole run; the other styles repeat it
                // with each unknown line.
                if (!header)
                    tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line(s):", op.name);
                header = true;
                tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
            } else {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", op.name);
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            }
        },
        [] { return false; });
    // Without a line buffer there is no answer to judge, so the run is released and the fixed code
    // returned.
    if (!have_buffer) {
        op_release(ccb, run);
        op_trace_failure(op.name, -16350, kTraceOpError);
        return -16350;
    }
    // A confirmed setting lets a non-zero read status replace whatever the rows found. Otherwise
    // the no-data mark replaces the result, except that keep_code lets an earlier code stand:
    // -16090 stays -16090, where a plain operation would return ZUB_CIL_RC_NO_DATA.
    if (op.style == CtlStyle::confirm && status != 0)
        result = status;
    else if (no_data == 1 && (op.style != CtlStyle::keep_code || result == 0))
        result = ZUB_CIL_RC_NO_DATA;
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else {
        // The process has to be closed in any case, but its exit status counts only when the
        // reading ended with status 0.
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, status, &exit_status) != 0 && status == 0)
            result = check_and_set_for_signals(exit_status, result);
    }
    *run = RunOut();
    if (result != 0)
        op_trace_failure(op.name, result, kTraceOpError);
    // A read status still reaches the caller when no line produced a code.
    return result != 0 ? result : status;
}

// Executes a finished command and reads its answer. Any selection made in the control block has to
// stay alive until this returns, because both the run and the reading use the block.
int ctl_run(T_ZUB_CCB *ccb, CtlId id, const Line &cmd)
{
    const CtlOp &op = ctl_op(id);
    OpDesc frame_op;
    frame_op.name = op.name;
    // The confirmed settings leave polling as the previous command left it.
    frame_op.poll = op.style == CtlStyle::confirm ? Poll::untouched : Poll::change;
    RunOut run;
    // A run that fails to start has no answer, so its code goes back without a call of ctl_read.
    if (int rc = op_execute(ccb, frame_op, cmd, &run))
        return rc;
    return ctl_read(ccb, op, &run);
}

// Turns an operation and its arguments into command text, refusing bad arguments before anything
// is executed. After a failure cmd may hold part of a line and must be dropped, as ctl_call does.
int build_ctl(CtlId id, T_ZUB_CCB *ccb, const CtlArgs &a, Line *cmd)
{
    switch (id) {
    case CtlId::reset_bus:
        cmd->lit("backendbus -resetspeed");
        break;
    case CtlId::cache_card:
        if (!gate_a(ccb))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        cmd->lit("nvramcard -initialize -o");
        break;
    case CtlId::uuid_base:
        cmd->litf("baseuuid %u", a.base);
        break;
    case CtlId::stats_clear:
        cmd->lit("clearstats");
        break;
    case CtlId::alpa:
        // Only sp 2 selects SP A; every other value goes to SP B. With sp 2, port 1 and alpa 5 the
        // line is alpa -set -sp a -portid 1 5 -o.
        cmd->lit(a.sp == 2 ? "alpa -set -sp a" : "alpa -set -sp b").litf(" -portid %u %u -o", a.port, a.alpa);
        break;
    case CtlId::network: {
        const T_ZUB_CIL_SP_NETWORK_INFO *n = a.network;
        if (n == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Each text travels with the size of its own field, because a field may be full to its
        // last byte and then has no terminator to stop at.
        const struct {
            const char *sw;
            const char *text;
            size_t size;
        } parts[] = {{" -name ", n->name, sizeof n->name},
                     {" -address ", n->ip_address, sizeof n->ip_address},
                     {" -gateway ", n->gateway, sizeof n->gateway},
                     {" -subnetmask ", n->subnet_mask, sizeof n->subnet_mask}};
        cmd->lit("networkadmin -set");
        for (const auto &p : parts) {
            const size_t len = text_len(p.text, p.size);
            // An empty field drops its switch, so that setting is not part of the command.
            if (len == 0)
                continue;
            // The copy supplies the terminator that a completely filled field lacks.
            const std::string value(p.text, len);
            cmd->lit(p.sw).word(value.c_str());
        }
        cmd->lit(" -o");
        break;
    }
    case CtlId::set_loop:
        cmd->lit("setloop");
        // 0x7fffffff marks a setting to leave out. Of the other values 0 sends 0 and anything else
        // sends 1, so failover 5 with loop left out gives setloop -spfo 1.
        if (a.failover != 0x7fffffff)
            cmd->lit(a.failover != 0 ? " -spfo 1" : " -spfo 0");
        if (a.loop != 0x7fffffff)
            cmd->lit(a.loop != 0 ? " -ple 1" : " -ple 0");
        break;
    case CtlId::shutdown:
        if (!gate_a(ccb))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        cmd->lit("shutdown -o");
        break;
    case CtlId::reboot:
        cmd->lit("rebootSP").lit(a.both == 1 ? " -both" : "").lit(" -o");
        break;
    case CtlId::log_clear:
        cmd->lit("clearlog");
        break;
    case CtlId::firmware: {
        if (a.file == nullptr || a.disks == nullptr || a.disk_count <= 0)
            return ZUB_CIL_RC_NULL_ARG;
        // The text as written: "firmware <file>[ -c] -d <disk>... -o".
        size_t written = 9 + std::strlen(a.file) + (a.flags == 1 ? 3 : 0) + 3 + 3;
        // Refuses a null disk name before any text is written. The names count without quotes:
        // file /tmp/fw and disk 0_0_1 without -c make 9 + 7 + 3 + 3 + 6 = 28.
        for (int i = 0; i < a.disk_count; ++i) {
            if (a.disks[i] == nullptr)
                return ZUB_CIL_RC_NULL_ARG;
            written += 1 + std::strlen(a.disks[i]);
        }
        // An overlong firmware command gives ZUB_CIL_RC_BAD_VALUE, where the other operations with
        // this limit give -17150.
        if (written > kCommandMax)
            return ZUB_CIL_RC_BAD_VALUE;
        cmd->lit("firmware ").word(a.file);
        if (a.flags == 1)
            cmd->lit(" -c");
        cmd->lit(" -d");
        for (int i = 0; i < a.disk_count; ++i)
            cmd->lit(" ").word(a.disks[i]);
        cmd->lit(" -o");
        break;
    }
    case CtlId::register_host:
        // The host is not part of the command text; ctl_call makes it the address for the run.
        // Checking it here keeps a null or empty host from replacing that address.
        if (a.file == nullptr || a.file[0] == '\0')
            return ZUB_CIL_RC_NULL_ARG;
        cmd->lit("register");
        break;
    case CtlId::sp_time: {
        // As unsigned numbers, negative values of month, day, hour and minute become very large
        // and fail the upper limits below: -1 turns into 4294967295.
        const uint32_t mo = static_cast<uint32_t>(a.month), d = static_cast<uint32_t>(a.day),
                       y = static_cast<uint32_t>(a.year), h = static_cast<uint32_t>(a.hour),
                       mi = static_cast<uint32_t>(a.minute);
        // The day is held to 31 whatever the month, so 31 February passes this test and is left to
        // the CLI.
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1900 || h > 23 || mi > 59)
            return kRcBad;
        cmd->litf("setsptime -M %u -D %u -Y %u -h %u -m %u", mo, d, y, h, mi);
        if (addGMTOffset(ccb) != 0)
            cmd->litf(" -GMTOFF %d", getGMTOffset());
        break;
    }
    case CtlId::failover:
        cmd->litf("failovermode %d", a.mode);
        // Exactly one way of confirming is used: the switch here, or the answer file that ctl_call
        // selects with the same test. If the two places used different tests, a command could end
        // up with both or with neither.
        if (!wants_answer_file(ccb))
            cmd->lit(" -o");
        break;
    case CtlId::behavior:
        if (a.mode != 0 && a.mode != 1)
            return kRcBad;
        cmd->lit(a.mode == 0 ? "unitserialnumber array" : "unitserialnumber lun");
        if (!wants_answer_file(ccb))
            cmd->lit(" -o");
        break;
    case CtlId::array_name: {
        if (a.file == nullptr || a.file[0] == '\0')
            return ZUB_CIL_RC_NULL_ARG;
        // The name is one value word of the line; its double-quoted form
        // still bounds what is accepted.
        char quoted[512];
        const int q = qemStrEscape_c(quoted, sizeof quoted, a.file, 0);
        wipe(quoted, sizeof quoted);
        if (q != 0) {
            tracef(kTraceOpError, __FILE__, __LINE__,
                   "Failed to quote argument new_name %s - qemStrEscape_c failed with %d", a.file, q);
            return q == 700003904 ? -17150 : ZUB_CIL_RC_NO_DATA;
        }
        // Counts the command word with its space, the name, two quotes and the closing -o, then
        // one more for each double quote inside the name. A five-character name with one inner
        // quote gives 10 + 5 + 2 + 3 + 1 = 21. The -o is counted even when the answer file takes
        // its place.
        size_t written = 10 + std::strlen(a.file) + 2 + 3;
        for (const char *p = a.file; *p != '\0'; ++p)
            written += *p == '"' ? 1 : 0;
        if (written > kCommandMax)
            return -17150;
        cmd->lit("arrayname ").word(a.file);
        if (!wants_answer_file(ccb))
            cmd->lit(" -o");
        break;
    }
    case CtlId::cache_change: {
        const T_ZUB_CIL_CACHE_INFO *r = a.cache;
        if (r == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // There are two marks for a value to leave as it is: all ones for the unsigned sizes and
        // 0x7fffffff for the signed states. With only the watermarks 60 and 80 set, the line is
        // setcache -l 60 -h 80.
        constexpr uint32_t kSame = 0xFFFFFFFFu;
        constexpr int32_t kSameState = 0x7fffffff;
        cmd->lit("setcache");
        const struct {
            const char *format;
            uint32_t value;
        } sizes[] = {{" -p %u", r->page_size},        {" -l %u", r->low_watermark},
                     {" -h %u", r->high_watermark},   {" -rsza %u", r->spa_read_cache_size},
                     {" -rszb %u", r->spb_read_cache_size}};
        // A value of 0 is sent like any other; only the mark leaves a switch out.
        for (const auto &z : sizes)
            if (z.value != kSame)
                cmd->litf(z.format, z.value);
        // One write cache size for both SPs, from SP A's field.
        if (r->spa_write_cache_size != kSame)
            cmd->litf(" -wsza %u -wszb %u", r->spa_write_cache_size, r->spa_write_cache_size);
        if (r->spa_read_cache_state != kSameState)
            cmd->lit(r->spa_read_cache_state == 1 ? " -rca 1" : " -rca 0");
        if (r->spb_read_cache_state != kSameState)
            cmd->lit(r->spb_read_cache_state == 1 ? " -rcb 1" : " -rcb 0");
        // As with the size, the write cache state is taken from SP A's field alone. In all three
        // states 1 sends 1 and any other value that is set sends 0.
        if (r->spa_write_cache_state != kSameState)
            cmd->lit(r->spa_write_cache_state == 1 ? " -wc 1" : " -wc 0");
        const int cli = client_rev2int(ccb);
        // The switch needs a CLI above 6.04, an array above 6.4.255, which is 0x604FF, and a model
        // code above 8. When one of these is missing the field is passed over and the rest of the
        // change is still sent.
        if ((cli == 0x7fffffff || cli > 604) && ccb->array_revision > 0x604FFu && ccb->model > 8 &&
            r->ha_cache_vault != kSameState) {
            // Asking for the vault on such a model refuses the whole change, although cmd already
            // holds the other switches.
            if (ccb->model >= 48) {
                tracef(kTraceOpError, __FILE__, __LINE__,
                       "ZUB_CilCacheChange_na() failed with %d: ha_cache_vault is unsupported KV4 onwards",
                       kRcVaultGone);
                return kRcVaultGone;
            }
            cmd->lit(r->ha_cache_vault == 1 ? " -hacv 1" : " -hacv 0");
        }
        break;
    }
    case CtlId::sp_cache:
        // Off is 2 here, not 0 as in the cache states above, and 0 is refused.
        if (a.mode == 1)
            cmd->lit("cache -sp -modify -wc on -o");
        else if (a.mode == 2)
            cmd->lit("cache -sp -modify -wc off -o");
        else
            return ZUB_CIL_RC_BAD_VALUE;
        break;
    case CtlId::sw_install:
    case CtlId::sw_commit:
    case CtlId::sw_revert: {
        // The package operations borrow fields of CtlArgs: disks and disk_count carry the files or
        // package names, and mode carries the delay.
        if (a.disk_count <= 0 || a.disks == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const size_t count = static_cast<size_t>(a.disk_count);
        const char *head = id == CtlId::sw_install ? "ndu -install" : id == CtlId::sw_commit ? "ndu -commit"
                                                                                             : "ndu -revert -o";
        // The length the command has with each name in its double quotes.
        size_t written = std::strlen(head);
        for (size_t i = 0; i < count; ++i) {
            const char *name = a.disks[i];
            // A null name leaves just its separating space, in the count here as in the text
            // below.
            written += 1;
            if (name == nullptr)
                continue;
            char quoted[512];
            const int q = qemStrEscape_c(quoted, sizeof quoted, name, 0);
            written += std::strlen(quoted);
            if (q != 0) {
                tracef(kTraceOpError, __FILE__, __LINE__,
                       id == CtlId::sw_commit ? "Failed to quote argument software %s  - qemStrEscape_c failed with %d"
                                              : "Failed to quote argument software %s - qemStrEscape_c failed with %d",
                       name, q);
                return q == 700003904 ? -17150 : ZUB_CIL_RC_NO_DATA;
            }
        }
        // A delay of -1 means none, while 0 is sent as -delay 0. A commit takes no delay at all,
        // and the same condition has to guard the count and the text.
        if (id != CtlId::sw_commit && a.mode != -1)
            written += std::snprintf(nullptr, 0, " -delay %u", static_cast<uint32_t>(a.mode));
        if (id == CtlId::sw_install)
            written += 7;
        // Nothing has been written to cmd up to here, so an overlong list leaves it empty.
        // Committing the single package pkg counts 11 + 1 + 5 = 17.
        if (written > kCommandMax)
            return -17150;
        cmd->lit(head);
        for (size_t i = 0; i < count; ++i) {
            cmd->lit(" ");
            if (a.disks[i] != nullptr)
                cmd->word(a.disks[i]);
        }
        if (id != CtlId::sw_commit && a.mode != -1)
            cmd->litf(" -delay %u", static_cast<uint32_t>(a.mode));
        if (id == CtlId::sw_install)
            cmd->lit(" -force");
        break;
    }
    case CtlId::sw_clear:
        cmd->lit("ndu -status -clear");
        break;
    case CtlId::agent_write:
    case CtlId::agent_read: {
        if (a.file == nullptr || a.file[0] == '\0')
            return ZUB_CIL_RC_NULL_ARG;
        // 31 and 27 are the lengths of the two command heads with their last space, and the read
        // adds 3 for its -o. A change to either text needs its number changed too.
        const size_t head = id == CtlId::agent_write ? 31 : 27;
        if (head + std::strlen(a.file) + (id == CtlId::agent_read ? 3 : 0) > kCommandMax)
            return -17150;
        // The directions are seen from the file: the write gets the configuration and stores it in
        // the file, and the read sets the configuration from the file.
        if (id == CtlId::agent_write)
            cmd->lit("remoteconfig -getconfig -write ").word(a.file);
        else
            cmd->lit("remoteconfig -setconfig -f ").word(a.file).lit(" -o");
        break;
    }
    case CtlId::agent_change:
        return build_agent_change(a.agent, cmd);
    // Because the switch has no default case, a compiler that checks enum switches can report an
    // operation added without a command.
    case CtlId::count:
        return ZUB_CIL_RC_BAD_VALUE;
    }
    return 0;
}

bool wants_answer_file(T_ZUB_CCB *ccb)
{
    // One old side is enough: a CLI up to 603, or an array up to 0x603FF, which is 6.3.255. An
    // unknown CLI, 0x7fffffff, is not taken as old, so the array alone decides then.
    const int cli = client_rev2int(ccb);
    return cli <= 603 || ccb->array_revision <= 0x603FFu;
}

namespace {

// The answer file of one confirmed setting: the file goes and the
// selection is cleared on every return after it was made.
class AnswerFileSelection {
public:
    // Only sets the fields that ask for an answer file; the path is looked at again in the
    // destructor.
    AnswerFileSelection(T_ZUB_CCB *ccb, bool feed) : ccb_(ccb)
    {
        // The fields are written in both cases, so a value left by an earlier command cannot
        // select the answer file by accident.
        ccb_->answer_file_f = feed ? 1 : 0;
        ccb_->answer_count = feed ? 1 : 0;
    }
    AnswerFileSelection(const AnswerFileSelection &) = delete;
    AnswerFileSelection &operator=(const AnswerFileSelection &) = delete;
    ~AnswerFileSelection()
    {
        // Runs once ctl_run has returned and the file has served its purpose. The test skips the
        // removal when no path is set, and a failing unlink is ignored because the result of the
        // setting is already fixed.
        if (ccb_->answer_file_path[0] != '\0')
            (void)::unlink(ccb_->answer_file_path);
        ccb_->answer_file_f = 0;
        ccb_->answer_count = 0;
    }

private:
    T_ZUB_CCB *ccb_;
};

} // namespace

namespace {

// The agent commands pick the CLI for their own run: the interface word is
// put back on every return.
class InterfaceWord {
public:
    // The members are initialised before the body runs, so saved_ holds the old word by the time
    // it is overwritten.
    InterfaceWord(T_ZUB_CCB *ccb, uint32_t word) : ccb_(ccb), saved_(ccb->interface_mask)
    {
        ccb_->interface_mask = word;
    }
    InterfaceWord(const InterfaceWord &) = delete;
    InterfaceWord &operator=(const InterfaceWord &) = delete;
    ~InterfaceWord() { ccb_->interface_mask = saved_; }

private:
    T_ZUB_CCB *ccb_;
    uint32_t saved_;
};

} // namespace

// Picks the setup an operation needs, builds its command and runs it. The setup objects live until
// the return, so building, running and reading all see the same selection in the control block.
int ctl_call(T_ZUB_CCB *ccb, CtlId id, const CtlArgs &a)
{
    const CtlOp &op = ctl_op(id);
    if (id == CtlId::agent_write || id == CtlId::agent_read || id == CtlId::agent_change) {
        // Has to be in place before the version gate, so that the gate and the run work with the
        // same interface word.
        InterfaceWord word(ccb, id == CtlId::agent_change ? 5u : 1u);
        if (int rc = op_version_gate(ccb, op.name))
            return rc;
        Line cmd;
        // Built before the host is taken over, so a refused request leaves the block's address as
        // it was.
        const int rc = build_ctl(id, ccb, a, &cmd);
        if (rc != 0) {
            op_trace_failure(op.name, rc, kTraceOpError);
            return rc;
        }
        // The host stays the SP address of the block's next runs, until
        // the block is prepared again.
        if (a.host != nullptr && a.host[0] != '\0')
            ccb->address_override = a.host;
        return ctl_run(ccb, id, cmd);
    }
    // The write-cache switch has no version check.
    if (id != CtlId::sp_cache) {
        if (int rc = op_version_gate(ccb, op.name))
            return rc;
    }
    if (op.style == CtlStyle::confirm || id == CtlId::sw_revert) {
        // The revert always answers its prompt from the file.
        AnswerFileSelection selection(ccb, id == CtlId::sw_revert || wants_answer_file(ccb));
        // The selection above already exists when the command is built, so its fields are cleared
        // after a build failure as well as after a run.
        Line cmd;
        const int rc = build_ctl(id, ccb, a, &cmd);
        if (rc != 0) {
            // A wrong behaviour mode is answered without a trace.
            if (id != CtlId::behavior)
                op_trace_failure(op.name, rc, kTraceOpError);
            return rc;
        }
        return ctl_run(ccb, id, cmd);
    }
    // build_ctl would give the same code, but this early return keeps the case out of the trace.
    if (id == CtlId::cache_change && a.cache == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Line cmd;
    const int rc = build_ctl(id, ccb, a, &cmd);
    if (rc != 0) {
        // The vault refusal has its own trace.
        if (rc != kRcVaultGone)
            op_trace_failure(op.name, rc, kTraceOpError);
        return rc;
    }
    // The host stays the address of the SP for the block's next runs too,
    // until the block is prepared again.
    if (id == CtlId::register_host)
        ccb->address_override = a.file;
    return ctl_run(ccb, id, cmd);
}

// The statistics switch: no version check, its own line loop.
int stat_set(T_ZUB_CCB *ccb, int32_t on, int32_t type)
{
    static const char name[] = "ZUB_CilStatSet_na";
    // The type must be positive on old arrays too, where it has no other use. This refusal and the
    // bad value below are returned without a trace.
    if (type <= 0)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    Line cmd;
    // 0x61CFF is 6.28.255. Above it the type alone picks the command and the on argument is not
    // read: revision 0x61D00 with type 2 sends setstats -powersavings -off. Up to it a non-zero on
    // sends setstats -on.
    if (ccb->array_revision > 0x61CFFu) {
        if (type == 1)
            cmd.lit("setstats -powersavings -on");
        else if (type == 2)
            cmd.lit("setstats -powersavings -off");
        else
            return ZUB_CIL_RC_BAD_VALUE;
    } else {
        cmd.lit(on != 0 ? "setstats -on" : "setstats -off");
    }
    OpDesc frame_op;
    frame_op.name = name;
    frame_op.poll = Poll::change;
    RunOut run;
    if (int rc = op_execute(ccb, frame_op, cmd, &run))
        return rc;
    int status = 0;
    int result = 0;
    unsigned char no_data = 0;
    const bool have_buffer = for_each_answer_line(
        ccb, run.text, run.stream, run.kind, &status,
        [&](char *line) {
            if (op_found(line, "Cannot access device")) {
                // Once a code is set, unknown lines that follow can no longer raise the no-data
                // mark.
                result = -16025;
                no_data = 0;
                return;
            }
            if (parseCommonErrors(ccb, line, &status, &result, &no_data) != 0)
                return;
            // Unlike in ctl_read, a line nobody knows makes the run end in ZUB_CIL_RC_NO_DATA
            // unless a code is already set. An unknown line, then Cannot access device, then
            // another unknown line leaves -16025, because the code clears the mark and blocks a
            // new one.
            if (result == 0) {
                no_data = 1;
                tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", name);
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            }
        },
        [] { return false; });
    if (!have_buffer) {
        op_release(ccb, &run);
        return -16350;
    }
    // The order of these steps sets the precedence: the read status replaces the result of the
    // lines, the exit status is used only when that status is 0, and the no-data mark, applied
    // last, wins over both.
    if (status != 0)
        result = status;
    if (run.kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run.text);
    } else {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, status, &exit_status) != 0 && status == 0)
            result = check_and_set_for_signals(exit_status, result);
    }
    if (no_data == 1)
        result = ZUB_CIL_RC_NO_DATA;
    if (result != 0)
        op_trace_failure(name, result, kTraceOpError);
    return result;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Generates one exported function. The stem gives both the symbol and the name passed to
// zub::framed, params is the whole parameter list in parentheses and has to call the control block
// ccb, and fill copies the arguments into CtlArgs. Several assignments form one parenthesised
// comma expression, because bare commas would split the macro arguments.
#define CTL_ENTRY(stem, id, params, fill)                                                               \
    int ZUB_Cil##stem##_na params                                                                        \
    {                                                                                                    \
        CtlArgs a;                                                                                       \
        fill;                                                                                            \
        return zub::framed("ZUB_Cil" #stem "_na", __FILE__, __LINE__, [&] { return ctl_call(ccb, id, a); }); \
    }

// A fill of (void)0 means there is nothing to copy. The unsigned counts of the package entries are
// capped before the cast to int: 3000000000 becomes 2147483647, where a plain cast could turn
// negative and be refused as an empty list.
CTL_ENTRY(ResetBusSpeed, CtlId::reset_bus, (T_ZUB_CCB * ccb), (void)0)
CTL_ENTRY(CacheCardInitialize, CtlId::cache_card, (T_ZUB_CCB * ccb), (void)0)
CTL_ENTRY(UuidBaseSet, CtlId::uuid_base, (T_ZUB_CCB * ccb, uint32_t base), a.base = base)
CTL_ENTRY(StatsClear, CtlId::stats_clear, (T_ZUB_CCB * ccb), (void)0)
CTL_ENTRY(SpPortAlpaSet, CtlId::alpa, (T_ZUB_CCB * ccb, int32_t sp, uint32_t port, uint32_t alpa),
          (a.sp = sp, a.port = port, a.alpa = alpa))
CTL_ENTRY(SpNetworkInfoSet, CtlId::network, (T_ZUB_CCB * ccb, void *info),
          a.network = static_cast<const T_ZUB_CIL_SP_NETWORK_INFO *>(info))
CTL_ENTRY(SetLoop, CtlId::set_loop, (T_ZUB_CCB * ccb, int32_t loop, int32_t failover),
          (a.loop = loop, a.failover = failover))
CTL_ENTRY(ShutDown, CtlId::shutdown, (T_ZUB_CCB * ccb), (void)0)
CTL_ENTRY(Reboot, CtlId::reboot, (T_ZUB_CCB * ccb, int32_t both), a.both = both)
CTL_ENTRY(LogClear, CtlId::log_clear, (T_ZUB_CCB * ccb), (void)0)
CTL_ENTRY(DiskDownload, CtlId::firmware, (T_ZUB_CCB * ccb, const char *file, int disk_count, char **disks, int flags),
          (a.file = file, a.disk_count = disk_count, a.disks = disks, a.flags = flags))
CTL_ENTRY(ArrayRegisterSet, CtlId::register_host, (T_ZUB_CCB * ccb, const char *host), a.file = host)
CTL_ENTRY(SpTimeSet, CtlId::sp_time,
          (T_ZUB_CCB * ccb, int32_t month, int32_t day, int32_t year, int32_t hour, int32_t minute),
          (a.month = month, a.day = day, a.year = year, a.hour = hour, a.minute = minute))

CTL_ENTRY(FailOverModeSet, CtlId::failover, (T_ZUB_CCB * ccb, int32_t mode), a.mode = mode)
CTL_ENTRY(BehaviorModeSet, CtlId::behavior, (T_ZUB_CCB * ccb, uint32_t mode), a.mode = static_cast<int32_t>(mode))
CTL_ENTRY(ArrayChangeName, CtlId::array_name, (T_ZUB_CCB * ccb, const char *new_name), a.file = new_name)
CTL_ENTRY(CacheChange, CtlId::cache_change, (T_ZUB_CCB * ccb, void *record),
          a.cache = static_cast<const T_ZUB_CIL_CACHE_INFO *>(record))
CTL_ENTRY(SpCacheChange, CtlId::sp_cache, (T_ZUB_CCB * ccb, int32_t write_cache), a.mode = write_cache)
CTL_ENTRY(SoftwareInstall, CtlId::sw_install, (T_ZUB_CCB * ccb, int32_t delay, uint32_t count, char **files),
          (a.mode = delay, a.disk_count = static_cast<int>(count > 0x7fffffffu ? 0x7fffffffu : count), a.disks = files))
CTL_ENTRY(SoftwareCommit, CtlId::sw_commit, (T_ZUB_CCB * ccb, uint32_t count, char **packages),
          (a.disk_count = static_cast<int>(count > 0x7fffffffu ? 0x7fffffffu : count), a.disks = packages))
CTL_ENTRY(SoftwareRevert, CtlId::sw_revert, (T_ZUB_CCB * ccb, int32_t delay, uint32_t count, char **packages),
          (a.mode = delay, a.disk_count = static_cast<int>(count > 0x7fffffffu ? 0x7fffffffu : count),
           a.disks = packages))
CTL_ENTRY(SoftwareStsClear, CtlId::sw_clear, (T_ZUB_CCB * ccb), (void)0)

#undef CTL_ENTRY

int ZUB_CilAgentCfgWriteFile_na(T_ZUB_CCB *ccb, const char *host, const char *file)
{
    // The host travels apart from the file so that ctl_call can make it the address of the run. A
    // null or empty host keeps the address the block already has.
    CtlArgs a;
    a.host = host;
    a.file = file;
    return zub::framed("ZUB_CilAgentConfigWrite", __FILE__, __LINE__,
                       [&] { return ctl_call(ccb, CtlId::agent_write, a); });
}

int ZUB_CilAgentCfgReadFile_na(T_ZUB_CCB *ccb, const char *host, const char *file)
{
    // Here the file is the source of the configuration, not its target, and a null or empty name
    // is refused by build_ctl.
    CtlArgs a;
    a.host = host;
    a.file = file;
    return zub::framed("ZUB_CilAgentCfgReadFile_na", __FILE__, __LINE__,
                       [&] { return ctl_call(ccb, CtlId::agent_read, a); });
}

int ZUB_CilAgentConfigChange_na(T_ZUB_CCB *ccb, const char *host, void *change)
{
    // The untyped pointer must refer to a T_ZUB_CIL_AGENT_CONFIG_CHANGE. Null is accepted here and
    // is turned into ZUB_CIL_RC_NULL_ARG by build_agent_change.
    CtlArgs a;
    a.host = host;
    a.agent = static_cast<const T_ZUB_CIL_AGENT_CONFIG_CHANGE *>(change);
    return zub::framed("ZUB_CilAgentConfigChange_na", __FILE__, __LINE__,
                       [&] { return ctl_call(ccb, CtlId::agent_change, a); });
}

int ZUB_CilStatSet_na(T_ZUB_CCB *ccb, int32_t on, int32_t type)
{
    // Goes straight to stat_set, as this operation has no row in kCtlOps.
    return zub::framed("ZUB_CilStatSet_na", __FILE__, __LINE__, [&] { return stat_set(ccb, on, type); });
}

} // extern "C"
