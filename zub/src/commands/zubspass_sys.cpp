/*
 * zubspass_sys.cpp - the system queries of the high-end array: system and
 * code records, directors and ports, configuration, network, cache
 * partitions, memory and environment, ping and diagnostic records. Rows
 * of zubspass.def on the shared frame; the irregular ones are written out
 * below on the same converter (zubspass_sys_own.cpp holds the rest).
 */
#include "zubspass_sys_internal.h"

namespace zub {
namespace sys {

/* ---- system and code records ---- */

constexpr auto kSysinfo = [] {
    FieldSet<200> s{};
    for (unsigned off : {22u, 96u, 208u, 210u, 212u, 312u, 336u, 338u, 340u, 342u, 348u, 350u, 356u, 512u, 514u,
                         516u, 518u})
        s.at(off, 2);
    s.run(520, 64, 2, 2).at(650, 2).at(680, 2).run(972, 16, 2, 2);
    s.at(24, 4).at(28, 4).at(76, 4).run(124, 15, 4, 4);
    for (unsigned off : {204u, 304u, 308u, 316u, 344u, 352u})
        s.at(off, 4);
    s.run(652, 7, 4, 4);
    for (unsigned off : {684u, 844u, 848u, 968u, 1008u, 1012u, 1016u})
        s.at(off, 4);
    return s;
}();
Layout sysinfo_layout(const zub_syscall_parms *) { return lay(kSysinfo); }

constexpr auto kCodes00 = [] {
    FieldSet<49> s{};
    s.at(2, 2).run(4, 24, 4, 4).run(104, 24, 4, 4);
    return s;
}();
constexpr auto kCodes01 = [] {
    FieldSet<141> s{};
    s.at(2, 2).run(4, 70, 4, 4).run(288, 70, 4, 4);
    return s;
}();
constexpr auto kCodesGroups = [] {
    FieldSet<71> s{};
    s.at(2, 2);
    for (unsigned g = 0; g < 10; ++g)
        s.run(8 + 32 * g, 7, 4, 4);
    return s;
}();

Layout syscodes_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 0:
        return lay(kCodes00);
    case 1:
        return lay(kCodes01);
    default:
        return kNoFields;
    }
}

Layout syscodes_2_layout(const zub_syscall_parms *p)
{
    const unsigned sub = p->sys_f6_sub_command;
    if (sub == 0)
        return p->sys_f6_sub_format == 0 ? lay(kCodes00) : p->sys_f6_sub_format == 1 ? lay(kCodes01) : kNoFields;
    if (sub >= 1 && sub <= 4)
        return lay(kCodesGroups);
    return kNoFields;
}

constexpr Field kIndexOnly[] = {{0, 2}};
constexpr Field kIndexValue[] = {{0, 2}, {4, 4}};
Layout syscindx_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_command == 1 ? lay(kIndexValue) : lay(kIndexOnly);
}

constexpr auto kEpm = [] {
    FieldSet<35> s{};
    s.run(8, 35, 4, 4);
    return s;
}();
Layout epmcodes_layout(const zub_syscall_parms *) { return lay(kEpm); }

constexpr Field kRdvpd1[] = {{0, 4}, {4, 4}, {10, 2}, {12, 4}};
constexpr Field kRdvpd23[] = {{8, 4}, {12, 4}};
Layout sysrdvpd_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return lay(kRdvpd1);
    case 2:
    case 3:
        return lay(kRdvpd23);
    default:
        return kNoFields;
    }
}

/* ---- directors and ports ---- */

constexpr Field kDircnfig[] = {{4, 2}, {12, 2}};
Layout dircnfig_layout(const zub_syscall_parms *) { return lay(kDircnfig); }

constexpr Field kDirInfo03[] = {{0, 2}, {18, 2}, {8, 4}, {32, 4}, {36, 4}, {44, 4}, {48, 4}};
constexpr Field kDirInfo4[] = {{0, 2}, {18, 2}, {8, 4}, {24, 4}, {28, 4}};
Layout dirinfo_layout(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_format <= 3)
        return lay(kDirInfo03);
    return p->sys_f6_sub_format == 4 ? lay(kDirInfo4) : kNoFields;
}

