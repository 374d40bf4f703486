// The older format-4 gatekeeper exchange in front of the record-level
// array model: commands without a format-4 handler of their own are
// answered by the model, and other traffic reaches the model unchanged.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim_test_util.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_fmt4.h"
#include "simcore/sim_scsi.h"

using simcore::ArrayReply;
using simcore::F4Reply;
using simcore::F4Request;
using simcore::F6Reply;
using simcore::F6Request;
using simcore::Fmt4Array;
using simcore::RecordTable;
using simcore::SimArray;
using simtest::hex;

namespace {

constexpr uint16_t kChain = 0x2A51;

struct F4Out {
    uint16_t id = 0;
    uint8_t byte6 = 0, byte7 = 0, flags = 0x01, parm = 0;
    uint16_t start = 0, count = 0, slot = 0;
    std::vector<uint8_t> aux, extra;
};

// A format-4 request laid out byte for byte as the host writes it.
std::vector<uint8_t> f4_request(const F4Out &o)
{
    std::vector<uint8_t> q = {'Q', 'R', 'V', 0x04, kChain >> 8, kChain & 0xFF, 0, 0, 0x17, 0xCE, 0x03, 0x04};
    q.push_back(static_cast<uint8_t>(o.id >> 8));
    q.push_back(static_cast<uint8_t>(o.id));
    q.push_back(o.byte6);
    q.push_back(o.byte7);
    q.push_back(o.flags);
    q.push_back(o.parm);
    for (uint16_t w : {o.start, o.count, o.slot}) {
        q.push_back(static_cast<uint8_t>(w >> 8));
        q.push_back(static_cast<uint8_t>(w));
    }
    q.insert(q.end(), o.aux.begin(), o.aux.end());
    q.insert(q.end(), o.extra.begin(), o.extra.end());
    q[6] = static_cast<uint8_t>((q.size() - 8) >> 8);
    q[7] = static_cast<uint8_t>(q.size() - 8);
    return q;
}

std::vector<uint8_t> buffer_cdb(uint8_t op, uint8_t id, uint16_t chain, uint32_t len)
{
    return {op, 0x01, id, 0x04, static_cast<uint8_t>(chain >> 8), static_cast<uint8_t>(chain),
            static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), 0};
}

// One WRITE BUFFER / READ BUFFER pair of the format-4 exchange; the reply
// as the READ BUFFER of `alloc` bytes (into a buffer of `room`) delivers it.
std::vector<uint8_t> f4_exchange(simcore::ArrayModel &a, const std::vector<uint8_t> &rq, uint32_t alloc = 32804,
                                 size_t room = 32804)
{
    const std::vector<uint8_t> w = buffer_cdb(0x3B, 0x5D, kChain, static_cast<uint32_t>(rq.size()));
    const ArrayReply wr = a.write_buffer(w.data(), w.size(), rq.data(), rq.size());
    EXPECT_EQ(wr.status, 0);
    const std::vector<uint8_t> r = buffer_cdb(0x3C, 0x1C, kChain, alloc);
    std::vector<uint8_t> buf(room, 0);
    const ArrayReply rr = a.read_buffer(r.data(), r.size(), buf.data(), buf.size());
    EXPECT_EQ(rr.status, 0);
    buf.resize(rr.count);
    return buf;
}

