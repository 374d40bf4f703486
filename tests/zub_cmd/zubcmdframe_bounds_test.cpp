// The frame's common behaviour on the device queries, and the pieces the
// later command families build on: 16-bit and signed counts, first-record
// and fixed-stride walks, the external-buffer rules, sub-headers, the
// temporary reply of classic builders, the status-byte retry, the bounded
// append of transfers and the check of a caller's entry count.
#include <functional>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_rc.h"

namespace {

using namespace cmdtest;
using zub::cmd::Args;
using zub::cmd::Desc;
using zub::cmd::Engine;
using zub::cmd::Field;
using zub::cmd::Layout;

// PSCmetainfo_9205_04 converts the u32 at 0 and at 4 of every record.
bytes meta_record(uint32_t a, uint32_t b) { return Rec(8).u32(0, a).u32(4, b); }

// One row of the table below. The loop clears the request and the reply, runs setup, makes the
// call and then hands request, reply, external buffer and captured trace to check, so a row states
// just what differs from a zeroed call.
struct EdgeCase {
    const char *what;
    // The vector comes by reference because rows store ext.data() in the reply. It must not be
    // resized after that, or the stored pointer dangles while the query runs.
    std::function<void(EngineProbe &, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &ext)> setup;
    bool null_device;
    bool null_request;
    int want_rc;
    size_t want_calls;
    // checks after the call (request, reply, external buffer, trace text)
    std::function<void(const zub_syscall_parms &, const zub_syscall_results &, const std::vector<uint8_t> &,
                       const std::string &)>
        check;
};

class FrameEdges : public CmdTest {};

TEST_F(FrameEdges, CommonEdgeTable)
{
    const std::vector<EdgeCase> cases = {
        {"records converted on success, code and sub-order left in the request",
         [](EngineProbe &e, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {
             // The fourth and fifth values are the record count and the record stride; rows that
             // need a count different from the payload's give it there, such as 0, 3 or
             // 0x80000000.
             e.script(kTm9200, 0x9205, 0x04, {Reply{0, 0, 0, -1, -1, 0, 0, {meta_record(1, 2), meta_record(3, 4)}}});
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &p, const zub_syscall_results &r, const std::vector<uint8_t> &, const std::string &) {
             EXPECT_EQ(p.syscall_id, 0x9205);
             EXPECT_EQ(p.sys_f6_sub_command, 0x04);
             // Two records of 8 bytes put converted words at 0, 4, 8 and 12, so this covers both
             // fields of a record and the step to the next one. In these checks h32 expects a
             // converted word and get_be32 a word still as the engine sent it.
             EXPECT_EQ(h32(r.data + 0), 1u);
             EXPECT_EQ(h32(r.data + 4), 2u);
             EXPECT_EQ(h32(r.data + 8), 3u);
             EXPECT_EQ(h32(r.data + 12), 4u);
         }},
        {"-8: the delivered records are converted and -8 returned",
         [](EngineProbe &e, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {
             e.script(kTm9200, 0x9205, 0x04, {Reply{-8, 0, 0, -1, -1, 0, 0, {meta_record(0x01020304, 5)}}});
         },
         false, false, -8, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &, const std::string &) {
#if ZUB_EARLIER_LEVEL
             EXPECT_EQ(get_be32(r.data), 0x01020304u); /* this level converts on a result of 0 only */
#else
             EXPECT_EQ(h32(r.data), 0x01020304u);
#endif
         }},
        {"0 records: nothing converted, the engine's result",
         [](EngineProbe &e, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {
             // A full record is delivered although the count says 0. The bytes must stay
             // big-endian, so it is the count and not the presence of data that drives the
             // conversion.
             e.script(kTm9200, 0x9205, 0x04, {Reply{0, 0, 0, 0, 8, 0, 0, {meta_record(0x01020304, 5)}}});
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &, const std::string &) {
             EXPECT_EQ(get_be32(r.data), 0x01020304u);
         }},
        {"a negative count (signed) converts nothing",
         [](EngineProbe &e, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {
             // As a signed 32-bit number 0x80000000 is -2147483648, so the walk ends before its
             // first record. Taken as unsigned it would be 2147483648 records of 8 bytes, far past
             // the reply's data.
             e.script(kTm9200, 0x9205, 0x04, {Reply{0, 0, 0, 0x80000000LL, 8, 0, 0, {meta_record(0x01020304, 5)}}});
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &, const std::string &) {
             EXPECT_EQ(get_be32(r.data), 0x01020304u);
         }},
        {"engine failure: returned, nothing converted, two failure lines",
         [](EngineProbe &e, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {
             // The record is delivered together with the failure, so the check can tell "not
             // converted" from "nothing arrived". The status byte 0x8F shows up in the trace as
             // hex without a prefix.
             e.script(kTm9200, 0x9205, 0x04, {Reply{-16, 0x8F, 0, -1, -1, 0, 0, {meta_record(0x01020304, 5)}}});
         },
         false, false, -16, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &, const std::string &t) {
             EXPECT_EQ(get_be32(r.data), 0x01020304u);
             EXPECT_TRUE(has(t, "PSCmetainfo_9205_04 call to syscall_9200_tm failed with rc = -16")) << t;
             EXPECT_TRUE(has(t, "order17 rc = 8f")) << t;
         }},
        {"ext flag 1: records converted in the external buffer, data untouched",
         [](EngineProbe &e, zub_syscall_parms &p, zub_syscall_results &r, std::vector<uint8_t> &ext) {
             // The buffer gets its size before its address is taken, as assign may move the
             // storage.
             ext.assign(64, 0);
             r.ext_data_buffer = ext.data();
             r.ext_data_buffer_size = 64;
             p.use_ext_data_buff_f = 1;
             Reply a{0, 0, 0, -1, -1, 0, 0, {meta_record(0x0A0B0C0D, 1)}};
             a.to_ext = true;
             e.script(kTm9200, 0x9205, 0x04, {a});
             // A second record is planted in the data area, which this row does not use for the
             // reply. If the walk picked the wrong area, its word would no longer read 0x01020304
             // in big-endian order.
             std::memcpy(r.data, meta_record(0x01020304, 1).data(), 8);
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &ext, const std::string &) {
             EXPECT_EQ(h32(ext.data()), 0x0A0B0C0Du);
             EXPECT_EQ(get_be32(r.data), 0x01020304u);
         }},
        {"ext flag 2: records converted in the data area",
         [](EngineProbe &e, zub_syscall_parms &p, zub_syscall_results &r, std::vector<uint8_t> &ext) {
             // The mirror of the row before: the external buffer is present and holds a record,
             // but flag 2 leaves it alone and the walk runs over the data area. A buffer pointer
             // by itself therefore does not select the buffer.
             ext = meta_record(0x0A0B0C0D, 1);
             r.ext_data_buffer = ext.data();
             r.ext_data_buffer_size = 8;
             p.use_ext_data_buff_f = 2;
             e.script(kTm9200, 0x9205, 0x04, {Reply{0, 0, 0, -1, -1, 0, 0, {meta_record(0x01020304, 1)}}});
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &r, const std::vector<uint8_t> &ext, const std::string &) {
             EXPECT_EQ(h32(r.data), 0x01020304u);
             EXPECT_EQ(get_be32(ext.data()), 0x0A0B0C0Du);
         }},
        {"records past the external buffer's size stay as sent",
         [](EngineProbe &e, zub_syscall_parms &p, zub_syscall_results &r, std::vector<uint8_t> &ext) {
             ext.assign(24, 0);
             r.ext_data_buffer = ext.data();
             // 12 / 8 = 1, so of the three records reported just the first is converted; the
             // second would need bytes 8 to 15 and the size ends at 12. The vector really has 24
             // bytes, which lets the check read the other two.
             r.ext_data_buffer_size = 12; /* one whole 8-byte record */
             p.use_ext_data_buff_f = 1;
             Reply a{0, 0, 0, 3, 8, 0, 0, {}};
             e.script(kTm9200, 0x9205, 0x04, {a});
             // The scripted reply has no payload, just count 3 and stride 8. The records are put
             // into the buffer here, before the call, and each has a different first word so that
             // the check can tell them apart.
             for (int i = 0; i < 3; ++i)
                 std::memcpy(ext.data() + 8 * i, meta_record(0x01000000u + i, 0).data(), 8);
         },
         false, false, 0, 1,
         [](const zub_syscall_parms &, const zub_syscall_results &, const std::vector<uint8_t> &ext, const std::string &) {
             EXPECT_EQ(h32(ext.data()), 0x01000000u);
             EXPECT_EQ(get_be32(ext.data() + 8), 0x01000001u);
             EXPECT_EQ(get_be32(ext.data() + 16), 0x01000002u);
         }},
        {"null device: -12, nothing sent",
         [](EngineProbe &, zub_syscall_parms &, zub_syscall_results &, std::vector<uint8_t> &) {}, true, false, -12, 0,
         [](const zub_syscall_parms &p, const zub_syscall_results &, const std::vector<uint8_t> &, const std::string &t) {
             // The request was zeroed, so an id of 0 shows that the device check comes before the
             // code is stored. The leave line is still written on this early return.
             EXPECT_EQ(p.syscall_id, 0);
             EXPECT_TRUE(has(t, "Leave: PSCmetainfo_9205_04, Return Value: -12")) << t;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The reply must be cleared for each row: the external buffer of the previous row is gone
        // by now, and its pointer and flag would otherwise still be set.
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        std::vector<uint8_t> ext;
        EngineProbe e;
        c.setup(e, p_, *r_, ext);
        std::string text;
        int rc;
        {
            // The text is copied inside the block because the capture ends with it, while the
            // checks that print the text run afterwards.
            Capture cap(ZUB_DBG_ALL);
            rc = PSCmetainfo_9205_04(c.null_device ? nullptr : dev_.get(), &p_, r_.get(), 7);
            text = cap.text();
        }
        EXPECT_EQ(rc, c.want_rc);
        EXPECT_EQ(e.calls.size(), c.want_calls);
        if (c.check)
            c.check(p_, *r_, ext, text);
    }
}

TEST_F(FrameEdges, DisabledQueryWritesOnlyEnterAndLeave)
{
    EngineProbe e;
    // The list holds nothing but its nullptr terminator, so it names no query and the one called
    // below counts as disabled.
    const char *none[] = {nullptr};
    p_.verbose = 0;
    // This copy is compared byte for byte after the call. It would differ if the frame stored the
    // code or the sub-order before it looked at whether the query is enabled.
    zub_syscall_parms before = p_;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        HookArmed hook(none);
        EXPECT_EQ(PSCmetainfo_9205_04(dev_.get(), &p_, r_.get(), 0), -114);
        text = cap.text();
    }
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
    EXPECT_TRUE(has(text, "Enter: PSCmetainfo_9205_04\n")) << text;
    EXPECT_TRUE(has(text, "Leave: PSCmetainfo_9205_04, Return Value: -114\n")) << text;
    EXPECT_FALSE(has(text, "failed")) << text;
}

TEST_F(FrameEdges, NullRequestLeavesTheVerboseBitClear)
{
    EngineProbe e;
    // The verbosity belongs to the session and outlives a call, so it is cleared first; otherwise
    // a bit left by earlier work could decide both checks below.
    get_zub_session(0)->verbosity = 0;
    EXPECT_EQ(PSCmetainfo_9205_04(dev_.get(), nullptr, r_.get(), 0), -12);
    EXPECT_EQ(get_zub_session(0)->verbosity & ZUB_DBG_SYS, 0u);
    p_.verbose = 1;
    // The same call with a real request sets the bit from its verbose field. The single recorded
    // call belongs to this one, which shows that the null request was refused before the engine.
    EXPECT_EQ(PSCmetainfo_9205_04(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_NE(get_zub_session(0)->verbosity & ZUB_DBG_SYS, 0u);
    EXPECT_TRUE(e.calls.size() == 1);
}

// A format-6 builder with a 13-byte parameter record: the copy goes out as
// 16 bytes with a zero tail; a length of 0 answers the family's -9.
constexpr Field kParamFields[] = {{0, 4}, {4, 2}};
// The layout covers a 4-byte field at 0 and a 2-byte field at 4, so just the first six bytes
// change order. The size 13 is no multiple of 8 and is rounded up for sending: (13 + 7) / 8 * 8 =
// 16.
constexpr Desc kBuilder{"ASCcheck_9299_81", 0x9299, 0x81, -1, Engine::Tm9200, zub::cmd::kZeroBlockFails, nullptr, 13,
                        Layout{kParamFields, 2}, 0, -9};

TEST_F(FrameEdges, BuilderParameterCopy)
{
    // A want_sent of 0 also means that no engine call is expected. The length 16 is already a
    // multiple of 8 and gets no further padding.
    struct Row {
        uint32_t length;
        int want_rc;
        size_t want_sent;
    } rows[] = {{13, 0, 16}, {16, 0, 16}, {0, -9, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        EngineProbe e;
        bytes block = Rec(16).fill(0xEE).u32(0, 0x11223344).u16(4, 0x5566);
        // The bytes 44 33 22 11 66 55 are 0x11223344 and 0x5566 on a little-endian host. The
        // remaining bytes of the block stay 0xEE.
        std::memcpy(block.data(), "\x44\x33\x22\x11\x66\x55", 6); /* host order in the caller's block */
        const bytes before = block;
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = row.length;
        p_.entry_count = 1;
        EXPECT_EQ(zub::cmd::build(kBuilder, Args{dev_.get(), &p_, r_.get(), 0}), row.want_rc);
        // The conversion works on a copy, so the caller's block stays in host order and the
        // request gets its own length back, 13 and not the padded 16. A caller can repeat the call
        // with the same request.
        EXPECT_EQ(block, before);
        EXPECT_EQ(p_.extra_parms_length, row.length);
        ASSERT_EQ(e.calls.size(), row.want_sent ? 1u : 0u);
        if (!row.want_sent)
            continue;
        const bytes &sent = e.calls[0].params;
        ASSERT_EQ(sent.size(), row.want_sent);
        EXPECT_EQ(get_be32(sent.data()), 0x11223344u);
        EXPECT_EQ(get_be16(sent.data() + 4), 0x5566);
        if (row.length == 13) {
            // Bytes 13 to 15 of the caller's block are 0xEE, so three zeros prove that the tail is
            // padding and was not read from behind the 13 bytes.
            EXPECT_EQ(bytes(sent.begin() + 13, sent.end()), bytes(3, 0));
        }
    }
}

TEST_F(FrameEdges, FormatSixBuilderWithoutDeviceReachesTheEngine)
{
    EngineProbe e;
    // The probe answers with the same -12 that the frame uses for a null device. Only the call
    // count below shows where the code came from: one call means it is the engine's answer.
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -12; };
    constexpr Desc kPlain{"ASCplain_9299_82", 0x9299, 0x82, -1, Engine::Tm9200, 0, nullptr, 0, {nullptr, 0}, 0, -9};
    EXPECT_EQ(zub::cmd::build(kPlain, Args{nullptr, &p_, r_.get(), 0}), -12);
    EXPECT_EQ(e.calls.size(), 1u);
}

// A classic builder without a caller's reply: a temporary block, and -9
// with its trace when that block cannot be had.
TEST_F(FrameEdges, ClassicBuilderTemporaryReply)
{
    // The kOwnReply flag is what allows the null reply in the calls below; the last value, -9, is
    // the code for a failed allocation.
    constexpr Desc kTmp{"ASCtmpreply", 0x8199, -1, -1, Engine::SysCall, zub::cmd::kOwnReply, nullptr, 0,
                        {nullptr, 0}, 0, -9};
    {
        EngineProbe e;
        const zub_syscall_results *seen = nullptr;
        // The probe keeps the pointer it was given and writes a status through it, so the block
        // must be real, writable memory. It is compared with null afterwards and not read again,
        // because it belongs to the builder.
        e.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
            seen = r;
            r->order17_return_code = 1;
            return 0;
        };
        EXPECT_EQ(zub::cmd::build(kTmp, Args{dev_.get(), &p_, nullptr, 0}), 0);
        EXPECT_NE(seen, nullptr);
    }
    {
        EngineProbe e;
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            // The first allocation under this object fails, and that is the temporary reply. It
            // ends together with the capture, so the checks below allocate normally.
            AllocFailsAt fail(1);
            EXPECT_EQ(zub::cmd::build(kTmp, Args{dev_.get(), &p_, nullptr, 0}), -9);
            text = cap.text();
        }
        EXPECT_TRUE(e.calls.empty());
        EXPECT_TRUE(has(text, "calloc of tmp syscall buffer failed with errno = ")) << text;
    }
}

TEST_F(FrameEdges, StatusByteRetryOneSecondApartOnTheVirtualClock)
{
    Desc d{"PSCretry", 0x0199, -1, -1, Engine::Complex, zub::cmd::kNeedDevice, nullptr, 0, {nullptr, 0}, 0, -101};
    // A reply with this status byte is tried again, up to retry_max further times. With 3 retries
    // the engine sees at most 4 calls.
    d.retry_status = 0x0B;
    d.retry_max = 3;
    struct Row {
        int busy_replies;
        size_t want_calls;
        // Two busy replies take 3 calls and end in 0. Nine busy replies outlast the limit: after
        // the fourth call the last result, -7, goes back to the caller.
        int want_rc;
    } rows[] = {{0, 1, 0}, {2, 3, 0}, {9, 4, -7}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.busy_replies);
        EngineProbe e;
        e.answer = [&](int call, zub_syscall_parms *, zub_syscall_results *r) {
            const bool busy = call < row.busy_replies;
            r->order17_return_code = busy ? 0x0B : 0;
            return busy ? -7 : 0;
        };
        // The virtual clock starts anew for each row, so the waits are measured without spending
        // real time.
        plat_vclock_install(0);
        const int64_t t0 = plat_clock_monotonic_ns();
        EXPECT_EQ(zub::cmd::query(d, Args{dev_.get(), &p_, r_.get(), 0}), row.want_rc);
        const int64_t slept = plat_clock_monotonic_ns() - t0;
        plat_vclock_remove();
        EXPECT_EQ(e.calls.size(), row.want_calls);
        // The waits lie between calls: 1 call sleeps 0 seconds, 3 calls sleep 2 and 4 calls sleep
        // 3. A wait after the last refused attempt would make this one second too long.
        EXPECT_EQ(slept, static_cast<int64_t>(row.want_calls - 1) * 1000000000LL);
    }
}

TEST_F(FrameEdges, SubHeadersConvertedWhateverTheResult)
{
    Desc d{"PSCsubhdr_9299_01", 0x9299, 0x01, -1, Engine::Tm9200, zub::cmd::kSubHeaders, nullptr, 0, {nullptr, 0},
           0, -101};
    for (int rc : {0, -16}) {
        EngineProbe e;
        Reply a;
        a.rc = rc;
        // The first and the last sub-header are filled, so a conversion that left out either end
        // would show. On a little-endian host 0x01020304 reads back as 0x04030201, and it does so
        // with -16 as well, where records would stay as sent.
        a.sub_headers[0] = 0x01020304;
        a.sub_headers[3] = 0xA0B0C0D0;
        e.script(kTm9200, 0x9299, 0x01, {a});
        EXPECT_EQ(zub::cmd::query(d, Args{dev_.get(), &p_, r_.get(), 0}), rc);
        EXPECT_EQ(r_->sub_header1, 0x04030201u);
        EXPECT_EQ(r_->sub_header_reserved2, 0xD0C0B0A0u);
    }
}

TEST_F(FrameEdges, AppendStopsAtTheLastWholeRecord)
{
    // With 45 bytes of room and 20 used, 25 remain, which is 2 whole records of 10; the result is
    // -8 and used becomes 40. 6503 records of 10 bytes claim 65030 bytes, more than the reply
    // holds, and -109 comes before any copying although the destination has room. A zero stride is
    // refused only when records are claimed.
    struct Row {
        const char *what;
        uint32_t records, stride;
        uint64_t room, used_before;
        int want_rc;
        uint32_t want_copied;
    } rows[] = {
        {"fits", 3, 10, 100, 0, 0, 3},
        {"destination full mid-transfer", 3, 10, 45, 20, -8, 2},
        {"destination already full", 2, 10, 40, 40, -8, 0},
        {"count passes what arrived", 6503, 10, 1u << 20, 0, -109, 0},
        {"zero stride with records", 2, 0, 100, 0, -109, 0},
        {"no records", 0, 0, 100, 0, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        auto src = new_results();
        for (size_t i = 0; i < sizeof src->data; ++i)
            src->data[i] = static_cast<uint8_t>(i);
        src->number_of_records = row.records;
        src->bytes_per_record = row.stride;
        // The 16 extra bytes keep dest[used] inside the vector even when the room is used up, as
        // in the row with 40 of 40 bytes.
        std::vector<uint8_t> dest(row.room + 16, 0xEE);
        uint64_t used = row.used_before;
        // The start value 99 shows that the count is written on the refusals too, where 0 is
        // expected.
        uint32_t copied = 99;
        EXPECT_EQ(zub::cmd::append_records(dest.data(), row.room, &used, src.get(), &copied), row.want_rc);
        EXPECT_EQ(copied, row.want_copied);
        EXPECT_EQ(used, row.used_before + static_cast<uint64_t>(row.want_copied) * row.stride);
        for (uint64_t i = 0; i < static_cast<uint64_t>(row.want_copied) * row.stride; ++i)
            ASSERT_EQ(dest[row.used_before + i], static_cast<uint8_t>(i));
        EXPECT_EQ(dest[used], 0xEE); /* nothing past the last whole record */
    }
}

TEST_F(FrameEdges, CallerEntryCountAgainstItsBlock)
{
    // A cap of 0 means no cap, and 1626 entries fail on the cap alone, since 13008 bytes would fit
    // in 65536. In the last row 0x20000001 * 8 is 0x100000008, which cut to 32 bits is 8 and would
    // match the length; the product has to be formed in 64 bits.
    struct Row {
        uint32_t count, size, length, cap;
        int want;
    } rows[] = {{64, 2, 128, 0, 0}, {65, 2, 128, 0, -112}, {3, 8, 24, 1625, 0}, {3, 8, 23, 1625, -112},
                {1626, 8, 65536, 1625, -112}, {0x20000001, 8, 8, 0, -112}};
    for (const auto &row : rows) {
        zub_syscall_parms p{};
        p.entry_count = row.count;
        p.extra_parms_length = row.length;
        EXPECT_EQ(zub::cmd::check_entries(&p, row.size, row.cap), row.want) << row.count << "x" << row.size;
    }
}

TEST_F(FrameEdges, DaemonHandOffGoesThroughTheTable)
{
    EngineProbe e;
    // The hand-off has two outcomes: the function's own return value and the result stored through
    // the pointer. The values 1 and -576 differ so that a mix-up of the two shows.
    e.daemon_answer = [](zub_syscall_parms *, zub_syscall_results *, int *result) {
        *result = -576;
        return 1;
    };
    int result = 0;
    EXPECT_EQ(zub::cmd::chunked_to_daemon(0x77, dev_.get(), &p_, r_.get(), 1, &result), 1);
    EXPECT_EQ(result, -576);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kDaemon);
    EXPECT_EQ(e.calls[0].ctx, 0x77u);
}

} // namespace
