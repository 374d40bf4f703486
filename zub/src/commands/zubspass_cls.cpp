/*
 * zubspass_cls.cpp - the classic device configuration and state queries
 * (0x01xx through zelmComplexSysCall): rows of zubspass.def on the shared
 * frame, their record layouts, and the queries with steps of their own
 * (host-configuration walk, path defaults, physical-disk gathering, the
 * VTOC director check, the FBA-id wrapper).
 */
#include "zub/zub_spass.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

/* Argument forms of the rows. */
constexpr uint32_t kVerboseForm = kVerboseArg | kSecondFromArgs | kNeedDevice;
constexpr uint32_t kThreeArgForm = kSecondFromArgs | kNeedDevice;
constexpr uint32_t kDevPathForm = 0;

// N is taken from the array, so the field count cannot drift from its table. The Layout is built
// from the array itself, so tables belong at namespace scope, and one table may hold at most 255
// fields because the count is narrowed to uint8_t.
template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

#define ZUB_RUN32(a) {a, 4}
// Each pair is a byte offset and a width within one record: {8, 4} stands for bytes 8 to 11.
constexpr Field kCnfigBase[] = {{0, 2}, {8, 4}, {20, 2}, {24, 2}, {28, 2}};
// Starts with the same five fields as kCnfigBase, so a change to a shared field has to be made in
// both tables.
constexpr Field kCnfigRich[] = {{0, 2}, {8, 4}, {20, 2}, {24, 2}, {28, 2}, {34, 2},
                                {40, 2}, {46, 2}, {52, 2}, {58, 2}, {60, 2}};
/* The microcode family (low byte of ucode_level) from which on the device
 * record carries six more fields. */
constexpr unsigned kRichFamily = 0x66;

// A layout function sees the request but not the device, so this one can give just the base table.
// dvscnfig_body makes the choice that depends on the microcode level.
Layout dvscnfig_base_layout(const zub_syscall_parms *) { return layout(kCnfigBase); }

constexpr Field kState3[] = {{0, 2}, {4, 4}};
constexpr Field kState1[] = {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}};
constexpr Field kState0[] = {{0, 2},  {2, 2},  {16, 4}, {20, 4}, {24, 4}, {28, 4},
                             {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {56, 4}};

// Sub-order 2 shares the two header fields of sub-order 3; its slots from byte 8 on are left out
// here because rewrite_slots handles them. Any value other than 1, 2 or 3 gets the sub-order 0
// table.
Layout dvsstate_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 3:
    case 2: /* and the slots, below */
        return layout(kState3);
    case 1:
        return layout(kState1);
    default:
        return layout(kState0);
    }
}

constexpr Field kDvsInvld[] = {{0, 2},  {8, 4},  {12, 4}, {16, 4}, {20, 4}, {24, 4},
                               {28, 4}, {32, 2}, {36, 4}, {40, 2}, {44, 4}};
Layout dvsinvld_layout(const zub_syscall_parms *) { return layout(kDvsInvld); }

constexpr Field kR5Invld[] = {{0, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}};
Layout r5dvsinvld_layout(const zub_syscall_parms *) { return layout(kR5Invld); }

constexpr Field kSysInvld[] = {{0, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}};
Layout sysinvld_layout(const zub_syscall_parms *) { return layout(kSysInvld); }

constexpr Field kWp1[] = {{0, 2},  {4, 4},  {8, 4},  {12, 4}, {16, 4}, {20, 4},
                          {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}};
constexpr Field kWpOther[] = {{0, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}};
Layout dvswpcnt_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_command == 1 ? layout(kWp1) : layout(kWpOther);
}

constexpr Field kSysWp[] = {{0, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}};
Layout syswpcnt_layout(const zub_syscall_parms *) { return layout(kSysWp); }

constexpr Field kDad1[] = {{6, 2}};
constexpr Field kDad0[] = {{0, 2}};
constexpr Field kDad2[] = {{4, 2}, {6, 2}, {8, 4}, {12, 4}};
// Unlike dvsstate_layout, this has no fallback table: an unknown sub-order, or sub-order 0 with a
// sub-format above 1, gives kNoFields.
Layout dadcnfig_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return layout(kDad1);
    case 2:
        return layout(kDad2);
    case 0:
        return p->sys_f6_sub_format <= 1 ? layout(kDad0) : kNoFields;
    default:
        return kNoFields;
    }
}

