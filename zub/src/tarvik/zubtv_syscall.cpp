// zubtv_syscall.cpp - array commands of a service-processor device: the
// format-6 request travels inside service 24 and the array's format-6
// reply comes back as its result, checked by the engine's own reply
// processing; and the older classic carrier (services 10 and 11).

#include <cerrno>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_f6.h"
#include "zub/zub_f6_wire.h"
#include "zub/zub_trace.h"
#include "zub/zelm_rc.h"
#include "zub_internal.h"
#include "zubtv_seam.h"
#include "zubtv_sess_internal.h"
#include "zubtv_svc_internal.h"

namespace {

using namespace zub::tv;

constexpr uint32_t kBinaryMarker = 0xFE18;       // word 4 of the service-24 block
constexpr uint32_t kBlockHeader = 16;            // director word, marker, 8 zero bytes
constexpr uint32_t kResultExtra = 65168;         // result room beyond the extra parameters
constexpr int kMaxPasses = 100;
constexpr uint32_t kTimeBudgetSpent = 0x40;      // syscall_flags bit
constexpr uint32_t kPollDataMax = 0xFE00;

// Syscall ids that the service processor runs on the array itself.
const uint16_t kArrayRun[] = {
    0x010D, 0x010E, 0x011F, 0x0120, 0x0130, 0x013C, 0x013E, 0x0141, 0x0145, 0x0146, 0x0147, 0x0148, 0x014C,
    0x0155, 0x015E, 0x0165, 0x0171, 0x017B, 0x017F, 0x0195, 0x019C, 0x8101, 0x8104, 0x8105, 0x810B, 0x8118,
    0x811A, 0x8120, 0x8121, 0x8122, 0x8125, 0x8126, 0x8127, 0x8129, 0x812A, 0x812B, 0x812C, 0x812D, 0x8132,
    0x8133, 0x813D, 0x814E, 0x814F, 0x8151, 0x8161, 0x8165, 0x8195, 0x819C, 0x9206, 0x9240, 0x9243, 0x9247,
    0x9261, 0x9262,
};

struct DirWord {
    uint32_t number;
    int word;
};
const DirWord kByDirector[] = {
    {0x58, 0xEEEE}, {0x4C, 0xDDDD}, {0x52, 0xFFFD}, {0xDA, 0xFFFE},
    {0xDE, 0xFFF8}, {0x4F, 0xFFFF}, {0x4D, 0xFFFC}, {0xD1, 0xFFFE},
};

int sp_error(uint32_t specific)
{
    switch (specific) {
    case 0x40000353u: return ZUB_TV_SPECIFIC_0353;
    case 0x40000356u: return ZUB_TV_SPECIFIC_0356;
    case 0x40000351u: return ZUB_TV_SPECIFIC_0351;
    default: return ZUB_TV_SERVICE_FAILED;
    }
}

void socklog(const char *text) { SockLog("zubtv_BinaryOsSysCall", text); }

// Submits one service-24 block and fetches its result into result (zeroed
// first). 0, a route or service code, or -388 for a result that cannot
// be the array's reply.
int run_service24(T_ZUB_DEVICE *device, const unsigned char *block, uint32_t block_len, unsigned char *result,
                  uint32_t result_len, uint32_t ask_len)
{
    tarvik_client client{};
    client.client_id = static_cast<uint32_t>(device->sp_client_id);
    uint32_t handle = 0, submit_status = 0;
    T_TV_DOSERV_PARMS ds{};
    ds.service_id = TVS_ZELM_BINARY_SYSCALL;
    ds.parms_length = block_len;
    ds.parms_p = const_cast<unsigned char *>(block);
    ds.service_timeout = 100;
    ds.handle_p = &handle;
    ds.tv_status = &submit_status;
    socklog("Calling DoTarvikService...");
    int rc = zubtv_DoTarvikService(device, &ds, nullptr, &client);
    char line[96];
    std::snprintf(line, sizeof line, "Called DoTarvikService status = %d", rc);
    socklog(line);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "status from service request != 0");
        return rc;
    }
    std::memset(result, 0, result_len);
    uint32_t specific = 0, length = 0, tv_status = 0;
    T_TV_DATA_FORMAT format = 0;
    T_TV_SERVSTATUS ss{};
    ss.service_handle = handle;
    ss.specific_status_p = &specific;
    ss.result_buff_len = ask_len;
    ss.result_buff_p = result;
    ss.result_len_p = &length;
    ss.tv_status = &tv_status;
    ss.out_buff_fmt_p = &format;
    ss.service_id = TVS_ZELM_BINARY_SYSCALL;
    socklog("Calling GetTarvikServiceStatus...");
    bool conversion_failed = false;
    rc = status_rev1(device, &ss, nullptr, &client, &conversion_failed);
    std::snprintf(line, sizeof line, "Called GetTarvikServiceStatus status = %d", rc);
    socklog(line);
    if (conversion_failed) {
        // A converter's code (-8 above all) must not read as the array's.
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Service result of format %u could not be converted",
                    format);
        return ZUB_TV_BAD_REPLY;
    }
    if (rc != 0)
        return rc;
    if (tv_status != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Tarvik service status indicates error occurred. ");
        return sp_error(specific);
    }
    // A result that was not copied, or a reply longer than the result,
    // leaves nothing the reply processing may read.
    if (length > ask_len || length < ZUB_F6_XPORT_LEN ||
        static_cast<uint32_t>(get_be16(result + ZUB_F6_XPORT_LENGTH_OFF)) + ZUB_F6_XPORT_LEN > length) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Format-6 reply does not fit the %u-byte result",
                    length);
        return ZUB_TV_BAD_REPLY;
    }
    return 0;
}

