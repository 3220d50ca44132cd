#!/usr/bin/env python3
"""Uploads sites with the scripts dravix writes: a real FTP server on
127.0.0.1 (pyftpdlib) and the real clients that read the host form (tnftp,
inetutils-ftp, and netkit's ftp-ssl once the host form suits its glob) run
them, and every file must arrive with its content under its remote name in
the right server directory.

usage: ftp_roundtrip.py DRAVIX_BINARY
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from roundtrip import LEAD_BYTE_SITE, LOCALES, UTF8_ENV, Process, differences, free_port, write  # noqa: E402
import roundtrip  # noqa: E402

DRAVIX = os.path.abspath(sys.argv[1])


class Server(Process):
    def __init__(self, root):
        port = free_port()
        try:
            super().__init__("the FTP server", ["/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                                str(port), "-w", "-d", root], port, UTF8_ENV)
        except RuntimeError as e:
            raise SystemExit(f"FAILED: {e}")


class RefusingServer(Process):
    """The same server, told through a control file to refuse uploads after a number of them."""

    def __init__(self, root, control):
        port = free_port()
        self.control = control
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "refusing_ftpd.py")
        try:
            super().__init__("the FTP server", ["/usr/bin/python3", script, root, str(port), control], port, UTF8_ENV)
        except RuntimeError as e:
            raise SystemExit(f"FAILED: {e}")

    def refuse_after(self, count):
        if count is None:
            if os.path.exists(self.control):
                os.remove(self.control)
        else:
            write(self.control, str(count).encode())


def run_dravix(args, cwd, form, extra_env=None):
    return roundtrip.run_dravix(DRAVIX, args, cwd, form, extra_env)


# The clients that read the host form, each as it logs in without asking.
CLIENTS = {"tnftp": ["tnftp", "-n"], "inetutils-ftp": ["inetutils-ftp", "-n"],
           "ftp-ssl": ["ftp-ssl", "-z", "nossl", "-n"]}
HOST_CLIENTS = ["tnftp"]


def upload(client, script, cwd, port):
    """Feeds the script to the client after the login lines, as a user would."""
    login = f"open 127.0.0.1 {port}\nuser anonymous dravix@\n".encode()
    try:
        done = subprocess.run(CLIENTS[client], input=login + script, cwd=cwd, capture_output=True, timeout=60,
                              env=dict(os.environ, **UTF8_ENV))
    except subprocess.TimeoutExpired:
        raise SystemExit(f"FAILED: {client} did not finish the script")
    return done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


def round_trip(name, script, local_root, server_dirs, expected, clients=None, allowed_dirs=()):
    """Runs the script through each client against a fresh server holding
    `server_dirs`; the server must then hold exactly `expected` (path below
    its root: content), and may hold `allowed_dirs` too."""
    for client in clients or HOST_CLIENTS:
        with tempfile.TemporaryDirectory() as server_root:
            for d in server_dirs:
                os.makedirs(os.path.join(server_root, d))
            server = Server(server_root)
            try:
                log = upload(client, script, local_root, server.port)
            finally:
                server.stop()
            problems = differences(server_root, [*server_dirs, *allowed_dirs], expected,
                                   [os.path.dirname(local_root), os.getcwd()])
            count = len(roundtrip.server_files(server_root))
        if problems:
            raise SystemExit(f"FAILED {name}, {client}:\n  " + "\n  ".join(problems) + "\n--- script:\n" +
                             script.decode("latin-1") + f"--- {client}:\n" + log)
        print(f"ok {name}, {client}: {count} files arrived", flush=True)


def escapes_as_classes():
    with tempfile.TemporaryDirectory() as site:
        write(os.path.join(site, "[1]"), b"")
        return b"[[]1]" in run_dravix(["-F"], site, "host")


def main():
    # Every client that reads the host form, where it is installed; ftp-ssl's
    # glob has no backslash escapes, so it can read only one-character classes.
    for client in ("inetutils-ftp", "ftp-ssl"):
        if subprocess.run(["which", CLIENTS[client][0]], capture_output=True).returncode != 0:
            print(f"SKIPPED {client}: not installed")
        elif client == "ftp-ssl" and not escapes_as_classes():
            print("SKIPPED ftp-ssl: the host form does not escape globs as one-character classes")
        else:
            HOST_CLIENTS.append(client)
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        files = {
            "index.htm": b"<html>home</html>\n",
            "Long File Name.html": b"long\n",
            "My Page.htm": b"blank in the name\n",
            'Say "Hi".htm': b"quotes in the name\n",
            "Bob's 100% page.htm": b"apostrophe and percent\n",
            "LOGO.GIF": b"GIF89a\x00\x01\r\n\x1a",
            "docs/README.TXT": b"read me\r\n",
            "docs/Guide Book.htm": b"guide\n",
            "sub dir/note.txt": b"note\n",
            "sub dir/deeper/Last One.htm": b"two levels down\n",
            # tnftp globs a put's local file: each beside what its unescaped
            # pattern would match.
            "Draft [1].txt": b"bracket\n",
            "Draft 1.txt": b"decoy\n",
            "docs/c{a,b}.txt": b"braces\n",
            "docs/ca.txt": b"decoy\n",
            # BSD-style clients read a local "-" as standard input and
            # "|cmd" as a command to run.
            "-": b"dash\n",
            "|touch PWNED": b"pipe\n",
            # The web server's own files go up; every other dot-name stays.
            ".htaccess": b"Options -Indexes\n",
            ".well-known/security.txt": b"Contact: mailto:web@example.com\n",
            ".git/config": b"[core]\n",
            ".env": b"SECRET=1\n",
            ".DS_Store": b"\x00\x00\x00\x01Bud1",
            "docs/.htaccess.bak": b"old\n",
        }
        for rel, data in files.items():
            write(os.path.join(site, rel), data)
        # The start directory and a case rule come from the configuration file.
        write(os.path.join(work, "dravix.cfg"), b"[dravix.generic]\nstartremotedir www\n[dravix.case]\n\\.GIF$ 0\n")
        config = ["-C", "../dravix.cfg"]

        # Remote names keep long names, of files and of directories, and the
        # script creates the directories below the start directory.
        plain = {
            "index.html": files["index.htm"],
            "Long File Name.html": files["Long File Name.html"],
            "My Page.html": files["My Page.htm"],
            'Say "Hi".html': files['Say "Hi".htm'],
            "Bob's 100% page.html": files["Bob's 100% page.htm"],
            "logo.gif": files["LOGO.GIF"],
            "docs/README.TXT": files["docs/README.TXT"],
            "docs/Guide Book.html": files["docs/Guide Book.htm"],
            "sub dir/note.txt": files["sub dir/note.txt"],
            "sub dir/deeper/Last One.html": files["sub dir/deeper/Last One.htm"],
            "Draft [1].txt": files["Draft [1].txt"],
            "Draft 1.txt": files["Draft 1.txt"],
            "docs/c{a,b}.txt": files["docs/c{a,b}.txt"],
            "docs/ca.txt": files["docs/ca.txt"],
            "-": files["-"],
            "|touch PWNED": files["|touch PWNED"],
            ".htaccess": files[".htaccess"],
            ".well-known/security.txt": files[".well-known/security.txt"],
        }
        www = lambda table: {os.path.join("www", k): v for k, v in table.items()}
        script = run_dravix(["-R", "-F", "-h"] + config, site, "host")
        if b"\r" in script:
            raise SystemExit("FAILED host form: CR in a host-form script")
        round_trip("host form", script, site, ["www"], www(plain))

        # Lowered, the local paths name the host files through lowered 8.3
        # names, and the cd lines walk the directories the script creates.
        lowered = {k.lower(): v for k, v in plain.items()}
        script = run_dravix(["-R", "-F", "-h", "-l", "-c"] + config, site, "host")
        round_trip("host form, lowered, cd mode", script, site, ["www"], www(lowered))

        # A start directory with a blank is quoted like every other argument.
        write(os.path.join(work, "blank.cfg"), b'[dravix.generic]\nstartremotedir "public html"\n')
        script = run_dravix(["-R", "-F", "-h", "-c", "-C", "../blank.cfg"], site, "host")
        # No case rule here: LOGO.GIF keeps its case.
        blank = {os.path.join("public html", "LOGO.GIF" if k == "logo.gif" else k): v for k, v in plain.items()}
        round_trip("host form, start directory with a blank, cd mode", script, site, ["public html"], blank)

        # Without the long-name driver every name is an 8.3 name: the remote
        # names are the aliases, directories included, the local paths still
        # the host names.
        aliases = {
            "INDEX.HTML": files["index.htm"],
            "LONGFI~1.HTML": files["Long File Name.html"],
            "MYPAGE~1.HTML": files["My Page.htm"],
            "SAY_HI~1.HTML": files['Say "Hi".htm'],
            "BOB'S1~1.HTML": files["Bob's 100% page.htm"],
            "logo.gif": files["LOGO.GIF"],
            "DOCS/README.TXT": files["docs/README.TXT"],
            "DOCS/GUIDEB~1.HTML": files["docs/Guide Book.htm"],
            "SUBDIR~1/NOTE.TXT": files["sub dir/note.txt"],
            "SUBDIR~1/DEEPER/LASTON~1.HTML": files["sub dir/deeper/Last One.htm"],
            "DRAFT_~1.TXT": files["Draft [1].txt"],
            "DRAFT1~1.TXT": files["Draft 1.txt"],
            "DOCS/C{A_B}~1.TXT": files["docs/c{a,b}.txt"],
            "DOCS/CA.TXT": files["docs/ca.txt"],
            "-": files["-"],
            "_TOUCH~1": files["|touch PWNED"],
            "HTACCE~1": files[".htaccess"],
            "WELL-K~1/SECURITY.TXT": files[".well-known/security.txt"],
        }
        script = run_dravix(["-R", "-F", "-h"] + config, site, "host", {"DRAVIX_VFATBIOS": "off"})
        round_trip("host form, 8.3 names only", script, site, ["www"], www(aliases))

        # The host form mirrors the tree: from an empty server, new nested
        # directories, long directory names with blanks and a directory that
        # holds only a directory are created by the script, in both modes.
        tree = os.path.join(work, "tree")
        tree_files = {
            "index.html": b"home\n",
            "About Us/team.html": b"team\n",
            "About Us/Our History/1999.html": b"history\n",
            "new dir/deeper still/leaf.txt": b"leaf\n",
            "images/logo.gif": b"GIF89a\x00",
            # glob looks for braces inside classes too: each beside a file
            # an expanded brace expression of its escaped form would match.
            "glob/{a,b}{c,d}.txt": b"two brace expressions\n",
            "glob/ac.txt": b"decoy\n",
            "glob/{}": b"empty braces\n",
            "glob/[]": b"decoy\n",
            "glob/a]b}c.txt": b"closing bracket and brace alone\n",
            "glob/~t.txt": b"leading tilde\n",
            "~/x.txt": b"a directory named ~\n",
        }
        for rel, data in tree_files.items():
            write(os.path.join(tree, rel), data)
        for mode, args in (("full paths", []), ("cd mode", ["-c"])):
            script = run_dravix(["-R", "-F"] + args, tree, "host")
            round_trip(f"host form mirrors the tree, {mode}", script, tree, [], tree_files)

        # Japanese names under a UTF-8 locale: the server must hold the names
        # on disk, byte for byte, whatever the Shift_JIS form of each (every
        # second byte that is also ASCII; 〜 and ～, one Shift_JIS code, in
        # one directory and in two), and a name that has no Shift_JIS form.
        japanese = os.path.join(work, "japanese")
        japanese_files = {
            "あ.HTM": b"a\n", "ソフト.HTM": b"soft\n", "ア.txt": b"a\n", "ス.txt": b"su\n",
            "表.htm": b"0x5C\n", "能.htm": b"0x5C\n", "十.htm": b"0x5C\n", "予.htm": b"0x5C\n",
            "申.htm": b"0x5C\n", "貼.htm": b"0x5C\n", "ポ.htm": b"0x7C\n", "ゼ.htm": b"0x5B\n",
            "ゾ.htm": b"0x5D\n", "ミ.htm": b"0x7E\n", "café.html": b"no form\n",
            "〜メモ.htm": b"wave dash\n", "～メモ.htm": b"fullwidth tilde\n",
            "d1/〜/中身.txt": b"one\n", "d2/～/中身.txt": b"two\n",
            "ソフトウェア/説明 書.htm": b"manual\n",
        }
        for rel, data in japanese_files.items():
            write(os.path.join(japanese, rel), data)
        write(os.path.join(work, "japanese.cfg"), "[dravix.case]\n\\.HTM$ 0\n".encode())
        japanese_remote = {(k[:-4] + ".htm" if k.endswith(".HTM") else k): v for k, v in japanese_files.items()}
        for mode, args in (("full paths", []), ("cd mode", ["-c"])):
            script = run_dravix(["-R", "-F", "-C", "../japanese.cfg"] + args, japanese, "host", UTF8_ENV)
            round_trip(f"host form, Japanese names under C.UTF-8, {mode}", script, japanese, [], japanese_remote)

        # Names lftp reads as URLs and escapes go as they are to these
        # clients; the line of a remote path of 2,043 bytes is longer than
        # ftp-ssl sends whole, and is passed over by name, while the files
        # after it arrive.
        readings = os.path.join(work, "readings")
        for rel, data in roundtrip.READINGS.items():
            write(os.path.join(readings, rel), data)
        expected, passed = roundtrip.readings_expected("host")
        long_dirs = [os.path.dirname(roundtrip.LONG_FILE)]
        while os.path.dirname(long_dirs[-1]):
            long_dirs.append(os.path.dirname(long_dirs[-1]))
        for mode, args in (("full paths", []), ("cd mode", ["-c"])):
            status, script, warnings = roundtrip.dravix_status(DRAVIX, ["-R", "-F"] + args, readings, "host")
            if status != 2 or any(os.path.basename(p) not in warnings for p in passed):
                raise SystemExit(f"FAILED host form, URLs, escapes and long lines, {mode}: dravix status {status}, "
                                 f"{warnings}")
            round_trip(f"host form, URLs, escapes and long lines, {mode}", script, readings, [], expected,
                       allowed_dirs=long_dirs)

        # Names ending in a byte that reads as a lead byte, under both
        # locales, as directories of the walk and as the directory argument.
        lead = os.path.join(work, "lead")
        for rel, data in LEAD_BYTE_SITE.items():
            write(os.path.join(lead, rel), data)
        below = {k[len("Plzeň/"):]: v for k, v in LEAD_BYTE_SITE.items() if k.startswith("Plzeň/")}
        for locale, env in LOCALES.items():
            for mode, args in (("full paths", []), ("cd mode", ["-c"])):
                script = run_dravix(["-R", "-F"] + args, lead, "host", env)
                round_trip(f"host form, names ending in lead bytes under {locale}, {mode}", script, lead, [],
                           LEAD_BYTE_SITE)
                script = run_dravix(["-R", "-F"] + args + ["Plzeň"], lead, "host", env)
                round_trip(f"host form, Plzeň as the directory argument under {locale}, {mode}", script, lead, [],
                           below if args else {"Plzeň/" + k: v for k, v in below.items()})

        # The user's own ~/www, however spelled, is www in the login
        # directory: pyftpdlib expands no ~, and tnftp would go on uploading
        # into the login directory after a failed cd.
        for start in ("~/www", "~//www", "~/./www"):
            write(os.path.join(work, "tilde.cfg"), f'[dravix.generic]\nstartremotedir "{start}"\n'.encode())
            for mode, args in (("full paths", []), ("cd mode", ["-c"])):
                script = run_dravix(["-R", "-F", "-C", "../tilde.cfg"] + args, lead, "host")
                round_trip(f"host form, start directory {start}, {mode}", script, lead, ["www"],
                           {"www/" + k: v for k, v in LEAD_BYTE_SITE.items()})

        # In the DOS form the local paths hold 8.3 names and backslashes,
        # which name no host file; a flat site of 8.3 names needs only its
        # CRs removed, as a UNIX user would with tr -d '\r'.
        flat = os.path.join(work, "flat")
        flat_files = {"INDEX.HTM": b"index\n", "LOGO.GIF": b"\x00\xff\r\n", "A_B-C.TXT": b"abc\n"}
        for rel, data in flat_files.items():
            write(os.path.join(flat, rel), data)
        dos_script = run_dravix(["-F", "-h"], flat, "dos")
        if b"\r\n" not in dos_script:
            raise SystemExit("FAILED DOS form: no CR LF line ends")
        script = subprocess.run(["tr", "-d", "\r"], input=dos_script, capture_output=True, check=True).stdout
        round_trip("DOS form without CRs", script, flat, [],
                   {"INDEX.HTML": flat_files["INDEX.HTM"], "LOGO.GIF": flat_files["LOGO.GIF"],
                    "A_B-C.TXT": flat_files["A_B-C.TXT"]})

    # The upload record's weekly cycle through each client, in both modes,
    # each in its own start directory of one server.
    with tempfile.TemporaryDirectory() as server_root, tempfile.TemporaryDirectory() as control:
        server = RefusingServer(server_root, os.path.join(control, "refuse"))
        try:
            for client in HOST_CLIENTS:
                for mode, args in (("full paths", []), ("cd mode", ["-c"])):
                    start_dir = f"{client}-{'cd' if args else 'full'}"
                    os.makedirs(os.path.join(server_root, start_dir))
                    failed = roundtrip.record_cycle(
                        DRAVIX, f"{mode}, {client}", "host", args, start_dir, os.path.join(server_root, start_dir),
                        lambda script, cwd, client=client: (0, upload(client, script, cwd, server.port)), False,
                        refuse_after=server.refuse_after)
                    if failed:
                        raise SystemExit(failed)
        finally:
            server.stop()


if __name__ == "__main__":
    main()