// Expands to 32 consecutive u16 fields covering 64 bytes from a. With 80 they cover bytes 80 to
// 143; with 72 they cover 72 to 135, which ends exactly at the 136-byte kPhysRecord.
#define ZUB_HALVES_32(a)                                                                                  \
    {a, 2}, {a + 2, 2}, {a + 4, 2}, {a + 6, 2}, {a + 8, 2}, {a + 10, 2}, {a + 12, 2}, {a + 14, 2},         \
        {a + 16, 2}, {a + 18, 2}, {a + 20, 2}, {a + 22, 2}, {a + 24, 2}, {a + 26, 2}, {a + 28, 2},         \
        {a + 30, 2}, {a + 32, 2}, {a + 34, 2}, {a + 36, 2}, {a + 38, 2}, {a + 40, 2}, {a + 42, 2},         \
        {a + 44, 2}, {a + 46, 2}, {a + 48, 2}, {a + 50, 2}, {a + 52, 2}, {a + 54, 2}, {a + 56, 2},         \
        {a + 58, 2}, {a + 60, 2}, {a + 62, 2}
#if ZUB_EARLIER_LEVEL
/* This level's sub-order 1 and 32-word layouts are narrower. */
constexpr Field kPhys1[] = {{24, 2}, {32, 4}};
#else
constexpr Field kPhys1[] = {{2, 2}, {16, 4}, {20, 4}, {24, 2}, {26, 2}, {32, 4}};
#endif
// One unbroken run of 21 words, from byte 12 up to byte 95.
constexpr Field kPhys3[] = {{12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4},
                            {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4},
                            {68, 4}, {72, 4}, {76, 4}, {80, 4}, {84, 4}, {88, 4}, {92, 4}};
#if ZUB_EARLIER_LEVEL
constexpr Field kPhysOther[] = {ZUB_HALVES_32(80)};
#else
constexpr Field kPhysOther[] = {{2, 2}, {16, 4}, {20, 4}, ZUB_HALVES_32(80)};
#endif
constexpr Field kPhys136[] = {{2, 2}, {16, 4}, {20, 4}, ZUB_HALVES_32(72)};
#undef ZUB_HALVES_32

// Sub-orders other than 1 and 3 share kPhysOther. The 136-byte records of PSCgetphdvi_2 have their
// halves 8 bytes earlier and therefore use getphdvi_2_layout.
Layout getphdvi_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return layout(kPhys1);
    case 3:
        return layout(kPhys3);
    default:
        return layout(kPhysOther);
    }
}
Layout getphdvi_2_layout(const zub_syscall_parms *) { return layout(kPhys136); }

constexpr Field kWhoami0[] = {{0, 2}, {8, 2}};
constexpr Field kWhoami1[] = {{0, 4},   {4, 4},   {8, 4},   {20, 4},  {24, 4},  {48, 4},  {52, 4},
                              {56, 4},  {172, 4}, {176, 4}, {180, 2}, {184, 2}, {186, 2}, {188, 4},
                              {192, 4}, {200, 4}, {204, 4}, {208, 4}, {212, 4}, {216, 4}, {220, 2}};
// The earlier level has one record form and ignores the sub-format. Otherwise 0 gives the short
// table, 1 and 2 the long one, and higher values kNoFields.
Layout dvwhoami_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return layout(kWhoami0);
#else
    if (p->sys_f6_sub_format == 0)
        return layout(kWhoami0);
    if (p->sys_f6_sub_format <= 2)
        return layout(kWhoami1);
    return kNoFields;
#endif
}

constexpr Field kHalf0[] = {{0, 2}};
constexpr Field kThreeWords[] = {{0, 4}, {4, 4}, {8, 4}};
// Either condition alone selects the single u16; the three words need both tests to fail.
Layout pcacinfo_layout(const zub_syscall_parms *p)
{
    return (p->sys_parm_byte6 == 1 || p->sys_f6_sub_command == 1) ? layout(kHalf0) : layout(kThreeWords);
}

constexpr Field kFbaId[] = {{0, 2}, {26, 2}};
Layout dvsfbaid_layout(const zub_syscall_parms *) { return layout(kFbaId); }

