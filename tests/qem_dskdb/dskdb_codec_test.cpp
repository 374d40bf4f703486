// Struct codec: byte layouts written out by hand, a round trip over every
// written kind, sparse pointer arrays, lists, foreign byte order, decode-only
// kinds, hostile items, the field stack in error texts and layout mapping.
#include <stddef.h>
#include <string.h>

#include "dskdb_fixture.h"
#include "opbdskdb_int.h"
#include "qem/qem_mem.h"

namespace dbtest {
namespace {

using Def = QEM_DB_FIELD_DEF_T;

// The nested structure of most tables below. A member that is zero or an empty string gets no
// field item, which the expected bytes rely on: {3, 0, ""} encodes as the 8-byte header and one
// 8-byte field, 16 bytes in all.
struct Sub {
    int32_t a;
    uint16_t b;
    char t[6];
};
// Entry 0 describes the structure itself: kind 1, its id in the offset column and its size in
// memory in the next. The entries after it are the fields, and an entry of kind 0 ends the table.
// A field item carries the field's position in the table, not its offset, so inserting or
// reordering entries changes the stored form.
const Def kSub[] = {{1, 0x51, sizeof(Sub), 0, nullptr},
                    {13, offsetof(Sub, a), 0, 0, nullptr},
                    {11, offsetof(Sub, b), 0, 0, nullptr},
                    {22, offsetof(Sub, t), 6, 0, nullptr},
                    {0, 0, 0, 0, nullptr}};

// The bytes of the handle's buffer from 0 to the position, as hex.
std::string bufHex(QEM_DB *h) { return hex(std::string(reinterpret_cast<const char *>(h->buf), h->pos)); }

// Writes with one handle and reads with another, so that what a test decodes has been through the
// database. The helpers check with EXPECT because the ASSERT macros return without a value and do
// not compile in a function that returns a handle.
class CodecTest : public DbTest {
protected:
    // Encodes `s` as the only item of record `name` and reopens the database as reader, stepped to the item.
    QEM_DB *roundTrip(const Def *defs, const void *s, const std::string &name = "r")
    {
        QEM_DB *w = open(kW);
        EXPECT_EQ(qemDbRecStart(w), 0);
        EXPECT_EQ(qemDbRecPutStruct(w, defs, s), 0);
        EXPECT_EQ(qemDbRecFinishAndWrite(w, name.c_str(), nullptr, nullptr), 0);
        close(w);
        // For entry 0 the offset column is the structure id, and the item is stored under that id.
        return readerAt(name, defs[0].nOffset);
    }
    // Leaves the handle on the record's first item, ready for a get call. A failed check is
    // reported but the handle is still returned, and the caller has to close it.
    QEM_DB *readerAt(const std::string &name, uint32_t id)
    {
        QEM_DB *r = open(0);
        QEM_DB_REC_INFO info{};
        EXPECT_EQ(qemDbRecRead(r, name.c_str(), 0, &info), 0);
        uint32_t got = 0;
        EXPECT_EQ(qemDbRecGetNextItem(r, &got), 0);
        EXPECT_EQ(got, id);
        return r;
    }
    // A record of one structure item with the given value bytes (hex), stepped to the item.
    QEM_DB *rawItem(uint32_t id, const std::string &valueHex)
    {
        // Two hex digits make a byte. The value is what follows the 8-byte item header, which
        // qemDbRecPutBytes supplies, so the strings passed in begin at the first field tag.
        std::string v;
        for (size_t i = 0; i + 1 < valueHex.size(); i += 2)
            v += static_cast<char>(std::stoi(valueHex.substr(i, 2), nullptr, 16));
        QEM_DB *w = open(kW);
        EXPECT_EQ(qemDbRecStart(w), 0);
        EXPECT_EQ(qemDbRecPutBytes(w, id, v.data(), static_cast<uint32_t>(v.size())), 0);
        EXPECT_EQ(qemDbRecFinishAndWrite(w, "raw", nullptr, nullptr), 0);
        close(w);
        return readerAt("raw", id);
    }
};

// ---- layouts ----

struct Scalars {
    int32_t a;
    uint8_t b;
    uint16_t c;
    int64_t d;
    char txt[8];
    char *p;
    Scalars *next;
};
// The field numbers seen in the expected bytes are positions in this table: a is 1, txt is 5, p is
// 6 and the link next is 7. Kind 9 names no table, since the linked structures are of this same
// type.
const Def kScalars[] = {{1, 0x2a, sizeof(Scalars), 0, nullptr},
                        {13, offsetof(Scalars, a), 0, 0, nullptr},
                        {10, offsetof(Scalars, b), 0, 0, nullptr},
                        {11, offsetof(Scalars, c), 0, 0, nullptr},
                        {15, offsetof(Scalars, d), 0, 0, nullptr},
                        {22, offsetof(Scalars, txt), 8, 0, nullptr},
                        {30, offsetof(Scalars, p), 0, 0, nullptr},
                        {9, offsetof(Scalars, next), 0, 0, nullptr},
                        {0, 0, 0, 0, nullptr}};

// 33 elements are one more than a 32-bit bitmap word covers, and the 32 of the next structure fill
// it exactly. Together they pin down what the encoder does at that edge.
struct Ints33 {
    uint32_t v[33];
};
struct Ints32 {
    uint32_t v[32];
};
struct Bytes3 {
    struct E {
        uint8_t x;
    } e[3];
};
const Def kE[] = {{1, 0x61, sizeof(Bytes3::E), 0, nullptr}, {10, 0, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};

// Compares the encoder's buffer with bytes worked out by hand. A structure item is its id and its
// length, both 32-bit little-endian with the 8 header bytes counted in, followed by field items. A
// field tag holds the length in 4-byte units, tag included, above a 10-bit index: 01100000 is
// 0x1001, so 4 units or 16 bytes for field 1.
TEST_F(CodecTest, LayoutGoldens)
{
    QEM_DB *h = open(kW);
    struct Case {
        const char *what;
        const Def *defs;
        const void *s;
        const char *want;
    };
    // Zero numbers, an empty text and null pointers produce no field items, so the result is the
    // bare 8-byte header.
    Scalars zero{};
    Ints33 i33;
    for (auto &v : i33.v)
        v = 7;
    Ints32 i32{};
    Bytes3 b3{{{1}, {1}, {2}}};
    // In the compressed array a set bitmap bit means that the element equals the one before it,
    // and a clear bit that a value is stored. For 33 sevens bit 0 of the first word is clear and
    // the value 7 is stored, bits 1 to 31 are set, and the second word has bit 0 set for element
    // 32.
    const Def d33[] = {{1, 0x33, sizeof(Ints33), 0, nullptr}, {25, 0, 33, 0, nullptr}, {0, 0, 0, 0, nullptr}};
    // The value before the first element counts as 0, so 32 zeros set all 32 bits and store no
    // value. The full bitmap word is still followed by a zero word: tag, ffffffff and 00000000
    // make up the 12 bytes of the field.
    const Def d32[] = {{1, 0x32, sizeof(Ints32), 0, nullptr}, {25, 0, 32, 0, nullptr}, {0, 0, 0, 0, nullptr}};
    // An 8-bit column has its bitmap in bytes instead of words. The elements 1, 1, 2 give 0x02,
    // since just element 1 repeats its predecessor, then the stored values 01 and 02, and a zero
    // byte that pads the field to a multiple of 4.
    const Def db3[] = {{1, 0x62, sizeof(Bytes3), 0, nullptr}, {28, 0, 3, 0, kE}, {0, 0, 0, 0, nullptr}};
    const Def dEmpty[] = {{0, 0, 0, 0, nullptr}};
    const Case cases[] = {
        {"all zero", kScalars, &zero, "2a000000" "08000000"},
        // tag: index 1, 16 bytes; bitmap 0xFFFFFFFE, 7, bitmap 0x00000001
        {"33 x 7", d33, &i33, "33000000" "18000000" "01100000" "feffffff" "07000000" "01000000"},
        {"32 zeros", d32, &i32, "32000000" "14000000" "010c0000" "ffffffff" "00000000"},
        // count 3, column structure item (id 0x61, 16 bytes) with one column: bitmap 0x02, values 1 and 2
        {"8-bit column 1,1,2", db3, &b3,
         "62000000" "20000000" "01180000" "03000000" "61000000" "10000000" "01080000" "02010200"},
        {"table of kind 0", dEmpty, &zero, "00000000" "08000000"},
    };
    // Starting a record sets the position back to the front of the buffer, so one handle serves
    // all cases without any of them being written out.
    for (const Case &c : cases) {
        ASSERT_EQ(qemDbRecStart(h), 0);
        ASSERT_EQ(qemDbRecPutStruct(h, c.defs, c.s), 0) << c.what;
        EXPECT_EQ(bufHex(h), c.want) << c.what;
    }
    close(h);
}

TEST_F(CodecTest, LargeTagForm)
{
    // A raw-bytes member whose field item rounds to 0xFF0000 bytes takes the large form.
    struct Case {
        uint32_t size;
        // In a normal tag the unit count shifted by 10 equals the byte length shifted by 8, so
        // 0xFEFFFC with index 1 gives 0xFEFFFC01. From 0xFF0000 on, the top byte 0xFF marks the
        // large form and the length counts units of 65536: 0xFF0000 is 0xFF units, and 0xFF
        // shifted left by 10 gives 0xFF03FC01.
        uint32_t tag, itemLen;
    } cases[] = {
        {0xFEFFF8u, 0xFEFFFC01u, 0xFEFFFCu},  // 0xFEFFFC: still the normal form
        {0xFEFFFCu, 0xFF03FC01u, 0xFF0000u},  // exactly 0xFF0000
        {0xFEFFFDu, 0xFF040001u, 0x1000000u}, // rounded up to the next 65536
    };
    // The fill is nonzero so that the check on the padding can tell zero bytes from data copied
    // past the member's end.
    std::vector<uint8_t> big(0x1000000, 0xA5);
    QEM_DB *h = open(kW);
    for (const Case &c : cases) {
        const Def defs[] = {{1, 0x77, 0x1000000, 0, nullptr}, {20, 0, c.size, 0, nullptr}, {0, 0, 0, 0, nullptr}};
        ASSERT_EQ(qemDbRecStart(h), 0);
        ASSERT_EQ(qemDbRecPutStruct(h, defs, big.data()), 0);
        // The length is the member size plus the 4-byte tag, rounded up. 0xFEFFFD + 4 = 0xFF0001
        // is just past 0xFF0000, so that item grows to 0x1000000 bytes, 65535 of them padding.
        ASSERT_EQ(h->pos, 8 + c.itemLen);
        EXPECT_EQ(qemdb::getLe32(h->buf + 4), 8 + c.itemLen);
        EXPECT_EQ(qemdb::getLe32(h->buf + 8), c.tag) << std::hex << c.size;
        // The value starts at offset 12, after the 8-byte item header and the 4-byte tag.
        EXPECT_EQ(h->buf[12 + c.size - 1], 0xA5);
        for (uint32_t i = 12 + c.size; i < h->pos; ++i)
            ASSERT_EQ(h->buf[i], 0) << i;
    }
    // The large form decodes back.
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "big", nullptr, nullptr), 0);
    close(h);
    // The stored record is the loop's last item, so the table that reads it back gives the size
    // 0xFEFFFD again.
    QEM_DB *r = readerAt("big", 0x77);
    const Def defs[] = {{1, 0x77, 0x1000000, 0, nullptr}, {20, 0, 0xFEFFFDu, 0, nullptr}, {0, 0, 0, 0, nullptr}};
    std::vector<uint8_t> back(0x1000000, 0);
    ASSERT_EQ(qemDbRecGetStruct(r, defs, back.data(), nullptr), 0);
    EXPECT_EQ(back[0], 0xA5);
    // 0xFEFFFC is the member's last byte and 0xFEFFFD the first one after it, which stays zero.
    EXPECT_EQ(back[0xFEFFFC], 0xA5);
    EXPECT_EQ(back[0xFEFFFD], 0);
    close(r);
}

// ---- a round trip over every written kind ----

struct All {
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    uint32_t raw32;
    uint64_t u64;
    Sub emb;
    uint8_t raw[5];
    char fix[4];
    char txt[8];
    uint8_t t23[3];
    uint16_t a16[3];
    uint32_t a32[5];
    Sub rows[2];
    Sub cols[3];
    char *ptxt;
    Sub *psub;
    uint8_t *pbytes;
    int32_t nbytes;
    uint32_t *pints;
    int32_t nints;
    Sub *prow;
    int32_t nrow;
    // No count member goes with pfix2: kinds 43 and 45 take the number of elements from the table,
    // 2 here, so the pointer has to lead to at least that many.
    Sub *pfix2;
    Sub *pcol;
    int32_t ncol;
    Sub *pcol2;
    Sub **pp;
    int32_t npp;
    Sub *pc16;
    // Kind 47 goes with a 16-bit count, while the other counted arrays here use int32_t. Changing
    // this type without the kind would make the codec and the structure disagree about the width.
    int16_t nc16;
    char **ptxts;
    int32_t ntxt;
    uint16_t *p16;
    int32_t n16;
};
#define OFF(m) static_cast<uint32_t>(offsetof(All, m))
// The meaning of the third column depends on the kind. For arrays inside the structure and for
// kinds 43 and 45 it is a number of elements or bytes; for counted pointers such as 40 or 46 it is
// the offset of the member that holds the count.
const Def kAll[] = {{1, 0x100, sizeof(All), 0, nullptr},
                    {10, OFF(u8), 0, 0, nullptr},
                    {11, OFF(u16), 0, 0, nullptr},
                    {13, OFF(u32), 0, 0, nullptr},
                    {14, OFF(raw32), 0, 0, nullptr},
                    {15, OFF(u64), 0, 0, nullptr},
                    {17, OFF(emb), 0, 0, kSub},
                    {20, OFF(raw), 5, 0, nullptr},
                    {21, OFF(fix), 4, 0, nullptr},
                    {22, OFF(txt), 8, 0, nullptr},
                    {23, OFF(t23), 3, 0, nullptr},
                    {24, OFF(a16), 3, 0, nullptr},
                    {25, OFF(a32), 5, 0, nullptr},
                    {27, OFF(rows), 2, 0, kSub},
                    {28, OFF(cols), 3, 0, kSub},
                    {30, OFF(ptxt), 0, 0, nullptr},
                    {32, OFF(psub), 0, 0, kSub},
                    {40, OFF(pbytes), OFF(nbytes), 0, nullptr},
                    {41, OFF(pints), OFF(nints), 0, nullptr},
                    {42, OFF(prow), OFF(nrow), 0, kSub},
                    {43, OFF(pfix2), 2, 0, kSub},
                    {44, OFF(pcol), OFF(ncol), 0, kSub},
                    {45, OFF(pcol2), 2, 0, kSub},
                    {46, OFF(pp), OFF(npp), 0, kSub},
                    {47, OFF(pc16), OFF(nc16), 0, kSub},
                    {48, OFF(ptxts), OFF(ntxt), 0, nullptr},
                    {52, OFF(p16), OFF(n16), 0, nullptr},
                    {0, 0, 0, 0, nullptr}};

// Compares t as text, so bytes after its terminator do not matter.
void expectSub(const Sub &got, const Sub &want, const std::string &where)
{
    EXPECT_EQ(got.a, want.a) << where;
    EXPECT_EQ(got.b, want.b) << where;
    EXPECT_STREQ(got.t, want.t) << where;
}

TEST_F(CodecTest, RoundTripEveryKind)
{
    Sub s1{-5, 0x1234, "abc"}, s2{7, 0, "hello"}, s3{0, 9, ""};
    // The arrays mix runs, changes and zeros, so that the compressed forms hold both repeated and
    // stored values. In pcol, element 1 repeats element 0 in all members, and at element 2 the
    // member a falls to 0 while b changes to 9.
    Sub prow[3] = {s1, s1, s2}, pfix2[2] = {s2, s3}, pcol[4] = {s1, s1, s3, s2}, pcol2[2] = {s3, s1},
        pc16[2] = {s2, s2};
    Sub pps = s2;
    // The null in the middle has to keep its place, so that the third entry comes back at index 2
    // and not at 1.
    Sub *pp[3] = {&pps, nullptr, &pps};
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    uint32_t ints[4] = {9, 9, 0, 0x80000000u};
    uint16_t shorts[3] = {0, 0, 0xFFFF};
    char t0[] = "one", t2[] = "";
    // A null text and an empty one are different values and must stay so: ptxts[1] comes back
    // null, ptxts[2] as a pointer to an empty string.
    char *texts[3] = {t0, nullptr, t2};
    char ptxt[] = "pointed text";
    All a{};
    a.u8 = 0xFE;
    a.u16 = 0xBEEF;
    a.u32 = 0xDEADBEEF;
    a.raw32 = 0x01020304;
    a.u64 = 0x1122334455667788ull;
    a.emb = s1;
    memcpy(a.raw, "\x00\x01\x00\x02\xff", 5);
    memcpy(a.fix, "WXYZ", 4);
    strcpy(a.txt, "seven77");
    memcpy(a.t23, "\x05\x06\x07", 3);
    // Elements not set here are zero from the initialiser: a16 is 1, 0, 3 and a32 is 0, 4, 4, 0,
    // 0xFFFFFFFF.
    a.a16[0] = 1;
    a.a16[2] = 3;
    a.a32[1] = 4;
    a.a32[2] = 4;
    a.a32[4] = 0xFFFFFFFF;
    a.rows[0] = s2;
    a.rows[1] = s1;
    a.cols[0] = s1;
    a.cols[1] = s1;
    a.cols[2] = s2;
    a.ptxt = ptxt;
    a.psub = &pps;
    a.pbytes = bytes;
    a.nbytes = 5;
    a.pints = ints;
    a.nints = 4;
    a.prow = prow;
    a.nrow = 3;
    a.pfix2 = pfix2;
    a.pcol = pcol;
    a.ncol = 4;
    a.pcol2 = pcol2;
    a.pp = pp;
    a.npp = 3;
    a.pc16 = pc16;
    a.nc16 = 2;
    a.ptxts = texts;
    a.ntxt = 3;
    a.p16 = shorts;
    a.n16 = 3;

    QEM_DB *r = roundTrip(kAll, &a);
    All *b = nullptr;
    // With no destination given, the decoder allocates the structure and hands it over through b.
    // The caller then owns it together with the blocks it points to, until qemDbFreeStructMem with
    // flags 0 releases the whole tree.
    ASSERT_EQ(qemDbRecGetStruct(r, kAll, nullptr, reinterpret_cast<void **>(&b)), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->u8, a.u8);
    EXPECT_EQ(b->u16, a.u16);
    EXPECT_EQ(b->u32, a.u32);
    EXPECT_EQ(b->raw32, a.raw32);
    EXPECT_EQ(b->u64, a.u64);
    expectSub(b->emb, s1, "emb");
    EXPECT_EQ(memcmp(b->raw, a.raw, 5), 0);
    EXPECT_EQ(memcmp(b->fix, a.fix, 4), 0);
    EXPECT_STREQ(b->txt, "seven77");
    EXPECT_EQ(memcmp(b->t23, a.t23, 3), 0);
    EXPECT_EQ(memcmp(b->a16, a.a16, sizeof a.a16), 0);
    EXPECT_EQ(memcmp(b->a32, a.a32, sizeof a.a32), 0);
    expectSub(b->rows[0], s2, "rows0");
    expectSub(b->rows[1], s1, "rows1");
    for (int i = 0; i < 3; ++i)
        expectSub(b->cols[i], a.cols[i], "cols" + std::to_string(i));
    ASSERT_NE(b->ptxt, nullptr);
    EXPECT_STREQ(b->ptxt, ptxt);
    ASSERT_NE(b->psub, nullptr);
    expectSub(*b->psub, s2, "psub");
    ASSERT_EQ(b->nbytes, 5);
    EXPECT_EQ(memcmp(b->pbytes, bytes, 5), 0);
    ASSERT_EQ(b->nints, 4);
    EXPECT_EQ(memcmp(b->pints, ints, sizeof ints), 0);
    ASSERT_EQ(b->nrow, 3);
    for (int i = 0; i < 3; ++i)
        expectSub(b->prow[i], prow[i], "prow" + std::to_string(i));
    ASSERT_NE(b->pfix2, nullptr);
    expectSub(b->pfix2[0], s2, "pfix2 0");
    expectSub(b->pfix2[1], s3, "pfix2 1");
    ASSERT_EQ(b->ncol, 4);
    for (int i = 0; i < 4; ++i)
        expectSub(b->pcol[i], pcol[i], "pcol" + std::to_string(i));
    ASSERT_NE(b->pcol2, nullptr);
    expectSub(b->pcol2[0], s3, "pcol2 0");
    expectSub(b->pcol2[1], s1, "pcol2 1");
    ASSERT_EQ(b->npp, 3);
    ASSERT_NE(b->pp[0], nullptr);
    EXPECT_EQ(b->pp[1], nullptr);
    ASSERT_NE(b->pp[2], nullptr);
    expectSub(*b->pp[2], s2, "pp2");
    ASSERT_EQ(b->nc16, 2);
    expectSub(b->pc16[1], s2, "pc16");
    ASSERT_EQ(b->ntxt, 3);
    EXPECT_STREQ(b->ptxts[0], "one");
    EXPECT_EQ(b->ptxts[1], nullptr);
    ASSERT_NE(b->ptxts[2], nullptr);
    EXPECT_STREQ(b->ptxts[2], "");
    ASSERT_EQ(b->n16, 3);
    EXPECT_EQ(memcmp(b->p16, shorts, sizeof shorts), 0);
    // Everything the tree owns is released (the sanitizer's leak check sees the rest).
    EXPECT_EQ(qemDbFreeStructMem(kAll, b, 0), 0);
    close(r);
}

// Null entries take no space: after the full count, the one entry that is set is stored as its
// index and a nested item. The field is 4 bytes of tag, 4 of count, 4 of index and 16 of item, 28
// bytes or 7 units, hence the tag 011c0000.
TEST_F(CodecTest, SparsePointerArray)
{
    struct P {
        Sub **pp;
        int32_t n;
    };
    const Def defs[] = {{1, 0x46, sizeof(P), 0, nullptr}, {46, 0, offsetof(P, n), 0, kSub}, {0, 0, 0, 0, nullptr}};
    Sub s{3, 0, ""};
    Sub *arr[4] = {nullptr, nullptr, &s, nullptr};
    P p{arr, 4};
    QEM_DB *h = open(kW);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutStruct(h, defs, &p), 0);
    // count 4, index 2, nested item {0x51, 16: index 1 = 3}
    EXPECT_EQ(bufHex(h), "46000000" "24000000" "011c0000" "04000000" "02000000"
                         "51000000" "10000000" "01080000" "03000000");
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "r", nullptr, nullptr), 0);
    close(h);
    QEM_DB *r = readerAt("r", 0x46);
    P back{};
    ASSERT_EQ(qemDbRecGetStruct(r, defs, &back, nullptr), 0);
    // The count is the length of the array, not the number of stored entries, so all 4 slots must
    // exist and those without an entry must read as null.
    ASSERT_EQ(back.n, 4);
    EXPECT_EQ(back.pp[0], nullptr);
    EXPECT_EQ(back.pp[1], nullptr);
    ASSERT_NE(back.pp[2], nullptr);
    EXPECT_EQ(back.pp[2]->a, 3);
    EXPECT_EQ(back.pp[3], nullptr);
    // back is a local variable, so the call must leave the structure itself alone and release just
    // what hangs from it.
    EXPECT_EQ(qemDbFreeStructMem(defs, &back, QEM_DB_FREE_KEEP_TOP), 0);
    close(r);
}

