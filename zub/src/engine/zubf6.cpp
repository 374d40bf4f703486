// zubf6.cpp - the format-6 gatekeeper transport: the request (transport
// header, request header, body, CRC-32), the WRITE BUFFER / READ BUFFER
// exchange under the device's host semaphore, and the loop that repeats the
// exchange while the array asks for it, within the limits of one call.

#include "zub/zub_f6.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "plat/plat_fs.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_gklock.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubf6_internal.h"
#include "zubgklock_internal.h"

namespace {

// ---- CRC-32 ---------------------------------------------------------------------------------

struct CrcTable {
    uint32_t t[256];
    constexpr CrcTable() : t()
    {
        // Entry i is what eight shift steps with the reflected polynomial 0xEDB88320 make of the
        // byte i. For i = 128 the single bit reaches the bottom after seven shifts, and the eighth
        // step leaves 0xEDB88320 itself.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
    }
};
// Computed at compile time, so it is ready before other code runs and threads can read it without
// a lock.
constexpr CrcTable kCrc;

// Works on the raw register, without the inversion before and after that zlib's crc32 applies. The
// result for one piece is the seed for the next, and a seed of 0 stays 0 over leading zero bytes.
uint32_t crc_update(uint32_t crc, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kCrc.t[(crc ^ p[i]) & 0xFFu];
    return crc;
}

// ---- error callback -------------------------------------------------------------------------

// One process-wide pointer, read by every exchange of every thread.
std::atomic<ZUB_ERROR_CALLBACK_FN> g_error_callback{nullptr};

constexpr uint64_t kSysDebug = ZUB_TRACE_DEBUG_SYS;
constexpr uint64_t kSysError = ZUB_TRACE_ERROR_SYS;

// Limits the write attempts of one exchange. Each attempt can contain further repeats made inside
// tx_with_retry.
constexpr int kWriteAttempts = 5;
// Counts sends, not repeats: the loop in tx_with_retry stops at 1, so 10 allows nine repeats.
constexpr int kTxRetryBudget = 10;
constexpr uint32_t kBusyLimitDefault = ZUB_SYSCALL_DEFAULT_BUSY_LIMIT;

// The largest body a request can carry: the transport header counts the
// bytes after it in 16 bits, and the header length L and the CDB's 24-bit
// length stay in range below that. A longer body would go out with headers
// that disagree with the data.
constexpr uint32_t kMaxBodyLen = 0xFFFFu - (ZUB_F6_RQ_BODY_OFF - ZUB_F6_XPORT_LEN);

// Only the presence of the variable matters, not its value. It is looked up at every call, so a
// change takes effect without a restart.
bool retry_env_set() { return std::getenv("ZUB_SYSCALL_RETRY") != nullptr; }

// A chain code for the next exchange; false (traced) when none could be had.
bool next_chain_code(uint16_t *chain)
{
    const int rc = eXzelmGetChainCode(chain, 0, 0, 0);
    if (rc < 0) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Failed to get a chain code, rc = %d", rc);
        return false;
    }
    return true;
}

// Everything the error callback is told about one exchange.
struct Exchange {
    unsigned char wcdb[ZUB_F6_CDB_LEN] = {};
    unsigned char rcdb[ZUB_F6_CDB_LEN] = {};
    // Both counters describe the latest tx_with_retry call only; another write attempt overwrites
    // the count instead of adding to it.
    int write_retries = 0;
    int read_retries = 0;
};

// Calls the registered callback on the thread of the exchange. The info structure lives in this
// stack frame and points at the working buffers, so a callback must copy what it wants to keep.
void report_error(const Exchange &x, unsigned char *req, int req_len, unsigned char *reply, zub_syscall_parms *p,
                  zub_syscall_results *r, T_ZUB_DEVICE *dev, int rc)
{
    // Loaded once, so a callback removed by another thread between the test and the call cannot
    // lead to a call through null.
    ZUB_ERROR_CALLBACK_FN fn = g_error_callback.load();
    if (fn == nullptr)
        return;
    T_ZUB_SYSCALL_ERROR_INFO info;
    std::memset(&info, 0, sizeof info);
    info.write_cdb_length = 16;
    std::memcpy(info.write_cdb, x.wcdb, sizeof x.wcdb);
    info.request_length = req_len;
    info.request_buffer = req;
    info.write_retries = x.write_retries;
    info.read_cdb_length = 16;
    std::memcpy(info.read_cdb, x.rcdb, sizeof x.rcdb);
    info.reply_buffer_size = ZUB_F6_REPLY_BUF_LEN;
    info.reply_buffer = reply;
    info.read_retries = x.read_retries;
    info.syscall_parms_p = p;
    info.syscall_results_p = r;
    info.device = dev;
    info.result_code = rc;
    fn(&info);
}

