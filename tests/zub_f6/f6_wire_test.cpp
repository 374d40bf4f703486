// The request on the wire: CRC-32 against zlib, the transport header, the
// request header's fields, hop masks and parameter fall-back, and the reply
// header conversion.
#include <unistd.h>

#include "f6_test_util.h"

using namespace f6test;

TEST(F6Crc, CheckValueAndZlibOracle)
{
    const unsigned char check[] = "123456789";
    EXPECT_EQ(ZUB_calcCRC(0, check, 9), 0x2DFD2D88u);
    EXPECT_EQ(ZUB_calculateCRC(0, check, 9), 0x2DFD2D88u);
    bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x12345678u})
        for (size_t n : {size_t{0}, size_t{1}, size_t{116}, data.size()})
            EXPECT_EQ(ZUB_calcCRC(seed, data.data(), static_cast<uint32_t>(n)), zlib_crc(seed, data.data(), n))
                << seed << " " << n;
    // The simulator's own implementation agrees too.
    EXPECT_EQ(simcore::f6_crc(0, check, 9), 0x2DFD2D88u);
}

TEST(F6Crc, FileCrc)
{
    init_library();
    char tmpl[] = "/tmp/f6crcXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    bytes data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    uint32_t crc = 1;
    EXPECT_EQ(ZUB_calc_fileCRC(5, tmpl, nullptr, &crc), 0);
    EXPECT_EQ(crc, zlib_crc(5, data.data(), data.size()));
    unlink(tmpl);
    crc = 7;
    EXPECT_EQ(ZUB_calc_fileCRC(0, tmpl, "rb", &crc), -1);
    EXPECT_EQ(crc, 0u);
}

namespace {

struct Built {
    int rc;
    bytes buf; // transport header + request header + body
};

Built build(zub_syscall_parms &p, const bytes &body = {})
{
    Built b;
    p.extra_parms_length = static_cast<uint32_t>(body.size());
    bytes copy = body;
    p.extra_parms_p = copy.empty() ? nullptr : copy.data();
    b.buf.assign(112 + body.size(), 0);
    const int len = static_cast<int>(b.buf.size());
    EXPECT_EQ(format6_PrepareQrvHeader(nullptr, b.buf.data(), len, 0x1234), 0);
    b.rc = format6_PrepareSyscallHeader(nullptr, &p, b.buf.data() + 8, len - 16, b.buf.data() + 112, 0, nullptr);
    p.extra_parms_p = nullptr;
    return b;
}

} // namespace

