// zubjovau.cpp - attributes of single array objects (a disk's state, a
// LUN's capacity, a session's percent complete) gathered into batches of
// CLI command lines, run, and read back into the attribute records.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

// These are macros so that __FILE__ and __LINE__ expand at the point of use and a trace names the
// line that reported it.
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)

// The sizes of the two shared structures are pinned at build time, so a field added or resized in
// the header stops the build here.
static_assert(sizeof(T_ZUB_OBJ_DESC) == 24, "object descriptor");
static_assert(sizeof(T_ZUB_ATTR_RECORD) == 64, "attribute record");

// A command whose first record carries this attribute is passed over by ZUB_CilObjAttrGet_na and
// never run.
constexpr int kSkip = 9001;
// Returned by the parser when its line buffer cannot be allocated; the records are then left as
// they were.
constexpr int kLineBuffer = -16350;

// These three helpers accept a null descriptor, so calls such as first_text(second(d)) work on a
// chain of any length. A missing text reads as an empty string and a missing type as 0.
const char *first_text(const T_ZUB_OBJ_DESC *d) { return d != nullptr && d->text != nullptr ? d->text : ""; }
uint32_t first_type(const T_ZUB_OBJ_DESC *d) { return d != nullptr ? d->type : 0; }
const T_ZUB_OBJ_DESC *second(const T_ZUB_OBJ_DESC *d) { return d != nullptr ? d->next : nullptr; }

// The object's command: caller texts become single shell words.
void type_command(zub::cil::Line &l, const T_ZUB_OBJ_DESC *d, int attribute)
{
    const char *t = first_text(d);
    // Only the subcommand and the object's name go in here; attribute_option supplies the
    // switches. Type 7 with text M1 and attribute 3001 gives " mirror -sync" here and " -list
    // -name M1 -state" there. A type without a case adds nothing.
    switch (first_type(d)) {
    case 2: l.lit(" getdisk ").word(t).lit(" "); break;
    // Attribute 1005 is asked through a different subcommand from the other LUN attributes, which
    // is why this function needs the attribute as well as the type.
    case 3: l.lit(attribute == 1005 ? " lun -list -l " : " getlun ").word(t).lit(" "); break;
    case 4: l.lit(" getrg ").word(t).lit(" "); break;
    case 6: l.lit(" pictavo"); break;
    case 7: l.lit(" mirror -sync"); break;
    case 8: l.lit(" mirror -async"); break;
    case 9: {
        // A clone is described by two descriptors in one of two orders. If the second is a LUN
        // (type 3), the first text is the group name and the whole group is listed; otherwise the
        // first text is the clone's id and the second the group name.
        const T_ZUB_OBJ_DESC *s = second(d);
        if (s != nullptr && s->type == 3)
            l.lit(" pictavo -listclone -name ").word(t).lit(" -cloneluns");
        else
            l.lit(" pictavo -listclone -name ").word(first_text(s)).lit(" -cloneid ").word(t);
        break;
    }
    case 10: l.lit(" ferlin -info -name ").word(t).lit(" "); break;
    case 11: l.lit(" mirror -sync -listgroups -name ").word(t).lit(" "); break;
    case 12: l.lit(" mirror -async -listgroups -name ").word(t).lit(" "); break;
    case 14: l.lit(" storagepool -list -name ").word(t).lit(" "); break;
    case 15: l.lit(" snap -list"); break;
    default: break;
    }
}

// Returns the switches through the line and begins each with a space, so that the result can also
// be appended to a command that already has other switches.
void attribute_option(zub::cil::Line &l, const T_ZUB_OBJ_DESC *d, int attribute)
{
    const char *t = first_text(d);
    switch (attribute) {
    case 1: case 1001: case 2001: case 6001: l.lit(" -state"); break;
    case 2: case 1004: l.lit(" -capacity"); break;
    case 3: l.lit(" -sectors"); break;
    case 1002: l.lit(" -bind"); break;
    case 1003: l.lit(" -prb"); break;
    case 1005: l.lit(" -attachedSnapshot"); break;
    case 1006: l.lit(" -owner"); break;
    case 2002: l.lit(" -prcntdf"); break;
    case 2003: l.lit(" -prcntex"); break;
    // Both attributes share one switch because its output holds both capacities. The parser tells
    // them apart by label.
    case 2004: case 2005: l.lit(" -tcap"); break;
    case 2006: l.lit(" -ucap"); break;
    case 3001: l.lit(" -list -name ").word(t).lit(" -state"); break;
    case 3002: l.lit(" -info -systems"); break;
    case 3003: case 3004: l.lit(" -info -all"); break;
    // For these attributes the first descriptor names the mirror, and the second, used only while
    // parsing, holds the UID of the logical unit.
    case 3005: case 3006: case 3007: l.lit(" -list -name ").word(t); break;
    case 4001: l.lit(" -clonestate"); break;
    case 4002: l.lit(" -clonecondition"); break;
    case 4003: l.lit(" -percentsynced"); break;
    // One attribute asks for five flags. The parser closes the record at the UseProtectedRestore
    // line, so that switch and the flag that ends the record belong together.
    case 4004: l.lit(" -availableforio -clonemediafailure -isdirty -isfractured -useprotectedrestore"); break;
    case 5001: l.lit(" -sessionstatus"); break;
    case 5002: l.lit(" -complete"); break;
    case 6002: l.lit(" -condition"); break;
    case 7001: l.lit(" -listsnapshots -snapshotname ").word(t).lit(" -state"); break;
    case 7002: l.lit(" -listsessions -name ").word(t).lit(" -cacheusage"); break;
    case 8001: l.lit(" -consumedCap"); break;
    case 8002: l.lit(" -availableCap"); break;
    case 8003: l.lit(" -userCap"); break;
    case 8004: l.lit(" -rawCap"); break;
    default: break;
    }
}

