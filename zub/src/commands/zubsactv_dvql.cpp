/*
 * zubsactv_dvql.cpp - dynamic remote-replication pair builders (0x9252 and
 * the classic 0x8148, 0x8150, 0x8152): the moves convert the caller's
 * laid-out block in place and back; the establish, terminate and swap
 * builders send a pair list behind a 32-byte header and fill a short
 * result record from the reply.
 */
#include "zub/zub_sactv.h"

#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint16_t kDvql = 0x9252;
constexpr int kPairMemClass = 55;
constexpr uint32_t kHeader = 32;   /* caller's bytes 0:24, count 24:2 BE, option 26, zero 27:5 */
constexpr uint32_t kCountAt = 24;
constexpr uint32_t kOptionAt = 26;
constexpr uint32_t kMoveRecord = 16;
constexpr uint8_t kOptionLevel = 0x70; /* terminate sends the option byte only above this level */

static_assert(offsetof(zub_dvql_pair_list, count) == 24 && offsetof(zub_dvql_pair_list, option) == 26,
              "pair list layout");
static_assert(offsetof(zub_dvql_result, flag) == 8, "result record layout");

const Field kMove_f[] = {{0, 4}, {4, 4}, {8, 4}};
const Field kMoveError_f[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}};
const Field kEstablish_f[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {32, 4}, {36, 2}, {40, 4}};
const Field kTerminate_f[] = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}};
const Field kSwap_f[] = {{0, 4}, {4, 4}, {8, 2}};
const Field kResult_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}};
const Layout kMove{kMove_f, 3}, kMoveError{kMoveError_f, 4}, kEstablish{kEstablish_f, 8},
    kTerminate{kTerminate_f, 5}, kSwap{kSwap_f, 3}, kResult{kResult_f, 4};

/* Establish and swap leave the caller's records big-endian; terminate
 * puts them back and sends the option byte by microcode level. The
 * earlier level's terminate does neither. */
enum class Kind { Establish, Terminate, Swap, TerminateEarlier };

struct PairRow {
    uint16_t size;
    Layout fields;
    bool option_by_level;
    bool put_back;
};

constexpr PairRow pair_row(uint16_t size, Layout fields, Kind kind)
{
    return PairRow{size, fields, kind == Kind::Terminate, kind == Kind::Terminate};
}

constexpr uint32_t pair_flags(Kind kind)
{
    return kind == Kind::Terminate || kind == Kind::TerminateEarlier ? uint32_t{kNeedDevice} : 0u;
}

/* The classic pair records: 16-bit fields only. */
const Field kClassicEstablish_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {24, 2}, {26, 2}, {30, 2}};
const Field kClassicTerminate_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}};
const Field kClassicSwap_f[] = {{0, 2}, {2, 2}, {4, 2}};
const Layout kClassicEstablish{kClassicEstablish_f, 8}, kClassicTerminate{kClassicTerminate_f, 5},
    kClassicSwap{kClassicSwap_f, 3};

struct PairArgs {
    const PairRow *row;
    zub_dvql_pair_list *list;
    zub_dvql_result *result;
};

uint16_t load16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void convert_moves(unsigned char *block, uint16_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        convert_record(block + kHeader + i * kMoveRecord, kMove);
}

[[maybe_unused]] int move_body(const Desc &d, Args &a)
{
    unsigned char *block = a.p->extra_parms_p;
    const uint32_t length = a.p->extra_parms_length;
    if (length != 0) {
        if (block == nullptr)
            return ZUB_MISSING_PARM;
        /* The count and the records it names must lie inside the block. */
        if (length < kCountAt + 2 || kHeader + uint64_t{load16(block + kCountAt)} * kMoveRecord > length)
            return -112;
    }
    uint16_t count = 0;
    if (length != 0) {
        count = load16(block + kCountAt);
        convert_moves(block, count);
        block[kCountAt] = static_cast<unsigned char>(count >> 8);
        block[kCountAt + 1] = static_cast<unsigned char>(count);
    }
    const int rc = call_engine(d, a.dev, a.p, a.r, a.ctx, 0);
    if (rc < 0) {
        convert_record(a.r->data, kMoveError);
        failure_trace(d, rc, a.r);
    }
    if (length != 0) {
        std::memcpy(block + kCountAt, &count, 2);
        convert_moves(block, count);
    }
    return rc;
}

