// zubzelinfo.cpp - global memory of the high-end array by address, as
// older tools asked for it: the address maps to the mailbox whose window
// holds it, and the mailbox read and write commands move the bytes.
#include <atomic>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_elock.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint32_t kWorkBlock = 32776;
constexpr uint32_t kLastBelowMailboxes = 0xFFFFF;
constexpr uint32_t kBadAddress = 0xFFFFFFFFu;
constexpr size_t kMboxRecord = 16;
constexpr uint32_t kMaxWrite = 0xFFFF; // a transfer's count is 16 bits

enum : int {
    kNoLookupMemory = -9,
    kListFailed = -50,
    kAllocFailed = -43,
    kLocalRefused = -42,
    kBelowMailboxes = -41,
    kReadFailed = -44,
    kWriteFailed = -48,
    kBadOp = -49,
    kWriteAddress = -51,
    kWriteLength = -52,
    kAddressAllOne = -53,
    kNoMailbox = -54,
    kNoStart = -55,
};

std::atomic<bool> g_warned{false};

struct Block {
    explicit Block(size_t n) : p(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    ~Block()
    {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    void *p;
};

void raise_trace(int trace)
{
    if (trace == 0)
        return;
    if (T_ZUB_SESSION *s = zub::session())
        zub_trace_mask_raise(s, ZUB_DBG_SYS);
}

bool tracing()
{
    T_ZUB_SESSION *s = zub::session();
    return s != nullptr && zub_trace_mask_get(s) != 0;
}

// Calls fn(id, start) for every mailbox record received, in list order,
// until it answers false. 0, or the lookup's failure code.
template <class Fn>
int each_mailbox(T_ZUB_DEVICE *device, const char *name, Fn &&fn)
{
    Block reply(sizeof(zub_syscall_results));
    if (reply.p == nullptr)
        return kNoLookupMemory;
    auto *r = static_cast<zub_syscall_results *>(reply.p);
    zub_syscall_parms p{};
    const int rc = PSCsysmailbx(device, const_cast<char *>(name), &p, r, 0);
    if (rc != 0 && rc != -8) {
        tracef(kError, __FILE__, __LINE__, "mailbox list query failed with result: %d", rc);
        return kListFailed;
    }
    const size_t held = zub::reply_data_held(r);
    for (size_t i = 0; i < r->number_of_records && (i + 1) * kMboxRecord <= held; ++i) {
        const unsigned char *rec = r->data + i * kMboxRecord;
        uint32_t start;
        std::memcpy(&start, rec + 4, 4); // converted by the query
        if (!fn(rec[0], start))
            break;
    }
    return 0;
}

int address_to_id(T_ZUB_DEVICE *device, const char *name, uint32_t address)
{
    int id = -1;
    const int rc = each_mailbox(device, name, [&](unsigned char box, uint32_t start) {
        if (start <= address)
            id = box;
        return true;
    });
    return rc != 0 ? rc : id;
}

int id_to_address(T_ZUB_DEVICE *device, const char *name, int mbox_id)
{
    bool found = false;
    uint32_t at = 0;
    const int rc = each_mailbox(device, name, [&](unsigned char box, uint32_t start) {
        if (box != mbox_id)
            return true;
        found = true;
        at = start;
        return false;
    });
    if (rc != 0)
        return rc;
    return found ? static_cast<int>(at) : kListFailed;
}

bool lookup_failed(int rc) { return rc == kListFailed || rc == kNoLookupMemory; }

int align(T_ZUB_ZELINFO_REQ *req, uint64_t ctx)
{
    if (req->address == kBadAddress) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "ZUB ERROR: Detected zelinfo request with bad address of 0xFFFFFFFF");
        return kAddressAllOne;
    }
    int skip = 0;
    bool address_fixed = false, length_fixed = false;
    if (req->mem_kind == ZELINFO_GLOBAL_MEM) {
        if (req->address % 8 != 0) {
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB WARNING: Detected zelinfo global access to bad address: 0x%x\n", req->address);
            skip = static_cast<int>(req->address % 8);
            req->address -= static_cast<uint32_t>(skip);
            req->length += 8;
            address_fixed = true;
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo global access to address: 0x%x\n", req->address);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo global access to length:  0x%x\n", req->length);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "ZUB MSG: skip_xfer_bytes = %x bytes\n.", skip);
        }
        if (req->length % 8 != 0) {
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB WARNING: Detected zelinfo global access with bad length: 0x%x\n", req->length);
            req->length = (req->length & ~7u) + 8;
            length_fixed = true;
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo global access with bad length to length: 0x%x\n", req->length);
        }
    } else if (req->mem_kind == ZELINFO_LOCAL_MEM) {
        if (req->address % 2 != 0) {
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB WARNING: Detected zelinfo local memory access to odd address: 0x%x\n", req->address);
            req->address -= 1;
            req->length += 1;
            skip = 1;
            address_fixed = true;
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo local access to address: 0x%x\n", req->address);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo local access to length:  0x%x\n", req->length);
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "ZUB MSG: skip_xfer_bytes = %x bytes\n.", skip);
        }
        if (req->length % 2 != 0) {
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB WARNING: Detected zelinfo local memory access with odd length: 0x%x\n", req->length);
            req->length += 1;
            length_fixed = true;
            dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                       "ZUB MSG: Adjusted zelinfo local memory access to length:0x%0x\n", req->length);
        }
    }
    if (req->op == 'W' && length_fixed) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "ZUB ERROR: zelinfo write request with invalid length: 0x%x\n",
                   req->length);
        return kWriteLength;
    }
    if (req->op == 'W' && address_fixed) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "ZUB ERROR: zelinfo write request with invalid address: 0x%x\n", req->address);
        return kWriteAddress;
    }
    return skip;
}

