// The access-control database queries: per query a golden pair of the
// array's record and the host record it must become, the request copy and
// its block, the check blocks of the authorisation queries in calls of 256,
// the 16-bit overflow, the access-type names, the bounds of both record
// areas, the result cache, and the classic check and read queries.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "engine_reply.h"
#include "zub/zub_memcache.h"

namespace {

using namespace cmdtest;

using AdbFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, T_SYSC_ADBR_BUFFERS *, uint64_t);

constexpr uint8_t kUnwritten = 0xEE;

// A host record as the query lays it out: numbers in host order,
// bytes the query does not write left at kUnwritten.
class HostRec {
public:
    explicit HostRec(size_t size) : b_(size, kUnwritten) {}
    HostRec &u8(size_t off, uint8_t v)
    {
        b_.at(off) = v;
        return *this;
    }
    HostRec &u16(size_t off, uint16_t v) { return put(off, &v, 2); }
    HostRec &u32(size_t off, uint32_t v) { return put(off, &v, 4); }
    HostRec &txt(size_t off, const std::string &s, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            b_.at(off + i) = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
        return *this;
    }
    HostRec &raw(size_t off, const bytes &v)
    {
        std::copy(v.begin(), v.end(), b_.begin() + static_cast<long>(off));
        return *this;
    }
    const bytes &data() const { return b_; }

private:
    HostRec &put(size_t off, const void *v, size_t n)
    {
        std::memcpy(b_.data() + off, v, n);
        return *this;
    }
    bytes b_;
};

// An array record of the given size with texts.
Rec &text_at(Rec &r, size_t off, const std::string &s)
{
    for (size_t i = 0; i < s.size(); ++i)
        r.u8(off + i, static_cast<uint8_t>(s[i]));
    return r;
}

bytes name32(const std::string &s, uint8_t selector)
{
    bytes b(33, 0);
    std::copy(s.begin(), s.end(), b.begin());
    b[32] = selector;
    return b;
}

class AccessDbQueries : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        array_ = new_results();
        std::memset(r_->data, kUnwritten, 4096);
        bufs_ = T_SYSC_ADBR_BUFFERS{r_.get(), array_.get(), nullptr};
    }
    bytes host(size_t n) const { return bytes(r_->data, r_->data + n); }
    std::unique_ptr<zub_syscall_results> array_;
    T_SYSC_ADBR_BUFFERS bufs_{};
};

// The common list header: name, count, two further u16 and a byte.
Rec list_head(size_t size, uint16_t count)
{
    Rec r(size);
    text_at(r, 0, "LIST-NAME");
    r.u16(32, count).u16(34, 0x1234).u16(36, 0x5678).u8(38, 0x9A).u8(39, 0xBC);
    return r;
}
HostRec host_head(size_t size, uint16_t count)
{
    HostRec h(size);
    h.txt(0, "LIST-NAME", 32).u16(32, count).u16(34, 0x1234).u16(36, 0x5678).u8(38, 0x9A);
    return h;
}

