/*
 * zubspass_devq.cpp - the device, disk, hyper, thin-pool, geometry,
 * migration, label and alias queries: rows of zubspass_devq.def on the
 * shared frame, their record layouts, and the two thin-pool queries that
 * need more than a row.
 */
#include "zub/zub_spass.h"

#include <cstring>

#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

template <size_t N>
constexpr Layout layout(const Field (&f)[N])
{
    return Layout{f, static_cast<uint8_t>(N)};
}

/* ---- shared shapes ---- */

constexpr Field kWord0[] = {{0, 4}};
constexpr Field kTwoU16[] = {{0, 2}, {2, 2}};
constexpr Field kTwoU32[] = {{0, 4}, {4, 4}};
constexpr Field kFourU32[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
Layout word0_layout(const zub_syscall_parms *) { return layout(kWord0); }
Layout two_u16_layout(const zub_syscall_parms *) { return layout(kTwoU16); }
[[maybe_unused]] Layout two_u32_layout(const zub_syscall_parms *) { return layout(kTwoU32); }
Layout four_u32_layout(const zub_syscall_parms *) { return layout(kFourU32); }

/* ---- 0x9203 ---- */

constexpr Field kPhys01[] = {{2, 2}, {4, 4}, {8, 2}, {10, 2}, {20, 4}};
Layout physdev_01_layout(const zub_syscall_parms *) { return layout(kPhys01); }

/* The disk record: the logical-device count at 122 from sub-format 2 on. */
constexpr Field kDisk1[] = {{0, 2}, {4, 2}, {8, 8}, {16, 8}, {24, 8}, {38, 2}, {40, 2}, {120, 2}};
constexpr Field kDisk2[] = {{0, 2}, {4, 2}, {8, 8}, {16, 8}, {24, 8}, {38, 2}, {40, 2}, {120, 2}, {122, 2}};
Layout physdev_02_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 1:
        return layout(kDisk1);
    case 2:
    case 3:
        return layout(kDisk2);
    default:
        return kNoFields;
    }
}

constexpr Field kPhys04[] = {{0, 8}, {8, 8}, {16, 4}, {20, 2}, {22, 2}, {24, 2}, {26, 2}};
constexpr Field kPhys05[] = {{0, 8}, {8, 4}, {12, 2}, {14, 2}};
Layout physdev_04_layout(const zub_syscall_parms *) { return layout(kPhys04); }
Layout physdev_05_layout(const zub_syscall_parms *) { return layout(kPhys05); }

constexpr Field kPhys07f0[] = {{0, 8}, {8, 8}, {16, 8}, {24, 4}, {28, 2}, {30, 2}, {96, 2}};
constexpr Field kPhys07f1[] = {{0, 8}, {8, 8}, {16, 8}, {24, 4}, {28, 2}, {30, 2}};
constexpr Field kPhys07f2[] = {{0, 8}, {8, 8}, {16, 8}, {24, 4}, {28, 2}, {30, 2}, {136, 4}};
Layout physdev_07_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kPhys07f0);
    case 1:
        return layout(kPhys07f1);
    case 2:
        return layout(kPhys07f2);
    default:
        return kNoFields;
    }
}

constexpr Field kPhys13[] = {{0, 2}, {4, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}};
Layout physdev_13_layout(const zub_syscall_parms *) { return layout(kPhys13); }

constexpr Field kDskGrp01[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {40, 8}};
constexpr Field kDskGrp23[] = {{0, 8}, {8, 2}, {10, 2}, {48, 4}};
Layout dskgrp_40_layout(const zub_syscall_parms *p)
{
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 1)
        return layout(kDskGrp01);
    if (sf <= 3)
        return layout(kDskGrp23);
    return kNoFields;
}

/* ---- 0x9204 ---- */

