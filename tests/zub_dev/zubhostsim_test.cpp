// The device layer against hostsim: the emulated host's /dev/rdsk nodes are
// sockets served by the hostsim program; the answers must match the
// in-process models built from the same description.
#include "hostsim_run.h"
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "host_desc.h"
#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

// Opens devices served by a separate hostsim process over sockets and checks what the device layer
// stores in their records. One JSON text drives both sides: the fixture writes it to a file for
// hostsim, and the first test also parses it in process, so the expected INQUIRY bytes come from
// the same description. That test opens each device twice, through the socket and through an
// attached model, and compares the two records. The other test uses the devices whose entries
// declare faults or malformed data and checks how the record and T_CDB_ERROR report them.
const char kHost[] = R"({
  "host": { "sysname": "SunOS", "nodename": "devhost", "release": "5.10", "machine": "i86pc", "hostid": "1a2b3c4d" },
  "arrays": [ { "name": "A", "serial": "000187900123", "ucode_level": "5874", "ucode_date": "20110318", "model": "700" } ],
  "devices": [
    { "name": "disk", "type": "disk", "vendor": "SEAGATE", "product": "ST373307LSUN72G", "revision": "0507",
      "serial": "3HZ0ABCD", "blocks": 143374744, "paths": ["/dev/rdsk/c1t0d0s2"] },
    { "name": "big", "type": "zelm", "array": "A", "devnum": "2ABCD", "blocks": 8589934592,
      "paths": ["/dev/rdsk/c2t5006048452A5B8CDd1s2"] },
    { "name": "check", "type": "disk", "blocks": 1000, "paths": ["/dev/rdsk/c3t1d0s2"],
      "faults": [ { "kind": "check", "opcode": "25", "sense": "03/11/00" } ] },
    { "name": "resv", "type": "disk", "blocks": 1000, "paths": ["/dev/rdsk/c3t3d0s2"],
      "faults": [ { "kind": "reservation_conflict", "opcode": "00" } ] },
    { "name": "slow", "type": "disk", "blocks": 1000, "paths": ["/dev/rdsk/c3t4d0s2"],
      "faults": [ { "kind": "timeout", "opcode": "00" } ] },
    { "name": "garbage", "type": "raw", "inquiry": "00 00 05 12 1f 00 00 02 52 41 57", "pages": [],
      "blocks": 1000, "block_size": 0, "paths": ["/dev/rdsk/c5t0d0s2"] }
  ] })";

// gtest builds a new fixture object for each test, so hs_ and the server it starts are not shared
// between tests.
class HostsimDev : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_library();
#ifndef HOSTSIM_PATH
        // A build without HOSTSIM_PATH has no server to run. The fatal failure in SetUp keeps the
        // test body from running, so the gap shows as a failure and not as a skip.
        FAIL() << "hostsim did not start";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {"--cdb-log", hs_.dir() + "/cdb.log", hs_.write("host.json", kHost)}))
            << "hostsim did not start";
#endif
    }
    // gtest calls TearDown even after a fatal failure in SetUp, so this also runs when serve() did
    // not succeed.
    void TearDown() override { hs_.unpoint(); }
    support::HostsimRun hs_{"zubdev-hs-"};
};

TEST_F(HostsimDev, OpenFillsTheRecordAsInProcess)
{
    hostsim::HostDesc desc = hostsim::load_host_text(kHost, "kHost");
    struct Want {
        const char *device;
        uint64_t blocks;
        int32_t kb;
    };
    // Blocks of 512 bytes make the KB figure half the block count. For "big" that is 4294967296
    // KB, more than an int32_t holds, so the expected value is the clamp INT32_MAX.
    const Want wants[] = {{"disk", 143374744, 143374744 / 2}, {"big", 8589934592ull, INT32_MAX}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.device);
        const hostsim::HostDevice *hd = nullptr;
        for (const auto &d : desc.devices)
            if (d.name == w.device)
                hd = &d;
        // hd stays null if the name is not in the description; the assertion stops the test before
        // hd is dereferenced. Otherwise it points into desc.devices, which outlives the loop.
        ASSERT_NE(hd, nullptr);
        const std::string path = hd->paths[0].path;
        DevicePtr d = new_device(path);
        ASSERT_EQ(ZUB_open_device(d.get(), nullptr), 0);
        // Shows that the answers below came through a hostsim socket and not from a model attached
        // in this process.
        EXPECT_EQ(plat_node_kind(d->fid), PLAT_NODE_SOCKET);
        EXPECT_EQ(d->inquiry_status, 1);
        const bytes &inq = hd->model->data().inquiry;
        EXPECT_EQ(bytes(d->inquiry_data->data, d->inquiry_data->data + inq.size()), inq);
        EXPECT_EQ(d->capacity_state, 1);
        EXPECT_EQ(d->num_blocks, w.blocks);
        EXPECT_EQ(d->block_size, 512);
        EXPECT_EQ(d->capacity_kb, w.kb);
        EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP);

        // the same answers from the in-process model under another path
        std::string local = "/dev/rdsk/c99t0d0s2";
        // The attachment lasts for one pass of the loop, which frees the path for the next device.
        // It is declared before l, so l is destroyed first, while its model is still attached.
        Attached at(local, simcore::SimDevice::plat_fn, hd->model.get());
        DevicePtr l = new_device(local);
        ASSERT_EQ(ZUB_open_device(l.get(), nullptr), 0);
        // Compares the whole buffer, including the part after the device's answer, which the check
        // against the model's bytes above does not reach.
        EXPECT_EQ(std::memcmp(l->inquiry_data->data, d->inquiry_data->data, ZUB_INQUIRY_BUFFER_SIZE), 0);
        EXPECT_EQ(l->num_blocks, d->num_blocks);
        EXPECT_EQ(l->cmd_success_bits, d->cmd_success_bits);
    }
}