struct Mem {
    void *p = nullptr;
    ~Mem() { qemFreeF(p, __FILE__, __LINE__); }
    bool get(size_t n)
    {
        qemFreeF(p, __FILE__, __LINE__);
        p = qemMallocF(n ? n : 1, kSessMemClass, QEM_MEM_ZERO, __FILE__, __LINE__);
        return p != nullptr;
    }
    unsigned char *b() const { return static_cast<unsigned char *>(p); }
};

} // namespace

extern "C" {

int zubtv_getTVDirType(const zub_syscall_parms *p)
{
    if (p == nullptr)
        return ZUB_SYSCALL_BAD_DIRECTOR;
    if (p->remote_syscall_f || p->vql_hop_list_length != 0 || p->syscall_id == 0x815E)
        return 0xFFFD;
    if (p->specified_director == 2) {
        for (const DirWord &d : kByDirector)
            if (d.number == p->director_num)
                return d.word;
        return 0;
    }
    if (p->specified_director == 8) {
        if (p->director_num == 0)
            return 0xEE00;
        if (p->director_num == 1)
            return 0xEE07;
        return ZUB_SYSCALL_BAD_DIRECTOR;
    }
    if (p->specified_director == 9)
        return static_cast<int>(0xDD00u | (p->director_num & 0xFFu));
    if (p->syscall_id == 0x9261 && (p->sys_f6_sub_command == 0x03 || p->sys_f6_sub_command == 0x83) &&
        p->sys_f6_sub_format == 1)
        return 0xFFFE;
    for (uint16_t id : kArrayRun)
        if (id == p->syscall_id)
            return 0xFFFF;
    return 0xFFFE;
}

int zubtv_BinaryOsSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results)
{
    ZUB_FRAME("zubtv_BinaryOsSysCall");
    if (device == nullptr || parms == nullptr || results == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Mem copy_mem;
    if (!copy_mem.get(sizeof(zub_syscall_parms))) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "syscall calloc failed, errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
    }
    auto *copy = static_cast<zub_syscall_parms *>(copy_mem.p);
    *copy = *parms;
    if (copy->timeout == 0)
        copy->timeout = 100;
    char line[128];
    std::snprintf(line, sizeof line, "Starting Binary Syscall syscall_id = %08X timeout = %d", copy->syscall_id,
                  static_cast<int>(copy->timeout));
    socklog(line);

    results->ext_data_length = 0;
    results->data_length = 0;
    results->number_of_records = 0;
    results->iterations = 0;
    const uint32_t caller_extra = parms->extra_parms_length;

    // An explicit director number bypasses the table and the engine's own
    // director addressing.
    int dir_word;
    if (copy->specified_director == 1 && copy->remote_syscall_f == 0 && copy->vql_hop_list_length == 0) {
        if (copy->director_num == 0)
            ZUB_LEAVE(ZUB_SYSCALL_BAD_DIRECTOR);
        dir_word = static_cast<int>(copy->director_num - 1);
        copy->specified_director = 0;
        copy->director_num = 0;
    } else {
        dir_word = zubtv_getTVDirType(copy);
        if (dir_word < 0)
            ZUB_LEAVE(dir_word);
    }

    Mem block;
    if (!block.get(static_cast<size_t>(caller_extra) + ZUB_F6_RQ_HDR_LEN + kBlockHeader)) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "syscall calloc failed, errno = %d", ENOMEM);
        ZUB_LEAVE(ZUB_SYSCALL_NO_MEMORY);
    }
    // The reply processing reads a whole reply buffer, so the result
    // buffer is never smaller than that.
    const uint32_t ask_len = caller_extra + kResultExtra;
    const uint32_t result_len = ask_len > ZUB_F6_REPLY_BUF_LEN ? ask_len : ZUB_F6_REPLY_BUF_LEN;
    Mem result;
    if (!result.get(result_len))
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);

    int poll_len = copy->poll_f ? static_cast<int>(copy->extra_parms_length) : 0;
    bool budget_noted = false;
    int rc = 0;
    bool time_limit = false;
    for (int pass = 1;; ++pass) {
        results->iterations = static_cast<uint16_t>(pass);
        if (poll_len > 0) {
            if (static_cast<uint32_t>(poll_len) > kPollDataMax) {
                rc = ZUB_TV_BAD_REPLY;
                break;
            }
            if (!block.get(static_cast<size_t>(poll_len) + ZUB_F6_RQ_HDR_LEN + kBlockHeader)) {
                zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "syscall calloc failed, errno = %d", ENOMEM);
                rc = ZUB_SYSCALL_NO_MEMORY;
                break;
            }
            copy->extra_parms_length = static_cast<uint32_t>(poll_len);
        }
        const uint32_t body = copy->extra_parms_length;
        unsigned char *f6 = block.b() + kBlockHeader;
        if (format6_PrepareSyscallHeader(device, copy, f6, static_cast<int>(body + ZUB_F6_RQ_FIXED_LEN),
                                         f6 + ZUB_F6_RQ_HDR_LEN, poll_len, results->data) < 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Failed to create syscall header");
            rc = ZUB_SYSCALL_HEADER_FAILED;
            break;
        }
        put_be32(block.b(), static_cast<uint32_t>(dir_word));
        put_be32(block.b() + 4, kBinaryMarker);
        std::memset(block.b() + 8, 0, 8);
        const uint32_t block_len = body + ZUB_F6_RQ_HDR_LEN + kBlockHeader;
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__,
                    "Printing syscall request buffer, including 16 byte tarvik header:");
        rc = run_service24(device, block.b(), block_len, result.b(), result_len, ask_len);
        if (rc != 0)
            break;
        const uint32_t request_crc = get_be32(f6 + 8);
        poll_len = 0;
        rc = format6_PostProcess(device, copy, result.b(), results, request_crc, &poll_len);
        results->iterations = static_cast<uint16_t>(pass);
        if (rc == ZUB_TIME_LIMIT && budget_noted) {
            // The reply processing ends a spent budget itself the second time.
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Max polls - poll abort flag is on");
            time_limit = true;
            break;
        }
        if (rc != 1)
            break;
        if (copy->syscall_flags & kTimeBudgetSpent) {
            if (budget_noted) {
                zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Max polls - poll abort flag is on");
                rc = ZUB_TIME_LIMIT;
                time_limit = true;
                break;
            }
            budget_noted = true;
        } else if ((copy->do_not_poll_f && results->order17_return_code == 0xA0) || pass >= kMaxPasses) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Max polls or request made to not poll");
            rc = ZUB_TIME_LIMIT;
            time_limit = true;
            break;
        }
    }
    if (time_limit) {
        // Hand the poll data back so that the caller can resume; the
        // caller's block holds only its original length.
        const uint32_t n = poll_len > 0 ? static_cast<uint32_t>(poll_len) : 0;
        if (n <= caller_extra && n <= kPollDataMax) {
            parms->extra_parms_length = n;
            if (parms->extra_parms_p != nullptr && n > 0)
                std::memcpy(parms->extra_parms_p, results->data, n);
        } else {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "Poll data of %u bytes do not fit the caller's %u-byte block", n, caller_extra);
        }
    }
    if (results->data_length == 0 && results->ext_data_length == 0)
        zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "No syscall return data");
    ZUB_LEAVE(rc);
}

