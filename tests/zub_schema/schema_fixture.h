// Test records built from the message table: every described member gets a distinct non-zero
// value, every counted array a few elements, every pointer a target. Memory belongs to an Arena.
#ifndef ZUB_SCHEMA_FIXTURE_H
#define ZUB_SCHEMA_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dmnzub_xml_internal.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"

namespace schema_fixture {

// The earlier level exchanges the array command blocks (keys 55 and 56)
// raw: the schema refuses them there as absent keys.
constexpr bool kRawCommandBlocks = ZUB_EARLIER_LEVEL != 0;

// Builds and compares records from the member tables alone, so a test can handle a message without
// naming its struct. Filler walks an array of T_XML_ELEMENT, writes values at the offsets given
// there and takes the targets of pointers from an Arena; diff walks the same table over two
// records, and generate wraps the XML writer. A filled record holds raw pointers into the Arena's
// blocks, so the Arena must outlive it.
struct Arena {
    // Growth of the vector moves the unique_ptrs but not the arrays they own, so addresses handed
    // out earlier stay valid.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    unsigned char *alloc(size_t n)
    {
        // The trailing parentheses zero the block, so bytes that no member describes are 0.
        blocks.emplace_back(new unsigned char[n ? n : 1]());
        return blocks.back().get();
    }
};

// The type is a set of bits, hence the masks. Without a number bit the result is 0, so callers
// deal with structs and texts before they ask.
inline unsigned width_of(uint32_t type)
{
    if (type & (XML_TYPE_INT | XML_TYPE_UINT | XML_TYPE_FLOAT)) return 4;
    if (type & (XML_TYPE_SHORT | XML_TYPE_USHORT)) return 2;
    if (type & (XML_TYPE_CHAR | XML_TYPE_UCHAR)) return 1;
    if (type & (XML_TYPE_LONG | XML_TYPE_ULONG | XML_TYPE_INT64 | XML_TYPE_UINT64)) return 8;
    return 0;
}

// memcpy works at any offset, whereas a cast to a pointer type would need aligned storage.
inline void *load_ptr(const unsigned char *p) { void *v; std::memcpy(&v, p, sizeof v); return v; }
inline void store_ptr(unsigned char *p, const void *v) { std::memcpy(p, &v, sizeof v); }
// The w low bytes land at the start of v and the rest stays 0, so a one-byte count of 3 reads as
// 3. w must not exceed 8.
inline uint64_t load_count(const unsigned char *p, int w)
{
    uint64_t v = 0;
    std::memcpy(&v, p, (size_t)w);   // host order, little-endian here
    return v;
}

class Filler {
public:
    explicit Filler(Arena &a) : arena_(a) {}

    // Works in two passes, because a count member may stand before its array in the table: the
    // offsets of all counts must be known before the first member is filled.
    void fill_record(const T_XML_ELEMENT *members, uint64_t count, unsigned char *rec)
    {
        std::set<int32_t> counts;   // count fields of this record, set by their arrays
        for (uint64_t i = 0; i < count; i++)
            if (members[i].type & XML_MOD_COUNTED)
                counts.insert(members[i].count_offset);
        // Local to this call, since count offsets are relative to one record; a nested record
        // starts with its own list.
        std::vector<std::pair<int32_t, uint64_t>> chosen;   // shared counts keep one size
        for (uint64_t i = 0; i < count; i++) {
            const T_XML_ELEMENT &m = members[i];
            const bool number = !(m.type & (XML_MOD_ARRAY | XML_MOD_STRUCT | XML_MOD_POINTER |
                                             XML_TYPE_STRING | XML_TYPE_BYTES));
            // An arbitrary number here would no longer match the elements allocated for the array.
            if (number && counts.count((int32_t)m.offset))
                continue;   // a count member: its array sets it
            fill_member(m, rec, chosen);
        }
    }

