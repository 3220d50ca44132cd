#!/usr/bin/env python3
"""`dravix -R` with an upload record beside the same run without one, on a
site of 20,000 files (200 directories of 100): every file listed (no -t), and
with -t (without a record every file is listed and its time read; with one
the record decides, and a site that has not changed lists nothing). Each run
with a record reads the record of the run before and writes it again. Prints
the median times of interleaved runs, their ratio, and the peak memory of
each run and its difference from the run without a record, in the DOS form
and in the host form.

Then the record's digests: with --before OLD (a build that keeps no digests),
the -R -t run where nothing changed beside the same run of OLD, each with a
record of its own; and a rebuild, a site of pages with contents whose every
time is new and whose bytes are the same, where every file is read for its
digest and none is listed, beside `cat` of the same files to /dev/null, in
the same cache state, interleaved. The rebuild's record is not confirmed, so
each run of it reads every file again.

usage: record_run.py DRAVIX_BINARY [--rounds 9] [--files 20000] [--before OLD]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walk_shapes import interleaved_medians, make_flat, peak_kib, run_env, wall  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--before", help="a build of dravix without digests, for the run where nothing changed")
    args = parser.parse_args()
    dravix = os.path.abspath(args.dravix)
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        os.makedirs(site)
        make_flat(os.path.join(site, "pages"), args.files, args.files // 100)
        plain = os.path.join(work, "plain.cfg")
        with open(plain, "w") as f:
            f.write("[dravix.generic]\n")
        record = os.path.join(work, "record.cfg")
        with open(record, "w") as f:
            f.write("[dravix.generic]\nupload_record DRAVIX.REC\ndelete_removed 1\n")
        forms = {"dos": run_env({}), "host": run_env({"LC_ALL": "C.UTF-8", "DRAVIX_SCRIPT": "host"})}
        print(f"dravix -R on {args.files} files with an upload record beside without; median of {args.rounds} "
              f"interleaved rounds; load average at start {os.getloadavg()[0]:.1f}")
        print(f"  {'run':24s} {'without ms':>10s} {'with ms':>8s} {'ratio':>6s} {'peak KiB':>9s} {'with KiB':>9s} "
              f"{'more KiB':>9s}")
        for form, env in forms.items():
            for label, options in (("-R", ["-R"]), ("-R -t", ["-R", "-t"])):
                without = [dravix] + options + ["-C", plain]
                with_record = [dravix] + options + ["-C", record]
                # Each form has its own record: the first run with one makes it.
                for name in ("DRAVIX.REC", "DRAVIX.$$$", "DRAVIX.$$P"):
                    if os.path.exists(os.path.join(site, name)):
                        os.remove(os.path.join(site, name))
                # ... and its upload confirmed, so that later runs compare against it,
                # a second after the files were made (see confirmed_run).
                time.sleep(1.1)
                script = os.path.join(work, "upload.script")
                with open(script, "wb") as out:
                    subprocess.run(with_record, cwd=site, env=env, stdout=out, stderr=subprocess.DEVNULL, check=True)
                subprocess.run(with_record + ["-U", script], cwd=site, env=env, check=True)
                runners = {"without": lambda: wall(without, site, env), "with": lambda: wall(with_record, site, env)}
                med = interleaved_medians(runners, args.rounds)
                peak_without = max(peak_kib(without, site, env) for _ in range(2))
                peak_with = max(peak_kib(with_record, site, env) for _ in range(2))
                print(f"  {form + ' ' + label:24s} {med['without'] * 1000:10.1f} {med['with'] * 1000:8.1f} "
                      f"{med['with'] / med['without']:6.2f} {peak_without:9d} {peak_with:9d} "
                      f"{peak_with - peak_without:9d}", flush=True)
        digests(args, dravix, work, site, record, forms["dos"])
    print(f"load average at end {os.getloadavg()[0]:.1f}")


def confirmed_run(argv, cwd, env, work):
    """One run whose upload is taken as whole: its record confirmed (-U). A
    second after the files were made: a record made within the second a file
    was saved in has that file read again by every run after it."""
    time.sleep(1.1)
    for name in ("DRAVIX.REC", "DRAVIX.$$$", "DRAVIX.$$P"):
        if os.path.exists(os.path.join(cwd, name)):
            os.remove(os.path.join(cwd, name))
    script = os.path.join(work, "upload.script")
    with open(script, "wb") as out:
        subprocess.run(argv, cwd=cwd, env=env, stdout=out, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(argv + ["-U", script], cwd=cwd, env=env, check=True)


def digests(args, dravix, work, site, record, env):
    unchanged = ["-R", "-t", "-C", record]
    if args.before:
        before = os.path.abspath(args.before)
        # Each build keeps its record in a site of its own.
        old_site = os.path.join(work, "old-site")
        make_flat(os.path.join(old_site, "pages"), args.files, args.files // 100)
        confirmed_run([dravix] + unchanged, site, env, work)
        confirmed_run([before] + unchanged, old_site, env, work)
        med = interleaved_medians({"before": lambda: wall([before] + unchanged, old_site, env),
                                   "digests": lambda: wall([dravix] + unchanged, site, env)}, args.rounds)
        print(f"  nothing changed, -R -t, dos: without digests {med['before'] * 1000:.1f} ms, with "
              f"{med['digests'] * 1000:.1f} ms, ratio {med['digests'] / med['before']:.3f}", flush=True)
    # Pages of 256 bytes to some 8 KiB, each with bytes of its own.
    pages = os.path.join(work, "built")
    files = []
    for d in range(args.files // 100):
        folder = os.path.join(pages, "pages", f"dir{d:04d}")
        os.makedirs(folder)
        for f in range(100):
            path = os.path.join(folder, f"page{f:03d}.html")
            size = 256 + (d * 100 + f) * 2654435761 % 8000
            with open(path, "wb") as out:
                out.write((f"<p>{d} {f}</p>".encode() * (size // 8 + 1))[:size])
            files.append(path)
    total = sum(os.path.getsize(p) for p in files)
    confirmed_run([dravix] + unchanged, pages, env, work)
    # The rebuild: every time new, the bytes the record knows.
    later = time.time() + 100
    for path in files:
        os.utime(path, (later, later))
    cat = ["find", "pages", "-type", "f", "-exec", "cat", "{}", "+"]
    med = interleaved_medians({"cat": lambda: wall(cat, pages, env),
                               "dravix": lambda: wall([dravix] + unchanged, pages, env)}, args.rounds)
    with open(os.devnull, "wb") as null:
        listed = subprocess.run([dravix] + unchanged, cwd=pages, env=env, stdout=subprocess.PIPE,
                                stderr=null).stdout.count(b"STOR ")
    print(f"  rebuild of {len(files)} files ({total // 1024} KiB), every time new, the same bytes: "
          f"dravix -R -t {med['dravix'] * 1000:.1f} ms ({listed} listed), find | cat {med['cat'] * 1000:.1f} ms, "
          f"ratio {med['dravix'] / med['cat']:.3f}", flush=True)


if __name__ == "__main__":
    main()
