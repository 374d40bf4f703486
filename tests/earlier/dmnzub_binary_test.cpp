// The daemon client of this level against testdmn: the handshake names the
// level, array commands (13, 12, 24), client create and remove (16, 17) and
// the configuration query (23) travel as binary images that testdmn reads
// by their own offsets, and what comes back is measured before it is copied.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../earlier/zub/dmnzub_images.h"
#include "dmn_fixture.h"
#include "zub/dmnzub_client.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"

namespace {

// The bytes testdmn sends as raw data.
unsigned char pattern_at(size_t i) { return static_cast<unsigned char>((i * 7 + 1) & 0xff); }

const char *const kDev = "/dev/rdsk/c3t0d0s2";

class EarlierDaemon : public dmntest::DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon();
        connect();
        dev_.reset(new T_ZUB_DEVICE());
        dev_->daemon_kind = 103;
        dev_->dmn_conn = conn_;
        std::snprintf(dev_->dev_name, sizeof dev_->dev_name, "%s", kDev);
        parms_.reset(new zub_syscall_parms());
        results_.reset(new zub_syscall_results());
        parms_->syscall_id = 0x0181;
    }
    void TearDown() override
    {
        dev_.reset();
        DmnConnection::TearDown();
    }
    void poison_results()
    {
        std::memset(results_.get(), 0xEE, sizeof *results_);
        results_->ext_data_buffer = nullptr;
        results_->ext_data_buffer_size = 0;
    }
    std::unique_ptr<T_ZUB_DEVICE> dev_;
    std::unique_ptr<zub_syscall_parms> parms_;
    std::unique_ptr<zub_syscall_results> results_;
};

TEST_F(EarlierDaemon, HandshakeNamesTheLevelAndTheHeadSize)
{
    const std::string l = log();
    EXPECT_NE(l.find("func=1002 seq=" ), std::string::npos) << l;
    EXPECT_NE(l.find("user=" + std::to_string(0x0603030E) + ",281,"), std::string::npos) << l;
    EXPECT_NE(l.find("handshake earlier level head=281"), std::string::npos) << l;
}

TEST_F(EarlierDaemon, DataUpToTheEarlierDataArea)
{
    struct Case {
        int raw;
        int want;
    } cases[] = {{32804, 0}, {32805, ZUB_DMN_INV_DATA}, {0, 0}};
    for (const Case &c : cases) {
        script("42 13 raw=" + std::to_string(c.raw) + "\n");
        poison_results();
        dev_->cmd_success_bits = 0;
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 3), c.want) << c.raw;
        if (c.want != 0) {
            EXPECT_EQ(results_->format, 0xEEEE) << "a refused reply leaves the record as it was";
            EXPECT_EQ(results_->data[0], 0xEE);
            EXPECT_EQ(dev_->cmd_success_bits, 0);
            continue;
        }
        // The reply image's members as testdmn set them.
        EXPECT_EQ(results_->format, 6);
        EXPECT_EQ(results_->data_length, c.raw);
        EXPECT_EQ(results_->number_of_records, 1u);
        EXPECT_EQ(results_->ext_data_length, static_cast<uint32_t>(c.raw));
        EXPECT_EQ(results_->iterations, 2);
        EXPECT_EQ(results_->sub_header1, 0x51u);
        EXPECT_EQ(results_->sub_header2, 0xEEEEEEEEu) << "testdmn answers the reply image it was sent";
        EXPECT_EQ(dev_->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_BUFFER);
        size_t bad = 0;
        for (size_t i = 0; i < static_cast<size_t>(c.raw); ++i)
            bad += results_->data[i] != pattern_at(i);
        EXPECT_EQ(bad, 0u) << c.raw;
        if (c.raw == 0) {
            EXPECT_EQ(results_->data[0], 0xEE) << "no data segment, nothing copied";
        }
    }
}

TEST_F(EarlierDaemon, ExternalBufferBoundsTheData)
{
    std::vector<unsigned char> ext(40000, 0xEE);
    parms_->use_ext_data_buff_f = 1;
    struct Case {
        int raw;
        int want;
    } cases[] = {{40000, 0}, {40001, ZUB_DMN_INV_DATA}};
    for (const Case &c : cases) {
        script("42 13 raw=" + std::to_string(c.raw) + " extsize=90000\n");
        std::fill(ext.begin(), ext.end(), 0xEE);
        poison_results();
        results_->ext_data_buffer = ext.data();
        results_->ext_data_buffer_size = 40000;
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), c.want) << c.raw;
        EXPECT_EQ(results_->ext_data_buffer, ext.data());
        if (c.want == 0) {
            size_t bad = 0;
            for (size_t i = 0; i < ext.size(); ++i)
                bad += ext[i] != pattern_at(i);
            EXPECT_EQ(bad, 0u);
            EXPECT_EQ(results_->data[0], 0xEE) << "external data never lands in the data area";
            // The size in the image is the daemon's.
            EXPECT_EQ(results_->ext_data_buffer_size, 90000u);
        } else {
            EXPECT_EQ(ext[0], 0xEE);
            EXPECT_EQ(results_->ext_data_buffer_size, 40000u);
        }
    }
    EXPECT_NE(log().find(" ext_size=40000 "), std::string::npos) << log();
}

