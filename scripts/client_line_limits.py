#!/usr/bin/env python3
"""Measures the longest script line each client reads whole: tnftp,
inetutils-ftp and ftp-ssl against pyftpdlib, `sftp -b` against sshd, lftp
against pyftpdlib, all on 127.0.0.1. Not part of the checks: run it (as root)
when a client changes, and keep the script forms' line limits at or below
what it prints.

usage: client_line_limits.py

Each probe is `put f` and `r` with blanks between them, of an exact length
(without its LF): read whole, the file arrives as `r`; a client that cuts the
line uploads `f`, runs the rest as a command, or drops the line.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from roundtrip import UTF8_ENV, Process, free_port  # noqa: E402
from secure_roundtrip import Setup  # noqa: E402

HIGHEST = 1 << 20  # a client that reads a line of a megabyte whole is taken to have no limit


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
            argv = {"tnftp": ["tnftp", "-n"], "inetutils-ftp": ["inetutils-ftp", "-n"],
                    "ftp-ssl": ["ftp-ssl", "-z", "nossl", "-n"]}[client]
            stdin = text.encode()
        with open(script, "w") as f:
            f.write(text)
        done = subprocess.run(argv, input=stdin, stdin=None if stdin else subprocess.DEVNULL, cwd=self.local,
                              capture_output=True, timeout=60)
        output = (done.stdout + done.stderr).decode("utf-8", "replace").strip().splitlines()
        return sorted(os.listdir(target)), done.returncode, output[-1][-120:].strip() if output else ""

    def whole(self, client, length):
        return self.run(client, length)[0] == ["r"]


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


if __name__ == "__main__":
    main()
