#!/usr/bin/env python3
"""Measures the longest script line each client reads whole: tnftp,
inetutils-ftp and ftp-ssl against pyftpdlib, `sftp -b` against sshd, lftp
against pyftpdlib, all on 127.0.0.1; and the longest command each ftp client
sends whole, which can be less. Not part of the checks: run it (as root)
when a client changes, and keep the script forms' line limits at or below
what it prints.

usage: client_line_limits.py

Each line probe is `put f` and `r` with blanks between them, of an exact
length (without its LF): read whole, the file arrives as `r`; a client that
cuts the line uploads `f`, runs the rest as a command, or drops the line.

Each command probe is a `cd`, `mkdir` or `delete` line whose argument is a
run of `x` of an exact length, then `put f r`, against a pyftpdlib that takes
commands of any length and notes the length of each it receives: the command
is sent whole when the server receives it (verb, blank and argument) at its
full length and the client goes on to upload `r`. ftp-ssl aborts on a longer
command ("buffer overflow detected", status 134) and sends nothing after it.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from roundtrip import UTF8_ENV, Process, free_port  # noqa: E402
from secure_roundtrip import Setup  # noqa: E402

HIGHEST = 1 << 20  # a client that reads a line of a megabyte whole is taken to have no limit
# The command probes stop here: a longer command than the host form's lines
# can make is of no interest.
HIGHEST_COMMAND = 1 << 15

# pyftpdlib refuses a command of over 2,048 bytes itself: this one takes any
# and writes the length of each command it receives, one a line.
COMMAND_SERVER = """
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, lengths = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class Handler(FTPHandler):
    def collect_incoming_data(self, data):
        self._in_buffer.append(data)
        self._in_buffer_len += len(data)
    def found_terminator(self):
        with open(lengths, "a") as f:
            f.write("%d\\n" % self._in_buffer_len)
        super().found_terminator()
authorizer = DummyAuthorizer()
authorizer.add_anonymous(root, perm="elradfmwMT")
Handler.authorizer = authorizer
FTPServer(("127.0.0.1", port), Handler).serve_forever()
"""
# Each command probe's line and the command the client sends for it.
COMMAND_VERBS = {"cd": "CWD", "mkdir": "MKD", "delete": "DELE"}
FTP_CLIENTS = {"tnftp": ["tnftp", "-n"], "inetutils-ftp": ["inetutils-ftp", "-n"],
               "ftp-ssl": ["ftp-ssl", "-z", "nossl", "-n"]}


def probe_line(client, length):
    head, tail = {"sftp": ("put -- f", " r"), "lftp": ("put f", " -o r")}.get(client, ("put f", " r"))
    return head + " " * (length - len(head) - len(tail)) + tail


class Probe:
    def __init__(self, work, setup):
        self.work, self.setup = work, setup
        self.local = os.path.join(work, "probe-local")
        os.makedirs(self.local)
        with open(os.path.join(self.local, "f"), "w") as f:
            f.write("f\n")
        self.ftp_root = os.path.join(work, "plain-ftp")
        os.makedirs(self.ftp_root)
        self.ssh_dir = os.path.join(setup.ssh_root, "limits")
        os.makedirs(self.ssh_dir)
        port = free_port()
        self.ftpd = Process("pyftpdlib", ["/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(port),
                                          "-w", "-d", self.ftp_root], port, UTF8_ENV)
        self.ftp_port = port

    def run(self, client, length):
        """What arrived and the client's status for one line of `length` bytes."""
        target = self.ssh_dir if client == "sftp" else self.ftp_root
        for name in os.listdir(target):
            os.remove(os.path.join(target, name))
        line = probe_line(client, length)
        script = os.path.join(self.work, "probe")
        stdin = None
        if client == "sftp":
            text = f'cd -- "{self.ssh_dir}"\n{line}\nbye\n'
            argv = self.setup.sftp(script)[0]
        elif client == "lftp":
            text = (f"set cmd:fail-exit yes\nset net:max-retries 2\n"
                    f"open -u anonymous,x -p {self.ftp_port} 127.0.0.1\n{line}\nbye\n")
            argv = ["lftp", "-f", script]
        else:
            text = f"open 127.0.0.1 {self.ftp_port}\nuser anonymous x\nbinary\n{line}\nbye\n"
            argv = FTP_CLIENTS[client]
            stdin = text.encode()
        with open(script, "w") as f:
            f.write(text)
        done = subprocess.run(argv, input=stdin, stdin=None if stdin else subprocess.DEVNULL, cwd=self.local,
                              capture_output=True, timeout=60)
        output = (done.stdout + done.stderr).decode("utf-8", "replace").strip().splitlines()
        return sorted(os.listdir(target)), done.returncode, output[-1][-120:].strip() if output else ""

    def whole(self, client, length):
        return self.run(client, length)[0] == ["r"]


