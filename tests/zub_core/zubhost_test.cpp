// uname copies, the host id and the access identity with its scramblers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zub_test_util.h"

namespace {

const char kHost[] = R"({ "sysname": "SunOS", "nodename": "averyverylongnodename01",
  "release": "5.10", "version": "Generic_147148-26", "machine": "i86pc", "hostid": "83f2a1c0" })";

std::string field(const char *buf, size_t n) { return std::string(buf, n); }

} // namespace

TEST(ZubUname, FifteenCharactersNoTerminator)
{
    zubtest::EmulatedRoot root(kHost);
    char sys[20], node[20], rel[20], ver[20], mach[20];
    for (char *b : {sys, node, rel, ver, mach})
        std::memset(b, 'X', 20);
    ASSERT_EQ(0, ZUB_uname(sys, node, rel, ver, mach, 0));
    // A long value: its first 15 characters, byte 15 on untouched (no terminator).
    EXPECT_EQ("averyverylongno", field(node, 15));
    EXPECT_EQ("Generic_147148-", field(ver, 15));
    for (int i = 15; i < 20; ++i) {
        EXPECT_EQ('X', node[i]) << i;
        EXPECT_EQ('X', ver[i]) << i;
        EXPECT_EQ('X', sys[i]) << i;
    }
    // A short value: zero-filled to 15 bytes.
    EXPECT_EQ(std::string("SunOS") + std::string(10, '\0'), field(sys, 15));
    EXPECT_EQ(std::string("5.10") + std::string(11, '\0'), field(rel, 15));
    EXPECT_EQ(std::string("i86pc") + std::string(10, '\0'), field(mach, 15));

    // Mode 0x0BBAC6B0: a node name longer than 12 gives its last 12.
    std::memset(node, 'X', 20);
    ASSERT_EQ(0, ZUB_uname(nullptr, node, nullptr, nullptr, nullptr, ZUB_UNAME_NODE_LAST12));
    std::string full = "averyverylongnodename01";
    EXPECT_EQ(full.substr(full.size() - 12) + std::string(3, '\0'), field(node, 15));
    EXPECT_EQ('X', node[15]);
}

TEST(ZubUname, TestHook)
{
    static const char *none[] = {nullptr};
    function_list = none;
    disable_all_functions = 1;
    char sys[16];
    EXPECT_EQ(ZUB_FUNCTION_DISABLED, ZUB_uname(sys, nullptr, nullptr, nullptr, nullptr, 0));
    disable_all_functions = 0;
    function_list = nullptr;
    current_function = nullptr;
}

TEST(ZubHostId, AccessIdentity)
{
    // Host id values are cached per process: a child gets a clean cache.
    zubtest::EmulatedRoot root(R"({ "nodename": "demohost", "hostid": "83f2a1c0" })");
    EXPECT_EQ(0, zubtest::in_child([] {
                  CHILD_CHECK(eXZUB_hostid(0, 0) == 0x83f2a1c0u);
                  uint8_t id[13];
                  id[12] = 0xEE;
                  CHILD_CHECK(ZUB_sys_unique_host_id(id, 0, 0) == 0);
                  // Host id big-endian, then FNV-1a 64 of "demohost" big-endian
                  // (tests/tools/host_id_vectors.py).
                  const uint8_t want[12] = {0x83, 0xf2, 0xa1, 0xc0, 0x9d, 0x37,
                                            0x03, 0x0e, 0xde, 0xd2, 0x80, 0x80};
                  CHILD_CHECK(std::memcmp(id, want, 12) == 0);
                  CHILD_CHECK(id[12] == 0xEE);
                  CHILD_CHECK(ZUB_sys_unique_host_id(nullptr, 0, 0) == ZUB_NULL_PARMS);
                  return 0;
              }));
}

TEST(ZubHostId, Scramblers)
{
    // Vectors from tests/tools/host_id_vectors.py, a python transcription of
    // the algorithms documented in zub_host.h.
    uint8_t in[12];
    for (int i = 0; i < 12; ++i)
        in[i] = static_cast<uint8_t>(i + 1);
    const uint8_t m1[12] = {0x52, 0x12, 0x2e, 0xb6, 0xf2, 0xed, 0x53, 0xf8, 0x04, 0xda, 0x59, 0x83};
    const uint8_t m3[12] = {0x51, 0xb2, 0xfd, 0x46, 0x96, 0xaa, 0x56, 0x28, 0xd2, 0x37, 0x5d, 0x35};
    uint8_t out[12];
    ASSERT_EQ(0, ZUB_mash1(in, out, 12));
    EXPECT_EQ(0, std::memcmp(out, m1, 12));
    // In place, as the replication gatherer uses them.
    uint8_t buf[12];
    std::memcpy(buf, in, 12);
    ASSERT_EQ(0, ZUB_mash1(buf, buf, 12));
    ASSERT_EQ(0, ZUB_mash3(buf, buf, 12));
    EXPECT_EQ(0, std::memcmp(buf, m3, 12));

    uint8_t seq[20], s3[20];
    for (int i = 0; i < 20; ++i)
        seq[i] = static_cast<uint8_t>(i);
    const uint8_t want20[20] = {0xf5, 0xfe, 0x9c, 0x1d, 0x48, 0x90, 0xfc, 0xd7, 0x83, 0x49,
                                0xcc, 0x08, 0xb4, 0x79, 0xef, 0xd8, 0x5f, 0xf7, 0x8e, 0xd8};
    ASSERT_EQ(0, ZUB_mash3(seq, s3, 20));
    EXPECT_EQ(0, std::memcmp(s3, want20, 20));

    EXPECT_EQ(ZUB_BAD_PARMS, ZUB_mash1(in, out, 11));
    EXPECT_EQ(ZUB_NULL_PARMS, ZUB_mash1(nullptr, out, 12));
    EXPECT_EQ(ZUB_BAD_PARMS, ZUB_mash3(seq, s3, 0));
    EXPECT_EQ(ZUB_BAD_PARMS, ZUB_mash3(seq, s3, 1025));
    EXPECT_EQ(ZUB_NULL_PARMS, ZUB_mash3(seq, nullptr, 4));
    static uint8_t big[1024];
    EXPECT_EQ(0, ZUB_mash3(big, big, 1024));
}
