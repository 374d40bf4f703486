#!/usr/bin/env python3
"""Checks scripts/list-skips on a small ctest JUnit file: a passed test, a
GoogleTest case that skipped with a two-line reason, one that ctest did not
run at all, and a failed one."""
import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

RESULTS = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux" tests="4" failures="1" disabled="1" skipped="1">
\t<testcase name="A.Runs" classname="A.Runs" time="0.1" status="run">
\t\t<system-out>[ RUN      ] A.Runs
[       OK ] A.Runs (0 ms)
</system-out>
\t</testcase>
\t<testcase name="B.NeedsTgt" classname="B.NeedsTgt" time="0.1" status="notrun">
\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
\t\t<system-out>[ RUN      ] B.NeedsTgt
../tests/plat/b_test.cpp:83: Skipped
tgtd needs root
  for its control socket
[  SKIPPED ] B.NeedsTgt (0 ms)
</system-out>
\t</testcase>
\t<testcase name="C.Off" classname="C.Off" time="0" status="disabled">
\t\t<skipped message="Disabled"/>
\t\t<system-out>Disabled</system-out>
\t</testcase>
\t<testcase name="D.Fails" classname="D.Fails" time="0.1" status="fail">
\t\t<failure message="Failed"/>
\t\t<system-out>x_test.cpp:1: Skipped
not a skip: the test failed
[  SKIPPED ] D.Fails (0 ms)
</system-out>
\t</testcase>
</testsuite>
"""

EXPECTED = """Skipped tests (2):
  B.NeedsTgt  tgtd needs root / for its control socket (tests/plat/b_test.cpp:83)
  C.Off       disabled: Disabled
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "results.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(RESULTS)
        got = subprocess.run([os.path.join(TOP, "scripts", "list-skips"), path], capture_output=True, text=True)
        none = os.path.join(tmp, "none.xml")
        with open(none, "w", encoding="utf-8") as f:
            f.write('<testsuite><testcase name="A.Runs" status="run"/></testsuite>\n')
        empty = subprocess.run([os.path.join(TOP, "scripts", "list-skips"), none], capture_output=True, text=True)
    ok = True
    if got.returncode != 0 or got.stdout != EXPECTED:
        ok = False
        sys.stdout.write("list-skips printed (rc %d):\n%s%s\nexpected:\n%s" % (got.returncode, got.stdout,
                                                                              got.stderr, EXPECTED))
    if empty.returncode != 0 or empty.stdout != "Skipped tests: none\n":
        ok = False
        sys.stdout.write("list-skips on a run without skips printed:\n%s%s" % (empty.stdout, empty.stderr))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
