// inq_options.cpp - the command line of inquiry: the option table and
// ParseCmdLineOptions, which walks it.
//
// Every option is a whole argument compared for exact equality. A row
// says where the option is recognised, which argument it takes, which
// members it stores and which help rows it has; the few behaviours that
// are not stores (help, the trace options) are actions.

#include "inq_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qem/qem_str.h"
#include "zub/zub_trace.h"

namespace inq {
namespace {

constexpr Set store(Rec rec, size_t off, size_t size, uint32_t value, Op op = Op::Assign)
{
    return Set{rec, op, static_cast<uint16_t>(off), static_cast<uint8_t>(size), value};
}

#define OPT(m, v) store(Rec::Opt, offsetof(T_INQUIRY_OPTIONS, m), sizeof(T_INQUIRY_OPTIONS::m), (v))
#define DLO(m, v)                                                                      \
    store(Rec::Dlo, offsetof(t_zub_devicelist_options, m), sizeof(t_zub_devicelist_options::m), (v))
#define F(m) OPT(m, 1)
#define DF(m) DLO(m, 1)
#define OR_OPT(m, v)                                                                   \
    store(Rec::Opt, offsetof(T_INQUIRY_OPTIONS, m), sizeof(T_INQUIRY_OPTIONS::m), (v), Op::Or)

constexpr Help H(Section section, int seq, const char *label, const char *text, int width = 0,
                 uint8_t flags = 0, const char *more = nullptr)
{
    return Help{section, static_cast<uint8_t>(seq), label, text, static_cast<uint8_t>(width), flags,
                more};
}

// Builder of one table row; every step answers a changed copy, so the
// whole table is a constant expression.
struct Row {
    Option o;
    constexpr Row(const char *a, const char *b = nullptr, const char *c = nullptr) : o{}
    {
        o.names[0] = a;
        o.names[1] = b;
        o.names[2] = c;
        o.mode = -1;
        o.levels = kAtCurrent | kAtEarlier;
    }
    constexpr Row only(uint8_t levels) const
    {
        Row r = *this;
        r.o.levels = levels;
        return r;
    }
    constexpr Row in(Scope s) const
    {
        Row r = *this;
        r.o.scope = s;
        return r;
    }
    constexpr Row mode(int m) const
    {
        Row r = *this;
        r.o.mode = static_cast<int8_t>(m);
        return r;
    }
    constexpr Row set(Set s) const
    {
        Row r = *this;
        for (size_t i = 0; i < kMaxSets; ++i) {
            if (r.o.sets[i].rec == Rec::None) {
                r.o.sets[i] = s;
                return r;
            }
        }
        throw "too many stores in one option row"; // a compile-time error in the table
    }
    constexpr Row set(Set a, Set b) const { return set(a).set(b); }
    constexpr Row set(Set a, Set b, Set c) const { return set(a).set(b).set(c); }
    constexpr Row number(Arg kind, Set dest) const
    {
        Row r = *this;
        r.o.arg = kind;
        r.o.dest = dest;
        return r;
    }
    constexpr Row hex(Set dest) const { return number(Arg::Hex, dest); }
    constexpr Row dec(Set dest) const { return number(Arg::Dec, dest); }
    constexpr Row text(Set dest, size_t limit) const
    {
        Row r = *this;
        r.o.arg = Arg::Text;
        r.o.dest = dest;
        r.o.limit = static_cast<uint8_t>(limit);
        return r;
    }
    constexpr Row opt_text(Set dest, size_t limit) const
    {
        Row r = text(dest, limit);
        r.o.arg = Arg::OptText;
        return r;
    }
    constexpr Row with_arg(Set s) const
    {
        Row r = *this;
        r.o.arg_set = s;
        return r;
    }
    constexpr Row choice(Scope s) const
    {
        Row r = *this;
        r.o.arg = Arg::Choice;
        r.o.choice = s;
        return r;
    }
    constexpr Row then(Scope s) const
    {
        Row r = *this;
        r.o.follows = true;
        r.o.then = s;
        return r;
    }
    constexpr Row use(const char *name) const
    {
        Row r = *this;
        r.o.use_name = name;
        return r;
    }
    constexpr Row act(Action a) const
    {
        Row r = *this;
        r.o.action = a;
        return r;
    }
    constexpr Row help(Help h) const
    {
        Row r = *this;
        r.o.help[0] = h;
        return r;
    }
    constexpr Row help(Help h, Help h2) const
    {
        Row r = help(h);
        r.o.help[1] = h2;
        return r;
    }
    constexpr operator Option() const { return o; }
};

using S = Section;
constexpr size_t kPathLimit = ZUB_DEV_NAME_LEN - 1; // a device path holds 80 characters

} // namespace

// The options. Matching is exact and every spelling is unique within its
// scope, so the order of the rows only groups them for the reader.
constexpr Option kOptions[] = {
    Row("-h").act(Action::Help).help(H(S::Display, 0, "-h", "display this help screen")),
    Row("-no_header").only(kAtCurrent), // the driver skips the banner
    Row("-normal").mode(0),
    Row("-all").mode(1),
    Row("-parent").mode(2).help(
        H(S::Display, 5, "-parent", "display both Glimmark and OS device relationships")),
    Row("-et").mode(3).set(F(f_qrv), DF(qrv_devices_only))
        .help(H(S::Display, 1, "-et", "display emulation and type info   (Zelmorant only)")),
    Row("-ckd", "-c").mode(4).set(F(f_qrv), DF(qrv_devices_only))
        .help(H(S::Display, 2, "-ckd", "display CKD device info           (Zelmorant only)"),
              H(S::Renamed, 1, "-c", "-ckd")),
    Row("-page0", "-v").mode(5)
        .help(H(S::Display, 3, "-page0", "display detailed page0 (only valid with -dev option)"),
              H(S::Renamed, 2, "-v", "-page0")),
    Row("-page").mode(6).hex(OPT(vpd_page, 0)),
    Row("-zub").mode(7),
    Row("-gk").mode(8),
    Row("-as400").mode(9),
    Row("-jova_wwn").mode(10).set(F(f_jovantis))
        .help(H(S::Display, 10, "-jova_wwn", "display Jovantis WWN and Serial Number")),
    Row("-sw_wwn").mode(11).set(F(f_storwrks))
        .help(H(S::Display, 14, "-sw_wwn", "display StorageWorks WWN and Serial Id")),
    Row("-hds_wwn").mode(12).set(F(f_hds))
        .help(H(S::Display, 15, "-hds_wwn", "display HDS WWN and Serial Id")),
    Row("-hba").mode(13).set(F(hba_list)).then(Scope::HbaSub)
        .help(H(S::Display, 21, "-hba", "display HBA info only. See options below"),
              H(S::Hba, 0, "-hba", "display HBA info only")),
    Row("-iscsi").mode(14).set(F(iscsi_list))
        .help(H(S::Hba, 2, "-iscsi", "display ISCSI HBA info only")),
    Row("-s80_wwn").mode(15).set(F(f_s80))
        .help(H(S::Display, 16, "-s80_wwn", "display S80 WWN and Serial Id")),
    Row("-zel_wwn").mode(16).set(F(f_qrv))
        .help(H(S::Display, 8, "-zel_wwn", "display Zelmorant device wwn and Serial Number")),
    Row("-zeldev").mode(16).set(F(f_zelmvol)).hex(OPT(zelmvol_number, 0))
        .help(H(S::ZelWwn, 1, "-zeldev  <dev>", "the device for which you want the wwn")),
    Row("-sid_wwn").mode(16).set(F(sid_wwn), F(f_sid)).use("sid")
        .text(OPT(sid_serial, 0), INQ_SID_SERIAL_LEN - 1)
        .help(H(S::ZelWwn, 0, "-sid_wwn <sid>",
                "the 12 digit SID of the zelm for which you want wwn's ")),
    Row("-pagec0").mode(17).set(OPT(vpd_page, 0xC0))
        .help(H(S::Display, 4, "-pagec0", "display detailed pagec0 (only valid with -dev option", 0, 0,
                "                          and on Jovantis devices)")),
    Row("-geometry").mode(18).set(F(geometry)),
    Row("-spc2").mode(19).set(F(spc2)),
    Row("-quillar_wwn").mode(20).set(F(f_quillar))
        .help(H(S::Display, 17, "-quillar_wwn", "display Quillar WWN and Serial Id")),
    Row("-shark_wwn").mode(21).set(F(f_shark))
        .help(H(S::Display, 18, "-shark_wwn", "display IBM Shark WWN and Serial Id")),
    Row("-compaq_wwn").mode(22).set(F(f_compaq))
        .help(H(S::Display, 19, "-compaq_wwn", "display Compaq WWN and Serial Id")),
    Row("-netapp_wwn").mode(23).set(F(f_netapp))
        .help(H(S::Display, 20, "-netapp_wwn", "display Netapp WWN and Serial Id")),
    Row("-mapinfo").only(kAtCurrent).mode(24).set(F(mapinfo))
        .help(H(S::Display, 23, "-mapinfo", "display target mapping information")),
    Row("-identifier").only(kAtCurrent).mode(25).set(DF(skip_read)).choice(Scope::IdentSub)
        .help(H(S::Display, 22, "-identifier <device_name | nice_name | hp_id | vms_id>",
                "display device identifier info (QRV devices only)", 0, HELP_TEXT_BELOW)),
    Row("-connections").only(kAtCurrent).mode(26).set(DF(skip_read)),
    Row("-wwn").only(kAtCurrent).mode(27).set(F(wwn_display)).help(H(S::Display, 24, "-wwn", "display devices WWN")),
    Row("-no_filters").set(F(no_filters))
        .help(H(S::Filter, 0, "-no_filters", "show every device even if no data available")),
    Row("-f_glimmark").set(F(f_glimmark))
        .help(H(S::Filter, 1, "-f_glimmark", "filter -  only glimmark devices")),
    Row("-f_pseudo", "-xr").set(F(f_pseudo))
        .help(H(S::Filter, 2, "-f_pseudo", "filter -  only pseudo devices"),
              H(S::Renamed, 5, "-xr", "-f_pseudo")),
    Row("-f_real", "-xps").set(F(f_real))
        .help(H(S::Filter, 3, "-f_real", "filter -  only real devices"),
              H(S::Renamed, 6, "-xps", "-f_real")),
    Row("-f_qrv").set(F(f_qrv), DF(qrv_devices_only))
        .help(H(S::Filter, 4, "-f_qrv", "filter -  only QRV devices")),
    Row("-f_ckd").set(F(f_ckd)).help(H(S::Filter, 5, "-f_ckd", "filter -  only ckd devices")),
    Row("-f_dovanti").set(F(f_dovanti), F(show_dovanti), DF(dovanti))
        .help(H(S::Filter, 6, "-f_dovanti", "filter -  only Dovanti devices")),
    Row("-f_jovantis").set(F(f_jovantis))
        .help(H(S::Filter, 8, "-f_jovantis", "filter -  only Jovantis devices")),
    Row("-f_storwrks").set(F(f_storwrks))
        .help(H(S::Filter, 9, "-f_storwrks", "filter -  only Compaq StorageWorks devices")),
    Row("-f_hds").set(F(f_hds))
        .help(H(S::Filter, 10, "-f_hds", "filter -  only Hitachi HDS devices", 71)),
    Row("-f_s80").set(F(f_s80))
        .help(H(S::Filter, 11, "-f_s80", "filter -  only Fujitsu Siemens S80 devices")),
    Row("-f_quillar").set(F(f_quillar))
        .help(H(S::Filter, 12, "-f_quillar", "filter -  only QRV Quillar devices")),
    Row("-f_shark").set(F(f_shark))
        .help(H(S::Filter, 13, "-f_shark", "filter -  only IBM SHARK devices")),
    Row("-f_4k").set(F(filter_4k))
        .help(H(S::Filter, 7, "-f_4k", "filter -  only Zelmorant volumes < 4096")),
    Row("-f_size").set(F(f_size)).dec(OPT(max_size_kb, 0))
        .help(H(S::Filter, 14, "-f_size <size>", "filter -  only show devices with <= size in kbytes")),
    Row("-zelmvol", "-s").set(F(f_zelmvol)).hex(OPT(zelmvol_number, 0)).use("zelmvol")
        .help(H(S::Device, 1, "-zelmvol <vol#>", "show devices with Zelm HEX volume #= <vol#>"),
              H(S::Renamed, 4, "-s ZelmVolumeNumber", "-zelmvol ZelmVolumeNumber")),
    Row("-dovanti").set(F(show_dovanti), DF(dovanti))
        .help(H(S::Display, 6, "-dovanti", "display Dovanti lable devices")),
    Row("-jovantis").set(F(show_jovantis))
        .help(H(S::Display, 9, "-jovantis", "display Jovantis device information")),
    Row("-sid").set(DF(sid)).help(H(S::Display, 7, "-sid", "display Zelmorant Serial Number")),
    Row("-showvol").set(F(show_volume))
        .help(H(S::Display, 11, "-showvol", "display Zelmorant Volume Number.")),
    Row("-compat").set(F(compat)).help(H(S::Display, 12, "-compat", "display old format")),
    Row("-btl").set(F(show_btl)).help(H(S::Display, 13, "-btl", "display Bus Target and Lun")),
    Row("-winvol").set(F(win_volumes)),
    Row("-dev", "-r").set(F(one_device)).use("dev").text(OPT(device_name, 0), kPathLimit)
        .help(H(S::Device, 0, "-dev  <device>", "do inquiry on specified device"),
              H(S::Renamed, 3, "-r <devicename>", "-dev <devicename>")),
    Row("-jova_file").only(kAtCurrent).set(F(names_file)).text(OPT(names_file_name, 0), INQ_NAMES_FILE_NAME_LEN - 1)
        .help(H(S::Device, 2, "-jova_file <file-name>", "show jovantis devices in file")),
    Row("-native").only(kAtCurrent).set(DLO(get_spoofed_inquiry_data, 0)),
    Row("-query_all").set(DF(query_glim_mark), DF(query_os_db), DF(query_scan_dir)),
    Row("-query_gm").set(DF(query_glim_mark)),
    Row("-query_sys", "-system").set(DF(query_os_db))
        .help(H(S::Renamed, 7, "-system", "no longer exists")),
    Row("-query_dir").set(DF(query_scan_dir)),
    Row("-query_only", "-skipboth").set(DF(query_only), OPT(hide_no_data, 0))
        .help(H(S::Query, 2, "-skipboth", "do not request Read Capacity or Inquiry data")),
    Row("-registry").set(DF(query_registry)),
    Row("-skipread").set(DF(skip_read))
        .help(H(S::Query, 0, "-skipread", "do not request Read Capacity")),
    Row("-skipinq").set(DF(skip_inq)).help(H(S::Query, 1, "-skipinq", "do not request Inquiry data")),
    Row("-no_dots", "-nodots").set(DLO(printf_dots_f, 0))
        .help(H(S::Other, 0, "-no_dots", "do not display status dots"),
              H(S::Renamed, 0, "-nodots", "-no_dots")),
    Row("-sortoff").set(DLO(sort, 0xFFFF))
        .help(H(S::Other, 1, "-sortoff", "do not perform ANY sorting")),
    Row("-sortzelm").set(F(f_qrv), DLO(sort, 6))
        .help(H(S::Other, 2, "-sortzelm", "sort by Zelmorant serial number   (Zelmorant only)")),
    Row("-sortraw").act(Action::SortRaw),
    Row("-dbg").act(Action::Dbg),
    Row("-dbg_log").act(Action::DbgLog),
    Row("-loop").set(F(loop)).hex(OPT(loop_count, 0)),
    Row("-vql").set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .help(H(S::Vql, 0, "-vql", "display this help screen")),
    Row("-vql_ping", "-ping").only(kAtCurrent).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 1))
        .help(H(S::Vql, 1, "-vql_ping", "display local and remote zelmorant serial numbers")),
    Row("-vql_list", "-list").only(kAtCurrent).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 2))
        .help(H(S::Vql, 2, "-vql_list", "display vql device info for host visable devices")),
    Row("-vql_xml").only(kAtCurrent).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 3))
        .help(H(S::Vql, 3, "-vql_xml", "display vql device info for host visable devices (xml)")),
    Row("-vql_raw").only(kAtCurrent).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 9)),
    // The earlier level asks for the report's form with "-vql -ping" or "-vql -list".
    Row("-ping").only(kAtEarlier).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 1))
        .help(H(S::Vql, 1, "-ping", "display local and remote zelmorant serial numbers")),
    Row("-list").only(kAtEarlier).set(F(vql_report), F(f_qrv), DF(qrv_devices_only))
        .set(F(vql_form_given), OPT(vql_form, 2))
        .help(H(S::Vql, 2, "-list", "display vql device info for host visable devices")),
    Row("-snia_test").only(kAtCurrent).set(F(snia_test)).then(Scope::SniaSub),

    // Sub-options of "-hba", each recognised only in its one place.
    Row("-scsi").in(Scope::HbaSub).set(F(hba_scsi))
        .help(H(S::Hba, 3, "-scsi", "display SCSI HBA info only")),
    Row("-snia").in(Scope::HbaSub).set(F(hba_snia)),
    Row("-fibre").in(Scope::HbaSub).set(F(hba_fibre)).then(Scope::FibreSub)
        .help(H(S::Hba, 1, "-fibre", "display FC HBA info only")),
    Row("-hba_file").in(Scope::FibreSub).set(F(hba_use_file))
        .opt_text(OPT(hba_file_name, 0), INQ_DEVICE_NAME_LEN - 1).with_arg(F(hba_file_given))
        .then(Scope::FileSub)
        .help(H(S::Hba, 4, "-hba_file <file>", "external HBA file to use. -fibre only")),
    Row("-create").in(Scope::FileSub).set(OPT(hba_create_file, 1), OPT(hba_use_file, 0))
        .opt_text(OPT(hba_file_name, 0), INQ_DEVICE_NAME_LEN - 1)
        .help(H(S::Hba, 5, "-create", "create external HBA file specified by -hba_file")),
    Row("-create_file").in(Scope::FibreSub).set(F(hba_create_file))
        .opt_text(OPT(hba_file_name, 0), INQ_DEVICE_NAME_LEN - 1),

    // The library choice of "-snia_test".
    Row("hba_api").in(Scope::SniaSub).set(OR_OPT(snia_test_flags, ZUB_SNIA_TEST_HBA_API)),
    Row("hba_specific").in(Scope::SniaSub).set(OR_OPT(snia_test_flags, ZUB_SNIA_TEST_HBA_SPECIFIC)),

    // The identifier kinds of "-identifier".
    Row("device_name").in(Scope::IdentSub).set(F(f_qrv), DLO(dev_ident_type, ZUB_IDENT_DEVICE_NAME)),
    Row("nice_name").in(Scope::IdentSub).set(F(f_qrv_or_jova), DLO(dev_ident_type, ZUB_IDENT_NICE_NAME)),
    Row("hp_id").in(Scope::IdentSub).set(F(f_qrv), DLO(dev_ident_type, ZUB_IDENT_HP_ID)),
    Row("vms_id").in(Scope::IdentSub).set(F(f_qrv), DLO(dev_ident_type, ZUB_IDENT_VMS_ID)),
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