// All four opens here return 0. A refused capacity or a malformed answer is recorded in the status
// fields of the record and does not fail the open.
TEST_F(HostsimDev, FaultsAndGarbageThroughTheSocket)
{
    // READ CAPACITY refused with MEDIUM ERROR: the open succeeds, the capacity is marked failed.
    DevicePtr c = new_device("/dev/rdsk/c3t1d0s2");
    ASSERT_EQ(ZUB_open_device(c.get(), nullptr), 0);
    EXPECT_EQ(c->inquiry_status, 1);
    EXPECT_EQ(c->capacity_state, 2);
    T_CDB_ERROR e;
    uint64_t blocks = 0;
    // The fault is bound to opcode 25, so it hits the READ CAPACITY sent during the open and this
    // direct call alike. The sense 03/11/00 of the description returns as sense key 0x3 and asc
    // 0x11.
    EXPECT_EQ(ZUB_scsi_read_capacity(c.get(), &blocks, nullptr, &e), -5);
    EXPECT_EQ(e.status, T_CDB_CHECK_CONDITION);
    EXPECT_EQ(e.sense_key, 0x3);
    EXPECT_EQ(e.asc, 0x11);

    DevicePtr r = new_device("/dev/rdsk/c3t3d0s2");
    // The conflict is declared for opcode 00, TEST UNIT READY, so the open gets through and only
    // the call below meets it.
    ASSERT_EQ(ZUB_open_device(r.get(), nullptr), 0);
    EXPECT_EQ(ZUB_scsi_test_unit_ready(r.get(), &e), -5);
    EXPECT_EQ(e.status, 0x100u);
    // 0x18 is the SCSI status RESERVATION CONFLICT. It is kept as received, next to the library's
    // own status word.
    EXPECT_EQ(e.scsi_status, 0x18);

    DevicePtr s = new_device("/dev/rdsk/c3t4d0s2");
    ASSERT_EQ(ZUB_open_device(s.get(), nullptr), 0);
    EXPECT_EQ(ZUB_scsi_test_unit_ready(s.get(), &e), -5);
    EXPECT_EQ(e.status, T_CDB_TIMEOUT | T_CDB_RETRY_SUGGESTED);
    EXPECT_EQ(e.cdb_errno, ETIMEDOUT);

    // 11 bytes of inquiry data and a block length of 0
    DevicePtr g = new_device("/dev/rdsk/c5t0d0s2");
    ASSERT_EQ(ZUB_open_device(g.get(), nullptr), 0);
    // The 11 bytes that arrived are kept in the record, but inquiry_status stays 0, so a non-empty
    // buffer alone does not mean usable INQUIRY data.
    EXPECT_EQ(g->inquiry_status, 0);
    const bytes want = {0x00, 0x00, 0x05, 0x12, 0x1f, 0x00, 0x00, 0x02, 0x52, 0x41, 0x57};
    EXPECT_EQ(bytes(g->inquiry_data->data, g->inquiry_data->data + want.size()), want);
    for (size_t i = want.size(); i < ZUB_INQUIRY_BUFFER_SIZE; ++i)
        ASSERT_EQ(g->inquiry_data->data[i], 0) << i;
    // READ CAPACITY completed, but a block length of 0 gives no usable size: the state is 2, as
    // for a refused command, and both size fields stay 0.
    EXPECT_EQ(g->capacity_state, 2);
    EXPECT_EQ(g->num_blocks, 0u);
    EXPECT_EQ(g->block_size, 0);
    EXPECT_EQ(g->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP); // both commands completed
}

} // namespace
