// The frame's field kinds and builder modes used by the snapshot, pool and
// pair families and their neighbours: text through the text hook in both
// directions, 16-bit values widened into 32-bit slots, count-driven 16-bit
// runs kept inside their record, lists that go on past a chosen status
// byte, and in-place slices restored from a saved copy.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zubcmdframe_internal.h"

namespace {

using namespace sactvtest;
using zub::cmd::Args;
using zub::cmd::Desc;
using zub::cmd::Engine;
using zub::cmd::Field;
using zub::cmd::Layout;
using zub::cmd::ParamMode;

class FrameFields : public CmdTest {};

// Records 16 bytes apart: a 32-bit count at 0, a 16-bit field at 4, and
// as many 16-bit values from 6 as the count says.
constexpr Field kRunFields[] = {{0, 4}, {4, 2}, zub::cmd::count_run16(6, 0)};
Layout run_layout(const zub_syscall_parms *) { return Layout{kRunFields, 3}; }
constexpr Desc kRunQuery{"PSCtestrun", 0x0147, -1, -1, Engine::Complex, zub::cmd::kDataAreaOnly, run_layout, 0,
                         {nullptr, 0}, 0, -101};

TEST_F(FrameFields, CountDrivenRunsStayInsideTheirRecord)
{
    struct Case {
        uint32_t count;
        size_t values; // values converted: at most the five that fit in 16 bytes
    } cases[] = {{2, 2}, {0, 0}, {5, 5}, {1000, 5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.count);
        const bytes second = Rec(16).u32(0, 0).u16(4, 0x0A0B).u16(6, 0x0C0D);
        bytes first = pattern(16, 3);
        first[0] = uint8_t(k.count >> 24);
        first[1] = uint8_t(k.count >> 16);
        first[2] = uint8_t(k.count >> 8);
        first[3] = uint8_t(k.count);
        EngineProbe e;
        Reply ok;
        ok.recs = {first, second};
        e.script(kComplex, 0x0147, 0, {ok});
        EXPECT_EQ(zub::cmd::query(kRunQuery, Args{dev_.get(), &p_, r_.get(), 0}), 0);
        bytes want = first;
        std::reverse(want.begin(), want.begin() + 4);
        std::reverse(want.begin() + 4, want.begin() + 6);
        for (size_t i = 0; i < k.values; ++i)
            std::swap(want[6 + 2 * i], want[7 + 2 * i]);
        EXPECT_EQ(bytes(r_->data, r_->data + 16), want);
        // The second record: its count 0 and the field at 4; the value at 6
        // is no part of it.
        EXPECT_EQ(bytes(r_->data + 16, r_->data + 32),
                  (bytes{0, 0, 0, 0, 0x0B, 0x0A, 0x0C, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(FrameFields, SlotsWidenTheirValueAndTextGoesToTheHookByDirection)
{
    constexpr Field f[] = {zub::cmd::slot16in32(0), zub::cmd::text_field(4, 6), {10, 2}};
    const Layout l{f, 3};
    bytes rec = {0x12, 0x34, 0x00, 0x00, 'S', 'N', 'A', 'P', '0', '1', 0xAB, 0xCD};
    EngineProbe e;
    zub::cmd::convert_record(rec.data(), l, zub::cmd::kTextSent);
    EXPECT_EQ(h32(rec.data()), 0x1234u);
    EXPECT_EQ(h16(rec.data() + 10), 0xABCD);
    ASSERT_EQ(e.texts.size(), 1u);
    EXPECT_EQ(e.texts[0].text, (bytes{'S', 'N', 'A', 'P', '0', '1'}));
    EXPECT_EQ(e.texts[0].where, rec.data() + 4);
    EXPECT_EQ(e.texts[0].direction, 1);
    zub::cmd::convert_record(rec.data(), l);
    ASSERT_EQ(e.texts.size(), 2u);
    EXPECT_EQ(e.texts[1].direction, 2);
}

// Snapshot and pool records carry text: the builders hand it over as sent
// (direction 1), the queries as received (direction 2), one call per record.
#if !ZUB_EARLIER_LEVEL // the 0x9244/0x9247 snapshot commands are the current level's
TEST_F(FrameFields, SnapshotAndPoolTextFields)
{
    using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    struct Case {
        const char *name;
        Builder fn;
        size_t size, text_at, text_len;
    } builders[] = {
        {"ASCsnapshot_9244_81", ASCsnapshot_9244_81, 44, 4, 32},
        {"ASCsnapshot_9244_87", ASCsnapshot_9244_87, 40, 8, 32},
        {"ASCsnapshot_9244_88", ASCsnapshot_9244_88, 44, 8, 32},
        {"ASCrenamedvpool_9247_8A", ASCrenamedvpool_9247_8A, 16, 2, 12},
    };
    for (const Case &k : builders) {
        SCOPED_TRACE(k.name);
        bytes blk = pattern(2 * k.size, 17);
        request_records(p_, blk, 2, false);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.texts.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const auto from = blk.begin() + i * k.size + k.text_at;
            EXPECT_EQ(e.texts[i].text, bytes(from, from + k.text_len));
            EXPECT_EQ(e.texts[i].direction, 1);
        }
    }
    // The 0x9244/0x82 records have no text.
    {
        bytes blk = pattern(32, 1);
        request_records(p_, blk, 2, false);
        EngineProbe e;
        EXPECT_EQ(ASCsnapshot_9244_82(dev_.get(), &p_, r_.get(), 0), 0);
        EXPECT_TRUE(e.texts.empty());
    }
    // Returned records: 12 bytes at 2 of 0x9247/0x01, 32 at 68 of 0x9244/0x01.
    struct Query {
        const char *name;
        Builder fn;
        uint16_t code;
        size_t size, text_at, text_len;
    } queries[] = {
        {"PSCsnapquery_9247_01", PSCsnapquery_9247_01, 0x9247, 24, 2, 12},
        {"PSCsnapquery_9244_01", PSCsnapquery_9244_01, 0x9244, 100, 68, 32},
    };
    for (const Query &k : queries) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        Reply ok;
        ok.recs = {pattern(k.size, 5), pattern(k.size, 9), pattern(k.size, 13)};
        e.script(kTm9200, k.code, 0x01, {ok});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.texts.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const bytes rec = pattern(k.size, uint8_t(5 + 4 * i));
            EXPECT_EQ(e.texts[i].text, bytes(rec.begin() + k.text_at, rec.begin() + k.text_at + k.text_len));
            EXPECT_EQ(e.texts[i].where, r_->data + i * k.size + k.text_at);
            EXPECT_EQ(e.texts[i].direction, 2);
        }
    }
}

#endif

// A chunked list of 8-byte records, two per call, that goes on past a
// failure with status 0x0F.
constexpr Field kU32At0[] = {{0, 4}};
constexpr Desc kGoesOn{"ASCtest_9242_81", 0x9242, 0x81, -1, Engine::Tm9200, zub::cmd::kChunked, nullptr, 8,
                       Layout{kU32At0, 1}, 2, -101, 0, 0, 0, nullptr, ParamMode::Copy,
                       zub::cmd::FailStyle::Frame, 0, nullptr, zub::cmd::RecordCount::Entries, {nullptr, 0},
                       nullptr, 0x0F};
constexpr Desc kInPlaceGoesOn{"ASCtest_9242_82", 0x9242, 0x82, -1, Engine::Tm9200, 0, nullptr, 8,
                              Layout{kU32At0, 1}, 2, -101, 0, 0, 0, nullptr, ParamMode::InPlace,
                              zub::cmd::FailStyle::Frame, 0, nullptr, zub::cmd::RecordCount::Entries, {nullptr, 0},
                              nullptr, 0x0F};

TEST_F(FrameFields, ContinueStatusKeepsTheListGoing)
{
    struct Case {
        const Desc *d;
        uint8_t status;
        size_t calls;
        int rc;
    } cases[] = {
        {&kGoesOn, 0x0F, 3, -7},        {&kGoesOn, 0x0E, 2, -16},
        {&kInPlaceGoesOn, 0x0F, 3, -7}, {&kInPlaceGoesOn, 0x0E, 2, -16},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.d->name) + " status " + std::to_string(k.status));
        bytes blk = pattern(48, 1);
        const bytes host = blk;
        std::memset(&p_, 0, sizeof p_);
        request_records(p_, blk, 6, false);
        EngineProbe e;
        e.answer = [&](int call, zub_syscall_parms *, zub_syscall_results *r) {
            r->order17_return_code = call == 1 ? k.status : (call == 2 ? 0x33 : 0);
            return call == 1 ? -16 : (call == 2 ? -7 : 0);
        };
        EXPECT_EQ(zub::cmd::build(*k.d, Args{dev_.get(), &p_, r_.get(), 0}), k.rc);
        ASSERT_EQ(e.calls.size(), k.calls);
        for (size_t i = 0; i < k.calls; ++i) {
            EXPECT_EQ(e.calls[i].p.entry_count, 2u);
            EXPECT_EQ(e.calls[i].params,
                      converted(bytes(host.begin() + 16 * i, host.begin() + 16 * i + 16), {{0, 4}, {8, 4}}));
        }
    }
}

// 48-byte records, 32-bit fields at 0 and 4, in place from a saved copy.
constexpr Field kGroupFields[] = {{0, 4}, {4, 4}};
constexpr Desc kRestored{"ASCtest_9251_81", 0x9251, 0x81, -1, Engine::Tm9200, 0, nullptr, 48,
                         Layout{kGroupFields, 2}, 0, -101, 0, 0, 0, nullptr, ParamMode::InPlaceRestored,
                         zub::cmd::FailStyle::Frame, 250};

TEST_F(FrameFields, InPlaceSlicesRestoredFromASavedCopy)
{
    bytes blk = pattern(1500 * 48, 7);
    const bytes host = blk;
    request_records(p_, blk, 1500, true);
    p_.extra_parms_length = 99; // the frame sets it to entry_count x 48
    EngineProbe e;
    EXPECT_EQ(zub::cmd::build(kRestored, Args{dev_.get(), &p_, r_.get(), 0}), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    const uint32_t counts[] = {1352, 148};
    size_t at = 0;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
        EXPECT_EQ(e.calls[i].p.extra_parms_length, counts[i] * 48);
        EXPECT_EQ(e.calls[i].p.extra_parms_p, blk.data() + at);
        const bytes &sent = e.calls[i].params;
        ASSERT_EQ(sent.size(), counts[i] * 48);
        for (size_t rec : {size_t{0}, size_t{counts[i] - 1}}) {
            const auto from = host.begin() + at + rec * 48;
            EXPECT_EQ(bytes(sent.begin() + rec * 48, sent.begin() + rec * 48 + 48),
                      converted(bytes(from, from + 48), {{0, 4}, {4, 4}}));
        }
        at += counts[i] * 48;
    }
    EXPECT_EQ(blk, host);
    EXPECT_EQ(p_.entry_count, 1500u);
    EXPECT_EQ(p_.extra_parms_length, 7104u);
    EXPECT_EQ(p_.extra_parms_p, blk.data());

    // No records: one call and no allocation at all.
    p_.entry_count = 0;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(zub::cmd::build(kRestored, Args{dev_.get(), &p_, r_.get(), 0}), 0);
    }
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[2].p.entry_count, 0u);
    EXPECT_EQ(e.calls[2].p.extra_parms_length, 0u);

    // The saved copy cannot be made: nothing converted or sent.
    p_.entry_count = 3;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(zub::cmd::build(kRestored, Args{dev_.get(), &p_, r_.get(), 0}), -101);
    }
    EXPECT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(blk, host);

    // A failed slice stops the list; the block is put back all the same.
    p_.entry_count = 1500;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -16; };
    EXPECT_EQ(zub::cmd::build(kRestored, Args{dev_.get(), &p_, r_.get(), 0}), -16);
    EXPECT_EQ(e.calls.size(), 4u);
    EXPECT_EQ(blk, host);
    EXPECT_EQ(p_.extra_parms_length, 1352u * 48);
}

