// The classic access-control writers (slices behind the caller's header,
// the operation check) and the device configuration builders: virtual
// device slices, device ready, relabel answers, the purge and its
// confirmation word, checksum extents with the sense bytes from the
// environment, and the VCM record writes.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "engine_reply.h"
#include "sweep_test_util.h"
#include "qem/qem_daemon.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;

using WriterFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);

class ClassicBuilders : public CmdTest {};

// The caller's parameter block: header (count big-endian in its last two
// bytes) and entries, each entry byte different.
bytes writer_block(size_t head, size_t esize, uint16_t count)
{
    // The header size counts the two count bytes, so a block without entries is just the header.
    // The caller passes 18 or 42 for it.
    bytes b(head + esize * count);
    for (size_t i = 0; i < head - 2; ++i)
        b[i] = static_cast<uint8_t>(0xC0 + i);
    b[head - 2] = static_cast<uint8_t>(count >> 8);
    b[head - 1] = static_cast<uint8_t>(count);
    // Since 13 is odd, the pattern repeats only after 256 bytes; entries taken from an offset
    // wrong by less than that do not compare equal.
    for (size_t i = head; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

TEST_F(ClassicBuilders, AccessWritesGoInSlicesBehindTheHeader)
{
    // The slices column lists the entry counts of the expected commands in order. 300 entries of
    // 20 bytes go out as 128 + 128 + 44, and 300 of 4 bytes as 256 + 44. A total of 0 still sends
    // one command, with the header alone.
    struct Case {
        const char *name;
        WriterFn fn;
        uint8_t op, sf;
        bool large;
        uint16_t total;
        size_t esize;
        std::vector<uint32_t> slices;
    } cases[] = {
        {"_92 300", ASCaccesswr_92, 0x92, 0, false, 300, 20, {128, 128, 44}},
        {"_92 300 large", ASCaccesswr_92, 0x92, 1, true, 300, 20, {128, 128, 44}},
        {"_82 62 large", ASCaccesswr_82, 0x82, 0, true, 62, 4, {62}},
        {"_82 512 large", ASCaccesswr_82, 0x82, 0, true, 512, 4, {256, 256}},
        {"_82 100 short remainder", ASCaccesswr_82, 0x82, 0, false, 100, 4, {100}},
        {"_82 300", ASCaccesswr_82, 0x82, 0, false, 300, 4, {256, 44}},
        {"_B2 sf 1", ASCaccesswr_B2, 0xB2, 1, false, 7, 40, {7}},
        {"_C2 header alone", ASCaccesswr_C2, 0xC2, 0, false, 0, 2, {0}},
        {"_D1 sf 2", ASCaccesswr_D1, 0xD1, 2, false, 300, 64, {256, 44}},
        {"_E1 20", ASCaccesswr_E1, 0xE1, 0, false, 20, 16, {20}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The header length depends on the sub-format: 18 bytes for format 0 and 42 for the others
        // in this table.
        const size_t head = k.sf == 0 ? 18 : 42;
        bytes block = writer_block(head, k.esize, k.total);
        const bytes before = block;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.op;
        p_.sys_f6_sub_format = k.sf;
        p_.syscall_flags = k.large ? ZUB_SYSC_LARGE_XFER : 0;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(block.size());
        p_.verbose = 1;
        EngineProbe probe;
        ASSERT_EQ(k.fn(dev_.get(), &p_, r_.get()), 0);
        ASSERT_EQ(probe.calls.size(), k.slices.size());
        size_t at = head;
        for (size_t i = 0; i < k.slices.size(); ++i) {
            const uint32_t n = k.slices[i];
            const SentCall &c = probe.calls[i];
            // The unpadded length of this slice. For the last slice of the first row it is 18 + 44
            // * 20 = 898, which the resize below brings to 904 with six zero bytes.
            const size_t len = head + n * k.esize;
            bytes want(before.begin(), before.begin() + static_cast<long>(head));
            // The sent header repeats the caller's except for its last two bytes, which carry the
            // slice's own count: 44 goes out as 00 2C while the caller's total is 01 2C.
            want[head - 2] = static_cast<uint8_t>(n >> 8);
            want[head - 1] = static_cast<uint8_t>(n);
            want.insert(want.end(), before.begin() + static_cast<long>(at),
                        before.begin() + static_cast<long>(at + n * k.esize));
            want.resize((len + 7) / 8 * 8, 0);
            // The position moves on by the real entries and not by the padded length, as the
            // padding exists just in the sent block.
            at += n * k.esize;
            EXPECT_EQ(c.engine, kComplex);
            EXPECT_EQ(c.p.syscall_id, 0x8144);
            EXPECT_EQ(c.p.extra_parms_length, want.size()) << "slice " << i;
            EXPECT_EQ(c.params, want) << "slice " << i;
            EXPECT_EQ(c.second, static_cast<const void *>(dev_->dev_name));
            EXPECT_EQ(c.verbose, 1);
        }
        EXPECT_EQ(block, before) << "the caller's header holds its total again";
        // The code stays in the caller's request after the call, in contrast to the block's
        // header, which is put back.
        EXPECT_EQ(p_.syscall_id, 0x8144);
    }
}

TEST_F(ClassicBuilders, AccessWriteStopsAtAFailedSlice)
{
    bytes block = writer_block(18, 20, 300);
    const bytes before = block;
    p_.sys_f6_sub_command = 0x92;
    // The number of entries comes from the count in the block's header; the test leaves the
    // request's length field alone.
    p_.extra_parms_p = block.data();
    EngineProbe probe;
    // 300 entries would need three slices. The second one fails, so the third, with 44 entries,
    // must not go out, and the result and status byte of the failed slice are what the caller
    // sees.
    probe.script(kComplex, 0x8144, 0x92, {rep(0), rep(-16, 0x0C)});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(ASCaccesswr_92(dev_.get(), &p_, r_.get()), -16);
    EXPECT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(r_->order17_return_code, 0x0C);
    EXPECT_TRUE(has(cap.text(), "ASCaccesswr_92 failed with rc = -16 order17 rc = c")) << cap.text();
    // The header has to be restored on the failure path too, otherwise the caller's block would
    // keep the count 128 of a slice in place of 300.
    EXPECT_EQ(block, before);
}

TEST_F(ClassicBuilders, AccessWriteRefusesAnotherOperation)
{
    bytes block = writer_block(18, 4, 3);
    p_.extra_parms_p = block.data();
    EngineProbe probe;
    // The operation 0x81 does not belong to the writer for 0x82. It is refused with -1101 and a
    // trace line before a slice is built.
    p_.sys_f6_sub_command = 0x81;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCaccesswr_82(dev_.get(), &p_, r_.get()), -1101);
        EXPECT_TRUE(has(cap.text(), "op_code = 0x81 invalid")) << cap.text();
    }
    // The operation is made valid first, so that the -12 results below come from the null
    // arguments and not from the operation check.
    p_.sys_f6_sub_command = 0x82;
    EXPECT_EQ(ASCaccesswr_82(dev_.get(), &p_, nullptr), -12);
    EXPECT_EQ(ASCaccesswr_82(dev_.get(), nullptr, r_.get()), -12);
    p_.extra_parms_p = nullptr;
    EXPECT_EQ(ASCaccesswr_82(dev_.get(), &p_, r_.get()), -12);
    EXPECT_TRUE(probe.calls.empty());
}

// ---- virtual devices ----

TEST_F(ClassicBuilders, VirtualDeviceListsGoInSlicesOf816)
{
    // Lists go out in slices of at most 816 entries: 2000 = 816 + 816 + 368. An odd slice is
    // padded with one zero entry, so 5 entries of 4 bytes travel as 6, or 24 bytes. The last
    // column is the whole list rounded up to 8 bytes: 5 * 4 = 20 gives 24, while 817 * 40 = 32680
    // already fits.
    struct Case {
        uint8_t op, format;
        uint32_t count;
        size_t esize;
        std::vector<std::pair<uint32_t, uint32_t>> slices; // entries, entries sent (padded)
        Fields fields;                                     // of each entry
        uint32_t whole;                                    // the caller's request's length afterwards
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // This level pads no odd slice; format 3 goes out as one command (below).
        {15, 1, 5, 4, {{5, 5}}, {{0, 2}, {2, 2}}, 24},
        {3, 1, 817, 40, {{816, 816}, {1, 1}}, Fields{{0, 2}} + run(2, 16, 2), 32680},
#else
        {15, 1, 5, 4, {{5, 6}}, {{0, 2}, {2, 2}}, 24},
        {15, 3, 4, 8, {{4, 4}}, {{0, 4}, {4, 4}}, 32},
        {3, 3, 2000, 40, {{816, 816}, {816, 816}, {368, 368}}, Fields{{0, 4}} + run(4, 16, 2), 80000},
        {3, 1, 817, 40, {{816, 816}, {1, 2}}, Fields{{0, 2}} + run(2, 16, 2), 32680},
#endif
        {15, 1, 0, 4, {{0, 0}}, {}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.op) + "/" + std::to_string(k.format) + "/" + std::to_string(k.count));
        // The one extra byte keeps the vector from being empty for a count of 0, so that its data
        // pointer is usable in that row as well.
        bytes list = pattern(k.count * k.esize + 1, 3);
        const bytes before = list;
        T_ASC_VIRTUALDEV_OP op{};
        op.operation = k.op;
        op.format = k.format;
        op.entries = list.data();
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = k.count;
        uint16_t result = 0;
        EngineProbe probe;
        // The first two bytes of the reply form a big-endian 16-bit value; 12 34 has to arrive in
        // result as 0x1234.
        probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->data[0] = 0x12;
            r->data[1] = 0x34;
            return 0;
        };
        ASSERT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result), 0);
        ASSERT_EQ(probe.calls.size(), k.slices.size());
        size_t at = 0;
        for (size_t i = 0; i < k.slices.size(); ++i) {
            const auto [n, sent] = k.slices[i];
            const SentCall &c = probe.calls[i];
            EXPECT_EQ(c.p.syscall_id, 0x814F);
            EXPECT_EQ(c.p.sys_f6_sub_command, k.op);
            EXPECT_EQ(c.p.sys_f6_sub_format, k.format);
            // The command names the real number of entries, while the length below includes the
            // padding entry. For the slice of 1 entry that is a count of 1 with 80 bytes.
            EXPECT_EQ(c.p.entry_count, n);
            EXPECT_EQ(c.p.extra_parms_length, sent * k.esize);
            bytes want;
            for (uint32_t e = 0; e < n; ++e, at += k.esize) {
                bytes one(before.begin() + static_cast<long>(at), before.begin() + static_cast<long>(at + k.esize));
                // The expected entry is the caller's with the listed fields changed in byte order.
                // Working entry by entry keeps the field offsets relative to the start of the
                // entry.
                one = converted(one, k.fields);
                want.insert(want.end(), one.begin(), one.end());
            }
            want.resize(sent * k.esize, 0);
            EXPECT_EQ(c.params, want) << "slice " << i;
        }
        EXPECT_EQ(result, 0x1234);
        EXPECT_EQ(list, before) << "the caller's list is not converted";
        // After the slices the caller's request points at its own list again, and not at a slice
        // buffer.
        EXPECT_EQ(p_.extra_parms_p, list.data());
        EXPECT_EQ(p_.extra_parms_length, k.whole);
    }
