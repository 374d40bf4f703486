// eca commands against the scripted engine: the descriptor each builder
// sends (head defaults, entry widths, padding, the 16-bit length bound),
// the accepted status bytes, and the layouts of the queries.
#include <vector>

#include "sactv_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

#if !ZUB_EARLIER_LEVEL // The eca commands exist at the current level only.

namespace {

using namespace sactvtest;

using Eca = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, const t_zub_eca_head *);

// A descriptor in host order: head bytes 2 to 5 as given, 6-7 A1 A2,
// 0x1234 at 8, 0xABCD at 10, C0..CB at 12, then the entries.
bytes descriptor(size_t count, size_t width, const uint8_t head25[4])
{
    // The head takes 24 bytes and the entries follow directly: three entries give 36 bytes at
    // width 4 and 48 at width 8. The padding is not part of what the caller supplies.
    bytes b(24 + count * width, 0);
    put16(b, 0, static_cast<uint16_t>(count));
    std::memcpy(b.data() + 2, head25, 4);
    // Bytes 6, 7 and 12 to 23 all differ from their neighbours, so a builder that swapped any of
    // them as a wider field would be noticed.
    b[6] = 0xA1;
    b[7] = 0xA2;
    put16(b, 8, 0x1234);
    put16(b, 10, 0xABCD);
    for (int i = 0; i < 12; ++i)
        b[12 + i] = static_cast<uint8_t>(0xC0 + i);
    for (size_t i = 0; i < count; ++i) {
        // Counts from 1 so that the first entry is not zero, which would look the same in either
        // byte order.
        const auto k = static_cast<uint32_t>(i + 1);
        if (width == 4) {
            // Entry 3 holds 0x0306 and 0x090C. In long lists the products pass 16 bits and the
            // cast keeps the low half; wire() uses the same formula, so both sides still agree.
            put16(b, 24 + 4 * i, static_cast<uint16_t>(0x0102 * k));
            put16(b, 24 + 4 * i + 2, static_cast<uint16_t>(0x0304 * k));
        } else {
            // Unsigned arithmetic, so the products of long lists wrap in a defined way, and
            // equally in wire().
            put32(b, 24 + 8 * i, 0x01020304u * k);
            put32(b, 24 + 8 * i + 4, 0x05060708u * k);
        }
    }
    return b;
}

// Only a view of the vector's bytes. With a temporary descriptor it holds until the end of the
// full expression, which is long enough for a builder called in that same expression.
const t_zub_eca_head *head(const bytes &b) { return reinterpret_cast<const t_zub_eca_head *>(b.data()); }

// The same descriptor as the array reads it.
bytes wire(size_t count, size_t width, const uint8_t head25[4], size_t sent)
{
    // Zero-filled to the length sent, so any padding after the last entry is checked to be zero:
    // three 4-byte entries end at 36 and are sent as 40 bytes.
    Rec w(sent);
    w.u16(0, static_cast<uint16_t>(count));
    for (int i = 0; i < 4; ++i)
        w.u8(2 + i, head25[i]);
    // The count and the words at 8 and 10 are big-endian here, while the bytes between and after
    // them stand as the caller gave them.
    w.u8(6, 0xA1).u8(7, 0xA2).u16(8, 0x1234).u16(10, 0xABCD);
    for (int i = 0; i < 12; ++i)
        w.u8(12 + i, static_cast<uint8_t>(0xC0 + i));
    for (size_t i = 0; i < count; ++i) {
        const auto k = static_cast<uint32_t>(i + 1);
        if (width == 4)
            w.u16(24 + 4 * i, static_cast<uint16_t>(0x0102 * k)).u16(24 + 4 * i + 2, static_cast<uint16_t>(0x0304 * k));
        else
            w.u32(24 + 8 * i, 0x01020304u * k).u32(24 + 8 * i + 4, 0x05060708u * k);
    }
    return w.data();
}

class EcaCommands : public CmdTest {};