constexpr Field kWord16At0[] = {{0, 2}};
Layout word16_at0_layout(const zub_syscall_parms *) { return lay(kWord16At0); }
constexpr Field kWord32At0[] = {{0, 4}};
Layout word32_at0_layout(const zub_syscall_parms *) { return lay(kWord32At0); }
constexpr Field kWords32_0_4[] = {{0, 4}, {4, 4}};
Layout words32_0_4_layout(const zub_syscall_parms *) { return lay(kWords32_0_4); }
constexpr Field kWords32_16_28[] = {{16, 4}, {20, 4}, {24, 4}, {28, 4}};
Layout words32_16_28_layout(const zub_syscall_parms *) { return lay(kWords32_16_28); }

constexpr Field kLightcard[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}};
Layout lightcard_layout(const zub_syscall_parms *) { return lay(kLightcard); }

constexpr Field kFcnames02[] = {{0, 2}, {12, 4}, {76, 4}};
constexpr Field kFcnames1[] = {{4, 4}};
Layout fcnamesv_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 0:
    case 2:
        return lay(kFcnames02);
    case 1:
        return lay(kFcnames1);
    default:
        return kNoFields;
    }
}

constexpr Field kFabric[] = {{8, 8}, {16, 4}};
Layout fabricinfo_layout(const zub_syscall_parms *) { return lay(kFabric); }
constexpr Field kLch[] = {{8, 8}, {80, 4}};
Layout lchinfo_layout(const zub_syscall_parms *p) { return p->sys_f6_sub_command != 0 ? lay(kLch) : kNoFields; }
constexpr Field kIscsi[] = {{0, 2}, {2, 2}, {348, 2}, {350, 2}};
Layout iscsi_layout(const zub_syscall_parms *) { return lay(kIscsi); }

/* ---- configuration records ---- */

constexpr Field kConfig01[] = {{0, 4}, {4, 2}};
Layout configmgmt_01_layout(const zub_syscall_parms *) { return lay(kConfig01); }
constexpr auto kConfig10 = [] {
    FieldSet<259> s{};
    s.at(0, 4).at(4, 2).at(6, 2).run(8, 256, 4, 4);
    return s;
}();
Layout configmgmt_10_layout(const zub_syscall_parms *) { return lay(kConfig10); }
constexpr auto kConfig20 = [] {
    FieldSet<129> s{};
    s.run(0, 128, 4, 4).at(512, 4);
    return s;
}();
Layout configmgmt_20_layout(const zub_syscall_parms *) { return lay(kConfig20); }
constexpr Field kConfig30[] = {{0, 2}, {2, 2}};
Layout configmgmt_30_layout(const zub_syscall_parms *) { return lay(kConfig30); }
constexpr Field kQuick923C[] = {{2, 2}, {4, 4}};
Layout quickcnfg_923c_layout(const zub_syscall_parms *) { return lay(kQuick923C); }

/* ---- network and IP security ---- */

