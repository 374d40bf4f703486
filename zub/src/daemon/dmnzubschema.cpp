/*
 * dmnzubschema.cpp - the message table of the base-daemon protocol.
 *
 * dmnzub_schema.def is expanded twice: into one constant member table per
 * record (the marshaller's descriptions) and into static_asserts that pin
 * every described member's offset, size and kind to the record it lives in.
 * A row whose type is wider or narrower than its slot (DMN_WIDE) keeps the
 * type's width on the wire and its slot's size in the table (the reader stores
 * no more than that); its check only asks that the value stays inside the
 * record.
 */
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dmnzub_xml_internal.h"
#include "zub/dmnzub_schema.h"

/* Rows of members that only the current level's records have. */
#if ZUB_EARLIER_LEVEL
#define DMN_L0(row)
#else
#define DMN_L0(row) row
#endif

namespace dmn_schema {

template <typename T, size_t N>
constexpr uint64_t count_of(const T (&)[N]) { return N; }

/* Bytes of one value of each scalar type of the schema. */
constexpr uint64_t kW_INT = 4, kW_UINT = 4, kW_SHORT = 2, kW_USHORT = 2, kW_CHAR = 1, kW_UCHAR = 1,
                   kW_UINT64 = 8;
constexpr uint32_t kT_INT = XML_TYPE_INT, kT_UINT = XML_TYPE_UINT, kT_SHORT = XML_TYPE_SHORT,
                   kT_USHORT = XML_TYPE_USHORT, kT_CHAR = XML_TYPE_CHAR, kT_UCHAR = XML_TYPE_UCHAR,
                   kT_UINT64 = XML_TYPE_UINT64;
/* Element kinds of counted arrays. */
constexpr uint32_t kE_PTEXT = XML_TYPE_STRING | XML_MOD_POINTER, kE_TEXT = XML_TYPE_STRING,
                   kE_INT = XML_TYPE_INT, kE_UCHAR = XML_TYPE_UCHAR;

/* ---- pass 1: member tables ---------------------------------------------------------------- */
#define DMN_TABLE(id, ctype, size, level)                                                     \
    namespace t_##id {                                                                        \
    using S = ctype;                                                                          \
    constexpr uint64_t kSize = (size);                                                        \
    constexpr T_XML_ELEMENT members[] = {
#define DMN_END(id)                                                                           \
    };                                                                                        \
    }
