/*
 * zubaccss.cpp - the access-control database command layer: family and
 * layout choice, the status tables, and the four calls through which every
 * access-control read, write, check and permission query is sent.
 */
#include <cstdlib>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr int kNoBuilder = -99;
constexpr int kAccessFix = 63703;

// One row of a status table: status bytes first..last map to
// base - (status - first); a row with a detail byte applies only when the
// detail matches (otherwise the status comes back unchanged).
struct StatusRow {
    unsigned char first, last;
    int32_t base;
    int detail; // -1: any detail
};

constexpr StatusRow kOlderRows[] = {
    {0x10, 0x1E, -1010, -1}, {0x20, 0x2C, -1030, -1}, {0x30, 0x43, -1050, -1}, {0x50, 0x55, -1080, -1},
    {0x56, 0x5B, -1087, -1}, {0x82, 0x82, -1102, 0x31}, {0x87, 0x87, -35, 1},   {0x97, 0x97, -32, -1},
};

constexpr StatusRow k9223Rows[] = {
    {0x10, 0x11, -1010, -1}, {0x16, 0x16, -1016, -1}, {0x18, 0x1B, -1018, -1}, {0x21, 0x28, -1031, -1},
    {0x33, 0x35, -1053, -1}, {0x38, 0x39, -1058, -1}, {0x3D, 0x3E, -1063, -1}, {0x42, 0x43, -1068, -1},
    {0x50, 0x51, -1080, -1}, {0x52, 0x52, -1057, -1}, {0x53, 0x55, -1083, -1}, {0x56, 0x5B, -1087, -1},
    {0x87, 0x87, -35, 1},    {0x97, 0x97, -32, -1},
};

template <size_t N>
int32_t translate(const StatusRow (&rows)[N], unsigned char status, unsigned char detail)
{
    for (const StatusRow &row : rows) {
        if (status < row.first || status > row.last)
            continue;
        if (row.detail >= 0 && detail != row.detail)
            break;
        return row.base - (status - row.first);
    }
    return status;
}

using ReadBuilder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, T_SYSC_ADBR_BUFFERS *, uint64_t);
using WriteBuilder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

struct ReadRoute {
    unsigned char sub;
    ReadBuilder fn;
};
struct WriteRoute {
    unsigned char sub;
    WriteBuilder fn;
};

// Callers speak the older family's sub-orders; these pick the 0x9223 builder.
constexpr ReadRoute kReadRoutes[] = {
    {0x01, PSCaccessdb_9223_01}, {0x02, PSCaccessdb_9223_02}, {0x03, PSCaccessdb_9223_03},
    {0x04, PSCaccessdb_9223_04}, {0x05, PSCaccessdb_9223_05}, {0x11, PSCaccessdb_9223_11},
    {0x21, PSCaccessdb_9223_12}, {0x31, PSCaccessdb_9223_13}, {0x41, PSCaccessdb_9223_14},
    {0x51, PSCaccessdb_9223_15}, {0x61, PSCaccessdb_9223_16}, {0x71, PSCaccessdb_9223_17},
    {0x81, PSCaccessdb_9223_18},
};

constexpr WriteRoute kWriteRoutes[] = {
    {0x01, ASCaccessdb_9223_81}, {0x02, ASCaccessdb_9223_82}, {0x03, ASCaccessdb_9223_83},
    {0x05, ASCaccessdb_9223_85}, {0x08, ASCaccessdb_9223_88}, {0x09, ASCaccessdb_9223_89},
    {0x0A, ASCaccessdb_9223_8A}, {0x81, ASCaccessdb_9223_91}, {0x82, ASCaccessdb_9223_92},
    {0x83, ASCaccessdb_9223_93}, {0x91, ASCaccessdb_9223_A1}, {0x92, ASCaccessdb_9223_A2},
    {0x93, ASCaccessdb_9223_A3}, {0x94, ASCaccessdb_9223_A4}, {0xB1, ASCaccessdb_9223_B1},
    {0xB2, ASCaccessdb_9223_B2}, {0xB3, ASCaccessdb_9223_B3}, {0xC1, ASCaccessdb_9223_C1},
    {0xC2, ASCaccessdb_9223_C2}, {0xC3, ASCaccessdb_9223_C3}, {0xD1, ASCaccessdb_9223_D1},
    {0xE1, ASCaccessdb_9223_E1},
};

template <class Route, size_t N>
decltype(Route::fn) find_route(const Route (&routes)[N], unsigned char sub)
{
    for (const Route &r : routes)
        if (r.sub == sub)
            return r.fn;
    return nullptr;
}

zub_syscall_results *new_scratch()
{
    return static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
}

void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

// A non-zero status byte replaces whatever the command answered.
int with_status(int rc, int32_t code, unsigned char status) { return status != 0 ? code : rc; }

} // namespace