    // COUNTED is tested first because such a member also carries STRUCT, POINTER or STRING bits,
    // which then describe its elements. A plain number is what remains at the end.
    void fill_member(const T_XML_ELEMENT &m, unsigned char *rec, std::vector<std::pair<int32_t, uint64_t>> &chosen)
    {
        unsigned char *at = rec + m.offset;
        if (m.type & XML_MOD_COUNTED) {
            uint64_t n = 0;
            for (auto &c : chosen)
                if (c.first == m.count_offset)
                    n = c.second;
            if (!n) {
                // Gives 2 or 3 elements: with seq_ at 5 the size is 3, with 6 it is 2. It is never
                // 0, which the lookup above uses for "not chosen yet".
                n = 2 + (seq_++ % 2);
                chosen.emplace_back(m.count_offset, n);
            }
            unsigned char *arr = arena_.alloc(n * m.stride);
            store_ptr(at, arr);
            // Copies the low bytes of n, which come first in little-endian order; 3 fits even a
            // one-byte count.
            std::memcpy(rec + m.count_offset, &n, (size_t)m.count_width);
            for (uint64_t i = 0; i < n; i++) {
                if (m.type & XML_MOD_STRUCT)
                    fill_record(m.members, m.member_count, arr + i * m.stride);
                else if (m.type & XML_MOD_POINTER)
                    store_ptr(arr + i * sizeof(void *), text_copy(64));
                else if (m.type & XML_TYPE_STRING)
                    put_text(reinterpret_cast<char *>(arr + i * m.stride), m.stride);
                else
                    put_number(arr + i * m.stride, width_of(m.type));
            }
            return;
        }
        if (m.type & XML_MOD_STRUCT) {
            unsigned char *target = at;
            // A pointed-to struct gets its own block; an embedded one is filled in place.
            if (m.type & XML_MOD_POINTER) {
                target = arena_.alloc(m.size);
                store_ptr(at, target);
            }
            fill_record(m.members, m.member_count, target);
            return;
        }
        if (m.type & XML_TYPE_STRING) {
            if (m.type & XML_MOD_POINTER)
                store_ptr(at, text_copy(64));
            else
                put_text(reinterpret_cast<char *>(at), m.size);
            return;
        }
        if (m.type & XML_TYPE_BYTES) {
            for (uint64_t i = 0; i < m.size; i++)
                at[i] = (unsigned char)(seq_++ * 29 + 3);
            return;
        }
        for (uint64_t i = 0; i < m.dimension; i++)
            put_number(at + i * m.stride, width_of(m.type));
    }

private:
    // Stores the lowest w bytes of the product, lowest first: seq_ 1 with w 2 gives 0x7C15, stored
    // as 15 7C.
    void put_number(unsigned char *p, unsigned w)
    {
        // distinct, non-zero, with the high bit set now and then (negative char/short/int)
        uint64_t v = (uint64_t)(seq_++) * 0x9E3779B97F4A7C15ull;
        for (unsigned i = 0; i < w; i++)
            p[i] = (unsigned char)(v >> (8 * i));
        bool zero = true;
        for (unsigned i = 0; i < w; i++)
            zero = zero && p[i] == 0;
        // Reached for example with seq_ 256 and w 1. A zero would be left out of the XML and the
        // sweep would miss the element.
        if (zero)
            p[0] = 1;
    }
    // The text holds the characters XML must escape. It is cut to leave room for the NUL: seq_ 12
    // gives nine characters, and a size of 8 keeps the first seven. size must be at least 1, or
    // size - 1 wraps.
    void put_text(char *p, uint64_t size)
    {
        std::string t = "t" + std::to_string(seq_++) + "<&>'\"x";
        if (t.size() > size - 1)
            t.resize(size - 1);
        std::memcpy(p, t.c_str(), t.size() + 1);
    }
    // max does not include the NUL, which gets a byte of its own.
    char *text_copy(size_t max)
    {
        std::string t = "p" + std::to_string(seq_++) + " a<b&c \"q\" 'z'";
        if (t.size() > max)
            t.resize(max);
        char *p = reinterpret_cast<char *>(arena_.alloc(t.size() + 1));
        std::memcpy(p, t.c_str(), t.size() + 1);
        return p;
    }
    Arena &arena_;
    // Starts at 1 because 0 would make the first product zero.
    uint32_t seq_ = 1;
};

// Field-by-field comparison of two records under one member table; the first difference.
inline std::string diff(const T_XML_ELEMENT *members, uint64_t count, const unsigned char *a,
                        const unsigned char *b, const std::string &path)
{
    for (uint64_t i = 0; i < count; i++) {
        const T_XML_ELEMENT &m = members[i];
        std::string here = path + "/" + m.name;
        const unsigned char *pa = a + m.offset, *pb = b + m.offset;
        uint64_t n = m.dimension;
        // Unequal counts end the comparison here, so the loop below cannot run past the shorter
        // array.
        if (m.type & XML_MOD_COUNTED) {
            n = load_count(a + m.count_offset, m.count_width);
            if (n != load_count(b + m.count_offset, m.count_width))
                return here + ": count";
        }
        // Follows the pointer to the data of a counted array or a single pointer. A fixed array of
        // pointers is not followed, as its slots lie in the record itself.
        if ((m.type & XML_MOD_COUNTED) || ((m.type & XML_MOD_POINTER) && !(m.type & XML_MOD_ARRAY))) {
            pa = static_cast<const unsigned char *>(load_ptr(pa));
            pb = static_cast<const unsigned char *>(load_ptr(pb));
            if (!pa || !pb) {
                // A null pointer against an empty array is no difference; with n above 0 it is.
                if ((pa == nullptr) != (pb == nullptr) && n > 0)
                    return here + ": pointer";
                continue;
            }
        }
        for (uint64_t k = 0; k < n; k++) {
            std::string at = here + "[" + std::to_string(k) + "]";
            if (m.type & XML_MOD_STRUCT) {
                // The path grows with each level, so a difference reads like
                // "gatekeeper_get_response/local_zelms[0]/ucode_level[0]: value".
                std::string d = diff(m.members, m.member_count, pa + k * m.stride, pb + k * m.stride, at);
                if (!d.empty())
                    return d;
            } else if (m.type & XML_TYPE_STRING) {
                const char *ta, *tb;
                if (m.type & XML_MOD_POINTER) {
                    // For a single pointer pa was already followed above; array slots still hold
                    // 8-byte pointers to load.
                    ta = static_cast<const char *>((m.type & XML_MOD_ARRAY) ? load_ptr(pa + k * 8) : pa);
                    tb = static_cast<const char *>((m.type & XML_MOD_ARRAY) ? load_ptr(pb + k * 8) : pb);
                } else {
                    ta = reinterpret_cast<const char *>(pa + k * m.stride);
                    tb = reinterpret_cast<const char *>(pb + k * m.stride);
                }
                // A null text and an empty one count as equal.
                if (std::string(ta ? ta : "") != std::string(tb ? tb : ""))
                    return at + ": text";
            } else if (m.type & XML_TYPE_BYTES) {
                if (std::memcmp(pa, pb, m.size) != 0)
                    return at + ": bytes";
            } else if (std::memcmp(pa + k * m.stride, pb + k * m.stride, width_of(m.type)) != 0) {
                return at + ": value";
            }
        }
    }
    return "";
}

// The XML of one message, or "" when generation fails (rc set).
inline std::string generate(unsigned key, const void *rec, int *rc)
{
    QEM_STRING s;
    qemStrInit(&s);
    *rc = DMNZUB_generate_xml(key, rec, &s);
    // Copied before qemStrFree gives up the buffer that qemStrText points into.
    std::string out = qemStrText(&s);
    qemStrFree(&s);
    return *rc ? std::string() : out;
}

} // namespace schema_fixture

#endif
