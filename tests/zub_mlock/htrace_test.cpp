// Host trace entries and call-home events against the scripted engine on
// the virtual clock (TZ=UTC): the classic record byte for byte, the gates
// of maker, microcode date and level, the call-home block, the audit road
// and the reader's conversion of array timers to host times.
#include <sys/utsname.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "oracle.h"
#include "plat/plat_clock.h"
#include "zub/zub_host.h"
#include "zub/zub_htrace.h"
#include "zub/zub_inqdate.h"

namespace {

using namespace cmdtest;
using inqsupport::have_tool;
using inqsupport::oracle_output;

constexpr int64_t kNow = 1700000000; // 2023-11-14 22:13:20 UTC

class HostTrace : public CmdTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        plat_vclock_install(kNow * 1000000000LL);
        CmdTest::SetUp();
        dev_->is_QRV_device = 1;
        dev_->inquiry_status = 1;
        dev_->ucode_date = 0x20010318;
        dev_->ucode_level = 0x5874;
        dev_->zelm_model = 0x700;
        entry_ = std::make_unique<T_ZUB_HOST_TRACE_ENTRY>();
        std::memset(entry_.get(), 0, sizeof *entry_);
        std::memcpy(entry_->id_a, "AAAAAAAA", 8);
        std::memcpy(entry_->version, "V1.2", 4);
        std::memcpy(entry_->id_b, "BBBBBBBB", 8);
        std::memcpy(entry_->id_d, "DD", 2);
        entry_->event_code = 0x1234;
    }
    void TearDown() override
    {
        CmdTest::TearDown();
        plat_vclock_remove();
    }
    std::unique_ptr<T_ZUB_HOST_TRACE_ENTRY> entry_;
};

std::string padded(const std::string &s, size_t n)
{
    std::string t = s.substr(0, std::min(n, s.size()));
    return t + std::string(n - t.size(), ' ');
}

