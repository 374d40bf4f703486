// zubsnia_test.cpp - the HBA API self-test for both flag bits: the vendor
// libraries of the emulated /etc/hba.conf (the fake among them) and
// Debian's common library with the stock configuration.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "hba_test_util.h"

using namespace hbatest;

namespace {

const std::string kFailed =
    "!!! SNIA INITIALIZATION FAILED - THIS CONFIGURATION MAY BE UNSUPPORTED !!!\n";

// Run the test into a temporary stream; answers the result and the text.
int run(uint32_t flags, std::string &text)
{
    FILE *f = std::tmpfile();
    int rc = ZUB_SNIA_Test(f, flags);
    std::fflush(f);
    std::rewind(f);
    text.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return rc;
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(SniaTest, VendorLibrariesOfHbaConf)
{
    Root root;
    root.fake(kTwoAdapters);
    // A second line whose library does not exist is reported, not fatal.
    root.put("/etc/hba.conf", std::string("com.fakehba\t") + FAKEHBA_PATH +
                                  "\ncom.missing\t/usr/lib/libmissinghba.so\n");
    std::string text;
    ASSERT_EQ(run(ZUB_SNIA_TEST_HBA_SPECIFIC, text), 0) << text;
    EXPECT_FALSE(has(text, kFailed));
    EXPECT_TRUE(has(text, "SNIA HBA API test: HBA specific libraries of /etc/hba.conf\n"));
    EXPECT_TRUE(has(text, "library vendor:         Fake HBA Vendor\n")) << text;
    EXPECT_TRUE(has(text, std::string("library path:           ") + FAKEHBA_PATH + "\n"));
    EXPECT_TRUE(has(text, "library type:           vendor HBA library (entry table version 2)\n"));
    EXPECT_TRUE(has(text, "library version:        2.5\n"));
    EXPECT_TRUE(has(text, "library status:         loaded\n"));
    EXPECT_TRUE(has(text, "number of adapters:     2\n"));
    EXPECT_TRUE(has(text, "    HBA_GetAdapterName:                 HBA_STATUS_OK (0) com.fakehba-0\n"));
    EXPECT_TRUE(has(text, "    HBA_GetAdapterAttributes:           HBA_STATUS_OK (0), 2 ports\n"));
    EXPECT_TRUE(has(text, "    HBA_GetAdapterPortAttributes(1):    HBA_STATUS_OK (0)\n"));
    // A count-only request of the mappings answers MORE_DATA with the count.
    EXPECT_TRUE(has(text, "    HBA_GetFcpTargetMappingV2(0):       HBA_STATUS_ERROR_MORE_DATA (7), 3 entries\n"))
        << text;
    EXPECT_TRUE(has(text, "library vendor:         com.missing\n"));
    EXPECT_TRUE(has(text, "library status:         not loaded: cannot be loaded\n"));
}

TEST(SniaTest, NoLoadableLibraryFails)
{
    Root root;
    root.put("/etc/hba.conf", "com.missing\t/usr/lib/libmissinghba.so\n");
    std::string text;
    EXPECT_EQ(run(ZUB_SNIA_TEST_HBA_SPECIFIC, text), -1311);
    EXPECT_EQ(text.substr(text.size() - kFailed.size()), kFailed);

    root.put("/etc/hba.conf", read_file("/etc/hba.conf")); // the stock file: no library at all
    EXPECT_EQ(run(ZUB_SNIA_TEST_HBA_SPECIFIC, text), -1311);
    EXPECT_EQ(text, "SNIA HBA API test: HBA specific libraries of /etc/hba.conf\n" + kFailed);

    root.put("/.plat/hba.json", R"({ "faults": { "fail_load": true } })");
    root.put("/etc/hba.conf", std::string("com.fakehba\t") + FAKEHBA_PATH + "\n");
    EXPECT_EQ(run(ZUB_SNIA_TEST_HBA_SPECIFIC, text), -1311);
    EXPECT_TRUE(has(text, "library status:         not loaded: LoadLibrary answered HBA_STATUS_ERROR (1)\n")) << text;
    EXPECT_EQ(text.substr(text.size() - kFailed.size()), kFailed);
}

// The common library is Debian's libHBAAPI; with the stock configuration it
// has no vendor library to load, and its LoadLibrary fails. Flag value 0
// and bit 0 both select it.
TEST(SniaTest, CommonLibraryWithTheStockConfiguration)
{
    for (uint32_t flags : {0u, static_cast<uint32_t>(ZUB_SNIA_TEST_HBA_API)}) {
        std::string text;
        ASSERT_EQ(run(flags, text), -1311) << text;
        EXPECT_TRUE(has(text, "SNIA HBA API test: common HBA API library\n"));
        // The file the name resolved to (Debian's package installs it in /usr/lib).
        size_t at = text.find("library path:           /");
        ASSERT_NE(at, std::string::npos) << text;
        std::string path_line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(path_line.find("/libHBAAPI.so"), std::string::npos) << path_line;
        EXPECT_TRUE(has(text, "library type:           common HBA API library\n"));
        EXPECT_TRUE(has(text, "library status:         not loaded: LoadLibrary answered "
                              "HBA_STATUS_ERROR (1)\n"));
        EXPECT_EQ(text.substr(text.size() - kFailed.size()), kFailed);
    }
}

TEST(SniaTest, Arguments)
{
    EXPECT_EQ(ZUB_SNIA_Test(nullptr, 0), -105);
    std::string text;
    EXPECT_EQ(run(ZUB_SNIA_TEST_HBA_API | ZUB_SNIA_TEST_HBA_SPECIFIC, text), -112);
    EXPECT_EQ(text, "");
}

} // namespace
