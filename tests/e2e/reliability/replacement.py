"""Every expectation of the checks about the calls of the order's replacement.

THE ONE PLACE to change when the replacement's sequence changes: the call
order on Linux and Windows (and the parsers that name the calls), the points
at which a check stops, holds or signals a run, and the rename fallback's
cases. The checks take everything about the sequence from here.

Today's sequence: the blocks are written into the work file Zamowienie.$$$
(held from its creation to the end of the run), flushed, the work file
closed for writing, the order looked at once more and closed; then, with
the catchable signals deferred, the order taken: moved aside without
replacing to Zamowienie.txt.$$$ and the facts of what was moved looked at
through an opening that shares nothing (compared with the scanned file);
the work file renamed to Zamowienie.txt without replacing; the moved-aside
order deleted; the signals allowed, the held work file let go. Under
Windows the move and the look are tried again, 20 ms apart, up to 10 times
while another process holds the order. A run that finds the order moved
aside completes or undoes that cut replacement first, while holding the
work file (a run still inside its replacement holds it: then the work
file's message).
"""

import re
from dataclasses import dataclass, field

ORDER = "Zamowienie.txt"
WORK = "Zamowienie.$$$"
ASIDE = "Zamowienie.txt.$$$"

# ---------------------------------------------------------------- Linux

# The calls that concern the work file's descriptor, its duplicate (the
# hold) and the two names, as words, in the order a full run makes them
# (strace -e trace=LINUX_TRACED_CALLS).
LINUX_TRACED_CALLS = "openat,flock,ftruncate,write,fdatasync,close,unlink,renameat2,fcntl"
# "take" is the order's move aside, "unlink-order" the deletion of the
# order moved aside.
LINUX_CALL_ORDER = ["open", "lock", "truncate", "dup", "write", "sync", "close",
                    "take", "rename", "unlink-order", "release"]

# The names as strace quotes them; a call on any other name is not counted.
_Q_ORDER = r'"Zamowienie\.txt"'
_Q_WORK = r'"Zamowienie\.\$\$\$"'
_Q_ASIDE = r'"Zamowienie\.txt\.\$\$\$"'
LINUX_TAKE = re.compile(rf"renameat2\(AT_FDCWD, {_Q_ORDER}, AT_FDCWD, {_Q_ASIDE},")
LINUX_RENAME = re.compile(rf"renameat2\(AT_FDCWD, {_Q_WORK}, AT_FDCWD, {_Q_ORDER},")
LINUX_UNLINK_ASIDE = re.compile(rf"unlink\({_Q_ASIDE}\)")


def linux_calls(trace_lines):
    """The words of LINUX_CALL_ORDER for the lines of an strace trace."""
    words = []
    fd = hold = None
    last = None
    for line in trace_lines:
        result = line.rsplit("= ", 1)[-1].split()[0] if "= " in line else ""
        if re.match(r'openat\(.*"Zamowienie\.\$\$\$"', line):
            fd = result
            words.append("open")
        elif fd is not None and line.startswith(f"flock({fd}, LOCK_EX"):
            words.append("lock")
        elif fd is not None and line.startswith(f"ftruncate({fd}, 0)"):
            words.append("truncate")
        elif fd is not None and line.startswith(f"fcntl({fd}, F_DUPFD_CLOEXEC"):
            hold = result
            words.append("dup")
        elif fd is not None and line.startswith(f"write({fd},"):
            if last != "write":
                words.append("write")
            last = "write"
            continue
        elif fd is not None and line.startswith(f"fdatasync({fd})"):
            words.append("sync")
        elif fd is not None and line.startswith(f"close({fd})"):
            words.append("close")
            fd = None
        elif LINUX_TAKE.match(line):
            words.append("take")
        elif LINUX_RENAME.match(line):
            words.append("rename")
        elif LINUX_UNLINK_ASIDE.match(line):
            words.append("unlink-order")
        elif hold is not None and line.startswith(f"close({hold})"):
            words.append("release")
            hold = None
        else:
            continue
        last = None
    return words


@dataclass
class LinuxStop:
    """A first run stopped (strace, SIGSTOP) right after its WHEN-th SYSCALL,
    while a second run goes the whole way. `second` is what the second run
    may print (keys of the messages in common.py); the folder must end with
    the first run's result either way."""
    name: str
    syscall: str
    when: int
    second: tuple


