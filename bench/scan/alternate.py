#!/usr/bin/env python3
"""The pooled list build beside the serial one at latency 0, the two in turns
so that a machine whose speed drifts (a shared virtual machine) weighs on both
alike. Each round runs scan_bench once for the serial rows and once for the
pooled ones (BENCH_SCAN_REPETITIONS repetitions each, medians kept) and
prints the process CPU of both and their ratio per round, then the median and
the largest ratio over the rounds.

"crowd" is what running beside others costs on this machine by itself: three
serial builds at once in separate processes (as many threads as a pooled
build keeps busy: the caller and two workers), each process's CPU over the
round's serial run alone, median of the three. Nothing is shared between them,
so whatever they lose is the machine's (shared cores, caches, memory), and a
pooled build pays it as well.

Usage: bench/scan/alternate.py build-dir [--rounds N] [--devices N]
"""
import argparse
import json
import os
import statistics
import subprocess


def command(binary, devices, pool):
    f = "^BM_CreateDeviceList/devices:%d/pool:%d/latency_us:0/" % (devices, pool)
    return [binary, "--benchmark_filter=" + f, "--benchmark_format=json"]


def run(binary, devices, pool):
    out = subprocess.run(command(binary, devices, pool), capture_output=True, text=True, check=True).stdout
    return medians(out)


def crowd(binary, devices, copies=3):
    """The serial build in copies processes at once: each one's medians."""
    procs = [subprocess.Popen(command(binary, devices, 0), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True) for _ in range(copies)]
    outs = [p.communicate()[0] for p in procs]
    for p in procs:
        if p.returncode != 0:
            raise RuntimeError("scan_bench failed")
    return [medians(o) for o in outs]


def medians(out):
    cpu = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        cold = "cold:1" in b["name"]
        cpu.setdefault(cold, []).append(b["process_cpu_s"])
    return {k: statistics.median(v) for k, v in cpu.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--devices", type=int, default=4096)
    a = ap.parse_args()
    binary = os.path.join(a.build_dir, "bench", "scan", "scan_bench")
    ratios = {False: [], True: []}
    crowds = {False: [], True: []}
    print("%d devices, latency 0, process CPU in ms (median of each run)" % a.devices)
    print("%-6s %-5s %10s %10s %8s %8s" % ("round", "cache", "serial", "pooled", "ratio", "crowd"))
    for r in range(a.rounds):
        serial = run(binary, a.devices, 0)
        pooled = run(binary, a.devices, 1)
        crowded = crowd(binary, a.devices)
        for cold in (False, True):
            ratio = pooled[cold] / serial[cold]
            ratios[cold].append(ratio)
            beside = statistics.median(c[cold] for c in crowded) / serial[cold]
            crowds[cold].append(beside)
            print("%-6d %-5s %10.1f %10.1f %8.2f %8.2f" % (r + 1, "cold" if cold else "warm",
                                                          serial[cold] * 1e3, pooled[cold] * 1e3, ratio, beside))
    for cold in (False, True):
        v = ratios[cold]
        print("%s: ratio median %.2f, largest %.2f; crowd median %.2f, largest %.2f" %
              ("cold" if cold else "warm", statistics.median(v), max(v), statistics.median(crowds[cold]),
               max(crowds[cold])))


if __name__ == "__main__":
    main()