// A list is flattened into items that follow one another in the record instead of nesting. The
// empty field 7, a 4-byte tag without a value, tells the decoder that the next item continues the
// list; the last element has none.
TEST_F(CodecTest, LinkedList)
{
    Scalars c{3, 0, 0, 0, "", nullptr, nullptr}, b{2, 0, 0, 0, "", nullptr, &c}, a{1, 0, 0, 0, "", nullptr, &b};
    QEM_DB *h = open(kW);
    ASSERT_EQ(qemDbRecStart(h), 0);
    ASSERT_EQ(qemDbRecPutStruct(h, kScalars, &a), 0);
    // Three structure items; the first two carry an empty field item for the link (index 7).
    EXPECT_EQ(bufHex(h), "2a000000" "14000000" "01080000" "01000000" "07040000"
                         "2a000000" "14000000" "01080000" "02000000" "07040000"
                         "2a000000" "10000000" "01080000" "03000000");
    ASSERT_EQ(qemDbRecPutInt(h, 5, 99), 0);  // an item after the list
    ASSERT_EQ(qemDbRecFinishAndWrite(h, "r", nullptr, nullptr), 0);
    close(h);
    QEM_DB *r = readerAt("r", 0x2a);
    Scalars head{};
    ASSERT_EQ(qemDbRecGetStruct(r, kScalars, &head, nullptr), 0);
    EXPECT_EQ(head.a, 1);
    ASSERT_NE(head.next, nullptr);
    EXPECT_EQ(head.next->a, 2);
    ASSERT_NE(head.next->next, nullptr);
    EXPECT_EQ(head.next->next->a, 3);
    EXPECT_EQ(head.next->next->next, nullptr);
    // The walk continues after the list.
    uint32_t id = 0, v = 0;
    // The decoder has to consume the three linked items as one value. Were the position left after
    // the first of them, this step would return 0x2a instead of 5.
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    EXPECT_EQ(id, 5u);
    ASSERT_EQ(qemDbRecGetInt(r, &v), 0);
    EXPECT_EQ(v, 99u);
    // Keeping the head frees both linked structures (else the leak check fails).
    EXPECT_EQ(qemDbFreeStructMem(kScalars, &head, QEM_DB_FREE_KEEP_TOP), 0);
    close(r);
}

