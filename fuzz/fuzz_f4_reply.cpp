// The format-4 replies of the earlier library level: the gatekeeper transport's WRITE BUFFER /
// READ BUFFER pair with its header check, reservation-conflict and busy retries, data length and
// 8-bit sum, reached directly, through the older microcode's repeated-call retrieval, and through
// the copy commands' busy retries. A device model in process takes the request and answers the
// READ BUFFER with the input's bytes; per reply the input may have the model echo the request's
// chain code and command code, write the fixed header bytes and the sum, so that the decoding
// past the header is reached as often as the header check. Whatever the device answers, a call
// must answer one of the transport's codes, write nothing past the caller's reply block or
// external buffer (guard bytes after each), report no more bytes than its area holds, and end.
//
// Input: entry and flags, code family, command code (16), start entry (16), entry count (16),
// external buffer size (16), parameter block (16-bit length + bytes), reply count, then per reply:
// outcome of the write, outcome of the read, fix-ups, status byte, format, bytes (16-bit length +
// bytes). The last reply answers every further exchange.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "plat/plat_uscsi.h"
#include "zub/zub.h"
#include "zub/zub_endian.h"
#include "zub/zub_engine.h"
#include "zub/zub_f4.h"
#include "zub/zub_f6.h"
#include "zub/zub_rc.h"

namespace {

using bytes = std::vector<uint8_t>;

const char *const kPath = "/dev/rdsk/c4t0d0s2";

struct Reply {
    uint8_t write_outcome = 0, read_outcome = 0, fix = 0, status = 0, format = 0;
    bytes data;
};

struct Script {
    std::vector<Reply> replies;
    size_t exchanges = 0; // READ BUFFER commands answered
    uint16_t chain = 0;   // of the last request
    uint16_t id = 0;
    size_t calls = 0;
};
Script *g_script = nullptr;

// Far above what the nested retries can make: the copy commands' busy retries (up to 32 attempts)
// around the transport's busy and conflict retries (180 cycles of two commands) around the
// retrieval's batches.
constexpr size_t kCallCap = 400000;

const Reply &current(const Script &s) { return s.replies[std::min(s.exchanges, s.replies.size() - 1)]; }

// What a command's outcome byte makes of it: delivered with good status, a reservation conflict, a
// check condition, or a transport failure.
int outcome(plat_uscsi_cmd *cmd, uint8_t o)
{
    switch (o % 8) {
    case 1:
        cmd->status = PLAT_STATUS_RESERVATION_CONFLICT;
        return 0;
    case 2:
        cmd->status = PLAT_STATUS_CHECK_CONDITION;
        return 0;
    case 3:
        cmd->err = 5; // EIO
        return -1;
    case 4:
        cmd->status = PLAT_STATUS_BUSY;
        return 0;
    default:
        cmd->status = PLAT_STATUS_GOOD;
        return 0;
    }
}

int device(void *, plat_uscsi_cmd *cmd)
{
    Script *s = g_script;
    cmd->resid = cmd->buflen;
    if (s == nullptr || s->replies.empty()) {
        cmd->status = PLAT_STATUS_GOOD;
        return 0;
    }
    FUZZ_CHECK(++s->calls < kCallCap);
    const Reply &a = current(*s);
    const auto *buf = static_cast<unsigned char *>(cmd->bufaddr);
    if (cmd->cdb[0] == 0x3B) {
        if (buf != nullptr && cmd->buflen >= 14) {
            s->chain = get_be16(buf + 4);
            s->id = get_be16(buf + 12);
        }
        const int rc = outcome(cmd, a.write_outcome);
        if (rc == 0 && cmd->status == PLAT_STATUS_GOOD)
            cmd->resid = 0;
        return rc;
    }
    if (cmd->cdb[0] != 0x3C || cmd->bufaddr == nullptr) {
        cmd->status = PLAT_STATUS_GOOD;
        return 0;
    }
    ++s->exchanges;
    const int rc = outcome(cmd, a.read_outcome);
    if (rc != 0 || cmd->status != PLAT_STATUS_GOOD)
        return rc;
    auto *out = static_cast<unsigned char *>(cmd->bufaddr);
    size_t n = std::min(cmd->buflen, a.data.size());
    bytes reply(a.data.begin(), a.data.begin() + static_cast<std::ptrdiff_t>(n));
    if (a.fix != 0 && reply.size() < ZUB_F4_REPLY_DATA_OFF && cmd->buflen >= ZUB_F4_REPLY_DATA_OFF)
        reply.resize(ZUB_F4_REPLY_DATA_OFF, 0);
    if (a.fix & 1) {
        reply[3] = 0x04;
        reply[8] = 0x17;
        reply[9] = a.status;
        reply[12] = a.format;
    }
    if (a.fix & 2)
        put_be16(&reply[4], s->chain);
    if (a.fix & 4)
        put_be16(&reply[10], s->id);
    if (a.fix & 8) {
        // the transport length and the stated length of the data that follows the header
        const size_t data_len = reply.size() - ZUB_F4_REPLY_DATA_OFF;
        put_be16(&reply[6], static_cast<uint16_t>(data_len + 12));
        put_be16(&reply[14], static_cast<uint16_t>(data_len));
    }
    if ((a.fix & 16) && reply.size() > ZUB_F4_REPLY_DATA_OFF + 4) {
        // the sum over the data, 3 bytes past its end, as its last byte
        const size_t data_len = reply.size() - ZUB_F4_REPLY_DATA_OFF - 4;
        unsigned char sum = 0;
        for (size_t i = 0; i < data_len; ++i)
            sum = static_cast<unsigned char>(sum + reply[ZUB_F4_REPLY_DATA_OFF + i]);
        reply.back() = sum;
        put_be16(&reply[6], static_cast<uint16_t>(data_len + 12));
        put_be16(&reply[14], static_cast<uint16_t>(data_len));
    }
    n = std::min(cmd->buflen, reply.size());
    if (n > 0)
        std::memcpy(out, reply.data(), n);
    cmd->resid = cmd->buflen - n;
    return 0;
}

int g_handle = -1;

bool allowed(int rc)
{
    static const int kOwn[] = {0,
                               ZUB_F4_NO_CHAIN_CODE,
                               ZUB_F4_WRITE_FAILED,
                               ZUB_F4_READ_FAILED,
                               ZUB_F4_HEADER_MISMATCH,
                               ZUB_F4_EXTRA_NOT_ALIGNED,
                               ZUB_F4_LOCAL_EXTRA_BAD,
                               ZUB_F4_TOO_LONG_FOR_OS,
                               ZUB_F4_RESERVED_TIMEOUT,
                               ZUB_F4_NODE_GONE,
                               ZUB_SYSCALL_MORE_DATA,
                               ZUB_SYSCALL_NO_MEMORY,
                               ZUB_SYSCALL_MISSING_BLOCK,
                               ZUB_SYSCALL_CRC_ERROR,
                               ZUB_SYSCALL_REPLY_MISMATCH,
                               ZUB_SYSCALL_ARRAY_STATUS,
                               ZUB_CALLOC_FAILURE,
                               ZUB_NULL_PARMS};
    for (int c : kOwn)
        if (rc == c)
            return true;
    return false;
}

enum Entry { kTransport, kComplex, kFerlinSession, kFerlinQuery };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_vclock_install(0); // the busy and conflict pauses cost no time
    fuzz::start_zub();
    FUZZ_CHECK(plat_attach_device(kPath, &device, nullptr) == 0);
    g_handle = plat_node_open(kPath, 2);
    FUZZ_CHECK(g_handle >= 0);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const Entry entry = static_cast<Entry>(mode & 3);
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", kPath);
    dev->isOpen = 1;
    dev->fid = g_handle;
    dev->block_size = 512;
    dev->ucode_level = 0x5200 | (in.u8() % (ZUB_F4_LAST_FAMILY + 1));
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    p->syscall_id = in.u16();
    p->start_entry = in.u16();
    p->entry_count = in.u16();
    p->format4 = 1;
    p->disable_host_dev_lock_f = 1;
    p->use_local_memory_f = (mode & 0x10) ? 1 : 0;
    p->disable_checksum_validation_f = (mode & 0x20) ? 1 : 0;
    p->system_busy_max_retries = (mode & 0x40) ? 3 : 0;
    const uint16_t buf_size = in.u16();
    const bytes params = in.piece();
    Script script;
    const size_t nreplies = in.u8() % 8 + 1;
    for (size_t i = 0; i < nreplies; ++i) {
        Reply a;
        a.write_outcome = in.u8();
        a.read_outcome = in.u8();
        a.fix = in.u8();
        a.status = in.u8();
        a.format = in.u8();
        a.data = in.piece();
        script.replies.push_back(std::move(a));
    }

