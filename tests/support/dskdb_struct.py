#!/usr/bin/env python3
"""Independent reader and writer of record-database files, from the format's
tables (front block, 48-byte record headers, 352-byte header data, directory
with 255 hash buckets and 64-byte-multiple entries).

  dskdb_struct.py read FILE          prints "key value" lines (see read_db)
  dskdb_struct.py write OUT LAYOUT   writes a database from a JSON layout:
      {"order": "le"|"be", "ebcdic": false, "cn": 7, "time": 1000, "app": 5,
       "records": [{"name": "a", "data": "hex"} |
                   {"name": "b", "items": [["int", id, v], ["int64", id, v],
                                           ["str", id, "text"], ["bytes", id, "hex"],
                                           ["struct", id, [[index, "u8"|"u16"|"u32"|"u64"|"hex", v]]]]}]}
  dskdb_struct.py old OUT ascii|ebcdic SIZE   an earlier-format file
"""
import json
import struct
import sys

T_HDR, T_DIR, T_DATA = 0x4E444220, 0x4E444222, 0x4E444230
E_USED, E_FREE = 0x4E444210, 0x4E444211
OLD_TAG = b"  OpenZelmorantAPI  "


def ext(n):
    return (n + 303) & ~0xFF


def ent_len(name_len):
    return (name_len + 99) & ~63


def hash2(b):
    h = 0
    for c in b:
        h = ((h * 33) & 0xFFFFFFFF) ^ c
    return h


def ebcdic(text):
    return text.encode("cp037")


def read_rec(buf, off, want_type):
    typ, flags = struct.unpack_from(">II", buf, off)
    code = flags & 0xF
    fmt = ">" if (code & 2) == 0 else "<"
    length, own, ctime, cnh, cnl, _z, app = struct.unpack_from(fmt + "7I", buf, off + 8)
    if typ != want_type:
        raise ValueError("type %x at %d" % (typ, off))
    if own != off:
        raise ValueError("own offset %d at %d" % (own, off))
    data = buf[off + 48:off + 48 + length]
    if len(data) != length:
        raise ValueError("short record at %d" % off)
    return dict(flags=flags, code=code, fmt=fmt, len=length, ctime=ctime, cn=(cnh << 32) | cnl, app=app, data=data)


def read_db(path):
    buf = open(path, "rb").read()
    out = []
    w0, = struct.unpack_from(">I", buf, 0)
    out.append("front.word0 %08x" % w0)
    out.append("front.words64 %s" % " ".join("%08x" % v for v in struct.unpack_from(">5I", buf, 64)))
    out.append("front.zero %d" % int(buf[4:64] == bytes(60) and buf[84:256] == bytes(172)))
    h = read_rec(buf, 256, T_HDR)
    out.append("header.len %d" % h["len"])
    out.append("header.code %d" % h["code"])
    out.append("header.cn %d" % h["cn"])
    out.append("header.ctime %d" % h["ctime"])
    fmt = h["fmt"]
    d = h["data"]
    fmtv, nsize, offdir, tag = struct.unpack_from(fmt + "4I", d, 0)
    attrs = struct.unpack_from(fmt + "20I", d, 272)
    out.append("hdr.format %d" % fmtv)
    out.append("hdr.nSize %d" % nsize)
    out.append("hdr.nOffDirectory %d" % offdir)
    out.append("hdr.reserved_zero %d" % int(d[16:272] == bytes(256)))
    out.append("hdr.attrs %s" % " ".join(str(a) for a in attrs))
    dr = read_rec(buf, offdir, T_DIR)
    dd, dfmt = dr["data"], dr["fmt"]
    out.append("dir.len %d" % dr["len"])
    out.append("dir.cn %d" % dr["cn"])
    dsize, hsize, hwm = struct.unpack_from(dfmt + "3I", dd, 0)
    num, freel = struct.unpack_from(dfmt + "2I", dd, 36)
    table = struct.unpack_from(dfmt + "255I", dd, 44)
    for k, v in (("nSize", dsize), ("nHashTblSize", hsize), ("nHiWaterMark", hwm), ("nNumEnts", num),
                 ("nFreeList", freel)):
        out.append("dir.%s %d" % (k, v))
    used = {}
    free = []
    off = 1064
    while off < hwm:
        eye, roff, rlen, nxt, eflags, ctime, cnh, cnl = struct.unpack_from(dfmt + "8I", dd, off)
        if eye == E_USED:
            name = dd[off + 32:dd.index(b"\0", off + 32)]
            el = ent_len(len(name))
            used[off] = (name, roff, rlen, eflags, ctime, (cnh << 32) | cnl, nxt)
            out.append("entry %s off=%d len=%d flags=%d cn=%d entlen=%d" %
                       (name.decode("latin-1"), roff, rlen, eflags, (cnh << 32) | cnl, el))
        elif eye == E_FREE:
            el = rlen
            free.append(off)
            out.append("freeent %d %d" % (off, el))
        else:
            raise ValueError("bad entry eye %x at %d" % (eye, off))
        off += el
    # Every entry in use is on its bucket's chain, and the chains hold nothing else.
    seen = set()
    ok = True
    for b, first in enumerate(table):
        o, steps = first, 0
        while o != 0 and ok:
            if o not in used or o in seen or hash2(used[o][0]) % hsize != b:
                ok = False
                break
            seen.add(o)
            o = used[o][6]
    out.append("chains %s" % ("ok" if ok and seen == set(used) else "bad"))
    for o in sorted(used):
        name, roff, rlen = used[o][0], used[o][1], used[o][2]
        r = read_rec(buf, roff, T_DATA)
        if r["len"] != rlen:
            raise ValueError("length of %s" % name)
        out.append("record %s flags=%x len=%d app=%d cn=%d ctime=%d data=%s" %
                   (name.decode("latin-1"), r["flags"], r["len"], r["app"], r["cn"], r["ctime"], r["data"].hex()))
    return out


