/*
 * dmnzubxml.cpp - record to XML and back, driven by the message table.
 *
 * Writing walks a member table and emits one element per member in table
 * order, values only when they are not zero. Reading runs the runtime's XML
 * parser with one callback and a stack of record contexts; everything it
 * allocates comes from the result's memory stack.
 *
 * The reader trusts nothing in the text: an index outside its array, an
 * array element whose array was never announced, a text longer than its
 * member, an announced size beyond the memory limit and a count member that
 * ends up larger than its array are all refused with -580, so a reply can
 * never make the record point or reach past what was allocated for it.
 * A document also has one budget of memory and of elements in all, and an
 * array's wrapper may come once per record: a short text can never make the
 * reader allocate more than that budget, however often it repeats itself.
 *
 * What an array's wrapper announces is allocated at once, so it is held to
 * what the document can carry. Every record of an array is written as an
 * element of its own, so the records a document announces may not outnumber
 * its start tags (each tag that is not such a record, and each announced
 * record, takes one of them). Numbers, texts and text pointers that are zero,
 * empty or null are left out by the writer, so their arrays cannot be held to
 * the text: they share one allowance per document, a few megabytes or eight
 * bytes per character of the text where that is more.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dmnzub_client_internal.h"
#include "dmnzub_xml_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_parse.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"

namespace {

constexpr int kXmlClass = QEM_MEMCLASS_XML;
constexpr uint64_t kB64Piece = 250;                      /* bytes per base64 piece */
constexpr uint64_t kB64PieceText = (kB64Piece + 2) / 3 * 4; /* 336 characters */
/* Bytes the value arrays of one document may hold: kValueBytesBase, or kValueBytesPerChar for each
 * character of its text where that is more (a value element takes more characters than its value
 * has bytes). */
constexpr uint64_t kValueBytesBase = 4u << 20;
constexpr uint64_t kValueBytesPerChar = 8;

/* dt_map: the scalar types, searched in this order. */
struct DtMap {
    uint32_t bit;
    const char *format;
    unsigned width;   /* 0: the member's size */
};
constexpr DtMap dt_map[] = {
    {XML_TYPE_INT, "%d", 4},      {XML_TYPE_UINT, "%x", 4},    {XML_TYPE_SHORT, "%hd", 2},
    {XML_TYPE_USHORT, "%hx", 2},  {XML_TYPE_LONG, "%ld", 8},   {XML_TYPE_ULONG, "%lx", 8},
    {XML_TYPE_FLOAT, "%f", 4},    {XML_TYPE_STRING, "%#s", 0}, {XML_TYPE_CHAR, "%hd", 1},
    {XML_TYPE_UCHAR, "%hx", 1},   {XML_TYPE_BYTES, nullptr, 0}, {XML_TYPE_INT64, "%lld", 8},
    {XML_TYPE_UINT64, "%llx", 8},
};

const DtMap *get_member(const T_XML_ELEMENT *e)
{
    for (const DtMap &d : dt_map)
        if (e->type & d.bit)
            return &d;
    return nullptr;
}

/* Reached through its pointer: counted arrays, chains, and pointers that are not arrays. */
bool double_indirection(uint32_t flags)
{
    return (flags & (XML_MOD_COUNTED | XML_MOD_CHAIN)) ||
           ((flags & XML_MOD_POINTER) && !(flags & XML_MOD_ARRAY));
}

