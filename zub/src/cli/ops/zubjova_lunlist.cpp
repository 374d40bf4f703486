// zubjova_lunlist.cpp - the LUN listing ("getlun"): its command builder,
// the record parser that the parallel listing parser also runs on chunks,
// the query variant and the unread listing of the device load.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_lun_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

// Composes the getlun command line, runs it and turns the printed listing into T_ZUB_CIL_LUN
// records. build_lun_basic picks the switches from the caller's bit words, the array revision, the
// model and the client revision; the three entry points that need a command share it.
// parse_lun_listing reads the output line by line, from memory or from a stream, and stores values
// through the kRules table, whose rows name a label, a conversion and a member offset. With
// selectors it returns one record per selector in selector order, otherwise one per block found.
// LunBasicOutputParser_Job wraps that parser both for the direct query and for lun_job, which is
// registered during static initialization. exe_Lunbasic stops after running the command and hands
// the output on unparsed.
constexpr uint32_t kNoSwitches = 0x7FFFFFFFu;
// All ones marks a 32-bit value that was not read: the capacity in stripes of a new record, and
// the LUN number of a selector's record until a block matches it.
constexpr uint32_t kNone32 = 0xFFFFFFFFu;
constexpr uint64_t kNone64 = 0xFFFFFFFFFFFFFFFFull;
constexpr int kLineStart = 2048;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcGrowth = -16015;
// Without selectors the record array grows by this many entries at a time, so the first block
// allocates 50 and the 51st raises the capacity to 100.
constexpr int kGrowStep = 50;

// One bit of a caller's switch word and the text it adds to a custom command. From 7.33.0 on, a
// bit whose from_7_33 is false is dropped silently instead of failing the call.
struct SwitchBit {
    int word; /* 1 or 2 */
    uint32_t bit;
    const char *sw;
    bool from_7_33; /* kept on arrays from 7.33.0 */
};

// The order of appending.
constexpr SwitchBit kSwitches[] = {
    {1, 0x4, "-type", true},          {1, 0x8, "-rg", true},           {1, 0x10, "-element", true},
    {1, 0x20, "-state", true},        {1, 0x40, "-owner", true},       {1, 0x80, "-default", true},
    {1, 0x100, "-at", true},          {1, 0x200, "-aa", true},         {1, 0x400, "-wc", true},
    {1, 0x800, "-rc", true},          {1, 0x40000, "-was", true},      {1, 0x80000, "-private", true},
    {1, 0x100000, "-usage", true},    {1, 0x400000, "-mirrorname", true}, {1, 0x200000, "-name", true},
    {1, 0x4000000, "-bind", true},    {1, 0x20000000, "-prb", true},   {1, 0x1000, "-prefetch", false},
    {1, 0x2000, "-idt", false},       {1, 0x4000, "-it", false},       {1, 0x8000, "-pic", false},
    {1, 0x10000, "-mp", false},       {1, 0x20000, "-pd", false},      {1, 0x800000, "-ps", false},
    {1, 0x2000000, "-ret", false},    {1, 0x10000000, "-rwf", false},  {1, 0x8000000, "-prf", false},
    {1, 0x40000000, "-psm", false},   {2, 0x1, "-ss", false},          {2, 0x2, "-stripe", true},
    {2, 0x8, "-verify", true},        {2, 0x10, "-addroffset", true},  {2, 0x20, "-capacity", true},
    {2, 0x40, "-offset", true},       {2, 0x200, "-drivetype", true},  {2, 0x400, "-rb", true},
};

// Used below revision 5.2.0 and for models 4 and 5, whatever switches the caller asked for.
const char kOldList[] = "-uid -type -rg -element -state -owner -default -capacity -at -aa -wc -rc -prefetch -idt "
                        "-it -pic -mp -pd -was -name -addroffset";
