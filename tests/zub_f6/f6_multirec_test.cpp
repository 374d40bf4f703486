// Multi-record queries against the simulated array: multi-transfer
// retrieval of 10,000 records, batches of device ranges, the older
// microcode's repeated calls, variable-length records; the small-I/O road
// through a user transport.
#include <functional>

#include "f6_test_util.h"

using namespace f6test;
using simcore::F6Request;

class F6MultiRecord : public ArrayFixture {
protected:
    void query(uint16_t id, uint8_t sub, bytes *ext)
    {
        command(id, sub);
        if (ext != nullptr) {
            p_.use_ext_data_buff_f = 1;
            r().ext_data_buffer = ext->data();
            r().ext_data_buffer_size = static_cast<uint32_t>(ext->size());
        }
    }
};

TEST_F(F6MultiRecord, TenThousandRecordsInSeveralTransfers)
{
    array_->add_table(0x9250, 1, numbered_table(10000, 64));
#if ZUB_EARLIER_LEVEL
    // The earlier reply block's data area (32804 bytes) cannot take this
    // array's transfers of 33024 bytes: the first reply, which asks for the
    // record count into the data area, is refused rather than copied.
    {
        bytes ext(10000 * 64 + 100, 0xEE);
        query(0x9250, 1, &ext);
        p_.entry_count = 0xFFFF;
        p_.syscall_flags = ZUB_SYSC_NEVER_LARGE;
        r().ext_data_length = 0;
        EXPECT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), ZUB_SYSCALL_CRC_ERROR);
        EXPECT_EQ(array_->write_count(), 1u);
        EXPECT_EQ(r().ext_data_length, 0u);
        EXPECT_EQ(ext[0], 0xEE);
    }
#else
    for (uint32_t count : {0xFFFFu, 10000u}) {
        SCOPED_TRACE(count);
        array_->clear_log();
        bytes ext(10000 * 64 + 100, 0xEE);
        query(0x9250, 1, &ext);
        p_.entry_count = count;
        p_.syscall_flags = ZUB_SYSC_NEVER_LARGE;
        r().ext_data_length = 0;
        ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
        EXPECT_EQ(r().ext_data_length, 640000u);
        EXPECT_EQ(r().number_of_records, 10000u);
        EXPECT_EQ(r().max_record_number, 10000u);
        for (uint32_t i = 0; i < 10000; ++i)
            ASSERT_TRUE(record_ok(&ext[64 * i], i, 64)) << i;
        EXPECT_EQ(ext[640000], 0xEE);
        // 515 records of 64 bytes fit a 33024-byte transfer.
        const auto rq = array_->requests();
        ASSERT_EQ(rq.size(), 20u);
        EXPECT_EQ(r().iterations, 20);
        for (size_t k = 0; k < rq.size(); ++k) {
            EXPECT_EQ(rq[k].start_entry, 515u * k);
            EXPECT_EQ(rq[k].entry_count, count == 0xFFFF ? 0xFFFFu : 10000u - 515u * k);
        }
        EXPECT_EQ(p_.entry_count, count);
    }
    // With the large transfer (the engine's choice for this microcode
    // level): 1016 per transfer, bounded by the data area.
    array_->clear_log();
    bytes ext(10000 * 64);
    query(0x9250, 1, &ext);
    p_.entry_count = 0xFFFF;
    p_.syscall_flags = 0;
    r().ext_data_length = 0;
    ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
    EXPECT_EQ(array_->write_count(), 10u);
    EXPECT_TRUE(record_ok(&ext[64 * 9999], 9999, 64));

    // Without an external buffer: one transfer, and -8 says there is more.
    array_->clear_log();
    query(0x9250, 1, nullptr);
    p_.use_ext_data_buff_f = 0;
    p_.syscall_flags = ZUB_SYSC_NEVER_LARGE;
    EXPECT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(array_->write_count(), 1u);
    EXPECT_EQ(r().number_of_records, 515u);
    EXPECT_EQ(r().data_length, 515 * 64);
    EXPECT_TRUE(record_ok(&r().data[64 * 514], 514, 64));

    // An external buffer that ends in the middle: exactly its size, -8.
    bytes small(1000 * 64);
    query(0x9250, 1, &small);
    r().ext_data_length = 0;
    EXPECT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(r().ext_data_length, 64000u);
    EXPECT_EQ(r().number_of_records, 1000u);
    EXPECT_TRUE(record_ok(&small[64 * 999], 999, 64));