// The pass-through with its error record, retried while it suggests so.
// *refused (optional) tells whether the device answered ILLEGAL REQUEST:
// it does not take buffer commands, so sending again cannot help.
int tx_with_retry(const unsigned char *cdb, int direction, unsigned char *buffer, T_ZUB_DEVICE *device, int mode,
                  int *retries_done, uint32_t *received, bool *refused = nullptr)
{
    if (refused != nullptr)
        *refused = false;
    int retries = 0;
    // Direction 1 is the write. ZUB_F6_RETRY_WRITE permits repeats of the write alone,
    // ZUB_F6_RETRY_BOTH of the read as well.
    const bool allowed = (mode & ZUB_F6_RETRY_BOTH) != 0 || (direction == 1 && (mode & ZUB_F6_RETRY_WRITE) != 0);
    // Without ZUB_SYSCALL_RETRY in the environment the budget is 0 and the command goes out once,
    // whatever the mode.
    int budget = (allowed && retry_env_set()) ? kTxRetryBudget : 0;
    // A write that may be sent again goes from a private copy, refreshed
    // before every attempt: the pass-through never sees a buffer the
    // previous attempt could have left changed.
    std::vector<unsigned char> copy;
    unsigned char *data = buffer;
    // The private copy takes its size from the CDB, so the caller's buffer must hold at least that
    // many bytes.
    size_t len = get_be24(cdb + 6);
    if (direction == 1 && budget > 0) {
        copy.resize(len);
        data = copy.data();
    }
    int rc;
    for (;;) {
        if (!copy.empty())
            std::memcpy(copy.data(), buffer, len);
        T_CDB_ERROR err;
        std::memset(&err, 0, sizeof err);
        rc = TxCDB(cdb, direction, &err, nullptr, data, device, nullptr, 0);
        // A failed send reports 0 bytes, so that the caller cannot take an earlier count for new
        // data.
        if (received != nullptr)
            *received = rc == 0 ? err.bytes_transferred : 0;
        // The sense key is considered only after CHECK CONDITION with valid sense data. The flag
        // is set anew on every pass and so describes the last send.
        if (refused != nullptr)
            *refused = rc != 0 && (err.status & T_CDB_CHECK_CONDITION) != 0 && err.sense_valid != 0 &&
                       err.sense_key == ZUB_SK_ILLEGAL_REQUEST;
        // A repeat needs permission, budget, a failure and the suggestion to retry. From a budget
        // of 10, the tenth send finds 1 left and is the last.
        if (!allowed || budget <= 1 || rc == 0 || (err.status & T_CDB_RETRY_SUGGESTED) == 0)
            break;
        --budget;
        ++retries;
        zub::tracef(kSysDebug, __FILE__, __LINE__, "Retry was suggested, and will be done, retries left = %d",
                    budget);
    }
    if (retries_done != nullptr)
        *retries_done = retries;
    return rc;
}

// length is the whole request including the transport header, written in 24 bits to bytes 6 to 8.
void make_write_cdb(unsigned char *cdb, uint16_t chain, uint32_t length)
{
    std::memset(cdb, 0, ZUB_F6_CDB_LEN);
    cdb[0] = ZUB_F6_WRITE_BUFFER;
    cdb[1] = ZUB_F6_CDB_MODE;
    cdb[2] = ZUB_F6_WRITE_BUFFER_ID;
    cdb[3] = ZUB_F6_CDB_BYTE3;
    put_be16(cdb + 4, chain);
    put_be24(cdb + 6, length);
}

// Byte 6 stays zero, so the 16-bit allocation in bytes 7 and 8 reads as the same 24-bit length
// field that the write CDB fills.
void make_read_cdb(unsigned char *cdb, uint16_t chain, uint16_t alloc)
{
    std::memset(cdb, 0, ZUB_F6_CDB_LEN);
    cdb[0] = ZUB_F6_READ_BUFFER;
    cdb[1] = ZUB_F6_CDB_MODE;
    cdb[2] = ZUB_F6_READ_BUFFER_ID;
    cdb[3] = ZUB_F6_CDB_BYTE3;
    put_be16(cdb + 4, chain);
    put_be16(cdb + 7, alloc);
}

bool in_list(unsigned v, std::initializer_list<unsigned> l)
{
    for (unsigned x : l)
        if (x == v)
            return true;
    return false;
}

int64_t now_s() { return static_cast<int64_t>(GetTimeSec()); }

