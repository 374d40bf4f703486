// The format-6 transport through hostsim: the array's tables come from the
// host description, the gatekeeper is a socket node of the emulated root.
#include "hostsim_run.h"
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "f6_test_util.h"
#include "host_desc.h"

using namespace f6test;

namespace {

constexpr uint32_t kDevices = 10000;

std::string host_text()
{
    std::ostringstream devs;
    for (uint32_t i = 0; i < kDevices; ++i)
        devs << (i ? "," : "") << '"' << std::hex << i << '"';
    std::ostringstream h;
    h << R"({
  "host": { "sysname": "SunOS", "nodename": "f6host", "release": "5.10", "machine": "i86pc", "hostid": "1a2b3c4d" },
  "arrays": [
    { "name": "A", "serial": "000187900123", "ucode_level": "5874", "remote": "B",
      "tables": {
        "devices": [)" << devs.str() << R"(],
        "groups": [ { "remote": 0 }, { "remote": 0 } ],
        "pairs": [ { "device": "10", "mirrors": [ { "side": "R1", "remote_device": "2A", "group": 1, "mirror": 2 } ] },
                   { "device": "11", "mirrors": [ { "side": "R2", "remote_device": "2B", "group": 0 } ] } ] } },
    { "name": "B", "serial": "000190300456", "ucode_level": "5875" } ],
  "devices": [
    { "name": "gk", "type": "zelm", "array": "A", "devnum": "1F0", "gatekeeper": true, "blocks": 5760,
      "paths": ["/dev/rdsk/c2t5006048452A5B8CDd1s2"] },
    { "name": "badgk", "type": "zelm", "array": "A", "devnum": "1F1", "gatekeeper": true, "blocks": 5760,
      "paths": ["/dev/rdsk/c2t5006048452A5B8CDd2s2"],
      "faults": [ { "kind": "check", "opcode": "3B", "sense": "0B/47/00" } ] } ] })";
    return h.str();
}

class F6Hostsim : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_library();
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {hs_.write("host.json", host_text())})) << "hostsim did not start";
        std::memset(&p_, 0, sizeof p_);
        r_.reset(new zub_syscall_results);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.disable_host_dev_lock_f = 1;
    }
    void TearDown() override { hs_.unpoint(); }
    DevicePtr open(const char *path)
    {
        DevicePtr d = new_device(path);
        EXPECT_EQ(ZUB_open_device(d.get(), nullptr), 0);
        d->ucode_level = 0x5874;
        return d;
    }
    support::HostsimRun hs_{"zubf6-hs-"};
    zub_syscall_parms p_;
    std::unique_ptr<zub_syscall_results> r_;
};

} // namespace

TEST_F(F6Hostsim, TablesOfTheHostDescription)
{
    DevicePtr gk = open("/dev/rdsk/c2t5006048452A5B8CDd1s2");
    // Remote-array table: the array named by "remote".
    p_.syscall_id = 0x0181;
    p_.sys_f6_sub_command = 1;
    p_.entry_count = 0xFFFF;
    ASSERT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 1u);
    EXPECT_EQ(r_->bytes_per_record, 32u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r_->data), 12), "000190300456");
    EXPECT_EQ(simcore::get_be16(r_->data + 16), 0x5875);
    EXPECT_EQ(r_->data[31], 0x56);
    // Group table.
    p_.sys_f6_sub_command = 2;
    p_.sys_f6_sub_format = 1;
    ASSERT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records, 2u);
    EXPECT_EQ(r_->data[8 + 7], 0x56);
    // Pair states through the multi-transfer entry.
    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    p_.syscall_id = 0x9250;
    p_.sys_f6_sub_command = 1;
    p_.entry_count = 0xFFFF;
    ASSERT_EQ(syscall_9200_tm(gk.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 2u);
    const uint8_t *rec = r_->data;
    EXPECT_EQ(simcore::get_be32(rec), 0x10u);
    EXPECT_EQ(rec[14 + 1], 0x01); // mirror 2 is a source
    EXPECT_EQ(simcore::get_be32(rec + 24), 0x2Au);
    EXPECT_EQ(rec[24 + 8], 2);
    EXPECT_EQ(rec[24 + 9], 1);
    EXPECT_EQ(rec[24 + 11], 0x56);
    EXPECT_EQ(r_->data[48 + 14], 0x02); // device 0x11, mirror 1 a target
    // A command the array does not know: its status, -16.
    p_.syscall_id = 0x0199;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), ZUB_SYSCALL_ARRAY_STATUS);
    EXPECT_EQ(r_->order17_return_code, 0x81);
}

TEST_F(F6Hostsim, TenThousandDevicesIntoTheExternalBuffer)
{
    DevicePtr gk = open("/dev/rdsk/c2t5006048452A5B8CDd1s2");
    bytes ext(kDevices * 16);
    p_.syscall_id = 0x0125;
    p_.entry_count = kDevices;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    ASSERT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records, kDevices);
    EXPECT_EQ(r_->ext_data_length, kDevices * 16);
    EXPECT_EQ(r_->iterations, 3); // 4064 records of 16 bytes per large transfer
    for (uint32_t i = 0; i < kDevices; ++i)
        ASSERT_EQ(simcore::get_be16(&ext[16 * i]), static_cast<uint16_t>(i)) << i;
    EXPECT_EQ(p_.start_entry, 0u);
}

