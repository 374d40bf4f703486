// Mailbox, heartbeat and service-area commands, and the cache and
// host-trace controls, against the scripted engine (the host-trace retry
// on the virtual clock).
#include <vector>

#include "sactv_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

class Svc : public CmdTest {};

// ---- mailbox ----

TEST_F(Svc, MailboxWriteGoesInPiecesByTheDevicesConnection)
{
    struct Piece {
        uint32_t start, count, length, offset;
    };
    struct Case {
        const char *name;
        int32_t connection;
        std::vector<Piece> want;
    } cases[] = {
        {"gatekeeper", ZUB_CONN_HOST, {{1, 0xFFF0, 0x8000, 0}, {2, 0x7FF0, 0x7000, 0x8000}}},
        {"service processor", ZUB_CONN_SP_SOCKET, {{1, 0xFFF0, 0x7C00, 0}, {2, 0x7BF0, 0x7400, 0x7C00}}},
    };
    std::vector<unsigned char> data(0xF000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13 + i / 256);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        dev_->connection_type = k.connection;
        T_ZUB_MBOX_REQ m{7, 0x1FFF0, 0xF000, data.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        std::memset(status, 0xEE, sizeof status);
        EngineProbe e;
        e.script(kSysCall, 0x8114, 0, {rep(0, 0x00), rep(0, 0x02)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(ASCmboxwrte(dev_.get(), "mbox", &p_, &m, status, 0), 0);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), k.want.size());
        for (size_t i = 0; i < k.want.size(); ++i) {
            const SentCall &c = e.calls[i];
            EXPECT_EQ(c.p.syscall_id, 0x8114);
            EXPECT_EQ(c.p.syscall_specific_parm1, 7);
            EXPECT_EQ(c.p.start_entry, k.want[i].start);
            EXPECT_EQ(c.p.entry_count, k.want[i].count);
            EXPECT_EQ(c.p.extra_parms_length, k.want[i].length);
            EXPECT_EQ(c.params, bytes(data.begin() + k.want[i].offset, data.begin() + k.want[i].offset + k.want[i].length));
        }
        EXPECT_EQ(status[0], 0x02);
        EXPECT_EQ(bytes(status + 1, status + 16), bytes(15, 0));
        EXPECT_TRUE(has(text, k.connection == ZUB_CONN_SP_SOCKET
                                  ? "Chunking write data to MAX_SP_WRITE"
                                  : "Chunking write data to MAX_SYSCALL_IO_SIZE-SYSCALL_XFER_HDRS_LEN"))
            << text;
    }
}

TEST_F(Svc, MailboxWriteStopsAtAFailingPieceAndWritesNothingForNoBytes)
{
    std::vector<unsigned char> data(0xF000, 0x5A);
    T_ZUB_MBOX_REQ m{1, 0, 0xF000, data.data()};
    unsigned char status[ZUB_SA_STATUS_LEN];
    EngineProbe e;
    e.script(kSysCall, 0x8114, 0, {rep(0, 0x00), rep(-16, 0x31)});
    EXPECT_EQ(ASCmboxwrte(dev_.get(), nullptr, &p_, &m, status, 0), -16);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(status[0], 0x31);

    m.byte_count = 0;
    std::memset(status, 0xEE, sizeof status);
    EXPECT_EQ(ASCmboxwrte(dev_.get(), nullptr, &p_, &m, status, 0), 0);
    EXPECT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(bytes(status, status + 16), bytes(16, 0));

    EXPECT_EQ(ASCmboxwrte(nullptr, nullptr, &p_, &m, status, 0), -105);
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(ASCmboxwrte(dev_.get(), nullptr, &p_, &m, status, 0), -22);
}

// ---- heartbeat, service area ----

