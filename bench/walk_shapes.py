#!/usr/bin/env python3
"""`dravix -R` beside `find . -printf '%y %m %T@ %p\\n'` on the tree shapes a
site can have: flat trees up to a million files, deep trees, one directory of
camera names, and a tree of Japanese and long names in the host form beside
the same tree in the DOS form. Prints per shape the median times of
interleaved runs, their ratio, and the peak memory of the run above the peak
of a run in an empty directory, in bytes a file.

The trees are generated once under --trees (default /tmp/dravix-bench-trees)
and reused: a tree whose stamp file is there is not built again.

usage: walk_shapes.py DRAVIX_BINARY [--shapes flat20k,deep20k,...|all]
                      [--rounds 7] [--trees DIR] [--list] [--before OLD_BINARY]

With --before, an earlier build runs in the same rounds, interleaved, and its
figures print beside the new ones (marked "before").
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

FIND = ["find", ".", "-printf", "%y %m %T@ %p\n"]
GNU_TIME = "/usr/bin/time"


def touch(path):
    # An empty file: the walk lists and stats, it never reads.
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT, 0o644))


def site_name(i):
    # Two names in three are 8.3 names, the third gets an alias.
    return f"page{i:05d}.htm" if i % 3 else f"Image File {i:05d}.jpeg"


def make_flat(root, files, dirs):
    """`dirs` directories side by side, each holding files // dirs files."""
    per_dir = files // dirs
    for d in range(dirs):
        path = os.path.join(root, f"dir{d:04d}")
        os.makedirs(path)
        for f in range(per_dir):
            touch(os.path.join(path, site_name(f)))


def make_deep(root, files, fanout):
    """A full tree of 8 levels, `fanout` subdirectories a directory, the
    files dealt out over all its directories."""
    dirs = [root]
    level = [root]
    os.makedirs(root)
    for _ in range(7):
        nxt = []
        for parent in level:
            for c in range(fanout):
                path = os.path.join(parent, f"sub{c}")
                os.mkdir(path)
                nxt.append(path)
        dirs.extend(nxt)
        level = nxt
    for i in range(files):
        touch(os.path.join(dirs[i % len(dirs)], site_name(i)))


def make_camera(root, files):
    """One directory of camera names: DSC01234.JPG, every tenth IMG_1234.JPG."""
    os.makedirs(root)
    for i in range(files):
        name = f"IMG_{i // 10 % 10000:04d}.JPG" if i % 10 == 0 else f"DSC{i:05d}.JPG"
        touch(os.path.join(root, name))


JAPANESE_DIRS = ["写真", "日記", "資料", "ダウンロード", "音楽", "お知らせ", "会社案内", "製品情報",
                 "サポート", "リンク集"]
JAPANESE_STEMS = ["写真", "社員旅行の写真", "議事録", "お知らせ", "カタログ", "ｶﾀｶﾅ", "見積書", "新製品のご案内",
                  "表紙", "地図"]


def japanese_name(i):
    stem = JAPANESE_STEMS[i % len(JAPANESE_STEMS)]
    if i % 4 == 3:
        return f"A rather long page name number {i:05d}.html"
    return f"{stem}{i:05d}.{'jpg' if i % 2 else 'html'}"


def make_japanese(root, files):
    """Japanese and long names in Japanese directories, two levels, 40 of them."""
    dirs = []
    for a in JAPANESE_DIRS:
        for b in range(4):
            path = os.path.join(root, a, f"{a}{b}")
            os.makedirs(path)
            dirs.append(path)
    for i in range(files):
        touch(os.path.join(dirs[i % len(dirs)], japanese_name(i)))


# name: (builder, files, extra environment of the run, peer)
# The peer is find, or another shape's dravix run on the same tree.
SHAPES = {
    "flat20k": (lambda r: make_flat(r, 20000, 20), 20000),
    "flat200k": (lambda r: make_flat(r, 200000, 200), 200000),
    "flat1m": (lambda r: make_flat(r, 1000000, 1000), 1000000),
    "deep20k": (lambda r: make_deep(r, 20000, 3), 20000),      # 3,280 directories
    "deep200k": (lambda r: make_deep(r, 200000, 4), 200000),   # 21,845 directories
    "camera100k": (lambda r: make_camera(r, 100000), 100000),
    "japanese20k": (lambda r: make_japanese(r, 20000), 20000),
}
DEFAULT = ["flat20k", "flat200k", "deep20k", "deep200k", "camera100k", "japanese20k"]


