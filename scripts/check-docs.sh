#!/usr/bin/env bash
# Runs the commands of README.md and docs/*.md that are marked to run, against
# the bundled sample site and, for the sftp recipes, an sshd started on
# 127.0.0.1; every shell block must be marked, and every link between the
# documents must lead to a file and a heading (scripts/doc_blocks.py).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(openssh-server openssh-client lftp tnftp ftp-ssl vsftpd openssl python3-pyftpdlib)
missing() {
  local out=()
  for tool in /usr/sbin/sshd sftp ssh-keygen lftp tnftp ftp-ssl /usr/sbin/vsftpd openssl; do
    command -v "$tool" >/dev/null || out+=("$tool")
  done
  echo "${out[*]}"
}
if [ -n "$(missing)" ] && [ "$(id -u)" -eq 0 ]; then
  # The packages' own services are not started: the check starts its own
  # sshd on 127.0.0.1.
  policy=/usr/sbin/policy-rc.d
  own_policy=no
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy" && own_policy=yes
  fi
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
     --no-install-recommends "${packages[@]}") >/dev/null 2>&1 || true
  [ "$own_policy" = no ] || rm -f "$policy"
fi
if [ -n "$(missing)" ]; then
  # The blocks that need them say SKIPPED; the others still run.
  echo "note: cannot install $(missing)"
fi
[ -x build/dravix ] || { cmake -S . -B build >/dev/null && cmake --build build --target dravix -j "$(nproc)"; }
/usr/bin/python3 scripts/doc_blocks.py build/dravix
