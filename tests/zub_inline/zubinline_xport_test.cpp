// An array command sent as an inline command: the text that reaches the
// directors, the framed reply unpacked into the reply block, and the
// auxiliary parameter block.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inline_test_util.h"

namespace {

using namespace inltest;

constexpr uint16_t kOlder = 0x5266;

void be16(std::string &s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v);
}

// A reply framed as the directors send it on the older families: start
// marker, header, data, and a tail with the echoed code and status.
std::string framed(const std::string &data, uint16_t echo, uint8_t status, bool end_marker = true, size_t gap = 0,
                   uint8_t header_status = 0)
{
    std::string s = "xx<<__";
    s.resize(2 + 16, '\0');
    s[2 + 4] = 0x06;
    be16(s, 2 + 6, static_cast<uint16_t>(data.size()));
    be16(s, 2 + 8, 2);
    be16(s, 2 + 10, 4);
    be16(s, 2 + 12, 0);
    be16(s, 2 + 14, 2);
    if (header_status != 0)
        s[2 + 15] = static_cast<char>(header_status);
    s += data;
    s += std::string(gap, 'g');
    std::string tail(16, '\0');
    be16(tail, 2, echo);
    tail[7] = static_cast<char>(status);
    if (end_marker)
        tail.replace(12, 4, "__<<");
    return s + tail;
}

zub_syscall_parms query(uint16_t id, uint16_t director)
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = id;
    p.director = director;
    return p;
}

TEST(ViaInlines, CommandTextReachesTheDirector)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8D, framed("ABCDEFGH", 0x0181, 0)));
        zub_syscall_parms p = query(0x0181, 5);
        p.entry_count = 0x10;
        auto r = new_results();
        ASSERT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), 0);
        // "R5,8d,,,53595343,181,0,0,10,0,0\n" as the directors read it.
        const auto seen = h.sim->log().back();
        EXPECT_EQ(seen.code, 0x8Du);
        EXPECT_EQ(seen.mask, 1u << 4);
        const uint32_t words[13] = {0, 0, 0x53595343, 0x181, 0, 0, 0x10, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(seen.words[i], words[i]) << i;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data), r->data_length), "ABCDEFGH");
        EXPECT_EQ(r->number_of_records, 2u);
        EXPECT_EQ(r->bytes_per_record, 4u);
        EXPECT_EQ(r->max_record_number, 2u);
        EXPECT_EQ(r->format, 6);
        EXPECT_EQ(r->order17_return_code, 0);
    });
}

TEST(ViaInlines, StateChangesAndTheWordOfSubCommandOne)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        h.sim->add(answer(0x8C, framed("", 0x8150, 0)));
        h.sim->add(answer(0x8D, framed("", 0x0150, 0)));
        zub_syscall_parms p = query(0x8150, 2);
        p.syscall_specific = 0x12;
        p.sys_parm_byte7 = 0x34;
        p.sys_parm_byte6 = 0x56;
        auto r = new_results();
        ASSERT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), 0);
        EXPECT_EQ(h.sim->log().back().code, 0x8Cu);
        EXPECT_EQ(h.sim->log().back().words[7], 0x56340012u);
        p = query(0x0150, 2);
        p.sys_f6_sub_command = 1;
        p.sys_parm_byte6 = 0x56;
        ASSERT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), 0);
        EXPECT_EQ(h.sim->log().back().words[7], 0x01000000u);
        EXPECT_EQ(p.sys_parm_byte6, 0);
    });
}

TEST(ViaInlines, RepliesThatCannotBeRead)
{
    const struct {
        std::string text;
        uint16_t id;
        int rc;
        uint8_t order17;
    } cases[] = {
        {framed("DATA", 0x0181, 0x16), 0x0181, -16, 0x16},                 // the tail's status
        {framed("DATA", 0x0181, 0, false, 0, 0x84), 0x0181, -16, 0x84},    // no tail: the header's status
        {framed("DATA", 0x0181, 0, false, 0, 0x10), 0x0181, -26, 0x10},    // no tail, no status: corrupt
        {framed("DATA", 0x0182, 0), 0x0181, -26, 2},                       // another code echoed: marker + 15 read
        {"no markers at all", 0x0181, -26, 0},
        {framed(std::string(40, 'd'), 0x014E, 0, true, 64), 0x014E, 0, 0}, // the tail 64 bytes on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            h.sim->add(answer(0x8D, c.text));
            zub_syscall_parms p = query(c.id, 1);
            auto r = new_results();
            EXPECT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), c.rc);
            EXPECT_EQ(r->order17_return_code, c.order17);
        });
    }
}

