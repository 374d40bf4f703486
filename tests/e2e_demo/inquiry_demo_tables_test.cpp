// The device tables of the built inquiry binary on the demo host: the
// standard table and the array tables ("-all", "-et", "-ckd", "-zub", "-gk",
// "-connections"). Expected rows are written from the tables' formats and the
// values of sim/hosts/demo.json: the array serials, device numbers, directors,
// ports, flags and block counts, and the simulator's inquiry layout for the
// maker's devices (bytes 36-43 are serial characters 10-11, the device number
// as "%05X" and the port as "%X"; revision = microcode level; 512-byte blocks).

#include "demo_host.h"

namespace
{

using namespace e2e_demo;

// The demo's paths used below.
const char *const kGk0A = "/dev/rdsk/c2t5006048452A5B8CDd0s2";    // zelmA-gk0: 0F0, director 7 port 0
const char *const kGk1A = "/dev/rdsk/c2t5006048452A5B8CDd1s2";    // zelmA-gk1: 0F1, director 10 port 1
const char *const kR1 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";     // zelmA-01A: R1, RAID-5, mirrored
const char *const kR1b = "/dev/rdsk/c3t5006048452A5B8D2d26s2";    // its second path
const char *const kCkd = "/dev/rdsk/c2t5006048452A5B8CDd688s2";   // zelmA-2B0-ckd: label VOL001
const char *const kThin = "/dev/rdsk/c2t5006048452A5B8CDd4660s2"; // zelmA-1234: meta, V-RAID, dir 23 port 1
const char *const kBcv = "/dev/rdsk/c5t65A7C3100001879001235A454C314130d0s2"; // zelmA-1A0-bcv: RAID-6
const char *const kGk0B = "/dev/rdsk/c6t5006048ACB2E4F10d0s2";                // zelmB-gk0: director 3 port 0
const char *const kR2 = "/dev/rdsk/c6t5006048ACB2E4F10d26s2";                 // zelmB-01A: R2, RAID-5
const char *const kBoot = "/dev/rdsk/c0t0d0s2";                               // the plain SEAGATE disk

// The longest path of the demo (the BCV device's) sizes the first column.
const size_t kWidth = 49 + 1;

// KB of a device of n 512-byte blocks.
long kb(long long blocks)
{
    return static_cast<long>(blocks * 512 >> 10);
}

class DemoTablesE2E : public DemoHostE2E
{
  protected:
    std::map<std::string, std::string> table(const std::vector<std::string> &args, std::string &out)
    {
        std::vector<std::string> a{"-no_dots"};
        a.insert(a.end(), args.begin(), args.end());
        out = run(a);
        return rows_by_path(out);
    }
};

TEST_F(DemoTablesE2E, StandardTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({}, out);
    const std::string line = dashes(kWidth + 54 + 4);
    EXPECT_NE(out.find("\n\n" + line +
                       fmt("%s:VEND    :PROD            :REV   :SER NUM    :CAP(kb)     ",
                           pad("DEVICE", kWidth).c_str()) +
                       "\n" + line),
              std::string::npos)
        << out;
    auto row = [](const char *path, const char *vend, const char *prod, const char *rev, const char *ser,
                  long k) {
        return fmt("%s:%-8s:%-16s:%-6s:%-11s:%12s\n", pad(path, kWidth).c_str(), vend, prod, rev, ser,
                   fmt("%8ld", k).c_str());
    };
    EXPECT_EQ(rows[kGk0A], row(kGk0A, "QRV", "ZELMORANT", "5874", "23000F00", kb(5760)));
    EXPECT_EQ(rows[kR1b], row(kR1b, "QRV", "ZELMORANT", "5874", "230001A0", kb(17678400)));
    EXPECT_EQ(rows[kThin], row(kThin, "QRV", "ZELMORANT", "5874", "23012341", kb(8589934592LL)));
    EXPECT_EQ(rows[kR2], row(kR2, "QRV", "ZELMORANT", "5773", "450001A0", kb(17678400)));
    // no serial text in its inquiry data (byte 36 NUL)
    EXPECT_EQ(rows[kBoot], row(kBoot, "SEAGATE", "ST373307LSUN72G", "0507", "----", kb(143374744)));
    EXPECT_EQ(rows.size(), 19u); // every path of the demo, none filtered
}

TEST_F(DemoTablesE2E, AllDevicesTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-all"}, out);
    const std::string header =
        dashes(130) +
        "DEVICE             :SERIAL # :VEND    :PROD      :MODEL :REV  :BCV?:R? :CKD?:SM? "
        ":CAP(KB)   :BLKSZ:FC/UL?:PROTECTION  :ZELM SERIAL#\n" +
        dashes(130);
    EXPECT_NE(out.find(header), std::string::npos) << out;
    auto row = [](const char *path, const char *serial, const char *vend, const char *prod, const char *model,
                  const char *rev, const char *bcv, const char *r, const char *ckd, const char *sm, long k,
                  const char *fcul, const char *prot, const char *zserial) {
        return fmt("%-19s:%-9s:%-8s:%-10s:%-6s:%-5s:%-4s:%-3s:%-4s:%-4s:%-10s:%-5s:%-6s:%-12s:%-12s\n", path,
                   serial, vend, prod, model, rev, bcv, r, ckd, sm, fmt("%8ld", k).c_str(),
                   fmt("%5d", 512).c_str(), fcul, prot, zserial);
    };
    // the array serials with their leading "00" blanked
    const char *const za = "  0187900123";
    const char *const zb = "  0190102345";
    EXPECT_EQ(rows[kGk0A], row(kGk0A, "23000F00", "QRV", "ZELMORANT", "ZELM7", "5874", "   ", "  ", "   ",
                               "    ", kb(5760), "FIBRE", "unprotected", za));
    EXPECT_EQ(rows[kR1], row(kR1, "230001A0", "QRV", "ZELMORANT", "ZELM7", "5874", "   ", "R1", "   ", "    ",
                             kb(17678400), "FIBRE", "RAID-5/mirrored", za));
    EXPECT_EQ(rows[kBcv], row(kBcv, "23001A00", "QRV", "ZELMORANT", "ZELM7", "5874", "BCV", "  ", "   ",
                              "    ", kb(17678400), "FIBRE", "RAID-6", za));
    EXPECT_EQ(rows[kThin], row(kThin, "23012341", "QRV", "ZELMORANT", "ZELM7", "5874", "   ", "  ", "   ",
                               " M  ", kb(8589934592LL), "FIBRE", "V-RAID", za));
    EXPECT_EQ(rows[kR2], row(kR2, "450001A0", "QRV", "ZELMORANT", "ZELM6", "5773", "   ", "R2", "   ", "    ",
                             kb(17678400), "FIBRE", "RAID-5", zb));
    // another vendor's disk keeps the maker-only columns' dashes; PROD cut to 9
    EXPECT_EQ(rows[kBoot], row(kBoot, "", "SEAGATE", "ST373307L", "-----", "0507", "---", "--", "---", "---",
                               kb(143374744), " ---- ", "-------", " ---------"));
    EXPECT_EQ(rows.size(), 19u);
}

TEST_F(DemoTablesE2E, EmulationAndTypeTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-et"}, out);
    const std::string header = dashes(113) +
                               "RAW                    SERIAL      BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM  "
                               " DEVICE                     UDATE   \n"
                               "DEVICE NAME            NUMBER      REG?   R2?    FBA?    ULTRA/ META   MODEL "
                               " PROTECTION   WD? DIR-P  (YYYYMMDD) \n" +
                               std::string(57, ' ') + "ISCSI? \n" + dashes(113);
    EXPECT_NE(out.find(header), std::string::npos) << out;
    auto row = [](const char *path, const char *serial, const char *bcv, const char *r, const char *ckd,
                  const char *fibre, const char *sm, const char *model, const char *prot, const char *dirp,
                  const char *udate) {
        return fmt("%-22s:%-11s:%-6s:%-6s:%-7s:%-6s:%-6s:%-6s:%-12s:%-3s:%-7s:%-9s\n", path, serial, bcv, r,
                   ckd, fibre, sm, model, prot, "  ", dirp, udate);
    };
    // DIR-P from director byte (director - 1) and port; the thin device's
    // director 23 in the director-port format: (0x16 & 0xF) + 1 = 7, 'A' + 1.
    EXPECT_EQ(rows[kGk1A], row(kGk1A, "23000F11", "REG", "N/A", "FBA", "FIBRE", "   ", "ZELM7", "unprotected",
                               "R10-1", "20110318"));
    EXPECT_EQ(rows[kR1], row(kR1, "230001A0", "REG", "R1", "FBA", "FIBRE", "   ", "ZELM7", "RAID-5/mirrored",
                             "R07-0", "20110318"));
    EXPECT_EQ(rows[kBcv], row(kBcv, "23001A00", "BCV", "N/A", "FBA", "FIBRE", "   ", "ZELM7", "RAID-6",
                              "R07-0", "20110318"));
    EXPECT_EQ(rows[kThin], row(kThin, "23012341", "REG", "N/A", "FBA", "FIBRE", " M ", "ZELM7", "V-RAID",
                               "R07B-1", "20110318"));
    EXPECT_EQ(rows[kR2], row(kR2, "450001A0", "REG", "R2", "FBA", "FIBRE", "   ", "ZELM6", "RAID-5", "R03-0",
                             "20090612"));
    // only the maker's devices: the 12 paths of the two arrays
    EXPECT_EQ(rows.count(kBoot), 0u);
    EXPECT_EQ(rows.size(), 12u);
}

TEST_F(DemoTablesE2E, CkdTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-ckd"}, out);
    const std::string header =
        dashes(77) + "DEVICE                 :CKD DEV :LABEL  :VEND    :REV   :SER NUM    :CAP(kb) \n" +
        dashes(77);
    EXPECT_NE(out.find(header), std::string::npos) << out;
    auto row = [](const char *path, const char *ckd, const char *label, const char *rev, const char *ser,
                  long k) {
        return fmt("%-23s:%-8s:%-7s:%-8s:%-6s:%11s:%8d\n", path, ckd, label, "QRV", rev, ser,
                   static_cast<int>(k));
    };
    EXPECT_EQ(rows[kCkd], row(kCkd, "YES", "VOL001", "5874", "23002B00", kb(5564880)));
    // a blank label (EBCDIC blanks) on the devices that are not CKD
    EXPECT_EQ(rows[kGk0A], row(kGk0A, "NO", "      ", "5874", "23000F00", kb(5760)));
    EXPECT_EQ(rows[kR2], row(kR2, "NO", "      ", "5773", "450001A0", kb(17678400)));
    EXPECT_EQ(rows.count(kBoot), 0u);
    EXPECT_EQ(rows.size(), 12u);
}

TEST_F(DemoTablesE2E, PropertiesTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-zub"}, out);
    const std::string w_dashes(kWidth, '-');
    std::string header = "       0 = BCV\n       1 = VQL Group\n       2 = CKD\n       3 = Fibre/Ultra\n"
                         "       4 = Shared\n       5 = Meta\n       6 = Raid/Mirrored/Both/Unprotected\n";
    header += fmt("%s------------------------------------------------------------------\n", w_dashes.c_str());
    header += fmt("%s:VND :REV : Vol: Dir:Properties: BTLLW:CAP(KB)  :BlkSz: ZelmSerial#\n",
                  pad("DEVICE", kWidth).c_str());
    header +=
        fmt("%s---------------------0123456---------------------------------------\n", w_dashes.c_str());
    EXPECT_NE(out.find("\n" + header), std::string::npos) << out;

    // The bus/target/LUN columns come from the OS path and are left out: each
    // row is checked up to ": " before them and from the capacity on.
    auto check = [&](const char *path, const char *vnd, const char *rev, const char *vol, const char *dir,
                     const char *props, long k, const char *serial) {
        SCOPED_TRACE(path);
        const std::string &r = rows[path];
        const std::string head =
            fmt("%s:%-3s:%-5s:%-3s %-4s %-10s: ", pad(path, kWidth).c_str(), vnd, rev, vol, dir, props);
        const std::string tail = fmt(":%9s:%5s:%-12s\n", fmt("%8ld", k).c_str(), "   ", serial);
        EXPECT_EQ(r.compare(0, head.size(), head), 0) << r << head;
        ASSERT_GE(r.size(), head.size() + tail.size()) << r;
        EXPECT_EQ(r.substr(r.size() - tail.size()), tail) << r;
    };
    check(kGk0A, "QRV", "5874", "  f0", " 7a0", "   F  U", kb(5760), "000187900123");
    check(kGk1A, "QRV", "5874", "  f1", "10a1", "   F  U", kb(5760), "000187900123");
    check(kR1, "QRV", "5874", "  1a", " 7a0", " 1 F  B", kb(17678400), "000187900123");
    check(kCkd, "QRV", "5874", " 2b0", " 7a0", "  CF  M", kb(5564880), "000187900123");
    check(kThin, "QRV", "5874", "1234", " 7b1", "   F MU", kb(8589934592LL), "000187900123");
    check(kBcv, "QRV", "5874", " 1a0", " 7a0", "B  F  R", kb(17678400), "000187900123");
    check(kR2, "QRV", "5773", "  1a", " 3a0", " 2 F  R", kb(17678400), "000190102345");
    check(kBoot, "SEA", "0507", " - ", " - ", "       ", kb(143374744), " ---------");
    EXPECT_EQ(rows.size(), 19u);
}

TEST_F(DemoTablesE2E, GatekeeperTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-gk"}, out);
    const std::string header =
        dashes(77) + "DEVICE             : GK :VEND    :PROD            :REV   :SER NUM    :CAP(kb)\n" +
        dashes(77);
    EXPECT_NE(out.find(header), std::string::npos) << out;
    auto row = [](const char *path, const char *gk, const char *vend, const char *prod, const char *rev,
                  const char *ser, long k) {
        return fmt("%-17s:%-4s:%-8s:%-16s:%-6s:%-11s:%7s\n", path, gk, vend, prod, rev, ser,
                   fmt("%8ld", k).c_str());
    };
    // the demo's three gatekeepers answer the buffer commands of the list build
    EXPECT_EQ(rows[kGk0A], row(kGk0A, "(GK)", "QRV", "ZELMORANT", "5874", "23000F00", kb(5760)));
    EXPECT_EQ(rows[kGk1A], row(kGk1A, "(GK)", "QRV", "ZELMORANT", "5874", "23000F11", kb(5760)));
    EXPECT_EQ(rows[kGk0B], row(kGk0B, "(GK)", "QRV", "ZELMORANT", "5773", "45000F00", kb(5760)));
    EXPECT_EQ(rows[kR1], row(kR1, "", "QRV", "ZELMORANT", "5874", "230001A0", kb(17678400)));
    // valid inquiry data without serial text: the column is empty
    EXPECT_EQ(rows[kBoot], row(kBoot, "", "SEAGATE", "ST373307LSUN72G", "0507", "", kb(143374744)));
    size_t marked = 0;
    for (const auto &r : rows)
        marked += r.second.find(":(GK):") != std::string::npos;
    EXPECT_EQ(marked, 3u);
    EXPECT_EQ(rows.size(), 19u);
}

TEST_F(DemoTablesE2E, ConnectionsTable)
{
    std::string out;
    std::map<std::string, std::string> rows = table({"-connections"}, out);
    EXPECT_EQ(out.find("\n---"), std::string::npos) << "the connections table has no header";
    auto row = [](const char *path, const char *vnd, const char *rev, const char *dir, const char *serial) {
        return fmt("%s : %-3s : %-5s : %-4s : %-12s\n", pad(path, kWidth).c_str(), vnd, rev, dir, serial);
    };
    EXPECT_EQ(rows[kGk0A], row(kGk0A, "QRV", "5874", " 7a0", "000187900123"));
    EXPECT_EQ(rows[kGk1A], row(kGk1A, "QRV", "5874", "10a1", "000187900123"));
    EXPECT_EQ(rows[kThin], row(kThin, "QRV", "5874", " 7b1", "000187900123"));
    EXPECT_EQ(rows[kGk0B], row(kGk0B, "QRV", "5773", " 3a0", "000190102345"));
    EXPECT_EQ(rows[kBoot], row(kBoot, "SEA", "0507", " - ", " ---------"));
    EXPECT_EQ(rows.size(), 19u);
}

} // namespace
