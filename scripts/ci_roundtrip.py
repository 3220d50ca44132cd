#!/usr/bin/env python3
"""The CI recipes of the guide, run as a CI service runs them: every job a
fresh clone (`git clone` of a repository made here) with no state of its
own, running examples/ci/deploy-sftp.sh as the GitHub Actions workflow and
the GitLab CI job do (same variables, the key and known_hosts line given as
text, as from secrets), against an sshd started here on a free port of
127.0.0.1 and stopped by its PID. The upload record lives on the server,
beside the web root. The jobs: a first upload, one with nothing changed,
one with pages changed, added and removed, one with a file put on the server
by hand, a job whose upload fails midway and the job after it, and a record
name inside the web root, refused. After each job that succeeds the web root
holds exactly the site (and the hand-put file), and only the files whose
bytes changed were written.

usage: ci_roundtrip.py DRAVIX_BINARY
"""
import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from local_sshd import Sshd  # noqa: E402
from roundtrip import UTF8_ENV, server_files, write  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples", "ci")
RECORD = "dravix-record.txt"
VARIABLES = ("DEPLOY_HOST", "DEPLOY_RECORD", "DEPLOY_SSH_KEY", "DEPLOY_KNOWN_HOSTS")


class Failed(Exception):
    pass


def recipes_run_the_script():
    """Both recipes run the deploy script with the variables it reads."""
    problems = []
    for name in ("github-deploy.yml", "gitlab-ci.yml"):
        with open(os.path.join(EXAMPLES, name)) as f:
            text = f.read()
        if not re.search(r"^\s*(run:|-)\s*sh ci/deploy-sftp\.sh\s*$", text, re.M):
            problems.append(f"{name} does not run sh ci/deploy-sftp.sh")
        for variable in VARIABLES:
            # GitLab takes the secrets from its CI/CD variables, named alike.
            if variable not in text:
                problems.append(f"{name} does not name {variable}")
    return problems


def git(*args, cwd):
    subprocess.run(["git", "-c", "user.name=site", "-c", "user.email=site@example.org", *args], cwd=cwd,
                   check=True, capture_output=True, timeout=60)


def stamps(root):
    """Each file's identity and time: what an upload writes changes them."""
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            found[os.path.relpath(path, root)] = (st.st_ino, st.st_mtime_ns, st.st_size)
    return found


def main():
    dravix = os.path.abspath(sys.argv[1])
    problems = recipes_run_the_script()
    if problems:
        print("FAILED: " + "; ".join(problems))
        return 1
    with tempfile.TemporaryDirectory() as work:
        server = os.path.join(work, "server")
        web_root = os.path.join(server, "www")
        os.makedirs(web_root)
        # Each session starts in the server's root, which holds the web root.
        sshd = Sshd(work, f"internal-sftp -d {server}", env=UTF8_ENV)
        try:
            return jobs(dravix, work, server, web_root, sshd)
        finally:
            sshd.stop()


