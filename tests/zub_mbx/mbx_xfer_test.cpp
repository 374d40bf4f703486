// Checked mailbox transfers against the scripted engine: the caller's
// request block reaches every command, the trace of a transfer and of a
// mismatch, and the allocation failures.
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_mbx.h"

namespace {

using namespace cmdtest;

class MbxXfer : public CmdTest {};

Reply chks(uint32_t sum)
{
    Reply a;
    a.recs = {Rec(8).u32(0, sum)};
    return a;
}

Reply piece(size_t n, uint8_t fill)
{
    Reply a;
    a.recs = {bytes(n, fill)};
    return a;
}

TEST_F(MbxXfer, EveryCommandGetsTheCallersRequestAndTheTraceShowsTheTransfer)
{
    dev_->connection_type = ZUB_CONN_HOST;
    std::vector<unsigned char> b(0x8010, 0);
    T_ZUB_MBOX_IO io{3, 0x20, 0x8010, b.data(), 0, 0};
    EngineProbe e;
    e.script(kSysCall, 0x0121, 0, {piece(0x8000, 1), piece(0x10, 2)});
    e.script(kComplex, 0x0123, 0, {chks(0x8000 + 0x20)});
    p_.specified_director = 2;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        ASSERT_EQ(ZUB_mbox_read(dev_.get(), &io, &p_), 0);
        text = cap.text();
    }
    ASSERT_EQ(e.calls.size(), 3u);
    for (const SentCall &c : e.calls) {
        EXPECT_EQ(c.where, &p_);
        EXPECT_EQ(c.p.specified_director, 2);
    }
    EXPECT_EQ(io.host_checksum, 0x8020u);
    EXPECT_EQ(io.array_checksum, 0x8020u);
    EXPECT_TRUE(has(text, "bytes_to_read=   32784 0x00008010")) << text;
    EXPECT_TRUE(has(text, "bytes_to_read=      16 0x00000010")) << text;
    EXPECT_TRUE(has(text, "CHECKSUMS ARE 0x00008020 0x00008020")) << text;
}

TEST_F(MbxXfer, AMismatchIsTracedWithBothSums)
{
    std::vector<unsigned char> b(8, 1);
    T_ZUB_MBOX_IO io{3, 0, 8, b.data(), 0, 0};
    EngineProbe e;
    e.script(kSysCall, 0x8114, 0, {Reply{}});
    e.script(kComplex, 0x0123, 0, {chks(9)});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ZUB_mbox_write(dev_.get(), &io, &p_), -302);
        text = cap.text();
    }
    EXPECT_TRUE(has(text, "bytes_to_write=       8 0x00000008")) << text;
    EXPECT_TRUE(has(text, " error read to zelm mailbox, it appears data did not get there !")) << text;
    EXPECT_TRUE(has(text, " expected checksum = 0x00000008 zelm reported = 0x00000009")) << text;
    // The write leaves the request's parameter pointer as the caller had it.
    EXPECT_EQ(p_.extra_parms_p, nullptr);
    EXPECT_EQ(p_.extra_parms_length, 0u);
}

TEST_F(MbxXfer, AllocationFailuresAnswer101)
{
    std::vector<unsigned char> b(8, 1);
    EngineProbe e;
    struct Case {
        const char *name;
        int (*fn)(T_ZUB_DEVICE *, T_ZUB_MBOX_IO *, zub_syscall_parms *);
        long nth;
        const char *trace;
    } cases[] = {
        {"read piece", ZUB_mbox_read, 1, "calloc of mbox_req failed with errno = "},
        {"write piece", ZUB_mbox_write, 1, "calloc of mbox_req failed with errno = "},
        {"write answer", ZUB_mbox_write, 2, "calloc of mbox_ack failed with errno = "},
        {"checksum record", ZUB_mbox_checksum, 1, "calloc of mbox_chks_req failed with errno = "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        T_ZUB_MBOX_IO io{3, 0, 8, b.data(), 0, 0x1234};
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            AllocFailsAt fail(k.nth);
            EXPECT_EQ(k.fn(dev_.get(), &io, &p_), -101);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, k.trace)) << text;
        EXPECT_EQ(io.array_checksum, 0x1234u);
    }
    EXPECT_TRUE(e.calls.empty());
}

} // namespace
