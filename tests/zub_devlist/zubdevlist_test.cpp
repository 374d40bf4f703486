// The device list on the demo host: one record per path, families, vendor
// records and maker fields as the host description gives them, relations
// and pseudo devices, reproducibility, the thread pool, and the release of
// every block.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devlist_test_util.h"
#include "plat/plat_clock.h"
#include "qem_int.h"
#include "zubdevlist_internal.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_endian.h"

namespace {

using json = nlohmann::json;

// READ BUFFER in descriptor mode answered as an array's gatekeeper would.
class DescriptorArray : public simcore::ArrayModel {
public:
    // Refuses with CHECK CONDITION and sense 05/24/00, an invalid field in the CDB, since this
    // model stands for a gatekeeper that is only asked for its descriptor.
    simcore::ArrayReply write_buffer(const uint8_t *, size_t, const uint8_t *, size_t) override
    {
        simcore::ArrayReply r;
        r.status = 0x02;
        r.sense = {0x05, 0x24, 0x00};
        return r;
    }
    simcore::ArrayReply read_buffer(const uint8_t *cdb, size_t, uint8_t *data, size_t len) override
    {
        simcore::ArrayReply r;
        // The low five bits of byte 1 are the READ BUFFER mode, and 3 is the descriptor mode.
        // Other modes, and buffers too short for the 4-byte descriptor, get the same refusal as a
        // write.
        if ((cdb[1] & 0x1F) != 0x03 || len < 4) {
            r.status = 0x02;
            r.sense = {0x05, 0x24, 0x00};
            return r;
        }
        const uint8_t desc[4] = {0x00, 0x00, 0xFE, 0x00}; // offset boundary, 65024-byte buffer
        std::memcpy(data, desc, 4);
        // Reports 4 bytes even if the caller offered more room.
        r.count = 4;
        return r;
    }
};

// The one demo host that the tests share. A test that points the library at another root has to
// call use() on it again before it ends.
devtest::ServedHost *g_demo = nullptr;
// The raw description, parsed apart from the simulator's own loader, so the expected values come
// straight from the file.
json g_desc;

// Brings the demo host up once before the first test and takes it down after the last, so the
// tests do not pay for a new host each time.
class DemoEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_desc = json::parse(devtest::read_text(SIM_HOSTS_DIR "/demo.json"));
        hostsim::HostDesc d = hostsim::load_host_file(SIM_HOSTS_DIR "/demo.json");
        // The array model has to be set before the description is moved into start(). Without it
        // the gatekeepers would not give the descriptor reply that the gatekeeper tests rely on.
        ASSERT_TRUE(hostsim::set_array_model(d, "zelmA", std::make_shared<DescriptorArray>()));
        g_demo = new devtest::ServedHost;
        std::string why;
        ASSERT_TRUE(g_demo->start(std::move(d), true, why)) << why;
        // The root is switched before the library is initialized, so its start-up already sees the
        // demo host.
        g_demo->use();
        devtest::init_library();
    }
    void TearDown() override
    {
        // The destructor stops the server thread and deletes the temporary root.
        delete g_demo;
        g_demo = nullptr;
    }
};

// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new DemoEnv);

// The description may give such a value as a number or as a hexadecimal string: "1A" gives 26.
// Text that does not start with a hex number makes std::stoul throw, which fails the test.
unsigned hex_value(const json &v)
{
    if (v.is_number())
        return v.get<unsigned>();
    return static_cast<unsigned>(std::stoul(v.get<std::string>(), nullptr, 16));
}

// The maker's device WWN: NAA 6, company 0x5A7C31, zero nibble; the serial two digits per byte; "ZEL" and
// three hex digits of the device number.
std::vector<uint8_t> zelm_wwn(const std::string &serial, unsigned devnum)
{
    // The nibble 6, the company 5A7C31 and a zero nibble, packed in pairs, give 65 A7 C3 10.
    std::vector<uint8_t> w = {0x65, 0xA7, 0xC3, 0x10};
    // Needs a serial of at least 12 digits: "000187900123" becomes the bytes 00 01 87 90 01 23.
    for (size_t i = 0; i < 12; i += 2)
        w.push_back(static_cast<uint8_t>((serial[i] - '0') << 4 | (serial[i + 1] - '0')));
    char tail[8];
    snprintf(tail, sizeof tail, "ZEL%03X", devnum);
    // The tail is six characters, such as "ZEL1A0" for device 0x1A0, which brings the total to 4 +
    // 6 + 6 = 16 bytes. A number from 0x1000 on needs a fourth digit and would be cut, so the
    // caller leaves such devices out.
    w.insert(w.end(), tail, tail + 6);
    return w;
}

// The starting point for most builds here; the tests change single fields from it, so a difference
// in the result can be traced to that field.
t_zub_devicelist_options default_options()
{
    t_zub_devicelist_options o{};
    o.qrv_devices_only = 1;
    o.get_spoofed_inquiry_data = 1;
    return o;
}

// Everything a list build puts into a record, pointers left out.
std::string snapshot(const T_ZUB_DEVICE *d)
{
    // Copies the fixed part of the record as raw bytes. The length holds only while label_area and
    // volume_name directly follow rad_state, and a pointer placed before them would make equal
    // lists differ by address.
    std::string s(reinterpret_cast<const char *>(d), offsetof(T_ZUB_DEVICE, rad_state) + sizeof d->rad_state +
                                                          sizeof d->label_area + sizeof d->volume_name);
    auto add = [&](const void *p, size_t n) {
        // The mark keeps a missing block apart from one that is present but empty.
        s.push_back(p != nullptr ? '+' : '-');
        if (p != nullptr)
            s.append(static_cast<const char *>(p), n);
    };
    // The identifier is the one variable-length text, so its own length is used; a null one counts
    // as 0 and is not read.
    add(d->identifier, d->identifier ? std::strlen(d->identifier) : 0);
    add(d->inquiry_data, sizeof(ZEL_INQ_PAGE0));
    add(d->jova, T_JOVANTIS_WIRE_LEN);
    add(d->loomvex, T_JOVANTIS_WIRE_LEN);
    add(d->storwrks, sizeof *d->storwrks);
    add(d->hds, sizeof *d->hds);
    add(d->s80, sizeof *d->s80);
    add(d->shark, sizeof *d->shark);
    add(d->dovanti, T_IDOVANTI_WIRE_LEN);
    add(d->netapp, sizeof *d->netapp);
    add(d->compaq, sizeof *d->compaq);
    add(d->tp_storage, sizeof *d->tp_storage);
    return s;
}