void *load_ptr(const unsigned char *at)
{
    void *p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void store_ptr(unsigned char *at, const void *p) { std::memcpy(at, &p, sizeof p); }

uint64_t load_count(const unsigned char *at, int width)
{
    switch (width) {
    case 1: return *at;
    case 2: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    default: { uint32_t v; std::memcpy(&v, at, 4); return v; }
    }
}

void store_count(unsigned char *at, int width, uint64_t n)
{
    switch (width) {
    case 1: *at = (unsigned char)n; break;
    case 2: { uint16_t v = (uint16_t)n; std::memcpy(at, &v, 2); break; }
    default: { uint32_t v = (uint32_t)n; std::memcpy(at, &v, 4); break; }
    }
}

uint64_t count_limit(int width)
{
    return width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

/* The element count of an array member of the record at holder. */
uint64_t member_count(const T_XML_ELEMENT *e, const unsigned char *holder)
{
    if (e->type & XML_MOD_COUNTED)
        return e->count_offset < 0 ? 0 : load_count(holder + e->count_offset, e->count_width);
    return e->dimension;
}

bool array_data_present(const T_XML_ELEMENT *e, uint64_t count)
{
    return (e->type & XML_MOD_ARRAY) && count > 0;
}

/* ---- writing ----------------------------------------------------------------------------- */

/* Appends straight to the caller's string through a small buffer, so the text (which may hold
 * credentials) has no copies beyond the caller's string, whose wipe flag then covers it; the
 * buffer is cleared when done. A failed append makes the whole call fail. */
class XmlOut {
public:
    explicit XmlOut(QEM_STRING *str) : str_(str) {}
    ~XmlOut() { qemMemClear(buf_, sizeof buf_); }
    XmlOut &operator+=(char c) { put(&c, 1); return *this; }
    XmlOut &operator+=(const char *t) { put(t, std::strlen(t)); return *this; }
    XmlOut &operator+=(const std::string &t) { put(t.data(), t.size()); return *this; }
    void put(const char *p, size_t n)
    {
        while (n > 0) {
            if (used_ == sizeof buf_)
                flush();
            size_t k = n < sizeof buf_ - used_ ? n : sizeof buf_ - used_;
            std::memcpy(buf_ + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    /* false when the string could not grow */
    bool flush()
    {
        if (used_ > 0 && !failed_ && qemStrcatBytes(str_, buf_, (int)used_) != 0)
            failed_ = true;
        used_ = 0;
        return !failed_;
    }

private:
    QEM_STRING *str_;
    char buf_[1024];
    size_t used_ = 0;
    bool failed_ = false;
};

void append_escaped(XmlOut &out, const char *text, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        switch (text[i]) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '&': out += "&amp;"; break;
        default: out += text[i]; break;
        }
    }
}

void open_value(XmlOut &out, const T_XML_ELEMENT *e, bool indexed, uint64_t index)
{
    out += '<';
    out += e->name;
    if (indexed) {
        out += " n=\"";
        out += std::to_string(index);
        out += '"';
    }
    out += '>';
}

void close_tag(XmlOut &out, const char *name)
{
    out += "</";
    out += name;
    out += ">\n";
}

/* Integers are written by hand, as printf's %d and %x write them: every message carries dozens. */
void format_unsigned(unsigned long long v, unsigned base, char *buf)
{
    char tmp[24];
    size_t n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v != 0);
    while (n > 0)
        *buf++ = tmp[--n];
    *buf = '\0';
}

void format_signed(long long v, char *buf)
{
    if (v < 0) {
        *buf++ = '-';
        format_unsigned(0ULL - static_cast<unsigned long long>(v), 10, buf);
    } else {
        format_unsigned(static_cast<unsigned long long>(v), 10, buf);
    }
}

/* Formats the number at p of type bit into buf (at least 24 bytes: a 64-bit integer's sign, digits
 * and NUL); false when the value is zero. */
bool format_number(uint32_t bit, const unsigned char *p, char *buf, size_t size)
{
    switch (bit) {
    case XML_TYPE_INT: { int32_t v; std::memcpy(&v, p, 4); if (!v) return false; format_signed(v, buf); return true; }
    case XML_TYPE_UINT: { uint32_t v; std::memcpy(&v, p, 4); if (!v) return false; format_unsigned(v, 16, buf); return true; }
    case XML_TYPE_SHORT: { int16_t v; std::memcpy(&v, p, 2); if (!v) return false; format_signed(v, buf); return true; }
    case XML_TYPE_USHORT: { uint16_t v; std::memcpy(&v, p, 2); if (!v) return false; format_unsigned(v, 16, buf); return true; }
    case XML_TYPE_LONG: { int64_t v; std::memcpy(&v, p, 8); if (!v) return false; format_signed(v, buf); return true; }
    case XML_TYPE_ULONG: { uint64_t v; std::memcpy(&v, p, 8); if (!v) return false; format_unsigned(v, 16, buf); return true; }
    case XML_TYPE_FLOAT: { float v; std::memcpy(&v, p, 4); if (v == 0.0f) return false; std::snprintf(buf, size, "%f", (double)v); return true; }
    case XML_TYPE_CHAR: { short v = (short)(signed char)*p; if (!v) return false; format_signed(v, buf); return true; }
    case XML_TYPE_UCHAR: { unsigned short v = *p; if (!v) return false; format_unsigned(v, 16, buf); return true; }
    case XML_TYPE_INT64: { int64_t v; std::memcpy(&v, p, 8); if (!v) return false; format_signed(v, buf); return true; }
    case XML_TYPE_UINT64: { uint64_t v; std::memcpy(&v, p, 8); if (!v) return false; format_unsigned(v, 16, buf); return true; }
    default: return false;
    }
}

/* One value element; index i of an array. Answers 0 or a code. */
int output_value(XmlOut &out, const T_XML_ELEMENT *e, const DtMap *dt, const unsigned char *addr,
                 bool array, uint64_t i)
{
    if (dt->bit == XML_TYPE_STRING) {
        const char *text;
        size_t limit;
        if (e->type & XML_MOD_POINTER) {
            /* a text pointer, or entry i of an array of text pointers */
            text = static_cast<const char *>(array ? load_ptr(addr + i * sizeof(void *)) : addr);
            if (!text)
                return 0;
            limit = std::strlen(text);
        } else {
            text = reinterpret_cast<const char *>(addr + i * e->stride);
            limit = strnlen(text, e->size);
        }
        if (limit == 0)
            return 0;
        open_value(out, e, array, i);
        append_escaped(out, text, limit);
        close_tag(out, e->name);
        return 0;
    }
    if (dt->bit == XML_TYPE_BYTES) {
        bool any = false;
        for (uint64_t k = 0; k < e->size && !any; k++)
            any = addr[k] != 0;
        if (!any)
            return 0;
        open_value(out, e, false, 0);
        char piece[kB64PieceText + 1];
        for (uint64_t pos = 0; pos < e->size; pos += kB64Piece) {
            uint64_t n = e->size - pos < kB64Piece ? e->size - pos : kB64Piece;
            if (qemUtilBytesToB64(piece, sizeof piece, addr + pos, (uint32_t)n) != 0)
                return ZUB_INTERNAL_ERROR;
            out += piece;
        }
        close_tag(out, e->name);
        return 0;
    }
    char buf[64];
    if (!format_number(dt->bit, addr + i * e->stride, buf, sizeof buf))
        return 0;
    open_value(out, e, array, i);
    out += buf;
    close_tag(out, e->name);
    return 0;
}

int generate_xml(XmlOut &out, const T_XML_ELEMENT *e, const unsigned char *holder, int depth)
{
    if (depth > 32)
        return ZUB_INTERNAL_ERROR;   /* the schema nests five levels at most */
    const bool array = (e->type & XML_MOD_ARRAY) != 0;
    const uint64_t count = member_count(e, holder);
    if (array && !array_data_present(e, count))
        return 0;
    if (array) {
        out += "<array name=\"";
        out += e->name;
        out += "\" size=\"";
        out += std::to_string((unsigned)count);
        out += "\">\n";
    }
    const unsigned char *addr = holder + e->offset;
    if (double_indirection(e->type))
        addr = static_cast<const unsigned char *>(load_ptr(addr));
    int rc = 0;
    if (e->type & XML_MOD_STRUCT) {
        for (uint64_t i = 0; addr && i < count && rc == 0; i++) {
            const unsigned char *rec = addr + i * e->stride;
            out += '<';
            out += e->name;
            if (array) {
                out += " n=\"";
                out += std::to_string(i);
                out += '"';
            }
            out += ">\n";
            for (uint64_t m = 0; m < e->member_count && rc == 0; m++)
                if (!(e->members[m].type & XML_MOD_CHAIN))
                    rc = generate_xml(out, &e->members[m], rec, depth + 1);
            close_tag(out, e->name);
        }
    } else if (addr) {
        const DtMap *dt = get_member(e);
        if (!dt)
            return ZUB_INTERNAL_ERROR;
        for (uint64_t i = 0; i < count && rc == 0; i++)
            rc = output_value(out, e, dt, addr, array, i);
    }
    if (array)
        out += "</array>\n";
    return rc;
}

/* ---- reading ----------------------------------------------------------------------------- */

struct ParseCtx {
    const T_XML_ELEMENT *members;   /* member table of this record level */
    uint64_t member_count;
    unsigned char *base;            /* the record */
    int depth;                      /* element depth of the record's own element */
};

struct ParseState {
    int error = 0;
    uint64_t bytes_left = 0;           /* what the document may still allocate */
    uint64_t elements_left = 0;        /* elements the document may still open */
    uint64_t tags_left = 0;            /* start tags not yet spent on elements or announced records */
    uint64_t value_bytes_left = 0;     /* what value arrays may still announce */
    QEM_MEM_STACK *stack = nullptr;
    const char *root_name = nullptr;   /* expected root, cleared once seen */
    std::vector<ParseCtx> ctx;
    int depth = 0;                     /* open elements */
    int skip = 0;                      /* depth inside an unknown element */
    const T_XML_ELEMENT *scalar = nullptr;
    unsigned char *scalar_base = nullptr;
    uint64_t scalar_index = 0;
    std::unordered_map<const void *, uint64_t> arrays; /* counted array -> elements allocated */
    std::unordered_set<const void *> announced;        /* pointer members whose wrapper was read */
};

/* Zero-filled memory from the result's stack, charged to the document's budget; null with *rc
 * -580 past the budget, -101 when the stack has no more. */
void *ms_calloc(ParseState *st, uint64_t size, int *rc)
{
    if (size == 0 || size > QEM_MEM_MAX_SIZE || size > st->bytes_left) {
        *rc = ZUB_DMN_UNMARSHAL_ARGS;
        return nullptr;
    }
    void *p = qemMemStackAlloc(st->stack, (size_t)size, QEM_MEM_ZERO);
    if (!p) {
        *rc = ZUB_CALLOC_FAILURE;
        return nullptr;
    }
    st->bytes_left -= size;
    return p;
}

const T_XML_ELEMENT *find_element(const char *name, const ParseCtx &c)
{
    for (uint64_t i = 0; i < c.member_count; i++)
        if (std::strcmp(c.members[i].name, name) == 0)
            return &c.members[i];
    return nullptr;
}

const char *attr(const char **attrs, const char *name)
{
    for (int i = 0; attrs && attrs[i] && attrs[i + 1]; i += 2)
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    return nullptr;
}

/* A decimal number without sign; false for anything else. */
bool parse_index(const char *text, uint64_t *out)
{
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9' || v > 0xFFFFFFFFull)
            return false;
        v = v * 10 + (uint64_t)(*p - '0');
    }
    *out = v;
    return true;
}

/* Elements allocated for the counted array at ptr (0 when it was not allocated here). */
uint64_t allocated(const ParseState *st, const void *ptr)
{
    auto it = st->arrays.find(ptr);
    return it == st->arrays.end() ? 0 : it->second;
}

/* Start tags of a text: '<' followed by anything but '/', '!' or '?' (an upper bound, since a
 * comment's or a processing instruction's text may hold more). */
uint64_t count_start_tags(const char *text)
{
    uint64_t n = 0;
    for (const char *p = text; *p; p++)
        if (p[0] == '<' && p[1] != '\0' && p[1] != '/' && p[1] != '!' && p[1] != '?')
            n++;
    return n;
}

/* Takes n start tags of the document; -580 when it has not that many left. */
int spend_tags(ParseState *st, uint64_t n)
{
    if (n > st->tags_left)
        return ZUB_DMN_UNMARSHAL_ARGS;
    st->tags_left -= n;
    return 0;
}

/* Whether e's elements are records of a counted array (their tags were spent by the wrapper). */
bool counted_record(const T_XML_ELEMENT *e)
{
    return (e->type & XML_MOD_STRUCT) && (e->type & XML_MOD_COUNTED);
}

int start_array(ParseState *st, ParseCtx &c, const char **attrs)
{
    const char *name = attr(attrs, "name");
    const T_XML_ELEMENT *e = name ? find_element(name, c) : nullptr;
    if (!e || !(e->type & XML_MOD_ARRAY))
        return 0;   /* unknown members are ignored */
    uint64_t size;
    if (!parse_index(attr(attrs, "size"), &size))
        return ZUB_DMN_UNMARSHAL_ARGS;
    if (e->type & XML_MOD_FIXED)
        return size == e->dimension ? 0 : 1;
    if (!(e->type & XML_MOD_COUNTED) || e->count_offset < 0)
        return 0;
    if (size > count_limit(e->count_width) || size * e->stride > QEM_MEM_MAX_SIZE)
        return ZUB_DMN_UNMARSHAL_ARGS;
    /* a second wrapper of the same array would orphan the first allocation */
    if (!st->announced.insert(c.base + e->offset).second)
        return ZUB_DMN_UNMARSHAL_ARGS;
    /* no more than the rest of the document can carry */
    if (counted_record(e)) {
        if (int rc = spend_tags(st, size))
            return rc;
    } else {
        if (size * e->stride > st->value_bytes_left)
            return ZUB_DMN_UNMARSHAL_ARGS;
        st->value_bytes_left -= size * e->stride;
    }
    void *p = nullptr;
    if (size > 0) {
        int rc = 0;
        p = ms_calloc(st, size * e->stride, &rc);
        if (!p)
            return rc;
        st->arrays[p] = size;
    }
    store_ptr(c.base + e->offset, p);
    store_count(c.base + e->count_offset, e->count_width, size);
    return 0;
}

int start_element(ParseState *st, const char *name, const char **attrs, QEM_PARSE *)
{
    if (st->elements_left == 0)
        return ZUB_DMN_UNMARSHAL_ARGS;   /* ignored elements count too */
    st->elements_left--;
    if (st->skip) {
        st->skip++;
        return spend_tags(st, 1);
    }
    if (st->root_name) {
        if (std::strcmp(name, st->root_name) != 0)
            return ZUB_XML_ELEMENT_MISMATCH;
        st->root_name = nullptr;
    }
    st->depth++;
    st->scalar = nullptr;
    ParseCtx &c = st->ctx.back();
    if (std::strcmp(name, "array") == 0) {
        if (int rc = spend_tags(st, 1))
            return rc;
        return start_array(st, c, attrs);
    }
    const T_XML_ELEMENT *e = find_element(name, c);
    if (!e || !counted_record(e)) {
        if (int rc = spend_tags(st, 1))
            return rc;
    }
    if (!e) {
        st->depth--;
        st->skip = 1;   /* an unknown element and everything inside it are ignored */
        return 0;
    }
    uint64_t index = 0;
    const char *n = attr(attrs, "n");
    if (n && !parse_index(n, &index))
        return ZUB_DMN_UNMARSHAL_ARGS;
    const bool array = (e->type & XML_MOD_ARRAY) != 0;
    if (!array) {
        index = 0;
    } else if (e->type & XML_MOD_COUNTED) {
        /* the element must lie inside the array its wrapper announced */
        if (index >= allocated(st, load_ptr(c.base + e->offset)))
            return ZUB_DMN_UNMARSHAL_ARGS;
    } else if (index >= e->dimension) {
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    if (!(e->type & XML_MOD_STRUCT)) {
        st->scalar = e;
        st->scalar_base = c.base;
        st->scalar_index = index;
        return 0;
    }
    if (e->type & XML_MOD_CHAIN)
        return ZUB_INTERNAL_ERROR;   /* not used by the schema */
    unsigned char *addr = c.base + e->offset;
    if (e->type & XML_MOD_COUNTED) {
        addr = static_cast<unsigned char *>(load_ptr(addr));
    } else if (e->type & XML_MOD_POINTER) {
        int rc = 0;
        void *rec = ms_calloc(st, e->size, &rc);
        if (!rec)
            return rc;
        store_ptr(addr, rec);
        addr = static_cast<unsigned char *>(rec);
    }
    addr += index * e->stride;
    st->ctx.push_back(ParseCtx{e->members, e->member_count, addr, st->depth});
    return 0;
}

int end_element(ParseState *st)
{
    if (st->skip) {
        st->skip--;
        return 0;
    }
    if (st->ctx.size() > 1 && st->ctx.back().depth == st->depth)
        st->ctx.pop_back();
    st->depth--;
    st->scalar = nullptr;
    return 0;
}

/* sscanf with the type's format; text that does not start with a number leaves the value zero. */
template <typename T>
void scan_number(const char *text, const char *format, T *v)
{
    if (std::sscanf(text, format, v) != 1)
        *v = 0;
}

void read_number(const DtMap *dt, const char *text, unsigned char *dst)
{
    switch (dt->bit) {
    case XML_TYPE_INT: { int v; scan_number(text, "%d", &v); std::memcpy(dst, &v, 4); break; }
    case XML_TYPE_UINT: { unsigned v; scan_number(text, "%x", &v); std::memcpy(dst, &v, 4); break; }
    case XML_TYPE_SHORT: { short v; scan_number(text, "%hd", &v); std::memcpy(dst, &v, 2); break; }
    case XML_TYPE_USHORT: { unsigned short v; scan_number(text, "%hx", &v); std::memcpy(dst, &v, 2); break; }
    case XML_TYPE_LONG: { long v; scan_number(text, "%ld", &v); std::memcpy(dst, &v, 8); break; }
    case XML_TYPE_ULONG: { unsigned long v; scan_number(text, "%lx", &v); std::memcpy(dst, &v, 8); break; }
    case XML_TYPE_FLOAT: { float v; scan_number(text, "%f", &v); std::memcpy(dst, &v, 4); break; }
    /* char and unsigned char go through a 16-bit temporary; its low byte is kept */
    case XML_TYPE_CHAR: { short v; scan_number(text, "%hd", &v); *dst = (unsigned char)v; break; }
    case XML_TYPE_UCHAR: { unsigned short v; scan_number(text, "%hx", &v); *dst = (unsigned char)v; break; }
    case XML_TYPE_INT64: { long long v; scan_number(text, "%lld", &v); std::memcpy(dst, &v, 8); break; }
    case XML_TYPE_UINT64: { unsigned long long v; scan_number(text, "%llx", &v); std::memcpy(dst, &v, 8); break; }
    default: break;
    }
}

/* Base64 in pieces of 336 characters, each padded on its own, into at most size bytes. */
int read_bytes(const char *text, unsigned char *dst, uint64_t size)
{
    size_t len = std::strlen(text);
    uint64_t done = 0;
    std::string piece;
    for (size_t pos = 0; pos < len; pos += kB64PieceText) {
        piece.assign(text + pos, len - pos < kB64PieceText ? len - pos : kB64PieceText);
        unsigned char buf[kB64Piece + 2];
        uint32_t n = 0;
        if (qemUtilB64ToBytes(buf, sizeof buf, piece.c_str(), 0, &n) != 0 || n > kB64Piece)
            return ZUB_DMN_UNMARSHAL_ARGS;
        if (n > size - done)
            return ZUB_DMN_UNMARSHAL_ARGS;   /* more bytes than the member holds */
        std::memcpy(dst + done, buf, n);
        done += n;
    }
    return 0;
}

int read_text(ParseState *st, const T_XML_ELEMENT *e, unsigned char *target, uint64_t index, const char *text)
{
    const size_t len = std::strlen(text);
    if (e->type & XML_MOD_POINTER) {
        int rc = 0;
        char *copy = static_cast<char *>(ms_calloc(st, (uint64_t)len + 1, &rc));
        if (!copy)
            return rc;
        std::memcpy(copy, text, len);
        if (e->type & XML_MOD_COUNTED)
            store_ptr(static_cast<unsigned char *>(load_ptr(target)) + index * sizeof(void *), copy);
        else
            store_ptr(target, copy);
        return 0;
    }
    unsigned char *dst = target;
    if (e->type & XML_MOD_COUNTED)
        dst = static_cast<unsigned char *>(load_ptr(target)) + index * e->stride;
    /* A text that fills its member whole travels without a terminator and is kept whole; the
     * member is zero-filled, so a shorter text ends at its NUL. */
    if (len > e->size)
        return ZUB_DMN_UNMARSHAL_ARGS;   /* longer than the member: refused, never cut */
    std::memcpy(dst, text, len);
    if (len < e->size)
        dst[len] = '\0';
    return 0;
}

int text_element(ParseState *st, const char *text)
{
    if (st->skip || !st->scalar || !text)
        return 0;
    const T_XML_ELEMENT *e = st->scalar;
    const DtMap *dt = get_member(e);
    if (!dt)
        return ZUB_INTERNAL_ERROR;
    unsigned char *target = st->scalar_base + e->offset;
    if (dt->bit == XML_TYPE_STRING)
        return read_text(st, e, target, st->scalar_index, text);
    if (dt->bit == XML_TYPE_BYTES)
        return read_bytes(text, target, e->size);
    unsigned char *dst;
    if (e->type & XML_MOD_COUNTED)
        dst = static_cast<unsigned char *>(load_ptr(target)) + st->scalar_index * e->stride;
    else if (e->type & XML_MOD_POINTER) {
        int rc = 0;
        dst = static_cast<unsigned char *>(ms_calloc(st, e->size, &rc));
        if (!dst)
            return rc;
        store_ptr(target, dst);
    } else
        dst = target + st->scalar_index * e->stride;
    /* A member whose type is wider than its slot keeps only what the slot holds (its low
     * bytes): the value never spills into the member that follows. */
    unsigned char value[8] = {};
    read_number(dt, text, value);
    std::memcpy(dst, value, dt->width < e->size ? dt->width : (size_t)e->size);
    return 0;
}

// Each thread keeps one parser and resets it for every document: making and
// freeing the parser costs about as much as reading a short message. The
// callbacks find the document's state through the slot.
struct ParserSlot {
    QEM_PARSE *parser = nullptr;
    ParseState *state = nullptr;
    ~ParserSlot()
    {
        if (parser)
            qemParseDestroy(&parser);
    }
};

thread_local ParserSlot t_parser;

int common_callback(int event, void *user, void *, const char *name, const char *text, int,
                    const char **attrs, int *, QEM_PARSE *parse)
{
    ParseState *st = static_cast<ParserSlot *>(user)->state;
    int rc;
    try {
        switch (event) {
        case QEM_PARSE_START: rc = start_element(st, name, attrs, parse); break;
        case QEM_PARSE_TEXT: rc = text_element(st, text); break;
        case QEM_PARSE_END: rc = end_element(st); break;
        default: rc = 0; break;
        }
    } catch (const std::bad_alloc &) {
        rc = ZUB_CALLOC_FAILURE;
    } catch (...) {
        rc = ZUB_INTERNAL_ERROR;
    }
    if (rc != 0)
        st->error = rc;
    return rc;
}

/* After the parse: every count must be covered by the array it counts (a count member can
 * arrive after its array, and two arrays may share one count). */
int validate(const ParseState *st, const T_XML_ELEMENT *e, const unsigned char *holder, int depth)
{
    if (depth > 32)
        return ZUB_DMN_UNMARSHAL_ARGS;
    const unsigned char *addr = holder + e->offset;
    uint64_t count = e->dimension;
    if (e->type & XML_MOD_COUNTED) {
        count = member_count(e, holder);
        addr = static_cast<const unsigned char *>(load_ptr(addr));
        if (count > 0 && (!addr || allocated(st, addr) < count))
            return ZUB_DMN_UNMARSHAL_ARGS;
    } else if (double_indirection(e->type)) {
        addr = static_cast<const unsigned char *>(load_ptr(addr));
    }
    if (!(e->type & XML_MOD_STRUCT) || !addr)
        return 0;
    for (uint64_t i = 0; i < count; i++)
        for (uint64_t m = 0; m < e->member_count; m++) {
            int rc = validate(st, &e->members[m], addr + i * e->stride, depth + 1);
            if (rc)
                return rc;
        }
    return 0;
}

DmnBlockHeader *header_of(void *record)
{
    return reinterpret_cast<DmnBlockHeader *>(static_cast<unsigned char *>(record) - sizeof(DmnBlockHeader));
}

} // namespace

namespace {

// The live shared blocks, so that a release meant for piece-by-piece records
// can refuse one of them.
std::mutex g_blocks_mutex;
std::unordered_set<const void *> g_blocks;

void note_block(const void *record, bool live)
{
    std::lock_guard<std::mutex> lock(g_blocks_mutex);
    if (live)
        g_blocks.insert(record);
    else
        g_blocks.erase(record);
}

} // namespace

bool dmn_block_is_live(const void *record)
{
    std::lock_guard<std::mutex> lock(g_blocks_mutex);
    return g_blocks.count(record) != 0;
}

void *dmn_block_new(size_t size, int memClass, const char *file, int line, int *rc)
{
    QEM_MEM_STACK *stack = nullptr;
    if (qemMemStackCreateF(0, memClass, 0, &stack, file, line) != 0 || !stack) {
        *rc = ZUB_INTERNAL_ERROR;
        return nullptr;
    }
    auto *h = static_cast<DmnBlockHeader *>(
        qemMallocF(size + sizeof(DmnBlockHeader), memClass, QEM_MEM_ZERO, file, line));
    if (!h) {
        qemMemStackDestroy(&stack);
        *rc = ZUB_CALLOC_FAILURE;
        return nullptr;
    }
    h->stack = stack;
    void *record = reinterpret_cast<unsigned char *>(h) + sizeof(DmnBlockHeader);
    try {
        note_block(record, true);
    } catch (const std::bad_alloc &) {
        qemMemStackDestroy(&h->stack);
        qemFreeF(h, file, line);
        *rc = ZUB_CALLOC_FAILURE;
        return nullptr;
    }
    *rc = 0;
    return record;
}

QEM_MEM_STACK *dmn_block_stack(void *record)
{
    return record ? header_of(record)->stack : nullptr;
}

extern "C" int DMNZUB_AddRefToMemory(void *record)
{
    if (record)
        qemAtomicAddInt(&header_of(record)->refs, 1);
    return 0;
}

extern "C" int DMNZUB_free(void **record)
{
    if (!record || !*record)
        return ZUB_NULL_PARMS;
    DmnBlockHeader *h = header_of(*record);
    if (qemAtomicAddInt(&h->refs, -1) > 0)
        return 0;   /* other holders remain */
    note_block(*record, false);
    if (qemMemStackDestroy(&h->stack) != 0)
        return ZUB_BAD_PARMS;
    if (dmn_runtime_free(h) != 0)
        return ZUB_INTERNAL_ERROR;
    *record = nullptr;
    return 0;
}

int dmn_generate_root(const T_XML_ELEMENT *root, const void *record, QEM_STRING *str)
{
    qemStrSetFlags(str, QEM_STR_FLAG_GROWABLE);
    const int before = qemStrlen(str);
    int rc;
    try {
        XmlOut out(str);
        rc = generate_xml(out, root, static_cast<const unsigned char *>(record), 0);
        if (rc == 0 && !out.flush())
            rc = ZUB_CALLOC_FAILURE;
    } catch (const std::bad_alloc &) {
        rc = ZUB_CALLOC_FAILURE;
    } catch (...) {
        rc = ZUB_INTERNAL_ERROR;
    }
    if (rc != 0)
        qemStrtrunc(str, before);   /* nothing of a failed message stays in the string */
    return rc;
}

extern "C" int DMNZUB_generate_xml(unsigned int key, const void *record, QEM_STRING *str)
{
    if (!record || !str)
        return ZUB_NULL_PARMS;
    const T_XML_MSG_DEF *def = get_msg_definition(key);
    if (!def)
        return ZUB_BAD_PARMS;
    return dmn_generate_root(def->root, record, str);
}

int dmn_parse_root(const T_XML_ELEMENT *root, void **record, const char *text, const char *file, int line,
                   const DmnParseLimits &limits)
{
    int rc = 0;
    if (root->size > limits.bytes)
        return ZUB_DMN_UNMARSHAL_ARGS;
    void *rec = dmn_block_new(root->size, kXmlClass, file, line, &rc);
    if (!rec)
        return rc;
    try {
        ParseState st;
        st.stack = dmn_block_stack(rec);
        st.bytes_left = limits.bytes - root->size;
        st.elements_left = limits.elements;
        st.tags_left = count_start_tags(text);
        st.value_bytes_left = kValueBytesPerChar * (uint64_t)std::strlen(text);
        if (st.value_bytes_left < kValueBytesBase)
            st.value_bytes_left = kValueBytesBase;
        st.root_name = root->name;
        st.ctx.push_back(ParseCtx{root, 1, static_cast<unsigned char *>(rec), 0});
        // A document read while this thread's parser is busy (never expected)
        // gets a parser of its own.
        ParserSlot own;
        ParserSlot &slot = t_parser.state == nullptr ? t_parser : own;
        if (!slot.parser && qemParseInit(0, &slot, common_callback, nullptr, &slot.parser) != 0)
            slot.parser = nullptr;
        if (!slot.parser) {
            rc = ZUB_INTERNAL_ERROR;
        } else {
            struct Busy {
                ParserSlot &slot;
                ~Busy() { slot.state = nullptr; }
            } busy{slot};
            slot.state = &st;
            int prc = qemParseBuffer(text, 0, slot.parser);
            if (prc == QEM_PARSE_RC_STOPPED)
                rc = st.error ? st.error : ZUB_INTERNAL_ERROR;
            else if (prc != 0)
                rc = ZUB_INTERNAL_ERROR;
            else if (st.root_name)
                rc = ZUB_XML_ELEMENT_MISMATCH;   /* the document held no element at all */
            else
                rc = validate(&st, root, static_cast<unsigned char *>(rec), 0);
        }
    } catch (const std::bad_alloc &) {
        rc = ZUB_CALLOC_FAILURE;
    } catch (...) {
        rc = ZUB_INTERNAL_ERROR;
    }
    if (rc != 0) {
        DMNZUB_free(&rec);
        return rc;
    }
    *record = rec;
    return 0;
}

extern "C" int DMNZUB_parse_xmlF(unsigned int key, void **record, const char *text, const char *file,
                                 int line)
{
    if (!record || !text)
        return ZUB_NULL_PARMS;
    const T_XML_MSG_DEF *def = get_msg_definition(key);
    if (!def)
        return ZUB_BAD_PARMS;
    return dmn_parse_root(def->root, record, text, file, line);
}
