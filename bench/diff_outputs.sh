#!/usr/bin/env bash
# Compares the script and the messages of two builds of the program on the
# benchmark trees (bench/walk_shapes.py builds them), in the DOS and the host
# form, with the long-name driver and without it.
# usage: bench/diff_outputs.sh NEW_BINARY OLD_BINARY [TREES_DIR] [SHAPE...]
set -uo pipefail
new=$(realpath "$1"); old=$(realpath "$2"); trees=${3:-/tmp/dravix-bench-trees}
shift $(( $# < 3 ? $# : 3 ))
shapes=${*:-flat20k deep20k camera100k japanese20k}
opts=(${DIFF_OPTIONS:-})
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
: > "$work/empty.cfg"
status=0
for shape in $shapes; do
  for form in dos host; do
    for driver in on off; do
      env=(env -u DRAVIX_SCRIPT -u DRAVIX_VFATBIOS LC_ALL=C.UTF-8)
      [ "$form" = host ] && env+=(DRAVIX_SCRIPT=host)
      [ "$driver" = off ] && env+=(DRAVIX_VFATBIOS=off)
      for bin in new old; do
        b=$new; [ $bin = old ] && b=$old
        (cd "$trees/$shape" && "${env[@]}" "$b" -R "${opts[@]}" -C "$work/empty.cfg" >"$work/$bin.out" 2>"$work/$bin.err"; echo $? >"$work/$bin.rc")
      done
      if cmp -s "$work/new.out" "$work/old.out" && cmp -s "$work/new.err" "$work/old.err" && cmp -s "$work/new.rc" "$work/old.rc"; then
        echo "same      $shape $form driver=$driver ($(wc -c <"$work/new.out") bytes)"
      else
        echo "DIFFERENT $shape $form driver=$driver"; status=1
      fi
    done
  done
done
exit $status
