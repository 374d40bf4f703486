// expected_help.h - the two help screens of inquiry written out row by
// row: every row padded with blanks to 79 characters (78 on the
// remote-replication screen) unless a row has a width of its own; option
// rows are seven blanks, the option padded to column 24 (column 26 in the
// HBA section), ": " and the text.
#ifndef EXPECTED_HELP_H
#define EXPECTED_HELP_H

#include <string>

namespace expected {

inline std::string padded(const std::string &row, size_t width)
{
    std::string s = row;
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s + "\n";
}

inline std::string main_help()
{
    std::string out;
    auto r = [&](const std::string &row, size_t width = 79) { out += padded(row, width); };
    auto o = [&](const std::string &opt, const std::string &text, size_t width = 79) {
        std::string cell = opt;
        cell.append(cell.size() < 17 ? 17 - cell.size() : 0, ' ');
        r("       " + cell + ": " + text, width);
    };
    auto hba = [&](const std::string &opt, const std::string &text) {
        std::string cell = opt;
        cell.append(cell.size() < 19 ? 19 - cell.size() : 0, ' ');
        r("       " + cell + ": " + text);
    };

    r("");
    r("Usage: inquiry <options>");
    r("");
    r("    display types:");
    o("-h", "display this help screen");
    o("-et", "display emulation and type info   (Zelmorant only)");
    o("-ckd", "display CKD device info           (Zelmorant only)");
    o("-page0", "display detailed page0 (only valid with -dev option)");
    o("-pagec0", "display detailed pagec0 (only valid with -dev option");
    r("                          and on Jovantis devices)");
    o("-parent", "display both Glimmark and OS device relationships");
    o("-dovanti", "display Dovanti lable devices");
    o("-sid", "display Zelmorant Serial Number");
    o("-zel_wwn", "display Zelmorant device wwn and Serial Number");
    o("-jovantis", "display Jovantis device information");
    o("-jova_wwn", "display Jovantis WWN and Serial Number");
    o("-showvol", "display Zelmorant Volume Number.");
    o("-compat", "display old format");
    o("-btl", "display Bus Target and Lun");
    o("-sw_wwn", "display StorageWorks WWN and Serial Id");
    o("-hds_wwn", "display HDS WWN and Serial Id");
    o("-s80_wwn", "display S80 WWN and Serial Id");
    o("-quillar_wwn", "display Quillar WWN and Serial Id");
    o("-shark_wwn", "display IBM Shark WWN and Serial Id");
    o("-compaq_wwn", "display Compaq WWN and Serial Id");
    o("-netapp_wwn", "display Netapp WWN and Serial Id");
    o("-hba", "display HBA info only. See options below");
    r("       -identifier <device_name | nice_name | hp_id | vms_id>");
    r("                        : display device identifier info (QRV devices only)");
    o("-mapinfo", "display target mapping information");
    o("-wwn", "display devices WWN");
    r("");
    r("    filter options:");
    o("-no_filters", "show every device even if no data available");
    o("-f_glimmark", "filter -  only glimmark devices");
    o("-f_pseudo", "filter -  only pseudo devices");
    o("-f_real", "filter -  only real devices");
    o("-f_qrv", "filter -  only QRV devices");
    o("-f_ckd", "filter -  only ckd devices");
    o("-f_dovanti", "filter -  only Dovanti devices");
    o("-f_4k", "filter -  only Zelmorant volumes < 4096");
    o("-f_jovantis", "filter -  only Jovantis devices");
    o("-f_storwrks", "filter -  only Compaq StorageWorks devices");
    o("-f_hds", "filter -  only Hitachi HDS devices", 71);
    o("-f_s80", "filter -  only Fujitsu Siemens S80 devices");
    o("-f_quillar", "filter -  only QRV Quillar devices");
    o("-f_shark", "filter -  only IBM SHARK devices");
    r("       -f_size <size>   : filter -  only show devices with <= size in kbytes");
    r("");
    r("    query options:");
    o("-skipread", "do not request Read Capacity");
    o("-skipinq", "do not request Inquiry data");
    o("-skipboth", "do not request Read Capacity or Inquiry data");
    r("");
    r("    device options:");
    r("       -dev  <device>   : do inquiry on specified device");
    r("       -zelmvol <vol#>  : show devices with Zelm HEX volume #= <vol#>");
    r("       -jova_file <file-name>: show jovantis devices in file");
    r("");
    r("    other options:");
    o("-no_dots", "do not display status dots");
    o("-sortoff", "do not perform ANY sorting");
    o("-sortzelm", "sort by Zelmorant serial number   (Zelmorant only)");
    r("");
    r("    zel_wwn options:");
    r("       -sid_wwn <sid>   : the 12 digit SID of the zelm for which you want wwn's ", 80);
    r("       -zeldev  <dev>   : the device for which you want the wwn");
    r("");
    r("    HBA specific options:");
    hba("-hba", "display HBA info only");
    hba("-fibre", "display FC HBA info only");
    hba("-iscsi", "display ISCSI HBA info only");
    hba("-scsi", "display SCSI HBA info only");
    r("       -hba_file <file>   : external HBA file to use. -fibre only");
    hba("-create", "create external HBA file specified by -hba_file");
    r("      Usage :");
    r("       inquiry -hba [-fibre [-hba_file <file>] [-create]] [-scsi] [-iscsi]", 80);
    r("");
    r("Release notes:");
    r("     Only options listed above are supported, although other options");
    r("     may continue to work, they are subject to change or removal.");
    r("");
    r("     the following parameter changes have occurred");
    r("       -nodots              ->  -no_dots");
    r("       -c                   ->  -ckd");
    r("       -v                   ->  -page0");
    r("       -r <devicename>      ->  -dev <devicename>");
    r("       -s ZelmVolumeNumber  ->  -zelmvol ZelmVolumeNumber");
    r("       -xr                  ->  -f_pseudo");
    r("       -xps                 ->  -f_real");
    r("       -system              ->  no longer exists");
    out += "\n";
    return out;
}

inline std::string vql_help()
{
    std::string out;
    auto r = [&](const std::string &row) { out += padded(row, 78); };
    r("");
    r("Usage: inquiry      <vql_options>");
    r("");
    r("    options:");
    r("       -vql           : display this help screen");
    r("       -vql_ping      : display local and remote zelmorant serial numbers");
    r("       -vql_list      : display vql device info for host visable devices");
    r("       -vql_xml       : display vql device info for host visable devices (xml)");
    r("");
    return out;
}

} // namespace expected

#endif
