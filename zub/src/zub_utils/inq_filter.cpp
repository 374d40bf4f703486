// inq_filter.cpp - the row filter every device table asks, the column-width
// helpers, and the standard device table (display mode 0).

#include <cstdlib>
#include <cstring>
#include <string>

#include "inq_tables.h"

namespace {

constexpr int kCkdByte = 108;        // bit 0x02: CKD device
constexpr int kSidByteFirst = 76;    // the maker's array identity: byte 76, then 124-128
constexpr int kSidBytesRest = 124;

bool set(uint8_t flag) { return flag == 1; }

// One rule of the filter: when its option is set and hide() holds, the
// device is left out. Rules are tried in this order.
struct FilterRule {
    uint8_t T_INQUIRY_OPTIONS::*option;
    bool (*hide)(const T_ZUB_DEVICE &dev, const T_INQUIRY_OPTIONS &opts);
};

bool is_qrv(const T_ZUB_DEVICE &d) { return d.is_QRV_device != 0; }
bool valid_qrv(const T_ZUB_DEVICE &d) { return d.inquiry_status == 1 && is_qrv(d); }

const FilterRule kFilterRules[] = {
    {&T_INQUIRY_OPTIONS::hide_no_data,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) {
         return d.inquiry_status != 1 && d.capacity_state != 1;
     }},
    {&T_INQUIRY_OPTIONS::f_zelmvol,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &o) {
         return !(valid_qrv(d) && static_cast<uint32_t>(d.zelm_dev_num) == o.zelmvol_number);
     }},
    {&T_INQUIRY_OPTIONS::f_qrv, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return !is_qrv(d); }},
    {&T_INQUIRY_OPTIONS::f_dovanti,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.label_found == 0 && d.dovanti_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_jovantis, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.jova_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_storwrks,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.storwrks_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_hds, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.hds_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_shark, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.shark_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_compaq, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.compaq_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_netapp, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.netapp_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_s80, [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.s80_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_quillar,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.loomvex_flag == 0; }},
    {&T_INQUIRY_OPTIONS::f_ckd,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) {
         return !(valid_qrv(d) && d.inquiry_data != nullptr && (d.inquiry_data->data[kCkdByte] & 0x02));
     }},
    {&T_INQUIRY_OPTIONS::f_glimmark,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.mp_relation != ZUB_REL_PARENT; }},
    {&T_INQUIRY_OPTIONS::f_pseudo,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return d.os_relation != ZUB_REL_PARENT; }},
    {&T_INQUIRY_OPTIONS::f_real,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) {
         return d.os_relation == ZUB_REL_PARENT || d.mp_relation == ZUB_REL_PARENT;
     }},
    {&T_INQUIRY_OPTIONS::filter_4k,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return static_cast<uint32_t>(d.zelm_dev_num) > 4095u; }},
    {&T_INQUIRY_OPTIONS::f_size,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &o) {
         const uint32_t kb = static_cast<uint32_t>(d.capacity_kb);
         return !(d.capacity_state == 1 && kb > 0 && kb <= o.max_size_kb);
     }},
    {&T_INQUIRY_OPTIONS::f_sid,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &o) {
         return !(valid_qrv(d) && std::memcmp(d.zelm_serial_, o.sid_serial, sizeof d.zelm_serial_) == 0);
     }},
    {&T_INQUIRY_OPTIONS::f_qrv_or_jova,
     [](const T_ZUB_DEVICE &d, const T_INQUIRY_OPTIONS &) { return !is_qrv(d) && d.jova_flag == 0; }},
};

static_assert(sizeof(((T_ZUB_DEVICE *)0)->zelm_serial_) == INQ_SID_SERIAL_LEN, "f_sid compares 13 bytes");

// The LUN number of a file-server LUN's name text: the decimal number
// behind its first "LUN"; 0 when the text holds no "LUN".
long dovanti_lun_number(const char *name)
{
    const char *lun = std::strstr(name, "LUN");
    return lun == nullptr ? 0 : std::strtol(lun + 3, nullptr, 10);
}

const char *lun_state_text(uint32_t state)
{
    switch (state) {
    case 100: return "NO EXIST";
    case 101: return "UNASSIGN";
    case 102: return "ASSIGNED";
    default: return "UNKNOWN?";
    }
}