TEST(F6Request, LayoutOfA24ByteBody)
{
    init_library();
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = 0x0181;
    p.sys_f6_sub_command = 2;
    p.sys_f6_sub_format = 1;
    p.specified_director = 9;
    p.director_num = 0x1234;
    p.start_entry = 0x01020304;
    p.entry_count = 0xFFFF;
    p.sysc_qc_status_bits = 0x2000;
    p.sysc_qc_status_value = 77;
    for (int i = 0; i < 12; ++i)
        p.access_id[i] = static_cast<unsigned char>(0xA0 + i);
    p.access_tag = 0xCAFEF00D;
    p.sys_parm5 = 5;
    p.sys_parm6 = 6;
    p.syscall_specific = 0x4321;
    p.syscall_specific_parm1 = 0x11;
    p.sys_parm_byte6 = 0x66;
    p.sys_parm_byte7 = 0x77;
    p.syscall_flags = 0x80 | 0x20 | 0x1000;
    bytes body(24);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(0xB0 + i);
    Built b = build(p, body);
    ASSERT_EQ(b.rc, 0);
    ASSERT_EQ(b.buf.size(), 136u);
    const uint8_t *x = b.buf.data();
    const bytes xport = {'Q', 'R', 'V', 0x04, 0x12, 0x34, 0x00, 128};
    EXPECT_EQ(bytes(x, x + 8), xport);
    const uint8_t *h = x + 8;
    const bytes magic = {0x17, 0xCE, 0x03, 0x06, 0x01, 0x81, 0x00, 120};
    EXPECT_EQ(bytes(h, h + 8), magic);
    EXPECT_EQ(simcore::get_be32(h + 8), zlib_crc(0, h + 12, 116));
    EXPECT_EQ(simcore::get_be32(h + 12), 0u);
    EXPECT_EQ(h[16], 2);
    EXPECT_EQ(h[17], 1);
    EXPECT_EQ(h[18], 0x09);
    EXPECT_EQ(h[19], 0x34);
    EXPECT_EQ(simcore::get_be32(h + 20), 0x2B0u); // 0x210 | 0x20 | 0x80
    EXPECT_EQ(simcore::get_be32(h + 24), 0x2000u);
    EXPECT_EQ(simcore::get_be32(h + 28), 77u);
    EXPECT_EQ(h[40], 0xA0);
    EXPECT_EQ(h[51], 0xAB);
    EXPECT_EQ(simcore::get_be32(h + 52), 0xCAFEF00Du);
    EXPECT_EQ(h[57], 0);
    EXPECT_EQ(simcore::get_be32(h + 72), 0x01020304u);
    EXPECT_EQ(simcore::get_be32(h + 76), 0xFFFFu);
    // sys_parm1..4 all zero: the fall-backs.
    EXPECT_EQ(simcore::get_be32(h + 80), 0x11u);
    EXPECT_EQ(simcore::get_be32(h + 84), 0x4321u);
    EXPECT_EQ(simcore::get_be32(h + 88), 0x66u);
    EXPECT_EQ(simcore::get_be32(h + 92), 0x77u);
    EXPECT_EQ(simcore::get_be32(h + 96), 5u);
    EXPECT_EQ(simcore::get_be32(h + 100), 6u);
    EXPECT_EQ(bytes(x + 112, x + 136), body);

    // With any of sys_parm1..4 set the four go as they are.
    p.sys_parm3 = 3;
    b = build(p, body);
    EXPECT_EQ(simcore::get_be32(b.buf.data() + 8 + 80), 0u);
    EXPECT_EQ(simcore::get_be32(b.buf.data() + 8 + 88), 3u);
    EXPECT_EQ(simcore::get_be32(b.buf.data() + 8 + 92), 0u);

    // 0x0128 sends its entry count plus 16.
    p.syscall_id = 0x0128;
    p.entry_count = 4;
    b = build(p);
    EXPECT_EQ(simcore::get_be32(b.buf.data() + 8 + 76), 20u);
}

