// The driver's helpers: the names-file and one-device lists on in-process
// device models, the "-loop" passes and their count check, the banner,
// the header switch and the report dispatch.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "inquiry.h"
#include "plat/plat_root.h"
#include "plat/plat_uscsi.h"
#include "tool_test_util.h"
#include "zub/zub_lists.h"
#include "zub/zub_rc.h"
#include "zub/zub_session.h"

using tooltest::in_child;
using tooltest::Outcome;
using tooltest::TempDir;

namespace {

// A disk that answers standard INQUIRY and READ CAPACITY(10) and counts
// the commands it saw by operation code.
struct Disk {
    std::map<uint8_t, int> seen;
};

int disk_model(void *ctx, plat_uscsi_cmd *c)
{
    auto *d = static_cast<Disk *>(ctx);
    d->seen[c->cdb[0]]++;
    auto *buf = static_cast<uint8_t *>(c->bufaddr);
    size_t n = 0;
    if (c->cdb[0] == 0x12 && (c->cdb[1] & 1) == 0) {
        uint8_t inq[96] = {0x00, 0x00, 0x05, 0x02, 91};
        std::memcpy(inq + 8, "VENDOR  PRODUCT         0001SERIAL01", 36);
        n = std::min(c->buflen, sizeof inq);
        std::memcpy(buf, inq, n);
    } else if (c->cdb[0] == 0x25) {
        const uint8_t cap[8] = {0x00, 0x00, 0x0F, 0xFF, 0x00, 0x00, 0x02, 0x00};
        n = std::min(c->buflen, sizeof cap);
        std::memcpy(buf, cap, n);
    }
    c->resid = c->buflen - n;
    plat_uscsi_set_status(c, 0, nullptr, 0);
    return 0;
}

T_ZUB_DEVICE *record(const T_ZUB_ARRAY_LIST &l, int i)
{
    return static_cast<T_ZUB_DEVICE *>(l.records[i]);
}

class ToolLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty emulated host: nothing but the attached models exists.
        ::mkdir((root_ / ".plat").c_str(), 0700);
        root_.write(".plat/host.json", "{}");
        root_.write(".plat/commands.json", "{\"commands\": []}");
        ::setenv(PLAT_HOST_ROOT_ENV, root_.path().c_str(), 1);
        plat_reinit();
        int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test", "test");
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        std::memset(&list_, 0, sizeof list_);
        std::memset(&opts_, 0, sizeof opts_);
        std::memset(&dlo_, 0, sizeof dlo_);
        plat_attach_device("/dev/rdsk/c1t0d0s2", disk_model, &one_);
        plat_attach_device("/dev/rdsk/c2t0d0s2", disk_model, &two_);
    }
    void TearDown() override
    {
        if (list_.records != nullptr)
            ZUB_DestroyDeviceList(&list_, nullptr);
        plat_detach_all_devices();
        ::unsetenv(PLAT_HOST_ROOT_ENV);
        plat_reinit();
    }
    void names_file(const std::string &content)
    {
        std::string p = files_.write("names", content);
        std::snprintf(opts_.names_file_name, sizeof opts_.names_file_name, "%s", p.c_str());
        opts_.names_file = 1;
    }

    TempDir root_, files_;
    Disk one_, two_;
    T_ZUB_ARRAY_LIST list_;
    T_INQUIRY_OPTIONS opts_;
    t_zub_devicelist_options dlo_;
};

} // namespace

TEST_F(ToolLists, NamesFileGivesOneOpenedAndClosedRecordPerNameInFileOrder)
{
    names_file("# devices of the test\n/dev/rdsk/c2t0d0s2\n/dev/rdsk/c1t0d0s2\n");
    ASSERT_EQ(ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_), 0);
    ASSERT_EQ(list_.count, 2);
    EXPECT_STREQ(record(list_, 0)->dev_name, "/dev/rdsk/c2t0d0s2");
    EXPECT_STREQ(record(list_, 1)->dev_name, "/dev/rdsk/c1t0d0s2");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(record(list_, i)->inquiry_status, 1) << i;
        EXPECT_EQ(record(list_, i)->capacity_state, 1) << i;
        EXPECT_EQ(record(list_, i)->isOpen, 0) << i; // closed again
    }
    EXPECT_GE(one_.seen[0x12], 1);
    EXPECT_GE(two_.seen[0x12], 1);
    EXPECT_EQ(ZUB_DestroyDeviceList(&list_, nullptr), 0);
    EXPECT_EQ(list_.records, nullptr);
}

