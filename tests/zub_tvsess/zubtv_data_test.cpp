// zubtv_data_test.cpp - the service-processor data gatherer against
// tarviksim: its steps and their gates, the disk pages, the environment
// modules of both revisions, the printed report, the release of both kinds
// of record, the base-daemon road, and inventories that lie about their
// counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "plat/plat_clock.h"
#include "qem/qem_str.h"
#include "tv_sim.h"
#include "zub/dmnzub_xml.h"
#include "zubtv_data_internal.h"
#include "zubtv_seam.h"

namespace {

using namespace tvtest;

// A discovery result holding what the gatherer copies.
struct Discovery {
    zub_discover_model_data model{};
    zub_discover_impl_data impl{};
    zub_discover_zelm_data zelm{};
    T_ZUB_DISCOVER_DATA tree{};
    explicit Discovery(uint16_t level)
    {
        model.ucode_date = 0x20260101;
        impl.impl_crc = 0xC0C0;
        impl.impl_date = 0x1234;
        zelm.model_data = &model;
        zelm.impl_data = &impl;
        zelm.ucode_major_level = static_cast<int16_t>(level);
        tree.zelm_data = &zelm;
    }
};

struct Gather {
    TarvikRun sim;
    DevicePtr dev;
    zelm_connection_data route{};
    zub_tarvik_data *data = nullptr;
    explicit Gather(const std::string &sp)
    {
        if (!sim.start(host_json(sp)))
            return;
        dev = sim.device();
        route.device = dev.get();
    }
    ~Gather() { ZUB_Tarvik_Data_Free(&data); }
    bool ok() const { return dev != nullptr; }
    int run(uint16_t level, zub_tarvik_options *opts = nullptr)
    {
        Discovery d(level);
        ZUB_Tarvik_Data_Free(&data);
        return ZUB_Tarvik_Data(&route, &d.tree, &data, opts);
    }
};

std::string capture_stdout(const std::function<void()> &body)
{
    std::fflush(stdout);
    char path[] = "/tmp/tvdata_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    const int saved = dup(1);
    dup2(fd, 1);
    body();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::string text = inqsupport::read_file(path);
    unlink(path);
    return text;
}

// Two groups (the second reports no capacity), two listed disks, two modules.
const char *const kInventory = R"({"inventory": {
    "config": [32, 1, 1, 0],
    "groups": [{"capacity": 8192, "llf520": 1}, {"word32": 5, "capacity": 39321}],
    "disks": [{"dir": 2, "port": 1, "target": 16, "disk_group": 3, "index": 0, "hypers": 7, "flags": 6, "used": 4096},
              {"dir": 31, "port": 0, "target": 43981, "disk_group": 18, "index": 1, "hypers": 256,
               "used": 4294967295}],
    "modules": [{"name": "PowerSupply A", "status": 268435457}, {"name": "Fan 2", "status": 4194576}],
    "env_stamp": 1000}})";

TEST(TvData, GathersAndPrintsTheReport)
{
    plat_vclock_install(1077LL * 1000000000LL);
    Gather g(kInventory);
    ASSERT_TRUE(g.ok());
    const time_t before = plat_time();
    ASSERT_EQ(g.run(0x5874), 0);
    const time_t after = plat_time();
    plat_vclock_remove();
    ASSERT_NE(g.data, nullptr);
    EXPECT_EQ(g.sim.lines_with("session "), 1u);
    EXPECT_EQ(g.sim.lines_with("service 26"), 1u);
    // The age is the clock at the environment step less the stamp of 1000.
    ASSERT_GE(g.data->module_data_age, static_cast<uint32_t>(before - 1000));
    ASSERT_LE(g.data->module_data_age, static_cast<uint32_t>(after - 1000));
    char age[16];
    std::snprintf(age, sizeof age, "%08x", g.data->module_data_age);

    const std::string out = capture_stdout([&] { EXPECT_EQ(ZUB_Tarvik_Data_Print(g.data), 0); });
    const std::string expected =
        "\n______________________________________________________________________\n"
        "Ucode Date.......: 20260101                  IMPL Date.......: 00001234\n"
        "Ucode CRC........: 00000000                  IMPL CRC........: 0000c0c0\n"
        "Ucode Level......: 5874    " + std::string(40, ' ') + "\n"
        "\n"
        "max_hyper_splits.: 00000020\n"
        "vcmdb_access.....: 00000001\n"
        "raid_s_support...: 00000001\n"
        "raid_s_members...: 00000000\n"
        "\n\n"
        "Data present for 2 (0x2) disks\n"
        "___#.__Dr-P-SCSI    __Used__   Capacity    P.B.H.X   Group #Hyp \n"
        " 000.  03-1-0010    00001000   00002000    1.1.1.1     03  0007 \n"
        " 001.  20-0-abcd    ffffffff   00000000    0.0.0.0     12  0100 \n"
        "\n"
        "Data present for 2 (0x2) env modules,   (date=" + std::string(age) + ")\n"
        " 000.  status_bits=00040001  Name=PowerSupply A \n"
        " 001.  status_bits=00010048  Name=Fan 2 \n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(ZUB_Tarvik_Data_Print(nullptr), 0); }), "");
}

