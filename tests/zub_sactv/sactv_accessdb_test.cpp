// Access-control database writers against the scripted engine: the fixed
// blocks, the named lists cut into header-and-entries calls, the text
// fields and the copy-feature name, and the caller's request afterwards.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

using Builder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// Fixture for the access-control builders. The tests fill the inherited request p_ and call a
// builder with the inherited device dev_ and reply r_. list_ belongs to the fixture because
// named() leaves its address in p_.extra_parms_p, so it must outlive the builder call that reads
// it.
class AccessDb : public CmdTest {
protected:
    // The caller's named list: name, flags, count and item pointer in host order.
    void named(const char *name, uint8_t flag, uint8_t flag2, uint16_t n, const void *items)
    {
        // Clearing first keeps a name from an earlier named() call out of the padding and zeroes
        // the gaps at 34 to 39 and 42 to 47.
        std::memset(list_, 0, sizeof list_);
        // A name of 32 or more characters fills the field and leaves no NUL, so a builder cannot
        // treat the field as a C string. ListShapesPerCallAndEntries depends on this.
        std::memcpy(list_, name, std::min<size_t>(std::strlen(name), 32));
        list_[32] = flag;
        list_[33] = flag2;
        std::memcpy(list_ + 40, &n, 2);
        // The pointer itself is stored, not the items, so the items must stay alive until the
        // builder returns. With an 8-byte pointer at offset 48 the list ends at 56, the length set
        // below.
        std::memcpy(list_ + 48, &items, sizeof items);
        p_.extra_parms_p = list_;
        p_.extra_parms_length = 56;
    }
    unsigned char list_[56];
};

// Builds the 40-byte header expected at the front of each list call. The count is the number of
// entries in that call, not in the whole list, and goes high byte first: 256 is stored as 01 00 at
// offsets 38 and 39.
bytes header(const std::string &name, uint8_t flag, uint8_t flag2, uint16_t n)
{
    bytes h(40, 0);
    // Stopping at 31 keeps byte 31 zero, so the sent name ends in a NUL even when the caller's
    // does not.
    std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 31));
    h[32] = flag;
    h[33] = flag2;
    h[38] = static_cast<uint8_t>(n >> 8);
    h[39] = static_cast<uint8_t>(n);
    return h;
}

TEST_F(AccessDb, FixedBlocksComeFromAPrivateCopyOfTheRequest)
{
    struct Case {
        Builder fn;
        uint8_t sub;
        // size is the length sent and copied is how much of it comes from the caller; the rest
        // must be zero. For 0xA4, 72 bytes are copied and bytes 72 to 111 are zero.
        size_t size, copied;
    } cases[] = {
        {ASCaccessdb_9223_81, 0x81, 80, 80},  {ASCaccessdb_9223_89, 0x89, 8, 3},
        {ASCaccessdb_9223_93, 0x93, 32, 32},  {ASCaccessdb_9223_A3, 0xA3, 32, 32},
        {ASCaccessdb_9223_A4, 0xA4, 112, 72}, {ASCaccessdb_9223_B3, 0xB3, 32, 32},
        {ASCaccessdb_9223_C3, 0xC3, 32, 32},
    };
    // 128 bytes cover the largest block, 112, so the comparison below never reads past the
    // pattern.
    const bytes caller = pattern(128);
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes blk = caller;
        std::memset(&p_, 0, sizeof p_);
        p_.syscall_id = 0x1234;
        p_.sys_f6_sub_command = 0x03; // the client's own operation code
        p_.extra_parms_p = blk.data();
        // 7 matches none of the sizes in the table, so a builder that passed the caller's length
        // on would fail the length check below.
        p_.extra_parms_length = 7;
        const zub_syscall_parms before = p_;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0x77), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.p.syscall_id, 0x9223);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.extra_parms_length, k.size);
        // where is the address of the request the engine received. It must differ from p_, because
        // the new code, sub-order and length would otherwise show in the caller's request, which
        // the memcmp below forbids.
        EXPECT_NE(c.where, &p_);
        bytes want(k.size, 0);
        std::copy(caller.begin(), caller.begin() + static_cast<long>(k.copied), want.begin());
        EXPECT_EQ(c.params, want);
        EXPECT_EQ(std::memcmp(&p_, &before, sizeof p_), 0);
        EXPECT_EQ(blk, caller);
    }
}

