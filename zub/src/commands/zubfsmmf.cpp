// zubfsmmf.cpp - the extents track: format, raw read and write, the
// protected table and the track pointer (see zub_fsmmf.h).
#include "zub/zub_fsmmf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "qem/qem_mem.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubfsmmf_internal.h"

namespace {

constexpr size_t kEntry = ZUB_XTRK_ENTRY_SIZE;
constexpr size_t kTableAt = ZUB_XTRK_HEADER_SIZE; // image offset of the table
constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

ZUB_XTRK_READ_FN g_read = ::pread;
ZUB_XTRK_WRITE_FN g_write = ::pwrite;

void put16(unsigned char *p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }
uint16_t get16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool good_id(uint16_t id) { return id != 0 && ((id >> 8) & 0xF) == 5; }

struct Reply {
    zub_syscall_results *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ~Reply()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
    }
};

// The identifier vector of devnum into vec (host order).
int query_vector(T_ZUB_DEVICE *dev, uint16_t devnum, int flags, const zub_syscall_parms *caller, uint16_t vec[16])
{
    Reply reply;
    if (reply.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms p{};
    if (caller != nullptr)
        p = *caller;
    // The block builders leave extra_parms_p naming their released copy.
    p.extra_parms_p = nullptr;
    p.extra_parms_length = 0;
    p.start_entry = devnum;
    unsigned char selector[8] = {};
    selector[0] = (flags & 2) != 0 ? 2 : 0;
    const int rc = PSCfsmgccvec(dev, selector, &p, reply.r);
    if (rc != 0)
        return rc;
    std::memcpy(vec, reply.r->data, 16 * sizeof(uint16_t));
    return 0;
}

void dump(const char *title, const unsigned char *block)
{
    if (getVerbosity() == 0)
        return;
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "%s", title);
    eXPrintBuffer(ZUB_XTRK_TRACK_SIZE, block, nullptr, nullptr, nullptr, 0);
}

} // namespace

namespace zub::data {

void format_protected(unsigned char *image, uint32_t count, const uint16_t vector[16])
{
    unsigned char *prot = image + ZUB_XTRK_PROTECTED_AT;
    std::memset(prot, 0xFF, ZUB_XTRK_SLOTS * 8);
    uint32_t i = 0, e = 0;
    for (unsigned j = 0; j < ZUB_XTRK_SLOTS && i < count; ++j) {
        unsigned char *x = image + kTableAt + kEntry * i;
        const unsigned char owner = x[14];
        if (owner == 0) {
            ++i;
            continue;
        }
        if ((0x0500 | owner) != vector[j])
            continue;
        uint32_t last = i;
        while (last < count && image[kTableAt + kEntry * last + 14] == owner) {
            image[kTableAt + kEntry * last + 6] = static_cast<unsigned char>(j);
            ++last;
        }
        put16(prot + 8 * j, static_cast<uint16_t>(e));
        put16(prot + 8 * j + 2, static_cast<uint16_t>(last - 1));
        i = e = last;
    }
    for (uint32_t k = 0; k < count; ++k) {
        unsigned char *x = image + kTableAt + kEntry * k;
        x[15] = calcBuffCrc(x);
    }
}

} // namespace zub::data

