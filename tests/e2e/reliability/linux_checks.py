"""The checks of the Linux program. Overlaps are forced: a run is stopped
by strace (SIGSTOP injected at an exact system call), the check waits for
strace's line that it stopped, acts, and continues it with SIGCONT."""

import os
import resource
import signal
import stat
import subprocess
import threading

import common
import replacement
from common import (Deadline, Folder, blocks_text, order_text, read_file, write_definitions,
                    write_file)

WORK_OPEN_LINE = "Uwaga: " + common.WORK_OPEN_TEXT
WRITE_LINE = "Uwaga: " + common.WRITE_TEXT


def order_open_line(folder):
    return f"{folder.path}/Zamowienie.txt: {common.ORDER_OPEN_TEXT}"


def message_lines(path):
    data = read_file(path) or b""
    return [line for line in data.decode("utf-8", "replace").split("\n") if line]


class Checks:
    def __init__(self, report, program, work, env):
        self.report = report
        self.program = program
        self.work = work
        self.env = env

    def path(self, name):
        return os.path.join(self.work, name)

    def allowed_messages(self, folder, keys):
        lines = {"work-open": WORK_OPEN_LINE, "order-open": order_open_line(folder)}
        return {lines[key] for key in keys}

    def run(self, folder, err, prefix=(), **kwargs):
        with open(err, "wb") as stderr:
            return common.run([*prefix, self.program, "rabaty.txt"], folder.path,
                              stderr=stderr, stdin=subprocess.DEVNULL, **kwargs)

    def start(self, folder, err, prefix=(), **kwargs):
        with open(err, "wb") as stderr:
            return subprocess.Popen([*prefix, self.program, "rabaty.txt"], cwd=folder.path,
                                    stderr=stderr, stdin=subprocess.DEVNULL, **kwargs)

    # ------------------------------------------------------------ overlaps

    def overlaps(self):
        """A first run stopped at each point of replacement.LINUX_STOPS while
        a second goes the whole way: the second changes nothing and prints
        at most the message the point allows; the first, continued, ends
        with its result."""
        trials = int(self.env.get("RELIABILITY_TRIALS", "3"))
        problems = []
        count = 0
        for stop in replacement.LINUX_STOPS:
            for trial in range(trials):
                count += 1
                folder = Folder(self.path("overlap"), 2000)
                first = StoppedRun(self.program, folder, self.path("overlap.a"), stop.syscall,
                                   stop.when)
                deadline = Deadline()
                if not first.wait_stopped(deadline):
                    problems.append(f"{stop.name}, trial {trial + 1}: the first run never stopped")
                    first.finish(deadline)
                    continue
                self.run(folder, self.path("overlap.b"))
                first.resume()
                first.finish(deadline)
                state = folder.state()
                first_lines = message_lines(self.path("overlap.a"))
                second_lines = message_lines(self.path("overlap.b"))
                allowed = self.allowed_messages(folder, stop.second)
                if state != "result" or first_lines or second_lines != sorted(allowed):
                    problems.append(f"{stop.name}, trial {trial + 1}: folder {state}; first run: "
                                    f"{first_lines}, second run: {second_lines}")
        self.report.check(
            problems,
            f"overlaps: {count} runs stopped (strace) at {len(replacement.LINUX_STOPS)} points "
            f"({', '.join(s.name for s in replacement.LINUX_STOPS)}) while a second run went the "
            "whole way: each ended with the first run's result",
            f"overlaps: {len(problems)} of {count} forced overlaps went wrong")

    # ------------------------------------------------------------ calls

    def call_order(self):
        folder = Folder(self.path("calls"), 3)
        trace = self.path("calls.trace")
        self.run(folder, os.devnull,
                 ["strace", "-o", trace, "-e", "trace=" + replacement.LINUX_TRACED_CALLS])
        with open(trace, encoding="latin-1") as f:
            calls = replacement.linux_calls(f.read().splitlines())
        want = replacement.LINUX_CALL_ORDER
        if calls == want and folder.state() == "result":
            self.report.passed("call order: " + " ".join(calls))
        else:
            self.report.failed(f"call order: got '{' '.join(calls)}', expected '{' '.join(want)}'")

    def failing_flush(self):
        folder = Folder(self.path("flush"), 3)
        err = self.path("flush.err")
        self.run(folder, err, ["strace", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                               "inject=fdatasync:error=EIO"])
        if (message_lines(err) == [WRITE_LINE] and
                read_file(folder.file("Zamowienie.txt")) == folder.order and
                read_file(folder.file("Zamowienie.$$$")) == folder.blocks):
            self.report.passed("failing flush: the write-error message, the order untouched")
        else:
            self.report.failed(f"failing flush: messages {message_lines(err)}, folder {folder.state()}")

    def closed_stderr(self):
        """A message to a pipe whose reader is gone: the status stays 0."""
        folder = self.path("pipe")
        os.makedirs(folder, exist_ok=True)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            status = common.run([self.program], folder, stderr=writer,
                                stdin=subprocess.DEVNULL).returncode
        finally:
            os.close(writer)
        if status == 0:
            self.report.passed("closed pipe as standard error: status 0")
        else:
            self.report.failed(f"closed pipe as standard error: status {status}")

    def long_directory(self):
        """A current directory of 5000 characters, past the 4096 bytes a path
        may have: made a part at a time, the run started in it by its
        descriptor."""
        base = self.path("long")
        os.makedirs(base, exist_ok=True)
        part = "0" * 199
        fd = os.open(base, os.O_RDONLY | os.O_DIRECTORY)
        shown = base
        while len(shown) < 5000:
            os.mkdir(part, dir_fd=fd)
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            shown += "/" + part

        def write_inside(name, data):
            f = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=fd)
            os.write(f, data)
            os.close(f)

        def read_inside(name):
            try:
                f = os.open(name, os.O_RDONLY, dir_fd=fd)
            except FileNotFoundError:
                return None
            data = b""
            while chunk := os.read(f, 65536):
                data += chunk
            os.close(f)
            return data

        def run_inside(err):
            with open(err, "wb") as stderr:
                common.run([self.program, "rabaty.txt"], None, stderr=stderr,
                           stdin=subprocess.DEVNULL, pass_fds=(fd,),
                           preexec_fn=lambda: os.fchdir(fd))

        write_inside("rabaty.txt", b"5,7.5\r\n")
        write_inside("Zamowienie.txt", order_text(3))
        err = self.path("long.err")
        run_inside(err)
        problems = []
        if read_inside("Zamowienie.txt") != blocks_text(3) or read_inside("Zamowienie.$$$") is not None:
            problems.append(f"no result ({(read_file(err) or b'')[:200]!r})")
        os.unlink("Zamowienie.txt", dir_fd=fd)
        run_inside(err)
        want = f"{shown}/Zamowienie.txt: {common.ORDER_OPEN_TEXT}"
        if message_lines(err) != [want]:
            problems.append(f"message {str(message_lines(err))[:100]}...")
        os.close(fd)
        subprocess.run(["rm", "-rf", base], check=False)
        self.report.check(
            problems,
            f"current directory of {len(shown)} characters: the order rewritten, the missing "
            "order's message with the full path",
            "current directory of 5000 characters:")

    def limits(self):
        """Address-space limits from where the program's image no longer fits
        up past what a full run needs, and a 256 KiB stack: no run dies of a
        signal, each folder ends untouched or with the result. Below the
        first limit the kernel cannot load the program at all (a signal
        before its first instruction): a run without argument finds it."""
        untouched = done = bad = not_started = 0
        first = None
        problems = []
        for kb in range(1500, 4001, 25):
            prlimit = ["prlimit", f"--as={kb * 1024}"]
            os.makedirs(self.path("limits"), exist_ok=True)
            probe = common.run([*prlimit, self.program], self.path("limits"),
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            if probe.returncode < 0 or probe.returncode >= 128:
                continue
            first = first or kb
            folder = Folder(self.path("limits"), 200)
            err = self.path("limits.err")
            status = self.run(folder, err, prlimit).returncode
            state = folder.state()
            text = (read_file(err) or b"")[:200]
            # With the address space laid out at random, the C library's own
            # start may fail near the lowest limits, before the program runs.
            if status == 127 and text.startswith(b"Fatal glibc error") and state == "original":
                not_started += 1
            elif status != 0 or state not in ("result", "original"):
                bad += 1
                problems.append(f"--as={kb}K: status {status}, folder {state}, {text!r}")
            elif state == "result":
                done += 1
            else:
                untouched += 1
        if first is None:
            self.report.failed("address-space limits: the program never started")
        else:
            self.report.check(
                problems,
                f"address-space limits {first}K to 4000K in steps of 25K: {untouched} runs left the "
                f"folder untouched, {done} completed, {not_started} failed in the C library's start",
                f"address-space limits: {bad} runs died or left a changed folder")

        folder = Folder(self.path("limits"), 200)
        err = self.path("limits.err")

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (256 * 1024, 256 * 1024))

        status = self.run(folder, err, preexec_fn=small_stack).returncode
        if status == 0 and folder.state() == "result" and not read_file(err):
            self.report.passed("256 KiB stack: the run completes")
        else:
            self.report.failed(f"256 KiB stack: status {status}, folder {folder.state()}")

    # ------------------------------------------------------------ odd files

    def work_file_kinds(self):
        work_file_kinds(self, self.linux_runner, [
            "fifo", "device", "symlink-dev-null", "symlink-outside", "dangling-symlink",
            "symlink-definitions", "hardlink-definitions", "hardlink-outside"])

    def linux_runner(self, folder, err):
        self.run(folder, err)
        return message_lines(err)

    def changed_files(self):
        """A file changed while the run reads it: the run is stopped right
        after a read (or the flush), the file changed, the run continued; it
        must end with the blocks of the file's new version and no message.
        The definitions saved anew during their reading; the order cut short
        and rewritten in place, replaced by a rename (written beside it
        first, as careful writers do), or grown by positions appended once
        its blocks are written, before it is moved aside."""
        problems = []
        cases = ["definitions-saved", "order-rewritten", "order-renamed-over", "order-appended"]
        for case in cases:
            folder = Folder(self.path("changed-" + case), 6000)
            new = None
            if case == "definitions-saved":
                # 280 KB of one definition, read in three parts; the new
                # version is one line of another rate.
                write_definitions(folder.file("rabaty.txt"), b"5,7.5\r\n" * 40000)
                folder.blocks = blocks_text(6000, rate=b"10.00")
                stop = ("read", 2, folder.file("rabaty.txt"))
            elif case == "order-appended":
                new = order_text(6100)
                stop = ("fdatasync", 1, None)
            else:
                new = order_text(50, 100000, "Nowa")
                stop = ("read", 2, folder.file("Zamowienie.txt"))
            syscall, when, path = stop
            extra = ["-P", path] if path else []
            err = self.path(f"changed-{case}.err")
            deadline = Deadline()
            run = StoppedRun(self.program, folder, err, syscall, when, extra)
            if not run.wait_stopped(deadline):
                run.finish(deadline)
                problems.append(f"{case}: the run never stopped")
                continue
            if case == "definitions-saved":
                write_file(folder.file("rabaty.txt"), b"5,10\r\n")
            elif case == "order-rewritten":
                write_file(folder.file("Zamowienie.txt"), new)
            elif case == "order-renamed-over":
                write_file(folder.file("nowe.tmp"), new)
                os.rename(folder.file("nowe.tmp"), folder.file("Zamowienie.txt"))
            else:
                with open(folder.file("Zamowienie.txt"), "ab") as f:
                    f.write(new[len(folder.order):])
            if new is not None:
                folder.order = new
                folder.blocks = blocks_text(6100) if case == "order-appended" else \
                    blocks_text(50, 100000)
            run.resume()
            run.finish(deadline)
            if folder.state() != "result" or message_lines(err):
                problems.append(f"{case}: folder {folder.state()}; messages: {message_lines(err)}")
        self.report.check(
            problems,
            "files changed while read (the run stopped by strace at the read or the flush): "
            "definitions saved anew, the order rewritten in place, renamed over, appended to: "
            "each run ended with the new version's blocks",
            f"files changed while read: {len(problems)} of {len(cases)} went wrong")

    def double_start(self):
        double_start(self, self.linux_runner, int(self.env.get("RELIABILITY_PAIRS", "100")),
                     lambda folder: {WORK_OPEN_LINE, order_open_line(folder)})

    def many_at_once(self):
        many_at_once(self, self.linux_runner, int(self.env.get("RELIABILITY_CROWDS", "16")),
                     lambda folder: {WORK_OPEN_LINE, order_open_line(folder)})

    def rename_fallback(self):
        problems = []
        for case in replacement.LINUX_FALLBACK:
            folder = Folder(self.path("fallback"), 3)
            err = self.path("fallback.err")
            self.run(folder, err, ["strace", "-o", "/dev/null", *case.injections])
            ok = (folder.state() == "result" and not message_lines(err)) if case.expected == "result" \
                else folder.both_files()
            if not ok:
                problems.append(f"{case.name}: folder {folder.state()}, messages {message_lines(err)}")
        self.report.check(
            problems,
            "rename without the no-replace flag or links: the blocks replace the order; where "
            "the order cannot be moved aside both files stay",
            "rename without the no-replace flag or links:")

    def signals(self):
        """SIGTERM, SIGINT and SIGHUP sent while the run is stopped inside
        the replacement, at each point of replacement.LINUX_DEFERRED_STOPS
        (the order moved aside; the blocks renamed, the order still moved
        aside): the signal waits for the end of the replacement, so the
        folder ends with the blocks only, and then ends the run by that
        signal. The three start at their default action."""
        problems = []
        count = 0

        def default_signals():
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(number, signal.SIG_DFL)

        for stop in replacement.LINUX_DEFERRED_STOPS:
            for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                count += 1
                folder = Folder(self.path("signal"), 200)
                deadline = Deadline()
                run = StoppedRun(self.program, folder, self.path("signal.err"), stop.syscall,
                                 stop.when, preexec_fn=default_signals)
                if not run.wait_stopped(deadline):
                    run.finish(deadline)
                    problems.append(f"{number.name} at {stop.name}: the run never stopped")
                    continue
                os.kill(run.child, number)
                run.resume()
                status = run.finish(deadline)
                ended_by = run.ended_by_signal()
                if folder.state() != "result" or ended_by != number.name:
                    problems.append(f"{number.name} at {stop.name}: folder {folder.state()}, "
                                    f"status {status}, ended by {ended_by}")
        self.report.check(
            problems,
            f"signals inside the replacement: {count} runs (SIGTERM, SIGINT, SIGHUP at "
            f"{'; '.join(s.name for s in replacement.LINUX_DEFERRED_STOPS)}) each ended with "
            "the blocks, then by the signal",
            f"signals inside the replacement: {len(problems)} of {count} went wrong")

    def full_file_system(self):
        full_file_system(self, self.linux_runner, lambda folder, err: self.run(
            folder, err, ["strace", "-o", "/dev/null", "-e", "trace=write", "-e",
                          "inject=write:error=ENOSPC:when=1"]) and message_lines(err),
            [WRITE_LINE])

    ALL = ["overlaps", "call_order", "failing_flush", "closed_stderr", "long_directory", "limits",
           "work_file_kinds", "changed_files", "double_start", "many_at_once", "rename_fallback",
           "signals", "full_file_system"]


