// The authorization check in rounds of 256 device items, its block and its
// answer, and the permission lists: the 60 s cache of the access-list form
// on the virtual clock, kept apart per access id, the narrow rebuild and
// entries reaching past the reply.
#include <string>
#include <vector>

#include "accss_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_accss.h"

namespace {

using namespace accsstest;

// Fixture for calls that send an access check: it fixes the access id and the ucode level, and
// value-initialises the request and answer, so a test that sets no device count sends none.
class AccessCheck : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        env_ = std::make_unique<Enable9223>(false);
        // This level gets the wide reply layout. One lower, 0x5871, gets the narrow one, which a
        // later test sets for itself.
        dev_->ucode_level = 0x5872;
        std::memcpy(check_.access_id, "ACCESSID0001", 12);
    }
    // Keeps the recorded calls with id 0x0182 in the order sent, so other system calls made along
    // the way don't disturb the counts.
    std::vector<SentCall> checks(const EngineProbe &probe) const
    {
        std::vector<SentCall> out;
        for (const auto &c : probe.calls)
            if (c.p.syscall_id == 0x0182)
                out.push_back(c);
        return out;
    }
    std::unique_ptr<Enable9223> env_;
    T_ZUB_ADB_AUTH_CHECK check_{};
    T_ZUB_ADB_AUTH_RESULT answer_{};
};

TEST_F(AccessCheck, DevicesGoInRoundsOf256)
{
    // 600 goes out as 256, 256 and 88. 256 just fills one round without an empty second, and 257
    // leaves a round of a single device.
    for (uint32_t n : {600u, 256u, 257u}) {
        SCOPED_TRACE(n);
        EngineProbe probe;
        // Each device takes two words. Numbering every word makes the start of a round
        // recognisable: the second round of 600 begins at word 512, which is 0x01000200.
        std::vector<uint32_t> devs(2 * n);
        for (uint32_t i = 0; i < 2 * n; ++i)
            devs[i] = 0x01000000u + i;
        char types[8] = {'B', 'A', 'S', 'E'};
        // Has to be set on every pass, because the call changes the caller's count.
        check_.device_count = static_cast<uint16_t>(n);
        check_.type_count = 1;
        check_.devices = devs.data();
        check_.access_types = types;
        check_.kind = 1;
        EXPECT_EQ(ZUB_CheckAccessAuthorization(dev_.get(), &p_, &check_, &answer_), 0);
        std::vector<uint32_t> rounds;
        for (uint32_t left = n; left > 0; left -= std::min(left, 256u))
            rounds.push_back(std::min(left, 256u));
        const auto sent = checks(probe);
        ASSERT_EQ(sent.size(), rounds.size());
        uint32_t at = 0;
        for (size_t r = 0; r < rounds.size(); ++r) {
            const bytes &b = sent[r].params;
            // A 16-byte header, then 8 bytes per device and 8 for the one access type: 2072 bytes
            // for a full round and 728 for one of 88. The type item is repeated at the end of
            // every round.
            ASSERT_EQ(b.size(), 16 + 8 * (rounds[r] + 1));
            EXPECT_EQ(sent[r].p.sys_f6_sub_command, 1);
            EXPECT_EQ(bytes(b.begin(), b.begin() + 12), bytes(check_.access_id, check_.access_id + 12));
            EXPECT_EQ((b[12] << 8) | b[13], static_cast<int>(rounds[r]));
            EXPECT_EQ((b[14] << 8) | b[15], 1);
            // first device item of the round, big-endian
            const uint32_t v = 0x01000000u + 2 * at;
            EXPECT_EQ(bytes(b.begin() + 16, b.begin() + 20),
                      (bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}));
            EXPECT_EQ(bytes(b.end() - 8, b.end()), (bytes{'B', 'A', 'S', 'E', 0, 0, 0, 0}));
            at += rounds[r];
        }
        // The request is reused from round to round, so the caller finds the last round's count in
        // it, 88 after asking for 600.
        EXPECT_EQ(check_.device_count, rounds.back());
        // The parameter block must not stay attached to the caller's structure once the call
        // returns.
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_length, 0u);
    }
}