TEST_F(AccessDbQueries, EachQueryTranslatesItsRecordAndSendsItsBlock)
{
    struct Row {
        const char *name;
        AdbFn fn;
        uint8_t sub;
        bytes input;         // parms_p
        bool block;          // a parameter block is sent
        bytes sent;          // ... holding these bytes
        uint32_t parm4;      // sys_parm4 of the request sent
        bytes array;         // the array's record
        bytes golden;        // the host record
    };
    // _03: 104-byte array entries into 73-byte host entries.
    Rec a03 = list_head(40 + 2 * 104, 2);
    text_at(a03, 40, "HOST-0");
    text_at(a03, 72, "FERLIN");
    text_at(a03, 104, "DEV-0");
    a03.u8(136, 0x11);
    text_at(a03, 144, "HOST-1");
    text_at(a03, 176, "BASE");
    text_at(a03, 208, "DEV-1");
    a03.u8(240, 0x22);
    HostRec h03 = host_head(40 + 2 * 73 + 4, 2);
    h03.txt(40, "HOST-0", 32).txt(72, "DEVED", 8).txt(80, "DEV-0", 32).u8(112, 0x11);
    h03.txt(113, "HOST-1", 32).txt(145, "BASE", 8).txt(153, "DEV-1", 32).u8(185, 0x22);

    // _04 and _11: pairs of u32 into pairs of u16.
    Rec a04 = list_head(40 + 2 * 8, 2);
    a04.u32(40, 0x00010002).u32(44, 0x0000FFFF).u32(48, 0xABCD1234).u32(52, 5);
    HostRec h04 = host_head(40 + 8 + 4, 2);
    h04.u16(40, 0x0002).u16(42, 0xFFFF).u16(44, 0x1234).u16(46, 5);

    // _05 and _12: 12 bytes and an 8-byte text of 48-byte entries.
    Rec a05 = list_head(40 + 48, 1);
    for (int i = 0; i < 12; ++i)
        a05.u8(40 + i, static_cast<uint8_t>(0xA0 + i));
    a05.u8(52, 0x77); // bytes 12-15 are not taken
    text_at(a05, 56, "GRPTYPE8");
    HostRec h05 = host_head(40 + 20 + 4, 1);
    for (int i = 0; i < 12; ++i)
        h05.u8(40 + i, static_cast<uint8_t>(0xA0 + i));
    h05.txt(52, "GRPTYPE8", 8);

    // _13: its own record; the entries' u16 stays big-endian.
    Rec a13(16 + 8);
    text_at(a13, 0, "FERLIN");
    a13.u16(8, 2).u16(10, 0x0102).u16(12, 0x0304).u8(14, 0x55).u8(15, 0x66);
    a13.u16(16, 0x1234).u8(18, 1).u8(19, 2).u16(20, 0xA0B0).u8(22, 3).u8(23, 4);
    HostRec h13(16 + 8 + 4);
    h13.txt(0, "DEVED", 8).u16(8, 2).u16(10, 0x0102).u16(12, 0x0304).u8(14, 0x55);
    h13.raw(16, {0x12, 0x34, 1, 2, 0xA0, 0xB0, 3, 4});

    // _14: 41-byte array entries into 73-byte host entries behind 32 zeros.
    Rec a14 = list_head(40 + 41, 1);
    text_at(a14, 40, "FERLIN");
    text_at(a14, 48, "ACL-ENTRY");
    a14.u8(80, 0x42);
    HostRec h14 = host_head(40 + 73 + 4, 1);
    h14.txt(40, "", 32).txt(72, "DEVED", 8).txt(80, "ACL-ENTRY", 32).u8(112, 0x42);

    // _15: 2-byte entries.
    Rec a15 = list_head(40 + 4, 2);
    a15.u8(40, 1).u8(41, 2).u8(42, 3).u8(43, 4);
    HostRec h15 = host_head(40 + 4 + 4, 2);
    h15.raw(40, {1, 2, 3, 4});

    // _16: 64-byte entries copied.
    Rec a16 = list_head(40 + 64, 1);
    text_at(a16, 40, "UPC-A");
    text_at(a16, 72, "UPC-B");
    HostRec h16 = host_head(40 + 64 + 4, 1);
    h16.txt(40, "UPC-A", 32).txt(72, "UPC-B", 32);

    // _17: 40-byte entries, the name translated.
    Rec a17 = list_head(40 + 40, 1);
    text_at(a17, 40, "PAC-A");
    text_at(a17, 72, "FERLIN");
    HostRec h17 = host_head(40 + 40 + 4, 1);
    h17.txt(40, "PAC-A", 32).txt(72, "DEVED", 8);

    // _18: the statistics map, bytes 3 and 4 changing places.
    Rec a18(112);
    a18.u8(0, 0x01).u8(1, 0x02).u8(2, 0x03).u8(3, 0x04).u8(4, 0x05).u8(5, 0x06).u8(6, 0x07);
    a18.u32(8, 0x11111111).u32(12, 0x22222222).u32(16, 0x33333333).u32(20, 0x44444444);
    for (int i = 0; i < 64; ++i)
        a18.u8(48 + i, static_cast<uint8_t>(i));
    HostRec h18(116);
    h18.u8(0, 0x01).u8(1, 0x02).u8(2, 0x03).u8(3, 0x05).u8(4, 0x04).u32(8, 0).u32(12, 0);
    h18.u32(16, 0x11111111).u32(20, 0x22222222).u32(24, 0x33333333).u8(29, 0x06).u8(30, 0x07);
    h18.u32(32, 0x44444444);
    for (int i = 0; i < 64; ++i)
        h18.u8(48 + i, static_cast<uint8_t>(i));

    const bytes none;
    const bytes zero32(32, 0);
    const bytes pool = name32("POOL-1", 0x07);
    const bytes port = name32("PORT-GROUP", 0x05);
    const bytes types{'D', 'E', 'V', 'E', 'D', 'X', 0, 0, 0x09};
    const Row rows[] = {
        {"_03", PSCaccessdb_9223_03, 0x03, none, false, none, 0, a03, h03.data()},
        {"_04", PSCaccessdb_9223_04, 0x04, none, false, none, 0, a04, h04.data()},
        {"_05", PSCaccessdb_9223_05, 0x05, none, false, none, 0, a05, h05.data()},
        {"_11", PSCaccessdb_9223_11, 0x11, pool, true, bytes(pool.begin(), pool.begin() + 32), 0x07, a04, h04.data()},
        {"_12", PSCaccessdb_9223_12, 0x12, pool, true, bytes(pool.begin(), pool.begin() + 32), 0x07, a05, h05.data()},
        {"_13", PSCaccessdb_9223_13, 0x13, types, true, {'F', 'E', 'R', 'L', 'I', 'N', 0, 0}, 0x09, a13, h13.data()},
        {"_14", PSCaccessdb_9223_14, 0x14, {0x03}, true, zero32, 0x03, a14, h14.data()},
        {"_15", PSCaccessdb_9223_15, 0x15, port, true, bytes(port.begin(), port.begin() + 32), 0x05, a15, h15.data()},
        {"_16", PSCaccessdb_9223_16, 0x16, {0x04}, true, zero32, 0x04, a16, h16.data()},
        {"_17", PSCaccessdb_9223_17, 0x17, {0x06}, true, zero32, 0x06, a17, h17.data()},
        {"_18", PSCaccessdb_9223_18, 0x18, {0x08}, true, zero32, 0x4321, a18, h18.data()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::memset(r_->data, kUnwritten, 4096);
        std::memset(array_.get(), 0, sizeof *array_);
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, row.sub, {Reply{0, 0, 0, 1, -1, 0, 0, {row.array}}});
        bytes input = row.input;
        bufs_.parms_p = input.empty() ? nullptr : input.data();
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = 4;
        p_.sys_parm4 = 0x4321;
        p_.verbose = 0;
        const zub_syscall_parms before = p_;
        ASSERT_EQ(row.fn(dev_.get(), &p_, &bufs_, 0x9999), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        const SentCall &c = probe.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x9223);
        EXPECT_EQ(c.p.sys_f6_sub_command, row.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, 0);
        EXPECT_EQ(c.ctx, 0x1111u) << "the device's broker context";
        EXPECT_NE(c.where, &p_) << "a private copy is sent";
        EXPECT_EQ(std::memcmp(&p_, &before, sizeof p_), 0) << "the caller's request is unchanged";
        if (row.block) {
            EXPECT_EQ(c.params, row.sent);
            EXPECT_EQ(c.p.sys_parm4, row.parm4);
        }
        EXPECT_EQ(host(row.golden.size()), row.golden);
    }
}