TEST_F(AccessDb, AccessFlagsTakeThreeBytes)
{
    // The fourth byte must not be sent, and the block ends after it, so a builder that copied the
    // full 8 bytes would read beyond the array.
    unsigned char blk[4] = {1, 2, 3, 4};
    p_.extra_parms_p = blk;
    EngineProbe e;
    EXPECT_EQ(ASCaccessdb_9223_89(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].params, (bytes{1, 2, 3, 0, 0, 0, 0, 0}));
}

// Unlike the fixed-block builders, these send the caller's own request: the engine sees the
// address of p_, and the code and sub-order written for the call are still there afterwards.
TEST_F(AccessDb, PlainBuildersLeaveCodeAndSubOrderInTheCallersRequest)
{
    struct Case {
        Builder fn;
        uint16_t code;
        uint8_t sub;
    } cases[] = {{ASCaccessdb_9223_82, 0x9223, 0x82}, {ASCaccessdb_9223_83, 0x9223, 0x83},
                 {ASCaccessdb_9223_85, 0x9223, 0x85}, {ASCaccessdb_9223_88, 0x9223, 0x88},
                 {ASCaccessdb_9223_8A, 0x9223, 0x8A}, {ASCinitdevbuf_9227_A1, 0x9227, 0xA1}};
    unsigned char blk[5] = {9, 8, 7, 6, 5};
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        std::memset(&p_, 0, sizeof p_);
        // Starts from a sub-order that is in none of the rows, so the check at the end proves that
        // the builder stored its own.
        p_.sys_f6_sub_command = 0x02;
        p_.extra_parms_p = blk;
        p_.extra_parms_length = 5;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].where, &p_);
        // The block goes out at the caller's length of 5, without padding.
        EXPECT_EQ(e.calls[0].params, bytes(blk, blk + 5));
        EXPECT_EQ(p_.syscall_id, k.code);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
    }
}