// Reads a file made by a separate writer in big-endian order. The decimal numbers in its input are
// the expected values: 153 is the id 0x99, 16909060 is 0x01020304 and 4660 is 0x1234. Kind 13
// converts to the host's order, while kind 14 hands over the stored bytes, which a little-endian
// host reads as 0x04030201.
TEST_F(CodecTest, BigEndianWriter)
{
    struct Be {
        uint32_t swapped;
        uint32_t asStored;
        uint16_t s16;
        uint64_t s64;
    };
    const Def defs[] = {{1, 0x99, sizeof(Be), 0, nullptr},
                        {13, offsetof(Be, swapped), 0, 0, nullptr},
                        {14, offsetof(Be, asStored), 0, 0, nullptr},
                        {11, offsetof(Be, s16), 0, 0, nullptr},
                        {15, offsetof(Be, s64), 0, 0, nullptr},
                        {0, 0, 0, 0, nullptr}};
    std::string path = dir_->path() + "/be.db";
    pyWrite(path,
            R"({"order": "be", "cn": 1, "time": 5, "records": [{"name": "s", "items": [["struct", 153, )"
            R"([[1, "u32", 16909060], [2, "u32", 16909060], [3, "u16", 4660], [4, "u64", 1234605616436508552]]]]}]})",
            dir_->path());
    QEM_DB *r = open(0, 0, path);
    ASSERT_NE(r, nullptr);
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(r, "s", 0, &info), 0);
    uint32_t id = 0;
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    ASSERT_EQ(id, 0x99u);
    Be b{};
    ASSERT_EQ(qemDbRecGetStruct(r, defs, &b, nullptr), 0);
    EXPECT_EQ(b.swapped, 0x01020304u);
    EXPECT_EQ(b.asStored, 0x04030201u);  // the bytes 01 02 03 04 as stored
    EXPECT_EQ(b.s16, 0x1234u);
    EXPECT_EQ(b.s64, 0x1122334455667788ull);
    close(r);
}