int standard_dash_count(int width, const T_INQUIRY_OPTIONS &o, const t_zub_devicelist_options &dlo)
{
    int n = width + 54;
    if (set(o.show_volume))
        n += set(o.compat) ? 9 : 13;
    else if (!set(o.compat))
        n += 4;
    if (set(o.win_volumes))
        n += 8;
    if (set(o.show_dovanti))
        n += 13;
    if (set(o.show_jovantis))
        n += 19;
    if (set(dlo.sid))
        n += 15;
    if (set(o.show_btl))
        n += 16;
    return n;
}

void standard_row(T_ZUB_DEVICE *dev, int width, const T_INQUIRY_OPTIONS &o, const t_zub_devicelist_options &dlo)
{
    const std::string device = inq::padded(inq::device_path(dev), width);
    char vend[INQ_TEXT_LEN] = "----";
    char prod[INQ_TEXT_LEN] = "----";
    char rev[INQ_TEXT_LEN] = "----";
    char ser[INQ_TEXT_LEN] = "----";
    char volume[INQ_TEXT_LEN] = "----"; // the device number is known only from valid inquiry data
    char capacity[INQ_TEXT_LEN] = " ----- ";

    if (inq_has_inquiry(dev)) {
        const unsigned char *inq = dev->inquiry_data->data;
        inq_inquiry_text(dev, 8, 8, vend);
        inq_product_text(dev, prod);
        inq_inquiry_text(dev, 32, 4, rev);
        if (dev->hds != nullptr) {
            size_t n = strnlen(dev->hds->serial, sizeof dev->hds->serial);
            std::memcpy(ser, dev->hds->serial, n);
            ser[n] = '\0';
        } else if (inq[36] != 0) {
            if (set(o.compat))
                inq_inquiry_text(dev, 36, 8, ser);
            else
                std::snprintf(ser, sizeof ser, "%.*s", static_cast<int>(sizeof dev->short_serial - 1),
                              dev->short_serial);
        }
        std::snprintf(volume, sizeof volume, set(o.compat) ? "%5X" : "%05X",
                      static_cast<unsigned>(dev->zelm_dev_num));
    }

    if (dev->capacity_state == 1 && !set(o.win_volumes))
        std::snprintf(capacity, sizeof capacity, "%8ld", inq_capacity_kb(dev));
    else if (dev->capacity_state == 1)
        std::snprintf(capacity, sizeof capacity, "%7u", static_cast<unsigned>(dev->volume_size));
    else if (dev->capacity_state == 2)
        std::snprintf(capacity, sizeof capacity, " FAILED");

    const char *d = device.c_str();
    const std::string vname(dev->volume_name, strnlen(dev->volume_name, sizeof dev->volume_name));
    const char *vn = vname.c_str();
    if (set(o.compat) && set(o.show_volume))
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%8s:%7s", d, vend, prod, rev, ser, volume, capacity);
    else if (set(o.compat))
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%7s ", d, vend, prod, rev, ser, capacity);
    else if (set(o.show_volume) && set(o.win_volumes))
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%8s:%12s:%4s", d, vend, prod, rev, ser, volume, capacity, vn);
    else if (set(o.show_volume))
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%8s:%12s", d, vend, prod, rev, ser, volume, capacity);
    else if (set(o.win_volumes))
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%12s:%4s", d, vend, prod, rev, ser, capacity, vn);
    else
        inq_out("%s:%-8s:%-16s:%-6s:%-11s:%12s", d, vend, prod, rev, ser, capacity);

    if (set(dlo.dovanti)) {
        if (dev->label_found != 0) {
            inq_out(":Dovanti%s", dev->label_mpfs_flag == 1 ? ":QMFS " : "      ");
        } else if (dev->dovanti_flag != 0) {
            const T_IDOVANTI_DEVICE *r = dev->dovanti;
            if (r != nullptr && r->lun_name != nullptr && r->lun_name[0] != '\0')
                inq_out(":%11.d", static_cast<int>(dovanti_lun_number(r->lun_name)));
            else
                inq_out(":      ");
        } else {
            inq_out(":             ");
        }
    }

    if (set(dlo.sid)) {
        if (std::strstr(vend, "QRV") != nullptr) {
            const unsigned char *inq = dev->inquiry_data->data;
            inq_out("  :%02X", inq[kSidByteFirst]);
            for (int i = 0; i < 5; ++i)
                inq_out("%02X", inq[kSidBytesRest + i]);
        } else {
            inq_out("  :N/A         ");
        }
    }

    if (set(o.show_jovantis)) {
        const T_Jovantis_DEVICE *j = dev->jova;
        if (dev->jova_flag != 0 && j != nullptr) {
            inq_out(":%4x", j->vlu_number);
            if (set(o.compat))
                inq_out(" :%4x ", j->lun_number);
            else
                inq_out(" :%05d", j->lun_number);
            inq_out(":%-8s", lun_state_text(j->lun_state));
        } else {
            inq_out(":    :    :       ");
        }
    }

    if (set(o.show_btl))
        inq_out(":%4x:%4x:%4x", static_cast<uint16_t>(dev->bus), static_cast<uint16_t>(dev->target),
                static_cast<uint16_t>(dev->lun));
    inq_out("\n");
}

} // namespace