int zubtv_zelmOsSysCall(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, tarvik_client *client)
{
    ZUB_FRAME("zubtv_zelmOsSysCall");
    if (device == nullptr || p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint32_t service;
    if ((p->syscall_id & 0xFF00) == 0x8100)
        service = TVS_ZELM_SYSCALL_ACTIVE;
    else if ((p->syscall_id & 0xFF00) == 0x0100)
        service = TVS_ZELM_SYSCALL_PASSIVE;
    else
        ZUB_LEAVE(-1);
    const uint32_t extra = p->extra_parms_p ? p->extra_parms_length : 0;
    if (extra > ZUB_TV_MAX_PARMS - 44)
        ZUB_LEAVE(-1);
    Mem block;
    if (!block.get(44 + static_cast<size_t>(extra)))
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    unsigned char *h = block.b();
    put_be32(h, p->syscall_id);
    put_be32(h + 4, p->syscall_id == 0x0145 ? 0xFFFFu : p->director);
    put_be32(h + 8, 0xFE00);
    put_be32(h + 12, (p->remote_syscall_f ? 0x4u : 0) | (extra ? 0x8u : 0) | (p->socket_syscall_f ? 0x20u : 0));
    put_be32(h + 16, p->start_entry);
    put_be32(h + 20, p->entry_count);
    put_be16(h + 24, p->remote_syscall_f ? p->vql_group_number : p->syscall_specific_parm1);
    put_be16(h + 26, extra ? static_cast<uint16_t>(extra & 0xFFFF) : p->syscall_specific);
    put_be16(h + 28, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(p->sys_parm_byte6))));
    put_be16(h + 30, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(p->sys_parm_byte7))));
    put_be32(h + 32, extra);
    if (extra)
        std::memcpy(h + 44, p->extra_parms_p, extra);

    tarvik_client own{};
    tarvik_client *c = client;
    if (c == nullptr) {
        own.client_id = static_cast<uint32_t>(device->sp_client_id);
        c = &own;
    }
    uint32_t handle = 0, submit_status = 0;
    T_TV_DOSERV_PARMS ds{};
    ds.service_id = service;
    ds.parms_length = 44 + extra;
    ds.parms_p = h;
    ds.service_timeout = 100;
    ds.handle_p = &handle;
    ds.tv_status = &submit_status;
    int rc = zubtv_DoTarvikService(device, &ds, p, c);
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Service -> SysCall status = %d TV Status = %d", rc,
                static_cast<int>(submit_status));
    if (rc != 0)
        ZUB_LEAVE(-1);
    Mem out;
    if (!out.get(ZUB_TV_MAX_PARMS))
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    uint32_t specific = 0, length = 0, tv_status = 0;
    T_TV_DATA_FORMAT format = 0;
    T_TV_SERVSTATUS ss{};
    ss.service_handle = handle;
    ss.specific_status_p = &specific;
    ss.result_buff_len = ZUB_TV_MAX_PARMS;
    ss.result_buff_p = out.p;
    ss.result_len_p = &length;
    ss.tv_status = &tv_status;
    ss.out_buff_fmt_p = &format;
    ss.service_id = service;
    if (zubtv_GetTarvikServiceStatus(device, &ss, p, c) != 0)
        ZUB_LEAVE(-2);
    // The data area and its 16-bit length bound what is kept.
    const uint32_t kept = length < ZUB_TV_MAX_PARMS ? length : ZUB_TV_MAX_PARMS;
    r->format = 4;
    r->data_length = static_cast<uint16_t>(kept);
    r->number_of_records = 0;
    r->bytes_per_record = 0;
    r->first_record_number = 0;
    r->max_record_number = 0;
    r->order17_return_code = static_cast<unsigned char>(specific & 0xFF);
    std::memcpy(r->data, out.p, kept);
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Status -> Syscall result = %d specific = %d",
                static_cast<int>(tv_status), static_cast<int>(specific));
    if (r->order17_return_code == 0x84)
        ZUB_LEAVE(-8);
    ZUB_LEAVE(r->order17_return_code != 0 ? ZUB_SYSCALL_ARRAY_STATUS : 0);
}

} // extern "C"
