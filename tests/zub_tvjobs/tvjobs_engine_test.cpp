// The service-processor job functions against a scripted job peer on the
// fake engine: submit, paced polls on the virtual clock, the poll limit,
// the abort, the call-home event of listed failure codes, the parameter
// blocks and the copies into the caller's reply.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "oracle.h"
#include "plat/plat_clock.h"
#include "zub/zub_endian.h"
#include "zub/zub_sactv.h"
#include "zub/zub_tvsess.h"

namespace {

using namespace cmdtest;

// The peer gives this status for a job still running. When the poll limit ends a job, the same
// value is left in the caller's status word.
constexpr unsigned char kRunning = 2;

// A job as the array runs it: the token of the submit, `running` polls
// answered with status 2, then `final` (format 6 or not), and the data of
// the last poll.
struct JobPeer {
    // It goes out big-endian in the submit's four data bytes. Polls and the abort carry its upper
    // half in start_entry and its lower half in entry_count.
    uint32_t token = 0x00120034;
    unsigned char submit_status = 0;
    // Returned with the submit reply. For do-service jobs it decides the first wait: 1 gives 350
    // ms before the first poll, 0 polls at once.
    uint16_t iterations = 1;
    long running = 0; // -1: forever
    unsigned char final = 0;
    bool format6 = false;
    // A format-6 reply has two status bytes: `final` goes to syscall_return_code and this one to
    // order17_return_code, so a test can make them disagree.
    unsigned char order17_in_f6 = 0;
    bytes data;               // data area of the final poll
    std::vector<int64_t> at;  // monotonic time of every engine call
    long polls = 0;

    // The installed lambda keeps a pointer to this peer, so the peer must stay in place and alive
    // for as long as the probe may receive engine calls.
    void attach(EngineProbe &e)
    {
        e.answer = [this](int, zub_syscall_parms *p, zub_syscall_results *r) -> int {
            // Stamped before the call is classified, so events and aborts leave a time too and
            // show up in the gaps.
            at.push_back(plat_clock_monotonic_ns());
            // First-revision and client jobs submit with 0x8140, the third revision with 0x920C
            // and sub-command 0xB0. The polls differ in the same way, so one peer can serve both
            // families.
            const bool submit = p->syscall_id == 0x8140 || (p->syscall_id == 0x920C && p->sys_f6_sub_command == 0xB0);
            const bool poll = (p->syscall_id == 0x0170 && p->syscall_specific == 0xCACE) ||
                              (p->syscall_id == 0x920C && p->sys_f6_sub_command == 0x50);
            if (submit) {
                r->order17_return_code = submit_status;
                r->iterations = iterations;
                put_be32(r->data, token);
                r->data_length = 4;
            } else if (poll) {
                ++polls;
                // The counter is raised before this comparison. With running = 3, polls 1 to 3
                // answer status 2 and poll 4 is final; with running = 0 the first poll is already
                // final.
                const bool still = running < 0 || polls <= running;
                const unsigned char st = still ? kRunning : final;
                if (format6) {
                    r->format = 6;
                    r->syscall_return_code = st;
                    r->order17_return_code = order17_in_f6;
                } else {
                    r->order17_return_code = st;
                }
                // Data arrives with the final status alone, whether that status means success or
                // failure, so a function that copies from a running poll would find nothing to
                // copy.
                if (!still && !data.empty()) {
                    std::memcpy(r->data, data.data(), data.size());
                    r->data_length = static_cast<uint16_t>(data.size());
                }
            }
            // The call itself succeeds whatever happens to the job. Failures are expressed through
            // the status bytes, and event and abort calls fall through to here with the results
            // untouched.
            return 0;
        };
    }
};

// Picks the recorded calls with this code in call order; a specific of 0 matches whatever the call
// carried. The pointers refer to the probe's own records, so they are taken after the function
// under test has returned.
std::vector<const SentCall *> of(const EngineProbe &e, uint16_t code, uint16_t specific)
{
    std::vector<const SentCall *> v;
    for (const auto &c : e.calls)
        if (c.p.syscall_id == code && (specific == 0 || c.p.syscall_specific == specific))
            v.push_back(&c);
    return v;
}

// Gaps between consecutive engine calls, in milliseconds.
std::vector<int64_t> gaps(const std::vector<int64_t> &at)
{
    // N calls give N - 1 gaps, and a single call or none gives an empty list. Nanoseconds are cut
    // to whole milliseconds.
    std::vector<int64_t> g;
    for (size_t i = 1; i < at.size(); ++i)
        g.push_back((at[i] - at[i - 1]) / 1000000);
    return g;
}

// Fixture that starts the virtual clock at zero for each test and keeps the failure code list out
// of the environment on both sides, so a list set by one test cannot raise events in the next.
class TvJobs : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        plat_vclock_install(0);
        ::unsetenv("ZELAPI_ERR_ON_FAILURE_CODES");
    }
    void TearDown() override
    {
        ::unsetenv("ZELAPI_ERR_ON_FAILURE_CODES");
        plat_vclock_remove();
        CmdTest::TearDown();
    }
    // Shared by all cases of a table loop within one test: a field set in one case keeps its value
    // in the next unless the loop assigns it again.
    T_TV_SYSCALL_ROUTE route_{};
    unsigned char req_[228] = {};
    unsigned char reply_[120] = {};
};

