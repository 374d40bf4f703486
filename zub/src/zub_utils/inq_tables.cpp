// inq_tables.cpp - the device tables of inquiry that describe the maker's
// array devices: all devices (-all), emulation and type (-et), CKD (-ckd),
// properties (-zub), gatekeepers (-gk) and connections (-connections).

#include <cstdio>
#include <cstring>
#include <string>

#include "inq_tables.h"
#include "zub/zub_util.h"

namespace {

// Bytes of the maker's standard INQUIRY data.
constexpr int kFlags108 = 108;  // 0x01 write protected, 0x02 CKD, 0x04 lettered director,
                                // 0x08 BCV, 0x10 fibre, 0x20 ultra SCSI
constexpr int kFlags109 = 109;  // 0x01 shared, 0x02 meta
constexpr int kCkdLabel = 114;  // 6 EBCDIC characters
// The raw director and port bytes are read by the -et table alone; -zub and -connections take the
// director and port members of the device record instead.
constexpr int kDirector = 122;
constexpr int kPort = 123;
constexpr int kFlags136 = 136;  // 0x20 iSCSI

// These bits are tested in the result of inq_device_flags, not in an INQUIRY byte directly.
// kFlagVqlSource is looked at only when kFlagVql is set.
constexpr unsigned char kFlagVql = 0x04;
constexpr unsigned char kFlagVqlSource = 0x02;
constexpr unsigned char kFlagRaid = 0x10;
constexpr unsigned char kFlagMirrored = 0x20;

// Copy text into a column buffer of INQ_TEXT_LEN bytes.
void put(char *column, const char *text) { std::snprintf(column, INQ_TEXT_LEN, "%s", text); }

// Cut a column to at most n characters.
void cut(char *column, size_t n)
{
    // The length test keeps the write inside the text, so n may be larger than the column buffer.
    // The column must already end in a NUL.
    if (std::strlen(column) > n)
        column[n] = '\0';
}

// Skip what the row filter hides; call fn(dev) for the rest, in list order.
template <typename Fn>
void for_each_shown(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts,
                    bool hook, Fn fn)
{
    for (int i = 0; i < inq::list_count(list); ++i) {
        T_ZUB_DEVICE *dev = inq::list_device(list, i);
        if (dev == nullptr || filters_say_skip_this_device(dev, dlo, opts))
            continue;
        // Runs after the filter and before fn: hidden devices are not converted, and fn reads the
        // record after the conversion. Only the -connections table passes false.
        if (hook)
            convert_ascii2ebcdic_if_needed(dev);
        fn(dev);
    }
}

// "S" in the first place for a shared device, "M" in the second for a meta device.
void share_meta(const unsigned char *inq, char *column, int blanks)
{
    // blanks must be at least 2, because the second place is written for a meta device. With 3
    // blanks, a device that is both shared and meta gives "SM" and one blank.
    std::string s(static_cast<size_t>(blanks), ' ');
    if (inq[kFlags109] & 0x01)
        s[0] = 'S';
    if (inq[kFlags109] & 0x02)
        s[1] = 'M';
    put(column, s.c_str());
}

} // namespace