// Failure lines of a family's own format, and buffers other than 100.
constexpr Desc kOwnLine{"ASCsnowactive_20", 0x815E, 0x20, -1, Engine::SysCall, 0, nullptr, 0, {nullptr, 0}, 0,
                        -101, 0, 0, 0,
                        "815e_20, ASCsnowactive_20 call to zelmSysCall failed with rc = %d (order17=%02x-%02x)",
                        ParamMode::Copy, zub::cmd::FailStyle::OwnLine, 150};
constexpr Desc kLongLabel100{"ASCtest_9299_81", 0x9299, 0x81, -1, Engine::Tm9200, 0, nullptr, 0, {nullptr, 0}, 0,
                             -101, 0, 0, 0, nullptr, ParamMode::Copy, zub::cmd::FailStyle::FirstLine, 100,
                             "ASCtest_9299_81_with_a_label_long_enough_to_pass_one_hundred_characters"};
constexpr Desc kLongLabel200{"ASCtest_9299_82", 0x9299, 0x82, -1, Engine::Tm9200, 0, nullptr, 0, {nullptr, 0}, 0,
                             -101, 0, 0, 0, nullptr, ParamMode::Copy, zub::cmd::FailStyle::FirstLine, 200,
                             "ASCtest_9299_82_with_a_label_long_enough_to_pass_one_hundred_characters"};

