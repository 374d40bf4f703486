#!/usr/bin/env python3
"""Reference for sealed texts and credential store files, written from the
format description: hashlib/hmac for the digests, AES-ECB of counter blocks
(python3-cryptography when present, else the openssl command) for the
counter-mode key stream.

Jobs are read from standard input, one per line, words separated by blanks,
every text argument hex-encoded ("." for the empty text); one answer line per job:
  seal2  <pass> <text>                      -> the sealed text, hex
  seal4  <pass> <n> <text> [opts]           -> the sealed text, hex
         opts: v3 (AES-192), nopad, baddigest, crlf, upper
  unseal <pass> <sealed>                    -> "OK <text>" or "ERR <reason>"
"""
import hashlib
import hmac
import subprocess
import sys

try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

    def ecb(key, data):
        e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        return e.update(data) + e.finalize()
except ImportError:  # pragma: no cover
    def ecb(key, data):
        r = subprocess.run(['openssl', 'enc', '-aes-%d-ecb' % (8 * len(key)), '-nopad', '-nosalt',
                            '-K', key.hex()], input=data, capture_output=True, check=True)
        return r.stdout

PREFIX_LEN = 14


def counter_blocks(n, word=1, value=0x100000000):
    c = bytearray(word.to_bytes(4, 'big') + b'\0\0\0\1' + value.to_bytes(8, 'big'))
    out = bytearray()
    for _ in range(n):
        out += c
        pos = 7  # bytes 4-7 step; a byte that became 0x01 carries left
        while True:
            c[pos] = (c[pos] + 1) & 0xFF
            if c[pos] != 1 or pos == 4:
                break
            pos -= 1
    return bytes(out)


def ctr(key, data):
    ks = ecb(key, counter_blocks((len(data) + 15) // 16))
    return bytes(a ^ b for a, b in zip(data, ks))


def key_of(passwd, number_part, version):
    k = hashlib.sha256(passwd + b'-Seal-' + number_part).digest()
    return k[:24] if version == 3 else k[:16]


def seal2(passwd, text):
    mac = hmac.new(hashlib.sha256(passwd).digest(), text + b'\0', hashlib.sha256).hexdigest()
    return b'QEM-Sealed V2 ' + mac.encode() + b'\n' + text


def seal4(passwd, n, text, opts):
    version = 3 if 'v3' in opts else 4
    header = b'QEM-Sealed V%d ' % version + str(n).encode()
    if (len(header) + len(text) + 1) % 64 == 55 and 'nopad' not in opts:
        header += b'0'
    digest = hashlib.sha256(header + text + b'\0').digest()
    if 'baddigest' in opts:
        digest = bytes([digest[0] ^ 0x80]) + digest[1:]
    h = ctr(key_of(passwd, header[PREFIX_LEN:], version), digest + text + b'\0').hex()
    if 'upper' in opts:
        h = h.upper()
    sep = b'\r\n' if 'crlf' in opts else b'\n'
    lines = [h[i:i + 64].encode() for i in range(0, len(h), 64)]
    return header + sep + sep.join(lines)


def unseal(passwd, sealed):
    if sealed[:PREFIX_LEN] not in (b'QEM-Sealed V3 ', b'QEM-Sealed V4 ', b'QEM-Sealed V2 '):
        return 'ERR prefix'
    nl = sealed.find(b'\n', PREFIX_LEN)
    if nl < 0:
        return 'ERR newline'
    if sealed[12:13] == b'2':
        body = sealed[nl + 1:]
        if seal2(passwd, body) != sealed[:nl + 1] + body:
            return 'ERR digest'
        return 'OK ' + (body + b'\0').hex()
    header = sealed[:nl].rstrip(b'\r')
    blk = ctr(key_of(passwd, header[PREFIX_LEN:], int(sealed[12:13])),
              bytes.fromhex(sealed[nl + 1:].replace(b'\r', b'').replace(b'\n', b'').decode()))
    if hashlib.sha256(header + blk[32:]).digest() != blk[:32]:
        return 'ERR digest'
    return 'OK ' + blk[32:].hex()


def main():
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        def arg(x):  # "." stands for the empty text
            return b'' if x == '.' else bytes.fromhex(x)
        args = [arg(x) if i != 2 or w[0] != 'seal4' else x for i, x in enumerate(w[1:4], 1)]
        if w[0] == 'seal2':
            print(seal2(args[0], args[1]).hex())
        elif w[0] == 'seal4':
            print(seal4(args[0], int(w[2]), args[2], w[4:]).hex())
        elif w[0] == 'unseal':
            print(unseal(args[0], args[1]))
        else:
            print('ERR job')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
