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

  dmn_struct.py stream JSON

The device-list stream of a JSON description (hex output):
  {"count": N (default: the number of devices), "no_end": false, "truncate": bytes to keep,
   "devices": [{"head": {"OFFSET:FMT": value, ...}, "path": "", "os": "", "mp": "", "vm": "", "id": "",
                "subs": [[KIND, PAYLOAD], ...]}]}
Stream: count i32, length i32 (the stream's size), per device the tag 0x12345678, 380 head bytes, the
path, the three partner names and the identifier each NUL-terminated, padding to 4, then sub-records
(a 4-byte tag, the data, padding to 4); the end tag 0x123456AF. KIND and PAYLOAD:
  client_sd int (8 bytes, signed); rad/label/inquiry/storwrks/hds/s80/shark/netapp/tp/pathinfo/vmap hex;
  jova/loomvex {"scalar": hex of 72 bytes, "peers": [hex of 17 bytes, each starting at a multiple of 4]};
  dovanti {"scalar": hex of 88 bytes, "addrs": hex, "name": text}  (scalar, addresses, text, each padded);
  tag [number, hex]  (any tag with raw data)
"""
import json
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


TAGS = {"inquiry": 0x12345679, "jova": 0x1234567A, "storwrks": 0x1234567B, "hds": 0x1234567C,
        "s80": 0x1234567D, "rad": 0x1234567E, "label": 0x1234567F, "loomvex": 0x12345680,
        "client_sd": 0x12345681, "shark": 0x12345682, "dovanti": 0x12345683, "netapp": 0x12345684,
        "vmap": 0x12345685, "tp": 0x12345688, "pathinfo": 0x12345689}


def pad(b):
    return b + b"\0" * (-len(b) % 4)


def stream(desc):
    body = b""
    for d in desc["devices"]:
        head = bytearray(380)
        for key, value in d.get("head", {}).items():
            off, fmt = key.split(":")
            struct.pack_into("<" + fmt, head, int(off), value)
        e = struct.pack("<I", 0x12345678) + bytes(head)
        for k in ("path", "os", "mp", "vm", "id"):
            e += d.get(k, "").encode() + b"\0"
        e = pad(e)
        for kind, payload in d.get("subs", []):
            if kind == "tag":
                e += pad(struct.pack("<I", payload[0]) + bytes.fromhex(payload[1]))
                continue
            e += struct.pack("<I", TAGS[kind])
            if kind == "client_sd":
                e += struct.pack("<q", payload)
            elif kind in ("jova", "loomvex"):
                e += bytes.fromhex(payload["scalar"])
                for peer in payload["peers"]:
                    e = pad(e) + bytes.fromhex(peer)
            elif kind == "dovanti":
                e = pad(e + bytes.fromhex(payload["scalar"]))
                e = pad(e + bytes.fromhex(payload["addrs"]))
                e += payload["name"].encode()
            else:
                e += bytes.fromhex(payload)
            e = pad(e)
        body += e
    end = b"" if desc.get("no_end") else struct.pack("<I", 0x123456AF)
    size = 8 + len(body) + len(end)
    out = struct.pack("<iI", desc.get("count", len(desc["devices"])), size) + body + end
    if "truncate" in desc:
        out = out[:desc["truncate"]]
    return out


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "stream":
        sys.stdout.write(stream(json.loads(sys.argv[2])).hex() + "\n")
        return
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    args = {}
    for w in sys.argv[2:]:
        k, _, v = w.partition("=")
        args[k] = v
    sys.stdout.write(pack(sys.argv[1], args).hex() + "\n")


if __name__ == "__main__":
    main()
