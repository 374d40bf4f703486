#!/usr/bin/env python3
"""A raw peer of the runtime's IPC messages, written from the wire layout alone.

ipc_peer.py FD OP [OP ...] works on the connected stream socket FD that it
inherited. Each OP is NAME:key=value,key=value:
  recv:order=host|net[,password=PW]
      reads one message and prints its fields as key=value lines, then "end"
  send:order=host|net[,password=PW][,flags=N][,appl=N][,func=N][,seq=N]
       [,reply=N][,u1..u4=N][,segs=HEX/HEX][,lens=N/N][,tamper=1][,nosig=1]
      writes one message; lens overrides the length words; tamper flips a bit
      of the first segment after signing
  raw:hex=HEX
      writes the bytes as they are
Numbers may be given in decimal or 0x hexadecimal.
"""
import hashlib
import hmac
import socket
import struct
import sys

MAGIC = 0x69706361
HEADER = 112
SIGBLOCK = 52
SIGNED = 0x1000


def fmt(order):
    return ('>' if order == 'net' else '<') + '28I'


def recv_exact(sock, n):
    data = b''
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError('peer closed after %d of %d bytes' % (len(data), n))
        data += chunk
    return data


def digest(password, header, segs):
    key = hashlib.sha256(password.encode()).digest()
    mac = hmac.new(key, header + b''.join(segs), hashlib.sha256).digest()
    return b'\0' * 20 + mac


def do_recv(sock, args):
    header = recv_exact(sock, HEADER)
    w = struct.unpack(fmt(args.get('order', 'host')), header)
    out = {
        'header': header.hex(), 'magic_bytes': header[0:4].hex(), 'magic': '0x%08x' % w[0], 'flags': '0x%08x' % w[1],
        'appl': w[6], 'func': w[7], 'seq': w[8], 'reply': w[9], 'u1': w[10], 'u2': w[11], 'u3': w[12],
        'pid': w[13], 'u4': w[14],
        'zeros_ok': int(all(v == 0 for v in w[2:6] + w[15:21] + w[26:28])),
    }
    lens = []
    for v in w[21:26]:
        if v == 0:
            break
        lens.append(v)
    sig = recv_exact(sock, SIGBLOCK) if w[1] & SIGNED else None
    segs = [recv_exact(sock, n) for n in lens]
    out['nsegs'] = len(segs)
    out['segs'] = '/'.join(s.hex() for s in segs)
    out['signed'] = int(sig is not None)
    try:
        out['pending'] = len(sock.recv(65536, socket.MSG_PEEK | socket.MSG_DONTWAIT))
    except BlockingIOError:
        out['pending'] = 0
    if sig is not None and 'password' in args:
        out['sig_ok'] = int(sig == digest(args['password'], header, segs))
    for k, v in out.items():
        print('%s=%s' % (k, v))
    print('end')


def num(args, key, default=0):
    return int(args.get(key, str(default)), 0) & 0xffffffff


def do_send(sock, args):
    segs = [bytes.fromhex(h) for h in args['segs'].split('/')] if args.get('segs') else []
    lens = [int(x, 0) for x in args['lens'].split('/')] if args.get('lens') else [len(s) for s in segs]
    lens = (lens + [0] * 5)[:5]
    password = args.get('password')
    flags = num(args, 'flags')
    if password is not None and 'nosig' not in args:
        flags |= SIGNED
    words = [MAGIC, flags, 0, 0, 0, 0, num(args, 'appl'), num(args, 'func'), num(args, 'seq'),
             num(args, 'reply'), num(args, 'u1'), num(args, 'u2'), num(args, 'u3'), 4242, num(args, 'u4'),
             0, 0, 0, 0, 0, 0] + [v & 0xffffffff for v in lens] + [0, 0]
    header = struct.pack(fmt(args.get('order', 'host')), *words)
    body = b''
    if flags & SIGNED:
        body = digest(password, header, segs)
    payload = b''.join(segs)
    if args.get('tamper') and payload:
        payload = bytes([payload[0] ^ 1]) + payload[1:]
    sock.sendall(header + body + payload)


def main():
    sock = socket.socket(fileno=int(sys.argv[1]))
    for op in sys.argv[2:]:
        name, _, rest = op.partition(':')
        args = dict(kv.split('=', 1) for kv in rest.split(',') if kv)
        if name == 'recv':
            do_recv(sock, args)
        elif name == 'send':
            do_send(sock, args)
        elif name == 'raw':
            sock.sendall(bytes.fromhex(args['hex']))
        else:
            raise SystemExit('unknown op ' + name)
        sys.stdout.flush()
    sock.detach()


if __name__ == '__main__':
    main()
