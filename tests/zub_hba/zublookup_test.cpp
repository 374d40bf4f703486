// zublookup_test.cpp - ZUB_LookupTargetMapping over a hand-built HBA list.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_test_util.h"

namespace {

T_ZUB_TARGET_MAPPING mapping(const char *dev, uint8_t last_id, int b, int t, int l, uint8_t tport)
{
    T_ZUB_TARGET_MAPPING m{};
    std::snprintf(m.os_device_name, sizeof m.os_device_name, "%s", dev);
    m.bus = b;
    m.target = t;
    m.lun = l;
    for (int i = 0; i < 8; ++i)
        m.target_port_wwn[i] = static_cast<uint8_t>(0x50 + i);
    m.target_port_wwn[7] = tport;
    if (last_id != 0) {
        m.device_wwn_len = 16;
        m.device_wwn[0] = 0x60;
        m.device_wwn[15] = last_id;
    }
    return m;
}

// Two adapters' ports as plain records, the way the list holds them.
struct Fixture {
    T_ZUB_TARGET_MAPPING m0[3] = {mapping("/dev/rdsk/c2t0d0s2", 1, 0, 0, 0, 0xA0),
                                  mapping("/dev/rdsk/c2t0d1s2", 2, 0, 0, 1, 0xA0),
                                  mapping("/dev/rdsk/c2t1d0s2", 3, 0, 1, 0, 0xA1)};
    T_ZUB_TARGET_MAPPING m1[2] = {mapping("/dev/rdsk/c3t0d0s2", 3, 0, 1, 0, 0xB0), // same LUN as m0[2]
                                  mapping("/dev/rdsk/c3t0d5s2", 5, 1, 2, 3, 0xB1)};
    T_ZUB_TARGET_MAPPING m2[1] = {mapping("/dev/rdsk/c4t0d0s2", 9, 0, 0, 0, 0xC0)};
    T_ZUB_HBA_PORT p0{}, p1{}, p2{};
    T_ZUB_HBA_PORT *ports_a[1] = {&p0};
    T_ZUB_HBA_PORT *ports_b[2] = {&p1, &p2};
    T_ZUB_HBA a{}, b{};
    void *recs[2] = {&a, &b};
    T_ZUB_ARRAY_LIST list{};

    Fixture()
    {
        std::snprintf(p0.port_wwn, sizeof p0.port_wwn, "210000E08B000001");
        std::snprintf(p1.port_wwn, sizeof p1.port_wwn, "21:00:00:e0:8b:00:00:aa");
        std::snprintf(p2.port_wwn, sizeof p2.port_wwn, "Unknown");
        p0.mappings = m0;
        p0.mapping_count = 3;
        p1.mappings = m1;
        p1.mapping_count = 2;
        p2.mappings = m2;
        p2.mapping_count = 1;
        a.ports = ports_a;
        a.port_count = 1;
        b.ports = ports_b;
        b.port_count = 2;
        list.records = recs;
        list.count = 2;
    }
};

TEST(LookupTargetMapping, Cases)
{
    struct Case {
        const char *what;
        const char *path;
        uint8_t id_last; // 0: no WWN given
        uint8_t id_len;
        int b, t, l;
        int rc;
        const char *hba_port;
        uint8_t tport;
    } cases[] = {
        {"by path", "/dev/rdsk/c2t0d1s2", 0, 0, 0, 0, 0, 0, "210000E08B000001", 0xA0},
        {"by path on the second adapter", "/dev/rdsk/c3t0d5s2", 0, 0, 9, 9, 9, 0,
         "210000E08B0000AA", 0xB1},
        {"by WWN and address", "", 2, 16, 0, 0, 1, 0, "210000E08B000001", 0xA0},
        {"WWN over the given length only", "", 2, 1, 0, 0, 1, 0, "210000E08B000001", 0xA0},
        {"WWN with another LUN", "", 2, 16, 0, 0, 2, -1327, nullptr, 0},
        {"unknown path", "/dev/rdsk/c9t0d0s2", 0, 0, 0, 0, 0, -1327, nullptr, 0},
        {"one LUN on two ports", "", 3, 16, 0, 1, 0, -1327, nullptr, 0},
        {"neither path nor WWN", "", 0, 16, 0, 0, 0, -112, nullptr, 0},
        {"port WWN that does not convert", "/dev/rdsk/c4t0d0s2", 0, 0, 0, 0, 0, -1328, nullptr, 0},
    };
    for (const Case &c : cases) {
        Fixture f;
        T_ZUB_TARGET_MAPPING_LOOKUP q{};
        std::snprintf(q.device_path, sizeof q.device_path, "%s", c.path);
        q.device_wwn_len = c.id_len;
        if (c.id_last != 0) {
            q.device_wwn[0] = 0x60;
            q.device_wwn[15] = c.id_last;
        }
        q.bus = c.b;
        q.target = c.t;
        q.lun = c.l;
        std::memset(q.hba_port_wwn, 0xEE, 8);    // stale answers are cleared
        std::memset(q.target_port_wwn, 0xEE, 8);
        ASSERT_EQ(ZUB_LookupTargetMapping(&f.list, &q), c.rc) << c.what;
        uint8_t want_hba[8] = {0}, want_t[8] = {0};
        if (c.rc == 0) {
            for (int i = 0; i < 8; ++i)
                std::sscanf(c.hba_port + 2 * i, "%2hhx", &want_hba[i]);
            for (int i = 0; i < 8; ++i)
                want_t[i] = static_cast<uint8_t>(0x50 + i);
            want_t[7] = c.tport;
        }
        if (c.rc != -112) {
            EXPECT_EQ(std::memcmp(q.hba_port_wwn, want_hba, 8), 0) << c.what;
            EXPECT_EQ(std::memcmp(q.target_port_wwn, want_t, 8), 0) << c.what;
        }
    }
}

TEST(LookupTargetMapping, NullsAndEmptyList)
{
    T_ZUB_TARGET_MAPPING_LOOKUP q{};
    std::snprintf(q.device_path, sizeof q.device_path, "/dev/rdsk/c0t0d0s2");
    T_ZUB_ARRAY_LIST empty{};
    EXPECT_EQ(ZUB_LookupTargetMapping(nullptr, &q), -105);
    EXPECT_EQ(ZUB_LookupTargetMapping(&empty, nullptr), -105);
    EXPECT_EQ(ZUB_LookupTargetMapping(&empty, &q), -1327);
}

} // namespace

namespace {

// Every public call of the HBA and iSCSI lists runs through the library's
// frame: with the test hook armed each answers -114 and touches nothing.
TEST(HbaFrame, TestHookDisablesEveryCall)
{
    static const char *none[] = {"some_other_function", nullptr};
    T_ZUB_ARRAY_LIST l{};
    T_ZUB_HBA_LIST_OPTIONS o{};
    T_ZUB_TARGET_MAPPING_LOOKUP q{};
    disable_all_functions = 1;
    function_list = none;
    current_function = none;
    int rc[6] = {ZUB_CreateHBAList(&l, &o, nullptr), ZUB_DestroyHBAList(&l),
                 ZUB_LookupTargetMapping(&l, &q),   ZUB_SNIA_Test(stdout, 0),
                 ZUB_CreateISCSIList(&l, &o),       ZUB_DestroyISCSIList(&l)};
    disable_all_functions = 0;
    function_list = nullptr;
    current_function = nullptr;
    for (int r : rc)
        EXPECT_EQ(r, -114);
}

} // namespace
