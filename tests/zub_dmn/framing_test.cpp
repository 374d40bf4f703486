// framing_test.cpp - the reply check, request framing and the raw records
// that name a daemon-opened device, checked against a struct packing of
// their published layouts.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dmnzub_client_internal.h"
#include "oracle.h"
#include "qem_int.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"

namespace {

std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        out += d[b[i] >> 4];
        out += d[b[i] & 15];
    }
    return out;
}

std::string packed(const std::string &args)
{
    std::string out = inqsupport::oracle_output(std::string(INQ_PYTHON3) + " " + DMN_STRUCT + " " + args);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(DmnFraming, ReplyHeaderCheck)
{
    struct Case {
        uint32_t flags;
        int32_t seq;
        int32_t segs;
        int min;
        int want;
        const char *what;
    } cases[] = {
        {0x1, 7, 1, 1, 1, "a reply with its minimum"},
        {0x1, 7, 0, 0, 1, "no segments asked, none given"},
        {0x1, 7, 3, 1, 1, "more than the minimum"},
        {0x0, 7, 5, 0, 0, "not a reply, whatever else it holds"},
        {0x10000000u, 7, 5, 0, 0, "extra-segment bit without the reply bit"},
        {0x1, 8, 1, 1, 0, "another sequence number"},
        {0x1, 7, 0, 1, 0, "too few segments"},
        {0x10000001u, 7, 2, 2, 0, "extra-segment bit with exactly the minimum"},
        {0x10000001u, 7, 3, 2, 1, "extra-segment bit with one more"},
    };
    for (const Case &c : cases) {
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        m.flags = c.flags;
        m.seqNum = c.seq;
        m.numSegs = c.segs;
        EXPECT_EQ(valid_reply_hdr(0, 7, c.min, &m), c.want) << c.what;
    }
    EXPECT_EQ(valid_reply_hdr(0, 7, 0, nullptr), 0);
}

TEST(DmnFraming, RequestCountsLeadingSegmentsOnly)
{
    char a[4] = {}, b[4] = {};
    QEM_IPC_MSG m;
    std::memset(&m, 0xAB, sizeof m);
    init_request(13, &m, a, 4, b, 4, nullptr, 0, a, 4);
    EXPECT_EQ(m.funcId, 13);
    EXPECT_EQ(m.applId, DMNZUB_APPL_BASE);
    EXPECT_EQ(m.numSegs, 2); // a null pointer ends the list
    EXPECT_EQ(m.seqNum, 0);
    EXPECT_EQ(m.allocMask, 0u);
    init_reply(&m);
    EXPECT_EQ(m.numSegs, QEM_IPC_MAX_SEGS);
    EXPECT_EQ(m.segs[0].pData, nullptr);
}

TEST(DmnFraming, DeviceInformationRecordBytes)
{
    auto *dev = new T_ZUB_DEVICE();
    dev->client_sd = -2;
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "/dev/rdsk/c2t0d5s2");
    dev->gkmgt_id = 0x01020304;
    dev->zubdev_word1 = 0x11223344;
    dev->zubdev_word2 = 0xA0B0C0D0;
    unsigned char w1[4], w2[4];
    std::memcpy(w1, &dev->zubdev_word1, 4);
    std::memcpy(w2, &dev->zubdev_word2, 4);
    zubdev_info info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(set_zub_dev_info(dev, &info), 0);
    unsigned char raw[112];
    std::memcpy(raw, &info, sizeof raw);
    // Padding is not significant; compare the members.
    std::memset(raw + 89, 0, 3);
    std::memset(raw + 104, 0, 8);
    EXPECT_EQ(hex(raw, sizeof raw), packed("zubdev_info client_sd=-2 device_name=/dev/rdsk/c2t0d5s2 gkmgt_id=0x01020304 "
                                           "head260=" + hex(w1, 4) + " head264=" + hex(w2, 4)));
    EXPECT_EQ(set_zub_dev_info(nullptr, &info), ZUB_NULL_PARMS);
    delete dev;
}

