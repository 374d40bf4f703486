// Device labels on the inline road, through the real engine against the
// simulated array's directors: the command texts, the partial answers
// sent again, the "NOT DONE" refusals of the older family, the label bytes
// an inline write carries and an answer longer than the response buffer.
#include <string>

#include "inline_test_util.h"
#include "zub/zub_label.h"

namespace {

using namespace inltest;

std::string answer_01b0(const std::string &echo, const std::string &hex8)
{
    return echo + "01B0" + std::string(19, '.') + hex8 + " END";
}

T_ZUB_LABEL label_record()
{
    T_ZUB_LABEL l{};
    l.device_number = 0x1a;
    l.director = 5;
    l.name_digit = 1;
    l.label_id = 0x33;
    return l;
}

size_t sent(const InlineHost &h, uint8_t code)
{
    size_t n = 0;
    for (const auto &s : h.sim->log())
        n += s.code == code;
    return n;
}

TEST(LabelInline, ReadByLevel)
{
    // Family 0x65 and 0x66 go through the inline exchange, 0x68 through the
    // inline array command; 0x68 is family 68b up to level 0x5265.
    for (uint16_t level : {0x5265, 0x5266, 0x5268}) {
        SCOPED_TRACE(level);
        VirtualClock clock;
        InlineHost h(level);
        h.sim->add(answer(0xD0, answer_01b0("r5,d0,68b,101a,3", "4142c3D4")));
        T_ZUB_LABEL l = label_record();
        zub_syscall_parms p{};
        auto r = new_results();
        EXPECT_EQ(ZUB_read_label(h.dev(), &p, r.get(), &l, nullptr), 0);
        EXPECT_EQ(bytes(l.label, l.label + 4), (bytes{0x41, 0x42, 0xC3, 0xD4}));
        if (level != 0x5268) {
            EXPECT_EQ(sent(h, 0xD0), 1u);
        }
        for (const auto &rq : h.array->requests())
            EXPECT_NE(rq.syscall_id, 0x8158);
    }
}

TEST(LabelInline, PartialAnswersAreSentFourTimesThenParsed)
{
    struct Case {
        uint16_t level;
        const char *text;
    } cases[] = {{0x5265, "r5,d0,68b,101a,33,cd\n"}, {0x5266, "r5,d0,69b,101a,33,cd\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        VirtualClock clock;
        InlineHost h(c.level);
        h.sim->add(answer(0xD0, answer_01b0("r5,d0,68b,101a,3", "01020304"), 5));
        T_ZUB_LABEL l = label_record();
        zub_syscall_parms p{};
        auto r = new_results();
        Capture cap(ZUB_DBG_SYS);
        EXPECT_EQ(ZUB_read_label(h.dev(), &p, r.get(), &l, nullptr), 0);
        EXPECT_EQ(sent(h, 0xD0), 4u);
        std::string want = std::string("Error: inlines read for command <") + c.text +
                           "> failed with partial response, retry suggusted";
        for (char &ch : want)
            if (ch == '\n')
                ch = ' ';
        const std::string out = cap.text();
        size_t n = 0;
        for (size_t at = out.find(want); at != std::string::npos; at = out.find(want, at + 1))
            ++n;
        EXPECT_EQ(n, 4u) << out;
        EXPECT_EQ(bytes(l.label, l.label + 4), (bytes{1, 2, 3, 4}));
    }
}

TEST(LabelInline, NotDoneOnTheOlderFamily)
{
    struct Case {
        const char *what;
        bool write;
        std::string text;
        int rc;
    } cases[] = {
        {"read: NOT DONE after the echo", false, "r5,d0,69b,101a,3 NOT DONE 01B0" + std::string(19, '.') + "01020304", -510},
        {"read: NOT DONE in the echo", false, answer_01b0("NOT DONE d0,69b,", "01020304"), 0},
        {"write: NOT DONE after the echo", true, "r5,d0,ce,101a,'r NOT DONE", -510},
        {"write: NOT DONE in the echo", true, "NOT DONE        and done", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        InlineHost h(0x5266);
        h.sim->add(answer(0xD0, c.text)); // both texts are d0 commands
        T_ZUB_LABEL l = label_record();
        std::memcpy(l.label, "ABCD", 5);
        zub_syscall_parms p{};
        auto r = new_results();
        Capture cap(ZUB_DBG_SYS | ZUB_DBG_INL);
        const int rc = c.write ? ZUB_write_label(h.dev(), &p, r.get(), &l, nullptr)
                                      : ZUB_read_label(h.dev(), &p, r.get(), &l, nullptr);
        EXPECT_EQ(rc, c.rc) << cap.text();
    }
}

TEST(LabelInline, WriteCarriesFourLabelBytesAndTheLength)
{
    VirtualClock clock;
    InlineHost h(0x5266);
    // No answer for the command: the array does not support it.
    T_ZUB_LABEL l = label_record();
    std::memcpy(l.label, "ABCDEFGHIJ", 11);
    zub_syscall_parms p{};
    auto r = new_results();
    Capture cap(ZUB_DBG_SYS);
    EXPECT_EQ(ZUB_write_label(h.dev(), &p, r.get(), &l, nullptr), -510);
    EXPECT_EQ(l.length, 10u);
    EXPECT_TRUE(has(cap.text(), "Error: inlines relabel command <r5,d0,ce,101a,'rlbl','nt',4142,4344,'forc' > failed"))
        << cap.text();
}

TEST(LabelInline, AnswerLongerThanTheResponseBufferIsCut)
{
    struct Case {
        size_t marker_at;
        int rc;
    } cases[] = {{30000, 0}, {32768 - 31, 0}, {32768 - 30, -511}, {33000, -511}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker_at);
        VirtualClock clock;
        InlineHost h(0x5265);
        std::string text(40000, '.');
        text.replace(c.marker_at, 4 + 19 + 8, "01B0" + std::string(19, '-') + "0A0B0C0D");
        h.sim->add(answer(0xD0, text));
        T_ZUB_LABEL l = label_record();
        zub_syscall_parms p{};
        auto r = new_results();
        Capture cap(ZUB_DBG_SYS);
        EXPECT_EQ(ZUB_read_label(h.dev(), &p, r.get(), &l, nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(bytes(l.label, l.label + 4), (bytes{0x0A, 0x0B, 0x0C, 0x0D}));
        }
        EXPECT_TRUE(has(cap.text(), "cut to 32768")) << cap.text().substr(0, 2000);
    }
}

} // namespace