TEST_F(AccessDbQueries, EmptyNamesSendNoBlock)
{
    bytes port = name32("", 0x05);
    bytes types(9, 0);
    types[8] = 0x02;
    struct {
        AdbFn fn;
        uint8_t sub;
        bytes *input;
    } rows[] = {{PSCaccessdb_9223_13, 0x13, &types}, {PSCaccessdb_9223_15, 0x15, &port}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.sub);
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, row.sub, {Reply{0, 0, 0, 0, 0, 0, 0, {}}});
        bufs_.parms_p = row.input->data();
        unsigned char callers[8] = {};
        p_.extra_parms_p = callers;
        p_.extra_parms_length = 8;
        ASSERT_EQ(row.fn(dev_.get(), &p_, &bufs_, 0), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].p.extra_parms_p, nullptr);
        EXPECT_EQ(probe.calls[0].p.extra_parms_length, 0u);
    }
}

TEST_F(AccessDbQueries, TooWideSecondValueStopsWithEntriesBeforeWritten)
{
    for (AdbFn fn : {PSCaccessdb_9223_04, PSCaccessdb_9223_11}) {
        std::memset(r_->data, kUnwritten, 4096);
        Rec a = list_head(40 + 3 * 8, 3);
        a.u32(40, 7).u32(44, 8).u32(48, 9).u32(52, 0x10000).u32(56, 10).u32(60, 11);
        EngineProbe probe;
        probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
            std::memcpy(r->data, a.data().data(), a.data().size());
            r->number_of_records = 1;
            return 0;
        };
        bytes input = name32("P", 0);
        bufs_.parms_p = input.data();
        EXPECT_EQ(fn(dev_.get(), &p_, &bufs_, 0), -36);
        HostRec h = host_head(40 + 12, 3);
        h.u16(40, 7).u16(42, 8);
        EXPECT_EQ(host(52), h.data());
    }
}