#endif
}

TEST_F(F6MultiRecord, RangesInBatchesOf32)
{
    // Devices 0..9999; 70 ranges of 5 devices at 100, 200, ... 7000.
    array_->add_table(0x9206, 1, numbered_table(10000, 32));
    std::vector<zub_dev_multi_ranges> ranges(70);
    for (uint32_t i = 0; i < 70; ++i)
        ranges[i] = {100 * (i + 1), 5};
    bytes ext(70 * 5 * 32 + 64, 0xEE);
    query(0x9206, 1, &ext);
    p_.use_multi_ranges_f = 1;
    p_.range_count = 70;
    p_.range_parms_p = ranges.data();
    ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 350u);
    EXPECT_EQ(r().ext_data_length, 350u * 32);
    EXPECT_EQ(r().ext_data_buffer, ext.data());
    EXPECT_EQ(r().ext_data_buffer_size, ext.size());
    for (uint32_t i = 0; i < 70; ++i)
        for (uint32_t d = 0; d < 5; ++d)
            ASSERT_TRUE(record_ok(&ext[32 * (5 * i + d)], 100 * (i + 1) + d, 32)) << i << " " << d;
    EXPECT_EQ(ext[350 * 32], 0xEE);
    const auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 3u);
    const uint32_t slots_used[3] = {32, 32, 6};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rq[k].flags & 0x20u, 0x20u);
        EXPECT_EQ(rq[k].entry_count, 0u);
        ASSERT_EQ(rq[k].body.size(), 256u);
        uint32_t used = 0;
        for (int s = 0; s < 32; ++s)
            if (simcore::get_be32(&rq[k].body[8 * s + 4]) != 0)
                ++used;
        EXPECT_EQ(used, slots_used[k]);
        EXPECT_EQ(simcore::get_be32(&rq[k].body[0]), 100u * (32 * k + 1));
    }
    EXPECT_EQ(p_.extra_parms_length, 0u); // restored
    EXPECT_EQ(p_.extra_parms_p, nullptr);

    // Without an external buffer every batch replaces the previous one: the
    // count describes what is in data.
    query(0x9206, 1, nullptr);
    p_.use_ext_data_buff_f = 0;
    p_.syscall_flags = 0;
    ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 30u);
    EXPECT_TRUE(record_ok(&r().data[0], 6500, 32));

    // A caller's own range header (bit 0x20 without use_multi_ranges_f).
    array_->clear_log();
    std::vector<zub_dev_multi_ranges> own(32, zub_dev_multi_ranges{0, 0});
    own[0] = {42, 3};
    p_.use_multi_ranges_f = 0;
    p_.syscall_flags = ZUB_SYSC_RANGE_HEADER;
    p_.extra_parms_p = reinterpret_cast<unsigned char *>(own.data());
    p_.extra_parms_length = 256;
    ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 3u);
    EXPECT_TRUE(record_ok(&r().data[64], 44, 32));
    EXPECT_EQ(simcore::get_be32(&array_->requests()[0].body[0]), 42u);
}

TEST_F(F6MultiRecord, MissingBlocks)
{
    query(0x9250, 1, nullptr);
    EXPECT_EQ(syscall_9200_tm(nullptr, &p_, &r(), 0), ZUB_SYSCALL_MISSING_BLOCK);
    EXPECT_EQ(syscall_9200_tm(dev_.get(), nullptr, &r(), 0), ZUB_SYSCALL_MISSING_BLOCK);
    EXPECT_EQ(syscall_9200_tm(dev_.get(), &p_, nullptr, 0), ZUB_SYSCALL_MISSING_BLOCK);
    p_.use_ext_data_buff_f = 1;
    r().ext_data_buffer = nullptr;
    EXPECT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), ZUB_SYSCALL_MISSING_BLOCK);
    EXPECT_EQ(array_->write_count(), 0u);
    EXPECT_EQ(ZUB_zelmComplexSysCall(nullptr, &p_, &r(), 0), ZUB_NULL_PARMS);
    // The daemon's whole-query road says it is not running: the caller runs it.
    int res = 12345;
    EXPECT_EQ(sentChunkedPSC_toDaemon(0, dev_.get(), &p_, &r(), 0, &res), 0);
    EXPECT_EQ(res, 12345);
}

