// Classic statistics queries and their gatherers against the scripted
// engine: record layouts by selector and microcode, the transfer plans of
// the four gatherers, the director choice and the base-daemon hand-over.
#include <array>
#include <functional>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

Reply recs(int rc, uint32_t n, size_t size, uint32_t max = 0, uint8_t seed = 1)
{
    Reply a;
    a.rc = rc;
    a.max = max;
    for (uint32_t i = 0; i < n; ++i)
        a.recs.push_back(pattern(size, static_cast<uint8_t>(seed + i)));
    return a;
}

class Stats : public CmdTest {};

using Fn5 = int (*)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);

int dadv_new(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int v)
{
    return PSCdadvstats_new(d, p, r, v);
}
int dmsp(T_ZUB_DEVICE *d, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return PSCdmspstats(d, p, r); }

TEST_F(Stats, SingleQueriesConvertTheirLayoutBySelectorAndMicrocode)
{
    const Fields dir0 = Fields{{0x02, 2}} + run(0x04, 8, 4) + run(0x28, 5, 4) + Fields{{0x3C, 2}, {0x46, 2}, {0x48, 4}} +
                        run(0x4C, 9, 2) + run(0x62, 7, 2) + run(0x74, 33, 4) + run(0xF8, 24, 2) + run(0x138, 2, 4) +
                        run(0x140, 4, 2) + run(0x148, 4, 4) + run(0x168, 39, 4);
    struct Case {
        const char *name;
        Fn5 fn;
        uint16_t code;
        int32_t ucode;
        uint8_t sub;
        uint16_t specific;
        size_t size;
        Fields conv;
        int rc = 0;
    } cases[] = {
        {"system", PSCsysstats_2, 0x0112, 0x5874, 0, 0, 8, {{4, 4}}},
        {"director 0", PSCdirdstats, 0x0114, 0x5874, 0, 0, 516, dir0, -8},
        {"director 1", PSCdirdstats, 0x0114, 0x5874, 0, 1, 24, Fields{{0x02, 2}} + run(0x04, 5, 4)},
        {"director 4", PSCdirdstats, 0x0114, 0x5874, 0, 4, 468,
         Fields{{0x02, 2}, {0x04, 4}} + run(0x198, 2, 4) + run(0x1B0, 2, 4) + run(0x1C8, 3, 4)},
        {"director 2", PSCdirdstats, 0x0114, 0x5874, 0, 2, 468, {}},
        {"devices", PSCdvsstats, 0x0115, 0x5874, 0, 0, 136,
         Fields{{0, 2}} + run(0x04, 21, 4) + Fields{{0x5C, 4}, {0x62, 2}} + run(0x78, 4, 4)},
        {"FBA", PSCfbastats, 0x012E, 0x5874, 0, 0, 32, Fields{{0, 2}} + run(0x04, 7, 4)},
        {"disk adapter 0", PSCdadvstats, 0x014D, 0x5874, 0, 0, 40, Fields{{0, 2}} + run(0x04, 9, 4)},
        {"disk adapter 1 at 0x5567", PSCdadvstats, 0x014D, 0x5567, 1, 0, 40,
         Fields{{0, 2}, {4, 4}} + run(0x0C, 7, 4)},
        {"disk adapter 1 at 0x5568", dadv_new, 0x014D, 0x5568, 1, 0, 48,
         Fields{{0, 2}, {4, 4}} + run(0x08, 3, 8) + run(0x20, 4, 4)},
        {"disk adapter 2", PSCdadvstats, 0x014D, 0x5874, 2, 0, 48, {}},
        {"physical 0", PSCphystats, 0x014E, 0x5874, 0, 0, 64, Fields{{0, 2}, {8, 4}} + run(0x10, 12, 4)},
        {"physical 1 at 0x5567", PSCphystats_new, 0x014E, 0x5567, 1, 0, 40, Fields{{0, 2}, {8, 4}} + run(0x10, 6, 4)},
        {"physical 1 at 0x5568", PSCphystats_new, 0x014E, 0x5568, 1, 0, 48,
         Fields{{0, 2}, {8, 4}} + run(0x10, 2, 8) + run(0x20, 4, 4), -8},
        {"idle", PSCidlestats, 0x014F, 0x5874, 0, 0, 14, {{4, 4}, {0x0C, 2}}},
        {"DMSP", dmsp, 0x0150, 0x5874, 0, 0, 18, run(0, 4, 2) + run(0x0E, 2, 2)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        dev_->ucode_level = k.ucode;
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = k.sub;
        p_.syscall_specific = k.specific;
        EngineProbe e;
        Reply a = recs(k.rc, 2, k.size);
        a.records = 0x10002; // the count is read as 16 bits
        e.script(kComplex, k.code, k.sub, {a});
        EXPECT_EQ(k.fn(dev_.get(), nullptr, &p_, r_.get(), 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(bytes(r_->data, r_->data + k.size), converted(pattern(k.size, 1), k.conv));
        EXPECT_EQ(bytes(r_->data + k.size, r_->data + 2 * k.size), converted(pattern(k.size, 2), k.conv));
        EXPECT_EQ(bytes(r_->data + 2 * k.size, r_->data + 2 * k.size + 4), bytes(4, 0));
    }
}

TEST_F(Stats, WhereTheRecordsAreReadAndWhatIsSent)
{
    std::vector<unsigned char> ext(256, 0);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = ext.size();
    const Fields phy0 = Fields{{0, 2}, {8, 4}} + run(0x10, 12, 4);
    {
        SCOPED_TRACE("PSCphystats sends the flag as 0 and reads the data area");
        p_.use_ext_data_buff_f = 1;
        EngineProbe e;
        e.script(kComplex, 0x014E, 0, {recs(0, 1, 64)});
        int marker = 0;
        EXPECT_EQ(PSCphystats(dev_.get(), &marker, &p_, r_.get(), 3), 0);
        EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
        EXPECT_EQ(e.calls[0].second, nullptr);
        EXPECT_EQ(e.calls[0].verbose, 3);
        EXPECT_EQ(bytes(r_->data, r_->data + 64), converted(pattern(64), phy0));
    }
    {
        SCOPED_TRACE("PSCphystats_new reads the external buffer");
        std::memset(r_->data, 0, 64);
        p_.use_ext_data_buff_f = 1;
        EngineProbe e;
        Reply a = recs(0, 1, 64);
        a.to_ext = true;
        e.script(kComplex, 0x014E, 0, {a});
        EXPECT_EQ(PSCphystats_new(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 1);
        EXPECT_EQ(bytes(ext.begin(), ext.begin() + 64), converted(pattern(64), phy0));
    }
    {
        SCOPED_TRACE("the second pointer and verbose are passed on by the plain queries");
        EngineProbe e;
        int marker = 0;
        EXPECT_EQ(PSCdvsstats(dev_.get(), &marker, &p_, r_.get(), 1), 0);
        EXPECT_EQ(e.calls[0].second, &marker);
        EXPECT_EQ(e.calls[0].verbose, 1);
    }
    {
        SCOPED_TRACE("PSCdadvstats_new clears byte 7 for sub-command 1");
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = 1;
        p_.sys_parm_byte7 = 0x44;
        EngineProbe e;
        EXPECT_EQ(PSCdadvstats_new(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls[0].p.sys_parm_byte7, 0);
        p_.sys_parm_byte7 = 0x44;
        EXPECT_EQ(PSCdadvstats(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(e.calls[1].p.sys_parm_byte7, 0x44);
    }
}

TEST_F(Stats, InlinesByTheMicrocodeByteAndTheDeviceTestedFirst)
{
    struct Case {
        Fn5 fn;
        int32_t ucode;
        int inlines;
    } cases[] = {
        {PSCidlestats, 0x5566, 1}, {PSCidlestats, 0x5567, 0}, {dmsp, 0x5568, 1}, {dmsp, 0x5569, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ucode);
        dev_->ucode_level = k.ucode;
        p_.use_inlines_method_f = 7;
        p_.verbose = 0;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), nullptr, &p_, r_.get(), 5), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.use_inlines_method_f, k.inlines);
        EXPECT_EQ(e.calls[0].verbose, 0);
    }
    for (Fn5 fn : {PSCidlestats, dmsp}) {
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(fn(nullptr, nullptr, &p_, r_.get(), 0), -12);
            text = cap.text();
        }
        EXPECT_FALSE(has(text, "Enter: ")) << text;
    }
}

// ---- gatherers ----

TEST_F(Stats, SystemGatheringPlans)
{
    {
        SCOPED_TRACE("a first answer of 0 is the whole table");
        EngineProbe e;
        e.script(kComplex, 0x0112, 0, {recs(0, 5, 8, 5)});
        EXPECT_EQ(PSCsysstats(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.count(kComplex), 1u);
        EXPECT_EQ(e.calls.back().p.entry_count, 64u);
        EXPECT_EQ(e.calls.back().p.cache_override & 0x04, 0x04);
        EXPECT_EQ(e.calls.back().p.use_ext_data_buff_f, 0);
        EXPECT_EQ(r_->number_of_records, 5u);
        EXPECT_EQ(r_->data_length, 40);
        EXPECT_EQ(r_->max_record_number, 5u);
        EXPECT_EQ(bytes(r_->data + 32, r_->data + 40), converted(pattern(8, 5), {{4, 4}}));
        EXPECT_EQ(p_.syscall_id, 0x0112);
    }
    {
        SCOPED_TRACE("-8 with 20 records continues at 21");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        e.script(kComplex, 0x0112, 0, {recs(-8, 20, 8, 30), recs(0, 10, 8, 30, 21)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCsysstats(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
            text = cap.text();
        }
        ASSERT_EQ(e.count(kComplex), 2u);
        EXPECT_EQ(e.calls.back().p.start_entry, 21u);
        EXPECT_EQ(e.calls.back().p.entry_count, 44u);
        EXPECT_EQ(r_->number_of_records, 30u);
        EXPECT_EQ(r_->data_length, 240);
        EXPECT_EQ(bytes(r_->data + 160, r_->data + 168), converted(pattern(8, 21), {{4, 4}}));
        EXPECT_TRUE(has(text, "PSCsysstats is not using ext_data")) << text;
        EXPECT_TRUE(has(text, " totalrecordsTransferred=20 max_record=30 start_entry=21 entry_count=44")) << text;
    }
    {
        SCOPED_TRACE("transfers that bring nothing stop past 64");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        e.script(kComplex, 0x0112, 0, {recs(-8, 20, 8, 100), recs(-8, 0, 8, 100)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCsysstats(dev_.get(), nullptr, &p_, r_.get(), 0), -8);
            text = cap.text();
        }
        EXPECT_EQ(e.count(kComplex), 1u + 44u); // start 21 .. 64 asked, 65 is past
        EXPECT_TRUE(has(text, " max_record=100 start_entry=65 entry_count=44, but transfer not done")) << text;
        EXPECT_EQ(p_.start_entry, 65u);
    }
    {
        SCOPED_TRACE("a destination that fills exactly is -8");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        std::vector<unsigned char> ext(160, 0);
        p_.use_ext_data_buff_f = 1;
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = 160;
        EngineProbe e;
        e.script(kComplex, 0x0112, 0, {recs(-8, 20, 8, 50)});
        EXPECT_EQ(PSCsysstats(dev_.get(), nullptr, &p_, r_.get(), 0), -8);
        EXPECT_EQ(e.count(kComplex), 1u);
        EXPECT_EQ(r_->ext_data_length, 160u);
        EXPECT_EQ(bytes(ext.begin() + 152, ext.end()), converted(pattern(8, 20), {{4, 4}}));
    }
    {
        SCOPED_TRACE("a failing first transfer");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        e.script(kComplex, 0x0112, 0, {recs(-16, 0, 8)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCsysstats(dev_.get(), nullptr, &p_, r_.get(), 0), -16);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "PSCsysstats failed getting max records")) << text;
    }
}

Reply directors(std::vector<std::array<uint8_t, 3>> rows) // flags byte 1, type, number
{
    Reply a;
    for (auto &row : rows)
        a.recs.push_back(Rec(16).u8(1, row[0]).u8(14, row[1]).u8(15, row[2]));
    return a;
}

TEST_F(Stats, DmspGatheringChoosesItsDirector)
{
    struct Case {
        int32_t ucode;
        bool inlines;
        uint32_t director;
        int type;
    } cases[] = {{0x5874, false, 7, 10}, {0x5568, true, 5, 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ucode);
        dev_->ucode_level = k.ucode;
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        EngineProbe e;
        e.script(kComplex, 0x010F, 0, {directors({{1, 10, 3}, {0, 4, 5}, {1, 4, 6}, {0, 10, 7}})});
        e.script(kComplex, 0x0150, 0, {recs(0, 32, 18, 40), recs(0, 8, 18, 40, 50)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCdmspstats_all(dev_.get(), &p_, r_.get()), 0);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 4u);
        EXPECT_EQ(e.calls[0].engine, kDaemon);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x010F);
        EXPECT_EQ(e.calls[1].p.syscall_id, 0x010F);
        EXPECT_EQ(e.calls[1].p.entry_count, 0xFFFFu);
        EXPECT_EQ(e.calls[1].p.start_entry, 0u);
        const uint32_t starts[] = {0, 32}, counts[] = {32, 8};
        for (int i = 0; i < 2; ++i) {
            const SentCall &c = e.calls[2 + i];
            EXPECT_EQ(c.p.syscall_id, 0x0150);
            EXPECT_EQ(c.p.start_entry, starts[i]);
            EXPECT_EQ(c.p.entry_count, counts[i]);
            if (k.inlines) {
                EXPECT_EQ(c.p.use_inlines_method_f, 1);
                EXPECT_EQ(c.p.director, k.director);
            } else {
                EXPECT_EQ(c.p.director_num, k.director);
                EXPECT_EQ(c.p.specified_director, 1);
            }
        }
        EXPECT_TRUE(has(text, "running PSCdmspstats_all() for director=" + std::to_string(k.director) +
                                  " director_type=" + std::to_string(k.type)))
            << text;
        EXPECT_EQ(r_->number_of_records, 40u);
        EXPECT_EQ(r_->data_length, 40 * 18);
        EXPECT_EQ(bytes(r_->data + 32 * 18, r_->data + 33 * 18), converted(pattern(18, 50), run(0, 4, 2) + run(0x0E, 2, 2)));
    }
}

TEST_F(Stats, GathererRefusalsAndTheDaemon)
{
    {
        p_.sys_f6_sub_command = 3;
        EngineProbe e;
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCdmspstats_all(dev_.get(), &p_, r_.get()), -22);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "PSCdmspstats_all failed: sub command 3 is not valid")) << text;
        EXPECT_EQ(e.count(kComplex), 0u);
    }
    {
        std::memset(&p_, 0, sizeof p_);
        p_.use_inlines_method_f = 1;
        EngineProbe e;
        EXPECT_EQ(PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0), -22);
        EXPECT_EQ(e.count(kComplex), 0u);
    }
    {
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        e.daemon_answer = [](zub_syscall_parms *, zub_syscall_results *, int *result) {
            *result = 17;
            return 1;
        };
        EXPECT_EQ(PSCdadvstats_all(dev_.get(), &p_, r_.get(), 0), 17);
        EXPECT_EQ(PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0), 17);
        EXPECT_EQ(e.count(kComplex), 0u);
    }
    {
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        e.script(kComplex, 0x010F, 0, {recs(-21, 0, 16)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0), -21);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "PSCdircnfig for PSCphystats_all failed")) << text;
    }
}

