#!/usr/bin/env bash
# The native Windows build: cross-compiles dravix.exe and the test suite with
# MinGW-w64 (Debian's g++-mingw-w64-x86-64), runs the suite under Wine, builds
# the program in the Release configuration too, and runs dravix.exe under
# Wine on real trees, comparing each script byte for byte with what the
# POSIX build writes for the same tree. The only bytes
# allowed to differ are the 8.3 aliases: on Windows they are the file
# system's own short names.
set -euo pipefail
cd "$(dirname "$0")/.."
# DRAVIX_JOBS caps the parallel builds and tests on a shared machine.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
[ -n "${DRAVIX_JOBS:-}" ] && jobs=$DRAVIX_JOBS

find_wine() {
  for w in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$w" >/dev/null 2>&1; then
      echo "$w"
      return
    fi
  done
}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
[ -n "$(find_wine)" ] || need+=(wine64)
if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}") >/dev/null 2>&1 ||
    (DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64 wine) >/dev/null 2>&1 || true
fi
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "SKIPPED the Windows build: g++-mingw-w64-x86-64 cannot be installed"
  exit 0
fi
WINE=$(find_wine)
if [ -z "$WINE" ]; then
  echo "SKIPPED the Windows build: wine64 cannot be installed"
  exit 0
fi

