#!/usr/bin/env bash
# Runs the commands of README.md and docs/*.md that are marked to run, against
# the bundled sample site and, for the sftp recipes, an sshd started on
# 127.0.0.1; every shell block must be marked, and every link between the
# documents must lead to a file and a heading (scripts/doc_blocks.py).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install_missing.sh
tools=(/usr/sbin/sshd sftp ssh-keygen lftp tnftp ftp-ssl /usr/sbin/vsftpd openssl)
install_missing openssh-server openssh-client lftp tnftp ftp-ssl vsftpd openssl python3-pyftpdlib
if [ -n "$(missing)" ]; then
  # The blocks that need them say SKIPPED; the others still run.
  echo "note: cannot install $(missing)"
fi
[ -x build/dravix ] || { cmake -S . -B build >/dev/null && cmake --build build --target dravix -j "$(nproc)"; }
/usr/bin/python3 scripts/doc_blocks.py build/dravix
