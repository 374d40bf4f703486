// zubtv_svc_test.cpp - service requests and their status in both protocol
// revisions against tarviksim: the third revision's CRC (checked against
// python's zlib) and call numbers, the fetch in pieces, the length limits
// and the replies that contradict themselves.
#include <gtest/gtest.h>

#include "oracle.h"
#include "tv_sim.h"

namespace {

using namespace tvtest;

// Service 9 of the simulator answers N bytes of (i * 7 + 3) & 0xFF.
unsigned char pattern(size_t i) { return static_cast<unsigned char>((i * 7 + 3) & 0xFF); }

std::vector<unsigned char> pattern_request(uint32_t n, uint32_t format = 0)
{
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
            uint8_t(format >> 24), uint8_t(format >> 16), uint8_t(format >> 8), uint8_t(format)};
}

struct Session {
    TarvikRun sim;
    DevicePtr dev;
    tarvik_client c = client_named("API_SP");
    explicit Session(const std::string &sp = "{}")
    {
        if (!sim.start(host_json(sp)))
            return;
        dev = sim.device();
        if (zelmCreateClient(dev.get(), nullptr, &c) != 0)
            dev.reset();
    }
    bool ok() const { return dev != nullptr; }

    // A first-revision submit of service 9 for n bytes; the handle.
    uint32_t submit(uint32_t n, uint32_t format = 0)
    {
        std::vector<unsigned char> parms = pattern_request(n, format);
        uint32_t handle = 0, st = 1;
        T_TV_DOSERV_PARMS ds{9, static_cast<uint32_t>(parms.size()), parms.data(), 100, 0, &handle, &st};
        EXPECT_EQ(zubtv_DoTarvikService(dev.get(), &ds, nullptr, &c), 0);
        EXPECT_EQ(st, 0u);
        return handle;
    }
};

TEST(TvService, FirstRevisionRequestAndResult)
{
    Session s;
    ASSERT_TRUE(s.ok());
    const uint32_t handle = s.submit(300);
    auto rx = s.sim.received();
    ASSERT_FALSE(rx.empty());
    const std::vector<uint8_t> &m = rx.back();
    ASSERT_EQ(m.size(), 8u + 136u);
    EXPECT_EQ(be32(m, 0), 3u);
    EXPECT_EQ(be32(m, 4), s.c.client_id);
    EXPECT_EQ(be32(m, 8), 9u);
    EXPECT_EQ(be32(m, 12), 8u);
    EXPECT_EQ(be32(m, 16), 100u);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 132, m.begin() + 140), pattern_request(300));
    EXPECT_EQ(be32(m, 140), 0u) << "4 trailing zero bytes";

    std::vector<unsigned char> buf(512, 0xEE);
    uint32_t specific = 9, len = 0, st = 9;
    T_TV_DATA_FORMAT fmt = 9;
    T_TV_SERVSTATUS ss{handle, &specific, static_cast<uint32_t>(buf.size()), buf.data(), &len, &st, &fmt, 9};
    ASSERT_EQ(zubtv_GetTarvikServiceStatus(s.dev.get(), &ss, nullptr, &s.c), 0);
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(fmt, 0u);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(buf[i], pattern(i)) << i;
    EXPECT_EQ(buf[300], 0xEE);
    rx = s.sim.received();
    EXPECT_EQ(rx.back().size(), 116u);
    EXPECT_EQ(be32(rx.back(), 0), 4u);
    EXPECT_EQ(be32(rx.back(), 8), handle);
    EXPECT_EQ(be32(rx.back(), 12), 512u);
}