TEST_F(AccessDbQueries, FailedReadWritesNoHostRecord)
{
    for (int rc : {-16, -3}) {
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, 0x05, {Reply{rc, 0x0B, 0, 1, -1, 0, 0, {list_head(88, 1)}}});
        EXPECT_EQ(PSCaccessdb_9223_05(dev_.get(), &p_, &bufs_, 0), rc);
        EXPECT_EQ(host(64), bytes(64, kUnwritten));
        EXPECT_EQ(array_->order17_return_code, 0x0B);
    }
    // -8 translates as 0 does.
    EngineProbe probe;
    probe.script(kTm9200, 0x9223, 0x05, {Reply{-8, 0, 0, 1, -1, 0, 0, {list_head(40, 0)}}});
    EXPECT_EQ(PSCaccessdb_9223_05(dev_.get(), &p_, &bufs_, 0), -8);
    EXPECT_EQ(host(44), host_head(44, 0).data()) << "a list of 0 entries writes the header alone";
}

TEST_F(AccessDbQueries, TranslationStaysInsideBothAreas)
{
    // A host external buffer with room for two 73-byte entries, an array
    // record claiming 1000 entries of which 3 arrived.
    bytes host_area(40 + 2 * 73 + 8, kUnwritten);
    bytes array_area(40 + 3 * 41, 0);
    Rec a = list_head(40 + 3 * 41, 1000);
    std::copy(a.data().begin(), a.data().end(), array_area.begin());
    r_->ext_data_buffer = host_area.data();
    r_->ext_data_buffer_size = 40 + 2 * 73;
    array_->ext_data_buffer = array_area.data();
    array_->ext_data_buffer_size = static_cast<uint32_t>(array_area.size());
    p_.use_ext_data_buff_f = 1;
    bytes input{0};
    bufs_.parms_p = input.data();
    EngineProbe probe;
    EXPECT_EQ(PSCaccessdb_9223_14(dev_.get(), &p_, &bufs_, 0), 0);
    EXPECT_EQ(bytes(host_area.end() - 8, host_area.end()), bytes(8, kUnwritten)) << "nothing past the host area";
    EXPECT_EQ(host_area[40 + 73 + 72], 0) << "the second entry is written";

    // The array side bounds it as well: a host area of 10 entries, an array
    // area of one.
    bytes wide(40 + 10 * 73, kUnwritten);
    r_->ext_data_buffer = wide.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(wide.size());
    array_->ext_data_buffer_size = 40 + 41;
    EXPECT_EQ(PSCaccessdb_9223_14(dev_.get(), &p_, &bufs_, 0), 0);
    EXPECT_EQ(wide[40 + 72], 0);
    EXPECT_EQ(wide[40 + 73], kUnwritten);
}

