// The chunked gatherers on the scripted engine: start-entry limits by
// microcode level, empty chunks stepping by the chunk count, each member's
// start rules, the copy-backs of every failure path, the daemon hand-off,
// whole-record counting in a cut area, and the inner queries' own rules.
#include <string>
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

// A table of the array: record i carries its number in its first field
// (u16 or u32, big-endian). A read answers the records from start_entry,
// at most entry_count and what the data area holds, with
// first_record_number the entry to go on from and -8 while more remain.
struct Table {
    // size and first_width have to match the query under test, because the gatherer converts the
    // records and the tests then read the number back in host order.
    uint32_t records;
    uint32_t size;
    int first_width; // 2 or 4
    uint32_t max = 0; // max_record_number reported (0: records)

    int serve(const zub_syscall_parms *p, zub_syscall_results *r) const
    {
        // Whole records only: with the earlier area of 32804 bytes and records of 48 this is 683,
        // and the last 20 bytes stay unused.
        const uint32_t fit = ZUB_SYSCALL_DATA_LEN / size;
        const uint32_t from = p->start_entry;
        // The comparison comes first because the values are unsigned: with from beyond the table,
        // records - from would wrap to a huge count. A start at or past the end therefore gives an
        // empty reply with result 0.
        uint32_t n = from < records ? std::min(records - from, std::min<uint32_t>(p->entry_count, fit)) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            Rec rec(size);
            if (first_width == 2)
                rec.u16(0, static_cast<uint16_t>(from + i));
            else
                rec.u32(0, from + i);
            std::memcpy(r->data + static_cast<size_t>(i) * size, rec.data().data(), size);
        }
        r->number_of_records = n;
        r->bytes_per_record = size;
        r->data_length = static_cast<uint16_t>(n * size);
        r->first_record_number = from + n;
        r->max_record_number = max != 0 ? max : records;
        return from + n < records ? -8 : 0;
    }
};

using Gatherer = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;

// The lambdas level out the signatures: PSCr5dvsinvld takes an additional second argument and
// PSCmetainfo takes no context. chunk is the entry count of each read after the probe; chunk times
// size stays below the earlier data area, for example 682 * 48 = 32736 of 32804 bytes.
struct Member {
    const char *name;
    Gatherer call;
    uint16_t code;
    uint8_t sub; // sub-order the inner query sends
    uint32_t chunk;
    uint32_t size;
    int first_width;
};

const std::vector<Member> &members()
{
    static const std::vector<Member> all = {
        {"PSCr5dvsinvld", [](T_ZUB_DEVICE *d, zub_syscall_parms *p,
                             zub_syscall_results *r) { return PSCr5dvsinvld(d, nullptr, p, r, 0); },
         0x0107, 0x01, 0x2AA, 48, 2},
        {"PSCraid5valid", [](T_ZUB_DEVICE *d, zub_syscall_parms *p,
                             zub_syscall_results *r) { return PSCraid5valid(d, p, r, 0); },
         0x0198, 0x02, 0x1000, 8, 4},
        {"PSCraid5info", [](T_ZUB_DEVICE *d, zub_syscall_parms *p,
                            zub_syscall_results *r) { return PSCraid5info(d, p, r, 0); },
         0x0198, 0x01, 0x400, 12, 2},
        {"PSCmetainfo", [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCmetainfo(d, p, r); },
         0x0162, 0x00, 0x1000, 4, 2},
    };
    return all;
}

// The calls that reached the array (the daemon hand-off left out).
std::vector<SentCall> array_calls(const EngineProbe &e)
{
    // The probe records the daemon hand-off in the same list as the engine calls. Tests that index
    // calls by position need it removed, so that entry 0 is the gatherer's first read.
    std::vector<SentCall> out;
    for (const SentCall &c : e.calls)
        if (c.engine != kDaemon)
            out.push_back(c);
    return out;
}

class Gather : public CmdTest {
protected:
    // The record numbers found in the first n records of an area.
    static std::vector<uint32_t> numbers(const unsigned char *area, uint32_t n, uint32_t size, int width)
    {
        // h16 and h32 read host order, so a record that was gathered but not converted gives a
        // wrong number here.
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(width == 2 ? h16(area + i * size) : h32(area + i * size));
        return out;
    }
    static std::vector<uint32_t> iota(uint32_t n)
    {
        std::vector<uint32_t> v(n);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = i;
        return v;
    }
};

