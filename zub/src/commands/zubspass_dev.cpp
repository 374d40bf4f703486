/*
 * zubspass_dev.cpp - the device RAID, track and meta queries (0x9205) and
 * the device path, status and identity queries (0x9206): rows of
 * zubspass.def on the shared frame, their record layouts, and the two
 * status queries that send a list of devices.
 */
#include "zub/zub_spass.h"

#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

/* ---- 0x9205 ---- */

constexpr Field kIdev0[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {32, 2}};
constexpr Field kIdev4[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {32, 2}, {64, 4}};
constexpr Field kIdev6[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {34, 2}, {46, 2}, {68, 4}};
#define ZUB_IDEV_BLOCK_A {0, 4}, {4, 4}, {8, 4}, {14, 2}, {16, 2}, {34, 2}, {46, 2}, {64, 4}, {76, 4}, \
                         {80, 4}, {84, 4}, {88, 4}, {92, 4}
constexpr Field kIdev7[] = {ZUB_IDEV_BLOCK_A};
constexpr Field kIdev13[] = {ZUB_IDEV_BLOCK_A, {108, 4}};
constexpr Field kIdev14[] = {ZUB_IDEV_BLOCK_A, {104, 4}, {108, 4}};
constexpr Field kIdev15[] = {ZUB_IDEV_BLOCK_A, {102, 2}, {104, 4}, {108, 4}};
#undef ZUB_IDEV_BLOCK_A

/* Sub-formats past this one are unknown to the device-information query. */
constexpr unsigned kIdevLastFormat = 16;

Layout idevinfo_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return layout(kIdev0);
#else
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 3)
        return layout(kIdev0);
    if (sf <= 5)
        return layout(kIdev4);
    if (sf == 6)
        return layout(kIdev6);
    if (sf <= 12)
        return layout(kIdev7);
    if (sf == 13)
        return layout(kIdev13);
    if (sf == 14)
        return layout(kIdev14);
    if (sf <= kIdevLastFormat)
        return layout(kIdev15);
    return kNoFields;
#endif
}

constexpr Field kInvld0[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}};
constexpr Field kInvld1[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {32, 4}};
constexpr Field kInvld2[] = {{0, 4}, {8, 4}, {12, 4}, {16, 4}, {22, 2}, {24, 2}, {26, 2}, {28, 2}};

Layout dvsinvld_02_layout(const zub_syscall_parms *p)
{
    const unsigned sf = ZUB_EARLIER_LEVEL ? 0 : p->sys_f6_sub_format;
    if (sf == 0)
        return layout(kInvld0);
    if (sf == 1)
        return layout(kInvld1);
    if (sf <= 6)
        return layout(kInvld2);
    return kNoFields;
}

constexpr Field kRaid5_0[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}};
constexpr Field kRaid5_1[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {14, 2}, {22, 2}};
constexpr Field kRaid5_2[] = {{0, 4}, {8, 4}, {18, 2}, {20, 2}};
constexpr Field kRaid5_5[] = {{0, 4}, {4, 4}, {8, 2}};

Layout raid5info_layout(const zub_syscall_parms *p)
{
    switch (ZUB_EARLIER_LEVEL ? 0 : p->sys_f6_sub_format) {
    case 0:
        return layout(kRaid5_0);
    case 1:
        return layout(kRaid5_1);
    case 2:
    case 3:
    case 4:
        return layout(kRaid5_2);
    case 5:
        return layout(kRaid5_5);
    default:
        return kNoFields;
    }
}

constexpr Field kTwoWords[] = {{0, 4}, {4, 4}};
Layout metainfo_layout(const zub_syscall_parms *) { return layout(kTwoWords); }

constexpr Field kMetamap1[] = {{0, 4}, {4, 4}, {8, 4}};
constexpr Field kMetamap3[] = {{0, 4}, {8, 4}, {12, 4}, {16, 4}};

