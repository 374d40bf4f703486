// The access-control, VCM, checksum-extent and gatekeeper-data queries
// through hostsim on the arraycmd host and the real engine: the answers
// are the description's record rows, translated or converted as the
// queries' layouts say.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "zub/zub_device.h"
#include "zub/zub_mbx.h"

namespace {

using namespace cmdtest;

#ifdef ARRAYCMD_HOST
// The description's records of array A for code and sub-order, each as bytes.
std::vector<bytes> described_rows(const char *code, const char *sub)
{
    std::ifstream in(ARRAYCMD_HOST);
    const nlohmann::json j = nlohmann::json::parse(in);
    std::vector<bytes> out;
    for (const auto &a : j.at("arrays")) {
        if (a.at("name") != "A")
            continue;
        for (const auto &r : a.at("tables").at("records")) {
            if (r.at("code") != code || r.value("sub_order", "") != sub)
                continue;
            for (const auto &h : r.at("hex")) {
                bytes b;
                const std::string s = h.get<std::string>();
                for (size_t i = 0; i + 1 < s.size(); i += 3)
                    b.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
                out.push_back(b);
            }
        }
    }
    return out;
}

std::string gatekeeper_of_a()
{
    std::ifstream in(ARRAYCMD_HOST);
    const nlohmann::json j = nlohmann::json::parse(in);
    for (const auto &d : j.at("devices"))
        if (d.at("array") == "A" && std::stoul(d.at("devnum").get<std::string>(), nullptr, 16) == 0)
            return d.at("paths").at(0).get<std::string>();
    return {};
}
#endif

uint32_t be32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

class AccessDbHost : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        ASSERT_TRUE(hs_.serve(HOSTSIM_PATH, {ARRAYCMD_HOST})) << "hostsim did not start";
        const std::string path = gatekeeper_of_a();
        ASSERT_FALSE(path.empty());
        gk_ = open_gatekeeper(path);
#endif
    }
    void TearDown() override
    {
        if (gk_)
            ZUB_close_device(gk_.get(), nullptr);
        gk_.reset();
        hs_.stop();
        CmdTest::TearDown();
    }
    support::HostsimRun hs_{"adbhost"};
    DevicePtr gk_;
};

#ifdef ARRAYCMD_HOST
TEST_F(AccessDbHost, ClassicCheckOfTheBaseAccessType)
{
    unsigned char block[24] = {};
    std::memcpy(block + 16, "BASE", 4);
    p_.sys_f6_sub_command = 1;
    p_.extra_parms_p = block;
    p_.extra_parms_length = sizeof block;
    ASSERT_EQ(PSCaccessok(gk_.get(), &p_, r_.get()), 0);
    const auto rows = described_rows("0182", "01");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(bytes(r_->data, r_->data + 8), rows[0]) << "the reply as the array sent it";
    EXPECT_EQ(r_->order17_return_code, 0);
}

TEST_F(AccessDbHost, AuthorisationChecksOf9223)
{
    auto array = new_results();
    T_SYSC_ADBR_BUFFERS b{r_.get(), array.get(), nullptr};
    const uint32_t entries[4] = {1, 2, 3, 4};
    const unsigned char items[8] = {0, 0, 0, 0, 7, 0, 9, 0};
    T_SYSC_ADBR_CHECK_PARMS in{};
    std::memcpy(in.key, "ACCESSID", 8);
    in.entry_count = 2;
    in.item_count = 1;
    in.entries = entries;
    in.items = items;
    static const char type8[8] = "DEVED"; // an 8-byte name field
    in.access_type = type8;
    b.parms_p = &in;
    struct {
        int (*fn)(T_ZUB_DEVICE *, zub_syscall_parms *, T_SYSC_ADBR_BUFFERS *, uint64_t);
        const char *sub;
    } rows[] = {{PSCaccessdb_9223_01, "01"}, {PSCaccessdb_9223_02, "02"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sub);
        std::memset(r_->data, 0xEE, 16);
        const auto want = described_rows("9223", row.sub);
        ASSERT_EQ(want.size(), 1u);
        ASSERT_EQ(row.fn(gk_.get(), &p_, &b, 0), 0);
        EXPECT_EQ(r_->data[0], want[0][0]);
        EXPECT_EQ(h32(r_->data + 4), be32(want[0].data() + 4));
        EXPECT_EQ(array->order17_return_code, 0);
    }
}