constexpr auto kIpsec01 = [] {
    FieldSet<129> s{};
    s.run(0, 128, 4, 4).at(512, 2);
    return s;
}();
Layout ipsec_01_layout(const zub_syscall_parms *) { return lay(kIpsec01); }
constexpr auto kIpsec03 = [] {
    FieldSet<16> s{};
    s.at(0, 4).at(4, 4).run(32, 11, 4, 4).at(84, 4).at(88, 4).at(92, 4);
    return s;
}();
Layout ipsec_03_layout(const zub_syscall_parms *) { return lay(kIpsec03); }
constexpr auto kIpsec04 = [] {
    FieldSet<10> s{};
    s.at(0, 4).at(4, 4).run(32, 8, 4, 4);
    return s;
}();
Layout ipsec_04_layout(const zub_syscall_parms *) { return lay(kIpsec04); }
constexpr auto kIpsec05 = [] {
    FieldSet<14> s{};
    s.at(0, 4).at(4, 4).run(32, 12, 4, 4);
    return s;
}();
Layout ipsec_05_layout(const zub_syscall_parms *) { return lay(kIpsec05); }
constexpr auto kIpsec06 = [] {
    FieldSet<18> s{};
    s.run(0, 18, 4, 4);
    return s;
}();
Layout ipsec_06_layout(const zub_syscall_parms *) { return lay(kIpsec06); }
constexpr auto kIpsec07 = [] {
    FieldSet<30> s{};
    s.run(0, 30, 4, 4);
    return s;
}();
Layout ipsec_07_layout(const zub_syscall_parms *) { return lay(kIpsec07); }
constexpr auto kIpsec09 = [] {
    FieldSet<27> s{};
    for (unsigned off : {0u, 4u, 8u, 32u, 36u, 64u, 68u, 72u, 76u})
        s.at(off, 4);
    s.run(80, 18, 4, 4);
    return s;
}();
Layout ipsec_09_layout(const zub_syscall_parms *) { return lay(kIpsec09); }
constexpr auto kIpsec0A = [] {
    FieldSet<57> s{};
    for (unsigned off : {0u, 4u, 8u, 12u, 32u, 36u})
        s.at(off, 4);
    s.run(64, 51, 4, 4);
    return s;
}();
Layout ipsec_0a_layout(const zub_syscall_parms *) { return lay(kIpsec0A); }
constexpr auto kIpconn = [] {
    FieldSet<11> s{};
    s.at(32, 2).at(34, 2).run(36, 9, 4, 4);
    return s;
}();
Layout ipconninfo_layout(const zub_syscall_parms *) { return lay(kIpconn); }
constexpr Field kNetCompression[] = {{0, 4}, {16, 8}, {24, 8}, {32, 8}, {40, 8}};
Layout netcompression_layout(const zub_syscall_parms *) { return lay(kNetCompression); }
constexpr Field kSpeedGroups[] = {{4, 2}, {6, 2}};
Layout speedlimitgrps_layout(const zub_syscall_parms *) { return lay(kSpeedGroups); }
constexpr auto kGigeConfig = [] {
    FieldSet<16> s{};
    for (unsigned p = 0; p < 8; ++p)
        s.at(344 + 144 * p, 4).at(348 + 144 * p, 4);
    return s;
}();
Layout gigeconfig_layout(const zub_syscall_parms *) { return lay(kGigeConfig); }

/* ---- cache partitions ---- */

constexpr auto kCpConfig = [] {
    FieldSet<8> s{};
    s.run(32, 5, 2, 2).at(44, 4).at(48, 4).at(52, 4);
    return s;
}();
Layout cpgetconfig_layout(const zub_syscall_parms *) { return lay(kCpConfig); }
constexpr auto kCpUsage = [] {
    FieldSet<15> s{};
    s.run(32, 5, 2, 2).at(44, 4).at(48, 4).at(52, 4).run(68, 7, 4, 4);
    return s;
}();
Layout cpgetusage_layout(const zub_syscall_parms *) { return lay(kCpUsage); }
constexpr Field kCpPart4[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
Layout cpgetpartition_4_layout(const zub_syscall_parms *) { return lay(kCpPart4); }
constexpr Field kCpPart5[] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}};
Layout cpgetpartition_5_layout(const zub_syscall_parms *) { return lay(kCpPart5); }
constexpr auto kCpStats = [] {
    FieldSet<29> s{};
    s.run(0, 29, 8, 8);
    return s;
}();
Layout cpgetstats_layout(const zub_syscall_parms *) { return lay(kCpStats); }
constexpr Field kCpInternal[] = {{4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 4}};
Layout cpgetinternal_layout(const zub_syscall_parms *) { return lay(kCpInternal); }
constexpr Field kCpRuntime[] = {{0, 4}, {4, 4}, {8, 4}};
Layout cpgetruntime_layout(const zub_syscall_parms *) { return lay(kCpRuntime); }

/* ---- array memory and environment ---- */