TEST_F(F6MultiRecord, OlderMicrocodeRetrieval)
{
    dev_->ucode_level = 0x5266; // code family 0x66
    simcore::RecordTable t = numbered_table(300, 200);
    t.older_format = true;
    array_->add_table(0x0116, 1, t);
#if ZUB_EARLIER_LEVEL
    // At the earlier level a code family of 0x66 or below travels by format
    // 4, which this format-6 array does not speak: its answer fails the
    // format-4 header check. The request it saw is the format-4 one.
    query(0x0116, 1, nullptr);
    p_.entry_count = 300;
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), ZUB_F4_HEADER_MISMATCH);
    const auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 1u);
    ASSERT_GE(rq[0].raw.size(), 12u);
    EXPECT_EQ(simcore::get_be32(rq[0].raw.data() + 8), 0x17CE0304u);
    EXPECT_EQ(r().number_of_records, 0u);
#else
    // Data area: the first call's part, -8.
    query(0x0116, 1, nullptr);
    p_.start_entry = 0;
    p_.entry_count = 300;
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(r().number_of_records, 164u); // (33024 - 48) / 200
    EXPECT_EQ(r().bytes_per_record, 200u);
    EXPECT_EQ(r().max_record_number, 300u);
    EXPECT_EQ(r().data_length, 164 * 200);
    EXPECT_TRUE(record_ok(&r().data[200 * 163], 163, 200));
    EXPECT_EQ(array_->write_count(), 1u);

    // External buffer: asked again from record 164.
    array_->clear_log();
    bytes ext(60000, 0xEE);
    query(0x0116, 1, &ext);
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), 0);
    EXPECT_EQ(r().ext_data_length, 60000u);
    EXPECT_EQ(r().number_of_records, 300u);
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(record_ok(&ext[200 * i], i, 200)) << i;
    auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(rq[1].start_entry, 164u);
    EXPECT_EQ(rq[1].entry_count, 136u);
    EXPECT_EQ(p_.start_entry, 0u);
    EXPECT_EQ(p_.entry_count, 300u);

    // A buffer smaller than the first payload gets exactly its size, -8.
    bytes small(10000, 0xEE);
    r().ext_data_buffer = small.data();
    r().ext_data_buffer_size = static_cast<uint32_t>(small.size());
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(r().ext_data_length, 10000u);
    EXPECT_TRUE(record_ok(&small[200 * 49], 49, 200));

    // The same device with the newer microcode: one direct call.
    dev_->ucode_level = 0x5874;
    array_->add_table(0x0116, 1, numbered_table(300, 200));
    array_->clear_log();
    query(0x0116, 1, nullptr);
    p_.use_ext_data_buff_f = 0;
    p_.syscall_flags = ZUB_SYSC_NEVER_LARGE;
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(array_->write_count(), 1u);
    EXPECT_EQ(r().number_of_records, 164u); // (33024 - 48) / 200 behind a record header
    EXPECT_EQ(r().data_length, 164 * 200);
    // format4 asks for the older retrieval on newer microcode too.
    array_->add_table(0x0116, 1, t);
    p_.format4 = 1;
    query(0x0116, 1, &ext);
    EXPECT_EQ(zelmComplexSysCall(dev_.get(), nullptr, &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 300u);
#endif
}

