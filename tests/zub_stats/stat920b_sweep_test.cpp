// Every 0x920B query and sub-format: the fields the layout names turn to
// host order, every other byte stays as the array sent it, in the data area
// and in an external buffer alike. The layouts are given as the command
// reference writes them and parsed here.
#include <sstream>

#include "cmd_test_util.h"
#include "zub/zub_stats.h"

namespace {

using namespace cmdtest;

struct Row {
    const char *label;
    T_ZUB_920B_FN fn;
    uint8_t sub;
    int sf;
    int covers;         // 0: nothing converted
    const char *fields; // "u32 ×4 from 0x00; u64 at 0x10"
};

// "u32 ×9 from 0x00; u64 ×33 from 0x28; u16 at 0x02" -> (offset, width)
Fields parse(const std::string &text)
{
    Fields f;
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ';')) {
        std::stringstream s(item);
        std::string type, a, b, c;
        s >> type >> a;
        const int width = std::stoi(type.substr(1)) / 8;
        if (a == "at") {
            s >> b;
            f.push_back({std::stoi(b, nullptr, 16), width});
            continue;
        }
        // "×N from 0xHH": the multiplication sign is two bytes of UTF-8.
        const int count = std::stoi(a.substr(a.find_first_of("0123456789")));
        s >> b >> c;
        f = f + run(std::stoi(c, nullptr, 16), count, width);
    }
    return f;
}