constexpr Field kTag00[] = {{0, 2}, {4, 4}, {8, 4}, {12, 2}, {18, 2}, {20, 4}};
constexpr Field kTag01[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {20, 4}, {24, 2}};
constexpr Field kTag3[] = {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {20, 4}};
// The order of the tests matters. Sub-order 3 is settled before any sub-format is looked at, and
// sub-format 1 has to be picked out before the earlier level's catch-all return of kTag00.
Layout d0status_layout(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_command == 3)
        return layout(kTag3);
    // A sub-format 1 record keeps its running flag and status as single bytes at 18 and 19: the
    // sub-format 0 layout's u16 at 18 would swap them and read a running task as one that failed.
    if (p->sys_f6_sub_command == 0 && p->sys_f6_sub_format == 1)
        return layout(kTag01);
#if ZUB_EARLIER_LEVEL
    return layout(kTag00);
#else
    if (p->sys_f6_sub_command == 0 && p->sys_f6_sub_format == 0)
        return layout(kTag00);
    return kNoFields;
#endif
}

constexpr Field kTwoWords[] = {{0, 4}, {4, 4}};
constexpr Field kWord0[] = {{0, 4}};
Layout vtoctime_layout(const zub_syscall_parms *) { return layout(kTwoWords); }
// Shares kHalf0 with pcacinfo_layout, so an edit to that table changes both queries.
Layout getinvldtrk_layout(const zub_syscall_parms *) { return layout(kHalf0); }
Layout rdvolser_layout(const zub_syscall_parms *) { return layout(kWord0); }
#undef ZUB_RUN32

// Each row of zubspass.def becomes a constant k_<name>, with the name also kept as text. The
// include has to stay below the layout functions, since the rows' last argument fills the
// descriptor slot that k_PSCgetphdvi_0158 fills with getphdvi_layout.
#define ZUB_PSC_CLS(name, code, sub_order, form, count, area, convert, records)                          \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::Complex, (form) | count | area | convert,     \
                            records, 0, kNoFields, 0, -101};
#include "zubspass.def"

/* The same query kept on the caller's code 0x0158. */
constexpr Desc k_PSCgetphdvi_0158{"PSCgetphdvi", 0x0158, -1, -1, Engine::Complex,
                                  kVerboseForm | kCount16 | kConvertOnMore | kOnMismatch, getphdvi_layout, 0,
                                  kNoFields, 0, -101};

/* ---- own steps ---- */

int dvscnfig_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    // Just the low byte counts, and the comparison is strict: a level of 0x1267 gives 0x67 and the
    // rich table, while 0x1266 gives 0x66 and stays with the base table.
    const bool rich = static_cast<unsigned>(a.dev->ucode_level & 0xFF) > kRichFamily;
    convert_with(d, rich ? layout(kCnfigRich) : layout(kCnfigBase), a.p, a.r);
    return rc;
}

/* Sub-order 2: four 4-byte slots, each carrying a big-endian u16 in its
 * first two bytes, become host-order u32. */
void rewrite_slots(unsigned char *rec, uint64_t, void *)
{
    // Offsets 8, 12, 16 and 20 are visited, so the last slot ends at byte 24, the length
    // dvsstate_body passes to walk_records. Bytes 12 34 at the start of a slot become the u32
    // 0x1234. The value is read out before the store, which also overwrites the slot's last two
    // bytes.
    for (size_t at = 8; at <= 20; at += 4) {
        const uint32_t v = get_be16(rec + at);
        std::memcpy(rec + at, &v, 4);
    }
}

// Two passes over the same records: the layout converts the fields at 0 and 4, then sub-order 2
// has its slots rewritten. The passes touch separate bytes; adding a slot offset to kState3 would
// convert it twice.
int dvsstate_body(const Desc &d, Args &a)
{
    const int rc = send_and_convert(d, a);
    if (converts_on(d, rc) && a.p->sys_f6_sub_command == 2)
        walk_records(d, a.p, a.r, 24, rewrite_slots, nullptr);
    return rc;
}

int r5dvsinvld_body(const Desc &d, Args &a)
{
    // Written into the caller's own parameter block, so the flag is still 0 after the call
    // returns.
    a.p->use_ext_data_buff_f = 0;
    return send_and_convert(d, a);
}

constexpr uint32_t kAllEntries = 0xFFFF;

// An entry count of 0 is taken as a request for 0xFFFF entries. The replacement is stored in the
// caller's block and stays there, so a block used again carries 0xFFFF.
int all_entries_body(const Desc &d, Args &a)
{
    if (a.p->entry_count == 0)
        a.p->entry_count = kAllEntries;
    return send_and_convert(d, a);
}

