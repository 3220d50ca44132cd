#!/usr/bin/env python3
"""Uploads a hostile site through the clients that speak SSH and TLS, against
real servers started here on 127.0.0.1: OpenSSH's sshd with `sftp -b` and with
lftp over sftp://, vsftpd with FTP over TLS with lftp and with netkit's
ftp-ssl. Each server must end up holding exactly the local tree, from an empty
start directory, with full paths and in cd mode; an upload that fails midway
must end sftp and lftp with a non-zero status and stop them there. The upload
record's weekly cycle (roundtrip.record_cycle) runs through each client in
both modes; sftp and lftp must end every full script of it with status 0.
sshd serves sftp through sftp-server behind scripts/sftp_refusing.py, which
the cycle's failed week makes refuse every upload after the third.

usage: secure_roundtrip.py DRAVIX_BINARY

Full paths choose the form with DRAVIX_SCRIPT (and -f, the default dialect),
cd mode with the configuration file's script_form (and -F): the new forms
write their own commands either way. A form that dravix does not write (DRAVIX_SCRIPT=sftp or lftp refused with
status 201), or a host form without one-character-class glob escapes, is
reported SKIPPED rather than failed.
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from local_sshd import Sshd  # noqa: E402
from local_vsftpd import TLS12_CONF, Vsftpd  # noqa: E402
from roundtrip import (LEAD_BYTE_SITE, LOCALES, LONG_FILE, READINGS, UTF8_ENV, differences,  # noqa: E402
                       dravix_env, local_tree, readings_expected, record_cycle, run_dravix,
                       stop_process, write)

DRAVIX = None  # the program under test, from the command line
REFUSING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sftp_refusing.py")
CLIENT_TIMEOUT = 60

# Names that break quoting, globbing, option parsing and tilde expansion in
# one client or another; each glob pattern beside a file its unescaped form
# would match.
SITE = {
    "index.html": b"<html>home</html>\n",
    "a b.txt": b"blank\n",
    'say "hi".txt': b"quotes\n",
    "it's 100%.txt": b"apostrophe, percent\n",
    "x$HOME #1.txt": b"dollar, hash\n",
    "[1].txt": b"bracket\n",
    "1.txt": b"decoy of [1].txt\n",
    "st*r.txt": b"star\n",
    "stXr.txt": b"decoy of st*r.txt\n",
    "qu?.txt": b"question mark\n",
    "qua.txt": b"decoy of qu?.txt\n",
    "{a,b}.txt": b"braces\n",
    "a.txt": b"decoy of {a,b}.txt\n",
    "-lead.txt": b"leading dash\n",
    "-": b"just a dash\n",
    "~tilde.txt": b"leading tilde\n",
    "~root": b"a user's home if expanded\n",
    "~/inside.txt": b"a directory named ~\n",
    "-dir/x.txt": b"a directory with a leading dash\n",
    "|touch PWNED": b"a command if run\n",
    "a;b & c > d.txt": b"separators and redirections\n",
    "a bang! and #hash.txt": b"a bang and a hash\n",
    # glob looks for braces inside classes too: each beside a file an
    # expanded brace expression of its escaped form would match.
    "{a,b}{c,d}.txt": b"two brace expressions\n",
    "ac.txt": b"decoy of {a,b}{c,d}.txt\n",
    "{}": b"empty braces\n",
    "[]": b"brackets, decoy of {}\n",
    "a]b}c.txt": b"closing bracket and brace alone\n",
    "sub dir/[x]/*z": b"nested glob characters\n",
    "sub dir/{c,d}/c": b"nested braces\n",
    "日本語/ファイル 名.htm": "日本語\n".encode(),
    "ソフト/表.txt": b"second bytes 0x5C\n",
    ".htaccess": b"Options -Indexes\n",
    ".git/config": b"[core]\n",
    "big.bin": bytes((i * 7919) % 251 for i in range(200_000)),
    ("long directory name " * 6).strip() + "/" + ("second level " * 8).strip() + "/"
    + ("third " * 20).strip() + "/leaf file with a long name " + "x" * 120 + ".txt": b"deep\n",
}
SITE_EXPECTED = {k: v for k, v in SITE.items() if not k.startswith(".git/")}


def note(text):
    print(text, flush=True)


def have_form(form):
    """dravix writes the form: status 201 means it refuses the value."""
    with tempfile.TemporaryDirectory() as empty:
        done = subprocess.run([DRAVIX], cwd=empty, env=dravix_env(form), capture_output=True, timeout=60)
    return done.returncode != 201


def host_form_escapes_classes():
    """The host form escapes `[` as `[[]`, which ftp-ssl's glob reads."""
    with tempfile.TemporaryDirectory() as site:
        write(os.path.join(site, "[1]"), b"")
        script = run_dravix(DRAVIX, ["-F"], site, "host")
    return b"[[]1]" in script


