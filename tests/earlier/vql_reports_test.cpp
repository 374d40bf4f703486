// The earlier tool's remote-replication reports in process against one
// simulated array (format 6), on the virtual clock: which mirror entries and
// table indexes make a device line, the gatekeeper choice, and the two lock
// tries with their one-second pauses.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inq_vql_older.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zub_device.h"

namespace {

constexpr const char *kSerial = "000111222333";
constexpr const char *kRemote = "000999888777";
constexpr const char *kGkPath = "/dev/rdsk/c9t0d0s2"; // the longest path: the column width
constexpr size_t kWidth = 18;

using Bytes = std::vector<uint8_t>;

simcore::RecordTable table(uint32_t size, const std::vector<Bytes> &recs)
{
    simcore::RecordTable t;
    t.bytes_per_record = size;
    for (size_t i = 0; i < recs.size(); ++i)
        t.records.push_back({static_cast<uint32_t>(i), recs[i]});
    return t;
}

Bytes remote(const char *serial, bool valid)
{
    Bytes r(32, 0);
    std::memcpy(r.data(), serial, 12);
    r[31] = valid ? 'V' : 0;
    return r;
}

Bytes group(uint8_t remote_index, bool valid)
{
    Bytes g(8, 0);
    g[0] = remote_index;
    g[7] = valid ? 'V' : 0;
    return g;
}

struct Entry {
    uint16_t rdev;
    uint8_t group;
    bool valid;
};

// A device record of 0x0116 (numbers big-endian, as the array sends them).
Bytes device(uint16_t number, uint8_t flags, const std::vector<Entry> &entries)
{
    Bytes d(80, 0);
    simcore::put_be16(&d[0], number);
    d[2] = flags;
    for (size_t m = 0; m < entries.size(); ++m) {
        uint8_t *e = &d[16 + 8 * m];
        simcore::put_be16(e, entries[m].rdev);
        e[2] = entries[m].group;
        e[7] = entries[m].valid ? 'V' : 0;
    }
    return d;
}

std::string pad(const std::string &text, size_t width, char fill)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), fill);
}

std::string view_head()
{
    return std::string("\n") + "          Local Device View  \n" + pad("---", kWidth, '-') +
           "------------------------------\n" + pad("  ", kWidth, ' ') + "  Zel         VQL   \n" +
           pad("Pdev", kWidth, ' ') + "  Dev   RDev  Typ:G   Remote SID \n" + pad("---", kWidth, '-') +
           "  ----  ----  -----  ------------\n";
}

class OlderVql : public ::testing::Test {
protected:
    void SetUp() override
    {
        inqsupport::init_library();
        array_ = std::make_shared<simcore::SimArray>();
        simcore::load_lock_model(*array_);
        simcore::ZelmArray za;
        za.serial = kSerial;
        simcore::ZelmDevice zd;
        zd.devnum = 0xF0;
        zd.gatekeeper = true;
        zd.blocks = 5760;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit_ = std::make_shared<simcore::SimDevice>(std::move(data), array_);
        ASSERT_EQ(plat_attach_device(kGkPath, simcore::SimDevice::plat_fn, unit_.get()), 0);
        // The gatekeeper and two devices of the same array that the host lists
        // but that open nowhere (larger: tried after the gatekeeper).
        add("/dev/rdsk/c9t0d0s2", 0xF0, 2880);
        add("/dev/rdsk/c9t1d0s2", 0x20, 8000);
        add("/dev/rdsk/c9t2d0s2", 0x21, 9000);
        plat_vclock_install(1800000000LL * 1000000000LL);
        t0_ = plat_time();

        array_->add_table(0x0181, 1, table(32, {remote(kRemote, true), remote("000555555555", false)}));
        // Group 0 leads to a valid remote array, 1 is not valid, 2 names a
        // remote array past those that arrived, 3 names an invalid one.
        array_->add_table(0x0181, 2, table(8, {group(0, true), group(0, false), group(5, true), group(1, true)}));
    }
    void TearDown() override
    {
        records_.clear();
        devs_.clear();
        plat_detach_device(kGkPath);
        plat_vclock_remove();
    }
    void add(const char *path, uint16_t number, int32_t kb)
    {
        devs_.push_back(inqsupport::new_device(path));
        T_ZUB_DEVICE *d = devs_.back().get();
        d->is_QRV_device = 1;
        std::memcpy(d->zelm_serial_, kSerial, 12);
        d->zelm_dev_num = number;
        d->capacity_kb = kb;
        d->ucode_level = 0x5874;
        records_.push_back(d);
        list_.records = records_.data();
        list_.count = static_cast<int32_t>(records_.size());
    }
    long elapsed() const { return static_cast<long>(plat_time() - t0_); }
    std::string list(uint32_t mode)
    {
        inqsupport::Capture cap(0);
        T_INQUIRY_OPTIONS opts;
        std::memset(&opts, 0, sizeof opts);
        opts.display_mode = mode;
        EXPECT_EQ(do_vql_list(&list_, &opts), 0);
        return cap.text();
    }
    std::string ping()
    {
        inqsupport::Capture cap(0);
        EXPECT_EQ(do_vql_ping(&list_), 0);
        return cap.text();
    }