extern "C" {

// Each column starts as a placeholder and is overwritten in layers. Valid inquiry data fills the
// vendor, product, revision and serial; is_QRV_device adds the array columns; the capacity depends
// on its own state. A device that lacks a layer keeps the dashes there, so the row always has all
// its columns.
int do_all_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const std::string dashes = inq::repeat('-', 130);
    inq_out("%s\n", dashes.c_str());
    inq_out("DEVICE             :SERIAL # :VEND    :PROD      :MODEL :REV  :BCV?:R? :CKD?:SM? :CAP(KB)   "
            ":BLKSZ:FC/UL?:PROTECTION  :ZELM SERIAL#\n");
    inq_out("%s\n", dashes.c_str());

    for_each_shown(list, dlo, opts, true, [](T_ZUB_DEVICE *dev) {
        char serial[INQ_TEXT_LEN] = "--------", vend[INQ_TEXT_LEN] = "------", prod[INQ_TEXT_LEN] = "--------";
        char model[INQ_TEXT_LEN] = "-----", rev[INQ_TEXT_LEN] = "----", bcv[INQ_TEXT_LEN] = "---";
        char r12[INQ_TEXT_LEN] = "--", ckd[INQ_TEXT_LEN] = "---", sm[INQ_TEXT_LEN] = "---";
        char capacity[INQ_TEXT_LEN] = " ----- ", blksz[INQ_TEXT_LEN] = " --- ", fcul[INQ_TEXT_LEN] = " ---- ";
        char protection[INQ_TEXT_LEN] = "-------", zserial[INQ_TEXT_LEN] = " ---------";

        if (inq_has_inquiry(dev)) {
            const unsigned char *inq = dev->inquiry_data->data;
            inq_inquiry_text(dev, 8, 8, vend);
            inq_product_text(dev, prod);
            inq_inquiry_text(dev, 32, 4, rev);
            inq_inquiry_text(dev, 36, 8, serial);
            if (dev->is_QRV_device != 0) {
                const unsigned char f = inq_device_flags(inq);
                put(bcv, (inq[kFlags108] & 0x08) ? "BCV" : "   ");
                // The source bit counts only together with the group bit: 0x06 gives "R1", 0x04
                // gives "R2", and 0x02 alone leaves the cell blank.
                put(r12, !(f & kFlagVql) ? "  " : (f & kFlagVqlSource) ? "R1" : "R2");
                put(ckd, (inq[kFlags108] & 0x02) ? "CKD" : "   ");
                // Fibre is tested first, so a device with both bits set shows "FIBRE".
                put(fcul, (inq[kFlags108] & 0x10) ? "FIBRE" : (inq[kFlags108] & 0x20) ? "ULTRA" : "   ");
                share_meta(inq, sm, 4);
                put(model, inq_model_text(dev->zelm_model, 0));
                inq_protection_text(inq, INQ_PROT_MIRRORED_FIRST, protection);
                inq_array_serial_text(dev, zserial);
                // Blanks replace the two leading zeros instead of removing them, so the remaining
                // digits keep their places: "001234567890" prints as two blanks and "1234567890".
                // A serial with a single leading zero stays as it is.
                if (zserial[0] == '0' && zserial[1] == '0')
                    zserial[0] = zserial[1] = ' ';
            }
        }
        // Stands outside the inquiry test, since a capacity can be known for a device without
        // inquiry data. A state other than 1 or 2 keeps the dashes.
        if (dev->capacity_state == 1) {
            std::snprintf(capacity, sizeof capacity, "%8ld", inq_capacity_kb(dev));
            std::snprintf(blksz, sizeof blksz, "%5d", dev->block_size);
        } else if (dev->capacity_state == 2) {
            put(capacity, " FAILED");
            put(blksz, "    ");
        }
        cut(prod, 9);
        inq_out("%-19s:%-9s:%-8s:%-10s:%-6s:%-5s:%-4s:%-3s:%-4s:%-4s:%-10s:%-5s:%-6s:%-12s:%-12s\n",
                inq::device_path(dev).c_str(), serial, vend, prod, model, rev, bcv, r12, ckd, sm, capacity,
                blksz, fcul, protection, zserial);
    });
    return 0;
}