    fuzz::CallerBlocks blocks(buf_size, 0x5A, params);
    zub_syscall_results *r = blocks.r;
    const bool use_ext = (mode & 4) != 0;
    if (use_ext)
        blocks.ask_ext(p.get(), 1, (mode & 8) != 0);
    if (!params.empty()) {
        p->extra_parms_p = blocks.extra.data();
        p->extra_parms_length = static_cast<uint16_t>(params.size());
    }
    const uint32_t start_sent = p->start_entry, count_sent = p->entry_count;
    unsigned char *const buf_sent = r->ext_data_buffer;
    const uint32_t size_sent = r->ext_data_buffer_size;

    g_script = &script;
    int rc = 0;
    char path[sizeof dev->dev_name];
    std::memcpy(path, dev->dev_name, sizeof path);
    switch (entry) {
    case kTransport:
        rc = zelmOsSysCall(dev.get(), kPath, p.get(), r, 0);
        break;
    case kComplex:
        rc = ZUB_zelmComplexSysCall(dev.get(), p.get(), r, 0);
        break;
    case kFerlinSession:
        rc = issueFerlinSyscall(dev.get(), path, p.get(), r, 0);
        break;
    case kFerlinQuery:
        rc = issueFerlinPSC(dev.get(), path, p.get(), r, 0);
        break;
    }
    g_script = nullptr;

    FUZZ_CHECK(allowed(rc));
    FUZZ_CHECK(blocks.reply.intact());
    FUZZ_CHECK(blocks.ext.intact());
    FUZZ_CHECK(blocks.extra.intact());
    FUZZ_CHECK(params.empty() || std::memcmp(blocks.extra.data(), params.data(), params.size()) == 0);
    FUZZ_CHECK(r->data_length <= sizeof r->data);
    FUZZ_CHECK(r->ext_data_buffer == buf_sent);
    FUZZ_CHECK(r->ext_data_buffer_size == size_sent);
    // An external read tells the length the array sent, which may pass the buffer (only what the
    // buffer holds is copied); never more than the read asked for.
    if (use_ext)
        FUZZ_CHECK(r->ext_data_length <= std::max<uint32_t>(size_sent, SYSCALL_MAX_XFER_LEN));
    if (entry == kComplex) {
        FUZZ_CHECK(p->start_entry == start_sent);
        FUZZ_CHECK(p->entry_count == count_sent);
    }
    return 0;
}
