#!/usr/bin/env python3
"""The pattern engine's searches beside Oniguruma's on the same patterns and
subjects (bench/regex_cases.h), as ratios: dravix's time over Oniguruma's.

usage: regex_vs_onig.py DRAVIX_BENCH ONIG_BENCH [--min-time 0.2]
"""
import argparse
import json
import subprocess

# dravix's benchmark, Oniguruma's counterpart.
PAIRS = [
    ("BM_SearchOnly", "BM_OnigSearchOnly"),
    ("BM_52RulesNoneMatching", "BM_Onig52RulesNoneMatching"),
    ("BM_PathologicalThenMatch", "BM_OnigPathologicalThenMatch"),
]


def figures(binary, names, min_time):
    pattern = "^(" + "|".join(names) + ")/"
    out = subprocess.run([binary, f"--benchmark_filter={pattern}", f"--benchmark_min_time={min_time}",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
        result[b["name"]] = (b["real_time"] * scale, b.get("label", ""))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dravix_bench")
    parser.add_argument("onig_bench")
    parser.add_argument("--min-time", default="0.2")
    args = parser.parse_args()
    ours = figures(args.dravix_bench, [p[0] for p in PAIRS], args.min_time)
    theirs = figures(args.onig_bench, [p[1] for p in PAIRS], args.min_time)
    print("dravix's pattern engine beside Oniguruma (ONIG_ENCODING_SJIS), time per search")
    for mine, onig in PAIRS:
        for name, (ns, label) in sorted(ours.items()):
            if not name.startswith(mine + "/"):
                continue
            other = theirs.get(onig + name[len(mine):])
            if not other:
                continue
            shown = label or other[1] or name
            print(f"  {shown[:44]:44s} {ns:12.1f} ns  onig {other[0]:12.1f} ns   ratio {ns / other[0]:7.3f}")


if __name__ == "__main__":
    main()
