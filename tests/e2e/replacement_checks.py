#!/usr/bin/env python3
"""The replacement of the order file against what can cut it short.

Usage: tests/e2e/replacement_checks.py linux PROGRAM
       tests/e2e/replacement_checks.py windows PROGRAM.exe
       tests/e2e/replacement_checks.py windows32 PROGRAM.exe

At every moment of the replacement the order file's name holds the order or
its blocks, or the order stands moved aside as Zamowienie.txt.$$$, which the
next run puts back; a kill, a failing call or a new order moved in never
loses an order and never strands the blocks. Each check ends with the folder
compared byte for byte with what a whole run leaves.

Linux (strace's fault injection): the run killed at each rename and delete
of the replacement, then a normal run; the work file's rename failing (EIO,
EACCES); a new order moved in while the run is inside the call that takes
the order (the call held back by strace, the move made once the run is seen
inside it). Every target: a folder as a run cut short leaves it (the order
moved aside, with and without the blocks in place). Under Wine: another
process holding the order throughout the taking, with and without sharing
its deletion (tests/windows/hold.cpp): both files stay, and the next run
completes.

Waits are on events (a line printed, the run seen inside a call), never on
time; the one timeout is what only a hang reaches.
"""

import os
import platform
import shutil
import subprocess
import sys
import tempfile

HANG = 120  # seconds: only a hung run takes this long

DEFINITIONS = b"5,7.5\r\n"
WRITE_LINE = "Uwaga: B\u0142\u0105d zapisu pliku Zamowienie.$$$\n".encode()
ORDER = "Zamowienie.txt"
WORK = "Zamowienie.$$$"
ASIDE = "Zamowienie.txt.$$$"
# The numbers of renameat2 and unlink on x86-64, as /proc/PID/syscall shows
# a call that the run is inside.
TAKING_CALLS = {"316", "87"}


def order_of(dishes):
    return b"".join(
        b"[Poz]\r\nDanie=%d\r\nPozWDaniu=1\r\nNazwa=Zupa dnia\r\nGrupa=5\r\n" % d for d in dishes
    )


def blocks_of(dishes):
    return b"".join(
        b"[Poz]\r\nDanie=%d\r\nPozWDaniu=1\r\nRabat=7.50\r\n#PRZELICZ\r\n" % d for d in dishes
    )


FIRST = range(1, 4)
SECOND = range(101, 104)


