"""Reliability checks that the table of tests/e2e/cases cannot express: two
runs at once in one folder (overlaps forced at each point of the
replacement), the order of the calls around the work file and a failing
flush (strace on Linux, Wine's relay trace on Windows), a closed pipe as
standard error, a current directory longer than the system's path limit,
small address-space and stack limits, and, under Wine with a Polish code
page, folder and file names that the code page lacks. And what no
coincidence may do to an order: a work file that is not a plain file of
ours, files changed while they are read, a double start, 3 to 10 runs at
once and a normal run after them, a file system without the no-replace
rename, signals during the replacement, a full file system, and under Wine
other processes holding the files (tests/windows/hold.cpp, beside the
program in tests/).

Usage: python3 tests/e2e/reliability linux PROGRAM
       python3 tests/e2e/reliability windows PROGRAM.exe
       python3 tests/e2e/reliability windows32 PROGRAM.exe  (32-bit Wine)

No check waits on time: a run is stopped at an exact call (strace on
Linux, a full trace pipe under Wine) and the check waits for the line that
says so; every wait has one overall limit that only a hang reaches.
Everything the checks expect of the replacement's calls is in
replacement.py.

Environment: RELIABILITY_ONLY="CHECK..." runs only those checks (the names
below); RELIABILITY_TRIALS the forced overlaps per point (default 3 on
Linux, 2 under Wine), RELIABILITY_PAIRS the pairs started together (100 on
Linux, 10 under Wine), RELIABILITY_CROWDS the crowds of 3 to 10 runs (16 on
Linux, 8 under Wine), RELIABILITY_SHARE_TRIALS the trials of each share
mode under Wine (5); RELIABILITY_KNOWN_FAILING=1 runs the known-failing
checks too. Windows: the Wine prefix is RABATY_RELIABILITY_WINEPREFIX, by
default the one of tests/windows/wine_prefix.sh with "-reliability"
appended, made on first use.
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402

# Checks that fail on today's program for a fault in the program, not in
# the check: skipped with the reason printed (RELIABILITY_KNOWN_FAILING=1
# runs them), and taken off this list with the fix.
KNOWN_FAILING = {}


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} linux|windows|windows32 PROGRAM", file=sys.stderr)
        return 2
    target, program = argv[1], os.path.realpath(argv[2])
    if not os.path.isfile(program):
        print(f"tests/e2e/reliability: no program at {argv[2]}", file=sys.stderr)
        return 2
    env = os.environ
    work = tempfile.mkdtemp(prefix="rabaty-reliability.")
    report = common.Report(target)
    try:
        if target == "linux":
            if not shutil.which("strace"):
                print("tests/e2e/reliability: strace is missing (scripts/install-deps strace)",
                      file=sys.stderr)
                return 2
            import linux_checks
            checks = linux_checks.Checks(report, program, work, env)
            platform = "linux"
        elif target in ("windows", "windows32"):
            import wine_checks
            checks = wine_checks.Checks(report, program, work, env,
                                        "win32" if target == "windows32" else "win64")
            platform = "windows"
        else:
            print(f"tests/e2e/reliability: unknown target '{target}'", file=sys.stderr)
            return 2
        names = env.get("RELIABILITY_ONLY", "").split() or checks.ALL
        known = KNOWN_FAILING.get(platform, {})
        try:
            for name in names:
                if name in known and env.get("RELIABILITY_KNOWN_FAILING") != "1" and \
                        "RELIABILITY_ONLY" not in env:
                    report.skipped(f"{name}: known to fail: {known[name]}")
                    continue
                try:
                    getattr(checks, name)()
                except common.Hang as e:
                    report.failed(f"{name}: hung: {e}")
        finally:
            if hasattr(checks, "close"):
                checks.close()
    finally:
        remove_tree(work)
    print(f"reliability {target}: {report.failures} failed")
    return 0 if report.failures == 0 else 1


def remove_tree(path):
    """Removes the checks' folder, also where a check took the rights away."""
    for root, dirs, _ in os.walk(path):
        for name in dirs:
            try:
                os.chmod(os.path.join(root, name), 0o700)
            except OSError:
                pass
    shutil.rmtree(path, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