TEST_F(ToolLists, EmptyLinesAndUnopenableNamesStayRecords)
{
    names_file("/dev/rdsk/c9t9d9s2\n\n#\n/dev/rdsk/c1t0d0s2");
    ASSERT_EQ(ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_), 0);
    ASSERT_EQ(list_.count, 3);
    EXPECT_STREQ(record(list_, 0)->dev_name, "/dev/rdsk/c9t9d9s2");
    EXPECT_NE(record(list_, 0)->inquiry_status, 1);
    EXPECT_STREQ(record(list_, 1)->dev_name, "");
    EXPECT_STREQ(record(list_, 2)->dev_name, "/dev/rdsk/c1t0d0s2"); // last line without newline
    EXPECT_EQ(record(list_, 2)->inquiry_status, 1);
}

TEST_F(ToolLists, EmptyNamesFileGivesNoRecords)
{
    names_file("# only a comment\n");
    ASSERT_EQ(ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_), 0);
    EXPECT_EQ(list_.count, 0);
}

TEST_F(ToolLists, DeviceListOptionsReachTheOpens)
{
    dlo_.skip_inq = 1;
    dlo_.skip_read = 1;
    names_file("/dev/rdsk/c1t0d0s2\n");
    ASSERT_EQ(ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_), 0);
    ASSERT_EQ(list_.count, 1);
    EXPECT_EQ(one_.seen[0x12], 0);
    EXPECT_EQ(one_.seen[0x25], 0);
    EXPECT_EQ(record(list_, 0)->inquiry_status, 0);
    EXPECT_EQ(record(list_, 0)->capacity_state, 0);
}

TEST_F(ToolLists, OneDeviceListHoldsTheNamedDevice)
{
    std::snprintf(opts_.device_name, sizeof opts_.device_name, "%s", "/dev/rdsk/c2t0d0s2");
    opts_.one_device = 1;
    ASSERT_EQ(ZUB_CreateDeviceList_for_1_device(&list_, &dlo_, &opts_), 0);
    ASSERT_EQ(list_.count, 1);
    EXPECT_STREQ(record(list_, 0)->dev_name, "/dev/rdsk/c2t0d0s2");
    EXPECT_EQ(record(list_, 0)->inquiry_status, 1);
    EXPECT_EQ(one_.seen[0x12], 0);
}