class StoppedRun:
    """A run under strace that stops (SIGSTOP) right after its WHEN-th
    SYSCALL; strace's trace comes through a pipe, whose line "stopped by
    SIGSTOP" is the event waited for."""

    def __init__(self, program, folder, err, syscall, when, extra=(), preexec_fn=None):
        reader, writer = os.pipe()
        command = ["strace", "-o", f"/dev/fd/{writer}", "-e", f"trace={syscall}", "-e",
                   f"inject={syscall}:signal=SIGSTOP:when={when}", *extra, program, "rabaty.txt"]
        with open(err, "wb") as stderr:
            self.process = subprocess.Popen(command, cwd=folder.path, stderr=stderr,
                                            stdin=subprocess.DEVNULL, pass_fds=(writer,),
                                            preexec_fn=preexec_fn)
        os.close(writer)
        self.trace = common.LineReader(reader)
        self.child = None

    def wait_stopped(self, deadline):
        line = self.trace.wait_for(lambda text: text.startswith("--- stopped by SIGSTOP"), deadline)
        if line is None:
            return False
        pid = self.process.pid
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            self.child = int(f.read().split()[0])
        return True

    def resume(self):
        os.kill(self.child, signal.SIGCONT)

    def finish(self, deadline):
        self.trace.drain(deadline)
        self.trace.close()
        return common.finish(self.process, deadline.left())

    def ended_by_signal(self):
        """The signal that ended the traced program, by strace's last line."""
        for line in reversed(self.trace.lines):
            if line.startswith("+++ killed by "):
                return line.split()[3]
            if line.startswith("+++ exited"):
                return None
        return None


