// zubf6reply.cpp - the reply processing of the format-6 transport: checks a
// reply against its request (format, sub-command, CRC-32, echo of the
// request's CRC), moves its payload into the reply block or the caller's
// external buffer, records the status bytes and decides whether the call is
// done, failed, or must be repeated after a sleep.
//
// Every length the array sends (the length field, the payload, the record
// table) is checked against the bytes that actually arrived and against the
// destination before it is used.

#include <cstring>
#include <initializer_list>

#include "zub/zub_endian.h"
#include "zub/zub_f6.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubf6_internal.h"

namespace {

constexpr uint64_t kSysDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint64_t kSysError = ZUB_TRACE_ERROR_SYS;
constexpr uint32_t kMaxPollTenths = 300;

// Host-order words of a converted header.
uint32_t host32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void to_host32(unsigned char *p)
{
    uint32_t v = get_be32(p);
    std::memcpy(p, &v, sizeof v);
}
void to_host16(unsigned char *p)
{
    uint16_t v = get_be16(p);
    std::memcpy(p, &v, sizeof v);
}

bool in_list(unsigned v, std::initializer_list<unsigned> l)
{
    for (unsigned x : l)
        if (x == v)
            return true;
    return false;
}

// Sleeps V tenths of a second and charges them to the call's budget:
// 1 (poll again), or -111 once the budget and the last poll are spent.
int poll_budget(zub_syscall_parms *p, uint32_t v)
{
    zub::tracef(kSysDebug, __FILE__, __LINE__,
                "Zelm requested poll sleep of %.2f seconds, remaining time from user limit = %.2f", v / 10.0,
                static_cast<double>(p->timeout));
    SleepUsec(static_cast<unsigned long>(v) * 100000UL);
    const int64_t left = 10 * static_cast<int64_t>(p->timeout) - static_cast<int64_t>(v);
    if (left > 0) {
        p->timeout = static_cast<uint32_t>(left / 10);
        return 1;
    }
    if (p->syscall_flags & ZUB_SYSC_BUDGET_SPENT)
        return ZUB_TIME_LIMIT;
    p->syscall_flags |= ZUB_SYSC_BUDGET_SPENT;
    return 1;
}

} // namespace