// A names file that cannot make its list is refused with an empty list and
// nothing printed; the process goes on (the driver decides how to end it).
TEST_F(ToolLists, NamesThatDoNotFitTheListAreRefusedWithAnEmptyList)
{
    std::string thousand, thousand_and_one;
    for (int i = 0; i < 1000; ++i)
        thousand += "/dev/rdsk/c9t" + std::to_string(i) + "d0s2\n";
    thousand_and_one = thousand + "/dev/rdsk/c1t0d0s2\n";
    using namespace std::string_literals;
    const std::string nul_name = "/dev/rdsk/c1t0d0s2\0x\n/dev/rdsk/c2t0d0s2\n"s;
    const std::string nul_last = "/dev/rdsk/c1t0d0s2\n\0"s;
    const std::string nul_comment = "# a\0b\n/dev/rdsk/c1t0d0s2\n/dev/rdsk/c2t0d0s2\n"s;
    struct Case {
        std::string content;
        int rc;
        int count;
    } cases[] = {
        {std::string(80, 'n') + "\n", 0, 1},
        {std::string(81, 'n') + "\n", ZUB_BAD_PARMS, 0},
        {"#" + std::string(700, 'c') + "\n/dev/rdsk/c1t0d0s2\n", 0, 1}, // a long comment
        {std::string(700, 'n') + "\n", ZUB_BAD_PARMS, 0},
        {"# " + std::string(600, 'c') + "\n" + thousand, 0, 1000},
        {thousand_and_one, ZUB_BAD_PARMS, 0},
        {nul_name, ZUB_BAD_PARMS, 0},
        {nul_last, ZUB_BAD_PARMS, 0},
        {nul_comment, 0, 2}, // the comment keeps its NUL; the next line is still a name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        names_file(c.content);
        Outcome r = in_child([&] {
            int rc = ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_);
            return rc == c.rc && list_.count == c.count && (c.count > 0) == (list_.records != nullptr) ? 0 : 1;
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    names_file(nul_comment);
    ASSERT_EQ(ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_), 0);
    ASSERT_EQ(list_.count, 2);
    EXPECT_STREQ(record(list_, 0)->dev_name, "/dev/rdsk/c1t0d0s2");
    EXPECT_STREQ(record(list_, 1)->dev_name, "/dev/rdsk/c2t0d0s2");
}

TEST_F(ToolLists, RefusedNamesFileIsTheUsageError)
{
    Outcome r = in_child([] {
        inq_refuse_names_file();
        return 0;
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n\tERROR: invalid use of -jova_file option.\n\n");
}

TEST_F(ToolLists, UnreadableNamesFileEndsTheRun)
{
    std::snprintf(opts_.names_file_name, sizeof opts_.names_file_name, "%s", "/nonexistent/names");
    Outcome r = in_child([&] { return ZUB_CreateDeviceList_from_file(&list_, &dlo_, &opts_) == 0 ? 0 : 1; });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Failed opening the Jovantis device file: /nonexistent/names\n");
}

TEST_F(ToolLists, RepeatLoopPrintsItsMarksAndComparesCounts)
{
    struct Case {
        uint8_t dots;
        uint32_t count;
        int32_t first_count;
        std::string out;
    };
    const std::string mismatch = "2 0\n ERROR: Device count does not match !!! 2 0\n";
    const Case cases[] = {
        {1, 3, 0, "#\n#\n#\n"},
        {0, 3, 0, "###"},
        {0, 80, 0, std::string(79, '#') + "\n#"},
        {1, 0, 0, ""},
        {1, 2, 2, "#\n" + mismatch + "#\n" + mismatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        Outcome r = in_child([&] {
            plat_detach_all_devices(); // every pass scans an empty host
            T_ZUB_ARRAY_LIST first;
            std::memset(&first, 0, sizeof first);
            first.count = c.first_count; // only the count is compared
            opts_.loop = 1;
            opts_.loop_count = c.count;
            dlo_.printf_dots_f = c.dots;
            inq_repeat_loop(&first, &dlo_, &opts_);
            return 0;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(VerifyLoopData, OnlyDifferentCountsPrint)
{
    Outcome r = in_child([] {
        T_ZUB_ARRAY_LIST a, b;
        std::memset(&a, 0, sizeof a);
        std::memset(&b, 0, sizeof b);
        a.count = 5;
        b.count = 5;
        verify_loop_data(&a, &b);
        b.count = 7;
        return verify_loop_data(&a, &b);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "5 7\n ERROR: Device count does not match !!! 5 7\n");
}

// The tool's own version text opens the banner line; the earlier level's
// tool is an older release.
#if ZUB_EARLIER_LEVEL
const std::string kToolVersion = "Inquiry utility, Version V7.3-782 (Rev 1.0) ";
#else
const std::string kToolVersion = "Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) ";
#endif

TEST(Banner, PartsOfTheRevisionText)
{
    struct Case {
        const char *rev;
        std::string first_line;
        bool warns;
    } cases[] = {
        {"rev V7.5-1655 (Rev 1.0) Notice", kToolVersion + "built with ZELAPI Version V7.5.1.0 (Edit Level 1655)\n",
         false},
        {"rev V8.0dev-17 (Rev 2.1) Notice", kToolVersion + "built with ZELAPI Version V8.0dev.2.1 (Edit Level 17)\n",
         true},
        {"rev V9 (Rev 3.0)", kToolVersion + "built with ZELAPI Version V9.3.0 (Edit Level ?)\n",
         false},
        {"no version here", kToolVersion + "built with ZELAPI Version ?.? (Edit Level ?)\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rev);
        Outcome r = in_child([&] {
            p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test", "test");
            get_zub_session(0)->output_stream = stdout;
            return inq_print_banner(c.rev, "Notice");
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, c.first_line.size()), c.first_line);
        EXPECT_EQ(r.out.substr(c.first_line.size(), 7), "Notice\n");
        EXPECT_EQ(r.err, c.warns ? "\nWARNING: \nWARNING: Notice\n"
                                   "WARNING: This is a development Inquiry Utility\n"
                                   "WARNING: It is not intended for general use.\n"
                                   "WARNING: \n\n"
                                 : "");
    }
}

TEST(Banner, LibraryRevisionGivesTheToolsBannerLine)
{
    Outcome r = in_child([] {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test", "test");
        return printInquiryHeader();
    });
    // The library's own revision: V7.5-1655 at this level, V6.3-782 at the earlier one.
#if ZUB_EARLIER_LEVEL
    const std::string library = "built with ZELAPI Version V6.3.1.0 (Edit Level 782)\n";
#else
    const std::string library = "built with ZELAPI Version V7.5.1.0 (Edit Level 1655)\n";
#endif
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), kToolVersion + library);
    EXPECT_EQ(r.err, "");
}

TEST(SkipHeader, AnyElementOfTheVectorCounts)
{
    struct Case {
        std::vector<const char *> argv;
        int want;
    } cases[] = {
        {{"inquiry"}, 0},
        // The earlier level has neither option: its banner is always printed.
        {{"-no_header"}, ZUB_EARLIER_LEVEL ? 0 : 1},
        {{"inquiry", "-et", "-snia_test"}, ZUB_EARLIER_LEVEL ? 0 : 1},
        {{"inquiry", "-no_header", "-h"}, ZUB_EARLIER_LEVEL ? 0 : 1},
        {{"inquiry", "-no_headers", "no_header", "-snia"}, 0},
    };
    for (Case &c : cases) {
        std::vector<char *> v;
        for (const char *a : c.argv)
            v.push_back(const_cast<char *>(a));
        EXPECT_EQ(options_specify_skip_header(static_cast<int>(v.size()), v.data()), c.want) << c.argv.back();
    }
}

TEST(Dispatch, EveryModeHasItsRowAndOthersAreRefused)
{
    for (uint32_t m = 0; m < INQ_DISPLAY_MODES; ++m) {
        EXPECT_EQ(inq_displays[m].mode, m);
        EXPECT_NE(inq_displays[m].name, nullptr);
    }
    Outcome r = in_child([] {
        T_ZUB_ARRAY_LIST l;
        std::memset(&l, 0, sizeof l);
        T_INQUIRY_OPTIONS o;
        std::memset(&o, 0, sizeof o);
        o.display_mode = 28;
        T_INQ_REPORT rep = {&l, &l, &l, nullptr, nullptr, &o};
        return inq_run_display(&rep) == -1 ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "ERROR: display not supported\n");
}

TEST(HbaListOptions, SwitchesAreSetNeverClearedAndTheFileGoesWithItsSwitch)
{
    struct Case {
        uint8_t scsi, fibre, snia, use_file, create_file;
        int32_t want_scsi, want_fibre, want_api, want_use, want_create;
        const char *want_name;
    } cases[] = {
        {0, 0, 0, 0, 0, 7, 7, 7, 0, 0, ""}, // values already there stay
        {1, 1, 1, 0, 0, 1, 1, 1, 0, 0, ""},
        {0, 1, 0, 1, 0, 7, 1, 7, 1, 0, "hba.file"},
        {0, 1, 0, 0, 1, 7, 1, 7, 0, 1, "hba.file"},
        {0, 1, 0, 1, 1, 7, 1, 7, 1, 0, "hba.file"}, // reading the file wins
    };
    for (const Case &c : cases) {
        T_INQUIRY_OPTIONS o;
        std::memset(&o, 0, sizeof o);
        o.hba_scsi = c.scsi;
        o.hba_fibre = c.fibre;
        o.hba_snia = c.snia;
        o.hba_use_file = c.use_file;
        o.hba_create_file = c.create_file;
        std::snprintf(o.hba_file_name, sizeof o.hba_file_name, "%s", "hba.file");
        T_ZUB_HBA_LIST_OPTIONS h;
        std::memset(&h, 0, sizeof h);
        h.scsi = h.fibre = h.hba_api_only = 7;
        inq_copy_hba_options(&o, &h);
        EXPECT_EQ(h.scsi, c.want_scsi);
        EXPECT_EQ(h.fibre, c.want_fibre);
        EXPECT_EQ(h.hba_api_only, c.want_api);
        EXPECT_EQ(h.use_external_file, c.want_use);
        EXPECT_EQ(h.create_external_file, c.want_create);
        EXPECT_STREQ(h.external_file_name, c.want_name);
        EXPECT_EQ(h.target_mapping, 0);
    }
}
