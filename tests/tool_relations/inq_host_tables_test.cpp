// The AS/400, SCSI standards and geometry tables over hand-built device records.

#include "relations_fixture.h"

using namespace reltest;

namespace {

// Checks three device tables against records filled in by hand. The tests describe devices through
// the chained setters or the record's fields, add them to a List and let run() call the display
// with zeroed options, then compare the whole output. Expected rows are written as literals or
// padded to the column widths, so a changed width or heading fails as surely as a wrong value.
TEST(HostTables, As400PrintsItsHeaderOnly)
{
    Device m("/dev/rdsk/c1t0d0s2");
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 1);
    List list;
    list.add(m);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    const std::string want = "\n" + dashes(113) +
                             "\nDEVICE          SERIAL #       RESOURCE  UNIT      ASP       TYPE     MODEL      "
                             "STATUS        CAP(kb)   BLKSIZE#\n" +
                             dashes(113) + "\n";
    EXPECT_EQ(run(do_AS400_display, list, opts, dlo), want);
}

TEST(HostTables, StandardsTableReadsDescriptorsLowByteFirst)
{
    // Version 5 (SPC-3) and descriptors at 58..69; 66 is not shown.
    Device m("/dev/rdsk/c1t0d0s2");
    m.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 1).byte(2, 0x05);
    // Six pairs, low byte first: 0x20, 0x03 is 0x0320, printed as 800, and 0x14, 0x03 is 0x0314,
    // printed as 788. The fifth pair, 0x12, 0x34, must not appear in the row.
    const unsigned char descriptors[12] = {0x20, 0x03, 0x3C, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x12, 0x34, 0x14, 0x03};
    for (int i = 0; i < 12; ++i)
        m.byte(58 + i, descriptors[i]);
    Device v3("/dev/rdsk/c1t1d0s2"); // version 3: not above 3
    v3.inquiry("QRV", "ZELMORANT", "5773").maker("000190102345", 2).byte(2, 0x03);
    v3.byte(58, 0x20);
    Device other("/dev/rdsk/c0t0d0s2"); // not the maker's
    other.inquiry("SEAGATE", "ST373307LSUN72G", "0507").byte(2, 0x05).byte(58, 0x20);
    Device none("/dev/rdsk/c9t0d0s2"); // no inquiry data, but the maker's
    none.maker("000187900123", 3);
    // 0xF3 masked with 7 is 3, which is not above 3, so the row is N/A even though the whole byte
    // is large.
    Device high("/dev/rdsk/c1t2d0s2"); // bits above the low three of byte 2 do not count
    high.inquiry("QRV", "ZELMORANT", "5874").maker("000187900123", 4).byte(2, 0xF3);
    List list;
    for (Device *d : {&m, &v3, &other, &none, &high})
        list.add(*d);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    opts.f_qrv = 1; // every device is printed, the filter does not apply

    // A device without usable descriptors still gets its row, with N/A right-aligned in each of
    // the five ten-character columns.
    auto na = [](const char *path) {
        return pad(path, 30) + "       N/A       N/A       N/A       N/A       N/A\n";
    };
    std::string want = "DEVICE NAME                     SPC2 VER   SAM VER  FCPH VER  FCP2 VER   SBC VER\n";
    want += dashes(75) + "\n";
    // 0x0320, 0x003C, 0x0100, 0xFFFF, 0x0314.
    want += "/dev/rdsk/c1t0d0s2                   800        60       256     65535       788\n";
    want += na("/dev/rdsk/c1t1d0s2") + na("/dev/rdsk/c0t0d0s2") + na("/dev/rdsk/c9t0d0s2") + na("/dev/rdsk/c1t2d0s2");
    want += "\n\n";
    EXPECT_EQ(run(do_spc2_display, list, opts, dlo), want);

    List empty;
    EXPECT_EQ(run(do_spc2_display, empty, opts, dlo),
              "DEVICE NAME                     SPC2 VER   SAM VER  FCPH VER  FCP2 VER   SBC VER\n" + dashes(75) +
                  "\n\n\n");
}

TEST(HostTables, GeometryOfEveryDevice)
{
    Device a("/dev/rdsk/c0t0d0s2");
    a.rec.cylinders = 14087;
    a.rec.heads = 24;
    a.rec.sectors_per_track = 424;
    // The path has 35 characters against a column of 30. It is printed uncut and pushes the
    // numbers five places right; they are 0 because no geometry is set.
    Device b("/dev/rdsk/c10t50060482D52E6A07d12s2"); // longer than the column
    List list;
    list.add(a);
    // The null entry must leave no row and must not end the table early.
    list.add(nullptr);
    list.add(b);
    T_INQUIRY_OPTIONS opts{};
    t_zub_devicelist_options dlo{};
    std::string want = "DEVICE NAME                          NUM CYLS      NUM HEADS  SECTORS/TRACK\n";
    want += dashes(75) + "\n";
    want += "/dev/rdsk/c0t0d0s2                      14087             24            424\n";
    want += "/dev/rdsk/c10t50060482D52E6A07d12s2              0              0              0\n";
    want += "\n\n";
    EXPECT_EQ(run(do_geometry_display, list, opts, dlo), want);
}

} // namespace
