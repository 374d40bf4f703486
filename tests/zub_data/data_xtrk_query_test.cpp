// The extent-session queries that need no track: a session's devices
// (0x015E), the protection test (0x0171) and the indirect test (0x014C),
// through the real engine to the simulated array. The parameter blocks and
// request fields are checked byte for byte as the array receives them.
#include <cstring>
#include <string>
#include <vector>

#include "sim_gatekeeper.h"
#include "simcore/sim_bytes.h"
#include "zub/zub_fsmmf.h"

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

// The array's answers: the session's devices, the protection byte and the
// indirect word, or a failing status for each.
struct Queries : SimArrayGatekeeper {
    std::vector<uint16_t> devices;
    uint32_t value = 0;
    uint8_t protected_byte = 0;
    uint32_t indirect_word = 0;
    uint8_t status = 0;

    Queries()
    {
        array->on(0x015E, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp = reply(8 + 2 * devices.size());
            if (rp.payload.empty())
                return rp;
            simcore::put_be16(rp.payload.data(), static_cast<uint16_t>(devices.size()));
            simcore::put_be32(rp.payload.data() + 4, value);
            for (size_t i = 0; i < devices.size(); ++i)
                simcore::put_be16(rp.payload.data() + 8 + 2 * i, devices[i]);
            return rp;
        });
        array->on(0x0171, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp = reply(8);
            if (!rp.payload.empty())
                rp.payload[0] = protected_byte;
            return rp;
        });
        array->on(0x014C, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp = reply(8);
            if (!rp.payload.empty())
                simcore::put_be32(rp.payload.data(), indirect_word);
            return rp;
        });
    }
    simcore::F6Reply reply(size_t bytes) const
    {
        simcore::F6Reply rp;
        rp.status = status;
        if (status != 0)
            return rp;
        rp.flags = 0x1;
        rp.nrec = rp.max = 1;
        rp.bpr = static_cast<uint32_t>(bytes);
        rp.payload.assign(bytes, 0);
        return rp;
    }
};

TEST(ExtentQueries, SessionDevices)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Queries a;
        a.devices = {0x0010, 0x0020, 0x0130};
        a.value = 0x89ABCDEF;
        zub_syscall_parms p{};
        p.start_entry = 0x99;
        uint16_t got[8] = {};
        T_ZUB_XTRK_SESSION s{};
        s.capacity = 8;
        s.devices = got;
        ASSERT_EQ(ZUB_fsmmfQueryBySession(a.dev.get(), 7, 0x0501, 0, &p, &s), 0);
        ASSERT_EQ(a.sent(0x015E).size(), 1u);
        EXPECT_EQ(a.sent(0x015E)[0].start_entry, 0x0501u);
        EXPECT_EQ(a.sent(0x015E)[0].sub_command, 0);
        EXPECT_EQ(p.start_entry, 0x99u); // the caller's request is left as it was
        EXPECT_EQ(s.count, 3);
        EXPECT_EQ(s.value, 0x89ABCDEFull);
        EXPECT_EQ(s.stored, 3);
        EXPECT_EQ(got[0], 0x0010);
        EXPECT_EQ(got[1], 0x0020);
        EXPECT_EQ(got[2], 0x0130);

        // A buffer too small for the reply keeps what fits.
        uint16_t two[2] = {};
        T_ZUB_XTRK_SESSION small{};
        small.capacity = 2;
        small.devices = two;
        ASSERT_EQ(ZUB_fsmmfQueryBySession(a.dev.get(), 7, 0x1502, 0, &p, &small), 0);
        EXPECT_EQ(small.count, 3);
        EXPECT_EQ(small.stored, 2);
        EXPECT_EQ(two[1], 0x0020);

        // Bad identifiers are refused before anything is sent.
        const size_t before = a.sent(0x015E).size();
        for (uint16_t id : {0x0000, 0x0400, 0x0601, 0x0001}) {
            EXPECT_EQ(ZUB_fsmmfQueryBySession(a.dev.get(), 7, id, 0, &p, &s), -104) << id;
        }
        EXPECT_EQ(a.sent(0x015E).size(), before);

        a.status = 0x05;
        EXPECT_NE(ZUB_fsmmfQueryBySession(a.dev.get(), 7, 0x0501, 0, &p, &s), 0);
    });
}