TEST(TvService, ParameterLengthLimit)
{
    Session s;
    ASSERT_TRUE(s.ok());
    std::vector<unsigned char> big(0xFE01, 0);
    uint32_t handle = 0, st = 1;
    T_TV_DOSERV_PARMS ds{12, 0xFE00, big.data(), 100, 0, &handle, &st};
    EXPECT_EQ(zubtv_DoTarvikService(s.dev.get(), &ds, nullptr, &s.c), 0);
    EXPECT_EQ(st, 0u);
    ds.parms_length = 0xFE01;
    EXPECT_EQ(zubtv_DoTarvikService(s.dev.get(), &ds, nullptr, &s.c), ZUB_TV_PARMS_TOO_LONG);

    T_TV_DOSERV_REV3_PARMS d3{12, 0, 0, 0xFE00, 0, big.data()};
    T_TV_SERVSTATUS_REV3 s3{};
    T_TV_SYSCALL_ROUTE route{};
    EXPECT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), 0);
    EXPECT_EQ(s3.word2, 0u);
    d3.parms_length = 0xFE01;
    EXPECT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), ZUB_TV_PARMS_TOO_LONG);
}

TEST(TvService, OverlongResultIsNotCopied)
{
    Session s(R"({"faults": [{"kind": "long_result", "value": 4000}]})");
    ASSERT_TRUE(s.ok());
    const uint32_t handle = s.submit(64);
    std::vector<unsigned char> buf(64, 0xEE);
    uint32_t specific = 0, len = 0, st = 9;
    T_TV_DATA_FORMAT fmt = 0;
    T_TV_SERVSTATUS ss{handle, &specific, 64, buf.data(), &len, &st, &fmt, 9};
    EXPECT_EQ(zubtv_GetTarvikServiceStatus(s.dev.get(), &ss, nullptr, &s.c), 0);
    EXPECT_EQ(len, 64u + 4000u);
    EXPECT_EQ(buf, std::vector<unsigned char>(64, 0xEE));
    // The connection is still in step: the next request is answered.
    EXPECT_NE(s.submit(8), 0u);
}

TEST(TvService, ThirdRevisionCrcMatchesZlib)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    Session s;
    ASSERT_TRUE(s.ok());
    const std::vector<unsigned char> parms = pattern_request(100, 0);
    std::vector<unsigned char> longer(1000);
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<unsigned char>(i * 31 + 7);
    std::copy(parms.begin(), parms.end(), longer.begin());
    const std::vector<unsigned char> *both[] = {&parms, &longer};
    for (const std::vector<unsigned char> *p : both) {
        std::vector<unsigned char> data = *p;
        T_TV_DOSERV_REV3_PARMS d3{9, 0x11, 0x22, static_cast<uint32_t>(data.size()), 0, data.data()};
        T_TV_SERVSTATUS_REV3 s3{};
        T_TV_SYSCALL_ROUTE route{};
        ASSERT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), 0);
        EXPECT_EQ(s3.word2, 0u) << "the simulator accepted CRC and call number";
        const std::vector<uint8_t> m = s.sim.received().back();
        ASSERT_EQ(m.size(), 52u + data.size());
        std::string hexdata;
        char b[3];
        for (unsigned char ch : data) {
            std::snprintf(b, sizeof b, "%02x", ch);
            hexdata += b;
        }
        const std::string out = inqsupport::oracle_output(
            "python3 -c 'import zlib,sys; print(~zlib.crc32(bytes.fromhex(sys.argv[1]), 0xFFFFFFFF) & 0xFFFFFFFF)' " +
            hexdata);
        EXPECT_EQ(be32(m, 28), static_cast<uint32_t>(std::stoul(out))) << data.size();
        EXPECT_EQ(be32(m, 0), 0xFF000001u);
        EXPECT_EQ(be32(m, 4), 7u);
        EXPECT_EQ(be32(m, 16), 0x11u);
        EXPECT_EQ(be32(m, 20), 0x22u);
        EXPECT_EQ(be32(m, 48 + data.size()), 0u) << "4 trailing zero bytes";
    }
    EXPECT_EQ(s.sim.lines_with("check: crc ok"), 2u);
    // Without parameters the CRC word is 0.
    T_TV_DOSERV_REV3_PARMS none{12, 0, 0, 0, 0, nullptr};
    T_TV_SERVSTATUS_REV3 s3{};
    T_TV_SYSCALL_ROUTE route{};
    ASSERT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &none, &s3, &s.c, route), 0);
    EXPECT_EQ(be32(s.sim.received().back(), 28), 0u);
}