#if ZUB_EARLIER_LEVEL
    // Format 3: one command with the caller's request, the list not sent.
    for (uint8_t o : {uint8_t{3}, uint8_t{15}}) {
        SCOPED_TRACE(o);
        bytes list = pattern(2000 * 40, 3);
        T_ASC_VIRTUALDEV_OP op{};
        op.operation = o;
        op.format = 3;
        op.start_value = 0x100;
        op.entries = list.data();
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 2000;
        uint16_t result = 0;
        EngineProbe probe;
        ASSERT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        // This command uses the caller's request itself, so no working copy is involved, and the
        // start value of the operation record becomes its first entry.
        EXPECT_EQ(probe.calls[0].where, &p_);
        EXPECT_EQ(probe.calls[0].p.start_entry, 0x100u);
        EXPECT_EQ(probe.calls[0].p.entry_count, 2000u);
        EXPECT_EQ(probe.calls[0].p.extra_parms_p, nullptr);
        EXPECT_TRUE(probe.calls[0].params.empty());
    }
#endif
}

TEST_F(ClassicBuilders, VirtualDeviceSlicesGoOnOnlyOnSuccessOrStatus0F)
{
    bytes list(2000 * 4, 0);
    T_ASC_VIRTUALDEV_OP op{};
    op.operation = 15;
    op.format = 1;
    op.entries = list.data();
    // 2000 entries make three slices, so there is a third one left to send when the second reply
    // stops the loop.
    p_.entry_count = 2000;
    // The start value differs from the scripted 0x00AB, so the check below fails if the result
    // word is left unwritten after an error.
    uint16_t result = 0xFFFF;
    EngineProbe probe;
    Rec word(2);
    word.u16(0, 0x00AB);
    // Both replies return -16 and differ in the status byte. The loop goes on after 0x0F and stops
    // at 0x0B, so the decision rests on the status and not on the return code alone.
    probe.script(kComplex, 0x814F, 15, {Reply{-16, 0x0F, 0, -1, -1, 0, 0, {word}}, Reply{-16, 0x0B, 0, -1, -1, 0, 0, {word}}});
    Capture cap(ZUB_DBG_ALL);
    EXPECT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result), -16);
    EXPECT_EQ(probe.calls.size(), by_level<size_t>(2, 1)); /* the earlier level stops at status 0x0F too */
    EXPECT_EQ(result, 0x00AB) << "written after a failure too";
    EXPECT_TRUE(has(cap.text(), "ASCvirtualdev call to zelmSysCall failed with rc = -16")) << cap.text();
    EXPECT_TRUE(has(cap.text(), by_level<const char *>("order17 rc = b", "order17 rc = f"))) << cap.text();
}