// The reply head and data up to the checksum byte, as hex.
std::string reply_hex(const std::vector<uint8_t> &b, size_t n)
{
    if (b.size() < 16 + n + 4)
        return "short reply of " + std::to_string(b.size()) + " bytes";
    std::string s = simtest::spaced_hex({b.begin(), b.begin() + static_cast<long>(16 + n + 4)});
    if (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

RecordTable four_byte_records()
{
    RecordTable t;
    t.bytes_per_record = 4;
    const std::vector<std::vector<uint8_t>> data = {
        {0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}, {0x99, 0xAA, 0xBB, 0xCC}};
    for (uint32_t i = 0; i < data.size(); ++i)
        t.records.push_back({i, data[i]});
    return t;
}

// A record query (0x0152, sub-order 2 in byte 14, records 1 and 2 of 3)
// answered from the model's table: the data are what follows the reply's
// own headers, the sum is that of the data bytes, the format 0x04.
TEST(Fmt4FromModel, RecordQueryAnsweredFromTheTable)
{
    struct Case {
        const char *name;
        bool sub_headers, older;
        std::string expected; // the reply bytes 0 .. 16 + n + 3
    };
    const Case cases[] = {
        // 8 data bytes: transport length 20, data length 8, sum 0x84.
        {"record header", false, false,
         "00 00 00 04 2a 51 00 14 17 00 01 52 04 00 00 08 55 66 77 88 99 aa bb cc 00 00 00 84"},
        {"sub-header words and record header", true, false,
         "00 00 00 04 2a 51 00 14 17 00 01 52 04 00 00 08 55 66 77 88 99 aa bb cc 00 00 00 84"},
        // The older layout: its 16-byte header (2 records of 4 bytes from 1
        // of 3) is part of the data; sum 0x84 + 2 + 4 + 1 + 3 = 0x8e.
        {"older layout", false, true,
         "00 00 00 04 2a 51 00 24 17 00 01 52 04 00 00 18 "
         "00 02 00 04 00 01 00 03 00 00 00 00 00 00 00 00 55 66 77 88 99 aa bb cc 00 00 00 8e"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<SimArray>();
        RecordTable t = four_byte_records();
        t.sub_headers = c.sub_headers;
        t.sub_header = {0xA1A2A3A4u, 0xB1B2B3B4u, 0, 0};
        t.older_format = c.older;
        model->add_table(0x0152, 2, t);
        Fmt4Array a(0x74, model);
        F4Out o;
        o.id = 0x0152;
        o.byte6 = 2;
        o.start = 1;
        o.count = 2;
        const std::vector<uint8_t> b = f4_exchange(a, f4_request(o));
        const size_t n = c.older ? 24 : 8;
        EXPECT_EQ(reply_hex(b, n), c.expected);

        const std::vector<F6Request> seen = model->requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].well_formed);
        EXPECT_TRUE(seen[0].crc_ok);
        EXPECT_EQ(seen[0].syscall_id, 0x0152);
        EXPECT_EQ(seen[0].sub_command, 2);
        EXPECT_EQ(seen[0].sub_format, 0);
        EXPECT_EQ(seen[0].start_entry, 1u);
        EXPECT_EQ(seen[0].entry_count, 2u);
        EXPECT_TRUE(seen[0].body.empty());
        EXPECT_EQ(a.writes(), 1u);
        EXPECT_EQ(a.f6_writes(), 0u);
    }
}

// More records than the format-4 transfer carries: the whole records that
// fit in the 32784 data bytes (32804 read, less the 16-byte head and the sum
// word) with status 0x84, the sum still that of the data delivered.
TEST(Fmt4FromModel, LongTableGoesAsTheRecordsThatFit)
{
    auto model = std::make_shared<SimArray>();
    RecordTable t;
    t.bytes_per_record = 48;
    for (uint32_t i = 0; i < 1000; ++i)
        t.records.push_back({i, std::vector<uint8_t>(48, 0x01)});
    model->add_table(0x0153, -1, t);
    Fmt4Array a(0x74, model);
    F4Out o;
    o.id = 0x0153;
    const std::vector<uint8_t> b = f4_exchange(a, f4_request(o));
    // 683 records of 48 bytes = 32784 bytes: transport length 0x801c, data
    // length 0x8010, sum 32784 mod 256 = 0x10.
    ASSERT_GE(b.size(), 16u + 32784u + 4u);
    EXPECT_EQ(hex({b.begin(), b.begin() + 16}), "000000042a51801c1784015304008010");
    EXPECT_EQ(b[16 + 32784 + 3], 0x10);
}

// A command with extra parameters: only the extra-parameter block (not the
// auxiliary block ahead of it) is the body, and the request fields go where
// the library puts them in a format-6 request; the model's status and
// format byte travel in the reply. Both roads to the model (Fmt4Array in
// front of it, or its own gatekeeper taking format 4) read it alike.
TEST(Fmt4FromModel, ExtraParametersAndRequestFields)
{
    struct Case {
        const char *name;
        F4Out out;
        std::vector<uint8_t> body;
        std::array<uint32_t, 6> parm;
        uint8_t hops, hop0;
        uint8_t model_format;
        std::string expected;
    };
    const std::vector<uint8_t> extra = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    F4Out local;
    local.id = 0x8140;
    local.byte6 = 3;
    local.byte7 = 9;
    local.flags = 0x01 | 0x08 | 0x80; // extra parameters behind an auxiliary block
    local.parm = 0x21;
    local.start = 0x0102;
    local.count = 0x0304;
    local.slot = 12;
    local.aux = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    local.extra = extra;
    F4Out remote;
    remote.id = 0x8140;
    remote.flags = 0x01 | 0x04; // forwarded over link group 5, no extra parameters
    remote.parm = 0x05;
    remote.slot = 0x0777;
    // Status 0x31 with 5 data bytes: transport length 17, sum 0x39.
    const std::string head = "00 00 00 04 2a 51 00 11 17 31 81 40 ";
    const std::string tail = " 00 05 de ad be ef 01 00 00 00 39";
    const Case cases[] = {
        {"local", local, extra, {0x21, 0, 3, 9, 0, 0}, 0, 0, 6, head + "04 00" + tail},
        {"forwarded", remote, {}, {0, 0x0777, 0, 0, 0, 0}, 1, 5, 0, head + "00 00" + tail},
    };
    for (const Case &c : cases)
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (the model's own gatekeeper)" : " (Fmt4Array)"));
            auto model = std::make_shared<SimArray>();
            const uint8_t fmt = c.model_format;
            model->on(0x8140, -1, [fmt](const F6Request &) {
                F6Reply rp;
                rp.status = 0x31;
                rp.format = fmt;
                rp.payload = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
                return rp;
            });
            model->take_format4(true);
            Fmt4Array f4(0x74, model);
            simcore::ArrayModel &a = direct ? static_cast<simcore::ArrayModel &>(*model) : f4;
            EXPECT_EQ(reply_hex(f4_exchange(a, f4_request(c.out)), 5), c.expected);
            const std::vector<F6Request> seen = model->requests();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(seen[0].crc_ok);
            EXPECT_EQ(seen[0].sub_command, c.out.byte6);
            EXPECT_EQ(seen[0].sub_format, 0);
            EXPECT_EQ(seen[0].start_entry, c.out.start);
            EXPECT_EQ(seen[0].entry_count, c.out.count);
            EXPECT_EQ(hex(seen[0].body), hex(c.body));
            EXPECT_EQ(seen[0].parm, c.parm);
            EXPECT_EQ(seen[0].hop_count, c.hops);
            EXPECT_EQ(seen[0].hops[0], c.hop0);
        }
}

// A reply longer than the READ BUFFER's allocation goes, on either road to
// the model, as the whole records that fit in the allocation less the
// 20-byte frame (bytes where the reply has no records), with status 0x84
// and the sum of the data delivered; nothing past the allocation is
// written, however large the host's buffer.
TEST(Fmt4FromModel, ReplyIsCutToTheReadBufferAllocation)
{
    struct Case {
        const char *name;
        bool records;
        uint32_t alloc;
        std::string head; // reply bytes 0 .. 15
        size_t n;
        uint8_t sum;
    };
    // 700 records of 48 bytes of 0x01 (33600 bytes), or as many bytes unrecorded.
    const Case cases[] = {
        // 683 records = 32784 bytes: transport length 0x801c, sum 0x10.
        {"records, 32804", true, 32804, "000000042a51801c1784015304008010", 32784, 0x10},
        // Room for 980 bytes: 20 records = 960 bytes, transport length 0x3cc, sum 0xc0.
        {"records, 1000", true, 1000, "000000042a5103cc17840153040003c0", 960, 0xC0},
        // No records: the 980 bytes themselves, transport length 0x3e0, sum 0xd4.
        {"bytes, 1000", false, 1000, "000000042a5103e017840153040003d4", 980, 0xD4},
    };
    for (const Case &c : cases)
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (the model's own gatekeeper)" : " (Fmt4Array)"));
            auto model = std::make_shared<SimArray>();
            const bool recs = c.records;
            model->on(0x0153, -1, [recs](const F6Request &) {
                F6Reply rp;
                rp.flags = recs ? 0x1 : 0;
                rp.nrec = recs ? 700 : 0;
                rp.bpr = recs ? 48 : 0;
                rp.payload.assign(700 * 48, 0x01);
                return rp;
            });
            model->take_format4(true);
            Fmt4Array f4(0x66, model);
            simcore::ArrayModel &a = direct ? static_cast<simcore::ArrayModel &>(*model) : f4;
            F4Out o;
            o.id = 0x0153;
            const std::vector<uint8_t> b = f4_exchange(a, f4_request(o), c.alloc, 40000);
            ASSERT_LE(b.size(), c.alloc);
            ASSERT_GE(b.size(), 16 + c.n + 4);
            EXPECT_EQ(hex({b.begin(), b.begin() + 16}), c.head);
            EXPECT_EQ(b[16 + c.n + 3], c.sum);
        }
}

// A command nobody knows gets 0x81 with no data, from the model or without
// one; a format-4 handler of the array's own still wins over the model.
TEST(Fmt4FromModel, UnknownCommandAndOwnHandlers)
{
    const std::string unknown = "00 00 00 04 2a 51 00 0c 17 81 01 99 04 00 00 00 00 00 00 00";
    F4Out o;
    o.id = 0x0199;
    {
        auto model = std::make_shared<SimArray>();
        Fmt4Array a(0x74, model);
        EXPECT_EQ(reply_hex(f4_exchange(a, f4_request(o)), 0), unknown);
        EXPECT_EQ(model->requests().size(), 1u);
    }
    {
        Fmt4Array a(0x74, std::make_shared<simcore::UnsupportedArrayModel>());
        EXPECT_EQ(reply_hex(f4_exchange(a, f4_request(o)), 0), unknown);
    }
    {
        auto model = std::make_shared<SimArray>();
        model->add_table(0x0199, -1, four_byte_records());
        Fmt4Array a(0x74, model);
        a.on(0x0199, [](const F4Request &) {
            F4Reply rp;
            rp.data = {0x01, 0x02, 0x03, 0x04};
            return rp;
        });
        EXPECT_EQ(reply_hex(f4_exchange(a, f4_request(o)), 4),
                  "00 00 00 04 2a 51 00 10 17 00 01 99 04 00 00 04 01 02 03 04 00 00 00 0a");
        EXPECT_TRUE(model->requests().empty());
    }
}

// The format-6 request of 0x0152 sub-command 2 for records 1 and 2, with
// its transport header.
std::vector<uint8_t> f6_request()
{
    std::vector<uint8_t> q(112, 0);
    q[0] = 'Q';
    q[1] = 'R';
    q[2] = 'V';
    q[3] = 0x04;
    q[4] = kChain >> 8;
    q[5] = kChain & 0xFF;
    q[7] = 112 - 8;
    uint8_t *h = &q[8];
    h[0] = 0x17;
    h[1] = 0xCE;
    h[2] = 0x03;
    h[3] = 0x06;
    h[4] = 0x01;
    h[5] = 0x52;
    h[7] = 112 - 16;
    h[16] = 2;
    h[75] = 1; // start entry
    h[79] = 2; // entry count
    const uint32_t crc = simcore::f6_crc(0, h + 12, 112 - 20);
    for (int i = 0; i < 4; ++i)
        h[8 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return q;
}

// Format-6 traffic reaches the model byte for byte and its reply comes back
// as the model gives it, unless the array answers format 4 only.
TEST(Fmt4FromModel, OtherTrafficPassesToTheModelUnchanged)
{
    struct Case {
        uint8_t family;
        int format4_only; // -1: the family's default
        bool passes;
    };
    const Case cases[] = {{0x74, -1, true}, {0x66, -1, false}, {0x66, 0, true}, {0x74, 1, false}};
    const std::vector<uint8_t> rq = f6_request();
    const std::vector<uint8_t> w = buffer_cdb(0x3B, 0x5D, kChain, static_cast<uint32_t>(rq.size()));
    const std::vector<uint8_t> r = buffer_cdb(0x3C, 0x1C, kChain, 4096);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " only=" + std::to_string(c.format4_only));
        auto model = std::make_shared<SimArray>();
        model->add_table(0x0152, 2, four_byte_records());
        auto twin = std::make_shared<SimArray>();
        twin->add_table(0x0152, 2, four_byte_records());
        Fmt4Array a(c.family, model);
        if (c.format4_only >= 0)
            a.set_format4_only(c.format4_only != 0);

        const ArrayReply wr = a.write_buffer(w.data(), w.size(), rq.data(), rq.size());
        std::vector<uint8_t> got(4096, 0);
        const ArrayReply rr = a.read_buffer(r.data(), r.size(), got.data(), got.size());
        if (!c.passes) {
            EXPECT_EQ(wr.status, simcore::ST_CHECK_CONDITION);
            EXPECT_EQ(wr.sense.key, 0x05);
            EXPECT_EQ(wr.sense.asc, 0x24);
            EXPECT_EQ(a.refused(), 1u);
            EXPECT_TRUE(model->requests().empty());
            continue;
        }
        ASSERT_EQ(wr.status, 0);
        ASSERT_EQ(rr.status, 0);
        got.resize(rr.count);
        EXPECT_EQ(a.f6_writes(), 1u);
        EXPECT_EQ(a.writes(), 0u);
        const std::vector<F6Request> seen = model->requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(hex(seen[0].raw), hex(rq));

        twin->write_buffer(w.data(), w.size(), rq.data(), rq.size());
        std::vector<uint8_t> want(4096, 0);
        const ArrayReply tr = twin->read_buffer(r.data(), r.size(), want.data(), want.size());
        want.resize(tr.count);
        EXPECT_EQ(hex(got), hex(want));
        // The format-6 reply itself: "QRV" 04, the chain, format byte 6.
        ASSERT_GE(got.size(), 12u);
        EXPECT_EQ(hex({got.begin(), got.begin() + 6}), "515256042a51");
        EXPECT_EQ(got[11], 0x06);
    }
}

} // namespace