TEST_F(HostTrace, ClassicRecordByteForByte)
{
    struct utsname u;
    ASSERT_EQ(::uname(&u), 0);
    struct Case {
        std::string text;
        size_t length;
    } cases[] = {{"abc", 88}, {"0123456789abcdef", 104}, {"", 88}, {std::string(31700, 'x'), 31752}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::memcpy(entry_->text, c.text.data(), c.text.size()); // the longest fills the field without a NUL
        entry_->remote_syscall = 1;
        entry_->vql_group = 0x21;
        entry_->hop_count = 2;
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.no_lock = 1;
        p_.sys_f6_sub_command = 4;
        EngineProbe e;
        EXPECT_EQ(ZUB_HostTraceEntry(dev_.get(), entry_.get(), &opts, &p_), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_EQ(s.engine, kSysCall);
        EXPECT_EQ(s.p.syscall_id, 0x8103);
        EXPECT_EQ(s.p.sys_f6_sub_command, 4);
        EXPECT_EQ(s.p.remote_syscall_f, 1);
        EXPECT_EQ(s.p.vql_group_number, 0x21);
        EXPECT_EQ(s.p.vql_hop_list_length, 2);
        EXPECT_EQ(s.p.disable_host_dev_lock_f, 1);
        EXPECT_STREQ(static_cast<const char *>(s.second), dev_->dev_name);
        ASSERT_EQ(s.p.extra_parms_length, c.length);
        ASSERT_EQ(s.params.size(), c.length);
        const std::string rec(s.params.begin(), s.params.end());
        const uint32_t hostid = eXZUB_hostid(0, 0);
        const std::string head = std::string{'\x12', '\x34', static_cast<char>(hostid >> 24),
                                             static_cast<char>(hostid >> 16), static_cast<char>(hostid >> 8),
                                             static_cast<char>(hostid)} +
                                 "DD      " + "BBBBBBBB" + "AAAAAAAA" + "V1.2    " + padded(u.sysname, 8) +
                                 padded(std::string(u.release) + u.version, 8) + "22:13:20" + " " + "11/14/23" +
                                 "        " + ":";
        EXPECT_EQ(rec.substr(0, 80), head);
        const size_t n = std::min<size_t>(c.text.size(), 31664);
        EXPECT_EQ(rec.substr(80, n), c.text.substr(0, n));
        EXPECT_EQ(rec.substr(80 + n), std::string(c.length - 80 - n, ' '));
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        std::memset(entry_->text, 0, sizeof entry_->text);
    }
}

TEST_F(HostTrace, WriterGates)
{
    struct Case {
        const char *what;
        uint8_t qrv;
        uint32_t date;
        int rc;
    } cases[] = {
        {"another maker's device", 0, 0x20010318, -13},
        {"microcode of the day before", 1, 0x19970116, -11},
        {"microcode of the day", 1, 0x19970117, 0},
        {"microcode date unknown", 1, 0, -11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dev_->is_QRV_device = c.qrv;
        dev_->ucode_date = c.date;
        EngineProbe e;
        Capture cap(ZUB_DBG1);
        EXPECT_EQ(zelmAddHostTraceEntry(dev_.get(), nullptr, entry_.get(), 0), c.rc);
        EXPECT_EQ(e.calls.size(), c.rc == 0 ? 1u : 0u);
        const std::string out = cap.text();
        if (c.rc == -13) {
            EXPECT_TRUE(has(out, std::string("Debug: ZUB_HostTraceEntry to ") + dev_->dev_name +
                                     " failed because it is a non-QRV device"))
                << out;
        }
        if (c.rc == -11) {
            EXPECT_TRUE(has(out, std::string("Debug: ZUB_HostTraceEntry to ") + dev_->dev_name +
                                     " failed because the Ucode DOES NOT support host tracing"))
                << out;
        }
    }
    EngineProbe e;
    EXPECT_EQ(ZUB_HostTraceEntry(dev_.get(), nullptr, nullptr, &p_), -105);
    EXPECT_EQ(ZUB_HostTraceEntry(nullptr, entry_.get(), nullptr, &p_), -105);
    EXPECT_EQ(zelmAppPhoneHome(nullptr, &p_, nullptr), -105);
    EXPECT_EQ(ZUB_HostTraceEntry2(nullptr, entry_.get(), nullptr, &p_), -105);
    EXPECT_TRUE(e.calls.empty());
}

// ---- call-home ----

class PhoneHome : public HostTrace {
protected:
    void SetUp() override
    {
        HostTrace::SetUp();
        ev_ = std::make_unique<T_ZUB_APP_EVENT>();
        std::memset(ev_.get(), 0, sizeof *ev_);
        ev_->event_code = 0xABCD0014; // 20
        std::memcpy(ev_->app_id_a, "APPLICAT", 8);
        std::memcpy(ev_->app_id_b, "VENDORID", 8);
        ev_->ver_major = 10;
        ev_->ver_minor = 20;
        ev_->ver_patch = 30;
        std::memcpy(ev_->message, "hello", 5);
        ev_->event_count = 7;
        ev_->event_parm = 0x55;
    }
    std::unique_ptr<T_ZUB_APP_EVENT> ev_;
};

TEST_F(PhoneHome, TraceEntryOnlyForOlderArrays)
{
    struct Case {
        int32_t level;
        uint8_t remote, group;
        uint16_t remote_level;
        bool entry;
    } cases[] = {
        {0x5267, 0, 0, 0, true},       {0x5268, 0, 0, 0, false},      {0x5874, 1, 2, 0x5567, true},
        {0x5267, 1, 2, 0x5568, false}, {0x5267, 1, 0, 0x5000, false}, {0x5267, 0, 2, 0x5000, false},
    };
    ev_->event_count = 0; // no block: the event goes with its word alone
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level * 100 + c.remote * 10 + c.group);
        dev_->ucode_level = c.level;
        std::memset(&p_, 0, sizeof p_);
        p_.remote_syscall_f = c.remote;
        p_.vql_group_number = c.group;
        p_.remote_ucode_version = c.remote_level;
        EngineProbe e;
        EXPECT_EQ(zelmAppPhoneHome(dev_.get(), &p_, ev_.get()), 0);
        ASSERT_EQ(e.calls.size(), c.entry ? 2u : 1u);
        const SentCall &last = e.calls.back();
        EXPECT_EQ(last.p.syscall_id, 0x8111);
        EXPECT_EQ(last.p.syscall_specific, 0xF014); // the event word, sub-order 0
        EXPECT_EQ(last.p.entry_count, 0u);
        EXPECT_EQ(last.p.extra_parms_length, 0u);
        if (c.entry) {
            const std::string rec(e.calls[0].params.begin(), e.calls[0].params.end());
            EXPECT_EQ(e.calls[0].p.syscall_id, 0x8103);
            EXPECT_EQ(rec.substr(0, 2), std::string("\x00\x14", 2));
            EXPECT_EQ(rec.substr(14, 8), "VENDORID");
            EXPECT_EQ(rec.substr(22, 8), "APPLICAT");
            EXPECT_EQ(rec.substr(30, 8), "10.20.3 "); // seven characters and the NUL, sent as a blank
            EXPECT_EQ(rec.substr(80, 5), "hello");
            EXPECT_EQ(e.calls[0].p.remote_syscall_f, c.remote);
        }
    }
}

