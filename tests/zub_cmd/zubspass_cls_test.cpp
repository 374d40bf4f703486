// The classic device configuration and state queries: layouts chosen by
// microcode family, sub-order and sub-format, the slot rewrite, the
// host-configuration walk, the path defaults and traces, the VTOC
// director check, the physical-disk gathering and its bounds, and the
// FBA-id wrapper with its own blocks.
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

using VerboseFn = int (*)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
using ThreeFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);

// Sends the classic PSC queries to a scripted engine and checks three things: the return code, the
// request the engine received and the bytes left in the result area. A test queues a reply on an
// EngineProbe, calls the query, then compares r_->data with converted(), which swaps the listed
// {offset, width} fields and leaves the other bytes as sent. The probe has to exist and hold its
// reply before the query runs. Most tests share the device, request and result block of the base
// fixture; by_level() takes the current level's expectation first and the earlier level's second.
class ClassicQueries : public CmdTest {
protected:
    // Sends one query whose two records (size bytes each) the engine answers with rc.
    void two_records(uint16_t code, uint8_t sub, size_t size, int rc = 0)
    {
        a_ = pattern(size);
        // The second record gets its own seed, so a query that converts or copies the wrong record
        // cannot pass by accident.
        b_ = pattern(size, 77);
        // This also wipes the external buffer pointer and size, so a test that needs them must set
        // them after calling two_records. The request p_ is not touched here; loops over rows
        // clear it themselves.
        std::memset(r_.get(), 0, sizeof *r_);
        // The old probe has to go first: make_unique would build the new one while the old one is
        // still alive, and two probes would overlap.
        probe_.reset();
        probe_ = std::make_unique<EngineProbe>();
        probe_->script(kComplex, code, sub, {Reply{rc, 0, 0, -1, -1, 0, 0, {a_, b_}}});
    }
    bytes first(size_t size) const { return bytes(r_->data, r_->data + size); }
    // The records lie back to back. With a size of 62 the second one occupies bytes 62 to 123.
    bytes second(size_t size) const { return bytes(r_->data + size, r_->data + 2 * size); }
    void TearDown() override
    {
        // Destroyed here, while the base fixture is still set up; left to the member's destructor,
        // the probe would live on past TearDown.
        probe_.reset();
        CmdTest::TearDown();
    }
    bytes a_, b_;
    std::unique_ptr<EngineProbe> probe_;
};

// The choice is not one numeric threshold. 0x5266 and 0x5267 lie on either side of a boundary, yet
// 0x5966, though larger than both, takes the short layout again, so a plain comparison with 0x5267
// would fail that row.
TEST_F(ClassicQueries, ConfigurationByMicrocodeFamily)
{
    const Fields base = {{0, 2}, {8, 4}, {20, 2}, {24, 2}, {28, 2}};
    // A superset of the short layout whose last field ends at byte 62, which is why the records
    // below are 62 bytes long.
    const Fields rich = base + Fields{{34, 2}, {40, 2}, {46, 2}, {52, 2}, {58, 2}, {60, 2}};
    struct Row {
        int32_t level;
        const Fields &fields;
    } rows[] = {{0x5266, base}, {0x5267, rich}, {0x5874, rich}, {0x5966, base}, {0x58FF, rich}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.level);
        dev_->ucode_level = row.level;
        two_records(0x0105, 0, 62);
        p_.start_entry = 0x1A;
        p_.entry_count = 1;
        // A writable array because the query takes a plain void pointer. The check on
        // calls[0].second compares addresses: the engine must receive this very pointer.
        char name[] = "/dev/rdsk/c2t0d0s2";
        EXPECT_EQ(PSCdvscnfig(dev_.get(), name, &p_, r_.get(), 0), 0);
        EXPECT_EQ(first(62), converted(a_, row.fields));
        EXPECT_EQ(second(62), converted(b_, row.fields));
        EXPECT_EQ(probe_->calls[0].second, name);
        EXPECT_EQ(probe_->calls[0].p.start_entry, 0x1Au);
    }
}

