// stream_test.cpp - the device-list stream against streams that a python
// struct script builds from the published layout: what the writer makes,
// what the reader takes back, and hostile streams that must fail cleanly.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmnzub_client_internal.h"
#include "oracle.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"

namespace {

std::string hex(const void *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        out += d[b[i] >> 4];
        out += d[b[i] & 15];
    }
    return out;
}

std::vector<unsigned char> unhex(const std::string &h)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// The python script's stream for a JSON description, as hex.
std::string oracle_stream(const std::string &json)
{
    std::string out = inqsupport::oracle_output(std::string(INQ_PYTHON3) + " " + DMN_STRUCT + " stream '" + json + "'");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string pattern_hex(size_t n, int seed)
{
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 3);
    return hex(b.data(), n);
}

void fill(void *p, size_t n, int seed)
{
    auto *b = static_cast<unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 3);
}

template <class T>
T *block(size_t n = sizeof(T))
{
    return static_cast<T *>(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
}

// A device with a sub-record of every kind; its JSON twin in json.
T_ZUB_DEVICE *full_device(bool vendor, std::string *json)
{
    auto *d = block<T_ZUB_DEVICE>();
    d->inquiry_status = 1;
    d->label_found = 1;
    d->daemon_kind = 103;
    d->path_info_count = 2;
    d->vmap_count = 1;
    std::snprintf(d->dev_name, sizeof d->dev_name, "/dev/rdsk/c1t2d3s2");
    std::snprintf(d->os_partner, sizeof d->os_partner, "/dev/rdsk/c9t2d3s2");
    std::snprintf(d->vm_partner, sizeof d->vm_partner, "vm1");
    d->identifier = block<char>(8);
    std::memcpy(d->identifier, "ID-77", 6);
    d->client_sd = -3;
    fill(&d->rad_state, sizeof d->rad_state, 1);
    d->rad_state.rad_flag = 1;
    fill(d->label_area, sizeof d->label_area, 2);
    d->inquiry_data = block<ZEL_INQ_PAGE0>();
    fill(d->inquiry_data, ZEL_INQ_PAGE0_WIRE_LEN, 3);
    d->jova = block<T_Jovantis_DEVICE>();
    fill(d->jova, 68, 4);
    d->jova->peer_count = 3;
    d->jova->peers = block<T_JOVA_PEER *>(3 * sizeof(T_JOVA_PEER *));
    for (int i = 0; i < 3; ++i) {
        d->jova->peers[i] = block<T_JOVA_PEER>();
        fill(d->jova->peers[i], sizeof(T_JOVA_PEER), 10 + i);
    }
    d->storwrks = block<T_STORWRKS_DEVICE>();
    fill(d->storwrks, sizeof *d->storwrks, 5);
    d->dovanti = block<T_IDOVANTI_DEVICE>();
    fill(d->dovanti, 76, 6);
    d->dovanti->lun_name_len = 5;
    d->dovanti->ip_count = 2;
    d->dovanti->ip_addrs = static_cast<unsigned char(*)[16]>(qemMallocF(32, QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
    fill(d->dovanti->ip_addrs, 32, 7);
    d->dovanti->lun_name = block<char>(6);
    std::memcpy(d->dovanti->lun_name, "LUN12", 5);
    d->netapp = block<T_NETAPP_DEVICE>();
    fill(d->netapp, sizeof *d->netapp, 8);
    d->path_info = block<T_ZUB_DEVICE_PATH_INFO>(2 * sizeof(T_ZUB_DEVICE_PATH_INFO));
    fill(d->path_info, 12, 9);
    d->vmap = block<T_ZUB_VIRTUAL_DEVICE_MAP>();
    fill(d->vmap, sizeof *d->vmap, 11);

    std::string dov_scalar = hex(d->dovanti, 88);
    std::string jscalar = hex(d->jova, 72);
    std::string j = "{\"head\":{\"60:i\":1,\"195:B\":1,\"268:i\":103,\"372:I\":2,\"288:I\":1},"
                    "\"path\":\"/dev/rdsk/c1t2d3s2\",\"os\":\"/dev/rdsk/c9t2d3s2\",\"vm\":\"vm1\",\"id\":\"ID-77\","
                    "\"subs\":[[\"client_sd\",-3],[\"rad\",\"" +
                    hex(&d->rad_state, 24) + "\"],[\"label\",\"" + pattern_hex(320, 2) + "\"],[\"inquiry\",\"" +
                    pattern_hex(216, 3) + "\"]";
    if (vendor) {
        j += ",[\"jova\",{\"scalar\":\"" + jscalar + "\",\"peers\":[\"" + pattern_hex(17, 10) + "\",\"" +
             pattern_hex(17, 11) + "\",\"" + pattern_hex(17, 12) + "\"]}]";
        j += ",[\"storwrks\",\"" + pattern_hex(283, 5) + "\"]";
        j += ",[\"dovanti\",{\"scalar\":\"" + dov_scalar + "\",\"addrs\":\"" + pattern_hex(32, 7) +
             "\",\"name\":\"LUN12\"}]";
        j += ",[\"netapp\",\"" + pattern_hex(40, 8) + "\"]";
        j += ",[\"pathinfo\",\"" + pattern_hex(12, 9) + "\"]";
        j += ",[\"vmap\",\"" + pattern_hex(71, 11) + "\"]";
    }
    j += "]}";
    *json = j;
    return d;
}

TEST(DmnStream, WriterMatchesThePublishedLayout)
{
    auto *minimal = block<T_ZUB_DEVICE>();
    std::snprintf(minimal->dev_name, sizeof minimal->dev_name, "/dev/rdsk/c0t0d0s2");
    std::string full_json, bare_json;
    T_ZUB_DEVICE *full = full_device(true, &full_json);
    T_ZUB_DEVICE *bare = full_device(false, &bare_json);
    struct Case {
        std::vector<T_ZUB_DEVICE *> devs;
        int vendor;
        std::string json;
        int size; // 0: not checked
    } cases[] = {
        {{}, 1, "{\"devices\":[]}", 12},
        {{minimal}, 1, "{\"devices\":[{\"path\":\"/dev/rdsk/c0t0d0s2\"}]}", 8 + 408 + 4},
        {{full}, 1, "{\"devices\":[" + full_json + "]}", 0},
        // Without vendor records only the first four kinds travel.
        {{bare}, 0, "{\"devices\":[" + bare_json + "]}", 0},
        {{minimal, full}, 1, "{\"devices\":[{\"path\":\"/dev/rdsk/c0t0d0s2\"}," + full_json + "]}", 0},
    };
    for (const Case &c : cases) {
        void *buf = nullptr;
        int len = 0;
        std::vector<T_ZUB_DEVICE *> devs = c.devs;
        ASSERT_EQ(DMNZUB_marshall_zub_devices(static_cast<int>(devs.size()), c.vendor, devs.data(), &buf, &len), 0);
        EXPECT_EQ(hex(buf, static_cast<size_t>(len)), oracle_stream(c.json)) << c.json;
        if (c.size != 0) {
            EXPECT_EQ(len, c.size);
        }
        qemFreeF(buf, __FILE__, __LINE__);
    }
    ZUB_free_device(minimal);
    ZUB_free_device(full);
    ZUB_free_device(bare);
}

TEST(DmnStream, ReaderTakesBackEveryKind)
{
    std::string json;
    T_ZUB_DEVICE *src = full_device(true, &json);
    // A second midrange record replaces the first.
    const std::string second = ",[\"jova\",{\"scalar\":\"" + hex(src->jova, 68) + "01000000" +
                               "\",\"peers\":[\"" + pattern_hex(17, 40) + "\"]}]";
    json.insert(json.size() - 2, second);
    const std::vector<unsigned char> s = unhex(oracle_stream("{\"devices\":[" + json + "]}"));
    ASSERT_FALSE(s.empty());
    T_ZUB_DEVICE *got = nullptr;
    const char *why = "unset";
    ASSERT_EQ(dmnzub_unmarshall_zub_devices_n(1, 1, &got, s.data(), s.size(), &why), 0) << why;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, src, DMNZUB_DEVICE_HEAD_SIZE), 0);
    EXPECT_STREQ(got->dev_name, "/dev/rdsk/c1t2d3s2");
    EXPECT_STREQ(got->os_partner, "/dev/rdsk/c9t2d3s2");
    EXPECT_STREQ(got->mp_partner, "");
    EXPECT_STREQ(got->vm_partner, "vm1");
    ASSERT_NE(got->identifier, nullptr);
    EXPECT_STREQ(got->identifier, "ID-77");
    EXPECT_EQ(got->client_sd, -3);
    EXPECT_EQ(std::memcmp(&got->rad_state, &src->rad_state, 24), 0);
    EXPECT_EQ(std::memcmp(got->label_area, src->label_area, 320), 0);
    ASSERT_NE(got->inquiry_data, nullptr);
    EXPECT_EQ(std::memcmp(got->inquiry_data, src->inquiry_data, 216), 0);
    ASSERT_NE(got->jova, nullptr);
    ASSERT_EQ(got->jova->peer_count, 1u);
    EXPECT_EQ(hex(got->jova->peers[0], 17), pattern_hex(17, 40));
    ASSERT_NE(got->storwrks, nullptr);
    EXPECT_EQ(std::memcmp(got->storwrks, src->storwrks, 283), 0);
    ASSERT_NE(got->dovanti, nullptr);
    EXPECT_EQ(got->dovanti->ip_count, 2u);
    EXPECT_EQ(hex(got->dovanti->ip_addrs, 32), pattern_hex(32, 7));
    EXPECT_STREQ(got->dovanti->lun_name, "LUN12");
    ASSERT_NE(got->path_info, nullptr);
    EXPECT_EQ(hex(got->path_info, 12), pattern_hex(12, 9));
    ASSERT_NE(got->vmap, nullptr);
    EXPECT_EQ(hex(got->vmap, 71), pattern_hex(71, 11));
    EXPECT_EQ(got->dmn_conn, nullptr);
    ZUB_free_device(got);
    ZUB_free_device(src);
}

TEST(DmnStream, HostileStreamsFailWithTheirTexts)
{
    const std::string dev = "{\"path\":\"/dev/rdsk/c0t0d0s2\"}";
    const std::string inq = "[\"inquiry\",\"" + pattern_hex(216, 1) + "\"]";
    struct Case {
        std::string json;
        int expected;
        const char *text;
    } cases[] = {
        {"{\"devices\":[" + dev + "," + dev + "," + dev + "],\"count\":2}", 2, "More T_ZUB_DEVICE(s) than expected"},
        {"{\"devices\":[" + dev + "]}", 2, "Incorrect device count at start of data"},
        {"{\"devices\":[{\"subs\":[" + inq + "," + inq + "]}]}", 1, "Parsing ZEL_INQ_PAGE0 data"},
        {"{\"devices\":[{\"subs\":[[\"tag\",[305419910,\"00000000\"]]]}]}", 1, "Unrecognized TAG"},
        {"{\"devices\":[{\"subs\":[[\"tag\",[305419911,\"\"]]]}]}", 1, "Unrecognized TAG"},
        {"{\"devices\":[" + dev + "],\"truncate\":200}", 1, "Parsing T_ZUB_DEVICE data"},
        // The path runs to the end of the stream without its NUL.
        {"{\"devices\":[" + dev + "],\"truncate\":400}", 1, "Parsing T_ZUB_DEVICE data"},
        {"{\"devices\":[{\"id\":\"abcdef\"}],\"truncate\":399}", 1, "Parsing device identifier data"},
        {"{\"devices\":[" + dev + "],\"no_end\":true}", 1, "Parsing T_ZUB_DEVICE data"},
        {"{\"devices\":[{\"subs\":[" + inq + "]}],\"truncate\":500}", 1, "Parsing ZEL_INQ_PAGE0 data"},
        // Counts that the bytes left cannot hold.
        {"{\"devices\":[{\"subs\":[[\"jova\",{\"scalar\":\"" + std::string(136, '0') + "ffffffff" + "\",\"peers\":[]}]]}]}",
         1, "Parsing T_Jovantis_DEVICE data"},
        {"{\"devices\":[{\"subs\":[[\"loomvex\",{\"scalar\":\"" + std::string(136, '0') + "02000000" + "\",\"peers\":[\"" + pattern_hex(17, 1) + "\"]}]]}]}",
         1, "Parsing Jovantis_DEVICE for Loomvex data"},
        {"{\"devices\":[{\"subs\":[[\"dovanti\",{\"scalar\":\"" + std::string(160, '0') + "00ffffff" +
             std::string(8, '0') + "\",\"addrs\":\"\",\"name\":\"\"}]]}]}",
         1, "Parsing T_IDOVANTI_DEVICE data"},
        {"{\"devices\":[{\"subs\":[[\"dovanti\",{\"scalar\":\"" + std::string(152, '0') + "ff000000" +
             std::string(16, '0') + "\",\"addrs\":\"\",\"name\":\"LUN1\"}]]}]}",
         1, "Parsing T_IDOVANTI_DEVICE data"},
        {"{\"devices\":[{\"head\":{\"372:I\":1000},\"subs\":[[\"pathinfo\",\"" + pattern_hex(12, 1) + "\"]]}]}", 1,
         "Parsing T_ZUB_DEVICE_PATH_INFO data"},
        {"{\"devices\":[{\"head\":{\"288:I\":4294967295},\"subs\":[[\"vmap\",\"" + pattern_hex(71, 1) + "\"]]}]}",
         1, "Parsing T_ZUB_VIRTUAL_DEVICE_MAP data"},
    };
    for (const Case &c : cases) {
        const std::vector<unsigned char> s = unhex(oracle_stream(c.json));
        ASSERT_FALSE(s.empty()) << c.json;
        std::vector<T_ZUB_DEVICE *> devs(static_cast<size_t>(c.expected) + 1, nullptr);
        const char *why = nullptr;
        EXPECT_EQ(dmnzub_unmarshall_zub_devices_n(1, c.expected, devs.data(), s.data(), s.size(), &why),
                  ZUB_DMN_UNMARSHAL_ARGS)
            << c.json;
        EXPECT_STREQ(why, c.text) << c.json;
        for (T_ZUB_DEVICE *d : devs)
            if (d != nullptr)
                ZUB_free_device(d);
    }
    // A sub-record before any device; no data at all.
    const unsigned char early[] = {1, 0, 0, 0, 16, 0, 0, 0, 0x79, 0x56, 0x34, 0x12, 0xAF, 0x56, 0x34, 0x12};
    T_ZUB_DEVICE *d = nullptr;
    const char *why = nullptr;
    EXPECT_EQ(dmnzub_unmarshall_zub_devices_n(0, 1, &d, early, sizeof early, &why), ZUB_DMN_UNMARSHAL_ARGS);
    EXPECT_STREQ(why, "First tag should be for a T_ZUB_DEVICE");
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(dmnzub_unmarshall_zub_devices_n(0, 1, &d, nullptr, 0, &why), ZUB_DMN_UNMARSHAL_ARGS);
    EXPECT_STREQ(why, "Input data is NULL");
}

TEST(DmnStream, DeepCopySharesNothingWithItsSource)
{
    std::string json;
    T_ZUB_DEVICE *src = full_device(true, &json);
    src->inquiry_status = 2; // no valid inquiry data: none is copied
    src->jova_flag = 0;      // the record is there: it is copied all the same
    auto *copy = block<T_ZUB_DEVICE>();
    ASSERT_EQ(DMNZUB_zubdevcpy(copy, src), 0);
    EXPECT_EQ(copy->inquiry_data, nullptr);
    ASSERT_NE(copy->jova, nullptr);
    EXPECT_NE(copy->jova, src->jova);
    ASSERT_EQ(copy->jova->peer_count, 3u);
    EXPECT_NE(copy->jova->peers[2], src->jova->peers[2]);
    EXPECT_EQ(std::memcmp(copy->jova->peers[2], src->jova->peers[2], 17), 0);
    ASSERT_NE(copy->dovanti, nullptr);
    EXPECT_STREQ(copy->dovanti->lun_name, "LUN12");
    EXPECT_NE(copy->identifier, src->identifier);
    // The other vendors' records are duplicated as well, never shared.
    ASSERT_NE(copy->netapp, nullptr);
    EXPECT_NE(copy->netapp, src->netapp);
    EXPECT_EQ(std::memcmp(copy->netapp, src->netapp, sizeof *src->netapp), 0);
    ASSERT_NE(copy->path_info, nullptr);
    EXPECT_NE(copy->path_info, src->path_info);
    EXPECT_EQ(hex(copy->path_info, 12), pattern_hex(12, 9));
    ASSERT_NE(copy->vmap, nullptr);
    EXPECT_NE(copy->vmap, src->vmap);
    EXPECT_EQ(DMNZUB_zubdevcpy(nullptr, src), 0);
    ZUB_free_device(src); // the copy must survive its source
    EXPECT_EQ(hex(copy->jova->peers[0], 17), pattern_hex(17, 10));
    free_zubdevcpy(copy);
    EXPECT_EQ(copy->jova, nullptr);
    EXPECT_EQ(copy->identifier, nullptr);
    EXPECT_EQ(copy->netapp, nullptr);
    ZUB_free_device(copy);
}

} // namespace
