/*
 * zubspass_sys_time.cpp - director mode records and the array clock: the
 * records of 0x0131 into the caller's buffer, and the array-minus-host
 * offset derived once per device from the first record's base timer.
 */
#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubspass_sys_internal.h"

namespace zub {
namespace sys {
namespace {

constexpr uint32_t kDataArea = sizeof(zub_syscall_results::data);
constexpr unsigned kTimerAt = 16; /* system_base_timer, half-seconds since the model's epoch */
constexpr unsigned kDateAt = 9;   /* BCD yr, mon, day, hr, min, sec */

/* Array time stamps count half-seconds from an epoch of the array model;
 * a remote array is known by the high byte of its microcode level (up to
 * 0x53FF the oldest model). */
struct Epoch {
    unsigned model, model2; /* model codes (model2: a second code of the same epoch, else 0) */
    int64_t epoch;          /* seconds since 1970-01-01 00:00 UTC */
    unsigned remote_high;   /* high byte of a remote array's level; 0: up to 0x53FF */
};
constexpr Epoch kEpochs[] = {
    {0x300, 0, 725864400, 0},        {0x400, 0x480, 820472400, 0x54}, {0x500, 0, 915166800, 0x55},
    {0x600, 0, 1009861200, 0x56},    {0x700, 0, 1072915200, 0x57},    {0x800, 0, 1167609600, 0x58},
};
constexpr const Epoch &kNewest = kEpochs[sizeof kEpochs / sizeof kEpochs[0] - 1];

/* null when the model code is not in the table. */
const Epoch *by_model(unsigned model)
{
    for (const Epoch &e : kEpochs)
        if (e.model == model || (e.model2 != 0 && e.model2 == model))
            return &e;
    return nullptr;
}

const Epoch *by_remote_level(unsigned level)
{
    if (level <= 0x53FF)
        return &kEpochs[0];
    for (const Epoch &e : kEpochs)
        if (e.remote_high != 0 && (level >> 8) == e.remote_high)
            return &e;
    return nullptr;
}

int64_t model_epoch(unsigned model)
{
    const Epoch *e = by_model(model);
    return e != nullptr ? e->epoch : kNewest.epoch;
}

unsigned bcd(unsigned char x) { return (x >> 4) * 10u + (x & 0x0Fu); }

/* The model of a remote array, from the date its record carries. */
unsigned estimate_model(const unsigned char *rec, uint32_t timer)
{
    const unsigned y = bcd(rec[kDateAt]);
    const int64_t year = y >= 93 ? y + 1900 : y + 2000;
    const int64_t m = year * 12 + bcd(rec[kDateAt + 1]) - 23640;
    const int64_t d = static_cast<int64_t>(static_cast<double>(m) * 30.43) + bcd(rec[kDateAt + 2]);
    const int64_t secs = ((d * 24 + bcd(rec[kDateAt + 3])) * 60 + bcd(rec[kDateAt + 4])) * 60 + bcd(rec[kDateAt + 5]);
    const uint32_t e = static_cast<uint32_t>(secs - timer / 2 + 31549824);
    if (e <= 820472399u)
        return 0x300;
    if (e <= 915166799u)
        return 0x400;
    if (e <= 1009861199u)
        return 0x500;
#if ZUB_EARLIER_LEVEL
    if (e <= 1072933199u)
        return 0x600;
    return 0x700;
#else
    if (e <= 1072915199u)
        return 0x600;
    if (e < 1167609600u)
        return 0x700;
    return 0x800;
#endif
}

void derive_offset(T_ZUB_DEVICE *dev, const zub_syscall_parms *p, const unsigned char *first)
{
    const int64_t h = static_cast<int64_t>(qemGetTime(nullptr));
    uint32_t t;
    std::memcpy(&t, first + kTimerAt, 4);
    const int64_t a = t / 2 + (t & 1u);
    if (getVerbosity() != 0) {
        char text[150];
        qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "host_time=%d zelmtime is %d (0x%x) seconds",
                      static_cast<int>(h), static_cast<int>(a), static_cast<unsigned>(a));
        sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
    }
    const bool remote = p->vql_group_number != 0 || p->vql_hop_list_length != 0 || p->vql_hop_list_p != nullptr;
    const unsigned model = remote ? estimate_model(first, t) : dev->zelm_model;
    dev->time_offset = static_cast<int32_t>(model_epoch(model) + a - h);
}

void copy_route(zub_syscall_parms *p, const T_ZUB_ROUTE_INFO *route)
{
    const unsigned char *b = route->b;
    p->disable_host_dev_lock_f = b[ZUB_ROUTE_NO_LOCK];
    p->vql_group_number = b[ZUB_ROUTE_GROUP];
    p->vql_hop_list_length = ZUB_route_hop_count(route);
    p->vql_hop_list_p = ZUB_route_hop_list(route);
    std::memcpy(p->access_id, b + ZUB_ROUTE_ACCESS_ID, sizeof p->access_id);
    p->access_tag = ZUB_route_access_tag(route);
    std::memcpy(p->zelid, b + ZUB_ROUTE_ZELID, sizeof p->zelid);
    p->zelid[sizeof p->zelid - 1] = '\0';
}

struct Blocks {
    zub_syscall_parms *p = static_cast<zub_syscall_parms *>(
        qemMallocF(sizeof(zub_syscall_parms), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    TempReply reply;
    Blocks() = default;
    Blocks(const Blocks &) = delete;
    Blocks &operator=(const Blocks &) = delete;
    ~Blocks()
    {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    }
};

int ldirmode(T_ZUB_DEVICE *dev, T_ZUB_DIRMODE_BUF *buf, T_ZUB_DIRMODE_ANSWER *answer, T_ZUB_ROUTE_INFO *route)
{
    if (buf == nullptr || buf->buffer == nullptr || answer == nullptr)
        return ZUB_MISSING_PARM;
    Blocks blocks;
    if (blocks.p == nullptr || blocks.reply.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms *p = blocks.p;
    zub_syscall_results *r = blocks.reply.r;
    p->syscall_id = 0x0131;
    p->start_entry = buf->start;
    p->entry_count = buf->count != 0 ? buf->count : 0xFFFF;
    if (route != nullptr)
        copy_route(p, route);
    const uint32_t length = buf->length > 0 ? static_cast<uint32_t>(buf->length) : 0;
    const bool ext = length > kDataArea;
    if (ext) {
        r->ext_data_buffer_size = length;
        r->ext_data_buffer = buf->buffer;
        p->use_ext_data_buff_f = 1;
    }
    int rc = call_engine(k_PSCldirmode, dev, nullptr, p, r, 0, 0);
    if (rc != 0 && rc != ZUB_MORE_DATA)
        return rc;

    uint64_t n = r->number_of_records;
    const uint32_t s = r->bytes_per_record;
    if (n > 0 && s == 0)
        return ZUB_INTERNAL_ERROR;
    /* What arrived in the caller's buffer, in bytes. */
    uint64_t held;
    if (ext) {
        held = std::min<uint64_t>(r->ext_data_length, length);
    } else {
        held = std::min<uint64_t>(r->data_length, kDataArea);
        if (length < held) {
            held = length;
            n = s != 0 ? std::min<uint64_t>(n, length / s) : 0;
            rc = ZUB_MORE_DATA;
        }
        std::memcpy(buf->buffer, r->data, held);
    }
    if (s != 0 && n * s > held) {
        n = held / s;
        rc = ZUB_INTERNAL_ERROR;
    }

    std::memset(answer->b, 0, sizeof answer->b);
    const uint32_t words[5] = {static_cast<uint32_t>(n), s, r->first_record_number, r->max_record_number,
                               r->order17_return_code};
    std::memcpy(answer->b, words, sizeof words);
    const bool has_timer = s >= kTimerAt + 4;
    unsigned char *last = nullptr;
    for (uint64_t i = 0; i < n && has_timer; ++i) {
        last = buf->buffer + i * s;
        std::reverse(last + kTimerAt, last + kTimerAt + 4);
    }
    std::memcpy(answer->b + ZUB_DIRMODE_ANS_LAST, &last, sizeof last);
    if (dev->time_offset == 0 && n >= 1 && has_timer)
        derive_offset(dev, p, buf->buffer);
    return rc;
}

} // namespace
} // namespace sys
} // namespace zub

using namespace zub::sys;

extern "C" {

uint32_t ZUB_dirmode_answer_u32(const T_ZUB_DIRMODE_ANSWER *a, unsigned offset)
{
    uint32_t v = 0;
    if (a != nullptr && offset + 4 <= ZUB_DIRMODE_ANSWER_SIZE)
        std::memcpy(&v, a->b + offset, 4);
    return v;
}

unsigned char *ZUB_dirmode_answer_last(const T_ZUB_DIRMODE_ANSWER *a)
{
    unsigned char *p = nullptr;
    if (a != nullptr)
        std::memcpy(&p, a->b + ZUB_DIRMODE_ANS_LAST, sizeof p);
    return p;
}

void ZUB_route_set_hops(T_ZUB_ROUTE_INFO *r, uint16_t count, unsigned char *list)
{
    std::memcpy(r->b + ZUB_ROUTE_HOPS, &count, sizeof count);
    std::memcpy(r->b + ZUB_ROUTE_HOP_LIST, &list, sizeof list);
}

uint16_t ZUB_route_hop_count(const T_ZUB_ROUTE_INFO *r)
{
    uint16_t v;
    std::memcpy(&v, r->b + ZUB_ROUTE_HOPS, sizeof v);
    return v;
}

unsigned char *ZUB_route_hop_list(const T_ZUB_ROUTE_INFO *r)
{
    unsigned char *p;
    std::memcpy(&p, r->b + ZUB_ROUTE_HOP_LIST, sizeof p);
    return p;
}

void ZUB_route_set_access_tag(T_ZUB_ROUTE_INFO *r, uint32_t tag)
{
    std::memcpy(r->b + ZUB_ROUTE_ACCESS_TAG, &tag, sizeof tag);
}

uint32_t ZUB_route_access_tag(const T_ZUB_ROUTE_INFO *r)
{
    uint32_t v;
    std::memcpy(&v, r->b + ZUB_ROUTE_ACCESS_TAG, sizeof v);
    return v;
}

time_t ZUB_zelmtime_to_hosttime(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, uint32_t zelm_time)
{
    zub::Frame f("ZUB_zelmtime_to_hosttime", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (device == nullptr || syscall_parms_p == nullptr) {
        sdebugCall(ZUB_TRACE_ERROR_SYS, "rur_device == NULL\n", __FILE__, __LINE__);
        return f.leave(ZUB_NULL_PARMS);
    }
    const bool local = syscall_parms_p->remote_syscall_f == 0 && syscall_parms_p->vql_hop_list_length == 0;
    const Epoch *e = local ? by_model(device->zelm_model) : by_remote_level(syscall_parms_p->remote_ucode_version);
    if (e == nullptr) {
        char text[80];
        qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "Unknown Zelm Model 0x%04x, assuming Zelm 8\n",
                      static_cast<unsigned>(device->zelm_model));
        sdebugCall(ZUB_TRACE_DEBUG_SYS, text, __FILE__, __LINE__);
        e = &kNewest;
    }
    const time_t t = static_cast<time_t>(e->epoch + zelm_time / 2);
    f.leave(0);
    return t;
}

int PSCldirmode(T_ZUB_DEVICE *device, T_ZUB_DIRMODE_BUF *buf, T_ZUB_DIRMODE_ANSWER *answer,
                T_ZUB_ROUTE_INFO *route)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    zub::Frame f("PSCldirmode", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    return f.leave(ldirmode(device, buf, answer, route));
}

} // extern "C"