class CommandProbe:
    """A pyftpdlib that takes commands of any length, and the ftp clients' probes against it."""

    def __init__(self, work):
        self.work = work
        self.local = os.path.join(work, "command-local")
        os.makedirs(self.local)
        with open(os.path.join(self.local, "f"), "w") as f:
            f.write("f\n")
        self.root = os.path.join(work, "command-ftp")
        os.makedirs(self.root)
        self.lengths = os.path.join(work, "command-lengths")
        self.port = free_port()
        self.ftpd = Process("pyftpdlib", ["/usr/bin/python3", "-c", COMMAND_SERVER, str(self.port), self.root,
                                          self.lengths], self.port, UTF8_ENV)

    def run(self, client, verb, length):
        """Whether the command went whole and the upload after it arrived, and the client's status."""
        for name in os.listdir(self.root):
            os.remove(os.path.join(self.root, name))
        open(self.lengths, "w").close()
        text = (f"open 127.0.0.1 {self.port}\nuser anonymous x\nbinary\n{verb} {'x' * length}\n"
                "put f r\nbye\n")
        done = subprocess.run(FTP_CLIENTS[client], input=text.encode(), cwd=self.local, capture_output=True,
                              timeout=60)
        with open(self.lengths) as f:
            received = [int(n) for n in f.read().split()]
        sent = len(COMMAND_VERBS[verb]) + 1 + length in received
        return sent and os.listdir(self.root) == ["r"], done.returncode

    def longest(self, client, verb):
        """The longest argument sent whole (and gone on from), and what a longer one does."""
        if self.run(client, verb, HIGHEST_COMMAND)[0]:
            return None, None
        low, high = 1, HIGHEST_COMMAND
        while high - low > 1:
            middle = (low + high) // 2
            low, high = (middle, high) if self.run(client, verb, middle)[0] else (low, middle)
        status = self.run(client, verb, high)[1]
        return low, f"killed by signal {-status}" if status < 0 else f"status {status}"


def measure_commands(work):
    probe = CommandProbe(work)
    try:
        for client in FTP_CLIENTS:
            for verb, command in COMMAND_VERBS.items():
                argument, status = probe.longest(client, verb)
                if argument is None:
                    print(f"{client}: `{verb} X` with X of {HIGHEST_COMMAND:,} bytes sent whole as `{command} X`")
                    continue
                print(f"{client}: longest command sent whole {len(command) + 1 + argument:,} bytes "
                      f"(`{command} X` from a `{verb} X` line of {len(verb) + 1 + argument:,} bytes, without "
                      f"CR LF); one byte more: {status}")
    finally:
        probe.ftpd.stop()


def main():
    with tempfile.TemporaryDirectory() as work:
        setup = Setup(work)
        try:
            probe = Probe(work, setup)
            try:
                for client in ("tnftp", "inetutils-ftp", "ftp-ssl", "sftp", "lftp"):
                    if probe.whole(client, HIGHEST):
                        print(f"{client}: a line of {HIGHEST:,} bytes is read whole: no limit found")
                        continue
                    low, high = 64, HIGHEST  # low is read whole, high is not
                    while high - low > 1:
                        middle = (low + high) // 2
                        low, high = (middle, high) if probe.whole(client, middle) else (low, middle)
                    arrived, status, last = probe.run(client, high)
                    print(f"{client}: longest line read whole {low:,} bytes (without its LF); a line of {high:,}: "
                          f"server holds {arrived}, status {status}, last output {last!r}")
            finally:
                probe.ftpd.stop()
        finally:
            setup.stop()
        measure_commands(work)


if __name__ == "__main__":
    main()
