// Copy-session commands against the scripted engine: the builders' request
// copies (the caller's request never written), their blocks and the
// session descriptor's converted fields; the queries' layouts and time
// stamps; PSCferlin_1's paging into data or an external buffer.
#include <string>
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace sactvtest;

using Plain = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);
using With8 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const void *, zub_syscall_results *);

constexpr uint32_t kEpoch700 = 1072915200; // array model 0x700

class SessionBuilders : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        p_.syscall_id = 0x4321;
        p_.sys_f6_sub_command = 0x77;
        p_.verbose = 0;
        caller_ = bytes(12);
        for (size_t i = 0; i < caller_.size(); ++i)
            caller_[i] = static_cast<uint8_t>(0xC0 + i);
        p_.extra_parms_p = caller_.data();
        p_.extra_parms_length = 12;
        saved_ = p_;
    }
    // The engine got a copy, and the caller's request reads as before.
    void expect_copy_sent(const EngineProbe &e, uint8_t sub)
    {
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_NE(c.where, &p_);
        EXPECT_EQ(c.p.syscall_id, 0x819C);
        EXPECT_EQ(c.p.sys_f6_sub_command, sub);
        EXPECT_EQ(c.second, static_cast<const void *>(dev_->dev_name));
        EXPECT_EQ(std::memcmp(&p_, &saved_, sizeof p_), 0);
    }
    bytes caller_;
    zub_syscall_parms saved_{};
};

TEST_F(SessionBuilders, BuildersWithoutBlockSendTheCallersAsItIs)
{
    struct Case {
        Plain fn;
        uint8_t sub;
    } cases[] = {{ASCferlin_2, 2}, {ASCferlin_3, 3}, {ASCferlin_7, 7}, {ASCferlin_8, 8},
                 {ASCferlin_9, 9}, {ASCferlin_A, 10}, {ASCferlin_B, 11}, {ASCferlin_C, 12}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get()), 0);
        expect_copy_sent(e, k.sub);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 12u);
        EXPECT_EQ(e.calls[0].params, caller_);
    }
}

TEST_F(SessionBuilders, BlocksOfTheirOwn)
{
    const uint8_t host8[8] = {0x44, 0x33, 0x22, 0x11, 0xAA, 0xBB, 0xCC, 0xDD}; // 0x11223344 little-endian
    const bytes sent8 = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    struct Case {
        With8 fn;
        uint8_t sub;
    } cases[] = {{ASCferlin_4, 4}, {ASCferlin_5, 3}, {ASCferlin_6, 6}};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, host8, r_.get()), 0);
        expect_copy_sent(e, k.sub);
        EXPECT_EQ(e.calls[0].params, sent8);
    }
    const bytes b32 = pattern(32, 4);
    {
        EngineProbe e;
        EXPECT_EQ(ASCferlin_D(dev_.get(), &p_, b32.data(), r_.get()), 0);
        expect_copy_sent(e, 0x0D);
        EXPECT_EQ(e.calls[0].params, b32);
    }
    {
        const uint64_t three[3] = {0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull};
        EngineProbe e;
        EXPECT_EQ(ASCferlin_E(dev_.get(), &p_, three, r_.get()), 0);
        expect_copy_sent(e, 0x0E);
        EXPECT_EQ(e.calls[0].params, (bytes(Rec(24).u64(0, three[0]).u64(8, three[1]).u64(16, three[2]))));
    }
}

TEST_F(SessionBuilders, SessionDescriptorConvertedCopy)
{
    static_assert(sizeof(t_zub_ferlin_session) == 25048, "descriptor size");
    const bytes host = pattern(25048, 11);
    t_zub_ferlin_session s;
    std::memcpy(&s, host.data(), sizeof s);
    Fields f = Fields{{0, 2}, {8, 2}, {14, 2}} + run(16, 4, 4) + run(64, 3, 8);
    for (int k = 0; k < 16; ++k)
        f.push_back({88 + 264 * k, 2});
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 16; ++i)
            f = f + run(4312 + 648 * j + 8 + 40 * i, 2, 8);
    EngineProbe e;
    EXPECT_EQ(ASCferlin_1(dev_.get(), &p_, &s, r_.get()), 0);
    expect_copy_sent(e, 1);
    ASSERT_EQ(e.calls[0].params.size(), 25048u);
    EXPECT_EQ(e.calls[0].params, converted(host, f));
    // The last converted fields, and the 24 bytes after them unchanged.
    EXPECT_EQ(e.calls[0].params[4048], host[4049]);
    EXPECT_EQ(e.calls[0].params[25008], host[25015]);
    EXPECT_EQ(e.calls[0].params[25016], host[25023]);
    EXPECT_EQ(bytes(e.calls[0].params.end() - 24, e.calls[0].params.end()), bytes(host.end() - 24, host.end()));
    EXPECT_EQ(std::memcmp(&s, host.data(), sizeof s), 0);
}

