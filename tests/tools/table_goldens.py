#!/usr/bin/env python3
"""Prints tests/tool_tables/inq_golden.h: the expected texts of the device
tables for the devices of tests/tool_tables/tables_fixture.h.

Each table is built here from the layout rules of the tool's
device tables (the standard table and the array device tables): the column
start values, which inquiry bytes and record fields fill them, and the
printf-style row formats, applied with python's % formatting, which follows
C's printf for these conversions.

    python3 tests/tools/table_goldens.py > tests/tool_tables/inq_golden.h
"""
import sys

ZUB_CMD_OK_BUFFER = 0x02
ZUB_BTL_LUN = 0x04


class Device:
    """A device record as the fixture builds it."""

    def __init__(self, path):
        self.path = path
        self.inq = bytearray(260)
        self.inquiry_status = 0
        self.capacity_state = 0
        self.block_size = 0
        self.num_blocks = 0
        self.capacity_kb = 0
        self.is_qrv = False
        self.zelm_serial = ""
        self.dev_num = 0
        self.model = 0
        self.short_serial = ""
        self.hds_serial = None
        self.jova = None           # (vlu, lun, state)
        self.dovanti_flag = False
        self.dovanti_text = None   # the file-server LUN record's text
        self.label_found = False
        self.label_mpfs = False
        self.volume_size = 0
        self.volume_name = ""
        self.btl_valid = 0
        self.bus = self.target = self.lun = 0
        self.director = self.port = 0
        self.ucode_date = 0
        self.cmd_success = 0

    def inquiry(self, vend, prod, rev, ser36):
        self.inquiry_status = 1
        self._put(8, vend, 8)
        self._put(16, prod, 16)
        self._put(32, rev, 4)
        if ser36:
            self._put(36, ser36, 8)
        return self

    def _put(self, offset, text, width):
        self.inq[offset:offset + width] = b" " * width
        data = text.encode()[:width]
        self.inq[offset:offset + len(data)] = data

    def byte(self, offset, value):
        self.inq[offset] = value
        return self

    def bytes(self, offset, values):
        self.inq[offset:offset + len(values)] = bytearray(values)
        return self

    def capacity(self, block_size, blocks):
        self.capacity_state = 1
        self.block_size = block_size
        self.num_blocks = blocks
        self.capacity_kb = (block_size * blocks) >> 10
        return self

    def capacity_failed(self):
        self.capacity_state = 2
        return self

    def maker(self, serial, dev_num, model):
        self.is_qrv = True
        self.zelm_serial = serial
        self.dev_num = dev_num
        self.model = model
        return self

    def text(self, first, last):
        """Inquiry bytes first..last as a C string (up to the first NUL)."""
        raw = bytes(self.inq[first:last + 1])
        return raw.split(b"\0", 1)[0].decode("latin-1")


