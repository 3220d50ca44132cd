#!/usr/bin/env python3
"""Each figure of `dravix` beside its peer, as a ratio: the recursive run
beside `find` on flat, deep and single-directory trees of 10,000 and 100,000
entries; 52 case rules that match nothing beside none; start-up beside `true`
and `find .` in an empty directory; peak memory beside find's.

usage: ratios.py DRAVIX_BINARY [--rounds 5] [--sizes 10000,100000]
"""
import argparse
import os
import tempfile

from compare_find import make_tree, median_of, timed

FIND = ["find", ".", "-printf", "%y %m %T@ %p\n"]


def touch(path):
    with open(path, "wb") as out:
        out.write(b"x")


def file_name(i):
    # Two names in three are 8.3 names, the third gets an alias.
    return f"page{i:05d}.htm" if i % 3 else f"Image File {i:05d}.jpeg"


def make_flat(root, entries):
    """Two levels of directories of 50 files each, like a site's sections."""
    per_dir = 50
    for d in range(max(1, entries // per_dir)):
        path = os.path.join(root, f"top{d % 20:02d}", f"dir{d:04d}")
        os.makedirs(path, exist_ok=True)
        for f in range(per_dir):
            touch(os.path.join(path, file_name(f)))


def make_deep(root, entries):
    """Chains of 30 nested directories, one file in each: as deep as the
    81-byte local path allows."""
    depth = 30
    for c in range(max(1, entries // (2 * depth))):
        path = os.path.join(root, f"c{c:04d}")
        for _ in range(depth):
            os.makedirs(path, exist_ok=True)
            touch(os.path.join(path, "f.htm"))
            path = os.path.join(path, "d")


def make_single(root, entries):
    os.makedirs(root, exist_ok=True)
    for f in range(entries):
        touch(os.path.join(root, file_name(f)))


def ratio_line(label, figure, peer, peer_name, unit="ms", scale=1000.0):
    print(f"  {label:34s} {figure * scale:9.1f} {unit}  {peer_name} {peer * scale:9.1f} {unit}"
          f"   ratio {figure / peer if peer else float('nan'):5.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="10000,100000")
    args = parser.parse_args()
    dravix = os.path.abspath(args.dravix)
    sizes = [int(s) for s in args.sizes.split(",")]
    env = {k: v for k, v in os.environ.items() if not k.startswith("DRAVIX")}

    with tempfile.TemporaryDirectory() as work:
        empty_cfg = os.path.join(work, "empty.cfg")
        open(empty_cfg, "w").close()
        rules = os.path.join(work, "rules.cfg")
        with open(rules, "w") as cfg:
            cfg.write("[dravix.case]\n")
            for i in range(52):
                cfg.write(f"^QZ{i}[0-9]*\\.(GIF|PNG)$ 0\n")

        print(f"dravix -R beside {' '.join(FIND[:3])} ...; median of {args.rounds} rounds; peak memory by GNU time")
        for shape, make in (("flat", make_flat), ("deep", make_deep), ("one directory", make_single)):
            for size in sizes:
                tree = os.path.join(work, f"{shape}-{size}".replace(" ", "_"))
                make(tree, size)
                # No -C: the run looks for its configuration file as a user's would.
                med, peak = median_of(args.rounds, {
                    "find": lambda: timed(FIND, tree),
                    "dravix": lambda: timed([dravix, "-R"], tree, env),
                })
                label = f"{shape}, {size} entries"
                ratio_line(label, med["dravix"], med["find"], "find")
                ratio_line(f"  peak memory", peak["dravix"], peak["find"], "find", "MiB", 1 / 1024)

        tree = os.path.join(work, "rules-20000")
        make_tree(tree, 20000, 400)
        med, _ = median_of(args.rounds, {
            "none": lambda: timed([dravix, "-R", "-C", empty_cfg], tree, env),
            "rules": lambda: timed([dravix, "-R", "-C", rules], tree, env),
        })
        ratio_line("52 rules, 20000 files", med["rules"], med["none"], "none")

        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        med, peak = median_of(args.rounds * 4, {
            "true": lambda: timed(["true"], empty),
            "find": lambda: timed(["find", "."], empty),
            "dravix": lambda: timed([dravix], empty, env),
        })
        ratio_line("start-up, empty directory", med["dravix"], med["true"], "true")
        ratio_line("start-up, empty directory", med["dravix"], med["find"], "find")
        ratio_line("  peak memory", peak["dravix"], peak["find"], "find", "MiB", 1 / 1024)


if __name__ == "__main__":
    main()