def jobs(dravix, work, server, web_root, sshd):
    origin = os.path.join(work, "origin")
    site_files = {
        "index.html": b"home\n", "about.html": b"about\n", "news.html": b"news\n",
        "docs/guide.html": b"guide\n", "docs/faq.html": b"faq\n", "images/logo.gif": b"GIF89a\x00",
        "a b/page one.html": b"blanks\n", "\u65e5\u672c/\u8868.html": "\u8868\n".encode(),
    }
    for rel, data in site_files.items():
        write(os.path.join(origin, "site", rel), data)
    os.makedirs(os.path.join(origin, "ci"))
    shutil.copy(os.path.join(EXAMPLES, "deploy-sftp.sh"), os.path.join(origin, "ci"))
    shutil.copy(os.path.join(EXAMPLES, "dravix.cfg"), origin)
    git("init", "-q", "-b", "main", cwd=origin)
    git("add", "-A", cwd=origin)
    git("commit", "-q", "-m", "the site", cwd=origin)
    home = os.path.join(work, "home")
    os.makedirs(home)
    with open(sshd.key) as f:
        key_text = f.read()
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DRAVIX", "DEPLOY_", "SSH_"))}
    env.update(UTF8_ENV)
    env.update({"HOME": home, "PATH": os.path.dirname(dravix) + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                "DEPLOY_HOST": f"{getpass.getuser()}@127.0.0.1", "DEPLOY_PORT": str(sshd.port),
                "DEPLOY_SSH_KEY": key_text, "DEPLOY_KNOWN_HOSTS": sshd.known_hosts_line(), "DEPLOY_RECORD": RECORD})
    count = [0]

    def change(edits, message):
        for rel, data in edits.items():
            path = os.path.join(origin, "site", rel)
            if data is None:
                os.remove(path)
            else:
                write(path, data)
        git("add", "-A", cwd=origin)
        git("commit", "-q", "-m", message, cwd=origin)

    def job(name, want_sent, by_hand=None, fails=False, extra_env=None):
        count[0] += 1
        clone = os.path.join(work, f"runner{count[0]}")
        git("clone", "-q", origin, clone, cwd=work)
        before = stamps(web_root)
        done = subprocess.run(["sh", "ci/deploy-sftp.sh"], cwd=clone, env=dict(env, **(extra_env or {})),
                              capture_output=True, timeout=120)
        log = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
        if fails:
            if done.returncode == 0:
                raise Failed(f"{name}: the job succeeded\n{log}")
            print(f"ok ci job {name}: failed as it should, status {done.returncode}", flush=True)
            return log
        if done.returncode != 0:
            raise Failed(f"{name}: the job ended with status {done.returncode}\n{log}")
        after = stamps(web_root)
        sent = sorted(rel for rel, stamp in after.items() if before.get(rel) != stamp)
        expected = {rel: data for rel, data in server_files(os.path.join(clone, "site")).items()
                    if rel not in ("DRAVIX.REC", "DRAVIX.$$P")}
        expected.update(by_hand or {})
        held = server_files(web_root)
        problems = []
        if held != expected:
            missing = sorted(set(expected) - set(held))
            extra = sorted(set(held) - set(expected))
            stale = sorted(k for k in expected if k in held and held[k] != expected[k])
            problems.append(f"the web root is not the site: missing {missing}, not removed {extra}, stale {stale}")
        if sent != sorted(want_sent):
            problems.append(f"sent {sent}, not {sorted(want_sent)}")
        if not os.path.isfile(os.path.join(server, RECORD)):
            problems.append("no record beside the web root")
        if problems:
            raise Failed(f"{name}: " + "; ".join(problems) + "\n" + log)
        print(f"ok ci job {name}: {len(sent)} sent", flush=True)
        return log

    try:
        job("the first upload", site_files)
        job("nothing changed", [])
        change({"about.html": b"about us\n", "news.html": None, "docs/new.html": b"new\n"}, "a week")
        job("pages changed, added and removed", ["about.html", "docs/new.html"])
        by_hand = {"by hand.txt": b"put there by hand\n"}
        for rel, data in by_hand.items():
            write(os.path.join(web_root, rel), data)
        change({"index.html": b"HOME\n"}, "another week")
        job("a file put by hand stays", ["index.html"], by_hand)
        # The upload fails midway: the server cannot write one page (a link
        # into a folder that is not there takes its place), after another
        # page was sent. Nothing is confirmed; the record on the server stays
        # the last one.
        change({"a b/page one.html": b"blanks, again\n", "images/logo.gif": b"GIF89a\x01", "docs/faq.html": None},
               "a week whose upload fails")
        obstacle = os.path.join(web_root, "images", "logo.gif")
        os.remove(obstacle)
        os.symlink(os.path.join(work, "no such folder", "logo.gif"), obstacle)
        with open(os.path.join(server, RECORD), "rb") as f:
            kept = f.read()
        job("an upload that fails midway", [], fails=True)
        with open(os.path.join(server, RECORD), "rb") as f:
            if f.read() != kept:
                raise Failed("an upload that fails midway: the record on the server changed")
        os.remove(obstacle)
        job("the job after a failed one", ["a b/page one.html", "images/logo.gif"], by_hand)
        log = job("a record in the web root, refused", [], fails=True, extra_env={"DEPLOY_RECORD": "www/record.txt"})
        if "lies in the web root" not in log:
            raise Failed(f"a record in the web root: no message says why\n{log}")
        job("nothing changed after all", [], by_hand)
    except Failed as e:
        print(f"FAILED ci job {e}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