TEST_F(Gather, EachCollectsItsWholeTableIntoTheExternalBuffer)
{
    for (const Member &m : members()) {
        SCOPED_TRACE(m.name);
        // More than one reply carries of each: RAID-5 tables and meta devices as the simulated array holds them.
        const uint32_t n = std::string(m.name) == "PSCr5dvsinvld" ? 5000 : 20000;
        Table t{n, m.size, m.first_width};
        EngineProbe e;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return t.serve(p, r); };
        std::vector<unsigned char> ext(static_cast<size_t>(n) * m.size);
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size() + m.size - 1); // room for no further record
        p_ = zub_syscall_parms{};
        p_.use_ext_data_buff_f = 1;
        dev_->ucode_level = 0x5876;
        EXPECT_EQ(m.call(dev_.get(), &p_, r_.get()), 0);
        EXPECT_EQ(r_->number_of_records, n);
        EXPECT_EQ(r_->ext_data_length, n * m.size);
        EXPECT_EQ(r_->max_record_number, n);
        EXPECT_EQ(r_->bytes_per_record, m.size);
        EXPECT_EQ(numbers(ext.data(), n, m.size, m.first_width), iota(n));
        const auto calls = array_calls(e);
        // One probe and at least two chunks, so the joining of chunks is really exercised.
        ASSERT_GT(calls.size(), 2u);
        for (const SentCall &c : calls) {
            EXPECT_EQ(c.engine, kComplex);
            EXPECT_EQ(c.p.syscall_id, m.code);
            EXPECT_EQ(c.p.sys_f6_sub_command, m.sub);
            // The caller asked for the external buffer, yet each inner read goes to the data area,
            // and the gatherer moves the records from there to the caller's buffer.
            EXPECT_EQ(c.p.use_ext_data_buff_f, 0);
            EXPECT_EQ(c.p.cache_override & 0x04, 0x04);
        }
        EXPECT_EQ(calls[0].p.entry_count, 0xFFFFu); // the probe asks for everything
        EXPECT_EQ(calls[1].p.entry_count, m.chunk);
        // The first chunk starts at record 0 again, so the records the probe brought are read a
        // second time instead of being kept.
        EXPECT_EQ(calls[1].p.start_entry, 0u);
        EXPECT_EQ(p_.syscall_id, m.code); // the caller's request keeps the code only
        // The gatherer works on a copy of the request. On success the copy is dropped, so its
        // entry count and cache_override bits do not show up in the caller's block.
        EXPECT_EQ(p_.entry_count, 0u);
        EXPECT_EQ(p_.cache_override, 0);
    }
}

TEST_F(Gather, StartEntryLimitByMicrocodeLevel)
{
    // Chunks that keep coming back empty step by 682 until the limit.
    struct Row {
        int level;
        // With remote set, the level in the request decides instead of the one in the device
        // record. The last two rows set them against each other: device level 0x5771 alone would
        // allow 0x10000, but the remote 0x5000 holds it to 0x2000.
        bool remote;
        uint32_t limit;
    } rows[] = {
        {0x5670, false, 0x2000}, {0x5671, false, 0x4000}, {0x5770, false, 0x4000},
        {0x5771, false, 0x10000}, {0x5771, true, 0x2000}, {0x5670, true, 0x10000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.level);
        EngineProbe e;
        // The counter lives in the lambda, which is built anew for each row, so every row begins
        // with its own probe.
        e.answer = [&, n = 0](int, zub_syscall_parms *, zub_syscall_results *r) mutable {
            const int call = n++; // calls of the array, the hand-off not counted
            // The probe reports 0x7FFFFFFF as the highest record, so the gathering can never end
            // by count and only the limit stops it.
            if (call == 0)
                return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 0, 0x7FFFFFFF, {Rec(48).u16(0, 0)}}, nullptr, r);
            return EngineProbe::apply(Reply{0, 0, 0, 0, 48, 0, 0x7FFFFFFF, {}}, nullptr, r);
        };
        p_ = zub_syscall_parms{};
        std::memset(r_.get(), 0, sizeof *r_);
        if (row.remote) {
            p_.remote_syscall_f = 1;
            p_.remote_ucode_version = static_cast<uint16_t>(row.limit == 0x2000 ? 0x5000 : 0x5800);
        }
        dev_->ucode_level = row.level;
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            rc = PSCr5dvsinvld(dev_.get(), nullptr, &p_, r_.get(), 0);
            text = cap.text();
        }
        EXPECT_EQ(rc, 0);
        // Rounded up: for 0x2000 (8192) it is 8873 / 682 = 13 chunks. The thirteenth starts at 12
        // * 682 = 8184, still below the limit; the next start would be 8866.
        const uint32_t chunks = (row.limit + 681) / 682;
        const auto calls = array_calls(e);
        ASSERT_EQ(calls.size(), 1 + chunks);
        for (uint32_t k = 0; k < chunks; ++k)
            ASSERT_EQ(calls[1 + k].p.start_entry, k * 682u);
        // The trace shows the start that was not sent any more, 8866 for the limit 0x2000, while
        // the request copied back holds the last one sent, 8184. The result is 0 although the
        // transfer is not done.
        const std::string last = " max_record=2147483647 start_entry=" + std::to_string(chunks * 682) +
                                 " entry_count=682, but transfer not done";
        EXPECT_TRUE(has(text, last)) << text;
        // The limit copies the request copy back: last start and count sent.
        EXPECT_EQ(p_.start_entry, (chunks - 1) * 682);
        EXPECT_EQ(p_.entry_count, 682u);
    }
}