TEST(ExtentQueries, ProtectionBlockAndLevelByte)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Queries a;
        struct Case {
            int32_t level;
            int flags;
            uint32_t byte6;
        } cases[] = {
            {0x586F, 2, 1}, // flag 2 at level byte 0x6F
            {0x5870, 2, 0}, // above it the flag changes nothing
            {0x586F, 0, 0},
            {0x5874, 6, 0},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.level);
            a.dev->ucode_level = k.level;
            zub_syscall_parms p{};
            p.start_entry = 0x99;
            a.protected_byte = 0;
            const size_t before = a.sent(0x0171).size();
            EXPECT_EQ(ZUB_fsmmfIsProtected(a.dev.get(), 0x0123, 0x12345678, 0xABCD, k.flags, &p), 0);
            ASSERT_EQ(a.sent(0x0171).size(), before + 1);
            const simcore::F6Request rq = a.sent(0x0171).back();
            EXPECT_EQ(rq.body, hex("56 78 34 12 ab cd 00 00 "));
            EXPECT_EQ(rq.start_entry, 0x0123u);
            EXPECT_EQ(rq.sub_command, 0);
            EXPECT_EQ(rq.parm[2], k.byte6); // sys_parm_byte6
            EXPECT_EQ(p.start_entry, 0x99u);
            EXPECT_EQ(p.sys_parm_byte6, 0);
        }
        a.dev->ucode_level = 0x5874;
        zub_syscall_parms p{};
        a.protected_byte = 0x80;
        EXPECT_EQ(ZUB_fsmmfIsProtected(a.dev.get(), 1, 1, 0, 0, &p), 2);

        a.status = 0x05;
        Capture cap(ZUB_DBG1);
        EXPECT_NE(ZUB_fsmmfIsProtected(a.dev.get(), 1, 1, 0, 0, &p), 0);
        EXPECT_NE(cap.text().find("ERROR: PSCfsmcprtct failed"), std::string::npos) << cap.text();
    });
}

TEST(ExtentQueries, IndirectByDeviceBlockOrByFields)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Queries a;
        zub_syscall_parms p{};
        p.start_entry = 0x99;
        p.sys_f6_sub_command = 3;

        // Flag 2: sub-order 1, the device number and the 8-byte block.
        a.indirect_word = 1;
        EXPECT_EQ(ZUB_fsmmfIsIndirect(a.dev.get(), 0x0123, 0x12345678, 0xABCD, 2, &p), 1);
        ASSERT_EQ(a.sent(0x014C).size(), 1u);
        simcore::F6Request rq = a.sent(0x014C)[0];
        EXPECT_EQ(rq.sub_command, 1);
        EXPECT_EQ(rq.start_entry, 0x0123u);
        EXPECT_EQ(rq.body, hex("56 78 34 12 ab cd 00 00 "));

        // Without it: the value's fields in the request, no block.
        a.indirect_word = 0;
        EXPECT_EQ(ZUB_fsmmfIsIndirect(a.dev.get(), 0x0123, 0x12345678, 0xABCD, 0, &p), 0);
        ASSERT_EQ(a.sent(0x014C).size(), 2u);
        rq = a.sent(0x014C)[1];
        EXPECT_EQ(rq.sub_command, 3);
        EXPECT_EQ(rq.start_entry, 0x5678u);
        EXPECT_EQ(rq.entry_count, 0x12u);
        EXPECT_EQ(rq.parm[1], 0xABCDu); // syscall_specific
        EXPECT_TRUE(rq.body.empty());
        EXPECT_EQ(p.start_entry, 0x99u);
        EXPECT_EQ(p.sys_f6_sub_command, 3);

        a.indirect_word = 0x00010000;
        EXPECT_EQ(ZUB_fsmmfIsIndirect(a.dev.get(), 0x0123, 0x12345678, 0xABCD, 2, &p), 1);

        a.status = 0x05;
        Capture cap(ZUB_DBG1);
        EXPECT_NE(ZUB_fsmmfIsIndirect(a.dev.get(), 1, 1, 0, 2, &p), 0);
        EXPECT_NE(cap.text().find("ERROR: PSCfsmcpndt failed"), std::string::npos) << cap.text();
    });
}

} // namespace