TEST_F(Svc, HeartbeatsSendACopyWithTheFirstWordBigEndian)
{
    unsigned char beat[ZUB_BEAT_RECORD_LEN];
    for (size_t i = 0; i < sizeof beat; ++i)
        beat[i] = static_cast<unsigned char>(i + 1);
    const bytes before(beat, beat + sizeof beat);
    bytes wire = before;
    std::reverse(wire.begin(), wire.begin() + 4);
    EngineProbe e;
    p_.start_entry = 9;
    EXPECT_EQ(ASCpingbeat(dev_.get(), nullptr, &p_, beat, r_.get(), 0), 0);
    EXPECT_EQ(ASCpingbeat1(dev_.get(), &p_, r_.get(), beat), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].params, bytes(wire.begin(), wire.begin() + 16));
    EXPECT_EQ(e.calls[1].params, wire);
    for (const auto &c : e.calls) {
        EXPECT_EQ(c.p.syscall_id, 0x8118);
        EXPECT_EQ(c.p.start_entry, 0u);
        EXPECT_EQ(c.p.entry_count, 0u);
    }
    EXPECT_EQ(bytes(beat, beat + sizeof beat), before);
    EXPECT_EQ(p_.extra_parms_p, nullptr); // not left pointing at the freed copy

    EXPECT_EQ(ASCpingbeat1(dev_.get(), &p_, r_.get(), nullptr), -12);
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(ASCpingbeat(dev_.get(), nullptr, &p_, beat, r_.get(), 0), -22);
    EXPECT_EQ(e.calls.size(), 2u);
}

TEST_F(Svc, ServiceAreaRunWriteNamesItsRunInStartEntry)
{
    unsigned char data[5] = {1, 2, 3, 4, 5};
    T_ZUB_SA_RUNS s{5, 3, 5, data};
    unsigned char status[ZUB_SA_STATUS_LEN];
    EngineProbe e;
    e.script(kSysCall, 0x810E, 0, {rep(-16, 0x44)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCsawrrunsV2(dev_.get(), nullptr, &p_, &s, status, 0), -16);
        text = cap.text();
    }
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.start_entry, 0x0205u);
    EXPECT_EQ(e.calls[0].params, bytes(data, data + 5));
    EXPECT_EQ(status[0], 0x44);
    EXPECT_TRUE(has(text, "ASCsawrruns call to zelmSysCall failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 44")) << text;
}

