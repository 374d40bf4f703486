/*
 * zubtarvk_internal.h - what the service-processor sources share: the
 * bounded big-endian cursor, the op notation of change-record layouts, the
 * record-kind table (zubtarvk_records.def) and the receive-side swap table
 * (zubtarvk_recv.def), transcribed apart so that each checks the other.
 */
#ifndef ZUBTARVK_INTERNAL_H
#define ZUBTARVK_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_tarvik.h"

namespace zub {
namespace tv {

/* Trace kinds: the debug lines of the buffer family and its errors. */
constexpr uint64_t kTvDebug = 0x01000040u;
constexpr uint64_t kTvError = 0x00c00040u;
/* Memory class of records, scratch and change-list nodes. */
constexpr int kTvMemClass = 55;

/*
 * A bounded view of bytes. Every access names an offset and a width and
 * fails (false) when it does not lie inside the view; sizes are 64-bit so
 * that no offset + width wraps.
 */
class Cursor {
public:
    Cursor(void *p, uint64_t len) noexcept : p_(static_cast<uint8_t *>(p)), len_(p ? len : 0) {}
    uint64_t size() const noexcept { return len_; }
    /* false for a view made over no record at all (null). */
    bool present() const noexcept { return p_ != nullptr; }
    bool fits(uint64_t off, uint64_t n) const noexcept { return off <= len_ && n <= len_ - off; }
    uint8_t *at(uint64_t off) const noexcept { return p_ + off; }
    bool be16(uint64_t off, uint16_t &v) const noexcept
    {
        if (!fits(off, 2))
            return false;
        v = get_be16(p_ + off);
        return true;
    }
    bool be32(uint64_t off, uint32_t &v) const noexcept
    {
        if (!fits(off, 4))
            return false;
        v = get_be32(p_ + off);
        return true;
    }
    bool host16(uint64_t off, uint16_t &v) const noexcept
    {
        if (!fits(off, 2))
            return false;
        std::memcpy(&v, p_ + off, 2);
        return true;
    }
    bool host32(uint64_t off, uint32_t &v) const noexcept
    {
        if (!fits(off, 4))
            return false;
        std::memcpy(&v, p_ + off, 4);
        return true;
    }
    /* Big-endian <-> host in place (the same reversal both ways). */
    bool swap16(uint64_t off) const noexcept
    {
        uint16_t v;
        if (!be16(off, v))
            return false;
        std::memcpy(p_ + off, &v, 2);
        return true;
    }
    bool swap32(uint64_t off) const noexcept
    {
        uint32_t v;
        if (!be32(off, v))
            return false;
        std::memcpy(p_ + off, &v, 4);
        return true;
    }
    bool put32(uint64_t off, uint32_t v) const noexcept
    {
        if (!fits(off, 4))
            return false;
        put_be32(p_ + off, v);
        return true;
    }
    /* The view from off on, at most n bytes (empty past the end). */
    Cursor sub(uint64_t off, uint64_t n) const noexcept
    {
        if (p_ == nullptr)
            return *this;
        if (off > len_)
            return Cursor(p_ + len_, 0);
        return Cursor(p_ + off, n < len_ - off ? n : len_ - off);
    }

private:
    uint8_t *p_;
    uint64_t len_;
};

/* ---- op notation of a layout ------------------------------------------
 * U16(o), U32(o): converted field; U16R(a, b), U32R(a, b): every field from
 * a up to b in steps of its width; B(a, b): bytes a-b copied unchanged;
 * Z(a, b): bytes a-b zero; PV(o, names): the port value at o, left in
 * network order when the name at 4 is in the name set; K32(o, v): the
 * constant big-endian word v.
 */
enum OpKind : uint8_t { kU16, kU32, kCopy, kZero, kPortValue, kConst };
enum PortNames : uint8_t { kNamesNone = 0, kNamesA = 1, kNamesB = 2 };
constexpr uint16_t kPortNameOff = 4;

struct Op {
    uint8_t kind;
    uint8_t names;
    uint16_t off;
    uint16_t len;
    uint32_t value;
};
constexpr Op U16(unsigned o) { return Op{kU16, 0, uint16_t(o), 2, 0}; }
constexpr Op U16R(unsigned a, unsigned b) { return Op{kU16, 0, uint16_t(a), uint16_t(b - a + 2), 0}; }
constexpr Op U32(unsigned o) { return Op{kU32, 0, uint16_t(o), 4, 0}; }
constexpr Op U32R(unsigned a, unsigned b) { return Op{kU32, 0, uint16_t(a), uint16_t(b - a + 4), 0}; }
constexpr Op B(unsigned a, unsigned b) { return Op{kCopy, 0, uint16_t(a), uint16_t(b - a + 1), 0}; }
constexpr Op Z(unsigned a, unsigned b) { return Op{kZero, 0, uint16_t(a), uint16_t(b - a + 1), 0}; }
constexpr Op PV(unsigned o, PortNames n) { return Op{kPortValue, uint8_t(n), uint16_t(o), 4, 0}; }
constexpr Op K32(unsigned o, uint32_t v) { return Op{kConst, 0, uint16_t(o), 4, v}; }

struct OpSpan {
    const Op *ops;
    uint8_t n;
};
template <size_t N>
constexpr OpSpan span(const Op (&a)[N])
{
    return OpSpan{a, uint8_t(N)};
}
constexpr OpSpan kNoOps{nullptr, 0};

/* An entry list: its count field in the header (u16 or u32), the entry
 * stride, the entry's ops. */
struct List {
    uint16_t count_off;
    uint8_t count_width; /* 0: no list */
    uint16_t stride;
    OpSpan ops;
};
constexpr List kNoList{0, 0, 0, kNoOps};
constexpr List L16(unsigned off, unsigned stride, OpSpan ops) { return List{uint16_t(off), 2, uint16_t(stride), ops}; }
constexpr List L32(unsigned off, unsigned stride, OpSpan ops) { return List{uint16_t(off), 4, uint16_t(stride), ops}; }

/* The largest record without lists: builders fill these on the stack. */
constexpr unsigned kMaxFixedRecord = 512;

/* Row flags. */
enum : uint8_t {
    kNoReceive = 0x01, /* no receive-side conversion exists for the code */
};

/* One record kind: a type code in a record set, its fixed part (the whole
 * record when it has no list), the fixed part's ops and up to two lists
 * that follow it, the first list's entries before the second's. */
struct RecordKind {
    uint16_t type;
    uint8_t set;
    uint16_t fixed;
    OpSpan head;
    List l1;
    List l2;
    uint8_t flags;
};

/* The record-kind table (builders and sizes) and the receive table. */
struct KindTable {
    const RecordKind *rows;
    size_t n;
};
KindTable record_kinds() noexcept;
KindTable receive_kinds() noexcept;

/* The row of a code in a set (the disk-service set overrides 1 to 3
 * first), null for an unknown code. */
const RecordKind *find_kind(uint16_t type, int set) noexcept;
/* The receive row of a code, null when the code has no conversion. */
const RecordKind *find_receive(uint16_t type) noexcept;

/* Size of a record of kind k (fixed part plus the lists) from the count
 * fields of rec, read big-endian when be; the fixed part when rec has no
 * bytes. false when rec is given but too short for its count fields. */
bool kind_size(const RecordKind &k, const Cursor &rec, bool be, uint64_t &size) noexcept;
/* Size of type in set: 0 for an unknown code; false as for kind_size. */
bool record_size(uint16_t type, int set, const Cursor &rec, bool be, uint64_t &size) noexcept;

/* The port-value rule: true when the name field (NUL-terminated text in
 * field_len bytes) equals one of the names of the set, terminator
 * included. An unterminated field matches nothing. */
bool network_order_name(const uint8_t *field, size_t field_len, uint8_t names) noexcept;

/* Writes the big-endian form of the host-order bytes at host into out
 * by the ops (both at least as long as the ops reach). */
void put_ops(OpSpan ops, const uint8_t *host, uint8_t *out) noexcept;

/* Receive conversion of one record inside rec; false when a field or
 * entry would pass rec (the fields before stay converted). -1 for a code
 * without a conversion. */
int endianize(uint16_t type, const Cursor &rec) noexcept;

/* The generic builder: entry frame under row.name, the record filled
 * from the caller's header and lists, appended in the row's set. */
struct BuilderRow;
int build(const BuilderRow &row, const void *header, const void *list1, const void *list2, unsigned int buff_len,
          void *buff, void *context) noexcept;

/* Builder rows, for the sweep of the tests. */
enum Shape : uint8_t { kFixed, kOneList, kTwoLists, kNoRecord };
enum : uint8_t {
    kNoFailTrace = 0x01,      /* the append failure goes untraced */
    kDiskReplaceTrace = 0x02, /* traces the disk address first */
};
struct BuilderRow {
    const char *name;
    uint16_t type;
    uint8_t set;
    uint8_t shape;
    uint8_t flags;
    OpSpan head_override; /* n == 0: the kind's own head */
    void (*fn)(void);     /* the public builder (cast to its shape) */
};
struct BuilderTable {
    const BuilderRow *rows;
    size_t n;
};
BuilderTable builders() noexcept;

/* The result converter with the buffer's capacity, which format 9 may
 * write up to. */
int convert_result(uint8_t *buf, uint32_t len, uint64_t capacity, uint32_t format, uint32_t srvr_ver) noexcept;

} // namespace tv
} // namespace zub

#endif
