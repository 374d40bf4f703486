#!/usr/bin/env python3
"""Scripted peer of the socket transport of array commands, on loopback only.

  sock_peer.py server SCENARIO [FILE]
      Listens on 127.0.0.1 (an ephemeral port), prints "port N" and answers
      every request of every connection as SCENARIO says (per connection the
      requests are counted from 1). Stops by itself after 120 s.
  sock_peer.py client PORT STEP...
      Connects to 127.0.0.1:PORT and prints one line per step.

Message header, 140 bytes, big-endian: eye catcher "QRV ZUB\\0", version
(0x040114FF in requests, 0 in replies), 0, data length, 0, result, function
id, 11 zero bytes, 100 bytes of device name.
"""
import signal
import socket
import struct
import sys

EYE = b"QRV ZUB\0"
VERSION = 0x040114FF
HDR = struct.Struct(">8sIIIIiB11s100s")
assert HDR.size == 140
IMAGE_HEAD = 84      # result image: fields before the data area
IMAGE_DATA = 35840
IMAGE = IMAGE_HEAD + IMAGE_DATA
PARMS = 92 + IMAGE_DATA


def header(length=0, result=0, function_id=0, name=b"", eye=EYE, version=0):
    return HDR.pack(eye, version, 0, length, 0, result, function_id, b"", name)


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        try:
            part = sock.recv(n - len(data))
        except ConnectionResetError:
            return None
        if not part:
            return None
        data += part
    return data


def result_image(result=0, data_length=0, data=b"", fmt=6, nrec=0, bpr=0, first=0, maxrec=0, order17=0):
    head = struct.pack(">iHHHHHB67sH", result, fmt, nrec, bpr, first, maxrec, order17, b"", data_length)
    assert len(head) == IMAGE_HEAD
    return head + data


def pattern(n):
    return bytes((i * 7 + 3) & 0xFF for i in range(n))


def answer(scenario, count, hdr, data, record):
    """The bytes to send for request number count of a connection; None closes
    the connection without a reply, b"" sends nothing and waits."""
    if scenario == "keep":
        if count == 1:
            return header(result=-16)
        body = b"second-on-same-connection"
        return header(length=len(body)) + body
    if scenario == "zero":
        return header()
    if scenario == "long":
        if count == 1:
            return header(length=40000) + pattern(40000)
        return header(length=7) + b"in-step"
    if scenario == "image":
        img = result_image(result=-8, data_length=36000, data=pattern(IMAGE_DATA), nrec=0x2345, bpr=48,
                           first=7, maxrec=0x1234, order17=0x84)
        return header(length=len(img)) + img
    if scenario == "short_image":
        img = result_image(data_length=IMAGE_DATA, data=pattern(100), nrec=1, bpr=100)
        return header(length=len(img)) + img
    if scenario == "badeye":
        return header(length=4, eye=b"XRV ZUB\0") + b"abcd"
    if scenario == "close":
        return None
    if scenario == "silent":
        return b""
    if scenario == "record":
        with open(record, "wb") as f:
            f.write(hdr + data)
        img = result_image(data_length=3, data=b"ok!")
        return header(length=len(img)) + img
    raise SystemExit("unknown scenario " + scenario)


def serve(scenario, record):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("port %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        count = 0
        while True:
            raw = recv_exact(conn, HDR.size)
            if raw is None:
                break
            length = HDR.unpack(raw)[3]
            data = recv_exact(conn, length) if length else b""
            if data is None:
                break
            count += 1
            out = answer(scenario, count, raw, data, record)
            if out is None:
                break
            if out:
                conn.sendall(out)
        conn.close()


class Client:
    def __init__(self, port):
        self.port = port
        self.sock = None
        self.source = None

    def connect(self):
        if self.sock is None:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.settimeout(30)
            if self.source:
                self.sock.bind((self.source, 0))
            self.sock.connect(("127.0.0.1", self.port))
        return self.sock

    def drop(self):
        if self.sock is not None:
            self.sock.close()
        self.sock = None

    def exchange(self, raw):
        """Sends raw and prints what came back: "reply RESULT LENGTH [IMAGE-RESULT]"
        or "closed" (no reply, the server closed)."""
        sock = self.connect()
        try:
            sock.sendall(raw)
        except OSError:
            print("closed")
            self.drop()
            return
        try:
            reply = recv_exact(sock, HDR.size)
        except ConnectionResetError:
            reply = None
        except socket.timeout:
            print("timeout")
            self.drop()
            return
        if reply is None:
            print("closed")
            self.drop()
            return
        eye, version, _, length, _, result, _, _, _ = HDR.unpack(reply)
        body = recv_exact(sock, length) if length else b""
        line = "reply %d %d" % (result, length)
        if eye != EYE or version != 0:
            line += " bad-header"
        if body is not None and len(body) >= IMAGE_HEAD:
            line += " image %d" % struct.unpack(">i", body[:4])[0]
        print(line)

    def step(self, step):
        words = step.split(":")
        kind = words[0]
        if kind == "new":
            self.drop()
        elif kind == "from":
            self.drop()
            self.source = words[1]
        elif kind == "fn":
            fid = int(words[1])
            length = int(words[2]) if len(words) > 2 else 0
            self.exchange(header(length=length, function_id=fid, name=b"/dev/rdsk/c1t0d0s2",
                                 version=VERSION) + bytes(length))
        elif kind == "badeye":
            self.exchange(header(function_id=9, eye=b"QRV ZUX\0", version=VERSION))
        elif kind == "badversion":
            self.exchange(header(function_id=9, version=0x04011400))
        elif kind == "announce":
            # Data of the given length are announced (for function 0, or the
            # id given); nothing follows.
            fid = int(words[2]) if len(words) > 2 else 0
            self.exchange(header(length=int(words[1]), function_id=fid, version=VERSION))
        elif kind == "extrapast":
            # The image claims 500 extra-parameter bytes but only 10 follow its fixed fields.
            image = bytearray(92 + 10)
            struct.pack_into(">H", image, 0, 0x0181)
            struct.pack_into(">H", image, 90, 500)
            self.exchange(header(length=len(image), function_id=0, name=words[1].encode() if len(words) > 1
                                 else b"/dev/rdsk/c1t0d0s2", version=VERSION) + bytes(image))
        else:
            raise SystemExit("unknown step " + step)


def main():
    signal.alarm(120)
    if sys.argv[1] == "server":
        serve(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        client = Client(int(sys.argv[2]))
        for step in sys.argv[3:]:
            client.step(step)
        client.drop()


if __name__ == "__main__":
    main()
