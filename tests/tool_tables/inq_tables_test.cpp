// The array device tables and the texts they share.

#include "inq_golden.h"
#include "tables_fixture.h"

using namespace tabletest;

namespace {

// Checks the device tables at two levels: first the small functions that turn inquiry bytes into
// words, then whole tables. The table tests put records of a Fleet into a List, hand it to run()
// with a display function, and compare the captured session text with a constant from
// inq_golden.h. The case tables pin down the rules that the golden rows rely on, so when both
// kinds fail, the case tables lead to the cause sooner.
struct ProtectionCase {
    unsigned char b44, b49, b120, b130;
    const char *all; // suffix order of the table of all devices
    const char *et;  // suffix order of the emulation and type table
};

// In the flags byte, 0x20 adds mirrored, 0x04 marks a VQL group with 0x02 choosing VQL1 over VQL2,
// and 0x10 means RAID. A clear 0x01 means V-RAID unless 0x10 is set, so an all-zero byte is V-RAID
// and 0x01 alone is unprotected. Byte 130 picks the RAID level: 0x20 wins over 0x08, hence 0x28
// gives RAID-6, and neither gives RAID-S.
const ProtectionCase kProtection[] = {
    {0x01, 0, 0, 0, "unprotected", "unprotected"},
    {0x11, 0, 0, 0x20, "RAID-6", "RAID-6"},
    {0x10, 0, 0, 0x08, "RAID-5", "RAID-5"}, // RAID wins over V-RAID
    {0x31, 0, 0, 0x00, "RAID-S/mirrored", "RAID-S/mirrored"},
    {0x31, 0, 0, 0x28, "RAID-6/mirrored", "RAID-6/mirrored"},
    {0x21, 0, 0, 0, "mirrored", "mirrored"},
    {0x00, 0, 0, 0, "V-RAID", "V-RAID"},
    {0x27, 0, 0, 0, "VQL1/mirrored", "VQL1/mirrored"},
    {0x05, 0, 0, 0, "VQL2", "VQL2"},
    {0x00, 0x24, 0, 0, "VQL2/mirrored/V-RAID", "VQL2/V-RAID/mirrored"},
    {0x00, 0x06, 0, 0, "VQL1/V-RAID", "VQL1/V-RAID"},
    {0x00, 0x00, 0x30, 0x08, "RAID-5/mirrored", "RAID-5/mirrored"}, // flags from byte 120
    {0x00, 0x10, 0x20, 0x00, "RAID-S", "RAID-S"},                   // byte 49 before byte 120
};

TEST(SharedTexts, Protection)
{
    for (const ProtectionCase &c : kProtection) {
        // The buffer starts from zero for each case, because a byte left at 44 or 49 would hide
        // the flags of a later case.
        unsigned char inq[ZUB_INQUIRY_BUFFER_SIZE] = {};
        inq[44] = c.b44;
        inq[49] = c.b49;
        inq[120] = c.b120;
        inq[130] = c.b130;
        char out[INQ_TEXT_LEN];
        // The unary plus promotes unsigned char to int; without it the stream would print a
        // character instead of a hex number.
        EXPECT_STREQ(inq_protection_text(inq, INQ_PROT_MIRRORED_FIRST, out), c.all)
            << std::hex << +c.b44 << " " << +c.b49 << " " << +c.b120;
        EXPECT_STREQ(inq_protection_text(inq, INQ_PROT_VRAID_FIRST, out), c.et)
            << std::hex << +c.b44 << " " << +c.b49 << " " << +c.b120;
    }
}

// The bytes are set from lowest to highest precedence and never cleared, so each step proves that
// the new byte overrides the ones still set: 44 first, then 49, then 120.
TEST(SharedTexts, DeviceFlagsByte)
{
    unsigned char inq[ZUB_INQUIRY_BUFFER_SIZE] = {};
    inq[120] = 0x30;
    EXPECT_EQ(inq_device_flags(inq), 0x30);
    inq[49] = 0x04;
    EXPECT_EQ(inq_device_flags(inq), 0x04);
    inq[44] = 0x01;
    EXPECT_EQ(inq_device_flags(inq), 0x01);
}

// The second argument only decides whether 0x800 has a name. Unknown models give five dashes
// either way.
TEST(SharedTexts, Model)
{
    const struct {
        unsigned model;
        const char *plain, *with8;
    } cases[] = {
        {0x300, "ZELM3", "ZELM3"}, {0x400, "ZELM4", "ZELM4"}, {0x500, "ZELM5", "ZELM5"},
        {0x600, "ZELM6", "ZELM6"}, {0x700, "ZELM7", "ZELM7"}, {0x800, "-----", "ZELM8"},
        {0x200, "-----", "-----"}, {0, "-----", "-----"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(inq_model_text(c.model, 0), c.plain) << c.model;
        EXPECT_STREQ(inq_model_text(c.model, 1), c.with8) << c.model;
    }
}

// Model 0x300 prints the director in decimal. The others count from zero in groups of sixteen: 17
// - 1 = 16 gives number 1 in group b, and 416 - 1 = 415 = 25 * 16 + 15 gives 16 in group z.
// Director 417 falls past z and gets a question mark.
TEST(SharedTexts, Director)
{
    const struct {
        unsigned model, director, port;
        const char *text;
    } cases[] = {
        {0x500, 17, 1, " 1b1"}, {0x300, 17, 1, "17-1"}, {0x300, 3, 0, " 3-0"},  {0x500, 1, 0, " 1a0"},
        {0x700, 16, 2, "16a2"}, {0x500, 416, 3, "16z3"}, {0x500, 417, 3, " 1?3"},
        {0x500, 0, 1, "16?1"}, // director 0 has no letter group
    };
    for (const auto &c : cases) {
        char out[INQ_TEXT_LEN];
        EXPECT_STREQ(inq_director_text(c.model, c.director, c.port, out), c.text) << c.director;
    }
}

// The vendor text HITACHI alone does not shorten the product; the cut starts once with_hds() has
// attached the HDS record.
TEST(SharedTexts, ProductCutAtBlankOnlyForHds)
{
    Device d("/dev/rdsk/c0t0d0s2");
    d.inquiry("HITACHI", "OPEN-V      -SUN", "5001", "1");
    char out[INQ_TEXT_LEN];
    inq_product_text(&d.rec, out);
    EXPECT_STREQ(out, "OPEN-V      -SUN");
    d.with_hds("1");
    inq_product_text(&d.rec, out);
    EXPECT_STREQ(out, "OPEN-V");
}

// The framework builds a new fixture for each test, so options set in one test do not reach the
// next. The lists only borrow records from f.
class ArrayTables : public ::testing::Test {
protected:
    Fleet f;
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
};

TEST_F(ArrayTables, AllDevices)
{
    List list{&f.m1, &f.m2, &f.m3, &f.o1, &f.n1, &f.f1};
    // A start value that no display is expected to return shows that run() really stored the
    // answer.
    int rc = -9;
    EXPECT_EQ(run(do_all_display, list, opts, dlo, &rc), k_all);
    EXPECT_EQ(rc, 0);
}

TEST_F(ArrayTables, EmulationAndType)
{
    // "-et" sets f_qrv, so the other vendor's disk is left out.
    opts.f_qrv = 1;
    List list{&f.m1, &f.o1, &f.m2, &f.m3};
    EXPECT_EQ(run(do_et_display, list, opts, dlo), k_et0);
    opts.compat = 1;
    EXPECT_EQ(run(do_et_display, list, opts, dlo), k_et1);
}

TEST_F(ArrayTables, Ckd)
{
    List list{&f.m1, &f.m2, &f.o1, &f.n1};
    EXPECT_EQ(run(do_ckd_display, list, opts, dlo), k_ckd);
}

TEST_F(ArrayTables, Properties)
{
    List list{&f.m1, &f.m2, &f.m3, &f.o1, &f.n1};
    EXPECT_EQ(run(do_zub_display, list, opts, dlo), k_zub);
}

TEST_F(ArrayTables, Gatekeepers)
{
    List list{&f.m1, &f.m2, &f.o1, &f.n1, &f.f1};
    EXPECT_EQ(run(do_GK_display, list, opts, dlo), k_gk);
}

TEST_F(ArrayTables, Connections)
{
    List list{&f.m1, &f.m2, &f.m3, &f.o1, &f.n1};
    EXPECT_EQ(run(do_connect_display, list, opts, dlo), k_connect);
}

TEST_F(ArrayTables, FilteredAndNullRecordsPrintNoRow)
{
    // The widths still count hidden records; null records are passed over.
    opts.hide_no_data = 1;
    List list{&f.z1, nullptr, &f.m1};
    std::string out = run(do_connect_display, list, opts, dlo);
    EXPECT_EQ(out, "/dev/rdsk/c1t0d0s2  : QRV : 5874  :  1b1 : 000187900123\n");

    const DisplayFn all[] = {do_standard_display, do_all_display, do_et_display, do_ckd_display,
                             do_zub_display,      do_GK_display,  do_connect_display};
    List none{&f.z1, nullptr};
    for (DisplayFn fn : all) {
        std::string text = run(fn, none, opts, dlo);
        EXPECT_EQ(text.find("/dev/rdsk/c6t0d0s2"), std::string::npos) << text;
    }
    // A null list prints the headers only.
    for (DisplayFn fn : all) {
        // run() cannot pass a null list, because List::get() returns the address of its own
        // member. The Capture still takes the headings away from the session stream.
        Capture cap;
        EXPECT_EQ(fn(nullptr, &dlo, &opts), 0);
    }
}

} // namespace