class Setup:
    """Keys, certificate, servers and the client command lines of one run."""

    def __init__(self, work):
        self.servers = []
        try:
            self.start(work)
        except BaseException:
            self.stop()
            raise

    def start(self, work):
        self.work = work
        self.ssh_root = os.path.join(work, "ssh")
        os.makedirs(self.ssh_root)
        # sftp-server behind a filter that refuses writes after a number of
        # files while this file holds that number (refuse_after).
        self.refusing = os.path.join(work, "refuse-after")
        sshd = Sshd(work, f"/usr/bin/python3 {REFUSING} {self.refusing} /usr/lib/openssh/sftp-server", env=UTF8_ENV)
        self.servers.append(sshd)
        self.user = sshd.user
        self.key = sshd.key
        self.ssh_port = sshd.port
        self.known_hosts = os.path.join(work, "known_hosts")
        self.start_ssh_master()

        # Both TLS clients cut files short over TLS 1.3 (see tls13_note): they
        # are held to TLS 1.2 on their side, against a server that offers 1.3.
        self.tls12 = os.path.join(work, "tls12.cnf")
        with open(self.tls12, "w") as f:
            f.write(TLS12_CONF)
        self.ftp_root = os.path.join(work, "ftp")
        os.makedirs(os.path.join(self.ftp_root, "up"))
        os.chmod(self.ftp_root, 0o755)
        os.chown(os.path.join(self.ftp_root, "up"), *ftp_owner())
        vsftpd = Vsftpd(work, self.ftp_root)
        self.servers.append(vsftpd)
        self.cert = vsftpd.cert
        self.ftp_port = vsftpd.port
        # ftp-ssl logs in from ~/.netrc, as from cron.
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        with open(os.path.join(self.home, ".netrc"), "w") as f:
            f.write("machine 127.0.0.1 login anonymous password dravix@\n")
        os.chmod(os.path.join(self.home, ".netrc"), 0o600)

    def stop(self):
        for server in self.servers:
            server.stop()

    def refuse_after(self, count):
        """The sftp sessions from now on let `count` uploads through between
        them and refuse every later one; None: none again."""
        if count is None:
            if os.path.exists(self.refusing):
                os.remove(self.refusing)
        else:
            with open(self.refusing, "w") as f:
                f.write(str(count))

    def start_ssh_master(self):
        """One SSH connection that every sftp and lftp run opens its session
        on, which spares each its own key exchange and login. Should it not
        come up, each client connects on its own."""
        self.control_path = os.path.join(self.work, "ssh-master")
        master = SshMaster(["ssh", "-M", "-N", *self.ssh_options(), "-p", str(self.ssh_port),
                            f"{self.user}@127.0.0.1"], self.control_path)
        self.servers.append(master)

    def ssh_options(self):
        return ["-i", self.key, "-o", "StrictHostKeyChecking=no", "-o", f"UserKnownHostsFile={self.known_hosts}",
                "-o", "BatchMode=yes", "-o", f"ControlPath={self.control_path}", "-o", "ControlMaster=no"]

    # Each client: (argv, extra environment) that runs the script file.
    def sftp(self, script):
        return ["sftp", "-b", script, "-P", str(self.ssh_port), *self.ssh_options(), f"{self.user}@127.0.0.1"], {}

    def lftp_sftp(self, script):
        connect = shlex.join(["ssh", "-a", "-x", *self.ssh_options()])
        commands = (f"set net:max-retries 2; set sftp:connect-program {lftp_quoted(connect)}; "
                    f"open -u {self.user}, sftp://127.0.0.1:{self.ssh_port}; source {lftp_quoted(script)}")
        return ["lftp", "-c", commands], {"HOME": self.home}

    def lftp_ftps(self, script, tls12=True):
        commands = (f"set net:max-retries 2; set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                    f"set ssl:ca-file {lftp_quoted(self.cert)}; "
                    + ('set ssl:priority "NORMAL:-VERS-TLS1.3"; ' if tls12 else "")
                    + f"open -u anonymous,dravix@ ftp://127.0.0.1:{self.ftp_port}; source {lftp_quoted(script)}")
        return ["lftp", "-c", commands], {"HOME": self.home}

    def ftp_ssl(self, script, tls12=True):
        return (["ftp-ssl", "-p", "-z", "secure", "-z", "verify=1", "-z", f"cacert={self.cert}", "127.0.0.1",
                 str(self.ftp_port)],
                {"HOME": self.home, "STDIN": script, **({"OPENSSL_CONF": self.tls12} if tls12 else {})})


