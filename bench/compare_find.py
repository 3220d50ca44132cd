#!/usr/bin/env python3
"""Times `dravix -R` on a generated tree beside `find` on the same tree, and
with 52 case rules that match nothing beside the rule-free run (two sets: one
shape throughout, and a mix of the shapes site owners write, double-byte
classes among them); reports the peak memory of the recursive run. Prints the
figures and their ratios.

usage: compare_find.py DRAVIX_BINARY [--files 20000] [--dirs 400] [--rounds 9]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


# [ぁ-ん] in Shift_JIS.
HIRAGANA = b"[\x82\x9f-\x82\xf1]"


def mixed_rule(i):
    """The i-th of 52 rules of the shapes site owners write, matching none of
    the generated names."""
    n = f"{i:02d}".encode()
    return [b"^[A-Z0-9_]+\\.NO" + n + b"$", b"\\.X" + n + b"$", b"^QZ" + n + b"[0-9]*\\.(GIF|PNG)$",
            b".*" + HIRAGANA + n][i % 4]


def make_tree(root, files, dirs):
    per_dir = files // dirs
    for d in range(dirs):
        # Two levels: 20 top directories holding the rest.
        path = os.path.join(root, f"top{d % 20:02d}", f"dir{d:03d}") if d >= 20 else os.path.join(root, f"top{d:02d}")
        os.makedirs(path, exist_ok=True)
        for f in range(per_dir):
            name = f"page{f:03d}.htm" if f % 3 else f"Image File {f:03d}.jpeg"
            with open(os.path.join(path, name), "wb") as out:
                out.write(b"x")


GNU_TIME = "/usr/bin/time"


def timed(argv, cwd, env=None):
    """Wall time of one run, and its peak resident memory in KiB. The memory
    is taken in a run of its own under GNU time, since a child forked from
    this interpreter would count the interpreter's pages as its own."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        done = subprocess.run(argv, cwd=cwd, stdout=null, stderr=null, env=env)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{argv} failed with {done.returncode}")
    peak = 0
    if os.path.exists(GNU_TIME):
        with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
            subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + argv, cwd=cwd, stdout=null,
                           stderr=null, env=env, check=True)
            peak = int(report.read().split()[-1])
    return elapsed, peak


def median_of(rounds, runners):
    """Runs the commands in turn, round after round, so that they share the
    machine's state; returns the median time and the peak memory of each."""
    times = {name: [] for name in runners}
    peak = {name: 0 for name in runners}
    for _ in range(rounds):
        for name, run in runners.items():
            t, rss = run()
            times[name].append(t)
            peak[name] = max(peak[name], rss)
    return {name: statistics.median(v) for name, v in times.items()}, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--dirs", type=int, default=400)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    dravix = os.path.abspath(args.dravix)

    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        make_tree(tree, args.files, args.dirs)
        small = os.path.join(work, "small")
        make_tree(small, args.files // 10, args.dirs // 10)
        rules = os.path.join(work, "rules.cfg")
        with open(rules, "w") as cfg:
            cfg.write("[dravix.case]\n")
            for i in range(52):
                cfg.write(f"^QZ{i}[0-9]*\\.(GIF|PNG)$ 0\n")
        mixed = os.path.join(work, "mixed.cfg")
        with open(mixed, "wb") as cfg:
            cfg.write(b"[dravix.case]\n")
            for i in range(52):
                cfg.write(mixed_rule(i) + b" 0\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVIX")}
        empty_cfg = os.path.join(work, "empty.cfg")
        open(empty_cfg, "w").close()

        runners = {
            "find": lambda: timed(["find", ".", "-printf", "%y %m %T@ %p\n"], tree),
            "dravix -R": lambda: timed([dravix, "-R", "-C", empty_cfg], tree, env),
            "dravix -R, 52 rules": lambda: timed([dravix, "-R", "-C", rules], tree, env),
            "dravix -R, 52 mixed": lambda: timed([dravix, "-R", "-C", mixed], tree, env),
        }
        med, peak = median_of(args.rounds, runners)
        _, small_peak = median_of(3, {"small": lambda: timed([dravix, "-R", "-C", empty_cfg], small, env)})

    print(f"tree: {args.files} files in {args.dirs} directories; median of {args.rounds} rounds")
    for name, t in med.items():
        print(f"  {name:22s} {t * 1000:8.1f} ms   peak {peak[name] / 1024:6.1f} MiB")
    print(f"  ratio dravix -R / find:               {med['dravix -R'] / med['find']:.2f}  (aim <= 1.2)")
    print(f"  ratio 52 rules / no rules:            {med['dravix -R, 52 rules'] / med['dravix -R']:.2f}  (aim <= 1.1)")
    print(f"  ratio 52 mixed rules / no rules:      {med['dravix -R, 52 mixed'] / med['dravix -R']:.2f}  (aim <= 1.1)")
    print(f"  peak memory, {args.files} files: {peak['dravix -R'] / 1024:.1f} MiB; "
          f"{args.files // 10} files: {small_peak['small'] / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
