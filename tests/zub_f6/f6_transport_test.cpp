// The gatekeeper exchange against the simulated array, in process, on the
// virtual clock: success and status bytes, polls and their budget, the busy,
// overrun, time-out and update limits, continuation, every failure code of
// the transport, WRITE retries, the sub-format correction and the error
// callback.
#include "f6_test_util.h"

#include <thread>

using namespace f6test;
using simcore::F6Reply;
using simcore::F6Request;
using simcore::InjectKind;
using simcore::Injection;

namespace {

Injection inj(InjectKind k, int count = 1, uint32_t value = 0, uint8_t detail = 0)
{
    Injection i;
    i.kind = k;
    i.count = count;
    i.value = value;
    i.detail = detail;
    return i;
}

// A handler that answers 16-byte records "R0", "R1", ... behind a record header.
F6Reply small_records(const F6Request &rq)
{
    F6Reply rp;
    rp.flags = ZUB_SYSR_RECORD_HEADER;
    rp.nrec = 3;
    rp.bpr = 16;
    rp.first = rq.start_entry;
    rp.max = 3;
    for (int i = 0; i < 3; ++i) {
        bytes rec(16, 0);
        rec[0] = 'R';
        rec[1] = static_cast<uint8_t>('0' + i);
        rp.payload.insert(rp.payload.end(), rec.begin(), rec.end());
    }
    return rp;
}

} // namespace

class F6Transport : public ArrayFixture {};

TEST_F(F6Transport, SuccessFillsTheReplyBlock)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    p_.start_entry = 7;
    p_.entry_count = 3;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(r().format, 6);
    EXPECT_EQ(r().flags, ZUB_SYSR_RECORD_HEADER);
    EXPECT_EQ(r().number_of_records, 3u);
    EXPECT_EQ(r().bytes_per_record, 16u);
    EXPECT_EQ(r().first_record_number, 7u);
    EXPECT_EQ(r().max_record_number, 3u);
    EXPECT_EQ(r().data_length, 48);
    EXPECT_EQ(r().data[16], 'R');
    EXPECT_EQ(r().data[17], '1');
    EXPECT_EQ(r().order17_return_code, 0);
    EXPECT_EQ(r().iterations, 1);
    EXPECT_EQ(p_.timeout, 100u); // 0 became the default
    auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_TRUE(rq[0].crc_ok);
    EXPECT_EQ(rq[0].flags, 0x210u);
    EXPECT_EQ(rq[0].read_alloc, 33024);
    EXPECT_EQ(rq[0].start_entry, 7u);
    EXPECT_EQ(CallbackProbe::calls, 0);

    // The large transfer asks for 65520 bytes and says so in the flags.
    p_.syscall_flags = ZUB_SYSC_LARGE_XFER;
    array_->clear_log();
    ASSERT_EQ(run(), 0);
    rq = array_->requests();
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].read_alloc, 65520);
    EXPECT_EQ(rq[0].flags, 0x290u);
}

TEST_F(F6Transport, DetailCodeAsStatus)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    array_->inject(inj(InjectKind::Detail, 1, 0, 0x05));
    EXPECT_EQ(run(), ZUB_SYSCALL_ARRAY_STATUS);
    EXPECT_EQ(r().order17_return_code, 0x05);
    EXPECT_EQ(r().syscall_return_code, 0x05);
    EXPECT_EQ(r().number_of_records, 3u); // the payload is still stored
    // A detail code from 0x80 up is information: success.
    array_->inject(inj(InjectKind::Detail, 1, 0, 0x85));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r().order17_return_code, 0);
    EXPECT_EQ(r().syscall_return_code, 0x85);
}

TEST_F(F6Transport, PollSleepIsChargedToTheBudget)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    array_->inject(inj(InjectKind::Poll, 1, 5000));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(elapsed(), 30); // 5000 tenths capped at 300
    EXPECT_EQ(p_.timeout, 70u);
    EXPECT_EQ(r().iterations, 2);
    auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(rq[0].chain, rq[1].chain);
    EXPECT_EQ(rq[1].flags, 0x218u); // poll data follow
    ASSERT_EQ(rq[1].body.size(), 8u);
    EXPECT_EQ(simcore::get_be32(rq[1].body.data()), 5000u);
    EXPECT_EQ(simcore::get_be32(rq[1].body.data() + 4), 0x504F4C4Cu);
}

TEST_F(F6Transport, SpentBudgetGivesOneLastPollFlagged0x40)
{
    command(0x0101, 0);
    p_.timeout = 50;
    array_->inject(inj(InjectKind::Poll, -1, 300));
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 3u); // 50 s -> 20 s left -> spent: one more poll
    EXPECT_EQ(rq[0].flags & 0x40u, 0u);
    EXPECT_EQ(rq[1].flags & 0x40u, 0u);
    EXPECT_EQ(rq[2].flags & 0x40u, 0x40u);
    EXPECT_EQ(elapsed(), 90);
    EXPECT_TRUE(p_.syscall_flags & ZUB_SYSC_BUDGET_SPENT);
}