TEST_F(EarlierDaemon, EveryArrayCommandFormCarriesTheImages)
{
    parms_->syscall_id = 0x0116;
    parms_->start_entry = 7;
    parms_->entry_count = 300;
    parms_->syscall_specific = 9;
    parms_->director = 0x21;
    parms_->sys_parm_byte6 = 6;
    parms_->system_busy_max_retries = 4;
    parms_->sys_parm1 = 0x11;
    parms_->sys_parm2 = 0x22;
    parms_->sys_parm3 = 0x33;
    parms_->sys_parm4 = 0x44;
    parms_->sys_parm5 = 0x55;
    parms_->sys_parm6 = 0x66;
    parms_->sys_f6_sub_command = 0x0b;
    parms_->sys_f6_sub_format = 0x02;
    parms_->timeout = 90;
    parms_->vql_multiexecute_mask_going = 3;
    parms_->director_num = 0x1234;
    parms_->format4 = 1;
    std::memcpy(parms_->zelid, "000190300123", 12);
    parms_->syscall_flags = 0xabc;
    parms_->range_count = 5;
    unsigned char extra[3] = {1, 2, 3};
    unsigned char hops[2] = {8, 9};
    parms_->extra_parms_p = extra;
    parms_->extra_parms_length = sizeof extra;
    parms_->vql_hop_list_p = hops;
    parms_->vql_hop_list_length = sizeof hops;
    struct Form {
        int id;
        int (*call)(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int);
    } forms[] = {{13, DMNZUB_zelmSysCall}, {12, DMNZUB_zelmComplexSysCall}, {24, DMNZUB_zelmComplexSysCallPSC}};
    for (const Form &f : forms) {
        script("42 " + std::to_string(f.id) + " raw=16\n");
        std::memset(results_.get(), 0, sizeof *results_);
        results_->sub_header2 = 0x77;
        EXPECT_EQ(f.call(0, dev_.get(), parms_.get(), results_.get(), f.id), 0) << f.id;
        const std::string want =
            "earlier syscall func=" + std::to_string(f.id) + " segs=3 dev=" + kDev +
            " image=205 ext_size=0 sub_header2=77 id=0x116 start=7 count=300 specific=9 director=33 byte6=6 "
            "retries=4 parms=11,22,33,44,55,66 sub=0b_02 timeout=90 verbose=" + std::to_string(f.id) +
            " going=3 director_num=4660 format4=1 zelid=000190300123 flags=abc range_count=5 ext_flag=0 extra=3 "
            "hops=2\n";
        EXPECT_NE(log().find(want), std::string::npos) << want << log();
        EXPECT_EQ(results_->data[15], pattern_at(15));
    }
}

TEST_F(EarlierDaemon, InconsistentRequestIsRefusedBeforeAnythingIsSent)
{
    parms_->extra_parms_length = 12; // and no buffer
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), -22);
    parms_->extra_parms_length = 0;
    parms_->use_ext_data_buff_f = 1; // and no external buffer
    EXPECT_EQ(DMNZUB_zelmComplexSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), -22);
    EXPECT_EQ(log().find("earlier syscall"), std::string::npos) << log();
    EXPECT_EQ(log().find("func=13"), std::string::npos);
}

TEST_F(EarlierDaemon, ReplyThatCannotBeCopiedBack)
{
    struct Case {
        const char *rule;
        int want;
        bool filled;
    } cases[] = {
        {"42 13 raw=16 seglen=0:59", ZUB_DMN_INV_HEADER, false}, // reply image one byte short
        {"42 13 raw=16 segs=0", ZUB_DMN_INV_HEADER, false},     // no segment at all
        {"42 13 raw=16 seq=1", ZUB_DMN_INV_HEADER, false},      // another request's reply
        {"42 13 raw=16 reply=-8", -8, true},                    // the daemon's code, the record still filled
        {"42 13 raw=16 reply=-8 seglen=0:20", -8, false},       // its code stays, nothing copied
    };
    for (const Case &c : cases) {
        script(std::string(c.rule) + "\n");
        poison_results();
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), c.want) << c.rule;
        EXPECT_EQ(results_->format, c.filled ? 6 : 0xEEEE) << c.rule;
        EXPECT_EQ(results_->data[1], c.filled ? pattern_at(1) : 0xEE) << c.rule;
    }
}

