#!/usr/bin/env python3
"""Runs a program in a terminal of its own, as a console of its own is under
Wine, and answers one prompt: the driver of the checker's own-console check
(tests/e2e/sprawdz/run --own-console).

Usage: console.py PROMPT ANSWER TIMEOUT COMMAND [ARG...]
  Starts COMMAND on a new pseudo-terminal, copies everything it shows to
  standard output byte for byte (CR stays CR), and once the text PROMPT
  (UTF-8) has appeared writes ANSWER (escapes as in Python: \\r for Enter)
  to it, once. Reads the terminal to its end and waits for the program's
  exit. TIMEOUT seconds is the whole run's limit, which only a hang reaches:
  then the program's process group is killed.
Exit status: the program's, 128+N when signal N ended it, 124 after the time
limit, 125 when the program did not start. Unlike a shell pipeline that feeds
the answer after a pause, nothing here depends on how fast the program
starts, and no writer is left to die of a closed pipe.
"""

import errno
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


def main(argv):
    if len(argv) < 5:
        sys.stderr.write("usage: console.py PROMPT ANSWER TIMEOUT COMMAND [ARG...]\n")
        return 2
    prompt = argv[1].encode("utf-8")
    answer = argv[2].encode("utf-8").decode("unicode_escape").encode("latin-1")
    deadline = time.monotonic() + float(argv[3])
    command = argv[4:]

    pid, terminal = pty.fork()
    if pid == 0:
        try:
            # A terminal of 24 lines of 80 columns, as a console window has:
            # one of size 0 gives a console without room for a line.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            # CR stays CR on its way in: the terminal's default turns it
            # into LF, which the console takes for Ctrl+J, not for Enter.
            attributes = termios.tcgetattr(0)
            attributes[0] &= ~termios.ICRNL
            termios.tcsetattr(0, termios.TCSANOW, attributes)
            os.execvp(command[0], command)
        finally:
            os._exit(125)

    shown = bytearray()
    answered = False
    timed_out = False
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            timed_out = True
            break
        readable, _, _ = select.select([terminal], [], [], left)
        if not readable:
            continue
        try:
            chunk = os.read(terminal, 65536)
        except OSError as error:
            # The end of a pseudo-terminal once every holder has closed it.
            if error.errno != errno.EIO:
                raise
            chunk = b""
        if not chunk:
            break
        sys.stdout.buffer.write(chunk)
        sys.stdout.buffer.flush()
        shown += chunk
        if not answered and prompt in shown:
            os.write(terminal, answer)
            answered = True

    if timed_out:
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        sys.stderr.write("console.py: no end within %s s%s\n" % (argv[3], "" if answered else ", no prompt"))
        return 124
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
