// Inline commands of the newer code families as the array command 0x8145,
// the inline list 0x9254, background tasks of 0xD0 polled every 5 s on the
// virtual clock, and the status of tag texts, singly and in batches.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inline_test_util.h"
#include "simcore/sim_bytes.h"
#include "zub/zub_engine.h"
#include "zub/zub_sactv.h"

namespace {

using namespace inltest;

constexpr uint16_t kNewer = 0x5874;

std::vector<simcore::F6Request> sent(const InlineHost &h, uint16_t id)
{
    std::vector<simcore::F6Request> v;
    for (const auto &r : h.array->requests())
        if (r.syscall_id == id)
            v.push_back(r);
    return v;
}

std::string hex4(unsigned v)
{
    char t[8];
    std::snprintf(t, sizeof t, "%04X", v & 0xFFFFu);
    return t;
}

// The text appended at offset 96 of a reply's data area.
std::string at96(const unsigned char *data) { return std::string(reinterpret_cast<const char *>(data) + 96); }

// An 0x8145 request of a parsed text as the caller of D0InlinesPoll builds it.
struct Inline8145 {
    explicit Inline8145(uint32_t code, uint32_t item1 = 0)
    {
        std::memset(&p, 0, sizeof p);
        simcore::put_be32(block + 8, code);
        simcore::put_be32(block + 12, item1);
        p.syscall_id = 0x8145;
        p.extra_parms_p = block;
        p.extra_parms_length = sizeof block;
        p.start_entry = 3;
    }
    unsigned char block[96] = {};
    zub_syscall_parms p;
};

TEST(InlineArrayCommand, TextRoadAndDirectorSelection)
{
    const struct {
        const char *text;
        uint32_t start_entry;
    } cases[] = {
        {"8F,1,2\n", 3},   // the director that presents the device
        {"R5,8F,1,2\n", 5},
        {"$8F,1,2\n", 0xFF},
        {"CA,1,2\n", 0xBB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kNewer);
            h.sim->add(answer(0x8F, "HELLO"));
            h.sim->add(answer(0xCA, "HELLO"));
            ReplyBuf reply;
            ASSERT_EQ(zub_inlinef(h.dev(), nullptr, c.text, reply.get(), 30, 0, 0, nullptr, 0), 5);
            EXPECT_EQ(reply.text(), "HELLO");
            const auto rq = sent(h, 0x8145);
            ASSERT_EQ(rq.size(), 1u);
            EXPECT_EQ(rq[0].start_entry, c.start_entry);
            ASSERT_EQ(rq[0].body.size(), 96u);
            EXPECT_EQ(simcore::get_be32(&rq[0].body[0]), 0u);
            EXPECT_EQ(simcore::get_be32(&rq[0].body[8]) & 0xFF, static_cast<uint32_t>(c.text[0] == 'C' ? 0xCA : 0x8F));
            const size_t item1 = 12;
            EXPECT_EQ(simcore::get_be32(&rq[0].body[item1]), 1u);
            EXPECT_EQ(simcore::get_be32(&rq[0].body[item1 + 4]), 2u);
        });
    }
}

TEST(InlineArrayCommand, BackgroundTaskDoneAtOnceOrAfterPolls)
{
    const struct {
        uint32_t run;
        size_t status_queries;
        int64_t seconds;
    } cases[] = {{0, 1, 0}, {12, 4, 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.run);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kNewer);
            h.sim->add(answer(0xD0, "STARTED", 0, c.run));
            ReplyBuf reply;
            const int rc = zub_inlinef(h.dev(), nullptr, "D0,1\n", reply.get(), 300, 0, 0, nullptr, 0);
            ASSERT_GT(rc, 96);
            const unsigned tag = (static_cast<unsigned char>(reply.b[0]) << 8) | static_cast<unsigned char>(reply.b[1]);
            EXPECT_EQ(at96(reinterpret_cast<const unsigned char *>(reply.get())),
                      "STARTEDD0 BACKGROUND DONE. TAG: " + hex4(tag));
            const auto d0 = sent(h, 0x8145);
            ASSERT_EQ(d0.size(), 1u);
            EXPECT_EQ(d0[0].sub_command, 2);
            const auto polls = sent(h, 0x0161);
            ASSERT_EQ(polls.size(), c.status_queries);
            EXPECT_EQ(polls[0].start_entry, tag);
            EXPECT_EQ(polls[0].sub_format, 1); // level 0x5874 is above 0x16F2
            EXPECT_EQ(clock.elapsed(), c.seconds);
        });
    }
}

