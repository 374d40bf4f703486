// Row filter, column helpers and the standard device table.

#include <functional>

#include "inq_golden.h"
#include "tables_fixture.h"

using namespace tabletest;

namespace {

// One rule of the filter, given as a pair of devices on either side of it. Both start from a fresh
// base_device(), so an empty function means the base device itself is the example.
struct FilterCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::function<void(T_INQUIRY_OPTIONS &)> set;
    std::function<void(Device &)> shown;  // turns the base device into one the filter shows
    std::function<void(Device &)> hidden; // ... into one it hides
};

// The base device has inquiry data and a capacity but nothing else.
Device base_device()
{
    Device d("/dev/rdsk/c0t0d0s2");
    // 2000 blocks of 512 bytes are exactly the 1000 KB that the f_size cases use as their limit,
    // so changing this capacity changes what those cases prove.
    d.inquiry("ANY", "DISK", "0001", "S1").capacity(512, 2000); // 1000 KB
    return d;
}

// Many pairs sit right at a boundary. With a limit of 1000 KB the base device passes, 2002 blocks
// (1001 KB) are hidden, and so is a single block, which comes to 0 whole KB. For filter_4k, 0xFFF
// passes and 0x1000 does not; -1 is hidden too, since it counts as a large unsigned number. The
// relation fields are bit sets: f_glimmark wants the parent bit without the sibling bit, while
// f_real accepts the two together.
const FilterCase kFilterCases[] = {
    {"hide_no_data", [](T_INQUIRY_OPTIONS &o) { o.hide_no_data = 1; },
     [](Device &d) { d.rec.inquiry_status = 0; }, // capacity alone keeps it
     [](Device &d) { d.rec.inquiry_status = 0; d.rec.capacity_state = 2; }},
    {"hide_no_data_inquiry_only", [](T_INQUIRY_OPTIONS &o) { o.hide_no_data = 1; },
     [](Device &d) { d.rec.capacity_state = 0; }, [](Device &d) { d.rec.inquiry_status = 2; d.rec.capacity_state = 0; }},
    {"f_zelmvol", [](T_INQUIRY_OPTIONS &o) { o.f_zelmvol = 1; o.zelmvol_number = 0x1A; },
     [](Device &d) { d.maker("000187900123", 0x1A, 0x500); },
     [](Device &d) { d.maker("000187900123", 0x1B, 0x500); }},
    {"f_zelmvol_needs_inquiry", [](T_INQUIRY_OPTIONS &o) { o.f_zelmvol = 1; o.zelmvol_number = 0x1A; },
     [](Device &d) { d.maker("000187900123", 0x1A, 0x500); },
     [](Device &d) { d.maker("000187900123", 0x1A, 0x500); d.rec.inquiry_status = 0; }},
    {"f_qrv", [](T_INQUIRY_OPTIONS &o) { o.f_qrv = 1; }, [](Device &d) { d.rec.is_QRV_device = 1; },
     [](Device &) {}},
    {"f_dovanti_label", [](T_INQUIRY_OPTIONS &o) { o.f_dovanti = 1; }, [](Device &d) { d.rec.label_found = 1; },
     [](Device &) {}},
    {"f_dovanti_lun", [](T_INQUIRY_OPTIONS &o) { o.f_dovanti = 1; }, [](Device &d) { d.rec.dovanti_flag = 1; },
     [](Device &d) { d.rec.jova_flag = 1; }},
    {"f_jovantis", [](T_INQUIRY_OPTIONS &o) { o.f_jovantis = 1; }, [](Device &d) { d.rec.jova_flag = 1; },
     [](Device &d) { d.rec.is_QRV_device = 1; }},
    {"f_storwrks", [](T_INQUIRY_OPTIONS &o) { o.f_storwrks = 1; }, [](Device &d) { d.rec.storwrks_flag = 1; },
     [](Device &d) { d.rec.hds_flag = 1; }},
    {"f_hds", [](T_INQUIRY_OPTIONS &o) { o.f_hds = 1; }, [](Device &d) { d.rec.hds_flag = 1; },
     [](Device &d) { d.rec.storwrks_flag = 1; }},
    {"f_shark", [](T_INQUIRY_OPTIONS &o) { o.f_shark = 1; }, [](Device &d) { d.rec.shark_flag = 1; },
     [](Device &) {}},
    {"f_compaq", [](T_INQUIRY_OPTIONS &o) { o.f_compaq = 1; }, [](Device &d) { d.rec.compaq_flag = 1; },
     [](Device &) {}},
    {"f_netapp", [](T_INQUIRY_OPTIONS &o) { o.f_netapp = 1; }, [](Device &d) { d.rec.netapp_flag = 1; },
     [](Device &) {}},
    {"f_s80", [](T_INQUIRY_OPTIONS &o) { o.f_s80 = 1; }, [](Device &d) { d.rec.s80_flag = 1; }, [](Device &) {}},
    {"f_quillar", [](T_INQUIRY_OPTIONS &o) { o.f_quillar = 1; }, [](Device &d) { d.rec.loomvex_flag = 1; },
     [](Device &d) { d.rec.jova_flag = 1; }},
    {"f_ckd", [](T_INQUIRY_OPTIONS &o) { o.f_ckd = 1; },
     [](Device &d) { d.rec.is_QRV_device = 1; d.byte(108, 0x02); },
     [](Device &d) { d.rec.is_QRV_device = 1; d.byte(108, 0x08); }},
    {"f_ckd_other_vendor", [](T_INQUIRY_OPTIONS &o) { o.f_ckd = 1; },
     [](Device &d) { d.rec.is_QRV_device = 1; d.byte(108, 0x02); }, [](Device &d) { d.byte(108, 0x02); }},
    {"f_glimmark", [](T_INQUIRY_OPTIONS &o) { o.f_glimmark = 1; },
     [](Device &d) { d.rec.mp_relation = ZUB_REL_PARENT; },
     [](Device &d) { d.rec.mp_relation = ZUB_REL_PARENT | ZUB_REL_SIBLING; }},
    {"f_pseudo", [](T_INQUIRY_OPTIONS &o) { o.f_pseudo = 1; }, [](Device &d) { d.rec.os_relation = ZUB_REL_PARENT; },
     [](Device &d) { d.rec.os_relation = ZUB_REL_CHILD; d.rec.mp_relation = ZUB_REL_PARENT; }},
    {"f_real_os", [](T_INQUIRY_OPTIONS &o) { o.f_real = 1; }, [](Device &d) { d.rec.os_relation = ZUB_REL_CHILD; },
     [](Device &d) { d.rec.os_relation = ZUB_REL_PARENT; }},
    {"f_real_mp", [](T_INQUIRY_OPTIONS &o) { o.f_real = 1; },
     [](Device &d) { d.rec.mp_relation = ZUB_REL_PARENT | ZUB_REL_SIBLING; },
     [](Device &d) { d.rec.mp_relation = ZUB_REL_PARENT; }},
    {"filter_4k", [](T_INQUIRY_OPTIONS &o) { o.filter_4k = 1; }, [](Device &d) { d.rec.zelm_dev_num = 0xFFF; },
     [](Device &d) { d.rec.zelm_dev_num = 0x1000; }},
    {"filter_4k_unsigned", [](T_INQUIRY_OPTIONS &o) { o.filter_4k = 1; }, [](Device &d) { d.rec.zelm_dev_num = 0; },
     [](Device &d) { d.rec.zelm_dev_num = -1; }},
    {"f_size_limit", [](T_INQUIRY_OPTIONS &o) { o.f_size = 1; o.max_size_kb = 1000; }, [](Device &) {},
     [](Device &d) { d.capacity(512, 2002); }},
    {"f_size_zero_kb", [](T_INQUIRY_OPTIONS &o) { o.f_size = 1; o.max_size_kb = 1000; }, [](Device &) {},
     [](Device &d) { d.capacity(512, 1); }},
    {"f_size_not_read", [](T_INQUIRY_OPTIONS &o) { o.f_size = 1; o.max_size_kb = 1000; }, [](Device &) {},
     [](Device &d) { d.rec.capacity_state = 2; }},
    {"f_sid", [](T_INQUIRY_OPTIONS &o) { o.f_sid = 1; std::snprintf(o.sid_serial, sizeof o.sid_serial, "000187900123"); },
     [](Device &d) { d.maker("000187900123", 1, 0x500); }, [](Device &d) { d.maker("000187900124", 1, 0x500); }},
    {"f_sid_needs_maker", [](T_INQUIRY_OPTIONS &o) { o.f_sid = 1; std::snprintf(o.sid_serial, sizeof o.sid_serial, "000187900123"); },
     [](Device &d) { d.maker("000187900123", 1, 0x500); },
     [](Device &d) { d.maker("000187900123", 1, 0x500); d.rec.is_QRV_device = 0; }},
    {"f_qrv_or_jova", [](T_INQUIRY_OPTIONS &o) { o.f_qrv_or_jova = 1; }, [](Device &d) { d.rec.jova_flag = 1; },
     [](Device &d) { d.rec.hds_flag = 1; }},
    {"f_qrv_or_jova_maker", [](T_INQUIRY_OPTIONS &o) { o.f_qrv_or_jova = 1; },
     [](Device &d) { d.rec.is_QRV_device = 1; }, [](Device &) {}},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FilterCase;
// failures then show the case name instead of raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class FilterRules : public ::testing::TestWithParam<FilterCase> {};

// Runs one case in four steps: the base device without filters, the shown and the hidden device
// under the rule, and the hidden one again with no_filters. A result of 0 means the row is printed
// and 1 that it is skipped.
TEST_P(FilterRules, HidesOnlyWhatTheRuleSays)
{
    const FilterCase &c = GetParam();
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    // Shows that the base device passes when no option is set, so a later 1 must come from the
    // rule under test.
    Device plain = base_device();
    EXPECT_EQ(filters_say_skip_this_device(&plain.rec, &dlo, &opts), 0) << "no filter set";

    c.set(opts);
    Device shown = base_device();
    c.shown(shown);
    // A separate device, so that changes made by shown cannot leak into the hidden example.
    Device hidden = base_device();
    c.hidden(hidden);
    EXPECT_EQ(filters_say_skip_this_device(&shown.rec, &dlo, &opts), 0);
    EXPECT_EQ(filters_say_skip_this_device(&hidden.rec, &dlo, &opts), 1);

    // "-no_filters" comes first and shows everything.
    opts.no_filters = 1;
    // Same device and same rule as the check before; only no_filters has changed, so it alone
    // turns the 1 into 0.
    EXPECT_EQ(filters_say_skip_this_device(&hidden.rec, &dlo, &opts), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterRules, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase> &i) { return std::string(i.param.name); });

TEST(Filter, SetFiltersCombine)
{
    // "-et -f_4k": f_qrv and filter_4k both apply.
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    opts.f_qrv = 1;
    opts.filter_4k = 1;
    // Three devices separate the two rules: low meets both, high fails only the number limit
    // (0x1000 is the first value hidden), and other has a small number but is not the maker's.
    Device low = base_device(), high = base_device(), other = base_device();
    low.maker("000187900123", 0xFFF, 0x500);
    high.maker("000187900123", 0x1000, 0x500);
    other.rec.zelm_dev_num = 0x10;
    EXPECT_EQ(filters_say_skip_this_device(&low.rec, &dlo, &opts), 0);
    EXPECT_EQ(filters_say_skip_this_device(&high.rec, &dlo, &opts), 1);
    EXPECT_EQ(filters_say_skip_this_device(&other.rec, &dlo, &opts), 1);

    // A rule whose device qualifies does not end the checks: the midrange
    // device passes f_jovantis and is then hidden by f_size.
    T_INQUIRY_OPTIONS o2{};
    o2.f_jovantis = 1;
    o2.f_size = 1;
    o2.max_size_kb = 10;
    // The base capacity of 1000 KB is over the limit of 10, so j is hidden although it qualifies
    // for f_jovantis; raising the limit to 1000 shows it, as a size equal to the limit passes.
    Device j = base_device();
    j.rec.jova_flag = 1;
    EXPECT_EQ(filters_say_skip_this_device(&j.rec, &dlo, &o2), 1);
    o2.max_size_kb = 1000;
    EXPECT_EQ(filters_say_skip_this_device(&j.rec, &dlo, &o2), 0);
}

TEST(Filter, SizeLimitZeroHidesEverything)
{
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    opts.f_size = 1;
    // Zero is a real limit here and does not mean "no limit". Two blocks of 512 bytes are 1 KB,
    // which is over it, and a device of 0 KB is hidden as well, so no size passes.
    opts.max_size_kb = 0;
    Device small = base_device(), none = base_device();
    small.capacity(512, 2);
    none.capacity(512, 0);
    EXPECT_EQ(filters_say_skip_this_device(&small.rec, &dlo, &opts), 1);
    EXPECT_EQ(filters_say_skip_this_device(&none.rec, &dlo, &opts), 1);
}

TEST(Filter, OptionFlagsCountOnlyWhenOne)
{
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    // The value 2 must act as if the option were off: d is not a maker's device, yet it is shown.
    // The second half does the same for no_filters, which at 2 must not override f_qrv at 1.
    opts.f_qrv = 2;
    Device d = base_device();
    EXPECT_EQ(filters_say_skip_this_device(&d.rec, &dlo, &opts), 0);
    opts.f_qrv = 1;
    opts.no_filters = 2;
    EXPECT_EQ(filters_say_skip_this_device(&d.rec, &dlo, &opts), 1);
}

TEST(Helpers, CalcMaximumsCoversEveryRecord)
{
    Device a("/dev/rdsk/c0t0d0s2"), b("/dev/rdsk/c10t50060482D52E6A07d12s2"), c("x");
    std::string ident = "identifier-of-twenty";
    c.rec.identifier = &ident[0];
    // The null entry checks that a list slot without a record is passed over.
    List list{&a, nullptr, &b, &c};
    // The starting values act as minimum widths, such as the width of a heading, and the call
    // raises them in place.
    int path = 8, id = 3;
    EXPECT_EQ(calc_maximums(list.get(), &path, &id), 0);
    // The path of b is the longest at 35 characters, and the 20 comes from the identifier of c,
    // the one device given an identifier here.
    EXPECT_EQ(path, 35);
    EXPECT_EQ(id, 20);

    // Widths only grow; the identifier width is optional.
    path = 50;
    EXPECT_EQ(calc_maximums(list.get(), &path, nullptr), 0);
    EXPECT_EQ(path, 50);

    // A device path of 80 characters without a terminator counts as 80.
    Device full("");
    // Fills the whole array and leaves no terminator, so the length has to be bounded by the field
    // size and not found by searching for a zero byte.
    std::memset(full.rec.dev_name, 'p', sizeof full.rec.dev_name);
    List l2{&full};
    path = 8;
    calc_maximums(l2.get(), &path, nullptr);
    EXPECT_EQ(path, 80);
}

TEST(Helpers, PadStrToLen)
{
    // The buffer must have room for the target length and the terminator. "DEVICE" has 6
    // characters, so a length of 10 adds four dots; a length of 4 is already exceeded and must
    // leave the text uncut.
    char buf[16] = "DEVICE";
    EXPECT_EQ(pad_str_to_len(buf, 10, '.'), 0);
    EXPECT_STREQ(buf, "DEVICE....");
    pad_str_to_len(buf, 4, ' ');
    EXPECT_STREQ(buf, "DEVICE....");
    // Four bytes are the least that will do: three dashes and the terminator.
    char empty[4] = "";
    pad_str_to_len(empty, 3, '-');
    EXPECT_STREQ(empty, "---");
}

// gtest builds a new fixture object for each test, so a test may change the fleet's devices and
// the options without affecting the others.
class StandardTable : public ::testing::Test {
protected:
    Fleet f;
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
};

TEST_F(StandardTable, DefaultColumns)
{
    opts.hide_no_data = 1;
    // z1 has neither inquiry data nor a capacity, so hide_no_data applies to it.
    List list{&f.m1, &f.o1, &f.n1, &f.z1, &f.f1};
    // A value the table is not expected to return, so the 0 checked below must have been stored by
    // run().
    int rc = -9;
    EXPECT_EQ(run(do_standard_display, list, opts, dlo, &rc), k_std_default);
    EXPECT_EQ(rc, 0);

    // "-no_filters" shows the device with neither inquiry data nor capacity.
    opts.no_filters = 1;
    List one{&f.z1};
    std::string out = run(do_standard_display, one, opts, dlo);
    EXPECT_NE(out.find(k_std_nofilter_row), std::string::npos) << out;
}

TEST_F(StandardTable, EveryOptionalColumn)
{
    // Every optional column is asked for at once, so the one expected text also fixes their order.
    opts.show_volume = opts.win_volumes = opts.show_dovanti = opts.show_jovantis = opts.show_btl = 1;
    dlo.dovanti = dlo.sid = 1;

    f.m1.rec.label_found = 1;
    f.m1.rec.label_mpfs_flag = 1;
    f.m1.rec.volume_size = 0;
    // The return type is spelled out because a plain lambda would return a Device by value, and
    // the calls chained to it would then change a temporary copy instead of d2 to d5.
    auto fileserver = [](Device &d) -> Device & {
        d.inquiry("DOVANTI", "FILESERVER", "0100", "").capacity(512, 1);
        d.rec.volume_size = 77;
        return d;
    };
    Device d2("/dev/rdsk/c4t0d0s2"), d3("/dev/rdsk/c4t1d0s2"), d4("/dev/rdsk/c4t2d0s2"), d5("/dev/rdsk/c4t3d0s2");
    fileserver(d2).with_dovanti("fs01LUN12");
    // Only d2 gets a volume name; the other three differ in their record or label.
    std::snprintf(d2.rec.volume_name, sizeof d2.rec.volume_name, "E:");
    fileserver(d3).with_dovanti("fs02");   // a text without "LUN"
    fileserver(d4).with_dovanti(nullptr);  // no record
    fileserver(d5).rec.label_found = 1;    // label without the multipath-file-system flag
    d5.rec.label_mpfs_flag = 0;
    Device j1("/dev/rdsk/c7t0d0s2"), j2("/dev/rdsk/c7t1d0s2");
    j1.inquiry("DGC", "RAID 5", "0219", "").capacity(512, 0).with_jova(0x2a, 7, 102);
    // The two midrange devices pass numbers of different lengths, 7 and 12345 for example, so the
    // expected text covers both short and long values.
    j2.inquiry("DGC", "RAID 5", "0219", "").capacity(512, 0).with_jova(0x100, 12345, 7);

    List list{&f.m1, &d2, &d3, &d4, &d5, &j1, &j2};
    EXPECT_EQ(run(do_standard_display, list, opts, dlo), k_std_all_columns);
}

TEST_F(StandardTable, CompatForms)
{
    opts.compat = 1;
    opts.show_volume = 1;
    List list{&f.m1};
    EXPECT_EQ(run(do_standard_display, list, opts, dlo), k_std_compat_volume);

    // The volume column is turned off before the midrange columns are turned on, so each expected
    // text covers one compat form by itself.
    opts.show_volume = 0;
    opts.show_jovantis = 1;
    Device j2("/dev/rdsk/c7t1d0s2");
    j2.inquiry("DGC", "RAID 5", "0219", "").capacity(512, 0).with_jova(0x100, 12345, 7);
    List l2{&f.m1, &j2};
    EXPECT_EQ(run(do_standard_display, l2, opts, dlo), k_std_compat_jova);
}

TEST_F(StandardTable, EmptyListAndWidePath)
{
    // With no records there are no rows to print, and the list header carries a null array.
    List empty;
    EXPECT_EQ(run(do_standard_display, empty, opts, dlo), k_std_empty);

    // This path has 40 characters, so the path column has to widen to fit it. The capacity of 2048
    // blocks is 1024 KB.
    Device wide("/dev/rdsk/c1t0d0s2_padded_to_forty_chars");
    wide.capacity(512, 2048);
    List list{&wide};
    EXPECT_EQ(run(do_standard_display, list, opts, dlo), k_std_long);
}

TEST_F(StandardTable, MidrangeFlagWithoutRecordPrintsBlankColumns)
{
    opts.show_jovantis = 1;
    Device j("/dev/rdsk/c7t0d0s2");
    j.capacity(512, 2048);
    // The table has to test the record pointer as well as the flag before it reads any midrange
    // value.
    j.rec.jova_flag = 1; // no record behind the flag
    List list{&j};
    std::string out = run(do_standard_display, list, opts, dlo);
    // Only the end of the row is compared: the 1024 KB capacity, then the midrange columns as
    // blanks at their full width, so the row stays aligned with the others.
    EXPECT_NE(out.find(":        1024:    :    :       \n"), std::string::npos) << out;
}

} // namespace
