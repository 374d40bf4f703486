// zubasdbf.cpp - differential-bitmap session commands (see zub_sdbf.h).
#include "zub/zub_sdbf.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_engine.h"
#include "zub/zub_rc.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"

namespace {

constexpr int kNoParmCopy = -9;
constexpr uint16_t kOpen = 0x010D, kGet = 0x010E, kSet = 0x8102, kReset = 0x8101, kCancel = 0x8104;
constexpr uint32_t kHeader = 40;

uint16_t be16_at(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put_be16_at(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
// A host-order 16-bit field at `at` of a byte copy turned big-endian in place.
void swap_at(unsigned char *b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    put_be16_at(b + at, v);
}

void raise_trace(int verbose)
{
    if (verbose != 0 && zub::session() != nullptr)
        zub_trace_mask_raise(zub::session(), ZUB_DBG_SYS);
}

struct Reply {
    zub_syscall_results *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ~Reply()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
    }
};

// The parameters: a zeroed copy of `size` bytes of which `have` come from
// the caller's record; extra_parms_p points at byte 4 of it.
struct Parms {
    unsigned char *b = nullptr;
    Parms(const void *in, size_t size, size_t have)
    {
        b = static_cast<unsigned char *>(qemMallocF(size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (b != nullptr)
            std::memcpy(b, in, std::min(size, have));
    }
    ~Parms()
    {
        if (b != nullptr)
            qemFreeF(b, __FILE__, __LINE__);
    }
};

int send(const char *name, T_ZUB_DEVICE *dev, void *devname, zub_syscall_parms *p, zub_syscall_results *r,
         int verbose)
{
    const int rc = zelmSysCall(dev, devname, p, r, verbose);
    if (rc < 0 && getVerbosity() != 0)
        dbg_printf(__FILE__, __LINE__, dev != nullptr ? dev->broker_context : 0, nullptr, nullptr,
                   "%s call to zelmSysCall failed with rc = %d\n", name, rc);
    return rc;
}

int set_reset(const char *name, uint16_t code, T_ZUB_DEVICE *dev, void *devname, zub_syscall_parms *p,
              T_ZUB_SDBF_BITMAP *in, unsigned char *status, int verbose)
{
    if (p == nullptr || in == nullptr || status == nullptr)
        return ZUB_NULL_PARMS;
    *status = 0xFF;
    uint32_t n = 0;
    if ((in->flags & ZUB_SDBF_WHOLE_SESSION) == 0) {
        // A reversed range, or one whose rounded count runs past the
        // record's words, would send bytes beyond the caller's record.
        if (in->last_word < in->first_word)
            return ZUB_BAD_PARMS;
        n = uint32_t{in->last_word} - in->first_word + 1;
        if ((2 * n) % 8 != 0)
            n += (8 - (2 * n) % 8) / 2;
        if (n > ZUB_SDBF_MAX_WORDS)
            return ZUB_BAD_PARMS;
    }
    Reply reply;
    if (reply.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    if (n > 0) {
        in->flags |= ZUB_SDBF_WORDS_SENT;
        in->value_12 = 0;
    }
    Parms copy(in, sizeof *in, sizeof *in);
    if (copy.b == nullptr)
        return kNoParmCopy;
    swap_at(copy.b, 4);
    swap_at(copy.b, 8);
    swap_at(copy.b, 10);
    for (uint32_t i = 0; i < n; ++i)
        swap_at(copy.b, 44 + 2 * i);
    p->syscall_id = code;
    p->start_entry = in->session;
    p->syscall_specific = 0;
    p->extra_parms_length = 2 * n + kHeader;
    p->extra_parms_p = copy.b + 4;
    const int rc = send(name, dev, devname, p, reply.r, verbose);
    *status = reply.r->order17_return_code;
    p->extra_parms_p = nullptr;
    return rc;
}

} // namespace

extern "C" {

int zelmOpenSdbfSession(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_OPEN_REQ *in,
                        T_ZUB_SDBF_OPEN_RESULT *out, int verbose)
{
    raise_trace(verbose);
    ZUB_FRAME("zelmOpenSdbfSession");
    if (p == nullptr || in == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    p->syscall_id = kOpen;
    p->start_entry = in->start;
    p->syscall_specific = in->specific;
    p->extra_parms_length = 0;
    p->extra_parms_p = nullptr;
    const int rc = send("zelmOpenSdbfSession", dev, name, p, reply.r, verbose);
    const unsigned char *d = reply.r->data;
    out->session = be16_at(d);
    out->b2 = d[2];
    out->b3 = d[3];
    out->value_4 = be16_at(d + 4);
    out->status = reply.r->order17_return_code;
    out->format = static_cast<unsigned char>(reply.r->format);
    ZUB_LEAVE(rc);
}

int zelmGetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_GET_REQ *in,
                      T_ZUB_SDBF_BITMAP_DATA *out, int verbose)
{
    raise_trace(verbose);
    ZUB_FRAME("zelmGetSdbfBitmap");
    if (p == nullptr || in == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::memset(out, 0xFF, sizeof *out);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    Parms copy(in, sizeof *in, sizeof *in);
    if (copy.b == nullptr)
        ZUB_LEAVE(kNoParmCopy);
    swap_at(copy.b, 4);
    swap_at(copy.b, 8);
    swap_at(copy.b, 10);
    p->syscall_id = kGet;
    p->start_entry = in->session;
    p->syscall_specific = 0;
    p->extra_parms_length = 8;
    p->extra_parms_p = copy.b + 4;
    const int rc = send("zelmGetSdbfBitmap", dev, name, p, reply.r, verbose);
    p->extra_parms_p = nullptr;
    const unsigned char *d = reply.r->data;
    out->session = be16_at(d);
    out->b2 = d[2];
    out->b3 = d[3];
    for (int i = 0; i < 5; ++i)
        out->values[i] = be16_at(d + 4 + 2 * i);
    std::memcpy(out->rec_14, d + 14, sizeof out->rec_14);
    const int w = (static_cast<int>(reply.r->data_length) - static_cast<int>(kHeader)) / 2;
    const int words = std::min(w, ZUB_SDBF_MAX_WORDS);
    for (int i = 0; i < words; ++i)
        out->words[i] = be16_at(d + kHeader + 2 * i);
    out->status = reply.r->order17_return_code;
    out->format = static_cast<unsigned char>(reply.r->format);
    ZUB_LEAVE(rc);
}

int zelmSetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, T_ZUB_SDBF_BITMAP *in,
                      unsigned char *status, int verbose)
{
    raise_trace(verbose);
    ZUB_FRAME("zelmSetSdbfBitmap");
    ZUB_LEAVE(set_reset("zelmSetSdbfBitmap", kSet, dev, name, p, in, status, verbose));
}

int zelmResetSdbfBitmap(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, T_ZUB_SDBF_BITMAP *in,
                        unsigned char *status, int verbose)
{
    raise_trace(verbose);
    ZUB_FRAME("zelmResetSdbfBitmap");
    ZUB_LEAVE(set_reset("zelmResetSdbfBitmap", kReset, dev, name, p, in, status, verbose));
}

int zelmCancelSdbfSession(T_ZUB_DEVICE *dev, void *name, zub_syscall_parms *p, const T_ZUB_SDBF_CANCEL_REQ *in,
                          unsigned char *status, int verbose)
{
    raise_trace(verbose);
    ZUB_FRAME("zelmCancelSdbfSession");
    if (p == nullptr || in == nullptr || status == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    // The 8 parameter bytes run two past the 10-byte request: they come
    // from a zeroed 12-byte copy, not from beyond the caller's record.
    Parms copy(in, 12, sizeof *in);
    if (copy.b == nullptr)
        ZUB_LEAVE(kNoParmCopy);
    swap_at(copy.b, 4);
    p->syscall_id = kCancel;
    p->start_entry = in->session;
    p->syscall_specific = in->specific;
    p->extra_parms_length = 8;
    p->extra_parms_p = copy.b + 4;
    const int rc = send("zelmCancelSdbfSession", dev, name, p, reply.r, verbose);
    p->extra_parms_p = nullptr;
    *status = reply.r->order17_return_code;
    ZUB_LEAVE(rc);
}

} // extern "C"