// Sends the same three-entry list under several sub-orders and compares the whole block, so head
// defaults, entry conversion and padding are checked together.
TEST_F(EcaCommands, BuildersSendTheConvertedDescriptorWithDefaultsOnSubOrdersZeroAndTwo)
{
    const uint8_t given[4] = {0, 5, 0, 0};
    // Only zeros are replaced: bytes 2, 4 and 5 become 60, 68 and 30, while the 5 the caller put
    // in byte 3 stays. On the rows without defaults the zeros go out as zeros.
    const uint8_t filled[4] = {60, 5, 68, 30};
    struct Case {
        const char *name;
        Eca fn;
        size_t width;
        uint8_t sub;
        bool defaults;
        size_t sent;
    } cases[] = {
        {"ASCeca sub 0", ASCeca, 4, 0, true, 40},       {"ASCeca sub 2", ASCeca, 4, 2, true, 40},
        {"ASCeca sub 1", ASCeca, 4, 1, false, 40},      {"ASCeca sub 4", ASCeca, 4, 4, false, 40},
        {"ASCeca_02 sub 0", ASCeca_02, 8, 0, true, 48}, {"ASCeca_02 sub 1", ASCeca_02, 8, 1, false, 48},
        {"ASCeca_02 sub 3", ASCeca_02, 8, 3, false, 48},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        // An arbitrary value that the builder has to pass on unchanged.
        p_.sys_f6_sub_format = 7;
        const bytes d = descriptor(3, k.width, given);
        // The caller's descriptor is const, so defaults and conversion have to be made in the
        // builder's own block; this copy proves it.
        const bytes before = d;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), head(d)), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kComplex);
        // The engine works on the caller's request itself and not on a copy, which is why the code
        // and the length can be read from p_ afterwards.
        EXPECT_EQ(c.where, &p_);
        EXPECT_EQ(c.p.syscall_id, 0x814E);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, 7);
        EXPECT_EQ(c.p.extra_parms_length, k.sent);
        EXPECT_EQ(c.params, wire(3, k.width, k.defaults ? filled : given, k.sent));
        EXPECT_EQ(d, before);
        // The request keeps the code, the length and the (freed) block's address.
        EXPECT_EQ(p_.syscall_id, 0x814E);
        EXPECT_EQ(p_.extra_parms_length, k.sent);
        // The two addresses are only compared. The block is gone by now, so nothing may read
        // through this pointer.
        EXPECT_EQ(p_.extra_parms_p, c.p.extra_parms_p);
        EXPECT_NE(static_cast<const void *>(p_.extra_parms_p), static_cast<const void *>(d.data()));
    }
}

// Goes through the refusals in turn, then sends the longest lists that fit. The request code stays
// 0 until the end of the refusals, so it must be written after the checks and after the
// allocation.
TEST_F(EcaCommands, RefusesWhatCannotBeSentBeforeAnything)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    EngineProbe e;
    // Sub-order 5 or more: not even the code is written.
    const bytes small = descriptor(1, 4, zero);
    p_.sys_f6_sub_command = 5;
    EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(small)), -22);
    // The list has 4-byte entries, too short for this builder's width of 8. That does no harm
    // here, because the sub-order is refused before the entries are read.
    EXPECT_EQ(ASCeca_02(dev_.get(), &p_, r_.get(), head(small)), -22);
    EXPECT_EQ(p_.syscall_id, 0);
    // A valid sub-order again, so that the errors below come from their own checks. It also takes
    // no defaults, which is why the all-zero head bytes are expected on the wire further down.
    p_.sys_f6_sub_command = 1;
    EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), nullptr), -12);
    EXPECT_EQ(ASCeca(nullptr, &p_, r_.get(), head(small)), -12);
    EXPECT_EQ(ASCeca_02(dev_.get(), &p_, nullptr, head(small)), -12);
    // Counts whose descriptor would pass 16 bits of length.
    const bytes over4 = descriptor(16378, 4, zero), over8 = descriptor(8189, 8, zero);
    EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(over4)), -112);
    EXPECT_EQ(ASCeca_02(dev_.get(), &p_, r_.get(), head(over8)), -112);
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(small)), -101);
    }
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(p_.syscall_id, 0);

    // The largest lists still fit: 65532 bytes padded to 65536, and 65528.
    const bytes max4 = descriptor(16377, 4, zero), max8 = descriptor(8188, 8, zero);
    EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(max4)), 0);
    EXPECT_EQ(ASCeca_02(dev_.get(), &p_, r_.get(), head(max8)), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    // The bound applies before padding: 24 + 16377 * 4 = 65532 is accepted and then padded. The
    // length in the request must therefore be wider than 16 bits, where 65536 would become 0.
    EXPECT_EQ(e.calls[0].p.extra_parms_length, 65536u);
    EXPECT_EQ(e.calls[0].params, wire(16377, 4, zero, 65536));
    EXPECT_EQ(e.calls[1].p.extra_parms_length, 65528u);
    EXPECT_EQ(e.calls[1].params, wire(8188, 8, zero, 65528));
}