TEST_F(EarlierDaemon, ClientCreateAndRemoveTakeBackTheClientHead)
{
    tarvik_client c;
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.client_name, sizeof c.client_name, "inquiry-4711");
    std::memcpy(c.activity_id, "mine", 4);
    c.client_sd = 12;
    parms_->syscall_id = 0x9245;
    ASSERT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), parms_.get(), &c, 0), 0);
    EXPECT_EQ(c.client_id, 1u);
    EXPECT_EQ(c.tv_status, 1u);
    EXPECT_EQ(c.srvr_ver, 0x137u);
    EXPECT_EQ(c.tarvik_flags, 5u);
    EXPECT_STREQ(c.client_name, "inquiry-4711");
    // Past the 92 bytes: the caller's own.
    EXPECT_STREQ(c.activity_id, "mine");
    EXPECT_EQ(c.client_sd, 12u);
    ASSERT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), parms_.get(), &c, 1), 0);
    EXPECT_EQ(c.tv_status, 0u);
    const std::string l = log();
    EXPECT_NE(l.find(std::string("earlier sp client create dev=") + kDev + " client=inquiry-4711 id=0x9245 "),
              std::string::npos) << l;
    EXPECT_NE(l.find("earlier sp client remove dev="), std::string::npos) << l;
    EXPECT_NE(l.find("extra=0 hops=0 segs=3"), std::string::npos) << l;

    // A reply without the client record copies nothing.
    script("42 16 segs=0\n");
    c.tv_status = 9;
    EXPECT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), parms_.get(), &c, 0), ZUB_DMN_INV_HEADER);
    EXPECT_EQ(c.tv_status, 9u);
    // An inconsistent request never goes out.
    parms_->vql_hop_list_length = 4;
    EXPECT_EQ(DMNZUB_handleTarvikClient(0, dev_.get(), parms_.get(), &c, 0), -22);
}

TEST_F(EarlierDaemon, ConfigQueryDataLengthByService)
{
    tarvik_client c;
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.client_name, sizeof c.client_name, "inq");
    c.client_id = 3;
    c.tarvik_flags = 0x10;
    c.client_sd = 0xFFFFFFFFu; // -1 as the daemon reads it
    std::vector<unsigned char> data(8 + 68 * 3, 0);
    const uint32_t three = 3;
    std::memcpy(data.data(), &three, 4);
    struct Case {
        uint32_t service;
        bool with_data;
        const char *logged; // what testdmn read
    } cases[] = {
        {2, true, "data_len=4 first_word=3"},   {4, true, "data_len=68 first_word=3"},
        {5, true, "data_len=212 first_word=3"}, {7, true, "data_len=16 first_word=3"},
        {10, true, "data_len=16 first_word=3"}, {5, false, "data_len=0 answer_size"},
    };
    for (const Case &k : cases) {
        const uint32_t hdr[4] = {1, k.service, 0, 0};
        char answer[64];
        std::memset(answer, 0, sizeof answer);
        int status = 0;
        EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), hdr, k.with_data ? data.data() : nullptr, sizeof answer,
                                           answer, parms_.get(), &c, &status),
                  0)
            << k.service;
        EXPECT_EQ(status, 0x55);
        EXPECT_EQ(std::string(answer, 24), "abcdefghijklmnopqrstuvwx");
        const std::string want = "earlier config query service=" + std::to_string(k.service) +
                                 " client=inq client_id=3 tarvik_flags=16 sd=-1 " + k.logged;
        EXPECT_NE(log().find(want), std::string::npos) << want << "\n" << log();
    }
    EXPECT_NE(log().find("first_word=3 answer_size=64 id=0x181 "), std::string::npos) << log();
}

TEST_F(EarlierDaemon, ConfigQueryRefusals)
{
    tarvik_client c;
    std::memset(&c, 0, sizeof c);
    unsigned char data[8] = {};
    char answer[64];
    int status = 0;
    const uint32_t unknown[4] = {1, 9, 0, 0};
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), unknown, data, sizeof answer, answer, parms_.get(), &c,
                                       &status),
              -9);
    // A count whose entries would pass any message: refused, never read.
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(data, &huge, 4);
    const uint32_t svc5[4] = {1, 5, 0, 0};
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), svc5, data, sizeof answer, answer, parms_.get(), &c, &status),
              -112);
    EXPECT_EQ(log().find("earlier config query"), std::string::npos) << "nothing was sent";
    // An answer longer than the caller's buffer.
    script("42 23 raw=65\n");
    std::memset(answer, 0, sizeof answer);
    const uint32_t svc2[4] = {1, 2, 0, 0};
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), svc2, data, sizeof answer, answer, parms_.get(), &c, &status),
              ZUB_DMN_INV_DATA);
    EXPECT_EQ(answer[0], 0);
    script("42 23 raw=64\n");
    EXPECT_EQ(DMNZUB_zubtv_ConfigQuery(0, dev_.get(), svc2, data, sizeof answer, answer, parms_.get(), &c, &status),
              0);
    EXPECT_EQ(answer[63], 'l');
}

TEST(DmnQueryLength, ServiceFiveCountsIn64Bits)
{
    struct Case {
        uint32_t word;
        int64_t want;
    } cases[] = {
        {0, 8},
        {3, 212},
        {3947578, 8 + 68 * 3947578LL},   // the largest count whose 128 + D bytes fit 256 MB
        {3947579, -112},
        {63161284, -112},                // 68 x count wraps to 16 in 32 bits
        {0xFFFFFFFFu, -112},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dmnzub_tvquery_data_length(5, &c.word), c.want) << c.word;
    EXPECT_EQ(dmnzub_tvquery_data_length(5, nullptr), 0);
    EXPECT_EQ(dmnzub_tvquery_data_length(3, &cases[0].word), -9);
}

} // namespace