TEST_F(F6Transport, PollLimits)
{
    command(0x0101, 0);
    // do_not_poll_f: one exchange.
    p_.do_not_poll_f = 1;
    array_->inject(inj(InjectKind::Poll, -1, 10));
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    EXPECT_EQ(array_->write_count(), 1u);
    // Without it: polls of no sleep end after 250 repeats.
    p_.do_not_poll_f = 0;
    array_->clear_injections();
    array_->clear_log();
    array_->inject(inj(InjectKind::Poll, -1, 0));
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    EXPECT_EQ(array_->write_count(), 251u);
    // ignore_requested_sleep_f with a short time-out sleeps 0.1 s.
    array_->clear_injections();
    array_->on(0x0101, 0, small_records);
    array_->inject(inj(InjectKind::Poll, 1, 50));
    p_.ignore_requested_sleep_f = 1;
    p_.timeout = 3;
    const int64_t t0 = plat_clock_monotonic_ns();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 100000000, 1);
    EXPECT_EQ(p_.timeout, 2u);
}

TEST_F(F6Transport, BusyLimit)
{
    command(0x0101, 0);
    p_.system_busy_sleep_seconds = 2;
    p_.system_busy_max_retries = 10;
    array_->inject(inj(InjectKind::Busy, -1));
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    EXPECT_EQ(array_->write_count(), 6u); // every 2 s until more than 10 s passed
    EXPECT_EQ(elapsed(), 12);
    EXPECT_EQ(r().order17_return_code, 0x95);
    // Defaults: 1-s sleeps, 180 s.
    array_->clear_log();
    p_.system_busy_sleep_seconds = 0;
    p_.system_busy_max_retries = 0;
    t_start_ = plat_time();
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    EXPECT_EQ(array_->write_count(), 181u);
    EXPECT_EQ(elapsed(), 181);
    // A busy array that recovers: success.
    array_->clear_injections();
    array_->on(0x0101, 0, small_records);
    array_->inject(inj(InjectKind::Busy, 3));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r().iterations, 4);
}

TEST_F(F6Transport, OverrunAndTimeoutLimits)
{
    // An array that keeps announcing more records, taking 10 s per answer.
    for (uint8_t status : {uint8_t{0x84}, uint8_t{0xA7}}) {
        SCOPED_TRACE(status);
        array_->on(0x0116, 1, [status](const F6Request &rq) {
            plat_vclock_advance(10LL * 1000000000LL);
            F6Reply rp = small_records(rq);
            rp.status = status;
            return rp;
        });
        command(0x0116, 1);
        bytes ext(1 << 20);
        p_.use_ext_data_buff_f = 1;
        r().ext_data_buffer = ext.data();
        r().ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        p_.start_entry = 0;
        p_.entry_count = 100000;
        array_->clear_log();
        t_start_ = plat_time();
        EXPECT_EQ(run(), ZUB_TIME_LIMIT);
        EXPECT_EQ(array_->write_count(), 10u); // E = 100 > 90 after the tenth
        EXPECT_EQ(p_.start_entry, 0u);          // restored
        EXPECT_EQ(p_.entry_count, 100000u);
        auto rq = array_->requests();
        EXPECT_EQ(rq[1].start_entry, 3u);
        EXPECT_EQ(rq[2].start_entry, 6u);
        EXPECT_EQ(rq[2].entry_count, 100000u - 6);
    }
}

TEST_F(F6Transport, UpdateInProgressGets42Exchanges)
{
    command(0x0101, 0);
    array_->inject(inj(InjectKind::Ndu, -1));
    EXPECT_EQ(run(), ZUB_TIME_LIMIT);
    EXPECT_EQ(array_->write_count(), 42u);
    EXPECT_EQ(elapsed(), 42 * 15);
}