class SshMaster:
    """The SSH connection the clients share, started here and stopped by its PID."""

    def __init__(self, argv, control_path):
        # -M makes this one the master whatever ControlMaster says.
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and self.proc.poll() is None and not os.path.exists(control_path):
            time.sleep(0.05)

    def stop(self):
        stop_process(self.proc)


def ftp_owner():
    import pwd
    entry = pwd.getpwnam("ftp")
    return entry.pw_uid, entry.pw_gid


def lftp_quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run_client(command, cwd):
    argv, env = command
    env = dict(env)
    stdin_path = env.pop("STDIN", None)
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        done = subprocess.run(argv, cwd=cwd, stdin=stdin, capture_output=True, timeout=CLIENT_TIMEOUT,
                              env=dict(os.environ, **UTF8_ENV, **env))
    except subprocess.TimeoutExpired:
        return None, f"{argv[0]} did not finish within {CLIENT_TIMEOUT} s"
    finally:
        if stdin_path:
            stdin.close()
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


def run_script(setup, command, script, cwd, name):
    """Runs a script (its text) through a client: its status and output."""
    path = os.path.join(setup.work, name + ".script")
    write(path, script)
    return run_client(command(setup, path), cwd)


class Case:
    """One start directory on one server, empty when the case begins."""

    def __init__(self, setup, server, name):
        if server == "ssh":
            self.remote_dir = os.path.join(setup.ssh_root, name)
            self.server_dir = self.remote_dir
            os.makedirs(self.server_dir)
        else:
            self.remote_dir = "/up/" + name
            self.server_dir = os.path.join(setup.ftp_root, "up", name)
            os.makedirs(self.server_dir)
            os.chown(self.server_dir, *ftp_owner())


def write_script(work, name, site, form, args, start_dir, status=0, by_key=False, env=UTF8_ENV):
    """Writes the script into a file; dravix must end with `status`. The form
    is chosen by DRAVIX_SCRIPT, or with `by_key` by the configuration file's
    script_form; dravix runs in the locale `env` names. Returns the file, the
    script and dravix's standard error."""
    config = os.path.join(work, name + ".cfg")
    key = f"script_form {form}\n" if by_key else ""
    write(config, f'[dravix.generic]\n{key}startremotedir "{start_dir}"\n'.encode())
    done = subprocess.run([DRAVIX] + args + ["-C", config], cwd=site, env=dravix_env(None if by_key else form, env),
                          capture_output=True, timeout=60)
    if done.returncode != status:
        raise SystemExit(f"FAILED: dravix {args} in the {form} form exited {done.returncode}, not {status}: "
                         f"{done.stderr!r}")
    path = os.path.join(work, name + "." + form)
    write(path, done.stdout)
    return path, done.stdout, done.stderr.decode("utf-8", "replace")