// Makes a record that owns copies of the request's descriptors and texts, so it does not depend on
// the request afterwards. The zeroed memory matters: completion 0 means still pending.
// ZUB_CilObjAttrFree releases it all.
T_ZUB_ATTR_RECORD *new_record(const T_ZUB_ATTR_REQUEST *req)
{
    auto *r = static_cast<T_ZUB_ATTR_RECORD *>(std::calloc(1, sizeof(T_ZUB_ATTR_RECORD)));
    if (r == nullptr)
        return nullptr;
    r->descriptor_count = req->descriptor_count;
    r->attribute = req->attribute;
    T_ZUB_OBJ_DESC **tail = &r->descriptors;
    for (const T_ZUB_OBJ_DESC *d = req->descriptors; d != nullptr; d = d->next) {
        auto *copy = static_cast<T_ZUB_OBJ_DESC *>(std::calloc(1, sizeof(T_ZUB_OBJ_DESC)));
        if (copy == nullptr)
            break;
        copy->type = d->type;
        copy->text = d->text != nullptr ? strdup(d->text) : nullptr;
        *tail = copy;
        // The tail pointer keeps the copies in request order, which matters because first and
        // second descriptor have different meanings.
        tail = &copy->next;
    }
    return r;
}

// Append text to the command when it fits in its 10240 characters.
bool append(T_ZUB_OBJ_CMD *cmd, const std::string &text)
{
    size_t used = std::strlen(cmd->command);
    // The comparison leaves room for the terminator: with 10000 characters used, 239 more fit and
    // 240 are refused. A refusal leaves the command unchanged, so the caller can put the text
    // elsewhere.
    if (used + text.size() >= sizeof cmd->command)
        return false;
    std::memcpy(cmd->command + used, text.c_str(), text.size() + 1);
    return true;
}

// ---- output parsing ----

enum Conv { ENUM, NUMBER, BLOCKS, BLOCKS_CUT, TEXT, SP_NUMBER, RG_STATE };

// One row tells how to find and convert one attribute's value in an output line.
struct ValueRule {
    // The type range is inclusive, so one row can serve both mirror types 7 and 8, or both group
    // types 11 and 12. The code is the attribute number.
    int type_lo, type_hi, code;
    const char *label;
    // Goes into value_kind and tells which field a row fills: 0 text_value, 1 state_value, 2
    // number_value, 3 block_value.
    int kind;
    Conv conv;
    // Needed by the ENUM, RG_STATE and SP_NUMBER conversions, which look the text up in it; null
    // in the other rows.
    const T_ZUB_ENUM_TEXT *table;
};

