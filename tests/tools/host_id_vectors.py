#!/usr/bin/env python3
"""Vectors of the host's access identity and its scramblers for
tests/zub_core/zubhost_test.cpp (ZubHostId.*).

The access identity (ZUB_sys_unique_host_id): bytes 0-3 the host id
big-endian, bytes 4-11 the 64-bit FNV-1a hash of the node name big-endian.
The scramblers are the library's own, defined in its public header
zub/include/zub/zub_host.h:

  ZUB_mash1 (12 bytes): t[i] = in[P[i]] XOR K[i], then t[i] += t[i-1] (mod 256)
    for i = 1 .. 11.
  ZUB_mash3 (1 .. 1024 bytes, 8-byte blocks, the last may be short): with the
    chain c = C6 1B 9E 44 A7 3F D2 58 at the start, byte j of each block is
    x = rotl8(in[j] XOR K3[j] XOR c[j], j mod 7 + 1); out[j] = x and c[j] = x.
"""
import sys

P = [7, 2, 10, 5, 0, 9, 3, 11, 6, 1, 8, 4]
K = [0x5A, 0xC3, 0x17, 0x8E, 0x3D, 0xF1, 0x62, 0xA9, 0x0B, 0xD4, 0x76, 0x2F]
C3 = [0xC6, 0x1B, 0x9E, 0x44, 0xA7, 0x3F, 0xD2, 0x58]
K3 = [0x3C, 0xA5, 0x0F, 0x96, 0xE1, 0x78, 0x2D, 0xB4]


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def access_id(hostid, nodename):
    return list(hostid.to_bytes(4, "big")) + list(fnv1a64(nodename.encode()).to_bytes(8, "big"))


def mash1(data):
    assert len(data) == 12
    t = [data[P[i]] ^ K[i] for i in range(12)]
    for i in range(1, 12):
        t[i] = (t[i] + t[i - 1]) & 0xFF
    return t


def rotl8(v, n):
    return ((v << n) | (v >> (8 - n))) & 0xFF


def mash3(data):
    assert 1 <= len(data) <= 1024
    c = list(C3)
    out = []
    for start in range(0, len(data), 8):
        for j, b in enumerate(data[start:start + 8]):
            x = rotl8(b ^ K3[j] ^ c[j], j % 7 + 1)
            out.append(x)
            c[j] = x
    return out


def c_bytes(values):
    return ", ".join("0x%02x" % v for v in values)


def main():
    print("access id of hostid 83f2a1c0, node name demohost:")
    print("  " + c_bytes(access_id(0x83F2A1C0, "demohost")))
    ones = list(range(1, 13))
    print("m1 = mash1(01 .. 0c):")
    print("  " + c_bytes(mash1(ones)))
    print("m3 = mash3(mash1(01 .. 0c)):")
    print("  " + c_bytes(mash3(mash1(ones))))
    print("want20 = mash3(00 .. 13):")
    print("  " + c_bytes(mash3(list(range(20)))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