TEST_F(ClassicBuilders, VirtualDeviceParameterWordsByOperation)
{
    // The four columns are sys_parm1 to sys_parm4 as sent. Operation 2 merges the flags into the
    // value already there, 0x01 | 0xF0 = 0xF1; the other operations listed leave sys_parm4 at
    // 0x01.
    struct Case {
        uint8_t op;
        uint32_t parm1, parm2, parm3, parm4;
    } cases[] = {
        // start 0x100, A 0xA, B 0xB, C 0xC, flags 0xF0, D 0xD, E 0xE; sys_parm4 starts at 0x01.
        {2, 0xB, 0xC, 0, 0xF1}, {1, 0xB, 0xE, 0, 0x01},  {14, 0xE, 0xC, 0, 0x01},
        {18, 0xA, 0xC, 0xD, 0x01}, {10, 0xB, 0xC, 0xD, 0x01}, {17, 0xA, 0, 0, 0x01}, {4, 0xB, 0, 0, 0x01},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.op);
        // The initialiser follows the member order of the structure, so the operation stands
        // between the values for B and C. Distinct values let each parameter be traced to the
        // member it came from.
        T_ASC_VIRTUALDEV_OP op{0x100, 0xA, 0xB, k.op, 2, 0xC, 0xF0, nullptr, 0xD, 0xE};
        std::memset(&p_, 0, sizeof p_);
        p_.sys_parm4 = 0x01;
        uint16_t result = 0;
        EngineProbe probe;
        ASSERT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        const auto &c = probe.calls[0].p;
        // Operations without a list go out with the caller's own request, which therefore keeps
        // the parameter words afterwards.
        EXPECT_EQ(probe.calls[0].where, &p_);
        EXPECT_EQ(c.start_entry, 0x100u);
        EXPECT_EQ(c.sys_parm1, k.parm1);
        EXPECT_EQ(c.sys_parm2, k.parm2);
        EXPECT_EQ(c.sys_parm3, k.parm3);
        EXPECT_EQ(c.sys_parm4, k.parm4);
    }
    T_ASC_VIRTUALDEV_OP op{};
    uint16_t result = 0;
    EXPECT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), nullptr), -12);
    EXPECT_EQ(ASCvirtualdev(dev_.get(), &p_, nullptr, r_.get(), &result), -12);
    op.operation = 3;
    op.format = 1;
    // Four entries are announced while the entries pointer is still null. This has to be refused
    // before slicing, as the builder would otherwise read the list through that pointer.
    p_.entry_count = 4;
    EXPECT_EQ(ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result), -12) << "entries without a list";
}

// ---- device ready ----