TEST_F(SessionBuilders, NullsAllocationAndFailureTrace)
{
    const bytes b32 = pattern(32);
    {
        EngineProbe e;
        EXPECT_EQ(ASCferlin_D(dev_.get(), &p_, nullptr, r_.get()), -12);
        EXPECT_EQ(ASCferlin_1(dev_.get(), &p_, nullptr, r_.get()), -12);
        EXPECT_EQ(ASCferlin_2(dev_.get(), nullptr, r_.get()), -12);
        EXPECT_EQ(ASCferlin_2(dev_.get(), &p_, nullptr), -12);
        for (long nth : {1, 2}) {
            AllocFailsAt fail(nth);
            EXPECT_EQ(ASCferlin_D(dev_.get(), &p_, b32.data(), r_.get()), -101);
        }
        EXPECT_TRUE(e.calls.empty());
        e.script(kSysCall, 0x819C, 0x0E, {rep(-5, 0x2A)});
        const uint64_t three[3] = {1, 2, 3};
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCferlin_E(dev_.get(), &p_, three, r_.get()), -5);
        const std::string t = cap.text();
        EXPECT_TRUE(has(t, "ASCferlin_E call to zelmSysCall failed with rc = -5")) << t;
        EXPECT_TRUE(has(t, "order17 rc = 2a")) << t;
    }
    // The device is left to the engine itself, which refuses a missing one.
    EXPECT_EQ(ASCferlin_D(nullptr, &p_, b32.data(), r_.get()), -105);
    EXPECT_EQ(std::memcmp(&p_, &saved_, sizeof p_), 0);
}

class SessionQueries : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        dev_->zelm_model = 0x700;
    }
};

TEST_F(SessionQueries, LayoutsAndTimeStamps)
{
    Fields detail = run(256, 2, 2);
    for (int k = 0; k < 32; ++k)
        detail = detail + Fields{{276 + 80 * k, 4}, {280 + 80 * k, 8}};
    const Fields f04 = run(10, 2, 2) + Fields{{16, 4}} + run(52, 2, 4) + run(60, 2, 2) + run(72, 3, 8) +
                       Fields{{1312, 8}} + run(1320, 2, 2);
    const Fields f06 = Fields{{0, 4}, {4, 2}} + run(8, 16, 2);
    const Fields f07 = run(0, 2, 2) + Fields{{4, 4}} + run(40, 2, 4) + Fields{{48, 2}} + run(64, 3, 8) +
                       run(4248, 16, 2);
    struct Stamp {
        int at;
        uint32_t raw, host;
    };
    struct Case {
        Plain fn;
        uint8_t sub, sf;
        size_t size;
        int rc;
        Fields fields;
        std::vector<Stamp> stamps;
    } cases[] = {
        // A zero stamp of 0x02 means none; another stamp is epoch + half-seconds / 2.
        {PSCferlin_2, 2, 0, 2832, -8, detail, {{344, 0, 0}, {424, 1001, kEpoch700 + 500}}},
        {PSCferlin_5, 2, 0, 2832, 0, detail, {{344, 20, kEpoch700 + 10}, {2824, 0, 0}}},
        {PSCferlin_3, 3, 0, 8, 0, Fields{{0, 4}}, {}},
        {PSCferlin_3, 3, 0, 8, -8, {}, {}},
        // Sub-order 4 converts a zero stamp as any other.
        {PSCferlin_4, 4, 0, 1328, 0, f04, {{4, 0, kEpoch700}}},
        {PSCferlin_6, 6, 1, 104, 0, f06 + run(40, 16, 4), {}},
        {PSCferlin_6, 6, 1, 100, 0, f06, {}},
        {PSCferlin_6, 6, 0, 104, -8, f06, {}},
        {PSCferlin_7, 7, 0, 4280, 0, f07, {}},
        {PSCferlin_7, 7, 1, 4280, -8, f07 + Fields{{50, 2}}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.sub) + " sf " + std::to_string(k.sf) + " size " + std::to_string(k.size));
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = k.sf;
        bytes rec = pattern(k.size, 21);
        if (k.sub == 2) // no stamps but those of the case
            for (int j = 0; j < 32; ++j)
                std::memset(rec.data() + 344 + 80 * j, 0, 4);
        for (const Stamp &s : k.stamps)
            for (int b = 0; b < 4; ++b)
                rec[s.at + b] = static_cast<uint8_t>(s.raw >> (8 * (3 - b)));
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {rec, rec};
        e.script(kComplex, 0x019C, k.sub, {a});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get()), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].where, &p_);
        EXPECT_EQ(p_.syscall_id, 0x019C);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
        for (int i = 0; i < 2; ++i) {
            bytes got(r_->data + i * k.size, r_->data + (i + 1) * k.size);
            bytes want = converted(rec, k.fields);
            for (const Stamp &s : k.stamps)
                std::memcpy(want.data() + s.at, &s.host, 4);
            EXPECT_EQ(got, want) << "record " << i;
        }
        EXPECT_FALSE(has(cap.text(), "failed")) << cap.text();
    }
    EngineProbe e;
    EXPECT_EQ(PSCferlin_2(nullptr, &p_, r_.get()), -12);
    EXPECT_EQ(PSCferlin_7(dev_.get(), &p_, nullptr), -12);
    EXPECT_TRUE(e.calls.empty());
}