TEST(InlineArrayCommand, BackgroundTaskEndedUnsuccessfully)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kNewer);
        h.sim->add(answer(0xD0, "", 0x21, 6));
        Inline8145 q(0xD0, 1);
        q.p.sys_f6_sub_command = 2;
        auto r = new_results();
        EXPECT_EQ(D0InlinesPoll(h.dev(), &q.p, r.get(), 60, 0), INLINES_UTIL_FAILED);
        EXPECT_EQ(at96(r->data), "D0 BACKGROUND NOT DONE.21");
        // The larger of the reply's length (its 96-byte head and the empty text's NUL) and 96, plus the text.
        EXPECT_EQ(r->data_length, 97 + std::strlen("D0 BACKGROUND NOT DONE.21"));
        ReplyBuf reply;
        EXPECT_EQ(zub_inlinef(h.dev(), nullptr, "D0,1\n", reply.get(), 60, 0, 0, nullptr, 0), INLINES_UTIL_FAILED);
    });
}

TEST(InlineArrayCommand, IgnoringTheSleepHandsBackTheTagAtOnce)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kNewer);
        h.sim->add(answer(0xD0, "", 0, 1000));
        Inline8145 q(0xD0, 1);
        q.p.sys_f6_sub_command = 2;
        q.p.start_entry = 0x0C;
        q.p.ignore_requested_sleep_f = 1;
        auto r = new_results();
        EXPECT_EQ(D0InlinesPoll(h.dev(), &q.p, r.get(), 60, 0), INLINE_TIMEOUT_ERROR);
        const unsigned tag = simcore::get_be16(r->data);
        EXPECT_EQ(at96(r->data), "TAG:0161" + hex4(tag) + "#0C");
        EXPECT_TRUE(sent(h, 0x0161).empty());
        EXPECT_EQ(clock.elapsed(), 0);
    });
}

TEST(InlineArrayCommand, PollingTimeoutDefaultsAndCap)
{
    const struct {
        int timeout;
        int64_t seconds;
    } cases[] = {{0, 300}, {5000, 3600}, {12, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeout);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kNewer);
            h.sim->add(answer(0xD0, "", 0, 100000));
            Inline8145 q(0xD0, 1);
            q.p.sys_f6_sub_command = 2;
            auto r = new_results();
            EXPECT_EQ(D0InlinesPoll(h.dev(), &q.p, r.get(), c.timeout, 0), INLINE_TIMEOUT_ERROR);
            EXPECT_EQ(clock.elapsed(), c.seconds);
            EXPECT_EQ(sent(h, 0x0161).size(), static_cast<size_t>(c.seconds / 5 + 1));
            EXPECT_EQ(at96(r->data).rfind("TAG:0161", 0), 0u);
        });
    }
}

TEST(InlineArrayCommand, OlderFamiliesDoNotPoll)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(0x5266);
        Inline8145 q(0xD0, 1);
        auto r = new_results();
        EXPECT_EQ(D0InlinesPoll(h.dev(), &q.p, r.get(), 60, 0), -134);
        T_ZUB_D0_TAG_LIST list{nullptr, 0};
        EXPECT_EQ(ZUB_GetD0TagStatus(&list, h.dev(), &q.p), -134);
        EXPECT_EQ(ZUB_CheckD0TagStatus(&list, h.dev(), &q.p, 0), -134);
        EXPECT_TRUE(h.array->requests().empty());
    });
}

