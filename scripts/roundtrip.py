"""What the round trips through real clients and servers share: free ports of
127.0.0.1, servers stopped by their process, running dravix, and comparing
what a server holds with what should have arrived."""
import os
import socket
import subprocess
import time

# Servers and clients take names in UTF-8, as dravix writes them under it.
UTF8_ENV = {"LC_ALL": "C.UTF-8"}

# Names whose last byte reads as a Shift_JIS lead byte (ň is C5 88, ā C4 81,
# 像 E5 83 8F): the separator after each must stay one, under C (what cron
# runs with) as under C.UTF-8.
LEAD_BYTE_SITE = {"Plzeň/index.html": b"Plzen\n", "ā/b/c.html": b"a macron\n", "画像/a.html": b"images\n"}
LOCALES = {"utf8": {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}, "C": {"LC_ALL": "C", "LANG": "C"}}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop_process(proc):
    """Ends a process the test started, by its PID: politely, then for sure."""
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Process:
    """A server started by the test, on 127.0.0.1:port, stopped by its PID."""

    def __init__(self, what, argv, port, env=None, log=None):
        self.what = what
        self.port = port
        self.log = log
        out = open(log, "wb") if log else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                     env=dict(os.environ, **(env or {})))
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.proc.poll() is not None:
                break
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"{what} did not start" + (": " + self.log_text()[-500:] if log else ""))

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        stop_process(self.proc)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def dravix_env(form, extra_env=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DRAVIX", "DRAVIX_VFATBIOS", "DRAVIX_SCRIPT")}
    if form is not None:
        env["DRAVIX_SCRIPT"] = form
    env.update(extra_env or {})
    return env


def run_dravix(dravix, args, cwd, form, extra_env=None):
    """The script dravix writes; any status but 0 fails the check."""
    done = subprocess.run([dravix] + args, cwd=cwd, env=dravix_env(form, extra_env), capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"FAILED: dravix {args} exited {done.returncode}: {done.stderr!r}")
    return done.stdout


def server_directories(root):
    return {os.path.relpath(os.path.join(d, n), root) for d, subdirs, _ in os.walk(root) for n in subdirs}


def server_files(root):
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def local_tree(root):
    """The files below root (path below it: content), as a server should hold them."""
    return server_files(root)


def commands_run(roots):
    """Files that `touch PWNED` would have made: a local path read as a
    command runs it in the client's directory."""
    made = []
    for root in roots:
        for directory, dirs, names in os.walk(root):
            made += [os.path.join(directory, n) for n in dirs + names if n.lower() == "pwned"]
    return made


def differences(server_root, server_dirs, expected, look_for_commands=()):
    """What is wrong with what the server holds below server_root: it must
    hold exactly `expected` (path: content) and the directories those need
    beside `server_dirs`. An empty list when all is well."""
    found = server_files(server_root)
    problems = [f"{path}: made by a command the client ran" for path in commands_run([server_root, *look_for_commands])]
    # No directory beyond those the files need: a failed cd leaves none behind.
    wanted = set(server_dirs)
    for path in expected:
        parent = os.path.dirname(path)
        while parent:
            wanted.add(parent)
            parent = os.path.dirname(parent)
    for path in sorted(server_directories(server_root) - wanted):
        problems.append(f"{path}/: directory on the server, not expected")
    for path, data in sorted(expected.items()):
        if path not in found:
            problems.append(f"{path}: not on the server")
        elif found[path] != data:
            problems.append(f"{path}: content differs ({len(found[path])} bytes of {len(data)})")
    for path in sorted(set(found) - set(expected)):
        problems.append(f"{path}: on the server, not expected")
    return problems


# What a site holds that is never uploaded.
NOT_UPLOADED = {"BASETIME.___", "DRAVIX.REC", "DRAVIX.$$$", "DRAVIX.$$P"}


def site_as_uploaded(site):
    return {k: v for k, v in local_tree(site).items() if os.path.basename(k) not in NOT_UPLOADED}


def dravix_status(dravix, args, cwd, form):
    """A run that may end with status 2: its status, script and messages."""
    done = subprocess.run([dravix] + args, cwd=cwd, env=dravix_env(form, UTF8_ENV), capture_output=True, timeout=60)
    if done.returncode not in (0, 2):
        raise SystemExit(f"FAILED: dravix {args} exited {done.returncode}: {done.stderr!r}")
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def uploads_in(script):
    """The upload lines of a script, in any form: put (sftp, lftp, the host
    form), STOR and send (the DOS form's dialects)."""
    return [line for line in script.splitlines() if line.split(b" ", 1)[0] in (b"put", b"STOR", b"send")]


def cut_short(script):
    """The script as far as an upload stopped midway got: its first half of lines."""
    lines = script.splitlines(keepends=True)
    return b"".join(lines[:len(lines) // 2])


# Removed in the cycle: names that break quoting, globbing, option parsing,
# tilde expansion and lftp's URLs (file:x is the local x) in one client or
# another; the decoys stay.
HOSTILE = {
    'say "hi".txt': b"quotes\n", "it's 100%.txt": b"apostrophe, percent\n", "x$HOME #1.txt": b"dollar, hash\n",
    "[1].txt": b"bracket\n", "st*r.txt": b"star\n", "{a,b}.txt": b"braces\n", "-lead.txt": b"leading dash\n",
    "~root": b"a home directory if expanded\n", "a;b & c > d.txt": b"separators\n",
    "docs/\u65e5\u672c \u8a9e.htm": "\u65e5\u672c\u8a9e\n".encode(),
    "file:gone.html": b"the local gone.html if read as a URL\n",
}

# Names a client reads otherwise unless they are spelled for it: lftp takes a
# path that begins with file: for its local disk, and decodes the %XX of put's
# -o path to see whether it names a directory; and paths near the clients'
# limits: ftp-ssl aborts on a command of over 2,047 bytes and sends nothing
# after it, sftp cuts a line of over 2,047. NEAR's file makes lines of
# 2,035 bytes in the host form, 2,042 in the sftp form; LONG's file has a
# remote path of 2,043 bytes, whose lines only lftp reads whole (STOR and
# the path are 2,048 bytes).
NEAR_FILE = "/".join(f"near {i} " + "n" * 244 for i in range(4)) + "/mid.txt"
LONG_FILE = "/".join(f"long {i} " + "l" * 246 for i in range(8)) + "/the end.txt"
READINGS = {
    "file:/index.html": b"a directory named file:\n",
    "file:x/y.txt": b"the site's x/y.txt if read as a URL\n",
    "http:": b"a scheme\n",
    "sftp:x.txt": b"another scheme\n",
    "bm:x.txt": b"a bookmark's name\n",
    "x%2F": b"an escaped slash at the end\n",
    "y%2f": b"in lower case\n",
    "d%2F/f.txt": b"in a directory's name\n",
    "a%41b": b"an escaped A\n",
    "100%25.txt": b"an escaped percent\n",
    "%": b"a percent alone\n",
    NEAR_FILE: b"lines near the limits\n",
    LONG_FILE: b"lines over them\n",
    "zz after.txt": b"after the long lines\n",
}


def readings_expected(form):
    """What of READINGS must arrive in a form, and the files passed over:
    lftp takes a remote name that ends in %2F for a directory, and only lftp
    reads LONG's lines whole."""
    passed = {"x%2F", "y%2f"} if form == "lftp" else {LONG_FILE}
    return {k: v for k, v in READINGS.items() if k not in passed}, passed
DECOYS = {"1.txt": b"decoy of [1].txt\n", "stXr.txt": b"decoy of st*r.txt\n", "a.txt": b"decoy of {a,b}.txt\n",
          "gone.html": b"decoy of file:gone.html\n"}


def record_cycle(dravix, label, form, mode_args, start_dir, server_dir, upload, check_status, say=print,
                 form_by_key=False, refuse_after=None):
    """A site kept in step with its server week by week through the upload
    record: pages removed, renamed, restored from a backup with an older
    time and added, an upload cut short and the script run again twice, the
    guard against an emptied site, a run without -R and a directory restored
    from a backup, a rebuild (every file written again with the same bytes:
    nothing is sent) and a fresh clone (every file new, no base-time files,
    the record alone kept: only the page whose bytes changed is sent). After
    each script the server's `server_dir` (the script's
    start directory `start_dir`, empty at first) holds exactly the site, and
    files put there by hand stay.

    upload(script, cwd) runs a script against the server and returns the
    client's status and output; with `check_status` every full script must end
    with status 0, failed removals (files and directories already gone, a
    directory that still holds a file) included. The form is chosen by
    DRAVIX_SCRIPT, or with `form_by_key` by the configuration file's
    script_form. refuse_after(n), where given, makes the server refuse every
    upload after the next n (None: none again); without it a failed upload
    is one cut short. Returns None, or what failed."""
    import shutil
    import tempfile

    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        first = {
            "index.html": b"home\n", "about.html": b"about us\n", "News Page.html": b"news\n",
            "docs/guide.html": b"guide\n", "docs/faq.html": b"faq\n", "docs/old/1999.html": b"history\n",
            "images/logo.gif": b"GIF89a\x00", "images/photo.jpg": b"\xff\xd8\xff",
            "blog/one.html": b"one\n", "blog/two.html": b"two\n", "-dash/~tilde [1].html": b"odd names\n",
        }
        for rel, data in first.items():
            write(os.path.join(site, rel), data)
        write(os.path.join(work, "dravix.cfg"),
              f'[dravix.generic]\n{f"script_form {form}" if form_by_key else ""}\nstartremotedir "{start_dir}"\n'
              'upload_record DRAVIX.REC\ndelete_removed 1\n'.encode())
        args = ["-R", "-F", "-t", "-T", "-C", "../dravix.cfg"] + mode_args

        class Failed(Exception):
            pass

        def confirm(name, script):
            """The upload of `script` succeeded: dravix -U makes its pending record the record."""
            script_file = os.path.join(work, "upload.script")
            write(script_file, script)
            # As a chain runs it: the record named, nothing of how the script was made.
            status, out, errors = dravix_status(dravix, ["-C", "../dravix.cfg", "-U", "../upload.script"], site, None)
            if status != 0 or out:
                raise Failed(f"FAILED record cycle {name}, {label}: dravix -U status {status}, {errors}")

        def step(name, run_args, expected, want_status=0, want_warning=None, interrupted=False, failed=False):
            status, script, errors = dravix_status(dravix, run_args, site, None if form_by_key else form)
            if status != want_status or (want_warning and want_warning not in errors):
                raise Failed(f"FAILED record cycle {name}, {label}: dravix status {status}, {errors}")
            runs = [(False, script)]
            # An upload stopped midway, and its script run again as it is,
            # twice: what the first run removed is gone on the later ones.
            if interrupted:
                runs = [(True, cut_short(script)), (False, script), (False, script)]
            # A week whose upload failed midway: nothing is confirmed, and
            # the server holds what it was sent before it stopped.
            if failed:
                runs = [(True, script if refuse_after else cut_short(script))]
                if refuse_after:
                    refuse_after(3)
            log = ""
            problems = []
            for partial, text in runs:
                try:
                    ended, output = upload(text, site)
                finally:
                    if failed and refuse_after:
                        refuse_after(None)
                log += f"--- {'the first half' if partial else 'the script'}: status {ended}\n" + output
                if ended is None:
                    problems.append("the client did not finish")
                elif check_status and not partial and ended != 0:
                    problems.append(f"the client ended with status {ended}")
            if failed:
                # What failed is missing: else the week after proves nothing.
                if not differences(server_dir, [], expected, [work]):
                    problems.append("the failed upload left the server holding the whole site")
            else:
                problems += differences(server_dir, [], expected, [work])
            if problems:
                raise Failed(f"FAILED record cycle {name}, {label}:\n  " + "\n  ".join(problems) +
                             "\n--- script:\n" + script.decode("utf-8", "replace") + log)
            if not failed:
                confirm(name, script)
            say(f"ok record cycle {name}, {label}")
            return script

        try:
            step("first upload", args, site_as_uploaded(site))
            backup = os.path.join(work, "backup")
            shutil.copytree(os.path.join(site, "images"), os.path.join(backup, "images"))  # its base-time file too
            # Files put on the server by hand stay, and so does the directory
            # that holds one when the site's directory goes.
            by_hand = {"by hand.txt": b"put there by hand\n", "docs/old/by hand.txt": b"in a directory that goes\n"}
            for rel, data in by_hand.items():
                write(os.path.join(server_dir, rel), data)

            # A week of changes.
            os.remove(os.path.join(site, "docs", "faq.html"))
            shutil.rmtree(os.path.join(site, "docs", "old"))
            shutil.rmtree(os.path.join(site, "-dash"))
            os.rename(os.path.join(site, "about.html"), os.path.join(site, "about-us.html"))
            write(os.path.join(site, "index.html"), b"HOME\n")  # restored from a backup: same size, older
            subprocess.run(["touch", "-d", "2001-02-03 04:05:06", os.path.join(site, "index.html")], check=True)
            write(os.path.join(site, "blog", "three.html"), b"three\n")
            write(os.path.join(site, "new dir", "page.html"), b"new\n")
            script = step("removals, a rename, a restore and additions, cut short and run twice", args,
                          {**site_as_uploaded(site), **by_hand}, interrupted=True)
            if b"index.html" not in script:
                raise Failed(f"FAILED record cycle, {label}: the restored page was not sent")

            # The site folder emptied by mistake: the guard holds, nothing goes.
            aside = os.path.join(work, "aside")
            os.makedirs(aside)
            kept_before = site_as_uploaded(site)
            for name in os.listdir(site):
                if name not in NOT_UPLOADED and name != "index.html":
                    shutil.move(os.path.join(site, name), aside)
            step("the guard", args, {**kept_before, **by_hand}, 2, "none is removed from the server")
            for name in os.listdir(aside):
                shutil.move(os.path.join(aside, name), site)

            # Without -R the subdirectories are not listed: what went from
            # them stays on the server; what went from the top goes, and so
            # does a directory gone from the top directory's listing.
            os.remove(os.path.join(site, "blog", "two.html"))
            shutil.rmtree(os.path.join(site, "images"))
            os.remove(os.path.join(site, "News Page.html"))
            stays = {"blog/two.html": kept_before["blog/two.html"]}
            step("without -R", [a for a in args if a != "-R"], {**site_as_uploaded(site), **stays, **by_hand})
            # With -R again the rest goes.
            step("with -R again", args, {**site_as_uploaded(site), **by_hand})
            # A directory brought back from the backup, base-time file and
            # old times kept: the server no longer holds it, and it is made.
            shutil.copytree(os.path.join(backup, "images"), os.path.join(site, "images"))
            step("a directory restored from a backup", args, {**site_as_uploaded(site), **by_hand})
            # A directory turned into a page of its name and a page into a
            # directory: what the server holds under the name goes first.
            shutil.rmtree(os.path.join(site, "blog"))
            write(os.path.join(site, "blog"), b"the blog on one page\n")
            os.remove(os.path.join(site, "about-us.html"))
            write(os.path.join(site, "about-us.html", "index.html"), b"about us, now a directory\n")
            step("a directory and a file swapped for each other, run twice", args,
                 {**site_as_uploaded(site), **by_hand}, interrupted=True)
            # Names that quoting, globbing, options and ~ get wrong, added
            # and then removed: each glob pattern beside a file its unescaped
            # form would match, which stays.
            for rel, data in {**HOSTILE, **DECOYS}.items():
                write(os.path.join(site, rel), data)
            step("names that break quoting added", args, {**site_as_uploaded(site), **by_hand})
            for rel in HOSTILE:
                os.remove(os.path.join(site, rel))
            step("names that break quoting removed, run twice", args, {**site_as_uploaded(site), **by_hand},
                 interrupted=True)
            # A rebuild: every page written again, the same bytes, a new
            # time. Nothing is sent.
            later = time.time() + 3600

            def rewrite_all(changed):
                for rel, data in site_as_uploaded(site).items():
                    path = os.path.join(site, rel)
                    os.remove(path)
                    write(path, changed.get(rel, data))
                    os.utime(path, (later, later))

            rewrite_all({})
            script = step("a rebuild with the same bytes", args, {**site_as_uploaded(site), **by_hand})
            if uploads_in(script):
                raise Failed(f"FAILED record cycle a rebuild, {label}: {len(uploads_in(script))} files sent")
            # A fresh clone: every file new, no base-time files and no
            # pending record, the record kept (fetched from where it is
            # kept); one page changed. Only that one is sent.
            later += 3600
            for root, _, names in os.walk(site):
                for name in names:
                    if name in ("BASETIME.___", "DRAVIX.$$P"):
                        os.remove(os.path.join(root, name))
            rewrite_all({"blog": b"the blog, a new post\n"})
            script = step("a fresh clone, one page changed", args, {**site_as_uploaded(site), **by_hand})
            if len(uploads_in(script)) != 1 or b"blog" not in uploads_in(script)[0]:
                raise Failed(f"FAILED record cycle a fresh clone, {label}: sent {uploads_in(script)}")
            # A failed week, then a normal one: the next script lists again
            # what the failed one did not send, uploads and removals, beside
            # the new week's changes.
            write(os.path.join(site, "failed week.html"), b"sent in the failed week\n")
            write(os.path.join(site, "docs", "guide.html"), b"guide, second edition\n")
            os.remove(os.path.join(site, "1.txt"))
            for i in range(6):
                write(os.path.join(site, "week", f"page{i}.html"), f"page {i}\n".encode())
            step("a failed week", args, {**site_as_uploaded(site), **by_hand}, failed=True)
            write(os.path.join(site, "next week.html"), b"sent the week after\n")
            os.remove(os.path.join(site, "a.txt"))
            step("the week after a failed one", args, {**site_as_uploaded(site), **by_hand})
        except Failed as e:
            return str(e)
    return None
