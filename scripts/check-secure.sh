#!/usr/bin/env bash
# Runs the sftp, lftp and host-form scripts dravix writes through the clients
# that speak SSH and TLS (OpenSSH's sftp, lftp, netkit's ftp-ssl) against
# real servers on 127.0.0.1 (OpenSSH's sshd, vsftpd with TLS).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install_missing.sh
tools=(/usr/sbin/sshd sftp ssh-keygen lftp ftp-ssl /usr/sbin/vsftpd openssl)
install_missing openssh-server openssh-client lftp ftp-ssl vsftpd openssl
if [ -n "$(missing)" ]; then
  echo "SKIPPED the secure round trips: cannot install $(missing)"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  # sshd and vsftpd need root to log a user in and to serve from a chosen root.
  echo "SKIPPED the secure round trips: the servers need root"
  exit 0
fi
[ -x build/dravix ] || { cmake -S . -B build >/dev/null && cmake --build build -j 8; }
/usr/bin/python3 scripts/secure_roundtrip.py build/dravix
# Uploads at once: lftp's parallel form and sftp's parts through its runner.
/usr/bin/python3 scripts/parallel_roundtrip.py build/dravix
