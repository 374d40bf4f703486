// Differential-bitmap sessions through the real engine to the simulated
// array's session store, in process on the virtual clock: the parameter
// bytes the array receives, the rounding of the word range, the refused
// ranges, and the bitmap read back with its word cap.
#include <memory>
#include <string>
#include <vector>

#include "sim_gatekeeper.h"
#include "simcore/sim_array_sdbf.h"
#include "zub/zub_sdbf.h"

namespace {

using namespace cmdtest;
using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string &text)
{
    Bytes b;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        b.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

struct Sdbf : SimArrayGatekeeper {
    std::shared_ptr<simcore::ArraySdbf> store = simcore::load_sdbf_model(*array);

    uint16_t open()
    {
        zub_syscall_parms p{};
        T_ZUB_SDBF_OPEN_REQ in{0x0042, 7};
        T_ZUB_SDBF_OPEN_RESULT out{};
        EXPECT_EQ(zelmOpenSdbfSession(dev.get(), nullptr, &p, &in, &out, 0), 0);
        return out.session;
    }
    Bytes last_body(uint16_t code) const
    {
        const auto s = sent(code);
        return s.empty() ? Bytes{} : s.back().body;
    }
};

std::unique_ptr<T_ZUB_SDBF_BITMAP> bitmap(uint16_t session, uint16_t first, uint16_t last)
{
    auto b = std::make_unique<T_ZUB_SDBF_BITMAP>();
    std::memset(b.get(), 0, sizeof *b);
    b->session = session;
    b->hdr_4 = 0x0102;
    b->hdr_6[0] = 0xAA;
    b->hdr_6[1] = 0xBB;
    b->first_word = first;
    b->last_word = last;
    b->value_12 = 0xDEADBEEF;
    for (size_t i = 0; i < ZUB_SDBF_MAX_WORDS; ++i)
        b->words[i] = static_cast<uint16_t>(0x1111 * (i % 15 + 1));
    return b;
}

TEST(SdbfSessions, OpenSetResetGetCancel)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Sdbf a;
        zub_syscall_parms p{};
        T_ZUB_SDBF_OPEN_REQ in{0x0042, 7};
        T_ZUB_SDBF_OPEN_RESULT out{};
        ASSERT_EQ(zelmOpenSdbfSession(a.dev.get(), nullptr, &p, &in, &out, 0), 0);
        EXPECT_EQ(out.session, 0x0101);
        EXPECT_EQ(out.b3, 0x01);
        EXPECT_EQ(out.value_4, 0x0042);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.format, 6);
        EXPECT_EQ(p.syscall_id, 0x010D);
        EXPECT_EQ(p.syscall_specific, 7);

        auto b = bitmap(out.session, 2, 5);
        unsigned char status = 0;
        ASSERT_EQ(zelmSetSdbfBitmap(a.dev.get(), nullptr, &p, b.get(), &status, 0), 0);
        EXPECT_EQ(status, 0);
        b->words[0] = 0x0101;
        b->words[1] = b->words[2] = b->words[3] = 0;
        ASSERT_EQ(zelmResetSdbfBitmap(a.dev.get(), nullptr, &p, b.get(), &status, 0), 0);

        T_ZUB_SDBF_GET_REQ g{};
        g.session = out.session;
        auto data = std::make_unique<T_ZUB_SDBF_BITMAP_DATA>();
        ASSERT_EQ(zelmGetSdbfBitmap(a.dev.get(), nullptr, &p, &g, data.get(), 0), 0);
        EXPECT_EQ(data->session, 0x0101);
        EXPECT_EQ(data->values[0], simcore::ArraySdbf::kWords);
        const uint16_t want[] = {0, 0, 0x1010, 0x2222, 0x3333, 0x4444, 0};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(data->words[i], want[i]) << i;
        EXPECT_EQ(data->words[simcore::ArraySdbf::kWords], 0xFFFF);
        EXPECT_EQ(data->status, 0);
        EXPECT_EQ(data->format, 6);

        T_ZUB_SDBF_CANCEL_REQ c{};
        c.session = out.session;
        ASSERT_EQ(zelmCancelSdbfSession(a.dev.get(), nullptr, &p, &c, &status, 0), 0);
        EXPECT_TRUE(a.store->sessions().empty());
        // The session is gone: the array's status byte comes back.
        EXPECT_EQ(zelmCancelSdbfSession(a.dev.get(), nullptr, &p, &c, &status, 0), -16);
        EXPECT_EQ(status, 0x05);
        EXPECT_EQ(zelmGetSdbfBitmap(a.dev.get(), nullptr, &p, &g, data.get(), 0), -16);
        EXPECT_EQ(data->status, 0x05);
        EXPECT_EQ(data->session, 0);
    });
}