// Keeps the list's order, so comparing two results checks the order of the records as well as
// their contents.
std::vector<std::string> snapshots(const devtest::List &l)
{
    std::vector<std::string> v;
    for (int i = 0; i < l.hdr.count; ++i)
        v.push_back(snapshot(l.at(i)));
    return v;
}

// The expected values come from the host description, and the device types there decide which
// family flag and which vendor record each path must have.
TEST(DemoDeviceList, OneRecordPerPathWithFamilyData)
{
    devtest::List l;
    t_zub_devicelist_options o = default_options();
    ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);

    // Sets ignore order but also hide duplicates, which is why the record count is compared with
    // the number of expected paths as well.
    std::set<std::string> expected, got;
    for (const json &dev : g_desc["devices"])
        for (const json &p : dev["paths"])
            expected.insert(p.get<std::string>());
    for (int i = 0; i < l.hdr.count; ++i)
        got.insert(l.at(i)->dev_name);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(static_cast<size_t>(l.hdr.count), expected.size()) << "a path is listed twice";

    // Indexes the arrays by name, since a device of type "zelm" names its array and takes the
    // serial, model and microcode values from there.
    std::map<std::string, json> arrays;
    for (const json &a : g_desc["arrays"])
        arrays[a["name"].get<std::string>()] = a;
    const T_ZUB_SESSION *s = get_zub_session(0);
    for (const json &dev : g_desc["devices"]) {
        const std::string type = dev["type"].get<std::string>();
        for (const json &p : dev["paths"]) {
            SCOPED_TRACE(p.get<std::string>());
            const T_ZUB_DEVICE *d = l.find(p.get<std::string>());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->inquiry_status, 1);
            EXPECT_EQ(d->capacity_state, 1);
            EXPECT_EQ(d->num_blocks, dev["blocks"].get<uint64_t>());
            // The description's type is compared with each flag in turn, so a device claimed by
            // two families fails as well as one claimed by none.
            EXPECT_EQ(d->is_QRV_device, type == "zelm" ? 1 : 0);
            EXPECT_EQ(d->jova_flag, type == "jovantis" ? 1 : 0);
            EXPECT_EQ(d->loomvex_flag, type == "quillar" ? 1 : 0);
            EXPECT_EQ(d->hds_flag, type == "hds" ? 1 : 0);
            EXPECT_EQ(d->netapp_flag, type == "netapp" ? 1 : 0);
            EXPECT_EQ(d->shark_flag, type == "shark" ? 1 : 0);
            // The demo host has no device of these four families; the families host covers them.
            EXPECT_EQ(d->storwrks_flag + d->compaq_flag + d->s80_flag + d->dovanti_flag, 0);
            if (type == "zelm") {
                const json &a = arrays[dev["array"].get<std::string>()];
                const std::string serial = a["serial"].get<std::string>();
                const unsigned devnum = hex_value(dev["devnum"]);
                // Devices marked ckd are expected to have no microcode date and no model, so both
                // fields must be 0 for them.
                const bool ckd = dev.value("ckd", false);
                EXPECT_STREQ(d->zelm_serial_, serial.c_str());
                EXPECT_EQ(static_cast<unsigned>(d->zelm_dev_num), devnum);
                EXPECT_EQ(d->director, dev["director"].get<unsigned>());
                EXPECT_EQ(d->port, dev["port"].get<unsigned>());
                EXPECT_EQ(static_cast<unsigned>(d->ucode_level), hex_value(a["ucode_level"]));
                EXPECT_EQ(d->ucode_date, ckd ? 0u : hex_value(a["ucode_date"]));
                EXPECT_EQ(d->zelm_model, ckd ? 0u : hex_value(a["model"]));
                // From 0x1000 on the number no longer fits the three hex digits that zelm_wwn()
                // writes, so the WWN is not compared for those devices.
                if (!ckd && devnum < 0x1000) {
                    std::vector<uint8_t> w = zelm_wwn(serial, devnum);
                    EXPECT_EQ(std::vector<uint8_t>(d->device_wwn, d->device_wwn + 16), w);
                }
                // the gatekeeper test: only the maker's gatekeepers answer READ BUFFER, and only with MPxIO
                const bool gk = dev.value("gatekeeper", false) && s->multipath_io == 1;
                EXPECT_EQ((d->cmd_success_bits & ZUB_CMD_OK_BUFFER) != 0, gk);
            } else {
                EXPECT_EQ(d->cmd_success_bits & ZUB_CMD_OK_BUFFER, 0);
            }
            if (type == "jovantis" || type == "quillar") {
                // Both families use the same record type but keep it in different fields, so one
                // set of checks serves both.
                const T_Jovantis_DEVICE *j = type == "jovantis" ? d->jova : d->loomvex;
                ASSERT_NE(j, nullptr);
                EXPECT_STREQ(j->serial, dev["array_serial"].get<std::string>().c_str());
                EXPECT_EQ(j->lun_number, dev["lun_number"].get<unsigned>());
                EXPECT_EQ(j->sp_known, 1);
                // Storage processor "A" is number 0, and anything else counts as 1.
                EXPECT_EQ(j->sp, dev["sp"] == "A" ? 0 : 1);
                // The record holds the state plus 100; a device without the field counts as state
                // 2 and so expects 102.
                EXPECT_EQ(j->lun_state, 100u + dev.value("lun_state", 2u));
                unsigned ip[4];
                // Insists on four parsed numbers, because the loop below would otherwise read
                // unset values.
                ASSERT_EQ(sscanf(dev["sp_ip"].get<std::string>().c_str(), "%u.%u.%u.%u", &ip[0], &ip[1], &ip[2],
                                 &ip[3]),
                          4);
                EXPECT_EQ(j->ip_addr_len, 4);
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(j->ip_addr[k], ip[k]);
                EXPECT_EQ(j->port_number, dev.value("port", 0u));
            }
            if (type == "hds") {
                ASSERT_NE(d->hds, nullptr);
                char serial[32];
                // Five decimal digits of array number, then four hex digits of LUN: array 12345
                // with LUN 26 gives "12345001A". The device number is the part from offset 5 on,
                // "001A".
                snprintf(serial, sizeof serial, "%05u%04X", dev["array_id"].get<unsigned>(), dev["lun"].get<unsigned>());
                EXPECT_STREQ(d->hds->serial, serial);
                EXPECT_STREQ(d->hds->dev_num, serial + 5);
                EXPECT_STREQ(d->hds->array_type, "OPEN-V");
                EXPECT_EQ(d->hds->wwn_len, 16);
                // The top four bits of the first WWN byte hold the NAA type.
                EXPECT_EQ(d->hds->wwn[0] >> 4, 6) << "NAA 6";
            }
            if (type == "netapp") {
                ASSERT_NE(d->netapp, nullptr);
                EXPECT_STREQ(d->netapp->serial, dev["serial"].get<std::string>().c_str());
                EXPECT_EQ(d->netapp->wwn_len, 16);
            }
            if (type == "shark") {
                ASSERT_NE(d->shark, nullptr);
                EXPECT_STREQ(d->shark->serial, std::to_string(dev["array_id"].get<unsigned>()).c_str());
            }
            if (type == "disk") {
                ASSERT_NE(d->tp_storage, nullptr);
                EXPECT_EQ(d->tp_storage->wwn_len, 8u);
                // Written out here and not read from the description, so the demo's plain disk has
                // to keep this identifier.
                const std::vector<uint8_t> naa = {0x50, 0x00, 0xc5, 0x00, 0x12, 0x34, 0x56, 0x78};
                EXPECT_EQ(std::vector<uint8_t>(d->tp_storage->wwn, d->tp_storage->wwn + 8), naa);
            }
        }
    }
}

