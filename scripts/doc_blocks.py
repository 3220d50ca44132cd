#!/usr/bin/env python3
"""Runs the commands of README.md and docs/*.md as a reader would, and checks
that every link between the documents leads somewhere.

usage: doc_blocks.py DRAVIX_BINARY [FILE.md ...]

Every fenced block of shell commands (```sh, ```bash, ```bat) has a marker on
the line before it:

  <!-- run -->                 run it in a sandbox
  <!-- run: repo -->           run it in the source tree (the build commands)
  <!-- run: server=sftp -->    run it in a sandbox against an sshd on 127.0.0.1
  <!-- run: server=ftp -->     the same against an FTP server (pyftpdlib)
  <!-- run: server=ftps -->    the same against vsftpd with FTP over TLS
  <!-- norun: WHY -->          not run here, and why

A ```text block marked `<!-- output -->` must be what the run block before it
wrote on standard output, line for line (a DOS-form script's CRs aside).

A block may add `; unless-stderr=TEXT`: it fails when it writes TEXT to
standard error (a command that ends `|| echo TEXT >&2` keeps status 0).

The sandbox is a home directory of its own (HOME) holding `site`, a copy of
examples/site, with `dravix` on the path and the locale C.UTF-8; a block runs
in `~/site` under `bash -e -o pipefail` and must end with status 0, and a
block of a server must leave the server holding as many files as the site.
The recipes' names stand for the sandbox's:

- server=sftp: `/home/myname` is HOME, `myname` and `user` the user who runs
  the check, `~/.ssh/upload_key` a key sshd takes, and every host of
  example.com the sshd (the ssh and sftp on the sandbox's path read a
  configuration that says so); the sftp start directory holds `www`.
- server=ftp: `open ftp.example.com` opens the FTP server; the sandbox's
  ~/.netrc logs in to it.
- server=ftps: lftp's `open ftp.example.com` and ftp-ssl's host argument
  reach vsftpd; ~/.netrc logs both in and they enter `up`, the directory an
  anonymous login may write to; `/home/myname` is HOME, holding the server's
  certificate as `server-ca.pem` and the OpenSSL configuration `tls12.cnf`.

Blocks of a server that cannot be started here are reported SKIPPED.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from local_sshd import Sshd  # noqa: E402
from local_vsftpd import TLS12_CONF, Vsftpd  # noqa: E402
from roundtrip import Process, free_port  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHELLS = {"sh", "bash", "bat"}
BLOCK_TIMEOUT = 60
MARKER = re.compile(r"<!--\s*(run|norun|output)\s*(?::\s*(.*?))?\s*-->")


def blocks(path):
    """(line, language, marker kind, marker options, text) of each fenced block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        fence = re.match(r"^(\s*)```(\S*)\s*$", lines[i])
        if not fence:
            i += 1
            continue
        start, language = i, fence.group(2)
        i += 1
        body = []
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i])
            i += 1
        i += 1
        before = start - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        marker = MARKER.fullmatch(lines[before].strip()) if before >= 0 else None
        kind = marker.group(1) if marker else None
        options = marker.group(2) or "" if marker else ""
        found.append((start + 1, language, kind, options, "\n".join(body) + "\n"))
    return found