#undef OPT
#undef DLO
#undef F
#undef DF
#undef OR_OPT

const Option *find_option(Scope scope, const char *arg)
{
    if (arg == nullptr)
        return nullptr;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option &o = kOptions[i];
        if (o.scope != scope || !at_this_level(o))
            continue;
        for (const char *name : o.names) {
            if (name != nullptr && std::strcmp(name, arg) == 0)
                return &o;
        }
    }
    return nullptr;
}

namespace {

struct Parse {
    int argc;
    char **argv;
    int next; // index of the next unread argument
    T_INQUIRY_OPTIONS *opts;
    t_zub_devicelist_options *dlo;

    const char *peek() const { return next < argc ? argv[next] : nullptr; }
};

unsigned char *member(const Set &s, Parse &p)
{
    unsigned char *base = s.rec == Rec::Opt ? reinterpret_cast<unsigned char *>(p.opts)
                                            : reinterpret_cast<unsigned char *>(p.dlo);
    return base + s.off;
}

void apply_store(const Set &s, Parse &p)
{
    if (s.rec == Rec::None)
        return;
    unsigned char *m = member(s, p);
    uint32_t value = s.value;
    if (s.op == Op::Or) {
        uint32_t old = 0;
        if (s.size == 1) {
            old = *m;
        } else if (s.size == 2) {
            uint16_t v;
            std::memcpy(&v, m, 2);
            old = v;
        } else {
            std::memcpy(&old, m, 4);
        }
        value |= old;
    }
    if (s.size == 1) {
        *m = static_cast<unsigned char>(value);
    } else if (s.size == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(m, &v, 2);
    } else {
        std::memcpy(m, &value, 4);
    }
}

[[noreturn]] void invalid_use(const Option &o)
{
    const char *name = o.use_name != nullptr ? o.use_name : o.names[0] + 1;
    std::string text = std::string("\n\n\tERROR: invalid use of -") + name + " option.\n";
    std::puts(text.c_str());
    std::fflush(stdout);
    std::exit(-1);
}

// The trace log of "-dbg_log" is a fixed name in the current directory:
// refuse to append through a link or to anything but a plain file, so a
// link planted there cannot redirect the appends of a privileged run.
bool log_file_is_safe(const char *name)
{
    int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return plain;
}

void run_action(Action a)
{
    switch (a) {
    case Action::Dbg:
        setZubDebug(0x40FFFF);
        break;
    case Action::DbgLog:
        setZubDebug(0xFFFF);
        if (log_file_is_safe("inquiry.log")) {
            setOutputFile("inquiry.log");
        } else {
            std::fputs("Opening of debug out file failed\n", stdout);
            std::fflush(stdout);
        }
        printInquiryHeader();
        break;
    case Action::SortRaw:
        dbg_printf(__FILE__, __LINE__, 0, nullptr, nullptr, "option -sortraw will be ignored");
        break;
    case Action::None:
    case Action::Help:
        break;
    }
}

void apply(const Option &o, Parse &p)
{
    if (o.mode >= 0)
        p.opts->display_mode = static_cast<uint32_t>(o.mode);
    for (const Set &s : o.sets)
        apply_store(s, p);

    switch (o.arg) {
    case Arg::None:
        break;
    case Arg::Hex:
    case Arg::Dec: {
        const char *a = p.peek();
        if (a == nullptr)
            invalid_use(o);
        ++p.next;
        // Leading digits only, no error: text without digits gives 0.
        long v = std::strtol(a, nullptr, o.arg == Arg::Hex ? 16 : 10);
        Set dest = o.dest;
        dest.value = static_cast<uint32_t>(v);
        apply_store(dest, p);
        break;
    }
    case Arg::Text:
    case Arg::OptText: {
        const char *a = p.peek();
        if (a == nullptr) {
            if (o.arg == Arg::Text)
                invalid_use(o);
            break;
        }
        if (std::strlen(a) > o.limit)
            invalid_use(o);
        ++p.next;
        qemStrcpy_cf(reinterpret_cast<char *>(member(o.dest, p)), static_cast<size_t>(o.limit) + 1, a,
                     __FILE__, __LINE__, 0);
        apply_store(o.arg_set, p);
        break;
    }
    case Arg::Choice: {
        const Option *sub = find_option(o.choice, p.peek());
        if (sub == nullptr)
            invalid_use(o);
        ++p.next;
        apply(*sub, p);
        break;
    }
    }

    run_action(o.action);

    if (o.follows) {
        const Option *sub = find_option(o.then, p.peek());
        if (sub != nullptr) {
            ++p.next;
            apply(*sub, p);
        }
    }
}

} // namespace
} // namespace inq