/* PSCdvsfbaid_int: the engine gets a null second pointer and verbose 0. */
int dvsfbaid_int_body(const Desc &d, Args &a)
{
    if (a.p->entry_count == 0)
        a.p->entry_count = kAllEntries;
    // Calls the engine directly instead of through send so that the null pointer and the verbose
    // value 0 can be fixed here, whatever the caller's Args hold. The failure trace therefore has
    // to be made here too, and covers negative codes; positive ones go on to converts_on.
    const int rc = call_engine(d, a.dev, nullptr, a.p, a.r, a.ctx, 0);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    if (converts_on(d, rc))
        convert_returned(d, a.p, a.r);
    return rc;
}

/* Host configuration, sub-order 0: up to 32 entries of 16 bytes per
 * record; an entry whose u16 at 2 is 0 ends the record. */
constexpr uint32_t kHoEntry = 16, kHoEntries = 32;
void walk_hocfig_entries(unsigned char *rec, uint64_t avail, void *)
{
    // The bound admits whole entries alone: with 40 bytes available, entries 0 and 1 end at 16 and
    // 32 and are handled, while entry 2 would end at 48 and stops the loop.
    for (uint32_t j = 0; j < kHoEntries && (j + 1) * kHoEntry <= avail; ++j) {
        unsigned char *e = rec + j * kHoEntry;
        if (e[2] == 0 && e[3] == 0)
            return;
        // The swap is done in place and would undo itself if the same record were walked twice.
        std::reverse(e, e + 2);
        std::reverse(e + 2, e + 4);
        // Bit 0 decides for the whole byte: 0x06 becomes 0, while 0x07 is kept with its other
        // bits.
        if (!(e[12] & 0x01))
            e[12] = 0;
    }
}

constexpr Field kHoOther[] = {{2, 2}, {4, 2}};

int dvhocfig_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    // The row descriptor is a shared constant, so the record stride is set on a local copy.
    Desc walk = d;
    if (a.p->sys_f6_sub_command == 0) {
        /* 32-bit count, records the low 16 bits of bytes_per_record apart. */
        walk.fixed_stride = static_cast<uint16_t>(a.r->bytes_per_record & 0xFFFFu);
        // The low half can be 0 even when bytes_per_record is not: 0x10200 gives a stride of
        // 0x200, but 0x10000 gives 0. With no stride there is no step from record to record, so
        // the walk is skipped and the data stays as received.
        if (walk.fixed_stride != 0)
            walk_records(walk, a.p, a.r, kHoEntry, walk_hocfig_entries, nullptr);
    } else {
        walk.fixed_stride = 8;
        convert_with(walk, layout(kHoOther), a.p, a.r);
    }
    return rc;
}

// The format must hold exactly one conversion that takes an int. Nothing is formatted when
// verbosity is 0.
void trace_error(const char *fmt, int value)
{
    if (getVerbosity() == 0)
        return;
    char text[100];
    qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, fmt, value);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

constexpr unsigned char kPathDefault = 0x40;
constexpr Field kPathEntry[] = {{0, 2}};

#if ZUB_EARLIER_LEVEL
/* This level leaves byte 16 as sent; a record that reads 0xFF there for a
 * caller that asked for no striped meta takes bytes 5 and 6 in its place. */
void older_byte16(unsigned char *rec, uint64_t, void *ctx)
{
    // ctx points to the bool that dvspaths_body saved before clearing the request flag. Writing up
    // to byte 18 is why the walk is given a length of 19.
    std::reverse(rec, rec + 2);
    if (!*static_cast<const bool *>(ctx) && rec[16] == 0xFF) {
        rec[16] = rec[5];
        rec[17] = rec[6];
        rec[18] = 0;
    }
}
#else
void default_byte16(unsigned char *rec, uint64_t, void *)
{
    // The u16 at 0 is swapped here because dvspaths_body uses this walker in place of a layout.
    // Byte 16 is the last one touched, hence the length of 17 passed with it.
    std::reverse(rec, rec + 2);
    if (rec[16] == 0)
        rec[16] = kPathDefault;
}
#endif
void default_byte5(unsigned char *rec, uint64_t, void *)
{
    std::reverse(rec, rec + 2);
    if (rec[5] == 0)
        rec[5] = kPathDefault;
}