TEST_F(Svc, ServiceAreaPropertiesTravelBySubFormat)
{
    std::vector<unsigned char> entries;
    for (int i = 0; i < 3; ++i) {
        const bytes one = pattern(24, static_cast<uint8_t>(10 * i + 1));
        entries.insert(entries.end(), one.begin(), one.end());
    }
    const bytes host(entries.begin(), entries.end());
#if ZUB_EARLIER_LEVEL
    // The earlier level knows the 8-byte form only, whatever the sub-format:
    // the caller's block read as 8-byte entries, a packed copy of them with
    // all four u16 turned, the caller's entries untouched.
    for (uint8_t sf : {1, 0}) {
        SCOPED_TRACE(int(sf));
        entries.assign(host.begin(), host.end());
        T_ZUB_SA_PROP s{3, entries.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        p_.sys_f6_sub_format = sf;
        EngineProbe e;
        EXPECT_EQ(ASCsawrprop(dev_.get(), nullptr, &p_, &s, status, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.start_entry, 3u);
        ASSERT_EQ(e.calls[0].p.extra_parms_length, 24u);
        EXPECT_EQ(e.calls[0].params, converted(bytes(host.begin(), host.begin() + 24), run(0, 12, 2)));
        EXPECT_EQ(bytes(entries.begin(), entries.end()), host);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        s.count = 0;
        EXPECT_EQ(ASCsawrprop(dev_.get(), nullptr, &p_, &s, status, 0), -9);
        EXPECT_EQ(e.calls.size(), 1u);
    }
#else
    {
        SCOPED_TRACE("sub-format 1: in place");
        T_ZUB_SA_PROP s{3, entries.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        EXPECT_EQ(ASCsawrprop(dev_.get(), nullptr, &p_, &s, status, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.start_entry, 3u);
        ASSERT_EQ(e.calls[0].p.extra_parms_length, 72u);
        bytes want;
        for (int i = 0; i < 3; ++i) {
            const bytes one(host.begin() + 24 * i, host.begin() + 24 * (i + 1));
            const bytes c = converted(one, run(0, 5, 2));
            want.insert(want.end(), c.begin(), c.end());
        }
        EXPECT_EQ(e.calls[0].params, want);
        EXPECT_EQ(bytes(entries.begin(), entries.end()), want);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    {
        SCOPED_TRACE("other sub-formats: a packed copy");
        entries.assign(host.begin(), host.end());
        T_ZUB_SA_PROP s{3, entries.data()};
        unsigned char status[ZUB_SA_STATUS_LEN];
        p_.sys_f6_sub_format = 0;
        EngineProbe e;
        EXPECT_EQ(ASCsawrprop(dev_.get(), nullptr, &p_, &s, status, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        ASSERT_EQ(e.calls[0].p.extra_parms_length, 24u);
        bytes want;
        for (int i = 0; i < 3; ++i)
            for (int off : {0, 4, 6, 8}) {
                uint16_t v;
                std::memcpy(&v, &host[24 * i + off], 2);
                want.push_back(static_cast<uint8_t>(v >> 8));
                want.push_back(static_cast<uint8_t>(v));
            }
        EXPECT_EQ(e.calls[0].params, want);
        EXPECT_EQ(bytes(entries.begin(), entries.end()), host);

        s.count = 0;
        EXPECT_EQ(ASCsawrprop(dev_.get(), nullptr, &p_, &s, status, 0), -9);
        EXPECT_EQ(e.calls.size(), 1u);
    }
#endif
}

TEST_F(Svc, DeviceCommandMarksItsTypeInSyscallSpecific)
{
    struct Case {
        int device, type, rc;
        uint16_t specific;
    } cases[] = {{0x12345, 1, 0, 0xCECE}, {7, 2, 0, 0x00CE}, {7, 3, 0, 0}, {7, -1, 0, 0}, {7, 0, -12, 0}, {-1, 1, -12, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        SCOPED_TRACE(k.device);
        p_.syscall_specific = 0x7777;
        p_.extra_parms_length = 4;
        EngineProbe e;
        EXPECT_EQ(ASCzelmrels(dev_.get(), nullptr, &p_, k.device, k.type, 0), k.rc);
        if (k.rc != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x810A);
        EXPECT_EQ(e.calls[0].p.syscall_specific, k.specific);
        EXPECT_EQ(e.calls[0].p.start_entry, static_cast<uint32_t>(k.device) & 0xFFFFu);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 0u);
        EXPECT_EQ(e.calls[0].p.extra_parms_p, nullptr);
    }
}

TEST_F(Svc, ErrorInjectionZeroesTheCallersReplyFirst)
{
    std::memset(r_.get(), 0xAB, sizeof *r_);
    r_->ext_data_buffer = nullptr;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        EXPECT_EQ(r->number_of_records, 0u);
        EXPECT_EQ(r->data[100], 0);
        return -3;
    };
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCsaerrinj(dev_.get(), nullptr, &p_, r_.get(), 0), -3);
        text = cap.text();
    }
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x8105);
    EXPECT_TRUE(has(text, "ASCsaerrinj call to zelmSysCall failed with rc = -3  File:")) << text;
}

// ---- cache controls ----

#if !ZUB_EARLIER_LEVEL // the current level's commands
TEST_F(Svc, CacheControlsSendTheBlockAsBuiltAndReportTheStatusByte)
{
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, unsigned char *, unsigned char *, int);
        uint16_t code;
        int sub, sf;
    } cases[] = {
        {"ASCqrvperma", ASCqrvperma, 0x8122, 0, 0},
        {"ASCqrvperma_1", ASCqrvperma_1, 0x8122, 0, 1},
        {"ASCqrvprfch", ASCqrvprfch, 0x8121, 0x07, 0x03},
    };
    unsigned char blk[16];
    for (int i = 0; i < 16; ++i)
        blk[i] = static_cast<unsigned char>(0xA0 + i);
    char second[] = "second";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = 0x07;
        p_.sys_f6_sub_format = 0x03;
        unsigned char status = 0xEE;
        EngineProbe e;
        e.script(kSysCall, k.code, static_cast<uint8_t>(k.sub), {rep(-16, 0x29)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), second, &p_, blk, &status, 1), -16);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, k.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, k.sf);
        EXPECT_EQ(c.params, bytes(blk, blk + 16));
        EXPECT_EQ(c.second, second);
        EXPECT_EQ(c.verbose, 1);
        EXPECT_EQ(status, 0x29);
        EXPECT_EQ(p_.extra_parms_p, blk);
        EXPECT_TRUE(has(text, std::string(k.name) + " call to zelmSysCall failed with rc = -16 File:")) << text;

        p_.use_ext_data_buff_f = 1;
        EXPECT_EQ(k.fn(dev_.get(), second, &p_, blk, &status, 0), -22);
        EXPECT_EQ(k.fn(dev_.get(), second, &p_, blk, nullptr, 0), -12);
        EXPECT_EQ(e.calls.size(), 1u);
    }
}
#endif