TEST_F(Gather, DaemonHandOff)
{
    for (int taken : {1, 0}) {
        SCOPED_TRACE(taken);
        EngineProbe e;
        e.daemon_answer = [&](zub_syscall_parms *, zub_syscall_results *, int *result) {
            *result = 17;
            // 1 means the daemon took the request and its result, 17, is the answer. With 0 the
            // gatherer must ignore that result and read the array itself.
            return taken;
        };
        Table t{3, 8, 4};
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return t.serve(p, r); };
        p_ = zub_syscall_parms{};
        const int rc = PSCraid5valid(dev_.get(), &p_, r_.get(), 0);
        EXPECT_EQ(e.count(kDaemon), 1u);
        if (taken) {
            EXPECT_EQ(rc, 17);
            EXPECT_EQ(e.count(kComplex), 0u);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(r_->number_of_records, 3u);
        }
    }
}

TEST_F(Gather, ProbeThatExactlyFillsTheDataAreaAnswers8)
{
    // Records of 4 bytes fill the earlier data area (32804 bytes) exactly.
    const uint32_t size = by_level(8u, 4u);
    // The table holds exactly as many records as fit, so the array itself answers 0. The -8 comes
    // from the gatherer, which reports a full data area as more data, and no chunk is read after
    // the probe.
    Table t{ZUB_SYSCALL_DATA_LEN / size, size, 4};
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return t.serve(p, r); };
    EXPECT_EQ(PSCraid5valid(dev_.get(), &p_, r_.get(), 0), -8);
    EXPECT_EQ(array_calls(e).size(), 1u);
    EXPECT_EQ(r_->number_of_records, ZUB_SYSCALL_DATA_LEN / size);
    EXPECT_EQ(r_->data_length, ZUB_SYSCALL_DATA_LEN);
}

TEST_F(Gather, CutAreaCountsWholeRecordsOnly)
{
    Table t{1000, 48, 2};
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return t.serve(p, r); };
    // 33620 bytes hold 700 records of 48 and leave 20 over. The table has 1000, so the gathering
    // ends with -8, and the fill byte shows whether part of record 700 was written into the rest.
    std::vector<unsigned char> ext(700 * 48 + 20, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(PSCr5dvsinvld(dev_.get(), nullptr, &p_, r_.get(), 0), -8);
    EXPECT_EQ(r_->number_of_records, 700u);
    EXPECT_EQ(r_->ext_data_length, 700u * 48);
    EXPECT_EQ(numbers(ext.data(), 700, 48, 2), iota(700));
    EXPECT_EQ(ext[700 * 48], 0xEE); // no partial record behind the whole ones
}