# The POSIX build the scripts are compared with.
if [ ! -x build/dravix ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j "$jobs" --target dravix >/dev/null
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DDRAVIX_TESTS=ON >/dev/null
cmake --build build-win -j "$jobs" >/dev/null

work=$(mktemp -d /tmp/dravix-win.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DRAVIX DRAVIX_VFATBIOS DRAVIX_SCRIPT
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  # DRAVIX_KEEP=1 keeps the trees and outputs for a look.
  if [ "${DRAVIX_KEEP:-}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# One server for every run below: each start of a program then takes no setup.
"$wineserver" -p >/dev/null 2>&1 || true
"$WINE" wineboot -i >/dev/null 2>&1 || true

failures=0
passes=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }

echo "== test suite under Wine"
if "$WINE" build-win/dravix_tests.exe --gtest_brief=1 >"$work/suite.log" 2>&1; then
  tail -n 3 "$work/suite.log"
  pass
else
  cat "$work/suite.log"
  fail "dravix_tests.exe"
fi

# The program alone in the Release configuration: the optimizer warns of
# what the default configuration does not see, and -Werror makes it fail.
# A cross build leaves the suite out by default, as the guide's commands
# build it: no GoogleTest sources needed.
echo "== Release build"
if cmake -S . -B build-win-rel -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  >"$work/release.log" 2>&1 && cmake --build build-win-rel -j "$jobs" >>"$work/release.log" 2>&1 &&
  [ -f build-win-rel/dravix.exe ] && [ ! -e build-win-rel/dravix_tests.exe ]; then
  pass
else
  tail -n 40 "$work/release.log"
  fail "the Release build"
fi

# Compares a Windows and a POSIX output: the same bytes, except that a path
# component may differ where the Windows one is an 8.3 alias the file
# system made (it holds '~'). Components split at '\\', '/', blanks and
# brackets outside Shift_JIS pairs.
same_but_aliases() {
  python3 - "$1" "$2" <<'PY'
import sys
def tokens(data):
    out, cur, i = [], bytearray(), 0
    while i < len(data):
        b = data[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(data):
            cur += data[i:i + 2]; i += 2; continue
        if b in b'\\/ []\r\n:':
            out.append(bytes(cur)); out.append(bytes([b])); cur = bytearray()
        else:
            cur.append(b)
        i += 1
    out.append(bytes(cur))
    return out
win, posix = (tokens(open(f, 'rb').read()) for f in sys.argv[1:3])
ok = len(win) == len(posix) and all(w == p or (b'~' in w and len(w) <= 12 and len(p) <= 12)
                                    for w, p in zip(win, posix))
sys.exit(0 if ok else 1)
PY
}
# For the eye: aliases marked.
mask() { LC_ALL=C sed -E 's/[^] \\/[]*~[^] \\/[]*/<8.3>/g' "$1" | cat -A; }

# Runs both builds with the same arguments, dravix.exe in $w/$2 and the
# POSIX build in $p/$2, and compares status, standard output and standard
# error. The POSIX build's drive is C:, Wine's is Z:, both the root.
compare() {
  local name=$1 dir=$2
  shift 2
  local posix_args=()
  for a in "$@"; do posix_args+=("$(printf '%s' "$a" | sed 's/^Z:/C:/; s/\\w\\tree/\\p\\tree/')"); done
  local status_win=0 status_posix=0
  (cd "$w/$dir" && "$WINE" "$exe" "$@" >"$work/$name.win.out" 2>"$work/$name.win.err") || status_win=$?
  (cd "$p/$dir" && "$posix" "${posix_args[@]}" >"$work/$name.posix.out" 2>"$work/$name.posix.err") || status_posix=$?
  sed -i 's/C:/Z:/g; s/\\p\\tree/\\w\\tree/g; s#/p/tree#/w/tree#g' "$work/$name.posix.out" "$work/$name.posix.err"
  if [ "$status_win" != "$status_posix" ]; then
    fail "$name: status $status_win on Windows, $status_posix on POSIX"
  elif ! same_but_aliases "$work/$name.win.out" "$work/$name.posix.out"; then
    fail "$name: the scripts differ"
    diff <(mask "$work/$name.posix.out") <(mask "$work/$name.win.out") || true
  elif ! same_but_aliases "$work/$name.win.err" "$work/$name.posix.err"; then
    fail "$name: the messages differ"
    diff <(mask "$work/$name.posix.err") <(mask "$work/$name.win.err") || true
  else
    pass
  fi
}

# One site twice: for Wine with UTF-8 names (which it reads as Unicode), for
# the POSIX build with the same names in Shift_JIS, the bytes it hands on as
# they are. The names sort alike in byte order (the POSIX host's listing
# order) and case-blind (Wine's): long names, a name that is already 8.3 in
# lower case, Japanese names, a hidden file, nested directories.
make_site() {
  local site=$1/tree/site japanese=$2 hyou=$3
  mkdir -p "$site/long directory name/deeper" "$site/sub" "$1/tree/empty"
  printf 'a' >"$site/about-us.html"
  printf 'b' >"$site/index.htm"
  printf 'c' >"$site/long file name.html"
  printf 'd' >"$site/readme.txt"
  printf 'e' >"$site/$japanese.txt"
  printf 'f' >"$site/$hyou.htm"
  printf 'g' >"$site/.hidden"
  printf 'h' >"$site/long directory name/page one.htm"
  printf 'i' >"$site/long directory name/deeper/x.gif"
  printf 'j' >"$site/sub/main.htm"
}
w="$work/w" p="$work/p"
make_site "$w" "$(printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e')" "$(printf '\xe8\xa1\xa8')"  # 日本語, 表
make_site "$p" "$(printf '\x93\xfa\x96\x7b\x8c\xea')" "$(printf '\x95\x5c')"  # the same in Shift_JIS; 表 ends in 0x5C
exe="$(pwd)/build-win/dravix.exe"
posix="$(pwd)/build/dravix"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

echo "== end-to-end runs under Wine"
compare flat tree site
compare recursive-dos tree -R site
compare recursive-unix tree -R -F site
compare cd-mode tree -R -c -h -I site
compare lower tree -R -l -F -h site
DRAVIX_VFATBIOS=off compare no-driver tree -R -F site
compare empty tree -R empty
compare missing tree -R nothing-here
compare drive-letter tree -R -F "$(winpath "$w/tree/site")"
compare drive-inside tree/site -F "Z:"

# The output file, appended to by each run.
compare output-file tree -R -O out.txt site
(cd "$w/tree" && "$WINE" "$exe" -O script.txt site 2>/dev/null && "$WINE" "$exe" -O script.txt site 2>/dev/null)
(cd "$p/tree" && "$posix" -O script.txt site 2>/dev/null && "$posix" -O script.txt site 2>/dev/null)
if same_but_aliases "$w/tree/script.txt" "$p/tree/script.txt"; then pass; else fail "appended output files differ"; fi
if grep -q $'\r\r' "$w/tree/script.txt"; then fail "a doubled CR in the output file"; else pass; fi

# Configuration beside the program: dravix.exe and the POSIX dravix each in
# a folder of their own with dravix.CFG beside them.
mkdir -p "$work/bin-win" "$work/bin-posix"
cp build-win/dravix.exe "$work/bin-win/dravix.exe"
cp build/dravix "$work/bin-posix/dravix"
printf '[dravix.generic]\r\nhtm_to_html 1\r\nstartremotedir /www\r\nuse_cd_cdup 1\r\n' | tee "$work/bin-win/dravix.CFG" >"$work/bin-posix/dravix.CFG"
exe="$work/bin-win/dravix.exe" posix="$work/bin-posix/dravix" compare config-beside tree -R -F site
if grep -q '^cd /www' "$work/config-beside.win.out" && grep -q 'index.html' "$work/config-beside.win.out"; then
  pass
else
  fail "the configuration beside dravix.exe was not read"
  cat -A "$work/config-beside.win.out"
fi

# Names that differ only in case, possible on the file system Wine maps to
# Z:: both are already 8.3 names, so the system keeps no short name for
# either, and the later one gets an alias that only dravix can resolve.
clash="$work/clash"
mkdir -p "$clash/site/sub" "$clash/site/SUB"
printf '1' >"$clash/site/page.htm"
printf '2' >"$clash/site/PAGE.HTM"
printf '3' >"$clash/site/sub/a.txt"
printf '4' >"$clash/site/SUB/b.txt"
touch -d '2020-01-01 00:00:00' "$clash/site/page.htm" "$clash/site/PAGE.HTM" "$clash/site/sub/a.txt" "$clash/site/SUB/b.txt"
for d in site site/sub site/SUB; do touch -d '2021-01-01 00:00:00' "$clash/$d/BASETIME.___"; done
(cd "$clash" && "$WINE" "$exe" -R -F site >"$work/clash.out" 2>"$work/clash.err") || fail "clash: status $?"
if [ "$(grep -c '^put ' "$work/clash.out")" = 4 ] && ! grep -q 'cannot enter' "$work/clash.err"; then
  pass
else
  fail "clash: every entry listed once, every directory entered"
  cat -A "$work/clash.out" "$work/clash.err"
fi
# With the base time, a file found by its alias has its time read too.
(cd "$clash" && "$WINE" "$exe" -R -F -t site >"$work/clash-t.out" 2>"$work/clash-t.err") || fail "clash -t: status $?"
if grep -q '^put ' "$work/clash-t.out"; then
  fail "clash -t: files older than the base time were listed"
  cat -A "$work/clash-t.out" "$work/clash-t.err"
else
  pass
fi

# Every local path of a script opens with CreateFileW from where the run
# began, as ftp.exe opens it: with Wine's own short names, and with
# DRAVIX_SHORTNAMES=off, a volume that keeps none, where the 8.3 names are
# the platform's own and the script names such files by their long names.
opener="$(pwd)/build-win/open_local_paths.exe"
for names in on off; do
  for dialect in -F -f; do
    for tree in "$clash" "$w/tree"; do
      (cd "$tree" && DRAVIX_SHORTNAMES=$names "$WINE" "$exe" -R $dialect site >"$work/open.out" 2>/dev/null) ||
        fail "short names $names $dialect in $tree: status $?"
      if (cd "$tree" && "$WINE" "$opener" "$work/open.out" >"$work/open.log" 2>&1); then
        pass
      else
        fail "short names $names $dialect in $tree: a local path does not open"
        cat "$work/open.log"
        cat -A "$work/open.out"
      fi
    done
  done
done
(cd "$w/tree" && DRAVIX_SHORTNAMES=off "$WINE" "$exe" -R -F site >"$work/open.out" 2>/dev/null) || true
if grep -q '^put "site\\long directory name\\page one.htm" ' "$work/open.out"; then
  pass
else
  fail "no short names: a long local path with blanks is not written quoted"
  cat -A "$work/open.out"
fi

# Directory links that lead back up (a link to its own directory, one to
# the parent) are system entries, never walked, as on POSIX.
for side in "$w" "$p"; do
  mkdir -p "$side/tree/loop/sub"
  printf 'l' >"$side/tree/loop/page.htm"
  printf 's' >"$side/tree/loop/sub/deep.htm"
  ln -s . "$side/tree/loop/SELF"
  ln -s .. "$side/tree/loop/sub/UP"
done
compare loop tree -R -F loop
if grep -qw -e SELF -e UP "$work/loop.win.out" "$work/loop.win.err"; then
  fail "a looping link was walked"
  cat -A "$work/loop.win.out" "$work/loop.win.err"
else
  pass
fi

# Japanese arguments under a Western and a Japanese ANSI code page: Wine
# takes the code page from the locale. The locales are made here when the
# system has none.
locales="$work/locale"
mkdir -p "$locales"
have_locales=1
for l in en_US ja_JP; do
  if ! locale -a 2>/dev/null | grep -qix "$l.utf-\?8" &&
    ! localedef -i "$l" -f UTF-8 "$locales/$l.UTF-8" >/dev/null 2>&1; then
    have_locales=0
  fi
done
export LOCPATH="$locales"
jp=$(printf '\xe6\x97\xa5\xe6\x9c\xac')       # 日本
cfg=$(printf '\xe8\xa8\xad\xe5\xae\x9a.cfg')  # 設定.cfg
outname=$(printf '\xe5\x87\xba\xe5\x8a\x9b.txt')  # 出力.txt
mkdir -p "$w/tree/$jp"
printf 'a' >"$w/tree/$jp/a.htm"
printf '[dravix.generic]\r\nstartremotedir /www\r\n' >"$w/tree/$cfg"
# TYPE I / CWD /www / STOR 日本/a.htm 日本\A.HTM / QUIT, in Shift_JIS.
printf 'TYPE I\r\nCWD /www\r\nSTOR \x93\xfa\x96\x7b/a.htm \x93\xfa\x96\x7b\\A.HTM\r\nQUIT\r\n' >"$work/japanese.want"
if [ "$have_locales" = 0 ]; then
  echo "SKIPPED the code page runs: the en_US and ja_JP locales cannot be made"
elif ! command -v script >/dev/null; then
  # A terminal, for Wine's console, comes from script(1) (util-linux).
  echo "SKIPPED the code page runs: no script(1)"
else
  for pair in en_US:437 ja_JP:932; do
    l=${pair%%:*} page=${pair#*:}
    # The console code page (chcp shows it on a console only) tells which
    # code pages Wine chose.
    if ! LC_ALL=$l.UTF-8 script -qec "'$WINE' cmd /c chcp" /dev/null </dev/null 2>&1 | grep -q ": $page"; then
      fail "$l: Wine does not run with code page $page"
      continue
    fi
    rm -f "$w/tree/$outname"
    (cd "$w/tree" && LC_ALL=$l.UTF-8 "$WINE" "$exe" -C "$cfg" -O "$outname" "$jp" >/dev/null 2>"$work/japanese.err") ||
      fail "$l: Japanese arguments: status $?"
    if cmp -s "$w/tree/$outname" "$work/japanese.want"; then
      pass
    else
      fail "$l: Japanese arguments: the script differs"
      cat -A "$w/tree/$outname" "$work/japanese.err" 2>&1
    fi
    status=0
    (cd "$w/tree" && LC_ALL=$l.UTF-8 "$WINE" "$exe" "caf$(printf '\xc3\xa9')" >/dev/null 2>"$work/refused.err") || status=$?
    if [ "$status" = 201 ] && [ "$(tr -d '\r' <"$work/refused.err")" = "dravix: caf?: an argument code page 932 cannot hold." ]; then
      pass
    else
      fail "$l: an argument without a code page 932 form: status $status"
      cat -A "$work/refused.err"
    fi
    # The Japanese help on a console (a terminal under Wine) is written as
    # text through WriteConsoleW: the terminal shows it in UTF-8, the same
    # text as the Shift_JIS bytes written to a file.
    "$WINE" "$exe" '-j?' >"$work/help.file" 2>&1 || true
    LC_ALL=$l.UTF-8 script -qec "'$WINE' '$exe' '-j?'" /dev/null >"$work/help.console" 2>&1 </dev/null || true
    # The terminal keeps no blank at the end of a line.
    iconv -f SHIFT_JIS -t UTF-8 "$work/help.file" | tr -d '\r' | sed 's/ *$//' >"$work/help.want"
    LC_ALL=C sed -E 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1b\][^\x07]*\x07//g; s/\r//g; s/ *$//' "$work/help.console" >"$work/help.got"
    if grep -q "$(printf '\xe8\xa1\xa8\xe7\xa4\xba')" "$work/help.want" &&  # 表示
      diff -q <(grep -v '^$' "$work/help.want") <(grep -v '^$' "$work/help.got") >/dev/null; then
      pass
    else
      fail "$l: the Japanese help on a console differs from the text written to a file"
      diff <(grep -v '^$' "$work/help.want") <(grep -v '^$' "$work/help.got") | head -20 || true
    fi
  done
fi

# The program in a folder without a code page 932 form (C:\Users\José\):
# dravix.CFG beside it is found through the folder's short path; where even
# that is missing (no short names), a warning says it is not read.
jose="$work/Jos$(printf '\xc3\xa9')"
mkdir -p "$jose"
cp build-win/dravix.exe "$jose/dravix.exe"
printf '[dravix.generic]\r\nstartremotedir /jose\r\n' >"$jose/dravix.CFG"
(cd "$w/tree" && "$WINE" "$jose/dravix.exe" -F site >"$work/jose.out" 2>"$work/jose.err") || fail "José: status $?"
if grep -q '^cd /jose' "$work/jose.out"; then
  pass
else
  fail "the configuration beside dravix.exe in a folder without a code page 932 form was not read"
  cat -A "$work/jose.out" "$work/jose.err"
fi
(cd "$w/tree" && DRAVIX_SHORTNAMES=off "$WINE" "$jose/dravix.exe" -F site >"$work/jose.out" 2>"$work/jose.err") ||
  fail "José without short names: status $?"
if ! grep -q '^cd /jose' "$work/jose.out" &&
  grep -q '^dravix: warning: .*Jos?.dravix\.exe: .*no configuration file beside the program is read\.' "$work/jose.err"; then
  pass
else
  fail "José without short names: no warning that the configuration beside the program is not read"
  cat -A "$work/jose.out" "$work/jose.err"
fi

echo "windows: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