TEST_F(AccessDbQueries, MissingArgumentsSendNothing)
{
    bytes input = name32("X", 0);
    T_SYSC_ADBR_BUFFERS no_host{nullptr, array_.get(), input.data()};
    T_SYSC_ADBR_BUFFERS no_array{r_.get(), nullptr, input.data()};
    T_SYSC_ADBR_BUFFERS no_parms{r_.get(), array_.get(), nullptr};
    T_SYSC_ADBR_CHECK_PARMS check{};
    check.entry_count = 1; // and no entries
    static const char type8[8] = "BASE"; // an 8-byte name field
    check.access_type = type8;
    T_SYSC_ADBR_BUFFERS bad_check{r_.get(), array_.get(), &check};
    T_SYSC_ADBR_BUFFERS ok{r_.get(), array_.get(), input.data()};
    EngineProbe probe;
    struct {
        AdbFn fn;
        T_ZUB_DEVICE *dev;
        T_SYSC_ADBR_BUFFERS *b;
    } rows[] = {
        {PSCaccessdb_9223_03, dev_.get(), nullptr},    {PSCaccessdb_9223_03, dev_.get(), &no_host},
        {PSCaccessdb_9223_04, dev_.get(), &no_array},  {PSCaccessdb_9223_11, dev_.get(), &no_parms},
        {PSCaccessdb_9223_01, dev_.get(), &no_parms},  {PSCaccessdb_9223_01, dev_.get(), &bad_check},
        {PSCaccessdb_9223_12, nullptr, &ok},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.fn(row.dev, &p_, row.b, 0), -12);
    EXPECT_EQ(PSCaccessdb_9223_11(dev_.get(), nullptr, &ok, 0), -12);
    EXPECT_TRUE(probe.calls.empty());
    // The queries that do not read parms_p run without it.
    EXPECT_EQ(PSCaccessdb_9223_18(dev_.get(), &p_, &no_parms, 0), 0);
    EXPECT_EQ(probe.calls.size(), 1u);
}

// The check blocks: one call per 256 entries, each with its own count and
// the access-type name behind its entries.
TEST_F(AccessDbQueries, KindOneCheckSendsItsEntriesIn256s)
{
    struct Case {
        uint16_t entries;
        std::vector<uint32_t> per_call;
    } cases[] = {{600, {256, 256, 88}}, {0, {0}}, {256, {256}}, {257, {256, 1}}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.entries);
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < cs.entries; ++i) {
            list.push_back(0x01000000u + i);
            list.push_back(0xA0000000u + i);
        }
        T_SYSC_ADBR_CHECK_PARMS in{};
        std::memcpy(in.key, "ACCESSID", 8);
        std::memcpy(in.tag, "\x01\x02\x03\x04", 4);
        in.entry_count = cs.entries;
        in.item_count = 1;
        in.entries = list.data();
        char type[8] = {'D', 'E', 'V', 'E', 'D', '2', 0, 0};
        in.access_type = type;
        bufs_.parms_p = &in;
        Rec result(8);
        result.u8(0, 0x01).u32(4, 0x0A0B0C0D);
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, 0x01, {Reply{0, 0, 0, 1, -1, 0, 0, {result}}});
        ASSERT_EQ(PSCaccessdb_9223_01(dev_.get(), &p_, &bufs_, 0), 0);
        ASSERT_EQ(probe.calls.size(), cs.per_call.size());
        uint32_t at = 0;
        for (size_t k = 0; k < cs.per_call.size(); ++k) {
            const uint32_t n = cs.per_call[k];
            Rec block(24 + 8 * n);
            text_at(block, 0, "ACCESSID");
            block.u8(8, 1).u8(9, 2).u8(10, 3).u8(11, 4).u16(12, static_cast<uint16_t>(n)).u16(14, 1);
            for (uint32_t i = 0; i < n; ++i, ++at)
                block.u32(16 + 8 * i, 0x01000000u + at).u32(20 + 8 * i, 0xA0000000u + at);
            text_at(block, 16 + 8 * n, "FERLIN");
            EXPECT_EQ(probe.calls[k].p.extra_parms_length, 24 + 8 * n);
            EXPECT_EQ(probe.calls[k].params, block.data()) << "call " << k;
        }
        EXPECT_EQ(r_->data[0], 0x01);
        EXPECT_EQ(h32(r_->data + 4), 0x0A0B0C0Du);
    }
}