// Runs the engine itself, then picks the record treatment from the sub-order and, for sub-order 0,
// from whether syscall_specific is 0. Results other than 0 and ZUB_MORE_DATA return before any
// record is touched.
int dvspaths_body(const Desc &d, Args &a)
{
    a.p->syscall_id = d.code;
#if ZUB_EARLIER_LEVEL
    // Has to be read before the next statement clears the flag, because older_byte16 needs to know
    // what the caller asked for.
    bool striped = a.p->ckd_striped_meta_f != 0;
#endif
    a.p->ckd_striped_meta_f = 0;
    const int rc = call_engine(d, a.dev, a.second, a.p, a.r, a.ctx, a.verbose);
    if (rc != 0 && rc != ZUB_MORE_DATA) {
        if (getVerbosity() != 0) {
            trace_error("PSCdvspaths call to zelmComplexSysCall failed with rc = %d", rc);
            trace_error("order17 rc = %x", a.r->order17_return_code);
        }
        return rc;
    }
    Desc walk = d;
    const unsigned sub = a.p->sys_f6_sub_command;
    if (sub == 0 && a.p->syscall_specific == 0) {
        walk.flags |= kFirstOnly;
#if ZUB_EARLIER_LEVEL
        walk_records(walk, a.p, a.r, 19, older_byte16, &striped);
#else
        walk_records(walk, a.p, a.r, 17, default_byte16, nullptr);
#endif
    } else if (sub == 0) {
        walk.fixed_stride = 16;
        walk_records(walk, a.p, a.r, 16, default_byte5, nullptr);
    } else if (sub == 1) {
        walk.fixed_stride = 8;
        convert_with(walk, layout(kPathEntry), a.p, a.r);
    } else {
        // The engine has already answered at this point, so an unknown sub-order is traced, its
        // data is left as received, and rc is still the engine's result.
        trace_error("PSCdvspaths call specified an unknown subcommand %d", static_cast<int>(sub));
    }
    return rc;
}

constexpr int kNoDirector = 129;

int vtoctime_body(const Desc &d, Args &a)
{
    // Tested before write_code and the send, so a refused request reaches neither. The code
    // returned is positive, so callers have to test for non-zero and not just for negative values.
    if (a.p->specified_director == 0) {
        char text[100];
        qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "PSCvtoctime(), no director specified. Needs a DA ");
        sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
        return kNoDirector;
    }
    write_code(d, a);
    return send_and_convert(d, a);
}

/* ---- physical disks, gathered by key byte ---- */

constexpr uint32_t kPhysRecord = 136;
constexpr unsigned kGatherCap = 255;     /* follow-up calls at most: one per key value */
constexpr unsigned char kNoRecords = 0x82; /* status byte: nothing (more) to deliver */

