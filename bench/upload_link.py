#!/usr/bin/env python3
"""Times the whole upload, not the script: a generated site sent to OpenSSH's
sshd over an emulated link (a delay proxy on 127.0.0.1), the first upload to
an empty server and the weekly run after 20 changes, 10 additions and 10
removals, through dravix's forms beside `lftp mirror -R --parallel=16` and
`rclone sync` (where it is installed). The server is compared with the site
after every run; a run that leaves it different is reported, not timed.

usage: upload_link.py DRAVIX [--before OLD_DRAVIX] [--files 2000] [--dirs 149]
           [--mb 71] [--delay-ms 25] [--rate-mbit 0] [--rounds 1]
           [--only NAME ...] [--list]

Needs root (sshd logs the user in), sshd, sftp, lftp. sshd keeps its stock
limits (MaxStartups 10:30:100: more than 10 logins waiting at once are
dropped), as a host's sshd would, unless --max-startups raises them. Each
contender has its
own copy of the site and its own start directory on the server; rounds are
interleaved, and each figure is the median of its rounds. Never part of the
test suite: a run takes minutes.
"""
import argparse
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from local_sshd import Sshd  # noqa: E402
from roundtrip import Process, differences, free_port, local_tree  # noqa: E402

PROXY = os.path.join(HERE, "..", "..", "shared", "tools", "wanproxy.py")
CLIENT_TIMEOUT = 3600
RECORD = "DRAVIX.REC"


def make_site(root, files, dirs, total_bytes, seed=1):
    """A tree of `dirs` directories below root (up to 4 deep) holding `files`
    files of mostly small pages and a few large ones, `total_bytes` in all."""
    rng = random.Random(seed)
    paths = [""]
    for i in range(dirs):
        parent = rng.choice([p for p in paths if p.count("/") < 3])
        paths.append(f"{parent}/d{i:03d}" if parent else f"d{i:03d}")
    weights = [rng.lognormvariate(9.5, 1.2) for _ in range(files)]
    scale = total_bytes / sum(weights)
    for i, w in enumerate(weights):
        directory = paths[i % len(paths)] if i < len(paths) else rng.choice(paths)
        path = os.path.join(root, directory, f"page{i:04d}.html")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(rng.randbytes(max(1, int(w * scale))))


def weekly_changes(root, seed=2):
    """20 files changed, 10 added, 10 removed, the same in every copy."""
    rng = random.Random(seed)
    files = sorted(p for p in local_tree(root) if not os.path.basename(p).startswith("DRAVIX."))
    picked = rng.sample(files, 30)
    later = time.time() + 120  # newer than anything the first upload saw
    for path in picked[:20]:
        full = os.path.join(root, path)
        with open(full, "wb") as f:
            f.write(rng.randbytes(rng.randint(500, 40000)))
        os.utime(full, (later, later))
    for path in picked[20:]:
        os.remove(os.path.join(root, path))
    directories = sorted({os.path.dirname(p) for p in files})
    for i in range(10):
        full = os.path.join(root, rng.choice(directories), f"new{i:02d}.html")
        with open(full, "wb") as f:
            f.write(rng.randbytes(rng.randint(500, 40000)))


class Link:
    """sshd on 127.0.0.1 and the delay proxy in front of it."""

    def __init__(self, work, delay_ms, rate_mbit, max_startups=None):
        self.servers = []
        self.known_hosts = os.path.join(work, "known_hosts")
        self.port = free_port()
        try:
            sshd = Sshd(work, "internal-sftp", max_startups=max_startups)
            self.servers.append(sshd)
            self.user = sshd.user
            self.key = sshd.key
            ssh_port = sshd.port
            proxy = [sys.executable, PROXY, "127.0.0.1", str(self.port), "127.0.0.1", str(ssh_port),
                     "--delay-ms", str(delay_ms)]
            if rate_mbit:
                proxy += ["--rate-mbit", str(rate_mbit)]
            self.servers.append(Process("wanproxy", proxy, self.port, {}, os.path.join(work, "proxy.log")))
        except BaseException:
            self.stop()
            raise

    def stop(self):
        for server in reversed(self.servers):
            server.stop()

    def ssh_options(self):
        return ["-i", self.key, "-o", "StrictHostKeyChecking=no", "-o", f"UserKnownHostsFile={self.known_hosts}",
                "-o", "BatchMode=yes"]

    def sftp(self, script):
        return ["sftp", "-b", script, "-P", str(self.port), *self.ssh_options(), f"{self.user}@127.0.0.1"]

    def lftp(self, commands):
        connect = shlex.join(["ssh", "-a", "-x", *self.ssh_options()])
        quoted = '"' + connect.replace("\\", "\\\\").replace('"', '\\"') + '"'
        return ["lftp", "-c", f"set net:max-retries 2; set sftp:connect-program {quoted}; "
                              f"open -u {self.user}, sftp://127.0.0.1:{self.port}; {commands}"]

    def rclone_env(self):
        return {"RCLONE_CONFIG_BENCH_TYPE": "sftp", "RCLONE_CONFIG_BENCH_HOST": "127.0.0.1",
                "RCLONE_CONFIG_BENCH_PORT": str(self.port), "RCLONE_CONFIG_BENCH_USER": self.user,
                "RCLONE_CONFIG_BENCH_KEY_FILE": self.key, "RCLONE_CONFIG_BENCH_KNOWN_HOSTS_FILE": "",
                "RCLONE_CONFIG_BENCH_SHELL_TYPE": "unix"}