TEST_F(Stats, DiskAdapterGatheringAsksAtMost32UnlessMoreThan204Remain)
{
    dev_->ucode_level = 0x5870;
    p_.sys_f6_sub_command = 0;
    p_.syscall_specific = 9;
    EngineProbe e;
    e.script(kComplex, 0x014D, 0,
             {recs(0, 32, 40, 500), recs(0, 204, 40, 500), recs(0, 204, 40, 500), recs(0, 32, 40, 472, 9)});
    EXPECT_EQ(PSCdadvstats_all(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.count(kComplex), 4u);
    const uint32_t starts[] = {0, 32, 236, 440}, counts[] = {32, 204, 204, 32};
    size_t i = 0;
    for (const SentCall &c : e.calls) {
        if (c.engine != kComplex)
            continue;
        EXPECT_EQ(c.p.syscall_id, 0x014D);
        EXPECT_EQ(c.p.start_entry, starts[i]);
        EXPECT_EQ(c.p.entry_count, counts[i]);
        EXPECT_EQ(c.p.syscall_specific, 9);
        EXPECT_EQ(c.p.use_ext_data_buff_f, 0);
        ++i;
    }
    EXPECT_EQ(r_->number_of_records, 472u);
    EXPECT_EQ(r_->data_length, 472 * 40);
    EXPECT_EQ(bytes(r_->data + 440 * 40, r_->data + 441 * 40), converted(pattern(40, 9), Fields{{0, 2}} + run(4, 9, 4)));

    SCOPED_TRACE("below 0x69 the first maximum is 32");
    dev_->ucode_level = 0x5568;
    std::memset(r_.get(), 0, sizeof *r_);
    EngineProbe e2;
    e2.script(kComplex, 0x014D, 0, {recs(0, 32, 40, 32)});
    EXPECT_EQ(PSCdadvstats_all(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e2.count(kComplex), 1u);
    EXPECT_EQ(e2.calls.back().p.entry_count, 32u);
}

TEST_F(Stats, PhysicalGatheringTakesTheDirectPathAboveTheChunkedLevel)
{
    dev_->ucode_level = 0x5874;
    p_.specified_director = 1;
    p_.director_num = 0x30012;
    p_.start_entry = 4;
    p_.entry_count = 9;
    EngineProbe e;
    EXPECT_EQ(PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.count(kComplex), 1u);
    EXPECT_EQ(e.calls.back().p.start_entry, 0u);
    EXPECT_EQ(e.calls.back().p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls.back().where, &p_);
    EXPECT_EQ(p_.start_entry, 4u);
    EXPECT_EQ(p_.entry_count, 9u);
    EXPECT_EQ(p_.director_num, 0x30012u);

    SCOPED_TRACE("chunked at 0x68: sixteen at a time from a first maximum of 10");
    dev_->ucode_level = 0x5568;
    std::memset(&p_, 0, sizeof p_);
    p_.specified_director = 1;
    p_.director_num = 3;
    std::memset(r_.get(), 0, sizeof *r_);
    EngineProbe e2;
    e2.script(kComplex, 0x014E, 0, {recs(0, 10, 64, 20), recs(0, 10, 64, 20, 11)});
    EXPECT_EQ(PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e2.count(kComplex), 2u);
    EXPECT_EQ(e2.calls[1].p.entry_count, 10u);
    EXPECT_EQ(e2.calls[2].p.start_entry, 10u);
    EXPECT_EQ(e2.calls[2].p.entry_count, 10u);
    EXPECT_EQ(e2.calls[2].p.director_num, 3u);
    EXPECT_EQ(r_->number_of_records, 20u);
    EXPECT_EQ(r_->data_length, 20 * 64);
}

TEST_F(Stats, ATransferThatBringsNoRecordsEndsTheGathering)
{
    dev_->ucode_level = 0x5568;
    struct Case {
        const char *name;
        uint16_t code;
        std::function<int()> run;
    } cases[] = {
        {"DMSP", 0x0150, [&] { return PSCdmspstats_all(dev_.get(), &p_, r_.get()); }},
        {"physical", 0x014E, [&] { return PSCphystats_all(dev_.get(), nullptr, &p_, r_.get(), 0); }},
        {"disk adapter", 0x014D, [&] { return PSCdadvstats_all(dev_.get(), &p_, r_.get(), 0); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.specified_director = 1;
        EngineProbe e;
        Reply a = recs(0, 0, 18, 100000);
        a.records = 5; // claimed, but no bytes came
        a.stride = 18;
        e.script(kComplex, k.code, 0, {a});
        EXPECT_EQ(k.run(), 0);
        EXPECT_EQ(e.count(kComplex), 1u);
        EXPECT_EQ(r_->number_of_records, 0u);
        EXPECT_EQ(r_->data_length, 0);
    }
}

} // namespace
