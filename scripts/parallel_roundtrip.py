#!/usr/bin/env python3
"""Uploads at once, through the real clients against real servers on
127.0.0.1 (OpenSSH's sshd, vsftpd with TLS): the lftp form with `parallel 2`
through lftp over sftp:// and over FTP with TLS, and the sftp form with
`sftp_parts 2` through the runner the guide gives (the directories, the
parts at once, the removals only when every part succeeded). For each, a
small site of hostile and Japanese names with the upload record:

- the first upload and a weekly run (changes, additions, removals) must
  leave the server holding exactly the site;
- a refused directory (a file on the server where a new directory goes) and
  a local file gone after the script was written must each end the upload
  with a non-zero status, with no removal made.

usage: parallel_roundtrip.py DRAVIX_BINARY
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from roundtrip import UTF8_ENV, differences, dravix_env, write  # noqa: E402
import secure_roundtrip  # noqa: E402
from secure_roundtrip import Case, Setup, make_site, note, run_client  # noqa: E402

RECORD = "DRAVIX.REC"
SITE = {
    "index.html": b"<html>home</html>\n",
    "a b.txt": b"blank\n",
    'say "hi".txt': b"quotes\n",
    "st*r.txt": b"star\n",
    "stXr.txt": b"decoy of st*r.txt\n",
    "-lead.txt": b"leading dash\n",
    "~tilde.txt": b"leading tilde\n",
    "~/inside.txt": b"a directory named ~\n",
    "-dir/x.txt": b"a directory with a leading dash\n",
    "sub dir/[x]/*z": b"nested glob characters\n",
    "sub dir/deeper/d.txt": b"two levels\n",
    "日本語/ファイル 名.htm": "日本語\n".encode(),
    "big.bin": bytes((i * 7919) % 251 for i in range(300_000)),
    "gone later.txt": b"removed by the weekly run\n",
    "old dir/old.txt": b"removed with its directory\n",
}
WEEKLY_CHANGED = {"a b.txt": b"edited\n", "new dir/new [file].txt": b"new in a new directory\n",
                  "~/new.txt": b"new below ~\n"}
WEEKLY_REMOVED = ["gone later.txt", "old dir/old.txt"]
# The guide's runner word for word: sftp parts run at once, each tried again
# where it could not connect (255), removals only after them all.
SFTP_RUNNER = ('S="sftp $SFTP_OPTIONS -b" H="$HOST" && $S up.sftp $H && printf \'%s\\n\' up.sftp.[0-9]* |\n'
               "  xargs -P 64 -I{} sh -c 'for t in 1 2 3 4 5; do $0 \"$1\" $2 && exit; [ $? = 255 ] || exit 1; "
               "sleep $t; done; exit 255' \"$S\" {} $H &&\n"
               "  $S up.sftp.rm $H")
# sftp as a part sees it whose first login a busy server dropped: status 255
# the first time for each part, then sftp itself.
DROPPING_SFTP = """#!/bin/sh
eval part=\\${$(($# - 1))}
case $part in
  *.sftp.[0-9]*) if [ ! -e "$part.dropped" ]; then : > "$part.dropped"; exit 255; fi ;;
esac
exec sftp "$@"
"""


def write_scripts(work, site, form, start_dir, tag):
    """Runs dravix in the site: the lftp script, or the sftp scripts."""
    config = os.path.join(work, f"{tag}.cfg")
    key = "parallel 2" if form == "lftp" else "sftp_parts 2"
    write(config, f'[dravix.generic]\nscript_form {form}\n{key}\nupload_record {RECORD}\ndelete_removed 1\n'
                  f'startremotedir "{start_dir}"\n'.encode())
    scripts = os.path.join(work, tag)
    os.makedirs(scripts, exist_ok=True)
    out = os.path.join(scripts, "up." + form)
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run([secure_roundtrip.DRAVIX, "-R", "-t", "-C", config, "-O", out], cwd=site,
                          env=dravix_env(None, UTF8_ENV), capture_output=True, timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"FAILED: dravix in the {form} form exited {done.returncode}: {done.stderr!r}")
    return scripts


def confirm(work, site, form, tag):
    """dravix -U after a successful upload: the pending record becomes the record."""
    config = os.path.join(work, f"{tag}.cfg")
    out = os.path.join(work, tag, "up." + form)
    done = subprocess.run([secure_roundtrip.DRAVIX, "-C", config, "-U", out], cwd=site,
                          env=dravix_env(None, UTF8_ENV), capture_output=True, timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"FAILED: dravix -U in the {form} form exited {done.returncode}: {done.stderr!r}")


def removals_of(scripts, form):
    """The script text that holds the removals."""
    with open(os.path.join(scripts, "up.lftp" if form == "lftp" else "up.sftp.rm"), encoding="utf-8") as f:
        return f.read()


def run_upload(setup, form, client, scripts, site, sftp="sftp"):
    """The client over the scripts, as the README runs them: its status and
    output. `sftp`: the program the sftp runner runs."""
    if form == "lftp":
        return run_client(client(setup, os.path.join(scripts, "up.lftp")), site)
    argv, _ = setup.sftp("UNUSED")
    options = shlex.join(argv[3:-1])  # what lies between the script and the host
    # The runner names the scripts from where they are; sftp reads the local
    # files from the site.
    env = {"SFTP_OPTIONS": options, "HOST": argv[-1]}
    runner = f"cd {shlex.quote(site)} && " + SFTP_RUNNER.replace("up.sftp", shlex.quote(scripts) + "/up.sftp").replace(
        'S="sftp ', f'S="{sftp} ')
    return run_client((["bash", "-c", runner], env), site)


def main():
    secure_roundtrip.DRAVIX = os.path.abspath(sys.argv[1])
    failures = []
    runs = [("lftp", "lftp over sftp://", "ssh", Setup.lftp_sftp),
            ("lftp", "lftp over FTP with TLS 1.2", "ftp", Setup.lftp_ftps),
            ("sftp", "sftp parts at once", "ssh", None)]
    with tempfile.TemporaryDirectory() as work:
        try:
            setup = Setup(work)
        except (RuntimeError, subprocess.CalledProcessError, OSError, KeyError) as e:
            note(f"SKIPPED the parallel round trips: a server could not start: {e}")
            return
        try:
            for n, (form, what, server, client) in enumerate(runs):
                def check(step, tag, site, case, expected, want_failure=False):
                    scripts = write_scripts(work, site, form, case.remote_dir, tag)
                    ended, log = run_upload(setup, form, client, scripts, site)
                    problems = [] if want_failure else differences(case.server_dir, [], expected, [work])
                    if want_failure and ended == 0:
                        problems.append("the upload ended with status 0")
                    if not want_failure and ended != 0:
                        problems.append(f"the upload ended with status {ended}")
                    if problems:
                        failures.append(f"FAILED {what}, {step}:\n  " + "\n  ".join(problems) + "\n--- client:\n"
                                        + log)
                    else:
                        note(f"ok {what}, {step}" + (f": status {ended}" if want_failure else
                                                     f": {len(expected)} files on the server"))
                    if ended == 0 and not want_failure:
                        confirm(work, site, form, tag)
                    return scripts

                # The first upload and a weekly run: exactly the site.
                case = Case(setup, server, f"p{n}")
                site = os.path.join(work, f"site{n}")
                make_site(site, SITE)
                check("first upload", f"t{n}a", site, case, SITE)
                later = time.time() + 5
                for rel, data in WEEKLY_CHANGED.items():
                    write(os.path.join(site, rel), data)
                    os.utime(os.path.join(site, rel), (later, later))
                for rel in WEEKLY_REMOVED:
                    os.remove(os.path.join(site, rel))
                os.rmdir(os.path.join(site, "old dir"))
                week = {k: v for k, v in {**SITE, **WEEKLY_CHANGED}.items() if k not in WEEKLY_REMOVED}
                check("weekly run", f"t{n}b", site, case, week)

                # A part whose login is dropped is tried again.
                if form == "sftp":
                    dropping = os.path.join(work, "dropping-sftp")
                    write(dropping, DROPPING_SFTP.encode())
                    os.chmod(dropping, 0o755)
                    case = Case(setup, server, f"p{n}-dropped")
                    site = os.path.join(work, f"site{n}-dropped")
                    make_site(site, SITE)
                    scripts = write_scripts(work, site, form, case.remote_dir, f"d{n}")
                    ended, log = run_upload(setup, form, client, scripts, site, dropping)
                    problems = differences(case.server_dir, [], SITE, [work])
                    if ended != 0:
                        problems.insert(0, f"the upload ended with status {ended}")
                    tried = sorted(f for f in os.listdir(scripts) if f.endswith(".dropped"))
                    if tried != ["up.sftp.1.dropped", "up.sftp.2.dropped"]:
                        problems.append(f"the parts dropped were {tried}")
                    if problems:
                        failures.append(f"FAILED {what}, a login dropped:\n  " + "\n  ".join(problems)
                                        + "\n--- client:\n" + log)
                    else:
                        note(f"ok {what}, a login dropped: each part tried again, {len(SITE)} files on the server")

                # Failures: each run also has a removal to make, which must
                # not be made.
                for kind in ("a refused directory", "a local file gone"):
                    case = Case(setup, server, f"p{n}-{kind.split()[-2]}")
                    site = os.path.join(work, f"site{n}-{kind.split()[-2]}")
                    make_site(site, SITE)
                    check(f"{kind}: first upload", f"f{n}{kind[2]}a", site, case, SITE)
                    os.remove(os.path.join(site, "gone later.txt"))
                    write(os.path.join(site, "new dir/n.txt"), b"new\n")
                    if kind == "a refused directory":
                        blocker = os.path.join(case.server_dir, "new dir")
                        write(blocker, b"a file where the directory goes\n")
                        if server == "ftp":
                            os.chown(blocker, *secure_roundtrip.ftp_owner())
                        scripts = write_scripts(work, site, form, case.remote_dir, f"f{n}{kind[2]}b")
                    else:
                        scripts = write_scripts(work, site, form, case.remote_dir, f"f{n}{kind[2]}b")
                        os.remove(os.path.join(site, "new dir/n.txt"))
                    ended, log = run_upload(setup, form, client, scripts, site)
                    kept = os.path.exists(os.path.join(case.server_dir, "gone later.txt"))
                    problems = []
                    if "gone later.txt" not in removals_of(scripts, form):
                        problems.append("the script holds no removal to hold back")
                    if ended == 0:
                        problems.append("the upload ended with status 0")
                    if not kept:
                        problems.append("the removal was made after a failed upload")
                    if problems:
                        failures.append(f"FAILED {what}, {kind}:\n  " + "\n  ".join(problems) + "\n--- client:\n"
                                        + log)
                    else:
                        note(f"ok {what}, {kind}: status {ended}, no removal made")
        finally:
            setup.stop()
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