TEST(TvService, ThirdRevisionFetchInPiecesWithCallNumbers)
{
    Session s;
    ASSERT_TRUE(s.ok());
    const std::vector<unsigned char> parms = pattern_request(40000, 0);
    std::vector<unsigned char> immediate(64, 0xEE);
    T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, static_cast<uint32_t>(parms.size()), 64, const_cast<unsigned char *>(parms.data())};
    T_TV_SERVSTATUS_REV3 s3{};
    s3.result_buff_p = immediate.data();
    T_TV_SYSCALL_ROUTE route{};
    ASSERT_EQ(s.c.call_counter, 0u);
    ASSERT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), 0);
    EXPECT_EQ(s.c.call_counter, 1u);
    EXPECT_EQ(s3.data_length, 64u) << "the immediate result";
    EXPECT_EQ(s3.optional_status[0].length, 40000u);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(immediate[i], pattern(i));
    const uint32_t handle = s3.word1;

    std::vector<unsigned char> out(40000, 0);
    T_TV_SERVSTATUS_REV3_PARMS sp{handle, 0, 0, 40000, 0};
    T_TV_SERVSTATUS_REV3 st{};
    st.result_buff_p = out.data();
    ASSERT_EQ(zubtv_GetTarvikServiceSttsRev3(s.dev.get(), &sp, &st, &s.c, route), 0);
    EXPECT_EQ(st.data_length, 40000u);
    EXPECT_EQ(st.word3, handle);
    EXPECT_EQ(s.c.call_counter, 3u) << "one per piece";
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], pattern(i)) << i;
    auto rx = s.sim.received();
    ASSERT_GE(rx.size(), 2u);
    const std::vector<uint8_t> &a = rx[rx.size() - 2], &b = rx.back();
    ASSERT_EQ(a.size(), 48u);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(be32(a, 0), 0xFF000003u);
    EXPECT_EQ(be32(a, 24), 32608u);
    EXPECT_EQ(be32(b, 24), 7392u);
    EXPECT_EQ(be32(a, 20), 0u);
    EXPECT_EQ(be32(b, 20), 32608u);
    EXPECT_EQ(be32(a, 32), 2u);
    EXPECT_EQ(be32(b, 32), 2u) << "every piece carries the first piece's number";
}

// Between 32608 and 0x7FFF bytes the whole rest is asked for at once.
TEST(TvService, ThirdRevisionPieceSizes)
{
    const struct {
        uint32_t total;
        std::vector<uint32_t> pieces;
    } cases[] = {{100, {100}}, {32608, {32608}}, {32700, {32700}}, {32767, {32767}}, {32768, {32608, 160}},
                 {70000, {32608, 32608, 4784}}};
    for (const auto &k : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        const std::vector<unsigned char> parms = pattern_request(k.total);
        T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, 8, 0, const_cast<unsigned char *>(parms.data())};
        T_TV_SERVSTATUS_REV3 s3{};
        T_TV_SYSCALL_ROUTE route{};
        ASSERT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), 0);
        const size_t before = s.sim.received().size();
        std::vector<unsigned char> out(k.total, 0);
        T_TV_SERVSTATUS_REV3_PARMS sp{s3.word1, 0, 0, k.total, 0};
        T_TV_SERVSTATUS_REV3 st{};
        st.result_buff_p = out.data();
        ASSERT_EQ(zubtv_GetTarvikServiceSttsRev3(s.dev.get(), &sp, &st, &s.c, route), 0) << k.total;
        EXPECT_EQ(st.data_length, k.total);
        auto rx = s.sim.received();
        ASSERT_EQ(rx.size() - before, k.pieces.size()) << k.total;
        for (size_t i = 0; i < k.pieces.size(); ++i)
            EXPECT_EQ(be32(rx[before + i], 24), k.pieces[i]) << k.total << " piece " << i;
        EXPECT_EQ(out.back(), pattern(k.total - 1)) << k.total;
    }
}