// Shows which kinds are converted: 21 and 22 from EBCDIC, 25 in byte order for the bitmap as well
// as the values, and 20 not at all. The bitmap 0x00000002 marks element 1 as a repeat, so the
// stored 5 and 6 expand to 5, 5, 6. The id 152 is 0x98.
TEST_F(CodecTest, BigEndianEbcdicWriter)
{
    struct Eb {
        char txt[6];
        uint32_t a[3];
        char fixed[3];
        uint8_t raw[3];
    };
    const Def defs[] = {{1, 0x98, sizeof(Eb), 0, nullptr},
                        {22, offsetof(Eb, txt), 6, 0, nullptr},
                        {25, offsetof(Eb, a), 3, 0, nullptr},
                        {21, offsetof(Eb, fixed), 3, 0, nullptr},
                        {20, offsetof(Eb, raw), 3, 0, nullptr},
                        {0, 0, 0, 0, nullptr}};
    std::string path = dir_->path() + "/eb.db";
    // "ABC" in EBCDIC; 5, 5, 6 compressed with a big-endian bitmap word 0x00000002; "XYZ"; raw C1 C2 C3.
    pyWrite(path,
            R"({"order": "be", "ebcdic": true, "cn": 1, "time": 5, "records": [{"name": "s", "items": [)"
            R"(["struct", 152, [[1, "hex", "c1c2c300"], [2, "hex", "000000020000000500000006"],)"
            R"( [3, "hex", "e7e8e9"], [4, "hex", "c1c2c3"]]]]}]})",
            dir_->path());
    QEM_DB *r = open(0, 0, path);
    ASSERT_NE(r, nullptr);
    QEM_DB_REC_INFO info{};
    ASSERT_EQ(qemDbRecRead(r, "s", 0, &info), 0);
    uint32_t id = 0;
    ASSERT_EQ(qemDbRecGetNextItem(r, &id), 0);
    ASSERT_EQ(id, 0x98u);
    Eb e{};
    ASSERT_EQ(qemDbRecGetStruct(r, defs, &e, nullptr), 0);
    EXPECT_STREQ(e.txt, "ABC");
    EXPECT_EQ(e.a[0], 5u);
    EXPECT_EQ(e.a[1], 5u);
    EXPECT_EQ(e.a[2], 6u);
    EXPECT_EQ(std::string(e.fixed, 3), "XYZ");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(e.raw), 3), "\xc1\xc2\xc3");  // kind 20 is not converted
    close(r);
}