#define R(fn, sub, sf, covers, text) {#fn " sf " #sf, fn, sub, sf, covers, text}
const Row kRows[] = {
    R(PSCstatistics_920B_01, 0x01, 3, 32, "u32 ×4 from 0x00; u64 ×2 from 0x10"),
    R(PSCstatistics_920B_02, 0x02, 0, 24, "u32 ×6 from 0x00"),
    R(PSCdevbackendstats_920B_03, 0x03, 0, 304, "u32 ×9 from 0x00; u64 ×33 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 1, 304, "u32 ×9 from 0x00; u64 ×33 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 4, 488, "u32 ×10 from 0x00; u64 ×56 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 5, 488, "u32 ×10 from 0x00; u64 ×56 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 2, 304, "u32 ×9 from 0x00; u64 ×33 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 3, 360, "u32 ×10 from 0x00; u64 ×40 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 6, 488, "u32 ×10 from 0x00; u64 ×56 from 0x28"),
    R(PSCdevbackendstats_920B_03, 0x03, 7, 0, ""),
    R(PSCphysbackendstats_920B_04, 0x04, 0, 132, "u16 ×2 from 0x00; u64 ×15 from 0x08; u32 at 0x80"),
    R(PSCphysbackendstats_920B_04, 0x04, 1, 136, "u16 ×2 from 0x00; u64 ×15 from 0x08; u32 ×2 from 0x80"),
    R(PSCphysbackendstats_920B_04, 0x04, 2, 160,
      "u16 ×2 from 0x00; u64 ×15 from 0x08; u32 ×2 from 0x80; u64 ×2 from 0x90"),
    R(PSCphysbackendstats_920B_04, 0x04, 3, 0, ""),
    R(PSCvirtspindlestats_920B_06, 0x06, 0, 80, "u32 at 0x00; u64 ×9 from 0x08"),
    R(PSCvirtspindlestats_920B_06, 0x06, 1, 96, "u32 at 0x00; u64 ×11 from 0x08"),
    R(PSCvirtspindlestats_920B_06, 0x06, 2, 0, ""),
    R(PSCvestreldevstats_920B_07, 0x07, 9, 72, "u32 ×2 from 0x00; u64 ×8 from 0x08"),
    R(PSCvqldevstats_920B_10, 0x10, 0, 64, "u32 at 0x00; u64 at 0x08; u32 ×2 from 0x10; u64 at 0x18; u32 ×8 from 0x20"),
    R(PSCvqldevstats_920B_10, 0x10, 1, 48, "u32 at 0x00; u64 ×3 from 0x08; u32 ×4 from 0x20"),
    R(PSCvqldevstats_920B_10, 0x10, 2, 64, "u32 at 0x00; u64 ×3 from 0x08; u32 ×8 from 0x20"),
    R(PSCvqldevstats_920B_10, 0x10, 3, 72, "u32 at 0x00; u64 ×3 from 0x08; u32 ×8 from 0x20; u64 at 0x40"),
    R(PSCvqldevstats_920B_10, 0x10, 4, 0, ""),
    R(PSCvqlgrpstats_920B_11, 0x11, 0, 0, ""),
    R(PSCvqlgrpstats_920B_11, 0x11, 1, 464,
      "u32 ×101 from 0x04; u64 at 0x198; u32 ×2 from 0x1A0; u64 at 0x1A8; u32 ×8 from 0x1B0"),
    R(PSCvqlgrpstats_920B_11, 0x11, 2, 456,
      "u16 at 0x02; u32 ×101 from 0x04; u64 ×2 from 0x198; u32 ×2 from 0x1A8; u64 at 0x1B0; u32 ×4 from 0x1B8"),
    R(PSCvqlgrpstats_920B_11, 0x11, 3, 472,
      "u16 at 0x02; u32 ×101 from 0x04; u64 ×2 from 0x198; u32 ×2 from 0x1A8; u64 at 0x1B0; u32 ×8 from 0x1B8"),
    R(PSCvqlgrpstats_920B_11, 0x11, 4, 488,
      "u16 at 0x02; u32 ×101 from 0x04; u64 ×2 from 0x198; u32 ×2 from 0x1A8; u64 at 0x1B0; u32 ×8 from 0x1B8; "
      "u64 ×2 from 0x1D8"),
    R(PSCvqllnkstats_920B_12, 0x12, 0, 0, ""),
    R(PSCvqllnkstats_920B_12, 0x12, 1, 80,
      "u16 at 0x02; u32 ×5 from 0x04; u64 at 0x18; u32 ×2 from 0x20; u64 at 0x28; u32 ×8 from 0x30"),
    R(PSCvqllnkstats_920B_12, 0x12, 2, 68,
      "u16 at 0x02; u32 ×5 from 0x04; u64 ×2 from 0x18; u32 ×2 from 0x28; u64 at 0x30; u32 ×3 from 0x38"),
    R(PSCvqllnkstats_920B_12, 0x12, 3, 88,
      "u16 at 0x02; u32 ×5 from 0x04; u64 ×2 from 0x18; u32 ×2 from 0x28; u64 at 0x30; u32 ×8 from 0x38"),
    R(PSCvqldirstats_920B_13, 0x13, 0, 64,
      "u16 at 0x00; u32 at 0x04; u64 at 0x08; u32 ×2 from 0x10; u64 at 0x18; u32 ×8 from 0x20"),
    R(PSCvqldirstats_920B_13, 0x13, 1, 56,
      "u16 at 0x00; u32 at 0x04; u64 ×2 from 0x08; u32 ×2 from 0x18; u64 at 0x20; u32 ×4 from 0x28"),
    R(PSCvqldirstats_920B_13, 0x13, 2, 76,
      "u16 at 0x00; u32 at 0x04; u64 ×2 from 0x08; u32 ×2 from 0x18; u64 at 0x20; u32 ×9 from 0x28"),
    R(PSCvqldirstats_920B_13, 0x13, 3, 76,
      "u16 at 0x00; u32 at 0x04; u64 ×2 from 0x08; u32 ×2 from 0x18; u64 at 0x20; u32 ×9 from 0x28"),
    R(PSCvqldirstats_920B_13, 0x13, 4, 128,
      "u16 at 0x00; u32 at 0x04; u64 ×2 from 0x08; u32 ×2 from 0x18; u64 at 0x20; u32 ×9 from 0x28; u64 ×6 from 0x50"),
    R(PSCvqldirstats_920B_13, 0x13, 5, 144,
      "u16 at 0x00; u32 at 0x04; u64 ×2 from 0x08; u32 ×2 from 0x18; u64 at 0x20; u32 ×9 from 0x28; u64 ×8 from 0x50"),
    R(PSCvqldirstats_920B_13, 0x13, 6, 0, ""),
    R(PSCkirndevstats_920B_14, 0x14, 0, 72, "u32 at 0x00; u16 ×32 from 0x08"),
    R(PSCkirndevstats_920B_14, 0x14, 1, 136, "u32 at 0x00; u32 ×32 from 0x08"),
    R(PSCkirndevstats_920B_14, 0x14, 2, 0, ""),
    R(PSCzelmsyscstats_920B_20, 0x20, 1, 40,
      "u16 ×2 from 0x00; u32 ×3 from 0x04; u16 at 0x10; u32 ×2 from 0x18; u64 at 0x20"),
    R(PSCzelmsyscstats_920B_20, 0x20, 2, 32, "u16 ×2 from 0x00; u32 ×3 from 0x04; u16 at 0x10; u32 ×2 from 0x18"),
    R(PSCzelmsyscstats_920B_20, 0x20, 0, 32, "u16 ×2 from 0x00; u32 ×3 from 0x04; u16 at 0x10; u32 ×2 from 0x18"),
    R(PSCdirsyscstats_920B_21, 0x21, 5, 20, "u16 at 0x00; u32 ×4 from 0x04"),
    R(PSCdirutilizationstats_920B_22, 0x22, 0, 240, "u16 at 0x00; u64 ×5 from 0x08; u64 ×20 from 0x50"),
    R(PSCdirutilizationstats_920B_22, 0x22, 1, 2584,
      "u16 at 0x00; u64 ×29 from 0x08; u64 ×279 from 0x100; u32 ×10 from 0x9CC; u64 ×4 from 0x9F8"),
    R(PSCdirutilizationstats_920B_22, 0x22, 2, 544, "u16 at 0x00; u32 at 0x04; u64 ×67 from 0x08"),
    R(PSCdirutilizationstats_920B_22, 0x22, 3, 544, "u16 at 0x00; u32 at 0x04; u64 ×67 from 0x08"),
    R(PSCdirutilizationstats_920B_22, 0x22, 4, 576, "u16 at 0x00; u32 at 0x04; u64 ×71 from 0x08"),
    R(PSCdirutilizationstats_920B_22, 0x22, 5, 0, ""),
    R(PSCdirstats_920B_40, 0x40, 0, 156,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×5 from 0x70; u32 at 0x98"),
    R(PSCdirstats_920B_40, 0x40, 1, 196,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×3 from 0x70; u32 ×15 from 0x88"),
    R(PSCdirstats_920B_40, 0x40, 2, 0, ""),
    R(PSCdirstats_920B_40, 0x40, 3, 196,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×3 from 0x70; u32 ×15 from 0x88"),
    R(PSCdirstats_920B_40, 0x40, 4, 244,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×9 from 0x70; u32 ×15 from 0xB8"),
    R(PSCdirstats_920B_40, 0x40, 5, 264,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×9 from 0x70; u32 ×15 from 0xB8; u64 ×2 from 0xF8"),
    R(PSCdirstats_920B_40, 0x40, 6, 296,
      "u16 at 0x00; u64 ×9 from 0x08; u32 ×8 from 0x50; u64 ×9 from 0x70; u32 ×15 from 0xB8; u64 ×6 from 0xF8"),
    R(PSCdirstats_920B_41, 0x41, 0, 264, "u16 at 0x00; u32 at 0x04; u64 ×10 from 0x08; u32 ×44 from 0x58"),
    R(PSCdirstats_920B_41, 0x41, 1, 368, "u16 at 0x00; u64 ×35 from 0x08; u32 ×20 from 0x120"),
    R(PSCdirstats_920B_40, 0x40, 7, 0, ""),
    R(PSCdirstats_920B_41, 0x41, 2, 368, "u16 at 0x00; u64 ×35 from 0x08; u32 ×20 from 0x120"),
    R(PSCdirstats_920B_41, 0x41, 3, 408,
      "u16 at 0x00; u64 ×35 from 0x08; u32 ×20 from 0x120; u64 ×4 from 0x170; u32 ×2 from 0x190"),
    R(PSCdirstats_920B_41, 0x41, 4, 408,
      "u16 at 0x00; u64 ×35 from 0x08; u32 ×20 from 0x120; u64 ×4 from 0x170; u32 ×2 from 0x190"),
    R(PSCdirstats_920B_41, 0x41, 5, 0, ""),
    R(PSCdirstats_920B_42, 0x42, 1, 72, "u16 at 0x00; u32 at 0x04; u64 ×8 from 0x08"),
    R(PSCdevmirrstats_920B_50, 0x50, 0, 224,
      "u32 at 0x00; u64 ×6 from 0x08; u32 at 0x38; u64 ×6 from 0x40; u32 at 0x70; u64 ×6 from 0x78; "
      "u32 at 0xA8; u64 ×6 from 0xB0"),
    R(PSCratestats_920B_60, 0x60, 0, 24, "u32 ×2 from 0x00; u16 ×2 from 0x08; u32 ×3 from 0x0C"),
    R(PSCratestats_920B_61, 0x61, 0, 40, "u32 ×10 from 0x00"),
    R(PSCratestats_920B_61, 0x61, 1, 56, "u32 ×10 from 0x00; u16 at 0x36"),
    R(PSCratestats_920B_61, 0x61, 2, 64, "u32 ×10 from 0x00; u16 ×3 from 0x36; u32 at 0x3C"),
    R(PSCratestats_920B_61, 0x61, 3, 64, "u32 ×10 from 0x00; u16 ×3 from 0x36; u32 at 0x3C"),
    R(PSCratestats_920B_61, 0x61, 4, 64, "u32 ×10 from 0x00; u16 ×3 from 0x36; u32 at 0x3C"),
    R(PSCratestats_920B_61, 0x61, 5, 0, ""),
    R(PSCratestats_920B_62, 0x62, 0, 56, "u32 at 0x00; u32 ×12 from 0x08"),
    R(PSCratestats_920B_63, 0x63, 0, 56, "u32 at 0x00; u16 ×2 from 0x04; u32 ×12 from 0x08"),
    R(PSCratestats_920B_64, 0x64, 0, 80, "u32 at 0x00; u32 ×18 from 0x08"),
    R(PSCthindevstats_920B_65, 0x65, 0, 32, "u32 at 0x00; u16 at 0x04; u32 ×6 from 0x08"),
    R(PSCthinpoolstats_920B_66, 0x66, 0, 40, "u16 at 0x00; u32 ×3 from 0x04; u64 ×3 from 0x10"),
    R(PSCthinpoolstats_920B_67, 0x67, 0, 144, "u32 at 0x00; u32 at 0x0C; u64 ×16 from 0x10"),
    R(PSCivtocdevstats_920B_68, 0x68, 0, 16, "u32 ×2 from 0x00; u64 at 0x08"),
    R(PSCdiscperfbench_920B_70, 0x70, 0, 104,
      "u32 at 0x00; u64 ×3 from 0x08; u32 at 0x20; u64 ×3 from 0x28; u32 at 0x40; u64 ×4 from 0x48"),
};
#undef R

class Sweep920B : public CmdTest {};

TEST_F(Sweep920B, EveryLayoutConvertsItsFieldsAndLeavesTheRestInBothAreas)
{
    for (const bool ext : {false, true}) {
        for (const auto &row : kRows) {
            SCOPED_TRACE(std::string(row.label) + (ext ? " ext" : " data"));
            const size_t size = row.covers != 0 ? static_cast<size_t>(row.covers) : 64;
            const bytes a = pattern(size, 3), b = pattern(size, 91);
            EngineProbe e;
            e.script(kTm9200, 0x920B, row.sub, {Reply{0, 0, 0, -1, -1, 0, 0, {a, b}, ext}});
            std::vector<uint8_t> buffer(2 * size + 16, 0);
            zub_syscall_parms p{};
            p.sys_f6_sub_format = static_cast<uint8_t>(row.sf);
            auto r = new_results();
            if (ext) {
                p.use_ext_data_buff_f = 1;
                r->ext_data_buffer = buffer.data();
                r->ext_data_buffer_size = static_cast<uint32_t>(buffer.size());
            }
            ASSERT_EQ(row.fn(dev_.get(), &p, r.get(), 0), 0);
            ASSERT_EQ(e.calls.size(), 1u);
            EXPECT_EQ(e.calls[0].p.syscall_id, 0x920B);
            EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, row.sub);
            const Fields f = row.covers != 0 ? parse(row.fields) : Fields{};
            const uint8_t *area = ext ? buffer.data() : r->data;
            EXPECT_EQ(bytes(area, area + size), converted(a, f));
            EXPECT_EQ(bytes(area + size, area + 2 * size), converted(b, f));
        }
    }
}

TEST_F(Sweep920B, MoreRecordsThanFitStillConvertsWhatCame)
{
    const bytes a = pattern(72, 5);
    EngineProbe e;
    e.script(kTm9200, 0x920B, 0x42, {Reply{-8, 0, 0, -1, -1, 0, 0, {a}}});
    EXPECT_EQ(PSCdirstats_920B_42(dev_.get(), &p_, r_.get(), 0), -8);
    EXPECT_EQ(bytes(r_->data, r_->data + 72), converted(a, parse("u16 at 0x00; u32 at 0x04; u64 ×8 from 0x08")));
}

TEST_F(Sweep920B, ARecordCountPastTheAreaConvertsOnlyWholeRecordsInside)
{
    // Four records claimed at a stride of 72, room for two in the buffer.
    const bytes a = pattern(72, 5), b = pattern(72, 9);
    EngineProbe e;
    e.script(kTm9200, 0x920B, 0x42, {Reply{0, 0, 0, 4, 72, 0, 0, {a, b}, true}});
    std::vector<uint8_t> buffer(150, 0);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = buffer.data();
    r_->ext_data_buffer_size = 150;
    EXPECT_EQ(PSCdirstats_920B_42(dev_.get(), &p_, r_.get(), 0), 0);
    const Fields f = parse("u16 at 0x00; u32 at 0x04; u64 ×8 from 0x08");
    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 72), converted(a, f));
    EXPECT_EQ(bytes(buffer.begin() + 72, buffer.begin() + 144), converted(b, f));
}

TEST_F(Sweep920B, MissingArgumentsAreRefusedWithNothingSent)
{
    EngineProbe e;
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.label);
        zub_syscall_parms p{};
        EXPECT_EQ(row.fn(nullptr, &p, r_.get(), 0), -12);
        EXPECT_EQ(row.fn(dev_.get(), nullptr, r_.get(), 0), -12);
        EXPECT_EQ(row.fn(dev_.get(), &p, nullptr, 0), -12);
    }
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