TEST(ViaInlines, DataLengthAboveTheReplyBufferIsCorrupt)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        std::string t = framed("DATA", 0x0181, 0);
        be16(t, 2 + 6, 32805);
        h.sim->add(answer(0x8D, t));
        zub_syscall_parms p = query(0x0181, 1);
        auto r = new_results();
        EXPECT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), -26);
        // A length that runs past what arrived is corrupt too.
        be16(t, 2 + 6, 3000);
        h.sim->add(answer(0x8D, t));
        EXPECT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), -26);
    });
}

TEST(ViaInlines, FailedInlineTakesTheStatusBeforeTheEndMarker)
{
    const struct {
        std::string text;
        int rc;
        uint8_t order17;
    } cases[] = {
        {std::string("abcdefg\x21....__<<", 16), -16, 0x21},
        {"no end marker", -25, 0},
    };
    for (const auto &c : cases) {
        IN_CHILD([&] {
            VirtualClock clock;
            InlineHost h(kOlder);
            h.sim->add(answer(0x8D, c.text, 3)); // EXEC ERROR
            zub_syscall_parms p = query(0x0181, 1);
            auto r = new_results();
            EXPECT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), c.rc);
            EXPECT_EQ(r->order17_return_code, c.order17);
        });
    }
}

TEST(ViaInlines, DirectorOutsideTheRange)
{
    IN_CHILD([] {
        VirtualClock clock;
        InlineHost h(kOlder);
        for (uint16_t d : {0, 33, 40, 0xDA}) {
            zub_syscall_parms p = query(0x0181, d);
            auto r = new_results();
            EXPECT_EQ(zelmSysCallViaInlines(h.dev(), nullptr, &p, r.get(), 0), -22) << d;
        }
        EXPECT_TRUE(h.sim->log().empty());
    });
}

TEST(AuxParms, Blocks)
{
    cmdtest::init_library();
    DevicePtr dev = new_device("/dev/rdsk/c1t0d0s2", 0x5874);
    unsigned char hops[3] = {0x11, 0x22, 0x33};
    unsigned char debug[5] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.vql_hop_list_length = 3;
    p.vql_hop_list_p = hops;
    unsigned char out[64];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(zelmProcessAuxParms(dev.get(), &p, out, sizeof out), 32);
    const unsigned char want[32] = {0x01, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                    0, 8, 0, 0, 0, 0, 0, 1, 0x11, 0x22, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(out, want, 32), 0);

    // Other director and debugging bytes: the bytes follow the block.
    std::memset(&p, 0, sizeof p);
    p.other_dir_via_aux_f = 1;
    p.director = 0x0A;
    p.debug_aux_parms_length = 5;
    p.debug_aux_parms_p = debug;
    ASSERT_EQ(zelmProcessAuxParms(dev.get(), &p, out, sizeof out), 21);
    const unsigned char want2[21] = {0x01, 0, 0, 0x02, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    EXPECT_EQ(std::memcmp(out, want2, 21), 0);
    EXPECT_EQ(zelmProcessAuxParms(dev.get(), &p, out, 20), ZUB_NULL_PARMS);

    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(zelmProcessAuxParms(dev.get(), &p, out, 0), 0);

    DevicePtr old = new_device("/dev/rdsk/c1t1d0s2", 0x5265);
    p.vql_hop_list_length = 3;
    p.vql_hop_list_p = hops;
    EXPECT_EQ(zelmProcessAuxParms(old.get(), &p, out, sizeof out), -1);
}

} // namespace