def anchor(heading):
    """The anchor GitHub gives a heading."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    names = set()
    inside = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            inside = not inside
        elif not inside and line.startswith("#"):
            names.add(anchor(line.lstrip("#")))
    return names


def link_faults(path):
    faults = []
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target):
            continue
        file_part, _, fragment = target.partition("#")
        goal = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(goal):
            faults.append(f"{os.path.relpath(path, ROOT)}: link to {target}: no such file")
        elif fragment and goal.endswith(".md") and fragment not in anchors(goal):
            faults.append(f"{os.path.relpath(path, ROOT)}: link to {target}: no such heading")
    return faults


def parse_options(text):
    options = {}
    for part in filter(None, (p.strip() for p in text.split(";"))):
        key, _, value = part.partition("=")
        options[key.strip()] = value.strip() if value else True
    return options


class Sftp:
    """sshd on a free port of 127.0.0.1, its sftp start directory, and the
    ssh configuration the sandbox's ssh and sftp read."""

    def __init__(self, work):
        self.work = work
        self.process = None
        self.skipped = None
        if os.geteuid() != 0:
            self.skipped = "sshd needs root"
        elif not all(shutil.which(t) for t in ("/usr/sbin/sshd", "ssh", "sftp", "ssh-keygen")):
            self.skipped = "OpenSSH's sshd and sftp are not installed"
        if self.skipped:
            return
        self.root = os.path.join(work, "server")
        self.process = Sshd(work, f"internal-sftp -d {self.root}")
        self.user = self.process.user
        self.key = self.process.key
        self.port = self.process.port
        self.client_config = os.path.join(work, "ssh_config")
        with open(self.client_config, "w") as f:
            f.write(f"Host example.com *.example.com\n  HostName 127.0.0.1\n  Port {self.port}\n"
                    f"  IdentityFile {self.key}\n  IdentitiesOnly yes\n  BatchMode yes\n"
                    f"  UserKnownHostsFile {os.path.join(work, 'known_hosts')}\n"
                    "  StrictHostKeyChecking accept-new\n")

    def prepare(self, home, bin_dir):
        """A fresh start directory, the key where the recipes keep it, and
        ssh and sftp that read the sandbox's configuration."""
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(os.path.join(self.root, "www"))
        os.makedirs(os.path.join(home, ".ssh"), exist_ok=True)
        for suffix in ("", ".pub"):
            shutil.copy(self.key + suffix, os.path.join(home, ".ssh", "upload_key" + suffix))
        os.chmod(os.path.join(home, ".ssh", "upload_key"), 0o600)
        for tool in ("ssh", "sftp"):
            shim = os.path.join(bin_dir, tool)
            with open(shim, "w") as f:
                f.write(f'#!/bin/sh\nexec {shutil.which(tool, path="/usr/bin:/bin")} -F {self.client_config} "$@"\n')
            os.chmod(shim, 0o755)

    def spelled(self, text, home):
        text = text.replace("/home/myname", home)
        text = re.sub(r"\bmyname\b", self.user, text)
        return re.sub(r"\buser@", self.user + "@", text)

    def stop(self):
        if self.process:
            self.process.stop()


class Ftp:
    """pyftpdlib on a free port of 127.0.0.1, anonymous logins writing into
    its root; the sandbox's ~/.netrc logs the clients in."""

    python = "/usr/bin/python3"

    def __init__(self, work):
        self.process = None
        self.skipped = None
        if not shutil.which("tnftp"):
            self.skipped = "tnftp is not installed"
        elif subprocess.run([self.python, "-c", "import pyftpdlib"], capture_output=True).returncode != 0:
            self.skipped = "pyftpdlib is not installed"
        if self.skipped:
            return
        self.root = os.path.join(work, "ftp")
        os.makedirs(self.root)
        self.port = free_port()
        self.process = Process("pyftpdlib", [self.python, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(self.port),
                                             "-w", "-d", self.root], self.port, {}, os.path.join(work, "ftp.log"))

    def prepare(self, home, bin_dir):
        for entry in os.listdir(self.root):
            shutil.rmtree(os.path.join(self.root, entry))
        netrc = os.path.join(home, ".netrc")
        with open(netrc, "w") as f:
            f.write("machine 127.0.0.1 login anonymous password dravix@\n")
        os.chmod(netrc, 0o600)

    def spelled(self, text, home):
        return text.replace("open ftp.example.com", f"open 127.0.0.1 {self.port}")

    def stop(self):
        if self.process:
            self.process.stop()


class Ftps:
    """vsftpd with FTP over TLS on free ports of 127.0.0.1, a certificate for
    127.0.0.1, anonymous logins writing into `up` (vsftpd refuses an
    anonymous root it can write to); the sandbox's ~/.netrc logs the clients
    in, and its init macro enters `up`."""

    def __init__(self, work):
        self.process = None
        self.skipped = None
        if os.geteuid() != 0:
            self.skipped = "vsftpd needs root"
        elif not all(shutil.which(t) for t in ("/usr/sbin/vsftpd", "openssl", "lftp", "ftp-ssl")):
            self.skipped = "vsftpd, openssl, lftp or ftp-ssl is not installed"
        if not self.skipped:
            import pwd
            try:
                owner = pwd.getpwnam("ftp")
                self.owner = owner.pw_uid, owner.pw_gid
            except KeyError:
                self.skipped = "there is no user ftp for vsftpd's anonymous logins"
        if self.skipped:
            return
        self.top = os.path.join(work, "ftps")
        self.root = os.path.join(self.top, "up")
        os.makedirs(self.top)
        self.process = Vsftpd(work, self.top)
        self.cert = self.process.cert
        self.port = self.process.port

    def prepare(self, home, bin_dir):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        os.chown(self.root, *self.owner)
        netrc = os.path.join(home, ".netrc")
        with open(netrc, "w") as f:
            f.write("machine 127.0.0.1 login anonymous password dravix@\nmacdef init\ncd up\n\n")
        os.chmod(netrc, 0o600)
        shutil.copy(self.cert, os.path.join(home, "server-ca.pem"))
        with open(os.path.join(home, "tls12.cnf"), "w") as f:
            f.write(TLS12_CONF)

    def spelled(self, text, home):
        text = text.replace("/home/myname", home)
        # lftp's open, and ftp-ssl's host argument.
        text = text.replace("open ftp.example.com", f"open -p {self.port} 127.0.0.1; cd up")
        return text.replace(" ftp.example.com <", f" 127.0.0.1 {self.port} <")

    def stop(self):
        if self.process:
            self.process.stop()