TEST_F(ClassicBuilders, DeviceReadyStatusIsWrittenWhateverTheResult)
{
    Rec rec(8);
    // The three values lie at offsets 0, 4 and 6, so bytes 2 and 3 are skipped. Reading three
    // adjacent words would give 0 for the second value.
    rec.u16(0, 0x0102).u16(4, 0x0304).u16(6, 0x0506);
    for (int rc : {0, -16}) {
        SCOPED_TRACE(rc);
        EngineProbe probe;
        probe.script(kSysCall, 0x813A, 0, {Reply{rc, 0x0B, 0, -1, -1, 0, 0, {rec}}});
        T_ASC_DVSREADY_STATUS st{};
        std::memset(&p_, 0, sizeof p_);
        Capture cap(ZUB_DBG_ALL);
        // The last argument asks for verbose tracing and reaches the engine that way, although the
        // request's own field is 0.
        EXPECT_EQ(ASCdvsready_int(dev_.get(), &p_, &st, 1), rc);
        EXPECT_EQ(st.value1, 0x0102);
        EXPECT_EQ(st.value2, 0x0304);
        EXPECT_EQ(st.value3, 0x0506);
        // The status comes from the reply's order17 byte and not from the data. It must be copied
        // out because the temporary reply is not visible to the caller.
        EXPECT_EQ(st.status, 0x0B);
        EXPECT_EQ(p_.syscall_id, 0x813A);
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].verbose, 1);
        // Comparing with rc != 0 checks both directions: the failure line appears for -16 and is
        // absent for 0.
        EXPECT_EQ(has(cap.text(), "ASCdvsready call to zelmSysCall failed with rc =-16 "), rc != 0) << cap.text();
    }
    T_ASC_DVSREADY_STATUS st{};
    EngineProbe probe;
    EXPECT_EQ(ASCdvsready_int(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_EQ(ASCdvsready_int(dev_.get(), nullptr, &st, 0), -12);
    p_.use_ext_data_buff_f = 1;
    EXPECT_EQ(ASCdvsready_int(dev_.get(), &p_, &st, 0), -22) << "the temporary reply has no external buffer";
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(ClassicBuilders, DeviceReadyBuildsItsOwnRequest)
{
    // The caller hands over a small record and no request; the fields are spread over a request
    // that the builder allocates. The last member is 16 bits wide and the field it goes to
    // receives its low byte, so 0x1234 arrives as 0x34.
    T_ASC_DVSREADY rec{0x0010, 0x0002, 0x05, 1, 7, 0x1234};
    T_ASC_DVSREADY_STATUS st{};
    EngineProbe probe;
    ASSERT_EQ(ASCdvsready(dev_.get(), &rec, &st, 0), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    const auto &c = probe.calls[0].p;
    EXPECT_EQ(c.syscall_id, 0x813A);
    EXPECT_EQ(c.start_entry, 0x10u);
    EXPECT_EQ(c.entry_count, 2u);
    EXPECT_EQ(c.syscall_specific, 5);
    EXPECT_EQ(c.remote_syscall_f, 1);
    EXPECT_EQ(c.vql_group_number, 7);
    EXPECT_EQ(c.disable_host_dev_lock_f, 0x34);
    EXPECT_EQ(ASCdvsready(dev_.get(), nullptr, &st, 0), -12);
}

// ---- relabel ----

TEST_F(ClassicBuilders, RelabelAnswersNotDoneByMicrocodeFamily)
{
    // At level 0x5866 the text "NOT DONE" gives -510, whether the engine returned 0 or -16. At
    // 0x5970 the bare text changes nothing and the engine's result stands; the longer forms, \"NOT
    // DONE.E1C\" and \"RELABEL NOT DONE 28\", give -512.
    struct Case {
        int32_t level;
        const char *text;
        int engine_rc, rc;
    } cases[] = {
        {0x5866, "NOT DONE", 0, -510},         {0x5866, "NOT DONE 28", -16, -510},
        {0x5970, "NOT DONE.E1C", 0, -512},     {0x5970, "RELABEL NOT DONE 28", -16, -512},
        {0x5970, "NOT DONE", 0, 0},            {0x5970, "NOT DONE", -16, -16},
        {0x5866, "DONE", 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.level) + " " + k.text);
        dev_->ucode_level = k.level;
        Rec reply(64);
        // The reply starts with a 16-bit status and a flag byte, and its text begins at offset 16.
        // Status and flag are expected in the answer record in the failing rows as well.
        reply.u16(0, 0x0A0B).u8(2, 0x0C);
        for (size_t i = 0; k.text[i] != 0; ++i)
            reply.u8(16 + i, static_cast<uint8_t>(k.text[i]));
        EngineProbe probe;
        probe.script(kSysCall, 0x8158, 0, {Reply{k.engine_rc, 0, 0, -1, -1, 0, 0, {reply}}});
        T_ASC_RLBL_REQ label{};
        label.label_length = 4;
        T_ASC_RLBL_ACK ack{};
        std::memset(&p_, 0, sizeof p_);
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack), k.rc);
        EXPECT_EQ(ack.status, 0x0A0B);
        EXPECT_EQ(ack.flag, 0x0C);
        EXPECT_EQ(has(cap.text(), "inlines relabel command not done reponse"), k.rc == -510);
        EXPECT_EQ(has(cap.text(), "relabel command attempted to non NT/W2K device"), k.rc == -512);
    }
    // Only what arrived counts: an earlier reply's text past the received
    // length is not this answer.
    dev_->ucode_level = 0x5866;
    // The reply block still holds the text of the last loop row, so it is cleared before the stale
    // text is planted.
    std::memset(r_.get(), 0, sizeof *r_);
    // Offset 100 lies past the 64 bytes that the scripted reply delivers. A search over the whole
    // data area would find the text and return -510 at this level.
    std::memcpy(r_->data + 100, "NOT DONE", 8);
    Rec reply(64);
    EngineProbe probe;
    probe.script(kSysCall, 0x8158, 0, {Reply{0, 0, 0, -1, -1, 0, 0, {reply}}});
    T_ASC_RLBL_REQ label{};
    T_ASC_RLBL_ACK ack{};
    std::memset(&p_, 0, sizeof p_);
    EXPECT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack), 0);
}

