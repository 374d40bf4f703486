#!/usr/bin/env python3
"""Independent reader of table-database files.

Usage: ldb_reader.py FILE
Prints the header fields as "name value" lines, one line "record TYPE KEY
VLEN HEX" per record and "checksum ok" or "checksum bad", or a single line
"error REASON" for a damaged file.

File layout (all numbers big-endian): a 373-byte header ("QEDB", version at 4,
minutes at 21, database name at 25 and table name at 153, 128 bytes each,
architecture u16 at 313, change number at 315), records of a 20-byte head
(type u16 at 0, key length u16 at 6, value length u32 at 8), the key with its
NUL and the value, then a u32 trailer: the byte count before it XOR the 28-bit
PJW (ELF) hash of those bytes.
"""
import struct
import sys


def elf_hash(data, h=0):
    for b in data:
        h = ((h << 4) + b) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h


def cstr(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


def read(data):
    if len(data) < 373:
        return {"error": "too small"}
    if data[0:4] != b"QEDB":
        return {"error": "eye catcher"}
    out = {
        "size": len(data),
        "version": struct.unpack(">I", data[4:8])[0],
        "zero_8_21": data[8:21] == bytes(13),
        "minutes": struct.unpack(">I", data[21:25])[0],
        "db": cstr(data[25:153]),
        "table": cstr(data[153:281]),
        "zero_281_313": data[281:313] == bytes(32),
        "arch": struct.unpack(">H", data[313:315])[0],
        "change": struct.unpack(">I", data[315:319])[0],
        "zero_319_373": data[319:373] == bytes(54),
        "records": [],
    }
    pos = 373
    while len(data) - pos > 4:
        if len(data) - pos < 20:
            return {"error": "ends mid-record"}
        rtype, z1, klen, vlen, z2 = struct.unpack(">HIHIQ", data[pos:pos + 20])
        if z1 != 0 or z2 != 0:
            return {"error": "nonzero reserved bytes"}
        end = pos + 20 + klen + 1 + vlen
        if klen < 1 or klen > 199 or vlen < 1 or vlen > 0x0FFFFFFF or end > len(data):
            return {"error": "bad record lengths"}
        key = data[pos + 20:pos + 20 + klen]
        if data[pos + 20 + klen] != 0:
            return {"error": "key not terminated"}
        value = data[pos + 21 + klen:end]
        out["records"].append({"type": rtype, "key": key.decode("latin-1"),
                               "klen": klen, "vlen": vlen, "value": value.hex()})
        pos = end
    if len(data) - pos != 4:
        return {"error": "too few bytes for checksum"}
    want = (pos ^ elf_hash(data[:pos])) & 0xFFFFFFFF
    out["checksum_ok"] = struct.unpack(">I", data[pos:])[0] == want
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = read(data)
    if "error" in out:
        print("error", out["error"])
        return
    for name in ("size", "version", "minutes", "db", "table", "arch", "change"):
        print(name, out[name])
    zero = out["zero_8_21"] and out["zero_281_313"] and out["zero_319_373"]
    print("zeros", "ok" if zero else "bad")
    for r in out["records"]:
        print("record", r["type"], r["key"], r["vlen"], r["value"])
    print("checksum", "ok" if out["checksum_ok"] else "bad")


if __name__ == "__main__":
    main()