// For -16 with one of the listed bytes both the return code and the byte are cleared, so a caller
// sees plain success. Neighbouring bytes such as 0x23 and 0x57 stay failures, and a listed byte
// that comes with return code 0 is cleared too.
TEST_F(EcaCommands, AcceptedStatusBytesFromTheArrayBecomeSuccess)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    const bytes d = descriptor(1, 4, zero);
    struct Case {
        int rc;
        uint8_t status;
        int want_rc;
        uint8_t want_status;
    } cases[] = {
        {-16, 0x24, 0, 0},    {-16, 0x10, 0, 0},    {-16, 0x15, 0, 0},    {-16, 0x16, 0, 0},
        {-16, 0x20, 0, 0},    {-16, 0x25, 0, 0},    {-16, 0x26, 0, 0},    {-16, 0x40, 0, 0},
        {-16, 0x44, 0, 0},    {-16, 0x56, 0, 0},    {0, 0x24, 0, 0},      {-16, 0x23, -16, 0x23},
        {-16, 0x57, -16, 0x57}, {-16, 0x11, -16, 0x11},
        // A failure of the transport stays whatever the byte says.
        {-7, 0x24, -7, 0x24}, {-105, 0x24, -105, 0x24},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rc << " " << int(k.status));
        EngineProbe e;
        e.script(kComplex, 0x814E, 0, {rep(k.rc, k.status)});
        p_.sys_f6_sub_command = 0;
        EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(d)), k.want_rc);
        EXPECT_EQ(r_->order17_return_code, k.want_status);
    }
    // A byte left from an earlier reply is not this call's.
    EngineProbe e;
    // This answer never touches the results, so the 0x24 planted next is still there after the
    // call unless the builder clears it beforehand. Left in place, it could pass for a reply from
    // the array.
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -105; };
    r_->order17_return_code = 0x24;
    EXPECT_EQ(ASCeca_02(dev_.get(), &p_, r_.get(), head(descriptor(1, 8, zero))), -105);
    EXPECT_EQ(r_->order17_return_code, 0);
}

TEST_F(EcaCommands, FailureTraceNamesTheBuilder)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    EngineProbe e;
    // The byte 0x23 is not among the accepted ones, so the failure survives to be traced. Both
    // builders send code 0x814E with sub-order 1, so this script answers both.
    e.script(kComplex, 0x814E, 1, {rep(-16, 0x23)});
    p_.sys_f6_sub_command = 1;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCeca(dev_.get(), &p_, r_.get(), head(descriptor(2, 4, zero))), -16);
        EXPECT_EQ(ASCeca_02(dev_.get(), &p_, r_.get(), head(descriptor(2, 8, zero))), -16);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "ASCeca call to zelmComplexSysCall failed with rc = -16 File:")) << text;
    EXPECT_TRUE(has(text, "ASCeca_02 call to zelmComplexSysCall failed with rc = -16 File:")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 23 File:")) << text;
}

