// dmnzub_images.cpp - the binary request, reply and configuration-query
// images of this level's base-daemon messages. The daemon runs on the same
// host: every member travels in host byte order at a fixed offset, pointers
// never (the data they name follows the fixed part, or not at all).
#include "dmnzub_images.h"

#include <cstring>

#include "qem/qem_base.h"
#include "qem/qem_ipc.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_rc.h"

namespace {

// The four spans of the request record that the image carries, and where.
struct Span {
    size_t rec;
    size_t img;
    size_t len;
};
constexpr Span kParmSpans[] = {
    {0, 0, 16},    // syscall_id .. extra_parms_length
    {24, 20, 16},  // remote_syscall_f .. debug_aux_parms_length
    {48, 40, 48},  // sys_parm_byte6 .. vql_hop_list_length and its padding
    {104, 88, 112} // vql_multiexecute_mask_going .. range_parms_p and the 8 bytes after it
};
// The daemon's copy back takes the third span up to the hop-list length only.
constexpr size_t kParmSpan3Back = 44;
constexpr Span kResultSpans[] = {
    {0, 0, 24},      // format .. max_record_number
    {32828, 28, 12}, // order17_return_code .. ext_data_buffer_size
    {32848, 44, 16}  // sub_header1 .. sub_header_reserved2
};

#define AT(rec, m, off) static_assert(offsetof(rec, m) == (off), #rec "." #m)
AT(zub_syscall_parms, extra_parms_length, 14);
AT(zub_syscall_parms, extra_parms_p, 16);
AT(zub_syscall_parms, remote_syscall_f, 24);
AT(zub_syscall_parms, director, 34);
AT(zub_syscall_parms, debug_aux_parms_length, 37);
AT(zub_syscall_parms, debug_aux_parms_p, 40);
AT(zub_syscall_parms, sys_parm_byte6, 48);
AT(zub_syscall_parms, sys_parm1, 56);
AT(zub_syscall_parms, sys_f6_sub_command, 80);
AT(zub_syscall_parms, timeout, 84);
AT(zub_syscall_parms, vql_hop_list_length, 88);
AT(zub_syscall_parms, vql_hop_list_p, 96);
AT(zub_syscall_parms, vql_multiexecute_mask_going, 104);
AT(zub_syscall_parms, range_parms_p, 200);
AT(zub_syscall_results, data, 24);
AT(zub_syscall_results, order17_return_code, 32828);
AT(zub_syscall_results, ext_data_buffer, 32840);
AT(zub_syscall_results, sub_header1, 32848);
AT(tarvik_client, tarvik_flags, 80);
#undef AT
static_assert(sizeof(zub_syscall_parms) == 216, "request record of this level");
static_assert(sizeof(zub_syscall_results) == 32864, "reply record of this level");
static_assert(sizeof(tarvik_client) >= DMNZUB_TVCLIENT_REPLY_LEN, "client record");

constexpr size_t kParmsRecord = sizeof(zub_syscall_parms);
constexpr size_t kTvQueryTail = 16;

} // namespace