TEST_F(F6Hostsim, FailingWriteBuffer)
{
    DevicePtr gk = open("/dev/rdsk/c2t5006048452A5B8CDd2s2");
    plat_vclock_install(0);
    const time_t t0 = plat_time();
    CallbackProbe::reset();
    ZUB_error_callback_init(&CallbackProbe::fn);
    p_.syscall_id = 0x0181;
    p_.sys_f6_sub_command = 1;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), UNIX_TX_CDB_ERROR);
    EXPECT_RC_INFO_MASK(*r_, 1);
    EXPECT_EQ(CallbackProbe::calls, 5);
    EXPECT_EQ(plat_time() - t0, 3);
    ZUB_error_callback_init(nullptr);
    plat_vclock_remove();
}

TEST(F6HostDesc, TablesAreChecked)
{
    const char *bad[] = {
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{"groups":[{"remote":0}]}}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{"pairs":[{"device":"1","mirrors":[{"side":"R3"}]}]}}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{"remote_arrays":[{"serial":"12"}]}}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{"colours":[]}}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","injections":[{"kind":"busy"}]}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{},"injections":[{"kind":"nap"}]}],"devices":[]})",
        R"({"arrays":[{"name":"A","serial":"000187900123","tables":{},"injections":[{"kind":"busy","count":0}]}],"devices":[]})",
    };
    for (const char *text : bad)
        EXPECT_THROW(hostsim::load_host_text(text, "bad"), hostsim::HostError) << text;
    hostsim::HostDesc h = hostsim::load_host_text(
        R"({"arrays":[{"name":"A","serial":"000187900123"},
                      {"name":"T","serial":"000187900124","tables":{"devices":["A",11]}}],"devices":[]})", "ok");
    ASSERT_EQ(h.arrays.size(), 2u);
    EXPECT_FALSE(h.arrays[0].has_tables);
    EXPECT_EQ(std::dynamic_pointer_cast<simcore::SimArray>(h.arrays[0].model), nullptr);
    EXPECT_TRUE(h.arrays[1].has_tables);
    EXPECT_EQ(h.arrays[1].tables.devices, (std::vector<uint32_t>{0xA, 11}));
    EXPECT_NE(std::dynamic_pointer_cast<simcore::SimArray>(h.arrays[1].model), nullptr);
}

namespace {

const char kScripted[] = R"({
  "arrays": [
    { "name": "A", "serial": "000187900123", "remote": "B", "tables": {},
      "injections": [ { "kind": "poll", "count": -1, "value": 300, "syscall_id": "0101" },
                      { "kind": "detail", "detail": 5, "syscall_id": "0102" },
                      { "kind": "busy", "count": 2, "syscall_id": "0181" },
                      { "kind": "bad_crc", "syscall_id": "0125" } ] },
    { "name": "B", "serial": "000190300456" } ],
  "devices": [
    { "name": "gk", "type": "zelm", "array": "A", "devnum": "1F0", "gatekeeper": true, "blocks": 5760,
      "paths": ["/dev/rdsk/c2t5006048452A5B8CDd1s2"] } ] })";

class F6HostsimScripted : public F6Hostsim {
protected:
    void SetUp() override
    {
        init_library();
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {hs_.write("host.json", kScripted)})) << "hostsim did not start";
        std::memset(&p_, 0, sizeof p_);
        r_.reset(new zub_syscall_results);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.disable_host_dev_lock_f = 1;
        plat_vclock_install(1800000000LL * 1000000000LL);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        F6Hostsim::TearDown();
    }
};

} // namespace

TEST_F(F6HostsimScripted, PollsBusyAndStatusesAcrossTheSocket)
{
    DevicePtr gk = open("/dev/rdsk/c2t5006048452A5B8CDd1s2");
    const time_t t0 = plat_time();
    // Polls of 30 s on a 50-s budget: 20 s left, then spent, one last poll, -111.
    p_.syscall_id = 0x0101;
    p_.timeout = 50;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), ZUB_TIME_LIMIT);
    EXPECT_EQ(r_->iterations, 3);
    EXPECT_TRUE(p_.syscall_flags & ZUB_SYSC_BUDGET_SPENT);
    EXPECT_EQ(plat_time() - t0, 90);
    // A detail code as status.
    std::memset(&p_, 0, sizeof p_);
    p_.disable_host_dev_lock_f = 1;
    p_.syscall_id = 0x0102;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), ZUB_SYSCALL_ARRAY_STATUS);
    EXPECT_EQ(r_->order17_return_code, 5);
    EXPECT_EQ(r_->syscall_return_code, 5);
    // Busy twice, then the remote-array table.
    p_.syscall_id = 0x0181;
    p_.sys_f6_sub_command = 1;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->iterations, 3);
    EXPECT_EQ(r_->number_of_records, 1u);
    // A reply with a wrong CRC.
    p_.syscall_id = 0x0125;
    p_.sys_f6_sub_command = 0;
    EXPECT_EQ(zelmSysCall(gk.get(), nullptr, &p_, r_.get(), 0), ZUB_SYSCALL_CRC_ERROR);
}
