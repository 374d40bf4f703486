// The FBA-id wrapper's summary against an array whose record count passes
// the records that came: a caller walks record_count records of its
// buffer, so such a count must not be handed on.
#include <vector>

#include "cmd_test_util.h"

using namespace cmdtest;

namespace {

bytes fba_rec(uint16_t id) { return Rec(48).u16(0, id).u8(47, 0x5A); }

class FbaIdCounts : public CmdTest {};

TEST_F(FbaIdCounts, ACountPastTheDataThatCameIsRefused)
{
    struct Row {
        const char *what;
        int32_t length;   // the caller's buffer
        int64_t records;  // what the reply says
        int want_rc;
        uint32_t want_count;
    } rows[] = {
        {"count as delivered", 200, 2, 0, 2},
        {"fewer than delivered", 200, 1, 0, 1},
        {"one more than delivered", 200, 3, -109, 0},
        {"a huge count, roomy buffer", 4096, 0x34000000, -109, 0},
        {"too many for a short buffer too", 50, 5, -109, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> buf(static_cast<size_t>(row.length), 0xEE);
        EngineProbe e;
        Reply a;
        a.recs = {fba_rec(1), fba_rec(2)}; // 96 bytes arrive
        a.records = row.records;
        e.script(kComplex, 0x0135, 0, {a});
        zub_fbaid_buffer b{row.length, buf.data(), 0, 0};
        zub_fbaid_summary s{};
        s.record_count = 0xFFFFFFFFu;
        EXPECT_EQ(PSCdvsfbaid(dev_.get(), &b, &s, nullptr), row.want_rc);
        if (row.want_rc == 0) {
            EXPECT_EQ(s.record_count, row.want_count);
            EXPECT_EQ(h16(buf.data()), 1);
            EXPECT_EQ(buf[96], 0xEE);
        } else {
            EXPECT_EQ(s.record_count, 0xFFFFFFFFu); // left untouched on a failure
        }
    }
}

} // namespace