TEST_F(F6Transport, ContinuationIntoTheExternalBuffer)
{
    array_->add_table(0x0116, 1, numbered_table(1000, 64));
    array_->add_table(0x0157, 1, numbered_table(1000, 64));
    simcore::RecordTable t = numbered_table(1000, 64);
    t.max_per_transfer = 100;
    array_->add_table(0x0116, 1, t);
    array_->add_table(0x0157, 1, t);
    bytes ext(64000);
    command(0x0116, 1);
    p_.use_ext_data_buff_f = 1;
    p_.start_entry = 0;
    p_.entry_count = 1000;
    r().ext_data_buffer = ext.data();
    r().ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(r().ext_data_length, 64000u);
    EXPECT_EQ(r().number_of_records, 1000u);
    EXPECT_EQ(r().iterations, 10);
    EXPECT_EQ(p_.start_entry, 0u);
    EXPECT_EQ(p_.entry_count, 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(record_ok(&ext[64 * i], i, 64)) << i;

    // A buffer too small for the next transfer: -8 with what fitted.
    r().ext_data_length = 0;
    r().number_of_records = 0;
    r().ext_data_buffer_size = 6400 + 100;
    EXPECT_EQ(run(), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(r().ext_data_length, 6400u);

    // Commands that do not continue: -8 after the first transfer.
    command(0x0157, 1);
    r().ext_data_length = 0;
    r().number_of_records = 0;
    r().ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    array_->clear_log();
    EXPECT_EQ(run(), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(array_->write_count(), 1u);
    EXPECT_EQ(r().number_of_records, 100u);

    // The data area does not continue either: -8 with the first part.
    command(0x0116, 1);
    p_.use_ext_data_buff_f = 0;
    EXPECT_EQ(run(), ZUB_SYSCALL_MORE_DATA);
    EXPECT_EQ(r().number_of_records, 100u);
    EXPECT_EQ(r().data_length, 6400);
    EXPECT_EQ(r().order17_return_code, 0x84);
    EXPECT_TRUE(record_ok(&r().data[64 * 99], 99, 64));
}

TEST_F(F6Transport, FailureCodes)
{
    struct Case {
        const char *what;
        Injection i;
        int rc;
        size_t writes;
    } cases[] = {
        {"reply CRC", inj(InjectKind::BadCrc), ZUB_SYSCALL_CRC_ERROR, 1},
        {"request CRC echo", inj(InjectKind::BadEcho), ZUB_SYSCALL_CRC_ERROR, 1},
        {"sub-command echo", inj(InjectKind::WrongSubCommand), ZUB_SYSCALL_REPLY_MISMATCH, 1},
        {"format", inj(InjectKind::WrongFormat), ZUB_SYSCALL_REPLY_MISMATCH, 1},
        {"blocked", inj(InjectKind::Blocked), ZUB_SYSCALL_BLOCKED, 1},
        {"refused 87/01", inj(InjectKind::Status, 1, 0x87, 0x01), ZUB_SYSCALL_REFUSED, 1},
        {"87/02 is a status", inj(InjectKind::Status, 1, 0x87, 0x02), ZUB_SYSCALL_ARRAY_STATUS, 1},
        {"wrong array", inj(InjectKind::Status, 1, 0xAE), ZUB_SYSCALL_ARRAY_STATUS, 1},
        {"other status", inj(InjectKind::Status, 1, 0x42), ZUB_SYSCALL_ARRAY_STATUS, 1},
        {"refused header, written again", inj(InjectKind::BadParamHeader, -1), SYSCALL_BAD_BUFF_PARAM_HEADER, 2},
        {"length beyond the reply", inj(InjectKind::LengthOverflow, 1, 64), ZUB_F6_MALFORMED_REPLY, 1},
    };
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        array_->clear_injections();
        array_->clear_log();
        array_->inject(c.i);
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(array_->write_count(), c.writes);
    }
    // The refused-header answer is written again with the same chain code...
    array_->clear_injections();
    array_->clear_log();
    array_->inject(inj(InjectKind::BadParamHeader, 1));
    EXPECT_EQ(run(), 0);
    auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(rq[0].chain, rq[1].chain);
    EXPECT_EQ(r().iterations, 1);
    // ...but not for 0x8120 without ZUB_SYSCALL_RETRY, nor for 0x92xx sub-commands from 0x80.
    for (auto cmd : {std::pair<uint16_t, uint8_t>{0x8120, 0}, {0x9250, 0x81}}) {
        array_->clear_log();
        array_->inject(inj(InjectKind::BadParamHeader, 1));
        command(cmd.first, cmd.second);
        EXPECT_EQ(run(), SYSCALL_BAD_BUFF_PARAM_HEADER);
        EXPECT_EQ(array_->write_count(), 1u);
    }
    array_->clear_injections();
    setenv("ZUB_SYSCALL_RETRY", "1", 1);
    array_->on(0x8120, 0, small_records);
    array_->inject(inj(InjectKind::BadParamHeader, 1));
    command(0x8120, 0);
    array_->clear_log();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->write_count(), 2u);
    unsetenv("ZUB_SYSCALL_RETRY");

    // A bad director never reaches the array.
    array_->clear_log();
    command(0x0101, 0);
    p_.specified_director = 3;
    EXPECT_EQ(run(), ZUB_SYSCALL_BAD_DIRECTOR);
    EXPECT_EQ(array_->write_count(), 0u);
    p_.specified_director = 0;

    // Null blocks.
    EXPECT_EQ(zub_f6_gatekeeper_syscall(nullptr, &p_, &r(), 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zub_f6_gatekeeper_syscall(dev_.get(), nullptr, &r(), 0), ZUB_NULL_PARMS);
    EXPECT_EQ(zub_f6_gatekeeper_syscall(dev_.get(), &p_, nullptr, 0), ZUB_NULL_PARMS);
}

TEST_F(F6Transport, RepliesThatDoNotFitAreRefused)
{
    command(0x0101, 0);
    struct Case {
        const char *what;
        simcore::SimArray::Handler h;
        uint16_t flags;
    } cases[] = {
        {"more records than payload",
         [](const F6Request &) {
             F6Reply rp;
             rp.flags = ZUB_SYSR_RECORD_HEADER;
             rp.nrec = 1000;
             rp.bpr = 64;
             rp.payload.assign(640, 0);
             return rp;
         },
         0},
        {"count times size overflows 32 bits",
         [](const F6Request &) {
             F6Reply rp;
             rp.flags = ZUB_SYSR_RECORD_HEADER;
             rp.nrec = 0x10000;
             rp.bpr = 0x10000;
             rp.payload.assign(16, 0);
             return rp;
         },
         0},
        {"reply longer than the READ BUFFER allocation",
         [](const F6Request &) {
             F6Reply rp;
             rp.flags = ZUB_SYSR_RECORD_HEADER;
             rp.nrec = 1;
             rp.bpr = 40000;
             rp.payload.assign(40000, 0x5A);
             return rp;
         },
         0},
        {"payload larger than the data area",
         [](const F6Request &) {
             F6Reply rp;
             rp.flags = ZUB_SYSR_RECORD_HEADER;
             rp.nrec = 1;
             rp.bpr = 65400;
             rp.payload.assign(65400, 0x5A);
             return rp;
         },
         ZUB_SYSC_LARGE_XFER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        array_->on(0x0101, 0, c.h);
        p_.syscall_flags = c.flags;
        EXPECT_EQ(run(), ZUB_F6_MALFORMED_REPLY);
        EXPECT_EQ(r().data_length, 0);
    }
}

TEST_F(F6Transport, WriteAttemptsAndRetries)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    // Five failing attempts: sleeps of 1 s before the third, fourth and fifth.
    array_->inject(inj(InjectKind::WriteFail, -1));
    EXPECT_EQ(run(), UNIX_TX_CDB_ERROR);
    EXPECT_EQ(array_->write_count(), 5u);
    EXPECT_EQ(array_->read_count(), 0u);
    EXPECT_EQ(elapsed(), 3);
    EXPECT_RC_INFO_MASK(r(), 1);
    EXPECT_EQ(CallbackProbe::calls, 5);

    // Two failures, then through.
    array_->clear_injections();
    array_->clear_log();
    CallbackProbe::reset();
    CLEAR_RC_INFO_MASK(r());
    t_start_ = plat_time();
    array_->inject(inj(InjectKind::WriteFail, 2));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->write_count(), 3u);
    EXPECT_EQ(elapsed(), 1);
    EXPECT_EQ(CallbackProbe::calls, 2);

    // With ZUB_SYSCALL_RETRY the pass-through itself retries a command the
    // device suggests retrying: up to 10 sends per attempt.
    setenv("ZUB_SYSCALL_RETRY", "", 1);
    array_->clear_log();
    CallbackProbe::reset();
    array_->inject(inj(InjectKind::WriteFail, 9));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->write_count(), 10u);
    EXPECT_EQ(CallbackProbe::calls, 0);
    array_->clear_log();
    array_->inject(inj(InjectKind::WriteFail, 10));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->write_count(), 11u); // one attempt of 10 sends, then a second
    EXPECT_EQ(CallbackProbe::calls, 1);

    // A failure the device does not call retryable is not retried.
    array_->clear_log();
    CallbackProbe::reset();
    Injection hard = inj(InjectKind::WriteFail, 1);
    hard.sense = {0x04, 0x44, 0x00}; // HARDWARE ERROR, internal target failure
    array_->inject(hard);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->write_count(), 2u);

    // READ BUFFER of a state-changing command (0x81xx) is not retried; of a query it is.
    Injection rf = inj(InjectKind::ReadFail, 1);
    array_->on(0x8123, 0, small_records);
    command(0x8123, 0);
    array_->clear_log();
    array_->inject(rf);
    EXPECT_EQ(run(), UNIX_TX_CDB_ERROR);
    EXPECT_EQ(array_->read_count(), 1u);
    unsetenv("ZUB_SYSCALL_RETRY");
}