class Contender:
    """One way to upload: the commands of a run, from its site copy to its
    start directory on the server."""

    def __init__(self, name, commands, env=None):
        self.name = name
        self.commands = commands  # (link, site, server, work) -> [argv, ...], run in the site
        self.env = env or (lambda link: {})


def dravix_run(binary, form, parallel=None, cd_mode=False, record=True, confirm=True):
    """`confirm`: the build confirms its record with -U (a build before -U
    committed it as it wrote the script)."""
    def commands(link, site, server, work):
        config = os.path.join(work, "dravix.cfg")
        with open(config, "w") as f:
            f.write(f"[dravix.generic]\nscript_form {form}\nstartremotedir {server}\n")
            if parallel:
                f.write(f"parallel {parallel}\n")
            if record:
                f.write(f"upload_record {RECORD}\ndelete_removed 1\n")
        script = os.path.join(work, "upload.script")
        if os.path.exists(script):
            os.remove(script)
        write = [binary, "-C", config, "-R", "-t", *(["-c"] if cd_mode else []), "-O", script]
        run = link.sftp(script) if form == "sftp" else link.lftp(f"source {shlex.quote(script)}")
        # The upload succeeded: its record is confirmed, as the recipes do.
        return [write, run] + ([[binary, "-C", config, "-U", script]] if record and confirm else [])
    return commands


def dravix_sftp_parts(binary, parts):
    """The sftp form in parts, run as the README's runner runs them."""
    def commands(link, site, server, work):
        config = os.path.join(work, "dravix.cfg")
        with open(config, "w") as f:
            f.write(f"[dravix.generic]\nscript_form sftp\nsftp_parts {parts}\nstartremotedir {server}\n"
                    f"upload_record {RECORD}\ndelete_removed 1\n")
        script = os.path.join(work, "up.sftp")
        if os.path.exists(script):
            os.remove(script)
        sftp = shlex.join(link.sftp("X")[:-1]).replace(" -b X", "")
        host = link.sftp("X")[-1]
        # Each part tried again, a second later each time, where it could not
        # connect (status 255): a stock sshd drops logins past 10 waiting.
        runner = (f"S={shlex.quote(sftp + ' -b')} H={host} && $S {script} $H && "
                  f"printf '%s\\n' {script}.[0-9]* | xargs -P 64 -I{{}} sh -c "
                  f"'for t in 1 2 3 4 5; do $0 \"$1\" $2 && exit; [ $? = 255 ] || exit 1; sleep $t; done; exit 255' "
                  f"\"$S\" {{}} $H && $S {script}.rm $H")
        return [[binary, "-C", config, "-R", "-t", "-O", script], ["bash", "-c", runner],
                [binary, "-C", config, "-U", script]]
    return commands


def contenders(args):
    out = []
    for n in (8, 16, 32):
        out.append(Contender(f"dravix lftp, {n} at once", dravix_run(args.dravix, "lftp", n)))
    out.append(Contender("dravix lftp, one at a time", dravix_run(args.dravix, "lftp", 1)))
    out.append(Contender("dravix sftp", dravix_run(args.dravix, "sftp")))
    for n in (8, 16, 32):
        out.append(Contender(f"dravix sftp, {n} parts", dravix_sftp_parts(args.dravix, n)))
    out.append(Contender("dravix sftp, cd mode", dravix_run(args.dravix, "sftp", cd_mode=True)))
    if args.before:
        out.append(Contender("before: dravix sftp", dravix_run(args.before, "sftp", confirm=False)))
        out.append(Contender("before: dravix sftp, cd mode", dravix_run(args.before, "sftp", cd_mode=True, confirm=False)))
    out.append(Contender("lftp mirror -R --parallel=16", lambda link, site, server, work: [
        link.lftp(f"mirror -R --delete --parallel=16 --no-perms -x '^DRAVIX\\.' . {shlex.quote(server)}")]))
    if shutil.which("rclone"):
        for n in (4, 16):
            out.append(Contender(f"rclone sync --transfers {n}", lambda link, site, server, work, n=n: [
                ["rclone", "sync", "--transfers", str(n), "--exclude", "DRAVIX.*", ".", f"bench:{server}"]],
                lambda link: link.rclone_env()))
    return out