# ---------------------------------------------------------------- both targets

def work_file_kinds(checks, runner, kinds):
    """The work file is not a plain file of our own: each kind gets the
    work-file message (a FIFO used to hang the run for ever) and nothing
    changes inside the folder or outside it: the order, the definitions, the
    file a link names, and no file is created where a dangling link points.
    `runner(folder, err)` runs the program and returns its messages as
    "caption: text" lines."""
    problems = []
    for kind in kinds:
        folder = Folder(checks.path("kind-" + kind), 3)
        outside = checks.path(f"kind-{kind}-outside")
        if os.path.lexists(outside):
            os.unlink(outside)
        before = b"another program\r\n"
        work = folder.file("Zamowienie.$$$")
        if kind == "fifo":
            os.mkfifo(work)
        elif kind == "device":
            os.mknod(work, stat.S_IFCHR | 0o644, os.makedev(1, 3))
        elif kind == "symlink-dev-null":
            os.symlink("/dev/null", work)
        elif kind == "symlink-outside":
            write_file(outside, before)
            os.symlink(outside, work)
        elif kind == "dangling-symlink":
            os.symlink(outside, work)
        elif kind == "symlink-definitions":
            os.symlink("rabaty.txt", work)
        elif kind == "hardlink-definitions":
            os.link(folder.file("rabaty.txt"), work)
        elif kind == "hardlink-outside":
            write_file(outside, before)
            os.link(outside, work)
        tree = folder_tree(folder.path)
        messages = runner(folder, checks.path(f"kind-{kind}.err"))
        wrong = []
        if messages != [WORK_OPEN_LINE]:
            wrong.append(f"messages {messages}")
        if read_file(folder.file("Zamowienie.txt")) != folder.order:
            wrong.append("order changed")
        if read_file(folder.file("rabaty.txt")) != b"5,7.5\r\n":
            wrong.append("definitions changed")
        if folder_tree(folder.path) != tree:
            wrong.append("folder changed")
        if kind in ("symlink-outside", "hardlink-outside") and read_file(outside) != before:
            wrong.append("the file outside changed")
        if kind == "dangling-symlink" and os.path.exists(outside):
            wrong.append("a file created outside the folder")
        if wrong:
            problems.append(f"{kind}: {'; '.join(wrong)}")
    checks.report.check(
        problems,
        f"work file not a plain file of ours: {len(kinds)} kinds ({' '.join(kinds)}), each "
        "refused with the work-file message, nothing changed",
        f"work file not a plain file of ours: {len(problems)} of {len(kinds)} kinds went wrong")


