// The engine under a small schema of its own: the scalar types the message table does not use and a
// bytes member long enough to be written in several base64 pieces.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "schema_fixture.h"

namespace {

struct Synth {
    unsigned char blob[600];
    float f;
    int32_t pad;
    int64_t big;
    uint64_t ubig;
    long l;
    unsigned long ul;
};

const T_XML_ELEMENT kMembers[] = {
    {"blob", XML_TYPE_BYTES, offsetof(Synth, blob), 600, nullptr, 0, 600, 1, -1, 0},
    {"f", XML_TYPE_FLOAT, offsetof(Synth, f), 4, nullptr, 0, 4, 1, -1, 0},
    {"big", XML_TYPE_INT64, offsetof(Synth, big), 8, nullptr, 0, 8, 1, -1, 0},
    {"ubig", XML_TYPE_UINT64, offsetof(Synth, ubig), 8, nullptr, 0, 8, 1, -1, 0},
    {"l", XML_TYPE_LONG, offsetof(Synth, l), 8, nullptr, 0, 8, 1, -1, 0},
    {"ul", XML_TYPE_ULONG, offsetof(Synth, ul), 8, nullptr, 0, 8, 1, -1, 0},
};
const T_XML_ELEMENT kRoot = {"synth", XML_MOD_STRUCT | XML_MOD_ROOT1, 0, sizeof(Synth), kMembers, 6,
                             sizeof(Synth), 1, -1, 0};

// base64 of data in pieces of 250 bytes, each padded on its own, by python3.
std::string python_b64_pieces(const unsigned char *data, size_t n)
{
    std::string hex;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", data[i]);
        hex += b;
    }
    std::string cmd = "python3 -c \"import base64,sys; d=bytes.fromhex('" + hex +
                      "'); sys.stdout.write(''.join(base64.b64encode(d[i:i+250]).decode() for i in range(0,len(d),250)))\"";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}

TEST(SchemaEngine, OtherScalarTypesAndBase64Pieces)
{
    Synth s = {};
    for (size_t i = 0; i < sizeof s.blob; i++)
        s.blob[i] = (unsigned char)(i * 7 + 1);
    s.f = 1.5f;
    s.big = -5;
    s.ubig = 0xabc;
    s.l = -7;
    s.ul = 16;
    QEM_STRING str;
    qemStrInit(&str);
    ASSERT_EQ(0, dmn_generate_root(&kRoot, &s, &str));
    std::string xml = qemStrText(&str);
    qemStrFree(&str);
    const std::string pieces = python_b64_pieces(s.blob, sizeof s.blob);
    ASSERT_EQ(336u + 336u + 136u, pieces.size());
    EXPECT_EQ("<synth>\n<blob>" + pieces + "</blob>\n<f>1.500000</f>\n<big>-5</big>\n<ubig>abc</ubig>\n"
              "<l>-7</l>\n<ul>10</ul>\n</synth>\n", xml);

    void *rec = nullptr;
    ASSERT_EQ(0, dmn_parse_root(&kRoot, &rec, xml.c_str(), __FILE__, __LINE__));
    const Synth *b = static_cast<const Synth *>(rec);
    EXPECT_EQ(0, std::memcmp(s.blob, b->blob, sizeof s.blob));
    EXPECT_EQ(1.5f, b->f);
    EXPECT_EQ(-5, b->big);
    EXPECT_EQ(0xabcu, b->ubig);
    EXPECT_EQ(-7, b->l);
    EXPECT_EQ(16u, b->ul);
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

// The widest values of each integer type: decimal with its sign, hexadecimal in lower case
// without leading zeros; each reads back to itself.
TEST(SchemaEngine, IntegerExtremesAreWrittenWhole)
{
    struct Case {
        int64_t big;
        uint64_t ubig;
        long l;
        unsigned long ul;
        const char *text;
    };
    const Case cases[] = {
        {INT64_MIN, UINT64_MAX, INT64_MAX, 1,
         "<big>-9223372036854775808</big>\n<ubig>ffffffffffffffff</ubig>\n<l>9223372036854775807</l>\n<ul>1</ul>\n"},
        {9, 0xf, -10, 0x8000000000000000ul, "<big>9</big>\n<ubig>f</ubig>\n<l>-10</l>\n<ul>8000000000000000</ul>\n"},
        {1000000, 0x10, -1, 0xabcdef0123456789ul,
         "<big>1000000</big>\n<ubig>10</ubig>\n<l>-1</l>\n<ul>abcdef0123456789</ul>\n"},
    };
    for (const Case &c : cases) {
        Synth s = {};
        s.big = c.big;
        s.ubig = c.ubig;
        s.l = c.l;
        s.ul = c.ul;
        QEM_STRING str;
        qemStrInit(&str);
        ASSERT_EQ(0, dmn_generate_root(&kRoot, &s, &str));
        const std::string xml = qemStrText(&str);
        qemStrFree(&str);
        EXPECT_EQ(std::string("<synth>\n") + c.text + "</synth>\n", xml);
        void *rec = nullptr;
        ASSERT_EQ(0, dmn_parse_root(&kRoot, &rec, xml.c_str(), __FILE__, __LINE__));
        const Synth *b = static_cast<const Synth *>(rec);
        EXPECT_EQ(c.big, b->big);
        EXPECT_EQ(c.ubig, b->ubig);
        EXPECT_EQ(c.l, b->l);
        EXPECT_EQ(c.ul, b->ul);
        EXPECT_EQ(0, DMNZUB_free(&rec));
    }
}

TEST(SchemaEngine, BytesAllZeroAreNotWritten)
{
    Synth s = {};
    s.ul = 1;
    QEM_STRING str;
    qemStrInit(&str);
    ASSERT_EQ(0, dmn_generate_root(&kRoot, &s, &str));
    EXPECT_STREQ("<synth>\n<ul>1</ul>\n</synth>\n", qemStrText(&str));
    qemStrFree(&str);
}

} // namespace