TEST_F(Gather, Raid5InfoStepsBy0x400WithRecordsOrNot)
{
    // Chunks alternate: 3 records, then none; the start moves by 0x400 after each.
    EngineProbe e;
    // The probe's only record carries 0x20 in its first field, and that is where the first chunk
    // starts. The reported maximum is 9, so the gathering ends once 9 records are in.
    e.answer = [&, n = 0](int, zub_syscall_parms *, zub_syscall_results *r) mutable {
            const int call = n++; // calls of the array, the hand-off not counted
        if (call == 0)
            return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 0, 9, {Rec(12).u16(0, 0x20)}}, nullptr, r);
        if (call % 2 == 1)
            return EngineProbe::apply(Reply{0, 0, 0, -1, -1, 0, 9, {Rec(12), Rec(12), Rec(12)}}, nullptr, r);
        return EngineProbe::apply(Reply{0, 0, 0, 0, 12, 0, 9, {}}, nullptr, r);
    };
    EXPECT_EQ(PSCraid5info(dev_.get(), &p_, r_.get(), 0), 0);
    const auto calls = array_calls(e);
    ASSERT_EQ(calls.size(), 6u); // probe, then 3+0+3+0+3 records: 9 gathered
    // The starts are 0x20, 0x420, 0x820, 0xC20 and 0x1020. They depend neither on the 3 or 0
    // records a chunk brought nor on first_record_number, which is 0 in these replies.
    for (size_t k = 1; k < calls.size(); ++k)
        EXPECT_EQ(calls[k].p.start_entry, 0x20 + (k - 1) * 0x400);
    EXPECT_EQ(r_->number_of_records, 9u);
}

TEST_F(Gather, MetaInfoAsksFromTheRecordsGatheredAndEndsOnEmptyChunks)
{
    {
        Table t{5000, 4, 2};
        EngineProbe e;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            // The limit is put on a copy, so the request the gatherer passed in keeps its own
            // entry count.
            zub_syscall_parms q = *p;
            q.entry_count = std::min<uint32_t>(q.entry_count, 1500); // the array sends less than asked
            return t.serve(&q, r);
        };
        std::vector<unsigned char> ext(5000 * 4);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        p_.use_ext_data_buff_f = 1;
        // 5000 records of 4 bytes fill the 20000-byte buffer to the last byte. That gives -8 even
        // though the table has nothing more.
        EXPECT_EQ(PSCmetainfo(dev_.get(), &p_, r_.get()), -8); // full exactly
        std::vector<uint32_t> starts;
        const auto calls = array_calls(e);
        for (size_t k = 1; k < calls.size(); ++k)
            starts.push_back(calls[k].p.start_entry);
        // Each start is the number of records gathered so far. Steps of the chunk count, 0x1000,
        // would skip the 2596 records between 1500 and 4096.
        EXPECT_EQ(starts, (std::vector<uint32_t>{0, 1500, 3000, 4500}));
        EXPECT_EQ(numbers(ext.data(), 5000, 4, 2), iota(5000));
    }
    {
        // Empty chunks do not move sub-order 0's start: the gathering gives up.
        EngineProbe e;
        e.answer = [&, n = 0](int, zub_syscall_parms *, zub_syscall_results *r) mutable {
            const int call = n++; // calls of the array, the hand-off not counted
            if (call == 0)
                return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 0, 100, {Rec(4)}}, nullptr, r);
            return EngineProbe::apply(Reply{0, 0, 0, 0, 4, 0, 100, {}}, nullptr, r);
        };
        p_ = zub_syscall_parms{};
        EXPECT_EQ(PSCmetainfo(dev_.get(), &p_, r_.get()), -111);
        // The probe and 16 empty chunks, then -111. Without such a bound the same start would be
        // asked for endlessly.
        EXPECT_EQ(array_calls(e).size(), 17u);
        EXPECT_EQ(p_.entry_count, 0x1000u); // the request copy came back
    }
}