// One path with its expected relations in three layers: multipath driver, operating system and
// volume manager. In the rows, 1 marks a node above others, 2 a path below one, 4 paths of equal
// rank and 0 no relation; an empty partner goes with 0.
struct RelationRow {
    const char *path;
    uint16_t mp, os, vm;
    const char *mp_partner, *os_partner, *vm_partner;
};

// The demo host's relations: zelmA-01A has two native paths under the pseudo device qrvglimm0c and a
// volume-manager node, zelmA-1234 one native path under qrvglimm1c, the boot disk a cluster path.
const RelationRow kDemoRelations[] = {
    {"/dev/rdsk/qrvglimm0c", 1, 0, 0, "/dev/rdsk/c2t5006048452A5B8CDd26s2", "", ""},
    {"/dev/rdsk/c2t5006048452A5B8CDd26s2", 2, 4, 2, "/dev/rdsk/qrvglimm0c", "/dev/rdsk/c3t5006048452A5B8D2d26s2",
     "/dev/vx/rdmp/zelm0_1a"},
    {"/dev/rdsk/c3t5006048452A5B8D2d26s2", 2, 4, 2, "/dev/rdsk/qrvglimm0c", "/dev/rdsk/c2t5006048452A5B8CDd26s2",
     "/dev/vx/rdmp/zelm0_1a"},
    {"/dev/vx/rdmp/zelm0_1a", 0, 0, 1, "", "", "/dev/rdsk/c2t5006048452A5B8CDd26s2"},
    {"/dev/rdsk/qrvglimm1c", 1, 0, 0, "/dev/rdsk/c2t5006048452A5B8CDd4660s2", "", ""},
    {"/dev/rdsk/c2t5006048452A5B8CDd4660s2", 2, 0, 0, "/dev/rdsk/qrvglimm1c", "", ""},
    {"/dev/rdsk/c0t0d0s2", 0, 4, 0, "", "/dev/global/rdsk/d1s2", ""},
    {"/dev/global/rdsk/d1s2", 0, 4, 0, "", "/dev/rdsk/c0t0d0s2", ""},
    {"/dev/rdsk/c2t5006048452A5B8CDd0s2", 0, 0, 0, "", "", ""},
    {"/dev/rdsk/c5t65A7C3100001879001235A454C314130d0s2", 0, 0, 0, "", "", ""},
};

// A record names a single partner even where there are several: qrvglimm0c stands over two native
// paths but names the c2 one. Both of those paths name the pseudo device in return and each other
// as the operating system's siblings.
TEST(DemoDeviceList, RelationsAndPseudoDevices)
{
    devtest::List l;
    t_zub_devicelist_options o = default_options();
    o.sort = 0xFFFF;
    ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
    for (const RelationRow &r : kDemoRelations) {
        SCOPED_TRACE(r.path);
        const T_ZUB_DEVICE *d = l.find(r.path);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mp_relation, r.mp);
        EXPECT_EQ(d->os_relation, r.os);
        EXPECT_EQ(d->vm_relation, r.vm);
        EXPECT_STREQ(d->mp_partner, r.mp_partner);
        EXPECT_STREQ(d->os_partner, r.os_partner);
        EXPECT_STREQ(d->vm_partner, r.vm_partner);
    }
    // bus/target/LUN from the path; a target written as a WWN gives the W bit
    const T_ZUB_DEVICE *boot = l.find("/dev/rdsk/c0t0d0s2");
    // An exact comparison, so the W bit must be absent for a plain target number.
    EXPECT_EQ(boot->btl_valid, ZUB_BTL_BUS | ZUB_BTL_TARGET | ZUB_BTL_LUN);
    const T_ZUB_DEVICE *thin = l.find("/dev/rdsk/c2t5006048452A5B8CDd4660s2");
    // A WWN does not fit a target number, so the target bit is missing here and the W bit takes
    // its place.
    EXPECT_EQ(thin->btl_valid, ZUB_BTL_BUS | ZUB_BTL_LUN | ZUB_BTL_W);
    EXPECT_EQ(thin->bus, 2);
    // The decimal number after "d" in the path; it equals the device number 0x1234.
    EXPECT_EQ(thin->lun, 4660);
}