TEST_F(PhoneHome, EventBlockAboveLevel5670)
{
    std::memcpy(ev_->event_name, "EVENT-NAME", 10);
    std::memcpy(ev_->event_text, "what happened", 13);
    for (int32_t level : {0x5671, 0x5670}) {
        SCOPED_TRACE(level);
        dev_->ucode_level = level;
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 99;
        EngineProbe e;
        EXPECT_EQ(zelmAppPhoneHome(dev_.get(), &p_, ev_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        if (level == 0x5670) {
            EXPECT_EQ(s.p.sys_f6_sub_command, 0);
            EXPECT_EQ(s.p.start_entry, 99u);
            EXPECT_EQ(s.p.extra_parms_length, 0u);
            continue;
        }
        EXPECT_EQ(s.p.sys_f6_sub_command, 1);
        EXPECT_EQ(s.p.start_entry, 3u);
        EXPECT_EQ(s.p.sys_parm1, 0x55u);
        ASSERT_EQ(s.params.size(), 192u);
        bytes want(192, 0);
        std::memcpy(&want[0], "EVENT-NAME", 10);
        std::memcpy(&want[32], "22:13:2", 7);
        std::memcpy(&want[40], "11/14/2", 7);
        std::memcpy(&want[112], "what happened", 13);
        EXPECT_EQ(s.params, want);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    // The start entry by event code.
    const std::pair<uint16_t, uint32_t> starts[] = {{18, 5}, {19, 2}, {20, 3}, {21, 6},
                                                    {22, 7}, {23, 8}, {24, 9}, {25, 99}};
    dev_->ucode_level = 0x5874;
    for (auto [code, start] : starts) {
        ev_->event_code = code;
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 99;
        EngineProbe e;
        EXPECT_EQ(zelmAppPhoneHome(dev_.get(), &p_, ev_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.start_entry, start) << code;
    }
}

// ---- the writer of either road ----

TEST_F(HostTrace, AuditRoadSendsOneEntry)
{
    dev_->ucode_level = 0x5772;
    std::memcpy(entry_->text + 300, "tail text", 9);
    p_.entry_count = 5;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *) { return p->syscall_id == 0x0131 ? -5 : 0; };
    EXPECT_EQ(ZUB_HostTraceEntry2(dev_.get(), entry_.get(), nullptr, &p_), 0);
    const SentCall *w = nullptr;
    for (const SentCall &c : e.calls)
        if (c.p.syscall_id == 0x922A)
            w = &c;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->engine, kTm9200);
    EXPECT_EQ(w->p.sys_f6_sub_command, 0x81);
    EXPECT_EQ(w->p.entry_count, 1u);
    ASSERT_EQ(w->params.size(), 512u);
    const std::string rec(w->params.begin(), w->params.end());
    EXPECT_EQ(rec.substr(0, 32), std::string(reinterpret_cast<char *>(entry_.get()), 32));
    EXPECT_EQ(rec.substr(32, 8), "DD      ");      // NULs of 32-67 become blanks
    EXPECT_EQ(rec[68], 1);
    EXPECT_EQ(rec.substr(136, 16), "0000000000000000"); // the array clock did not answer
    EXPECT_EQ(rec.substr(344, 9), "tail text"); // entry text at 44 + 300
    EXPECT_EQ(get_be32(&w->params[176]), static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(p_.extra_parms_length, 0u);
}

TEST_F(HostTrace, ClassicRoadByOptionsAndLevel)
{
    struct Case {
        int32_t level;
        uint32_t flags;
        uint8_t op;
        bool opts;
        int rc;
        uint32_t length;
    } cases[] = {
        {0x5772, 0x2, 0, true, 0, 196}, {0x5771, 0, 0, false, 0, 196}, {0x5771, 0, 1, true, 0, 512},
        {0x5771, 0, 5, true, -112, 0},  {0x5772, 0x2, 5, true, -112, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level * 10 + c.op);
        dev_->ucode_level = c.level;
        std::memset(&p_, 0, sizeof p_);
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.flags = c.flags;
        opts.op_code = c.op;
        EngineProbe e;
        e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *) { return p->syscall_id == 0x0131 ? -5 : 0; };
        EXPECT_EQ(ZUB_HostTraceEntry2(dev_.get(), entry_.get(), c.opts ? &opts : nullptr, &p_), c.rc);
        std::vector<const SentCall *> sent;
        for (const SentCall &s : e.calls)
            if (s.p.syscall_id == 0x8103 || s.p.syscall_id == 0x922A)
                sent.push_back(&s);
        if (c.rc != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->p.syscall_id, 0x8103);
        EXPECT_EQ(sent[0]->p.sys_f6_sub_command, c.op);
        ASSERT_EQ(sent[0]->params.size(), c.length);
        if (c.length == 196) {
            const std::string rec(sent[0]->params.begin(), sent[0]->params.end());
            EXPECT_EQ(rec.substr(8, 8), "DD      ");
            EXPECT_EQ(rec.substr(56, 8), "22:13:20");
            EXPECT_EQ(rec.substr(64, 9), " 11/14/23");
            EXPECT_EQ(rec[81], ':');
        }
    }
}

TEST(TruncateSpace, CutsTrailingBlanksOfAFieldThatEndsInOne)
{
    struct Case {
        std::string in, out;
    } cases[] = {{"AB      ", std::string("AB\0     ", 8)}, {"ABCDEFGH", "ABCDEFGH"}, {"        ", std::string(1, '\0') + "       "},
                 {"A B    C", "A B    C"}, {"A  B    ", std::string("A  B\0   ", 8)}};
    for (const Case &c : cases) {
        std::string f = c.in;
        EXPECT_EQ(truncate_space(&f[0], 8), 0);
        EXPECT_EQ(f, c.out) << c.in;
    }
}

// ---- the reader ----

constexpr uint32_t kEpoch7 = 1072915200;
constexpr int32_t kOffset = 100; // array clock ahead of the host

// The array clock record: its timer says host time + kOffset.
Reply clock_reply()
{
    Reply a;
    a.recs = {Rec(32).u8(0, 1).u32(16, static_cast<uint32_t>((kNow + kOffset - kEpoch7) * 2))};
    return a;
}

std::string gmtime_texts(uint32_t t)
{
    return oracle_output("python3 -c \"import time; g = time.gmtime(" + std::to_string(t) +
                         "); print(time.strftime('%m/%d/%y%H:%M:%S', g), end='')\"");
}

TEST_F(HostTrace, ReaderConvertsTimersOfTheEntriesAsked)
{
    ASSERT_TRUE(have_tool("python3")) << "python3 is the oracle of this test";
    IN_CHILD([&] {
        dev_->ucode_level = 0x5874;
        const uint32_t timers[5] = {1000, 2000001, 600000000, 654321987, 10};
        Reply entries;
        for (uint32_t t : timers) {
            Rec r(512);
            r.fill(' ');
            r.u32(0, 7).u32(4, t).u32(12, 0).u32(176, 0).u32(180, 0).u16(184, 0).u16(186, 0);
            for (int i = 0; i < 2; ++i)
                r.u8(32 + i, static_cast<uint8_t>('A' + i));
            entries.recs.push_back(r);
        }
        EngineProbe e;
        e.script(kTm9200, 0x922A, 0x02, {entries});
        e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
            return p->syscall_id == 0x0131 ? EngineProbe::apply(clock_reply(), p, r) : 0;
        };
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.op_code = 2;
        opts.flags = ZUB_HTRACE_F_AUDIT;
        opts.entry_count = 3;
        opts.first_index = 4;
        std::vector<unsigned char> out(3 * 512, 0xEE);
        uint32_t count = 0;
        ASSERT_EQ(ZUB_RdHostTraceEntry(dev_.get(), out.data(), &opts, &p_, &count), 0);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(dev_->time_offset, kOffset);
        const SentCall *q = nullptr;
        for (const SentCall &c : e.calls)
            if (c.p.syscall_id == 0x922A)
                q = &c;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->p.start_entry, 3u);
        EXPECT_EQ(q->p.entry_count, 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const unsigned char *x = out.data() + 512 * i;
            const uint32_t host = kEpoch7 + timers[i] / 2 - kOffset;
            EXPECT_EQ(h32(x + 4), host);
            const std::string texts = gmtime_texts(host);
            ASSERT_EQ(texts.size(), 16u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(x + 136), 16), texts);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(x + 32), 8), std::string("AB\0     ", 8));
        }
    });
}