// PSCferlin_1 pages: records of `stride` bytes; the field at 8 of each is
// the entry after it, the stamp at 56 is 2 * entry half-seconds.
Reply list_page(int rc, uint32_t first_entry, size_t count, size_t stride = 1600)
{
    Reply a = rep(rc);
    for (size_t i = 0; i < count; ++i)
        a.recs.push_back(Rec(stride).u32(8, static_cast<uint32_t>(first_entry + i + 1)).u16(6, 0x0102)
                             .u32(56, static_cast<uint32_t>(2 * (first_entry + i))));
    a.max = 9999;
    return a;
}

class SessionList : public SessionQueries {};

// Rows of 1600 bytes a page: 40 fill most of a reply's data area; the
// earlier reply's (32804 bytes) takes 20. The external buffers below are
// sized in pages, so the earlier cases are these halved.
constexpr uint32_t kPage = ZUB_EARLIER_LEVEL ? 20 : 40;

TEST_F(SessionList, WithoutExternalBufferOnePageIntoData)
{
    EngineProbe e;
    e.script(kComplex, 0x019C, 1, {list_page(-8, 0, kPage), list_page(0, kPage, 1)});
    p_.start_entry = 3;
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -8);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_NE(e.calls[0].where, &p_);
    EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
    EXPECT_EQ(e.calls[0].p.start_entry, 3u);
    EXPECT_EQ(p_.syscall_id, 0x019C);
    EXPECT_EQ(p_.sys_f6_sub_command, 1);
    EXPECT_EQ(r_->data_length, kPage * 1600);
    EXPECT_EQ(r_->number_of_records, kPage);
    EXPECT_EQ(r_->bytes_per_record, 1600u);
    EXPECT_EQ(r_->max_record_number, 9999u);
    EXPECT_EQ(h16(r_->data + 6), 0x0102);
    EXPECT_EQ(h32(r_->data + (kPage - 1) * 1600 + 8), kPage);
    EXPECT_EQ(h32(r_->data + (kPage - 1) * 1600 + 56), kEpoch700 + kPage - 1);
    EXPECT_TRUE(has(cap.text(), "PSCferlin_1 is not using ext_data")) << cap.text();
}