// Builds the same list three times, twice one device after another and once with the pool, and
// wants identical records in identical order. The memory counters frame the whole test to show
// that nothing is left over.
TEST(DemoDeviceList, SameListTwiceAndWithThePoolAndEverythingFreed)
{
    size_t blocks0 = 0, bytes0 = 0;
    // Taken before the first build, as the reference for the count at the end.
    iqemMemUsage(-1, &blocks0, &bytes0);
    std::vector<std::string> first, second, pooled;
    {
        // The inner scope destroys the lists before the memory is counted again; the snapshots are
        // copies and outlive them.
        devtest::List a, b, c;
        t_zub_devicelist_options o = default_options();
        o.dev_ident_type = ZUB_IDENT_NICE_NAME;
        o.gather_geometry = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&a.hdr, &o), 0);
        ASSERT_EQ(ZUB_CreateDeviceList(&b.hdr, &o), 0);
        o.use_dev_pool = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&c.hdr, &o), 0);
        first = snapshots(a);
        second = snapshots(b);
        pooled = snapshots(c);
        const T_ZUB_DEVICE *n = a.find("/dev/rdsk/c3t5006048452A5B8D2d26s2");
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->identifier, nullptr);
        // A native path takes the short name of the pseudo device above it, not its own.
        EXPECT_STREQ(n->identifier, "qrvglimm0c");
        const T_ZUB_DEVICE *z = a.find("/dev/rdsk/c2t5006048452A5B8CDd0s2");
        // Without a pseudo device the name is the last part of the path, less the slice "s2".
        EXPECT_STREQ(z->identifier, "c2t5006048452A5B8CDd0");
        EXPECT_EQ(z->heads, 15); // the maker's geometry: 15 heads, 128 sectors from model 0x700 on
        EXPECT_EQ(z->sectors_per_track, 128);
        EXPECT_GT(z->cylinders, 0);
        // Destroying clears records, so the List destructor later skips this one and the second
        // call below is an error by design.
        ASSERT_EQ(ZUB_DestroyDeviceList(&a.hdr, nullptr), 0);
        EXPECT_EQ(a.hdr.records, nullptr);
        EXPECT_EQ(a.hdr.count, 0);
        EXPECT_EQ(ZUB_DestroyDeviceList(&a.hdr, nullptr), -1) << "a list without an array";
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, pooled);
    // Two empty results would also compare equal, so an empty list must not pass.
    EXPECT_FALSE(first.empty());
    size_t blocks1 = 0, bytes1 = 0;
    iqemMemUsage(-1, &blocks1, &bytes1);
    // Blocks and bytes are compared separately, since a leak could in principle leave one of the
    // counts looking right.
    EXPECT_EQ(blocks1, blocks0);
    EXPECT_EQ(bytes1, bytes0);
}

// Looks at how options change which devices are listed and in what order. The first, full list
// serves as the reference for the others.
TEST(DemoDeviceList, SourcesNarrowingAndSortOrders)
{
    // only the maker's devices with eXZUB_CreateDeviceList and qrv_devices_only; ZUB_CreateDeviceList keeps all
    devtest::List all, qrv, pseudo, none;
    t_zub_devicelist_options o = default_options();
    ASSERT_EQ(ZUB_CreateDeviceList(&all.hdr, &o), 0);
    // The same options go to both calls, so the difference in the result comes from the function
    // alone.
    ASSERT_EQ(eXZUB_CreateDeviceList(&qrv.hdr, &o, 0), 0);
    int makers = 0;
    for (int i = 0; i < all.hdr.count; ++i)
        makers += all.at(i)->is_QRV_device;
    EXPECT_EQ(qrv.hdr.count, makers);
    // The demo has to contain other makers' devices too, or the narrowing would prove nothing.
    EXPECT_LT(makers, all.hdr.count);
    for (int i = 0; i < qrv.hdr.count; ++i)
        EXPECT_EQ(qrv.at(i)->is_QRV_device, 1);

    // default order: by path with digit runs as numbers
    for (int i = 1; i < all.hdr.count; ++i) {
        std::string a = all.at(i - 1)->dev_name, b = all.at(i)->dev_name;
        if (a.compare(0, 12, "/dev/rdsk/c2") == 0 && b.compare(0, 12, "/dev/rdsk/c2") == 0 &&
            a.find("5006048452A5B8CDd") != std::string::npos && b.find("5006048452A5B8CDd") != std::string::npos) {
            // Skips the three characters of "CDd"; std::atoi then stops at the "s" of the slice.
            int la = std::atoi(a.c_str() + a.find("CDd") + 3), lb = std::atoi(b.c_str() + b.find("CDd") + 3);
            EXPECT_LT(la, lb) << a << " before " << b;
        }
    }
    // sort 6: the maker's devices first, by serial and device number
    o.sort = 6;
    devtest::List z;
    ASSERT_EQ(ZUB_CreateDeviceList(&z.hdr, &o), 0);
    ASSERT_EQ(z.hdr.count, all.hdr.count);
    // With this order the first records, as many as makers counted in the full list, must be the
    // maker's.
    for (int i = 0; i < makers; ++i)
        EXPECT_EQ(z.at(i)->is_QRV_device, 1);
    for (int i = 1; i < makers; ++i) {
        int c = std::strcmp(z.at(i - 1)->zelm_serial_, z.at(i)->zelm_serial_);
        // Equal device numbers are allowed, because one device can be listed at several paths.
        EXPECT_TRUE(c < 0 || (c == 0 && z.at(i - 1)->zelm_dev_num <= z.at(i)->zelm_dev_num));
    }

    // the multipath driver alone: its two pseudo devices; query_only opens nothing
    t_zub_devicelist_options q = default_options();
    q.query_glim_mark = 1;
    q.query_only = 1;
    ASSERT_EQ(ZUB_CreateDeviceList(&pseudo.hdr, &q), 0);
    ASSERT_EQ(pseudo.hdr.count, 2);
    EXPECT_STREQ(pseudo.at(0)->dev_name, "/dev/rdsk/qrvglimm0c");
    // No inquiry was made, as query_only asks, so the record has its path but no device data.
    EXPECT_EQ(pseudo.at(0)->inquiry_status, 0);
    EXPECT_EQ(pseudo.at(0)->mp_relation, ZUB_REL_ORPHAN) << "its native paths are not in this list";

    // max_devices
    t_zub_devicelist_options m = default_options();
    // The demo host has more than three paths, so the limit is what stops the list.
    m.max_devices = 3;
    ASSERT_EQ(ZUB_CreateDeviceList(&none.hdr, &m), 0);
    EXPECT_EQ(none.hdr.count, 3);

    // A null list and null options are refused with the same code.
    EXPECT_EQ(ZUB_CreateDeviceList(nullptr, &o), -105);
    EXPECT_EQ(ZUB_CreateDeviceList(&none.hdr, nullptr), -105);
}

