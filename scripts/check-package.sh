#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack -G DEB from a Release
# build, checked by lintian (no error, no warning), holding the same files as
# `cmake --install`, then installed with dpkg -i, used from the installed
# paths (program, manual page, bash completion loaded by bash-completion in an
# interactive bash under tmux) and removed and purged again, whatever fails on
# the way. Needs root; never touches a dravix installed from elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED the Debian package: installing it needs root"
  exit 0
fi
if ! command -v dpkg >/dev/null; then
  echo "SKIPPED the Debian package: not a Debian system (no dpkg)"
  exit 0
fi
installed_paths=(/usr/bin/dravix /usr/share/man/man1/dravix.1.gz
  /usr/share/bash-completion/completions/dravix /usr/share/doc/dravix)
if dpkg-query -W -f '${Status}' dravix 2>/dev/null | grep -q installed; then
  echo "SKIPPED the Debian package: a dravix package is installed already (left alone)"
  exit 0
fi
for path in "${installed_paths[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "SKIPPED the Debian package: $path exists already (left alone)"
    exit 0
  fi
done

# Tools: cpack (cmake), dpkg-shlibdeps (dpkg-dev) and file for Depends, the
# checker, man, the completion framework and a terminal for it.
tools=(cmake g++ dpkg-dev file lintian man-db bash-completion tmux)
missing() {
  local pkg
  for pkg in "${tools[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || echo "$pkg"
  done
}
need=$(missing)
if [ -n "$need" ]; then
  # shellcheck disable=SC2086
  (apt-get -o DPkg::Lock::Timeout=900 update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq $need) >/dev/null 2>&1 || true
  need=$(missing)
  if [ -n "$need" ]; then
    echo "SKIPPED the Debian package: cannot install" $need
    exit 0
  fi
fi

work=$(mktemp -d)
installed=0
failed=0
fail() {
  echo "package: $*"
  failed=1
}
# dpkg waits for nobody: another apt or dpkg run holds its lock for a while.
dpkg_locked() {
  local out status
  for _ in $(seq 1 180); do
    status=0
    out=$(dpkg "$@" 2>&1) || status=$?
    if [ $status -ne 0 ] && grep -q "lock" <<<"$out"; then
      sleep 5
      continue
    fi
    printf '%s\n' "$out"
    return $status
  done
  printf '%s\n' "$out"
  return 1
}
cleanup() {
  if [ $installed -eq 1 ]; then
    dpkg_locked --purge dravix >/dev/null || true
  fi
  tmux -L dravix-check kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the run through the exit trap too.
trap 'exit 130' INT TERM HUP

# The package, from a Release build of its own.
build=$root/build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRAVIX_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 >/dev/null
rm -f "$build"/dravix_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  echo "package: cpack -G DEB failed"
  exit 1
}
# The program's own messages end in CR LF, as on DOS.
version=$("$build/dravix" -v | tr -d '\r' | sed -n 's/^version: *//p') || true
arch=$(dpkg --print-architecture)
deb=$build/dravix_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$build"/*.deb; echo "package: no $deb"; exit 1; }
echo "package: $(basename "$deb")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dravix ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version), the program says $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $(field Depends) (expected libc6 alone)"
[ "$(field Description | wc -l)" -gt 3 ] || fail "Description has no long text"
grep -q "^\.TH .*\"dravix $version\"" dravix.1 || fail "dravix.1 does not name version $version"
zcat "$build/changelog.gz" | head -1 | grep -q "^dravix ($version) " ||
  fail "packaging/changelog does not begin with version $version"

# The same files, and the same bytes, as `cmake --install --strip` gives.
dpkg-deb -x "$deb" "$work/deb"
cmake --install "$build" --strip --prefix "$work/install/usr" >/dev/null
(cd "$work/deb" && find . -type f | LC_ALL=C sort) >"$work/deb.list"
(cd "$work/install" && find . -type f | LC_ALL=C sort) >"$work/install.list"
cat >"$work/expected.list" <<'EOF'
./usr/bin/dravix
./usr/share/bash-completion/completions/dravix
./usr/share/doc/dravix/README.md
./usr/share/doc/dravix/changelog.gz
./usr/share/doc/dravix/copyright
./usr/share/doc/dravix/docs/GUIDE.md
./usr/share/man/man1/dravix.1.gz
EOF
diff -u "$work/expected.list" "$work/deb.list" || fail "the package holds other files than expected"
diff -u "$work/deb.list" "$work/install.list" || fail "cmake --install installs other files than the package"
while read -r file; do
  [ -f "$work/install/$file" ] || continue
  cmp -s "$work/deb/$file" "$work/install/$file" || fail "$file differs between the package and cmake --install"
