#!/usr/bin/python3
# Independent reference of the earlier runtime's TEA-family ciphers (ids 4
# and 5): block modes, counter mode over the 8-byte counter block and the
# key from a password. Written from the cipher description alone, without
# looking at the C++ or at the other python reference in this directory.
#
# Requests on stdin, one a line, fields separated by single spaces:
#   enc ID KEY16 IV64 DATA    block-mode encryption (ID holds the flags too)
#   dec ID KEY16 IV64 DATA    block-mode decryption
#   ctr ID KEY16 WORD VALUE DATA   counter mode, a new stream
#   key ID PASSWORD           key derivation (32 bytes)
# KEY16, DATA and PASSWORD are hex ("-" for empty), ID, IV64, WORD and VALUE hex
# numbers. Each answer is one line: the output in hex ("-" when empty), or
# "E" followed by the runtime code.
import hashlib
import sys

M = 0xFFFFFFFF
DELTA = 0x9E3779B9
PAD = 0x55


def words_be(b):
    return [int.from_bytes(b[i:i + 4], "big") for i in range(0, len(b), 4)]


def bytes_be(ws):
    return b"".join(w.to_bytes(4, "big") for w in ws)


def key_words(key):
    return words_be(key[:16])


def round_up8(n):
    return (n + 7) // 8 * 8


def tea_enc(flags, key, iv, data):
    k = key_words(key)
    chain = [(iv >> 32) & M, iv & M]
    padded = data + bytes([PAD]) * (round_up8(len(data)) - len(data))
    out = bytearray()
    for off in range(0, len(padded), 8):
        y, z = words_be(padded[off:off + 8])
        if flags & 0x80:
            y ^= chain[0]
            z ^= chain[1]
        s = 0
        for _ in range(32):
            y = (y + ((((z << 4) & M) ^ (z >> 5)) + (z ^ s)) + k[s & 3]) & M
            s = (s + DELTA) & M
            z = (z + ((((y << 4) & M) ^ (y >> 5)) + (y ^ s)) + k[(s >> 11) & 3]) & M
        chain = [y, z]
        out += bytes_be([y, z])
    return bytes(out)


def tea_dec(flags, key, iv, data):
    if len(data) % 8:
        return 700008001
    k = key_words(key)
    chain = [(iv >> 32) & M, iv & M]
    out = bytearray()
    for off in range(0, len(data), 8):
        y, z = words_be(data[off:off + 8])
        read = [y, z]
        s = 0xC6EF3720
        for _ in range(32):
            z = (z - (((((y << 4) & M) ^ (y >> 5)) + (y ^ s)) + k[(s >> 11) & 3])) & M
            s = (s - DELTA) & M
            y = (y - (((((z << 4) & M) ^ (z >> 5)) + (z ^ s)) + k[s & 3])) & M
        if flags & 0x80:
            y ^= chain[0]
            z ^= chain[1]
            chain = read
        out += bytes_be([y, z])
    return bytes(out)


def mix5(z, kw, s):
    return ((((z << 4) & M) ^ (z >> 5)) + (z ^ kw)) + s


def teab_enc(key, data):
    n_bytes = round_up8(len(data))
    if n_bytes == 0:
        return b""
    v = words_be(data + bytes([PAD]) * (n_bytes - len(data)))
    k = key_words(key)
    n = len(v)
    rounds = 6 + 52 // n
    z = v[n - 1]
    s = 0
    for _ in range(rounds):
        s = (s + DELTA) & M
        e = (s >> 2) & 3
        for p in range(n):
            v[p] = (v[p] + mix5(z, k[(p ^ e) & 3], s)) & M
            z = v[p]
    return bytes_be(v)


def teab_dec(key, data):
    if len(data) % 8:
        return 700008001
    if len(data) == 0:
        return 700008001  # no word to work on
    v = words_be(data)
    k = key_words(key)
    n = len(v)
    rounds = 6 + 52 // n
    s = (rounds * DELTA) & M
    for _ in range(rounds):
        e = (s >> 2) & 3
        for p in range(n - 1, 0, -1):
            v[p] = (v[p] - mix5(v[p - 1], k[(p ^ e) & 3], s)) & M
        v[0] = (v[0] - mix5(v[n - 1], k[e], s)) & M
        s = (s - DELTA) & M
    return bytes_be(v)


def block_enc(ident, key, iv, data):
    if ident & 0x3F == 4:
        return tea_enc(ident, key, iv, data)
    return teab_enc(key, data)


def block_dec(ident, key, iv, data):
    if ident & 0x3F == 4:
        return tea_dec(ident, key, iv, data)
    return teab_dec(key, data)


def ctr(key, word, value, data):
    # 8-byte block: the counter word takes in the low half of the value, and
    # only the first 8 bytes of the counter block are encrypted.
    word = (word ^ value) & M
    block = bytearray(word.to_bytes(4, "big") + b"\x00\x00\x00\x01" + (value & 0xFFFFFFFFFFFFFFFF).to_bytes(8, "big"))
    out = bytearray()
    stream = b""
    for b in data:
        if not stream:
            stream = teab_enc(key, bytes(block[:8]))
            i = 7
            block[i] = (block[i] + 1) & 0xFF
            while block[i] == 0x01 and i != 4:
                i -= 1
                block[i] = (block[i] + 1) & 0xFF
        out.append(b ^ stream[0])
        stream = stream[1:]
    return bytes(out)


def derive(ident, password):
    if ident & 0x3F not in (1, 4, 5, 6):
        return 700008901
    return hashlib.sha1(password).digest() + b"\x5a" * 12


def unhex(t):
    return b"" if t == "-" else bytes.fromhex(t)


def answer(r):
    if isinstance(r, int):
        return "E%d" % r
    return r.hex() if r else "-"


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        op, ident = f[0], int(f[1], 16)
        if op == "enc":
            r = block_enc(ident, unhex(f[2]), int(f[3], 16), unhex(f[4]))
        elif op == "dec":
            r = block_dec(ident, unhex(f[2]), int(f[3], 16), unhex(f[4]))
        elif op == "ctr":
            r = ctr(unhex(f[2]), int(f[3], 16), int(f[4], 16), unhex(f[5]))
        elif op == "key":
            r = derive(ident, unhex(f[2]))
        else:
            r = 700009901
        print(answer(r))


if __name__ == "__main__":
    main()