Layout metamap_layout(const zub_syscall_parms *p)
{
    switch (ZUB_EARLIER_LEVEL ? 0 : p->sys_f6_sub_format) {
    case 0:
        return layout(kTwoWords);
    case 1:
        return layout(kMetamap1);
    case 3:
        return layout(kMetamap3);
    default:
        return kNoFields;
    }
}

constexpr Field kHalf0[] = {{0, 2}};
constexpr Field kWord0[] = {{0, 4}};
Layout mirinvldtrk_layout(const zub_syscall_parms *) { return layout(kHalf0); }
Layout raid5valid_layout(const zub_syscall_parms *) { return layout(kWord0); }

#define ZUB_WORDS_16_TO_76 {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, \
                           {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}, {72, 4}, {76, 4}
constexpr Field kMemInv0[] = {{0, 4}, ZUB_WORDS_16_TO_76};
constexpr Field kMemInv1[] = {{0, 4}, {4, 4}, {10, 2}, ZUB_WORDS_16_TO_76};
#undef ZUB_WORDS_16_TO_76

Layout raidmeminvlds_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kMemInv0);
    case 1:
    case 2:
        return layout(kMemInv1);
    default:
        return kNoFields;
    }
}

constexpr Field kDaInfo[] = {{0, 4}, {4, 4}, {10, 2}};
Layout raiddevdainfo_layout(const zub_syscall_parms *) { return layout(kDaInfo); }

constexpr Field kRva[] = {{0, 4}, {8, 4}, {18, 2}};
Layout rvainfo_layout(const zub_syscall_parms *p) { return p->sys_f6_sub_format == 0 ? layout(kRva) : kNoFields; }

constexpr Field kIdle14[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}};
Layout maidldevstats_13_layout(const zub_syscall_parms *) { return layout(kWord0); }
Layout maidldevstats_14_layout(const zub_syscall_parms *) { return layout(kIdle14); }

constexpr Field kInvalidDev[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 2}};
Layout invalid_dev_layout(const zub_syscall_parms *) { return layout(kInvalidDev); }

/* ---- 0x9206 ---- */

Layout word_layout(const zub_syscall_parms *) { return layout(kWord0); }
Layout sf01_word_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format <= 1 ? layout(kWord0) : kNoFields;
}

constexpr Field kIdent[] = {{0, 4},   {4, 4},   {20, 4},  {24, 4},  {48, 4},  {52, 4},  {56, 4},
                            {60, 4},  {70, 2},  {172, 4}, {180, 2}, {184, 2}, {186, 2}, {188, 4},
                            {192, 4}, {200, 4}, {204, 4}, {208, 4}, {212, 4}, {216, 4}, {220, 2}};
Layout devident_layout(const zub_syscall_parms *) { return layout(kIdent); }

constexpr Field kHo10[] = {{0, 4}, {4, 2}};
constexpr Field kHo11[] = {{0, 2}, {4, 4}, {8, 2}};
Layout dvhocfig_10_layout(const zub_syscall_parms *) { return layout(kHo10); }
Layout dvhocfig_11_layout(const zub_syscall_parms *) { return layout(kHo11); }

constexpr Field kRes20[] = {{0, 4}, {4, 4}, {16, 8}, {24, 2}, {26, 2}};
constexpr Field kRes21[] = {{0, 4}, {4, 2}, {6, 2}};
Layout devres_20_layout(const zub_syscall_parms *) { return layout(kRes20); }
Layout devres_21_layout(const zub_syscall_parms *) { return layout(kRes21); }

constexpr Field kPaths27[] = {{0, 4}, {4, 2}, {8, 8}};
constexpr Field kPaths29[] = {{0, 4}, {6, 2}};
Layout dvspaths_27_layout(const zub_syscall_parms *) { return layout(kPaths27); }
Layout dvspaths_29_layout(const zub_syscall_parms *) { return layout(kPaths29); }

#define ZUB_PSC_DEV(name, label, code, sub_order, context, count, convert, records)                       \
    constexpr Desc k_##name{label, code, sub_order, -1, Engine::Tm9200, kNeedDevice | context | count | convert, \
                            records, 0, kNoFields, 0, -101};
