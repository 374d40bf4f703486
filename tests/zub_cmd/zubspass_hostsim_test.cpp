// The device queries through hostsim on the arraycmd host: each array's
// gatekeeper answers, per device of its array, the reads of the
// inquiry-by-array-command path with the description's values; status,
// tag and path queries as the engine's callers send them; a whole table
// into the data area and an external buffer, -8 when that is short.
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "host_desc.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

struct Described {
    std::string array, path;
    uint32_t number;
    uint16_t director;
    uint8_t port;
    uint64_t blocks;
    uint16_t flags;
};

#ifdef ARRAYCMD_HOST
std::vector<Described> described()
{
    std::ifstream in(ARRAYCMD_HOST);
    const nlohmann::json j = nlohmann::json::parse(in);
    std::vector<Described> v;
    for (const auto &d : j.at("devices")) {
        Described x;
        x.array = d.at("array").get<std::string>();
        x.path = d.at("paths").at(0).get<std::string>();
        x.number = static_cast<uint32_t>(std::stoul(d.at("devnum").get<std::string>(), nullptr, 16));
        x.director = static_cast<uint16_t>(std::stoul(d.at("director").get<std::string>()));
        x.port = static_cast<uint8_t>(std::stoul(d.at("port").get<std::string>()));
        x.blocks = d.at("blocks").get<uint64_t>();
        x.flags = static_cast<uint16_t>((d.value("bcv", false) ? 1 : 0) | (d.value("thin", false) ? 2 : 0));
        v.push_back(x);
    }
    return v;
}
#endif

class ArrayHost : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
        devices_ = described();
        for (const Described &d : devices_)
            if (d.number == 0)
                gatekeeper_[d.array] = open(d.path);
#endif
    }
    void TearDown() override
    {
        for (auto &g : gatekeeper_)
            ZUB_close_device(g.second.get(), nullptr);
        gatekeeper_.clear();
        hs_.stop();
        CmdTest::TearDown();
    }
    DevicePtr open(const std::string &path) { return open_gatekeeper(path); }
    void one(uint32_t number)
    {
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.start_entry = number;
        p_.entry_count = 1;
    }
    support::HostsimRun hs_{"zubcmd-hs-"};
    std::vector<Described> devices_;
    std::map<std::string, DevicePtr> gatekeeper_;
};