TEST_F(HostTrace, ReaderStatusAndFailures)
{
    IN_CHILD([&] {
        // An empty log: the raw status record with both indices raised by one.
        {
            Reply st;
            st.recs = {Rec(24).u32(0, 0).u32(4, 6).u32(16, 9)};
            EngineProbe e;
            e.script(kTm9200, 0x922A, 0x01, {st});
            e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
                return p->syscall_id == 0x0131 ? EngineProbe::apply(clock_reply(), p, r) : 0;
            };
            T_ZUB_HOST_TRACE_OPTS opts{};
            opts.op_code = 1;
            opts.flags = ZUB_HTRACE_F_AUDIT;
            std::vector<unsigned char> out(512, 0xEE);
            uint32_t count = 9;
            ASSERT_EQ(ZUB_RdHostTraceEntry(dev_.get(), out.data(), &opts, &p_, &count), 0);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(h32(&out[0]), 0u);
            EXPECT_EQ(h32(&out[4]), 7u);
            EXPECT_EQ(h32(&out[16]), 10u);
            EXPECT_EQ(out[24], 0xEE);
        }
        // Gates and a failed first read.
        struct Case {
            const char *what;
            uint8_t qrv;
            int32_t level;
            uint8_t op;
            uint8_t status;
            int rc;
        } cases[] = {
            {"another maker", 0, 0x5874, 2, 0, -13},   {"code level 0x67", 1, 0x5867, 2, 0, -11},
            {"op_code 5", 1, 0x5874, 5, 0, -112},     {"status 0x83", 1, 0x5874, 2, 0x83, 450},
            {"status 0x84", 1, 0x5874, 2, 0x84, -1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            dev_->is_QRV_device = c.qrv;
            dev_->ucode_level = c.level;
            EngineProbe e;
            Reply fail;
            fail.rc = -16;
            fail.status = c.status;
            e.script(kComplex, 0x0188, 2, {fail});
            T_ZUB_HOST_TRACE_OPTS opts{};
            opts.op_code = c.op;
            opts.entry_count = 1;
            std::vector<unsigned char> out(512);
            EXPECT_EQ(ZUB_RdHostTraceEntry(dev_.get(), out.data(), &opts, &p_, nullptr), c.rc);
        }
        T_ZUB_HOST_TRACE_OPTS opts{};
        unsigned char out[512];
        EXPECT_EQ(ZUB_RdHostTraceEntry(dev_.get(), out, nullptr, &p_, nullptr), -105);
        EXPECT_EQ(ZUB_RdHostTraceEntry(dev_.get(), nullptr, &opts, &p_, nullptr), -105);
    });
}