// Builds the list with multipath I/O off and on, then reads the server's command log to see which
// devices were sent READ BUFFER. The log is needed because the records alone would not show a
// command that was sent to the wrong device and failed.
TEST(DemoDeviceList, GatekeeperTestGoesOnlyToTheMakersDevicesWithMultipathIo)
{
    T_ZUB_SESSION *s = get_zub_session(0);
    // The session is shared by the tests, so the value is put back at the end.
    const int saved = s->multipath_io;
    for (int mpxio : {0, 1}) {
        SCOPED_TRACE(mpxio);
        s->multipath_io = mpxio;
        // Empties the log so that commands from earlier builds are not counted for this one.
        std::ofstream(g_demo->cdb_log, std::ios::trunc).close();
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        // every READ BUFFER the host saw went to a device of the maker
        std::ifstream log(g_demo->cdb_log);
        std::string line;
        int buffers = 0;
        // The log names devices by their name in the description and not by path, so the names are
        // what is collected.
        std::set<std::string> makers;
        for (const json &dev : g_desc["devices"])
            if (dev["type"] == "zelm")
                makers.insert(dev["name"].get<std::string>());
        while (std::getline(log, line)) {
            // 0x3C is the READ BUFFER opcode; lines for other commands are passed over.
            if (line.find(" cdb=3c") == std::string::npos)
                continue;
            ++buffers;
            // The device name is the text up to the first blank of the log line.
            EXPECT_EQ(makers.count(line.substr(0, line.find(' '))), 1u) << line;
        }
        if (mpxio)
            EXPECT_GT(buffers, 0);
        else
            EXPECT_EQ(buffers, 0);
        // One side counts records and the other counts devices, so the comparison fits only while
        // each gatekeeper in the demo has a single path.
        int gk = 0, gatekeepers = 0;
        for (int i = 0; i < l.hdr.count; ++i)
            gk += (l.at(i)->cmd_success_bits & ZUB_CMD_OK_BUFFER) != 0;
        for (const json &dev : g_desc["devices"])
            gatekeepers += dev.value("gatekeeper", false) ? 1 : 0;
        EXPECT_EQ(gk, mpxio ? gatekeepers : 0) << "every gatekeeper of the maker's arrays";
    }
    s->multipath_io = saved;
}