class Checks:
    def __init__(self, target, program):
        self.target = target
        self.program = os.path.realpath(program)
        self.work = tempfile.mkdtemp(prefix="rabaty-replacement.")
        self.failures = 0
        source = os.path.dirname(os.path.abspath(__file__))
        self.wine_prefix = os.path.join(source, "..", "windows", "wine_prefix.sh")
        self.hold = os.path.join(os.path.dirname(self.program), "tests", "rabaty_hold.exe")
        self.env = dict(os.environ)
        if target == "windows32":
            self.env["RABATY_WINEARCH"] = "win32"

    def report(self, ok, text):
        if ok:
            print("ok     %s %s" % (self.target, text), flush=True)
        else:
            print("FAILED %s %s" % (self.target, text), file=sys.stderr, flush=True)
            self.failures += 1

    # ------------------------------------------------------------ folders

    def folder(self, name, dishes=FIRST):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        self.put(path, "rabaty.txt", DEFINITIONS)
        self.put(path, ORDER, order_of(dishes))
        return path

    @staticmethod
    def put(path, name, data):
        with open(os.path.join(path, name), "wb") as file:
            file.write(data)

    @staticmethod
    def files(path):
        found = {}
        for name in sorted(os.listdir(path)):
            with open(os.path.join(path, name), "rb") as file:
                found[name] = file.read()
        return found

    def state(self, path, dishes=FIRST):
        """"result", "original", or what the folder holds."""
        found = self.files(path)
        del found["rabaty.txt"]
        if found == {ORDER: blocks_of(dishes)}:
            return "result"
        if found == {ORDER: order_of(dishes)}:
            return "original"
        described = []
        for name, data in found.items():
            kind = {order_of(dishes): "the order", blocks_of(dishes): "the blocks", b"": "empty"}
            described.append("%s: %s" % (name, kind.get(data, "%d bytes" % len(data))))
        return ", ".join(described) or "empty folder"

    # ------------------------------------------------------------ runs

    def command(self, path, before=()):
        if self.target == "linux":
            return list(before) + [self.program, "rabaty.txt"]
        # The relay trace shows the message boxes on standard error.
        return ["bash", self.wine_prefix, "run", "env", "WINEDEBUG=+relay", "wine",
                self.program, "rabaty.txt"]

    def run(self, path, before=()):
        """Runs the program in `path`; returns its standard error."""
        done = subprocess.run(self.command(path, before), cwd=path, env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=HANG)
        return done.stderr

    def messages(self, errors):
        if self.target == "linux":
            return errors
        return b"".join(line + b"\n" for line in errors.splitlines() if b"MessageBoxA(" in line)

    # ------------------------------------------------------------ every target

    def cut_replacement_is_completed(self):
        """A folder as a kill inside the replacement leaves it: the next run
        puts the order back and runs it, or deletes what the finished
        replacement left moved aside."""
        problems = []
        cases = [
            ("no order file, the blocks in the work file",
             {ASIDE: order_of(FIRST), WORK: blocks_of(FIRST)}),
            ("no order file, an empty work file", {ASIDE: order_of(FIRST), WORK: b""}),
            ("the blocks in place", {ASIDE: order_of(FIRST), ORDER: blocks_of(FIRST)}),
        ]
        for what, left in cases:
            path = self.folder("cut")
            os.remove(os.path.join(path, ORDER))
            for name, data in left.items():
                self.put(path, name, data)
            errors = self.messages(self.run(path))
            if self.state(path) != "result" or errors:
                problems.append("%s: folder %s, messages %r" % (what, self.state(path), errors))
        self.report(not problems, "a replacement cut short, completed by the next run: "
                    + ("; ".join(problems) or "%d folders" % len(cases)))

    # ------------------------------------------------------------ Linux

    def strace(self, *options):
        return ["strace", "-o", "/dev/null"] + list(options)

    def killed_at_each_step(self):
        """SIGKILL at the entry of each rename and delete (the call not made),
        then a normal run: the folder ends as a whole run leaves it, and in
        between the order or the blocks always stand."""
        problems = []
        killed = 0
        for call in ("renameat2", "unlink"):
            for number in range(1, 4):
                path = self.folder("kill")
                inject = "inject=%s:signal=KILL:error=EIO:when=%d" % (call, number)
                self.run(path, self.strace("-e", "trace=" + call, "-e", inject))
                between = self.state(path)
                if between != "result":
                    killed += 1
                stands = os.path.exists(os.path.join(path, ORDER)) or os.path.exists(
                    os.path.join(path, ASIDE))
                self.run(path)
                after = self.state(path)
                if not stands or after != "result":
                    problems.append("killed at %s #%d: %s, after the next run %s"
                                    % (call, number, between, after))
        self.report(not problems and killed >= 2, "killed at each step of the replacement (%d "
                    "runs cut short), then a normal run: %s" % (killed, "; ".join(problems) or "the result"))

    def work_rename_number(self):
        """Which renameat2 of a whole run is the work file's."""
        path = self.folder("count")
        trace = os.path.join(self.work, "count.trace")
        self.run(path, ["strace", "-o", trace, "-e", "trace=renameat2"])
        with open(trace, encoding="latin-1") as lines:
            renames = [line for line in lines if line.startswith("renameat2(")]
        for number, line in enumerate(renames, 1):
            if '"%s", AT_FDCWD, "%s"' % (WORK, ORDER) in line:
                return number
        return 0

    def failing_work_rename(self):
        """The work file's rename failing: the order is put back, the work
        file's write message shown; the next run completes."""
        problems = []
        number = self.work_rename_number()
        for error in ("EIO", "EACCES"):
            path = self.folder("rename")
            inject = "inject=renameat2:error=%s:when=%d" % (error, number)
            errors = self.run(path, self.strace("-e", "trace=renameat2", "-e", inject))
            found = self.files(path)
            if found.get(ORDER) != order_of(FIRST) or ASIDE in found or errors != WRITE_LINE:
                problems.append("%s: folder %s, stderr %r" % (error, self.state(path), errors))
            self.run(path)
            if self.state(path) != "result":
                problems.append("%s, the next run: folder %s" % (error, self.state(path)))
        self.report(not problems, "the work file's rename failing: "
                    + ("; ".join(problems) or "the order put back, the write message"))

    @staticmethod
    def inside_call(tracer):
        """The run's pid, once /proc shows it inside a taking call, or None
        when the tracer has ended first."""
        while tracer.poll() is None:
            try:
                with open("/proc/%d/task/%d/children" % (tracer.pid, tracer.pid)) as children:
                    pids = children.read().split()
                for pid in pids:
                    with open("/proc/%s/syscall" % pid) as call:
                        if call.read().split(" ", 1)[0] in TAKING_CALLS:
                            return pid
            except OSError:
                pass
        return None

    def new_order_moved_in(self):
        """A new order moved in under the name while the run is inside the
        first call that takes or deletes the order (held back by strace):
        the new order is scanned, its blocks take its place."""
        path = self.folder("moved")
        hold_back = "delay_enter=3000000:when=1"
        tracer = subprocess.Popen(
            self.strace("-e", "trace=renameat2,unlink", "-e", "inject=renameat2:" + hold_back,
                        "-e", "inject=unlink:" + hold_back) + [self.program, "rabaty.txt"],
            cwd=path, stderr=subprocess.PIPE)
        seen = self.inside_call(tracer)
        if seen is not None:
            self.put(path, "new.tmp", order_of(SECOND))
            os.rename(os.path.join(path, "new.tmp"), os.path.join(path, ORDER))
        _, errors = tracer.communicate(timeout=HANG)
        state = self.state(path, SECOND)
        self.report(seen is not None and state == "result" and not errors,
                    "a new order moved in during the taking: %s%s"
                    % ("the new order's blocks" if state == "result" else state,
                       "" if seen else " (the run never seen inside the call)"))

    # ------------------------------------------------------------ Windows

    def held_order(self):
        """Another process holds the order throughout (no delete sharing: the
        move is refused; delete sharing: the unshared look is): after a few
        tries both files stay, no message; the next run completes."""
        problems = []
        for share in ("rw", "rwd"):
            path = self.folder("held")
            release = os.path.join(path, "release")
            holder = subprocess.Popen(
                ["bash", self.wine_prefix, "run", "wine", self.hold, ORDER, share, "60000",
                 "60000", "release"],
                cwd=path, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            line = None
            while line not in (b"held", b""):
                line = holder.stdout.readline().strip()
            errors = self.messages(self.run(path))
            found = self.files(path)
            with open(release, "wb"):
                pass
            holder.communicate(timeout=HANG)
            os.remove(release)
            if line != b"held":
                problems.append("%s: the holder never held the order" % share)
            elif (found.get(ORDER) != order_of(FIRST) or found.get(WORK) != blocks_of(FIRST)
                  or ASIDE in found or errors):
                problems.append("%s: folder %s, messages %r" % (share, self.state(path), errors))
            if os.path.exists(os.path.join(path, WORK)):
                os.remove(os.path.join(path, WORK))
            self.run(path)
            if self.state(path) != "result":
                problems.append("%s, the next run: folder %s" % (share, self.state(path)))
        self.report(not problems, "the order held by another process throughout: "
                    + ("; ".join(problems) or "both files stay, then the result"))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("linux", "windows", "windows32"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    checks = Checks(sys.argv[1], sys.argv[2])
    try:
        checks.cut_replacement_is_completed()
        if checks.target == "linux":
            if shutil.which("strace") is None:
                print("replacement_checks.py: strace is missing", file=sys.stderr)
                return 2
            checks.killed_at_each_step()
            checks.failing_work_rename()
            if platform.machine() == "x86_64":
                checks.new_order_moved_in()
            else:
                print("skip   linux a new order moved in: the call numbers are x86-64's")
        else:
            checks.held_order()
    finally:
        shutil.rmtree(checks.work, ignore_errors=True)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