TEST_F(AccessDbHost, AccessListInTheHostLayout)
{
    auto array = new_results();
    unsigned char selector[1] = {0};
    T_SYSC_ADBR_BUFFERS b{r_.get(), array.get(), selector};
    ASSERT_EQ(PSCaccessdb_9223_14(gk_.get(), &p_, &b, 0), 0);
    const bytes a = described_rows("9223", "14").at(0);
    const uint16_t count = static_cast<uint16_t>(a[32] << 8 | a[33]);
    ASSERT_EQ(h16(r_->data + 32), count);
    EXPECT_EQ(std::memcmp(r_->data, a.data(), 32), 0);
    for (uint16_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const uint8_t *h = r_->data + 40 + 73 * i;
        const uint8_t *e = a.data() + 40 + 41 * i;
        EXPECT_EQ(bytes(h, h + 32), bytes(32, 0));
        const bool copy_feature = std::memcmp(e, "FERLIN", 6) == 0;
        EXPECT_EQ(std::memcmp(h + 32, copy_feature ? "DEVED\0\0\0" : reinterpret_cast<const char *>(e), 8), 0);
        EXPECT_EQ(std::memcmp(h + 40, e + 8, 32), 0);
        EXPECT_EQ(h[72], e[40]);
    }
}

TEST_F(AccessDbHost, VcmRecordsReadAndGathered)
{
    const auto rows = described_rows("0195", "06");
    ASSERT_EQ(rows.size(), 3u);
    p_.sys_f6_sub_command = 0x06;
    p_.entry_count = 3;
    ASSERT_EQ(PSCvcmread(gk_.get(), &p_, nullptr, r_.get(), nullptr, 0x33), 0);
    ASSERT_EQ(r_->number_of_records, 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(h32(r_->data + 16 * i), be32(rows[i].data())) << "record " << i;

    std::memset(&p_, 0, sizeof p_);
    std::memset(r_.get(), 0, sizeof *r_);
    p_.sys_f6_sub_command = 0x06;
    p_.entry_count = 3;
    ASSERT_EQ(PSCvcmread_16(gk_.get(), &p_, r_.get()), 0);
    EXPECT_EQ(r_->number_of_records, 3u);
    EXPECT_EQ(r_->data_length, 48);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bytes(r_->data + 16 * i, r_->data + 16 * (i + 1)), rows[i]) << "gathered as sent";
}

TEST_F(AccessDbHost, ChecksumExtentsAndGatekeeperData)
{
    const auto extents = described_rows("0165", "00");
    ASSERT_EQ(PSCchksumext(gk_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(r_->number_of_records, extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
        EXPECT_EQ(h32(r_->data + 8 * i), be32(extents[i].data()));
        EXPECT_EQ(h32(r_->data + 8 * i + 4), be32(extents[i].data() + 4));
    }

    std::memset(&p_, 0, sizeof p_);
    std::memset(r_.get(), 0, sizeof *r_);
    const T_SYSC_GKD_PARMS parms{1, 0, 2};
    ASSERT_EQ(PSCgkdread(gk_.get(), &p_, &parms, r_.get()), 0);
    const auto label = described_rows("017B", "00").at(0);
    EXPECT_EQ(bytes(r_->data, r_->data + label.size()), label);
    EXPECT_EQ(p_.extra_parms_p, nullptr);
}

// Every array of a host description carries mailbox memory: a checked
// write to mailbox 72 reads back as written, with matching checksums.
TEST_F(AccessDbHost, MailboxMemoryOfTheDescribedArray)
{
    std::vector<unsigned char> out(333), in(333);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 7 + 3);
    T_ZUB_MBOX_IO w{72, 0x1000, static_cast<uint32_t>(out.size()), out.data(), 0, 0};
    ASSERT_EQ(ZUB_mbox_write(gk_.get(), &w, &p_), 0);
    std::memset(&p_, 0, sizeof p_);
    T_ZUB_MBOX_IO r{72, 0x1000, static_cast<uint32_t>(in.size()), in.data(), 0, 0};
    ASSERT_EQ(ZUB_mbox_read(gk_.get(), &r, &p_), 0);
    EXPECT_EQ(in, out);
    EXPECT_EQ(r.host_checksum, r.array_checksum);
}
#endif

} // namespace