#define DMN_SCALAR(m, T, off, sz)                                                             \
    {#m, kT_##T, (uint32_t)offsetof(S, m), kW_##T, nullptr, 0, kW_##T, 1, -1, 0},
/* size is the slot's: the reader stores no more than that, the writer reads the type's width */
#define DMN_WIDE(m, T, off, sz)                                                               \
    {#m, kT_##T, (uint32_t)offsetof(S, m), sizeof(S::m), nullptr, 0, kW_##T, 1, -1, 0},
#define DMN_TEXT(m, off, sz)                                                                  \
    {#m, XML_TYPE_STRING, (uint32_t)offsetof(S, m), sizeof(S::m), nullptr, 0, sizeof(S::m), 1, -1, 0},
#define DMN_BYTES(m, off, sz)                                                                 \
    {#m, XML_TYPE_BYTES, (uint32_t)offsetof(S, m), sizeof(S::m), nullptr, 0, sizeof(S::m), 1, -1, 0},
#define DMN_PTEXT(m, off)                                                                     \
    {#m, XML_TYPE_STRING | XML_MOD_POINTER, (uint32_t)offsetof(S, m), sizeof(void *), nullptr, 0, \
     sizeof(void *), 1, -1, 0},
#define DMN_FIXED(m, T, off, dim)                                                             \
    {#m, kT_##T | XML_MOD_FIXED | XML_MOD_ARRAY, (uint32_t)offsetof(S, m), kW_##T, nullptr, 0,   \
     kW_##T, (dim), -1, 0},
#define DMN_REC(m, off, sz, sub)                                                              \
    {#m, XML_MOD_STRUCT, (uint32_t)offsetof(S, m), t_##sub::kSize, t_##sub::members,          \
     count_of(t_##sub::members), t_##sub::kSize, 1, -1, 0},
#define DMN_PREC(m, off, sub)                                                                 \
    {#m, XML_MOD_STRUCT | XML_MOD_POINTER, (uint32_t)offsetof(S, m), t_##sub::kSize,          \
     t_##sub::members, count_of(t_##sub::members), t_##sub::kSize, 1, -1, 0},
#define DMN_CARR(m, E, off, stride, cnt, cntoff)                                              \
    {#m, kE_##E | XML_MOD_COUNTED | XML_MOD_ARRAY, (uint32_t)offsetof(S, m), (stride), nullptr, 0, \
     (stride), 1, (int32_t)offsetof(S, cnt), (int32_t)sizeof(S::cnt)},
#define DMN_CARR_REC(m, off, sub, stride, cnt, cntoff)                                        \
    {#m, XML_MOD_STRUCT | XML_MOD_COUNTED | XML_MOD_ARRAY, (uint32_t)offsetof(S, m),          \
     t_##sub::kSize, t_##sub::members, count_of(t_##sub::members), (stride), 1,               \
     (int32_t)offsetof(S, cnt), (int32_t)sizeof(S::cnt)},
#define DMN_MESSAGE(key, name, id)

#include "dmnzub_schema.def"

#undef DMN_TABLE
#undef DMN_END
#undef DMN_SCALAR
#undef DMN_WIDE
#undef DMN_TEXT
#undef DMN_BYTES
#undef DMN_PTEXT
#undef DMN_FIXED
#undef DMN_REC
#undef DMN_PREC
#undef DMN_CARR
#undef DMN_CARR_REC
#undef DMN_MESSAGE

/* ---- pass 2: layout checks ---------------------------------------------------------------- */
#define DMN_TABLE(id, ctype, size, level)                                                     \
    namespace c_##id {                                                                        \
    using S = ctype;                                                                          \
    constexpr bool kSkip = (level) && ZUB_EARLIER_LEVEL;                                      \
    static_assert(std::is_standard_layout<S>::value, #id " is a plain record");              \
    static_assert(kSkip || sizeof(S) == (size), #id ": record size");
#define DMN_END(id) }
#define DMN_AT(m, off) static_assert(kSkip || offsetof(S, m) == (off), "offset of " #m)
#define DMN_SCALAR(m, T, off, sz)                                                             \
    DMN_AT(m, off);                                                                           \
    static_assert(kSkip || (sizeof(S::m) == (sz) && (sz) == kW_##T), "size of " #m);                    \
    static_assert(std::is_arithmetic<decltype(S::m)>::value, #m " is a number");
#define DMN_WIDE(m, T, off, sz)                                                               \
    DMN_AT(m, off);                                                                           \
    static_assert(sizeof(S::m) == (sz) && kW_##T != (sz), #m " is a listed width exception"); \
    static_assert(offsetof(S, m) + kW_##T <= sizeof(S), #m " stays inside its record");
#define DMN_TEXT(m, off, sz)                                                                  \
    DMN_AT(m, off);                                                                           \
    static_assert(sizeof(S::m) == (sz) && std::extent<decltype(S::m)>::value == (sz), "text " #m);
#define DMN_BYTES(m, off, sz)                                                                 \
    DMN_AT(m, off);                                                                           \
    static_assert(sizeof(S::m) == (sz), "bytes " #m);
#define DMN_PTEXT(m, off)                                                                     \
    DMN_AT(m, off);                                                                           \
    static_assert(std::is_same<decltype(S::m), char *>::value, #m " is a text pointer");
#define DMN_FIXED(m, T, off, dim)                                                             \
    DMN_AT(m, off);                                                                           \
    static_assert(std::extent<decltype(S::m)>::value == (dim) && sizeof(S::m) == (dim) * kW_##T, \
                  "fixed array " #m);
#define DMN_REC(m, off, sz, sub)                                                              \
    DMN_AT(m, off);                                                                           \
    static_assert(std::is_same<decltype(S::m), c_##sub::S>::value && sizeof(S::m) == (sz),   \
                  "nested record " #m);
#define DMN_PREC(m, off, sub)                                                                 \
    DMN_AT(m, off);                                                                           \
    static_assert(std::is_same<decltype(S::m), c_##sub::S *>::value, "record pointer " #m);
#define DMN_CNT(m, cnt, cntoff)                                                               \
    static_assert(sizeof(S::m) == sizeof(void *), #m " is a pointer");                       \
    static_assert((cntoff) < 0 || (kSkip || offsetof(S, cnt) == (size_t)(cntoff)),           \
                  "count of " #m);                                                            \
    static_assert((cntoff) < 0 ? (sizeof(S::cnt) == 1 || sizeof(S::cnt) == 2 || sizeof(S::cnt) == 4) \
                               : sizeof(S::cnt) == 4, "count width of " #m);                  \
    static_assert(offsetof(S, cnt) + sizeof(S::cnt) <= sizeof(S), "count of " #m " inside");
#define DMN_CARR(m, E, off, stride, cnt, cntoff)                                              \
    DMN_AT(m, off);                                                                           \
    DMN_CNT(m, cnt, cntoff)                                                                   \
    static_assert(sizeof(*S::m) == (stride), "element size of " #m);
#define DMN_CARR_REC(m, off, sub, stride, cnt, cntoff)                                        \
    DMN_AT(m, off);                                                                           \
    DMN_CNT(m, cnt, cntoff)                                                                   \
    static_assert(std::is_same<decltype(S::m), c_##sub::S *>::value && sizeof(c_##sub::S) == (stride), \
                  "record array " #m);
#define DMN_MESSAGE(key, name, id)                                                            \
    static_assert(sizeof(#name) > 1, "message name");

#include "dmnzub_schema.def"

#undef DMN_TABLE
#undef DMN_END
#undef DMN_AT
#undef DMN_SCALAR
#undef DMN_WIDE
#undef DMN_TEXT
#undef DMN_BYTES
#undef DMN_PTEXT
#undef DMN_FIXED
#undef DMN_REC
#undef DMN_PREC
#undef DMN_CNT
#undef DMN_CARR
#undef DMN_CARR_REC
#undef DMN_MESSAGE

/* ---- messages ----------------------------------------------------------------------------- */
#define DMN_TABLE(id, ctype, size, level)
#define DMN_END(id)
#define DMN_SCALAR(m, T, off, sz)
#define DMN_WIDE(m, T, off, sz)
#define DMN_TEXT(m, off, sz)
#define DMN_BYTES(m, off, sz)
#define DMN_PTEXT(m, off)
#define DMN_FIXED(m, T, off, dim)
#define DMN_REC(m, off, sz, sub)
#define DMN_PREC(m, off, sub)
#define DMN_CARR(m, E, off, stride, cnt, cntoff)
#define DMN_CARR_REC(m, off, sub, stride, cnt, cntoff)

/* Root descriptions: the message name, offset 0, dimension 1, no count. */
#define DMN_MESSAGE(key, name, id)                                                            \
    {#name, XML_MOD_STRUCT | XML_MOD_ROOT1, 0, t_##id::kSize, t_##id::members,                \
     count_of(t_##id::members), t_##id::kSize, 1, -1, 0},
constexpr T_XML_ELEMENT kRoots[] = {
#include "dmnzub_schema.def"
};
#undef DMN_MESSAGE

#define DMN_MESSAGE(key, name, id) (key),
constexpr uint32_t kKeys[] = {
#include "dmnzub_schema.def"
};
#undef DMN_MESSAGE

#undef DMN_TABLE
#undef DMN_END
#undef DMN_SCALAR
#undef DMN_WIDE
#undef DMN_TEXT
#undef DMN_BYTES
#undef DMN_PTEXT
#undef DMN_FIXED
#undef DMN_REC
#undef DMN_PREC
#undef DMN_CARR
#undef DMN_CARR_REC

constexpr size_t kCount = count_of(kKeys);
static_assert(kCount == 54 && count_of(kRoots) == kCount, "54 messages");

constexpr bool keys_valid()
{
    for (size_t i = 0; i < kCount; i++) {
        if (kKeys[i] > 56 || kKeys[i] == 14 || kKeys[i] == 33 || kKeys[i] == 35)
            return false;
        for (size_t j = i + 1; j < kCount; j++)
            if (kKeys[i] == kKeys[j])
                return false;
    }
    return true;
}
static_assert(keys_valid(), "keys 0..56 without 14, 33 and 35, each once");

template <size_t... I>
constexpr auto make_defs(std::index_sequence<I...>)
{
    struct Defs { T_XML_MSG_DEF d[sizeof...(I)]; };
    return Defs{{{kKeys[I], &kRoots[I]}...}};
}
constexpr auto kDefs = make_defs(std::make_index_sequence<kCount>{});

} // namespace dmn_schema

const T_XML_MSG_DEF *const msg_defs = dmn_schema::kDefs.d;
const size_t msg_defs_count = dmn_schema::kCount;

const T_XML_MSG_DEF *get_msg_definition(unsigned int key)
{
#if ZUB_EARLIER_LEVEL
    /* The earlier level exchanges the array command blocks raw; its shorter records
     * do not match these tables. */
    if (key == 55 || key == 56)
        return nullptr;
#endif
    for (size_t i = 0; i < dmn_schema::kCount; i++)
        if (dmn_schema::kDefs.d[i].key == key)
            return &dmn_schema::kDefs.d[i];
    return nullptr;
}