# The first write is the work file's; flock, fdatasync and unlink are made
# once per run, renameat2 twice: the order's move aside, then the blocks'
# rename (a run that finds no order moved aside makes no other).
LINUX_STOPS = [
    LinuxStop("work file locked", "flock", 1, ("work-open",)),
    LinuxStop("first write of the blocks", "write", 1, ("work-open",)),
    LinuxStop("blocks flushed", "fdatasync", 1, ("work-open",)),
    # No order under its name, the order moved aside: the second run must
    # leave it there (the first still holds the work file) and say so.
    LinuxStop("order moved aside", "renameat2", 1, ("work-open",)),
    # The blocks under the order's name, the order still moved aside: the
    # second run deletes the moved-aside order, as the first would, and
    # leaves the result as it is.
    LinuxStop("blocks renamed", "renameat2", 2, ()),
    LinuxStop("moved-aside order deleted", "unlink", 1, ()),
]


@dataclass
class DeferredStop:
    """A run stopped right after its WHEN-th SYSCALL, inside the
    replacement: a catchable signal sent there must wait for its end. The
    folder there is not a result yet, so a run ended there shows."""
    name: str
    syscall: str
    when: int


LINUX_DEFERRED_STOPS = [
    DeferredStop("the order moved aside", "renameat2", 1),
    DeferredStop("the blocks renamed, the order still moved aside", "renameat2", 2),
]


@dataclass
class FallbackCase:
    """A file system without the no-replace rename or links: strace
    injections and the folder expected ("result", or "both": the order
    untouched and the blocks in the work file)."""
    name: str
    injections: list = field(default_factory=list)
    expected: str = "result"


_NO_FLAG_NO_LINK = ["-e", "inject=renameat2:error=EINVAL", "-e", "inject=link:error=EPERM"]
LINUX_FALLBACK = [
    FallbackCase("no flag, no link", _NO_FLAG_NO_LINK, "result"),
    # The order's move aside is the run's first plain rename: refused, the
    # order stays where it is and the blocks in the work file.
    FallbackCase("no flag, no link, the order not movable",
                 _NO_FLAG_NO_LINK + ["-e", "inject=rename:error=EPERM:when=1"], "both"),
]

# ---------------------------------------------------------------- Windows

# The functions of the relay trace (RelayInclude of the reliability prefix).
WINDOWS_RELAY = ["user32.MessageBoxA"] + [
    "kernel32." + name for name in (
        "CreateFileA", "CreateFileW", "WriteFile", "FlushFileBuffers", "CloseHandle",
        "DeleteFileA", "DeleteFileW", "MoveFileExA", "MoveFileExW")]
# The same without CloseHandle while a check holds a run by its trace: the
# trace before the point held must fit in the pipe's one page.
WINDOWS_HOLD_RELAY = [name for name in WINDOWS_RELAY if name != "kernel32.CloseHandle"]

# The calls on the work file's handle (opened for writing with delete
# access): written, flushed, closed; then the order taken (moved aside to
# Zamowienie.txt.$$$, and what was moved looked at through an opening with
# delete access that shares nothing), the work file renamed, the order moved
# aside deleted (an opening that shares nothing, deleted on its close), the
# held handle closed.
WINDOWS_CALL_ORDER = ["open", "write", "flush", "close", "take", "look", "rename",
                      "delete-aside", "release"]

# A name as the relay trace shows an argument: its address, then the string
# (L"..." for the wide calls), a path or the bare name.
def _name(pattern):
    return rf'[0-9a-f]+ L?"(?:[^"]*\\)?{pattern}"'


_ORDER = _name(r"Zamowienie\.txt")
_WORK = _name(r"Zamowienie\.\$\$\$")
_ASIDE = _name(r"Zamowienie\.txt\.\$\$\$")
# The work file's opening: write and delete access.
WORK_OPENING = re.compile(rf"Call KERNEL32\.CreateFile[AW]\({_WORK},40010000,")
# The order's move aside, and its move back (a take given up or undone).
TAKE = re.compile(rf"Call KERNEL32\.MoveFileEx[AW]\({_ORDER},{_ASIDE},")
PUT_BACK = re.compile(rf"Call KERNEL32\.MoveFileEx[AW]\({_ASIDE},{_ORDER},")
# The look at what was moved: DELETE access, no sharing, an existing file,
# the reparse point itself (FILE_FLAG_OPEN_REPARSE_POINT, normal attributes).
LOOK = re.compile(rf"Call KERNEL32\.CreateFile[AW]\({_ASIDE},00010000,00000000,00000000,"
                  r"00000003,00200080,")