// Prints one of two layouts. With compat set to 1 the serial column is 9 wide instead of 11, which
// is why the dashes and the blanks before "ISCSI?" are also two fewer. Heading, rule and row
// format must be changed together in both layouts. opts is read without a null test, so the caller
// must pass one.
int do_et_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const bool compat = opts->compat == 1;
    const std::string dashes = inq::repeat('-', compat ? 111 : 113);
    inq_out("%s\n", dashes.c_str());
    if (compat) {
        inq_out("RAW                    SERIAL    BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM   DEVICE"
                "                     UDATE   \n");
        inq_out("DEVICE NAME            NUMBER    REG?   R2?    FBA?    ULTRA/ META   MODEL  PROTECTION"
                "   WD? DIR-P  (YYYYMMDD) \n");
    } else {
        inq_out("RAW                    SERIAL      BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM   DEVICE"
                "                     UDATE   \n");
        inq_out("DEVICE NAME            NUMBER      REG?   R2?    FBA?    ULTRA/ META   MODEL  PROTECTION"
                "   WD? DIR-P  (YYYYMMDD) \n");
    }
    inq_out("%sISCSI? \n", inq::repeat(' ', compat ? 55 : 57).c_str());
    inq_out("%s\n", dashes.c_str());

    for_each_shown(list, dlo, opts, true, [compat](T_ZUB_DEVICE *dev) {
        char serial[INQ_TEXT_LEN] = "----", bcv[INQ_TEXT_LEN] = "---", r12[INQ_TEXT_LEN] = "---";
        char ckd[INQ_TEXT_LEN] = "----", attach[INQ_TEXT_LEN] = "----", sm[INQ_TEXT_LEN] = "   ";
        char model[INQ_TEXT_LEN] = "----", protection[INQ_TEXT_LEN] = "----", wd[INQ_TEXT_LEN] = "  ";
        char dirp[INQ_TEXT_LEN] = "----", udate[INQ_TEXT_LEN] = "   ----";

        if (inq_has_inquiry(dev)) {
            const unsigned char *inq = dev->inquiry_data->data;
            const unsigned char f = inq_device_flags(inq);
            // The two layouts also differ in the source of the serial: bytes 36 to 43 of the
            // inquiry data, or the short_serial member. The precision of size - 1 stops the read
            // inside short_serial even if it has no NUL.
            if (compat)
                inq_inquiry_text(dev, 36, 8, serial);
            else
                std::snprintf(serial, sizeof serial, "%.*s", static_cast<int>(sizeof dev->short_serial - 1),
                              dev->short_serial);
            put(bcv, (inq[kFlags108] & 0x08) ? "BCV" : "REG");
            put(r12, !(f & kFlagVql) ? "N/A" : (f & kFlagVqlSource) ? "R1" : "R2");
            put(ckd, (inq[kFlags108] & 0x02) ? "CKD" : "FBA");
            // The first match wins in the order fibre, ultra, iSCSI. The iSCSI bit is in another
            // byte than the first two, so it can be set along with them and is then not shown.
            put(attach, (inq[kFlags108] & 0x10)   ? "FIBRE"
                        : (inq[kFlags108] & 0x20) ? "ULTRA"
                        : (inq[kFlags136] & 0x20) ? "ISCSI"
                                                  : "N/A");
            share_meta(inq, sm, 3);
            put(model, inq_model_text(dev->zelm_model, 1));
            inq_protection_text(inq, INQ_PROT_VRAID_FIRST, protection);
            const unsigned d = inq[kDirector];
            const unsigned p = inq[kPort];
            // A lettered director packs two values in one byte: the low four bits plus 1 are the
            // number, the high four bits count from 'A'. Byte 0x23 with port 1 gives "R04C-1".
            // Without the letter flag the whole byte plus 1 is the number, so 0x10 with port 1
            // gives "R17-1".
            if (inq[kFlags108] & 0x04)
                std::snprintf(dirp, sizeof dirp, "R%02d%c-%d", static_cast<int>((d & 0xF) + 1),
                              static_cast<char>('A' + (d >> 4)), static_cast<int>(p));
            else
                std::snprintf(dirp, sizeof dirp, "R%02d-%d", static_cast<int>(d + 1), static_cast<int>(p));
            if (inq[kFlags108] & 0x01)
                put(wd, "WP");
            // Printed in hex because the date holds one decimal digit in each four bits; the hex
            // digits then read directly as YYYYMMDD.
            std::snprintf(udate, sizeof udate, "%x", dev->ucode_date);
        }
        if (compat)
            inq_out("%-22s:%-9s:%-6s:%-6s:%-7s:%-6s:%-6s:%-6s:%-12s:%-3s:%-7s:%-9s\n", inq::device_path(dev).c_str(),
                    serial, bcv, r12, ckd, attach, sm, model, protection, wd, dirp, udate);
        else
            inq_out("%-22s:%-11s:%-6s:%-6s:%-7s:%-6s:%-6s:%-6s:%-12s:%-3s:%-7s:%-9s\n",
                    inq::device_path(dev).c_str(), serial, bcv, r12, ckd, attach, sm, model, protection, wd, dirp,
                    udate);
    });
    return 0;
}

// The label and the yes/no column need an array device; the vendor, revision and serial need only
// valid inquiry data.
int do_ckd_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const std::string dashes = inq::repeat('-', 77);
    inq_out("%s\n", dashes.c_str());
    inq_out("DEVICE                 :CKD DEV :LABEL  :VEND    :REV   :SER NUM    :CAP(kb) \n");
    inq_out("%s\n", dashes.c_str());

    for_each_shown(list, dlo, opts, true, [](T_ZUB_DEVICE *dev) {
        char ckd[INQ_TEXT_LEN] = "-----", label[INQ_TEXT_LEN] = "----------", vend[INQ_TEXT_LEN] = "----------";
        char rev[INQ_TEXT_LEN] = "----------", ser[INQ_TEXT_LEN] = "-------------";
        if (inq_has_inquiry(dev)) {
            const unsigned char *inq = dev->inquiry_data->data;
            inq_inquiry_text(dev, 8, 8, vend);
            inq_inquiry_text(dev, 32, 4, rev);
            inq_inquiry_text(dev, 36, 8, ser);
            if (dev->is_QRV_device != 0) {
                put(ckd, (inq[kFlags108] & 0x02) ? "YES" : "NO");
                // Exactly six bytes, with no room for a NUL. The precision in the format below is
                // what stops the read at the end of the array.
                char ascii[6];
                sutl_ebcdic2ascii(inq + kCkdLabel, ascii, 6);
                std::snprintf(label, sizeof label, "%.6s", ascii);
            }
        }
        // The cuts matter for the placeholders too: the ten dashes of the label become six, and
        // those of the revision four.
        cut(ckd, 3);
        cut(label, 6);
        cut(vend, 8);
        cut(rev, 4);
        // The capacity_kb member is printed as it stands, without asking capacity_state, so this
        // table has no "FAILED" text.
        inq_out("%-23s:%-8s:%-7s:%-8s:%-6s:%11s:%8d\n", inq::device_path(dev).c_str(), ckd, label, vend, rev, ser,
                dev->capacity_kb);
    });
    return 0;
}