TEST_F(ClassicBuilders, RelabelSendsTheLabelDataForItsOperations)
{
    T_ASC_RLBL_REQ label{};
    label.start_entry = 0x21;
    label.entry_count = 1;
    label.parm1 = 0x31;
    label.parm2 = 0x41;
    for (int i = 0; i < 13; ++i)
        label.label[i] = static_cast<unsigned char>('a' + i);
    label.label[13] = 0x99; // beyond the length: not sent
    label.label_length = 13;
    T_ASC_RLBL_ACK ack{};
    // In this table operations 0, 4 and 8 carry the label as parameter data, and operations 1 and
    // 5 carry no data but the second parameter word.
    struct Case {
        uint8_t op;
        bool label_sent, parm2;
    } cases[] = {{0, true, false}, {4, true, false}, {8, true, false}, {1, false, true}, {5, false, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.op);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.op;
        EngineProbe probe;
        ASSERT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        const SentCall &c = probe.calls[0];
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_EQ(c.p.syscall_id, 0x8158);
        EXPECT_EQ(c.p.start_entry, 0x21u);
        EXPECT_EQ(c.p.sys_parm1, 0x31u);
        EXPECT_EQ(c.p.sys_parm2, k.parm2 ? 0x41u : 0u);
        if (k.label_sent) {
            bytes want(label.label, label.label + 13);
            // The 13 letters are padded to 16 with zeros. Byte 13 must therefore be 0 here,
            // although the caller's label has 0x99 in that place.
            want.resize(16, 0);
            EXPECT_EQ(c.params, want);
        } else {
            EXPECT_TRUE(c.params.empty());
        }
        // The label travels in a block the builder allocates for the call. The request must not
        // keep its address, as the block does not outlive the call.
        EXPECT_EQ(p_.extra_parms_p, nullptr);
    }
    // Operation 7 keeps the caller's code and entries.
    std::memset(&p_, 0, sizeof p_);
    p_.sys_f6_sub_command = 7;
    // Both values differ from what the builder would store, 0x8158 and the label's 0x21, so an
    // overwrite would be noticed.
    p_.syscall_id = 0x8159;
    p_.start_entry = 5;
    EngineProbe probe;
    ASSERT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack), 0);
    EXPECT_EQ(probe.calls[0].p.syscall_id, 0x8159);
    EXPECT_EQ(probe.calls[0].p.start_entry, 5u);
    // A label length past the field, and the status record operations 0 and 7 need.
    label.label_length = 513;
    // The label length is still 513 here, one past the limit, and operation 0 sends a label, so
    // the length check answers with -112.
    p_.sys_f6_sub_command = 0;
    EXPECT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack), -112);
    // A valid length comes first, so that the -12 is due to the null status record.
    label.label_length = 4;
    EXPECT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), nullptr), -12);
    p_.sys_f6_sub_command = 7;
    EXPECT_EQ(ASCrlblnt(dev_.get(), &p_, &label, r_.get(), nullptr), -12);
    // The one recorded call is the operation 7 above; the three refusals added none.
    EXPECT_EQ(probe.calls.size(), 1u);
}

// ---- purge ----

// The confirmation word as the site configures it, removed afterwards.
class PurgeWord {
public:
    // The option stays set for as long as the object lives, so a test has to keep it alive until
    // its last purge call. Passing nullptr, as the destructor does, removes the override and with
    // it any effect on later tests.
    explicit PurgeWord(const char *word) { qemDaemonOverrideOption("global", "purge_confirmation_word", word); }
    ~PurgeWord() { qemDaemonOverrideOption("global", "purge_confirmation_word", nullptr); }
};

class Purge : public ClassicBuilders {
protected:
    void SetUp() override
    {
        ClassicBuilders::SetUp();
        // A zero flag byte and model 0x700 together select the larger geometry; the address test
        // changes them one at a time.
        inq_.data[ZEL_INQ_DEVFLAGS_OFF] = 0;
        dev_->inquiry_data = &inq_;
        dev_->zelm_model = 0x700;
    }
    void TearDown() override
    {
        // The inquiry page is a member of this fixture, so the device must let go of its address
        // before the fixture is destroyed.
        dev_->inquiry_data = nullptr;
        ClassicBuilders::TearDown();
    }
    ZEL_INQ_PAGE0 inq_{};
    // The two block numbers sit just past cylinder and head boundaries, so that cylinder, head and
    // block are all nonzero after the division in both geometries.
    T_ASC_PURGE_RANGE range_{0x55, 6021, 1920 + 128 + 1, 0x0102, 0x0A, 0x0B};
    T_ASC_PURGE_TOKEN token_{};
};

TEST_F(Purge, StartNeedsTheConfiguredWord)
{
    // No word, seven characters and nine characters: the word has to be exactly eight long,
    // because it fills two 4-byte parameter words.
    const char *const words[] = {nullptr, "SEVEN77", "NINECHARS"};
    for (const char *word : words) {
        SCOPED_TRACE(word != nullptr ? word : "(unset)");
        // The optional leaves the option alone in the first round and removes the word at the end
        // of the others, so one round's word does not carry over into the next.
        std::optional<PurgeWord> set;
        if (word != nullptr)
            set.emplace(word);
        EngineProbe probe;
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, &token_), -112);
        EXPECT_TRUE(probe.calls.empty());
        EXPECT_FALSE(cap.text().empty()) << "the refusal is traced";
        if (word != nullptr) {
            EXPECT_FALSE(has(cap.text(), word)) << "the word is never traced";
        }
    }
}