TEST(InlinesSyscall, StartEntryAgainstTheCommandsSelection)
{
    const struct {
        const char *text;
        uint32_t caller;
        int rc;
        uint32_t used;
    } cases[] = {
        {"$CA,1\n", 0x10, -27, 0},
        {"$CA,1\n", 0, 0, 0xFF},
        {"$CA,1\n", 0xFF, 0, 0xFF},
        {"EE,1\n", 0x07, -27, 0},
        {"8F,1\n", 0, 0, 9},       // no selection: the request's director
        {"8F,1\n", 0x07, 0, 7},
        {"R4,8D,1\n", 0x07, 0, 4}, // 0x8D with a director: the director wins
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kNewer);
            for (uint8_t code : {0xCA, 0xEE, 0x8F, 0x8D})
                h.sim->add(answer(code, "x"));
            zub_syscall_parms p;
            std::memset(&p, 0, sizeof p);
            p.director = 9;
            p.start_entry = c.caller;
            auto r = new_results();
            EXPECT_EQ(ASCInlines_syscall(h.dev(), &p, r.get(), const_cast<char *>(c.text), 0), c.rc);
            const auto rq = sent(h, 0x8145);
            if (c.rc != 0) {
                EXPECT_TRUE(rq.empty());
                return;
            }
            ASSERT_EQ(rq.size(), 1u);
            EXPECT_EQ(rq[0].start_entry, c.used);
            EXPECT_EQ(p.start_entry, c.used); // written back
        });
    }
}

TEST(InlinesSyscall, BlockSizeAndMetaMark)
{
    const struct {
        const char *text;
        uint16_t remote_level; // 0: the device's own family
        size_t size;
        long meta_at;          // -1: none
    } cases[] = {
        {"D0,1\n", 0, 96, 56},
        {"F0,1\n", 0, 96, 56},
        {"BC,1,1D0\n", 0, 96, 64},
        {"BC,1,2\n", 0, 96, -1},
        {"D0,1\n", 0x5267, 56, -1}, // the 56-byte block has no room at 56
        {"BC,1,F0\n", 0x5267, 56, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kNewer);
            for (uint8_t code : {0xD0, 0xF0, 0xBC})
                h.sim->add(answer(code, "x"));
            zub_syscall_parms p;
            std::memset(&p, 0, sizeof p);
            p.director = 2;
            p.ckd_striped_meta_f = 1;
            if (c.remote_level != 0) {
                p.remote_syscall_f = 1;
                p.remote_ucode_version = c.remote_level;
            }
            auto r = new_results();
            ASSERT_EQ(ASCInlines_syscall(h.dev(), &p, r.get(), const_cast<char *>(c.text), 0), 0);
            const auto rq = sent(h, 0x8145);
            ASSERT_EQ(rq.size(), 1u);
            ASSERT_EQ(rq[0].body.size(), c.size);
            const std::string body(rq[0].body.begin(), rq[0].body.end());
            const size_t at = body.find("META");
            EXPECT_EQ(at == std::string::npos ? -1L : static_cast<long>(at), c.meta_at);
        });
    }
}

TEST(InlinesSyscall, ListBlockTravelsBigEndianAndComesBackUnchanged)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kNewer);
        h.sim->set_list_task(7, 0);
        std::vector<unsigned char> block(16 + 24 * 2, 0);
        const uint32_t id = 0x4C495354; // four characters
        const uint16_t count = 2;
        std::memcpy(&block[4], &id, 4);
        std::memcpy(&block[8], &count, 2);
        for (uint32_t w = 0; w < 10; ++w) {
            const uint32_t v = 0x01020300u + w;
            std::memcpy(&block[16 + 24 * (w / 5) + 4 * (w % 5)], &v, 4);
        }
        const std::vector<unsigned char> before = block;
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.syscall_id = 0x9254;
        p.director_num = 4;
        auto r = new_results();
        EXPECT_EQ(ASCInlines_syscall(h.dev(), &p, r.get(), block.data(), 0), 0);
        EXPECT_EQ(block, before);
        const auto rq = sent(h, 0x9254);
        ASSERT_EQ(rq.size(), 1u);
        ASSERT_EQ(rq[0].body.size(), block.size());
        EXPECT_EQ(simcore::get_be32(&rq[0].body[4]), id);
        EXPECT_EQ(simcore::get_be16(&rq[0].body[8]), count);
        EXPECT_EQ(simcore::get_be32(&rq[0].body[16 + 24 + 4]), 0x01020306u);
        EXPECT_EQ(rq[0].entry_count, count);
        // The list's task ran 7 s: polls at 0, 5 and 10 s.
        EXPECT_EQ(sent(h, 0x0161).size(), 3u);
        EXPECT_EQ(at96(r->data).rfind("D0 BACKGROUND DONE. TAG: ", 0), 0u);
    });
}