TEST_F(Gather, CopyBackOnEachFailurePath)
{
    // path 0: the probe fails; 1: the second chunk fails; 2: the limit.
    // want: what of the caller's blocks changed (request copy, reply copy).
    struct Row {
        const char *name;
        int path;
        // Seen through cache_override: the caller's is 0, while the working copy has a bit set, so
        // a nonzero value afterwards means that the copy came back.
        bool request_back;
        // Seen through order17_return_code: the caller's block starts with 0x99, a value no
        // scripted reply uses. The gatherers differ here: at the limit PSCraid5info returns the
        // request but not the reply, and PSCmetainfo never returns the reply.
        bool reply_back;
    } rows[] = {
        {"PSCr5dvsinvld", 0, false, true}, {"PSCr5dvsinvld", 1, true, true}, {"PSCr5dvsinvld", 2, true, true},
        {"PSCraid5valid", 0, false, true}, {"PSCraid5valid", 1, true, true}, {"PSCraid5valid", 2, true, true},
        {"PSCraid5info", 0, false, true},  {"PSCraid5info", 1, true, true},  {"PSCraid5info", 2, true, false},
        {"PSCmetainfo", 0, false, false},  {"PSCmetainfo", 1, true, false},  {"PSCmetainfo", 2, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " path " + std::to_string(row.path));
        const Member &m = *std::find_if(members().begin(), members().end(),
                                        [&](const Member &x) { return std::string(x.name) == row.name; });
        EngineProbe e;
        e.answer = [&, n = 0](int, zub_syscall_parms *, zub_syscall_results *r) mutable {
            const int call = n++; // calls of the array, the hand-off not counted
            // Call 0 is the probe and call 1 the first chunk, so call 2 is the second chunk. On
            // path 1 two records have already been gathered when the -16 arrives.
            if (row.path == 0 || (row.path == 1 && call == 2))
                return EngineProbe::apply(Reply{-16, 0x33, 0, 0, 0, 0, 0, {}}, nullptr, r);
            Rec rec(m.size);
            if (call == 0)
                return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 1, 0x7FFFFFFF, {rec}}, nullptr, r);
            if (row.path == 2 && call >= 2) // empty from the second chunk: on to the limit
                return EngineProbe::apply(Reply{0, 0, 0, 0, m.size, 0, 0x7FFFFFFF, {}}, nullptr, r);
            return EngineProbe::apply(Reply{0, 0x44, 0, -1, -1, 1, 0x7FFFFFFF, {rec, rec}}, nullptr, r);
        };
        std::vector<unsigned char> ext(1 << 16);
        p_ = zub_syscall_parms{};
        p_.use_ext_data_buff_f = 1;
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        r_->order17_return_code = 0x99;
        dev_->ucode_level = 0x5000;
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            rc = m.call(dev_.get(), &p_, r_.get());
            text = cap.text();
        }
        EXPECT_EQ(has(text, std::string(row.name) + " failed getting max records"), row.path == 0) << text;
        const bool order17 = std::string(row.name) == "PSCraid5valid" && row.path != 2;
        EXPECT_EQ(has(text, "PSCraid5valid Order 17: 0x33"), order17) << text;
        // Sub-order 0 of the meta devices does not move on empty chunks: it gives up instead.
        const bool meta = std::string(row.name) == "PSCmetainfo";
        // The limit counts as a normal end with 0, a failed read gives the engine's own -16, and
        // PSCmetainfo gives up with -111 because its start never reaches a limit.
        EXPECT_EQ(rc, row.path == 2 ? (meta ? -111 : 0) : -16);
        EXPECT_EQ(p_.cache_override != 0, row.request_back);
        EXPECT_EQ(r_->order17_return_code != 0x99, row.reply_back);
        // Copying the reply back must not replace the caller's buffer pointer and size with those
        // of the working copy.
        EXPECT_EQ(r_->ext_data_buffer, ext.data()); // the caller's buffer is kept
        EXPECT_EQ(r_->ext_data_buffer_size, ext.size());
        if (row.path == 2 && row.reply_back) {
            EXPECT_EQ(r_->number_of_records, 2u); // the records gathered stay described
            EXPECT_EQ(r_->ext_data_length, 2u * m.size);
        }
    }
}