// The number of polls is the limit plus the four short ones: 7 gives 11 and 1 gives 5. A limit of
// 0 counts as 300 (304 polls), and 5000 is held to 1200 (1204 polls). With short_poll_f set, 7
// gives 14.
TEST_F(TvJobs, RunningJobStopsAtThePollLimitWithPacedWaits)
{
    struct Case {
        uint32_t max_polls;
        unsigned char short_poll;
        unsigned char okay_abort;
        long polls;
    } cases[] = {
        {0, 0, 1, 304}, {7, 1, 1, 14}, {7, 0, 0, 11}, {5000, 0, 1, 1204}, {1200, 0, 0, 1204}, {1, 0, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max_polls);
        SCOPED_TRACE(static_cast<int>(c.short_poll));
        EngineProbe e;
        JobPeer peer;
        peer.running = -1;
        peer.attach(e);
        // Clears what the previous case left, since the limit, the short poll flag and the abort
        // permission all change the count of calls.
        route_ = {};
        route_.max_polls = c.max_polls;
        route_.short_poll_f = c.short_poll;
        route_.okay_for_170_abort = c.okay_abort;
        put_be32(req_, 1);
        // Running out of polls is a failure of the call itself, unlike a job that ends with a bad
        // status, where the call returns 0.
        EXPECT_EQ(ASCswmkcli(dev_.get(), req_, reply_, &route_), ZUB_TIME_LIMIT);
        EXPECT_EQ(peer.polls, c.polls);
        uint32_t status;
        // The status word is in host byte order, so it is copied out plainly, while the words
        // taken from the job's data are read big-endian.
        std::memcpy(&status, reply_ + 12, 4);
        EXPECT_EQ(status, 2u);
        EXPECT_EQ(of(e, 0x0170, 0xABAB).size(), c.okay_abort ? 1u : 0u);
        // Submit, then the first poll at once, four 50 ms waits, one second
        // from then on (at the earlier level 350 ms before the first poll and
        // four waits of 250 ms).
        std::vector<int64_t> want{by_level<int64_t>(0, 350)};
        // One gap lies between two polls, hence polls - 1 entries. For 304 polls at the current
        // level that is 4 waits of 50 ms and 299 of one second, 299.2 seconds of virtual time.
        for (long n = 1; n < c.polls; ++n)
            want.push_back(n <= 4 ? by_level<int64_t>(50, 250) : 1000);
        // The abort follows the last poll with no further wait.
        if (c.okay_abort)
            want.push_back(0);
        EXPECT_EQ(gaps(peer.at), want);
    }
}