// A peer that answers every piece with a few bytes cannot keep the fetch
// going: 40000 bytes are at most three pieces.
TEST(TvService, ThirdRevisionFetchHasAPieceLimit)
{
    Session s(R"({"faults": [{"kind": "short_piece", "value": 100, "count": -1}]})");
    ASSERT_TRUE(s.ok());
    const std::vector<unsigned char> parms = pattern_request(40000);
    T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, 8, 0, const_cast<unsigned char *>(parms.data())};
    T_TV_SERVSTATUS_REV3 s3{};
    T_TV_SYSCALL_ROUTE route{};
    ASSERT_EQ(zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route), 0);
    const size_t before = s.sim.received().size();
    std::vector<unsigned char> out(40000, 0);
    T_TV_SERVSTATUS_REV3_PARMS sp{s3.word1, 0, 0, 40000, 0};
    T_TV_SERVSTATUS_REV3 st{};
    st.result_buff_p = out.data();
    EXPECT_EQ(zubtv_GetTarvikServiceSttsRev3(s.dev.get(), &sp, &st, &s.c, route), ZUB_TIME_LIMIT);
    EXPECT_EQ(s.sim.received().size() - before, 3u);
}

TEST(TvService, SelfContradictingRepliesCopyNothing)
{
    struct Case {
        const char *fault;
        int where; // 0 first-revision status, 1 rev3 immediate result, 2 rev3 piece
    } cases[] = {
        {R"({"kind": "short_result", "value": 10})", 0},
        {R"({"kind": "bad_index", "value": 16})", 1},
        {R"({"kind": "bad_index", "value": 16, "skip": 1})", 2},
        {R"({"kind": "overlong_piece", "value": 100})", 1},
        {R"({"kind": "overlong_piece", "value": 100, "skip": 1})", 2},
    };
    for (const Case &k : cases) {
        Session s(std::string(R"({"faults": [)") + k.fault + "]}");
        ASSERT_TRUE(s.ok());
        std::vector<unsigned char> buf(256, 0xEE);
        if (k.where == 0) {
            const uint32_t handle = s.submit(100);
            uint32_t specific = 0, len = 0, st = 0;
            T_TV_DATA_FORMAT fmt = 0;
            T_TV_SERVSTATUS ss{handle, &specific, 256, buf.data(), &len, &st, &fmt, 9};
            EXPECT_EQ(zubtv_GetTarvikServiceStatus(s.dev.get(), &ss, nullptr, &s.c), ZUB_TV_BAD_REPLY) << k.fault;
        } else {
            const std::vector<unsigned char> parms = pattern_request(100);
            T_TV_DOSERV_REV3_PARMS d3{9, 0, 0, 8, k.where == 1 ? 256u : 0u,
                                      const_cast<unsigned char *>(parms.data())};
            T_TV_SERVSTATUS_REV3 s3{};
            s3.result_buff_p = buf.data();
            T_TV_SYSCALL_ROUTE route{};
            const int rc = zubtv_DoTarvikServiceRev3(s.dev.get(), &d3, &s3, &s.c, route);
            if (k.where == 1) {
                EXPECT_EQ(rc, ZUB_TV_BAD_REPLY) << k.fault;
                EXPECT_EQ(s3.data_length, 0u);
            } else {
                ASSERT_EQ(rc, 0) << k.fault;
                T_TV_SERVSTATUS_REV3_PARMS sp{s3.word1, 0, 0, 256, 0};
                T_TV_SERVSTATUS_REV3 st{};
                st.result_buff_p = buf.data();
                EXPECT_EQ(zubtv_GetTarvikServiceSttsRev3(s.dev.get(), &sp, &st, &s.c, route), ZUB_TV_BAD_REPLY)
                    << k.fault;
            }
        }
        EXPECT_EQ(buf, std::vector<unsigned char>(256, 0xEE)) << k.fault;
    }
}