// Joined to kMidAllTail without a separator, so the spaces at the seam come from the two pieces
// themselves.
const char kMidAllHead[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc "
                           "-prefetch -idt -it -pic -mp -pd -was ";
const char kMidAllTail[] = " -name -private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm "
                           "-stripe -totque -verify -crus -addroffset";
// With kMidOneTail this gives the same switches as the pair above; the text differs just in the
// single space before -name.
const char kMidOneHead[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc "
                           "-prefetch -idt -it -pic -mp -pd -was -name";
const char kMidOneTail[] = " -private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm -stripe "
                           "-totque -verify -crus -addroffset";
// Unlike the middle lists, this one and kNewB leave out -totque and -crus, which build_lun_basic
// appends on request, and they add -drivetype.
const char kNewA[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -prefetch "
                     "-idt -it -pic -mp -pd -was -name";
const char kNewB[] = "-private -usage -mirrorname -bind -prb -prf -ps -psm -rb -ret -rwf -ss -ssm -stripe -verify "
                     "-drivetype -addroffset";
// The two lists for 7.33.0 and later lack the prefetch, idle and flush switches of kNewA and
// kNewB. Keep them in step with the from_7_33 column of kSwitches, so that default and custom
// commands drop the same switches.
const char kLateA[] = "-uid -type -rg -element -state -owner -default -capacity -offset -at -aa -wc -rc -was -name";
const char kLateB[] = "-private -usage -mirrorname -bind -prb -rb -stripe -verify -drivetype -addroffset";

// Both 0 and kNoSwitches mean that the caller made no choice. The test must come before any look
// at single bits, because kNoSwitches has nearly all of them set.
bool asks(uint32_t word) { return word != 0 && word != kNoSwitches; }

// ---- the parser -------------------------------------------------------------------------------

const char kParserName[] = "LunBasicOutputParser_Job";
const char kUnknownText[] = "ZUB_CilLunBasic_na read the following unknown line:";

// A line found outside a LUN block that contains text sets the result to code and is traced at
// level kind. The flag unexplained replaces the one left by an earlier error line.
struct ErrorRow {
    const char *text;
    int code;
    uint32_t kind;
    bool unexplained;
};

const ErrorRow kErrorRows[] = {
    {"Inaccessible command", -16070, kTraceOpGate, false},
    {"LUNnumber used with -bywwn", -16070, kTraceOpGate, false},
    {"This switch needs a value associated with it", -16070, kTraceOpError, false},
    {"The format of the WWN parameter is incorrect", -16070, kTraceOpGate, true},
    {"Cannot access device", -16025, kTraceOpError, false},
    {"SP not found", -16077, kTraceOpError, false},
    {"The offset switch is not supported for this subsytem", -16070, kTraceOpError, false},
    {"Switch not supported", -16070, kTraceOpError, false},
    {"switches is not supported", -16070, kTraceOpError, false},
    {"Invalid LUN number", -16072, kTraceOpError, false},
    {"Error occurred during HTTP request", -17166, kTraceOpError, false},
    {"Valid values are 0 to", -16070, kTraceOpGate, false}, /* keeps -16072 and -16085 */
    {"LUN does not exist", -16085, kTraceOpError, false},
};
// Index of the "Valid values are 0 to" row in kErrorRows, counted from 0. Inserting or removing a
// row above it means changing this number as well.
constexpr int kValidValuesRow = 11;

// Selects the branch of apply that converts a value. The disk form is the exception: the parser
// handles it before apply, because it needs the whole line and the record's disk list.
enum class Conv : uint8_t {
    u32,        /* cilStrInt */
    u64,        /* decimal over the rest of the line */
    key,        /* cilStrEnum over the table */
    key_upper,  /* upper-cased first */
    rg_id,      /* "N/A" -1 and the result cleared; not a number -1 */
    offset,     /* exactly "N/A" 0 */
    na_zero,    /* "N/A" 0, else decimal */
    priority,   /* "N/A" 0, else a key of cilStrRaidPriority */
    owner,      /* an empty value 0, else a key */
    variable,   /* a key; constant prefetch off */
    constant,   /* a key; variable prefetch off */
    if_const,   /* decimal, only while constant prefetch is on */
    if_var,     /* decimal, only while variable prefetch is on */
    usage,      /* bits of "PSM" and "Snap cache" */
    text,       /* at most size - 1 characters */
    mirror,     /* text; exactly "Not Mirrored" clears */
    disk,       /* a disk position */
    ignored,
};

// Ties a label to a member of T_ZUB_CIL_LUN by byte offset. The conversion must fit the member's
// width: the number and key forms write 4 bytes, u64 and offset write 8, and text relies on size
// being that of a character array.
struct Rule {
    const char *label;
    Conv conv;
    size_t offset;
    size_t size;
    const T_ZUB_ENUM_TEXT *table;
};

// Expands to two initializers, offset and size, taken from the same member so that they cannot
// drift apart. Rows that store nothing through an offset write 0, 0 instead.
#define LUN_AT(member) offsetof(T_ZUB_CIL_LUN, member), sizeof(T_ZUB_CIL_LUN::member)
// The first label found in the line decides, in this order.
const Rule kRules[] = {
    {"RAID Type: ", Conv::key, LUN_AT(raid_type), cilStrRaidType1},
    {"RAIDGroup ID: ", Conv::rg_id, LUN_AT(rg_id), nullptr},
    {"Element Size: ", Conv::u32, LUN_AT(element_size), nullptr},
    {"State: ", Conv::key, LUN_AT(state), cilStrLunState},
    {"Current owner: ", Conv::owner, LUN_AT(current_owner), cilStrSp0},
    {"Default Owner: ", Conv::key, LUN_AT(default_owner), cilStrSp0},
    {"LUN Capacity(Blocks): ", Conv::u64, LUN_AT(capacity_blocks), nullptr},
    {"LUN Capacity(Stripes): ", Conv::u32, LUN_AT(capacity_stripes), nullptr},
    {"Address Offset: ", Conv::u64, LUN_AT(address_offset), nullptr},
    {"Offset: ", Conv::offset, LUN_AT(offset), nullptr},
    {"Auto-trespass: ", Conv::key, LUN_AT(auto_trespass), cilStrEnaDis},
    {"Auto-assign: ", Conv::key, LUN_AT(auto_assign), cilStrEnaDis},
    {"Write cache: ", Conv::key, LUN_AT(write_cache), cilStrEnaDis},
    {"Read cache: ", Conv::key, LUN_AT(read_cache), cilStrEnaDis},
    {"Variable length prefetching ", Conv::variable, LUN_AT(variable_prefetch), cilStrYesNo},
    {"Prefetching: ", Conv::constant, LUN_AT(constant_prefetch), cilStrYesNo},
    {"Constant length prefetching ", Conv::constant, LUN_AT(constant_prefetch), cilStrYesNo},
    {"Idle Delay Time: ", Conv::u32, LUN_AT(idle_delay_time), nullptr},
    {"Idle Threshold: ", Conv::u32, LUN_AT(idle_threshold), nullptr},
    {"Prefetch idle count = ", Conv::u32, LUN_AT(prefetch_idle_count), nullptr},
    {"Maximum prefetch (blocks) = ", Conv::u32, LUN_AT(max_prefetch_blocks), nullptr},
    {"Prefetch Disable Size (blocks) = ", Conv::u32, LUN_AT(prefetch_disable_size), nullptr},
    {"Write Aside Size: ", Conv::u32, LUN_AT(write_aside_size), nullptr},
    {"Duplivex Name if any: ", Conv::mirror, LUN_AT(mirror_name), nullptr},
    {"Name ", Conv::text, LUN_AT(name), nullptr},
    {"Prct Bound: ", Conv::na_zero, LUN_AT(percent_bound), nullptr},
    {"Prct Rebuilt: ", Conv::u32, LUN_AT(percent_rebuilt), nullptr},
    {"Prct Reads Forced Flushed: ", Conv::u32, LUN_AT(percent_reads_forced_flushed), nullptr},
    {"Prefetch size (blocks) = ", Conv::if_const, LUN_AT(prefetch_size), nullptr},
    {"Prefetch multiplier = ", Conv::if_var, LUN_AT(prefetch_size), nullptr},
    {"Rebuild Priority: ", Conv::priority, LUN_AT(rebuild_priority), cilStrRaidPriority},
    {"Prefetched data retained ", Conv::key, LUN_AT(prefetch_data_retained), cilStrYesNo},
    {"Prct Writes Forced Flushed: ", Conv::u32, LUN_AT(percent_writes_forced_flushed), nullptr},
    {"Segment size (blocks) = ", Conv::if_const, LUN_AT(segment_size), nullptr},
    {"Segment multiplier = ", Conv::if_var, LUN_AT(segment_size), nullptr},
    {"Stripe Crossing: ", Conv::u32, LUN_AT(stripe_crossing), nullptr},
    {"Total Queue Length: ", Conv::u64, LUN_AT(total_queue_length), nullptr},
    {"Verify Priority: ", Conv::priority, LUN_AT(verify_priority), cilStrRaidPriority},
    {"Bus", Conv::disk, 0, 0, nullptr},
    {"Drive Type: ", Conv::key, LUN_AT(drive_type), cilStrDriveType},
    {"Is Private: ", Conv::key, LUN_AT(is_private), cilStrYesNo},
    {"LUN Offline (Cache Dirty Condition): ", Conv::key, LUN_AT(offline_cache_dirty), cilStrYesNo},
    {"Usage: ", Conv::usage, LUN_AT(usage), nullptr},
    {"KIRN Cache : ", Conv::key, LUN_AT(kirn_cache_state), cilStrDevEfdCacheState},
    {"Is Snapshot Mount Point: ", Conv::key_upper, LUN_AT(is_snap_mount_point), cilStrYesNo},
    {"LUN Capacity(Megabytes): ", Conv::ignored, 0, 0, nullptr},
};
#undef LUN_AT

// Copying bytes avoids aliasing and alignment trouble when writing through a computed offset.
// Exactly 4 bytes are written, whatever the type of the member there.
void put32(T_ZUB_CIL_LUN *r, size_t offset, uint32_t v) { std::memcpy(reinterpret_cast<char *>(r) + offset, &v, 4); }
void put64(T_ZUB_CIL_LUN *r, size_t offset, uint64_t v) { std::memcpy(reinterpret_cast<char *>(r) + offset, &v, 8); }

// Clears a record and sets the marks that tell "no such line was read" from a real 0. It drops the
// old disk pointer without freeing it, so use it on fresh entries, not on filled ones.
void start_record(T_ZUB_CIL_LUN *r)
{
    std::memset(r, 0, sizeof *r);
    r->capacity_stripes = kNone32;
    r->offset = kNone64;
}

// Kind 0 compares the LUN number and kind 1 the 16 bytes of the unique id; another kind matches
// nothing, so its record stays a placeholder.
bool matches(const T_ZUB_CIL_OBJ_ID &s, uint32_t number, const uint8_t *uid)
{
    if (s.id_kind == 0)
        return s.id_number == number;
    if (s.id_kind == 1)
        return std::memcmp(s.id_wwn, uid, 16) == 0;
    return false;
}

// Apply one labelled value to r: 0, or the code of a conversion that failed.
int apply(T_ZUB_CCB *ccb, const Rule &rule, char *value, T_ZUB_CIL_LUN *r, bool *clear_result)
{
    // Each branch writes just the member of its rule, except that the two prefetch forms also
    // clear each other's flag and rg_id may ask the caller to drop an earlier error.
    switch (rule.conv) {
    case Conv::u32:
    case Conv::if_const:
    case Conv::if_var: {
        // The size and multiplier lines share one member, for example prefetch_size, and the
        // prefetch flags decide which of them may fill it. The flag line must therefore come
        // before them in the block. A value passed over here is not converted, so it cannot raise
        // an error either.
        if ((rule.conv == Conv::if_const && r->constant_prefetch != 1) ||
            (rule.conv == Conv::if_var && r->variable_prefetch != 1))
            return 0;
        uint32_t v = 0;
        char *cursor = value;
        int rc = cilStrInt(ccb, &cursor, &v);
        if (rc != 0)
            return rc;
        put32(r, rule.offset, v);
        return 0;
    }
    case Conv::na_zero: {
        if (std::strcmp(value, "N/A") == 0) {
            put32(r, rule.offset, 0);
            return 0;
        }
        uint32_t v = 0;
        char *cursor = value;
        int rc = cilStrInt(ccb, &cursor, &v);
        if (rc != 0)
            return rc;
        put32(r, rule.offset, v);
        return 0;
    }
    case Conv::u64:
    case Conv::offset: {
        // A stored 0 here means that the CLI printed "N/A"; a record for which no offset line came
        // keeps the all-ones mark of start_record.
        if (rule.conv == Conv::offset && std::strcmp(value, "N/A") == 0) {
            put64(r, rule.offset, 0);
            return 0;
        }
        uint64_t v = 0;
        // The length covers everything up to the end of the line, so whatever follows the digits
        // goes to the converter too.
        int rc = convert_char_uint64(value, static_cast<int>(std::strlen(value)), ZUB_RADIX_DECIMAL, &v);
        if (rc != 0)
            return rc;
        put64(r, rule.offset, v);
        return 0;
    }
    case Conv::key:
        put32(r, rule.offset, static_cast<uint32_t>(enum_key(ccb, value, rule.table)));
        return 0;
    case Conv::key_upper: {
        // This changes the line buffer in place, which is fine because the line is not used again
        // after the conversion. The cast to unsigned char is needed: toupper is undefined for
        // negative character values.
        for (char *p = value; *p != '\0'; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        put32(r, rule.offset, static_cast<uint32_t>(enum_key(ccb, value, rule.table)));
        return 0;
    }
    // An empty value is stored as 0 without asking the table.
    case Conv::owner:
        put32(r, rule.offset, value[0] == '\0' ? 0u : static_cast<uint32_t>(enum_key(ccb, value, rule.table)));
        return 0;
    case Conv::priority:
        put32(r, rule.offset,
              std::strcmp(value, "N/A") == 0 ? 0u : static_cast<uint32_t>(enum_key(ccb, value, rule.table)));
        return 0;
    // Constant and variable prefetch exclude each other: setting one flag zeroes the other, so the
    // later of the two lines decides which sizes and multipliers are accepted afterwards.
    case Conv::variable:
        r->variable_prefetch = static_cast<uint32_t>(enum_key(ccb, value, rule.table));
        r->constant_prefetch = 0;
        return 0;
    case Conv::constant:
        r->constant_prefetch = static_cast<uint32_t>(enum_key(ccb, value, rule.table));
        r->variable_prefetch = 0;
        return 0;
    case Conv::rg_id: {
        if (std::strcmp(value, "N/A") == 0) {
            // "N/A" is a normal answer for a LUN without a RAID group. Besides storing -1 it makes
            // the caller reset its result to 0, which also forgets an error recorded from an
            // earlier line.
            r->rg_id = -1;
            *clear_result = true;
            return 0;
        }
        char *end = nullptr;
        long v = std::strtol(value, &end, 10);
        // strtol leaves end at the start when it finds no digits, which tells a text from a real
        // 0: "12" gives 12, "0" gives 0 and "abc" gives -1.
        r->rg_id = end == value ? -1 : static_cast<int32_t>(v);
        return 0;
    }
    case Conv::usage:
        // Bits accumulate over several usage lines of a block: "PSM" followed by "Snap cache"
        // gives 0x3. An empty value resets them, and other texts leave them unchanged.
        if (value[0] == '\0')
            r->usage = 0;
        else if (std::strcmp(value, "PSM") == 0)
            r->usage |= 0x1u;
        else if (std::strcmp(value, "Snap cache") == 0 || std::strcmp(value, "Snap Cache") == 0)
            r->usage |= 0x2u;
        return 0;
    case Conv::mirror:
        // Only the exact text counts as no mirror; anything else falls through and is stored as
        // the mirror name.
        if (std::strcmp(value, "Not Mirrored") == 0) {
            r->mirror_name[0] = '\0';
            return 0;
        }
        [[fallthrough]];
    case Conv::text: {
        char *dst = reinterpret_cast<char *>(r) + rule.offset;
        // Copies at most size - 1 characters so that the terminator fits: a 64-byte member would
        // keep the first 63 characters of a longer value.
        size_t n = strnlen(value, rule.size - 1);
        std::memcpy(dst, value, n);
        dst[n] = '\0';
        return 0;
    }
    case Conv::disk:
    case Conv::ignored:
        return 0;
    }
    return 0;
}

// Append the disk of a "Bus" line: 0, the growth's code, or 0 without an
// entry for a line of neither form.
int add_disk(const char *line, T_ZUB_CIL_DISK_POS **disks, uint32_t *count)
{
    T_ZUB_CIL_DISK_POS d{};
    if (!parse_disk_line(line, &d))
        return 0;
    // The list grows by one entry per disk, and the count is raised only after the growth
    // succeeded, so list and count still agree when the caller frees the record after an error.
    int rc = cilRealloc(reinterpret_cast<void **>(disks), static_cast<int>(*count), static_cast<int>(*count) + 1,
                        sizeof(T_ZUB_CIL_DISK_POS));
    if (rc != 0) {
        // The name has not been handed to the list yet, so it must be released here; for a disk
        // given by number it is null and free does nothing.
        std::free(d.name);
        return rc;
    }
    (*disks)[(*count)++] = d;
    return 0;
}

} // namespace

// Reads a disk position from the first "Bus" in the line, trying a numeric disk before a named
// one. *out is written only when true is returned, and a name in it is heap memory that then
// belongs to the caller.
bool parse_disk_line(const char *line, T_ZUB_CIL_DISK_POS *out)
{
    const char *at = std::strstr(line, "Bus");
    if (at == nullptr)
        return false;
    unsigned bus = 0, enclosure = 0, disk = 0;
    // The suppressed %*s is not counted, so 3 means that all three numbers were read, with or
    // without text after them. "Bus 1 Enclosure 0  Disk 7 Enabled" gives bus 1, enclosure 0, disk
    // 7 and no name.
    if (std::sscanf(at, "Bus %u Enclosure %u  Disk %u %*s", &bus, &enclosure, &disk) == 3) {
        *out = T_ZUB_CIL_DISK_POS{bus, enclosure, disk, nullptr};
        return true;
    }
    // A disk named by a text of at most 4 characters; a longer token is no
    // disk of this form, never a cut name.
    char token[6] = {};
    int consumed = 0;
    // Reading up to 5 characters, one more than a name may have, is what exposes a longer token:
    // "A12" passes, while "ABCDEFG" arrives as "ABCDE" and is refused below. Five characters and
    // the terminator fill token exactly.
    if (std::sscanf(at, "Bus %u Enclosure %u  Disk %5s%n", &bus, &enclosure, token, &consumed) != 3)
        return false;
    if (std::strlen(token) > 4)
        return false;
    char *name = static_cast<char *>(std::malloc(std::strlen(token) + 1));
    if (name == nullptr)
        return false;
    std::memcpy(name, token, std::strlen(token) + 1);
    *out = T_ZUB_CIL_DISK_POS{bus, enclosure, 0, name};
    return true;
}

// Replaces *out with the complete command and returns 0 on every path. Three generations of arrays
// are told apart by revision, model and client revision; the option switches are appended after
// that choice.
int build_lun_basic(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selectors, int selector_count, uint32_t switches_1,
                    uint32_t switches_2, uint32_t options, std::string *out)
{
    const uint32_t rev = ccb->array_revision;
    const int cli = client_rev2int(const_cast<T_ZUB_CCB *>(ccb));
    // Only one selector given by number can go into the command itself. For several selectors, or
    // one given by unique id, the command lists all LUNs and the parser filters the blocks.
    const bool single = selectors != nullptr && selector_count == 1 && selectors[0].id_kind == 0;
    const bool late = rev >= CIL_REV(7, 33, 0);
    const bool custom = asks(switches_1) || asks(switches_2);
    // The unique id is requested even in a custom list, because the parser assigns a block to a
    // selector at its UID line; without that line no selected record would be filled.
    std::string list = "-uid";
    if (custom) {
        // The order comes from the table and not from the bit values. With switches_1 = 0x14 and
        // switches_2 = 0 the list becomes "-uid -type -element".
        for (const SwitchBit &s : kSwitches) {
            const uint32_t word = s.word == 1 ? switches_1 : switches_2;
            // On 7.33.0 or later a request for just bit 0x1000 (-prefetch) adds nothing, and the
            // list stays at "-uid".
            if (!asks(word) || (word & s.bit) == 0 || (late && !s.from_7_33))
                continue;
            list += ' ';
            list += s.sw;
        }
    }
    std::string &cmd = *out;
    cmd = "getlun";
    if (single)
        cmd += " " + std::to_string(static_cast<int>(selectors[0].id_number));
    if (rev < CIL_REV(5, 2, 0) || ccb->model == 4 || ccb->model == 5) {
        cmd += ' ';
        cmd += kOldList;
    } else if (cli < 604 || rev < CIL_REV(6, 4, 0)) {
        cmd += ' ';
        if (custom)
            cmd += list;
        else if (single)
            cmd += std::string(kMidOneHead) + kMidOneTail;
        else
            cmd += std::string(kMidAllHead) + kMidAllTail;
    } else {
        // These two bits of the second word have no row in kSwitches and are handled here. The
        // asks test keeps kNoSwitches from turning both on, since 0x7FFFFFFF contains 0x80 and
        // 0x100. An unused one becomes an empty string and leaves only an extra space.
        const char *t = asks(switches_2) && (switches_2 & 0x80u) != 0 ? "-totque" : "";
        const char *c = asks(switches_2) && (switches_2 & 0x100u) != 0 ? "-crus" : "";
        if (custom) {
            cmd += " " + list + " " + t + " " + c;
        } else {
            cmd += std::string(" ") + (late ? kLateA : kNewA) + " " + (late ? kLateB : kNewB) + " " + t + " " + c;
            // Added to the default lists only; a custom request gets exactly the switches it
            // named.
            if (cli > 618 && rev >= CIL_REV(6, 19, 0))
                cmd += " -luncache";
        }
    }
    // Option bit 0x1 applies to every generation above, whereas bit 0x4 has an effect only from
    // 7.32.0 on.
    if ((options & 0x1u) != 0)
        cmd += " -kirncache";
    if (rev >= CIL_REV(7, 32, 0)) {
        cmd += " -enclosedfs";
        if ((options & 0x4u) != 0)
            cmd += " -issnapmountpoint";
    }
    return 0;
}

// Walks the listing as a small state machine: a header line opens a block, the UID line settles
// which record it belongs to, and later lines fill that record. On success the records belong to
// the caller and are released with ZUB_CilFreeLun; on failure *records is null and *count is 0.
int parse_lun_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *selectors,
                      int selector_count, T_ZUB_CIL_LUN **records, int32_t *count, int output_mode)
{
    if (records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *records = nullptr;
    *count = 0;
    int size = kLineStart;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (line == nullptr)
        return kRcLineBuffer;

    const bool selecting = selectors != nullptr && selector_count > 0;
    T_ZUB_CIL_LUN *recs = nullptr;
    int used = 0;
    int capacity = 0;
    std::vector<char> matched;
    // Two codes are kept. result holds errors printed by the CLI or found in a value and lets the
    // reading go on, while status comes from the reader or the disk list and ends the loop. At the
    // end result takes precedence.
    int result = 0;
    int status = 0;
    unsigned char unexplained = 0;
    if (selecting) {
        recs = static_cast<T_ZUB_CIL_LUN *>(std::calloc(static_cast<size_t>(selector_count), sizeof *recs));
        if (recs == nullptr) {
            std::free(line);
            return ZUB_CALLOC_FAILURE;
        }
        // Record i belongs to selector i from the start, so the output order is the caller's and
        // not that of the listing. A selector that finds no LUN keeps the all-ones number.
        for (int i = 0; i < selector_count; ++i) {
            start_record(&recs[i]);
            recs[i].lun_number = kNone32;
        }
        matched.assign(static_cast<size_t>(selector_count), 0);
    }

    bool inside = false;
    bool skipping = false; /* in a block that no selector asked for */
    T_ZUB_CIL_LUN *current = nullptr; /* the record the block's lines go to */
    uint32_t number = 0;
    char *cursor = text;
    int end = 0;
    const int kind = output_mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    // The end mark is tested only here, at the top, so a last line delivered together with it is
    // still processed.
    while (end == 0 && status == 0) {
        // Buffer and size are passed by address so that the reader can replace them for a long
        // line. Pointers into the line must not be kept from one round to the next.
        status = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (status != 0)
            break;
        if (line[0] == '\0' || cilFindSubstring(line, "Statistics logging is disabled.") != nullptr)
            continue;
        if (char *at = cilFindSubstring(line, "LOGICAL UNIT NUMBER ")) {
            char *value = at + std::strlen("LOGICAL UNIT NUMBER ");
            tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Processing Lun %s", value);
            number = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
            inside = true;
            skipping = false;
            // A selector may name a unique id, which is not known yet at the header, so the record
            // is chosen at the UID line. Until then current stays null and attribute lines are
            // dropped.
            if (selecting) {
                current = nullptr;
                continue;
            }
            // Growing may move the array, so current is taken again from recs afterwards. If it
            // fails, the entries gathered so far are released at the end of the function.
            if (used == capacity) {
                if (cilRealloc(reinterpret_cast<void **>(&recs), capacity, capacity + kGrowStep, sizeof *recs) != 0) {
                    result = kRcGrowth;
                    break;
                }
                capacity += kGrowStep;
            }
            current = &recs[used++];
            start_record(current);
            current->lun_number = number;
            current->offline_cache_dirty = 2;
            continue;
        }
        if (inside) {
            if (char *at = cilFindSubstring(line, "UID: ")) {
                uint8_t uid[16] = {};
                // A bad unique id makes result nonzero but does not stop the reading. The cause is
                // known, so the unexplained mark is taken back.
                if (cilStrUID(ccb, at + 5, uid, 16) != 0) {
                    result = ZUB_CIL_RC_PIPE;
                    unexplained = 0;
                }
                if (!selecting) {
                    std::memcpy(current->uid, uid, 16);
                    continue;
                }
                current = nullptr;
                // The first matching selector gets the block. If number 5 is selected twice, the
                // block fills the first record and the second is filled by the copy step after the
                // loop.
                for (int i = 0; i < selector_count; ++i) {
                    if (matches(selectors[i], number, uid)) {
                        current = &recs[i];
                        current->lun_number = number;
                        std::memcpy(current->uid, uid, 16);
                        matched[static_cast<size_t>(i)] = 1;
                        break;
                    }
                }
                // Leaving the block state here sends the following lines through the error check,
                // while skipping keeps this block's attributes out of it. The next header resets
                // both flags.
                if (current == nullptr) {
                    inside = false;
                    skipping = true;
                }
                continue;
            }
        }
        const Rule *rule = nullptr;
        char *value = nullptr;
        // The first hit wins, so a label contained in another must come later in kRules: "Address
        // Offset: " also contains "Offset: ", and "Duplivex Name if any: " contains "Name ".
        // Swapping such rows would store values in the wrong member.
        for (const Rule &r : kRules) {
            if (char *at = cilFindSubstring(line, r.label)) {
                rule = &r;
                value = at + std::strlen(r.label);
                break;
            }
        }
        if (!inside) {
            // The attribute lines of a block nobody selected are no error
            // lines ("Usage: " would read as the CLI's usage text).
            if (skipping && rule != nullptr)
                continue;
            int row = -1;
            for (size_t i = 0; i < sizeof kErrorRows / sizeof kErrorRows[0]; ++i)
                if (op_found(line, kErrorRows[i].text)) {
                    row = static_cast<int>(i);
                    break;
                }
            if (row >= 0) {
                const ErrorRow &e = kErrorRows[row];
                tracef(e.kind, __FILE__, __LINE__, "%s", line);
                // An "Invalid LUN number" line sets -16072, and the hint about valid values after
                // it must not turn that into -16070: the step after the loop that forgives a
                // missing LUN would no longer recognize it.
                if (!(row == kValidValuesRow && (result == -16072 || result == -16085)))
                    result = e.code;
                unexplained = e.unexplained ? 1 : 0;
                continue;
            }
            (void)parseCommonErrors(ccb, line, &status, &result, &unexplained);
            continue;
        }
        // An unknown line inside a block is not an error, so new attributes of the CLI do not
        // break the parser. It is traced only while no error has been recorded.
        if (rule == nullptr) {
            if (result == 0) {
                tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", kUnknownText);
                tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", line);
            }
            continue;
        }
        if (current == nullptr) /* a selected block before its unique id */
            continue;
        if (rule->conv == Conv::disk) {
            // The whole line is passed because parse_disk_line looks for "Bus" itself. A failed
            // growth goes to status and so ends the loop.
            status = add_disk(line, &current->disks, &current->disk_count);
            continue;
        }
        bool clear_result = false;
        int rc = apply(ccb, *rule, value, current, &clear_result);
        // A value that cannot be converted leaves its member as it was, and reading continues; of
        // several such errors the last one is kept.
        if (rc != 0) {
            result = rc;
            unexplained = 0;
        }
        if (clear_result)
            result = 0;
    }
    std::free(line);
    // This status is returned only if result is 0, since result is preferred below.
    if (unexplained == 1)
        status = ZUB_CIL_RC_NO_DATA;

    // With selectors, a LUN that does not exist is no failure of the call: the caller gets success
    // and recognizes the gap by the all-ones LUN number of that record.
    if (selecting && (result == -16072 || result == -16085))
        result = 0;
    int rc = result != 0 ? result : status;
    if (rc == 0 && selecting) {
        // A placeholder whose selector matched no block takes a copy of the
        // first filled record the same selector matches (disks without names).
        for (int i = 0; i < selector_count && rc == 0; ++i) {
            if (matched[static_cast<size_t>(i)])
                continue;
            // Only records filled from a block serve as sources; a copy is never marked as
            // matched. Selecting LUN 5 by number and again by its unique id thus gives two equal
            // records.
            for (int j = 0; j < selector_count; ++j) {
                if (!matched[static_cast<size_t>(j)] || !matches(selectors[i], recs[j].lun_number, recs[j].uid))
                    continue;
                T_ZUB_CIL_LUN copy = recs[j];
                // The struct copy shares the source's disk list. It must be detached before the
                // record is stored, or ZUB_CilFreeLun would free the same list twice.
                copy.disks = nullptr;
                if (recs[j].disk_count > 0 && recs[j].disks != nullptr) {
                    copy.disks = static_cast<T_ZUB_CIL_DISK_POS *>(
                        std::calloc(recs[j].disk_count, sizeof(T_ZUB_CIL_DISK_POS)));
                    // recs[i] is still the untouched placeholder at this point, so the cleanup
                    // below frees each disk list once.
                    if (copy.disks == nullptr) {
                        rc = ZUB_CALLOC_FAILURE;
                        break;
                    }
                    for (uint32_t k = 0; k < recs[j].disk_count; ++k)
                        copy.disks[k] = T_ZUB_CIL_DISK_POS{recs[j].disks[k].bus, recs[j].disks[k].enclosure,
                                                           recs[j].disks[k].disk, nullptr};
                } else {
                    // Reached when the source has no disks or no list; a count of 0 then agrees
                    // with the null pointer.
                    copy.disk_count = 0;
                }
                recs[i] = copy;
                break;
            }
        }
        // The count covers all selectors, including those that found no LUN.
        used = selector_count;
    }
    // All records are released here, with the disks read so far, and the outputs keep the null and
    // 0 set at the start.
    if (rc != 0) {
        ZUB_CilFreeLun(ccb, recs, selecting ? selector_count : used);
        return rc;
    }
    *records = recs;
    *count = used;
    return 0;
}

namespace {

// The type-0 job of the parallel listing parser: a chunk in memory, or the
// stream handed as the parse argument.
int lun_job(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_JOB_LIST *list, int source_kind)
{
    T_ZUB_CIL_LUN *records = nullptr;
    int32_t count = 0;
    // Exactly one source is passed on: the chunk for a text job, or the stream from parse_arg
    // otherwise. The output mode of 1 or 0 must agree with that choice.
    const bool in_text = source_kind == ZUB_CIL_SOURCE_TEXT;
    int rc = LunBasicOutputParser_Job(ccb, in_text ? text : nullptr, in_text ? nullptr : static_cast<FILE *>(parse_arg),
                                      static_cast<const T_ZUB_CIL_OBJ_ID *>(list->objects), list->object_count, 0,
                                      &records, &count, in_text ? 1 : 0);
    // Records are attached to the list only on success; on an error the parser has already freed
    // them and the list stays as it was.
    if (rc == 0) {
        list->records = records;
        list->record_count = count;
    }
    return rc;
}

} // namespace

// Makes lun_job the parser for lists of kind ZUB_CIL_LIST_LUN, so the parallel parser applies the
// same rules as the direct query.
void install_lun_job() { (void)ZUB_CilSetJobParser(ZUB_CIL_LIST_LUN, lun_job); }

namespace {
// The comma expression performs the registration while this constant is initialized, before any
// explicit call. The order of such initializers across source files is not fixed, so
// ZUB_CilSetJobParser has to work that early.
[[maybe_unused]] const bool kInstalled = (install_lun_job(), true);
} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Returns the command without running it, in zeroed heap memory that the caller releases with
// free.
int LunBasicConstructCmd(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selectors, int selector_count, uint32_t switches_1,
                         uint32_t switches_2, char **command, uint32_t options)
{
    if (ccb == nullptr || command == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *command = nullptr;
    std::string text;
    build_lun_basic(ccb, selectors, selector_count, switches_1, switches_2, options, &text);
    const size_t room = ccb->array_revision >= CIL_REV(7, 33, 0) ? 272 : 337;
    // The buffer has at least the fixed size for the revision and grows when the text needs more:
    // 300 characters on 7.33.0 need 301 bytes, which exceeds 272. The zeroed allocation also
    // supplies the terminator that the copy below leaves out.
    char *out = static_cast<char *>(std::calloc(text.size() + 1 > room ? text.size() + 1 : room, 1));
    if (out == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(out, text.data(), text.size());
    *command = out;
    return 0;
}

// Entry point for callers outside the namespace. It adds the common frame around
// parse_lun_listing; an output_mode of 1 reads text, another value reads stream.
int LunBasicOutputParser_Job(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *selectors,
                             int selector_count, int selection_mode, T_ZUB_CIL_LUN **records, int32_t *count,
                             int output_mode)
{
    (void)selection_mode; /* selection follows from the selectors */
    return zub::framed(kParserName, __FILE__, __LINE__, [&]() -> int {
        return parse_lun_listing(ccb, text, stream, selectors, selector_count, records, count, output_mode);
    });
}

// Builds, runs and parses in one call. The same selectors go to the command and to the parser,
// because the command can narrow the listing to a single LUN number at most.
int ZUB_CilLunBasic_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selectors, int selector_count, uint32_t switches_1,
                       uint32_t switches_2, void **records, int32_t *count, uint32_t options)
{
    static const char name[] = "ZUB_CilLunBasic_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        std::string text;
        build_lun_basic(ccb, selectors, selector_count, switches_1, switches_2, options, &text);
        cmd.lit(text);
        *count = 0;
        *records = nullptr;
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_LUN *recs = nullptr;
        int32_t n = 0;
        // The parser result is kept rather than returned at once, because the text or the stream
        // still has to be released on either outcome.
        const int parsed = LunBasicOutputParser_Job(ccb, run.text, run.stream, selectors, selector_count, 0, &recs,
                                                    &n, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
        if (parsed == 0) {
            *records = recs;
            *count = n;
        }
        // Output held in memory has no process to close, so the parser's code is final here.
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
            return parsed;
        }
        int exit_status = 0;
        std::free(run.text);
        // The exit status matters only if parsing succeeded; otherwise the parser's error is the
        // one reported. A nonzero close whose status check yields 0 leaves the records valid.
        if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0) {
            int code = check_and_set_for_signals(exit_status, 0);
            if (code != 0) {
                op_trace_failure(name, code, kTraceOpGate);
                // The records were already handed to the caller's variables, so they are freed
                // through those and both outputs are reset before the error is returned.
                ZUB_CilFreeLun(ccb, static_cast<T_ZUB_CIL_LUN *>(*records), *count);
                *records = nullptr;
                *count = 0;
                return code;
            }
        }
        return parsed;
    });
}

// Runs the full listing without selectors and with the default switches, and leaves reading,
// closing the stream and freeing the text to the caller. The outputs are set only on success; mode
// uses the same 1 for text and 0 for stream as the parser's output_mode.
int exe_Lunbasic(T_ZUB_CCB *ccb, uint32_t options, FILE **stream, char **text, int *mode)
{
    return zub::framed("exe_lunbasic", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || mode == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        std::string composed;
        build_lun_basic(ccb, nullptr, 0, kNoSwitches, kNoSwitches, options, &composed);
        cmd.lit(composed);
        OpDesc op;
        op.name = "exe_lunbasic";
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        *stream = run.stream;
        *text = run.text;
        *mode = run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0;
        return 0;
    });
}

} // extern "C"