TEST_F(TvJobs, WaitsOfEachJobKind)
{
    // Three running polls, then done: the waits before the first poll and
    // the short waits of each function.
    struct Case {
        const char *name;
        uint16_t iterations;
        std::vector<int64_t> want;
    } cases[] = {
        // The earlier level paces client jobs as service status jobs.
        {"rmcli", 1, by_level<std::vector<int64_t>>({0, 50, 50, 50}, {350, 250, 250, 250})},
        {"doserv", 1, {350, 250, 250, 250}},
        {"doserv", 0, {0, 250, 250, 250}},
        {"status", 0, {350, 250, 250, 250}},
        {"doserv3", 1, {350, 250, 250, 250}},
        {"doserv3", 0, {0, 250, 250, 250}},
        {"status3", 0, {350, 250, 250, 250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " iterations " + std::to_string(c.iterations));
        EngineProbe e;
        JobPeer peer;
        // One submit, three running polls and a final one make the five calls, and so the four
        // gaps, checked below.
        peer.running = 3;
        peer.iterations = c.iterations;
        // Long enough for the fixed head that the status and third-revision functions read. The
        // zeros announce a result length of 0, so no result buffer has to be supplied.
        peer.data = bytes(200, 0);
        peer.attach(e);
        unsigned char req[256] = {};
        T_TV_JOB_STATUS js{};
        T_TV_JOB_REV3_REPLY j3{};
        const std::string n = c.name;
        int rc = -1;
        if (n == "rmcli")
            rc = ASCswrmcli(dev_.get(), req, reply_, &route_);
        else if (n == "doserv")
            rc = ASCswdoserv(dev_.get(), req, reply_, &route_);
        else if (n == "status")
            rc = ASCswstatus(dev_.get(), req, &js, &route_);
        else if (n == "doserv3")
            rc = ASCswdoserv_920C_B0(dev_.get(), req, &j3, &route_);
        else
            rc = ASCswstatus_920C_B0(dev_.get(), req, &j3, &route_);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(gaps(peer.at), c.want);
        // The names of the third-revision cases end in 3, and this picks the expected engine and
        // call codes.
        const bool rev3 = n.back() == '3';
        ASSERT_EQ(e.calls.size(), 5u);
        // A first-revision submit and its polls travel through different engine entries, whereas
        // the third revision uses one entry for both and tells them apart by the sub-command.
        EXPECT_EQ(e.calls[0].engine, rev3 ? kTm9200 : kSysCall);
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_EQ(e.calls[i].engine, rev3 ? kTm9200 : kComplex);
            EXPECT_EQ(e.calls[i].p.syscall_id, rev3 ? 0x920C : 0x0170);
            EXPECT_EQ(e.calls[i].p.sys_f6_sub_command, rev3 ? 0x50 : 0);
            EXPECT_EQ(e.calls[i].p.syscall_specific, 0xCACE);
        }
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, rev3 ? 0xB0 : 0);
    }
}