// Gathers the physical-disk records of several calls into one array. The first reply goes to the
// caller's area; each further call asks for the key byte of the last reply's first record plus
// one, and its records are appended. Conversion comes once, at the end, because copied records are
// still in the order they arrived.
int getphdvi_2_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    int rc = call_engine(d, a.dev, nullptr, p, a.r, a.ctx, a.verbose);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    if (!converts_on(d, rc))
        return rc;
    uint64_t room = 0;
    unsigned char *area = record_area(d, p, a.r, &room);
    // With room at 0 the counting loop below admits no record, so the null area is never read and
    // no follow-up call is made.
    if (area == nullptr)
        room = 0;
    // Gathering applies to a request for everything from the start. A request with a specific
    // value, a start entry or a smaller count gets its single reply converted and nothing more.
    if (p->syscall_specific == 0 && p->start_entry == 0 && p->entry_count == kAllEntries) {
        uint64_t n = 0;
        const uint64_t bpr = a.r->bytes_per_record;
        /* Only records the first reply delivered count, not what the area held before. */
        const uint64_t delivered = a.r->number_of_records;
        // Counts leading records with a non-zero key byte, testing the room before reading the
        // area. With 300 bytes of room, two records end at 272 and fit; a third would end at 408,
        // so n stops at 2.
        while (n < delivered && (n + 1) * kPhysRecord <= room && n * bpr < room && area[n * kPhysRecord] != 0)
            ++n;
        unsigned char key = (n > 0) ? area[0] : 0;
        unsigned follow_ups = 0;
        /* Follow-ups land in the working reply's data area; their records
         * are copied into the caller's area (external buffer or data). */
        const int8_t ext_flag = p->use_ext_data_buff_f;
        while (key != 0) {
            // Keys come from the replies and might repeat, so the loop needs its own limit. The
            // records gathered so far are still counted and converted when it is reached.
            if (follow_ups == kGatherCap) {
                rc = ZUB_TIME_LIMIT;
                break;
            }
            ++follow_ups;
            // The sum is formed as an int, so key 0xFF asks for 0x100 and does not wrap to 0. The
            // caller's block keeps the last value written, so it no longer meets the gathering
            // condition if it is used again.
            p->syscall_specific = static_cast<uint16_t>(key + 1);
            TempReply tmp;
            if (tmp.r == nullptr) {
                if (getVerbosity() != 0)
                    sdebugCall(ZUB_TRACE_ERROR_SYS & ~0x1u, "calloc of syscall buffer failed", __FILE__, __LINE__);
                p->use_ext_data_buff_f = ext_flag;
                return ZUB_CALLOC_FAILURE;
            }
            // The flag is off for this one call and restored straight after it, before any exit
            // from the loop, because convert_returned below reads the same block to deal with the
            // caller's area.
            p->use_ext_data_buff_f = 0;
            rc = call_engine(d, a.dev, nullptr, p, tmp.r, a.ctx, a.verbose);
            p->use_ext_data_buff_f = ext_flag;
            // Unlike the first call, any non-zero result ends the gathering here, ZUB_MORE_DATA
            // included, and none of this reply's records are copied.
            if (rc != 0) {
                failure_trace(d, rc, tmp.r);
                break;
            }
            // The normal end of the gathering: rc is still 0, and the records collected so far are
            // the result.
            if (tmp.r->order17_return_code == kNoRecords)
                break;
            // The cap at 136 keeps a longer reported record length from writing past its slot in
            // the caller's area.
            const uint64_t src_n = tmp.r->number_of_records, src_len = std::min<uint64_t>(tmp.r->bytes_per_record,
                                                                                           kPhysRecord);
            // Checked before the copy loop so that its index cannot run past the reply's data.
            // Both counts are 64-bit, so the product cannot wrap.
            if (src_n * kPhysRecord > sizeof tmp.r->data) {
                rc = ZUB_INTERNAL_ERROR; /* the count passes what one transfer holds */
                break;
            }
            for (uint64_t i = 0; i < src_n; ++i) {
                const unsigned char *src = tmp.r->data + i * kPhysRecord;
                if (src[0] == 0)
                    break;
                if ((n + 1) * kPhysRecord > room) {
                    rc = ZUB_MORE_DATA; /* the caller's area is full */
                    break;
                }
                std::memcpy(area + n * kPhysRecord, src, src_len);
                ++n;
            }
            // The break on a full area leaves just the inner loop; this one ends the gathering.
            if (rc != 0)
                break;
            // Again the first record's key, as with the first reply. A zero here ends the loop.
            key = tmp.r->data[0];
        }
        // Must precede the conversion, which works from this reply: the count now covers the
        // appended records as well as those of the first call.
        a.r->number_of_records = static_cast<uint32_t>(n);
    }
    convert_returned(d, p, a.r);
    return rc;
}

/* ---- FBA device ids ---- */

constexpr int32_t kDataArea = ZUB_SYSCALL_DATA_LEN;

// Frees its block on every way out of the scope. The pointer has to come from qemMallocF, and an
// Owned must not be copied, since both copies would free the same block.
struct Owned {
    void *ptr;
    ~Owned()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
};

} // namespace

