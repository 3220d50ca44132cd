#!/usr/bin/env python3
"""`dravix -R` with an upload record beside the same run without one, on a
site of 20,000 files (200 directories of 100): every file listed (no -t), and
with -t (without a record every file is listed and its time read; with one
the record decides, and a site that has not changed lists nothing). Each run
with a record reads the record of the run before and writes it again. Prints
the median times of interleaved runs, their ratio, and the peak memory of
each run and its difference from the run without a record, in the DOS form
and in the host form.

usage: record_run.py DRAVIX_BINARY [--rounds 9] [--files 20000]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walk_shapes import interleaved_medians, make_flat, peak_kib, run_env, wall  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--files", type=int, default=20000)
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
                # ... and its upload confirmed, so that later runs compare against it.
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
    print(f"load average at end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