TEST_F(AccessDbQueries, KindTwoCheckCarriesTheWholeItemListInEveryCall)
{
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < 300; ++i) {
        list.push_back(i);
        list.push_back(1000 + i);
    }
    // Items: bytes 4-5 a host-order u16, byte 6 sent, byte 7 never.
    bytes items(3 * 8, 0x55);
    for (int j = 0; j < 3; ++j) {
        const uint16_t v = static_cast<uint16_t>(0x0100 + j);
        std::memcpy(&items[8 * j + 4], &v, 2);
        items[8 * j + 6] = static_cast<uint8_t>(0x60 + j);
        items[8 * j + 7] = 0xFF;
    }
    T_SYSC_ADBR_CHECK_PARMS in{};
    std::memcpy(in.key, "KEYKEYKE", 8);
    in.entry_count = 300;
    in.item_count = 3;
    in.entries = list.data();
    in.items = items.data();
    bufs_.parms_p = &in;
    EngineProbe probe;
    ASSERT_EQ(PSCaccessdb_9223_02(dev_.get(), &p_, &bufs_, 0), 0);
    ASSERT_EQ(probe.calls.size(), 2u);
    uint32_t at = 0;
    for (uint32_t k = 0, n = 256; k < 2; ++k, n = 44) {
        Rec block(16 + 8 * (n + 3));
        text_at(block, 0, "KEYKEYKE");
        block.u16(12, 300).u16(14, 3);
        for (uint32_t i = 0; i < n; ++i, ++at)
            block.u32(16 + 8 * i, at).u32(20 + 8 * i, 1000 + at);
        for (uint32_t j = 0; j < 3; ++j)
            block.u16(16 + 8 * n + 8 * j + 4, static_cast<uint16_t>(0x0100 + j))
                .u8(16 + 8 * n + 8 * j + 6, static_cast<uint8_t>(0x60 + j));
        EXPECT_EQ(probe.calls[k].params, block.data()) << "call " << k;
    }
}

TEST_F(AccessDbQueries, CheckStopsAtTheFirstFailureAndTracesIt)
{
    std::vector<uint32_t> list(2 * 600, 1);
    T_SYSC_ADBR_CHECK_PARMS in{};
    in.entry_count = 600;
    in.entries = list.data();
    static const char type8[8] = "BASE"; // an 8-byte name field
    in.access_type = type8;
    bufs_.parms_p = &in;
    EngineProbe probe;
    probe.script(kTm9200, 0x9223, 0x01, {rep(0), rep(-16, 0x0C)});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(PSCaccessdb_9223_01(dev_.get(), &p_, &bufs_, 0), -16);
    EXPECT_EQ(probe.calls.size(), 2u);
    EXPECT_TRUE(has(cap.text(), "PSCaccessdb_9223_01 call to syscall_9200_tm failed with rc = -16")) << cap.text();
    EXPECT_EQ(host(8), bytes(8, kUnwritten));
}