// Serves a second host for the families the demo lacks. The demo server keeps running meanwhile;
// only the root that the library looks at changes.
TEST(FamiliesHost, StorageWorksHsvS80AndFileServerLun)
{
    devtest::ServedHost fam;
    std::string why;
    ASSERT_TRUE(fam.start(hostsim::load_host_file(SIM_HOSTS_DIR "/families.json"), false, why)) << why;
    fam.use();
    {
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        ASSERT_EQ(l.hdr.count, 4);

        const T_ZUB_DEVICE *sw = l.find("/dev/rdsk/c8t0d5s2");
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->storwrks_flag, 1);
        ASSERT_NE(sw->storwrks, nullptr);
        EXPECT_STREQ(sw->storwrks->ctrl_id, "ZG12345678");
        // The identifier is compared byte by byte, as its parts come from different fields of the
        // description.
        const std::vector<uint8_t> sw_id = {0x50, 0x00, 0x1f, 0xe1, 0x00, 0xbc, 0x61, 0x4e}; // NAA 5, OUI 0001FE, array
        EXPECT_EQ(std::vector<uint8_t>(sw->storwrks->sw_id, sw->storwrks->sw_id + 8), sw_id);
        EXPECT_EQ(sw->storwrks->wwn_len, 16);

        const T_ZUB_DEVICE *hsv = l.find("/dev/rdsk/c8t1d9s2");
        ASSERT_NE(hsv, nullptr);
        EXPECT_EQ(hsv->compaq_flag, 1);
        ASSERT_NE(hsv->compaq, nullptr);
        EXPECT_EQ(hsv->compaq->wwn_len, 16);
        const std::vector<uint8_t> hsv_head = {0x60, 0x05, 0x08, 0xb4}; // NAA 6, OUI 00508B
        EXPECT_EQ(std::vector<uint8_t>(hsv->compaq->wwn, hsv->compaq->wwn + 4), hsv_head);

        const T_ZUB_DEVICE *s80 = l.find("/dev/rdsk/c8t2d3s2");
        ASSERT_NE(s80, nullptr);
        EXPECT_EQ(s80->s80_flag, 1);
        ASSERT_NE(s80->s80, nullptr);
        const std::vector<uint8_t> serial = {0x00, 0x00, 0x00, 0x12, 0x34, 0x56};
        // This serial is binary and not text, so it is compared as bytes together with its own
        // length.
        EXPECT_EQ(std::vector<uint8_t>(s80->s80->serial, s80->s80->serial + 6), serial);
        EXPECT_EQ(s80->s80->serial_len, 6);
        EXPECT_STREQ(s80->s80->vendor_id, "FSC");
        EXPECT_EQ(s80->s80->wwn[0] >> 4, 5) << "NAA 5";
        // The addresses are stored in big-endian order, so they go through get_be32() before the
        // comparison.
        EXPECT_EQ(get_be32(s80->s80->port_addr), 2u);
        EXPECT_EQ(get_be32(s80->s80->ctrl_addr), 1u);

        const T_ZUB_DEVICE *dv = l.find("/dev/rdsk/c8t3d7s2");
        ASSERT_NE(dv, nullptr);
        EXPECT_EQ(dv->dovanti_flag, 1);
        EXPECT_EQ(dv->is_QRV_device, 0);
        ASSERT_NE(dv->dovanti, nullptr);
        EXPECT_EQ(dv->dovanti->section_revision, 0x00010002u);
        EXPECT_EQ(dv->dovanti->slot_id, 2u);
        EXPECT_EQ(dv->dovanti->root_fs_id, 0x1Fu);
        EXPECT_STREQ(dv->dovanti->serial, "DVT0123456789");
        ASSERT_NE(dv->dovanti->lun_name, nullptr);
        EXPECT_STREQ(dv->dovanti->lun_name, "LUN7");
        ASSERT_EQ(dv->dovanti->ip_count, 2u);
        const uint8_t v4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 20};
        // An IPv4 address is kept in its 16-byte IPv6-mapped form: ten zero bytes, two of 0xff,
        // then the four address bytes.
        EXPECT_EQ(std::memcmp(dv->dovanti->ip_addrs[0], v4, 16), 0);
        EXPECT_EQ(dv->dovanti->ip_addrs[1][0], 0xfe);

        // the older API: one 1400-byte record per device, the path first
        std::vector<unsigned char> buf(static_cast<size_t>(ZUB_DRIVE_INQ_RECORD_LEN) * ZUB_DRIVE_INQ_MAX_RECORDS);
        // Starts at -1, so the 0 expected after the first call must have been written by it.
        int count = -1;
        ASSERT_EQ(eXGetDriveInquiryData(buf.data(), &count, &o, 0), 0);
        EXPECT_EQ(count, 0) << "qrv_devices_only keeps the maker's high-end devices, and there are none";
        o.qrv_devices_only = 0;
        ASSERT_EQ(eXGetDriveInquiryData(buf.data(), &count, &o, 0), 0);
        ASSERT_EQ(count, 4);
        std::set<std::string> paths;
        // Record i begins at i * ZUB_DRIVE_INQ_RECORD_LEN, and its path is a terminated string at
        // that start. The set then shows that the four paths differ.
        for (int i = 0; i < count; ++i)
            paths.insert(reinterpret_cast<const char *>(&buf[static_cast<size_t>(i) * ZUB_DRIVE_INQ_RECORD_LEN]));
        EXPECT_EQ(paths.count("/dev/rdsk/c8t3d7s2"), 1u);
        EXPECT_EQ(paths.size(), 4u);
        EXPECT_EQ(eXGetDriveInquiryData(nullptr, &count, &o, 0), -105);
    }
    {
        // progress: one dot per device on standard error, then a newline
        fflush(stderr);
        char name[] = "/tmp/devlist-dots-XXXXXX";
        int fd = mkstemp(name);
        // Keeps a copy of the real standard error, so that descriptor 2 can be restored after the
        // build.
        int saved = dup(2);
        dup2(fd, 2);
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        o.printf_dots_f = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        // Flushed again while descriptor 2 still points at the file, or the last dots could miss
        // it.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        close(fd);
        EXPECT_EQ(devtest::read_text(name), "....\n");
        unlink(name);
    }
    {
        // the OS's disk list: every disk "format" names, also one whose node is missing
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        // Takes the disks from the operating system's own list. The host has four devices, but
        // this source names two, and one of them has no node.
        o.query_os_db = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        ASSERT_EQ(l.hdr.count, 2);
        const T_ZUB_DEVICE *sw = l.find("/dev/rdsk/c8t0d5s2");
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->storwrks_flag, 1);
        const T_ZUB_DEVICE *gone = l.find("/dev/rdsk/c8t9d9s2");
        ASSERT_NE(gone, nullptr);
        // A disk that cannot be opened stays in the list with its path, marked as failed and
        // without a descriptor.
        EXPECT_EQ(gone->open_failed, 1);
        EXPECT_EQ(gone->inquiry_status, 0);
        EXPECT_EQ(gone->fid, -1);
    }
    // Switches back while fam still exists; its destructor removes the root that the library was
    // using.
    g_demo->use();
}