constexpr Field kHyp01[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {20, 2}};
#if !ZUB_EARLIER_LEVEL
constexpr Field kHyp24[] = {{24, 4}, {0, 8}, {8, 4}, {12, 4}, {16, 4}, {20, 4}};
#endif
Layout devhyp_01_layout(const zub_syscall_parms *p)
{
#if ZUB_EARLIER_LEVEL
    (void)p;
    return layout(kHyp01); /* this level knows the first layout only */
#else
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 1)
        return layout(kHyp01);
    if (sf <= 4)
        return layout(kHyp24);
    return kNoFields;
#endif
}

constexpr Field kD0_10[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}};
constexpr Field kD0_13[] = {{0, 2}, {2, 2}, {4, 4}};
Layout d0_10_layout(const zub_syscall_parms *) { return layout(kD0_10); }
Layout d0_13_layout(const zub_syscall_parms *) { return layout(kD0_13); }

/* ---- 0x920F, 0x9227 ---- */

constexpr Field kEdiskSum0[] = {{0, 4}, {4, 2}};
Layout ediskconsumm_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kEdiskSum0);
    case 1:
        return layout(kWord0);
    default:
        return kNoFields;
    }
}

/* A u32, then 16 entries of 16 bytes from 8, each with a u16 at its 8. */
constexpr Field kEdiskDet[] = {{0, 4},   {16, 2},  {32, 2},  {48, 2},  {64, 2},  {80, 2},
                               {96, 2},  {112, 2}, {128, 2}, {144, 2}, {160, 2}, {176, 2},
                               {192, 2}, {208, 2}, {224, 2}, {240, 2}, {256, 2}};
Layout ediskcondet_layout(const zub_syscall_parms *) { return layout(kEdiskDet); }

constexpr Field kInitBuf[] = {{0, 4}, {8, 4}, {12, 4}, {16, 4}};
Layout initdevbuf_layout(const zub_syscall_parms *) { return layout(kInitBuf); }

/* ---- 0x923A ---- */

constexpr Field kThin01f0[] = {{0, 4}, {4, 2}, {6, 2}};
constexpr Field kThin01f1[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}};
Layout thin_01_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kThin01f0);
    case 1:
        return layout(kThin01f1);
    default:
        return kNoFields;
    }
}

constexpr Field kThin03[] = {{0, 4}, {4, 2}, {8, 4}};
Layout thin_03_layout(const zub_syscall_parms *) { return layout(kThin03); }

constexpr Field kThin06f0[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}};
constexpr Field kThin06f1[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 2}};
constexpr Field kThin06f2[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 4}};
constexpr Field kThin06f3[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 4}};
Layout thin_06_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return layout(kThin06f0);
    case 1:
        return layout(kThin06f1);
    case 2:
        return layout(kThin06f2);
    case 3:
    case 4:
        return layout(kThin06f3);
    default:
        return kNoFields;
    }
}

Layout thin_07_layout(const zub_syscall_parms *) { return layout(kThin01f0); }

constexpr Field kThin08[] = {{0, 4}, {4, 4}, {10, 2}, {12, 4}};
Layout thin_08_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format <= 2 ? layout(kThin08) : kNoFields;
}

constexpr Field kThin09[] = {{0, 2}, {8, 8}};
Layout thin_09_layout(const zub_syscall_parms *) { return layout(kThin09); }

constexpr Field kThin0E[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 2}, {28, 4}};
Layout thin_0E_layout(const zub_syscall_parms *) { return layout(kThin0E); }

/* ---- 0x9264, 0x9260 ---- */

#if !ZUB_EARLIER_LEVEL
constexpr Field kGeom01[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 4}};
constexpr Field kGeom2[] = {{0, 8}, {8, 4}, {12, 4}, {16, 2}, {18, 2}};
Layout geometry_10_layout(const zub_syscall_parms *p)
{
    const unsigned sf = p->sys_f6_sub_format;
    if (sf <= 1)
        return layout(kGeom01);
    if (sf == 2)
        return layout(kGeom2);
    return kNoFields;
}

