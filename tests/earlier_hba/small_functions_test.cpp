// Small functions of the earlier level that nothing in the tool calls: the
// word limit of a text, and the volume manager's disk behind an "rdmp"
// device, run on canned command texts of an emulated host.

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zub/dmnzub_client.h"
#include "zub_test_util.h"
#include "zubwrap_small.h"

namespace {

TEST(SetWordLimit, CutsAfterTheNthWord)
{
    struct Case {
        const char *text;
        int n;
        const char *want;
    };
    const Case cases[] = {
        {"a b c", 2, "a b "},       // the n-th separator stays
        {"a b", 2, "a b"},          // fewer separators than n: unchanged
        {"one\ttwo three", 1, "one\t"},
        {"one  two", 1, "one "},
        {"", 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        EXPECT_EQ(set_word_limit(buf, c.n), 0);
        EXPECT_STREQ(buf, c.want);
    }
    EXPECT_EQ(ZUB_GetWinVolCapacity(), 0);
}

TEST(VeritasDeviceInfo, DiskNamesAndShellWords)
{
    EXPECT_TRUE(zub::wrap::names_disk("/dev/rhdisk1", "hdisk1"));
    EXPECT_TRUE(zub::wrap::names_disk("/dev/rhdisk10 /dev/rhdisk1", "hdisk1"));
    EXPECT_FALSE(zub::wrap::names_disk("/dev/rhdisk10", "hdisk1"));
    EXPECT_FALSE(zub::wrap::names_disk("/dev/rhdisk1a", "hdisk1"));
    char w[64];
    zub::wrap::shell_word("disk_0", w, sizeof w);
    EXPECT_STREQ(w, "'disk_0'");
    zub::wrap::shell_word("x'; touch P; '", w, sizeof w);
    EXPECT_STREQ(w, "'x'\\''; touch P; '\\'''");
}

const char kPrefix[] = "PATH=/usr/sbin:/sbin:/etc:/bin:/etc:/usr/bin; export PATH; LC_ALL=C; export LC_ALL; ";

std::string json_text(const std::string &s)
{
    std::string o;
    for (char c : s) {
        if (c == '"' || c == '\\')
            o += '\\';
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        o += c;
    }
    return o;
}

// The emulated host: canned listings of the volume manager and a stand-in
// for its program; devices by path, each marked by its partner text.
class Veritas : public ::testing::Test {
protected:
    void SetUp() override
    {
        zubtest::write_file(dir_ / "root/.plat/host.json", R"({ "sysname": "AIX" })");
        program_ = dir_ / "vxdisk";
        zubtest::write_file(program_, "#!/bin/sh\n");
        ::chmod(program_.c_str(), 0755);
    }
    void commands(const std::vector<std::pair<std::string, std::string>> &listings)
    {
        std::string s = "{ \"commands\": [";
        for (size_t i = 0; i < listings.size(); ++i)
            s += std::string(i ? "," : "") + "{ \"command\": \"" +
                 json_text(std::string(kPrefix) + " vxdisk list " + listings[i].first + " 2>&1") +
                 "\", \"stdout\": \"" + json_text(listings[i].second) + "\" }";
        zubtest::write_file(dir_ / "root/.plat/commands.json", s + "] }");
        root_.reset(new inqsupport::HostRoot(dir_ / "root"));
    }
    void devices(const std::vector<std::string> &paths)
    {
        for (const std::string &p : paths) {
            auto *d = new T_ZUB_DEVICE();
            std::snprintf(d->dev_name, sizeof d->dev_name, "%s", p.c_str());
            std::snprintf(d->os_partner, sizeof d->os_partner, "partner of %s", p.c_str());
            devs_.emplace_back(d);
            recs_.push_back(d);
        }
        list_.records = recs_.data();
        list_.count = static_cast<int32_t>(recs_.size());
    }
    T_ZUB_DEVICE &dev(size_t i) { return *devs_[i]; }
    std::string log() { return zubtest::read_file(dir_ / "root/.plat/commands.log"); }

    zubtest::TempDir dir_;
    std::string program_;
    std::unique_ptr<inqsupport::HostRoot> root_;
    std::vector<std::unique_ptr<T_ZUB_DEVICE>> devs_;
    std::vector<void *> recs_;
    T_ZUB_ARRAY_LIST list_{};
};

TEST_F(Veritas, RdmpDeviceTakesTheDiskOfTheWholeName)
{
    commands({{"'disk_0'", "Device:    disk_0\ndevicetag: disk_0\nhdisk1       state=enabled   type=primary\n"}});
    devices({"/dev/rhdisk10", "/dev/rhdisk1", "/dev/vx/rdmp/disk_0"});
    inqsupport::init_library();
    EXPECT_EQ(zub::wrap::veritas_device_info(&list_, program_.c_str()), 0);
    EXPECT_STREQ(dev(2).dev_name, "/dev/vx/rdmp/disk_0"); // keeps its own path
    EXPECT_STREQ(dev(2).os_partner, "partner of /dev/rhdisk1");
    EXPECT_STREQ(dev(0).os_partner, "partner of /dev/rhdisk10");
    EXPECT_NE(log().find(std::string("canned\t") + kPrefix + " vxdisk list 'disk_0' 2>&1"), std::string::npos)
        << log();
    free_zubdevcpy(&dev(2));
}

TEST_F(Veritas, FailuresAndAQuotedName)
{
    commands({{"'disk_0'", "hdisk7 state=enabled\n"}});
    devices({"/dev/rhdisk1", "/dev/vx/rdmp/disk_0", "/dev/vx/rdmp/x'; touch P; '"});
    inqsupport::init_library();
    // No such disk in the list.
    EXPECT_EQ(zub::wrap::veritas_device_info(&list_, program_.c_str()), -108);
    EXPECT_STREQ(dev(1).os_partner, "partner of /dev/vx/rdmp/disk_0");
    // Without the program.
    EXPECT_EQ(zub::wrap::veritas_device_info(&list_, (dir_ / "none").c_str()), -108);
    EXPECT_EQ(getAIX_Veritas_Device_Info(&list_), -108);
    EXPECT_EQ(zub::wrap::veritas_device_info(nullptr, program_.c_str()), -108);

    // The name with a quote stays one word of the command.
    list_.records = &recs_[2];
    list_.count = 1;
    EXPECT_EQ(zub::wrap::veritas_device_info(&list_, program_.c_str()), 0);
    EXPECT_NE(log().find(std::string("unknown\t") + kPrefix + " vxdisk list 'x'\\\\''; touch P; '\\\\''' 2>&1"),
              std::string::npos)
        << log();
    EXPECT_STREQ(dev(2).os_partner, "partner of /dev/vx/rdmp/x'; touch P; '");
}

} // namespace