namespace zub {

int f6_post_process(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *buf, size_t received,
                    size_t header_offset, zub_syscall_results *r, uint32_t request_crc, int *poll_data_length)
{
    if (poll_data_length != nullptr)
        *poll_data_length = 0;
    if (device == nullptr)
        return ZUB_NULL_PARMS;
    if (p == nullptr || buf == nullptr || r == nullptr)
        return ZUB_SYSCALL_MISSING_BLOCK;
    const bool ext = p->use_ext_data_buff_f != 0;
    if (!ext) {
        const uint16_t iterations = r->iterations;
#if !ZUB_EARLIER_LEVEL
        const uint64_t elapsed = r->syscall_elapsed_time;
#endif
        std::memset(r, 0, sizeof *r);
        r->iterations = iterations;
#if !ZUB_EARLIER_LEVEL
        r->syscall_elapsed_time = elapsed;
#endif
    }
    const unsigned busy_sleep = p->system_busy_sleep_seconds != 0 ? p->system_busy_sleep_seconds
                                                                  : ZUB_SYSCALL_DEFAULT_BUSY_SLEEP;
    if (received > ZUB_F6_REPLY_BUF_LEN)
        received = ZUB_F6_REPLY_BUF_LEN;
    if (received < header_offset + ZUB_F6_RP_MIN_LEN) {
        // Too short to hold a reply header; the cleared start of the
        // buffer may still show the refused-header pattern.
        static const unsigned char pattern[ZUB_F6_BAD_PARAM_HDR_LEN] = {0x01, 0, 0, 0, 0, 0, 0, 0};
        if (received >= ZUB_F6_BAD_PARAM_HDR_LEN && std::memcmp(buf, pattern, sizeof pattern) == 0)
            return SYSCALL_BAD_BUFF_PARAM_HEADER;
        tracef(kSysError, __FILE__, __LINE__, "reply of %u bytes is too short for a reply header",
               static_cast<unsigned>(received));
        return ZUB_F6_MALFORMED_REPLY;
    }
    unsigned char *h = buf + header_offset;
    const size_t avail = received - header_offset; // reply-header bytes that arrived
    const unsigned status = h[ZUB_F6_RP_STATUS_OFF];
    const unsigned detail = h[ZUB_F6_RP_DETAIL_OFF];
    const unsigned format = h[ZUB_F6_RP_FORMAT_OFF];
    const uint32_t length = get_be16(h + ZUB_F6_RP_LENGTH_OFF);
    const unsigned subcmd = h[ZUB_F6_RP_SUBCMD_OFF];

    // Match check.
    if (format != ZUB_F6_FORMAT ||
        (subcmd != p->sys_f6_sub_command && length != 0 && status != SYSCR_BLOCKED)) {
        r->order17_return_code = static_cast<unsigned char>(status);
        if (status == SYSCR_WRONG_ARRAY && (p->sysc_qc_status_bits & 0x2000))
            tracef(kSysError, __FILE__, __LINE__, "SYSCALL SENT TO WRONG ZELM!!!");
        static const unsigned char pattern[ZUB_F6_BAD_PARAM_HDR_LEN] = {0x01, 0, 0, 0, 0, 0, 0, 0};
        if (std::memcmp(buf, pattern, sizeof pattern) == 0)
            return SYSCALL_BAD_BUFF_PARAM_HEADER;
        tracef(kSysError, __FILE__, __LINE__, "syscall_format = %x, syscall_subformat = %x, extra_data_length = %x",
               format, h[ZUB_F6_RP_SUBFMT_OFF], length);
        tracef(kSysError, __FILE__, __LINE__, "syscall_subcommand = %x, sys_f6_sub_command = %x", subcmd,
               p->sys_f6_sub_command);
        return ZUB_SYSCALL_REPLY_MISMATCH;
    }

    // The reply must lie within what arrived: [8, 8 + L) of the header.
    const size_t reply_end = ZUB_F6_RP_LENGTH_BASE + static_cast<size_t>(length);
    if (reply_end > avail) {
        tracef(kSysError, __FILE__, __LINE__, "reply length %u exceeds the %u bytes received", length,
               static_cast<unsigned>(avail - ZUB_F6_RP_LENGTH_BASE));
        return ZUB_F6_MALFORMED_REPLY;
    }

    // CRC and echo check.
    if (length > 8) {
        const uint32_t calc = ZUB_calcCRC(0, h + ZUB_F6_RP_CRC_SPAN_OFF, length - 8);
        const uint32_t echo = get_be32(h + ZUB_F6_RP_ECHO_OFF);
        const uint32_t crc = get_be32(h + ZUB_F6_RP_CRC_OFF);
        format6_EndianizeResults(h);
        if (calc != crc || echo != request_crc) {
            tracef(kSysError, __FILE__, __LINE__,
                   "The calculated CRC = %x, CRC_response = %x, inboundCRC = %x, CRC_request = %x", calc, crc, echo,
                   request_crc);
            return ZUB_SYSCALL_CRC_ERROR;
        }
    } else {
        format6_EndianizeResults(h);
    }
    const uint32_t flags = host32(h + ZUB_F6_RP_FLAGS_OFF);
    const bool has_sub = (flags & ZUB_SYSR_SUB_HEADER) != 0;
    const bool has_rec = (flags & ZUB_SYSR_RECORD_HEADER) != 0;

    // Poll request into the external buffer's call.
    if (ext && status == SYSCR_POLL_SLEEP) {
        size_t n = length > 16 ? length - 16 : 0;
        if (ZUB_F6_RP_BODY_OFF + n > reply_end)
            n = reply_end > ZUB_F6_RP_BODY_OFF ? reply_end - ZUB_F6_RP_BODY_OFF : 0;
        if (n > ZUB_SYSCALL_DATA_LEN)
            return ZUB_F6_MALFORMED_REPLY;
        std::memcpy(r->data, h + ZUB_F6_RP_BODY_OFF, n);
        if (poll_data_length != nullptr)
            *poll_data_length = static_cast<int>(n);
        uint32_t v = n >= 4 ? get_be32(r->data) : 0;
        if (v > kMaxPollTenths)
            v = kMaxPollTenths;
        return poll_budget(p, v);
    }

    // Status bytes.
    r->format = static_cast<uint16_t>(format);
    r->flags = flags;
    if (status != 0) {
        r->order17_return_code = static_cast<unsigned char>(status);
        r->syscall_return_code = static_cast<unsigned char>(detail);
    } else if (detail != 0) {
        r->syscall_return_code = static_cast<unsigned char>(detail);
        if (detail <= SYSCR_DETAIL_AS_STATUS_MAX)
            r->order17_return_code = static_cast<unsigned char>(detail);
        else
            r->order17_return_code = 0;
    } else {
        r->order17_return_code = 0;
        r->syscall_return_code = 0;
    }
    if (r->order17_return_code == SYSCR_BLOCKED) {
        tracef(kSysError, __FILE__, __LINE__, "SYSCALL BLOCKED !!!");
        return ZUB_SYSCALL_BLOCKED;
    }

    // Where the payload lies and how long it is, by the header flags.
    size_t pay_off;
    int64_t len_data, len_ext;
    size_t rec_off = 0;
    if (has_sub && has_rec) {
        pay_off = 56;
        rec_off = 40;
        len_data = len_ext = static_cast<int64_t>(length) - 48;
    } else if (has_rec) {
        pay_off = 40;
        rec_off = 24;
        len_data = len_ext = static_cast<int64_t>(length) - 32;
    } else if (has_sub) {
        pay_off = header_offset == 0 ? 24 : 40;
        len_data = static_cast<int64_t>(length) - 16;
        len_ext = static_cast<int64_t>(length) - 32;
    } else {
        pay_off = 24;
        len_data = static_cast<int64_t>(length) - 16;
        len_ext = static_cast<int64_t>(length) - 32;
    }
    if (len_data < 0)
        len_data = 0;
    if (len_ext < 0)
        len_ext = 0;
    // A header that claims more than the reply holds is refused; a
    // payload is never taken from beyond the reply's end.
    if ((has_rec || has_sub) && pay_off > reply_end && length != 0) {
        tracef(kSysError, __FILE__, __LINE__, "reply of length %u too short for its headers (flags 0x%x)", length,
               flags);
        return ZUB_F6_MALFORMED_REPLY;
    }
    const int64_t room = reply_end > pay_off ? static_cast<int64_t>(reply_end - pay_off) : 0;
    if (len_data > room)
        len_data = room;
    if (len_ext > room)
        len_ext = room;
    // A header word past the reply's end is absent: 0, never the bytes that
    // an earlier reply left in the buffer.
    auto word = [&](size_t off) -> uint32_t { return off + 4 <= reply_end ? host32(h + off) : 0; };
    if (has_sub && has_rec && pay_off <= reply_end)
        to_host32(h + 40), to_host32(h + 44), to_host32(h + 48), to_host32(h + 52);
    uint32_t nrec = 0, bpr = 0, first = 0, maxr = 0;
    if (has_rec && pay_off <= reply_end) {
        nrec = host32(h + rec_off);
        bpr = host32(h + rec_off + 4);
        first = host32(h + rec_off + 8);
        maxr = host32(h + rec_off + 12);
        // A record table of fixed records must lie within the payload.
        const int64_t payload = ext ? len_ext : len_data;
        if ((flags & ZUB_SYSR_VARIABLE_LEN) == 0 && static_cast<uint64_t>(nrec) * bpr > static_cast<uint64_t>(payload)) {
            tracef(kSysError, __FILE__, __LINE__, "reply announces %u records of %u bytes in a payload of %d bytes",
                   nrec, bpr, static_cast<int>(payload));
            return ZUB_F6_MALFORMED_REPLY;
        }
    }

    // External buffer: the payload must fit the space left.
    if (ext) {
        if (static_cast<uint64_t>(len_ext) + r->ext_data_length > r->ext_data_buffer_size) {
            tracef(kSysError, __FILE__, __LINE__, "The users extended data buffer can't handle the payload");
            return ZUB_SYSCALL_MORE_DATA;
        }
        if (len_ext > 0 && r->ext_data_buffer == nullptr)
            return ZUB_SYSCALL_MISSING_BLOCK;
        if (has_sub && has_rec && word(ZUB_F6_RP_BODY_OFF + 8) == p->start_entry) {
            tracef(kSysDebug, __FILE__, __LINE__, "Original start entry came in this request");
            r->first_record_number = p->start_entry;
        }
    } else if (len_data > ZUB_SYSCALL_DATA_LEN) {
        tracef(kSysError, __FILE__, __LINE__, "reply payload of %d bytes exceeds the data area",
               static_cast<int>(len_data));
        return ZUB_F6_MALFORMED_REPLY;
    }

    if (has_sub) {
        r->sub_header1 = word(ZUB_F6_RP_BODY_OFF);
        r->sub_header2 = word(ZUB_F6_RP_BODY_OFF + 4);
        r->sub_header_reserved1 = word(ZUB_F6_RP_BODY_OFF + 8);
        r->sub_header_reserved2 = word(ZUB_F6_RP_BODY_OFF + 12);
    }

    // Payload.
    if (ext) {
        if (len_ext > 0)
            std::memcpy(r->ext_data_buffer + r->ext_data_length, h + pay_off, static_cast<size_t>(len_ext));
        r->ext_data_length += static_cast<uint32_t>(len_ext);
        if (r->order17_return_code == SYSCR_SYSTEM_BUSY)
            r->number_of_records = 0;
        else
            r->number_of_records += nrec;
    } else {
        if (len_data > 0) {
            std::memcpy(r->data, h + pay_off, static_cast<size_t>(len_data));
            r->data_length = static_cast<uint16_t>(len_data);
        }
        if (has_rec) {
            r->number_of_records = nrec;
            r->first_record_number = first;
        } else if (p->syscall_id == 0x815A) {
            r->number_of_records = word(24);
            r->bytes_per_record = word(28);
            r->first_record_number = word(32);
            r->max_record_number = word(36);
        } else {
            r->number_of_records = 0;
            r->bytes_per_record = 0;
            r->first_record_number = 0;
            r->max_record_number = 0;
        }
    }
    if (has_rec) {
        r->bytes_per_record = bpr;
        r->max_record_number = maxr;
    }
    if (status == 0 && has_rec && r->max_record_number != r->number_of_records)
        tracef(kSysDebug, __FILE__, __LINE__,
               "Syscall returned recs mismatch: order17 = 0, #recs = 0x%x, Max recs = 0x%x", r->number_of_records,
               r->max_record_number);

    // Status handling.
    const unsigned s = r->order17_return_code;
    const unsigned id = p->syscall_id;
    const unsigned sub = p->sys_f6_sub_command;
    if (s == SYSCR_DATA_OVERRUN || s == SYSCR_TIMEOUT) {
        if (!ext)
            return ZUB_SYSCALL_MORE_DATA;
        if (in_list(id, {0x0157, 0x0167, 0x0162, 0x0192, 0x018A}) || (id == 0x017F && sub == 0x0A))
            return ZUB_SYSCALL_MORE_DATA;
        p->start_entry += nrec;
        p->entry_count = p->entry_count > nrec ? p->entry_count - nrec : 0;
        return 1;
    }
    if (s == SYSCR_POLL_SLEEP) {
        uint32_t v = r->data_length >= 4 ? get_be32(r->data) : 0;
        if (p->ignore_requested_sleep_f != 0 && p->timeout <= 5) {
            tracef(kSysDebug, __FILE__, __LINE__, "Ignoring zelm sleep request because of user parms");
            if (v > 1)
                v = 1;
        } else {
            if (p->ignore_requested_sleep_f != 0)
                tracef(kSysDebug, __FILE__, __LINE__,
                       "Ignore zelm sleep request, but timeout value specified (%d) is too high. Ignoring parm.",
                       static_cast<int>(p->timeout));
            if (v > kMaxPollTenths)
                v = kMaxPollTenths;
        }
        if (poll_data_length != nullptr)
            *poll_data_length = r->data_length;
        const uint32_t before = p->timeout;
        int rc = poll_budget(p, v);
        if (rc == 1 && 10 * static_cast<int64_t>(before) - v > 0 && id == 0x815A && p->specified_director == 0 &&
            r->data_length > 9) {
            p->specified_director = 1;
            p->director_num = static_cast<uint32_t>(r->data[9]) + 1;
        }
        return rc;
    }
    if (s == SYSCR_SYSTEM_BUSY) {
        ZUB_sleep(busy_sleep);
        return 1;
    }
    if (s == SYSCR_NDU_IN_PROGRESS) {
        ZUB_sleep(15);
        return 1;
    }
    if (s == SYSCR_REFUSED && r->syscall_return_code == SYSCR_REFUSED_DETAIL)
        return ZUB_SYSCALL_REFUSED;
    if (s == SR9261_SFS_ACCESS_TIMEOUT && id == 0x9261 &&
        in_list(sub, {0x02, 0x03, 0x04, 0x08, 0x09, 0x81, 0x82, 0x83, 0x84, 0x88, 0x89})) {
        tracef(kSysDebug, __FILE__, __LINE__, "Retry 9261_%X on order17 rc = SR9261_SFS_ACCESS_TIMEOUT (0x14)", sub);
        SleepUsec(500000);
        return 1;
    }
    if (s == SR9261_RENAME_SFS_TIMEOUT && id == 0x9261 && sub == 0x8D) {
        tracef(kSysDebug, __FILE__, __LINE__, "Retry 9261_8D on order17 rc = SR9261_RENAME_SFS_TIMEOUT");
        SleepUsec(500000);
        return 1;
    }
    if (s == SYSCR_9263_C3_HDR_LOCK_FAILED && r->syscall_return_code == SYSCR_9263_C3_HDR_LOCK_DETAIL &&
        id == 0x9263 && sub == 0xC3) {
        tracef(kSysDebug, __FILE__, __LINE__,
               "Retry 9263_%X on order17 rc=0x93 and SYSCR_9263_C3_HDR_LOCK_FAILED (0x6)", sub);
        SleepUsec(500000);
        return 1;
    }
    if (s == SYSCR_9263_KIRN_LOCK_FAILED && id == 0x9263) {
        tracef(kSysDebug, __FILE__, __LINE__, "Retry 9263_%X on order17 rc = SYSCR_9263_KIRN_LOCK_FAILED (0x6)", sub);
        SleepUsec(500000);
        return 1;
    }
    if (s != 0)
        return ZUB_SYSCALL_ARRAY_STATUS;
    const T_ZUB_SESSION *sess = session();
    if (sess != nullptr && (zub_trace_mask_get(sess) & ZUB_DBG_SYS))
        f6_trace_record_fields(r);
    return 0;
}

} // namespace zub