// Labels are matched with case and spacing exactly as written, including the trailing space. An
// attribute may have several rows when its label varies, as 7002 does; the first matching row
// wins.
const ValueRule kValues[] = {
    {2, 2, 1, "State: ", 1, ENUM, cilStrDiskState},
    {2, 2, 2, "Capacity: ", 3, BLOCKS, nullptr},
    {2, 2, 3, "Sectors: ", 3, BLOCKS_CUT, nullptr},
    {3, 3, 1001, "State: ", 1, ENUM, cilStrLunState},
    {3, 3, 1002, "Prct Bound: ", 2, NUMBER, nullptr},
    {3, 3, 1003, "Prct Rebuilt: ", 2, NUMBER, nullptr},
    {3, 3, 1004, "LUN Capacity(Blocks): ", 3, BLOCKS, nullptr},
    {3, 3, 1005, "Attached Snapshot: ", 0, TEXT, nullptr},
    {3, 3, 1006, "Current owner: ", 2, SP_NUMBER, cilStrSp0},
    {4, 4, 2001, "RaidGroup State: ", 1, RG_STATE, cilStrRgState},
    {4, 4, 2002, "Percent defragmented: ", 2, NUMBER, nullptr},
    {4, 4, 2003, "Percent expanded: ", 2, NUMBER, nullptr},
    {4, 4, 2004, "Raw Capacity (Blocks): ", 3, BLOCKS, nullptr},
    {4, 4, 2005, "Logical Capacity (Blocks): ", 3, BLOCKS, nullptr},
    {4, 4, 2006, "Free Capacity (Blocks,non-contiguous): ", 3, BLOCKS, nullptr},
    {6, 6, 7001, "State: ", 1, ENUM, cilStrSnapState},
    {6, 6, 7002, "Session Usage: ", 2, NUMBER, nullptr},
    {6, 6, 7002, "Session Usage for This SP: ", 2, NUMBER, nullptr},
    {7, 8, 3001, "Duplivex State: ", 1, ENUM, cilStrMirrorState},
    {7, 8, 3005, "Synchronizing Progress(%): ", 2, NUMBER, nullptr},
    {7, 8, 3006, "Image State: ", 1, ENUM, cilStrMirrorImageState},
    {7, 8, 3007, "Image Condition: ", 1, ENUM, cilStrMirrorCondition},
    {9, 9, 4001, "CloneState: ", 1, ENUM, cilStrCloneState},
    {9, 9, 4002, "CloneCondition: ", 1, ENUM, cilStrCloneCondition},
    {9, 9, 4003, "PercentSynced: ", 2, NUMBER, nullptr},
    {10, 10, 5001, "Session Status: ", 1, ENUM, cilStrFerlinSessStat},
    {10, 10, 5002, "Percent Complete: ", 2, NUMBER, nullptr},
    {11, 12, 6001, "State: ", 1, ENUM, cilStrMirrorGroupState},
    {11, 12, 6002, "Condition: ", 1, ENUM, cilStrMirrorGroupCondition},
    {14, 14, 8001, "Consumed Capacity (Blocks): ", 3, BLOCKS, nullptr},
    {14, 14, 8002, "Available Capacity (Blocks): ", 3, BLOCKS, nullptr},
    {14, 14, 8003, "User Capacity (Blocks): ", 3, BLOCKS, nullptr},
    {14, 14, 8004, "Raw Capacity (Blocks): ", 3, BLOCKS, nullptr},
};

// Ties a phrase the CLI may print to the failure code the parser reports for it.
struct FailureLine {
    const char *text;
    int code;
};

// The phrases are searched for in this order, anywhere in the line and with case significant, and
// the first hit decides. That is why one message is listed in two spellings.
const FailureLine kFailures[] = {
    {"The offset switch is not supported for this subsytem", -16004},
    {"Valid values are 0 to", -16004},
    {"Invalid LUN number", -16072},
    {"is greater than maximum", -16072},
    {"LUN does not exist", -16085},
    {"Cannot access device", -16071},
    {"This switch needs a value associated with it", -16004},
    {"The format of the WWN parameter is incorrect", -16004},
    {"LUNnumber used with -bywwn", -16004},
    {"Inaccessible command", -16078},
    {"Switch not supported", -16004},
    {"SP not found", -16077},
    {"For valid disk names, please refer to Tambrel CLI", -16004},
    {"Invalid disk naming convention", -16004},
    {"RAIDGroup not supported on this system", -16087},
    {"RAIDGroup not found", -16083},
    {"RAIDGroup Not Found", -16083},
    {"Mirror not found", -16931},
    {"Requested mirror does not exist", -16931},
    {"Cannot contact the CLI Provider", -16129},
    {"Security file does not exist", -16130},
    {"The -User, -Password and -Scope security switches are required", -16027},
    {"Tambrel client software may be older than its server counterpart", -16902},
    {"Feature software is not installed", -16895},
    {"Error returned from the Management Server", -16000},
    {"CloneGroup is not available", -16140},
    {"Clone is not found", -16141},
    {"copy descriptor does not exist", -16788},
    {"An enclosure containing one or more of the disks is not present", -16080},
    {"Unable to locate the specified group", -16901},
    {"Could not retrieve: (Plenavo Feature)", -16895},
    {"Could not retrieve the specified (Storagepool)", -17115},
};
// A line with this code still fails the parse, but it is not written to the error trace.
constexpr int kQuietFailure = -16901;

// Tells whether a line identifies the object instead of giving a value. Such lines are kept away
// from the value rules, since a group named "State: x" would otherwise match the "State: " label,
// and they are not examined as failures or unknown text either.
bool is_header(uint32_t type, int attribute, const char *line)
{
    auto has = [line](const char *t) { return std::strstr(line, t) != nullptr; };
    switch (type) {
    case 2: return has("Enclosure");
    case 3: return has("LOGICAL UNIT NUMBER ") || (attribute == 1005 && has("Name: "));
    case 4: return has("RaidGroup ID: ");
    case 6: return has("Pictavo logical unit name: ") || has("Name of the session: ");
    case 7: case 8: return has("Duplivex Name: ");
    case 9: return has("Name: ") || has("CloneGroupUid: ") || has("CloneID: ") || has("CloneLUNs: ");
    case 10: return has("Copy Descriptor Name: ");
    case 11: case 12: return has("Group Name: ");
    case 14: return has("Pool Name: ") || has("Pool ID: ");
    default: return false;
    }
}