// The limits of one call, checked after each exchange (0 = go on).
int check_limits(const zub_syscall_parms *p, const zub_syscall_results *r, int pp, int64_t elapsed, int k,
                 uint32_t busy_limit)
{
    const unsigned s = r->order17_return_code;
    const unsigned id = p->syscall_id;
    const unsigned sub = p->sys_f6_sub_command;
    // Widened to signed 64 bits, so the comparison with elapsed stays correct even if the clock
    // steps back and elapsed turns negative.
    const int64_t b = busy_limit;
    // A caller that forbids polling gets the time-limit result at the first poll-sleep status
    // instead of another round.
    if (p->do_not_poll_f != 0 && s == SYSCR_POLL_SLEEP) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Reached maximum number of polls (%d)", ZUB_SYSCALL_MAX_POLLS);
        return ZUB_TIME_LIMIT;
    }
    // k is the number of rounds finished before this one, so it is 0 at the first check. The test
    // applies only while pp is nonzero, which keeps a round that succeeded from being reported as
    // a time-out.
    if (k >= ZUB_SYSCALL_MAX_POLLS && pp != 0) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Reached maximum number of polls (%d)", ZUB_SYSCALL_MAX_POLLS);
        return ZUB_TIME_LIMIT;
    }
    // The time limits are exclusive: with a limit of 5 seconds, an elapsed time of 5 goes on and 6
    // stops.
    if (s == SYSCR_SYSTEM_BUSY && elapsed > b) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Reached polling time limit for SYSCR_SYSTEM_BUSY (%d secs)",
                    static_cast<int>(b));
        return ZUB_TIME_LIMIT;
    }
    if (s == SYSCR_DATA_OVERRUN && elapsed > SYSC_MAX_RETRY_SECONDS) {
        zub::tracef(kSysError, __FILE__, __LINE__,
                    "time_elapsed (%d) > SYSC_MAX_RETRY_SECONDS (%d) for SYSCR_DATA_OVERRUN",
                    static_cast<int>(elapsed), SYSC_MAX_RETRY_SECONDS);
        return ZUB_TIME_LIMIT;
    }
    if (s == SYSCR_TIMEOUT && elapsed > SYSC_MAX_RETRY_SECONDS) {
        zub::tracef(kSysError, __FILE__, __LINE__, "time_elapsed (%d) > SYSC_MAX_RETRY_SECONDS (%d) for SYSCR_TIMEOUT",
                    static_cast<int>(elapsed), SYSC_MAX_RETRY_SECONDS);
        return ZUB_TIME_LIMIT;
    }
    // This status is limited by rounds and not by time. With a limit of 3, the call stops when k
    // is 4, which is the fifth exchange.
    if (s == SYSCR_NDU_IN_PROGRESS && k > SYSCR_NDU_MAX_RETRIES) {
        zub::tracef(kSysError, __FILE__, __LINE__, "retries (%d) > SYSCR_NDU_MAX_RETRIES (%d)", k,
                    SYSCR_NDU_MAX_RETRIES);
        return ZUB_TIME_LIMIT;
    }
    // From here on a status counts only together with the command id, and in three of the four
    // cases with the sub command. The same number in another command's reply sets no limit here.
    if (s == SR9261_SFS_ACCESS_TIMEOUT && id == 0x9261 &&
        in_list(sub, {0x02, 0x03, 0x04, 0x08, 0x09, 0x81, 0x82, 0x83, 0x84, 0x88, 0x89}) && elapsed > b) {
        zub::tracef(kSysError, __FILE__, __LINE__,
                    "Reached polling time limit for SR9261_SFS_ACCESS_TIMEOUT (%d secs)", static_cast<int>(b));
        return ZUB_TIME_LIMIT;
    }
    if (id == 0x9261 && sub == 0x8D && s == SR9261_RENAME_SFS_TIMEOUT && elapsed > b) {
        zub::tracef(kSysError, __FILE__, __LINE__,
                    "Reached polling time limit for SR9261_RENAME_SFS_TIMEOUT (%d secs)", static_cast<int>(b));
        return ZUB_TIME_LIMIT;
    }
    // Both return codes must match, since the first alone does not identify the lock failure that
    // this limit is for.
    if (id == 0x9263 && sub == 0xC3 && s == SYSCR_9263_C3_HDR_LOCK_FAILED &&
        r->syscall_return_code == SYSCR_9263_C3_HDR_LOCK_DETAIL && elapsed > b) {
        zub::tracef(kSysError, __FILE__, __LINE__,
                    "Reached polling time limit for order17 rc=0x93 and SYSCR_9263_C3_HDR_LOCK_FAILED (%d secs)",
                    static_cast<int>(b));
        return ZUB_TIME_LIMIT;
    }
    if (id == 0x9263 && s == SYSCR_9263_KIRN_LOCK_FAILED && elapsed > b) {
        zub::tracef(kSysError, __FILE__, __LINE__,
                    "Reached polling time limit for SYSCR_9263_KIRN_LOCK_FAILED (%d secs)", static_cast<int>(b));
        return ZUB_TIME_LIMIT;
    }
    return 0;
}

// Whether a bad-parameter-header answer may be written once more.
bool may_rewrite(const zub_syscall_parms *p)
{
    // With id 0x8150 a second write needs ZUB_SYSCALL_RETRY in the environment; 0x9263 with sub
    // command 0xC3 is never written again, while 0x9263 with sub command 0x05 may be.
    const unsigned id = p->syscall_id;
    if (id >= 0x8000 && id <= 0x8FFF && !retry_env_set())
        return false;
    if ((id & 0xFF00u) == 0x9200 && p->sys_f6_sub_command >= 0x80)
        return false;
    return true;
}

} // namespace

namespace zub {

// Acts on the current session and does nothing without one. The format-4 transport calls it too.
void f6_trace_on() noexcept
{
    T_ZUB_SESSION *s = session();
    if (s != nullptr)
        zub_trace_mask_raise(s, ZUB_DBG_SYS);
}

void f6_trace_record_fields(const zub_syscall_results *r) noexcept
{
    tracef(kSysDebug, __FILE__, __LINE__,
           "bytes/rec=0x%05x #recs=0x%05x max=0x%03x *=0x%05x length=0x%05x ext=(0x%05x) max_rec#=0x%05x "
           "1st_rec=0x%05x",
           r->bytes_per_record, r->number_of_records, r->max_record_number,
           r->bytes_per_record * r->number_of_records, r->data_length, r->ext_data_length, r->max_record_number,
           r->first_record_number);
}

} // namespace zub

