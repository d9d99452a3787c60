"""The checks of the Windows program under Wine, in a prefix of their own
whose relay trace shows the file calls as well as the message box.

Each program is started with the Wine loader of its own architecture (a
64-bit program with the 64-bit loader, never through start.exe), so the
process started is the Windows process meant, and as every Wine runner of
the project starts it (Checks.wine_command). A run is held at a point by
its relay trace: the trace goes into a pipe of one page, filled beforehand
so that the page is full exactly when the run has written the trace up to
that point (the calls before it, measured by a run of the same folder); the
run's next trace write then blocks until the check reads the page's last
byte. The check reads the rest of the page first, so it knows, by the
trace, that the run is held where it means."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import threading

import common
import linux_checks
import replacement
from common import Deadline, Folder, read_file, write_file

PAGE = 4096
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
HERE = os.path.dirname(os.path.abspath(__file__))
WINE_PREFIX_SH = os.path.join(HERE, "..", "..", "windows", "wine_prefix.sh")

WORK_OPEN_MESSAGE = "Uwaga: " + common.WORK_OPEN_TEXT
WRITE_MESSAGE = "Uwaga: " + common.WRITE_TEXT
MESSAGE_BOX = re.compile(r'Call user32\.MessageBoxA\([0-9a-f]+,[0-9a-f]+ (".*"),[0-9a-f]+ (".*"),'
                         r'[0-9a-f]+\) ret=')


def pe_machine(path):
    """The machine field of a PE file's header (0x8664 x86-64, 0x14c x86)."""
    with open(path, "rb") as f:
        header = f.read(4096)
    offset = struct.unpack_from("<I", header, 0x3C)[0]
    if header[offset:offset + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    return struct.unpack_from("<H", header, offset + 4)[0]


def wine_loader(program):
    """The loader that runs `program` itself: /usr/bin/wine is the 32-bit
    one where wine32 is installed, and starts a 64-bit program as another
    process through start.exe."""
    names = {0x8664: ["/usr/lib/wine/wine64", "wine64"], 0x14C: ["/usr/lib/wine/wine", "wine"]}
    for name in names[pe_machine(program)]:
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError(f"no Wine loader for {program}")


def unescape(text):
    """The bytes of a string as Wine's trace writes it."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"n": b"\n", "r": b"\r", "t": b"\t"}.get(n, n.encode("latin-1"))
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def message_boxes(lines):
    """The message boxes of a relay trace as "caption: text" lines."""
    boxes = []
    for line in lines:
        match = MESSAGE_BOX.search(line)
        if match:
            text = unescape(match.group(1)[1:-1]).decode("cp1250")
            caption = unescape(match.group(2)[1:-1]).decode("cp1250")
            boxes.append(f"{caption}: {text}")
    return boxes


def trace_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1").splitlines()


class Checks:
    def __init__(self, report, program, work, env, arch):
        self.report = report
        self.program = program
        self.work = work
        self.env = env
        self.arch = arch
        self.loader = wine_loader(program)
        self.holder_program = os.path.join(os.path.dirname(program), "tests", "rabaty_hold.exe")
        self.server_started = False
        self.prepare()

    def path(self, name):
        return os.path.join(self.work, name)

    # ------------------------------------------------------------ prefix

    def prepare(self):
        """The prefix (made on first use by tests/windows/wine_prefix.sh
        with the relay list of replacement.py), the Polish locale, a server
        of its own with Wine's services started outside any traced run; and
        from the same script, the way every Wine command is started (see
        wine_command)."""
        script = (
            '. "$3"; prefix=${RABATY_RELIABILITY_WINEPREFIX:-$(wine_prefix_path "")-reliability}; '
            'wine_env=("${wine_fixed_layout[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE '
            '"${wine_locale[@]}" WINEPREFIX="$prefix" WINEARCH="$1" '
            'WINEDLLOVERRIDES="mscoree,mshtml="); '
            'wine_prefix_make "$prefix" "" "$2" >&2 || exit 1; '
            'wine_polish_locale >&2 || exit 1; echo "$prefix"; echo "$wine_locale_dir"; '
            'printf "%s\\t" "${wine_fixed_layout[@]}"; echo; '
            'printf "%s\\t" "${wine_locale[@]}"; echo')
        env = dict(self.env, RABATY_WINEARCH=self.arch)
        done = subprocess.run(["bash", "-c", script, "reliability", self.arch,
                               ";".join(replacement.WINDOWS_RELAY), WINE_PREFIX_SH],
                              env=env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              timeout=600, check=True, text=True)
        prefix, locale, layout, utf8 = done.stdout.split("\n")[:4]
        self.fixed_layout = [word for word in layout.split("\t") if word]
        self.base_env = {k: v for k, v in self.env.items()
                         if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE")}
        self.base_env.update(word.split("=", 1) for word in utf8.split("\t") if word)
        self.base_env.update(WINEPREFIX=prefix, WINEARCH=self.arch,
                             WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all")
        # The Polish ANSI code page over the UTF-8 locale.
        self.run_env = dict(self.base_env, LOCPATH=locale, LANG="pl_PL.UTF-8",
                            LC_ALL="pl_PL.UTF-8", WINEDEBUG="-all,+relay")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A persistent server of our own (not our starter's output: under
        # ctest a test waits for every holder of its output to end).
        # It fails while a server of the prefix runs: then that one serves.
        self.server_started = subprocess.run(self.wine_command(["wineserver", "-p"]),
                                             env=self.base_env, timeout=60,
                                             **quiet).returncode == 0
        subprocess.run(self.wine_command([self.loader, "wineboot"]), env=self.base_env,
                       timeout=300, **quiet)
        self.set_relay(replacement.WINDOWS_RELAY)

    def wine_command(self, args):
        """Every Wine command of the checks (the program, the holder, the
        server, Wine's own programs) as the other Wine runners start it
        (tests/windows/wine_prefix.sh): without address randomisation, which
        now and then puts the loader's heap where Wine must map the shared
        user data, and the run fails before the program starts. The locale
        is in base_env and run_env; `args` starts with the loader of the
        program's own architecture, or wineserver."""
        return [*self.fixed_layout, *args]

    def set_relay(self, names):
        """What the relay trace of the following runs shows."""
        subprocess.run(self.wine_command([self.loader, "reg", "add", r"HKCU\Software\Wine\Debug",
                                          "/v", "RelayInclude", "/t", "REG_SZ", "/d",
                                          ";".join(names), "/f"]),
                       env=self.base_env, timeout=300, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.server_started:
            for args in (["wineserver", "-k"], ["wineserver", "-w"]):
                subprocess.run(self.wine_command(args), env=self.base_env, timeout=60,
                               stderr=subprocess.DEVNULL)

    # ------------------------------------------------------------ runs

    def command(self, args=("rabaty.txt",)):
        return self.wine_command([self.loader, self.program, *args])

    def run_traced(self, directory, trace, args=("rabaty.txt",)):
        """Runs the program in `directory`, its relay trace in `trace`;
        returns its message boxes."""
        with open(trace, "wb") as stderr:
            common.run(self.command(args), directory, env=self.run_env, stderr=stderr,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        return message_boxes(trace_lines(trace))

    def runner(self, folder, err):
        return self.run_traced(folder.path, err + ".trace")

    def held(self, folder, hold, calibration):
        return HeldRun(self, folder, hold, calibration)

    def calibrate(self, make_folder):
        """The trace of a run of a folder like the held one (same path, same
        files), as lines with their ends."""
        folder = make_folder()
        trace = self.path("calibration.trace")
        self.run_traced(folder.path, trace)
        with open(trace, "rb") as f:
            return f.read().splitlines(keepends=True)

    def allowed(self, folder, keys):
        names = {"work-open": WORK_OPEN_MESSAGE,
                 "order-open": f"Z:{folder.path.replace('/', chr(92))}\\Zamowienie.txt: "
                               f"{common.ORDER_OPEN_TEXT}"}
        return {names[key] for key in keys}

    # ------------------------------------------------------------ checks

    def holding(check):
        """A check that holds runs: the narrower relay trace meanwhile."""
        def wrapped(self):
            self.set_relay(replacement.WINDOWS_HOLD_RELAY)
            try:
                check(self)
            finally:
                self.set_relay(replacement.WINDOWS_RELAY)
        wrapped.__doc__ = check.__doc__
        return wrapped

    @holding
    def overlaps(self):
        """A first run held at each point of replacement.WINDOWS_HOLDS while
        a second goes the whole way: the second changes nothing and shows at
        most the message the point allows; the first, let go, ends with its
        result."""
        self.forced_overlaps("overlaps", replacement.WINDOWS_HOLDS)

    @holding
    def overlap_after_rename(self):
        """The same at replacement.WINDOWS_AFTER_RENAME_HOLD: the blocks
        under the order's name, still held by the first run, the order still
        moved aside."""
        self.forced_overlaps("overlap after the rename", [replacement.WINDOWS_AFTER_RENAME_HOLD])

    def forced_overlaps(self, label, holds):
        trials = int(self.env.get("RELIABILITY_TRIALS", "2"))
        path = self.path("overlap")
        problems = []
        count = 0
        for hold in holds:
            calibration = self.calibrate(lambda: Folder(path, 20))
            for trial in range(trials):
                count += 1
                folder = Folder(path, 20)
                deadline = Deadline()
                first = self.held(folder, hold, calibration)
                missed = first.wait_held(deadline)
                if missed:
                    first.release_and_finish(deadline)
                    problems.append(f"{hold.name}, trial {trial + 1}: {missed}")
                    continue
                second = self.run_traced(path, self.path("overlap.second.trace"))
                first_boxes = first.release_and_finish(deadline)
                state = folder.state()
                if (state != "result" or first_boxes or
                        second != sorted(self.allowed(folder, hold.second))):
                    problems.append(f"{hold.name}, trial {trial + 1}: folder {state}; first run: "
                                    f"{first_boxes}; second run: {second}")
        self.report.check(
            problems,
            f"{label}: {count} runs held (a full trace pipe) at {len(holds)} "
            f"point{'s' if len(holds) > 1 else ''} ({', '.join(h.name for h in holds)}) while a "
            "second run went the whole way: each ended with the first run's result",
            f"{label}: {len(problems)} of {count} forced overlaps went wrong")

    @holding
    def double_start_race(self):
        """A double start's overlap, forced: the second run held with the
        order open for its look (is it a finished result?), the first run
        held right after its first move of the order aside. The trace must
        show that move refused (the overlap happened); the second, let go,
        meets the first's work file and shows the work-file message; the
        first, let go last, must take the order at a later try and end with
        its result."""
        path = self.path("race")
        calibration = self.calibrate(lambda: Folder(path, 20))
        folder = Folder(path, 20)
        deadline = Deadline()
        second = self.held(folder, replacement.DOUBLE_START_SECOND_HOLD, calibration)
        problems = []
        missed = second.wait_held(deadline)
        if missed:
            second.release_and_finish(deadline)
            self.report.failed(f"double start, forced overlap: second run: {missed}")
            return
        first = self.held(folder, replacement.DOUBLE_START_FIRST_HOLD, calibration)
        missed = first.wait_held(deadline)
        second_boxes = second.release_and_finish(deadline)
        first_boxes = first.release_and_finish(deadline)
        if missed:
            problems.append(f"first run: {missed}")
            problems.extend(first.lines()[-12:])
        # The result of each try of the move aside (its Ret line): the first
        # refused, a later one done.
        results = []
        moving = False
        for line in first.lines():
            if replacement.TAKE.search(line):
                moving = True
            elif moving and replacement.MOVE_RET.search(line):
                results.append(replacement.MOVE_RET.search(line).group(1))
                moving = False
        if not results or int(results[0], 16) != 0:
            problems.append("the first run's first move of the order was not refused: no overlap")
        elif len(results) < 2 or int(results[-1], 16) == 0:
            problems.append(f"the order's move was not tried again until done: results {results}")
        if folder.state() != "result" or first_boxes or \
                not set(second_boxes) <= {WORK_OPEN_MESSAGE}:
            problems.append(f"folder {folder.state()}; first run: {first_boxes}; second run: "
                            f"{second_boxes}")
        self.report.check(
            problems,
            "double start, forced overlap: the first run's move of the order refused while the "
            f"second looked at it, done at try {len(results)} once the second had ended; the "
            "folder ended with the first run's result",
            "double start, forced overlap:")

    def call_order(self):
        folder = Folder(self.path("calls"), 3)
        trace = self.path("calls.trace")
        self.run_traced(folder.path, trace)
        calls = replacement.windows_calls(trace_lines(trace))
        want = replacement.WINDOWS_CALL_ORDER
        if calls == want and folder.state() == "result":
            self.report.passed("call order: " + " ".join(calls))
        else:
            self.report.failed(f"call order: got '{' '.join(calls)}', expected '{' '.join(want)}'")

    def names(self):
        """Names that the Windows-1250 code page lacks: a subscript one,
        which the ANSI calls turn into "1", and the numero sign, which they
        turn into "?". Only the folder and the file meant may change."""
        root = self.path("names")
        folders = {name: Folder(os.path.join(root, name), 2) for name in ("Kasa₁", "Kasa1", "Kasa №1")}
        # Different rates under the look-alike name: a wrong file would show.
        write_file(os.path.join(root, "Kasa1", "rabaty1.txt"), b"5,10\r\n")
        write_file(os.path.join(root, "Kasa1", "rabaty₁.txt"), b"5,7.5\r\n")
        problems = []
        boxes = {
            "Kasa₁": self.run_traced(folders["Kasa₁"].path, self.path("names1.trace")),
            "Kasa №1": self.run_traced(folders["Kasa №1"].path, self.path("names2.trace")),
            "Kasa1": self.run_traced(folders["Kasa1"].path, self.path("names3.trace"),
                                     ("rabaty₁.txt",)),
        }
        for name in ("Kasa₁", "Kasa №1"):
            if folders[name].state() != "result":
                problems.append(f"{name}: {folders[name].state()}")
        for name, shown in boxes.items():
            if shown:
                problems.append(f"{name}: messages {shown}")
        # Kasa1 ran with rabaty₁.txt (7.5): its result is the blocks;
        # rabaty1.txt (10) would have given other ones.
        if read_file(folders["Kasa1"].file("Zamowienie.txt")) != folders["Kasa1"].blocks:
            problems.append("Kasa1: " + repr(read_file(folders["Kasa1"].file("Zamowienie.txt"))[:200]))
        if read_file(os.path.join(root, "Kasa1", "rabaty1.txt")) != b"5,10\r\n":
            problems.append("rabaty1.txt changed")
        # A missing order in "Kasa₁" must not reach the order of "Kasa1".
        kasa1 = Folder(os.path.join(root, "Kasa1"), 2)
        os.unlink(folders["Kasa₁"].file("Zamowienie.txt"))
        shown = self.run_traced(folders["Kasa₁"].path, self.path("names4.trace"))
        want = [f"Z:{root.replace('/', chr(92))}\\Kasa1\\Zamowienie.txt: {common.ORDER_OPEN_TEXT}"]
        if shown != want:
            problems.append(f"Kasa₁ without an order: {shown}, expected {want}")
        if read_file(kasa1.file("Zamowienie.txt")) != kasa1.order:
            problems.append("Kasa1's order was touched")
        self.report.check(
            problems,
            "names outside the code page: Kasa₁ beside Kasa1, Kasa №1, rabaty₁.txt beside rabaty1.txt",
            "names outside the code page:")

    def work_file_kinds(self):
        # Symbolic links are left out: Wine 8 shows a Unix symbolic link as
        # the file it names, not as a reparse point, so no Windows program
        # can tell it from that file. The link to /dev/null stands for a
        # device there.
        linux_checks.work_file_kinds(self, self.runner, [
            "fifo", "device", "symlink-dev-null", "hardlink-definitions", "hardlink-outside"])

    def double_start(self):
        linux_checks.double_start(self, self.runner, 0, None)

    def double_start_pairs(self):
        linux_checks.double_start(self, self.runner, int(self.env.get("RELIABILITY_PAIRS", "10")),
                                  lambda folder: self.allowed(folder, ("work-open", "order-open")),
                                  sequential=False)

    def many_at_once(self):
        linux_checks.many_at_once(self, self.runner, int(self.env.get("RELIABILITY_CROWDS", "8")),
                                  lambda folder: self.allowed(folder, ("work-open", "order-open")))

    def full_file_system(self):
        linux_checks.full_file_system(self, self.runner, None, [WRITE_MESSAGE])

    def share_modes(self):
        """Another process holding the run's files, with the holder program
        (tests/windows/hold.cpp). The work file, opened by another while the
        run writes it, sharing read and write but not delete: that opening
        must fail, so the rename goes through and the run ends with its
        result; a trial counts once the holder has met the work file. The
        order file, held by another that shares everything throughout: the
        move aside goes through, but the look through an opening that
        shares nothing is refused at every try, and the order is moved
        back: both files stay (the order untouched, the blocks in the work
        file, nothing moved aside, no message), also once the holder has
        closed the order, so no delete was left pending."""
        trials = int(self.env.get("RELIABILITY_SHARE_TRIALS", "5"))
        if not os.path.isfile(self.holder_program):
            self.report.failed(f"share modes: no holder program at {self.holder_program}")
            return
        met = stranded = held = lost = 0
        problems = []
        for trial in range(trials):
            folder = Folder(self.path("share-work"), 5000)
            holder = Holder(self, folder, "Zamowienie.$$$", "rw")
            holder.wait_for("waiting")
            shown = self.runner(folder, self.path("share-work.err"))
            output = holder.stop()
            refused = [int(line.split()[1]) for line in output if line.startswith("refused ")]
            if "held" in output or folder.state() != "result" or shown:
                stranded += 1
                problems.append(f"work file, trial {trial + 1}: folder {folder.state()}, holder: "
                                f"{output}, messages: {shown}")
            elif refused and refused[0] > 0:
                met += 1

            folder = Folder(self.path("share-order"), 3)
            holder = Holder(self, folder, "Zamowienie.txt", "rwd")
            if not holder.wait_for("held"):
                problems.append(f"order, trial {trial + 1}: the holder did not get the order: "
                                f"{holder.stop()}")
                continue
            held += 1
            shown = self.runner(folder, self.path("share-order.err"))
            holder.stop()
            if not folder.both_files() or shown:
                lost += 1
                problems.append(f"order, trial {trial + 1}: folder {folder.state()}, messages {shown}")
        if stranded or not met or not held or lost:
            self.report.failed(f"share modes: work file stranded in {stranded} of {trials} runs "
                               f"(met in {met}), order lost or changed in {lost} of {held} held",
                               problems)
        else:
            self.report.passed(f"share modes: the work file held against its rename in none of "
                               f"{trials} runs (the holder met it in {met}), the order held by "
                               f"another neither deleted nor left to a pending delete in {held} of {held}")

    ALL = ["call_order", "names", "overlaps", "overlap_after_rename", "double_start_race", "work_file_kinds",
           "double_start", "double_start_pairs", "many_at_once", "share_modes", "full_file_system"]


class Holder:
    """The holder program on file NAME of a folder with share mode SHARE;
    its lines come through a pipe. It ends by itself once the release file
    exists (stop), and after 30 s anyway."""

    def __init__(self, checks, folder, name, share):
        self.release = folder.path + ".release"
        if os.path.exists(self.release):
            os.unlink(self.release)
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            checks.wine_command([checks.loader, checks.holder_program, name, share, "30000",
                                 "30000", "../" + os.path.basename(self.release)]),
            cwd=folder.path, env=checks.base_env, stdin=subprocess.DEVNULL, stdout=writer,
            stderr=subprocess.DEVNULL)
        os.close(writer)
        self.output = common.LineReader(reader)
        self.deadline = Deadline()

    def wait_for(self, line):
        return self.output.wait_for(lambda text: text.rstrip("\r") == line, self.deadline) is not None

    def stop(self):
        write_file(self.release, b"")
        common.finish(self.process, self.deadline.left())
        self.output.drain(self.deadline)
        self.output.close()
        return [line.rstrip("\r") for line in self.output.lines]


class HeldRun:
    """A run whose relay trace goes into a pipe of one page, held at
    `hold` (replacement.WineHold): the pipe is filled beforehand so that
    it is full when the run has written the trace that `calibration` (a
    run of the same folder) wrote before that point."""

    def __init__(self, checks, folder, hold, calibration):
        self.hold = hold
        self.index = hold_index(calibration, hold)
        self.expected_last = calibration[self.index - 1]
        self.filler, self.pages = plan_pages(
            [len(line) for line in calibration[:self.index]], len(calibration[self.index]))
        reader, writer = os.pipe()
        fcntl.fcntl(writer, F_SETPIPE_SZ, PAGE)
        if self.filler:
            os.write(writer, b"\n" * self.filler)
        self.process = subprocess.Popen(checks.command(), cwd=folder.path, env=checks.run_env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=writer)
        os.close(writer)
        self.reader = reader
        self.data = bytearray()
        self.drainer = None
        self.stop_reader, self.stop_writer = os.pipe()

    def read_exactly(self, count, deadline):
        while count > 0:
            ready, _, _ = select.select([self.reader], [], [], deadline.left())
            if not ready:
                continue
            chunk = os.read(self.reader, count)
            if not chunk:
                return False
            self.data += chunk
            count -= len(chunk)
        return True

    def wait_available(self, count, deadline):
        """Waits, reading nothing, until the pipe holds `count` bytes: a read
        that empties the pipe would free its page early. Edge-triggered, each
        write into the pipe wakes the wait."""
        with select.epoll() as epoll:
            epoll.register(self.reader, select.EPOLLIN | select.EPOLLET)
            while True:
                held = bytearray(4)
                fcntl.ioctl(self.reader, termios.FIONREAD, held)
                if int.from_bytes(held, sys.byteorder) >= count:
                    return True
                if self.process.poll() is not None:
                    return False
                epoll.poll(deadline.left())

    def wait_held(self, deadline):
        """None once the run is held where meant; what went wrong else."""
        for page in self.pages[:-1]:
            if not (self.wait_available(page, deadline) and self.read_exactly(page, deadline)):
                return "the run ended before its hold"
        last = self.pages[-1]
        if not (self.wait_available(last, deadline) and self.read_exactly(last - 1, deadline)):
            return "the run ended before its hold"
        text = bytes(self.data[self.filler:])
        last = text.rsplit(b"\n", 1)[-1] + b"\n"
        # The thread number differs from run to run; the rest of the line
        # (a Call line, or a Ret whose value may differ) must be the same.
        if call_head(last) != call_head(self.expected_last):
            return (f"held at the wrong point: last trace line {last!r}, expected "
                    f"{self.expected_last!r}")
        return None

    def release(self):
        def drain():
            while True:
                ready, _, _ = select.select([self.reader, self.stop_reader], [], [])
                if self.reader in ready:
                    chunk = os.read(self.reader, 65536)
                    if not chunk:
                        return
                    self.data += chunk
                elif self.stop_reader in ready:
                    os.set_blocking(self.reader, False)
                    try:
                        while chunk := os.read(self.reader, 65536):
                            self.data += chunk
                    except BlockingIOError:
                        pass
                    return
        self.drainer = threading.Thread(target=drain)
        self.drainer.start()

    def release_and_finish(self, deadline):
        """Lets the run go, waits for its end; its message boxes."""
        self.release()
        common.finish(self.process, deadline.left())
        os.write(self.stop_writer, b"x")
        self.drainer.join(deadline.left())
        for fd in (self.reader, self.stop_reader, self.stop_writer):
            os.close(fd)
        return message_boxes(self.lines())

    def lines(self):
        return bytes(self.data[self.filler:]).decode("latin-1").splitlines()


def call_head(line):
    """A trace line without its thread number and without a Ret's values."""
    text = line.decode("latin-1").split(":", 1)[-1]
    return re.sub(r"retval=[0-9a-f]+", "retval=", text)


def hold_index(calibration, hold):
    """The index of the first line of the calibration trace that the held
    run must not write: the hold's Call line, or (after=True) the line
    after it, its Ret, so that the call itself is made."""
    seen = 0
    for i, line in enumerate(calibration):
        if hold.pattern.search(line.decode("latin-1")):
            seen += 1
            if seen == hold.occurrence:
                return i + 1 if hold.after else i
    raise RuntimeError(f"the calibration run never reached the hold '{hold.name}'")


def plan_pages(lengths, next_length):
    """The filler and the page sizes for a pipe of one page, so that the
    page is full once writes of `lengths` bytes (one per trace line) are in:
    the next write, of `next_length` bytes or more, blocks. Each write goes
    whole into the page while it fits, else into a new page once the reader
    has emptied the last one. A page filled exactly (any next write blocks)
    is preferred."""
    blocking = None
    for filler in range(PAGE):
        pages = []
        current = filler
        for length in lengths:
            if current + length <= PAGE:
                current += length
            else:
                pages.append(current)
                current = length
        if current == PAGE:
            return filler, pages + [current]
        if blocking is None and current + next_length > PAGE:
            blocking = filler, pages + [current]
    if blocking is None:
        raise RuntimeError("no filler fills the trace pipe's page at the hold")
    return blocking