def fleet():
    m1 = Device("/dev/rdsk/c1t0d0s2").inquiry("QRV", "ZELMORANT", "5874", "9A01E000")
    m1.short_serial = "A01E000"
    m1.maker("000187900123", 0x1A, 0x500).capacity(512, 2097152)
    m1.byte(44, 0x31).byte(130, 0x08).byte(108, 0x18).byte(109, 0x03).byte(76, 0x00)
    m1.bytes(124, [0x01, 0x87, 0x90, 0x01, 0x23])
    m1.bytes(114, list("VOL001".encode("cp037")))
    m1.bytes(122, [0x21, 0x01])
    m1.btl_valid, m1.bus, m1.target, m1.lun = 0x0F, 1, 0x1F, 3
    m1.director, m1.port, m1.ucode_date, m1.cmd_success = 17, 1, 0x20261227, ZUB_CMD_OK_BUFFER

    m2 = Device("/dev/rdsk/c1t1d0s2").inquiry("QRV", "ZELMORANT", "5874", "12345678")
    m2.short_serial = "X"
    m2.maker("123456789012", 0xFFF, 0x800).capacity_failed()
    m2.byte(44, 0x00).byte(49, 0x26).byte(108, 0x27)
    m2.bytes(114, list("CKD001".encode("cp037")))
    m2.bytes(122, [0x21, 0x01])
    m2.director, m2.port, m2.ucode_date = 17, 1, 0x20250101

    m3 = Device("/dev/rdsk/c10t50060482D52E6A07d12s2").inquiry("QRV", "ZELMORANT", "5977", "55443322")
    m3.short_serial = "554433"
    m3.maker("987654321098", 0x1000, 0x300).capacity(4096, 1000)
    m3.byte(120, 0x04).byte(130, 0x20).byte(136, 0x20).bytes(122, [0x05, 0x02])
    m3.btl_valid, m3.lun = ZUB_BTL_LUN, 0x10
    m3.director, m3.port, m3.ucode_date = 17, 1, 0x20240630

    o1 = Device("/dev/rdsk/c2t0d0s2").inquiry("SEAGATE", "ST39103LCSUN9.0G", "034A", "LS123456")
    o1.short_serial = "LS123456"
    o1.capacity(512, 17689267)

    n1 = Device("/dev/rdsk/c3t0d0s2").capacity(512, 2048)
    n1.cmd_success = ZUB_CMD_OK_BUFFER

    f1 = Device("/dev/rdsk/c5t0d0s2").inquiry("HITACHI", "OPEN-V      -SUN", "5001", "50123000")
    f1.hds_serial = "50123"
    f1.capacity_failed()

    z1 = Device("/dev/rdsk/c6t0d0s2")
    return dict(m1=m1, m2=m2, m3=m3, o1=o1, n1=n1, f1=f1, z1=z1)


# ---- texts shared by the tables ------------------------------------------------------------

def flags_byte(d):
    return d.inq[44] or d.inq[49] or d.inq[120]


def protection(d, mirrored_first):
    f = flags_byte(d)
    level = "RAID-6" if d.inq[130] & 0x20 else "RAID-5" if d.inq[130] & 0x08 else "RAID-S"
    vraid = not d.inq[44] & 0x01
    if f & 0x10 and f & 0x20:
        return level + "/mirrored"
    if f & 0x10:
        return level
    if f & 0x04:
        text = "VQL1" if f & 0x02 else "VQL2"
        suffixes = [("/mirrored", f & 0x20), ("/V-RAID", vraid)]
        if not mirrored_first:
            suffixes.reverse()
        return text + "".join(s for s, on in suffixes if on)
    if vraid:
        return "V-RAID"
    return "mirrored" if f & 0x20 else "unprotected"


def model_text(model, with_8):
    names = {0x300: "ZELM3", 0x400: "ZELM4", 0x500: "ZELM5", 0x600: "ZELM6", 0x700: "ZELM7"}
    if with_8:
        names[0x800] = "ZELM8"
    return names.get(model, "-----")


def director_text(d):
    if d.model == 0x300:
        return "%2d-%d" % (d.director, d.port)
    group = (d.director - 1) >> 4
    letter = "?" if group >= 26 or group < 0 else chr(ord("a") + group)
    return "%2d%c%d" % (((d.director - 1) & 0xF) + 1, letter, d.port)


def product(d):
    prod = d.text(16, 31)
    if d.hds_serial is not None and " " in prod:
        prod = prod[:prod.index(" ")]
    return prod


def remote_side(d):
    f = flags_byte(d)
    if not f & 0x04:
        return None
    return "R1" if f & 0x02 else "R2"


def kb_text(d):
    return "%8d" % ((d.block_size * d.num_blocks) >> 10)