def struct_fields(fields, fmt):
    """Field items of a struct item: tag word (index, length / 4), value, padding."""
    codes = {"u8": "B", "u16": "H", "u32": "I", "u64": "Q"}
    out = b""
    for index, typ, v in fields:
        value = bytes.fromhex(v) if typ == "hex" else struct.pack(fmt + codes[typ], v)
        length = (4 + len(value) + 3) & ~3
        out += struct.pack(fmt + "I", index | (length // 4) << 10) + value.ljust(length - 4, b"\0")
    return out


def items_bytes(items, fmt, eb):
    out = b""
    for it in items:
        kind, iid, val = it
        if kind == "int":
            body = struct.pack(fmt + "I", val)
        elif kind == "int64":
            body = struct.pack(fmt + "II", val >> 32, val & 0xFFFFFFFF)
        elif kind == "struct":
            body = struct_fields(val, fmt)
        elif kind == "str":
            body = (ebcdic(val) if eb else val.encode("latin-1")) + b"\0"
        else:
            body = bytes.fromhex(val)
        length = 8 + len(body)
        if kind == "str":
            length = (length + 3) & ~3
            body = body.ljust(length - 8, b"\0")
        item = struct.pack(fmt + "II", iid, length) + body
        out += item.ljust((len(item) + 3) & ~3, b"\0")
    return out


def write_db(path, layout):
    fmt = ">" if layout.get("order") == "be" else "<"
    eb = bool(layout.get("ebcdic"))
    code = (0 if fmt == ">" else 2) | (1 if eb else 0)
    cn = layout.get("cn", 1)
    ctime = layout.get("time", 1000)
    app = layout.get("app", 0)
    f = bytearray(768)
    struct.pack_into(">I", f, 0, 0xDEDEDEDE)
    struct.pack_into(">5I", f, 64, 0x5265633E, 1, 0x5265634E, 24, 0xFFFF)

    def rec(typ, flags, data, off):
        hdr = struct.pack(">II", typ, flags | code) + struct.pack(fmt + "7I", len(data), off, ctime, cn >> 32,
                                                                   cn & 0xFFFFFFFF, 0, app)
        return hdr + bytes(12) + data

    body = bytearray()
    pos = 768
    entries = []
    for r in layout["records"]:
        if "items" in r:
            data, flags = items_bytes(r["items"], fmt, eb), 0x100
        else:
            data, flags = bytes.fromhex(r["data"]), 0
        blob = rec(T_DATA, flags, data, pos)
        body += blob.ljust(ext(len(data)), b"\0")
        entries.append((r["name"], pos, len(data)))
        pos += ext(len(data))
    dsize = 8192
    d = bytearray(dsize)
    off = 1064
    table = [0] * 255
    for name, roff, rlen in entries:
        nb = ebcdic(name) if eb else name.encode("latin-1")
        b = hash2(name.encode("latin-1")) % 255
        struct.pack_into(fmt + "8I", d, off, E_USED, roff, rlen, table[b], 0, ctime, cn >> 32, cn & 0xFFFFFFFF)
        d[off + 32:off + 32 + len(nb) + 1] = nb + b"\0"
        table[b] = off
        off += ent_len(len(nb))
    struct.pack_into(fmt + "3I", d, 0, dsize, 255, off)
    struct.pack_into(fmt + "2I", d, 36, len(entries), 0)
    struct.pack_into(fmt + "255I", d, 44, *table)
    dir_off = pos
    body += rec(T_DIR, 0, bytes(d), dir_off).ljust(ext(dsize), b"\0")
    nsize = dir_off + ext(dsize)
    hd = bytearray(352)
    struct.pack_into(fmt + "4I", hd, 0, 1, nsize, dir_off, 0x12345678)
    struct.pack_into(fmt + "20I", hd, 272, *layout.get("attrs", [0] * 20))
    f[256:256 + 400] = rec(T_HDR, 0, bytes(hd), 256)
    open(path, "wb").write(bytes(f) + bytes(body))


def write_old(path, kind, size):
    tag = ebcdic(OLD_TAG.decode()) if kind == "ebcdic" else OLD_TAG
    data = struct.pack(">I", 0xDEDEDEDE) + tag
    open(path, "wb").write(data.ljust(size, b"\x5a"))


def main(argv):
    if argv[1] == "read":
        try:
            print("\n".join(read_db(argv[2])))
        except (ValueError, struct.error) as e:
            print("error %s" % e)
    elif argv[1] == "write":
        write_db(argv[2], json.loads(open(argv[3]).read()))
    elif argv[1] == "old":
        write_old(argv[2], argv[3], int(argv[4]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