int pairs_body(const Desc &d, Args &a)
{
    const auto *pa = static_cast<const PairArgs *>(a.family);
    const PairRow &row = *pa->row;
    zub_dvql_pair_list *list = pa->list;
    std::memset(pa->result, 0, sizeof *pa->result);
    auto *records = static_cast<unsigned char *>(list->records);
    const uint16_t count = list->count;
    if (count > 0 && records == nullptr)
        return ZUB_MISSING_PARM;
    for (uint32_t i = 0; i < count; ++i)
        convert_record(records + i * row.size, row.fields);

    const uint32_t length = kHeader + uint32_t{count} * row.size;
    auto *block = static_cast<unsigned char *>(qemMallocF(length, kPairMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (block == nullptr)
        return d.alloc_rc;
    std::memcpy(block, list->header, kCountAt);
    block[kCountAt] = static_cast<unsigned char>(count >> 8);
    block[kCountAt + 1] = static_cast<unsigned char>(count);
    unsigned char option = list->option;
    if (row.option_by_level && (static_cast<uint32_t>(a.dev->ucode_level) & 0xFFu) <= kOptionLevel)
        option = 0;
    block[kOptionAt] = option;
    if (count > 0)
        std::memcpy(block + kHeader, records, size_t{count} * row.size);

    const int rc = send_attached(d, a, block, length);

    unsigned char first[8];
    std::memcpy(first, a.r->data, sizeof first);
    convert_record(first, kResult);
    std::memcpy(pa->result->value, first, sizeof first);
    pa->result->flag = a.r->data[8];

    if (row.put_back)
        for (uint32_t i = 0; i < count; ++i)
            convert_record(records + i * row.size, row.fields);
    qemFreeF(block, __FILE__, __LINE__);
    return rc;
}

#define ZUB_DVQL_MOVE(name, sub_order)                                                                         \
    const Desc k_##name{#name, kDvql, sub_order, -1, Engine::Tm9200, kNeedDevice, nullptr, 0, kNoFields, 0, -101, \
                        0,     0,     0,         nullptr, ParamMode::Copy, FailStyle::Frame, 100};
#define ZUB_DVQL_PAIRS(name, sub_order, size, params, kind)                                                   \
    const Desc k_##name{#name, kDvql, sub_order, -1, Engine::Tm9200, pair_flags(Kind::kind), nullptr, 0,         \
                        kNoFields, 0, -101, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::Frame, 100};           \
    const PairRow r_##name = pair_row(size, params, Kind::kind);
#define ZUB_DVQL_CLASSIC(name, code, engine, size, params, kind)                                               \
    const Desc k_##name{#name, code, -1, -1, Engine::engine, pair_flags(Kind::kind), nullptr, 0, kNoFields, 0,  \
                        -101, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::Frame, 100};                        \
    const PairRow r_##name = pair_row(size, params, Kind::kind);
#include "zubsactv_dvql.def"

} // namespace

extern "C" {

#define ZUB_DVQL_MOVE(name, sub_order)                                                                     \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return custom(k_##name, Args{device, p, r, broker_context}, move_body);                            \
    }
#define ZUB_DVQL_PAIRS(name, sub_order, size, params, kind)                                                    \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_dvql_pair_list *list, zub_syscall_results *r,     \
             zub_dvql_result *result, uint64_t broker_context)                                                 \
    {                                                                                                          \
        PairArgs pa{&r_##name, list, result};                                                                  \
        Args a{device, p, r, broker_context};                                                                  \
        a.family = &pa;                                                                                        \
        a.family_ok = list != nullptr && result != nullptr;                                                    \
        return custom(k_##name, a, pairs_body);                                                                \
    }
#define ZUB_DVQL_CLASSIC(name, code, engine, size, params, kind)                                               \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_dvql_pair_list *list, zub_syscall_results *r,     \
             zub_dvql_result *result)                                                                          \
    {                                                                                                          \
        PairArgs pa{&r_##name, list, result};                                                                  \
        Args a{device, p, r, 0};                                                                               \
        a.family = &pa;                                                                                        \
        a.family_ok = list != nullptr && result != nullptr;                                                    \
        return custom(k_##name, a, pairs_body);                                                                \
    }
#include "zubsactv_dvql.def"

} // extern "C"