TEST_F(ArrayHost, EveryDeviceReadsTheDescriptionsValues)
{
    ASSERT_EQ(devices_.size(), 40u);
    EXPECT_EQ(gatekeeper_.at("A")->ucode_level, 0x5874);
    EXPECT_EQ(gatekeeper_.at("B")->ucode_level & 0xFF, 0x66);
    for (const Described &d : devices_) {
        SCOPED_TRACE(d.path);
        T_ZUB_DEVICE *gk = gatekeeper_.at(d.array).get();
        one(d.number);
        if (ZUB_EARLIER_LEVEL && d.array == "B") {
            // The earlier level sends this family's commands by format 4,
            // which the simulated array does not speak: the format-4 header
            // check fails.
            EXPECT_EQ(PSCidevinfo_9205_01(gk, &p_, r_.get(), 0), -4);
            continue;
        }
        ASSERT_EQ(PSCidevinfo_9205_01(gk, &p_, r_.get(), 0), 0);
        EXPECT_EQ(h32(r_->data + simcore::kIdevNumber), d.number);
        EXPECT_EQ(h32(r_->data + simcore::kIdevBlocks), d.blocks);
        EXPECT_EQ(h16(r_->data + simcore::kIdevDirector), d.director);
        EXPECT_EQ(h16(r_->data + simcore::kIdevPort), d.port);
        EXPECT_EQ(h16(r_->data + simcore::kIdevFlags), d.flags);
        one(d.number);
        ASSERT_EQ(PSCdvscnfig(gk, nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(h16(r_->data + simcore::kCnfigNumber), d.number);
        EXPECT_EQ(h32(r_->data + simcore::kCnfigBlocks), d.blocks);
        EXPECT_EQ(h16(r_->data + simcore::kCnfigDirector), d.director);
        EXPECT_EQ(h16(r_->data + simcore::kCnfigPort), d.port);
        one(d.number);
        ASSERT_EQ(PSCdvsstate(gk, nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(h16(r_->data + simcore::kStateNumber), d.number);
        EXPECT_EQ(h16(r_->data + simcore::kStateFlags), d.flags);
        one(d.number);
        ASSERT_EQ(PSCdvhocfig(gk, nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(h16(r_->data + simcore::kHoNumber), d.number);
        EXPECT_EQ(h16(r_->data + simcore::kHoDirector), d.director);
        one(d.number);
        ASSERT_EQ(PSCdvwhoami(gk, nullptr, &p_, r_.get(), 0), 0);
        EXPECT_EQ(h16(r_->data + simcore::kWhoamiNumber), d.number);
        EXPECT_EQ(h16(r_->data + simcore::kWhoamiDirector), d.director);
    }
}

TEST_F(ArrayHost, StatusTagsAndPaths)
{
    for (const char *array : {"A", "B"}) {
        SCOPED_TRACE(array);
        T_ZUB_DEVICE *gk = gatekeeper_.at(array).get();
        std::vector<const Described *> mine;
        for (const Described &d : devices_)
            if (d.array == array)
                mine.push_back(&d);
        if (ZUB_EARLIER_LEVEL && std::string(array) == "B") {
            // Format 4 at the earlier level, which the simulated array does not speak.
            one(mine[0]->number);
            EXPECT_EQ(PSCdvspaths(gk, nullptr, &p_, r_.get(), 0), -4);
            continue;
        }
        for (const Described *d : mine) {
            one(d->number);
            ASSERT_EQ(PSCdvspaths(gk, nullptr, &p_, r_.get(), 0), 0);
            EXPECT_EQ(h16(r_->data + simcore::kPathNumber), d->number);
            EXPECT_EQ(r_->data[simcore::kPathReserve], d->flags);
            EXPECT_EQ(r_->data[simcore::kPathByte], by_level(0x40, 0)); /* the earlier level leaves it as sent */
            one(d->number);
            ASSERT_EQ(PSCd0status(gk, &p_, r_.get()), 0);
            EXPECT_EQ(h16(r_->data + simcore::kTagNumber), d->number);
        }
        std::vector<uint8_t> list(512, 0);
        for (size_t k = 0; k < 5; ++k) {
            const uint16_t n = static_cast<uint16_t>(mine[3 * k + 1]->number);
            std::memcpy(&list[8 * k], &n, 2);
        }
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 5;
        p_.extra_parms_p = list.data();
        p_.extra_parms_length = 40;
        ASSERT_EQ(PSCd0Status_9206_05(gk, &p_, r_.get()), 0);
        for (size_t k = 0; k < 5; ++k) {
            const Described *d = mine[3 * k + 1];
            const uint8_t *rec = r_->data + 40 * k;
            EXPECT_EQ(rec[simcore::kD0Valid], 0x56);
            EXPECT_EQ(h32(rec + simcore::kD0Number), d->number);
            EXPECT_EQ(h32(rec + simcore::kD0Blocks), d->blocks);
            EXPECT_EQ(h32(rec + simcore::kD0Director), d->director);
        }
    }
}

TEST_F(ArrayHost, WholeTableIntoDataAreaAndExternalBuffer)
{
    T_ZUB_DEVICE *gk = gatekeeper_.at("A").get();
    struct Row {
        const char *what;
        size_t ext;
        int want_rc;
        bool check_all;
    } rows[] = {{"data area", 0, 0, true}, {"external buffer", 20 * 34, 0, true}, {"short", 7 * 34 + 10, -8, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.entry_count = 0xFFFF;
        std::vector<uint8_t> ext(row.ext + 16, 0xEE);
        if (row.ext != 0) {
            p_.use_ext_data_buff_f = 1;
            r_->ext_data_buffer = ext.data();
            r_->ext_data_buffer_size = static_cast<uint32_t>(row.ext);
        }
        EXPECT_EQ(PSCidevinfo_9205_01(gk, &p_, r_.get(), 0), row.want_rc);
        if (row.check_all) {
            ASSERT_EQ(r_->number_of_records, 20u);
            const uint8_t *area = row.ext ? ext.data() : r_->data;
            uint32_t i = 0;
            for (const Described &d : devices_)
                if (d.array == "A") {
                    EXPECT_EQ(h32(area + 34 * i + simcore::kIdevNumber), d.number);
                    EXPECT_EQ(h32(area + 34 * i + simcore::kIdevBlocks), d.blocks);
                    ++i;
                }
        }
        if (row.ext != 0) {
            EXPECT_EQ(std::vector<uint8_t>(ext.begin() + row.ext, ext.end()), std::vector<uint8_t>(16, 0xEE));
        }
    }
}

} // namespace

namespace {

using namespace cmdtest;

// The description's raw rows are served as given: three RAID-5 records.
TEST_F(ArrayHost, RawRowsOfTheDescription)
{
    T_ZUB_DEVICE *gk = gatekeeper_.at("A").get();
    std::memset(&p_, 0, sizeof p_);
    p_.entry_count = 0xFFFF;
    ASSERT_EQ(PSCraid5info_9205_03(gk, &p_, r_.get(), 0), 0);
    ASSERT_EQ(r_->number_of_records, 3u);
    ASSERT_EQ(r_->bytes_per_record, 16u);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint8_t *rec = r_->data + 16 * i;
        EXPECT_EQ(h32(rec), 0x100u + i);
        EXPECT_EQ(h16(rec + 4), 0x0A + 0x10 * i);
        EXPECT_EQ(h16(rec + 6), 0x0B + 0x10 * i);
        EXPECT_EQ(h16(rec + 8), 0x0C + 0x10 * i);
        EXPECT_EQ(h16(rec + 14), 0x0D + 0x10 * i);
    }
}

} // namespace

namespace {

// Descriptions of device records and raw rows that hostsim refuses.
TEST(ArrayHostDescription, RefusesMalformedRecordRows)
{
    const std::string head = R"({"host": {"sysname": "SunOS", "nodename": "h", "release": "5.10", "machine": "i86pc",
        "hostid": "1"}, "arrays": [ { "name": "A", "serial": "000187900321", "ucode_level": "5874", )";
    const std::string tail = R"( } ], "devices": [] })";
    const struct {
        const char *what;
        const char *array;
        bool ok;
    } rows[] = {
        {"a good row", R"("tables": {"records": [{"code": "9205", "sub_order": "03", "stride": 4, "hex": ["01 02"]}]})",
         true},
        {"a row with its sub-format",
         R"("tables": {"records": [{"code": "9205", "sub_order": "03", "sub_format": "05", "stride": 4, "hex": []}]})",
         true},
        {"a sub-format past one byte",
         R"("tables": {"records": [{"code": "9205", "sub_format": "100", "stride": 4, "hex": []}]})", false},
        {"stride 0", R"("tables": {"records": [{"code": "9205", "stride": 0, "hex": []}]})", false},
        {"a record longer than its stride", R"("tables": {"records": [{"code": "9205", "stride": 2, "hex": ["01 02 03"]}]})",
         false},
        {"three sub-header words", R"("tables": {"records": [{"code": "9205", "stride": 2, "hex": [], "sub_headers": [1, 2, 3]}]})",
         false},
        {"device records without tables", R"("device_records": true)", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string text = head + row.array + tail;
        if (row.ok)
            EXPECT_NO_THROW(hostsim::load_host_text(text, "t"));
        else
            EXPECT_THROW(hostsim::load_host_text(text, "t"), hostsim::HostError);
    }

    // A row's sub-format is what its replies carry; without one they echo the request's.
    const hostsim::HostDesc with = hostsim::load_host_text(head + rows[1].array + tail, "t");
    ASSERT_EQ(with.arrays.size(), 1u);
    ASSERT_EQ(with.arrays[0].tables.raw.size(), 1u);
    EXPECT_EQ(with.arrays[0].tables.raw[0].table.sub_format, 5);
    const hostsim::HostDesc without = hostsim::load_host_text(head + rows[0].array + tail, "t");
    EXPECT_EQ(without.arrays[0].tables.raw[0].table.sub_format, -1);
}

} // namespace