int read_range(T_ZUB_DEVICE *device, const char *name, T_ZUB_ZELINFO_REQ *req, uint32_t asked, int skip, int trace,
               uint64_t ctx)
{
    // The read lands in one buffer: an aligned span past it is refused
    // before any command rather than overrunning it.
    if (req->length > ZELINFO_READ_BUFFER || req->length < static_cast<uint32_t>(skip) || asked > req->length - static_cast<uint32_t>(skip)) {
        tracef(kError, __FILE__, __LINE__, "zelinfo read of 0x%x bytes exceeds the read buffer of 0x%x bytes",
               req->length, ZELINFO_READ_BUFFER);
        return kReadFailed;
    }
    const int id = address_to_id(device, name, req->address);
    if (id < 0) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "zelinfo read of address %x is invalid (can not find mailbox) \n", req->address);
        return kNoMailbox;
    }
    const int start = id_to_address(device, name, id);
    if (lookup_failed(start)) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "zelinfo read of address %x failed in ZUBMboxIDToMboxAddresi with id %x ", req->address,
                   static_cast<unsigned>(id));
        return kNoStart;
    }
    Block buf(ZELINFO_READ_BUFFER);
    if (buf.p == nullptr) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "zelinfo PSCmboxread read calloc failed");
        return kAllocFailed;
    }
    T_ZUB_MBOX_REQ m{};
    m.mbox_id = static_cast<uint8_t>(id);
    m.address = req->address - static_cast<uint32_t>(start);
    m.byte_count = static_cast<uint16_t>(req->length);
    m.data = static_cast<unsigned char *>(buf.p);
    zub_syscall_parms p{};
    const int rc = PSCmboxread(device, const_cast<char *>(name), &p, &m, trace);
    if (rc < 0) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "zelinfo PSCmboxread failed with result: %d\n", rc);
        return kReadFailed;
    }
    std::memcpy(req->data, static_cast<unsigned char *>(buf.p) + skip, asked);
    return rc;
}