extern "C" {

// Null bytes return the seed, so an absent piece leaves a running CRC as it was.
uint32_t ZUB_calcCRC(uint32_t seed, const unsigned char *bytes, uint32_t count)
{
    if (bytes == nullptr)
        return seed;
    return crc_update(seed, bytes, count);
}

uint32_t ZUB_calculateCRC(uint32_t seed, const unsigned char *bytes, uint32_t count)
{
    return ZUB_calcCRC(seed, bytes, count);
}

// Reads the file in pieces, each continuing the CRC of the one before, so the result equals
// ZUB_calcCRC over the whole content; an empty file gives the seed. *result is set to 0 first and
// receives the CRC only after a complete read, so a failure never leaves a partial value there.
int ZUB_calc_fileCRC(uint32_t seed, const char *path, const char *mode, uint32_t *result)
{
    ZUB_FRAME("ZUB_calc_fileCRC");
    if (result == nullptr || path == nullptr)
        ZUB_LEAVE(-1);
    *result = 0;
    FILE *f = plat_fopen(path, (mode != nullptr && *mode != '\0') ? mode : "rb");
    if (f == nullptr)
        ZUB_LEAVE(-1);
    uint32_t crc = seed;
    unsigned char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        crc = crc_update(crc, buf, n);
    // fread returns 0 both at the end of the file and on an error. ferror tells them apart and has
    // to be asked before fclose.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        ZUB_LEAVE(-1);
    *result = crc;
    ZUB_LEAVE(0);
}

// Replaces the callback for the whole process; null removes it.
void ZUB_error_callback_init(ZUB_ERROR_CALLBACK_FN fn)
{
    zub::Frame f("ZUB_error_callback_init", __FILE__, __LINE__);
    // The frame is used directly because this function has no return value to pass on. When the
    // function is disabled, the callback in place stays.
    if (f.disabled()) {
        f.leave(ZUB_FUNCTION_DISABLED);
        return;
    }
    g_error_callback.store(fn);
    f.leave_void();
}

// length covers the whole request including the transport header, while the header's own length
// field counts only what follows it.
int format6_PrepareQrvHeader(T_ZUB_DEVICE *device, unsigned char *buffer, int length, uint16_t chain_code)
{
    (void)device;
    ZUB_FRAME("format6_PrepareQrvHeader");
    if (buffer == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // Refuses a length that would turn negative or lose its high bits in the 16-bit field.
    if (length < ZUB_F6_XPORT_LEN || length - ZUB_F6_XPORT_LEN > 0xFFFF) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Request length %d does not fit the transport header", length);
        ZUB_LEAVE(ZUB_BAD_PARMS);
    }
    buffer[0] = 'Q';
    buffer[1] = 'R';
    buffer[2] = 'V';
    buffer[ZUB_F6_XPORT_VERSION_OFF] = ZUB_F6_XPORT_VERSION;
    put_be16(buffer + ZUB_F6_XPORT_CHAIN_OFF, chain_code);
    put_be16(buffer + ZUB_F6_XPORT_LENGTH_OFF, static_cast<uint16_t>(length - ZUB_F6_XPORT_LEN));
    ZUB_LEAVE(0);
}

// Fills the header at h, the body and finally the CRC that spans them, so body must lie in the
// same buffer directly behind the fixed part. length counts the fixed part plus the body, without
// the transport header. The header is built from p alone, apart from the flags kept from h.
int format6_PrepareSyscallHeader(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *h, int length,
                                 unsigned char *body, int poll_data_length, const unsigned char *poll_data)
{
    (void)device;
    ZUB_FRAME("format6_PrepareSyscallHeader");
    if (p == nullptr || h == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (length < 0 || length > 0xFFFF) {
        zub::tracef(kSysError, __FILE__, __LINE__, "Request length %d does not fit the syscall header", length);
        ZUB_LEAVE(ZUB_BAD_PARMS);
    }
    // Only 0, 1, 2, 4 and 9 are accepted, and each is sent unchanged. The check comes before h is
    // touched, so a bad value leaves the buffer as it was.
    unsigned char addressing;
    switch (p->specified_director) {
    case 0: addressing = 0; break;
    case 1: addressing = 0x01; break;
    case 2: addressing = 0x02; break;
    case 4: addressing = 0x04; break;
    case 9: addressing = 0x09; break;
    default:
        zub::tracef(kSysError, __FILE__, __LINE__, "Invalid specified_director %u", p->specified_director);
        ZUB_LEAVE(ZUB_SYSCALL_BAD_DIRECTOR);
    }
    const uint32_t body_len = length > ZUB_F6_RQ_FIXED_LEN ? static_cast<uint32_t>(length - ZUB_F6_RQ_FIXED_LEN) : 0;
    if (body_len > 0) {
        // Poll data take precedence over the extra parameters. A source shorter than the body is
        // refused, because the copy would read past its end.
        const unsigned char *src = poll_data_length > 0 ? poll_data : p->extra_parms_p;
        const uint32_t have = poll_data_length > 0 ? static_cast<uint32_t>(poll_data_length) : p->extra_parms_length;
        if (body == nullptr || src == nullptr || have < body_len)
            ZUB_LEAVE(ZUB_NULL_PARMS);
        std::memmove(body, src, body_len);
    }

    // The flags already in h are read before the header is cleared and are kept, so
    // ZUB_F6_RQF_POLL_DATA, once set, carries over to later rounds in the same buffer. For this
    // reason h must hold zeros at its first use.
    const uint32_t prev_flags = get_be32(h + ZUB_F6_RQ_FLAGS_OFF);
    std::memset(h, 0, ZUB_F6_RQ_HDR_LEN);
    h[0] = ZUB_F6_MAGIC0;
    h[1] = ZUB_F6_MAGIC1;
    h[2] = ZUB_F6_MAGIC2;
    h[3] = ZUB_F6_FORMAT;
    put_be16(h + ZUB_F6_RQ_SYSCALL_OFF, p->syscall_id);
    put_be16(h + ZUB_F6_RQ_LENGTH_OFF, static_cast<uint16_t>(length));
    h[ZUB_F6_RQ_SUBCMD_OFF] = p->sys_f6_sub_command;
    h[ZUB_F6_RQ_SUBFMT_OFF] = p->sys_f6_sub_format;
    h[ZUB_F6_RQ_DIRADDR_OFF] = addressing;
    h[ZUB_F6_RQ_DIRNUM_OFF] = static_cast<unsigned char>(p->director_num);

    uint32_t flags = prev_flags | ZUB_F6_RQF_ALWAYS;
    // Only these three bits of syscall_flags pass into the request; others are dropped.
    flags |= p->syscall_flags & (ZUB_F6_RQF_RANGE_HEADER | ZUB_F6_RQF_BUDGET_SPENT | ZUB_F6_RQF_LARGE_XFER);
    if (poll_data_length > 0)
        flags |= ZUB_F6_RQF_POLL_DATA;
    put_be32(h + ZUB_F6_RQ_FLAGS_OFF, flags);

    uint32_t qc_bits = p->sysc_qc_status_bits;
    uint32_t qc_value = p->sysc_qc_status_value;
    std::memcpy(h + ZUB_F6_RQ_ACCESS_ID_OFF, p->access_id, sizeof p->access_id);
    put_be32(h + ZUB_F6_RQ_ACCESS_TAG_OFF, p->access_tag);

    // Hops of a remote command.
    unsigned char hops[ZUB_F6_MAX_HOPS + 1] = {};
    // The length is cut to 8 bits and then to ZUB_F6_MAX_HOPS, which keeps the copy inside hops.
    unsigned k = p->vql_hop_list_length & 0xFFu;
    if (k > ZUB_F6_MAX_HOPS)
        k = ZUB_F6_MAX_HOPS;
    if (k > 0) {
#if !ZUB_EARLIER_LEVEL
        const unsigned char *list = p->vql_hop_list_p != nullptr ? p->vql_hop_list_p : p->vql_buff;
#else
        const unsigned char *list = p->vql_hop_list_p;
#endif
        // A length without a list counts as no hops, so that the hop count never announces entries
        // that were not supplied.
        if (list != nullptr)
            std::memcpy(hops, list, k);
        else
            k = 0;
    } else if (p->remote_syscall_f != 0) {
        // Without a hop list, a remote command travels as one hop to its group number.
        k = 1;
        hops[0] = p->vql_group_number;
    }
    uint16_t going = 0, coming = 0;
    const unsigned id = p->syscall_id;
    const unsigned sub = p->sys_f6_sub_command;
    const bool multi_hop = id == 0x8148 || ((id == 0x8150 || id == 0x8152) && sub != 0x01) ||
                           (id == 0x9252 && in_list(sub, {0x81, 0x83, 0x85, 0x87}));
    if (multi_hop) {
        // One hop gives going 0x6 and coming 0x2, and each further hop moves both up by two bits:
        // three hops give 0x60 and 0x20. At seven hops 0x6000 still fits in 16 bits; at eight it
        // would not, so the masks stay 0. Without hops the caller's status bits and value are
        // kept.
        if (k != 0) {
            qc_bits = 0;
            qc_value = 0;
            if (k <= 7) {
                going = static_cast<uint16_t>(0x6u << (2 * k - 2));
                coming = static_cast<uint16_t>(0x2u << (2 * k - 2));
            }
        }
    } else if (id == 0x815E) {
        qc_bits = 0;
        qc_value = 0;
        const bool next = p->snow_next_ra_group_f != 0;
        const bool passthru = p->snow_multiexecute_passthru_f != 0;
        // Adds the next group as the last hop; a full list stays unchanged.
        auto append = [&]() {
            if (k < ZUB_F6_MAX_HOPS)
                hops[k++] = p->snow_next_ra_group;
        };
        bool shift = true;
        if (sub == 0x01 || sub == 0x0C) {
            // The two masks depend on whether a next group is given, and the sub commands 0x02 and
            // 0x0B below use the same two pairs the other way round.
            if (next) {
                going = 6;
                coming = 0;
                append();
            } else {
                going = 4;
                coming = 2;
            }
        } else if (sub == 0x02 || sub == 0x0B) {
            if (next) {
                going = 4;
                coming = 2;
                append();
            } else {
                going = 6;
                coming = 0;
            }
        } else if (in_list(sub, {0x07, 0x08, 0x10, 0x11})) {
            // The masks stay 0 here and only the hop list changes. With passthru it goes out as
            // given, with a next group it grows by one, and otherwise its last hop is dropped.
            if (!passthru) {
                if (next)
                    append();
                else if (k > 0)
                    --k;
            }
        } else {
            shift = false;
        }
        // Runs after the append, so the added hop counts: a one-hop list plus the next group has k
        // = 2, and going 6 becomes 0x18.
        if (shift && k > 1) {
            going = static_cast<uint16_t>(going << (2 * k - 2));
            coming = static_cast<uint16_t>(coming << (2 * k - 2));
        }
    }
    put_be32(h + ZUB_F6_RQ_QC_BITS_OFF, qc_bits);
    put_be32(h + ZUB_F6_RQ_QC_VALUE_OFF, qc_value);
    h[ZUB_F6_RQ_HOPCOUNT_OFF] = static_cast<unsigned char>(k);
    put_be16(h + ZUB_F6_RQ_GOING_OFF, going);
    put_be16(h + ZUB_F6_RQ_COMING_OFF, coming);
    std::memcpy(h + ZUB_F6_RQ_HOPLIST_OFF, hops, ZUB_F6_MAX_HOPS);

    put_be32(h + ZUB_F6_RQ_START_OFF, p->start_entry);
    put_be32(h + ZUB_F6_RQ_COUNT_OFF, id == 0x0128 ? p->entry_count + 16 : p->entry_count);
    // The older, narrower fields are used only when the first four parameters are all zero. A
    // single nonzero value among them sends all four as they stand, zeros included; parameters 5
    // and 6 do not take part.
    const bool fall_back = p->sys_parm1 == 0 && p->sys_parm2 == 0 && p->sys_parm3 == 0 && p->sys_parm4 == 0;
    put_be32(h + ZUB_F6_RQ_PARM1_OFF, fall_back ? p->syscall_specific_parm1 : p->sys_parm1);
    put_be32(h + ZUB_F6_RQ_PARM1_OFF + 4, fall_back ? p->syscall_specific : p->sys_parm2);
    put_be32(h + ZUB_F6_RQ_PARM1_OFF + 8, fall_back ? p->sys_parm_byte6 : p->sys_parm3);
    put_be32(h + ZUB_F6_RQ_PARM1_OFF + 12, fall_back ? p->sys_parm_byte7 : p->sys_parm4);
    put_be32(h + ZUB_F6_RQ_PARM1_OFF + 16, p->sys_parm5);
    put_be32(h + ZUB_F6_RQ_PARM1_OFF + 20, p->sys_parm6);

    const uint32_t span = length > 4 ? static_cast<uint32_t>(length - 4) : 0;
    // Has to be the last write to the request, since a later change to a covered byte would no
    // longer match the CRC. The span is four bytes shorter than length, which is the size of the
    // CRC field.
    put_be32(h + ZUB_F6_RQ_CRC_OFF, ZUB_calcCRC(0, h + ZUB_F6_RQ_CRC_SPAN_OFF, span));
    ZUB_LEAVE(0);
}

// Returns 0 when the lock was taken or the caller switched locking off. A negative result becomes
// ZUB_SYSCALL_FAILURE; a positive one is passed on, and the exchange then runs without a lock to
// give back.
int format6_DeviceLock(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("format6_DeviceLock");
    if (p != nullptr && p->disable_host_dev_lock_f != 0)
        ZUB_LEAVE(0);
    // The wait for the host lock is bounded by the command's own time-out.
    int rc = zub::gk_take_device_within(device, 0x4, p != nullptr ? static_cast<int>(p->timeout) : 0);
    if (rc < 0)
        ZUB_LEAVE(ZUB_SYSCALL_FAILURE);
    ZUB_LEAVE(rc);
}

// Tests the same flag as format6_DeviceLock, so the flag must not change between the two calls.
// The outcome of the release is dropped and the result is 0.
int format6_DeviceUnLock(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("format6_DeviceUnLock");
    if (p != nullptr && p->disable_host_dev_lock_f != 0)
        ZUB_LEAVE(0);
    (void)zelmReleaseDeviceLockX(device, 0x4);
    ZUB_LEAVE(0);
}

int call_TxCDB_withRetry(const unsigned char *cdb, int direction, unsigned char *buffer, T_ZUB_DEVICE *device,
                         int retry_mode, int *retries_done)
{
    ZUB_FRAME("call_TxCDB_withRetry");
    // Tested here because tx_with_retry reads the length bytes of the CDB without a check of its
    // own.
    if (cdb == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(tx_with_retry(cdb, direction, buffer, device, retry_mode, retries_done, nullptr));
}

// Works in rounds: build the request, exchange it under the lock, let f6_post_process judge the
// reply, check the limits. Rounds go on while that judgement is 1. Changes to timeout and
// sys_f6_sub_format remain in the caller's parameters; start_entry and entry_count are put back.
int zub_f6_gatekeeper_syscall(T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace)
{
    return zub::framed("zelmOsSysCall_format6", __FILE__, __LINE__, [&]() -> int {
        if (dev == nullptr || p == nullptr || r == nullptr)
            return ZUB_NULL_PARMS;
        if (trace != 0)
            zub::f6_trace_on();
        // The default is stored in p because format6_DeviceLock takes its bound for the lock wait
        // from there.
        if (p->timeout == 0)
            p->timeout = ZUB_SYSCALL_DEFAULT_TIMEOUT;
        // Cleared before the first possible failure below, so that an early return does not leave
        // the lengths of an earlier call.
        r->ext_data_length = 0;
        r->data_length = 0;
        r->number_of_records = 0;
        r->iterations = 0;
        if (p->extra_parms_length > 0 && p->extra_parms_p == nullptr)
            return ZUB_NULL_PARMS;
        // Poll data are bounded by the data area below.
        if (p->poll_f == 0 && p->extra_parms_length > kMaxBodyLen) {
            zub::tracef(kSysError, __FILE__, __LINE__, "extra_parms_length %u is above the request's limit of %u",
                        p->extra_parms_length, kMaxBodyLen);
            return ZUB_BAD_PARMS;
        }

        std::vector<unsigned char> req, reply;
        try {
            req.assign(static_cast<size_t>(p->extra_parms_length) + ZUB_F6_RQ_BODY_OFF, 0);
            reply.assign(ZUB_F6_REPLY_BUF_LEN, 0);
        } catch (const std::bad_alloc &) {
            zub::tracef(kSysError, __FILE__, __LINE__, "syscall calloc failed, errno = %d", ENOMEM);
            return ZUB_SYSCALL_NO_MEMORY;
        }
        // From here on each exit goes through finish, which undoes changes made to the range while
        // the rounds ran. A plain return added below would leak them to the caller.
        const uint32_t saved_start = p->start_entry;
        const uint32_t saved_count = p->entry_count;
        auto finish = [&](int rc) {
            p->start_entry = saved_start;
            p->entry_count = saved_count;
            return rc;
        };

        uint16_t chain = 0;
        bool have_chain = false;
        int poll_len = 0;
        if (p->poll_f != 0) {
            // The first poll data are staged in r->data, so their length is checked against that
            // area before the copy.
            if (p->extra_parms_length > ZUB_SYSCALL_DATA_LEN)
                return finish(ZUB_SYSCALL_MORE_DATA);
            poll_len = static_cast<int>(p->extra_parms_length);
            if (!next_chain_code(&chain))
                return finish(ZUB_SYSCALL_FAILURE);
            have_chain = true;
            if (poll_len > 0)
                std::memcpy(r->data, p->extra_parms_p, static_cast<size_t>(poll_len));
        }
        // The field is a number of seconds in this transport, since check_limits compares it with
        // elapsed time. The format-4 transport uses it as a count of repeats.
        const uint32_t busy_limit = p->system_busy_max_retries != 0 ? p->system_busy_max_retries : kBusyLimitDefault;
        const unsigned id = p->syscall_id;
        // Picks the commands whose read must not be repeated: 0x9263 with sub command 0xC3 gets
        // write repeats only, while 0x9261 with sub command 0x02 gets both. The mode has an effect
        // only when ZUB_SYSCALL_RETRY is set.
        const int mode = ((id >= 0x8100 && id <= 0x91FF) || (id > 0x91FF && p->sys_f6_sub_command > 0x80))
                             ? ZUB_F6_RETRY_WRITE
                             : ZUB_F6_RETRY_BOTH;
        int64_t t0 = now_s();
        int k = 0;
        bool rewritten = false;

        for (;;) {
            ++r->iterations;
            // The chain code is drawn once per call; later rounds use it again.
            if (!have_chain) {
                if (!next_chain_code(&chain))
                    return finish(ZUB_SYSCALL_FAILURE);
                have_chain = true;
            }
            // The buffer was sized for the extra parameters, and poll data from a later round can
            // be longer. The second test avoids a new allocation when an earlier round has already
            // enlarged it.
            if (static_cast<uint32_t>(poll_len) > p->extra_parms_length &&
                req.size() < static_cast<size_t>(poll_len) + ZUB_F6_RQ_BODY_OFF) {
                try {
                    req.assign(static_cast<size_t>(poll_len) + ZUB_F6_RQ_BODY_OFF, 0);
                } catch (const std::bad_alloc &) {
                    zub::tracef(kSysError, __FILE__, __LINE__, "syscall calloc failed, errno = %d", ENOMEM);
                    return finish(ZUB_SYSCALL_NO_MEMORY);
                }
            }
            // Poll data replace the extra parameters as the body as soon as there are any.
            const size_t body_len = poll_len > 0 ? static_cast<size_t>(poll_len) : p->extra_parms_length;
            if (body_len > kMaxBodyLen) {
                zub::tracef(kSysError, __FILE__, __LINE__, "Poll data of %zu bytes are above the request's limit of %u",
                            body_len, kMaxBodyLen);
                return finish(ZUB_BAD_PARMS);
            }
            const int req_len = static_cast<int>(body_len + ZUB_F6_RQ_BODY_OFF);
            // Both headers are built anew in each round, because the range, the sub format and the
            // body may have changed since the last one.
            if (format6_PrepareQrvHeader(dev, req.data(), req_len, chain) != 0) {
                zub::tracef(kSysError, __FILE__, __LINE__, "Failed to create QRV header");
                return finish(ZUB_SYSCALL_FAILURE);
            }
            // r->data is copied into the request here, before the next reply can overwrite it.
            int hrc = format6_PrepareSyscallHeader(dev, p, req.data() + ZUB_F6_XPORT_LEN,
                                                   static_cast<int>(body_len + ZUB_F6_RQ_FIXED_LEN),
                                                   req.data() + ZUB_F6_RQ_BODY_OFF, poll_len, r->data);
            if (hrc != 0) {
                zub::tracef(kSysError, __FILE__, __LINE__, "Failed to create syscall header");
                // A bad director keeps its own code, as it points at the caller's input; other
                // header errors share one code.
                return finish(hrc == ZUB_SYSCALL_BAD_DIRECTOR ? hrc : ZUB_SYSCALL_HEADER_FAILED);
            }
            // Kept so that f6_post_process can be given the CRC of the request that the reply
            // belongs to.
            const uint32_t req_crc = get_be32(req.data() + ZUB_F6_XPORT_LEN + ZUB_F6_RQ_CRC_OFF);
            Exchange x;
            make_write_cdb(x.wcdb, chain, static_cast<uint32_t>(req_len));
            const uint16_t alloc = (p->syscall_flags & ZUB_SYSC_LARGE_XFER) ? ZUB_F6_READ_LARGE : ZUB_F6_READ_SMALL;
            make_read_cdb(x.rcdb, chain, alloc);

            int pp;
            for (;;) { // one exchange; a second pass writes a refused request once more
                int lock_rc = 0;
                int failures = 0;
                // Up to five writes, with the lock given back after every failure so that others
                // can get in. The first failure is repeated at once and the second to fourth sleep
                // first, so a call that gives up has sent five times and slept three times.
                for (;;) {
                    const int64_t before = now_s();
                    lock_rc = format6_DeviceLock(dev, p);
                    // Moves the start forward by the time spent waiting for the lock, so that this
                    // wait does not use up the call's limits. With a start at 100 and a wait of 7,
                    // the elapsed time at 110 is 3 and not 10.
                    t0 += now_s() - before;
                    if (lock_rc < 0) {
                        zub::tracef(kSysError, __FILE__, __LINE__, "Failed to aquire format6 lock");
                        return finish(ZUB_SYSCALL_FAILURE);
                    }
                    bool refused = false;
                    int wrc = tx_with_retry(x.wcdb, 1, req.data(), dev, mode, &x.write_retries, nullptr, &refused);
                    if (wrc == 0)
                        break;
                    // Only a semaphore this exchange took is given back: a
                    // release after a failed take would drop a count that
                    // another process holds.
                    if (lock_rc == 0)
                        format6_DeviceUnLock(dev, p);
                    report_error(x, req.data(), req_len, reply.data(), p, r, dev, wrc);
                    ++failures;
                    // A device that refuses the command (no gatekeeper) refuses it
                    // again: further attempts would only sleep.
                    if (refused)
                        zub::tracef(kSysDebug, __FILE__, __LINE__,
                                    "The device refused the CDB with ILLEGAL REQUEST, not retrying");
                    if (refused || failures >= kWriteAttempts) {
#if !ZUB_EARLIER_LEVEL
                        r->zub_rc_info_mask = 1;
#endif
                        zub::tracef(kSysError, __FILE__, __LINE__, "SCSI 3B Failed");
                        return finish(wrc);
                    }
                    if (failures >= 2) {
                        zub::tracef(kSysDebug, __FILE__, __LINE__, "The CDB failed, retrying after a sleep");
                        ZUB_sleep(1);
                    }
                }
                // Clears what an earlier round left at the start of the buffer, so that a short
                // reply is not completed by old bytes.
                std::memset(reply.data(), 0, ZUB_F6_REPLY_CLEAR_LEN);
                uint32_t received = 0;
                int rrc = tx_with_retry(x.rcdb, 0, reply.data(), dev, mode, &x.read_retries, &received);
                // Given back before the callback and the post-processing run, so neither of them
                // holds up other users of the lock. As after a failed write, only a result of 0
                // calls for a release.
                if (lock_rc == 0)
                    format6_DeviceUnLock(dev, p);
                // Unlike a failed write, a failed read ends the call at once: the request has
                // already been delivered, and another pass would deliver it again.
                if (rrc != 0) {
                    report_error(x, req.data(), req_len, reply.data(), p, r, dev, rrc);
                    zub::tracef(kSysError, __FILE__, __LINE__, "SCSI 3C Failed");
                    return finish(rrc);
                }
                // A result of 1 asks for another round. poll_len is passed by address, and its
                // value afterwards decides the body of that round.
                pp = zub::f6_post_process(dev, p, reply.data(), received, ZUB_F6_XPORT_LEN, r, req_crc, &poll_len);
                if (pp != 0)
                    report_error(x, req.data(), req_len, reply.data(), p, r, dev, pp);
                const unsigned char *rh = reply.data() + ZUB_F6_XPORT_LEN;
                // The length test comes first, so the header bytes are looked at only when they
                // were received. The sub format is taken over only from a reply of this format to
                // the same sub command, and the next round's header then uses it.
                if (received >= ZUB_F6_XPORT_LEN + ZUB_F6_RP_MIN_LEN && rh[ZUB_F6_RP_FORMAT_OFF] == ZUB_F6_FORMAT &&
                    rh[ZUB_F6_RP_SUBCMD_OFF] == p->sys_f6_sub_command &&
                    rh[ZUB_F6_RP_SUBFMT_OFF] != p->sys_f6_sub_format) {
                    zub::tracef(kSysDebug, __FILE__, __LINE__, "Syscall sub format was auto corrected from %x to %x",
                                p->sys_f6_sub_format, rh[ZUB_F6_RP_SUBFMT_OFF]);
                    p->sys_f6_sub_format = rh[ZUB_F6_RP_SUBFMT_OFF];
                }
                if (pp == SYSCALL_BAD_BUFF_PARAM_HEADER) {
                    // rewritten belongs to the call and not to the round, so a refused request is
                    // written again once at most. The pass sends the bytes already built, with the
                    // same chain code and CRC, under a new take of the lock.
                    if (!rewritten && may_rewrite(p)) {
                        rewritten = true;
                        zub::tracef(kSysDebug, __FILE__, __LINE__,
                                    "post process returned SYSCALL_BAD_BUFF_PARAM_HEADER, retrying syscall");
                        continue;
                    }
                    zub::tracef(kSysDebug, __FILE__, __LINE__,
                                "post process returned SYSCALL_BAD_BUFF_PARAM_HEADER, call has been retried, or is "
                                "active.");
                }
                break;
            }
            // Checked before the result is returned, so a limit that was reached replaces pp with
            // ZUB_TIME_LIMIT.
            const int limit = check_limits(p, r, pp, now_s() - t0, k, busy_limit);
            if (limit != 0)
                return finish(limit);
            ++k;
            // Any value but 1 is final, be it success or an error.
            if (pp != 1)
                return finish(pp);
        }
    });
}

// The engine's gatekeeper road.
int zelmOsSysCall_format6(T_ZUB_DEVICE *device, zub_syscall_parms *syscall_parms_p,
                                                zub_syscall_results *syscall_results_p, int trace)
{
    return zub_f6_gatekeeper_syscall(device, syscall_parms_p, syscall_results_p, trace);
}

} // extern "C"