TEST(TvData, GatesOfTheSteps)
{
    // No session below the gathering level: only the four microcode fields.
    {
        Gather g(kInventory);
        ASSERT_TRUE(g.ok());
        ASSERT_EQ(g.run(0x566F), 0);
        ASSERT_NE(g.data, nullptr);
        EXPECT_EQ(g.data->ucode_level, 0x566Fu);
        EXPECT_EQ(g.data->ucode_date, 0x20260101u);
        EXPECT_EQ(g.data->impl_date, 0x1234u);
        EXPECT_EQ(g.data->impl_crc, 0xC0C0u);
        EXPECT_EQ(g.data->num_of_disks, 0u);
        EXPECT_EQ(g.sim.lines_with("session "), 0u);
        EXPECT_TRUE(g.sim.received().empty());
    }
    // Protocol 0x211 ends after removing the session; 0x212 gathers, without environment below 0x600.
    const struct {
        const char *ver;
        int rc;
        uint32_t disks;
    } protocols[] = {{"529", -2, 0}, {"530", 0, 2}};
    for (const auto &k : protocols) {
        std::string sp = kInventory;
        sp.insert(1, std::string("\"srvr_ver\": ") + k.ver + ", ");
        Gather g(sp);
        ASSERT_TRUE(g.ok());
        EXPECT_EQ(g.run(0x5874), k.rc) << k.ver;
        EXPECT_EQ(g.data != nullptr, k.rc == 0);
        if (g.data != nullptr) {
            EXPECT_EQ(g.data->num_of_disks, k.disks);
            EXPECT_EQ(g.data->num_of_env_modules, 0u);
        }
        EXPECT_EQ(g.sim.lines_with("service 26"), 0u);
        // Created and removed: a remove of the same client answers "unknown" now.
        const auto msgs = g.sim.received();
        ASSERT_GE(msgs.size(), 2u);
        EXPECT_EQ(be32(msgs.front(), 0) == 1 || be32(msgs.front(), 0) == 6 || be32(msgs.front(), 0) == 11, true);
        EXPECT_EQ(be32(msgs.back(), 0), 2u) << k.ver;
    }
    // Every step skipped: a session all the same, and nothing asked of it.
    {
        Gather g(kInventory);
        ASSERT_TRUE(g.ok());
        zub_tarvik_options skip{1, 1, 1, 0};
        ASSERT_EQ(g.run(0x5874, &skip), 0);
        EXPECT_EQ(g.sim.received().size(), 2u);
        EXPECT_EQ(g.sim.lines_with("service "), 0u);
        EXPECT_EQ(g.data->max_hyper_splits, 0u);
    }
    // Environment only above 0x5770.
    {
        Gather g(kInventory);
        ASSERT_TRUE(g.ok());
        ASSERT_EQ(g.run(0x5770), 0);
        EXPECT_EQ(g.sim.lines_with("service 26"), 0u);
        EXPECT_EQ(g.data->num_of_disks, 2u);
    }
}

TEST(TvData, ArgumentsAndSessionFailures)
{
    Discovery d(0x5874);
    zub_tarvik_data *t = nullptr;
    zelm_connection_data route{};
    EXPECT_EQ(ZUB_Tarvik_Data(nullptr, &d.tree, &t, nullptr), -12);
    EXPECT_EQ(ZUB_Tarvik_Data(&route, nullptr, &t, nullptr), -100);
    EXPECT_EQ(ZUB_Tarvik_Data(&route, &d.tree, nullptr, nullptr), -100);

    Gather refused(R"({"faults": [{"kind": "create_status", "value": 3}]})");
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.run(0x5874), -1);
    EXPECT_EQ(refused.data, nullptr);

    // Too many sessions: one purge, then a second create that works.
    Gather busy(std::string(R"({"faults": [{"kind": "create_status", "value": 15}], )") + (kInventory + 1));
    ASSERT_TRUE(busy.ok());
    ASSERT_EQ(busy.run(0x5874), 0);
    EXPECT_EQ(busy.data->num_of_disks, 2u);
    size_t purges = 0;
    for (const auto &m : busy.sim.received())
        purges += m.size() >= 12 && be32(m, 0) == 3 && be32(m, 8) == 27;
    EXPECT_EQ(purges, 1u);

    // Still too many after the purge: the purge (its own create refused too) and one more create, no more.
    Gather full(R"({"faults": [{"kind": "create_status", "value": 15, "count": -1}]})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.run(0x5874), -1);
    size_t creates = 0;
    for (const auto &m : full.sim.received())
        creates += !m.empty() && (be32(m, 0) == 1 || be32(m, 0) == 6 || be32(m, 0) == 11);
    EXPECT_EQ(creates, 3u) << "the gathering's create, the purge's, one more";
}