// Stored width and member width differ for some of these kinds. Kind 3 widens the 16-bit 0xFFFF
// with its sign to -1, kind 5 does the same from 32 to 64 bits, and kind 4 keeps just the low byte
// of 0x0000ABCD, which is 0xCD.
TEST_F(CodecTest, DecodeOnlyKinds)
{
    struct D {
        int32_t k3;
        uint8_t k4;
        int64_t k5;
        int32_t k6;
        uint8_t k7;
        char *k8;
        int64_t k5b;
    };
    const Def defs[] = {{1, 0x40, sizeof(D), 0, nullptr},
                        {3, offsetof(D, k3), 0, 0, nullptr},
                        {4, offsetof(D, k4), 0, 0, nullptr},
                        {5, offsetof(D, k5), 0, 0, nullptr},
                        {6, offsetof(D, k6), 0, 0, nullptr},
                        {7, offsetof(D, k7), 0, 0, nullptr},
                        {8, offsetof(D, k8), 0, 0, nullptr},
                        {5, offsetof(D, k5b), 0, 0, nullptr},
                        {0, 0, 0, 0, nullptr}};
    // index 1: 16-bit 0xFFFF; 2: 32-bit 0x0000ABCD; 3: 32-bit 0xFFFFFFFF; 4: 32-bit 7; 5: byte 9;
    // 6: text "hi"; 7: 32-bit 5
    QEM_DB *r = rawItem(0x40, "01080000" "ffff0000" "02080000" "cdab0000" "03080000" "ffffffff"
                              "04080000" "07000000" "05080000" "09000000" "06080000" "68690000"
                              "07080000" "05000000");
    D d{};
    ASSERT_EQ(qemDbRecGetStruct(r, defs, &d, nullptr), 0);
    EXPECT_EQ(d.k3, -1);
    EXPECT_EQ(d.k4, 0xCD);
    EXPECT_EQ(d.k5, -1);
    EXPECT_EQ(d.k6, 7);
    EXPECT_EQ(d.k7, 9);
    ASSERT_NE(d.k8, nullptr);
    EXPECT_STREQ(d.k8, "hi");
    EXPECT_EQ(d.k5b, 5);
    EXPECT_EQ(qemDbFreeStructMem(defs, &d, QEM_DB_FREE_KEEP_TOP), 0);
    close(r);
}

// ---- hostile items ----

struct Host {
    Sub emb[2];
    Sub *prow;
    int32_t nrow;
    Sub *psub;
    Sub *pcol;
    int32_t ncol;
    uint8_t *pb;
    int32_t nb;
};
// The hand-made values address these fields by position, the first byte of a tag: 01 is emb, 02
// prow, 03 psub, 04 pcol and 05 pb.
const Def kHost[] = {{1, 0x70, sizeof(Host), 0, nullptr},
                     {27, offsetof(Host, emb), 2, 0, kSub},
                     {42, offsetof(Host, prow), offsetof(Host, nrow), 0, kSub},
                     {32, offsetof(Host, psub), 0, 0, kSub},
                     {44, offsetof(Host, pcol), offsetof(Host, ncol), 0, kSub},
                     {40, offsetof(Host, pb), offsetof(Host, nb), 0, nullptr},
                     {0, 0, 0, 0, nullptr}};