// An array behind the user transport (connection type 5): a running 0x8145
// task answers -7 with its 16-byte tag in the data area, and the tag-status
// record of tag 0x0ABC shows a task; both end at `end` on the virtual clock.
struct UserArray {
    static inline time_t end = 0;
    static inline unsigned char tag16[16] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                             0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    static int call(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, int)
    {
        const bool running = plat_time() < end;
        if (p->syscall_id == 0x8145) {
            if (!running)
                return 0;
            std::memcpy(r->data, tag16, 16);
            r->data_length = 16;
            return -7;
        }
        if (p->syscall_id == 0x0161 && p->start_entry == 0x0ABC) {
            std::memset(r->data, 0, 24);
            r->data[16] = running ? 1 : 0;
            r->data_length = 24;
            r->number_of_records = 1;
            r->bytes_per_record = 24;
            return 0;
        }
        return -16;
    }
};

TEST(TagStatus, MixedTagsRunningThenEnded)
{
    IN_CHILD([] {
        VirtualClock clock;
        init_library();
        ASSERT_EQ(regUserDefdSyscallFn(&UserArray::call), 0);
        DevicePtr dev = new_device("/dev/rdsk/c9t0d0s2", 0x5873);
        dev->connection_type = ZUB_CONN_USER;
        UserArray::end = plat_time() + 20;
        // A running 0x8145 task gives its tag text.
        Inline8145 q(0x77);
        auto r = new_results();
        ASSERT_EQ(D0InlinesPoll(dev.get(), &q.p, r.get(), 60, 0), INLINE_TIMEOUT_ERROR);
        const std::string t8145 = at96(r->data);
        EXPECT_EQ(t8145, "TAG:8145123456789ABCDEF00511223344556677");

        std::vector<T_ZUB_D0_TAG_ENTRY> e(3);
        std::memset(e.data(), 0, sizeof(T_ZUB_D0_TAG_ENTRY) * e.size());
        std::snprintf(e[0].tag, sizeof e[0].tag, "%s", t8145.c_str());
        std::snprintf(e[1].tag, sizeof e[1].tag, "%s", "TAG:01610ABC#05");
        std::snprintf(e[2].tag, sizeof e[2].tag, "%s", "NOT A TAG");
        T_ZUB_D0_TAG_LIST list{e.data(), 3};
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.start_entry = 3;
        ASSERT_EQ(ZUB_GetD0TagStatus(&list, dev.get(), &p), 0);
        EXPECT_EQ(e[0].status, ZUB_D0_RUNNING);
        EXPECT_EQ(std::string(e[0].tag), t8145); // renewed with the same tag
        EXPECT_EQ(e[1].status, ZUB_D0_RUNNING);
        EXPECT_EQ(e[1].record[16], 1);
        EXPECT_EQ(e[2].status, ZUB_D0_NOT_A_TAG);

        plat_vclock_advance(30LL * 1000000000LL);
        ASSERT_EQ(ZUB_GetD0TagStatus(&list, dev.get(), &p), 0);
        EXPECT_EQ(e[0].status, ZUB_D0_ENDED);
        EXPECT_EQ(e[1].status, ZUB_D0_ENDED);
        EXPECT_EQ(e[2].status, ZUB_D0_NOT_A_TAG);
    });
}