TEST_F(Purge, StartSendsWordAddressesAndValues)
{
    PurgeWord set("ABCDEFGH");
    // An address is packed as cylinder in the upper 16 bits, then block, then head. For 6021 in
    // the larger geometry: 3 * 1920 = 5760, the remaining 261 = 2 * 128 + 5, which gives
    // 0x00030502. The column a belongs to the range's second block number, 2049, and goes out
    // first, in sys_parm3.
    struct Case {
        uint16_t model;
        uint8_t flags;
        uint32_t a, b;
    } cases[] = {
        // Mode 1: 1920 blocks a cylinder, 128 a head. 6021 = 3 cyl, head 2, block 5; 2049 = 1 cyl, head 1, block 1.
        {0x700, 0x00, 0x00010101, 0x00030502},
        // A CKD device, and an older model: 960 and 64. 6021 = 6 cyl, head 4, block 5; 2049 = 2 cyl, head 2, block 1.
        {0x700, 0x02, 0x00020102, 0x00060504},
        {0x600, 0x00, 0x00020102, 0x00060504},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.model + k.flags);
        dev_->zelm_model = k.model;
        inq_.data[ZEL_INQ_DEVFLAGS_OFF] = k.flags;
        std::memset(&p_, 0, sizeof p_);
        Rec reply(8);
        reply.u32(0, 0x11223344).u32(4, 0x55667788);
        EngineProbe probe;
        probe.script(kComplex, 0x814C, 0, {Reply{0, 0, 0, -1, -1, 0, 0, {reply}}});
        ASSERT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, &token_), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        const auto &c = probe.calls[0];
        // The command leaves from a separate request block, so the caller must not expect the sent
        // parameter words in its own request.
        EXPECT_NE(c.where, &p_);
        EXPECT_EQ(c.p.syscall_id, 0x814C);
        EXPECT_EQ(c.p.sys_f6_sub_format, 1);
        EXPECT_EQ(c.p.start_entry, 0x55u);
        // The word is compared as bytes on the wire: the first four characters are in sys_parm1
        // and the last four in sys_parm2, without a change of byte order.
        const auto w = wire_words(c.p);
        EXPECT_EQ(std::string(w[0].begin(), w[0].end()) + std::string(w[1].begin(), w[1].end()), "ABCDEFGH");
        EXPECT_EQ(c.p.sys_parm3, k.a);
        EXPECT_EQ(c.p.sys_parm4, k.b);
        // The range's last three members share one word: 0x0A in the top byte, 0x0B below it and
        // 0x0102 in the lower half.
        EXPECT_EQ(c.p.sys_parm5, 0x0A0B0102u);
        // The two words of the reply are converted into the caller's token, which the later
        // operations send back.
        EXPECT_EQ(token_.token1, 0x11223344u);
        EXPECT_EQ(token_.token2, 0x55667788u);
    }
}

TEST_F(Purge, AnsweredStatesCountAsSuccess)
{
    PurgeWord set("ABCDEFGH");
    // With the same result and status byte in each row, the detail byte alone decides. 0x26, 0x27
    // and 0x0A are turned into 0, while 0x28 keeps -16.
    struct Case {
        uint8_t detail;
        int rc;
        // The earlier level takes none of these answers for success.
    } cases[] = {{0x26, by_level(0, -16)}, {0x27, by_level(0, -16)}, {0x0A, by_level(0, -16)}, {0x28, -16}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.detail);
        EngineProbe probe;
        probe.script(kComplex, 0x814C, 0, {rep(-16, 0x0B, k.detail)});
        EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, &token_), k.rc);
        // When the answer counts as success, the status byte is cleared too, so a caller that
        // looks at it does not see 0x0B next to a result of 0.
        EXPECT_EQ(r_->order17_return_code, k.rc == 0 ? 0 : 0x0B);
    }
}

TEST_F(Purge, TokenOperationsSendTheTokenBlock)
{
    T_ASC_PURGE_TOKEN token{0x01020304, 0x05060708, {9, 10, 11, 12, 13, 14, 15, 16}};
    for (uint8_t op : {1, 2}) {
        p_.sys_f6_sub_command = op;
        EngineProbe probe;
        ASSERT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, &token), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].p.syscall_id, 0x814C);
        // The block is 16 bytes: both token words in big-endian order, followed by the eight bytes
        // unchanged. No confirmation word is configured in this test, so operations 1 and 2 do not
        // depend on it.
        EXPECT_EQ(probe.calls[0].params, (bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    }
    EngineProbe probe;
    p_.sys_f6_sub_command = 3;
    EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, &token), -22);
    // A known operation is set again so that the null arguments are what gets refused. The range
    // is required here as well, although the token block is the data that goes out.
    p_.sys_f6_sub_command = 1;
    EXPECT_EQ(ASCzelpurge(nullptr, &p_, r_.get(), &range_, &token), -12);
    EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), nullptr, &token), -12);
    EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, r_.get(), &range_, nullptr), -12);
    EXPECT_EQ(ASCzelpurge(dev_.get(), &p_, nullptr, &range_, &token), -12);
    EXPECT_TRUE(probe.calls.empty());
}

// ---- checksum extents ----