TEST_F(AccessCheck, BaseAloneIsOneSmallBlockAndTheAnswerIsRead)
{
    EngineProbe probe;
    // The verdict is read from byte 0 and the authorization value from bytes 4 to 7, high byte
    // first. Four different bytes would expose a wrong order.
    probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->data[0] = 1;
        r->data[4] = 0x00, r->data[5] = 0x01, r->data[6] = 0x02, r->data[7] = 0x03;
        return 0;
    };
    char types[8] = {'B', 'A', 'S', 'E'};
    check_.type_count = 1;
    check_.access_types = types;
    check_.kind = 1;
    EXPECT_EQ(ZUB_CheckAccessAuthorization(dev_.get(), &p_, &check_, &answer_), 0);
    const auto sent = checks(probe);
    ASSERT_EQ(sent.size(), 1u);
    bytes want(check_.access_id, check_.access_id + 12);
    // With no devices the type item follows the header directly: device count 0, type count 1,
    // then the name padded with zeros to 8 bytes, 24 bytes in all.
    for (uint8_t b : bytes{0, 0, 0, 1, 'B', 'A', 'S', 'E', 0, 0, 0, 0})
        want.push_back(b);
    EXPECT_EQ(sent[0].params, want);
    EXPECT_EQ(answer_.verdict, 1);
    EXPECT_EQ(answer_.auth_value, 0x00010203u);
}

// The three blocks share one request, so each sets again the fields it depends on.
TEST_F(AccessCheck, CopyFeatureNameReferencesAndAStoppingRound)
{
    {
        EngineProbe probe;
        // The list must be writable, since the name is replaced in place before it is sent. Each
        // name fills an 8-byte slot, so the second starts at byte 8.
        char types[16] = {'D', 'E', 'V', 'E', 'D', 'X', 0, 0, 'B', 'A', 'S', 'E'};
        check_.type_count = 2;
        check_.access_types = types;
        check_.kind = 1;
        EXPECT_EQ(ZUB_CheckAccessAuthorization(dev_.get(), &p_, &check_, &answer_), 0);
        EXPECT_EQ(std::string(types, 8), std::string("FERLIN\0\0", 8)); // the caller's list is rewritten
        const auto sent = checks(probe);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(bytes(sent[0].params.begin() + 16, sent[0].params.begin() + 24),
                  (bytes{'F', 'E', 'R', 'L', 'I', 'N', 0, 0}));
    }
    {
        EngineProbe probe;
        // Only the second half of a reference is sent as it stands: the four 9s go out as zeros,
        // the 16-bit value at offset 4 is turned from host order to high byte first, and the last
        // two bytes are copied.
        unsigned char refs[8] = {9, 9, 9, 9, 0, 0, 0x5A, 0x6B};
        const uint16_t v = 0x1234;
        std::memcpy(refs + 4, &v, 2);
        check_.type_count = 1;
        check_.device_refs = refs;
        check_.access_types = nullptr;
        check_.kind = 2;
        EXPECT_EQ(ZUB_CheckAccessAuthorization(dev_.get(), &p_, &check_, &answer_), 0);
        const auto sent = checks(probe);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].p.sys_f6_sub_command, 2);
        EXPECT_EQ(bytes(sent[0].params.begin() + 16, sent[0].params.end()), (bytes{0, 0, 0, 0, 0x12, 0x34, 0x5A, 0x6B}));
    }
    {
        EngineProbe probe;
        // Fails the first of what would be three rounds. The nonzero data byte would show up as
        // the verdict if the answer were read despite the error.
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->order17_return_code = 0x17;
            r->data[0] = 0x77;
            return 0;
        };
        std::vector<uint32_t> devs(2 * 600, 1);
        char types[8] = {'B', 'A', 'S', 'E'};
        check_.device_count = 600;
        check_.devices = devs.data();
        check_.type_count = 1;
        check_.access_types = types;
        check_.kind = 1;
        answer_ = T_ZUB_ADB_AUTH_RESULT{};
        EXPECT_EQ(ZUB_CheckAccessAuthorization(dev_.get(), &p_, &check_, &answer_), -1017);
        EXPECT_EQ(checks(probe).size(), 1u);
        EXPECT_EQ(answer_.verdict, 0); // not written on failure
    }
}