// Only the leading letters are compared, so anything that follows the answer on the line is
// ignored.
bool yes(const char *v) { return std::strncmp(v, "YES", 3) == 0 || std::strncmp(v, "Yes", 3) == 0 || std::strncmp(v, "yes", 3) == 0; }
bool no(const char *v) { return std::strncmp(v, "NO", 2) == 0 || std::strncmp(v, "No", 2) == 0 || std::strncmp(v, "no", 2) == 0; }

int read_blocks(const char *v, bool cut, uint64_t *out)
{
    // With cut set, only the text before the first space is converted: "2048 (1 MB)" gives a
    // length of 4 and the number 2048. Without it the whole rest of the line is handed over.
    size_t n = cut ? std::strcspn(v, " ") : std::strlen(v);
    return convert_char_uint64(v, static_cast<int>(n), ZUB_RADIX_DECIMAL, out);
}

// Convert the value text into the record by the rule. 0 or a failure.
int take_value(T_ZUB_CCB *ccb, const ValueRule &rule, char *v, T_ZUB_ATTR_RECORD *r)
{
    // Set before the conversion, so the kind is filled in even when the conversion fails.
    r->value_kind = rule.kind;
    switch (rule.conv) {
    case ENUM:
    case RG_STATE:
        // This assigns, so a RAID group's first state line replaces what was there; the parser
        // then ORs the following lines in.
        r->state_value = static_cast<uint32_t>(cilStrEnum(ccb, v, rule.table));
        return 0;
    case NUMBER: {
        // The conversion takes the address of a cursor, so it gets a copy and v stays where it is.
        char *cursor = v;
        return cilStrInt(ccb, &cursor, &r->number_value);
    }
    case BLOCKS:
    case BLOCKS_CUT:
        return read_blocks(v, rule.conv == BLOCKS_CUT, &r->block_value);
    case TEXT:
        // The old text is released first, so a record that is filled twice does not leak. An empty
        // value or "N/A" leaves the pointer null and counts as success.
        std::free(r->text_value);
        r->text_value = nullptr;
        if (v[0] != '\0' && std::strcmp(v, "N/A") != 0 && (r->text_value = strdup(v)) == nullptr)
            return -101;
        return 0;
    case SP_NUMBER:
        // An empty value is taken as 0 without a table lookup.
        r->number_value = v[0] == '\0' ? 0 : static_cast<uint32_t>(cilStrEnum(ccb, v, rule.table));
        return 0;
    }
    return 0;
}

// Finds the row for this type and attribute whose label occurs in the line, and points value just
// past the label, inside the caller's line buffer. When nothing matches, value is left untouched.
const ValueRule *rule_for(uint32_t type, int code, const char *line, const char **value)
{
    for (const ValueRule &rule : kValues) {
        if (static_cast<int>(type) < rule.type_lo || static_cast<int>(type) > rule.type_hi || rule.code != code)
            continue;
        const char *at = std::strstr(line, rule.label);
        if (at == nullptr)
            continue;
        *value = at + std::strlen(rule.label);
        return &rule;
    }
    return nullptr;
}

// The clone flags of attribute 4004, one label a line.
bool clone_flag(const char *line, uint32_t *bits, bool *last)
{
    static const struct {
        const char *label;
        uint32_t bit;
        // Marks a flag whose bit is set by the answer no. AvailableForIO is the one such flag, so
        // its bit means not available, and a result of 0 means that no flag calls for attention.
        bool on_no;
    } kFlags[] = {{"AvailableForIO: ", 0x2, true},  {"CloneMediaFailure: ", 0x1, false}, {"IsDirty: ", 0x8, false},
                  {"IsFractured: ", 0x4, false},    {"UseProtectedRestore: ", 0x10, false}};
    for (const auto &f : kFlags) {
        const char *at = std::strstr(line, f.label);
        if (at == nullptr)
            continue;
        const char *v = at + std::strlen(f.label);
        // Bits add up over several lines. The answers No, No, Yes, Yes, No in table order give 0x2
        // + 0x8 + 0x4 = 0xE.
        if (f.on_no ? no(v) : yes(v))
            *bits |= f.bit;
        *last = f.bit == 0x10;
        // True says the line was a flag line, whatever its answer, so the parser does not go on to
        // treat it as unknown text.
        return true;
    }
    return false;
}

// The steps of the mirror attributes that read the lines after a marker:
// each step is a text the line must hold; "#UID" is the "Array UID: " line
// of the wanted array; the last step's line holds the value.
const char *const kStatusSteps[] = {"are enabled for mirroring:", "#UID", "Status: ", nullptr};
const char *const kLoginOldSteps[] = {"Logged-in status of Remote systems:", "#UID", "Logged-in Status:", nullptr};
// "ibre" without its first letter matches both "Fibre" and "fibre".
const char *const kFibreSteps[] = {"#CONNECTION", "ibre", "Logged-in status of Remote systems:", "#UID",
                                   "ibre Logged-in Status:", nullptr};