int write_range(T_ZUB_DEVICE *device, const char *name, T_ZUB_ZELINFO_REQ *req, int trace, uint64_t ctx)
{
    // The transfer record counts 16 bits: a longer write would be cut.
    if (req->length > kMaxWrite) {
        tracef(kError, __FILE__, __LINE__, "zelinfo write of 0x%x bytes exceeds one transfer", req->length);
        return kWriteFailed;
    }
    const int id = address_to_id(device, name, req->address);
    if (id < 0)
        return id;
    const int start = id_to_address(device, name, id);
    if (lookup_failed(start))
        return start;
    T_ZUB_MBOX_REQ m{};
    m.mbox_id = static_cast<uint8_t>(id);
    m.address = req->address - static_cast<uint32_t>(start);
    m.byte_count = static_cast<uint16_t>(req->length);
    m.data = req->data;
    unsigned char status[ZUB_SA_STATUS_LEN] = {};
    zub_syscall_parms p{};
    const int rc = ASCmboxwrte(device, name, &p, &m, status, trace);
    if (rc < 0) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "zelinfo ASCmboxwrte failed with result: %d\n", rc);
        return kWriteFailed;
    }
    return rc;
}

int zelinfo_body(T_ZUB_DEVICE *device, const char *name, T_ZUB_ZELINFO_REQ *req, int trace)
{
    const uint64_t ctx = device->broker_context;
    Block work(kWorkBlock);
    if (work.p == nullptr)
        return kAllocFailed;
    if (req->mem_kind == ZELINFO_LOCAL_MEM) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "zelinfo reads/write of local mem are no longer supported. Use syscalls.\n");
        return kLocalRefused;
    }
    if (req->mem_kind == ZELINFO_GLOBAL_MEM && req->address <= kLastBelowMailboxes) {
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "zelinfo global request with address not in mailbox range is not supported. Use syscalls. \n");
        return kBelowMailboxes;
    }
    if (tracing() && !g_warned.exchange(true))
        dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout,
                   "ZUB WARNING: use system calls instead of zelinfo to read/write zelm memory.\n");
    const uint32_t asked = req->length;
    const int skip = align(req, ctx);
    if (skip < 0)
        return skip;
    if (req->op == 'R')
        return read_range(device, name, req, asked, skip, trace, ctx);
    if (req->op == 'W')
        return write_range(device, name, req, trace, ctx);
    dbg_printf(__FILE__, __LINE__, ctx, nullptr, stdout, "invalid zelinfo req_op of 0x%x\n", req->op);
    return kBadOp;
}

} // namespace

extern "C" {

int zelinfo(T_ZUB_DEVICE *device, const char *name, T_ZUB_ZELINFO_REQ *req, int trace)
{
    ZUB_FRAME("zelinfo");
    if (device == nullptr || req == nullptr || ((req->op == 'R' || req->op == 'W') && req->data == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    raise_trace(trace);
    ZUB_LEAVE(zelinfo_body(device, name, req, trace));
}

int ZUBGlobalAddressToMboxID(T_ZUB_DEVICE *device, const char *name, uint32_t address)
{
    ZUB_FRAME("ZUBGlobalAddressToMboxID");
    ZUB_LEAVE(address_to_id(device, name, address));
}

int ZUBMboxIDToMboxAddress(T_ZUB_DEVICE *device, const char *name, int mbox_id)
{
    ZUB_FRAME("ZUBMboxIDToMboxAddress");
    ZUB_LEAVE(id_to_address(device, name, mbox_id));
}

int eXValidateAndFixZelmAddresses(T_ZUB_ZELINFO_REQ *req, int trace, uint64_t ctx)
{
    ZUB_FRAME("eXValidateAndFixZelmAddresses");
    if (req == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    raise_trace(trace);
    ZUB_LEAVE(align(req, ctx));
}

int ValidateAndFixZelmAddresses(T_ZUB_ZELINFO_REQ *req, int trace)
{
    return eXValidateAndFixZelmAddresses(req, trace, 0);
}

} // extern "C"