def make_site(root, files):
    subprocess.run(["rm", "-rf", root], check=True)
    for rel, data in files.items():
        write(os.path.join(root, rel), data)


def without_base_times(tree):
    return {k: v for k, v in tree.items() if os.path.basename(k) != "BASETIME.___"}


# What changes between two weekly runs: a file edited, new files in new and in
# old directories (one of them named ~).
LATER = {
    "a b.txt": b"edited\n",
    "new dir/new [file].txt": b"new in a new directory\n",
    "sub dir/[x]/new*.txt": b"new in an old directory\n",
    "~/new.txt": b"new below ~\n",
}

# sftp reads at most 2,047 bytes of a line: with full paths the long name's
# put line is longer and the file must be passed over; in cd mode it is not.
DEEP_DIR = "/".join(f"level {i} " + "n" * 192 for i in range(5))
DEEP = {DEEP_DIR + "/s.txt": b"short line\n", DEEP_DIR + "/" + "long" * 15 + ".txt": b"line too long\n",
        "top.txt": b"top\n"}


def main():
    global DRAVIX
    DRAVIX = os.path.abspath(sys.argv[1])
    forms = {form: have_form(form) for form in ("sftp", "lftp")}
    forms["host"] = host_form_escapes_classes()
    # (form, client, server, how the client is run, whether it reports a failed upload)
    runs = [("sftp", "sftp -b", "ssh", Setup.sftp, True),
            ("lftp", "lftp over sftp://", "ssh", Setup.lftp_sftp, True),
            ("lftp", "lftp over FTP with TLS 1.2", "ftp", Setup.lftp_ftps, True),
            ("host", "ftp-ssl -z secure over TLS 1.2", "ftp", Setup.ftp_ssl, False)]
    for form, client, _, _, _ in runs:
        if not forms[form]:
            why = f"dravix has no {form} form" if form != "host" else \
                "the host form does not escape globs as one-character classes"
            note(f"SKIPPED {client}: {why}")
    runs = [r for r in runs if forms[r[0]]]
    if not runs:
        return
    failures = []
    with tempfile.TemporaryDirectory() as work:
        try:
            setup = Setup(work)
        except (RuntimeError, subprocess.CalledProcessError, OSError, KeyError) as e:
            note(f"SKIPPED the secure round trips: a server could not start: {e}")
            return
        try:
            for n, (form, client, server, command, reports) in enumerate(runs):
                # The new forms write their own commands whatever -f/-F say.
                for mode, args in (("full paths", ["-R"] + (["-F"] if form == "host" else [])),
                                   ("cd mode", ["-R", "-F", "-c"])):
                    name = f"case{n}-{'cd' if '-c' in args else 'full'}"
                    case = Case(setup, server, name)
                    local = os.path.join(work, name)
                    make_site(local, SITE)

                    def upload(step, script_args, expected, status=0, warned=None):
                        # cd mode names its form in the configuration file.
                        path, script, warnings = write_script(work, f"{name}-{step}", local, form, script_args,
                                                              case.remote_dir, status, "-c" in script_args)
                        ended, log = run_client(command(setup, path), local)
                        problems = differences(case.server_dir, [], expected, [work, os.getcwd()])
                        if ended != 0:
                            problems.insert(0, f"the client ended with status {ended}")
                        if warned and warned not in warnings:
                            problems.insert(0, f"dravix named no {warned} in its warnings: {warnings!r}")
                        if problems:
                            failures.append(f"FAILED {client}, {form} form, {mode}, {step}:\n  "
                                            + "\n  ".join(problems) + "\n--- script:\n"
                                            + script.decode("utf-8", "replace") + "--- client:\n" + log)
                        else:
                            note(f"ok {client}, {form} form, {mode}, {step}: {len(expected)} files on the server")

                    # The whole site from an empty directory, then a week's
                    # changes on top of it.
                    upload("from empty", args + ["-T"], SITE_EXPECTED)
                    for rel, data in LATER.items():
                        write(os.path.join(local, rel), data)
                        later = time.time() + 5
                        os.utime(os.path.join(local, rel), (later, later))
                    upload("incremental", args + ["-t", "-T"], {**SITE_EXPECTED, **LATER})

                    # Names lftp reads as URLs and escapes, and lines near the
                    # limits: what a form cannot send is passed over by name.
                    name = f"case{n}-{'cd' if '-c' in args else 'full'}-readings"
                    case = Case(setup, server, name)
                    local = os.path.join(work, name)
                    make_site(local, READINGS)
                    expected, passed = readings_expected(form)
                    path, script, warnings = write_script(work, name, local, form, args, case.remote_dir, 2,
                                                          "-c" in args)
                    before = local_tree(local)
                    ended, log = run_client(command(setup, path), local)
                    # LONG's directories are made where their lines fit, empty.
                    long_dirs = [os.path.dirname(LONG_FILE)]
                    while os.path.dirname(long_dirs[-1]):
                        long_dirs.append(os.path.dirname(long_dirs[-1]))
                    problems = differences(case.server_dir, long_dirs, expected, [work, os.getcwd()])
                    if ended != 0:
                        problems.insert(0, f"the client ended with status {ended}")
                    # Read as a URL, file: would have written on the local disk.
                    if local_tree(local) != before or os.path.exists("/index.html"):
                        problems.insert(0, "the client wrote on the local disk")
                    problems += [f"dravix named no {os.path.basename(p)} in its warnings" for p in passed
                                 if os.path.basename(p) not in warnings]
                    if problems:
                        failures.append(f"FAILED {client}, {form} form, {mode}, URLs, escapes and long lines:\n  "
                                        + "\n  ".join(problems) + "\n--- script:\n"
                                        + script.decode("utf-8", "replace") + "--- client:\n" + log)
                    else:
                        note(f"ok {client}, {form} form, {mode}, URLs, escapes and long lines: {len(expected)} files "
                             f"on the server, {len(passed)} passed over by name")

                    if form == "sftp":
                        name = f"case{n}-{'cd' if '-c' in args else 'full'}-deep"
                        case = Case(setup, server, name)
                        local = os.path.join(work, name)
                        make_site(local, DEEP)
                        passed_over = "-c" not in args
                        expected = {k: v for k, v in DEEP.items() if not (passed_over and "longlong" in k)}
                        upload("a line sftp would cut", args, expected, 2 if passed_over else 0,
                               "long" * 15 + ".txt" if passed_over else None)

                # A file removed after the script was written: the client must
                # stop there and say so in its status.
                name = f"case{n}-fail"
                case = Case(setup, server, name)
                broken = os.path.join(work, "broken")
                subprocess.run(["rm", "-rf", broken], check=True)
                for rel, data in SITE.items():
                    write(os.path.join(broken, rel), data)
                path, _, _ = write_script(work, name, broken, form, ["-R", "-F"], case.remote_dir)
                os.remove(os.path.join(broken, "qu?.txt"))
                status, log = run_client(command(setup, path), broken)
                arrived = local_tree(case.server_dir)
                after = "stXr.txt" in arrived  # listed after qu?.txt
                if reports:
                    if status == 0 or status is None or after:
                        failures.append(f"FAILED {client}, {form} form, a failed upload: status {status}, "
                                        f"{'went on after it' if after else 'stopped'}\n--- client:\n{log}")
                    else:
                        note(f"ok {client}, {form} form, a failed upload: status {status}, nothing after it sent")
                else:
                    note(f"note: {client} ended with status {status} after a failed upload"
                         f"{' and went on' if after else ''}")

            # Names ending in a byte that reads as a lead byte, with dravix
            # under C.UTF-8 and under C: each must arrive where it belongs.
            for n, (form, client, server, command, reports) in enumerate(runs):
                for locale, env in LOCALES.items():
                    for mode, args in (("full paths", ["-R"] + (["-F"] if form == "host" else [])),
                                       ("cd mode", ["-R", "-F", "-c"])):
                        name = f"lead{n}-{locale}-{'cd' if '-c' in args else 'full'}"
                        case = Case(setup, server, name)
                        local = os.path.join(work, name)
                        make_site(local, LEAD_BYTE_SITE)
                        path, script, _ = write_script(work, name, local, form, args, case.remote_dir, 0,
                                                       "-c" in args, env)
                        ended, log = run_client(command(setup, path), local)
                        problems = differences(case.server_dir, [], LEAD_BYTE_SITE, [work, os.getcwd()])
                        if ended != 0:
                            problems.insert(0, f"the client ended with status {ended}")
                        what = f"{client}, {form} form, names ending in lead bytes under {locale}, {mode}"
                        if problems:
                            failures.append(f"FAILED {what}:\n  " + "\n  ".join(problems) + "\n--- script:\n"
                                            + script.decode("utf-8", "replace") + "--- client:\n" + log)
                        else:
                            note(f"ok {what}: {len(LEAD_BYTE_SITE)} files on the server")

            # The upload record's weekly cycle (removals, a restore, the
            # guard, an upload cut short and run again) through each client;
            # cd mode names its form in the configuration file.
            for n, (form, client, server, command, reports) in enumerate(runs):
                for mode, args in (("full paths", []), ("cd mode", ["-c"])):
                    case = Case(setup, server, f"cycle{n}-{'cd' if args else 'full'}")
                    failed = record_cycle(DRAVIX, f"{client}, {form} form, {mode}", form, args, case.remote_dir,
                                          case.server_dir, lambda script, cwd, n=n, command=command:
                                          run_script(setup, command, script, cwd, f"cycle{n}"), reports, note,
                                          form_by_key=bool(args),
                                          refuse_after=setup.refuse_after if server == "ssh" else None)
                    if failed:
                        failures.append(failed)

            tls13_note(setup, work)
        finally:
            setup.stop()
    if failures:
        raise SystemExit("\n".join(failures))