// A device that hangs on its first command for a while: hold_ms of real
// sleep, or with virtual_hold until the virtual clock has moved on by hold_ms
// (the device itself moves no clock).
struct SlowDisk {
    // The device that gives the answers; the hold is added in front of it.
    simcore::SimDevice sim;
    std::atomic<bool> first{true};
    int hold_ms;
    bool virtual_hold;
    std::atomic<bool> release{false}; // ends a virtual hold at once
    SlowDisk(simcore::DeviceData d, int ms, bool virt = false) : sim(std::move(d)), hold_ms(ms), virtual_hold(virt)
    {
    }
    static int fn(void *ctx, struct plat_uscsi_cmd *cmd)
    {
        auto *self = static_cast<SlowDisk *>(ctx);
        // The exchange hands out the old value in one step, so a single command takes the hold
        // even if several threads call in together.
        if (self->first.exchange(false)) {
            if (!self->virtual_hold) {
                std::this_thread::sleep_for(std::chrono::milliseconds(self->hold_ms));
            } else {
                // Milliseconds to nanoseconds: 900 becomes 900,000,000 added to the current
                // virtual time.
                const int64_t until = plat_clock_monotonic_ns() + int64_t{self->hold_ms} * 1000000;
                // The wait polls in short real sleeps, because the virtual clock is moved on by
                // others and release may be set from the test's thread.
                while (plat_clock_monotonic_ns() < until && !self->release)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        // After the hold the command is answered as usual, so a slow device is late but not
        // broken.
        return simcore::SimDevice::plat_fn(&self->sim, cmd);
    }
};

// Every disk made from this has the same serial and NAA identifier, so several of them look like
// one unit at several paths.
simcore::DeviceData slow_disk_data()
{
    simcore::DiskFields f;
    f.serial = "ZX1";
    f.naa = {0x50, 0x00, 0xc5, 0x00, 0x01, 0x02, 0x03, 0x04};
    f.blocks = 1000;
    return simcore::make_disk(f);
}

// Jobs given up keep running on their own until their device answers; they
// free their records when they end. True once every runtime block made since
// blocks0 is back.
bool given_up_jobs_ended(size_t blocks0)
{
    // Up to 20000 sleeps of a millisecond, so about 20 seconds of real time before it gives up. It
    // waits for an exact match, so the caller must have released its own lists and blocks first.
    for (int i = 0; i < 20000; ++i) {
        size_t blocks = 0, bytes = 0;
        iqemMemUsage(-1, &blocks, &bytes);
        if (blocks == blocks0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A host with no directories: the attached devices are all.
struct EmptyHost {
    char dir[32] = "/tmp/devlist-empty-XXXXXX";
    EmptyHost()
    {
        // mkdtemp replaces the X characters in dir itself, so dir holds the real name from here
        // on.
        EXPECT_NE(mkdtemp(dir), nullptr);
        setenv(PLAT_HOST_ROOT_ENV, dir, 1);
        plat_reinit();
    }
    ~EmptyHost()
    {
        // Attached devices stay registered across a change of root, so they are removed here, or
        // they would turn up in the demo's lists.
        plat_detach_all_devices();
        rmdir(dir);
        g_demo->use();
    }
};

// One device holds its first command for 1500 ms against a limit of 500 ms, between two that
// answer at once. The late one must not cost the others their data or vanish from the list.
TEST(PooledDeviceList, ADeviceOverItsTimeKeepsOnlyItsPath)
{
    EmptyHost host;
    SlowDisk fast0(slow_disk_data(), 0), slow(slow_disk_data(), 1500), fast2(slow_disk_data(), 0);
    plat_attach_device("/dev/rdsk/c9t0d0s2", SlowDisk::fn, &fast0);
    plat_attach_device("/dev/rdsk/c9t0d1s2", SlowDisk::fn, &slow);
    plat_attach_device("/dev/rdsk/c9t0d2s2", SlowDisk::fn, &fast2);
    // The limit is a global of the library, so the old value is kept and put back at the end.
    const int saved = zub::devlist::g_pool_job_ms;
    zub::devlist::g_pool_job_ms = 500;
    size_t blocks0 = 0, bytes0 = 0;
    iqemMemUsage(-1, &blocks0, &bytes0);
    {
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        o.use_dev_pool = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        ASSERT_EQ(l.hdr.count, 3);
        const T_ZUB_DEVICE *late = l.find("/dev/rdsk/c9t0d1s2");
        ASSERT_NE(late, nullptr);
        // The job's result is dropped as a whole: the record has its path and the failure mark but
        // no inquiry data.
        EXPECT_EQ(late->open_failed, 1);
        EXPECT_EQ(late->inquiry_status, 0);
        EXPECT_EQ(late->inquiry_data, nullptr);
        for (const char *p : {"/dev/rdsk/c9t0d0s2", "/dev/rdsk/c9t0d2s2"}) {
            const T_ZUB_DEVICE *d = l.find(p);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->inquiry_status, 1) << p;
            EXPECT_EQ(d->capacity_state, 1) << p;
            // The two fast disks report the same serial and identifier, which makes them siblings.
            EXPECT_EQ(d->os_relation, ZUB_REL_SIBLING) << "the same unit at two paths";
        }
    }
    // Besides checking for leaks, this waits until the late job has finished: it still uses the
    // local object slow, which must not go away before.
    EXPECT_TRUE(given_up_jobs_ended(blocks0));
    zub::devlist::g_pool_job_ms = saved;
}

// Devices that take 900 ms against a 500 ms limit, on the virtual clock: each
// job's time counts from its own start, so every one of them is given up and
// the build returns when the limits of the last wave ran out, not when the
// devices answer. With more devices than the pool's ten threads, the jobs
// given up leave their threads and fresh ones serve the rest.
TEST(PooledDeviceList, SlowDevicesAreGivenUpAfterTheLimitOfTheirOwnStart)
{
    // The lower bound is when the limits run out, the upper one when the devices would have
    // answered. For 12 devices, ten are given up at 500 ms and the last two start then, so their
    // limit ends at 1000 ms and their answers would come at 500 + 900 = 1400 ms.
    struct Case {
        int devices;
        int64_t min_ms, max_ms; // virtual time the build takes
    } cases[] = {
        {2, 500, 900},   // both start at once: one limit
        {12, 1000, 1400} // two start when the first ten were given up
    };
    const int saved = zub::devlist::g_pool_job_ms;
    zub::devlist::g_pool_job_ms = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.devices);
        EmptyHost host;
        std::vector<std::unique_ptr<SlowDisk>> disks;
        for (int i = 0; i < c.devices; ++i) {
            // The 900 ms hold runs on the virtual clock, so the result does not depend on how busy
            // the machine is.
            disks.push_back(std::make_unique<SlowDisk>(slow_disk_data(), 900, true));
            plat_attach_device(("/dev/rdsk/c9t1d" + std::to_string(i) + "s2").c_str(), SlowDisk::fn,
                               disks.back().get());
        }
        size_t blocks0 = 0, bytes0 = 0;
        iqemMemUsage(-1, &blocks0, &bytes0);
        plat_vclock_install(0);
        // Read after the virtual clock is installed, so that both ends of the measurement use the
        // same clock.
        const int64_t t0 = plat_clock_monotonic_ns();
        {
            devtest::List l;
            t_zub_devicelist_options o = default_options();
            o.use_dev_pool = 1;
            // Checks that do not stop the test: leaving here would skip the removal of the virtual
            // clock and the reset of the job limit.
            EXPECT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
            const int64_t took_ms = (plat_clock_monotonic_ns() - t0) / 1000000;
            EXPECT_GE(took_ms, c.min_ms);
            EXPECT_LT(took_ms, c.max_ms);
            EXPECT_EQ(l.hdr.count, c.devices);
            for (int i = 0; i < l.hdr.count; ++i) {
                EXPECT_EQ(l.at(i)->open_failed, 1) << l.at(i)->dev_name;
                EXPECT_EQ(l.at(i)->inquiry_status, 0) << l.at(i)->dev_name;
                EXPECT_EQ(l.at(i)->inquiry_data, nullptr) << l.at(i)->dev_name;
            }
        }
        // Moves the clock 1000 ms on, past the 900 ms hold of every device, the ones started last
        // included.
        plat_vclock_advance(int64_t{1000} * 1000000); // the devices answer now
        bool ended = given_up_jobs_ended(blocks0);
        EXPECT_TRUE(ended) << "a job given up did not free its record";
        // If the jobs do not end by the clock, their holds are released by hand, so that none
        // still uses a disk when the disks are destroyed.
        if (!ended)
            for (auto &d : disks)
                d->release = true;
        // Removed only after the wait above, since a job in its hold reads this clock.
        plat_vclock_remove();
        if (!ended) {
            EXPECT_TRUE(given_up_jobs_ended(blocks0));
        }
    }
    zub::devlist::g_pool_job_ms = saved;
}

// The pooled build queues its jobs in lots while it makes the records: lists
// on either side of a lot's size come out as the serial build makes them,
// max_devices stops the jobs where it stops the records, and nothing stays
// behind.
TEST(PooledDeviceList, ListsAcrossLotSizesMatchTheSerialBuild)
{
    // 15, 16 and 17 lie closely around a boundary, 1 and 2 are the smallest lists, and 40 is well
    // beyond the pool's ten threads.
    for (int n : {1, 2, 15, 16, 17, 40}) {
        SCOPED_TRACE(n);
        EmptyHost host;
        std::vector<std::unique_ptr<SlowDisk>> disks;
        for (int i = 0; i < n; ++i) {
            // No hold, so no job runs into its time limit and both builds can deliver full
            // records.
            disks.push_back(std::make_unique<SlowDisk>(slow_disk_data(), 0));
            plat_attach_device(("/dev/rdsk/c9t2d" + std::to_string(i) + "s2").c_str(), SlowDisk::fn,
                               disks.back().get());
        }
        size_t blocks0 = 0, bytes0 = 0;
        iqemMemUsage(-1, &blocks0, &bytes0);
        // 0 means no limit. With 17, a host of 40 devices gives 17 records, while one of 16 still
        // gives 16.
        for (int most : {0, 17}) {
            SCOPED_TRACE(most);
            std::vector<std::string> serial, pooled;
            {
                devtest::List a, b;
                t_zub_devicelist_options o = default_options();
                o.max_devices = most;
                ASSERT_EQ(ZUB_CreateDeviceList(&a.hdr, &o), 0);
                o.use_dev_pool = 1;
                ASSERT_EQ(ZUB_CreateDeviceList(&b.hdr, &o), 0);
                serial = snapshots(a);
                pooled = snapshots(b);
            }
            // Checks the serial list's length on its own, as two lists cut short in the same way
            // would still be equal.
            EXPECT_EQ(serial.size(), static_cast<size_t>(most > 0 ? std::min(n, most) : n));
            // Same contents in the same order, whichever thread finished first.
            EXPECT_EQ(pooled, serial);
        }
        // Counted after both limits have been tried, so a block left by either build would show.
        size_t blocks1 = 0, bytes1 = 0;
        iqemMemUsage(-1, &blocks1, &bytes1);
        EXPECT_EQ(blocks1, blocks0);
        EXPECT_EQ(bytes1, bytes0);
    }
}

// One simulated unit is attached at three paths: a node whose target is the unit's WWN, a physical
// path and a volume-manager node. Whether the first is the parent of the second or its equal
// depends only on the session's multipath setting.
TEST(Relations, VhciNodeIsTheParentOnlyWithMultipathIo)
{
    char tmpl[] = "/tmp/devlist-vhci-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv(PLAT_HOST_ROOT_ENV, tmpl, 1);
    plat_reinit();
    simcore::ZelmArray a;
    simcore::ZelmDevice z;
    // The three names must agree: 0x1A0 is 416, the "d416" of the physical path, and the target
    // WWN ends in 31 41 30, the characters "1A0".
    z.devnum = 0x1A0;
    z.blocks = 4096;
    simcore::SimDevice unit(simcore::make_zelm_device(a, z));
    const std::string vhci = "/dev/rdsk/c5t65A7C3100001879001235A454C314130d0s2"; // the unit's WWN as target
    const std::string phys = "/dev/rdsk/c2t5006048452A5B8CDd416s2";
    plat_attach_device(vhci.c_str(), simcore::SimDevice::plat_fn, &unit);
    plat_attach_device(phys.c_str(), simcore::SimDevice::plat_fn, &unit);
    plat_attach_device("/dev/vx/rdmp/lonely", simcore::SimDevice::plat_fn, &unit);
    T_ZUB_SESSION *s = get_zub_session(0);
    const int saved = s->multipath_io;
    struct Want {
        int mpxio;
        uint16_t vhci_rel, phys_rel;
        std::string vhci_partner, phys_partner;
    } wants[] = {{1, ZUB_REL_PARENT, ZUB_REL_CHILD, phys, vhci}, {0, ZUB_REL_SIBLING, ZUB_REL_SIBLING, phys, vhci}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.mpxio);
        s->multipath_io = w.mpxio;
        devtest::List l;
        t_zub_devicelist_options o = default_options();
        ASSERT_EQ(ZUB_CreateDeviceList(&l.hdr, &o), 0);
        ASSERT_EQ(l.hdr.count, 3);
        const T_ZUB_DEVICE *v = l.find(vhci), *p = l.find(phys), *x = l.find("/dev/vx/rdmp/lonely");
        // All three must be found before the checks below read through the pointers.
        ASSERT_TRUE(v && p && x);
        EXPECT_EQ(v->os_relation, w.vhci_rel);
        EXPECT_EQ(p->os_relation, w.phys_rel);
        EXPECT_EQ(v->os_partner, w.vhci_partner);
        EXPECT_EQ(p->os_partner, w.phys_partner);
        EXPECT_EQ(x->vm_relation, ZUB_REL_PARENT) << "a volume-manager node over the unit's raw paths";
        EXPECT_EQ(p->vm_relation, ZUB_REL_CHILD);
        // No pseudo device of the multipath driver is on this host, so its layer stays empty even
        // with multipath I/O on.
        EXPECT_EQ(v->mp_relation, 0);
    }
    s->multipath_io = saved;
    // Detached while unit still exists, because the registered entries point at it. Then the empty
    // root is removed and the demo host is put back for later tests.
    plat_detach_all_devices();
    rmdir(tmpl);
    g_demo->use();
}

} // namespace