def folder_tree(path):
    entries = []
    for root, dirs, files in os.walk(path):
        for name in sorted(dirs + files):
            full = os.path.join(root, name)
            info = os.lstat(full)
            link = os.readlink(full) if stat.S_ISLNK(info.st_mode) else ""
            entries.append((os.path.relpath(full, path), stat.S_IFMT(info.st_mode), info.st_nlink,
                            link))
    return sorted(entries)


def double_start(checks, runner, pairs, allowed, sequential=True):
    """A double start. One after the other: the second run finds only
    blocks and leaves them (also when group 0 has a rate, which would give
    every block that rate); no message, no work file. Together: `pairs`
    pairs started at once; every folder ends with the blocks, any message
    being the work-file one (also from a run that finds the other's order
    moved aside) or, from a run that looked for a moved-aside order just
    before the other moved it, the order file's."""
    problems = []
    for definitions in (b"5,7.5\r\n", b"5,7.5\r\n0,50\r\n") if sequential else ():
        folder = Folder(checks.path("double"), 20)
        write_definitions(folder.file("rabaty.txt"), definitions)
        first = runner(folder, checks.path("double.err1"))
        second = runner(folder, checks.path("double.err2"))
        if folder.state() != "result" or first or second:
            problems.append(f"one after the other, definitions {definitions!r}: folder "
                            f"{folder.state()}, messages {first + second}")
    bad = 0
    for pair in range(pairs):
        folder = Folder(checks.path("double"), 200)
        messages = together(checks, runner, folder, 2, "double")
        unexpected = [m for m in messages if m not in allowed(folder)]
        if folder.state() != "result" or unexpected:
            bad += 1
            problems.append(f"pair {pair + 1}: folder {folder.state()}; messages: {messages}")
    parts = []
    if sequential:
        parts.append("a second run after the first leaves its result (with and without a rate "
                     "for group 0)")
    if pairs:
        parts.append(f"{pairs} pairs started together each ended with the blocks")
    checks.report.check(
        problems,
        "double start: " + "; ".join(parts),
        f"double start: {bad} of {pairs} pairs went wrong" if bad else "double start:")


