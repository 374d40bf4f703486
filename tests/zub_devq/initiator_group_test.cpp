// The initiator-group queries: the status that still delivers records, the
// record tags, name, list and record modes, the big-endian request copies,
// and the sweep of all sixteen over code, sub-order, hook and null blocks.
#include <string>
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

using Fn = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, unsigned char *, zub_syscall_results *)>;

#define IG4(s) {0x##s, [](T_ZUB_DEVICE *d, zub_syscall_parms *p, unsigned char *, zub_syscall_results *r) { \
                     return PSCinitiatorgroup_9261_##s(d, p, r, 0x77); }}
#define IG5(s) {0x##s, [](T_ZUB_DEVICE *d, zub_syscall_parms *p, unsigned char *n, zub_syscall_results *r) { \
                     return PSCinitiatorgroup_9261_##s(d, p, n, r, 0x77); }}

struct Row {
    int sub;
    Fn fn;
};
const std::vector<Row> &all()
{
    static const std::vector<Row> rows = {IG4(01), IG5(02), IG5(03), IG5(04), IG5(05), IG4(06), IG4(07), IG5(08),
                                          IG4(09), IG4(0A), IG5(0B), IG5(0C), IG4(0D), IG4(0E), IG4(0F), IG4(10)};
    return rows;
}
const Fn &fn(int sub) { return all()[static_cast<size_t>(sub - 1)].fn; }

class InitiatorGroup : public CmdTest {
protected:
    uint64_t get64(const unsigned char *b) { return h64(b); }
    static void put64(unsigned char *b, uint64_t v) { std::memcpy(b, &v, 8); }
};

TEST_F(InitiatorGroup, SweepCodeSubOrderContextHookAndNullBlocks)
{
    const char *none[] = {nullptr};
    for (const Row &row : all()) {
        SCOPED_TRACE(row.sub);
        const std::string name = "PSCinitiatorgroup_9261_" + std::string(row.sub < 16 ? "0" : "") +
                                 [&] { char b[4]; std::snprintf(b, sizeof b, "%X", row.sub); return std::string(b); }();
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = 7; // no mode applies
        EngineProbe e;
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(row.fn(dev_.get(), &p_, nullptr, r_.get()), 0);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9261);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, row.sub);
        EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
        EXPECT_TRUE(has(text, "Enter: " + name + "\n")) << text;
        e.calls.clear();
        {
            HookArmed hook(none);
            EXPECT_EQ(row.fn(dev_.get(), &p_, nullptr, r_.get()), -114);
        }
        EXPECT_EQ(row.fn(nullptr, &p_, nullptr, r_.get()), -12);
        EXPECT_EQ(row.fn(dev_.get(), nullptr, nullptr, r_.get()), -12);
        EXPECT_EQ(row.fn(dev_.get(), &p_, nullptr, nullptr), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

TEST_F(InitiatorGroup, ArrayStatusThatStillDeliversRecords)
{
    struct Case {
        int sub;
        uint8_t status;
        int records;
        int engine_rc;
        int want_rc;
        uint8_t want_status;
        bool converted;
    } cases[] = {
        {0x0A, 0x0A, 2, -16, 0, 0, true},      // records present: success
        {0x0A, 0x0A, 0, -16, -16, 0x0A, false}, // none: the error stands
        {0x0A, 0x2E, 2, -16, -16, 0x2E, false}, // 0x2E is _0C's alone
        {0x0C, 0x2E, 2, -16, 0, 0, false},      // _0C never converts
        {0x0C, 0x0A, 2, -16, 0, 0, false},
        {0x0A, 0x0A, 2, -5, -5, 0x0A, false},  // a transport failure is no array status
        {0x0A, 0x0B, 2, -16, -16, 0x0B, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.status) + "/" + std::to_string(c.records));
        EngineProbe e;
        const bytes a = pattern(20), b = pattern(20, 5);
        e.script(kTm9200, 0x9261, static_cast<uint8_t>(c.sub),
                 {Reply{c.engine_rc, c.status, 0, c.records, 20, 0, 0, {a, b}}});
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = 1;
        std::memset(r_.get(), 0, sizeof *r_);
        unsigned char name[64] = {};
        EXPECT_EQ(fn(c.sub)(dev_.get(), &p_, name, r_.get()), c.want_rc);
        EXPECT_EQ(r_->order17_return_code, c.want_status);
        const Fields f = c.converted ? run(0, 5, 4) : Fields{};
        EXPECT_EQ(bytes(r_->data, r_->data + 20), converted(a, f));
        EXPECT_EQ(bytes(r_->data + 20, r_->data + 40), converted(b, f));
    }
}