TEST(SdbfSessions, SetSendsTheRangeRoundedToFourWords)
{
    const std::string head = "01 02 aa bb ";
    const std::string rest27(27 * 3, ' ');
    std::string zeros27;
    for (int i = 0; i < 27; ++i)
        zeros27 += "00 ";
    struct Case {
        const char *name;
        uint16_t first, last;
        uint8_t flags;
        uint32_t length;
        std::string body;
        uint8_t flags_after;
        uint32_t value_after;
    } cases[] = {
        {"one word", 3, 3, 0, 48, head + "00 03 00 03 00 00 00 00 02 " + zeros27 + "11 11 22 22 33 33 44 44 ", 0x02, 0},
        {"six words", 10, 15, 0, 56,
         head + "00 0a 00 0f 00 00 00 00 02 " + zeros27 + "11 11 22 22 33 33 44 44 55 55 66 66 77 77 88 88 ", 0x02,
         0},
        {"eight words", 0, 7, 0, 56,
         head + "00 00 00 07 00 00 00 00 02 " + zeros27 + "11 11 22 22 33 33 44 44 55 55 66 66 77 77 88 88 ", 0x02,
         0},
        {"whole session", 0, 7, 0x01, 40, head + "00 00 00 07 ef be ad de 01 " + zeros27, 0x01, 0xDEADBEEF},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            plat_vclock_install(0);
            Sdbf a;
            const uint16_t s = a.open();
            auto b = bitmap(s, k.first, k.last);
            b->flags = k.flags;
            zub_syscall_parms p{};
            unsigned char status = 0;
            ASSERT_EQ(zelmSetSdbfBitmap(a.dev.get(), nullptr, &p, b.get(), &status, 0), 0);
            EXPECT_EQ(p.syscall_id, 0x8102);
            EXPECT_EQ(p.start_entry, s);
            EXPECT_EQ(p.extra_parms_length, k.length);
            EXPECT_EQ(a.last_body(0x8102), hex(k.body));
            EXPECT_EQ(b->flags, k.flags_after);
            EXPECT_EQ(b->value_12, k.value_after);
            EXPECT_EQ(b->words[0], 0x1111); // the caller's words stay in host order
        });
    }
}

TEST(SdbfSessions, RangesBeyondTheRecordAreRefused)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Sdbf a;
        const uint16_t s = a.open();
        struct Case {
            uint16_t first, last;
            int rc;
        } cases[] = {{5, 4, -112}, {0, 16128, -112}, {1, 16128, 0}, {0, 16127, 0}, {65535, 0, -112}};
        for (const Case &k : cases) {
            SCOPED_TRACE(std::to_string(k.first) + ".." + std::to_string(k.last));
            auto b = bitmap(s, k.first, k.last);
            zub_syscall_parms p{};
            unsigned char status = 0x33;
            const size_t before = a.sent(0x8101).size();
            EXPECT_EQ(zelmResetSdbfBitmap(a.dev.get(), nullptr, &p, b.get(), &status, 0), k.rc);
            EXPECT_EQ(a.sent(0x8101).size(), before + (k.rc == 0 ? 1 : 0));
            if (k.rc == 0) {
                EXPECT_EQ(p.extra_parms_length, 40u + 2 * 16128);
            } else {
                EXPECT_EQ(b->flags, 0);
            }
        }
    });
}

TEST(SdbfSessions, GetWordsFromTheReplyLength)
{
    struct Case {
        int words;
        int expect;
    } cases[] = {{0, 0}, {1, 1}, {16200, 16128}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.words);
        IN_CHILD([&k] {
            plat_vclock_install(0);
            Sdbf a;
            const uint16_t s = a.open();
            auto b = bitmap(s, 0, 3);
            zub_syscall_parms p{};
            unsigned char status = 0;
            ASSERT_EQ(zelmSetSdbfBitmap(a.dev.get(), nullptr, &p, b.get(), &status, 0), 0);
            a.store->get_words = k.words;
            T_ZUB_SDBF_GET_REQ g{};
            g.session = s;
            g.parm_4 = 0x0102;
            g.parm_6[0] = 0x01;
            g.parm_6[1] = 0x02;
            g.parm_8 = 0x0304;
            g.parm_10 = 0x0506;
            auto data = std::make_unique<T_ZUB_SDBF_BITMAP_DATA>();
            ASSERT_EQ(zelmGetSdbfBitmap(a.dev.get(), nullptr, &p, &g, data.get(), 0), 0);
            EXPECT_EQ(p.extra_parms_length, 8u);
            EXPECT_EQ(a.last_body(0x010E), hex("01 02 01 02 03 04 05 06 "));
            int filled = 0;
            while (filled < ZUB_SDBF_MAX_WORDS && data->words[filled] != 0xFFFF)
                ++filled;
            EXPECT_EQ(filled, k.expect);
            if (k.expect > 0) {
                EXPECT_EQ(data->words[0], 0x1111);
            }
            EXPECT_EQ(data->status, 0);
            EXPECT_EQ(data->format, 6);
        });
    }
}

TEST(SdbfSessions, CancelSendsEightBytesFromAZeroedCopy)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Sdbf a;
        const uint16_t s = a.open();
        // The request sits at the end of a page-sized buffer filled with
        // 0x77: its last parameter bytes must not come from beyond it.
        std::vector<unsigned char> room(64, 0x77);
        auto *c = reinterpret_cast<T_ZUB_SDBF_CANCEL_REQ *>(room.data() + 64 - 12);
        c->session = s;
        c->specific = 0x0009;
        c->parm_4 = 0xABCD;
        const unsigned char parms[4] = {1, 2, 3, 4};
        std::memcpy(c->parm_6, parms, 4);
        zub_syscall_parms p{};
        unsigned char status = 0xEE;
        ASSERT_EQ(zelmCancelSdbfSession(a.dev.get(), nullptr, &p, c, &status, 0), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p.syscall_id, 0x8104);
        EXPECT_EQ(p.syscall_specific, 9);
        EXPECT_EQ(p.extra_parms_length, 8u);
        EXPECT_EQ(a.last_body(0x8104), hex("ab cd 01 02 03 04 00 00 "));
    });
}

} // namespace