def c_literal(name, text):
    out = ["const char *const %s =" % name]
    for line in text.splitlines(keepends=True):
        out.append('"%s"' % line.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n"))
    out.append('"";')
    return "\n".join(out) + "\n"


# ---- the standard table ------------------------------------------------------------------

def standard(devices, compat=False, show_volume=False, win_volumes=False, show_dovanti=False,
             show_jovantis=False, show_btl=False, dlo_dovanti=False, dlo_sid=False, hide_no_data=False,
             no_filters=False):
    w = max([8] + [len(d.path) for d in devices]) + 1
    n = w + 54
    if show_volume:
        n += 9 if compat else 13
    elif not compat:
        n += 4
    n += 8 * win_volumes + 13 * show_dovanti + 19 * show_jovantis + 15 * dlo_sid + 16 * show_btl
    dash = "-" * n + "\n"
    if show_volume:
        title = "%s:VEND    :PROD            :REV   :SER NUM    :Volume  :CAP(kb)     " % "DEVICE".ljust(w)
    else:
        title = "%s:VEND    :PROD            :REV   :SER NUM    :CAP(kb)     " % "DEVICE".ljust(w)
    title += ":WIN vol" * win_volumes + ":DOVANTI INFO" * show_dovanti + "   :ZELM ID    " * dlo_sid
    title += " :VLU :CLUN :State  " * show_jovantis + " :Bus :Tid :Lun " * show_btl
    out = "\n" + dash + title + "\n" + dash
    for d in devices:
        if not no_filters and hide_no_data and d.inquiry_status != 1 and d.capacity_state != 1:
            continue
        vend = prod = rev = ser = "----"
        volume = ""
        if d.inquiry_status == 1:
            vend, prod, rev = d.text(8, 15), product(d), d.text(32, 35)
            if d.hds_serial is not None:
                ser = d.hds_serial
            elif d.inq[36] != 0:
                ser = d.text(36, 43)
                if not compat:
                    ser = d.short_serial
            volume = ("%5X" if compat else "%05X") % d.dev_num
        if d.capacity_state == 1:
            cap = "%7u" % d.volume_size if win_volumes else kb_text(d)
        elif d.capacity_state == 2:
            cap = " FAILED"
        else:
            cap = " ----- "
        head = (d.path.ljust(w), vend, prod, rev, ser)
        if compat and show_volume:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%8s:%7s" % (head + (volume, cap))
        elif compat:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%7s " % (head + (cap,))
        elif show_volume and win_volumes:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%8s:%12s:%4s" % (head + (volume, cap, d.volume_name))
        elif show_volume:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%8s:%12s" % (head + (volume, cap))
        elif win_volumes:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%12s:%4s" % (head + (cap, d.volume_name))
        else:
            row = "%s:%-8s:%-16s:%-6s:%-11s:%12s" % (head + (cap,))
        if dlo_dovanti:
            if d.label_found:
                row += ":Dovanti" + (":QMFS " if d.label_mpfs else " " * 6)
            elif d.dovanti_flag and d.dovanti_text is not None:
                # The decimal number behind the first "LUN". A text without
                # "LUN" has no number to print; the tool reads it as 0,
                # which ":%11.d" prints as blanks.
                at = d.dovanti_text.find("LUN")
                digits = ""
                if at >= 0:
                    for c in d.dovanti_text[at + 3:]:
                        if not c.isdigit():
                            break
                        digits += c
                num = int(digits or "0")
                row += ":" + (" " * 11 if num == 0 else "%11d" % num)
            elif d.dovanti_flag:
                row += ":      "
            else:
                row += ":" + " " * 13
        if dlo_sid:
            if "QRV" in vend:
                row += "  :%02X" % d.inq[76] + "".join("%02X" % b for b in d.inq[124:129])
            else:
                row += "  :N/A         "
        if show_jovantis:
            if d.jova is not None:
                vlu, lun, state = d.jova
                names = {100: "NO EXIST", 101: "UNASSIGN", 102: "ASSIGNED"}
                row += ":%4x" % vlu + ((" :%4x " % lun) if compat else (" :%05d" % lun))
                row += ":%-8s" % names.get(state, "UNKNOWN?")
            else:
                row += ":    :    :       "
        if show_btl:
            row += ":%4x:%4x:%4x" % (d.bus, d.target, d.lun)
        out += row + "\n"
    return out


# ---- the array device tables -------------------------------------------------------------

def all_table(devices):
    dash = "-" * 130 + "\n"
    out = dash + ("DEVICE             :SERIAL # :VEND    :PROD      :MODEL :REV  :BCV?:R? :CKD?:SM? "
                  ":CAP(KB)   :BLKSZ:FC/UL?:PROTECTION  :ZELM SERIAL#\n") + dash
    for d in devices:
        serial, vend, prod, model, rev = "--------", "------", "--------", "-----", "----"
        bcv, r, ckd, sm, cap, blksz, fcul, prot, zser = "---", "--", "---", "---", " ----- ", " --- ", " ---- ", \
            "-------", " ---------"
        if d.inquiry_status == 1:
            vend, prod, rev, serial = d.text(8, 15), product(d), d.text(32, 35), d.text(36, 43)
            if d.is_qrv:
                b108, b109 = d.inq[108], d.inq[109]
                bcv = "BCV" if b108 & 0x08 else "   "
                r = remote_side(d) or "  "
                ckd = "CKD" if b108 & 0x02 else "   "
                fcul = "FIBRE" if b108 & 0x10 else "ULTRA" if b108 & 0x20 else "   "
                sm = ("S" if b109 & 0x01 else " ") + ("M" if b109 & 0x02 else " ") + "  "
                model = model_text(d.model, False)
                prot = protection(d, True)
                zser = "  " + d.zelm_serial[2:] if d.zelm_serial[:2] == "00" else d.zelm_serial
        if d.capacity_state == 1:
            cap, blksz = kb_text(d), "%5d" % d.block_size
        elif d.capacity_state == 2:
            cap, blksz = " FAILED", "    "
        prod = prod[:9]
        out += ("%-19s:%-9s:%-8s:%-10s:%-6s:%-5s:%-4s:%-3s:%-4s:%-4s:%-10s:%-5s:%-6s:%-12s:%-12s\n"
                % (d.path, serial, vend, prod, model, rev, bcv, r, ckd, sm, cap, blksz, fcul, prot, zser))
    return out


def et_table(devices, compat):
    gap = "" if compat else "  "
    dash = "-" * (111 if compat else 113) + "\n"
    out = dash
    out += "RAW                    SERIAL  %s  BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM   DEVICE                     UDATE   \n" % gap
    out += "DEVICE NAME            NUMBER  %s  REG?   R2?    FBA?    ULTRA/ META   MODEL  PROTECTION   WD? DIR-P  (YYYYMMDD) \n" % gap
    out += " " * (55 if compat else 57) + "ISCSI? \n" + dash
    for d in devices:
        if not d.is_qrv:  # "-et" sets f_qrv
            continue
        serial, bcv, r, ckd, link, sm, model, prot, wd, dirp, udate = \
            "----", "---", "---", "----", "----", "   ", "----", "----", "  ", "----", "   ----"
        if d.inquiry_status == 1:
            b108 = d.inq[108]
            serial = d.text(36, 43) if compat else d.short_serial
            bcv = "BCV" if b108 & 0x08 else "REG"
            r = remote_side(d) or "N/A"
            ckd = "CKD" if b108 & 0x02 else "FBA"
            link = "FIBRE" if b108 & 0x10 else "ULTRA" if b108 & 0x20 else "ISCSI" if d.inq[136] & 0x20 else "N/A"
            sm = ("S" if d.inq[109] & 0x01 else " ") + ("M" if d.inq[109] & 0x02 else " ") + " "
            model = model_text(d.model, True)
            prot = protection(d, False)
            dd, p = d.inq[122], d.inq[123]
            if b108 & 0x04:
                dirp = "R%02d%c-%d" % ((dd & 0xF) + 1, chr(ord("A") + (dd >> 4)), p)
            else:
                dirp = "R%02d-%d" % (dd + 1, p)
            if b108 & 0x01:
                wd = "WP"
            udate = "%x" % d.ucode_date
        fmt = "%-22s:%-9s:%-6s:%-6s:%-7s:%-6s:%-6s:%-6s:%-12s:%-3s:%-7s:%-9s\n" if compat else \
            "%-22s:%-11s:%-6s:%-6s:%-7s:%-6s:%-6s:%-6s:%-12s:%-3s:%-7s:%-9s\n"
        out += fmt % (d.path, serial, bcv, r, ckd, link, sm, model, prot, wd, dirp, udate)
    return out


def ckd_table(devices):
    dash = "-" * 77 + "\n"
    out = dash + "DEVICE                 :CKD DEV :LABEL  :VEND    :REV   :SER NUM    :CAP(kb) \n" + dash
    for d in devices:
        ckd, label, vend, rev, ser = "-----", "-" * 10, "-" * 10, "-" * 10, "-" * 13
        if d.inquiry_status == 1:
            vend, rev, ser = d.text(8, 15), d.text(32, 35), d.text(36, 43)
            if d.is_qrv:
                ckd = "YES" if d.inq[108] & 0x02 else "NO"
                label = bytes(d.inq[114:120]).decode("cp037")
        out += "%-23s:%-8s:%-7s:%-8s:%-6s:%11s:%8d\n" % (d.path, ckd[:3], label[:6], vend[:8], rev[:4], ser,
                                                        d.capacity_kb)
    return out


def zub_table(devices, btl_decided=False):
    """btl_decided: bus, target, LUN and W are what the list build found;
    they are left empty (the test does not compare them)."""
    w = max([8] + [len(d.path) for d in devices]) + 1
    out = "\n"
    for line in ("0 = BCV", "1 = VQL Group", "2 = CKD", "3 = Fibre/Ultra", "4 = Shared", "5 = Meta",
                 "6 = Raid/Mirrored/Both/Unprotected"):
        out += "       " + line + "\n"
    out += "%s------------------------------------------------------------------\n" % ("-" * w)
    out += "%s:VND :REV : Vol: Dir:Properties: BTLLW:CAP(KB)  :BlkSz: ZelmSerial#\n" % "DEVICE".ljust(w)
    out += "%s---------------------0123456---------------------------------------\n" % ("-" * w)
    for d in devices:
        vnd, rev, vol, dirt, props, zser, cap, blksz = "------", "----", " - ", " - ", " " * 7, " ---------", \
            " ----- ", " --- "
        b = t = l = "-"
        wmark = " "
        if d.inquiry_status == 1:
            vnd, rev = d.text(8, 15), d.text(32, 35)
            if d.is_qrv:
                b108, b109, f = d.inq[108], d.inq[109], flags_byte(d)
                side = remote_side(d)
                marks = [
                    "B" if b108 & 0x08 else " ",
                    {"R1": "1", "R2": "2"}.get(side, " "),
                    "C" if b108 & 0x02 else " ",
                    "F" if b108 & 0x10 else "U" if b108 & 0x20 else " ",
                    "S" if b109 & 0x01 else " ",
                    "M" if b109 & 0x02 else " ",
                    "B" if f & 0x10 and f & 0x20 else "R" if f & 0x10 else "M" if f & 0x20 else "U",
                ]
                props = "".join(marks)
                zser = d.zelm_serial
                vol = "%4x" % d.dev_num
                dirt = director_text(d)
        if d.capacity_state == 1:
            cap = kb_text(d)
            blksz = "   " if d.block_size == 512 else "%5d" % d.block_size
        elif d.capacity_state == 2:
            cap, blksz = " FAILED", "    "
        if d.btl_valid & 0x01:
            b = "%x" % d.bus
        if d.btl_valid & 0x02:
            t = "%x" % d.target
        if d.btl_valid & 0x04:
            l = "%02x" % d.lun
        if d.btl_valid & 0x08:
            wmark = "X"
        if btl_decided:
            b = t = l = wmark = ""
        out += "%s:%-3s:%-5s:%-3s %-4s %-10s: %s%s%s%s:%9s:%5s:%-12s\n" % (
            d.path.ljust(w), vnd[:3], rev[:4], vol, dirt, props[:7], b, t, l, wmark, cap, blksz, zser)
    return out


def gk_table(devices):
    dash = "-" * 77 + "\n"
    out = "\n" + dash + "DEVICE             : GK :VEND    :PROD            :REV   :SER NUM    :CAP(kb)\n" + dash
    for d in devices:
        vend = prod = rev = ser = "----"
        cap = " ----- "
        if d.inquiry_status == 1:
            vend, prod, rev, ser = d.text(8, 15), product(d), d.text(32, 35), d.text(36, 43)
        gk = "(GK)" if d.cmd_success & ZUB_CMD_OK_BUFFER else "    "
        if d.capacity_state == 1:
            cap = kb_text(d)
        elif d.capacity_state == 2:
            cap = " FAILED"
        out += "%-17s:%-4s:%-8s:%-16s:%-6s:%-11s:%7s\n" % (d.path, gk, vend, prod, rev, ser, cap)
    return out


def connect_table(devices):
    w = max([8] + [len(d.path) for d in devices]) + 1
    out = ""
    for d in devices:
        dirt, vnd, rev, zser = " - ", "------", "----", " ---------"
        if d.inquiry_status == 1:
            vnd, rev = d.text(8, 15)[:3], d.text(32, 35)
            if d.is_qrv:
                dirt, zser = director_text(d), d.zelm_serial
        out += "%s : %-3s : %-5s : %-4s : %-12s\n" % (d.path.ljust(w), vnd, rev, dirt, zser)
    return out


def main():
    f = fleet()
    m1, m2, m3, o1, n1, f1, z1 = (f[k] for k in ("m1", "m2", "m3", "o1", "n1", "f1", "z1"))
    parts = []
    parts.append(("k_std_default", standard([m1, o1, n1, z1, f1], hide_no_data=True)))
    nofilter = standard([m1, o1, n1, z1, f1], hide_no_data=True, no_filters=True)
    parts.append(("k_std_nofilter_row", [l + "\n" for l in nofilter.split("\n") if l.startswith(z1.path)][0]))

    # Every optional column.
    m1.label_found, m1.label_mpfs, m1.volume_size = True, True, 0

    def fileserver(path, text):
        d = Device(path).inquiry("DOVANTI", "FILESERVER", "0100", "").capacity(512, 1)
        d.volume_size = 77
        d.dovanti_flag = True
        d.dovanti_text = text
        return d
    d2 = fileserver("/dev/rdsk/c4t0d0s2", "fs01LUN12")
    d2.volume_name = "E:"
    d3 = fileserver("/dev/rdsk/c4t1d0s2", "fs02")
    d4 = fileserver("/dev/rdsk/c4t2d0s2", None)
    d5 = Device("/dev/rdsk/c4t3d0s2").inquiry("DOVANTI", "FILESERVER", "0100", "").capacity(512, 1)
    d5.volume_size, d5.label_found, d5.label_mpfs = 77, True, False
    j1 = Device("/dev/rdsk/c7t0d0s2").inquiry("DGC", "RAID 5", "0219", "").capacity(512, 0)
    j1.jova = (0x2A, 7, 102)
    j2 = Device("/dev/rdsk/c7t1d0s2").inquiry("DGC", "RAID 5", "0219", "").capacity(512, 0)
    j2.jova = (0x100, 12345, 7)
    parts.append(("k_std_all_columns",
                  standard([m1, d2, d3, d4, d5, j1, j2], show_volume=True, win_volumes=True, show_dovanti=True,
                           show_jovantis=True, show_btl=True, dlo_dovanti=True, dlo_sid=True)))
    f = fleet()
    m1, m2, m3, o1, n1, f1 = (f[k] for k in ("m1", "m2", "m3", "o1", "n1", "f1"))
    parts.append(("k_std_compat_volume", standard([m1], compat=True, show_volume=True)))
    parts.append(("k_std_compat_jova", standard([m1, j2], compat=True, show_jovantis=True)))
    parts.append(("k_std_empty", standard([])))
    parts.append(("k_std_long", standard([Device("/dev/rdsk/c1t0d0s2_padded_to_forty_chars").capacity(512, 2048)])))
    parts.append(("k_all", all_table([m1, m2, m3, o1, n1, f1])))
    parts.append(("k_et0", et_table([m1, o1, m2, m3], compat=False)))
    parts.append(("k_et1", et_table([m1, o1, m2, m3], compat=True)))
    parts.append(("k_ckd", ckd_table([m1, m2, o1, n1])))
    parts.append(("k_zub", zub_table([m1, m2, m3, o1, n1])))
    parts.append(("k_gk", gk_table([m1, m2, o1, n1, f1])))
    parts.append(("k_connect", connect_table([m1, m2, m3, o1, n1])))

    sys.stdout.write("""// inq_golden.h - expected texts of the device tables for the devices of
// tables_fixture.h, printed from the tables' rules and format strings by
// python3's printf-style formatting (not by the code under test):
// tests/tools/table_goldens.py prints this file.
#ifndef INQ_GOLDEN_H
#define INQ_GOLDEN_H

namespace tabletest {

""")
    sys.stdout.write("\n".join(c_literal(name, text) for name, text in parts))
    sys.stdout.write("""
} // namespace tabletest

#endif
""")
    return 0


if __name__ == "__main__":
    sys.exit(main())