TEST(TvData, DisksComeInPagesOf512)
{
    Gather g(R"({"inventory": {"disk_count": 1300, "groups": [{"capacity": 777}]}})");
    ASSERT_TRUE(g.ok());
    zub_tarvik_options only_disks{1, 0, 1, 0};
    ASSERT_EQ(g.run(0x5874, &only_disks), 0);
    EXPECT_EQ(g.sim.lines_with("service 13: type 7, first 0 sent 512"), 1u);
    EXPECT_EQ(g.sim.lines_with("service 13: type 7, first 512 sent 512"), 1u);
    EXPECT_EQ(g.sim.lines_with("service 13: type 7, first 1024 sent 276"), 1u);
    EXPECT_EQ(g.sim.lines_with("service 13: type 7"), 3u);
    ASSERT_EQ(g.data->num_of_disks, 1300u);
    // Generated disk k: director k % 16, port (k / 16) % 2, target k, hypers k % 8, used 16 k.
    for (uint32_t k : {0u, 511u, 512u, 1299u}) {
        const tarvik_disk_data &e = g.data->disk_data[k];
        EXPECT_EQ(e.dir, k % 16 + 1) << k;
        EXPECT_EQ(e.port, (k / 16) % 2) << k;
        EXPECT_EQ(e.scsi_tar, k) << k;
        EXPECT_EQ(e.number_of_hypers, k % 8) << k;
        EXPECT_EQ(e.used_blocks_lo, 16 * k) << k;
        EXPECT_EQ(e.capacity, 777u) << k;
    }
}

TEST(TvData, StatusBitsOfBothRevisions)
{
    const struct {
        uint32_t word, v3, v2;
    } cases[] = {
        {0x1, 0x1, 0x2},          {0x2, 0x2, 0x4},          {0x4, 0x4, 0x1},
        {0x10, 0x8, 0x20},        {0x20, 0x10, 0x20},       {0x40, 0x20, 0x20},
        {0x100, 0x40, 0x10},      {0x200, 0x80, 0x40},      {0x400, 0x100, 0x80},
        {0x1000, 0x200, 0x200},   {0x2000, 0x400, 0x400},   {0x10000, 0x800, 0x20000},
        {0x20000, 0x1000, 0x20000}, {0x40000, 0x2000, 0x20}, {0x80000, 0, 0x20},
        {0x100000, 0x4000, 0x4000}, {0x200000, 0x8000, 0x8000}, {0x400000, 0x10000, 0x1000},
        {0x800000, 0, 0x2000},    {0x10000000, 0x40000, 0}, {0x80, 0, 0},
        {0x10000001, 0x40001, 0x2},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(zub::tv::env_status_bits(k.word, true), k.v3) << std::hex << k.word;
        EXPECT_EQ(zub::tv::env_status_bits(k.word, false), k.v2) << std::hex << k.word;
    }
}