TEST(TagStatus, ShortTagTextIsNotATag)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(0x5873);
        std::vector<T_ZUB_D0_TAG_ENTRY> e(1);
        std::memset(e.data(), 0, sizeof(T_ZUB_D0_TAG_ENTRY));
        std::snprintf(e[0].tag, sizeof e[0].tag, "%s", "TAG:81450000000000000000");
        T_ZUB_D0_TAG_LIST list{e.data(), 1};
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        EXPECT_EQ(ZUB_GetD0TagStatus(&list, h.dev(), &p), 0);
        EXPECT_EQ(e[0].status, ZUB_D0_NOT_A_TAG);
        EXPECT_TRUE(h.array->requests().empty());
    });
}

TEST(TagStatus, ManyTagsGoInBatchesOfSixtyFour)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kNewer);
        std::vector<std::string> tags;
        for (int i = 0; i < 130; ++i) {
            // Every second task ends unsuccessfully at once, the others run on.
            const bool failed = i % 2 == 1;
            h.sim->add(answer(0xD0, "", failed ? 0x33 : 0, failed ? 0 : 10));
            Inline8145 q(0xD0, 1);
            q.p.sys_f6_sub_command = 2;
            q.p.ignore_requested_sleep_f = 1;
            q.p.start_entry = 5;
            auto r = new_results();
            ASSERT_EQ(D0InlinesPoll(h.dev(), &q.p, r.get(), 60, 0), INLINE_TIMEOUT_ERROR);
            tags.push_back(at96(r->data));
        }
        // Other texts mixed in are left alone.
        std::vector<T_ZUB_D0_CHECK_ENTRY> e(135);
        std::memset(e.data(), 0, sizeof(T_ZUB_D0_CHECK_ENTRY) * e.size());
        std::vector<int> which(135, -1);
        for (size_t i = 0, t = 0; i < e.size(); ++i) {
            if (i % 27 == 13) {
                std::snprintf(e[i].tag, sizeof e[i].tag, "%s", "some text");
                continue;
            }
            which[i] = static_cast<int>(t);
            std::snprintf(e[i].tag, sizeof e[i].tag, "%s", tags[t++].c_str());
        }
        T_ZUB_D0_TAG_LIST list{e.data(), static_cast<int32_t>(e.size())};
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.sys_f6_sub_command = 5;
        ASSERT_EQ(ZUB_CheckD0TagStatus(&list, h.dev(), &p, 0), 0);
        const auto batches = sent(h, 0x9206);
        ASSERT_EQ(batches.size(), 3u);
        EXPECT_EQ(batches[0].entry_count, 64u);
        EXPECT_EQ(batches[1].entry_count, 64u);
        EXPECT_EQ(batches[2].entry_count, 2u);
        EXPECT_EQ(batches[2].body.size(), 16u);
        for (size_t i = 0; i < e.size(); ++i) {
            SCOPED_TRACE(i);
            if (which[i] < 0) {
                EXPECT_EQ(e[i].status, ZUB_D0_NOT_A_TAG);
                continue;
            }
            const bool failed = which[i] % 2 == 1;
            EXPECT_EQ(e[i].status, failed ? ZUB_D0_ENDED : ZUB_D0_RUNNING);
            EXPECT_EQ(e[i].status_byte, failed ? 0x33 : 0);
        }
    });
}

TEST(TagStatus, CheckRefusesOtherSubCommands)
{
    IN_CHILD([] {
        InlineHost h(kNewer);
        T_ZUB_D0_TAG_LIST list{nullptr, 0};
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.sys_f6_sub_command = 4;
        EXPECT_EQ(ZUB_CheckD0TagStatus(&list, h.dev(), &p, 0), ZUB_BAD_PARMS);
        EXPECT_EQ(ZUB_GetD0TagStatus(nullptr, h.dev(), &p), ZUB_MISSING_PARM);
    });
}

} // namespace
