#!/usr/bin/env python3
"""Prints tests/tool_tables/demo_rows.h: the expected rows of the demo host's
devices (sim/hosts/demo.json) in the device tables.

The INQUIRY data of each device is laid out by the simulator's documented
rules (the table beside make_zelm_device and make_disk in
sim/simcore/src/sim_models.cpp); the record fields the device list takes
from the maker's page 0xC0 (device number, model, microcode date, director
and port, array serial) and from READ CAPACITY are the described values.
The rows are then printed by the table rules of table_goldens.py.

Fields the list build decides (bus/target/LUN of the properties table, the
gatekeeper mark, the model and microcode date of the CKD device) are masked
in the test; they are printed here as the list leaves them for a device it
found nothing for.

    python3 tests/tools/demo_rows.py > tests/tool_tables/demo_rows.h
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # run from a source tree that may be read-only
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table_goldens as tg  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODES = [0, 1, 3, 4, 7, 8, 26]
INT32_MAX = 2**31 - 1


def zelm_device(array, dev, path):
    """A device of the maker's high-end array on one of its paths."""
    serial = array["serial"]
    ucode = int(array.get("ucode_level", "5874"), 16)
    devnum = int(dev["devnum"], 16)
    port = dev.get("port", 0)
    d = tg.Device(path).inquiry("QRV", "ZELMORANT", "%X" % ucode,
                                serial[10:12] + "%05X" % devnum + "%X" % port)
    d.short_serial = d.text(36, 43)
    flags = 0 if dev.get("vraid") else 0x01
    if dev.get("rdf"):
        flags |= 0x04 | (0x02 if dev["rdf"] == "R1" else 0)
    flags |= 0x10 if dev.get("raid") else 0
    flags |= 0x20 if dev.get("mirrored") else 0
    d.byte(dev.get("flags_byte", 44), flags)
    b108 = (0x01 if dev.get("write_protected") else 0) | (0x02 if dev.get("ckd") else 0)
    b108 |= (0x04 if dev.get("dir_port_format") else 0) | (0x08 if dev.get("bcv") else 0)
    b108 |= (0x10 if dev.get("fibre", True) else 0) | (0x20 if dev.get("ultra") else 0)
    d.byte(108, b108)
    d.byte(109, (0x01 if dev.get("shared") else 0) | (0x02 if dev.get("meta") else 0))
    d.bytes(114, list(dev.get("ckd_label", "").ljust(6)[:6].encode("cp037")))
    d.bytes(122, [dev.get("director", 1) - 1, port])
    d.byte(130, {6: 0x20, 5: 0x08}.get(dev.get("raid_level", 0), 0))
    d.byte(136, (0x10 if dev.get("thin") else 0) | (0x20 if dev.get("iscsi") else 0))
    d.byte(76, int(serial[0]) * 16 | int(serial[1]))
    d.bytes(124, [int(serial[i]) * 16 | int(serial[i + 1]) for i in range(2, 12, 2)])
    # Page 0xC0 and READ CAPACITY, as the device list reads them.
    d.maker(serial, devnum, int(array.get("model", "700"), 16))
    d.ucode_date = int(array.get("ucode_date", "20110318"), 16)
    d.director, d.port = dev.get("director", 1), port
    d.capacity(512, dev["blocks"])
    d.capacity_kb = min(d.capacity_kb, INT32_MAX)  # the record's KB word is 32-bit
    return d


def disk(dev, path):
    # make_disk: vendor, product and revision; the serial is in page 0x80 only.
    d = tg.Device(path).inquiry(dev.get("vendor", "SEAGATE"), dev.get("product", "ST373307LSUN72G"),
                                dev.get("revision", "0507"), "")
    d.capacity(512, dev["blocks"])
    return d


def rows_of(text, paths):
    out = {}
    for line in text.splitlines():
        for p in paths:
            if line.startswith(p) and line[len(p):len(p) + 1] in (" ", ":"):
                out[p] = line
    return out


def main():
    with open(os.path.join(TOP, "sim", "hosts", "demo.json"), encoding="utf-8") as f:
        host = json.load(f)
    arrays = {a["name"]: a for a in host["arrays"]}
    zelm, disks, every_path = [], [], []
    for dev in host["devices"]:
        every_path += dev["paths"]
        for path in dev["paths"]:
            if dev["type"] == "zelm":
                zelm.append((zelm_device(arrays[dev["array"]], dev, path), dev))
            elif dev["type"] == "disk":
                disks.append((disk(dev, path), dev))
    width = max([8] + [len(p) for p in every_path]) + 1
    # The tables take their width from the whole list; a device named by the
    # longest path is among the rows here.
    assert width == max(len(d.path) for d, _ in zelm + disks) + 1

    entries = []
    for mode in MODES:
        shown = zelm if mode in (3, 4) else zelm + disks   # "-et" and "-ckd" set f_qrv
        devices = [d for d, _ in shown]
        if mode == 0:
            text = tg.standard(devices, hide_no_data=True)
        elif mode == 1:
            text = tg.all_table(devices)
        elif mode == 3:
            text = tg.et_table(devices, compat=False)
        elif mode == 4:
            text = tg.ckd_table(devices)
        elif mode == 7:
            text = tg.zub_table(devices, btl_decided=True)
        elif mode == 8:
            text = tg.gk_table(devices)
        else:
            text = tg.connect_table(devices)
        rows = rows_of(text, [d.path for d in devices])
        for d, dev in shown:
            masked = []
            if mode == 1 and dev.get("ckd"):
                masked = [4]
            elif mode == 3 and dev.get("ckd"):
                masked = [7, 11]
            elif mode == 7:
                masked = [4]
            elif mode == 8 and dev.get("gatekeeper"):
                masked = [1]
            entries.append((mode, d.path, rows[d.path], masked))

    out = sys.stdout
    out.write("""// demo_rows.h - expected rows of the demo host's devices in the device
// tables. Printed from the tables' format strings by python3, with the
// values of sim/hosts/demo.json and the simulator's documented INQUIRY
// layout (not by the code under test): tests/tools/demo_rows.py prints
// this file.
#ifndef DEMO_ROWS_H
#define DEMO_ROWS_H

#include <vector>

namespace tabletest {

struct DemoRow {
    int mode;             // display mode
    const char *path;     // the row's device path
    const char *row;      // the whole row, without its newline
    std::vector<int> masked; // fields (split at ':') the list build decides, not compared
};

const DemoRow kDemoRows[] = {
""")
    for mode, path, row, masked in entries:
        out.write('    {%d, "%s",\n     "%s",\n     {%s}},\n' % (mode, path, row, ", ".join(map(str, masked))))
    out.write("""};
constexpr int kDemoWidth = %d;

} // namespace tabletest

#endif
""" % width)
    return 0


if __name__ == "__main__":
    sys.exit(main())