// Each value breaks one rule of the layout. In the last, 050c0000 is field 5 with 12 bytes: the
// tag, a byte count of 0x1000 and 4 bytes of data, so the count claims more than is there. A count
// has to be held against the bytes present before memory is sized from it; 0x7fffffff rows of Sub
// would ask for some 25 GB.
TEST_F(CodecTest, HostileItems)
{
    struct Case {
        const char *what;
        const char *value;
        // The code depends on the place as well as the fault: a wrong id is QEM_DB_RC_CORRUPT in a
        // nested item but QEM_DB_RC_WRONG_ITEM in a column array.
        int rc;
    } cases[] = {
        {"nested id mismatch", "030c0000" "52000000" "08000000", QEM_DB_RC_CORRUPT},
        {"nested item longer than its field", "030c0000" "51000000" "40000000", QEM_DB_RC_REC_CORRUPT},
        {"nested item missing", "03040000", QEM_DB_RC_END_OF_RECORD},
        {"field tag past the item", "01400000" "00000000", QEM_DB_RC_REC_CORRUPT},
        {"field tag of length 0", "01000000" "00000000", QEM_DB_RC_REC_CORRUPT},
        {"row count beyond the bytes", "020c0000" "ffffff7f" "51000000", QEM_DB_RC_CORRUPT},
        {"column count beyond the bytes", "04100000" "ffffff0f" "51000000" "08000000", QEM_DB_RC_CORRUPT},
        {"negative count", "02080000" "ffffffff", QEM_DB_RC_CORRUPT},
        {"column id mismatch", "04100000" "01000000" "52000000" "08000000", QEM_DB_RC_WRONG_ITEM},
        {"byte count beyond the bytes", "050c0000" "00100000" "41424344", QEM_DB_RC_CORRUPT},
    };
    for (const Case &c : cases) {
        QEM_DB *r = rawItem(0x70, c.value);
        // After a failure the caller cannot tell which fields were reached, so the pointers in h
        // have to be null again. One left set would either leak or lead to freed memory.
        Host h{};
        EXPECT_EQ(qemDbRecGetStruct(r, kHost, &h, nullptr), c.rc) << c.what;
        // What was decoded is released again.
        EXPECT_EQ(h.prow, nullptr) << c.what;
        EXPECT_EQ(h.pcol, nullptr) << c.what;
        EXPECT_EQ(h.psub, nullptr) << c.what;
        EXPECT_EQ(h.pb, nullptr) << c.what;
        close(r);
    }
}

// The field is 4 bytes of tag, 4 of count and three 16-byte items, 56 bytes or 14 units, hence the
// tag 01380000. The item is well formed and decoding succeeds; just the surplus element is
// dropped.
TEST_F(CodecTest, EmbeddedCountClampedToArraySize)
{
    // Count 3 for an embedded array of 2: the third element is not written past the array.
    QEM_DB *r = rawItem(0x70, "01380000" "03000000" "51000000" "10000000" "01080000" "01000000"
                              "51000000" "10000000" "01080000" "02000000"
                              "51000000" "10000000" "01080000" "03000000");
    struct Guarded {
        Host h;
        uint8_t guard[64];
    } g{};
    ASSERT_EQ(qemDbRecGetStruct(r, kHost, &g.h, nullptr), 0);
    EXPECT_EQ(g.h.emb[0].a, 1);
    EXPECT_EQ(g.h.emb[1].a, 2);
    // A third element would begin at offset 24, right where prow lies, so a null prow shows that
    // it was not written. The guard catches writes that go beyond the structure.
    EXPECT_EQ(g.h.prow, nullptr);
    for (uint8_t b : g.guard)
        ASSERT_EQ(b, 0);
    close(r);
}

// Kind 43 has no count member, so whoever uses the structure must be able to rely on S elements.
// Missing ones are zero and surplus ones are dropped: one stored element gives 1, 0 and three
// stored elements give 1, 2.
TEST_F(CodecTest, PointedArrayOfSHoldsSElements)
{
    // Kind 43 with S = 2: a stored count of 1 or 3 still gives an array of exactly 2 elements.
    struct F {
        Sub *p;
    };
    const Def defs[] = {{1, 0x43, sizeof(F), 0, nullptr}, {43, 0, 2, 0, kSub}, {0, 0, 0, 0, nullptr}};
    const std::string one = "51000000" "10000000" "01080000" "01000000";
    const std::string two = "51000000" "10000000" "01080000" "02000000";
    struct Case {
        std::string value;
        int32_t a0, a1;
    } cases[] = {
        {"01180000" "01000000" + one, 1, 0},
        {"01380000" "03000000" + one + two + two, 1, 2},
    };
    for (const Case &c : cases) {
        QEM_DB *r = rawItem(0x43, c.value);
        F f{};
        ASSERT_EQ(qemDbRecGetStruct(r, defs, &f, nullptr), 0);
        ASSERT_NE(f.p, nullptr);
        EXPECT_EQ(f.p[0].a, c.a0);
        EXPECT_EQ(f.p[1].a, c.a1);
        close(r);
        // Writing the decoded structure back makes the encoder read both elements. An array
        // allocated for the stored count of 1 would be read past its end here.
        QEM_DB *w = open(kW);
        ASSERT_EQ(qemDbRecStart(w), 0);
        EXPECT_EQ(qemDbRecPutStruct(w, defs, &f), 0);
        close(w, QEM_DB_CLOSE_DISCARD);
        EXPECT_EQ(qemDbFreeStructMem(defs, &f, QEM_DB_FREE_KEEP_TOP), 0);
    }
}

struct Deep {
    int32_t v;
    Deep *down;
};
extern const Def kDeep[];
// The table names itself for the field down, so nothing in the description bounds the nesting; the
// data and the codec's own limit do.
const Def kDeep[] = {{1, 0x44, sizeof(Deep), 0, nullptr},
                     {13, offsetof(Deep, v), 0, 0, nullptr},
                     {32, offsetof(Deep, down), 0, 0, kDeep},
                     {0, 0, 0, 0, nullptr}};