#if ZUB_EARLIER_LEVEL
constexpr Field kSysmemdb9207[] = {{16, 8}, {24, 8}};
Layout sysmemdb_9207_layout(const zub_syscall_parms *) { return lay(kSysmemdb9207); }
#endif
constexpr Field kZelmem02[] = {{8, 4}, {12, 4}};
Layout zelmemory_02_layout(const zub_syscall_parms *) { return lay(kZelmem02); }
constexpr auto kZelmem04 = [] {
    FieldSet<16> s{};
    s.run(16, 16, 4, 4);
    return s;
}();
Layout zelmemory_04_layout(const zub_syscall_parms *) { return lay(kZelmem04); }
constexpr Field kZelmem11F0[] = {{16, 4}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 4}, {36, 4}, {40, 4}, {44, 4}};
constexpr auto kZelmem11F1 = [] {
    FieldSet<9> s{};
    s.run(0, 9, 4, 4);
    return s;
}();
Layout zelmemory_11_layout(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_format == 0)
        return lay(kZelmem11F0);
    return p->sys_f6_sub_format == 1 ? lay(kZelmem11F1) : kNoFields;
}
constexpr auto kZelmem12 = [] {
    FieldSet<8> s{};
    s.run(0, 8, 4, 4);
    return s;
}();
Layout zelmemory_12_layout(const zub_syscall_parms *) { return lay(kZelmem12); }
constexpr auto kZelmem20 = [] {
    FieldSet<11> s{};
    s.run(0, 11, 4, 4);
    return s;
}();
Layout zelmemory_20_layout(const zub_syscall_parms *) { return lay(kZelmem20); }
constexpr auto kEnv01 = [] {
    FieldSet<256> s{};
    s.run(0, 256, 4, 4);
    return s;
}();
Layout envdata_01_layout(const zub_syscall_parms *) { return lay(kEnv01); }
constexpr auto kEnv09F0 = [] {
    FieldSet<65> s{};
    s.at(0, 4).run(16, 64, 4, 20);
    return s;
}();
template <unsigned K>
constexpr FieldSet<1 + 4 * K> env09_wide()
{
    FieldSet<1 + 4 * K> s{};
    s.at(0, 4);
    for (unsigned k = 0; k < K; ++k)
        s.run(16 + 32 * k, 4, 4, 4);
    return s;
}
constexpr auto kEnv09F1 = env09_wide<64>();
constexpr auto kEnv09F2 = env09_wide<128>();
Layout envdata_09_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_format) {
    case 0:
        return lay(kEnv09F0);
    case 1:
        return lay(kEnv09F1);
    case 2:
        return lay(kEnv09F2);
    default:
        return kNoFields;
    }
}
constexpr Field kEnv11[] = {{8, 8}};
Layout envdata_11_layout(const zub_syscall_parms *) { return lay(kEnv11); }
constexpr Field kEnv12[] = {{8, 8}, {32, 4}};
Layout envdata_12_layout(const zub_syscall_parms *) { return lay(kEnv12); }

/* ---- ping and diagnostic records ---- */

constexpr Field kLogs4[] = {{0, 4}, {8, 4}, {12, 4}, {16, 2}};
constexpr Field kLogsOther[] = {{0, 2}, {4, 4}, {8, 4}, {12, 2}};
Layout logsquery_layout(const zub_syscall_parms *p)
{
    return p->sys_f6_sub_format == 4 ? lay(kLogs4) : lay(kLogsOther);
}
constexpr Field kZelerr10[] = {{2, 2}, {4, 4}, {10, 2}, {12, 4}};
constexpr Field kZelerr11[] = {{0, 2}, {4, 4}, {8, 4}, {12, 4}};
constexpr Field kZelerr2[] = {{0, 2}, {2, 2}, {8, 4}};
Layout zelerrors_layout(const zub_syscall_parms *p)
{
    if (p->sys_f6_sub_command == 1) {
        if (p->sys_f6_sub_format == 0)
            return lay(kZelerr10);
        return p->sys_f6_sub_format == 1 ? lay(kZelerr11) : kNoFields;
    }
    return p->sys_f6_sub_command == 2 ? lay(kZelerr2) : kNoFields;
}
constexpr Field kSysercrd[] = {{22, 2}, {24, 4}};
Layout sysercrd_layout(const zub_syscall_parms *) { return lay(kSysercrd); }
constexpr Field kSyserptr[] = {{0, 4}, {4, 2}, {6, 2}};
Layout syserptr_layout(const zub_syscall_parms *) { return lay(kSyserptr); }
constexpr Field kPing0[] = {{0, 4}, {4, 4}, {8, 4}, {24, 4}, {28, 4}};
constexpr Field kPing1[] = {{0, 4}, {8, 4}, {12, 4}, {272, 4}, {276, 4}};
Layout pingtabl_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 0:
        return lay(kPing0);
    case 1:
        return lay(kPing1);
    default:
        return kNoFields;
    }
}
constexpr Field kNlru1[] = {{8, 2}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2}, {34, 2}};
constexpr auto kNlru2 = [] {
    FieldSet<17> s{};
    s.at(8, 2).at(10, 2).run(12, 15, 4, 4);
    return s;
}();
constexpr Field kNlru3[] = {{8, 2}, {12, 4}};
Layout nlruquery_layout(const zub_syscall_parms *p)
{
    switch (p->sys_f6_sub_command) {
    case 1:
        return lay(kNlru1);
    case 2:
        return lay(kNlru2);
    case 3:
        return lay(kNlru3);
    default:
        return kNoFields;
    }
}

