#!/usr/bin/env python3
"""Runs the generators of tests/tools and checks that the committed goldens
and vectors are what they print. Exits 1 and names the first difference of
each file that does not match.

    python3 tests/tools/check_generated.py
"""
import difflib
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

# (generator, file, how): "whole" - the file is the generator's output;
# "values" - every indented line the generator prints (a row of values)
# appears in the file, white space aside.
CHECKS = [
    ("table_goldens.py", "tests/tool_tables/inq_golden.h", "whole"),
    ("demo_rows.py", "tests/tool_tables/demo_rows.h", "whole"),
    ("rand_vectors.py", "tests/qem_os/utils_test.cpp", "values"),
    ("host_id_vectors.py", "tests/zub_core/zubhost_test.cpp", "values"),
]


def squeeze(text):
    return re.sub(r"\s+", "", text)


def main():
    failed = 0
    for gen, target, how in CHECKS:
        path = os.path.join(HERE, gen)
        out = subprocess.run([sys.executable, path], check=True, capture_output=True, text=True).stdout
        with open(os.path.join(TOP, target), encoding="utf-8") as f:
            committed = f.read()
        if how == "whole":
            if out != committed:
                failed += 1
                diff = difflib.unified_diff(committed.splitlines(True), out.splitlines(True), target,
                                            gen + " output", n=1)
                sys.stdout.write("".join(list(diff)[:40]))
                continue
        else:
            body = squeeze(committed)
            missing = [l.strip() for l in out.splitlines() if l[:1].isspace() and squeeze(l) not in body]
            if missing:
                failed += 1
                print("%s: not in %s:" % (gen, target))
                for l in missing:
                    print("  " + l)
                continue
        print("%s: %s matches" % (gen, target))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