TEST(F6Request, DirectorAddressing)
{
    init_library();
    struct Case {
        unsigned director;
        int rc;
        uint8_t wire;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {4, 0, 4}, {9, 0, 9}, {3, ZUB_SYSCALL_BAD_DIRECTOR, 0},
                 {5, ZUB_SYSCALL_BAD_DIRECTOR, 0}, {255, ZUB_SYSCALL_BAD_DIRECTOR, 0}};
    for (const Case &c : cases) {
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.specified_director = static_cast<unsigned char>(c.director);
        Built b = build(p);
        EXPECT_EQ(b.rc, c.rc) << c.director;
        if (c.rc == 0) {
            EXPECT_EQ(b.buf[8 + 18], c.wire);
        }
    }
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    unsigned char h[104];
    EXPECT_EQ(format6_PrepareSyscallHeader(nullptr, nullptr, h, 96, nullptr, 0, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(format6_PrepareSyscallHeader(nullptr, &p, nullptr, 96, nullptr, 0, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(format6_PrepareQrvHeader(nullptr, nullptr, 112, 1), ZUB_NULL_PARMS);
}

TEST(F6Request, HopCountsAndMasks)
{
    init_library();
    struct Case {
        const char *what;
        uint16_t id;
        uint8_t sub;
        uint8_t hops;          // vql_hop_list_length
        bool remote;           // remote_syscall_f without a list
        bool next;             // snow_next_ra_group_f
        bool passthru;
        uint8_t want_count;
        uint16_t going, coming;
        bool qc_cleared;
    } cases[] = {
        {"plain query, no hops", 0x0181, 1, 0, false, false, false, 0, 0, 0, false},
        {"remote flag gives one hop", 0x0181, 1, 0, true, false, false, 1, 0, 0, false},
        {"8148 hop 1", 0x8148, 0, 1, false, false, false, 1, 0x0006, 0x0002, true},
        {"8148 hop 3", 0x8148, 0, 3, false, false, false, 3, 0x0060, 0x0020, true},
        {"8148 hop 7", 0x8148, 0, 7, false, false, false, 7, 0x6000, 0x2000, true},
        {"8148 hop 8: no masks", 0x8148, 0, 8, false, false, false, 8, 0, 0, true},
        {"8148 no hops keeps qc", 0x8148, 0, 0, false, false, false, 0, 0, 0, false},
        {"8150 sub 1 is plain", 0x8150, 1, 2, false, false, false, 2, 0, 0, false},
        {"8152 sub 2 hop 2", 0x8152, 2, 2, false, false, false, 2, 0x0018, 0x0008, true},
        {"9252 sub 83 hop 1", 0x9252, 0x83, 1, false, false, false, 1, 6, 2, true},
        {"9252 sub 82 is plain", 0x9252, 0x82, 1, false, false, false, 1, 0, 0, false},
        {"815E 01 with group", 0x815E, 0x01, 1, false, true, false, 2, 6 << 2, 0, true},
        {"815E 01 without", 0x815E, 0x01, 1, false, false, false, 1, 4, 2, true},
        {"815E 0C without, hop 2", 0x815E, 0x0C, 2, false, false, false, 2, 4 << 2, 2 << 2, true},
        {"815E 02 with group", 0x815E, 0x02, 1, false, true, false, 2, 4 << 2, 2 << 2, true},
        {"815E 0B without", 0x815E, 0x0B, 1, false, false, false, 1, 6, 0, true},
        {"815E 05 masks 0", 0x815E, 0x05, 2, false, true, false, 2, 0, 0, true},
        {"815E 07 with group appended", 0x815E, 0x07, 1, false, true, false, 2, 0, 0, true},
        {"815E 08 without: one hop less", 0x815E, 0x08, 2, false, false, false, 1, 0, 0, true},
        {"815E 10 passthru unchanged", 0x815E, 0x10, 2, false, false, true, 2, 0, 0, true},
        {"815E other sub", 0x815E, 0x30, 2, false, true, false, 2, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.syscall_id = c.id;
        p.sys_f6_sub_command = c.sub;
        unsigned char list[8] = {11, 12, 13, 14, 15, 16, 17, 18};
        p.vql_hop_list_length = c.hops;
        p.vql_hop_list_p = c.hops ? list : nullptr;
        p.remote_syscall_f = c.remote;
        p.vql_group_number = 42;
        p.snow_next_ra_group_f = c.next;
        p.snow_next_ra_group = 99;
        p.snow_multiexecute_passthru_f = c.passthru;
        p.sysc_qc_status_bits = 0x55;
        p.sysc_qc_status_value = 0x66;
        Built b = build(p);
        ASSERT_EQ(b.rc, 0);
        const uint8_t *h = b.buf.data() + 8;
        EXPECT_EQ(h[57], c.want_count);
        EXPECT_EQ(simcore::get_be16(h + 60), c.going);
        EXPECT_EQ(simcore::get_be16(h + 62), c.coming);
        EXPECT_EQ(simcore::get_be32(h + 24), c.qc_cleared ? 0u : 0x55u);
        if (c.remote) {
            EXPECT_EQ(h[64], 42);
        } else if (c.hops) {
            EXPECT_EQ(h[64], 11);
        }
        if (c.next && c.want_count > c.hops) {
            EXPECT_EQ(h[64 + c.hops], 99);
        }
    }
}

TEST(F6Reply, EndianizeConvertsTheNamedWords)
{
    unsigned char h[40] = {};
    simcore::put_be16(h + 4, 0x0102);
    simcore::put_be16(h + 6, 0x0304);
    simcore::put_be32(h + 8, 0x05060708);
    simcore::put_be32(h + 12, 0x090A0B0C);
    simcore::put_be16(h + 18, 0x0D0E);
    simcore::put_be32(h + 20, 0x1);
    simcore::put_be32(h + 24, 0x11121314);
    simcore::put_be32(h + 36, 0x21222324);
    h[16] = 0x77;
    ZUB_format6_EndianizeResults(h);
    uint16_t w16;
    uint32_t w32;
    std::memcpy(&w16, h + 4, 2);
    EXPECT_EQ(w16, 0x0102);
    std::memcpy(&w16, h + 6, 2);
    EXPECT_EQ(w16, 0x0304);
    std::memcpy(&w32, h + 8, 4);
    EXPECT_EQ(w32, 0x05060708u);
    std::memcpy(&w32, h + 12, 4);
    EXPECT_EQ(w32, 0x090A0B0Cu);
    std::memcpy(&w16, h + 18, 2);
    EXPECT_EQ(w16, 0x0D0E);
    std::memcpy(&w32, h + 24, 4);
    EXPECT_EQ(w32, 0x11121314u);
    std::memcpy(&w32, h + 36, 4);
    EXPECT_EQ(w32, 0x21222324u);
    EXPECT_EQ(h[16], 0x77);
    // Without the record-header bit the words at 24 stay as they are.
    unsigned char g[40] = {};
    simcore::put_be32(g + 24, 0x11121314);
    format6_EndianizeResults(g);
    EXPECT_EQ(simcore::get_be32(g + 24), 0x11121314u);
}

// Header words that lie past the reply's end (offset 8 + L) are not part of
// the reply: bytes an earlier reply left behind must not become record
// counts or sub-header words.
TEST(F6Reply, WordsPastTheReplyEndAreAbsent)
{
    init_library();
    auto dev = new_device("/dev/rdsk/none");
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.sys_f6_sub_command = 3;
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    // reply at offset 8 (gatekeeper) or 0 (service-processor socket)
    auto reply = [&](size_t off, uint16_t length, uint32_t flags) {
        bytes buf(ZUB_F6_REPLY_BUF_LEN, 0);
        uint8_t *h = buf.data() + off;
        for (size_t i = 24; i < 64; ++i)
            h[i] = 0xA5; // stale bytes of an earlier, longer reply
        h[3] = 6;
        simcore::put_be16(h + 6, length);
        simcore::put_be32(h + 8, 0xABCDEF01u);
        h[16] = 3;
        simcore::put_be32(h + 20, flags);
        simcore::put_be32(h + 12, zlib_crc(0, h + 16, length - 8u));
        return buf;
    };

    // Command 0x815A without a record header takes the words at 24..39 only when L covers them.
    p.syscall_id = 0x815A;
    bytes buf = reply(8, 16, 0);
    std::memset(r.get(), 0, sizeof *r);
    ASSERT_EQ(format6_PostProcess(dev.get(), &p, buf.data(), r.get(), 0xABCDEF01u, nullptr), 0);
    EXPECT_EQ(r->number_of_records, 0u);
    EXPECT_EQ(r->bytes_per_record, 0u);
    EXPECT_EQ(r->first_record_number, 0u);
    EXPECT_EQ(r->max_record_number, 0u);
    EXPECT_EQ(r->data_length, 0);

    buf = reply(8, 32, 0);
    const uint32_t words[4] = {5, 0x40, 1, 9}; // host order: taken as they stand
    std::memcpy(buf.data() + 8 + 24, words, sizeof words);
    simcore::put_be32(buf.data() + 8 + 12, zlib_crc(0, buf.data() + 8 + 16, 24));
    std::memset(r.get(), 0, sizeof *r);
    ASSERT_EQ(format6_PostProcess(dev.get(), &p, buf.data(), r.get(), 0xABCDEF01u, nullptr), 0);
    EXPECT_EQ(r->number_of_records, 5u);
    EXPECT_EQ(r->bytes_per_record, 0x40u);
    EXPECT_EQ(r->first_record_number, 1u);
    EXPECT_EQ(r->max_record_number, 9u);

    // A sub-header announced by a service-processor reply of L 16 (payload at 24, nothing there).
    p.syscall_id = 0x0101;
    dev->connection_type = ZUB_CONN_SP_SOCKET;
    buf = reply(0, 16, ZUB_SYSR_SUB_HEADER);
    std::memset(r.get(), 0, sizeof *r);
    ASSERT_EQ(format6_PostProcess(dev.get(), &p, buf.data(), r.get(), 0xABCDEF01u, nullptr), 0);
    EXPECT_EQ(r->sub_header1, 0u);
    EXPECT_EQ(r->sub_header2, 0u);
    EXPECT_EQ(r->sub_header_reserved1, 0u);
    EXPECT_EQ(r->sub_header_reserved2, 0u);
    EXPECT_EQ(r->data_length, 0);
}

TEST(F6Reply, ShortLengthFields)
{
    init_library();
    auto dev = new_device("/dev/rdsk/none");
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.sys_f6_sub_command = 3;
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    struct Case {
        const char *what;
        uint16_t length;
        uint8_t subcmd;
        bool good_crc;
        int rc;
    } cases[] = {
        {"L 0 with another sub-command passes the match", 0, 9, false, 0},
        {"L 8: no CRC check", 8, 3, false, 0},
        {"L 16 with the right CRC", 16, 3, true, 0},
        {"L 16 with a wrong CRC", 16, 3, false, ZUB_SYSCALL_CRC_ERROR},
        {"L 16 with another sub-command", 16, 9, true, ZUB_SYSCALL_REPLY_MISMATCH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes buf(ZUB_F6_REPLY_BUF_LEN, 0);
        uint8_t *h = buf.data() + 8;
        h[3] = 6;
        simcore::put_be16(h + 6, c.length);
        simcore::put_be32(h + 8, 0xABCDEF01u); // echo
        h[16] = c.subcmd;
        simcore::put_be32(h + 12, c.good_crc ? zlib_crc(0, h + 16, c.length - 8u) : 0x55555555u);
        std::memset(r.get(), 0, sizeof *r);
        int poll = -1;
        EXPECT_EQ(format6_PostProcess(dev.get(), &p, buf.data(), r.get(), 0xABCDEF01u, &poll), c.rc);
        EXPECT_EQ(poll, 0);
    }
    EXPECT_EQ(format6_PostProcess(nullptr, &p, nullptr, r.get(), 0, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(format6_PostProcess(dev.get(), nullptr, nullptr, r.get(), 0, nullptr), ZUB_SYSCALL_MISSING_BLOCK);
}

// The transport's reply processing judges a reply by the bytes that arrived:
// the same reply that passes whole is refused when its end did not arrive,
// although the buffer behind it holds every byte.
TEST(F6Reply, ReceivedCountBoundsTheReply)
{
    init_library();
    auto dev = new_device("/dev/rdsk/none");
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = 0x0101;
    p.sys_f6_sub_command = 3;
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    bytes buf(ZUB_F6_REPLY_BUF_LEN, 0);
    uint8_t *h = buf.data() + 8;
    const uint16_t length = 16 + 16 + 2 * 16; // L: header from offset 8, record header, two 16-byte records
    h[3] = 6;
    simcore::put_be16(h + 6, length);
    simcore::put_be32(h + 8, 0xABCDEF01u);
    h[16] = 3;
    simcore::put_be32(h + 20, ZUB_SYSR_RECORD_HEADER);
    simcore::put_be32(h + 24, 2);  // records
    simcore::put_be32(h + 28, 16); // bytes per record
    for (size_t i = 40; i < 8u + length; ++i)
        h[i] = static_cast<uint8_t>(i);
    simcore::put_be32(h + 12, zlib_crc(0, h + 16, length - 8u));
    const size_t end = 8 + 8 + length; // transport header, then L counts from reply offset 8

    struct Case {
        size_t received;
        int rc;
    } cases[] = {{end, 0}, {ZUB_F6_REPLY_BUF_LEN, 0}, {end - 1, ZUB_F6_MALFORMED_REPLY},
                 {end - 16, ZUB_F6_MALFORMED_REPLY}, {8 + 24, ZUB_F6_MALFORMED_REPLY},
                 {8 + 23, ZUB_F6_MALFORMED_REPLY}, {0, ZUB_F6_MALFORMED_REPLY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received);
        bytes copy = buf;
        std::memset(r.get(), 0, sizeof *r);
        EXPECT_EQ(zub::f6_post_process(dev.get(), &p, copy.data(), c.received, 8, r.get(), 0xABCDEF01u, nullptr),
                  c.rc);
        EXPECT_EQ(r->number_of_records, c.rc == 0 ? 2u : 0u);
    }
    // The public entry takes the whole buffer as received.
    std::memset(r.get(), 0, sizeof *r);
    EXPECT_EQ(format6_PostProcess(dev.get(), &p, buf.data(), r.get(), 0xABCDEF01u, nullptr), 0);
    EXPECT_EQ(r->number_of_records, 2u);
}