TEST_F(SessionList, PagesIntoExternalBuffer)
{
    // Room for a page and a half: the second page is cut.
    const uint32_t room = kPage * 2500;
    bytes ext(room, 0);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = room;
    p_.start_entry = 0;
    EngineProbe e;
    e.script(kComplex, 0x019C, 1,
             {list_page(-8, 0, kPage), list_page(-8, kPage, kPage), list_page(0, 2 * kPage, 1)});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -8);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.start_entry, kPage); // the last record of page 1 names it
    EXPECT_EQ(e.calls[0].where, e.calls[1].where);
    EXPECT_EQ(p_.start_entry, 0u);
    EXPECT_EQ(r_->ext_data_length, room);
    EXPECT_EQ(r_->number_of_records, room / 1600); // of the cut page only the records copied whole
    EXPECT_EQ(h32(ext.data() + kPage * 1600 + 8), kPage + 1);
    const uint32_t last_whole = room / 1600 - 1; // 62 rows, 31 at the earlier level
    EXPECT_EQ(h32(ext.data() + last_whole * 1600 + 56), kEpoch700 + last_whole);
    EXPECT_TRUE(has(cap.text(), "PSCferlin_1 is using ext_data")) << cap.text();

    // Three whole pages with room to spare: 0 from the last page.
    bytes big(3 * room, 0);
    r_->ext_data_buffer = big.data();
    r_->ext_data_buffer_size = 3 * room;
    EngineProbe f;
    f.script(kComplex, 0x019C, 1,
             {list_page(-8, 0, kPage), list_page(-8, kPage, kPage), list_page(0, 2 * kPage, 5)});
    EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(r_->ext_data_length, (2 * kPage + 5) * 1600);
    EXPECT_EQ(r_->number_of_records, 2 * kPage + 5);
    EXPECT_EQ(h32(big.data() + (2 * kPage + 4) * 1600 + 8), 2 * kPage + 5);
}

TEST_F(SessionList, EndsOfThePaging)
{
    bytes ext(200000, 0);
    auto arm = [&] {
        std::memset(r_.get(), 0, sizeof *r_);
        p_.use_ext_data_buff_f = 1;
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    };
    {
        // A failing page: its reply becomes the caller's, the buffer members kept.
        arm();
        EngineProbe e;
        Reply bad = rep(-5, 0x44, 0x61);
        bad.records = 7;
        e.script(kComplex, 0x019C, 1, {list_page(-8, 0, kPage), bad});
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -5);
        EXPECT_EQ(e.calls.size(), 2u);
        EXPECT_EQ(r_->order17_return_code, 0x44);
        EXPECT_EQ(r_->syscall_return_code, 0x61);
        EXPECT_EQ(r_->number_of_records, 7u);
        EXPECT_EQ(r_->ext_data_buffer, ext.data());
        EXPECT_EQ(r_->ext_data_buffer_size, 200000u);
        EXPECT_EQ(h32(ext.data() + 8), 1u); // page 1 stays placed
    }
    {
        // More said to follow but no records: the paging ends with what came.
        arm();
        EngineProbe e;
        e.script(kComplex, 0x019C, 1, {list_page(-8, 0, kPage), list_page(-8, kPage, 0)});
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -8);
        EXPECT_EQ(e.calls.size(), 2u);
        EXPECT_EQ(r_->ext_data_length, kPage * 1600);
        EXPECT_EQ(r_->number_of_records, kPage);
    }
    {
        // A page of another record length: the records gathered stay, described
        // by their own length.
        arm();
        std::memset(ext.data(), 0xEE, ext.size());
        EngineProbe e;
        e.script(kComplex, 0x019C, 1, {list_page(-8, 0, kPage), list_page(0, kPage, 5, 400)});
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -109);
        EXPECT_EQ(e.calls.size(), 2u);
        EXPECT_EQ(r_->number_of_records, kPage);
        EXPECT_EQ(r_->bytes_per_record, 1600u);
        EXPECT_EQ(r_->ext_data_length, kPage * 1600);
        EXPECT_EQ(ext[kPage * 1600], 0xEE);
    }
    {
        // A page claiming more bytes than a reply holds.
        arm();
        EngineProbe e;
        Reply lie = list_page(-8, 0, 1);
        lie.records = 1000;
        e.script(kComplex, 0x019C, 1, {lie});
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -109);
        EXPECT_EQ(e.calls.size(), 1u);
    }
    {
        // An array that never reaches the last page: the page cap.
        bytes small(ZUB_FERLIN_MAX_PAGES * 16 + 16);
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = small.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(small.size());
        EngineProbe e;
        e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->number_of_records = 1;
            r->bytes_per_record = 16;
            return -8;
        };
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -111);
        EXPECT_EQ(e.calls.size(), static_cast<size_t>(ZUB_FERLIN_MAX_PAGES));
    }
    {
        EngineProbe e;
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -12); // flag set, no buffer
        p_.use_ext_data_buff_f = 0;
        Capture cap(ZUB_DBG_ALL);
        {
            AllocFailsAt fail(1);
            EXPECT_EQ(PSCferlin_1(dev_.get(), &p_, r_.get()), -9);
        }
        EXPECT_TRUE(has(cap.text(), "calloc failed")) << cap.text();
        EXPECT_EQ(PSCferlin_1(nullptr, &p_, r_.get()), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
