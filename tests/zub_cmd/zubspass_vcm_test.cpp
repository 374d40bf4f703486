// The VCM, checksum-extent and gatekeeper-data queries: PSCvcmread's
// blocks and layouts by sub-order and database format, the gathering of
// PSCvcmread_16 over chunks (counts, statuses, capacity), the busy retries
// of the checksum-extent reads on the virtual clock, and PSCgkdread's block.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "engine_reply.h"
#include "sweep_test_util.h"
#include "plat/plat_clock.h"

namespace {

using namespace cmdtest;

// The source pattern is longer than the largest parameter block, 256 bytes, so a block of the
// wrong length shows in the comparison.
class VcmQueries : public CmdTest {
protected:
    bytes src_ = pattern(300, 9);
};

// The sub-order picks how many source bytes go out as the parameter block: 8, 256 or none. For
// 0x1E the second parameter decides, with 1 giving 8 bytes and 2 giving 256. Where no block is
// built, the caller's own extra parameters must pass through unchanged.
TEST_F(VcmQueries, ReadSendsTheBlockOfItsSubOrder)
{
    struct Case {
        uint8_t sub;
        uint32_t parm2;
        size_t len;
    } cases[] = {{0x01, 0, 8},   {0x07, 0, 8},   {0x1A, 0, 8},   {0x02, 0, 256}, {0x0B, 0, 256}, {0x1C, 0, 256},
                 {0x1E, 1, 8},   {0x1E, 2, 256}, {0x1E, 3, 0},   {0x04, 0, 0},   {0x12, 0, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.sub) + "/" + std::to_string(k.parm2));
        unsigned char callers[4] = {};
        // The previous round leaves its length and pointer in the request, so each case starts
        // from a cleared one.
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_parm2 = k.parm2;
        p_.extra_parms_p = callers;
        p_.extra_parms_length = 4;
        p_.verbose = 1;
        EngineProbe probe;
        ASSERT_EQ(PSCvcmread(dev_.get(), &p_, src_.data(), r_.get(), nullptr, 0x33), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        const SentCall &c = probe.calls[0];
        EXPECT_EQ(c.engine, kComplex);
        EXPECT_EQ(c.second, nullptr);
        EXPECT_EQ(c.verbose, 1);
        EXPECT_EQ(c.p.syscall_id, 0x0195);
        if (k.len != 0) {
            EXPECT_EQ(c.params, bytes(src_.begin(), src_.begin() + static_cast<long>(k.len)));
            // The length stays in the caller's request after the call although the block is gone;
            // only the pointer is cleared.
            EXPECT_EQ(p_.extra_parms_length, k.len);
            EXPECT_EQ(p_.extra_parms_p, nullptr) << "no pointer to the released block";
        } else {
            EXPECT_EQ(c.params, bytes(callers, callers + 4));
            EXPECT_EQ(p_.extra_parms_p, callers);
        }
    }
    // A null device or result is refused before anything is sent, hence the empty call list.
    EngineProbe probe;
    EXPECT_EQ(PSCvcmread(nullptr, &p_, src_.data(), r_.get(), nullptr, 0x33), -12);
    EXPECT_EQ(PSCvcmread(dev_.get(), &p_, src_.data(), nullptr, nullptr, 0x33), -12);
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(VcmQueries, ReadConvertsByLayout)
{
    const size_t size = 3000;
    // How far the conversion reaches: both records, the first one only, or neither. Two different
    // records are sent so that a conversion running one record too far or stopping too early is
    // seen.
    enum Which { Every, First, None };
    struct Case {
        const char *name;
        uint8_t sub;
        uint8_t format;
        bool flag125;
        Which which;
        // Offset and width of the numbers whose byte order changes; the rest of the record must
        // stay as sent. For 0x07 and 0x0B the database format chooses the offsets.
        Fields fields;
    } cases[] = {
        {"0x01", 0x01, 0x33, false, Every, {{1792, 2}, {1794, 2}}},
        {"0x03", 0x03, 0x36, false, Every, {{1792, 2}, {1794, 2}}},
        {"0x05", 0x05, 0x33, false, Every, run(48, 8, 4)},
        {"0x0F", 0x0F, 0x33, false, Every, run(48, 8, 4)},
        {"0x06", 0x06, 0x33, false, Every, {{0, 4}}},
        {"0x07/0x34", 0x07, 0x34, false, First, {{1792, 2}, {1794, 2}}},
        {"0x0B/0x35", 0x0B, 0x35, false, First, {{2816, 2}, {2818, 2}}},
        {"0x07/0x36 flagged", 0x07, 0x36, true, First, {{1280, 2}, {1282, 2}}},
        {"0x07/0x36 not flagged", 0x07, 0x36, false, None, {}},
        {"0x0D/0x35", 0x0D, 0x35, false, First, {{768, 2}, {770, 2}}},
        {"0x09/0x36", 0x09, 0x36, false, First, {{1280, 2}, {1282, 2}}},
        {"0x12", 0x12, 0x33, false, First, {{256, 2}, {258, 2}, {304, 8}}},
        {"0x13", 0x13, 0x33, false, First, run(280, 4, 2) + run(824, 4, 2) + run(1368, 4, 2)},
        {"0x19 flagged", 0x19, 0x33, true, First, {{1280, 2}, {1282, 2}}},
        {"0x1B not flagged", 0x1B, 0x33, false, None, {}},
        {"0x1E", 0x1E, 0x33, false, First, run(256, 4, 4)},
        {"0x04", 0x04, 0x33, false, None, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        bytes a = pattern(size, 1), b = pattern(size, 2);
        // Only bit 0x02 of byte 125 counts as the flag. The set case has that bit alone and the
        // clear case has the other seven, so a test for a non-zero byte would fail.
        a[125] = b[125] = k.flag125 ? 0x02 : 0xFD;
        // A reply with -8 still carries records, so it must be converted just like a successful
        // one.
        for (int rc : {0, -8}) {
            EngineProbe probe;
            probe.script(kComplex, 0x0195, k.sub, {Reply{rc, 0, 0, -1, -1, 0, 0, {a, b}}});
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = k.sub;
            // With 3 the sub-order 0x1E builds no block, yet its reply layout is still converted.
            p_.sys_parm2 = 3;
            ASSERT_EQ(PSCvcmread(dev_.get(), &p_, src_.data(), r_.get(), nullptr, k.format), rc);
            const bytes first(r_->data, r_->data + size), second(r_->data + size, r_->data + 2 * size);
            EXPECT_EQ(first, k.which == None ? a : converted(a, k.fields));
            EXPECT_EQ(second, k.which == Every ? converted(b, k.fields) : b);
        }
    }
}

// The format is judged only once the reply is in: -119 comes back with the records in the data
// area, unconverted. The parameter block is released on this way out too, which the null pointer
// shows.
TEST_F(VcmQueries, UnknownDatabaseFormatIsRefused)
{
    bytes a = pattern(3000);
    for (uint8_t sub : {0x07, 0x0B}) {
        EngineProbe probe;
        probe.script(kComplex, 0x0195, sub, {Reply{0, 0, 0, -1, -1, 0, 0, {a}}});
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = sub;
        EXPECT_EQ(PSCvcmread(dev_.get(), &p_, src_.data(), r_.get(), nullptr, 0x32), -119);
        EXPECT_EQ(bytes(r_->data, r_->data + 3000), a);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    // Other sub-orders do not look at the format.
    EngineProbe probe;
    p_.sys_f6_sub_command = 0x0D;
    EXPECT_EQ(PSCvcmread(dev_.get(), &p_, src_.data(), r_.get(), nullptr, 0x32), 0);
}

// Sub-order 3 sends 8 bytes and 4 sends 256, and both convert two numbers in the first record
// only. Another sub-order is refused with -112 before the engine is called.
TEST_F(VcmQueries, RecordReadsBySubOrder)
{
    bytes a = pattern(16, 1), b = pattern(16, 2);
    for (uint8_t sub : {3, 4}) {
        SCOPED_TRACE(sub);
        EngineProbe probe;
        probe.script(kComplex, 0x0155, sub, {Reply{0, 0, 0, -1, -1, 0, 0, {a, b}}});
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = sub;
        ASSERT_EQ(PSCvcmrdrec_3_4(nullptr, &p_, src_.data(), r_.get()), 0) << "a null device goes to the engine";
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].params, bytes(src_.begin(), src_.begin() + (sub == 3 ? 8 : 256)));
        EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(a, {{0, 4}, {4, 4}}));
        EXPECT_EQ(bytes(r_->data + 16, r_->data + 32), b);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    EngineProbe probe;
    p_.sys_f6_sub_command = 5;
    EXPECT_EQ(PSCvcmrdrec_3_4(dev_.get(), &p_, src_.data(), r_.get()), -112);
    EXPECT_TRUE(probe.calls.empty());

    // The plain record read leaves the records as sent.
    probe.script(kComplex, 0x0155, 9, {Reply{0, 0, 0, -1, -1, 0, 0, {a}}});
    p_.sys_f6_sub_command = 9;
    char second[] = "/dev/x";
    EXPECT_EQ(PSCvcmrdrec(dev_.get(), second, &p_, r_.get(), 1), 0);
    // The refused call above sent nothing, so the plain read is the first entry of this probe. It
    // passes on the second device name and the verbose flag as given.
    EXPECT_EQ(probe.calls[0].second, second);
    EXPECT_EQ(probe.calls[0].verbose, 1);
    EXPECT_EQ(bytes(r_->data, r_->data + 16), a);
}

// ---- gathering ----

// The array's chunk answers: records of 16 bytes numbered from the start
// entry, the sub-header giving the next start (low byte first) and the
// last-chunk mark once `total` records went out.
struct ChunkArray {
    uint32_t total;
    std::vector<uint32_t> asked, starts;
    int operator()(int, zub_syscall_parms *p, zub_syscall_results *r)
    {
        asked.push_back(p->entry_count);
        starts.push_back(p->start_entry);
        // The inner minimum keeps the subtraction from wrapping when the start lies past the end.
        // With 200 in total and a start of 192, a request for 8 gets 8.
        const uint32_t n = std::min(p->entry_count, total - std::min(total, p->start_entry));
        for (uint32_t i = 0; i < n; ++i) {
            Rec rec(16);
            rec.u32(0, p->start_entry + i);
            std::memcpy(r->data + 16 * i, rec.data().data(), 16);
        }
        r->number_of_records = n;
        r->bytes_per_record = n != 0 ? 16 : 0;
        r->max_record_number = total;
        const uint32_t next = p->start_entry + n;
        // Byte 1 is the last-chunk mark and bytes 2 and 3 hold the next start. After the first 96
        // of 200 this is 0, 0, 96, 0; after the last chunk it is 0, 1, 200, 0. Two bytes limit the
        // next start to 65535.
        unsigned char head[4] = {0, static_cast<unsigned char>(next >= total ? 1 : 0),
                                 static_cast<unsigned char>(next), static_cast<unsigned char>(next >> 8)};
        std::memcpy(&r->sub_header1, head, 4);
        return 0;
    }
};

// Builds the bytes a complete gathering should leave: the same numbered records as ChunkArray
// sends, joined without gaps.
bytes numbered(uint32_t from, uint32_t count)
{
    bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        Rec rec(16);
        rec.u32(0, from + i);
        out.insert(out.end(), rec.data().begin(), rec.data().end());
    }
    return out;
}

// 200 records are fetched as 96 + 96 + 8, each start following from the chunk before. The chunks
// go out on a copy of the request, so the changing start and count do not reach the caller, while
// the syscall id is set in the caller's request as well.
TEST_F(VcmQueries, GatheringGoesInChunksOf96)
{
    ChunkArray array{200, {}, {}};
    EngineProbe probe;
    // Passed by reference so that the notes land in the local object; a copy would leave its lists
    // empty.
    probe.answer = std::ref(array);
    p_.entry_count = 200;
    p_.sys_f6_sub_command = 0x01;
    ASSERT_EQ(PSCvcmread_16(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(array.asked, (std::vector<uint32_t>{96, 96, 8}));
    EXPECT_EQ(array.starts, (std::vector<uint32_t>{0, 96, 192}));
    for (const auto &c : probe.calls) {
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_EQ(c.second, static_cast<const void *>(dev_->dev_name));
        EXPECT_NE(c.where, &p_);
        EXPECT_EQ(c.p.syscall_id, 0x0195);
    }
    EXPECT_EQ(r_->number_of_records, 200u);
    EXPECT_EQ(r_->bytes_per_record, 16u);
    // 200 records of 16 bytes make 3200, reported in both length fields even though no external
    // buffer is in use.
    EXPECT_EQ(r_->data_length, 3200);
    EXPECT_EQ(r_->ext_data_length, 3200u);
    EXPECT_EQ(bytes(r_->data, r_->data + 3200), numbered(0, 200));
    EXPECT_EQ(p_.syscall_id, 0x0195);
    EXPECT_EQ(p_.entry_count, 200u) << "the caller's request keeps its count";
}

// The caller has room for 50 records of 16 bytes, 800 in all, and the array holds 500. The first
// chunk fills that room, so the gathering ends with -8 after one call and counts only the records
// it copied.
TEST_F(VcmQueries, GatheringStopsAtTheCallersCapacity)
{
    ChunkArray array{500, {}, {}};
    EngineProbe probe;
    probe.answer = std::ref(array);
    // Eight bytes more than the capacity told to the call, as a guard that shows a write past it.
    bytes ext(50 * 16 + 8, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 50 * 16;
    p_.use_ext_data_buff_f = 1;
    p_.entry_count = 500;
    EXPECT_EQ(PSCvcmread_16(dev_.get(), &p_, r_.get()), -8);
    EXPECT_EQ(array.asked.size(), 1u);
    EXPECT_EQ(bytes(ext.begin(), ext.begin() + 800), numbered(0, 50));
    EXPECT_EQ(bytes(ext.end() - 8, ext.end()), bytes(8, 0xEE)) << "nothing past the capacity";
    EXPECT_EQ(r_->number_of_records, 50u);
    EXPECT_EQ(r_->ext_data_length, 800u);
    EXPECT_EQ(probe.calls[0].p.use_ext_data_buff_f, 0) << "chunks come in the data area";
}

// A chunk whose records have another length than those gathered cannot be
// added to them: the gathering stops with -109 and reports only the records
// of the first length, into the external buffer and into the data area.
TEST_F(VcmQueries, GatheringRefusesAChangeOfRecordLength)
{
    const struct {
        const char *what;
        bool ext;
    } roads[] = {{"external buffer", true}, {"data area", false}};
    for (const auto &k : roads) {
        // Also drops the external buffer pointer of the round before, whose vector no longer
        // exists.
        std::memset(r_.get(), 0, sizeof *r_);
        std::memset(&p_, 0, sizeof p_);
        int chunk = 0;
        EngineProbe probe;
        // 96 records of 8 bytes, then the last chunk: one record of 400.
        probe.answer = [&chunk](int, zub_syscall_parms *, zub_syscall_results *r) {
            // The first call gives 96 * 8 = 768 bytes, the second a single record of 400 bytes
            // with the last-chunk mark set.
            const bool first = chunk++ == 0;
            const uint32_t n = first ? 96 : 1, stride = first ? 8 : 400;
            std::memset(r->data, first ? 0x11 : 0x22, n * stride);
            r->number_of_records = n;
            r->bytes_per_record = stride;
            unsigned char head[4] = {0, static_cast<unsigned char>(first ? 0 : 1), 96, 0};
            std::memcpy(&r->sub_header1, head, 4);
            return 0;
        };
        // Both chunks together need 768 + 400 = 1168 bytes and would fit into 1200, so -109 can
        // only come from the changed record length and not from the capacity.
        bytes ext(1200, 0xEE);
        if (k.ext) {
            p_.use_ext_data_buff_f = 1;
            r_->ext_data_buffer = ext.data();
            r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        }
        p_.entry_count = 97;
        EXPECT_EQ(PSCvcmread_16(dev_.get(), &p_, r_.get()), -109) << k.what;
        EXPECT_EQ(probe.calls.size(), 2u) << k.what;
        EXPECT_EQ(r_->number_of_records, 96u) << k.what;
        EXPECT_EQ(r_->bytes_per_record, 8u) << k.what;
        EXPECT_EQ(r_->ext_data_length, 768u) << k.what;
        const unsigned char *area = k.ext ? ext.data() : r_->data;
        EXPECT_EQ(bytes(area, area + 768), bytes(768, 0x11)) << k.what;
        if (k.ext) {
            // The refused record must not be copied even in part: the 432 bytes after the first
            // chunk keep their fill.
            EXPECT_EQ(bytes(ext.begin() + 768, ext.end()), bytes(1200 - 768, 0xEE)) << k.what;
        } else {
            EXPECT_EQ(r_->data_length, 768) << k.what;
        }
    }
}

// A gathering that ends without records is an error with its own code: 7 when the array marks the
// end at once, 0x0C when ten chunks in a row bring nothing. The second limit keeps an array that
// does not set the mark from holding the loop forever.
TEST_F(VcmQueries, GatheringReportsAnEmptyEnd)
{
    // The last chunk mark without any record.
    {
        EngineProbe probe;
        Reply last = rep(0);
        // Byte 1 is the last-chunk mark, in the layout ChunkArray uses.
        unsigned char head[4] = {0, 1, 0, 0};
        std::memcpy(&last.sub_headers[0], head, 4);
        probe.script(kSysCall, 0x0195, 0, {last});
        p_.entry_count = 10;
        EXPECT_EQ(PSCvcmread_16(dev_.get(), &p_, r_.get()), -16);
        EXPECT_EQ(r_->order17_return_code, 7);
        EXPECT_EQ(r_->syscall_return_code, 7);
        EXPECT_EQ(probe.calls.size(), 1u);
    }
    // Ten empty chunks in a row without the mark.
    {
        EngineProbe probe;
        // The single scripted reply is given again on each further call, so ten empty chunks need
        // only one entry.
        probe.script(kSysCall, 0x0195, 0, {rep(0)});
        p_.entry_count = 10;
        EXPECT_EQ(PSCvcmread_16(dev_.get(), &p_, r_.get()), -16);
        EXPECT_EQ(r_->order17_return_code, 0x0C);
        EXPECT_EQ(r_->syscall_return_code, 0x0C);
        EXPECT_EQ(probe.calls.size(), 10u);
    }
    // A failing chunk hands its reply to the caller.
    {
        EngineProbe probe;
        // The code 0x0B differs from the two the gathering sets by itself, which proves that it
        // was taken over from the chunk's reply.
        probe.script(kSysCall, 0x0195, 0, {rep(-16, 0x0B)});
        EXPECT_EQ(PSCvcmread_17(dev_.get(), &p_, r_.get()), -16);
        EXPECT_EQ(r_->order17_return_code, 0x0B);
        EXPECT_EQ(PSCvcmread_17(dev_.get(), &p_, nullptr), -12);
    }
}

// ---- checksum extents ----

class ChecksumReads : public VcmQueries {
protected:
    void SetUp() override
    {
        VcmQueries::SetUp();
        plat_vclock_install(0);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        VcmQueries::TearDown();
    }
};

// One send and up to ten retries make 11 sends, with one second before each retry. The code 0x56
// means busy in either the return code or the detail code; another refusal ends the call at once.
// Both entry points follow the same rule and differ in sub-format, layout and the busy limit they
// send.
TEST_F(ChecksumReads, BusyArrayIsAskedAgainTenTimes)
{
    bytes rec = pattern(40);
    struct Case {
        const char *name;
        std::vector<Reply> replies;
        int rc;
        size_t sends;
        bool converted;
    } cases[] = {
        {"busy throughout", {rep(-16, 0x56)}, -16, 11, false},
        {"busy in the detail code, then done", {rep(-16, 0, 0x56), rep(-16, 0x56), Reply{0, 0, 0, -1, -1, 0, 0, {rec}}}, 0, 3, true},
        {"done at once", {Reply{0, 0, 0, -1, -1, 0, 0, {rec}}}, 0, 1, true},
        {"more data, not busy", {Reply{-8, 0x11, 0, -1, -1, 0, 0, {rec}}}, -8, 1, true},
        {"another refusal", {rep(-16, 0x11)}, -16, 1, false},
    };
    for (bool wide : {false, true}) {
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(k.name) + (wide ? " _0_1" : ""));
            std::memset(r_.get(), 0, sizeof *r_);
            std::memset(&p_, 0, sizeof p_);
            EngineProbe probe;
            probe.script(kComplex, 0x0165, 0, k.replies);
            // The clock runs on from case to case, so the time is measured as a difference.
            const int64_t t0 = plat_clock_monotonic_ns();
            std::string text;
            {
                // Lives in its own block so that the debug output is captured only during the
                // call; the text is copied out before the capture ends.
                Capture cap(ZUB_DBG_ALL);
                EXPECT_EQ((wide ? PSCchksumext_0_1 : PSCchksumext)(dev_.get(), &p_, r_.get()), k.rc);
                text = cap.text();
            }
            ASSERT_EQ(probe.calls.size(), k.sends);
            // There is no wait after the last send: 11 sends take 10 seconds, 3 take 2, and a
            // single send takes none.
            EXPECT_EQ(plat_clock_monotonic_ns() - t0, static_cast<int64_t>(k.sends - 1) * 1000000000LL);
            const Fields f = wide ? Fields{{0, 8}, {8, 8}, {16, 4}, {24, 8}, {32, 2}, {34, 2}, {36, 2}}
                                  : Fields{{0, 4}, {4, 4}};
            if (k.converted) {
                EXPECT_EQ(bytes(r_->data, r_->data + 40), converted(rec, f));
            }
            const char *retry = wide ? "syscall 165, sub_command 0, sub_format 1, retry #: 0x" : "syscall 165 retry #: 0x";
            // Retries are numbered from 0, so the tenth and last one prints 9, and that number
            // appears only when the array stays busy throughout.
            EXPECT_EQ(has(text, std::string(retry) + "0"), k.sends > 1) << text;
            EXPECT_EQ(has(text, std::string(retry) + "9"), k.sends == 11) << text;
            EXPECT_EQ(probe.calls[0].p.syscall_id, 0x0165);
            EXPECT_EQ(probe.calls[0].p.sys_f6_sub_format, wide ? 1 : 0);
            EXPECT_EQ(probe.calls[0].p.system_busy_max_retries, wide ? 0x2C : 0);
        }
    }
}

// ---- gatekeeper data ----

TEST_F(VcmQueries, GatekeeperDataSendsItsSixteenBytes)
{
    const T_SYSC_GKD_PARMS parms{1, 0, 2};
    // Set to 9 so that the zeros checked in the sent request show that the call clears the range
    // itself.
    p_.start_entry = 9;
    p_.entry_count = 9;
    EngineProbe probe;
    Rec label(512);
    label.u32(0, 0x01020304);
    probe.script(kComplex, 0x017B, 0, {Reply{0, 0, 0, -1, -1, 0, 0, {label}}});
    ASSERT_EQ(PSCgkdread(dev_.get(), &p_, &parms, r_.get()), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].params, (bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(probe.calls[0].p.start_entry, 0u);
    EXPECT_EQ(probe.calls[0].p.entry_count, 0u);
    EXPECT_EQ(probe.calls[0].second, nullptr);
    EXPECT_EQ(p_.extra_parms_length, 16u);
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(bytes(r_->data, r_->data + 512), label.data()) << "not converted";
    // Null parameters or a null device are refused without a send, so the call count stays at 1.
    EXPECT_EQ(PSCgkdread(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(PSCgkdread(nullptr, &p_, &parms, r_.get()), -12);
    EXPECT_EQ(probe.calls.size(), 1u);
}

// The call allocates twice before sending and each failure has its own code, -9 for the first and
// -101 for the second. Neither may reach the engine.
TEST_F(VcmQueries, GatekeeperDataAllocationFailures)
{
    const T_SYSC_GKD_PARMS parms{1, 0, 2};
    struct {
        long nth;
        int rc;
    } cases[] = {{1, -9}, {2, -101}};
    for (const auto &k : cases) {
        EngineProbe probe;
        int rc = 0;
        {
            // The failure is limited to this block so that allocations made by the checks below
            // are not hit.
            AllocFailsAt fail(k.nth);
            rc = PSCgkdread(dev_.get(), &p_, &parms, r_.get());
        }
        EXPECT_EQ(rc, k.rc);
        EXPECT_TRUE(probe.calls.empty());
    }
}

} // namespace

namespace {

using namespace cmdtest;

// The block reads answer -101 when their parameter block cannot be allocated. The gathering
// answers -9 for either of its two working copies, the request first and the reply second.
TEST_F(VcmQueries, AllocationFailuresAnswerTheQuerysCode)
{
    // 256 bytes, as much as sub-order 4 copies from its source.
    bytes src(256, 1);
    const AllocCase cases[] = {
        {"vcmread block", 1, -101, [&] { p_.sys_f6_sub_command = 0x01; return PSCvcmread(dev_.get(), &p_, src.data(), r_.get(), nullptr, 0x33); }},
        {"vcmrdrec block", 1, -101, [&] { p_.sys_f6_sub_command = 4; return PSCvcmrdrec_3_4(dev_.get(), &p_, src.data(), r_.get()); }},
        {"gathering request copy", 1, -9, [&] { p_.entry_count = 5; return PSCvcmread_16(dev_.get(), &p_, r_.get()); }},
        {"gathering reply copy", 2, -9, [&] { p_.entry_count = 5; return PSCvcmread_16(dev_.get(), &p_, r_.get()); }},
    };
    expect_alloc_failures(cases, p_);
}

} // namespace