def run_once(link, contender, site, server, work):
    """Seconds the commands took, or None when one failed or the server is
    not the site afterwards."""
    env = dict(os.environ, LC_ALL="C.UTF-8", **contender.env(link))
    start = time.monotonic()
    for argv in contender.commands(link, site, server, work):
        done = subprocess.run(argv, cwd=site, env=env, capture_output=True, timeout=CLIENT_TIMEOUT)
        if done.returncode != 0:
            print(f"  {contender.name}: {argv[0]} exited {done.returncode}: "
                  f"{(done.stdout + done.stderr).decode('utf-8', 'replace')[-400:]}", flush=True)
            return None
    seconds = time.monotonic() - start
    # The record, and the pending record beside it, stay on the local side.
    expected = {p: d for p, d in local_tree(site).items() if not os.path.basename(p).startswith("DRAVIX.")}
    problems = differences(server, [], expected)
    if problems:
        print(f"  {contender.name}: the server is not the site: {problems[:5]}", flush=True)
        return None
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dravix")
    parser.add_argument("--before", help="an older dravix to time beside it")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--dirs", type=int, default=149)
    parser.add_argument("--mb", type=float, default=71)
    parser.add_argument("--delay-ms", type=int, default=25)
    parser.add_argument("--rate-mbit", type=float, default=0)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--max-startups", help="sshd's MaxStartups (stock: 10:30:100), e.g. 100 for peers that "
                        "open more connections at once")
    parser.add_argument("--only", nargs="*", help="contenders whose names hold one of these texts")
    parser.add_argument("--list", action="store_true", help="name the contenders and stop")
    args = parser.parse_args()
    args.dravix = os.path.abspath(args.dravix)
    args.before = os.path.abspath(args.before) if args.before else None
    chosen = [c for c in contenders(args) if not args.only or any(o in c.name for o in args.only)]
    if args.list or not chosen:
        for c in contenders(args):
            print(c.name)
        return
    work = tempfile.mkdtemp(prefix="dravix-link-")
    link = Link(work, args.delay_ms, args.rate_mbit, args.max_startups)
    try:
        model = os.path.join(work, "model")
        make_site(model, args.files, args.dirs, int(args.mb * 1e6))
        size = sum(len(d) for d in local_tree(model).values())
        print(f"site: {args.files} files, {args.dirs} directories, {size / 1e6:.1f} MB; link: "
              f"{2 * args.delay_ms} ms round trip" + (f", {args.rate_mbit} Mbit/s" if args.rate_mbit else "")
              + (f" (floor {size * 8 / args.rate_mbit / 1e6:.1f} s)" if args.rate_mbit else ""), flush=True)
        times = {c.name: {"first": [], "weekly": []} for c in chosen}
        for round_number in range(args.rounds):
            for i, c in enumerate(chosen):
                base = os.path.join(work, f"c{i}")
                shutil.rmtree(base, ignore_errors=True)
                site, server, scratch = (os.path.join(base, d) for d in ("site", "server", "work"))
                shutil.copytree(model, site)
                os.makedirs(server)
                os.makedirs(scratch)
                for step in ("first", "weekly"):
                    if step == "weekly":
                        weekly_changes(site)
                    seconds = run_once(link, c, site, server, scratch)
                    shown = "failed" if seconds is None else f"{seconds:.1f} s"
                    print(f"round {round_number + 1}: {c.name}, {step}: {shown}", flush=True)
                    if seconds is not None:
                        times[c.name][step].append(seconds)
                shutil.rmtree(base, ignore_errors=True)
        medians = {name: {step: statistics.median(v) if v else None for step, v in t.items()}
                   for name, t in times.items()}
        peer = medians.get("lftp mirror -R --parallel=16")
        print(f"\n{'':34} {'first':>9} {'weekly':>9}   ratio to lftp mirror (first, weekly)")
        for name, m in medians.items():
            cells = [f"{m[s]:8.1f}s" if m[s] is not None else "   failed" for s in ("first", "weekly")]
            ratios = ""
            if peer and all(peer[s] and m[s] for s in ("first", "weekly")):
                ratios = f"   {m['first'] / peer['first']:.2f}x, {m['weekly'] / peer['weekly']:.2f}x"
            print(f"{name:34} {cells[0]} {cells[1]}{ratios}")
    finally:
        link.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