extern "C" {

void *DMNZUB_memory_calloc(size_t count, size_t size)
{
    if (count != 0 && size > QEM_MEM_MAX_SIZE / count)
        return nullptr; // the product would wrap
    return qemMallocF(count * size, QEM_MEMCLASS_DMNCLIENT, QEM_MEM_ZERO, __FILE__, __LINE__);
}

void DMNZUB_memory_free(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

void *DMNZUB_memory_realloc(void *p, size_t count, size_t size)
{
    if (p == nullptr)
        return DMNZUB_memory_calloc(count, size);
    if (count != 0 && size > QEM_MEM_MAX_SIZE / count)
        return nullptr; // the old block stays the caller's
    return qemReallocF(p, count * size, QEM_MEMCLASS_DMNCLIENT, __FILE__, __LINE__);
}

int test_param_consistency(const zub_syscall_parms *parms, const zub_syscall_results *results)
{
    if (parms == nullptr)
        return 0;
    if (parms->extra_parms_length != 0 && parms->extra_parms_p == nullptr)
        return DMNZUB_INCONSISTENT_PARMS;
    if (parms->vql_hop_list_length != 0 && parms->vql_hop_list_p == nullptr)
        return DMNZUB_INCONSISTENT_PARMS;
    if (results != nullptr && (results->ext_data_buffer_size != 0 || parms->use_ext_data_buff_f != 0) &&
        results->ext_data_buffer == nullptr)
        return DMNZUB_INCONSISTENT_PARMS;
    return 0;
}

void DMNZUB_flatten_syscall_parms(const zub_syscall_parms *parms, unsigned char **image, int *length)
{
    const size_t e = parms->extra_parms_length;
    const size_t h = parms->vql_hop_list_length;
    const size_t n = DMNZUB_PARMS_IMAGE_HEAD + e + h;
    *length = static_cast<int>(n);
    auto *img = static_cast<unsigned char *>(DMNZUB_memory_calloc(1, n));
    *image = img;
    if (img == nullptr)
        return;
    const auto *rec = reinterpret_cast<const unsigned char *>(parms);
    for (const Span &s : kParmSpans)
        std::memcpy(img + s.img, rec + s.rec, s.len);
    if (e > 0)
        std::memcpy(img + DMNZUB_PARMS_IMAGE_HEAD, parms->extra_parms_p, e);
    if (h > 0)
        std::memcpy(img + DMNZUB_PARMS_IMAGE_HEAD + e, parms->vql_hop_list_p, h);
}

void DMNZUB_unmarshall_syscall_parms(const unsigned char *image, zub_syscall_parms **parms, int *length)
{
    uint16_t e16, h16;
    std::memcpy(&e16, image + 14, sizeof e16);
    std::memcpy(&h16, image + 80, sizeof h16);
    const size_t e = e16, h = h16;
    const size_t n = kParmsRecord + e + h;
    *length = static_cast<int>(n);
    auto *block = static_cast<unsigned char *>(DMNZUB_memory_calloc(1, n));
    *parms = reinterpret_cast<zub_syscall_parms *>(block);
    if (block == nullptr)
        return;
    for (const Span &s : kParmSpans)
        std::memcpy(block + s.rec, image + s.img, s.rec == 48 ? kParmSpan3Back : s.len);
    zub_syscall_parms *p = *parms;
    p->extra_parms_p = nullptr;
    p->debug_aux_parms_p = nullptr;
    p->vql_hop_list_p = nullptr;
    if (e > 0) {
        p->extra_parms_p = block + kParmsRecord;
        std::memcpy(p->extra_parms_p, image + DMNZUB_PARMS_IMAGE_HEAD, e);
    }
    if (h > 0) {
        p->vql_hop_list_p = block + kParmsRecord + e;
        std::memcpy(p->vql_hop_list_p, image + DMNZUB_PARMS_IMAGE_HEAD + e, h);
    }
}

void DMNZUB_flatten_syscall_results(const zub_syscall_results *results, unsigned char *image)
{
    std::memset(image, 0, DMNZUB_RESULTS_IMAGE_LEN);
    const auto *rec = reinterpret_cast<const unsigned char *>(results);
    for (const Span &s : kResultSpans)
        std::memcpy(image + s.img, rec + s.rec, s.len);
}

void DMNZUB_unmarshall_syscall_results(const unsigned char *image, zub_syscall_results **results)
{
    if (*results == nullptr) {
        *results = static_cast<zub_syscall_results *>(DMNZUB_memory_calloc(1, sizeof(zub_syscall_results)));
        if (*results == nullptr)
            return;
    }
    auto *rec = reinterpret_cast<unsigned char *>(*results);
    for (const Span &s : kResultSpans)
        std::memcpy(rec + s.rec, image + s.img, s.len);
}

int DMNZUB_marshall_tvConfigQuery(const uint32_t *hdr, const tarvik_client *client, const void *data,
                                  uint32_t data_len, unsigned char **image, int *length)
{
    const size_t d = data != nullptr ? data_len : 0;
    const size_t n = DMNZUB_TVQUERY_IMAGE_HEAD + d + kTvQueryTail;
    *length = 0;
    *image = nullptr;
    if (n > QEM_MEM_MAX_SIZE)
        return ZUB_CALLOC_FAILURE;
    auto *img = static_cast<unsigned char *>(DMNZUB_memory_calloc(1, n));
    if (img == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(img, hdr, 16);
    std::memcpy(img + 16, client, DMNZUB_TVCLIENT_IMAGE_LEN);
    std::memset(img + 16 + offsetof(tarvik_client, rsv_78), 0, sizeof client->rsv_78); // padding
    const int64_t sd = static_cast<int32_t>(client->client_sd);
    std::memcpy(img + 100, &sd, sizeof sd);
    const uint32_t d32 = static_cast<uint32_t>(d);
    std::memcpy(img + 108, &d32, sizeof d32);
    if (d > 0)
        std::memcpy(img + DMNZUB_TVQUERY_IMAGE_HEAD, data, d);
    *image = img;
    *length = static_cast<int>(n);
    return 0;
}

void processTraceFromDaemon(const QEM_IPC_MSG *, T_DMNZUB_CONN_INFO *) {}

int ___is_field_present(const void *bytes, size_t length)
{
    const auto *b = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; ++i)
        if (b[i] != 0)
            return 1;
    return 0;
}

} // extern "C"
