// Device-run locks through the real engine against the simulated array in
// process: the array's own refusals and injected status bytes, each mapped
// to the library's code.
#include "sim_gatekeeper.h"
#include "simcore/sim_array_locks.h"
#include "zub/zub_devll.h"

namespace {

using namespace cmdtest;

TEST(MdelSim, ArrayRefusalsMapToTheLibraryCodes)
{
    SimArrayGatekeeper g;
    simcore::load_lock_model(*g.array);
    uint16_t pairs[2] = {0x40, 4};
    T_ZUB_MDEL_REQUEST mine{0, 0, 1, 0x1111, pairs, 1}, other{0, 0, 1, 0x2222, pairs, 1};
    zub_syscall_parms p{};
    p.syscall_id = 0x813E;
    EXPECT_EQ(ZUB_MultiDeviceAcquireLock(g.dev.get(), &mine, &p), 0);
    EXPECT_EQ(ZUB_MultiDeviceAcquireLock(g.dev.get(), &other, &p), -6); // held by another: status 1
    other.lock_function = 5;
    EXPECT_EQ(ZUB_MultiDeviceReleaseLock(g.dev.get(), &other, &p), -7); // another's devices: status 5
    mine.lock_function = 2;
    EXPECT_EQ(ZUB_MultiDeviceReleaseLock(g.dev.get(), &mine, &p), 0);
    EXPECT_EQ(ZUB_MultiDeviceReleaseLock(g.dev.get(), &mine, &p), -8); // nothing held: status 1 on release 2

    struct Case {
        uint8_t status;
        int rc;
    } cases[] = {{2, -9}, {3, -10}, {4, -11}, {6, -21}, {15, -23}, {0x97, -32}, {0x42, -20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        simcore::Injection inj;
        inj.kind = simcore::InjectKind::Status;
        inj.value = c.status;
        inj.syscall_id = 0x813E;
        g.array->inject(inj);
        EXPECT_EQ(ZUB_MultiDeviceAcquireLock(g.dev.get(), &mine, &p), c.rc);
    }
}

} // namespace