#include "zubspass.def"

/* Sub-formats past the last known one are refused once the array has
 * answered; the records stay as sent. */
int idevinfo_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
#if !ZUB_EARLIER_LEVEL
    if (a.p->sys_f6_sub_format > kIdevLastFormat)
        return kOutOfRange;
#endif
    convert_returned(d, a.p, a.r);
    return rc;
}

int dev_query(const Desc &d, const Args &a)
{
    if (&d == &k_PSCidevinfo_9205_01)
        return custom(d, a, idevinfo_body);
    return query(d, a);
}

/* ---- the status queries: a list of devices out, 40-byte records back ---- */

constexpr uint32_t kStatusRecord = 40;
constexpr uint32_t kStatusMax = ZUB_SYSCALL_DATA_LEN / kStatusRecord; /* 1625 records fill the data area */
constexpr uint32_t kStatus04Block = 128;                             /* 64 device numbers */
constexpr Field kStatusFields[] = {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {20, 4}};

constexpr Desc k_PSCd0Status_9206_04{"PSCd0Status_9206_04", 0x9206, 0x04, 0, Engine::Tm9200,
                                     kNeedDevice | kDataAreaOnly | kCodeInBody, nullptr, 2, kNoFields, 0, -101};
constexpr Desc k_PSCd0Status_9206_05{"PSCd0Status_9206_05", 0x9206, 0x05, 0, Engine::Tm9200,
                                     kNeedDevice | kDataAreaOnly | kCodeInBody, nullptr, 8, kNoFields, 0, -101};

/* Reverses the u16 fields of the first n entries (at 0 of a 2-byte entry,
 * at 0 and 2 of an 8-byte one). */
void swap_entries(unsigned char *block, uint32_t n, uint32_t size)
{
    static constexpr Field kEntry2[] = {{0, 2}};
    static constexpr Field kEntry8[] = {{0, 2}, {2, 2}};
    const Layout l = size == 2 ? layout(kEntry2) : layout(kEntry8);
    for (uint32_t i = 0; i < n; ++i)
        convert_record(block + static_cast<size_t>(i) * size, l);
}

int status_body(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    const bool fixed_block = d.sub_order == 0x04;
    if (p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    if ((fixed_block && p->extra_parms_length != kStatus04Block) || p->use_ext_data_buff_f == 1)
        return kOutOfRange;
    const int32_t n = static_cast<int32_t>(p->entry_count);
    /* The count names entries of the caller's block and records of the
     * data area: both must hold them before anything is swapped. */
    if (n > 0 && check_entries(p, d.param_size, kStatusMax) != 0)
        return ZUB_BAD_PARMS;
    write_code(d, a);
    if (fixed_block)
        p->start_entry = 0;
    if (n > 0)
        swap_entries(p->extra_parms_p, static_cast<uint32_t>(n), d.param_size);
    const int rc = send(d, a);
    if (n > 0)
        swap_entries(p->extra_parms_p, static_cast<uint32_t>(n), d.param_size);
    if (rc == 0 && n > 0) {
        static constexpr Layout kStatus = layout(kStatusFields);
        for (int32_t i = 0; i < n; ++i)
            convert_record(a.r->data + static_cast<size_t>(i) * kStatusRecord, kStatus);
    }
    return rc;
}

} // namespace

extern "C" {

#define ZUB_PSC_DEV(name, label, code, sub_order, context, count, convert, records)                       \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return dev_query(k_##name, Args{device, p, r, broker_context});                                   \
    }
#include "zubspass.def"

int PSCd0Status_9206_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM; /* before any trace */
    return custom(k_PSCd0Status_9206_04, Args{device, p, r}, status_body);
}

int PSCd0Status_9206_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM; /* before any trace */
    return custom(k_PSCd0Status_9206_05, Args{device, p, r}, status_body);
}

} // extern "C"