TEST(TvService, ResultConvertedByItsFormat)
{
    // Format 9 turns its two leading words to host order.
    Session s;
    ASSERT_TRUE(s.ok());
    const uint32_t handle = s.submit(8, 9);
    std::vector<unsigned char> buf(8, 0);
    uint32_t specific = 0, len = 0, st = 0;
    T_TV_DATA_FORMAT fmt = 0;
    T_TV_SERVSTATUS ss{handle, &specific, 8, buf.data(), &len, &st, &fmt, 9};
    ASSERT_EQ(zubtv_GetTarvikServiceStatus(s.dev.get(), &ss, nullptr, &s.c), 0);
    EXPECT_EQ(fmt, 9u);
    uint32_t w0;
    std::memcpy(&w0, buf.data(), 4);
    EXPECT_EQ(w0, (uint32_t(pattern(0)) << 24) | (uint32_t(pattern(1)) << 16) | (uint32_t(pattern(2)) << 8) |
                      pattern(3));
}

TEST(TvService, NamesOfServicesAndQueryTypes)
{
    const struct {
        uint32_t id;
        const char *name;
    } services[] = {{1, "TVS_ASYNC_CHECK_STATUS"}, {13, "TVS_CONFIG_QUERY"},  {24, "TVS_ZELM_BINARY_SYSCALL"},
                    {27, "TVS_PURGE_CLIENTS"},     {31, "TVS_APPLICATION_MSG"}, {0, "TVS_UNKNOWN"},
                    {32, "TVS_UNKNOWN"},           {0xFFFFFFFF, "TVS_UNKNOWN"}};
    for (const auto &k : services)
        EXPECT_STREQ(TVServiceIDToString(k.id), k.name) << k.id;
    const struct {
        uint32_t id;
        const char *name;
    } types[] = {{1, "ImplCRC"}, {5, "ImplFieldValues"}, {10, "VolsInfo"}, {0, "????"}, {11, "????"}};
    for (const auto &k : types)
        EXPECT_STREQ(TVDoServiceQueryTypeToString(k.id), k.name) << k.id;
}

} // namespace

namespace {

TEST(TvService, OptionalStatusLookUp)
{
    T_TV_SERVSTATUS_REV3 s{};
    s.optional_status[0] = {100, 28};
    s.optional_status[1] = {20, 14};
    s.optional_status[3] = {8, 9}; // behind the end of the list
    const struct {
        T_TV_DATA_FORMAT format;
        int found;
        uint32_t index;
    } cases[] = {{28, 1, 0}, {14, 1, 1}, {9, 0, 77}, {5, 0, 77}};
    for (const auto &k : cases) {
        uint32_t index = 77;
        EXPECT_EQ(isOptionalStatusAvailable(&s, k.format, &index), k.found) << k.format;
        EXPECT_EQ(index, k.index) << k.format;
    }
    // A full list of sixteen entries is searched to its end and no further.
    for (int i = 0; i < ZUB_TV_OPTIONAL_ENTRIES; ++i)
        s.optional_status[i] = {1, static_cast<T_TV_DATA_FORMAT>(100 + i)};
    uint32_t index = 0;
    EXPECT_EQ(isOptionalStatusAvailable(&s, 115, &index), 1);
    EXPECT_EQ(index, 15u);
    EXPECT_EQ(isOptionalStatusAvailable(&s, 116, &index), 0);
    EXPECT_EQ(isOptionalStatusAvailable(nullptr, 28, &index), 0);
}

} // namespace