SERVERS = {"sftp": Sftp, "ftp": Ftp, "ftps": Ftps}


def run_block(dravix, text, options, work, servers):
    """None when the block ran as it should; a message otherwise."""
    sandbox = tempfile.mkdtemp(dir=work)
    home = os.path.join(sandbox, "home")
    bin_dir = os.path.join(sandbox, "bin")
    os.makedirs(bin_dir)
    shutil.copytree(os.path.join(ROOT, "examples", "site"), os.path.join(home, "site"))
    os.symlink(dravix, os.path.join(bin_dir, "dravix"))
    env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVIX")}
    env.update(HOME=home, PATH=bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"), LC_ALL="C.UTF-8")
    cwd = os.path.join(home, "site")
    if options.get("repo"):
        cwd = ROOT
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVIX")}
    server = options.get("server")
    if server:
        if server not in servers:
            return f"no server named {server}"
        if servers[server].skipped:
            return "SKIPPED"
        servers[server].prepare(home, bin_dir)
        text = servers[server].spelled(text, home)
    try:
        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=BLOCK_TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"did not end within {BLOCK_TIMEOUT} s"
    errors = done.stderr.decode("utf-8", "replace")
    shown = options.get("output")
    if shown is not None and done.stdout.decode("utf-8", "replace").replace("\r\n", "\n") != shown:
        return f"wrote another output than the document shows:\n{done.stdout.decode('utf-8', 'replace')}"
    if done.returncode != 0:
        return f"status {done.returncode}:\n{errors[-2000:]}"
    unless = options.get("unless-stderr")
    if isinstance(unless, str) and unless in errors:
        return f"wrote {unless!r}:\n{errors[-2000:]}"
    if server:
        # A client can end with status 0 having sent nothing.
        sent = sum(len(names) for _, _, names in os.walk(servers[server].root))
        site = sum(len(names) for _, _, names in os.walk(os.path.join(ROOT, "examples", "site")))
        if sent != site:
            return f"the server holds {sent} files, the site {site}:\n{errors[-2000:]}"
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dravix = os.path.abspath(sys.argv[1])
    files = sys.argv[2:] or [os.path.join(ROOT, "README.md")] + sorted(
        os.path.join(ROOT, "docs", name) for name in os.listdir(os.path.join(ROOT, "docs")) if name.endswith(".md"))
    faults = []
    todo = []
    for path in files:
        faults += link_faults(path)
        for line, language, kind, options, text in blocks(path):
            where = f"{os.path.relpath(path, ROOT)}:{line}"
            if kind == "output":
                if not todo or not todo[-1][0].startswith(os.path.relpath(path, ROOT) + ":"):
                    faults.append(f"{where}: an output with no run block before it")
                else:
                    todo[-1][1]["output"] = text
            elif not language:
                faults.append(f"{where}: a block without a language")
            elif language not in SHELLS:
                if kind:
                    faults.append(f"{where}: a {kind} marker before a {language} block")
            elif kind is None:
                faults.append(f"{where}: a {language} block without a run or norun marker")
            elif kind == "norun":
                if not options:
                    faults.append(f"{where}: norun without a reason")
            elif language == "bat":
                faults.append(f"{where}: a Windows block cannot run here")
            else:
                todo.append((where, parse_options(options), text))
    skipped = 0
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        servers = {}
        try:
            for name, start in SERVERS.items():
                if any(o.get("server") == name for _, o, _ in todo):
                    servers[name] = start(work)
            for where, options, text in todo:
                outcome = run_block(dravix, text, options, work, servers)
                if outcome == "SKIPPED":
                    skipped += 1
                    print(f"SKIPPED {where}: {servers[options['server']].skipped}", flush=True)
                elif outcome:
                    faults.append(f"{where}: {outcome}")
                else:
                    print(f"ran {where}", flush=True)
        finally:
            for server in servers.values():
                server.stop()
    for fault in faults:
        print(f"FAIL {fault}", flush=True)
    print(f"{len(todo) - skipped} blocks ran, {skipped} skipped, {len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