TEST(DmnFraming, OpenGatekeeperRequestBytes)
{
    struct Case {
        int32_t kind;
        int gk_type;
    } cases[] = {{101, 1}, {102, 2}, {103, 3}, {0, 0}, {104, 0}};
    auto *dev = new T_ZUB_DEVICE();
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "/dev/pooled");
    std::snprintf(dev->zelm_serial_, sizeof dev->zelm_serial_, "000190300123");
    dev->client_sd = 77;
    dev->gkmgt_flags = 0x8000;
    dev->gkmgt_id = 9;
    for (const Case &c : cases) {
        dev->daemon_kind = c.kind;
        gatekeeper_use_open_gk_request r;
        std::memset(&r, 0xEE, sizeof r);
        ASSERT_EQ(init_open_gk_rqst(dev, &r), 0);
        char args[256];
        std::snprintf(args, sizeof args,
                      "open_gk gk_type=%d array_id=%llu dev_name=%llu client_sd=77 gkmgt_flags=0x8000 gkmgt_id=9",
                      c.gk_type, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dev->zelm_serial_)),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dev->dev_name)));
        EXPECT_EQ(hex(&r, sizeof r), packed(args)) << "kind " << c.kind;
    }
    delete dev;
}

TEST(DmnFraming, LogMessageRecordBytes)
{
    log_message_request rec;
    std::memset(&rec, 0, sizeof rec);
    rec.now = 0x11223344;
    rec.dated_name = 1;
    rec.max_num_rb_logs = 5;
    rec.log_file_retention = -7;
    rec.check_for_expired_logfiles = 1;
    QEM_IPC_MSG m;
    void *owned = nullptr;
    ASSERT_EQ(dmnzub_marshaller(DMNZUB_LEVEL_BINARY)->marshall_log_msg(&m, 0, "hello", &rec, &owned), 0);
    EXPECT_EQ(m.funcId, 4);
    ASSERT_EQ(m.numSegs, 2);
    EXPECT_EQ(m.segs[0].nLen, 6);
    EXPECT_EQ(std::memcmp(m.segs[0].pData, "hello", 6), 0);
    ASSERT_EQ(m.segs[1].nLen, 20);
    EXPECT_EQ(hex(m.segs[1].pData, 20),
              packed("log_message now=0x11223344 dated_name=1 max_num_rb_logs=5 log_file_retention=-7 "
                     "check_for_expired_logfiles=1"));
    EXPECT_EQ(owned, nullptr);
    // At level 1002 the record travels as XML that reads back to it.
    ASSERT_EQ(dmnzub_marshaller(DMNZUB_LEVEL_XML)->marshall_log_msg(&m, 0, "hello", &rec, &owned), 0);
    ASSERT_EQ(m.numSegs, 2);
    void *back = nullptr;
    ASSERT_EQ(DMNZUB_parse_xmlF(22, &back, static_cast<const char *>(m.segs[1].pData), __FILE__, __LINE__), 0);
    EXPECT_EQ(std::memcmp(back, &rec, sizeof rec), 0);
    DMNZUB_free(&back);
    release_owned(&owned);
}