// An empty field list is an expectation too: that record must come back exactly as sent. This is
// how the table tells queries that convert just the first record, or nothing at all, from those
// that convert both.
TEST_F(ClassicQueries, LayoutsBySubOrderAndSubFormat)
{
    struct Row {
        const char *what;
        // Exactly one of vfn and tfn is set in a row, depending on whether the query takes the
        // extra pointer and the verbose level; the call below picks the one that is not null.
        VerboseFn vfn;
        ThreeFn tfn;
        uint16_t code;
        uint8_t sub, sf, byte6;
        size_t size;
        // run(offset, count, width) lists adjacent fields. In the sub 5 row run(16, 9, 4) covers
        // bytes 16 to 51 and the next field starts at 56, so bytes 52 to 55 must stay as sent.
        Fields f1, f2; // first and second record
    } rows[] = {
        {"state sub 3", PSCdvsstate, nullptr, 0x0106, 3, 0, 0, 60, {{0, 2}, {4, 4}}, {{0, 2}, {4, 4}}},
        {"state sub 1", PSCdvsstate, nullptr, 0x0106, 1, 0, 0, 60, Fields{{0, 2}, {2, 2}, {4, 4}} + run(8, 4, 2),
         Fields{{0, 2}, {2, 2}, {4, 4}} + run(8, 4, 2)},
        {"state sub 5 as sub 0, 52..55 as sent", PSCdvsstate, nullptr, 0x0106, 5, 0, 0, 60,
         Fields{{0, 2}, {2, 2}} + run(16, 9, 4) + Fields{{56, 4}}, Fields{{0, 2}, {2, 2}} + run(16, 9, 4) + Fields{{56, 4}}},
        {"write pending sub 1", PSCdvswpcnt, nullptr, 0x0109, 1, 0, 0, 44, Fields{{0, 2}} + run(4, 10, 4),
         Fields{{0, 2}} + run(4, 10, 4)},
        {"write pending sub 0", PSCdvswpcnt, nullptr, 0x0109, 0, 0, 0, 44, Fields{{0, 2}} + run(8, 7, 4),
         Fields{{0, 2}} + run(8, 7, 4)},
        {"disk directors sub 0 sf 1", PSCdadcnfig, nullptr, 0x0111, 0, 1, 0, 16, {{0, 2}}, {{0, 2}}},
        {"disk directors sub 0 sf 2", PSCdadcnfig, nullptr, 0x0111, 0, 2, 0, 16, {}, {}},
        {"disk directors sub 2", PSCdadcnfig, nullptr, 0x0111, 2, 9, 0, 16, {{4, 2}, {6, 2}, {8, 4}, {12, 4}},
         {{4, 2}, {6, 2}, {8, 4}, {12, 4}}},
        {"disk directors sub 3", PSCdadcnfig, nullptr, 0x0111, 3, 0, 0, 16, {}, {}},
        {"physical disks sub 3", PSCgetphdvi, nullptr, 0x0117, 3, 0, 0, 144, run(12, 21, 4), run(12, 21, 4)},
        // The earlier level converts fewer fields of the physical disks, and
        // applies the first layout of who-am-I and of the tag status to every
        // sub-format (of the tag status, every sub-order but 3).
        {"physical disks sub 1", PSCgetphdvi, nullptr, 0x0117, 1, 0, 0, 144,
         by_level<Fields>({{2, 2}, {16, 4}, {20, 4}, {24, 2}, {26, 2}, {32, 4}}, {{24, 2}, {32, 4}}),
         by_level<Fields>({{2, 2}, {16, 4}, {20, 4}, {24, 2}, {26, 2}, {32, 4}}, {{24, 2}, {32, 4}})},
        {"physical disks sub 0", PSCgetphdvi, nullptr, 0x0117, 0, 0, 0, 144,
         by_level(Fields{{2, 2}, {16, 4}, {20, 4}} + run(80, 32, 2), run(80, 32, 2)),
         by_level(Fields{{2, 2}, {16, 4}, {20, 4}} + run(80, 32, 2), run(80, 32, 2))},
        {"whoami sf 0 first only", PSCdvwhoami, nullptr, 0x011B, 0, 0, 0, 222, {{0, 2}, {8, 2}}, {}},
        {"whoami sf 2 first only", PSCdvwhoami, nullptr, 0x011B, 0, 2, 0, 222,
         by_level(Fields{{0, 4}, {4, 4}, {8, 4}, {20, 4}, {24, 4}, {48, 4}, {52, 4}, {56, 4}, {172, 4}, {176, 4},
                         {180, 2}, {184, 2}, {186, 2}, {188, 4}, {192, 4}} +
                      run(200, 5, 4) + Fields{{220, 2}},
                  Fields{{0, 2}, {8, 2}}),
         {}},
        {"whoami sf 3", PSCdvwhoami, nullptr, 0x011B, 0, 3, 0, 222, by_level<Fields>({}, {{0, 2}, {8, 2}}), {}},
        {"cache byte6 1", PSCpcacinfo, nullptr, 0x0132, 0, 0, 1, 12, {{0, 2}}, {{0, 2}}},
        {"cache sub 2", PSCpcacinfo, nullptr, 0x0132, 2, 0, 0, 12, {{0, 4}, {4, 4}, {8, 4}}, {{0, 4}, {4, 4}, {8, 4}}},
        {"invalids", PSCdvsinvld, nullptr, 0x0107, 0, 0, 0, 48,
         Fields{{0, 2}} + run(8, 6, 4) + Fields{{32, 2}, {36, 4}, {40, 2}, {44, 4}},
         Fields{{0, 2}} + run(8, 6, 4) + Fields{{32, 2}, {36, 4}, {40, 2}, {44, 4}}},
        // Both levels: the sub-format 0 layout would swap the running flag and status bytes.
        {"tag status sub 0 sf 1 first only", nullptr, PSCd0status, 0x0161, 0, 1, 0, 26,
         {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {20, 4}, {24, 2}}, {}},
        {"tag status sub 3", nullptr, PSCd0status, 0x0161, 3, 0, 0, 24,
         {{0, 4}, {4, 4}, {8, 2}, {12, 4}, {16, 4}, {20, 4}}, {}},
        {"tag status sub 1", nullptr, PSCd0status, 0x0161, 1, 0, 0, 24,
         by_level<Fields>({}, {{0, 2}, {4, 4}, {8, 4}, {12, 2}, {18, 2}, {20, 4}}), {}},
        {"invalid tracks", nullptr, PSCgetinvldtrk, 0x0189, 0, 0, 0, 4, {{0, 2}}, {{0, 2}}},
        {"volume serial", nullptr, PSCrdvolser, 0x0193, 1, 0, 0, 4, {{0, 4}}, {{0, 4}}},
        {"system invalids first only", nullptr, PSCsysinvld, 0x0108, 0, 0, 0, 40, Fields{{0, 2}} + run(8, 8, 4), {}},
        {"write protection raw", PSCdvsawrpr, nullptr, 0x011C, 0, 0, 0, 8, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // two_records resets just the results, so without this a value left in the request by an
        // earlier row or query would carry over.
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = row.sub;
        p_.sys_f6_sub_format = row.sf;
        p_.sys_parm_byte6 = row.byte6;
        // The reply is queued under the row's own sub-order. For the state query that is 5,
        // although the layout expected back is the one of sub-order 0.
        two_records(row.code, row.sub, row.size);
        const int rc = row.vfn ? row.vfn(dev_.get(), nullptr, &p_, r_.get(), 0) : row.tfn(dev_.get(), &p_, r_.get());
        EXPECT_EQ(rc, 0);
        // The whole record is compared, so a field swapped without being listed fails just as a
        // listed field left unswapped does.
        EXPECT_EQ(first(row.size), converted(a_, row.f1));
        EXPECT_EQ(second(row.size), converted(b_, row.f2));
    }
}

// In sub-order 2 the four-byte slots from byte 8 on hold a big-endian 16-bit value in their first
// half. The query widens it to a 32-bit host word in place, which a field list cannot express, so
// the slots are checked one by one.
TEST_F(ClassicQueries, StateSlotsBecomeHostWords)
{
    p_.sys_f6_sub_command = 2;
    a_ = pattern(24);
    // The second half of the slot is non-zero on purpose. The expected result is 0x0102; a plain
    // 32-bit swap would give 0x0102AABB.
    std::memcpy(a_.data() + 8, "\x01\x02\xAA\xBB", 4);
    b_ = pattern(24, 77);
    EngineProbe e;
    e.script(kComplex, 0x0106, 2, {Reply{0, 0, 0, -1, -1, 0, 0, {a_, b_}}});
    EXPECT_EQ(PSCdvsstate(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(h32(r_->data + 8), 0x0102u);
    EXPECT_EQ(h32(r_->data + 12), static_cast<uint32_t>(get_be16(a_.data() + 12)));
    // The last slot of the second record, bytes 44 to 47 of the data area, shows that the rewrite
    // reaches the end of the last record.
    EXPECT_EQ(h32(r_->data + 24 + 20), static_cast<uint32_t>(get_be16(b_.data() + 20)));
    EXPECT_EQ(h16(r_->data), get_be16(a_.data()));
    EXPECT_EQ(h32(r_->data + 4), get_be32(a_.data() + 4));
}

// Whether a non-zero result still gets converted differs from query to query: -19 converts the
// physical disks but not the configuration, and -8 converts the invalid tracks but not the system
// invalids. Merging these conditions into one shared rule would break rows here.
TEST_F(ClassicQueries, ConversionConditions)
{
    struct Row {
        const char *what;
        ThreeFn fn;
        VerboseFn vfn;
        uint16_t code;
        int engine_rc;
        bool converts;
    } rows[] = {
        {"system invalids on -8 stay big-endian", PSCsysinvld, nullptr, 0x0108, -8, false},
        {"tag status on -8", PSCd0status, nullptr, 0x0161, -8, false},
        {"invalid tracks on -8", PSCgetinvldtrk, nullptr, 0x0189, -8, true},
        {"physical disks on -19", nullptr, PSCgetphdvi, 0x0117, -19, true},
        {"configuration on -19", nullptr, PSCdvscnfig, 0x0105, -19, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::memset(&p_, 0, sizeof p_);
        // One size serves all rows. 144 bytes is what the sub-order 0 layout of the physical disks
        // needs, since its 32 two-byte fields start at byte 80.
        two_records(row.code, 0, 144, row.engine_rc);
        const int rc = row.fn ? row.fn(dev_.get(), &p_, r_.get()) : row.vfn(dev_.get(), nullptr, &p_, r_.get(), 0);
        EXPECT_EQ(rc, row.engine_rc);
        // This tells merely whether anything changed; the exact layouts are the business of the
        // table test above.
        EXPECT_EQ(first(144) != a_, row.converts);
    }
}

TEST_F(ClassicQueries, TagStatusReadsTheDataAreaWithAnExternalBuffer)
{
    std::vector<uint8_t> ext(64, 0x33);
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 64;
    two_records(0x0161, 0, 24);
    // Set again because two_records has just cleared the result block. The buffer is filled with
    // 0x33 and must still be so at the end: the records are converted in the data area although
    // the request asks for an external buffer.
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 64;
    EXPECT_EQ(PSCd0status(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(first(24), converted(a_, {{0, 2}, {4, 4}, {8, 4}, {12, 2}, {18, 2}, {20, 4}}));
    EXPECT_EQ(ext, std::vector<uint8_t>(64, 0x33));
}

TEST_F(ClassicQueries, PhysicalDisksKeepTheCallersCode0158)
{
    EngineProbe e;
    p_.syscall_id = 0x0158;
    EXPECT_EQ(PSCgetphdvi(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    // The direct neighbour of 0x0158 is replaced by 0x0117, so the exception holds for that one
    // code and not for a range around it.
    p_.syscall_id = 0x0157;
    EXPECT_EQ(PSCgetphdvi(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x0158);
    EXPECT_EQ(e.calls[1].p.syscall_id, 0x0117);
}

// A 512-byte host-configuration record: entries of 16 bytes with u16 at 0
// and 2 and a flag byte at 12.
bytes hocfig_record(std::vector<std::pair<uint16_t, uint8_t>> entries)
{
    // The record has room for 32 entries; entry 2, for example, starts at byte 32.
    Rec r(512);
    for (size_t j = 0; j < entries.size(); ++j) {
        r.u16(16 * j, static_cast<uint16_t>(0x0A00 + j)).u16(16 * j + 2, entries[j].first).u8(16 * j + 12,
                                                                                            entries[j].second);
        // A marker inside the entry but outside the converted fields; the walk must leave it
        // alone.
        r.u8(16 * j + 4, 0x77);
    }
    return r;
}

TEST_F(ClassicQueries, HostConfigurationEntryWalk)
{
    EngineProbe e;
    // The zero at offset 2 of the third entry is the end mark. The fourth entry is a valid one
    // with bit 0 clear, so a walk that skipped the third instead of stopping would change it and
    // be noticed.
    const bytes rec = hocfig_record({{0x0102, 0x06}, {0x0304, 0x07}, {0x0000, 0x06}, {0x0506, 0x06}});
    e.script(kComplex, 0x0119, 0, {Reply{0, 0, 0, 1, 512, 0, 0, {rec}}});
    EXPECT_EQ(PSCdvhocfig(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    const uint8_t *d = r_->data;
    EXPECT_EQ(h16(d + 0), 0x0A00);
    EXPECT_EQ(h16(d + 2), 0x0102);
    EXPECT_EQ(d[12], 0x00);  /* bit 0 clear: the byte is cleared */
    EXPECT_EQ(d[16 + 12], 0x07); /* bit 0 set: kept */
    EXPECT_EQ(d[4], 0x77);
    /* the third entry ends the walk: it and the fourth stay as sent */
    EXPECT_EQ(bytes(d + 32, d + 64), bytes(rec.begin() + 32, rec.begin() + 64));
}

TEST_F(ClassicQueries, HostConfigurationOtherSubOrdersStepEightBytes)
{
    EngineProbe e;
    bytes recs;
    for (int i = 0; i < 4; ++i) {
        const bytes one = Rec(8).u16(2, static_cast<uint16_t>(0x0100 + i)).u16(4, static_cast<uint16_t>(0x0200 + i));
        recs.insert(recs.end(), one.begin(), one.end());
    }
    // The reply claims 16-byte records while the entries are 8 bytes apart, so the walk takes its
    // step from the sub-order and not from the reply. Entry 1 shows it: 0x0101 reads the same in
    // both byte orders, but the 0x0201 behind it does not.
    e.script(kComplex, 0x0119, 2, {Reply{0, 0, 0, 4, 16, 0, 0, {recs}}});
    p_.sys_f6_sub_command = 2;
    EXPECT_EQ(PSCdvhocfig(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h16(r_->data + 8 * i + 2), 0x0100 + i);
        EXPECT_EQ(h16(r_->data + 8 * i + 4), 0x0200 + i);
    }
#if !ZUB_EARLIER_LEVEL // the earlier level has no PSCdvhocfig_2
    /* the wrapper: same walk, verbose and second pointer from the request */
    EngineProbe e2;
    e2.script(kComplex, 0x0119, 2, {Reply{0, 0, 0, 4, 16, 0, 0, {recs}}});
    // PSCdvhocfig_2 has no verbose parameter, so the level must come from this request field and
    // arrive at the engine as 3.
    p_.verbose = 3;
    EXPECT_EQ(PSCdvhocfig_2(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e2.calls.size(), 1u);
    EXPECT_EQ(e2.calls[0].verbose, 3);
    EXPECT_EQ(e2.calls[0].second, nullptr);
    EXPECT_EQ(h16(r_->data + 2), 0x0100);
#endif
}

TEST_F(ClassicQueries, PathDefaultsAndTraces)
{
    struct Row {
        const char *what;
        uint8_t sub;
        // Within sub-order 0 a value of 4 here selects 16-byte entries; 0 means 24-byte records,
        // of which the first alone is converted.
        uint16_t specific;
        int engine_rc;
        std::vector<bytes> recs;
        // Its length also sets how many bytes of the data area are compared.
        bytes want;
        const char *trace;
        uint8_t striped = 1; // the caller's ckd_striped_meta_f
    } rows[] = {
        // The earlier level defaults no byte 16; for a caller without striped
        // meta it takes bytes 5 and 6 where byte 16 reads 0xFF.
        {"first record, byte 16 defaults", 0, 0, 0, {Rec(24).u16(0, 0x0102), Rec(24).u16(0, 0x0304)},
         [] {
             // The record is sent as 01 02, so the converted value reads 02 01 in memory. Byte 16
             // arrives as zero and becomes 0x40 at the current level.
             bytes w(48, 0);
             w[0] = 0x02, w[1] = 0x01, w[16] = by_level<uint8_t>(0x40, 0);
             w[24] = 0x03, w[25] = 0x04; /* the second stays as sent */
             return w;
         }(),
         nullptr},
        {"first record, byte 16 kept", 0, 0, 0, {Rec(24).u16(0, 0x0102).u8(16, 0x11), Rec(24)},
         [] {
             bytes w(48, 0);
             w[0] = 0x02, w[1] = 0x01, w[16] = 0x11;
             return w;
         }(),
         nullptr},
        {"byte 16 of 0xFF, no striped meta", 0, 0, 0, {Rec(24).u16(0, 0x0102).u8(5, 0x0A).u8(6, 0x0B).u8(16, 0xFF)
                                                           .u8(17, 0x77).u8(18, 0x88)},
         [] {
             bytes w(24, 0);
             w[0] = 0x02, w[1] = 0x01, w[5] = 0x0A, w[6] = 0x0B;
             // The earlier level copies byte 5 to 16 and byte 6 to 17 and clears byte 18; the
             // current level leaves all three as sent.
             w[16] = by_level<uint8_t>(0xFF, 0x0A), w[17] = by_level<uint8_t>(0x77, 0x0B), w[18] = by_level<uint8_t>(0x88, 0);
             return w;
         }(),
         nullptr, 0},
        {"byte 16 of 0xFF, striped meta", 0, 0, 0, {Rec(24).u16(0, 0x0102).u8(5, 0x0A).u8(6, 0x0B).u8(16, 0xFF)
                                                       .u8(17, 0x77).u8(18, 0x88)},
         [] {
             bytes w(24, 0);
             w[0] = 0x02, w[1] = 0x01, w[5] = 0x0A, w[6] = 0x0B, w[16] = 0xFF, w[17] = 0x77, w[18] = 0x88;
             return w;
         }(),
         nullptr, 1},
        {"16-byte entries, byte 5 defaults", 0, 4, 0, {Rec(16).u16(0, 0x0102), Rec(16).u16(0, 0x0304).u8(5, 9), Rec(16)},
         [] {
             // Here every entry is converted and the default sits at byte 5. It is applied at 5
             // and at 37 (32 + 5), while the 9 already present at 21 (16 + 5) is kept.
             bytes w(48, 0);
             w[0] = 0x02, w[1] = 0x01, w[5] = 0x40;
             w[16] = 0x04, w[17] = 0x03, w[21] = 9;
             w[37] = 0x40;
             return w;
         }(),
         nullptr},
        {"8-byte entries", 1, 0, 0, {Rec(8).u16(0, 0x0102), Rec(8).u16(0, 0x0304)},
         [] {
             // The 8-byte entries get their first field swapped and no default: byte 5 stays zero.
             bytes w(16, 0);
             w[0] = 0x02, w[1] = 0x01, w[8] = 0x04, w[9] = 0x03;
             return w;
         }(),
         nullptr},
        {"unknown sub-order", 7, 0, 0, {Rec(8).u16(0, 0x0102)}, Rec(8).u16(0, 0x0102),
         "PSCdvspaths call specified an unknown subcommand 7"},
        {"failure", 0, 0, -16, {Rec(24).u16(0, 0x0102)}, Rec(24).u16(0, 0x0102),
         "PSCdvspaths call to zelmComplexSysCall failed with rc = -16"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = row.sub;
        p_.syscall_specific = row.specific;
        p_.ckd_striped_meta_f = row.striped;
        EngineProbe e;
        // The stride of 99 is deliberately wrong: the expected bytes follow entries of 24, 16 or 8
        // bytes, whatever the reply says. The 0x8F is the value that must turn up in the failure
        // trace.
        e.script(kComplex, 0x0125, row.sub, {Reply{row.engine_rc, 0x8F, 0, -1, 99, 0, 0, row.recs}});
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            rc = PSCdvspaths(dev_.get(), nullptr, &p_, r_.get(), 0);
            text = cap.text();
        }
        EXPECT_EQ(rc, row.engine_rc);
        ASSERT_EQ(e.calls.size(), 1u);
        // The engine must see the flag cleared even when the caller set it, yet the caller's value
        // still decides what the earlier level does with byte 16.
        EXPECT_EQ(e.calls[0].p.ckd_striped_meta_f, 0);
        EXPECT_EQ(bytes(r_->data, r_->data + row.want.size()), row.want);
        if (row.trace != nullptr) {
            EXPECT_TRUE(has(text, row.trace)) << text;
        }
        if (row.engine_rc != 0) {
            EXPECT_TRUE(has(text, "order17 rc = 8f")) << text;
        }
    }
}

TEST_F(ClassicQueries, VtocTimeNeedsADirector)
{
    two_records(0x016A, 0, 8);
    // An arbitrary code that shows when the request is written: it survives the refusal and
    // becomes 0x016A once a director is given.
    p_.syscall_id = 0x0777;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(PSCvtoctime(dev_.get(), &p_, r_.get()), 129);
        text = cap.text();
    }
    EXPECT_TRUE(probe_->calls.empty());
    EXPECT_EQ(p_.syscall_id, 0x0777);
    EXPECT_TRUE(has(text, "PSCvtoctime(), no director specified. Needs a DA ")) << text;
    p_.specified_director = 2;
    // The reply queued at the top is still unused, since the refused call never reached the
    // engine.
    EXPECT_EQ(PSCvtoctime(dev_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(probe_->calls.size(), 1u);
    EXPECT_EQ(p_.syscall_id, 0x016A);
    EXPECT_EQ(first(8), converted(a_, {{0, 4}, {4, 4}}));
    EXPECT_EQ(second(8), b_);
}

TEST_F(ClassicQueries, AllEntriesWhenTheCountIsZero)
{
    EngineProbe e;
    EXPECT_EQ(PSCdvhocfig_ea(dev_.get(), &p_, r_.get()), 0);
    // Cleared again so that the second query starts from zero whatever the first one left in the
    // request.
    p_.entry_count = 0;
    EXPECT_EQ(PSCdvsfbaid_int(dev_.get(), &p_, r_.get(), 1), 0);
    p_.entry_count = 7;
    EXPECT_EQ(PSCdvhocfig_ea(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls[1].p.entry_count, 0xFFFFu);
    // The 1 passed as the last argument above must not reach the engine as its verbose level.
    EXPECT_EQ(e.calls[1].verbose, 0);
    EXPECT_EQ(e.calls[1].second, nullptr);
    EXPECT_EQ(e.calls[2].p.entry_count, 7u);
}

TEST_F(ClassicQueries, RaidInvalidsChunkUsesTheDataArea)
{
    std::vector<uint8_t> ext(96, 0);
    p_.use_ext_data_buff_f = 1;
    two_records(0x0107, 0x01, 48);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 96;
    EXPECT_EQ(PSCr5dvsinvld_2(dev_.get(), nullptr, &p_, r_.get(), 0), 0);
    // The flag is cleared in the caller's own request, not in a private copy, so the caller finds
    // it changed after the call.
    EXPECT_EQ(p_.use_ext_data_buff_f, 0);
    EXPECT_EQ(probe_->calls[0].p.sys_f6_sub_command, 0x01);
    // The eight words run from byte 16 to 47 and end with the record; bytes 2 to 15 stay as sent.
    EXPECT_EQ(first(48), converted(a_, Fields{{0, 2}} + run(16, 8, 4)));
}

} // namespace