// Sets or clears an environment variable for a scope.
class EnvGuard {
public:
    EnvGuard(const char *name, const char *value) : name_(name)
    {
        // The old value is copied into a string at once, because the pointer from getenv may
        // become invalid when the variable is changed.
        const char *old = std::getenv(name);
        if (old != nullptr)
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        // An empty optional means the variable did not exist, and it is then removed; a variable
        // that was set to an empty text is restored as such.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The name is kept as a pointer, so it must outlive the guard. The string literals used in
    // these tests do.
    const char *name_;
    std::optional<std::string> old_;
};

TEST_F(ClassicBuilders, ChecksumExtentsTakeTheSenseBytesFromTheEnvironment)
{
    // The members 0x77 and 0x88 sit where the sense bytes go and 0x99 where a zero is sent, so
    // none of the three values may appear in the block.
    T_ASC_CHKSUM_EXTENT x[2] = {{0x01020304, 0x05060708, {9, 10, 11, 12}, 0x77, 0x88, 0x0D, 0x99},
                                {0xA1A2A3A4, 0xB1B2B3B4, {1, 2, 3, 4}, 0x77, 0x88, 0x05, 0x99}};
    T_ASC_CHKSUM_DESC desc{0x0123, 2, 0x4567, x};
    // The texts are read as hexadecimal with or without 0x, and the low byte is used: "11" becomes
    // 0x11 and "0x104" becomes 0x04. A missing variable gives 0. The trace line is expected when
    // both variables are set, not for the key alone.
    struct Case {
        const char *key, *asc;
        uint8_t b12, b13;
        bool traced;
    } cases[] = {{"3", "11", 0x03, 0x11, true}, {nullptr, nullptr, 0, 0, false}, {"1F", nullptr, 0x1F, 0, false},
                 {"0x104", "0x2", 0x04, 0x02, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.key ? k.key : "-") + "/" + (k.asc ? k.asc : "-"));
        EnvGuard key("CHECKSUM_SENSE_KEY", k.key), asc("CHECKSUM_SENSE_ASC", k.asc);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe probe;
        Capture cap(ZUB_DBG_ALL);
        ASSERT_EQ(ASCchksumcrt(dev_.get(), &p_, &desc, r_.get()), 0);
        ASSERT_EQ(probe.calls.size(), 1u);
        // An 8-byte header with three big-endian 16-bit values and two zero bytes, then 16 bytes
        // per extent, 40 in total. The sense bytes are at 12 and 13 of both extents; the four
        // bytes before them are copied unchanged.
        const bytes want{0x01, 0x23, 0x00, 0x02, 0x45, 0x67, 0, 0,
                         1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, k.b12, k.b13, 0x0D, 0,
                         0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4, 1, 2, 3, 4, k.b12, k.b13, 0x05, 0};
        EXPECT_EQ(probe.calls[0].params, want);
        EXPECT_EQ(probe.calls[0].engine, kSysCall);
        EXPECT_EQ(probe.calls[0].p.syscall_id, 0x8165);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        char line[100];
        std::snprintf(line, sizeof line, "Checksum sense key = 0x%x, sense asc = 0x%x", k.b12, k.b13);
        EXPECT_EQ(has(cap.text(), line), k.traced) << cap.text();
    }
}

TEST_F(ClassicBuilders, WideChecksumExtentsAndLimits)
{
    EnvGuard key("CHECKSUM_SENSE_KEY", "3"), asc("CHECKSUM_SENSE_ASC", "11");
    T_ASC_CHKSUM_EXTENT_1 x{0x0102030405060708ull, 0x1112131415161718ull, 0x21222324, {0x31, 0x32, 0x33}, 0xEE,
                            0x4142434445464748ull, {0x5152, 0x5354, 0x5556}, {0xEE, 0xEE}};
    T_ASC_CHKSUM_DESC desc{7, 1, 9, &x};
    EngineProbe probe;
    ASSERT_EQ(ASCchksumcrt_0_1(dev_.get(), &p_, &desc, r_.get()), 0);
    // The wide form has the same header and 40 bytes per extent, 48 in total. The two sense bytes
    // follow 0x31, and the members set to 0xEE go out as zeros. With ZUB_EARLIER_LEVEL the
    // extent's own 0x32 and 0x33 are sent in place of the environment's values.
    const bytes want{0, 7, 0, 1, 0, 9, 0, 0,
                     1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                     0x21, 0x22, 0x23, 0x24, 0x31, by_level<uint8_t>(0x32, 0x03), by_level<uint8_t>(0x33, 0x11), 0,
                     0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0, 0};
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].params, want);
    EXPECT_EQ(probe.calls[0].p.sys_f6_sub_format, 1);

    // No extents: the header alone.
    T_ASC_CHKSUM_DESC none{1, 0, 2, nullptr};
    // A null extent list is accepted when the count is 0. The count field is sent as 0 and the
    // block is 8 bytes long.
    ASSERT_EQ(ASCchksumcrt(dev_.get(), &p_, &none, r_.get()), 0);
    EXPECT_EQ(probe.calls[1].params, (bytes{0, 1, 0, 0, 0, 2, 0, 0}));

    // The block length is 16 bits: 4095 x 16 and 1638 x 40 are the most.
    std::vector<T_ASC_CHKSUM_EXTENT> many(4096);
    std::vector<T_ASC_CHKSUM_EXTENT_1> wide(1639);
    // One extent over the limit in both forms: 8 + 4096 * 16 = 65544 and 8 + 1639 * 40 = 65568,
    // and neither fits in 16 bits. Both largest permitted blocks come to 65528 bytes.
    T_ASC_CHKSUM_DESC too_many{0, 4096, 0, many.data()}, too_wide{0, 1639, 0, wide.data()};
    T_ASC_CHKSUM_DESC most{0, 4095, 0, many.data()}, most_wide{0, 1638, 0, wide.data()};
    EXPECT_EQ(ASCchksumcrt(dev_.get(), &p_, &too_many, r_.get()), -112);
    EXPECT_EQ(ASCchksumcrt_0_1(dev_.get(), &p_, &too_wide, r_.get()), -112);
    // Still the two calls from above, so the refusals happen before sending.
    EXPECT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(ASCchksumcrt(dev_.get(), &p_, &most, r_.get()), 0);
    EXPECT_EQ(probe.calls.back().params.size(), 8u + 4095 * 16);
    EXPECT_EQ(ASCchksumcrt_0_1(dev_.get(), &p_, &most_wide, r_.get()), 0);
    EXPECT_EQ(probe.calls.back().params.size(), 65528u);
    EXPECT_EQ(ASCchksumcrt(dev_.get(), &p_, nullptr, r_.get()), -12);
}

