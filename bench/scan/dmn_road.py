#!/usr/bin/env python3
"""The daemon road of a whole report: `inquiry -no_dots` with its devices
served by the base daemon (testdmn as quintad, ZUB_INTERNAL_CONNECT_TO_QUINTAD=1)
against the same run directly, both against hostsim serving the host on an
emulated root.

Hosts: "plain" (1,024 plain disks, generated) and "demo" (sim/hosts/demo.json
with the fake HBA and multipath libraries). The two roads run in turns, each
round one run of each; printed per host are the medians of both sides and
their ratio, for wall time and for CPU (the client's, and on the daemon road
the client's plus what testdmn spent meanwhile), and the lowest and highest
of the ratios of single rounds. The outputs of the two roads
are compared: a difference is reported, since then the rows measure
different work.

Each round also runs dmn_floor for as many connections as the host has device
paths: the three round trips and the connection of every device with nothing
else done on either side ("floor"), and the same with the XML of level 1002
made and read on both sides by the library's schema engine ("xml"). Each
"bound" is the ratio the daemon road would show if client and daemon spent
nothing beyond that: (direct + floor) / direct.

    bench/scan/dmn_road.py [--build build-release] [--rounds 9] [--hosts plain,demo]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def path_count(desc):
    with open(desc) as f:
        return sum(len(d.get("paths", [])) for d in json.load(f)["devices"])


def plain_host(n):
    devices = [{"name": "d%d" % i, "type": "disk", "serial": "3HZ%05d" % i, "blocks": 143374744,
                "paths": ["/dev/rdsk/c2t0d%ds2" % i]} for i in range(n)]
    return {"arrays": [], "devices": devices}


def cpu_of(pid):
    """User plus system seconds a live process has spent."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Peers:
    def __init__(self, build, host):
        self.dir = tempfile.mkdtemp(prefix="dmnroad")
        self.root = os.path.join(self.dir, "root")
        ready = os.path.join(self.dir, "ready")
        args = [os.path.join(build, "sim", "hostsim"), "--root", self.root, "--ready-file", ready]
        if host == "demo":
            desc = os.path.join(SOURCE, "sim", "hosts", "demo.json")
            args += ["--lib", os.path.join(build, "sim", "fakehba", "libfakehba.so"),
                     "--lib", os.path.join(build, "sim", "fakeglim", "libglimpn.so")]
        else:
            desc = os.path.join(self.dir, "host.json")
            with open(desc, "w") as f:
                json.dump(plain_host(1024), f)
        self.connections = path_count(desc)
        self.hostsim = subprocess.Popen(args + [desc], stdout=subprocess.DEVNULL)
        for _ in range(3000):
            if os.path.exists(ready):
                break
            time.sleep(0.01)
        else:
            raise RuntimeError("hostsim did not get ready")
        self.testdmn = subprocess.Popen([os.path.join(build, "sim", "testdmn"), "--root", self.root,
                                         "--name", "quintad"], stdout=subprocess.PIPE)
        line = self.testdmn.stdout.readline().decode()
        if not line.startswith("testdmn: ready"):
            raise RuntimeError("testdmn did not get ready")

    def close(self):
        for p in (self.testdmn, self.hostsim):
            p.send_signal(signal.SIGTERM)
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def run(build, peers, daemon):
    env = dict(os.environ, PLAT_HOST_ROOT=peers.root)
    for k in ("FAKEHBA_DESC", "ZUB_SNIA_USE_HBA_API_LIBRARY", "ZUB_INTERNAL_CONNECT_TO_QUINTAD"):
        env.pop(k, None)
    if daemon:
        env["ZUB_INTERNAL_CONNECT_TO_QUINTAD"] = "1"
    out = tempfile.TemporaryFile()
    dmn_before = cpu_of(peers.testdmn.pid)
    start = time.perf_counter()
    p = subprocess.Popen([os.path.join(build, "zub", "inquiry"), "-no_dots"], stdout=out,
                         stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.returncode = status
    cpu = usage.ru_utime + usage.ru_stime + (cpu_of(peers.testdmn.pid) - dmn_before)
    out.seek(0)
    return wall, cpu, out.read()


def floor(build, connections, xml):
    args = [os.path.join(build, "bench", "scan", "dmn_floor")] + (["--xml"] if xml else []) + [str(connections)]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return json.loads(out)["wall_s"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(SOURCE, "build-release"))
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--hosts", default="plain,demo")
    a = ap.parse_args()
    print("%-6s %8s %8s %6s   %8s %8s %6s   %-10s %-10s %8s %6s %8s %6s" %
          ("host", "direct", "daemon", "ratio", "cpu-dir", "cpu-dmn", "ratio", "per round", "cpu", "floor", "bound",
           "xml", "bound"))
    for host in a.hosts.split(","):
        peers = Peers(a.build, host)
        try:
            run(a.build, peers, False)  # warm the caches of both peers
            run(a.build, peers, True)
            walls = {False: [], True: []}
            cpus = {False: [], True: []}
            outputs = {}
            floors = {False: [], True: []}
            for _ in range(a.rounds):
                for daemon in (False, True):
                    wall, cpu, out = run(a.build, peers, daemon)
                    walls[daemon].append(wall)
                    cpus[daemon].append(cpu)
                    outputs[daemon] = out
                for xml in (False, True):
                    floors[xml].append(floor(a.build, peers.connections, xml))
            wd, wm = statistics.median(walls[False]), statistics.median(walls[True])
            cd, cm = statistics.median(cpus[False]), statistics.median(cpus[True])
            rounds_wall = [m / d for d, m in zip(walls[False], walls[True])]
            rounds_cpu = [m / d for d, m in zip(cpus[False], cpus[True])]
            fl, fx = statistics.median(floors[False]), statistics.median(floors[True])
            print("%-6s %7.1fms %7.1fms %5.2fx   %7.1fms %7.1fms %5.2fx   %.2f-%.2f  %.2f-%.2f  %7.1fms %5.2fx "
                  "%7.1fms %5.2fx" %
                  (host, wd * 1e3, wm * 1e3, wm / wd, cd * 1e3, cm * 1e3, cm / cd, min(rounds_wall),
                   max(rounds_wall), min(rounds_cpu), max(rounds_cpu), fl * 1e3, (wd + fl) / wd, fx * 1e3,
                   (wd + fx) / wd))
            if outputs[False] != outputs[True]:
                print("  (%s: the two roads' outputs differ)" % host)
        finally:
            peers.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
