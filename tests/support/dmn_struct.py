#!/usr/bin/env python3
"""The raw records of the base-daemon protocol, packed with struct from their
published layouts (host byte order, little-endian here), printed as hex.

  dmn_struct.py RECORD name=value ...

Records and their members:
  zubdev_info    client_sd device_name gkmgt_id head260 head264
                 (head260/head264: the device head's bytes 260-263 / 264-267 as hex;
                  the record carries them byte-reversed)
  open_gk        gk_type array_id dev_name client_sd deferred_opts gkmgt_flags gkmgt_id
  based_hdr      pid thrd_id unique_id time username host ip_number ip_string host_info_valid
                 (host: the 240-byte host description as hex)
  log_message    now dated_name max_num_rb_logs log_file_retention check_for_expired_logfiles
  host           sysname nodename release version machine nOsType nArchType nMajorVerNum
                 nMinorVerNum nAddlVerNum nSubOSType nNumProcessors nPhysMemMB nBootTime
Numbers take any base Python's int(x, 0) reads; missing members are zero.
"""
import struct
import sys


def num(a, k):
    return int(a.get(k, "0"), 0)


def text(a, k):
    return a.get(k, "").encode()


def pack(record, a):
    if record == "zubdev_info":
        w1 = bytes.fromhex(a.get("head260", "00000000"))[::-1]
        w2 = bytes.fromhex(a.get("head264", "00000000"))[::-1]
        return struct.pack("<q81s3xI4s4s8x", num(a, "client_sd"), text(a, "device_name"), num(a, "gkmgt_id"), w1, w2)
    if record == "open_gk":
        return struct.pack("<i4xQQI4xQII", num(a, "gk_type"), num(a, "array_id"), num(a, "dev_name"),
                           num(a, "client_sd"), num(a, "deferred_opts"), num(a, "gkmgt_flags"), num(a, "gkmgt_id"))
    if record == "based_hdr":
        host = bytes.fromhex(a.get("host", "")).ljust(240, b"\0")
        return struct.pack("<IiiI65s3x240sI16sB3x", num(a, "pid"), num(a, "thrd_id"), num(a, "unique_id"),
                           num(a, "time"), text(a, "username"), host, num(a, "ip_number"), text(a, "ip_string"),
                           num(a, "host_info_valid"))
    if record == "log_message":
        return struct.pack("<Iiiii", num(a, "now"), num(a, "dated_name"), num(a, "max_num_rb_logs"),
                           num(a, "log_file_retention"), num(a, "check_for_expired_logfiles"))
    if record == "host":
        return struct.pack("<32s64s32s32s32s9I12x", text(a, "sysname"), text(a, "nodename"), text(a, "release"),
                           text(a, "version"), text(a, "machine"),
                           *[num(a, k) for k in ("nOsType", "nArchType", "nMajorVerNum", "nMinorVerNum",
                                                 "nAddlVerNum", "nSubOSType", "nNumProcessors", "nPhysMemMB",
                                                 "nBootTime")])
    raise SystemExit("unknown record " + record)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    args = {}
    for w in sys.argv[2:]:
        k, _, v = w.partition("=")
        args[k] = v
    sys.stdout.write(pack(sys.argv[1], args).hex() + "\n")


if __name__ == "__main__":
    main()