// A job that fails on its first poll yields exactly one submit, one poll and one abort, which lets
// one run compare the routing fields of the three kinds of request.
TEST_F(TvJobs, RoutingFieldsTravelInEveryRequestAndTheZelidNotInTheAbort)
{
    EngineProbe e;
    JobPeer peer;
    peer.running = 0;
    peer.final = 0x33;
    peer.attach(e);
    unsigned char hops[4] = {1, 2, 3, 4};
    route_.disable_host_dev_lock_f = 1;
    route_.socket_syscall_f = 1;
    route_.remote_syscall_f = 1;
    route_.vql_hop_list_length = 4;
    route_.vql_hop_list_p = hops;
    std::memcpy(route_.access_id, "ACCESS-ID-12", 12);
    route_.access_tag = 0xA5A5;
    std::memcpy(route_.zelid, "000190101234", 12);
    route_.okay_for_170_abort = 1;
    route_.verbose = 0; // the trace word stays untouched
    // The failed job still returns 0; the caller learns of the failure from the status word at
    // offset 12, checked at the end.
    EXPECT_EQ(ASCswrmcli(dev_.get(), req_, reply_, &route_), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    for (const auto &c : e.calls) {
        EXPECT_EQ(c.p.disable_host_dev_lock_f, 1);
        EXPECT_EQ(c.p.socket_syscall_f, 1);
        EXPECT_EQ(c.p.remote_syscall_f, 1);
        EXPECT_EQ(c.p.vql_hop_list_length, 4);
        // Compares the pointer and not the bytes: the request must refer to the caller's own hop
        // list.
        EXPECT_EQ(c.p.vql_hop_list_p, hops);
        EXPECT_EQ(std::memcmp(c.p.access_id, "ACCESS-ID-12", 12), 0);
        EXPECT_EQ(c.p.access_tag, 0xA5A5u);
    }
    EXPECT_STREQ(e.calls[0].p.zelid, "000190101234");
    EXPECT_STREQ(e.calls[1].p.zelid, "000190101234");
    EXPECT_EQ(e.calls[2].p.syscall_specific, 0xABAB);
    EXPECT_STREQ(e.calls[2].p.zelid, "");
    uint32_t status;
    std::memcpy(&status, reply_ + 12, 4);
    EXPECT_EQ(status, 0x33u);
}

// Token 0x80010002 splits into 0x8001 and 0x0002. The polls widen the upper half with its sign to
// 0xFFFF8001, the abort sends 0x00008001. A token below 0x80000000 would not show the difference.
TEST_F(TvJobs, TokenHalvesAreSignedInPollsAndUnsignedInTheAbort)
{
    EngineProbe e;
    JobPeer peer;
    peer.token = 0x80010002;
    peer.running = 1;
    peer.final = 0x21;
    peer.attach(e);
    route_.okay_for_170_abort = 1;
    EXPECT_EQ(ASCswdoserv(dev_.get(), req_, reply_, &route_), 0);
    const auto polls = of(e, 0x0170, 0xCACE);
    ASSERT_EQ(polls.size(), 2u);
    for (const auto *c : polls) {
        EXPECT_EQ(c->p.start_entry, 0xFFFF8001u);
        EXPECT_EQ(c->p.entry_count, 2u);
    }
    const auto abort = of(e, 0x0170, 0xABAB);
    ASSERT_EQ(abort.size(), 1u);
    EXPECT_EQ(abort[0]->p.start_entry, 0x8001u);
    EXPECT_EQ(abort[0]->p.entry_count, 2u);
    EXPECT_EQ(abort[0]->engine, kComplex);
    uint32_t status;
    // The do-service reply has its status at offset 8, while the client create and remove replies
    // have it at 12.
    std::memcpy(&status, reply_ + 8, 4);
    EXPECT_EQ(status, 0x21u);
}

// The submit's own status 0x84 reaches the caller as the job status. With no job started there is
// nothing to abort, even though the route permits it.
TEST_F(TvJobs, RefusedSubmitIsNeitherPolledNorAborted)
{
    EngineProbe e;
    JobPeer peer;
    peer.submit_status = 0x84;
    peer.attach(e);
    route_.okay_for_170_abort = 1;
    T_TV_JOB_STATUS js{};
    EXPECT_EQ(ASCswstatus(dev_.get(), req_, &js, &route_), 0);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(js.job_status, 0x84);
    EXPECT_EQ(gaps(peer.at), std::vector<int64_t>{});
}

// Entries are read as hexadecimal with or without 0x, and unreadable or empty ones do not stop the
// search. The first five entries count: in "1 2 3 4 5 40" code 5 matches and 0x40 does not. A
// status outside a format-6 reply raises no event even when listed.
TEST_F(TvJobs, ListedFailureCodesRaiseTheCallHomeEvent)
{
    struct Case {
        const char *list;
        unsigned char code;
        bool format6;
        bool event;
    } cases[] = {
        {"40, 0x41", 0x40, true, true},  {"40, 0x41", 0x41, true, true}, {"40, 0x41", 0x40, false, false},
        {"1 2 3 4 5 40", 0x40, true, false}, {"1 2 3 4 5 40", 0x05, true, true}, {"zz,40", 0x40, true, true},
        {"", 0x40, true, false},         {"40,,,41", 0x41, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " code " + std::to_string(c.code));
        ::setenv("ZELAPI_ERR_ON_FAILURE_CODES", c.list, 1);
        EngineProbe e;
        JobPeer peer;
        peer.running = 0;
        peer.final = c.code;
        peer.format6 = c.format6;
        peer.attach(e);
        route_.okay_for_170_abort = 1;
        std::memcpy(route_.zelid, "000190101234", 12);
        EXPECT_EQ(ASCswdoserv(dev_.get(), req_, reply_, &route_), 0);
        uint32_t status;
        std::memcpy(&status, reply_ + 8, 4);
        EXPECT_EQ(status, c.code);
        const auto ev = of(e, 0x8111, 0);
        ASSERT_EQ(ev.size(), c.event ? 1u : 0u);
        const auto abort = of(e, 0x0170, 0xABAB);
        // The abort goes out for every failed job here, listed or not; the list governs the event
        // alone.
        ASSERT_EQ(abort.size(), 1u);
        if (c.event) {
            EXPECT_EQ(ev[0]->engine, kSysCall);
            EXPECT_EQ(ev[0]->p.syscall_specific, 0xF012);
            EXPECT_STREQ(ev[0]->p.zelid, "000190101234");
            // Both pointers refer to the same sequence of recorded calls, so the lower address is
            // the earlier call.
            EXPECT_LT(ev[0], abort[0]) << "the event precedes the abort";
        }
        // Guards against a parser that splits the environment's string in place, which would leave
        // a shortened list for the next job.
        EXPECT_STREQ(std::getenv("ZELAPI_ERR_ON_FAILURE_CODES"), c.list) << "the list stays whole";
    }
}

// The request of a client creation with every byte distinct.
void fill_client_request(unsigned char *q, uint32_t level)
{
    // The factor 3 is odd, so i * 3 + 1 does not repeat modulo 256 within 228 bytes, and a field
    // copied from the wrong offset is noticed. The level then replaces the first four bytes.
    for (int i = 0; i < 228; ++i)
        q[i] = static_cast<unsigned char>(i * 3 + 1);
    put_be32(q, level);
}

// The request word selects the layout by exact value: 7 lies between 6 and 11 and still gets the
// 80-byte block. In all three layouts request bytes 124 to 127 are left out.
TEST_F(TvJobs, ClientBlocksFollowTheRequestWord)
{
    struct Case {
        uint32_t level;
        size_t size;
        // The earlier level sends the 80-byte block whatever the word.
    } cases[] = {{11, by_level<size_t>(176, 80)}, {6, by_level<size_t>(128, 80)}, {1, 80}, {7, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        EngineProbe e;
        JobPeer peer;
        peer.data = bytes(32, 0);
        peer.attach(e);
        fill_client_request(req_, c.level);
        ASSERT_EQ(ASCswmkcli(dev_.get(), req_, reply_, &route_), 0);
        ASSERT_GE(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_EQ(s.p.syscall_id, 0x8140);
        ASSERT_EQ(s.params.size(), c.size);
        // Starts as zeros, so bytes that no field covers must also be sent as zero, such as 12 to
        // 15 and 172 to 175 of the large block.
        bytes want(c.size, 0);
        auto put = [&](size_t at, size_t from, size_t n) { std::memcpy(want.data() + at, req_ + from, n); };
        if (c.size == 176) {
            // Two words precede the request in this layout, so the request word moves to offset 8,
            // and offset 12 is padding before the 64-byte field at 16.
            put_be32(want.data(), 0xFF000008);
            put_be32(want.data() + 4, 11);
            put(8, 0, 4);
            put(16, 4, 64);
            put(80, 68, 32);
            put(112, 100, 16);
            std::memcpy(want.data() + 128, s.params.data() + 128, 32); // the time stamp: checked below
            put(160, 116, 4);
            put(164, 120, 4);
            put(168, 128, 4);
        } else if (c.size == 128) {
            // The fields keep their request offsets up to 123; the last word then closes the gap,
            // moving from 128 to 124.
            put(0, 0, 4);
            put(4, 4, 64);
            put(68, 68, 32);
            put(100, 100, 16);
            put(116, 116, 4);
            put(120, 120, 4);
            put(124, 128, 4);
        } else {
            // This layout drops the 32-byte and 16-byte fields at request offsets 68 and 100, so
            // the three trailing words move up to 68.
            put(0, 0, 4);
            put(4, 4, 64);
            put(68, 116, 4);
            put(72, 120, 4);
            put(76, 128, 4);
        }
        EXPECT_EQ(s.params, want);
    }
}

TEST_F(TvJobs, TimeStampIsTheLocalTimeOfTheSubmit)
{
#if ZUB_EARLIER_LEVEL
    // The earlier level's 80-byte block carries no time stamp.
    {
        EngineProbe e;
        JobPeer peer;
        peer.attach(e);
        fill_client_request(req_, 11);
        ASSERT_EQ(ASCswmkcli(dev_.get(), req_, reply_, &route_), 0);
        ASSERT_GE(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params.size(), 80u);
        return;
    }
#endif
    ASSERT_TRUE(inqsupport::have_tool("python3")) << "python3 is the oracle here; scripts/setup installs it";
    // In this notation the sign counts westward, so JST-9 is nine hours ahead of UTC. The zones on
    // both sides of UTC tell local time from universal time.
    const char *zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9"};
    // The fraction is 87.65 ms, so the expected .087 also shows that milliseconds are cut off and
    // not rounded to .088.
    const int64_t start = 1798765432LL * 1000000000LL + 87654321LL; // .087 seconds
    for (const char *zone : zones) {
        SCOPED_TRACE(zone);
        const char *old = std::getenv("TZ");
        // Copied because setenv may invalidate the text getenv returned. Afterwards the old
        // pointer merely tells whether TZ was set, so an unset variable is removed again and not
        // left empty.
        const std::string saved = old ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
        // Restarted for each zone, because the oracle formats one fixed second and the submit must
        // happen at that instant.
        plat_vclock_install(start);
        EngineProbe e;
        JobPeer peer;
        peer.attach(e);
        fill_client_request(req_, 11);
        ASSERT_EQ(ASCswmkcli(dev_.get(), req_, reply_, &route_), 0);
        ASSERT_GE(e.calls.size(), 1u);
        const std::string want =
            inqsupport::oracle_output(std::string("TZ='") + zone +
                                      "' python3 -c \"import time; print(time.strftime('%m/%d/%Y %H:%M:%S', "
                                      "time.localtime(1798765432)) + '.087', end='')\"");
        const char *stamp = reinterpret_cast<const char *>(e.calls[0].params.data() + 128);
        // The stamp field is 32 bytes and the text takes 23 of them, so the length search is
        // bounded by the field.
        EXPECT_EQ(std::string(stamp, strnlen(stamp, 32)), want);
        if (old)
            ::setenv("TZ", saved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
}

// The client reply does not keep the data's order: its words 0, 8, 4 and 16 take four consecutive
// data words. Level 11 skips the first data word, so reply word 0 becomes 0x44454647 there and
// 0x40414243 for level 6.
TEST_F(TvJobs, RepliesReceiveTheWordsOfTheLastPoll)
{
    bytes d(32);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(0x40 + i);
    auto at = [&](const unsigned char *p, size_t off) { return get_be32(p + off); };
    auto dw = [&](size_t off) { return get_be32(d.data() + off); };
    struct Case {
        uint32_t level;
        size_t from; // data word of reply word 0
    } cases[] = {{11, by_level<size_t>(4, 0)}, {6, 0}, {1, 0}}; /* the earlier level's block is always 80 bytes */
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        EngineProbe e;
        JobPeer peer;
        peer.running = 2;
        peer.data = d;
        peer.attach(e);
        // A filler that does not occur in the data, so a reply word left unwritten fails the
        // comparison.
        std::memset(reply_, 0xEE, sizeof reply_);
        fill_client_request(req_, c.level);
        ASSERT_EQ(ASCswmkcli(dev_.get(), req_, reply_, &route_), 0);
        EXPECT_EQ(at(reply_, 0), dw(c.from));
        EXPECT_EQ(at(reply_, 8), dw(c.from + 4));
        EXPECT_EQ(at(reply_, 4), dw(c.from + 8));
        EXPECT_EQ(at(reply_, 16), dw(c.from + 12));
        uint32_t status;
        std::memcpy(&status, reply_ + 12, 4);
        EXPECT_EQ(status, 0u);
    }
    {
        EngineProbe e;
        JobPeer peer;
        peer.data = d;
        peer.attach(e);
        // The do-service block: words of the request and its data, rounded to 8.
        unsigned char req[140] = {};
        for (int i = 0; i < 32; ++i)
            req[i] = static_cast<unsigned char>(0x80 + i);
        // Length of the service data that starts at offset 132. The block is a 28-byte head plus 5
        // bytes, 33 in all, rounded up to 40 with zeros.
        put_be32(req + 12, 5);
        std::memcpy(req + 132, "ABCDE", 5);
        ASSERT_EQ(ASCswdoserv(dev_.get(), req, reply_, &route_), 0);
        bytes want(40, 0);
        // Request offsets in the order they are sent: the word at 24 is left out, and the data
        // length at 12 goes last, right before the data.
        const size_t words[] = {0, 4, 8, 16, 20, 28, 12};
        for (size_t i = 0; i < 7; ++i)
            std::memcpy(want.data() + 4 * i, req + words[i], 4);
        std::memcpy(want.data() + 28, "ABCDE", 5);
        EXPECT_EQ(e.calls[0].params, want);
        // The first two data words arrive swapped in the do-service reply.
        EXPECT_EQ(at(reply_, 4), dw(0));
        EXPECT_EQ(at(reply_, 0), dw(4));
    }
}

// For a remove, order17_return_code decides in both formats. A format-6 reply with 5 in the other
// byte and 0 here is a success; 0 there and 7 here is a failure with status 7. Success copies the
// data and sends no abort, failure does the reverse.
TEST_F(TvJobs, RemoveSucceedsOnOrder17WhateverTheFormat)
{
    struct Case {
        bool format6;
        unsigned char second;  // syscall_return_code of a format-6 reply
        unsigned char order17;
        bool ok;
    } cases[] = {{true, 5, 0, true}, {true, 0, 7, false}, {false, 0, 0, true}, {false, 0, 9, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order17);
        EngineProbe e;
        JobPeer peer;
        peer.format6 = c.format6;
        // The peer puts `final` in a different byte for each format, so the case's value is chosen
        // to land in the intended one.
        peer.final = c.format6 ? c.second : c.order17;
        peer.order17_in_f6 = c.order17;
        peer.data = bytes{0xDE, 0xAD, 0xBE, 0xEF};
        peer.attach(e);
        std::memset(reply_, 0, sizeof reply_);
        route_.okay_for_170_abort = 1;
        EXPECT_EQ(ASCswrmcli(dev_.get(), req_, reply_, &route_), 0);
        uint32_t status;
        std::memcpy(&status, reply_ + 12, 4);
        EXPECT_EQ(status, c.ok ? 0u : c.order17);
        EXPECT_EQ(get_be32(reply_), c.ok ? 0xDEADBEEFu : 0u);
        EXPECT_EQ(of(e, 0x0170, 0xABAB).size(), c.ok ? 0u : 1u);
    }
}

// An announced length above the room gives status 255 with nothing copied, though the call returns
// 0: 11 bytes for 10. Announcing 10 while 4 arrived is an inconsistent reply and fails the call
// instead. An exact fit is copied in full.
TEST_F(TvJobs, StatusResultsStayInsideTheCallersBuffer)
{
    struct Case {
        uint32_t announced;
        uint32_t arrived; // result bytes behind the 16-byte head
        uint32_t room;
        int rc;
        unsigned char status;
        uint32_t copied;
    } cases[] = {
        {10, 10, 10, 0, 0, 10}, {11, 11, 10, 0, 255, 0}, {0, 0, 10, 0, 0, 0}, {10, 4, 10, ZUB_INTERNAL_ERROR, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.announced);
        EngineProbe e;
        JobPeer peer;
        peer.data = bytes(16 + c.arrived, 0x5A);
        put_be32(peer.data.data(), 0x11);
        put_be32(peer.data.data() + 8, c.announced);
        peer.attach(e);
        unsigned char req[116] = {};
        put_be32(req + 12, c.room);
        // Larger than the 10 bytes of room, so a copy that runs past the limit would show in the
        // bytes behind it.
        unsigned char buffer[32];
        std::memset(buffer, 0, sizeof buffer);
        T_TV_JOB_STATUS js{};
        js.result_buff_p = buffer;
        js.result_buff_len = c.room;
        EXPECT_EQ(ASCswstatus(dev_.get(), req, &js, &route_), c.rc);
        EXPECT_EQ(js.job_status, c.status);
        EXPECT_EQ(js.received, c.copied);
        for (uint32_t i = 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], i < c.copied ? 0x5A : 0) << i;
        // The head is handed over even when the results are refused, so the caller can still read
        // the length announced.
        EXPECT_EQ(get_be32(js.header + 8), c.announced);
    }
}

// The limit is the room stated in the request, not the size of the buffer: 21 bytes are refused
// for a room of 20 although the buffer holds 64.
TEST_F(TvJobs, ThirdRevisionResultsStayInsideTheCallersBuffer)
{
    struct Case {
        bool doserv;
        uint32_t announced;
        uint32_t room; // word 32 (do-service) or 24 (status) of the request
        unsigned char status;
        uint32_t copied;
    } cases[] = {
        {true, 20, 20, 0, 20}, {true, 21, 20, 255, 0}, {false, 20, 20, 0, 20}, {false, 21, 20, 255, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doserv ? "doserv" : "status");
        SCOPED_TRACE(c.announced);
        EngineProbe e;
        JobPeer peer;
        // The results follow a 160-byte head, and the word at 148 of that head announces their
        // length.
        peer.data = bytes(160 + c.announced, 0x6B);
        put_be32(peer.data.data() + 148, c.announced);
        peer.attach(e);
        unsigned char req[64] = {};
        put_be32(req + (c.doserv ? 32 : 24), c.room);
        unsigned char buffer[64] = {};
        T_TV_JOB_REV3_REPLY j3{};
        j3.result_buff_p = buffer;
        j3.result_buff_len = sizeof buffer;
        const int rc = c.doserv ? ASCswdoserv_920C_B0(dev_.get(), req, &j3, &route_)
                                : ASCswstatus_920C_B0(dev_.get(), req, &j3, &route_);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(j3.job_status, c.status);
        EXPECT_EQ(j3.received, c.copied);
        for (uint32_t i = 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], i < c.copied ? 0x6B : 0) << i;
        EXPECT_EQ(get_be32(j3.header + 148), c.announced);
        ASSERT_GE(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].params.size(), 48u);
    }
}

// A missing argument is reported before the engine is reached, which the call count of zero
// confirms.
TEST_F(TvJobs, MissingArgumentsAndTheTestHook)
{
    T_TV_JOB_STATUS js{};
    T_TV_JOB_REV3_REPLY j3{};
    EngineProbe e;
    EXPECT_EQ(ASCswmkcli(nullptr, req_, reply_, &route_), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswrmcli(dev_.get(), req_, reply_, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswdoserv(dev_.get(), nullptr, reply_, &route_), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswstatus(dev_.get(), req_, nullptr, &route_), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswdoserv_920C_B0(dev_.get(), req_, &j3, nullptr), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCswstatus_920C_B0(nullptr, req_, &j3, &route_), ZUB_MISSING_PARM);
    EXPECT_EQ(ASCsyscetph(dev_.get(), &p_, nullptr, r_.get()), ZUB_MISSING_PARM);
    EXPECT_EQ(e.calls.size(), 0u);
    const char *none[] = {nullptr};
    // Armed with a list that holds nothing but its terminator, the hook disables both functions
    // called below.
    HookArmed hook(none);
    EXPECT_EQ(ASCswstatus(dev_.get(), req_, &js, &route_), ZUB_FUNCTION_DISABLED);
    // The route does not permit an abort here, which would otherwise give 0, so the hook is
    // consulted before the permission.
    EXPECT_EQ(cacheSlotCleanup(dev_.get(), &route_, 1), ZUB_FUNCTION_DISABLED);
    EXPECT_EQ(e.calls.size(), 0u);
}

TEST_F(TvJobs, AbortOnlyWhenPermitted)
{
    EngineProbe e;
    route_.okay_for_170_abort = 0;
    EXPECT_EQ(cacheSlotCleanup(dev_.get(), &route_, 0x12345678), 0);
    EXPECT_EQ(e.calls.size(), 0u);
    route_.okay_for_170_abort = 2; // only 1 permits it
    EXPECT_EQ(cacheSlotCleanup(dev_.get(), &route_, 0x12345678), 0);
    EXPECT_EQ(e.calls.size(), 0u);
    route_.okay_for_170_abort = 1;
    route_.verbose = 3;
    // A status byte and a negative return together: the caller must get the engine's own return
    // value, -16.
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = 0x10;
        return -16;
    };
    EXPECT_EQ(cacheSlotCleanup(dev_.get(), &route_, 0x12345678), -16);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.start_entry, 0x1234u);
    EXPECT_EQ(e.calls[0].p.entry_count, 0x5678u);
    EXPECT_EQ(e.calls[0].verbose, 3);
}