def together(checks, runner, folder, count, name):
    """Runs `count` runs at once in `folder`; their messages."""
    results = [None] * count

    def one(index):
        results[index] = runner(folder, checks.path(f"{name}.err{index}"))

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return [line for lines in results for line in lines]


def many_at_once(checks, runner, crowds, allowed):
    """3 to 10 runs started at once in one folder, then a normal run: the
    folder ends as one normal run leaves it (the blocks only), the normal
    run prints nothing, the crowd at most the work-file message or the
    order file's."""
    problems = []
    for crowd in range(crowds):
        size = 3 + crowd % 8
        folder = Folder(checks.path("crowd"), 200)
        messages = together(checks, runner, folder, size, "crowd")
        unexpected = [m for m in messages if m not in allowed(folder)]
        last = runner(folder, checks.path("crowd.last"))
        if folder.state() != "result" or unexpected or last:
            problems.append(f"{size} at once: folder {folder.state()}; messages {messages}; the "
                            f"normal run after them: {last}")
    checks.report.check(
        problems,
        f"runs started at once: {crowds} crowds of 3 to 10 runs in one folder, each then a normal "
        "run: every folder ended as one normal run leaves it",
        f"runs started at once: {len(problems)} of {crowds} crowds went wrong")


def full_file_system(checks, runner, inject_runner, want):
    """A full file system (a tmpfs of 64 KiB filled up; where mounting is
    not allowed, on Linux write failing with ENOSPC through strace): the
    write-error message, the order and the definitions exactly as they
    were."""
    path = checks.path("full")
    os.makedirs(path, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=755", "rabaty-full",
                              path], stderr=subprocess.DEVNULL).returncode == 0
    try:
        if mounted:
            how = "a full tmpfs"
            # Made in place: the folder is the mount point.
            folder = Folder.__new__(Folder)
            folder.path = path
            folder.order = order_text(400)
            folder.blocks = blocks_text(400)
            write_definitions(folder.file("rabaty.txt"), b"5,7.5\r\n")
            write_file(folder.file("Zamowienie.txt"), folder.order)
            # The rest of the space taken but 4 KiB, which holds the new
            # work file (Wine keeps its attributes beside it) and a fifth of
            # the blocks.
            filler = folder.file("filler")
            with open(filler, "wb") as f:
                try:
                    f.write(b"\0" * 65536)
                except OSError:
                    pass
            os.truncate(filler, max(0, os.path.getsize(filler) - 4096))
            messages = runner(folder, checks.path("full.err"))
        elif inject_runner:
            how = "write failing with ENOSPC (strace)"
            folder = Folder(path, 400)
            messages = inject_runner(folder, checks.path("full.err")) or []
        else:
            checks.report.skipped("full file system: mounting a tmpfs is not allowed here")
            return
        wrong = []
        if messages != want:
            wrong.append(f"messages {messages}")
        if read_file(folder.file("Zamowienie.txt")) != folder.order:
            wrong.append("order changed")
        if read_file(folder.file("rabaty.txt")) != b"5,7.5\r\n":
            wrong.append("definitions changed")
    finally:
        if mounted:
            subprocess.run(["umount", path], check=False)
    checks.report.check(wrong, f"full file system ({how}): the write-error message, the order untouched",
                        f"full file system ({how}): {'; '.join(wrong)}")
