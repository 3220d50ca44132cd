#!/usr/bin/env bash
# Runs the guide's CI recipes (examples/ci/) as a CI service would, a fresh
# clone each job, against an sshd on 127.0.0.1 (scripts/ci_roundtrip.py).
set -euo pipefail
cd "$(dirname "$0")/.."
missing() {
  local out=()
  for tool in /usr/sbin/sshd sftp ssh-keygen git; do
    command -v "$tool" >/dev/null || out+=("$tool")
  done
  echo "${out[*]}"
}
if [ -n "$(missing)" ] && [ "$(id -u)" -eq 0 ]; then
  # The package's own sshd (port 22, every address) is not started: the
  # check starts its own on 127.0.0.1.
  policy=/usr/sbin/policy-rc.d
  own_policy=no
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy" && own_policy=yes
  fi
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
     --no-install-recommends openssh-server openssh-client git) >/dev/null 2>&1 || true
  [ "$own_policy" = no ] || rm -f "$policy"
fi
if [ -n "$(missing)" ]; then
  echo "SKIPPED the CI recipes: cannot install $(missing)"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED the CI recipes: sshd needs root to log a user in"
  exit 0
fi
[ -x build/dravix ] || { cmake -S . -B build >/dev/null && cmake --build build -j 8; }
/usr/bin/python3 scripts/ci_roundtrip.py build/dravix