constexpr Field kMigr50[] = {{0, 4}, {4, 4}, {14, 2}};
Layout migr_50_layout(const zub_syscall_parms *) { return layout(kMigr50); }
#endif

constexpr Field kAlias03[] = {{8, 2}, {10, 2}};
constexpr Field kAlias04[] = {{2, 2}};
Layout alias_03_layout(const zub_syscall_parms *) { return layout(kAlias03); }
Layout alias_04_layout(const zub_syscall_parms *) { return layout(kAlias04); }

#define ZUB_PSC_DQ(name, code, sub_order, sub_format, flags, records)                                     \
    constexpr Desc k_##name{#name, code, sub_order, sub_format, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101};
#define ZUB_PSC_DQ_OWN(name, code, sub_order, flags, records)                                             \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, flags, records, 0, kNoFields, 0, -101};
#include "zubspass_devq.def"

/* ---- PSCthinprov_923A_05: both variant parts chosen by the type word ---- */

constexpr uint32_t kThinPoolRecord = 256;
constexpr Field kPoolHead[] = {{0, 2}, {2, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}};
constexpr Field kPoolLow1[] = {{64, 4}, {68, 4}, {72, 4}, {76, 4}, {80, 4}, {84, 4}, {88, 4}};
constexpr Field kPoolLow3[] = {{68, 4}, {72, 4}, {76, 2}, {78, 2}, {80, 8}, {88, 4}, {92, 4}};
constexpr Field kPoolMiddle[] = {{130, 2}, {152, 4}, {156, 4}, {160, 4}, {164, 4}, {168, 4},
                                 {176, 4}, {180, 4}, {184, 4}, {188, 4}};
constexpr Field kPoolHigh1[] = {{192, 4}, {196, 4}, {200, 4}, {204, 4}, {208, 4},
                                {212, 4}, {216, 4}, {224, 4}, {228, 4}};
constexpr Field kPoolHigh3[] = {{194, 2}, {196, 2}, {198, 2}, {200, 8}, {208, 8}, {216, 8}, {224, 8}, {232, 8},
                                {240, 2}, {242, 2}, {244, 2}, {246, 2}, {248, 2}, {250, 2}, {252, 2}, {254, 2}};

void convert_pool_record(unsigned char *rec, uint64_t, void *)
{
    convert_record(rec, layout(kPoolHead));
    uint16_t type;
    std::memcpy(&type, rec, sizeof type);
    if (type == 1)
        convert_record(rec, layout(kPoolLow1));
    else if (type == 3)
        convert_record(rec, layout(kPoolLow3));
    convert_record(rec, layout(kPoolMiddle));
    if (type == 1)
        convert_record(rec, layout(kPoolHigh1));
    else if (type == 3)
        convert_record(rec, layout(kPoolHigh3));
}

int thin_pool_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (converts_on(d, rc))
        walk_records(d, a.p, a.r, kThinPoolRecord, convert_pool_record, nullptr);
    return rc;
}

/* ---- PSCthinprov_923A_09: the block's first u16 goes big-endian, and stays so ---- */

int thin_09_body(const Desc &d, Args &a)
{
    unsigned char *block = a.p->extra_parms_p;
    if (block != nullptr) {
        static constexpr Field kFirst[] = {{0, 2}};
        convert_record(block, layout(kFirst));
    }
    return send_and_convert(d, a);
}

} // namespace

extern "C" {

#define ZUB_PSC_DQ(name, code, sub_order, sub_format, flags, records)                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                     \
        return query(k_##name, Args{device, p, r, broker_context});                                       \
    }
#include "zubspass_devq.def"

int PSCthinprov_923A_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCthinprov_923A_05, Args{device, p, r, broker_context}, thin_pool_body);
}

int PSCthinprov_923A_09(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_PSCthinprov_923A_09, Args{device, p, r, broker_context}, thin_09_body);
}

} // extern "C"