// With sub-order 0 the event code is merged into 0xF000, so 0x0034 becomes 0xF034. The code is
// read from the event in host byte order.
TEST_F(TvJobs, CallHomeEventRecords)
{
    EngineProbe e;
    unsigned char event[12] = {};
    const uint16_t code = 0x0034;
    std::memcpy(event, &code, 2);
    p_.sys_f6_sub_command = 0;
    EXPECT_EQ(ASCsyscetph(dev_.get(), &p_, event, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x8111);
    EXPECT_EQ(e.calls[0].p.syscall_specific, 0xF034);
    EXPECT_EQ(e.calls[0].params.size(), 0u);

    zub_syscall_parms q{};
    q.sys_f6_sub_command = 3;
    q.syscall_specific = 0x1111;
    EXPECT_EQ(ASCsyscetph(dev_.get(), &q, event, r_.get()), 0);
    EXPECT_EQ(e.calls[1].p.syscall_specific, 0x1111) << "another sub-order keeps the caller's value";

    unsigned char record[192];
    for (int i = 0; i < 192; ++i)
        record[i] = static_cast<unsigned char>(i);
    // The word at offset 52 is the one field converted on the way out: the host value 0x01020304
    // is sent as bytes 1, 2, 3, 4, and the other 188 bytes go unchanged.
    const uint32_t host = 0x01020304;
    std::memcpy(record + 52, &host, 4);
    zub_syscall_parms s{};
    EXPECT_EQ(ASCsyscetph_1(dev_.get(), &s, record, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[2].p.sys_f6_sub_format, 1);
    bytes want(record, record + 192);
    want[52] = 1, want[53] = 2, want[54] = 3, want[55] = 4;
    EXPECT_EQ(e.calls[2].params, want);
    uint32_t still;
    std::memcpy(&still, record + 52, 4);
    EXPECT_EQ(still, host) << "the caller's record is not converted";
    EXPECT_EQ(s.extra_parms_p, nullptr) << "the request does not keep the freed block";
}

} // namespace
