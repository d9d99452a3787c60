"""What the Linux and the Wine checks share: the folders, their states, the
messages, running a program with one overall time limit, and waiting on a
line of a pipe."""

import os
import selectors
import shutil
import subprocess
import sys
import time

# A run or a wait that takes longer has hung: no check waits on time, and
# the longest step takes seconds on a busy machine.
HANG_TIMEOUT = 120

WORK_OPEN_TEXT = "Błąd otwarcia pliku Zamowienie.$$$"
WRITE_TEXT = "Błąd zapisu pliku Zamowienie.$$$"
ORDER_OPEN_TEXT = "Błąd otwarcia pliku Zamowienie.txt"


class Hang(Exception):
    """A wait that only a hang reaches."""


class Report:
    def __init__(self, target):
        self.target = target
        self.failures = 0

    def passed(self, text):
        print(f"ok     {self.target} {text}", flush=True)

    def failed(self, text, details=()):
        print(f"FAILED {self.target} {text}", file=sys.stderr, flush=True)
        for line in details:
            print(f"  {line}", file=sys.stderr, flush=True)
        self.failures += 1

    def skipped(self, text):
        print(f"skip   {self.target} {text}", flush=True)

    def check(self, problems, passed_text, failed_text):
        if problems:
            self.failed(failed_text, problems)
        else:
            self.passed(passed_text)


class Deadline:
    def __init__(self, seconds=HANG_TIMEOUT):
        self.end = time.monotonic() + seconds

    def left(self):
        left = self.end - time.monotonic()
        if left <= 0:
            raise Hang("no event within the overall timeout")
        return left


# ---------------------------------------------------------------- folders

def order_text(count, first=1, name="Zupa dnia"):
    """An order of `count` positions of group 5."""
    return b"".join(b"[Poz]\r\nDanie=%d\r\nPozWDaniu=1\r\nNazwa=%s\r\nGrupa=5\r\n"
                    % (i, name.encode()) for i in range(first, first + count))


def blocks_text(count, first=1, rate=b"7.50"):
    """The blocks of order_text with the definitions "5,7.5"."""
    return b"".join(b"[Poz]\r\nDanie=%d\r\nPozWDaniu=1\r\nRabat=%s\r\n#PRZELICZ\r\n"
                    % (i, rate) for i in range(first, first + count))


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_definitions(path, data):
    """Writes a definitions file saved an hour ago: a run waits for
    definitions written within its settle interval (an editor may still be
    saving them), which would only slow the checks and shift their stop
    points."""
    write_file(path, data)
    an_hour_ago = time.time() - 3600
    os.utime(path, (an_hour_ago, an_hour_ago))


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class Folder:
    """A fresh folder with the definitions file rabaty.txt ("5,7.5") and an
    order; the original order and the expected result are kept in memory."""

    def __init__(self, path, positions=3, order=None, blocks=None):
        self.path = path
        if os.path.lexists(path):
            shutil.rmtree(path)
        os.makedirs(path)
        self.order = order if order is not None else order_text(positions)
        self.blocks = blocks if blocks is not None else blocks_text(positions)
        write_definitions(self.file("rabaty.txt"), b"5,7.5\r\n")
        write_file(self.file("Zamowienie.txt"), self.order)

    def file(self, name):
        return os.path.join(self.path, name)

    def names(self):
        return sorted(os.listdir(self.path))

    def state(self):
        """"result" (the blocks only), "original" (the order as it was, no
        work file) or a description."""
        names = self.names()
        order = read_file(self.file("Zamowienie.txt"))
        if names == ["Zamowienie.txt", "rabaty.txt"] and order == self.blocks:
            return "result"
        if names == ["Zamowienie.txt", "rabaty.txt"] and order == self.order:
            return "original"
        text = "files: " + " ".join(names)
        for name in ("Zamowienie.txt", "Zamowienie.$$$", "Zamowienie.txt.$$$"):
            if os.path.isfile(self.file(name)):
                text += f" ({name} {os.path.getsize(self.file(name))} bytes)"
        return text

    def both_files(self):
        """The order untouched and the blocks in the work file, nothing
        else: no order left moved aside."""
        return (self.names() == ["Zamowienie.$$$", "Zamowienie.txt", "rabaty.txt"] and
                read_file(self.file("Zamowienie.txt")) == self.order and
                read_file(self.file("Zamowienie.$$$")) == self.blocks)


# ---------------------------------------------------------------- processes

def run(command, cwd, timeout=HANG_TIMEOUT, **kwargs):
    """Runs `command` to its end, killed only by a hang."""
    try:
        return subprocess.run(command, cwd=cwd, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired as e:
        raise Hang(f"{command[0]} hung in {cwd}") from e


def finish(process, timeout=HANG_TIMEOUT):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired as e:
        process.kill()
        process.wait()
        raise Hang(f"{process.args[0]} hung") from e


class LineReader:
    """Reads a pipe line by line against a deadline: what was read is kept
    in `lines`."""

    def __init__(self, fd):
        self.fd = fd
        os.set_blocking(fd, False)
        self.buffer = b""
        self.lines = []
        self.closed = False

    def _fill(self, deadline):
        with selectors.DefaultSelector() as selector:
            selector.register(self.fd, selectors.EVENT_READ)
            if not selector.select(deadline.left()):
                deadline.left()
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return
        if not data:
            self.closed = True
        self.buffer += data

    def wait_for(self, predicate, deadline):
        """The first new line for which predicate is true, or None at the
        end of the pipe."""
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode("latin-1")
                self.lines.append(text)
                if predicate(text):
                    return text
            if self.closed:
                return None
            self._fill(deadline)

    def drain(self, deadline):
        self.wait_for(lambda line: False, deadline)

    def close(self):
        os.close(self.fd)