// Packs the properties of an array device into seven one-character places, explained by the
// numbered legend above the table. Place i of props belongs to legend line i, so a new property
// needs a legend line, a digit in the ruler and a wider props text and cut.
int do_zub_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const int width = inq::device_column_width(list);
    const std::string wdash = inq::repeat('-', width);
    inq_out("\n");
    inq_out("       0 = BCV\n");
    inq_out("       1 = VQL Group\n");
    inq_out("       2 = CKD\n");
    inq_out("       3 = Fibre/Ultra\n");
    inq_out("       4 = Shared\n");
    inq_out("       5 = Meta\n");
    inq_out("       6 = Raid/Mirrored/Both/Unprotected\n");
    inq_out("%s------------------------------------------------------------------\n", wdash.c_str());
    inq_out("%s:VND :REV : Vol: Dir:Properties: BTLLW:CAP(KB)  :BlkSz: ZelmSerial#\n",
            inq::padded("DEVICE", width).c_str());
    // The digits stand above the places of props. For an array device these begin 21 characters
    // after the device column: 3 for the vendor, 5 for the revision, 4 for the volume, 4 for the
    // director and 5 separators. A change to one of those widths has to move the digits as well.
    inq_out("%s---------------------0123456---------------------------------------\n", wdash.c_str());

    for_each_shown(list, dlo, opts, true, [width](T_ZUB_DEVICE *dev) {
        char vnd[INQ_TEXT_LEN] = "------", rev[INQ_TEXT_LEN] = "----", vol[INQ_TEXT_LEN] = " - ";
        char dir[INQ_TEXT_LEN] = " - ", props[INQ_TEXT_LEN] = "       ", zserial[INQ_TEXT_LEN] = " ---------";
        char capacity[INQ_TEXT_LEN] = " ----- ", blksz[INQ_TEXT_LEN] = " --- ";
        char b[INQ_TEXT_LEN] = "-", t[INQ_TEXT_LEN] = "-", l[INQ_TEXT_LEN] = "-", w[INQ_TEXT_LEN] = " ";

        if (inq_has_inquiry(dev)) {
            const unsigned char *inq = dev->inquiry_data->data;
            inq_inquiry_text(dev, 8, 8, vnd);
            inq_inquiry_text(dev, 32, 4, rev);
            if (dev->is_QRV_device != 0) {
                const unsigned char f = inq_device_flags(inq);
                if (inq[kFlags108] & 0x08)
                    props[0] = 'B';
                // The group role is shown as '1' or '2', matching "R1" and "R2" in the -all and
                // -et tables.
                if (f & kFlagVql)
                    props[1] = (f & kFlagVqlSource) ? '1' : '2';
                if (inq[kFlags108] & 0x02)
                    props[2] = 'C';
                if (inq[kFlags108] & 0x10)
                    props[3] = 'F';
                else if (inq[kFlags108] & 0x20)
                    props[3] = 'U';
                if (inq[kFlags109] & 0x01)
                    props[4] = 'S';
                if (inq[kFlags109] & 0x02)
                    props[5] = 'M';
                // The test for both bits has to come first: 0x30 gives 'B', while 0x10 alone gives
                // 'R', 0x20 alone 'M' and neither 'U'.
                props[6] = ((f & kFlagRaid) && (f & kFlagMirrored)) ? 'B'
                           : (f & kFlagRaid)                        ? 'R'
                           : (f & kFlagMirrored)                    ? 'M'
                                                                    : 'U';
                inq_array_serial_text(dev, zserial);
                std::snprintf(vol, sizeof vol, "%4x", static_cast<unsigned>(dev->zelm_dev_num));
                inq_director_text(dev->zelm_model, dev->director, dev->port, dir);
            }
        }
        if (dev->capacity_state == 1) {
            std::snprintf(capacity, sizeof capacity, "%8ld", inq_capacity_kb(dev));
            // A block size of 512 prints as blanks, so a number in this column means some other
            // size.
            if (dev->block_size == 512)
                put(blksz, "   ");
            else
                std::snprintf(blksz, sizeof blksz, "%5d", dev->block_size);
        } else if (dev->capacity_state == 2) {
            put(capacity, " FAILED");
            put(blksz, "    ");
        }
        // Each address part has its own valid bit and keeps its dash when that bit is clear. The
        // parts are printed with nothing between them: bus 1, target 2 and lun 3 give "1203". The
        // cast to 16 bits limits a negative value to four digits, so -1 prints as "ffff" and not
        // "ffffffff".
        if (dev->btl_valid & ZUB_BTL_BUS)
            std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(static_cast<uint16_t>(dev->bus)));
        if (dev->btl_valid & ZUB_BTL_TARGET)
            std::snprintf(t, sizeof t, "%x", static_cast<unsigned>(static_cast<uint16_t>(dev->target)));
        if (dev->btl_valid & ZUB_BTL_LUN)
            std::snprintf(l, sizeof l, "%02x", static_cast<unsigned>(static_cast<uint16_t>(dev->lun)));
        if (dev->btl_valid & ZUB_BTL_W)
            put(w, "X");
        cut(vnd, 3);
        cut(rev, 4);
        cut(props, 7);
        inq_out("%s:%-3s:%-5s:%-3s %-4s %-10s: %s%s%s%s:%9s:%5s:%-12s\n",
                inq::padded(inq::device_path(dev), width).c_str(), vnd, rev, vol, dir, props, b, t, l, w, capacity,
                blksz, zserial);
    });
    return 0;
}