// A chain of 21 structures fills the depths 0 to 20 and passes; the 22nd would sit at depth 21.
// Encoder and decoder have to share the limit, or a record could be written that cannot be read
// back.
TEST_F(CodecTest, NestingDepth)
{
    // Depths 0 to 20 are allowed; the structure at depth 21 fails.
    struct Case {
        int levels;
        int rc;
    } cases[] = {{21, 0}, {22, QEM_DB_RC_CORRUPT}};
    for (const Case &c : cases) {
        // The vector gets its full size here and must not grow later, since each down points into
        // it.
        std::vector<Deep> chain(static_cast<size_t>(c.levels));
        for (int i = 0; i < c.levels; ++i) {
            chain[static_cast<size_t>(i)].v = i + 1;
            chain[static_cast<size_t>(i)].down = i + 1 < c.levels ? &chain[static_cast<size_t>(i) + 1] : nullptr;
        }
        QEM_DB *h = open(kW);
        ASSERT_EQ(qemDbRecStart(h), 0);
        EXPECT_EQ(qemDbRecPutStruct(h, kDeep, chain.data()), c.rc) << c.levels;
        if (c.rc != 0) {
            EXPECT_EQ(qemDbRecPutInt(h, 1, 1), c.rc) << "the failure stays pending";
            close(h);
            continue;
        }
        ASSERT_EQ(qemDbRecFinishAndWrite(h, "deep", nullptr, nullptr), 0);
        close(h);
        QEM_DB *r = readerAt("deep", 0x44);
        Deep *d = nullptr;
        ASSERT_EQ(qemDbRecGetStruct(r, kDeep, nullptr, reinterpret_cast<void **>(&d)), 0);
        int n = 0;
        // Level k holds the value k, counted from 1, so the walk checks the order of the levels as
        // well as their number.
        for (Deep *p = d; p != nullptr; p = p->down)
            EXPECT_EQ(p->v, ++n);
        EXPECT_EQ(n, c.levels);
        EXPECT_EQ(qemDbFreeStructMem(kDeep, d, 0), 0);
        close(r);
    }
    // A hand-made record nested 22 deep is refused by the decoder.
    std::string v;
    // Builds the value from the inside out. Each turn puts a 4-byte tag for field 2 and an 8-byte
    // header in front of what is there, 12 bytes more a level. 21 turns and the structure item
    // that rawItem adds make 22 structures. The field v is left out, which is valid, so depth is
    // the one thing wrong with the record.
    for (int i = 0; i < 21; ++i) {
        std::string inner = v;
        // inner is hex text with two digits a byte, hence the division.
        uint32_t len = 8 + static_cast<uint32_t>(inner.size() / 2);
        char w[40];
        // The tag counts 4-byte units and includes itself. The innermost item is 8 bytes long, so
        // 12 / 4 = 3 and 3 << 10 | 2 is 0x0c02. Swapping the bytes makes %08x print them in
        // little-endian order, 020c0000.
        snprintf(w, sizeof w, "%08x", __builtin_bswap32(((len + 4) / 4) << 10 | 2));
        std::string tag = w;
        snprintf(w, sizeof w, "44000000%08x", __builtin_bswap32(len));
        v = tag + w + inner;
    }
    QEM_DB *r = rawItem(0x44, v);
    Deep *d = nullptr;
    // The decoder allocates this tree itself, so on failure it has to release what it built and
    // leave d null.
    EXPECT_EQ(qemDbRecGetStruct(r, kDeep, nullptr, reinterpret_cast<void **>(&d)), QEM_DB_RC_CORRUPT);
    EXPECT_EQ(d, nullptr);
    close(r);
}

// The error text names the id of the outermost structure and the field position at each level,
// counted from 1 without entry 0. So fields=2.2. is the second field of badInner, reached through
// the second field of the outer table.
TEST_F(CodecTest, DescriptorErrorsNameTheFieldStack)
{
    struct Two {
        int32_t a;
        Sub s;
    };
    // The first field is valid, so the rejected kind 12 sits at position 2.
    const Def badInner[] = {{1, 0x52, sizeof(Sub), 0, nullptr}, {13, 0, 0, 0, nullptr}, {12, 4, 0, 0, nullptr},
                            {0, 0, 0, 0, nullptr}};
    struct Case {
        const char *what;
        // Four entries fit the longest case, two fields between entry 0 and the end entry; shorter
        // tables are filled up with more end entries.
        Def defs[4];
        // A missing sub-table has two codes, QEM_DB_RC_BAD_FIELD_TYPE for an embedded structure
        // and QEM_DB_RC_BAD_ITEM for an array. The #1 and #2 in the text tell them apart as well.
        int rc;
        const char *text;
    } cases[] = {
        {"invalid kind",
         {{1, 0x2b, sizeof(Two), 0, nullptr}, {13, 0, 0, 0, nullptr}, {16, 4, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}},
         QEM_DB_RC_BAD_FIELD_TYPE,
         "Field Descriptor has invalid type (eFldType) (FieldStack: ID=0x2b, fields=2.)"},
        {"embedded structure without table",
         {{1, 0x2b, sizeof(Two), 0, nullptr}, {17, 4, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}},
         QEM_DB_RC_BAD_FIELD_TYPE,
         "Field Descriptor missing pSubstructDefs value (#1) (FieldStack: ID=0x2b, fields=1.)"},
        {"array without table",
         {{1, 0x2b, sizeof(Two), 0, nullptr}, {27, 4, 1, 0, nullptr}, {0, 0, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}},
         QEM_DB_RC_BAD_ITEM,
         "Field Descriptor missing pSubstructDefs value (#2) (FieldStack: ID=0x2b, fields=1.)"},
        {"invalid kind one level down",
         {{1, 0x2b, sizeof(Two), 0, nullptr}, {13, 0, 0, 0, nullptr}, {17, 4, 0, 0, badInner}, {0, 0, 0, 0, nullptr}},
         QEM_DB_RC_BAD_FIELD_TYPE,
         "Field Descriptor has invalid type (eFldType) (FieldStack: ID=0x2b, fields=2.2.)"},
    };
    Two t{1, {2, 3, "x"}};
    for (const Case &c : cases) {
        QEM_DB *h = open(kW);
        ASSERT_EQ(qemDbRecStart(h), 0);
        EXPECT_EQ(qemDbRecPutStruct(h, c.defs, &t), c.rc) << c.what;
        EXPECT_STREQ(h->errText, c.text) << c.what;
        // The failed put stays with the handle, so finishing returns its code too and a caller
        // that ignored the put still learns of it.
        EXPECT_EQ(qemDbRecFinishAndWrite(h, "x", nullptr, nullptr), c.rc) << c.what;
        close(h);
    }
}