    std::shared_ptr<simcore::SimArray> array_;
    std::shared_ptr<simcore::SimDevice> unit_;
    std::vector<inqsupport::DevicePtr> devs_;
    std::vector<void *> records_;
    T_ZUB_ARRAY_LIST list_{};
    time_t t0_ = 0;
};

TEST_F(OlderVql, DeviceLinesByFlagsEntriesAndTableIndexes)
{
    array_->add_table(
        0x0116, 1,
        table(80, {
                      // not seen by the host: only with "-all"; its group names a remote array past those sent
                      device(0x0010, 0x40, {{0x0200, 2, true}}),
                      // every mirror entry invalid: cell, number and N/A
                      device(0x0020, 0x80, {{0x0111, 0, false}, {0x0112, 0, false}}),
                      // the first valid entry prints; the remote comes from the first whose group and array are valid
                      device(0x0021, 0xC0, {{0x0300, 1, true}, {0x0301, 3, true}, {0x0302, 0, true}}),
                      // below 0x40: never a line
                      device(0x0030, 0x3F, {{0x0400, 0, true}}),
                      device(0x00F0, 0x80, {{0x0100, 0, false}, {0x0101, 0, true}}),
                  }));
    const std::string head = std::string("Zelmorant ID: ") + kSerial + "\n" + view_head();
    const std::string seen = pad("/dev/rdsk/c9t1d0s2", kWidth, ' ') + "  0020  N/A\n" +
                             pad("/dev/rdsk/c9t2d0s2", kWidth, ' ') + "  0021  0300  R2:02  " + kRemote + "\n" +
                             pad("/dev/rdsk/c9t0d0s2", kWidth, ' ') + "  00F0  0101  R1:01  " + kRemote + "\n";
    const std::string hidden = pad("Not Visible", kWidth, ' ') + "  0010  0200  R2:03  N/A\n";
    EXPECT_EQ(list(0), head + seen + "\n");
    EXPECT_EQ(list(1), head + hidden + seen + "\n");
}

TEST_F(OlderVql, PingKeepsValidRemoteRecordsOnly)
{
    EXPECT_EQ(ping(), std::string("       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n    ") + kSerial +
                          " Local\n    " + kRemote + " Remote\n\n");
}

TEST_F(OlderVql, UnfitGatekeeperLeavesTheArrayWithoutOne)
{
    struct Case {
        const char *what;
        uint16_t mp, vm;
        unsigned char qrv;
    };
    const Case cases[] = {
        {"multipath pseudo device", ZUB_REL_PARENT, 0, 1},
        {"volume-manager device", 0, ZUB_REL_PARENT, 1},
        {"not the maker's device", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        records_[0] = devs_[0].get();
        devs_[0]->mp_relation = c.mp;
        devs_[0]->vm_relation = c.vm;
        devs_[0]->is_QRV_device = c.qrv;
        // The other two devices do not open: no gatekeeper, no pause.
        const std::string out = list(0);
        EXPECT_EQ(out, std::string("Zelmorant ID: ") + kSerial + "\nERROR: do_vql_list - Cannot Open GK For SID " +
                           kSerial + "\n");
        EXPECT_EQ(elapsed(), 0);
    }
}

TEST_F(OlderVql, ShortSerialsPrintNeitherIdNorGatekeeperError)
{
    struct Case {
        const char *serial;
        const char *local_line;
    };
    const Case cases[] = {
        {"", ""},
        {"7", "               7 Local\n"},
    };
    const std::string head = "       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        for (auto &d : devs_) {
            std::memset(d->zelm_serial_, 0, sizeof d->zelm_serial_);
            std::strcat(d->zelm_serial_, c.serial);
            d->is_QRV_device = 0; // no gatekeeper among them
        }
        EXPECT_EQ(list(0), "");
        EXPECT_EQ(ping(), head + c.local_line + "\n");
    }
}