extern "C" int ParseCmdLineOptions(int argc, char **argv, T_INQUIRY_OPTIONS *opts,
                                   t_zub_devicelist_options *dlo)
{
    using namespace inq;
    opts->display_mode = 0;
    opts->hide_no_data = 1;
    dlo->printf_dots_f = 1;
    dlo->sid = 0;
    opts->vql_report = 0;
    opts->vql_form_given = 0;
    dlo->get_spoofed_inquiry_data = 1;

    Parse p{argc, argv, 1, opts, dlo};
    while (p.next < argc) {
        const char *arg = argv[p.next++];
        const Option *o = find_option(Scope::Top, arg);
        if (o == nullptr) {
            std::printf("\n\n\t\t ERROR: %s is an invalid option.\n\n", arg);
            help_screen();
            return -1;
        }
        if (ZUB_EARLIER_LEVEL && (std::strcmp(arg, "-ping") == 0 || std::strcmp(arg, "-list") == 0)) {
            if (opts->vql_form_given) {
                // "-ping" and "-list" ask for two different reports.
                std::puts("\n\n\t\t ERROR: -ping and -list cannot be specified together.\n");
                vql_help_screen();
                return -1;
            }
        }
        if (o->action == Action::Help) {
            if (opts->vql_report)
                vql_help_screen();
            else
                help_screen();
            return -1;
        }
        apply(*o, p);
    }

    const uint32_t mode = opts->display_mode;
    if ((mode == 5 || mode == 6 || mode == 17) && !opts->one_device) {
        std::puts("\n\n\t\t ERROR: -page option is only valid with -dev option\n");
        help_screen();
        return -1;
    }
    if ((opts->f_glimmark ? 1 : 0) + (opts->f_pseudo ? 1 : 0) + (opts->f_real ? 1 : 0) > 1) {
        std::puts("\n\n\t\t ERROR: -f_glimmark, -f_pseudo, and -f_real are mutually exclusive.\n");
        help_screen();
        return -1;
    }
    if (ZUB_EARLIER_LEVEL && opts->vql_report && !opts->vql_form_given) {
        vql_help_screen();
        return -1;
    }
    if (opts->vql_report && !opts->vql_form_given) {
        std::puts("\n\n\t\t ERROR: -ping or -list must be specified with -vql.\n");
        vql_help_screen();
        return -1;
    }
    if (opts->snia_test && mode != 0) {
        help_screen();
        return -1;
    }
    return 0;
}