TEST_F(Svc, WriteCacheControlClearsTheExternalBufferFlag)
{
    unsigned char blk[16] = {1};
    p_.use_ext_data_buff_f = 1;
    p_.use_local_memory_f = 1;
    EngineProbe e;
    EXPECT_EQ(ASCosfwcntl(dev_.get(), nullptr, &p_, blk, 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x811A);
    EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
    EXPECT_EQ(e.calls[0].p.use_local_memory_f, 0);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 16u);
}

TEST_F(Svc, CacheControlWithoutItsReplyAnswers9)
{
    unsigned char blk[16] = {0}, status = 0;
    EngineProbe e;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCqrvperma(dev_.get(), nullptr, &p_, blk, &status, 0), -9);
    }
    EXPECT_TRUE(e.calls.empty());
}

// ---- host configuration write, vendor test, host trace ----

TEST_F(Svc, HostConfigurationWriteSplitsTheCountWordUpToFamily66)
{
    struct Case {
        int32_t ucode;
        uint32_t count;
        uint32_t start, entries;
    } cases[] = {
        {0x5866, 0x00020005, 2, 5},
        {0x5867, 0x00020005, 99, 0x00020005},
        {0x5866, 0x0000FFFF, 99, 0xFFFF},
    };
    unsigned char block[16] = {9};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ucode);
        dev_->ucode_level = k.ucode;
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 99;
        T_ZUB_HCSC_DESC h{k.count, 16, 1, block};
        EngineProbe e;
        EXPECT_EQ(ASChcscwrte(dev_.get(), &p_, &h, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kComplex);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x8113);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 1);
        EXPECT_EQ(e.calls[0].p.start_entry, k.start);
        EXPECT_EQ(e.calls[0].p.entry_count, k.entries);
        EXPECT_STREQ(static_cast<const char *>(e.calls[0].second), dev_->dev_name);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    T_ZUB_HCSC_DESC bad{1, 12, 1, block};
    EngineProbe e;
    EXPECT_EQ(ASChcscwrte(dev_.get(), &p_, &bad, r_.get()), -22);
    bad.sub_order = 2;
    EXPECT_EQ(ASChcscwrte(dev_.get(), &p_, &bad, r_.get()), 0);
}

TEST_F(Svc, VendorTestConvertsBySubOrderWhateverTheResult)
{
    struct Case {
        uint8_t sub;
        int rc;
        size_t size;
        Fields f;
    } cases[] = {
        {1, 0, 0x24, Fields{{0x02, 2}, {0x08, 4}, {0x0C, 4}, {0x10, 4}, {0x14, 2}, {0x1C, 4}, {0x20, 4}}},
        {2, -5, 0x4C, run(0x04, 18, 4)},
        {3, 0, 0x14, Fields{{0x00, 2}} + run(0x04, 4, 4)},
        {4, 0, 0x4C, Fields{}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sub);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {pattern(k.size, 5), pattern(k.size, 77)};
        e.script(kSysCall, 0x815D, k.sub, {a});
        EXPECT_EQ(ASCadiostest(dev_.get(), &p_, r_.get()), k.rc);
        EXPECT_EQ(bytes(r_->data, r_->data + k.size), converted(pattern(k.size, 5), k.f));
        EXPECT_EQ(bytes(r_->data + k.size, r_->data + 2 * k.size), converted(pattern(k.size, 77), k.f));
    }
    // A failed reply naming more records than its area holds: only whole ones inside are touched.
    p_.sys_f6_sub_command = 2;
    unsigned char ext[0x4C + 10];
    std::memset(ext, 0x11, sizeof ext);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext;
    r_->ext_data_buffer_size = sizeof ext;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->number_of_records = 1000;
        r->bytes_per_record = 0x4C;
        return -5;
    };
    EXPECT_EQ(ASCadiostest(dev_.get(), &p_, r_.get()), -5);
    EXPECT_EQ(bytes(ext + 0x4C, ext + sizeof ext), bytes(10, 0x11));
}