extern "C" {

#define ZUB_CLS_VERBOSE(name)                                                                             \
    int name(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
// Args is filled by position, so a change to the order of its members has to be repeated here and
// in ZUB_CLS_THREE.
#define ZUB_CLS_ARGS(device, second, p, r, verbose)                                                       \
    Args { device, p, r, 0, verbose, true, -1, second }
#define ZUB_CLS_THREE(device, p, r)                                                                       \
    Args { device, p, r, 0, 0, true, -1, nullptr }

// Entry points without steps of their own go through query; those that need them pass a body
// function to custom.
ZUB_CLS_VERBOSE(PSCdvscnfig) { return custom(k_PSCdvscnfig, ZUB_CLS_ARGS(device, second, p, r, verbose), dvscnfig_body); }
ZUB_CLS_VERBOSE(PSCdvsstate) { return custom(k_PSCdvsstate, ZUB_CLS_ARGS(device, second, p, r, verbose), dvsstate_body); }
ZUB_CLS_VERBOSE(PSCdvsinvld) { return query(k_PSCdvsinvld, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
ZUB_CLS_VERBOSE(PSCr5dvsinvld_2)
{
    return custom(k_PSCr5dvsinvld_2, ZUB_CLS_ARGS(device, second, p, r, verbose), r5dvsinvld_body);
}
int PSCsysinvld(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCsysinvld, ZUB_CLS_THREE(device, p, r));
}
ZUB_CLS_VERBOSE(PSCdvswpcnt) { return query(k_PSCdvswpcnt, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
ZUB_CLS_VERBOSE(PSCsyswpcnt) { return query(k_PSCsyswpcnt, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
int PSCdvhocfig_ea(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_PSCdvhocfig_ea, ZUB_CLS_THREE(device, p, r), all_entries_body);
}
ZUB_CLS_VERBOSE(PSCdadcnfig) { return query(k_PSCdadcnfig, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
ZUB_CLS_VERBOSE(PSCgetphdvi)
{
    // p is tested here because this read comes before query is entered. A caller's code of 0x0158
    // is kept; any other value uses the row from zubspass.def.
    const bool keep = p != nullptr && p->syscall_id == 0x0158;
    return query(keep ? k_PSCgetphdvi_0158 : k_PSCgetphdvi, ZUB_CLS_ARGS(device, second, p, r, verbose));
}
ZUB_CLS_VERBOSE(PSCgetphdvi_2)
{
    (void)second; /* the engine gets a null second pointer */
    return custom(k_PSCgetphdvi_2, ZUB_CLS_ARGS(device, nullptr, p, r, verbose), getphdvi_2_body);
}
ZUB_CLS_VERBOSE(PSCdvhocfig) { return custom(k_PSCdvhocfig, ZUB_CLS_ARGS(device, second, p, r, verbose), dvhocfig_body); }

#if !ZUB_EARLIER_LEVEL
int PSCdvhocfig_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p == nullptr)
        return ZUB_NULL_PARMS; /* before any trace */
    if (p->verbose != 0) {
        T_ZUB_SESSION *s = get_zub_session(0);
        // Raised before the frame is opened. The bit is added to the session's verbosity and not
        // taken back here, so it outlasts this call.
        if (s != nullptr)
            s->verbosity |= ZUB_DBG_SYS;
    }
    zub::Frame f("PSCdvhocfig_2", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    return f.leave(PSCdvhocfig(device, nullptr, p, r, static_cast<int>(p->verbose)));
}
#endif

ZUB_CLS_VERBOSE(PSCdvwhoami) { return query(k_PSCdvwhoami, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
ZUB_CLS_VERBOSE(PSCdvsawrpr) { return query(k_PSCdvsawrpr, ZUB_CLS_ARGS(device, second, p, r, verbose)); }
ZUB_CLS_VERBOSE(PSCdvspaths)
{
    return custom(k_PSCdvspaths, ZUB_CLS_ARGS(device, second, p, r, verbose), dvspaths_body);
}
ZUB_CLS_VERBOSE(PSCpcacinfo) { return query(k_PSCpcacinfo, ZUB_CLS_ARGS(device, second, p, r, verbose)); }

int PSCdvsfbaid_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCdvsfbaid_int, ZUB_CLS_ARGS(device, nullptr, p, r, verbose), dvsfbaid_int_body);
}

int PSCd0status(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCd0status, ZUB_CLS_THREE(device, p, r));
}

int PSCvtoctime(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    // A descriptor of its own, used in place of the row: kCodeInBody goes with the write_code call
    // in vtoctime_body, which comes after the director check.
    constexpr Desc kBody{"PSCvtoctime", 0x016A, -1, -1, Engine::Complex,
                         kThreeArgForm | kCount16 | kConvertOnMore | kFirstOnly | kCodeInBody, vtoctime_layout, 0,
                         kNoFields, 0, -101};
    (void)k_PSCvtoctime;
    return custom(kBody, ZUB_CLS_THREE(device, p, r), vtoctime_body);
}

int PSCgetinvldtrk(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCgetinvldtrk, ZUB_CLS_THREE(device, p, r));
}

int PSCrdvolser(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCrdvolser, ZUB_CLS_THREE(device, p, r));
}

// Wraps PSCdvsfbaid_int for callers with a plain buffer. It builds a zeroed request and reply,
// lets a large buffer receive the data directly or copies it from the reply, and fills the summary
// last. An early error return leaves the summary untouched.
int PSCdvsfbaid(T_ZUB_DEVICE *device, zub_fbaid_buffer *buffer, zub_fbaid_summary *summary,
                const zub_fbaid_options *options)
{
    zub::Frame f("PSCdvsfbaid", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (device == nullptr || buffer == nullptr || buffer->buffer == nullptr || summary == nullptr)
        return f.leave(ZUB_MISSING_PARM);
    // The length is cast to uint32_t further down, where -1 would turn into 4294967295. A length
    // of 0 is accepted.
    if (buffer->buffer_length < 0)
        return f.leave(ZUB_BAD_PARMS);
    Owned preq{qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)};
    // The second block is not requested when the first failed, and a single test then covers both.
    // Zeroed memory gives each request field not set below the value 0.
    Owned prep{preq.ptr != nullptr ? qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                                __FILE__, __LINE__)
                                   : nullptr};
    if (preq.ptr == nullptr || prep.ptr == nullptr)
        return f.leave(ZUB_CALLOC_FAILURE);
    auto *p = static_cast<zub_syscall_parms *>(preq.ptr);
    auto *r = static_cast<zub_syscall_results *>(prep.ptr);
    // An entry_count of 0 is passed on as it is; dvsfbaid_int_body turns it into 0xFFFF.
    p->start_entry = buffer->start_entry;
    p->entry_count = buffer->entry_count;
    int verbose = 0;
    if (options != nullptr) {
        p->disable_checksum_validation_f = static_cast<int8_t>(options->disable_checksum_validation_f);
        p->disable_host_dev_lock_f = options->disable_host_dev_lock_f;
        p->socket_syscall_f = options->socket_syscall_f;
        p->remote_syscall_f = options->remote_syscall_f;
        p->vql_group_number = options->vql_group_number;
        // Just the low 16 bits are kept, so 65596 (0x1003C) arrives as 60.
        p->reservation_timeout = static_cast<uint16_t>(options->reservation_timeout & 0xFFFFu);
        verbose = options->verbose;
    }
    // Just a buffer larger than the reply's own data area is handed to the engine. One of equal
    // size or smaller is filled by copying, with the checks below.
    const bool direct = buffer->buffer_length > kDataArea;
    if (direct) {
        r->ext_data_buffer_size = static_cast<uint32_t>(buffer->buffer_length);
        r->ext_data_buffer = buffer->buffer;
        p->use_ext_data_buff_f = 1;
    }
    int rc = PSCdvsfbaid_int(device, p, r, verbose);
    if (rc != 0 && rc != ZUB_MORE_DATA)
        return f.leave(rc);
    uint32_t count = r->number_of_records;
    // The records were already converted inside PSCdvsfbaid_int, so the copies below deliver them
    // as they stand.
    if (!direct) {
        const uint32_t len = r->data_length, bpr = r->bytes_per_record;
        if (len > sizeof r->data)
            return f.leave(ZUB_INTERNAL_ERROR);
        if (bpr == 0) {
            count = 0; /* no record length: nothing can be cut to whole records */
        } else if (static_cast<uint64_t>(count) * bpr > len) {
            return f.leave(ZUB_INTERNAL_ERROR); /* the array counts records that did not arrive */
        } else if (len > static_cast<uint32_t>(buffer->buffer_length)) {
            // Cuts to whole records: for 160 bytes in records of 32 and a buffer of 100, 100 / 32
            // gives 3 records and 96 bytes are copied. bpr cannot be 0 here, as the first branch
            // took that case.
            count = static_cast<uint32_t>(buffer->buffer_length) / bpr;
            std::memcpy(buffer->buffer, r->data, static_cast<size_t>(count) * bpr);
            // Replaces even a result of 0, so the caller learns that the buffer was too small for
            // the reply.
            rc = ZUB_MORE_DATA;
        } else {
            std::memcpy(buffer->buffer, r->data, len);
        }
    }
    // Uses the local count, not the reply's, so that the summary matches what was copied after a
    // cut.
    summary->record_count = count;
    summary->record_length = r->bytes_per_record;
    summary->first_record_number = r->first_record_number;
    summary->max_record_number = r->max_record_number;
    summary->status = r->order17_return_code;
    return f.leave(rc);
}

} // extern "C"