TEST_F(FrameFields, OwnFailureLineAndTraceBuffers)
{
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x2C;
        r->syscall_return_code = 0x61;
        return -16;
    };
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(zub::cmd::build(kOwnLine, Args{dev_.get(), &p_, r_.get(), 0}), -16);
        EXPECT_EQ(zub::cmd::build(kLongLabel100, Args{dev_.get(), &p_, r_.get(), 0}), -16);
        EXPECT_EQ(zub::cmd::build(kLongLabel200, Args{dev_.get(), &p_, r_.get(), 0}), -16);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "815e_20, ASCsnowactive_20 call to zelmSysCall failed with rc = -16 (order17=2c-61) File:"))
        << text;
    EXPECT_FALSE(has(text, "order17 rc = 2c")) << text;
    const std::string full100 = "ASCtest_9299_81_with_a_label_long_enough_to_pass_one_hundred_characters call to "
                                "syscall_9200_tm failed with rc = -16";
    const std::string full200 = "ASCtest_9299_82_with_a_label_long_enough_to_pass_one_hundred_characters call to "
                                "syscall_9200_tm failed with rc = -16";
    ASSERT_GT(full100.size(), 99u);
    EXPECT_TRUE(has(text, full100.substr(0, 99) + " File:")) << text;
    EXPECT_FALSE(has(text, full100)) << text;
    EXPECT_TRUE(has(text, full200 + " File:")) << text;
}

} // namespace
