#!/usr/bin/env python3
"""First outputs of the runtime's shuffled minimal-standard generator
(qemRandInit / qemRand on caller-held state) for the seeds of
tests/qem_os/utils_test.cpp, OsUtilsRand.SequencesForFixedSeeds.

The rules: the low 32 bits of the seed start a Park-Miller generator
(x' = 16807 x mod 2^31 - 1; Schrage's method computes exactly this for x in
1 .. m - 1), 12345 when they are 0. It is stepped 40 times; the last 32 values
fill the 32-entry shuffle table, and its first entry is also the first previous
output. The fill runs from the last entry down to the first, as the
Bays-Durham shuffle of the minimal-standard generator is usually set up (8
warm-up steps, then entries 31 .. 0), so the first entry and the first
previous output are both the 40th value; filling upwards instead would give
other sequences. qemRand steps the generator, answers the table entry at
(previous output mod 32), makes that the previous output and stores the new
generator value in the entry.

A start value of m itself (low 32 bits 2^31 - 1) would be a fixed point 0 of
the recurrence; the generator takes the start modulo m, so it too falls on the
12345 rule (the third case).
"""
import sys

M = 2**31 - 1
A = 16807
SEEDS = [(1, ""), (0x100000005, "  // low 32 bits: 5"), (2147483647, "      // 0 mod m: 12345")]


class Generator:
    def __init__(self, seed):
        x = (seed & 0xFFFFFFFF) % M
        self.x = x if x != 0 else 12345
        values = [self.step() for _ in range(40)]
        self.table = values[-32:][::-1]
        self.prev = self.table[0]

    def step(self):
        self.x = A * self.x % M
        return self.x

    def next(self):
        new = self.step()
        i = self.prev % 32
        out = self.table[i]
        self.prev = out
        self.table[i] = new
        return out


def main():
    for seed, note in SEEDS:
        g = Generator(seed)
        vals = ", ".join(str(g.next()) for _ in range(6))
        text = "0x%xull" % seed if seed > 0xFFFFFFFF else str(seed)
        print("      {%s, {%s}},%s" % (text, vals, note))
    return 0


if __name__ == "__main__":
    sys.exit(main())
