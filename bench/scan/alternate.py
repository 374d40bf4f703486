#!/usr/bin/env python3
"""The pooled list build beside the serial one at latency 0, the two in turns
so that a machine whose speed drifts (a shared virtual machine) weighs on both
alike. Each round runs scan_bench once for the serial rows and once for the
pooled ones (BENCH_SCAN_REPETITIONS repetitions each, medians kept) and
prints the process CPU of both and their ratio per round, then the median and
the largest ratio over the rounds.

Usage: bench/scan/alternate.py build-dir [--rounds N] [--devices N]
"""
import argparse
import json
import os
import statistics
import subprocess


def run(binary, devices, pool):
    f = "^BM_CreateDeviceList/devices:%d/pool:%d/latency_us:0/" % (devices, pool)
    out = subprocess.run([binary, "--benchmark_filter=" + f, "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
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
    print("%d devices, latency 0, process CPU in ms (median of each run)" % a.devices)
    print("%-6s %-5s %10s %10s %8s" % ("round", "cache", "serial", "pooled", "ratio"))
    for r in range(a.rounds):
        serial = run(binary, a.devices, 0)
        pooled = run(binary, a.devices, 1)
        for cold in (False, True):
            ratio = pooled[cold] / serial[cold]
            ratios[cold].append(ratio)
            print("%-6d %-5s %10.1f %10.1f %8.2f" % (r + 1, "cold" if cold else "warm",
                                                    serial[cold] * 1e3, pooled[cold] * 1e3, ratio))
    for cold in (False, True):
        v = ratios[cold]
        print("%s: ratio median %.2f, largest %.2f" % ("cold" if cold else "warm",
                                                        statistics.median(v), max(v)))


if __name__ == "__main__":
    main()