// ---- VCM record writes ----

TEST_F(ClassicBuilders, VcmWritesSendTheCallersBlockAndDiscardTheReply)
{
    unsigned char block[24] = {1, 2, 3};
    p_.extra_parms_length = sizeof block;
    p_.verbose = 1;
    char second[] = "/dev/other";
    EngineProbe probe;
    // The one scripted reply answers both calls below. Its status byte 0x0B goes into the
    // builder's own reply block, which is why it must not turn up in r_.
    probe.script(kComplex, 0x811E, 0, {rep(-16, 0x0B)});
    // The two functions differ in where name and tracing come from. This one takes the second name
    // and the verbose value from its arguments, so the request's verbose of 1 does not count.
    EXPECT_EQ(ASCvcmwrrec(dev_.get(), second, &p_, block, 0), -16);
    // This one sends the device's own name in place of the second argument and follows the
    // request's verbose field.
    EXPECT_EQ(ASCvcmwrrec_1(dev_.get(), second, &p_, block), -16);
    ASSERT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(probe.calls[0].second, second);
    EXPECT_EQ(probe.calls[0].verbose, 0);
    EXPECT_EQ(probe.calls[1].second, static_cast<const void *>(dev_->dev_name));
    EXPECT_EQ(probe.calls[1].verbose, 1);
    for (const auto &c : probe.calls) {
        EXPECT_EQ(c.p.syscall_id, 0x811E);
        EXPECT_EQ(c.params, bytes(block, block + sizeof block));
    }
    EXPECT_EQ(r_->order17_return_code, 0) << "the caller's reply block is not touched";
    EXPECT_EQ(ASCvcmwrrec(dev_.get(), second, &p_, nullptr, 0), -12);
    EXPECT_EQ(ASCvcmwrrec_1(dev_.get(), second, nullptr, block), -12);
}

} // namespace

namespace {

using namespace cmdtest;

// Each working block that cannot be allocated answers the builder's own
// code, and nothing is sent.
TEST_F(ClassicBuilders, AllocationFailuresAnswerTheBuildersCode)
{
    // 300 entries of 20 bytes need slicing, so the writer gets as far as both of its working
    // blocks.
    bytes block = writer_block(18, 20, 300);
    bytes list(40 * 4, 0);
    T_ASC_VIRTUALDEV_OP op{};
    // Operation 15 with format 1 sends its list in slices, which is the path that needs a slice
    // buffer and a copy of the request.
    op.operation = 15;
    op.format = 1;
    op.entries = list.data();
    uint16_t result = 0;
    T_ASC_DVSREADY ready{};
    T_ASC_DVSREADY_STATUS status{};
    T_ASC_RLBL_REQ label{};
    // The request's operation is 0 in the relabel case, one that sends the label, so a length
    // above 0 makes the builder allocate the label block.
    label.label_length = 8;
    T_ASC_RLBL_ACK ack{};
    T_ASC_PURGE_RANGE range{};
    T_ASC_PURGE_TOKEN token{};
    T_ASC_CHKSUM_EXTENT extent{};
    T_ASC_CHKSUM_DESC desc{0, 1, 0, &extent};
    unsigned char vcm[8] = {};
    // The number after the name says which allocation of the call fails, so the same call appears
    // twice where a builder needs two blocks. The codes are not uniform: the checksum builder
    // answers -9 for its extents and -101 for the block. A new allocation placed ahead of an
    // existing one shifts these numbers.
    const AllocCase cases[] = {
        {"accesswr copy", 1, -9, [&] { p_.sys_f6_sub_command = 0x92; p_.extra_parms_p = block.data(); return ASCaccesswr_92(dev_.get(), &p_, r_.get()); }},
        {"accesswr buffer", 2, -9, [&] { p_.sys_f6_sub_command = 0x92; p_.extra_parms_p = block.data(); return ASCaccesswr_92(dev_.get(), &p_, r_.get()); }},
        {"virtualdev slice buffer", 1, -101, [&] { p_.entry_count = 4; return ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result); }},
        {"virtualdev request copy", 2, -101, [&] { p_.entry_count = 4; return ASCvirtualdev(dev_.get(), &p_, &op, r_.get(), &result); }},
        {"dvsready request", 1, -101, [&] { return ASCdvsready(dev_.get(), &ready, &status, 0); }},
        {"dvsready reply", 1, -101, [&] { return ASCdvsready_int(dev_.get(), &p_, &status, 0); }},
        {"rlblnt label block", 1, -101, [&] { return ASCrlblnt(dev_.get(), &p_, &label, r_.get(), &ack); }},
        {"zelpurge token block", 1, -9, [&] { p_.sys_f6_sub_command = 1; return ASCzelpurge(dev_.get(), &p_, r_.get(), &range, &token); }},
        {"chksumcrt extents", 1, -9, [&] { return ASCchksumcrt(dev_.get(), &p_, &desc, r_.get()); }},
        {"chksumcrt block", 2, -101, [&] { return ASCchksumcrt(dev_.get(), &p_, &desc, r_.get()); }},
        {"vcmwrrec reply", 1, -9, [&] { return ASCvcmwrrec(dev_.get(), nullptr, &p_, vcm, 0); }},
    };
    expect_alloc_failures(cases, p_);
}

} // namespace