TEST_F(CodecTest, ArgumentsAndModes)
{
    Sub s{1, 2, "a"};
    QEM_DB *w = open(kW);
    // The three failing calls before the start must leave no pending error, unlike a bad
    // descriptor met while encoding: the start, put and finish that follow on the same handle have
    // to succeed.
    EXPECT_EQ(qemDbRecPutStruct(w, nullptr, &s), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbRecPutStruct(w, kSub, nullptr), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbRecGetStruct(w, kSub, &s, nullptr), QEM_DB_RC_NO_RECORD);
    ASSERT_EQ(qemDbRecStart(w), 0);
    ASSERT_EQ(qemDbRecPutStruct(w, kSub, &s), 0);
    ASSERT_EQ(qemDbRecFinishAndWrite(w, "s", nullptr, nullptr), 0);
    close(w);
    QEM_DB *r = readerAt("s", 0x51);
    EXPECT_EQ(qemDbRecPutStruct(r, kSub, &s), QEM_DB_RC_READ_MODE);
    // A table that does not begin with kind 1, or whose entry 0 has size 0, is refused without
    // using up the item. The valid call further down still finds it on the same handle.
    const Def notFirst[] = {{13, 0, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
    const Def noSize[] = {{1, 0x51, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
    EXPECT_EQ(qemDbRecGetStruct(r, notFirst, &s, nullptr), QEM_DB_RC_BAD_FIELD_TYPE);
    EXPECT_EQ(qemDbRecGetStruct(r, noSize, &s, nullptr), QEM_DB_RC_BAD_FIELD_TYPE);
    // At top level the caller's structure is zero-filled first.
    Sub back{99, 99, "zzzzz"};
    ASSERT_EQ(qemDbRecGetStruct(r, kSub, &back, nullptr), 0);
    expectSub(back, s, "back");
    close(r);
    // Freeing a null structure succeeds, as free() accepts null. A missing table is an error,
    // because the table is what tells which members point to memory to release.
    EXPECT_EQ(qemDbFreeStructMem(kSub, nullptr, 0), 0);
    EXPECT_EQ(qemDbFreeStructMem(nullptr, &s, 0), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbMapStructNewToOld(), QEM_DB_RC_NOT_SUPPORTED);
}

// ---- old-to-new mapping ----

TEST_F(CodecTest, MapOldToNew)
{
    // Old element (big-endian writer, 24 bytes): u16 at 0, u16 0xFFFF at 2, u32 at 4, text "AB" in EBCDIC at 8
    // (4 bytes), u32 0xFFFFFFFF at 12, u8 at 16, u16 copy at 18, u32 copy at 20.
    const uint8_t old[2][24] = {
        {0x12, 0x34, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0xC1, 0xC2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
         0x80, 0, 0xAA, 0xBB, 1, 2, 3, 4},
        {0, 1, 0, 2, 0, 0, 0, 3, 0xC3, 0, 0, 0, 0, 0, 0, 4, 5, 0, 0xCC, 0xDD, 5, 6, 7, 8}};
    struct New {
        uint16_t a;
        int32_t b;
        uint32_t c;
        char t[3];
        int64_t d;
        uint16_t e;
        uint16_t f;
        uint32_t g;
    };
    // A row is the kind, old offset, new offset, old length and new length; entry 0 gives the
    // sizes of a whole element, which are the strides through both arrays. The kinds have a
    // numbering of their own: 12 is valid here but is an invalid field kind in the codec's tables.
    const QEM_DB_MAP_DEF_T map[] = {{1, 0, 0, 24, sizeof(New)},
                                    {11, 0, offsetof(New, a), 2, 2},
                                    {12, 2, offsetof(New, b), 2, 4},
                                    {14, 4, offsetof(New, c), 4, 4},
                                    {19, 8, offsetof(New, t), 4, 3},
                                    {18, 12, offsetof(New, d), 4, 8},
                                    {22, 16, offsetof(New, e), 1, 2},
                                    {13, 18, offsetof(New, f), 2, 2},
                                    {15, 20, offsetof(New, g), 4, 4},
                                    {0, 0, 0, 0, 0}};
    New n[2];
    // The fill makes a member that the mapping fails to set stand out, since none of the values
    // expected below consists of 0x5A bytes.
    memset(n, 0x5A, sizeof n);
    ASSERT_EQ(qemDbMapStructOldToNew(map, old, n, 2, QEM_DB_MAP_SWAP | QEM_DB_MAP_EBCDIC, 0), 0);
    EXPECT_EQ(n[0].a, 0x1234);
    // Kinds 12 and 18 widen with the sign, so 0xFFFF and 0xFFFFFFFF both become -1. Kind 22 widens
    // without it, and 0x80 stays 128.
    EXPECT_EQ(n[0].b, -1);
    EXPECT_EQ(n[0].c, 0x01020304u);
    EXPECT_STREQ(n[0].t, "AB");
    EXPECT_EQ(n[0].d, -1);
    EXPECT_EQ(n[0].e, 0x80);
    EXPECT_EQ(n[0].f, 0xBBAA);  // never swapped
    EXPECT_EQ(n[0].g, 0x04030201u);
    EXPECT_EQ(n[1].a, 1);
    EXPECT_EQ(n[1].b, 2);
    EXPECT_EQ(n[1].c, 3u);
    EXPECT_STREQ(n[1].t, "C");
    EXPECT_EQ(n[1].d, 4);

    // A valid old length of 16: members ending at 16 or later are not copied (and stay zero).
    ASSERT_EQ(qemDbMapStructOldToNew(map, old, n, 1, 0, 16), 0);
    EXPECT_EQ(n[0].a, 0x3412);  // not swapped without flag 1
    EXPECT_EQ(n[0].c, 0x04030201u);
    // d takes the old bytes 12 to 15 and so ends right at 16, which already excludes it, while c
    // ends at 8 and is copied. The first call left -1 in d, so the 0 also shows that an element is
    // cleared before it is filled.
    EXPECT_EQ(n[0].d, 0);
    EXPECT_EQ(n[0].e, 0);

    struct Err {
        QEM_DB_MAP_DEF_T first, second;
        int rc;
    } errs[] = {
        {{2, 0, 0, 24, 8}, {0, 0, 0, 0, 0}, QEM_DB_RC_BAD_FIELD_TYPE},
        {{1, 0, 0, 0, 8}, {0, 0, 0, 0, 0}, QEM_DB_RC_BAD_FIELD_TYPE},
        {{1, 0, 0, 24, 0}, {0, 0, 0, 0, 0}, QEM_DB_RC_BAD_FIELD_TYPE},
        {{1, 0, 0, 24, 8}, {20, 0, 0, 1, 1}, QEM_DB_RC_BAD_FIELD_TYPE},
    };
    // In turn: entry 0 is not kind 1, its old size is 0, its new size is 0, and a member has the
    // unknown kind 20.
    for (const Err &e : errs) {
        const QEM_DB_MAP_DEF_T m[] = {e.first, e.second, {0, 0, 0, 0, 0}};
        EXPECT_EQ(qemDbMapStructOldToNew(m, old, n, 1, 0, 0), e.rc) << e.first.eMapType << " " << e.second.eMapType;
    }
    EXPECT_EQ(qemDbMapStructOldToNew(nullptr, old, n, 1, 0, 0), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbMapStructOldToNew(map, nullptr, n, 1, 0, 0), QEM_DB_RC_INVALID_ARG);
    EXPECT_EQ(qemDbMapStructOldToNew(map, old, nullptr, 1, 0, 0), QEM_DB_RC_INVALID_ARG);
    // An element count of 0 is refused like a null pointer, not taken as nothing to do.
    EXPECT_EQ(qemDbMapStructOldToNew(map, old, n, 0, 0, 0), QEM_DB_RC_INVALID_ARG);
}

} // namespace
} // namespace dbtest