TEST(TvData, EnvironmentOfBothRevisions)
{
    // 0x5873 takes the first revision: bit 0x40000 stands in the 0x20 group.
    Gather v2(R"({"inventory": {"modules": [{"name": "Temp 1", "status": 262144}], "env_stamp": 5}})");
    ASSERT_TRUE(v2.ok());
    zub_tarvik_options only_env{1, 1, 0, 0};
    ASSERT_EQ(v2.run(0x5873, &only_env), 0);
    ASSERT_EQ(v2.data->num_of_env_modules, 1u);
    EXPECT_EQ(v2.data->module_data[0].status_bits, 0x20u);
    EXPECT_STREQ(v2.data->module_data[0].name, "Temp 1");
    size_t rev1 = 0;
    for (const auto &m : v2.sim.received())
        rev1 += m.size() >= 12 && be32(m, 0) == 3 && be32(m, 8) == 26 && be32(m, 16) == 10;
    EXPECT_EQ(rev1, 1u) << "service 26 as a first-revision request with timeout 10";

    // The third revision in pieces: 1100 modules are 35216 bytes, more than one piece.
    Gather v3(R"({"inventory": {"module_count": 1100}})");
    ASSERT_TRUE(v3.ok());
    ASSERT_EQ(v3.run(0x5874, &only_env), 0);
    ASSERT_EQ(v3.data->num_of_env_modules, 1100u);
    // Generated module k: "Module k", status word 1 << (k % 32).
    const struct {
        uint32_t k, bits;
    } mods[] = {{0, 0x1}, {4, 0x8}, {8, 0x40}, {28, 0x40000}, {31, 0}, {1072, 0x800}, {1099, 0}};
    for (const auto &m : mods) {
        EXPECT_EQ(std::string(v3.data->module_data[m.k].name), "Module " + std::to_string(m.k));
        EXPECT_EQ(v3.data->module_data[m.k].status_bits, m.bits) << m.k;
    }
    EXPECT_EQ(v3.sim.lines_with("offset 0 piece 32608"), 1u);
    EXPECT_EQ(v3.sim.lines_with("offset 32608 piece 2608"), 1u);

    // An extra area before the modules: they are read after it.
    Gather extra(R"({"inventory": {"modules": [{"name": "Battery", "status": 1}], "env_extra": 40}})");
    ASSERT_TRUE(extra.ok());
    ASSERT_EQ(extra.run(0x5874, &only_env), 0);
    ASSERT_EQ(extra.data->num_of_env_modules, 1u);
    EXPECT_STREQ(extra.data->module_data[0].name, "Battery");
    EXPECT_EQ(extra.data->module_data[0].status_bits, 0x1u);
}

// Inventories whose counts disagree with their data: the failing step leaves
// its members empty, the rest of the record is still gathered.
TEST(TvData, HostileInventoriesAreRefused)
{
    const struct {
        const char *inventory;
        uint16_t level;
        uint32_t disks, modules;
    } cases[] = {
        {R"("answer_groups": 0, "disk_count": 3)", 0x5874, 0, 2},             // g > G
        {R"("page_groups": 4, "disk_count": 3)", 0x5874, 0, 2},               // g > G, announced
        {R"("page_disks": 600, "disk_count": 3)", 0x5874, 0, 2},              // n past the data
        {R"("page_limit": 600, "disk_count": 1300)", 0x5874, 0, 2},           // n > 512
        {R"("answer_disks": 2000, "disk_count": 1300)", 0x5874, 0, 2},        // fewer than D came
        {R"("disks": [{"index": 1}])", 0x5874, 0, 2},                         // group index >= g
        {R"("disk_count": 1, "module_word": 100000)", 0x5874, 1, 2},          // count past the data
        {R"("disk_count": 1, "module_word": 100000)", 0x5873, 1, 2},          // the same, first revision
        {R"("disk_count": 1, "env_length_extra": 64)", 0x5874, 1, 0},         // total other than L
    };
    for (const auto &k : cases) {
        Gather g(std::string(R"({"inventory": {"modules": [{"name": "a"}, {"name": "b"}], )") + k.inventory + "}}");
        ASSERT_TRUE(g.ok()) << k.inventory;
        inqsupport::Capture cap(ZUB_TRACE_ERROR_SYS);
        ASSERT_EQ(g.run(k.level), 0) << k.inventory;
        const std::string trace = cap.text();
        EXPECT_EQ(trace.find("ZUB_Tarvik_Data_Disk_Info() failed with sts = -6") != std::string::npos, k.disks == 0)
            << k.inventory;
        EXPECT_EQ(trace.find("ZUB_Tarvik_Data_Env_Info() failed with sts = -8") != std::string::npos, k.modules == 0)
            << k.inventory;
        EXPECT_EQ(g.data->num_of_disks, k.disks) << k.inventory;
        EXPECT_EQ(g.data->disk_data != nullptr, k.disks != 0) << k.inventory;
        EXPECT_EQ(g.data->num_of_env_modules, k.modules) << k.inventory;
        EXPECT_EQ(g.data->module_data != nullptr, k.modules != 0) << k.inventory;
        EXPECT_EQ(g.data->max_hyper_splits, 0x40u) << k.inventory;
    }
    // Fetches that stop giving data, a wrong format and a refused service end the environment step.
    const char *const faults[] = {
        R"({"kind": "short_piece", "value": 0, "count": -1, "service": 26, "skip": 1})",
        R"({"kind": "result_format", "value": 5, "service": 26})",
        R"({"kind": "service_status", "value": 9, "service": 26})",
    };
    for (const char *f : faults) {
        for (uint16_t level : {0x5873, 0x5874}) {
            Gather g(std::string(R"({"inventory": {"module_count": 3}, "faults": [)") + f + "]}");
            ASSERT_TRUE(g.ok());
            inqsupport::Capture cap(ZUB_TRACE_ERROR_SYS);
            ASSERT_EQ(g.run(level), 0) << f;
            const bool format_only_rev3 = std::string(f).find("result_format") != std::string::npos && level == 0x5874;
            const bool pieces_only_rev3 = std::string(f).find("short_piece") != std::string::npos && level == 0x5873;
            if (pieces_only_rev3 || format_only_rev3)
                continue; // the fault does not reach this revision's road
            EXPECT_EQ(g.data->num_of_env_modules, 0u) << f << " " << level;
            EXPECT_NE(cap.text().find("ZUB_Tarvik_Data_Env_Info() failed with sts = -8"), std::string::npos) << f;
            EXPECT_EQ(g.data->module_data, nullptr);
        }
    }
}