const char *const kIscsiSteps[] = {"SCSI", "Logged-in status of Remote systems:", "#UID", "SCSI Logged-in Status:",
                                   nullptr};

const char *const *mirror_steps(const T_ZUB_CCB *ccb, int attribute)
{
    // From this revision on the login status is listed per connection type, so fibre and iSCSI
    // have steps of their own. Below it, 3003 uses the single general status and 3004 has no steps
    // at all, which leaves it unanswered.
    const bool newer = ccb->array_revision >= 0x61A00;
    switch (attribute) {
    case 3002: return kStatusSteps;
    case 3003: return newer ? kFibreSteps : kLoginOldSteps;
    case 3004: return newer ? kIscsiSteps : nullptr;
    default: return nullptr;
    }
}

bool step_matches(const char *step, const char *line, const char *uid)
{
    // A step starting with "#" is a special test and not a text to look for.
    if (std::strcmp(step, "#CONNECTION") == 0)
        return std::strstr(line, "Enabled Connection") != nullptr || std::strstr(line, "Available Connection") != nullptr;
    if (std::strcmp(step, "#UID") == 0) {
        const char *at = std::strstr(line, "Array UID: ");
        // The UID must equal the whole rest of the line, so one that is merely the beginning of
        // another does not match.
        return at != nullptr && std::strcmp(at + std::strlen("Array UID: "), uid) == 0;
    }
    return std::strstr(line, step) != nullptr;
}

// Bit 1 for "SPA:" followed by "Y", bit 2 for "SPB:" followed by "Y".
uint32_t login_bits(const char *line)
{
    // "SPA: Y SPB: N" gives 1, and Y for both gives 3. A label that is missing leaves its bit at
    // 0.
    uint32_t bits = 0;
    const struct {
        const char *sp;
        uint32_t bit;
    } kSps[] = {{"SPA:", 1}, {"SPB:", 2}};
    for (const auto &s : kSps) {
        const char *at = std::strstr(line, s.sp);
        if (at == nullptr)
            continue;
        at += std::strlen(s.sp);
        while (*at == ' ')
            ++at;
        if (*at == 'Y')
            bits |= s.bit;
    }
    return bits;
}

// Turns a failure code into the record's completion: 1 for success, 3 for -16121, 2 for any other
// failure. The parser passes its accumulated result, so once a failure is noted, records finished
// later are marked as failed too.
int finish(T_ZUB_ATTR_RECORD *r, int failure) { return r->completion = failure == 0 ? 1 : failure == -16121 ? 3 : 2; }

} // namespace