/* ---- the descriptors ---- */

#define ZUB_SYS_Q4(name, code, sub_order, sub_format, flags, stride, records)                                    \
    constexpr Desc k_##name{#name, code, sub_order, sub_format, Engine::Tm9200, kQ4 | (flags), records, 0,       \
                            kNoFields, 0, -101, stride};
#define ZUB_SYS_C5(name, code, sub_order, engine, flags, records)                                                \
    constexpr Desc k_##name{#name, code, sub_order, -1, Engine::engine, kC5 | (flags), records, 0, kNoFields, 0,  \
                            -101};
#define ZUB_SYS_C3(name, code, sub_order, engine, flags, records)                                                \
    constexpr Desc k_##name{#name,         code,      sub_order, -1, Engine::engine,                             \
                            device_rule(kC3 | (flags)), records, 0, kNoFields, 0, -101};
#define ZUB_SYS_OWN(name, code, sub_order, sub_format, engine, flags, records)                                   \
    extern const Desc k_##name{#name, code, sub_order, sub_format, Engine::engine, flags, records, 0, kNoFields, 0,  \
                            -101};
#include "zubspass.def"

constexpr Desc k_PSCpingtabl{"PSCpingtabl", 0x013E, -1, -1, Engine::Complex, kC5 | kConvertOnMore,
                             pingtabl_layout, 0, kNoFields, 0, -101, 0, 0, 0,
                             "PSCpingtabl call to zelmSysCall failed with"};
constexpr Desc k_PSCpingtabl_2{"PSCpingtabl_2", 0x013E, -1, -1, Engine::Complex,
                               (kC3 & ~kNeedDevice) | kConvertOnMore, pingtabl_layout, 0, kNoFields, 0, -101, 0, 0, 0,
                               "PSCpingtabl_2 call to zelmSysCall failed with"};

} // namespace sys
} // namespace zub

using namespace zub::sys;

extern "C" {

#define ZUB_SYS_Q4(name, code, sub_order, sub_format, flags, stride, records)                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)      \
    {                                                                                                            \
        return query(k_##name, Args{device, p, r, broker_context});                                              \
    }
#define ZUB_SYS_C5(name, code, sub_order, engine, flags, records)                                                \
    int name(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)      \
    {                                                                                                            \
        return query(k_##name, c5_args(k_##name, device, context, p, r, trace));                                 \
    }
#define ZUB_SYS_C3(name, code, sub_order, engine, flags, records)                                                \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)                                \
    {                                                                                                            \
        return query(k_##name, Args{device, p, r});                                                              \
    }
#include "zubspass.def"

int PSCpingtabl(T_ZUB_DEVICE *device, void *context, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return query(k_PSCpingtabl, c5_args(k_PSCpingtabl, device, context, p, r, trace));
}

int PSCpingtabl_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return query(k_PSCpingtabl_2, Args{device, p, r});
}

int PSCpingtabl_endianize(zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p == nullptr || r == nullptr)
        return ZUB_MISSING_PARM;
    convert_with(k_PSCpingtabl, pingtabl_layout(p), p, r);
    return 0;
}

} // extern "C"