// Records made by the base daemon: fakes on the daemon road.
int g_daemon_rc = 0;
int g_daemon_calls = 0;
int g_dmn_answers = 0; // is_dmn answers 1 this many times, then 0
int fake_is_dmn(const T_ZUB_DEVICE *)
{
    if (g_dmn_answers == 0)
        return 0;
    --g_dmn_answers;
    return 1;
}
int fake_daemon(uint64_t, zelm_connection_data *, zub_discover_data *, zub_tarvik_data **out, zub_tarvik_options *)
{
    ++g_daemon_calls;
    if (g_daemon_rc != 0)
        return g_daemon_rc;
    zub_tarvik_data rec{};
    rec.quintad_sourced = 1;
    rec.ucode_level = 0x5977;
    rec.max_hyper_splits = 9;
    QEM_STRING s;
    qemStrInit(&s);
    int rc = DMNZUB_generate_xml(51, &rec, &s);
    void *parsed = nullptr;
    if (rc == 0)
        rc = DMNZUB_parse_xmlF(51, &parsed, qemStrText(&s), __FILE__, __LINE__);
    qemStrFree(&s);
    *out = static_cast<zub_tarvik_data *>(parsed);
    return rc;
}

TEST(TvData, DaemonRoadAndRelease)
{
    Gather g(kInventory);
    ASSERT_TRUE(g.ok());
    const zub::tv::Seam saved = zub::tv::tv_seam();
    zub::tv::tv_seam().is_dmn = fake_is_dmn;
    const zub::tv::DaemonTarvikData old = zub::tv::set_daemon_tarvik_data(fake_daemon);
    const struct {
        int daemon_rc, rc;
        bool sourced;
    } cases[] = {
        {0, 0, true},                       // the daemon's record is the answer
        {-570, -570, false},                // any other result comes back as it came
        {ZUB_DMN_NOT_RUNNING, 0, false},    // the library gathers by itself
    };
    for (const auto &k : cases) {
        g_daemon_rc = k.daemon_rc;
        g_daemon_calls = 0;
        g_dmn_answers = 1;
        const size_t before = g.sim.received().size();
        EXPECT_EQ(g.run(0x5874), k.rc) << k.daemon_rc;
        EXPECT_EQ(g_daemon_calls, 1);
        if (k.rc != 0) {
            EXPECT_EQ(g.data, nullptr);
            continue;
        }
        ASSERT_NE(g.data, nullptr);
        EXPECT_EQ(g.data->quintad_sourced != 0, k.sourced);
        EXPECT_EQ(g.data->max_hyper_splits, k.sourced ? 9u : 32u);
        EXPECT_EQ(g.sim.received().size() == before, k.sourced);
        if (!k.sourced) {
            EXPECT_NE(g.data->disk_data, nullptr);
            EXPECT_NE(g.data->module_data, nullptr);
        }
        // Either kind goes back through the one release.
        EXPECT_EQ(ZUB_Tarvik_Data_Free(&g.data), 0);
        EXPECT_EQ(g.data, nullptr);
    }
    zub::tv::tv_seam() = saved;
    zub::tv::set_daemon_tarvik_data(old);
    EXPECT_EQ(ZUB_Tarvik_Data_Free(&g.data), 0);
    EXPECT_EQ(ZUB_Tarvik_Data_Free(nullptr), 0);
}

} // namespace