class HostTrace : public Svc {
protected:
    void SetUp() override
    {
        Svc::SetUp();
        plat_vclock_install(0);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        Svc::TearDown();
    }
};

TEST_F(HostTrace, BusyIsSentTenTimesMoreOneSecondApart)
{
    struct Case {
        const char *name;
        std::vector<Reply> replies;
        int rc;
        size_t sends;
    } cases[] = {
        {"busy throughout", {rep(-16, 0x11)}, -16, 11},
        {"busy in the second status byte", {rep(-16, 0, 0x11), rep(-16, 0, 0x11), rep(0)}, 0, 3},
        {"another refusal", {rep(-16, 0x12)}, -16, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        unsigned char block[0xC0] = {0};
        block[0xB0] = 1;
        T_ZUB_HOSTRACE_DESC h{block, sizeof block};
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = 1;
        EngineProbe e;
        e.script(kSysCall, 0x8103, 1, k.replies);
        const int64_t t0 = plat_clock_monotonic_ns();
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(ASChostrace(dev_.get(), &p_, &h, r_.get()), k.rc);
            text = cap.text();
        }
        const int64_t slept = plat_clock_monotonic_ns() - t0;
        ASSERT_EQ(e.calls.size(), k.sends);
        EXPECT_EQ(slept / 1000000000, static_cast<int64_t>(k.sends - 1));
        EXPECT_STREQ(static_cast<const char *>(e.calls[0].second), dev_->dev_name);
        for (size_t i = 1; i < e.calls.size(); ++i)
            EXPECT_EQ(e.calls[i].second, nullptr);
        EXPECT_EQ(e.calls[0].p.system_busy_max_retries, 10);
        EXPECT_EQ(e.calls[0].params[0xB3], 1); // u32 at 0xB0 big-endian
        if (k.sends == 11) {
            EXPECT_TRUE(has(text, "syscall 8103 retry #: 0x0\n")) << text;
            EXPECT_TRUE(has(text, "syscall 8103 retry #: 0x9\n")) << text;
            EXPECT_FALSE(has(text, "syscall 8103 retry #: 0xa")) << text;
            EXPECT_TRUE(has(text, "ASChostrace call to zelmSysCall failed with rc = -16 File:")) << text;
        }
    }
}

TEST_F(HostTrace, TraceBlockFieldsAreConvertedInPlaceWithinTheBlock)
{
    {
        SCOPED_TRACE("sub-order 0");
        bytes block = pattern(8);
        const bytes want = converted(block, Fields{{0, 2}, {4, 4}});
        T_ZUB_HOSTRACE_DESC h{block.data(), 8};
        EngineProbe e;
        EXPECT_EQ(ASChostrace(dev_.get(), &p_, &h, r_.get()), 0);
        EXPECT_EQ(block, want);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, want);
    }
    {
        SCOPED_TRACE("sub-order 2");
        bytes block = pattern(0xBC);
        // The earlier level turns the four bytes at 0xB8 as one u32.
        const bytes want = converted(block, ZUB_EARLIER_LEVEL ? Fields{{0xB0, 4}, {0xB4, 4}, {0xB8, 4}}
                                                              : Fields{{0xB0, 4}, {0xB4, 4}, {0xB8, 2}, {0xBA, 2}});
        T_ZUB_HOSTRACE_DESC h{block.data(), 0xBC};
        p_.sys_f6_sub_command = 2;
        EngineProbe e;
        EXPECT_EQ(ASChostrace(dev_.get(), &p_, &h, r_.get()), 0);
        EXPECT_EQ(block, want);
    }
    {
        SCOPED_TRACE("blocks too short for their fields");
        bytes block = pattern(0xBB);
        const bytes before = block;
        T_ZUB_HOSTRACE_DESC h{block.data(), 0xBB};
        p_.sys_f6_sub_command = 2;
        EngineProbe e;
        EXPECT_EQ(ASChostrace(dev_.get(), &p_, &h, r_.get()), -112);
        p_.sys_f6_sub_command = 0;
        h.length = 7;
        EXPECT_EQ(ASChostrace(dev_.get(), &p_, &h, r_.get()), -112);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(block, before);
        EXPECT_EQ(ASChostrace(nullptr, &p_, &h, r_.get()), -12);
    }
}

} // namespace
