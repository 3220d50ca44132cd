#!/usr/bin/env bash
# Runs the guide's CI recipes (examples/ci/) as a CI service would, a fresh
# clone each job, against an sshd on 127.0.0.1 (scripts/ci_roundtrip.py).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install_missing.sh
tools=(/usr/sbin/sshd sftp ssh-keygen git)
install_missing openssh-server openssh-client git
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