TEST_F(AccessDbQueries, CheckBufferThatCannotBeAllocatedSendsNothing)
{
    const uint32_t entries[2] = {1, 2};
    const unsigned char items[8] = {};
    static const char type8[8] = "BASE";
    T_SYSC_ADBR_CHECK_PARMS in{};
    in.entry_count = 1;
    in.item_count = 1;
    in.entries = entries;
    in.items = items;
    in.access_type = type8;
    T_SYSC_ADBR_BUFFERS b{r_.get(), array_.get(), &in};
    for (AdbFn fn : {PSCaccessdb_9223_01, PSCaccessdb_9223_02}) {
        EngineProbe probe;
        int rc = 0;
        {
            AllocFailsAt fail(1);
            rc = fn(dev_.get(), &p_, &b, 0);
        }
        EXPECT_EQ(rc, -9);
        EXPECT_TRUE(probe.calls.empty());
        EXPECT_EQ(host(8), bytes(8, kUnwritten));
    }
}

TEST_F(AccessDbQueries, PermissionReadIsCachedOnlyWhenTheArrayAnswered0)
{
    std::snprintf(p_.zelid, sizeof p_.zelid, "%s", "000190300123");
    p_.syscall_id = 0x0182;
    p_.sys_f6_sub_command = 3;
    p_.sys_f6_sub_format = 1;
    Rec a = list_head(40 + 104, 1);
    text_at(a, 72, "FERLIN");
    {
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, 0x03, {Reply{0, 0, 0, 1, -1, 0, 0, {a}}});
        ASSERT_EQ(PSCaccessdb_9223_03(dev_.get(), &p_, &bufs_, 0), 0);
    }
    auto back = new_results();
    ASSERT_EQ(ZUB_MemCacheSyscallResultsGet(0x0182, 60, &p_, back.get()), 0);
    EXPECT_EQ(bytes(back->data, back->data + 113), host(113));
    EXPECT_EQ(std::memcmp(back->data + 72, "DEVED\0\0\0", 8), 0);

    // A failed read leaves the cache without an entry for its key.
    std::snprintf(p_.zelid, sizeof p_.zelid, "%s", "000190300999");
    for (int rc : {-16, -8}) {
        EngineProbe probe;
        probe.script(kTm9200, 0x9223, 0x03, {Reply{rc, 0x0B, 0, 1, -1, 0, 0, {a}}});
        EXPECT_EQ(PSCaccessdb_9223_03(dev_.get(), &p_, &bufs_, 0), rc);
        EXPECT_EQ(ZUB_MemCacheSyscallResultsGet(0x0182, 60, &p_, back.get()), ZUB_CACHE_NOT_FOUND);
    }
}

TEST_F(AccessDbQueries, ClassicCheckAndReadSendTheCallersBlock)
{
    struct {
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);
        uint16_t code;
    } rows[] = {{PSCaccessok, 0x0182}, {PSCaccessrd, 0x0175}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        unsigned char block[24] = {};
        std::memcpy(block + 16, "BASE", 4);
        p_.extra_parms_p = block;
        p_.extra_parms_length = sizeof block;
        p_.sys_f6_sub_command = 1;
        p_.verbose = 1;
        Rec reply(8);
        reply.u8(0, 1).u32(4, 0x01020304);
        EngineProbe probe;
        probe.script(kComplex, row.code, 1, {Reply{0, 0, 0, 1, -1, 0, 0, {reply}}});
        ASSERT_EQ(row.fn(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].where, &p_);
        EXPECT_EQ(probe.calls[0].second, nullptr);
        EXPECT_EQ(probe.calls[0].verbose, 1);
        EXPECT_EQ(probe.calls[0].params, bytes(block, block + 24));
        EXPECT_EQ(p_.syscall_id, row.code);
        EXPECT_EQ(bytes(r_->data, r_->data + 8), reply.data()) << "the reply stays as the array sent it";
        EXPECT_EQ(row.fn(nullptr, &p_, r_.get()), -12);
        EXPECT_EQ(row.fn(dev_.get(), &p_, nullptr), -12);
        EXPECT_EQ(probe.calls.size(), 1u);
    }
}

} // namespace