extern "C" {

int filters_say_skip_this_device(T_ZUB_DEVICE *dev, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    (void)dlo;
    if (dev == nullptr || opts == nullptr)
        return dev == nullptr;
    if (set(opts->no_filters))
        return 0;
    // Every set filter may hide the device; none of them alone decides to
    // show it, so "-et -f_4k" keeps only the maker's devices up to 4095.
    for (const FilterRule &rule : kFilterRules) {
        if (set(opts->*rule.option) && rule.hide(*dev, *opts))
            return 1;
    }
    return 0;
}

int calc_maximums(T_ZUB_ARRAY_LIST *list, int *path_width, int *ident_width)
{
    for (int i = 0; i < inq::list_count(list); ++i) {
        const T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr)
            continue;
        const int path = static_cast<int>(strnlen(dev->dev_name, ZUB_DEV_NAME_LEN - 1));
        if (path_width != nullptr && path > *path_width)
            *path_width = path;
        if (ident_width != nullptr && dev->identifier != nullptr) {
            const int ident = static_cast<int>(std::strlen(dev->identifier));
            if (ident > *ident_width)
                *ident_width = ident;
        }
    }
    return 0;
}

int pad_str_to_len(char *text, int width, char fill)
{
    if (text == nullptr)
        return 0;
    size_t len = std::strlen(text);
    while (width > 0 && len < static_cast<size_t>(width))
        text[len++] = fill;
    text[len] = '\0';
    return 0;
}

int convert_ascii2ebcdic_if_needed(T_ZUB_DEVICE *dev)
{
    (void)dev;
    return 0;
}

int do_standard_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    t_zub_devicelist_options no_dlo{};
    const t_zub_devicelist_options &dl = dlo != nullptr ? *dlo : no_dlo;
    const T_INQUIRY_OPTIONS &o = *opts;
    const int width = inq::device_column_width(list);
    const std::string dashes = inq::repeat('-', standard_dash_count(width, o, dl));

    inq_out_hold();
    inq_out("\n");
    inq_out("%s\n", dashes.c_str());
    std::string title = inq::padded("DEVICE", width);
    title += set(o.show_volume) ? ":VEND    :PROD            :REV   :SER NUM    :Volume  :CAP(kb)     "
                                : ":VEND    :PROD            :REV   :SER NUM    :CAP(kb)     ";
    if (set(o.win_volumes))
        title += ":WIN vol";
    if (set(o.show_dovanti))
        title += ":DOVANTI INFO";
    if (set(dl.sid))
        title += "   :ZELM ID    ";
    if (set(o.show_jovantis))
        title += " :VLU :CLUN :State  ";
    if (set(o.show_btl))
        title += " :Bus :Tid :Lun ";
    inq_out("%s\n", title.c_str());
    inq_out("%s\n", dashes.c_str());

    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        convert_ascii2ebcdic_if_needed(dev);
        standard_row(dev, width, o, dl);
    }
    inq_out_release();
    return 0;
}

} // extern "C"