TEST_F(Gather, GatheredRecordsInTheDataAreaSurviveTheLimit)
{
    EngineProbe e;
    // The first chunk brings two records and names 0x2000 as the entry to go on from. The chunk
    // read there is empty and moves the start by 682 to 8874, past the limit of this microcode
    // level.
    e.answer = [&, n = 0](int, zub_syscall_parms *, zub_syscall_results *r) mutable {
            const int call = n++; // calls of the array, the hand-off not counted
        if (call == 0)
            return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 0, 0x7FFFFFFF, {Rec(48)}}, nullptr, r);
        if (call == 1)
            return EngineProbe::apply(Reply{-8, 0, 0, -1, -1, 0x2000, 0x7FFFFFFF,
                                            {Rec(48).u16(0, 7), Rec(48).u16(0, 8)}},
                                      nullptr, r);
        return EngineProbe::apply(Reply{0, 0, 0, 0, 48, 0, 0x7FFFFFFF, {}}, nullptr, r);
    };
    dev_->ucode_level = 0x5000;
    EXPECT_EQ(PSCr5dvsinvld(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(array_calls(e).size(), 3u); // start 0x2000 + 682 after the empty chunk passes the limit
    // The last reply was empty, but the data area must show the gathered records 7 and 8, with
    // count 2 and length 2 * 48 = 96.
    EXPECT_EQ(h16(r_->data), 7);
    EXPECT_EQ(h16(r_->data + 48), 8);
    EXPECT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(r_->data_length, 96);
}

TEST_F(Gather, EntryChecksAndAllocation)
{
    EngineProbe e;
    {
        Capture cap(ZUB_DBG_ALL);
        // PSCraid5valid has its own answer for a missing request, -105; a missing device gives -12
        // there as well.
        EXPECT_EQ(PSCraid5valid(dev_.get(), nullptr, r_.get(), 0), -105);
        EXPECT_EQ(PSCr5dvsinvld(nullptr, nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(cap.text(), ""); // both before any trace
    }
    EXPECT_EQ(PSCraid5valid(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(PSCraid5info(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_EQ(PSCmetainfo(dev_.get(), nullptr, r_.get()), -12);
    EXPECT_TRUE(e.calls.empty());
    // Failing the first and then the second allocation gives the same -9, and the array is not
    // read in either case. array_calls() leaves out a daemon hand-off that may have come earlier.
    for (long nth : {1L, 2L}) {
        SCOPED_TRACE(nth);
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            AllocFailsAt fail(nth);
            EXPECT_EQ(PSCmetainfo(dev_.get(), &p_, r_.get()), -9);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, "calloc failed")) << text;
        EXPECT_TRUE(array_calls(e).empty());
    }
}

TEST_F(Gather, InnerQueriesForceTheDataAreaAndTheirDefaults)
{
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(Reply{0, 0, 0, -1, -1, 0, 0, {pattern(16), pattern(16, 3)}}, p, r);
    };
    struct Row {
        const char *what;
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);
        // The RAID-5 queries replace the caller's sub-order 9 with their own. PSCmetainfo_2 sends
        // the one it was given, which also selects the layout: 2-byte fields for 0, 4-byte fields
        // for 1, nothing converted for 2.
        uint8_t sub_in;
        uint16_t code;
        uint8_t sub_out;
        Fields fields;
        bool first_only;
    } rows[] = {
        {"raid5valid", PSCraid5valid_2, 9, 0x0198, 0x02, {{0, 4}, {4, 4}}, false},
        {"raid5info", PSCraid5info_2, 9, 0x0198, 0x01, run(0, 6, 2), false},
        {"metainfo 0", PSCmetainfo_2, 0, 0x0162, 0x00, {{0, 2}, {2, 2}}, false},
        {"metainfo 1", PSCmetainfo_2, 1, 0x0162, 0x01, {{0, 4}, {4, 4}}, false},
        {"metainfo 2", PSCmetainfo_2, 2, 0x0162, 0x02, {}, false},
        {"metamap sf0", PSCmetamap, 0, 0x017A, 0x00, {{0, 4}, {4, 4}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // One probe serves all rows, so its list has to be emptied for the count of 1 below to
        // hold.
        e.calls.clear();
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_command = row.sub_in;
        p_.use_ext_data_buff_f = 1;
        std::memset(r_.get(), 0, sizeof *r_);
        EXPECT_EQ(row.fn(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kComplex);
        EXPECT_EQ(e.calls[0].second, nullptr);
        EXPECT_EQ(e.calls[0].p.syscall_id, row.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, row.sub_out);
        if (row.code == 0x0162) {
            EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFu);
        }
        // PSCmetamap is left out: only the other queries are required to turn the external-buffer
        // flag off.
        if (row.code != 0x017A) {
            EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
        }
        EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(pattern(16), row.fields));
        EXPECT_EQ(bytes(r_->data + 16, r_->data + 32), converted(pattern(16, 3), row.first_only ? Fields{} : row.fields));
    }
    p_ = zub_syscall_parms{};
    p_.sys_f6_sub_format = 1;
    EXPECT_EQ(PSCmetamap(dev_.get(), &p_, r_.get()), 0);
    // Sub-format 1 converts one field more than sub-format 0, the four bytes at 8.
    EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(pattern(16), {{0, 4}, {4, 4}, {8, 4}}));
    EXPECT_EQ(PSCraid5valid_2(dev_.get(), nullptr, r_.get()), -105);
}

} // namespace