// A device that refuses the buffer commands (ILLEGAL REQUEST) is asked once
// and never slept on; busy, unit attention and not ready keep the five
// attempts with their three 1-s sleeps.
TEST_F(F6Transport, RefusedBufferCommandIsFinalTransientOnesAreRetried)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    using simcore::Fault;
    using simcore::FaultKind;
    struct Case {
        const char *what;
        FaultKind kind;
        simcore::Sense sense;
        int attempts;
        int64_t slept_s;
    } cases[] = {
        {"ILLEGAL REQUEST, invalid operation code", FaultKind::CheckCondition, {0x05, 0x20, 0x00}, 1, 0},
        {"ILLEGAL REQUEST, invalid field in CDB", FaultKind::CheckCondition, {0x05, 0x24, 0x00}, 1, 0},
        {"BUSY status", FaultKind::Busy, {}, 5, 3},
        {"UNIT ATTENTION, power on or reset", FaultKind::CheckCondition, {0x06, 0x29, 0x00}, 5, 3},
        {"NOT READY, becoming ready", FaultKind::CheckCondition, {0x02, 0x04, 0x01}, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CallbackProbe::reset();
        array_->clear_log();
        CLEAR_RC_INFO_MASK(r());
        Fault f;
        f.kind = c.kind;
        f.opcode = 0x3B;
        f.sense = c.sense;
        unit_->add_fault(f);
        const int64_t t0 = plat_clock_monotonic_ns();
        EXPECT_EQ(run(), UNIX_TX_CDB_ERROR);
        EXPECT_EQ(plat_clock_monotonic_ns() - t0, c.slept_s * 1000000000LL);
        EXPECT_EQ(CallbackProbe::calls, c.attempts);
        EXPECT_EQ(array_->read_count(), 0u);
        EXPECT_RC_INFO_MASK(r(), 1);
        unit_->clear_faults();
    }

    // A READ BUFFER refused so is not sent again either, even with the
    // pass-through's own retries switched on.
    setenv("ZUB_SYSCALL_RETRY", "", 1);
    CallbackProbe::reset();
    array_->clear_log();
    Injection refused = inj(InjectKind::ReadFail, 1);
    refused.sense = {0x05, 0x20, 0x00};
    array_->inject(refused);
    const int64_t t0 = plat_clock_monotonic_ns();
    EXPECT_EQ(run(), UNIX_TX_CDB_ERROR);
    EXPECT_EQ(plat_clock_monotonic_ns() - t0, 0);
    EXPECT_EQ(array_->write_count(), 1u);
    EXPECT_EQ(array_->read_count(), 1u);
    EXPECT_EQ(CallbackProbe::calls, 1);
    unsetenv("ZUB_SYSCALL_RETRY");
}