TEST_F(F6MultiRecord, VariableLengthRecordsGoToSlots)
{
    simcore::RecordTable t;
    t.variable = true;
    t.bytes_per_record = 20;
    for (uint32_t i = 0; i < 50; ++i) {
        simcore::RecordTable::Record rec;
        rec.key = i;
        rec.data.assign(5 + i % 16, static_cast<uint8_t>(i));
        t.records.push_back(rec);
    }
    array_->add_table(0x9202, 2, t);
    bytes ext(50 * 24 + 8, 0xEE);
    query(0x9202, 2, &ext);
    p_.entry_count = 0xFFFF;
    ASSERT_EQ(syscall_9200_tm(dev_.get(), &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 50u);
    EXPECT_EQ(r().ext_data_length, 50u * 24);
    for (uint32_t i = 0; i < 50; ++i) {
        const uint8_t *slot = &ext[24 * i];
        const uint32_t n = 5 + i % 16;
        for (uint32_t k = 0; k < 24; ++k)
            ASSERT_EQ(slot[k], k < n ? static_cast<uint8_t>(i) : 0) << i << " " << k;
    }
    EXPECT_EQ(ext[50 * 24], 0xEE);
}

// ---- the small-I/O road, through a user transport ---------------------------------------------

namespace {

std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)> g_user;

int user_dispatch(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int)
{
    return g_user ? g_user(d, p, r) : -1;
}

// Older-layout answer: BE16 count, size, first, max, 8 bytes, then records.
void older_answer(zub_syscall_results *r, uint32_t first, uint32_t n, uint32_t size, uint32_t max)
{
    std::memset(r->data, 0, 16);
    simcore::put_be16(r->data, static_cast<uint16_t>(n));
    simcore::put_be16(r->data + 2, static_cast<uint16_t>(size));
    simcore::put_be16(r->data + 4, static_cast<uint16_t>(first));
    simcore::put_be16(r->data + 6, static_cast<uint16_t>(max));
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *rec = r->data + 16 + size * i;
        for (uint32_t k = 0; k < size; ++k)
            rec[k] = static_cast<uint8_t>(first + i + k);
        simcore::put_be32(rec, first + i);
    }
    r->data_length = static_cast<uint16_t>(16 + n * size);
}

// Devices of connection type 5 go to g_user from here on.
void use_user_transport()
{
    init_library();
    static bool registered = false;
    if (!registered) {
        int rc = regUserDefdSyscallFn(user_dispatch);
        ASSERT_TRUE(rc == 0 || rc == ZUB_USERFN_ALREADY_SET);
        registered = true;
    }
}

// A device on the user transport at a microcode level.
DevicePtr user_device(int32_t level)
{
    auto dev = new_device("user-device");
    dev->connection_type = ZUB_CONN_USER;
    dev->ucode_level = level;
    return dev;
}

// A request of nothing but its syscall id, and a cleared reply.
zub_syscall_parms request(uint16_t id)
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = id;
    return p;
}

std::unique_ptr<zub_syscall_results> cleared_results()
{
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

} // namespace

TEST(F6SmallIo, RefetchedInSmallerBatches)
{
    use_user_transport();
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    g_user = [&](T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r) {
        asked.push_back({p->start_entry, p->entry_count});
        if (asked.size() == 1) {
            older_answer(r, 0, 0, 200, 300);
            return -23;
        }
        older_answer(r, p->start_entry, p->entry_count, 200, 300);
        return 0;
    };
    auto dev = user_device(0x5266);
    zub_syscall_parms p = request(0x0116);
    p.entry_count = 300;
    auto r = cleared_results();
#if ZUB_EARLIER_LEVEL
    // The earlier data area (32804 bytes) fills during the second batch:
    // two more whole records, the room's last 4 bytes, and -8.
    EXPECT_EQ(ZUB_zelmComplexSysCall(dev.get(), &p, r.get(), 0), ZUB_SYSCALL_MORE_DATA);
    const uint32_t whole = 164;
    EXPECT_EQ(r->data_length, 32804);
#else
    EXPECT_EQ(ZUB_zelmComplexSysCall(dev.get(), &p, r.get(), 0), 0);
    const uint32_t whole = 300;
    EXPECT_EQ(r->data_length, 60000);
#endif
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1], (std::pair<uint32_t, uint32_t>{0, 162})); // 0x7F00 / 200
    EXPECT_EQ(asked[2], (std::pair<uint32_t, uint32_t>{162, 138}));
    EXPECT_EQ(r->number_of_records, whole);
    for (uint32_t i = 0; i < whole; ++i)
        ASSERT_TRUE(record_ok(&r->data[200 * i], i, 200)) << i;
    EXPECT_EQ(p.entry_count, 300u);
    g_user = nullptr;
    dev->connection_type = ZUB_CONN_HOST;
}