// The layout depends on sub-order and format together: 5/1 has two 16-bit fields, 5/2 a 32-bit and
// a 16-bit one. In the rows at 0x5200 and 0x5267 the request goes out as 1/0 whatever was asked;
// from 0x5768 up it goes out as asked.
TEST_F(EcaCommands, ClassicQueryLayoutsAndTheMicrocodeGate)
{
    const size_t size = 20;
    struct Case {
        int32_t ucode;
        uint8_t sub, sf;
        // What must reach the engine, as opposed to the sub-order and format the caller asked for.
        // The layout belongs to this pair: 3/2 at level 0x5267 is converted as 1/0.
        uint8_t sent_sub, sent_sf;
        Fields f;
    } cases[] = {
        {0x5267, 3, 2, 1, 0, {{0, 2}, {8, 4}, {12, 2}}},
        {0x5200, 5, 1, 1, 0, {{0, 2}, {8, 4}, {12, 2}}},
        {0x5773, 3, 2, 3, 2, {{0, 4}, {4, 4}, {14, 2}, {16, 2}}},
        {0x5773, 1, 3, 1, 3, {{0, 4}, {4, 4}, {14, 2}, {16, 2}}},
        {0x5773, 5, 1, 5, 1, {{0, 2}, {2, 2}}},
        {0x5773, 5, 2, 5, 2, {{0, 4}, {4, 2}}},
        {0x5773, 5, 3, 5, 3, {{0, 4}, {4, 2}}},
        {0x5773, 4, 1, 4, 1, {{0, 2}, {8, 4}, {12, 2}, {14, 2}}},
        {0x5773, 1, 0, 1, 0, {{0, 2}, {8, 4}, {12, 2}}},
        {0x5768, 2, 0, 2, 0, {}},
        {0x5773, 5, 0, 5, 0, {}},
        {0x5773, 6, 1, 6, 1, {}},
        {0x5773, 1, 4, 1, 4, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.ucode << " " << int(k.sub) << "/" << int(k.sf));
        // Each row needs a device of its own microcode level, which is given when the device is
        // made.
        DevicePtr dev = new_device("/dev/rdsk/c2t0d0s2", k.ucode);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        Reply a;
        // Two records with different contents, so that the second proves the 20-byte stride. Rows
        // with an empty field list expect both exactly as they arrived.
        a.recs = {pattern(size, 3), pattern(size, 50)};
        e.script(kComplex, 0x018D, k.sent_sub, {a});
        EXPECT_EQ(PSCecaquery(dev.get(), &p_, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x018D);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sent_sub);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_format, k.sent_sf);
        EXPECT_EQ(bytes(r_->data, r_->data + size), converted(pattern(size, 3), k.f));
        EXPECT_EQ(bytes(r_->data + size, r_->data + 2 * size), converted(pattern(size, 50), k.f));
    }
}

// Covers the three 0x9266 queries and then the classic one. Unlike the builders, they write no
// failure line even with all debug output on, so the return code is all a caller gets.
TEST_F(EcaCommands, QueriesConvertOnMoreDataAndFailSilently)
{
    const Fields f9266 = {{0, 4}, {10, 2}, {12, 2}, {16, 4}};
    using Q4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    const struct {
        Q4 fn;
        uint8_t sub;
    } queries[] = {{PSCecaquery_9266_01, 1}, {PSCecaquery_9266_02, 2}, {PSCecaquery_9266_03, 3}};
    for (const auto &q : queries) {
        // 0 and -8 both leave usable records, which have to be converted; after -16 the data must
        // stay as it came.
        for (int rc : {0, -8, -16}) {
            SCOPED_TRACE(testing::Message() << int(q.sub) << " rc " << rc);
            std::memset(r_.get(), 0, sizeof *r_);
            EngineProbe e;
            Reply a;
            a.rc = rc;
            a.recs = {pattern(24, 9)};
            e.script(kTm9200, 0x9266, q.sub, {a});
            std::string text;
            {
                Capture cap(ZUB_DBG_ALL);
                EXPECT_EQ(q.fn(dev_.get(), &p_, r_.get(), 0x4242), rc);
                text = cap.text();
            }
            ASSERT_EQ(e.calls.size(), 1u);
            EXPECT_EQ(e.calls[0].p.syscall_id, 0x9266);
            EXPECT_EQ(e.calls[0].ctx, 0x4242u); // the caller's, not the device's
            EXPECT_EQ(bytes(r_->data, r_->data + 24), converted(pattern(24, 9), rc == -16 ? Fields{} : f9266));
            EXPECT_FALSE(has(text, "failed with rc")) << text;
        }
    }
    EngineProbe e;
    Reply a;
    a.rc = -16;
    e.script(kComplex, 0x018D, 1, {a});
    // Sub-order 1 goes out as 1 on either side of the microcode gate, so the scripted reply fits
    // whatever level the fixture's device has.
    p_.sys_f6_sub_command = 1;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(PSCecaquery(dev_.get(), &p_, r_.get()), -16);
        text = cap.text();
    }
    EXPECT_FALSE(has(text, "failed with rc")) << text;
    // Unlike the establish and swap builders of the pair family, the queries refuse a null device
    // themselves.
    EXPECT_EQ(PSCecaquery(nullptr, &p_, r_.get()), -12);
    EXPECT_EQ(PSCecaquery_9266_01(nullptr, &p_, r_.get(), 1), -12);
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