extern "C" {

// Adds one request to the list of command lines that starts at head. The request goes into the
// empty head, onto a command for the same object, or into a new command at the end. Returns 0 or a
// failure code.
int ObjAttrGetConstructCmd(T_ZUB_CCB *, const T_ZUB_ATTR_REQUEST *request, T_ZUB_OBJ_CMD *head)
{
    if (request == nullptr || head == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const T_ZUB_OBJ_DESC *d = request->descriptors;
    const int code = request->attribute;
    // Built first because each of the three paths below appends it.
    zub::cil::Line option;
    attribute_option(option, d, code);

    // An empty command without records marks an unused head, so the caller must pass it zeroed the
    // first time. ZUB_CilObjAttrFree puts it back into this state.
    if (head->command[0] == '\0' && head->attributes == nullptr) {
        zub::cil::Line l;
        type_command(l, d, code);
        if (!append(head, l.shell() + option.shell()))
            return ZUB_CIL_RC_RANGE;
        head->attributes = new_record(request);
        return head->attributes != nullptr ? 0 : -101;
    }
    T_ZUB_OBJ_CMD *last = head;
    // One run answers several attributes of one object: the same text of
    // the same type (a LUN 5 and a RAID group 5 are different objects).
    if (code < 3005 || code > 3007) {
        for (T_ZUB_OBJ_CMD *cmd = head; cmd != nullptr; cmd = cmd->next) {
            const T_ZUB_ATTR_RECORD *a = cmd->attributes;
            // Attributes 3005 to 3007 are not merged in either direction: they do not join another
            // command, and nothing joins theirs.
            if (a != nullptr && a->attribute >= 3005 && a->attribute <= 3007)
                continue;
            // The state and then the capacity of LUN 5 become one line, " getlun 5" followed by "
            // -state -capacity". Only the switches are appended, as the subcommand is already
            // there. If they no longer fit, the search goes on and may end in a new command.
            if (a != nullptr && a->descriptors != nullptr && first_type(a->descriptors) == first_type(d) &&
                std::strcmp(first_text(a->descriptors), first_text(d)) == 0 && append(cmd, option.shell())) {
                // The record goes to the end of the list so that records stand in the order of
                // their switches. The parser depends on that order for all types but pools.
                T_ZUB_ATTR_RECORD **tail = &cmd->attributes;
                while (*tail != nullptr)
                    tail = &(*tail)->next;
                *tail = new_record(request);
                return *tail != nullptr ? 0 : -101;
            }
        }
    }
    while (last->next != nullptr)
        last = last->next;
    auto *cmd = static_cast<T_ZUB_OBJ_CMD *>(std::calloc(1, sizeof(T_ZUB_OBJ_CMD)));
    if (cmd == nullptr)
        return -101;
    zub::cil::Line l;
    type_command(l, d, code);
    if (!append(cmd, l.shell() + option.shell())) {
        // The command is linked into the list only once its text and record both exist, so up to
        // that point freeing it alone undoes everything.
        std::free(cmd);
        return ZUB_CIL_RC_RANGE;
    }
    cmd->attributes = new_record(request);
    if (cmd->attributes == nullptr) {
        std::free(cmd);
        return -101;
    }
    last->next = cmd;
    return 0;
}

// Reads one command's output, from text or stream as source_kind says, and fills the command's
// records. It returns 0 or a failure code. Once the output has been read, no record is left at
// completion 0.
int ObjAttrGetOutputParser(T_ZUB_CCB *ccb, T_ZUB_OBJ_CMD *cmd, char *text, FILE *stream, int source_kind)
{
    return zub::framed("ObjAttrGetOutputParser", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || cmd == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        T_ZUB_ATTR_RECORD *cur = cmd->attributes;
        if (cur == nullptr)
            return 0;
        const T_ZUB_OBJ_DESC *d = cur->descriptors;
        // Taken from the first record for the whole run, which holds because only records of the
        // same type share a command.
        const uint32_t type = first_type(d);
        int size = 2048, end = 0;
        // The buffer and its size go to the line reader by address; whatever line points to after
        // the loop is what gets freed.
        char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
        if (line == nullptr)
            return kLineBuffer;
        char *cursor = text;
        // result collects failures while reading goes on, whereas a nonzero read_status ends the
        // reading at once.
        int result = 0, read_status = 0;
        bool just_read = false, rg_open = false, uid_match = false;
        bool clone_luns_seen = false, clone_luns_match = false;
        int mirror_step = 0;
        // The loop ends as soon as the last record is finished, even if more output follows.
        while (cur != nullptr) {
            if (cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, source_kind) != 0)
                break;
            if (line[0] == '\0') {
                if (rg_open) { // the first empty line ends a RAID group's state
                    rg_open = false;
                    finish(cur, result);
                    cur = cur->next;
                    just_read = false;
                }
                // Each path through the loop tests end only after handling the line, because the
                // last line can arrive together with the end mark.
                if (end)
                    break;
                continue;
            }
            just_read = false;
            if (rg_open) {
                // A RAID group's state can run over several lines, and each adds its bits to the
                // first. Until an empty line comes, every line is read as a state word.
                cur->state_value |= static_cast<uint32_t>(cilStrEnum(ccb, line, cilStrRgState));
                just_read = true;
                if (end)
                    break;
                continue;
            }
            if (type == 7 || type == 8) {
                const char *at = std::strstr(line, "Logical Unit UID: ");
                if (at != nullptr) {
                    const T_ZUB_OBJ_DESC *s = second(cur->descriptors);
                    // The match holds for the lines that follow, up to the next UID line. That way
                    // 3005 to 3007 take their values only from the image of the wanted logical
                    // unit.
                    uid_match = std::strcmp(at + std::strlen("Logical Unit UID: "), first_text(s)) == 0;
                    if (end)
                        break;
                    continue;
                }
            }
            if ((type == 7 || type == 8) && cur->attribute >= 3002 && cur->attribute <= 3004) {
                const char *const *steps = mirror_steps(ccb, cur->attribute);
                // Each matching line moves on by one step. Before the first step matches, other
                // lines fall through to the checks below, so an error message in the output is
                // still recognised.
                if (steps != nullptr && step_matches(steps[mirror_step], line, first_text(cur->descriptors))) {
                    if (steps[mirror_step + 1] != nullptr) {
                        ++mirror_step;
                    } else {
                        // Back to the first step, because the next mirror attribute has to find
                        // its own marker.
                        mirror_step = 0;
                        cur->value_kind = cur->attribute == 3002 ? 1 : 2;
                        if (cur->attribute == 3002) {
                            // The search cannot fail here, because the last step matched only
                            // because the line holds "Status: ".
                            const char *v = std::strstr(line, "Status: ") + std::strlen("Status: ");
                            std::free(cur->text_value);
                            if ((cur->text_value = strdup(v)) == nullptr && result == 0)
                                result = ZUB_CIL_RC_NULL_ARG;
                        } else {
                            cur->number_value = login_bits(line);
                        }
                        finish(cur, result);
                        cur = cur->next;
                        just_read = true;
                    }
                    if (end)
                        break;
                    continue;
                }
                if (mirror_step > 0) { // lines after the marker belong to the attribute
                    if (end)
                        break;
                    continue;
                }
            }
            if (type == 9) {
                // In a clone group listing only the clone of the wanted LUN counts.
                const char *at = std::strstr(line, "CloneLUNs: ");
                if (at != nullptr) {
                    clone_luns_seen = true;
                    // Both sides are compared as numbers, so text after the number does not
                    // matter. Values that come before the first CloneLUNs line are accepted; after
                    // it, a line for another LUN shuts values out until the next CloneLUNs line.
                    clone_luns_match = std::strtol(at + std::strlen("CloneLUNs: "), nullptr, 10) ==
                                       std::strtol(first_text(second(cur->descriptors)), nullptr, 10);
                }
            }
            bool valued = false;
            if (!is_header(type, cur->attribute, line) && (!clone_luns_seen || clone_luns_match)) {
                // Pools: the first record from the current one on whose label matches.
                for (T_ZUB_ATTR_RECORD *r = cur; r != nullptr && !valued; r = type == 14 ? r->next : nullptr) {
                    // Pool records may finish ahead of the current one, so finished records
                    // further down the list are stepped over.
                    if (r->completion != 0)
                        continue;
                    if (r->attribute == 4004) {
                        bool last = false;
                        // The record stays open and collects bits until the last flag arrives.
                        if (clone_flag(line, &r->state_value, &last)) {
                            r->value_kind = 1;
                            valued = true;
                            if (last) {
                                finish(r, result);
                                just_read = true;
                            }
                        }
                        continue;
                    }
                    if (r->attribute >= 3005 && r->attribute <= 3007 && !uid_match)
                        continue;
                    if (type == 4 && r->attribute == 2005 && std::strstr(line, "Raw Capacity (Blocks): ") != nullptr) {
                        // The switch for 2005 also prints the raw capacity. Counting that line as
                        // valued keeps it from being examined as an error or unknown text.
                        valued = true; // skipped
                        continue;
                    }
                    const char *v = nullptr;
                    const ValueRule *rule = rule_for(type, r->attribute, line, &v);
                    if (rule == nullptr)
                        continue;
                    valued = true;
                    // The cast is allowed because v points into line, which is the parser's own
                    // writable buffer.
                    int rc = take_value(ccb, *rule, const_cast<char *>(v), r);
                    // The first conversion failure is kept and reading goes on; this record is
                    // still finished, with the failure.
                    if (rc != 0 && result == 0)
                        result = rc;
                    if (rule->conv == RG_STATE) {
                        // The record is not finished yet, since more state lines may follow.
                        rg_open = true;
                        just_read = true;
                    } else {
                        finish(r, result);
                        just_read = true;
                    }
                }
                // Skips every finished record, including pool records answered early. With 8001,
                // 8003, 8002 requested and the lines in the order 8001, 8002, 8003, the second
                // line finishes the third record, and the third line then carries cur past both to
                // the end.
                while (cur != nullptr && cur->completion != 0)
                    cur = cur->next;
            }
            if (!valued && !is_header(type, cur != nullptr ? cur->attribute : 0, line)) {
                bool failed = false;
                for (const FailureLine &f : kFailures)
                    if (std::strstr(line, f.text) != nullptr) {
                        // A later failure line replaces an earlier code. Reading continues, so
                        // records finished after this point carry the failure.
                        result = f.code;
                        if (f.code != kQuietFailure) {
                            TRACE_ERROR("%s", line);
                        }
                        failed = true;
                        break;
                    }
                if (!failed) {
                    int status = 0;
                    bool known = parseCommonErrors(ccb, line, &status, &result, nullptr) != 0;
                    // A status from the common error check stops the reading; a failure it puts
                    // into result does not.
                    if (status != 0) {
                        read_status = status;
                        break;
                    }
                    if (!known && result == 0) {
                        TRACE_DEBUG("ObjAttrGetOutputParser read the following unknown line:");
                        TRACE_DEBUG("%s", line);
                    }
                }
            }
            if (end)
                break;
        }
        std::free(line);
        // The output may end without an empty line, in which case an open RAID group state is
        // finished with the bits read so far.
        if (rg_open && cur != nullptr) {
            finish(cur, result);
            cur = cur->next;
            just_read = false;
        }
        // Only the login attributes get an error of their own when the output ends without an
        // answer.
        if (result == 0 && read_status == 0 && cur != nullptr && (type == 7 || type == 8) &&
            (cur->attribute == 3003 || cur->attribute == 3004) && cur->completion == 0)
            result = -16042; // no remote system of that UID
        // A failure from the output text takes precedence over the status that stopped the
        // reading.
        int failure = result != 0 ? result : read_status;
        if (failure != 0) {
            // Only pending records are marked, so values read before the failure keep their
            // completion.
            for (T_ZUB_ATTR_RECORD *r = cur; r != nullptr; r = r->next)
                if (r->completion == 0)
                    r->completion = failure == -16121 ? 3 : 2;
        } else if (cur != nullptr) {
            if (just_read && cur->completion == 0) {
                cur->completion = 1;
                cur = cur->next;
            }
            // A record that is still pending ends with 2 although the function returns 0, so
            // callers must look at each record's completion as well as the return value.
            for (T_ZUB_ATTR_RECORD *r = cur; r != nullptr; r = r->next)
                if (r->completion == 0)
                    r->completion = 2;
        }
        return failure;
    });
}

