#!/usr/bin/env python3
"""Reference of the earlier level's TEA-family ciphers (ids 4 and 5) and of
counter mode over them, written from the ciphers' description alone.

One job per input line, one answer per output line (hex, or "ERR <code>"):
  enc <id> <flags> <key hex 32> <iv hex 16> <data hex>
  dec <id> <flags> <key hex 32> <iv hex 16> <data hex>
  ctr <id> <key hex 32> <counter word hex 8> <counter value hex 16> <data hex>
"""
import sys

M = 0xFFFFFFFF
DELTA = 0x9E3779B9


def words(b):
    return [int.from_bytes(b[i:i + 4], "big") for i in range(0, len(b), 4)]


def unwords(w):
    return b"".join(x.to_bytes(4, "big") for x in w)


def pad8(b):
    r = (-len(b)) % 8
    return b + b"\x55" * r


def f4(v, s, k):
    return (((((v << 4) & M) ^ (v >> 5)) + (v ^ s)) + k) & M


def id4_enc(key, iv, flags, data):
    k = words(key)
    cl, cr = iv >> 32, iv & M
    out = b""
    data = pad8(data)
    for i in range(0, len(data), 8):
        y, z = words(data[i:i + 8])
        if flags & 0x80:
            y ^= cl
            z ^= cr
        s = 0
        for _ in range(32):
            y = (y + f4(z, s, k[s & 3])) & M
            s = (s + DELTA) & M
            z = (z + f4(y, s, k[(s >> 11) & 3])) & M
        cl, cr = y, z
        out += unwords([y, z])
    return out


def id4_dec(key, iv, flags, data):
    if len(data) % 8:
        return None
    k = words(key)
    cl, cr = iv >> 32, iv & M
    out = b""
    for i in range(0, len(data), 8):
        y, z = words(data[i:i + 8])
        ry, rz = y, z
        s = 0xC6EF3720
        for _ in range(32):
            z = (z - f4(y, s, k[(s >> 11) & 3])) & M
            s = (s - DELTA) & M
            y = (y - f4(z, s, k[s & 3])) & M
        if flags & 0x80:
            y ^= cl
            z ^= cr
            cl, cr = ry, rz
        out += unwords([y, z])
    return out


def f5(z, k, s):
    return (((((z << 4) & M) ^ (z >> 5)) + (z ^ k)) + s) & M


def id5_enc(key, data):
    k = words(key)
    v = words(pad8(data))
    n = len(v)
    rounds = 6 + 52 // n
    z = v[n - 1]
    s = 0
    for _ in range(rounds):
        s = (s + DELTA) & M
        e = (s >> 2) & 3
        for p in range(n):
            v[p] = (v[p] + f5(z, k[(p ^ e) & 3], s)) & M
            z = v[p]
    return unwords(v)


def id5_dec(key, data):
    if len(data) % 8 or not data:
        return None
    k = words(key)
    v = words(data)
    n = len(v)
    rounds = 6 + 52 // n
    s = (rounds * DELTA) & M
    for _ in range(rounds):
        e = (s >> 2) & 3
        for p in range(n - 1, 0, -1):
            v[p] = (v[p] - f5(v[p - 1], k[(p ^ e) & 3], s)) & M
        v[0] = (v[0] - f5(v[n - 1], k[e], s)) & M
        s = (s - DELTA) & M
    return unwords(v)


def step(c):
    # bytes 4..7 of the counter: 7 gains one; a byte that turns 0x00 -> 0x01
    # carries into the one before it, never past byte 4
    i = 7
    c[i] = (c[i] + 1) & 0xFF
    while c[i] == 1 and i > 4:
        i -= 1
        c[i] = (c[i] + 1) & 0xFF


def ctr(key, word, value, data):
    word ^= value & M  # the block is 8 bytes
    c = bytearray(word.to_bytes(4, "big") + b"\x00\x00\x00\x01")
    out = bytearray()
    ks = b""
    for b in data:
        if not ks:
            ks = id5_enc(key, bytes(c))
            step(c)
        out.append(b ^ ks[0])
        ks = ks[1:]
    return bytes(out)


def job(parts):
    op = parts[0]
    if op == "ctr":
        _, cid, key, word, value = parts[:5]
        data = bytes.fromhex(parts[5]) if len(parts) > 5 else b""
        return ctr(bytes.fromhex(key), int(word, 16), int(value, 16), data).hex()
    cid, flags = int(parts[1]), int(parts[2], 16)
    key, iv = bytes.fromhex(parts[3]), int(parts[4], 16)
    data = bytes.fromhex(parts[5]) if len(parts) > 5 else b""
    if op == "enc":
        r = id4_enc(key, iv, flags, data) if cid == 4 else id5_enc(key, data)
    else:
        r = id4_dec(key, iv, flags, data) if cid == 4 else id5_dec(key, data)
    return "ERR 700008001" if r is None else r.hex()


for line in sys.stdin:
    if line.strip():
        print(job(line.split()))