// Adds the virtual clock and a ready access-list request. The tests share one access id and tag,
// so none may be served a list kept by another; each puts its own name in zelid.
class AccessPermissions : public AccessCheck {
protected:
    void SetUp() override
    {
        AccessCheck::SetUp();
        plat_vclock_install(0);
        std::snprintf(p_.zelid, sizeof p_.zelid, "%s", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::memcpy(req_.access_id, "HOSTID01", 8);
        std::memcpy(req_.tag, "TAG1", 4);
        req_.action = 3;
    }
    void TearDown() override
    {
        plat_vclock_remove();
        AccessCheck::TearDown();
    }
    T_ZUB_ADB_PERM_REQ req_{};
};

// An access list of one item, wide layout, as the array sends it.
bytes wide_list(const std::string &name, uint16_t announced, size_t items_held)
{
    // A 40-byte header with the name at 0 and the item count at 32, high byte first, then 73 bytes
    // per item. The announced count is independent of the items held, so a reply can promise more
    // than it carries.
    bytes e(40 + 73 * items_held, 0);
    std::copy(name.begin(), name.end(), e.begin());
    e[32] = static_cast<uint8_t>(announced >> 8);
    e[33] = static_cast<uint8_t>(announced);
    if (items_held > 0)
        std::memcpy(&e[40 + 32], "FERLIN", 6);
    return e;
}

void answer_entries(EngineProbe &probe, const bytes &entries)
{
    // Entries are captured by value because the answer outlives the caller's temporary. Other
    // system calls succeed with nothing filled in.
    probe.answer = [entries](int, zub_syscall_parms *p, zub_syscall_results *r) {
        if (p->syscall_id != 0x0182)
            return 0;
        Reply a;
        a.recs = {entries};
        return EngineProbe::apply(a, p, r);
    };
}

TEST_F(AccessPermissions, AccessListKeptSixtySecondsPerAccessId)
{
    EngineProbe probe;
    answer_entries(probe, wide_list("LISTA", 1, 1));
    // Counts all reads since the probe was made, so the expected numbers below are running totals.
    auto reads = [&] { return checks(probe).size(); };
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
    ASSERT_EQ(reads(), 1u);
    // Offset 72 is the name field of the first item, 40 plus 32. FERLIN from the array is handed
    // to the caller as DEVED.
    EXPECT_EQ(bytes(r_->data + 72, r_->data + 80), (bytes{'D', 'E', 'V', 'E', 'D', 0, 0, 0}));
    EXPECT_EQ(h16(r_->data + 32), 1);

    // Wiped so that the name found afterwards must come from this call and not from the previous
    // one.
    std::memset(r_->data, 0, 128);
    plat_vclock_advance(59LL * 1000000000LL);
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
    EXPECT_EQ(reads(), 1u); // served from the cache
    EXPECT_EQ(bytes(r_->data, r_->data + 5), (bytes{'L', 'I', 'S', 'T', 'A'}));

    // another access id within the 60 s reads its own list
    T_ZUB_ADB_PERM_REQ other = req_;
    std::memcpy(other.access_id, "HOSTID02", 8);
    // From here a fresh read returns LISTB, so LISTA seen later can only be the kept copy.
    answer_entries(probe, wide_list("LISTB", 1, 1));
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &other, r_.get()), 0);
    EXPECT_EQ(reads(), 2u);
    EXPECT_EQ(bytes(r_->data, r_->data + 5), (bytes{'L', 'I', 'S', 'T', 'B'}));
    // The tag counts too: the same access id under another tag is read anew.
    T_ZUB_ADB_PERM_REQ other_tag = req_;
    std::memcpy(other_tag.tag, "TAG2", 4);
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &other_tag, r_.get()), 0);
    EXPECT_EQ(reads(), 3u);

    // the first id still has its own, until 61 s after its read
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
    EXPECT_EQ(reads(), 3u);
    EXPECT_EQ(bytes(r_->data, r_->data + 5), (bytes{'L', 'I', 'S', 'T', 'A'}));
    // Now 61 s after the first read. The hits in between did not renew the entry, or it would
    // still be served.
    plat_vclock_advance(2LL * 1000000000LL);
    EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
    EXPECT_EQ(reads(), 4u);
}