extern "C" {

int32_t adbe_ord17_rc(unsigned char status, unsigned char detail)
{
    return status == 0 ? 0 : translate(kOlderRows, status, detail);
}

int32_t adbe9223_ord17_rc(unsigned char status, unsigned char detail)
{
    return status == 0 ? 0 : translate(k9223Rows, status, detail);
}

int get_access_syscall_info(T_ZUB_DEVICE *device, const zub_syscall_parms *p, int *wide_f, int *f9223_f)
{
    if (device == nullptr || p == nullptr)
        return ZUB_NULL_PARMS;
    const bool remote = p->vql_hop_list_length != 0 || p->remote_syscall_f != 0;
    const unsigned level = remote ? (p->remote_ucode_version & 0xFFu) : (static_cast<uint32_t>(device->ucode_level) & 0xFFu);
    int wide = level > 0x71 ? 1 : 0;
    int use9223 = 0;
    if (std::getenv("ZUB_ENABLE_9223") != nullptr && level > 0x75) {
        int32_t state = 0;
        if (ZUB_is_fix_installed(kAccessFix, &state, device, nullptr) == 0 && state > 1)
            use9223 = 1;
    }
    if (wide_f != nullptr)
        *wide_f = wide;
    if (f9223_f != nullptr)
        *f9223_f = use9223;
    return 0;
}

int ZUB_PerformAccessRead(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    ZUB_FRAME("ZUB_PerformAccessRead");
    if (p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = PSCaccessrd(device, p, r);
    if (rc < 0)
        tracef(kError, __FILE__, __LINE__, "ZUB_PerformAccessRead: PSCaccessrd failed with return code: %d\n", rc);
    ZUB_LEAVE(with_status(rc, adbe_ord17_rc(r->order17_return_code, r->syscall_return_code), r->order17_return_code));
}

int ZUB_PerformAccessWrite(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    ZUB_FRAME("ZUB_PerformAccessWrite");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_results *r = new_scratch();
    if (r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    const bool sub92 = p->sys_f6_sub_command == 0x92;
    int rc = sub92 ? ASCaccesswr_92(device, p, r) : ASCaccesswr(device, p, r);
    if (rc < 0)
        tracef(kError, __FILE__, __LINE__, "ZUB_PerformAccessWrite: %s failed with return code: %d\n",
               sub92 ? "ASCaccesswr_92" : "ASCaccesswr", rc);
    rc = with_status(rc, adbe_ord17_rc(r->order17_return_code, r->syscall_return_code), r->order17_return_code);
    release(r);
    ZUB_LEAVE(rc);
}

int ZUB_PerformAccessRead9223(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, void *key)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    ZUB_FRAME("ZUB_PerformAccessRead9223");
    if (p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_results *scratch = new_scratch();
    if (scratch == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    std::memcpy(scratch, r, sizeof *scratch);
    scratch->ext_data_buffer = nullptr;
    if (p->use_ext_data_buff_f != 0) {
        // The array's answer lands in a buffer of our own; the builder
        // converts it into the caller's.
        scratch->ext_data_buffer = static_cast<unsigned char *>(
            r->ext_data_buffer_size == 0
                ? nullptr
                : qemMallocF(r->ext_data_buffer_size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (scratch->ext_data_buffer == nullptr) {
            release(scratch);
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
    }
    const ReadBuilder fn = find_route(kReadRoutes, p->sys_f6_sub_command);
    if (fn == nullptr) {
        release(scratch->ext_data_buffer);
        release(scratch);
        ZUB_LEAVE(kNoBuilder);
    }
    T_SYSC_ADBR_BUFFERS b{r, scratch, key};
    int rc = fn(device, p, &b, device->broker_context);
    if (rc < 0)
        tracef(kError, __FILE__, __LINE__, "ZUB_PerformAccessRead9223: sub-order 0x%02X failed with return code: %d\n",
               p->sys_f6_sub_command, rc);
    release(scratch->ext_data_buffer);
    rc = with_status(rc, adbe9223_ord17_rc(scratch->order17_return_code, scratch->syscall_return_code),
                     scratch->order17_return_code);
    release(scratch);
    ZUB_LEAVE(rc);
}

int ZUB_PerformAccessWrite9223(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    ZUB_FRAME("ZUB_PerformAccessWrite9223");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub_syscall_results *scratch = new_scratch();
    if (scratch == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    const WriteBuilder fn = find_route(kWriteRoutes, p->sys_f6_sub_command);
    if (fn == nullptr) {
        release(scratch);
        ZUB_LEAVE(kNoBuilder);
    }
    int rc = fn(device, p, scratch, device->broker_context);
    if (rc < 0)
        tracef(kError, __FILE__, __LINE__, "ZUB_PerformAccessWrite9223: sub-order 0x%02X failed with return code: %d\n",
               p->sys_f6_sub_command, rc);
    rc = with_status(rc, adbe9223_ord17_rc(scratch->order17_return_code, scratch->syscall_return_code),
                     scratch->order17_return_code);
    release(scratch);
    ZUB_LEAVE(rc);
}

} // extern "C"