RENAME = re.compile(rf"Call KERNEL32\.MoveFileEx[AW]\({_WORK},{_ORDER},")
# The deletion of the order moved aside: the same opening, deleted on close.
DELETE_ASIDE = re.compile(rf"Call KERNEL32\.CreateFile[AW]\({_ASIDE},00010000,00000000,00000000,"
                          r"00000003,04200000,")
# A move's Ret line: 0 when it was refused.
MOVE_RET = re.compile(r"Ret  KERNEL32\.MoveFileEx[AW]\(\) retval=([0-9a-f]+)")


def windows_calls(trace_lines):
    """The words of WINDOWS_CALL_ORDER for the lines of a relay trace."""
    words = []
    want = False
    handle = None
    last = None
    deleting = deleted = False
    for line in trace_lines:
        if WORK_OPENING.search(line):
            want = True
            continue
        if want and re.search(r"Ret  KERNEL32\.CreateFile[AW]\(\)", line):
            handle = re.search(r"retval=([0-9a-f]+)", line).group(1)
            want = False
            words.append("open")
        elif handle and f"Call KERNEL32.WriteFile({handle}," in line:
            if last != "write":
                words.append("write")
            last = "write"
            continue
        elif handle and f"Call KERNEL32.FlushFileBuffers({handle})" in line:
            words.append("flush")
        elif handle and f"Call KERNEL32.CloseHandle({handle})" in line:
            words.append("close")
            handle = None
        elif TAKE.search(line):
            words.append("take")
        elif PUT_BACK.search(line):
            words.append("put-back")
        elif LOOK.search(line):
            words.append("look")
        elif RENAME.search(line):
            words.append("rename")
        elif DELETE_ASIDE.search(line):
            words.append("delete-aside")
            deleting = True
        elif deleting and "Call KERNEL32.CloseHandle(" in line:
            # The deletion's own close.
            deleting = False
            deleted = True
        elif deleted and "Call KERNEL32.CloseHandle(" in line:
            words.append("release")
            deleted = False
        else:
            continue
        last = None
    return words


@dataclass
class WineHold:
    """A run held (its trace into a full pipe, WINDOWS_HOLD_RELAY) just
    before the OCCURRENCE-th call whose Call line matches PATTERN
    (after=False), or just after that call, before its Ret line
    (after=True). `second` as for LinuxStop."""
    name: str
    pattern: re.Pattern
    occurrence: int = 1
    after: bool = False
    second: tuple = ()


WINDOWS_HOLDS = [
    WineHold("before the first write of the blocks", re.compile(r"Call KERNEL32\.WriteFile\("),
             second=("work-open",)),
    WineHold("before the flush", re.compile(r"Call KERNEL32\.FlushFileBuffers\("),
             second=("work-open",)),
    WineHold("before the order's move aside", TAKE, second=("work-open",)),
    # The order moved aside, no order under its name: the second run must
    # leave it there (the first holds the work file) and say so.
    WineHold("before the look at what was moved", LOOK, second=("work-open",)),
    WineHold("before the rename", RENAME, second=("work-open",)),
]

# The blocks under the order's name, the order still moved aside: the
# second run deletes the moved-aside order, as the first would; but the
# blocks are the first run's work file, which it still holds with delete
# access, so the second cannot open them and shows the order file's
# message. A check of its own (it fails on today's program, which leaves
# the work file it made for the cut replacement's completion behind).
WINDOWS_AFTER_RENAME_HOLD = WineHold("before the moved-aside order's deletion", DELETE_ASIDE,
                                     second=("order-open",))

# A double start's overlap: the second run holds the order open for its look
# (is it a finished result?), without delete sharing, while the first run's
# move of the order aside is refused. The second is held before it opens the
# work file (the order open), the first right after its first move, before
# its Ret line; the first is let go only once the second has ended, so its
# next try (20 ms later) finds the order free.
DOUBLE_START_SECOND_HOLD = WineHold("second run, the order open", WORK_OPENING)
DOUBLE_START_FIRST_HOLD = WineHold("first run, its move aside refused", TAKE, after=True)
