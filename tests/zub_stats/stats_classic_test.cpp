// The classic statistics records 0x0187: one transfer converted by record
// type, and the two gathering loops.
#include "cmd_test_util.h"
#include "zub/zub_stats.h"

namespace {

using namespace cmdtest;

class Classic0187 : public CmdTest {};

std::vector<bytes> records(size_t n, size_t size, uint32_t first = 0)
{
    std::vector<bytes> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(Rec(size).u16(0, static_cast<uint16_t>(first + i)));
    return v;
}

TEST_F(Classic0187, OneTransferLandsInTheDataAreaWithSubFormatOneForZero)
{
    EngineProbe e;
    Reply one{0, 0, 0, -1, -1, 0, 0, {Rec(24).u32(0, 7).u32(0x14, 9)}};
    one.sub_headers[0] = 0x0A0B0C0D;
    e.script(kComplex, 0x0187, 1, {one});
    std::vector<uint8_t> ext(1024);
    p_.sys_f6_sub_command = 1;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 1024;
    EXPECT_EQ(PSCzelmstats(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x0187);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, 1);
    EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
    EXPECT_EQ(e.calls[0].second, nullptr);
    EXPECT_EQ(h32(r_->data), 7u);
#if ZUB_EARLIER_LEVEL
    // The earlier type-1 record has five counters: the sixth word stays as
    // it came, and the sub-header arrives big-endian.
    EXPECT_EQ(get_be32(r_->data + 0x14), 9u);
    EXPECT_EQ(r_->sub_header1, 0x0D0C0B0Au);
#else
    EXPECT_EQ(h32(r_->data + 0x14), 9u);
    EXPECT_EQ(r_->sub_header1, 0x0A0B0C0Du);
#endif
}

TEST_F(Classic0187, RecordTypesConvertTheirOwnFields)
{
    struct Case {
        const char *label;
        uint8_t type, sf;
        size_t size;
        Fields fields;
    } cases[] = {
        {"type 1", 1, 2, 24, by_level(run(0x00, 6, 4), run(0x00, 5, 4))},
        {"type 2", 2, 2, 56, by_level(run(0x04, 9, 4) + run(0x28, 2, 8), run(0x04, 7, 4))},
        {"type 4", 4, 1, 88, by_level(run(0x04, 11, 4) + run(0x30, 4, 8) + run(0x50, 1, 4), run(0x04, 11, 4))},
        {"type 5 sf 0", 5, 1, 44, run(0x04, 7, 4)},
        {"type 5 sf 2", 5, 2, 44, by_level(run(0x04, 7, 4) + run(0x20, 3, 4), run(0x04, 7, 4))},
        {"type 6", 6, 5, 104,
         by_level(run(0x04, 17, 4) + run(0x48, 2, 8) + run(0x58, 4, 4), run(0x04, 15, 4))},
        {"type 3", 3, 1, 48, run(0x04, 11, 4)},
        {"type 11", 11, 1, 48, run(0x04, 11, 4)},
        {"type 7", 7, 2, 48, run(0x04, 4, 4) + run(0x18, 2, 8) + run(0x28, 2, 4)},
        {"type 9", 9, 3, 88,
         run(0, 1, 2) + run(0x08, 12, 4) + run(0x40, 2, 8) + by_level(run(0x50, 2, 4), Fields{})},
#if ZUB_EARLIER_LEVEL
        // The earlier device record: a u16 number whatever the sub-format,
        // and its 64-bit counters plainly big-endian.
        {"type 8 sf 5", 8, 5, 224,
         run(0, 1, 2) + run(0x04, 5, 4) + run(0x28, 6, 4) + run(0x78, 11, 4) + run(0xC0, 4, 4) + run(0x18, 2, 8) +
             run(0x40, 7, 8) + run(0xA8, 3, 8)},
#endif
        {"type 10", 10, 1, 128,
         run(0, 1, 2) + run(4, 6, 4) + run(32, 1, 2) + run(36, 6, 4) + run(64, 1, 2) + run(68, 6, 4) + run(96, 1, 2) +
             run(100, 6, 4)},
        {"type 12", 12, 1, 64, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const bytes a = pattern(c.size, 11);
        EngineProbe e;
        e.script(kComplex, 0x0187, c.type, {Reply{0, 0, 0, -1, -1, 0, 0, {a, a}}});
        zub_syscall_parms p{};
        p.sys_f6_sub_command = c.type;
        p.sys_f6_sub_format = c.sf;
        auto r = new_results();
        EXPECT_EQ(PSCzelmstats(dev_.get(), &p, r.get()), 0);
        EXPECT_EQ(bytes(r->data, r->data + c.size), converted(a, c.fields));
        EXPECT_EQ(bytes(r->data + c.size, r->data + 2 * c.size), converted(a, c.fields));
    }
}

TEST_F(Classic0187, DeviceRecordsCarryTheirSixtyFourBitCountersLowHalfFirst)
{
    Rec rec(224);
    const uint8_t wire[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    for (int i = 0; i < 8; ++i)
        rec.u8(0x40 + i, wire[i]);
    rec.u64(0x18, 0x1122334455667788ull).u16(0, 0x0102);
    for (const uint8_t sf : {4, 5}) {
        SCOPED_TRACE(static_cast<int>(sf));
        EngineProbe e;
        e.script(kComplex, 0x0187, 8, {Reply{0, 0, 0, -1, -1, 0, 0, {rec}}});
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 8;
        p.sys_f6_sub_format = sf;
        auto r = new_results();
        EXPECT_EQ(PSCzelmstats(dev_.get(), &p, r.get()), 0);
        EXPECT_EQ(h64(r->data + 0x18), 0x1122334455667788ull) << "not one of the seven";
#if ZUB_EARLIER_LEVEL
        // The earlier records send them plainly big-endian, behind a u16 number.
        EXPECT_EQ(h64(r->data + 0x40), 0x0000000100000002ull);
        EXPECT_EQ(h16(r->data), 0x0102);
#else
        EXPECT_EQ(h64(r->data + 0x40), 0x0000000200000001ull);
        if (sf <= 4)
            EXPECT_EQ(h16(r->data), 0x0102);
        else
            EXPECT_EQ(h32(r->data), 0x01020000u);
#endif
    }
}

TEST_F(Classic0187, DirectorLoopContinuesFromTheDeliveredCountUntilAChunkAnswersZero)
{
    EngineProbe e;
    e.script(kComplex, 0x0187, 2,
             {Reply{-8, 0, 0, -1, -1, 0, 300, records(100, 56)}, Reply{0, 0, 0, -1, -1, 0, 300, records(50, 56, 100)}});
    p_.sys_f6_sub_command = 2;
    p_.start_entry = 77; // not used
    p_.entry_count = 3;
    EXPECT_EQ(PSCzelmstats_all(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[0].engine, kDaemon);
    EXPECT_EQ(e.calls[1].p.start_entry, 0u);
    EXPECT_EQ(e.calls[1].p.entry_count, 128u);
    EXPECT_EQ(e.calls[1].p.cache_override & 4, 4);
    EXPECT_EQ(e.calls[2].p.start_entry, 100u);
    EXPECT_EQ(e.calls[2].p.entry_count, 128u);
    EXPECT_EQ(r_->number_of_records, 150u);
    EXPECT_EQ(r_->data_length, 150 * 56);
    EXPECT_EQ(get_be16(r_->data + 56 * 120), 120) << "chunks appended back to back (number byte unconverted)";
}

TEST_F(Classic0187, MirrorLoopAsksForTwoHundredFiftySixAndStopsAtTheLastRecord)
{
    EngineProbe e;
    e.script(kComplex, 0x0187, 10,
             {Reply{0, 0, 0, -1, -1, 0, 300, records(256, 128)}, Reply{0, 0, 0, -1, -1, 0, 300, records(44, 128, 256)}});
    p_.sys_f6_sub_command = 10;
    p_.entry_count = 0xFFFF;
    // The earlier data area holds the first chunk's 256 records and no
    // further whole one.
    EXPECT_EQ(PSCzelmstats_all(dev_.get(), &p_, r_.get(), 0), by_level(0, -8));
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[1].p.entry_count, 256u);
    EXPECT_EQ(e.calls[2].p.start_entry, 256u);
    EXPECT_EQ(e.calls[2].p.entry_count, 44u);
    EXPECT_EQ(r_->number_of_records, 300u);
    EXPECT_EQ(r_->data_length, by_level(300 * 128, 256 * 128));
}

TEST_F(Classic0187, AFullDataAreaEndsWithMoreAndExactlyItsSize)
{
    EngineProbe e;
    // Records of a size that divides the room (0xFE00, earlier 32804 = 139 x 236).
    const size_t stride = by_level<size_t>(128, 236);
    e.script(kComplex, 0x0187, 9, {Reply{0, 0, 0, -1, -1, 0, 1000, records(128, stride)}});
    p_.sys_f6_sub_command = 9;
    p_.entry_count = 1000;
    EXPECT_EQ(PSCzelmstats_dev(dev_.get(), &p_, r_.get(), 0), -8);
    EXPECT_EQ(r_->data_length, by_level(0xFE00, 32804));
    EXPECT_EQ(e.calls.size(), by_level<size_t>(4, 2));
}

TEST_F(Classic0187, DeviceRecordsOfSubFormatSixCountTheirBytes)
{
    // The reply's bytes hold three records where its count says two.
    EngineProbe e;
    e.script(kComplex, 0x0187, 8, {Reply{0, 0, 0, 2, -1, 0, 2, records(3, 256)}});
    p_.sys_f6_sub_command = 8;
    p_.sys_f6_sub_format = 6;
    p_.entry_count = 0xFFFF;
    EXPECT_EQ(PSCzelmstats_dev(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(e.calls.size(), 1u);
    // The earlier level keeps no count by bytes.
    EXPECT_EQ(r_->number_of_records, by_level(3u, 2u));
}

TEST_F(Classic0187, ChunkTracesShowTheCountsOfEachLoop)
{
    EngineProbe e;
    e.script(kComplex, 0x0187, 9,
             {Reply{-8, 0, 0, -1, -1, 0, 200, records(128, 88)}, Reply{0, 0, 0, -1, -1, 0, 200, records(72, 88, 128)}});
    e.script(kComplex, 0x0187, 3,
             {Reply{-8, 0, 0, -1, -1, 0, 130, records(128, 48)}, Reply{0, 0, 0, -1, -1, 0, 130, records(2, 48, 128)}});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        p_.sys_f6_sub_command = 9;
        p_.entry_count = 200;
        EXPECT_EQ(PSCzelmstats_dev(dev_.get(), &p_, r_.get(), 0), 0);
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 3;
        auto r = new_results();
        EXPECT_EQ(PSCzelmstats_dir_link(dev_.get(), &p, r.get(), 0), 0);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "PSCzelmstats is not using ext_data")) << text;
    for (const char *want : {by_level(" totalrecordsTransferred=0 NEXT entry_count=128 NEXT start_entry=0",
                                      " totalrecordsTransferred=0    NEXT entry_count=128    NEXT start_entry=0"),
                             by_level(" totalrecordsTransferred=128 NEXT entry_count=72 NEXT start_entry=128",
                                      " totalrecordsTransferred=128    NEXT entry_count=72    NEXT start_entry=128"),
                             " totalrecordsTransferred=0 max_record=128 start_entry=0 entry_count=128",
                             " totalrecordsTransferred=128 max_record=130 start_entry=128 entry_count=2"})
        EXPECT_TRUE(has(text, want)) << want << "\n" << text;
}

TEST_F(Classic0187, DeviceRecordsBySizeIgnoreAReplyWithoutStride)
{
    EngineProbe e;
    e.script(kComplex, 0x0187, 8, {Reply{0, 0, 0, 0, 0, 0, 1, {}}});
    p_.sys_f6_sub_command = 8;
    p_.sys_f6_sub_format = 6;
    p_.entry_count = 1;
    EXPECT_EQ(PSCzelmstats_dev(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records, 0u);
}

TEST_F(Classic0187, TheDaemonsAnswerEndsTheGathering)
{
    EngineProbe e;
    e.daemon_answer = [](zub_syscall_parms *, zub_syscall_results *, int *result) {
        *result = -31;
        return 1;
    };
    p_.sys_f6_sub_command = 8;
    EXPECT_EQ(PSCzelmstats_all(dev_.get(), &p_, r_.get(), 0), -31);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x0187);
}

TEST_F(Classic0187, MissingArguments)
{
    EngineProbe e;
    EXPECT_EQ(PSCzelmstats_dir_link(dev_.get(), nullptr, r_.get(), 0), -105);
    EXPECT_EQ(PSCzelmstats_dev(dev_.get(), nullptr, r_.get(), 0), -105);
    EXPECT_EQ(PSCzelmstats_dir_link(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_EQ(PSCzelmstats_dev(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_EQ(PSCzelmstats_all(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(PSCzelmstats(dev_.get(), &p_, nullptr), -12);
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