// The transport header counts the request after it in 16 bits: the largest
// body fits exactly; one byte more, and bodies whose length would wrap the
// CDB's 24 bits, are refused before anything reaches the device.
TEST_F(F6Transport, RequestLengthsThatWouldWrapAreRefused)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    const uint32_t largest = 0xFFFF - 104; // 65431
    bytes body(0x1000010, 0x5A);
    p_.extra_parms_p = body.data();

    p_.extra_parms_length = largest;
    EXPECT_EQ(run(), 0);
    const std::vector<F6Request> seen = array_->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].write_len, largest + 112);
    EXPECT_EQ(seen[0].length, largest + 96);
    EXPECT_TRUE(seen[0].crc_ok);
    ASSERT_GE(seen[0].raw.size(), 8u);
    EXPECT_EQ(simcore::get_be16(seen[0].raw.data() + 6), 0xFFFF);

#if ZUB_EARLIER_LEVEL
    // The earlier request block holds the length in 16 bits.
    const std::vector<uint32_t> too_long = {largest + 1, 65536u - 96u, 0xFFFFu};
#else
    const std::vector<uint32_t> too_long = {largest + 1, 65536u - 96u, 0xFFFFFFu - 111u, 0x1000000u, 0x1000010u};
#endif
    for (uint32_t len : too_long) {
        SCOPED_TRACE(len);
        array_->clear_log();
        p_.extra_parms_length = len;
        EXPECT_EQ(run(), ZUB_BAD_PARMS);
        EXPECT_EQ(array_->write_count(), 0u);
        EXPECT_EQ(array_->read_count(), 0u);
    }
}

TEST_F(F6Transport, RequestBuildingBlocksRefuseLengthsTheirFieldsCannotHold)
{
    unsigned char qrv[ZUB_F6_XPORT_LEN] = {};
    EXPECT_EQ(format6_PrepareQrvHeader(dev_.get(), qrv, 0xFFFF + 8, 0x1234), 0);
    EXPECT_EQ(simcore::get_be16(qrv + 6), 0xFFFF);
    EXPECT_EQ(format6_PrepareQrvHeader(dev_.get(), qrv, 8, 0x1234), 0);
    EXPECT_EQ(simcore::get_be16(qrv + 6), 0);
    for (int len : {0xFFFF + 9, 0x1000000 + 8, 7, -1}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(format6_PrepareQrvHeader(dev_.get(), qrv, len, 0x1234), ZUB_BAD_PARMS);
    }

    command(0x0101, 0);
    bytes extra(0xFFFF, 0x33);
    p_.extra_parms_p = extra.data();
    p_.extra_parms_length = 0xFFFF - 96;
    bytes hdr(ZUB_F6_RQ_HDR_LEN + extra.size(), 0);
    EXPECT_EQ(format6_PrepareSyscallHeader(dev_.get(), &p_, hdr.data(), 0xFFFF, hdr.data() + ZUB_F6_RQ_HDR_LEN, 0,
                                           nullptr),
              0);
    EXPECT_EQ(simcore::get_be16(hdr.data() + 6), 0xFFFF);
    p_.extra_parms_length = 0xFFFF;
    for (int len : {0x10000, 0x1000000, -1}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(format6_PrepareSyscallHeader(dev_.get(), &p_, hdr.data(), len, hdr.data() + ZUB_F6_RQ_HDR_LEN, 0,
                                               nullptr),
                  ZUB_BAD_PARMS);
    }
}