extern "C" {

unsigned char calcBuffCrc(const unsigned char *entry)
{
    unsigned char c = 0;
    for (int i = 0; i < 15; ++i)
        c = static_cast<unsigned char>(c ^ entry[i]);
    return c;
}

void ZUB_fsmmfSetTrackIo(ZUB_XTRK_READ_FN rd, ZUB_XTRK_WRITE_FN wr)
{
    g_read = rd != nullptr ? rd : ::pread;
    g_write = wr != nullptr ? wr : ::pwrite;
}

int formatHeader(unsigned char *image, uint16_t devnum, const T_ZUB_XTRK_EXTENTS *list)
{
    ZUB_FRAME("formatHeader");
    if (image == nullptr || list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (list->count > ZUB_XTRK_MAX_EXTENTS)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    std::memset(image, 0, ZUB_XTRK_PROTECTED_AT);
    image[0] = 0x40;
    put16(image + 8, static_cast<uint16_t>(list->count));
    put16(image + 10, devnum);
    std::memcpy(image + 12, "XTNT", 4);
    char when[9] = {};
    Get8CharTime(when);
    std::memcpy(image + 16, when, 8);
    put16(image + 26, static_cast<uint16_t>(list->count - 1));
    put32(image + 32, 1);
    put32(image + 36, 1);
    ZUB_LEAVE(0);
}

int ZUB_fsmmfReadTrack(T_ZUB_DEVICE *dev, uint16_t devnum, unsigned char *image)
{
    ZUB_FRAME("ZUB_fsmmfReadTrack");
    (void)devnum;
    if (dev == nullptr || image == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::vector<unsigned char> block(ZUB_XTRK_TRACK_SIZE);
    const ssize_t n = g_read(dev->fid, block.data(), block.size(), 0);
    if (n != static_cast<ssize_t>(block.size())) {
        // A short read would leave half a track to parse.
        dev->open_errno = n < 0 ? errno : EIO;
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "read returned %zd, requested %d", n,
                    ZUB_XTRK_TRACK_SIZE);
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    std::memcpy(image, block.data() + ZUB_XTRK_HEADER_AT, ZUB_XTRK_IMAGE_SIZE);
    dump("Read Buffer data:", block.data());
    ZUB_LEAVE(std::memcmp(image + 12, "XTNT", 4) != 0 ? ZUB_XTRK_BAD_TAG : 0);
}

int ZUB_fsmmfWriteTrack(T_ZUB_DEVICE *dev, uint16_t devnum, const unsigned char *image)
{
    ZUB_FRAME("ZUB_fsmmfWriteTrack");
    (void)devnum;
    if (dev == nullptr || image == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::vector<unsigned char> block(ZUB_XTRK_TRACK_SIZE, 0);
    std::memcpy(block.data() + ZUB_XTRK_HEADER_AT, image, ZUB_XTRK_IMAGE_SIZE);
    dump("Write Buffer data:", block.data());
    const ssize_t n = g_write(dev->fid, block.data(), block.size(), 0);
    if (n < 0) {
        dev->open_errno = errno;
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "write failed, errno = %d", dev->open_errno);
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    if (n == static_cast<ssize_t>(block.size()))
        ZUB_LEAVE(0);
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "write returned %zd, requested %d. Retry...", n,
                ZUB_XTRK_TRACK_SIZE);
    const size_t rest = block.size() - static_cast<size_t>(n);
    const ssize_t m = g_write(dev->fid, block.data() + n, rest, static_cast<off_t>(n));
    if (m < 0) {
        dev->open_errno = errno;
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "write failed, errno = %d", dev->open_errno);
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    ZUB_LEAVE(static_cast<size_t>(m) == rest ? 0 : ZUB_GENERIC_FAILURE);
}

int ZUB_fsmmfReadExtents(T_ZUB_DEVICE *dev, uint16_t devnum, T_ZUB_XTRK_EXTENTS *list)
{
    ZUB_FRAME("ZUB_fsmmfReadExtents");
    if (list == nullptr || list->entries == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::vector<unsigned char> image(ZUB_XTRK_IMAGE_SIZE);
    const int rc = ZUB_fsmmfReadTrack(dev, devnum, image.data());
    if (rc != 0)
        ZUB_LEAVE(rc);
    std::memcpy(list->entries, image.data() + kTableAt, ZUB_XTRK_TABLE_SIZE);
    list->count = get16(image.data() + 8);
    ZUB_LEAVE(0);
}

int ZUB_fsmmfGetIdList(T_ZUB_DEVICE *dev, uint16_t devnum, int flags, zub_syscall_parms *p, T_ZUB_XTRK_IDS *out)
{
    ZUB_FRAME("ZUB_fsmmfGetIdList");
    if (out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    uint16_t vec[16];
    const int rc = query_vector(dev, devnum, flags, p, vec);
    if (rc != 0)
        ZUB_LEAVE(rc);
    out->count = 0;
    for (uint16_t id : vec)
        if (id != 0)
            out->ids[out->count++] = id;
    ZUB_LEAVE(out->count == 0 ? ZUB_XTRK_NO_IDS : 0);
}

int determineOffset(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p, int *slot)
{
    ZUB_FRAME("determineOffset");
    if (slot == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (!good_id(id))
        ZUB_LEAVE(ZUB_XTRK_BAD_ID);
    if (p != nullptr)
        p->start_entry = devnum;
    uint16_t vec[16];
    const int rc = query_vector(dev, devnum, flags, p, vec);
    if (rc != 0)
        ZUB_LEAVE(rc);
    for (int j = 0; j < ZUB_XTRK_SLOTS; ++j)
        if (vec[j] == id) {
            *slot = j;
            ZUB_LEAVE(0);
        }
    ZUB_LEAVE(ZUB_XTRK_NOT_IN_VECTOR);
}

int ZUB_fsmmfSetTrackPointer(T_ZUB_DEVICE *dev, uint16_t devnum, void *ignored, const T_ZUB_XTRK_EXTENTS *list,
                             int flags, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfSetTrackPointer");
    (void)ignored;
    if (dev == nullptr || list == nullptr || p == nullptr || (list->count > 0 && list->entries == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // More extents than the table holds would be copied past it.
    if (list->count > ZUB_XTRK_MAX_EXTENTS)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    int rc;
    {
        Reply reply;
        if (reply.r == nullptr)
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        p->start_entry = devnum;
        p->entry_count = 1;
        rc = PSCfsmgetext(dev, p, reply.r);
        if (rc != 0)
            ZUB_LEAVE(rc);
        uint32_t pointer;
        std::memcpy(&pointer, reply.r->data, 4);
        if (pointer == kNoTrack) {
            const unsigned char block[8] = {};
            p->start_entry = devnum;
            rc = ASCfsmplexp(dev, p, block, reply.r);
            p->extra_parms_p = nullptr;
            if (rc != 0) {
                zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "ERROR: ASCfsmplexp failed");
                zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "set track ptr failed");
                ZUB_LEAVE(rc);
            }
        } else if ((flags & 1) == 0) {
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        }
    }
    std::vector<unsigned char> image(ZUB_XTRK_IMAGE_SIZE, 0);
    if (list->count > 0)
        std::memcpy(image.data() + kTableAt, list->entries, size_t{list->count} * kEntry);
    formatHeader(image.data(), devnum, list);
    uint16_t vec[16];
    if (query_vector(dev, devnum, 0, nullptr, vec) != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "format of protected area failed");
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    zub::data::format_protected(image.data(), list->count, vec);
    if (ZUB_fsmmfWriteTrack(dev, devnum, image.data()) != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "write of extents track failed");
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    ZUB_LEAVE(0);
}

int ZUB_fsmmfGetSessionId(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t *id, int flags, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfGetSessionId");
    if (id == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if ((flags & (8 | 4)) == 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Extent or device xfer flag required");
        ZUB_LEAVE(ZUB_XTRK_NO_XFER);
    }
    unsigned char block[16] = {};
    block[2] = static_cast<unsigned char>(((flags & 2) != 0 ? 2 : 0) | ((flags & 8) != 0 ? 8 : 0));
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    p->start_entry = devnum;
    t_zub_fsm_create_result made{};
    const int rc = ASCfsmcreat(dev, p, block, reply.r, &made);
    p->extra_parms_p = nullptr;
    if (rc == 0)
        *id = made.session_id;
    else if (reply.r->order17_return_code == ZUB_XTRK_CREATE_REFUSED)
        ZUB_LEAVE(ZUB_XTRK_CREATE_REFUSED);
    ZUB_LEAVE(rc);
}

namespace {

// The protected-table entry of slot; false when it is free or does not
// name extents inside the table.
bool slot_entry(const unsigned char *image, int slot, uint16_t *first, uint16_t *last)
{
    const unsigned char *e = image + ZUB_XTRK_PROTECTED_AT + 8 * slot;
    *first = get16(e);
    *last = get16(e + 2);
    if (*first == 0xFFFF || *last == 0xFFFF) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Invalid start or end extent in protected table");
        return false;
    }
    return *first <= *last && *last < ZUB_XTRK_MAX_EXTENTS;
}

void extent_block(unsigned char *block, const unsigned char *image, uint16_t first, uint16_t last, int slot)
{
    put16(block + 4, first);
    put16(block + 6, last);
    std::memcpy(block + 8, image + kTableAt + kEntry * first + 12, 2);
    block[11] = static_cast<unsigned char>(slot);
}

} // namespace

int ZUB_fsmmfEstablishExtents(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfEstablishExtents");
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char block[16] = {};
    block[10] = static_cast<unsigned char>(((flags & 2) != 0 ? 2 : 0) | ((flags & 0x40) != 0 ? 4 : 0));
    int slot = -1;
    int rc = determineOffset(dev, devnum, id, flags, p, &slot);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "determine offset failed");
        ZUB_LEAVE(rc);
    }
    std::vector<unsigned char> image(ZUB_XTRK_IMAGE_SIZE);
    if (ZUB_fsmmfReadTrack(dev, devnum, image.data()) != 0)
        ZUB_LEAVE(ZUB_XTRK_NO_TRACK);
    uint16_t first = 0, last = 0;
    if (!slot_entry(image.data(), slot, &first, &last))
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    extent_block(block, image.data(), first, last, slot);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    p->start_entry = devnum;
    rc = ASCfsmesext(dev, p, block, reply.r);
    p->extra_parms_p = nullptr;
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Call to ASCfsmesext failed");
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    ZUB_LEAVE(0);
}

int ZUB_fsmmfRemoveExtents(T_ZUB_DEVICE *dev, uint16_t devnum, uint16_t id, int flags, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_fsmmfRemoveExtents");
    if (!good_id(id))
        ZUB_LEAVE(ZUB_XTRK_BAD_ID);
    if (p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char block[16] = {};
    block[10] = static_cast<unsigned char>((flags & 2) != 0 ? 2 : 0);
    int slot = -1;
    if (determineOffset(dev, devnum, id, flags, p, &slot) != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "determine offset failed");
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    }
    std::vector<unsigned char> image(ZUB_XTRK_IMAGE_SIZE);
    if (ZUB_fsmmfReadTrack(dev, devnum, image.data()) != 0)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    uint16_t first = 0, last = 0;
    if (!slot_entry(image.data(), slot, &first, &last))
        ZUB_LEAVE(ZUB_XTRK_NO_TRACK);
    if (image[kTableAt + kEntry * first + 14] != (id & 0xFF))
        ZUB_LEAVE(ZUB_XTRK_BAD_ID);
    for (uint32_t i = first; i <= last; ++i) {
        unsigned char *x = image.data() + kTableAt + kEntry * i;
        x[7] = 16;
        x[15] = calcBuffCrc(x);
    }
    if (ZUB_fsmmfWriteTrack(dev, devnum, image.data()) != 0)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    extent_block(block, image.data(), first, last, slot);
    Reply reply;
    if (reply.r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    p->start_entry = devnum;
    const int rc = ASCfsmwtext(dev, p, block, reply.r);
    p->extra_parms_p = nullptr;
    if (rc != 0)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    ZUB_LEAVE(0);
}

} // extern "C"
