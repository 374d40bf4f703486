/*
 * zubaccss_auth.cpp - the access authorization check and the permission
 * lists of an access id, the access-list form kept 60 s in the result cache.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_endian.h"
#include "zub/zub_memcache.h"
#include "zub/zub_spass.h"
#include "zubaccss_internal.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint64_t kDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint32_t kRound = 256;
constexpr int kBadAction = -1101;
constexpr int kCacheSeconds = 60;
constexpr uint16_t kCheckCode = 0x0182;
constexpr size_t kKeyedExtraMax = 256; // longer extra parameters are never cached

void *zalloc(size_t n) { return qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

int older_status(int rc, const zub_syscall_results *r)
{
    return r->order17_return_code != 0 ? adbe_ord17_rc(r->order17_return_code, r->syscall_return_code) : rc;
}

int check_older(T_ZUB_DEVICE *dev, zub_syscall_parms *p, T_ZUB_ADB_AUTH_CHECK *c, zub_syscall_results *scratch)
{
    auto *hdr = static_cast<T_SYSC_ADBO_ID_HDR *>(zalloc(sizeof(T_SYSC_ADBO_ID_HDR)));
    if (hdr == nullptr) {
        tracef(kError, __FILE__, __LINE__, "calloc of T_SYSC_ADBO_ID_HDR failed with errno = %d", errno);
        return ZUB_CALLOC_FAILURE;
    }
    std::memcpy(hdr->access_id, c->access_id, 12);
    put_be16(hdr->type_count, c->type_count);
    const uint32_t total = c->device_count;
    unsigned char *items = nullptr, *refs = nullptr;
    if (total != 0) {
        items = static_cast<unsigned char *>(zalloc(8u * total));
        if (items != nullptr && c->devices != nullptr)
            for (uint32_t i = 0; i < total; ++i) {
                put_be32(items + 8 * i, c->devices[2 * i]);
                put_be32(items + 8 * i + 4, c->devices[2 * i + 1]);
            }
    }
    if (c->kind == 2 && c->type_count != 0) {
        refs = static_cast<unsigned char *>(zalloc(8u * c->type_count));
        if (refs != nullptr && c->device_refs != nullptr)
            for (uint32_t i = 0; i < c->type_count; ++i) {
                uint16_t v;
                std::memcpy(&v, c->device_refs + 8 * i + 4, 2);
                put_be16(refs + 8 * i + 4, v);
                refs[8 * i + 6] = c->device_refs[8 * i + 6];
                refs[8 * i + 7] = c->device_refs[8 * i + 7];
            }
    }
    if ((total != 0 && items == nullptr) || (c->kind == 2 && c->type_count != 0 && refs == nullptr)) {
        tracef(kError, __FILE__, __LINE__, "calloc of tmp syscall buffer failed with errno = %d", errno);
        release(items);
        release(refs);
        release(hdr);
        return ZUB_CALLOC_FAILURE;
    }
    int rc = 0;
    uint32_t at = 0;
    bool first = true;
    do {
        const uint32_t round = std::min(total - at, kRound);
        c->device_count = static_cast<uint16_t>(round);
        put_be16(hdr->device_count, static_cast<uint16_t>(round));
        const size_t length = sizeof *hdr + 8u * (round + c->type_count);
        auto *block = static_cast<unsigned char *>(zalloc(length));
        if (block == nullptr) {
            rc = ZUB_CALLOC_FAILURE;
            break;
        }
        std::memcpy(block, hdr, sizeof *hdr);
        if (round != 0)
            std::memcpy(block + sizeof *hdr, items + 8u * at, 8u * round);
        unsigned char *types = block + sizeof *hdr + 8u * round;
        if (c->kind == 1 && c->access_types != nullptr && c->type_count != 0) {
            if (first && std::strncmp(c->access_types, "DEVED", 5) == 0) {
                std::memset(c->access_types, 0, 8);
                std::memcpy(c->access_types, "FERLIN", 6);
            }
            std::memcpy(types, c->access_types, 8u * c->type_count);
        } else if (c->kind == 2 && refs != nullptr) {
            std::memcpy(types, refs, 8u * c->type_count);
        }
        p->extra_parms_length = static_cast<uint32_t>(length);
        p->extra_parms_p = block;
        p->sys_f6_sub_command = static_cast<unsigned char>(c->kind);
        std::memset(scratch, 0, sizeof *scratch);
        rc = PSCaccessok(dev, p, scratch);
        if (rc < 0)
            tracef(kError, __FILE__, __LINE__, "ZUB_CheckAccessAuthorization: PSCaccessok failed with return code: %d\n", rc);
        rc = older_status(rc, scratch);
        release(block);
        p->extra_parms_p = nullptr;
        at += round;
        first = false;
    } while (rc == 0 && at < total);
    release(items);
    release(refs);
    release(hdr);
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
    return rc;
}

// The cache key of a permission list: what the shared reply-block key
// holds, and the access id and tag asked for, and the extra parameter sent.
bool permission_key(const zub_syscall_parms *p, const T_ZUB_ADB_PERM_REQ *req, std::string *key)
{
    if (p->zelid[0] == '\0' || p->extra_parms_length > kKeyedExtraMax ||
        (p->extra_parms_length != 0 && p->extra_parms_p == nullptr))
        return false;
    char head[96];
    std::snprintf(head, sizeof head, "SC_%.13s_%.4x_%.2x_%.2x_", p->zelid, kCheckCode, p->sys_f6_sub_command,
                  p->sys_f6_sub_format);
    *key = head;
    auto hex = [key](const unsigned char *b, size_t n) {
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < n; ++i) {
            key->push_back(digits[b[i] >> 4]);
            key->push_back(digits[b[i] & 15]);
        }
    };
    hex(req->access_id, sizeof req->access_id);
    key->push_back('_');
    hex(req->tag, sizeof req->tag);
    key->push_back('_');
    if (p->extra_parms_length != 0)
        hex(p->extra_parms_p, p->extra_parms_length);
    return true;
}

bool cache_get(const std::string &key, zub_syscall_results *r)
{
    auto *copy = static_cast<zub_syscall_results *>(zalloc(sizeof *r));
    if (copy == nullptr)
        return false;
    uint64_t length = 0;
    const bool hit = ZUB_MemCacheGet(key.c_str(), kCacheSeconds, sizeof *copy, copy, &length) == 0 && length == sizeof *copy;
    if (hit) {
        // The caller's own external buffer stays its own.
        copy->ext_data_buffer = r->ext_data_buffer;
        copy->ext_data_buffer_size = r->ext_data_buffer_size;
        std::memcpy(r, copy, sizeof *r);
    }
    release(copy);
    return hit;
}

} // namespace

extern "C" {

int ZUB_CheckAccessAuthorization(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_AUTH_CHECK *check,
                                 T_ZUB_ADB_AUTH_RESULT *answer)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    return zub::framed("ZUB_CheckAccessAuthorization", __FILE__, __LINE__, [&]() -> int {
        if (p == nullptr || check == nullptr || answer == nullptr)
            return ZUB_NULL_PARMS;
        auto *scratch = static_cast<zub_syscall_results *>(zalloc(sizeof(zub_syscall_results)));
        if (scratch == nullptr)
            return ZUB_CALLOC_FAILURE;
        int use9223 = 0;
        get_access_syscall_info(device, p, nullptr, &use9223);
        int rc;
        if (use9223) {
            p->sys_f6_sub_command = static_cast<unsigned char>(check->kind);
            rc = ZUB_PerformAccessRead9223(device, p, scratch, check);
            if (rc >= 0)
                std::memcpy(answer, scratch->data, 8);
        } else {
            rc = check_older(device, p, check, scratch);
            if (rc >= 0) {
                answer->verdict = scratch->data[0];
                answer->auth_value = get_be32(scratch->data + 4);
            }
        }
        release(scratch);
        return rc;
    });
}

int ZUB_GetAccessIDPermissions(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ZUB_ADB_PERM_REQ *req,
                               zub_syscall_results *r)
{
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    return zub::framed("ZUB_GetAccessIDPermissions", __FILE__, __LINE__, [&]() -> int {
        if (p == nullptr || req == nullptr || r == nullptr)
            return ZUB_NULL_PARMS;
        const int action = req->action;
        if (action != 3 && action != 4 && action != 5) {
            tracef(kError, __FILE__, __LINE__, "action = 0x%x invalid\n", static_cast<unsigned>(action));
            return kBadAction;
        }
        p->sys_f6_sub_command = static_cast<unsigned char>(action);
        int wide = 0, use9223 = 0;
        get_access_syscall_info(device, p, &wide, &use9223);
        p->sys_f6_sub_format = static_cast<unsigned char>(wide);
        // One key for lookup and store, made from the request as it is sent:
        // the engine may change the request, and the caller's own sub-format
        // says nothing about the layout of the answer.
        std::string key;
        const bool keyed = action == 3 && permission_key(p, req, &key);
        if (keyed && cache_get(key, r)) {
            tracef(kDebug, __FILE__, __LINE__, "ZUB_GetAccessIDPermissions data was retrieved from cache\n");
            return 0;
        }
        if (use9223)
            return ZUB_PerformAccessRead9223(device, p, r, nullptr);
        int rc = PSCaccessok(device, p, r);
        if (rc < 0)
            tracef(kError, __FILE__, __LINE__, "ZUB_GetAccessIDPermissions: PSCaccessok failed with return code: %d\n", rc);
        rc = older_status(rc, r);
        if (rc != 0)
            return rc;
        rc = zub::adb::convert_permissions(action, wide, r);
        if (rc == 0 && keyed)
            ZUB_MemCacheSet(key.c_str(), 0, sizeof *r, r); // a failed store only costs a later read
        return rc;
    });
}

} // extern "C"