// A READ BUFFER that moved fewer bytes than its reply header claims is
// refused, although the buffer behind it is whole: the exchange judges the
// reply by what arrived.
TEST_F(F6Transport, ReplyShorterThanItsHeaderIsRefused)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    simcore::Fault f;
    f.kind = simcore::FaultKind::ShortTransfer;
    f.opcode = 0x3C;
    f.count = 1;
    f.short_by = 8;
    unit_->add_fault(f);
    EXPECT_EQ(run(), ZUB_F6_MALFORMED_REPLY);
    EXPECT_EQ(r().number_of_records, 0u);
    // The same reply in full goes through.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r().number_of_records, 3u);
}

namespace {

// A trace stream that arms the test hook for exactly one function: from its
// "Enter:" line (written before the frame asks the hook) to its "Leave:" line.
struct HookOneFunction {
    static std::string name;
    static ssize_t write(void *, const char *buf, size_t n)
    {
        const std::string line(buf, n);
        if (line.find("Enter: " + name) != std::string::npos)
            disable_all_functions = 1;
        else if (line.find("Leave: " + name) != std::string::npos)
            disable_all_functions = 0;
        return static_cast<ssize_t>(n);
    }
};
std::string HookOneFunction::name;

} // namespace

// Without a chain code the exchange cannot be paired: nothing is sent.
TEST_F(F6Transport, NoChainCodeNoExchange)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    T_ZUB_SESSION *s = get_zub_session(0);
    ASSERT_NE(s, nullptr);
    FILE *saved = s->output_stream;
    const uint64_t mask = s->verbosity;
    cookie_io_functions_t io{};
    io.write = &HookOneFunction::write;
    HookOneFunction::name = "eXzelmGetChainCode";
    FILE *f = fopencookie(nullptr, "w", io);
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    static const char *none[] = {nullptr};
    const char **saved_list = function_list;
    function_list = none;
    s->output_stream = f;
    s->verbosity = ZUB_DBG_FT;
    const int rc = run();
    p_.poll_f = 1; // the first chain code is then taken before the loop
    const int poll_rc = run();
    s->verbosity = mask;
    s->output_stream = saved;
    disable_all_functions = 0;
    function_list = saved_list;
    std::fclose(f);
    EXPECT_EQ(rc, ZUB_SYSCALL_FAILURE);
    EXPECT_EQ(poll_rc, ZUB_SYSCALL_FAILURE);
    EXPECT_EQ(array_->write_count(), 0u);
    EXPECT_EQ(array_->read_count(), 0u);
}

TEST_F(F6Transport, ReadFailureEndsTheCall)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    array_->inject(inj(InjectKind::ReadFail, 1));
    EXPECT_EQ(run(), UNIX_TX_CDB_ERROR);
    EXPECT_EQ(array_->read_count(), 1u);
    EXPECT_EQ(CallbackProbe::calls, 1);
    EXPECT_EQ(CallbackProbe::results.back(), UNIX_TX_CDB_ERROR);
    EXPECT_RC_INFO_MASK(r(), 0);
}

TEST_F(F6Transport, SubFormatIsCorrectedFromTheReply)
{
    array_->on(0x9250, 1, small_records);
    command(0x9250, 1);
    p_.sys_f6_sub_format = 0;
    array_->inject(inj(InjectKind::SubFormat, 1, 3));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(p_.sys_f6_sub_format, 3);
    EXPECT_EQ(run(), 0);
    auto rq = array_->requests();
    EXPECT_EQ(rq.back().sub_format, 3);
}