def tree_of(trees, shape):
    root = os.path.join(trees, shape)
    stamp = root + ".done"
    if not os.path.exists(stamp):
        if os.path.exists(root):
            shutil.rmtree(root)
        started = time.perf_counter()
        print(f"  building {shape} under {root} ...", flush=True)
        SHAPES[shape][0](root)
        open(stamp, "w").close()
        print(f"  built in {time.perf_counter() - started:.0f} s", flush=True)
    return root


def run_env(extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVIX") and not k.startswith("LC_")}
    env.update(extra)
    return env


def wall(argv, cwd, env):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        done = subprocess.run(argv, cwd=cwd, stdout=null, stderr=null, env=env)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 2):
        raise SystemExit(f"{argv} in {cwd} failed with {done.returncode}")
    return elapsed


def peak_kib(argv, cwd, env):
    """Peak resident memory of one run, by GNU time: a child forked from this
    interpreter would count the interpreter's pages as its own."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + argv, cwd=cwd, stdout=null,
                       stderr=null, env=env)
        return int(report.read().split()[-1])


def interleaved_medians(runners, rounds):
    """Each runner once to warm the caches, then `rounds` rounds of all of
    them in turn: the median seconds of each, by name."""
    for run in runners.values():
        run()
    times = {name: [] for name in runners}
    for _ in range(rounds):
        for name, run in runners.items():
            times[name].append(run())
    return {name: statistics.median(v) for name, v in times.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix")
    parser.add_argument("--shapes", default=",".join(DEFAULT), help="comma-separated, or 'all'")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--trees", default="/tmp/dravix-bench-trees")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--before", help="an earlier build, timed in the same rounds")
    args = parser.parse_args()
    if args.list:
        print("\n".join(SHAPES))
        return
    shapes = list(SHAPES) if args.shapes == "all" else args.shapes.split(",")
    for s in shapes:
        if s not in SHAPES:
            raise SystemExit(f"unknown shape {s}; --list shows them")
    dravix = os.path.abspath(args.dravix)
    os.makedirs(args.trees, exist_ok=True)
    load = os.getloadavg()[0]

    with tempfile.TemporaryDirectory() as work:
        # No configuration file beyond an empty one: the figures are the walk's.
        empty_cfg = os.path.join(work, "empty.cfg")
        open(empty_cfg, "w").close()
        empty_dir = os.path.join(work, "empty")
        os.mkdir(empty_dir)
        builds = {"": [dravix, "-R", "-C", empty_cfg]}
        if args.before:
            builds[" before"] = [os.path.abspath(args.before), "-R", "-C", empty_cfg]
        print(f"dravix -R beside find -printf '%y %m %T@ %p\\n'; median of {args.rounds} interleaved rounds; "
              f"load average at start {load:.1f}")
        print(f"  {'shape':22s} {'find ms':>9s} {'dravix ms':>10s} {'ratio':>6s} {'peak KiB':>9s} "
              f"{'above empty':>11s} {'B/file':>7s}")
        for shape in shapes:
            root = tree_of(args.trees, shape)
            files = SHAPES[shape][1]
            envs = {"dos": run_env({})}
            if shape.startswith("japanese"):
                envs = {"dos": run_env({"LC_ALL": "C.UTF-8"}),
                        "host": run_env({"LC_ALL": "C.UTF-8", "DRAVIX_SCRIPT": "host"})}
            forms = {}
            for build, cmd in builds.items():
                for form, env in envs.items():
                    forms[form + build] = (cmd, env)
            runners = {"find": lambda: wall(FIND, root, None)}
            for form, (cmd, env) in forms.items():
                runners[form] = (lambda c, e: lambda: wall(c, root, e))(cmd, env)
            med = interleaved_medians(runners, args.rounds)
            for form, (cmd, env) in forms.items():
                peak = max(peak_kib(cmd, root, env) for _ in range(2))
                empty = min(peak_kib(cmd, empty_dir, env) for _ in range(2))
                per_file = (peak - empty) * 1024 / files
                label = f"{shape} {form}"
                print(f"  {label:22s} {med['find'] * 1000:9.1f} {med[form] * 1000:10.1f} "
                      f"{med[form] / med['find']:6.2f} {peak:9d} {peak - empty:11d} {per_file:7.1f}", flush=True)
            for build in builds:
                if "host" + build in forms:
                    print(f"  {shape} host / dos{build}: {med['host' + build] / med['dos' + build]:.2f}")
    print(f"load average at end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