TEST_F(AccessPermissions, OnlyTheAccessListFormIsKept)
{
    EngineProbe probe;
    bytes pool(44, 0);
    pool[33] = 1;
    pool[40] = 0x00, pool[41] = 0x10, pool[42] = 0x00, pool[43] = 0x1F;
    answer_entries(probe, pool);
    req_.action = 4;
    // The clock stands still between the two calls, so a kept reply would have answered the
    // second.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
    EXPECT_EQ(checks(probe).size(), 2u);
    EXPECT_EQ(h16(r_->data + 40), 0x0010);
    EXPECT_EQ(h16(r_->data + 42), 0x001F);
}

TEST_F(AccessPermissions, NarrowGroupsWidenAndShortRepliesFail)
{
    {
        EngineProbe probe;
        dev_->ucode_level = 0x5871;
        // The narrow header is 16 bytes: an 8-byte name, then the count at offset 8, high byte
        // first. Three items of 20 bytes make 76 in all; rebuilt behind a 40-byte header they make
        // 100.
        bytes e = {'G', 'R', 'P', '1', 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0};
        for (char c : {'a', 'b', 'c'})
            for (int i = 0; i < 20; ++i)
                e.push_back(static_cast<uint8_t>(c));
        answer_entries(probe, e);
        req_.action = 5;
        EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), 0);
        ASSERT_EQ(r_->bytes_per_record, 100u);
        EXPECT_EQ(p_.sys_f6_sub_format, 0);
        bytes want(100, 0);
        std::memcpy(want.data(), "GRP1", 4);
        // The count moves to offset 32 and is now stored low byte first.
        want[32] = 3;
        for (int k = 0; k < 3; ++k)
            std::fill(want.begin() + 40 + 20 * k, want.begin() + 60 + 20 * k, static_cast<uint8_t>('a' + k));
        EXPECT_EQ(bytes(r_->data, r_->data + 100), want);
    }
    {
        EngineProbe probe;
        dev_->ucode_level = 0x5872;
        req_.action = 3;
        // Ten items need 730 bytes after the header, so the announced count has to be checked
        // against the reply length before any item is touched.
        bytes e = wide_list("SHORT", 10, 0);
        e.resize(500, 0); // ten items of 73 announced, 460 bytes of them there
        answer_entries(probe, e);
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), -109);
        EXPECT_TRUE(has(cap.text(), "Invalid syscall data found."));
        // a failure is never kept
        EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), -109);
        EXPECT_EQ(checks(probe).size(), 2u);
    }
}

TEST_F(AccessPermissions, BadActionSendsNothing)
{
    EngineProbe probe;
    // 3, 4 and 5 are the actions the other tests use. 0x103 has 3 in its low byte, so a check of
    // that byte alone would let it through.
    for (int action : {0, 1, 2, 6, 0x103}) {
        req_.action = action;
        EXPECT_EQ(ZUB_GetAccessIDPermissions(dev_.get(), &p_, &req_, r_.get()), -1101) << action;
    }
    EXPECT_TRUE(probe.calls.empty());
}

} // namespace
