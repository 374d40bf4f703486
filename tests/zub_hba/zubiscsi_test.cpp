// zubiscsi_test.cpp - the iSCSI list from the emulated /etc/iscsi.conf and
// the emulated host's iSCSI administration tool.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_test_util.h"

using namespace hbatest;

namespace {

const char *kInitiatorNode =
    "Initiator node name: iqn.1986-03.com.sun:01:0003ba4d2c1e.45f1b2a3\\n"
    "Initiator node alias: -\\n"
    "        Login Parameters (Default/Configured):\\n"
    "                Header Digest: NONE/-\\n";
const char *kDiscovery = "Discovery Address: 192.168.10.21:3260\\n"
                         "Discovery Address: 192.168.10.20:3260\\n";

void commands(Root &root, bool node, bool discovery)
{
    std::string c = R"({ "commands": [)";
    if (node)
        c += std::string(R"({ "command": "iscsiadm list initiator-node", "stdout": ")") +
             kInitiatorNode + "\" },";
    if (discovery)
        c += std::string(R"({ "command": "iscsiadm list discovery-address", "stdout": ")") +
             kDiscovery + "\" },";
    c += R"({ "command": "true" } ] })";
    root.put("/.plat/commands.json", c);
}

struct Rec {
    std::string name, version, vendor, address;
};

std::vector<Rec> records(const T_ZUB_ARRAY_LIST &l)
{
    std::vector<Rec> v;
    for (int32_t i = 0; i < l.count; ++i) {
        auto *r = static_cast<T_ZUB_ISCSI *>(l.records[i]);
        v.push_back({r->initiator_name, r->iscsi_version, r->vendor_name, r->target_address});
    }
    return v;
}

TEST(IscsiList, ConfigurationFileAndTool)
{
    Root root;
    commands(root, true, true);
    root.put("/etc/iscsi.conf",
             "# iSCSI initiator configuration\n"
             "initiator-name=\"iqn.2026-12.com.example:host1\";   # this host\n"
             "vendor-name=\"Example Systems, Inc.\";\n"
             "iscsi-version=\"0x00\";\n"
             "target-address=\"192.168.10.20:3260\",\n"
             "    \"10.0.0.7:3260\";\n"
             "unknown-property=1;\n");
    T_ZUB_ARRAY_LIST l;
    std::memset(&l, 0x5A, sizeof l);
    T_ZUB_HBA_LIST_OPTIONS o{};
    ASSERT_EQ(ZUB_CreateISCSIList(&l, &o), 0);
    auto v = records(l);
    ASSERT_EQ(v.size(), 3u);
    for (const Rec &r : v) {
        EXPECT_EQ(r.name, "iqn.2026-12.com.example:host1"); // the file wins over the tool
        EXPECT_EQ(r.version, "0x00");
        EXPECT_EQ(r.vendor, "Example Systems, Inc.");
    }
    // The file's addresses, then the tool's new one; each once.
    EXPECT_EQ(v[0].address, "192.168.10.20:3260");
    EXPECT_EQ(v[1].address, "10.0.0.7:3260");
    EXPECT_EQ(v[2].address, "192.168.10.21:3260");
    EXPECT_EQ(ZUB_DestroyISCSIList(&l), 0);
    EXPECT_EQ(l.records, nullptr);
    EXPECT_EQ(l.count, 0);
}

// A NUL inside a value ends it, as in the record: addresses that differ only
// after one are a single target.
TEST(IscsiList, AddressEndsAtANul)
{
    Root root;
    commands(root, true, false);
    using namespace std::string_literals;
    root.put("/etc/iscsi.conf", "initiator-name=\"iqn.2026-12.com.example:host1\";\n"
                                "target-address=\"10.0.0.7:3260\0junk\",\"10.0.0.7:3260\0other\",\"\0\";\n"s);
    T_ZUB_ARRAY_LIST l{};
    ASSERT_EQ(ZUB_CreateISCSIList(&l, nullptr), 0);
    auto v = records(l);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].address, "10.0.0.7:3260");
    ZUB_DestroyISCSIList(&l);
}

TEST(IscsiList, ToolOnly)
{
    Root root;
    commands(root, true, false);
    T_ZUB_ARRAY_LIST l{};
    ASSERT_EQ(ZUB_CreateISCSIList(&l, nullptr), 0);
    auto v = records(l);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, "iqn.1986-03.com.sun:01:0003ba4d2c1e.45f1b2a3");
    EXPECT_EQ(v[0].version, "Unknown");
    EXPECT_EQ(v[0].vendor, "Unknown");
    EXPECT_EQ(v[0].address, "Unknown");
    ZUB_DestroyISCSIList(&l);
}

TEST(IscsiList, NoInitiatorIsAnEmptyList)
{
    Root root;
    commands(root, false, true); // addresses without an initiator name
    root.put("/etc/iscsi.conf", "# iSCSI initiator configuration\n");
    T_ZUB_ARRAY_LIST l{};
    ASSERT_EQ(ZUB_CreateISCSIList(&l, nullptr), 0);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.records, nullptr);
    EXPECT_EQ(ZUB_DestroyISCSIList(&l), 0);
    EXPECT_EQ(ZUB_CreateISCSIList(nullptr, nullptr), -105);
    EXPECT_EQ(ZUB_DestroyISCSIList(nullptr), -105);
}

// Texts longer than their members are cut, never overrun.
TEST(IscsiList, LongTextsAreCut)
{
    Root root;
    commands(root, false, false);
    std::string longname(400, 'n');
    std::string longaddr(100, '1');
    root.put("/etc/iscsi.conf", "initiator-name=\"" + longname + "\";\niscsi-version=\"" +
                                    std::string(30, 'v') + "\";\ntarget-address=" + longaddr +
                                    ";\n");
    T_ZUB_ARRAY_LIST l{};
    ASSERT_EQ(ZUB_CreateISCSIList(&l, nullptr), 0);
    auto v = records(l);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, std::string(255, 'n'));
    EXPECT_EQ(v[0].version, std::string(20, 'v'));
    EXPECT_EQ(v[0].address, std::string(64, '1'));
    ZUB_DestroyISCSIList(&l);
}

} // namespace