TEST_F(F6Transport, ErrorCallbackRecord)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    p_.system_busy_max_retries = 5;
    array_->inject(inj(InjectKind::Busy, 2));
    EXPECT_EQ(run(), 0);
    // Every nonzero reply-processing result is reported, repeats included.
    EXPECT_EQ(CallbackProbe::calls, 2);
    EXPECT_EQ(CallbackProbe::results, (std::vector<int>{1, 1}));
    EXPECT_EQ(CallbackProbe::last_write_len, 16);
    EXPECT_EQ(CallbackProbe::last_read_len, 16);
    EXPECT_EQ(CallbackProbe::last_reply_size, 65520);
    EXPECT_EQ(CallbackProbe::last_request_len, 112);
    EXPECT_TRUE(CallbackProbe::last_blocks_ok);
    const auto rq = array_->requests();
    const unsigned char wcdb[10] = {0x3B, 0x01, 0x5D, 0x04, static_cast<unsigned char>(rq[0].chain >> 8),
                                    static_cast<unsigned char>(rq[0].chain), 0x00, 0x00, 0x70, 0x00};
    const unsigned char rcdb[10] = {0x3C, 0x01, 0x1C, 0x04, static_cast<unsigned char>(rq[0].chain >> 8),
                                    static_cast<unsigned char>(rq[0].chain), 0x00, 0x81, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(CallbackProbe::last_wcdb, wcdb, 10), 0);
    EXPECT_EQ(std::memcmp(CallbackProbe::last_rcdb, rcdb, 10), 0);
    EXPECT_EQ(CallbackProbe::last_wcdb[10], 0);
    // Switched off: no calls.
    ZUB_error_callback_init(nullptr);
    CallbackProbe::reset();
    array_->inject(inj(InjectKind::BadCrc));
    EXPECT_EQ(run(), ZUB_SYSCALL_CRC_ERROR);
    EXPECT_EQ(CallbackProbe::calls, 0);
}

TEST_F(F6Transport, HostSemaphoreAroundEachExchange)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    p_.disable_host_dev_lock_f = 0;
    std::snprintf(dev_->zelm_serial_, sizeof dev_->zelm_serial_, "%s", "000187900123");
    dev_->zelm_dev_num = 0x1F0;
    // Held by this test: the transport's blocking take would wait, so the
    // check is made with the lock free before and after the call.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(zelmAquireDeviceLockX(dev_.get(), ZUB_GKLOCK_NOWAIT | ZUB_GKLOCK_RETURN_CODES), 0);
    EXPECT_EQ(zelmReleaseDeviceLockX(dev_.get(), ZUB_GKLOCK_RETURN_CODES), 0);
}

TEST_F(F6Transport, ThroughTheEngine)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    EXPECT_EQ(zelmSysCall(dev_.get(), nullptr, &p_, &r(), 0), 0);
    EXPECT_EQ(r().number_of_records, 3u);
}

TEST_F(F6Transport, CommandSpecificRepeats)
{
    struct Case {
        const char *what;
        uint16_t id;
        uint8_t sub;
        uint8_t status, detail;
        int rc;
        size_t writes;
    } cases[] = {
        // 0.5-s repeats until more than B = 2 s have passed: 6 exchanges.
        {"9261/02 0x14", 0x9261, 0x02, 0x14, 0, ZUB_TIME_LIMIT, 6},
        {"9261/89 0x14", 0x9261, 0x89, 0x14, 0, ZUB_TIME_LIMIT, 6},
        {"9261/8D 0x60", 0x9261, 0x8D, 0x60, 0, ZUB_TIME_LIMIT, 6},
        {"9263/C3 0x93/06", 0x9263, 0xC3, 0x93, 0x06, ZUB_TIME_LIMIT, 6},
        {"9263 0x06", 0x9263, 0x10, 0x06, 0, ZUB_TIME_LIMIT, 6},
        // The same statuses elsewhere are plain failures.
        {"9261/05 0x14", 0x9261, 0x05, 0x14, 0, ZUB_SYSCALL_ARRAY_STATUS, 1},
        {"0101 0x60", 0x0101, 0x00, 0x60, 0, ZUB_SYSCALL_ARRAY_STATUS, 1},
        {"9263/C3 0x93/05", 0x9263, 0xC3, 0x93, 0x05, ZUB_SYSCALL_ARRAY_STATUS, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        array_->clear_injections();
        array_->clear_log();
        array_->inject(inj(InjectKind::Status, -1, c.status, c.detail));
        command(c.id, c.sub);
        p_.system_busy_max_retries = 2;
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(array_->write_count(), c.writes);
    }
}

TEST_F(F6Transport, PollIntoTheExternalBufferCall)
{
    array_->on(0x0116, 1, small_records);
    bytes ext(4096);
    command(0x0116, 1);
    p_.use_ext_data_buff_f = 1;
    r().ext_data_buffer = ext.data();
    r().ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    array_->inject(inj(InjectKind::Poll, 2, 20));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(elapsed(), 4);
    EXPECT_EQ(p_.timeout, 96u);
    EXPECT_EQ(r().ext_data_length, 48u);
    EXPECT_EQ(r().number_of_records, 3u);
    EXPECT_EQ(ext[16], 'R');
    const auto rq = array_->requests();
    ASSERT_EQ(rq.size(), 3u);
    EXPECT_EQ(rq[1].flags & 0x08u, 0x08u);
    EXPECT_EQ(rq[1].body.size(), 8u);
    EXPECT_EQ(simcore::get_be32(rq[2].body.data()), 20u);
}

TEST_F(F6Transport, Command815ADirectorAndRecordWords)
{
    int calls = 0;
    array_->on(0x815A, 0, [&calls](const F6Request &rq) {
        F6Reply rp;
        if (calls++ == 0) {
            rp.status = 0xA0;
            rp.payload.assign(12, 0);
            simcore::put_be32(rp.payload.data(), 10);
            rp.payload[9] = 4; // the director that will answer, counted from 0
            return rp;
        }
        EXPECT_EQ(rq.dir_addressing, 0x01);
        EXPECT_EQ(rq.dir_num, 5);
        // No record header: the first four payload words are the record fields as sent.
        rp.payload.assign(24, 0);
        for (int i = 0; i < 4; ++i)
            simcore::put_be32(&rp.payload[4 * i], 0x01000000u * (i + 1));
        return rp;
    });
    command(0x815A, 0);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.specified_director, 1);
    EXPECT_EQ(p_.director_num, 5u);
    uint32_t first_word;
    std::memcpy(&first_word, r().data, 4);
    EXPECT_EQ(r().number_of_records, first_word); // the bytes at 24 as they stand
    EXPECT_EQ(r().data_length, 24);
    // Another command without a record header has no record fields.
    array_->on(0x9250, 0, [](const F6Request &) {
        F6Reply rp;
        rp.payload.assign(24, 0x11);
        return rp;
    });
    command(0x9250, 0);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(r().number_of_records, 0u);
    EXPECT_EQ(r().bytes_per_record, 0u);
    EXPECT_EQ(r().first_record_number, 0u);
    EXPECT_EQ(r().max_record_number, 0u);
}