// Runs the commands one after another and parses each one's output into its records. The caller's
// counters array needs ZUB_CIL_OBJ_TYPES entries.
int ZUB_CilObjAttrGet_na(T_ZUB_CCB *ccb, int32_t *counters, T_ZUB_OBJ_CMD *head)
{
    return zub::framed("ZUB_CilObjAttrGet_na", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || counters == nullptr || head == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // sp_index is used below as an index into poll_request, so it must be 0 or 1.
        if (ccb->sp_index < 0 || ccb->sp_index > 1)
            return ZUB_BAD_PARMS;
        int last = 0;
        for (T_ZUB_OBJ_CMD *cmd = head; cmd != nullptr; cmd = cmd->next) {
            const T_ZUB_ATTR_RECORD *a = cmd->attributes;
            if (a == nullptr || a->attribute == kSkip)
                continue;
            uint32_t type = first_type(a->descriptors);
            int32_t count = 0;
            if (type < ZUB_CIL_OBJ_TYPES)
                count = ++counters[type];
            // With counters starting at 0, the first command of a type sets the poll request to 1
            // and later ones set it to 0. The counters belong to the caller, so the count carries
            // on over several calls. A type outside the array has count 0 and always polls.
            ccb->poll_request[ccb->sp_index] = count < 2 ? 1 : 0;
            FILE *stream = nullptr;
            char *text = nullptr;
            int kind = ZUB_CIL_SOURCE_STREAM;
            int rc = ZUB_CilExecute(ccb, cmd->command, ccb->classic_cli_path, &stream, &text, &kind);
            // The four listed codes are handled per command, and the loop goes on. Any other
            // failure ends the call at once, so the remaining commands are not run and their
            // records stay pending.
            if (rc != 0 && rc != -16000 && rc != -16121 && rc != -17117 && rc != -17116) {
                if (stream != nullptr)
                    ZUB_CilPclose(ccb, stream, rc, nullptr);
                std::free(text);
                TRACE_ERROR("ZUB_CilObjAttrGet_na() failed with status %d", rc);
                return rc;
            }
            int status;
            if (rc != 0 && kind == ZUB_CIL_SOURCE_TEXT) {
                // The parser is given this text in place of the output, so that it settles the
                // records the same way as for real output. It is an array because the parser takes
                // a writable pointer.
                char timeout[] = "time out";
                status = ObjAttrGetOutputParser(ccb, cmd, timeout, nullptr, ZUB_CIL_SOURCE_TEXT);
                std::free(text);
            } else if (rc != 0) {
                for (T_ZUB_ATTR_RECORD *r = cmd->attributes; r != nullptr; r = r->next)
                    r->completion = 2;
                status = ZUB_CIL_RC_NULL_ARG;
            } else {
                status = ObjAttrGetOutputParser(ccb, cmd, text, stream, kind);
                if (kind == ZUB_CIL_SOURCE_TEXT) {
                    std::free(text);
                } else {
                    int sig = 0;
                    // The pipe is closed only after parsing, since the parser reads from it. If
                    // the command was ended by a signal, that status replaces the parser's.
                    if (ZUB_CilPclose(ccb, stream, status, &sig) == ZUB_CIL_RC_SIGNAL)
                        status = check_and_set_for_signals(sig, 0);
                }
            }
            if (status != 0)
                TRACE_ERROR("ZUB_CilObjAttrGet_na() failed with status %d", status);
            // The return value is the status of the last command run. The outcome of earlier
            // commands is found in their records' completion.
            last = status;
        }
        return last;
    });
}

// Releases every record, descriptor and text, and each command except head, whose memory belongs
// to the caller. A null head is accepted.
void ZUB_CilObjAttrFree(T_ZUB_OBJ_CMD *head)
{
    for (T_ZUB_OBJ_CMD *cmd = head; cmd != nullptr;) {
        for (T_ZUB_ATTR_RECORD *r = cmd->attributes; r != nullptr;) {
            for (T_ZUB_OBJ_DESC *d = r->descriptors; d != nullptr;) {
                // The next pointer is saved before its owner is freed, here and in the two outer
                // loops.
                T_ZUB_OBJ_DESC *n = d->next;
                std::free(d->text);
                std::free(d);
                d = n;
            }
            std::free(r->text_value);
            T_ZUB_ATTR_RECORD *n = r->next;
            std::free(r);
            r = n;
        }
        T_ZUB_OBJ_CMD *n = cmd->next;
        cmd->attributes = nullptr;
        if (cmd != head)
            std::free(cmd);
        cmd = n;
    }
    if (head != nullptr)
        std::memset(head, 0, sizeof *head);
}

} // extern "C"