done <"$work/deb.list"
[ "$(gzip -dc "$work/deb/usr/share/man/man1/dravix.1.gz" | cmp - dravix.1 && echo same)" = same ] ||
  fail "the compressed manual page is not dravix.1"

# lintian: no error and no warning (HACKING.md names the remaining notes).
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors or warnings (status $lintian_status)"

# Installed into the machine.
installed=1
dpkg_locked -i "$deb" >"$work/dpkg-i.log" || { cat "$work/dpkg-i.log"; fail "dpkg -i failed"; exit 1; }
status=0
out=$(/usr/bin/dravix -v) || status=$?
[ $status -eq 200 ] && tr -d '\r' <<<"$out" | grep -q "^version:  $version\$" ||
  fail "/usr/bin/dravix -v: status $status, output: $out"
status=0
/usr/bin/dravix -? >"$work/help.txt" || status=$?
[ $status -eq 200 ] && grep -q -- "-O (file) set output filename" "$work/help.txt" ||
  fail "/usr/bin/dravix -?: status $status"
[ "$(man -w dravix)" = /usr/share/man/man1/dravix.1.gz ] || fail "man -w dravix: $(man -w dravix 2>&1)"
MANWIDTH=80 MANPAGER=cat man dravix 2>"$work/man.err" | grep -q "write an FTP upload script" ||
  fail "man dravix does not show the page"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man dravix warns"; }
for path in "${installed_paths[@]}"; do
  [ -e "$path" ] || fail "$path is not installed"
done
[ "$(dpkg-query -W -f '${Status}' dravix)" = "install ok installed" ] || fail "dpkg does not hold dravix as installed"

# The installed completion: its cases, then bash-completion loading it on the
# first dravix <TAB> in an interactive bash.
bash scripts/check-completion.sh /usr/share/bash-completion/completions/dravix || fail "the installed completion"
mkdir "$work/home" "$work/home/site"
cat >"$work/home/.bashrc" <<'EOF'
PS1='$ '
. /usr/share/bash-completion/bash_completion
EOF
tmux -L dravix-check new-session -d -x 200 -y 40 -c "$work/home" \
  "env -i HOME=$work/home TERM=xterm PATH=/usr/bin:/bin bash -i"
sleep 1
tmux -L dravix-check send-keys 'dravix -' Tab Tab
sleep 1
tmux -L dravix-check capture-pane -p >"$work/pane.txt"
tmux -L dravix-check send-keys C-u 'dravix -d si' Tab
sleep 1
tmux -L dravix-check capture-pane -p >>"$work/pane.txt"
tmux -L dravix-check kill-server 2>/dev/null || true
grep -q -- "-R" "$work/pane.txt" && grep -q -- "-?" "$work/pane.txt" && grep -q -- "-O" "$work/pane.txt" ||
  { cat "$work/pane.txt"; fail "dravix -<TAB><TAB> in an interactive bash lists no options"; }
grep -q -- "dravix -d site/" "$work/pane.txt" ||
  { cat "$work/pane.txt"; fail "dravix -d si<TAB> in an interactive bash does not complete the directory"; }

# Removed, then purged: nothing of it is left.
dpkg_locked -r dravix >"$work/dpkg-r.log" || { cat "$work/dpkg-r.log"; fail "dpkg -r failed"; }
[ ! -e /usr/bin/dravix ] || fail "/usr/bin/dravix is left after dpkg -r"
dpkg_locked -P dravix >"$work/dpkg-p.log" || { cat "$work/dpkg-p.log"; fail "dpkg -P failed"; }
installed=0
for path in "${installed_paths[@]}"; do
  [ ! -e "$path" ] || fail "$path is left after dpkg -P"
done
! dpkg-query -W dravix >/dev/null 2>&1 || fail "dpkg still knows dravix after dpkg -P"

[ $failed -eq 0 ] && echo "package: built, lintian-clean, installed, used and removed"
exit $failed
