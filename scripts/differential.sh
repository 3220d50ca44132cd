#!/bin/bash
# Runs two dravix binaries over the same generated trees with many option,
# configuration and form combinations, and reports any difference in
# standard output, standard error or exit status.
#   scripts/differential.sh OLD NEW
set -u
old=$(readlink -f "$1"); new=$(readlink -f "$2")
work=$(mktemp -d /tmp/dravix-diff.XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0; runs=0

make_tree() {  # $1: root
  local r=$1
  mkdir -p "$r/site/SUB/deep dir/x" "$r/site/about us" "$r/site/café/😀 dir" "$r/site/〜dir" "$r/site/～dir" "$r/site/日本語ディレクトリ/サブ" "$r/site/.well-known" "$r/site/.git" "$r/site/Mixed.Case.Dir"
  for f in index.htm INDEX.HTM a.htm B.HTM "My Page.html" 'a[1].htm' 'c{a,b}.htm' 'b*?.htm' '~home.htm' '-' '|cmd' 'say "hi".htm' 'back\slash.txt' \
           "表.htm" "ソ.htm" "日本語のファイル名.html" "〜波.txt" "～波.txt" "ｶﾀｶﾅ.htm" .htaccess .env "$(printf 'very_long_name_%.0s' 1 2 3 4 5 6 7 8).htm" \
           "with space.txt" "tab	x.txt" README.TXT readme.txt "café.htm" "😀.txt" "café/x.htm" "café/😀 dir/y.htm" "〜dir/a.htm" "～dir/a.htm"; do
    printf 'x' > "$r/site/$f" 2>/dev/null
  done
  for d in SUB "SUB/deep dir" "SUB/deep dir/x" "about us" 日本語ディレクトリ 日本語ディレクトリ/サブ .well-known Mixed.Case.Dir; do
    for f in index.htm Page.HTM "長い名前のページ.htm" "a b.txt" 'q[x].htm'; do printf 'y' > "$r/site/$d/$f"; done
  done
  printf 'z' > "$r/site/.git/config"
  touch -d '2020-01-01' "$r/site/SUB/BASETIME.___" "$r/site/about us/BASETIME.___"
  touch -d '2019-01-01' "$r/site/SUB/index.htm"
  cat > "$r/case.cfg" <<'CFG'
[dravix.generic]
htm_to_html 1
startremotedir /pub/www
[dravix.case]
^IN 1
\.HTM$ 1
DIR 0
CFG
  cat > "$r/long.cfg" <<'CFG'
[dravix.generic]
long_dir_names 1
make_remote_dirs 1
startremotedir "my dir"
dot_names ""
[dravix.case]
[A-Z]+\.TXT 1
CFG
  cat > "$r/deep.cfg" <<'CFG'
[dravix.generic]
long_dir_names 1
make_remote_dirs 1
[dravix.case]
DEEP 0
X\\$ 0
CFG
  cat > "$r/nolong.cfg" <<'CFG'
[dravix.generic]
long_dir_names 0
make_remote_dirs 0
CFG
}

one() {  # env... -- args...
  local envs=() args=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done; shift
  args=("$@")
  runs=$((runs+1))
  for b in old new; do
    # The same path for both: messages name absolute paths.
    rm -rf "$work/t"; cp -a "$work/src" "$work/t"
    local bin; [ $b = old ] && bin=$old || bin=$new
    (cd "$work/t" && env "${envs[@]}" "$bin" "${args[@]}" > "$work/$b.out" 2> "$work/$b.err"; echo $? > "$work/$b.rc")
    (cd "$work/t" && find . -type f \( -newer "$work/stamp" -o -name 'BASETIME.___' \) | sort | while read -r p; do echo "$p $(md5sum < "$p")"; done) > "$work/$b.tree" 2>/dev/null
  done
  for k in out err rc tree; do
    if ! cmp -s "$work/old.$k" "$work/new.$k"; then
      echo "DIFF ($k): ${envs[*]} -- ${args[*]}"; diff <(od -c "$work/old.$k") <(od -c "$work/new.$k") | head -8
      fails=$((fails+1)); break
    fi
  done
}

mkdir -p "$work/src"; make_tree "$work/src"; touch "$work/stamp"; sleep 1
for loc in C C.UTF-8; do
  for form in "" dos host; do
    base=(LC_ALL=$loc)
    [ -n "$form" ] && base+=(DRAVIX_SCRIPT=$form)
    for vf in "" off; do
      e=("${base[@]}"); [ -n "$vf" ] && e+=(DRAVIX_VFATBIOS=$vf)
      for opts in "-R" "-R -F" "-R -c" "-R -F -c" "-R -l -h -I" "-R -F -l -c -h" "-R -t" "-R -t -T" "-R -F -c -t -T" "" "-F -l" "-R -C case.cfg" "-R -F -c -C case.cfg" "-R -C long.cfg" "-R -F -c -C long.cfg -l" "-R -C nolong.cfg -F" "-R -O out.ftp" "-R -C deep.cfg" "-R -c -C deep.cfg"; do
        # shellcheck disable=SC2086
        one "${e[@]}" -- $opts site
        # shellcheck disable=SC2086
        (cd "$work/src" >/dev/null) ; one "${e[@]}" -- $opts -d ./site/SUB
      done
    done
    one "${base[@]}" -- -R
    for extra in "" "-C long.cfg" "-C case.cfg -c" "-C long.cfg -c -F"; do
      for dir in ../t/site "$work/t/site" site/ ./site/../site/SUB site/SUB/../../site/café; do
        # shellcheck disable=SC2086
        one "${base[@]}" -- -R $extra "$dir"
      done
    done
  done
done
one DRAVIX_SCRIPT=bogus -- -R site
echo "differential: $runs runs, $fails differences"
[ $fails -eq 0 ]