extern "C" {

void format6_EndianizeResults(unsigned char *h)
{
    if (h == nullptr)
        return;
    to_host16(h + ZUB_F6_RP_WORD4_OFF);
    to_host16(h + ZUB_F6_RP_LENGTH_OFF);
    to_host32(h + ZUB_F6_RP_ECHO_OFF);
    to_host32(h + ZUB_F6_RP_CRC_OFF);
    to_host16(h + ZUB_F6_RP_WORD18_OFF);
    to_host32(h + ZUB_F6_RP_FLAGS_OFF);
    if (host32(h + ZUB_F6_RP_FLAGS_OFF) & ZUB_SYSR_RECORD_HEADER)
        for (int i = 0; i < 4; ++i)
            to_host32(h + ZUB_F6_RP_BODY_OFF + 4 * i);
}

void ZUB_format6_EndianizeResults(unsigned char *h) { format6_EndianizeResults(h); }

int format6_PostProcess(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p, unsigned char *reply_buffer,
                        zub_syscall_results *syscall_results_p, uint32_t request_crc, int *poll_data_length)
{
    ZUB_FRAME("format6_PostProcess");
    const size_t offset = (device != nullptr && device->connection_type == ZUB_CONN_SP_SOCKET) ? 0 : ZUB_F6_XPORT_LEN;
    ZUB_LEAVE(zub::f6_post_process(device, syscall_parms_p, reply_buffer, ZUB_F6_REPLY_BUF_LEN, offset,
                                   syscall_results_p, request_crc, poll_data_length));
}

} // extern "C"
