#!/usr/bin/env python3
"""The runtime's portable code beside OpenSSL's software paths, the two
processes taking turns so that a machine whose speed drifts (a shared virtual
machine) weighs on both alike. Each round runs crypto_bench once for the
portable rows and once under an OPENSSL_ia32cap mask for OpenSSL's; the
minimum over the rounds is the code's own speed, the median what a busy
neighbour leaves of it. The last columns are the ratio of each round's pair
(portable over OpenSSL): its minimum, median and maximum over the rounds.

Usage: bench/crypto/alternate.py build-dir [--rounds N] [--mask simd|int]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

# The masks of run.sh: "simd" leaves OpenSSL its SSSE3 AES and AVX2 SHA-256,
# "int" its plain integer code.
MASKS = {
    "simd": "~0x200000200000000:~0x20000000",
    "int": "~0x1200020200000000:~0x20000020",
}
ROWS = ("Sha256", "CtrAes128", "CtrAes256", "EcbAes128", "EcbDecAes128")
SIZE = 65536


def run(binary, bench_filter, env, extra):
    out = subprocess.run(
        [binary, "--benchmark_filter=" + bench_filter, "--benchmark_format=json",
         "--benchmark_min_time=0.1"] + extra,
        env=env, capture_output=True, text=True, check=True).stdout
    return {b["name"]: b["real_time"] for b in json.loads(out)["benchmarks"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--mask", choices=sorted(MASKS), default="simd")
    a = ap.parse_args()
    binary = os.path.join(a.build_dir, "bench", "crypto", "crypto_bench")
    rows = "|".join(ROWS)
    ours_filter = "^(%s)/Qem_portable/%d$" % (rows, SIZE)
    theirs_filter = "^(%s)/OpenSsl_%s/%d$" % (rows, a.mask, SIZE)
    masked = dict(os.environ, OPENSSL_ia32cap=MASKS[a.mask])
    times = {}
    for _ in range(a.rounds):
        for name, t in run(binary, ours_filter, os.environ, []).items():
            times.setdefault(name.split("/")[0], ([], []))[0].append(t)
        for name, t in run(binary, theirs_filter, masked, ["--openssl_label=" + a.mask]).items():
            times.setdefault(name.split("/")[0], ([], []))[1].append(t)
    print("%d KiB, %d rounds, times in us (min / median); OpenSSL masked as %s"
          % (SIZE // 1024, a.rounds, a.mask))
    print("%-14s %20s %20s %16s %22s" % ("row", "portable", "OpenSSL", "ratio", "per round min/med/max"))
    for row in ROWS:
        ours, theirs = times.get(row, ([], []))
        if not ours or not theirs:
            print("%-14s missing" % row, file=sys.stderr)
            continue
        om, od = min(ours) / 1e3, statistics.median(ours) / 1e3
        tm, td = min(theirs) / 1e3, statistics.median(theirs) / 1e3
        pairs = sorted(o / t for o, t in zip(ours, theirs))
        print("%-14s %9.1f / %8.1f %9.1f / %8.1f %7.2f / %6.2f %8.2f / %4.2f / %4.2f"
              % (row, om, od, tm, td, om / tm, od / td, pairs[0], statistics.median(pairs), pairs[-1]))


if __name__ == "__main__":
    main()