TEST_F(InitiatorGroup, RecordTagsChooseTheLayout)
{
    const Fields ig = {{72, 8}, {80, 2}};
    const Fields fib = {{4, 2}, {320, 2}, {322, 2}};
    const Fields isc = {{4, 2}, {328, 2}, {330, 2}, {392, 2}};
    const Fields cg = {{4, 2}};
    struct Case {
        const char *tag;
        Fields fields;
    } cases[] = {
        {"IGZ", ig}, {"IG\0", ig}, {"FIB", fib}, {"FIX", {}}, {"ISC", isc},
        {"ISX", {}}, {"CG9", cg},  {"XYZ", {}},  {"FI\0", {}},
    };
    std::vector<bytes> recs;
    for (const Case &c : cases) {
        bytes r = pattern(400, static_cast<uint8_t>(recs.size() * 3));
        std::memcpy(r.data(), c.tag, 3);
        r[3] = 'Q';
        recs.push_back(r);
    }
    EngineProbe e;
    e.script(kTm9200, 0x9261, 0x02, {Reply{0, 0, 0, -1, -1, 0, 0, recs}});
    p_.sys_f6_sub_format = 3;
    EXPECT_EQ(PSCinitiatorgroup_9261_02(dev_.get(), &p_, nullptr, r_.get(), 0), 0);
    for (size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(cases[i].tag);
        EXPECT_EQ(bytes(r_->data + i * 400, r_->data + (i + 1) * 400), converted(recs[i], cases[i].fields));
    }
}