// Lists each device the row filter lets through and marks the gatekeepers; it does not itself drop
// the others.
int do_GK_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    const std::string dashes = inq::repeat('-', 77);
    inq_out("\n");
    inq_out("%s\n", dashes.c_str());
    inq_out("DEVICE             : GK :VEND    :PROD            :REV   :SER NUM    :CAP(kb)\n");
    inq_out("%s\n", dashes.c_str());

    for_each_shown(list, dlo, opts, true, [](T_ZUB_DEVICE *dev) {
        char vend[INQ_TEXT_LEN] = "----", prod[INQ_TEXT_LEN] = "----", rev[INQ_TEXT_LEN] = "----";
        char ser[INQ_TEXT_LEN] = "----", gk[INQ_TEXT_LEN] = "    ", capacity[INQ_TEXT_LEN] = " ----- ";
        if (inq_has_inquiry(dev)) {
            inq_inquiry_text(dev, 8, 8, vend);
            inq_product_text(dev, prod);
            inq_inquiry_text(dev, 32, 4, rev);
            inq_inquiry_text(dev, 36, 8, ser);
        }
        // The mark comes from a success bit in the device record, not from inquiry data, so it can
        // appear on a row whose other cells are placeholders.
        if (dev->cmd_success_bits & ZUB_CMD_OK_BUFFER)
            put(gk, "(GK)");
        if (dev->capacity_state == 1)
            std::snprintf(capacity, sizeof capacity, "%8ld", inq_capacity_kb(dev));
        else if (dev->capacity_state == 2)
            put(capacity, " FAILED");
        inq_out("%-17s:%-4s:%-8s:%-16s:%-6s:%-11s:%7s\n", inq::device_path(dev).c_str(), gk, vend, prod, rev, ser,
                capacity);
    });
    return 0;
}

// Prints rows only, with no heading or rule. Director and serial need an array device; other
// devices keep the placeholders in those two columns.
int do_connect_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts)
{
    // Computed once before the first row and captured by value, so that all rows line up on the
    // same device column.
    const int width = inq::device_column_width(list);
    for_each_shown(list, dlo, opts, false, [width](T_ZUB_DEVICE *dev) {
        char dir[INQ_TEXT_LEN] = " - ", vnd[INQ_TEXT_LEN] = "------", rev[INQ_TEXT_LEN] = "----";
        char zserial[INQ_TEXT_LEN] = " ---------";
        if (inq_has_inquiry(dev)) {
            inq_inquiry_text(dev, 8, 8, vnd);
            cut(vnd, 3);
            inq_inquiry_text(dev, 32, 4, rev);
            if (dev->is_QRV_device != 0) {
                inq_director_text(dev->zelm_model, dev->director, dev->port, dir);
                inq_array_serial_text(dev, zserial);
            }
        }
        inq_out("%s : %-3s : %-5s : %-4s : %-12s\n", inq::padded(inq::device_path(dev), width).c_str(), vnd, rev,
                dir, zserial);
    });
    return 0;
}

} // extern "C"
