#!/usr/bin/env python3
"""Uploads sites with the scripts dravix writes: a real FTP server on
127.0.0.1 (pyftpdlib) and a real client (tnftp) run them, and every file must
arrive with its content under its remote name in the right server directory.

usage: ftp_roundtrip.py DRAVIX_BINARY
"""
import os
import shlex
import socket
import subprocess
import sys
import tempfile
import time

DRAVIX = os.path.abspath(sys.argv[1])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, root):
        self.port = free_port()
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(self.port), "-w", "-d", root],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise SystemExit("FAILED: the FTP server did not start")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def run_dravix(args, cwd, form):
    env = dict(os.environ)
    env.pop("DRAVIX", None)
    env["DRAVIX_SCRIPT"] = form
    done = subprocess.run([DRAVIX] + args, cwd=cwd, env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"FAILED: dravix {args} exited {done.returncode}: {done.stderr!r}")
    return done.stdout


def upload(script, cwd, port):
    login = f"open 127.0.0.1 {port}\nuser anonymous dravix@\n".encode()
    done = subprocess.run(["tnftp", "-n"], input=login + script, cwd=cwd, capture_output=True, timeout=120)
    return done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


def check_uploads(name, script, local_root, server_root, start_dir, expected):
    """Follows the script's cd lines and checks each put against the server."""
    lines = [line for line in script.decode("latin-1").split("\n") if line]
    if start_dir:
        if lines[1] != f"cd {start_dir}":
            raise SystemExit(f"FAILED {name}: no start directory line")
        del lines[1]
    remote_dir = [start_dir] if start_dir else []
    seen = set()
    problems = []
    for raw in lines:
        words = shlex.split(raw)
        if words[0] == "cd" and len(words) == 2:
            remote_dir.append(words[1])
            continue
        if words[0] == "cdup":
            remote_dir.pop()
            continue
        if words[0] != "put":
            continue
        local, remote = words[1], words[2]
        target = os.path.join(server_root, *remote_dir, *remote.split("/"))
        rel = os.path.relpath(target, os.path.join(server_root, start_dir))
        seen.add(rel)
        with open(os.path.join(local_root, local), "rb") as f:
            want = f.read()
        if not os.path.isfile(target):
            problems.append(f"{rel}: not on the server")
        elif open(target, "rb").read() != want:
            problems.append(f"{rel}: content differs")
    missing = sorted(set(expected) - seen)
    if missing:
        problems.append(f"not in the script: {missing}")
    if problems:
        raise SystemExit(f"FAILED {name}:\n  " + "\n  ".join(problems) + "\n--- script:\n" + script.decode("latin-1"))
    print(f"ok {name}: {len(seen)} files arrived")


def main():
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        files = {
            "index.htm": b"<html>home</html>\n",
            "Long File Name.html": b"long\n",
            "My Page.htm": b"blank in the name\n",
            "LOGO.GIF": b"GIF89a\x00\x01\r\n\x1a",
            "docs/README.TXT": b"read me\r\n",
            "docs/Guide Book.htm": b"guide\n",
            "sub dir/note.txt": b"note\n",
        }
        for rel, data in files.items():
            write(os.path.join(site, rel), data)
        cfg = os.path.join(work, "dravix.cfg")
        write(cfg, b"[dravix.generic]\nstartremotedir www\n[dravix.case]\n\\.GIF$ 0\n")
        expected = ["logo.gif", "Long File Name.html", "My Page.html", "index.html",
                    "DOCS/README.TXT", "DOCS/Guide Book.html", "SUBDIR~1/note.txt"]

        for name, extra in (("host form", []), ("host form, cd mode", ["-c"])):
            server_root = os.path.join(work, "server-" + str(len(extra)))
            for d in ("www/DOCS", "www/SUBDIR~1"):
                os.makedirs(os.path.join(server_root, d))
            script = run_dravix(["-R", "-F", "-h", "-C", "../dravix.cfg"] + extra, site, "host")
            if b"\r" in script:
                raise SystemExit(f"FAILED {name}: CR in a host-form script")
            server = Server(server_root)
            try:
                log = upload(script, site, server.port)
            finally:
                server.stop()
            try:
                check_uploads(name, script, site, server_root, "www", expected)
            except SystemExit:
                print(log)
                raise

        # A flat site of 8.3 names in DOS form, with its CRs removed as a
        # UNIX user would.
        flat = os.path.join(work, "flat")
        flat_files = {"INDEX.HTM": b"index\n", "LOGO.GIF": b"\x00\xff\r\n", "A_B-C.TXT": b"abc\n"}
        for rel, data in flat_files.items():
            write(os.path.join(flat, rel), data)
        server_root = os.path.join(work, "server-flat")
        os.makedirs(server_root)
        script = run_dravix(["-F", "-h"], flat, "dos").replace(b"\r", b"")
        server = Server(server_root)
        try:
            upload(script, flat, server.port)
        finally:
            server.stop()
        check_uploads("DOS form without CRs", script, flat, server_root, "",
                      ["INDEX.HTML", "LOGO.GIF", "A_B-C.TXT"])


if __name__ == "__main__":
    main()