TEST_F(HostTrace, ReaderRefusesACountPastWhatArrived)
{
    IN_CHILD([&] {
        Reply entries;
        entries.recs = {Rec(512), Rec(512)};
        entries.records = 200; // more than the data area holds
        EngineProbe e;
        e.script(kTm9200, 0x922A, 0x02, {entries});
        e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
            return p->syscall_id == 0x0131 ? EngineProbe::apply(clock_reply(), p, r) : 0;
        };
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.op_code = 2;
        opts.flags = ZUB_HTRACE_F_AUDIT;
        opts.entry_count = 2;
        std::vector<unsigned char> out(2 * 512);
        EXPECT_EQ(ZUB_RdHostTraceEntry(dev_.get(), out.data(), &opts, &p_, nullptr), -109);
    });
}

} // namespace

namespace {

TEST(InqCheckCodeDate, ComparesTheArrayDateWithTheGivenOne)
{
    inqsupport::init_library();
    struct Case {
        uint32_t have;
        unsigned char date[4];
        int inquiry_status;
        uint8_t sp;
        int rc;
    } cases[] = {
        {0x19970117, {0, 0x01, 0x17, 0x97}, 1, 0, 0},  {0x19970116, {0, 0x01, 0x17, 0x97}, 1, 0, -1},
        {0x20010101, {0, 0x01, 0x17, 0x97}, 1, 0, 0},  {0x20050101, {0, 0x12, 0x31, 0x04}, 1, 0, 0},
        {0x20041231, {0, 0x12, 0x31, 0x04}, 1, 0, 0},  {0x20041230, {0, 0x12, 0x31, 0x04}, 1, 0, -1},
        {0x20010101, {0, 0x1A, 0x17, 0x97}, 1, 0, -3}, {0x20010101, {0, 0x01, 0x17, 0x9F}, 1, 0, -3},
        {0, {0, 0x01, 0x17, 0x97}, 1, 0, -4},          {0x20010101, {0, 0x01, 0x17, 0x97}, 0, 0, -2},
        {0x19900101, {0, 0x01, 0x17, 0x97}, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.have);
        T_ZUB_DEVICE d{};
        d.ucode_date = c.have;
        d.inquiry_status = c.inquiry_status;
        d.sp_flag = c.sp;
        EXPECT_EQ(inq_check_code_date("dev", &d, c.date), c.rc);
    }
    EXPECT_EQ(inq_check_code_date("dev", nullptr, cases[0].date), -105);
}

} // namespace
