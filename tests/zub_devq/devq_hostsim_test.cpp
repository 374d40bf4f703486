// Through hostsim on the arraycmd host: the disk records the array-side
// discovery reads into its external buffer, each gatherer collecting its
// whole table over many transfers, and the older-retrieval array.
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "plat/plat.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

#ifdef ARRAYCMD_HOST
// The record count of an array's table (code, sub-order) as described.
uint32_t described_count(const std::string &array, const std::string &code, const std::string &sub)
{
    std::ifstream in(ARRAYCMD_HOST);
    const nlohmann::json j = nlohmann::json::parse(in);
    for (const auto &a : j.at("arrays"))
        if (a.at("name") == array)
            for (const auto &r : a.at("tables").value("records", nlohmann::json::array()))
                if (r.at("code") == code && r.at("sub_order") == sub)
                    return r.at("count").get<uint32_t>();
    return 0;
}
#endif

class DevqHost : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
        gatekeeper_["A"] = open("/dev/rdsk/c2t0d0s2");
        gatekeeper_["B"] = open(b_gatekeeper());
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
#ifdef ARRAYCMD_HOST
    static std::string b_gatekeeper()
    {
        std::ifstream in(ARRAYCMD_HOST);
        const nlohmann::json j = nlohmann::json::parse(in);
        for (const auto &d : j.at("devices"))
            if (d.at("array") == "B" && std::stoul(d.at("devnum").get<std::string>(), nullptr, 16) == 0)
                return d.at("paths").at(0).get<std::string>();
        return "";
    }
#endif
    DevicePtr open(const std::string &path) { return open_gatekeeper(path); }
    support::HostsimRun hs_{"zubdevq-hs-"};
    std::map<std::string, DevicePtr> gatekeeper_;
};

#ifdef ARRAYCMD_HOST
TEST_F(DevqHost, DiskRecordsIntoTheDiscoveryBuffer)
{
    const uint32_t disks = described_count("A", "9203", "02");
    ASSERT_GT(disks, 0u);
    std::vector<unsigned char> ext(0xA0400, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    p_.use_ext_data_buff_f = 1;
    p_.sys_f6_sub_format = 3;
#if ZUB_EARLIER_LEVEL
    // The earlier reply block (32864 bytes) cannot take this array's
    // transfers of 33024 bytes: the reply fails its check, nothing is copied.
    EXPECT_EQ(PSCphysdevinfo_9203_02(gatekeeper_.at("A").get(), &p_, r_.get(), 0), -7);
    EXPECT_EQ(ext[0], 0xEE);
    return;
#endif
    ASSERT_EQ(PSCphysdevinfo_9203_02(gatekeeper_.at("A").get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(r_->number_of_records, disks);
    EXPECT_EQ(r_->bytes_per_record, 144u);
    for (uint32_t k = 0; k < disks; ++k)
        ASSERT_EQ(h16(ext.data() + 144 * k), k) << k; // da_num, in host order
    EXPECT_EQ(ext[144 * disks], 0xEE);
}

TEST_F(DevqHost, EachGathererCollectsItsWholeTable)
{
    struct Row {
        const char *array;
        const char *what;
        std::string code, sub;
        uint32_t stride;
        int width;
        std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)> call;
    } rows[] = {
        {"A", "PSCr5dvsinvld", "0107", "01", 48, 2,
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCr5dvsinvld(d, nullptr, p, r, 0); }},
        {"A", "PSCraid5valid", "0198", "02", 16, 4,
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCraid5valid(d, p, r, 0); }},
        {"A", "PSCraid5info", "0198", "01", 16, 2,
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCraid5info(d, p, r, 0); }},
        {"A", "PSCmetainfo", "0162", "00", 4, 2,
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCmetainfo(d, p, r); }},
        // The older-retrieval array answers the classic codes in its own layout.
        {"B", "PSCraid5info", "0198", "01", 16, 2,
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCraid5info(d, p, r, 0); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.array) + " " + row.what);
        const uint32_t n = described_count(row.array, row.code, row.sub);
        ASSERT_GT(n, 0u);
        std::vector<unsigned char> ext(static_cast<size_t>(n) * row.stride + row.stride - 1);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        p_.use_ext_data_buff_f = 1;
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            rc = row.call(gatekeeper_.at(row.array).get(), &p_, r_.get());
            text = cap.text();
        }
#if ZUB_EARLIER_LEVEL
        // The earlier level refuses array A's 33024-byte transfers (-7) and
        // sends array B's commands (family 0x66) by format 4, which the
        // simulated array does not speak (-4).
        EXPECT_EQ(rc, std::string(row.array) == "A" ? -7 : -4);
        EXPECT_EQ(r_->number_of_records, 0u);
        continue;
#endif
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(r_->number_of_records, n);
        EXPECT_EQ(r_->max_record_number, n);
        EXPECT_EQ(r_->ext_data_length, n * row.stride);
        size_t chunks = 0;
        for (size_t at = text.find("totalrecordsTransferred="); at != std::string::npos;
             at = text.find("totalrecordsTransferred=", at + 1))
            ++chunks;
        EXPECT_GT(chunks, 1u);
        for (uint32_t k = 0; k < n; ++k) {
            const unsigned char *rec = ext.data() + static_cast<size_t>(k) * row.stride;
            ASSERT_EQ(row.width == 2 ? h16(rec) : h32(rec), k) << k;
        }
    }
}

TEST_F(DevqHost, OlderArrayStopsTheMetaDevicesAtItsStartEntryLimit)
{
    // Microcode 5266 is below 5671: start entries stop at 0x2000, so the
    // 20,000 meta devices end after 8192 with the transfer not done.
    const uint32_t n = described_count("B", "0162", "00");
    ASSERT_EQ(n, 20000u);
    std::vector<unsigned char> ext(static_cast<size_t>(n) * 4, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
    r_->number_of_records = 7; // the caller's reply is not touched on this path
    p_.use_ext_data_buff_f = 1;
    std::string text;
    int rc;
    {
        Capture cap(ZUB_DBG_ALL);
        rc = PSCmetainfo(gatekeeper_.at("B").get(), &p_, r_.get());
        text = cap.text();
    }
#if ZUB_EARLIER_LEVEL
    // Format 4 at the earlier level, which the simulated array does not speak.
    EXPECT_EQ(rc, -4);
    EXPECT_EQ(ext[0], 0xEE);
    return;
#endif
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(has(text, " max_record=20000 start_entry=8192 entry_count=4096, but transfer not done")) << text;
    EXPECT_EQ(r_->number_of_records, 7u);
    EXPECT_EQ(p_.start_entry, 4096u); // the request copy: the last chunk sent
    EXPECT_EQ(p_.entry_count, 4096u);
    for (uint32_t k = 0; k < 8192; ++k)
        ASSERT_EQ(h16(ext.data() + 4 * k), k) << k;
    EXPECT_EQ(ext[4 * 8192], 0xEE);
}
#endif

} // namespace