TEST_F(F6Transport, TraceSwitchTurnsOnTheSyscallCategory)
{
    T_ZUB_SESSION *s = get_zub_session(0);
    ASSERT_NE(s, nullptr);
    FILE *saved = s->output_stream;
    const uint64_t mask = s->verbosity;
    FILE *f = std::tmpfile();
    s->output_stream = f;
    s->verbosity = 0;
    command(0x0101, 0);
    p_.system_busy_max_retries = 3;
    array_->inject(inj(InjectKind::Busy, -1));
    EXPECT_EQ(zub_f6_gatekeeper_syscall(dev_.get(), &p_, &r(), 1), ZUB_TIME_LIMIT);
    EXPECT_TRUE(s->verbosity & ZUB_DBG_SYS);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    s->output_stream = saved;
    s->verbosity = mask;
    std::fclose(f);
    EXPECT_NE(text.find("Reached polling time limit for SYSCR_SYSTEM_BUSY (3 secs)"), std::string::npos) << text;
}

// The trace switch raises the session's category bits while other threads
// read the mask for every trace line; calls on several threads at once each
// get their answer (a ThreadSanitizer build checks the mask's accesses).
TEST_F(F6Transport, TraceSwitchOnSeveralThreadsAtOnce)
{
    array_->on(0x0101, 0, small_records);
    T_ZUB_SESSION *s = get_zub_session(0);
    ASSERT_NE(s, nullptr);
    FILE *saved = s->output_stream;
    const uint64_t mask = s->verbosity;
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    s->output_stream = f;
    s->verbosity = 0;
    constexpr int kThreads = 6;
    constexpr int kCalls = 20;
    std::vector<int> failures(kThreads, 0);
    std::vector<DevicePtr> devs; // a record per thread, one gatekeeper behind them
    for (int t = 0; t < kThreads; ++t) {
        devs.push_back(new_device(kPath));
        ASSERT_EQ(ZUB_open_device(devs.back().get(), nullptr), 0);
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            T_ZUB_DEVICE *dev = devs[t].get();
            zub_syscall_parms p{};
            p.syscall_id = 0x0101;
            p.disable_host_dev_lock_f = 1;
            std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
            for (int i = 0; i < kCalls; ++i) {
                std::memset(r.get(), 0, sizeof *r);
                if (zub_f6_gatekeeper_syscall(dev, &p, r.get(), (t + i) % 2) != 0 ||
                    r->number_of_records != 3)
                    ++failures[t];
            }
        });
    for (std::thread &w : workers)
        w.join();
    const uint64_t after = s->verbosity;
    s->output_stream = saved;
    s->verbosity = mask;
    std::fclose(f);
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(after, uint64_t{ZUB_DBG_SYS});
    EXPECT_EQ(array_->write_count(), size_t{kThreads * kCalls});
}

TEST_F(F6Transport, DisabledByTheTestHook)
{
    array_->on(0x0101, 0, small_records);
    command(0x0101, 0);
    static const char *none[] = {nullptr};
    const char **saved = function_list;
    function_list = none;
    disable_all_functions = 1;
    const int rc = run();
    disable_all_functions = 0;
    function_list = saved;
    EXPECT_EQ(rc, ZUB_FUNCTION_DISABLED);
    EXPECT_EQ(array_->write_count(), 0u);
    EXPECT_EQ(run(), 0);
}