def tls13_note(setup, work):
    """Over TLS 1.3 ftp-ssl and lftp are known to cut uploads short (a file
    over some 32 KB loses its end) while the client may still end with 0:
    say what each does here, unpinned, without failing the check on it."""
    local = os.path.join(work, "tls13")
    files = {f"f{i}.bin": bytes((j * 31 + i) % 256 for j in range(100_000)) for i in range(5)}
    for rel, data in files.items():
        write(os.path.join(local, rel), data)
    for client, make in (("ftp-ssl", "host"), ("lftp", "lftp")):
        case = Case(setup, "ftp", "tls13-" + client)
        path = os.path.join(work, f"tls13.{make}")
        if make == "host":
            lines = ["binary", "cd " + case.remote_dir] + [f"put {k} {k}" for k in files]
            command = setup.ftp_ssl(path, tls12=False)
        else:
            lines = ["set cmd:fail-exit yes", "cd " + case.remote_dir] + [f"put {k} -o {k}" for k in files]
            command = setup.lftp_ftps(path, tls12=False)
        write(path, "".join(line + "\n" for line in lines + ["bye"]).encode())
        status, _ = run_client(command, local)
        arrived = local_tree(case.server_dir)
        cut = sum(1 for k, v in files.items() if arrived.get(k) != v)
        note(f"note: {client} over TLS 1.3: {cut} of {len(files)} files of 100,000 bytes arrived cut short or not"
             f" at all, status {status}")


if __name__ == "__main__":
    main()