// An item is two 16-bit host values, 4 bytes, and its entry is two 32-bit values with the high
// byte first, 8 bytes. The 257 items need two calls, one with 256 entries and one with the last.
TEST_F(AccessDb, PoolItemsAreWidenedAndCutIntoCallsOf256)
{
    std::vector<uint16_t> items;
    for (uint16_t i = 0; i < 257; ++i) {
        // The first value numbers the items from 1, so the entries at the cut can be told apart:
        // item 256 must close the first call and item 257 must open the second.
        items.push_back(static_cast<uint16_t>(i + 1));
        items.push_back(0x00FF);
    }
    // The second flag, 0x77, is expected as 0 in both headers, since this sub-order does not send
    // it.
    named("pool0", 0x5A, 0x77, 257, items.data());
    const zub_syscall_parms before = p_;
    EngineProbe e;
    EXPECT_EQ(ASCaccessdb_9223_91(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    const bytes first = e.calls[0].params, second = e.calls[1].params;
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x91);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 40u + 256 * 8);
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 48u);
    EXPECT_EQ(bytes(first.begin(), first.begin() + 40), header("pool0", 0x5A, 0, 256));
    EXPECT_EQ(bytes(first.begin() + 40, first.begin() + 48), (bytes{0, 0, 0, 1, 0, 0, 0, 0xFF}));
    // 256 is 0x0100, so the last entry of the first call starts 00 00 01 00. The second call
    // carries on with 257, 00 00 01 01, under a header that repeats the name and first flag but
    // counts 1.
    EXPECT_EQ(bytes(first.end() - 8, first.end()), (bytes{0, 0, 1, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(bytes(second.begin(), second.begin() + 40), header("pool0", 0x5A, 0, 1));
    EXPECT_EQ(bytes(second.begin() + 40, second.end()), (bytes{0, 0, 1, 1, 0, 0, 0, 0xFF}));
    EXPECT_EQ(std::memcmp(&p_, &before, sizeof p_), 0);
}

TEST_F(AccessDb, ListShapesPerCallAndEntries)
{
    // One item of each shape, and the entry the array gets for it.
    struct Case {
        Builder fn;
        uint8_t sub;
        bytes item, entry;
    };
    // Pads with zeros to the width or cuts there without a NUL, so the same helper builds both
    // terminated and completely filled fields.
    auto txt = [](size_t width, const std::string &s) {
        bytes b(width, 0);
        std::memcpy(b.data(), s.data(), std::min(width, s.size()));
        return b;
    };
    auto cat = [](bytes a, const bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string long31(31, 'h'), long40(40, 'h');
    // In 0xA1 the 12-byte name keeps 11 characters and a NUL, while the 8-byte name is widened to
    // 32 bytes. In 0xB1 and 0xB2 a type beginning with DEVED becomes FERLIN, even when more
    // characters follow as in DEVEDX, but the shorter DEVE is left as it is.
    const Case cases[] = {
        {ASCaccessdb_9223_92, 0x92, {0x34, 0x12, 0x01, 0x00}, {0, 0, 0x12, 0x34, 0, 0, 0, 1}},
        {ASCaccessdb_9223_A1, 0xA1, cat(txt(12, "groupnamexyz"), txt(8, "ABCDEFGH")),
         cat(txt(12, "groupnamexy"), txt(32, "ABCDEFGH"))},
        {ASCaccessdb_9223_C2, 0xC2, {0xAB, 0xCD}, {0xAB, 0xCD}},
        {ASCaccessdb_9223_D1, 0xD1, cat(txt(32, long40), txt(32, "port")), cat(txt(32, long31), txt(32, "port"))},
        // The type name is sent with all 8 bytes, and "DEVED" stays.
        {ASCaccessdb_9223_E1, 0xE1, cat(txt(32, "host"), txt(8, "DEVEDXYZ")), cat(txt(32, "host"), txt(8, "DEVEDXYZ"))},
        {ASCaccessdb_9223_B1, 0xB1, cat(txt(8, "DEVED"), txt(32, "x")), cat(txt(8, "FERLIN"), txt(32, "x"))},
        {ASCaccessdb_9223_B2, 0xB2, cat(txt(8, "DEVEDX"), txt(32, "y")), cat(txt(8, "FERLIN"), txt(32, "y"))},
        {ASCaccessdb_9223_B1, 0xB1, cat(txt(8, "DEVE"), txt(32, "z")), cat(txt(8, "DEVE"), txt(32, "z"))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        // Passes a name of exactly 32 characters and two different nonzero flags, so a dropped or
        // swapped flag shows up in the header.
        named(std::string(32, 'n').c_str(), 1, 2, 1, k.item.data());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const bytes &sent = e.calls[0].params;
        // Of the shapes listed here, just the two access lists send the second flag; the others
        // must send 0 in its place.
        const bool access = k.sub == 0xB1 || k.sub == 0xB2;
        // A name filling the caller's 32 bytes goes out as 31 and a NUL.
        bytes want = cat(header(std::string(31, 'n'), 1, access ? 2 : 0, 1), k.entry);
        // The sent length is rounded up to a multiple of 8 with zeros. One 0xC2 entry makes 40 + 2
        // = 42, sent as 48; one 0xA1 entry makes 40 + 44 = 84, sent as 88.
        want.resize((want.size() + 7) & ~size_t{7}, 0);
        ASSERT_EQ(sent.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(int(sent[i]), int(want[i])) << "byte " << i;
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
    }
}

// 600 entries of 40 bytes make two equal calls of 40 + 12000 = 12040 bytes. Each header counts
// 300, which is 0x012C, so bytes 38 and 39 are 01 and 2C.
TEST_F(AccessDb, AccessListsGoInCallsOf300)
{
    std::vector<unsigned char> items(600 * 40, 'a');
    named("acl", 0, 0, 600, items.data());
    EngineProbe e;
    EXPECT_EQ(ASCaccessdb_9223_B1(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    for (const SentCall &c : e.calls) {
        EXPECT_EQ(c.p.extra_parms_length, 40u + 300 * 40);
        EXPECT_EQ(c.params[38], 300 >> 8);
        EXPECT_EQ(c.params[39], 300 & 0xFF);
    }
}

// Null items are accepted when the count is 0, and the header is still sent, so an empty list
// reaches the engine as one 40-byte call.
TEST_F(AccessDb, EmptyListIsOneCallOfTheHeader)
{
    named("empty", 0, 0, 0, nullptr);
    EngineProbe e;
    EXPECT_EQ(ASCaccessdb_9223_C1(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].params, header("empty", 0, 0, 0));
}

TEST_F(AccessDb, FailureEndsTheListWithTheFirstTraceLineOnly)
{
    std::vector<unsigned char> items(600 * 2, 1);
    named("ports", 0, 0, 600, items.data());
    EngineProbe e;
    Reply bad;
    bad.rc = -16;
    bad.status = 0x33;
    e.script(kTm9200, 0x9223, 0xC1, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCaccessdb_9223_C1(dev_.get(), &p_, r_.get(), 0), -16);
        // The text is taken while the capture still exists, then checked after it has ended.
        text = cap.text();
    }
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_TRUE(has(text, "ASCaccessdb_9223_C1 call to syscall_9200_tm failed with rc = -16")) << text;
    EXPECT_FALSE(has(text, "order17 rc")) << text;
    EXPECT_TRUE(has(text, "Leave: ASCaccessdb_9223_C1, Return Value: -16")) << text;
}

TEST_F(AccessDb, MissingArgumentsAndAllocationFailure)
{
    EngineProbe e;
    // List builders: null device, null list, null items with a count.
    named("x", 0, 0, 3, nullptr);
    // The count decides here: null items with 3 entries promised are refused, while the empty list
    // above goes through with the same null pointer.
    EXPECT_EQ(ASCaccessdb_9223_91(dev_.get(), &p_, r_.get(), 0), -12);
    named("x", 0, 0, 0, nullptr);
    EXPECT_EQ(ASCaccessdb_9223_91(nullptr, &p_, r_.get(), 0), -12);
    p_.extra_parms_p = nullptr;
    EXPECT_EQ(ASCaccessdb_9223_D1(dev_.get(), &p_, r_.get(), 0), -12);
    EXPECT_EQ(ASCaccessdb_9223_81(dev_.get(), &p_, r_.get(), 0), -12);
    EXPECT_EQ(ASCaccessdb_9223_93(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_TRUE(e.calls.empty());
    // Fixed and plain builders leave a null device to the engine.
    unsigned char blk[80] = {};
    // The block is 80 bytes because sub-order 0x81 copies that many whatever length the request
    // names.
    p_.extra_parms_p = blk;
    EXPECT_EQ(ASCaccessdb_9223_81(nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(e.calls.size(), 1u);
    named("x", 0, 0, 1, blk);
    {
        AllocFailsAt fail(1);
        // The refused allocation gives -9, and the call count stays at the 1 left by the
        // null-device call, so nothing was sent.
        EXPECT_EQ(ASCaccessdb_9223_E1(dev_.get(), &p_, r_.get(), 0), -9);
    }
    EXPECT_EQ(e.calls.size(), 1u);
}

// ASCaccesswr sends the caller's request itself under code 0x8144 and chooses no sub-order. The
// reply is scripted for the caller's 0x91, so the -3 depends on that value being left alone.
TEST_F(AccessDb, ClassicWriteKeepsTheCallersSubOrder)
{
    unsigned char blk[3] = {1, 2, 3};
    p_.sys_f6_sub_command = 0x91;
    p_.extra_parms_p = blk;
    p_.extra_parms_length = 3;
    p_.verbose = 1;
    EngineProbe e;
    Reply bad;
    bad.rc = -3;
    e.script(kComplex, 0x8144, 0x91, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCaccesswr(dev_.get(), &p_, r_.get()), -3);
        text = cap.text();
    }
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].engine, kComplex);
    EXPECT_EQ(e.calls[0].where, &p_);
    EXPECT_EQ(e.calls[0].params, bytes(blk, blk + 3));
    EXPECT_EQ(e.calls[0].verbose, 1);
    EXPECT_TRUE(has(text, "ASCaccesswr call to zelmComplexSysCall failed with rc = -3")) << text;
    // This writer traces the second, order17 line after a failure, which the list builders must
    // not do.
    EXPECT_TRUE(has(text, "order17 rc = 0")) << text;
}

} // namespace