TEST(DmnFraming, StartStateForms)
{
    start_state_request data;
    std::memset(&data, 0, sizeof data);
    data.state_flags = 4;
    struct Case {
        int level;
        int state;
        int len;
        int want;
        int segs;
    } cases[] = {
        {DMNZUB_LEVEL_BINARY, 2, 8, 0, 1},     {DMNZUB_LEVEL_BINARY, 3, 8, ZUB_BAD_PARMS, 0},
        {DMNZUB_LEVEL_BINARY, 0, 8, ZUB_BAD_PARMS, 0},
        {DMNZUB_LEVEL_XML, 64, 8, 0, 1},       {DMNZUB_LEVEL_XML, 4, 20, 0, 1},
        {DMNZUB_LEVEL_XML, 8, 4, ZUB_BAD_PARMS, 0}, {DMNZUB_LEVEL_XML, 0x20, 20, ZUB_BAD_PARMS, 0},
    };
    for (const Case &c : cases) {
        QEM_IPC_MSG m;
        std::memset(&m, 0xAB, sizeof m);
        void *owned = nullptr;
        EXPECT_EQ(dmnzub_marshaller(c.level)->marshall_start_state(&m, 0, c.state, c.len, &data, &owned), c.want)
            << c.level << " " << c.state;
        EXPECT_EQ(m.numSegs, c.segs) << c.level << " " << c.state;
        // A refused state leaves nothing that could be sent.
        EXPECT_EQ(m.funcId, c.want == 0 ? 10 : 0) << c.level << " " << c.state;
        if (c.want == 0 && c.level == DMNZUB_LEVEL_XML && c.state == 4) {
            EXPECT_NE(std::string(static_cast<const char *>(m.segs[0].pData)).find("start_state_request"),
                      std::string::npos);
        }
        release_owned(&owned);
    }
}

// A marshalled XML text whose string cannot hand its buffer over: the step is named in the trace
// and nothing is left to send. Short records keep the text inside the string, so handing it over
// is the one allocation of the call.
TEST(DmnFraming, BufferThatCannotBeHandedOverIsTraced)
{
    const T_DMN_MARSHALLER_SET *xml = dmnzub_marshaller(DMNZUB_LEVEL_XML);
    zubdev_info info;
    std::memset(&info, 0, sizeof info);
    log_message_request log{};
    start_state_request state;
    std::memset(&state, 0, sizeof state);
    struct Case {
        const char *text;
        int want;
        std::function<int(QEM_IPC_MSG *, void **)> call;
    } cases[] = {
        {"Failed to extract pointer for the marshalled close device buffer", ZUB_CALLOC_FAILURE,
         [&](QEM_IPC_MSG *m, void **o) { return xml->marshall_close_device(m, 0, &info, o); }},
        {"Failed to extract pointer for the marshalled log message request buffer", ZUB_DMN_UNMARSHAL_ARGS,
         [&](QEM_IPC_MSG *m, void **o) { return xml->marshall_log_msg(m, 0, "text", &log, o); }},
        {"Failed to extract pointer for the marshalled start state request buffer", ZUB_DMN_UNMARSHAL_ARGS,
         [&](QEM_IPC_MSG *m, void **o) {
             return xml->marshall_start_state(m, 0, 4, static_cast<int>(sizeof state), &state, o);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        void *owned = nullptr;
        inqsupport::Capture cap(ZUB_DBG1);
        iqemMemFailNth(1);
        const int rc = c.call(&m, &owned);
        iqemMemFailNth(0);
        EXPECT_EQ(rc, c.want);
        EXPECT_EQ(owned, nullptr);
        const std::string trace = cap.text();
        EXPECT_NE(trace.find(c.text), std::string::npos) << trace;
        EXPECT_EQ(trace.find("could not generate XML"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Failed to marshall the"), std::string::npos) << trace;
        release_owned(&owned);
        // Without the failure the same call hands its text over.
        std::memset(&m, 0, sizeof m);
        ASSERT_EQ(c.call(&m, &owned), 0);
        ASSERT_NE(owned, nullptr);
        EXPECT_NE(std::string(static_cast<const char *>(owned)).find("</"), std::string::npos);
        release_owned(&owned);
    }
}

TEST(DmnFraming, NoResendTable)
{
    for (int f : {3, 12, 13, 14, 15, 24})
        EXPECT_TRUE(dmnzub_no_resend(f)) << f;
    for (int f : {0, 1, 2, 11, 18, 19, 29, 1002})
        EXPECT_FALSE(dmnzub_no_resend(f)) << f;
}

} // namespace