TEST_F(OlderVql, TwoLockTriesOneSecondApart)
{
    simcore::Injection held;
    held.kind = simcore::InjectKind::Status;
    held.value = 1;
    held.syscall_id = 0x813E;
    // One refusal: the second try holds the gatekeeper after a pause of 1 s.
    held.count = 1;
    array_->inject(held);
    EXPECT_NE(ping().find(std::string("    ") + kRemote + " Remote\n"), std::string::npos);
    EXPECT_EQ(elapsed(), 1);
    // Held for ever: two tries, two pauses, then the array has no gatekeeper.
    held.count = -1;
    array_->inject(held);
    const std::string out = ping();
    EXPECT_EQ(out.rfind(std::string("ERROR: do_vql_ping - Cannot Open GK For SID ") + kSerial + "\n", 0), 0u) << out;
    EXPECT_EQ(out.find("Remote\n"), std::string::npos) << out;
    EXPECT_EQ(elapsed(), 3);
}

// Under the library's test hook the sort is one of the functions it can
// disable: -114 and the list as it was, which the reports take as a list
// that could not be built; listed, it sorts and re-arms the hook after.
TEST(OlderVqlSort, TheTestHookDisablesTheSort)
{
    inqsupport::init_library();
    std::vector<inqsupport::DevicePtr> devs;
    std::vector<void *> records;
    const struct {
        const char *serial;
        int32_t kb;
    } rows[] = {{"000111222333", 900}, {"000000000001", 50}, {"000111222333", 100}};
    for (const auto &r : rows) {
        devs.push_back(inqsupport::new_device("/dev/rdsk/c1t0d0s2"));
        std::memcpy(devs.back()->zelm_serial_, r.serial, 12);
        devs.back()->capacity_kb = r.kb;
        records.push_back(devs.back().get());
    }
    T_ZUB_ARRAY_LIST list{};
    list.records = records.data();
    list.count = static_cast<int32_t>(records.size());
    const std::vector<void *> unsorted = records;
    const std::vector<void *> sorted = {records[1], records[2], records[0]};

    static const char *none[] = {nullptr};
    static const char *listed[] = {"sort_device_capacity", nullptr};
    function_list = none;
    disable_all_functions = 1;
    EXPECT_EQ(sort_device_capacity(&list), -114);
    EXPECT_EQ(records, unsorted);
    T_ZUB_ARRAY_LIST gk{};
    EXPECT_EQ(create_gk_list(&list, &gk), -114);
    std::free(gk.records);
    disable_all_functions = 0;
    {
        inqsupport::Capture cap(0);
        disable_all_functions = 1;
        const int rc = do_vql_ping(&list);
        disable_all_functions = 0;
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(cap.text(), "ERROR: do_vql_ping - Create GK List Failed\n");
    }
    disable_all_functions = 1;

    function_list = listed;
    EXPECT_EQ(sort_device_capacity(&list), 0);
    EXPECT_EQ(records, sorted);
    EXPECT_EQ(disable_all_functions, 1);
    disable_all_functions = 0;
    function_list = nullptr;
    current_function = nullptr;

    records = unsorted;
    list.records = records.data();
    EXPECT_EQ(sort_device_capacity(&list), 0);
    EXPECT_EQ(records, sorted);
}

TEST(OlderVqlTable, AddZelmKeepsSixtyFourSortedEntries)
{
    T_INQ_ZELM_ENTRY t[INQ_ZELM_TABLE_SIZE] = {};
    auto add = [&t](const char *s) {
        char buf[INQ_ZELM_TEXT_LEN] = {};
        std::strncpy(buf, s, sizeof buf - 1);
        return add_zelm(t, buf);
    };
    EXPECT_EQ(add(""), 2);
    EXPECT_EQ(add("000000000005"), 1);
    EXPECT_EQ(add("000000000003"), 1);
    EXPECT_EQ(add("000000000005"), 0);
    EXPECT_STREQ(t[0].text, "000000000003");
    EXPECT_STREQ(t[1].text, "000000000005");
    for (int i = 10; i < 72; ++i)
        EXPECT_EQ(add(("0000000000" + std::to_string(i)).c_str()), 1) << i;
    EXPECT_EQ(add("000000000001"), 3); // the largest text falls off the end
    EXPECT_STREQ(t[0].text, "000000000001");
    EXPECT_STREQ(t[63].text, "000000000070");

    // Every local entry in use: a remote entry is not printed at all.
    T_INQ_ZELM_ENTRY remote[INQ_ZELM_TABLE_SIZE] = {};
    std::strcpy(remote[0].text, "999999999999");
    remote[0].used = 1;
    inqsupport::Capture cap(0);
    do_vql_ping_output(t, remote);
    EXPECT_EQ(cap.text().find("Remote"), std::string::npos);
}

} // namespace