// An array that keeps announcing records but delivers no bytes for them fills no space: the
// retrieval stops at the first such reply instead of asking once per record of the entry count
// (4 billion here), on the older road's batches and on the multi-transfer road alike.
TEST(F6SmallIo, RecordsWithoutBytesEndTheRetrieval)
{
    use_user_transport();
    struct Case {
        const char *what;
        int32_t level;
        bool multi_transfer;
    };
    const Case cases[] = {{"older batches", 0x5266, false}, {"0x92xx transfers", 0x5876, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t asked = 0;
        g_user = [&](T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *r) {
            ++asked;
            if (asked > 1000)
                return -5; // far past the point where the retrieval should have stopped
            if (c.multi_transfer) {
                r->number_of_records = 5;
                r->bytes_per_record = 64;
                r->data_length = 0;
                r->max_record_number = 0xFFFF;
                return ZUB_SYSCALL_MORE_DATA;
            }
            older_answer(r, 0, 1, 0, 0xFFFF); // one record of no bytes, more to come
            return asked == 1 ? -23 : 0;
        };
        auto dev = user_device(c.level);
        zub_syscall_parms p = request(c.multi_transfer ? 0x9250 : 0x0116);
        p.entry_count = c.multi_transfer ? 0xFFFF : 0xFFFFFFFFu;
        auto r = cleared_results();
        bytes ext(4096, 0xEE);
        p.use_ext_data_buff_f = 1;
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        const int rc = c.multi_transfer ? execute_9200_tm(dev.get(), &p, r.get(), 0)
                                        : ZUB_zelmComplexSysCall(dev.get(), &p, r.get(), 0);
        EXPECT_EQ(rc, ZUB_SYSCALL_MORE_DATA);
        EXPECT_EQ(asked, 2u); // the first reply and the one follow-up that brought nothing
        EXPECT_EQ(r->ext_data_length, 0u);
        EXPECT_EQ(ext[0], 0xEE);
        g_user = nullptr;
        dev->connection_type = ZUB_CONN_HOST;
    }
}

// A batch of ranges whose first transfer fails adds nothing to what the
// batches before it brought, whatever the caller's block held beforehand.
TEST(F6SmallIo, AFailedLaterBatchOfRangesAddsNothing)
{
    use_user_transport();
    size_t asked = 0;
    g_user = [&](T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *r) {
        if (++asked > 1)
            return -5; // the second batch's first transfer
        r->number_of_records = 4;
        r->bytes_per_record = 16;
        r->max_record_number = 4;
        r->data_length = 64;
        std::memset(r->data, 0x11, 64);
        return 0;
    };
    auto dev = user_device(0x5876);
    zub_syscall_parms p = request(0x9206);
    std::vector<zub_dev_multi_ranges> ranges(40, zub_dev_multi_ranges{1, 1});
    p.use_multi_ranges_f = 1;
    p.range_count = 40;
    p.range_parms_p = ranges.data();
    auto r = cleared_results();
    bytes ext(4096, 0xEE);
    p.use_ext_data_buff_f = 1;
    r->ext_data_buffer = ext.data();
    r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    r->ext_data_length = 777; // left over from an earlier call: no result of this one
    r->number_of_records = 99;
    r->iterations = 9;
    EXPECT_EQ(syscall_9200_tm(dev.get(), &p, r.get(), 0), -5);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(r->ext_data_length, 64u);
    EXPECT_EQ(r->number_of_records, 4u);
    EXPECT_EQ(r->iterations, 1u);
    EXPECT_EQ(ext[63], 0x11);
    EXPECT_EQ(ext[64], 0xEE);
    g_user = nullptr;
    dev->connection_type = ZUB_CONN_HOST;
}