TEST_F(InitiatorGroup, NameModeAndTheNameEntryOutsideIt)
{
    unsigned char name[64];
    std::memset(name, 'N', sizeof name);
    {
        EngineProbe e;
        p_.sys_f6_sub_format = 0;
        EXPECT_EQ(PSCinitiatorgroup_9261_04(dev_.get(), &p_, name, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params, bytes(name, name + 64));
        EXPECT_EQ(p_.extra_parms_length, 64u); // the caller's request keeps pointing at the name
        EXPECT_EQ(p_.extra_parms_p, name);
    }
    {
        // Sub-format 1: the name is not used; the request's own block is a name entry.
        EngineProbe e;
        unsigned char entry[72] = {};
        put64(entry + 64, 0x0102030405060708ull);
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = 1;
        p_.extra_parms_p = entry;
        p_.extra_parms_length = sizeof entry;
        EXPECT_EQ(PSCinitiatorgroup_9261_04(dev_.get(), &p_, name, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const bytes be = Rec(8).u64(0, 0x0102030405060708ull);
        EXPECT_EQ(bytes(e.calls[0].params.begin() + 64, e.calls[0].params.end()), be);
        EXPECT_EQ(bytes(entry + 64, entry + 72), be); // left big-endian
        EXPECT_EQ(p_.extra_parms_p, entry);
        // A block too short for its entry is refused before anything is sent.
        p_.extra_parms_length = 70;
        e.calls.clear();
        EXPECT_EQ(PSCinitiatorgroup_9261_04(dev_.get(), &p_, name, r_.get(), 0), -112);
        EXPECT_TRUE(e.calls.empty());
    }
    {
        EngineProbe e;
        p_ = zub_syscall_parms{};
        EXPECT_EQ(PSCinitiatorgroup_9261_0C(dev_.get(), &p_, nullptr, r_.get(), 0), -12); // required at 0
        EXPECT_EQ(PSCinitiatorgroup_9261_0B(dev_.get(), &p_, nullptr, r_.get(), 0), -12);
        EXPECT_TRUE(e.calls.empty());
    }
}

TEST_F(InitiatorGroup, ListModeAndRecordMode)
{
    unsigned char names[3 * 64];
    std::memset(names, 'A', sizeof names);
    EngineProbe e;
    p_.entry_count = 3;
    EXPECT_EQ(PSCinitiatorgroup_9261_03(dev_.get(), &p_, names, r_.get(), 0), 0);
    EXPECT_EQ(p_.extra_parms_length, 192u);
    EXPECT_EQ(p_.extra_parms_p, names);

    // Outside the list's sub-formats: the block is entry_count name entries.
    unsigned char entries[2 * 72] = {};
    put64(entries + 64, 1);
    put64(entries + 72 + 64, 2);
    p_ = zub_syscall_parms{};
    p_.sys_f6_sub_format = 3;
    p_.entry_count = 2;
    p_.extra_parms_p = entries;
    p_.extra_parms_length = sizeof entries;
    EXPECT_EQ(PSCinitiatorgroup_9261_05(dev_.get(), &p_, nullptr, r_.get(), 0), 0);
    EXPECT_EQ(bytes(entries + 64, entries + 72), Rec(8).u64(0, 1).data());
    EXPECT_EQ(bytes(entries + 136, entries + 144), Rec(8).u64(0, 2).data());
    p_.entry_count = 3; // more entries than the block holds
    e.calls.clear();
    EXPECT_EQ(PSCinitiatorgroup_9261_05(dev_.get(), &p_, nullptr, r_.get(), 0), -112);
    EXPECT_TRUE(e.calls.empty());

    // Record mode: 272 bytes sent, the u32 at 8 big-endian.
    unsigned char group[280] = {};
    const uint32_t v = 0x11223344;
    std::memcpy(group + 8, &v, 4);
    p_ = zub_syscall_parms{};
    e.calls.clear();
    EXPECT_EQ(PSCinitiatorgroup_9261_0B(dev_.get(), &p_, group, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 272u);
    EXPECT_EQ(bytes(e.calls[0].params.begin() + 8, e.calls[0].params.begin() + 12), Rec(4).u32(0, v).data());
}

TEST_F(InitiatorGroup, CopyModeSendsBigEndianCopiesAndLeavesTheCallersBlocks)
{
    struct Case {
        const char *what;
        int sub;
        int format;
        uint32_t length;
        int want_rc;
        size_t sent; // bytes of the block sent (0: the caller's block as it is)
        bool converted;
    } cases[] = {
        {"_06 sf1", 0x06, 1, 8, 0, 8, true},
        {"_06 sf0", 0x06, 0, 8, 0, 8, false},
        {"_0A sf2", 0x0A, 2, 8, 0, 8, true},
        {"_0F sf1", 0x0F, 1, 8, 0, 8, false},
        {"_06 sf1 past one u64", 0x06, 1, 16, -112, 0, false},
        {"_01 sf3 20 bytes", 0x01, 3, 20, 0, 20, true},
        {"_01 sf2", 0x01, 2, 20, 0, 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char block[24];
        for (int i = 0; i < 24; ++i)
            block[i] = static_cast<unsigned char>(0x10 + i);
        const bytes original(block, block + 24);
        EngineProbe e;
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = static_cast<uint8_t>(c.format);
        p_.extra_parms_p = block;
        p_.extra_parms_length = c.length;
        const zub_syscall_parms before = p_;
        EXPECT_EQ(fn(c.sub)(dev_.get(), &p_, nullptr, r_.get()), c.want_rc);
        EXPECT_EQ(bytes(block, block + 24), original);
        zub_syscall_parms after = p_;
        after.syscall_id = before.syscall_id;
        after.sys_f6_sub_command = before.sys_f6_sub_command;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
        if (c.want_rc != 0) {
            EXPECT_TRUE(e.calls.empty());
            continue;
        }
        ASSERT_EQ(e.calls.size(), 1u);
        bytes want(original.begin(), original.begin() + c.length);
        if (c.converted) {
            for (uint32_t k = 0; k + 8 <= c.length; k += 8)
                std::reverse(want.begin() + k, want.begin() + k + 8);
            for (uint32_t k = c.length / 8 * 8; k < c.length; ++k)
                want[k] = 0; // the tail past the last whole u64 is the copy's zero fill
            EXPECT_NE(e.calls[0].p.extra_parms_p, block);
        }
        EXPECT_EQ(e.calls[0].params, want);
    }
}

TEST_F(InitiatorGroup, CopyModeAllocationFailureSendsNothing)
{
    for (long nth : {1L, 2L}) {
        SCOPED_TRACE(nth);
        unsigned char block[8] = {1};
        EngineProbe e;
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = 1;
        p_.extra_parms_p = block;
        p_.extra_parms_length = 8;
        AllocFailsAt fail(nth);
        EXPECT_EQ(PSCinitiatorgroup_9261_10(dev_.get(), &p_, r_.get(), 0), -101);
        EXPECT_TRUE(e.calls.empty());
    }
    unsigned char *none = nullptr;
    p_ = zub_syscall_parms{};
    p_.sys_f6_sub_format = 3;
    p_.extra_parms_p = none;
    p_.extra_parms_length = 16;
    EngineProbe e;
    EXPECT_EQ(PSCinitiatorgroup_9261_01(dev_.get(), &p_, r_.get(), 0), -12);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(InitiatorGroup, LayoutsBySubFormat)
{
    struct Case {
        int sub;
        int format;
        size_t size;
        Fields fields;
    } cases[] = {
        {0x01, 1, 8, {{4, 2}}},
        {0x01, 0, 8, {}},
        {0x03, 0, 96 + 4 * 4096, Fields{{72, 8}, {80, 4}} + run(96, 4096, 4)},
        {0x03, 4, 96 + 4 * 8192, Fields{{72, 8}, {80, 4}, {84, 2}, {88, 4}} + run(96, 8192, 4)},
        {0x03, 5, 96 + 4 * 8192, {}},
        {0x04, 2, 120, {{8, 8}, {112, 4}, {116, 4}}},
        {0x05, 3, 176 + 4 * 4096, Fields{{72, 2}} + run(112, 32, 2) + run(176, 4096, 4)},
        {0x07, 0, 1376, run(280, 4, 2) + run(824, 4, 2) + run(1368, 4, 2)},
        {0x09, 2, 80, Fields{{20, 2}, {22, 2}} + run(24, 4, 4) + run(40, 4, 4) + Fields{{56, 4}, {64, 8}, {72, 8}}},
        {0x0E, 0, 64, {}},
        {0x10, 0, 264 + 4 * 4096, Fields{{4, 2}} + run(264, 4096, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + " sf " + std::to_string(c.format));
        const bytes rec = pattern(c.size);
        std::vector<unsigned char> ext(c.size);
        std::memcpy(ext.data(), rec.data(), c.size);
        EngineProbe e;
        e.script(kTm9200, 0x9261, static_cast<uint8_t>(c.sub), {Reply{-8, 0, 0, 1, static_cast<int64_t>(c.size), 0, 0, {}}});
        p_ = zub_syscall_parms{};
        p_.sys_f6_sub_format = static_cast<uint8_t>(c.format);
        p_.use_ext_data_buff_f = 1;
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        EXPECT_EQ(fn(c.sub)(dev_.get(), &p_, nullptr, r_.get()), -8);
        EXPECT_EQ(bytes(ext.begin(), ext.end()), converted(rec, c.fields));
    }
}

} // namespace
