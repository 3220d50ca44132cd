#!/usr/bin/env bash
# Runs the scripts dravix writes through real ftp clients against a real FTP
# server on 127.0.0.1 (Debian's tnftp, inetutils-ftp, ftp-ssl and
# python3-pyftpdlib; the round trip says SKIPPED for a client it cannot run).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v tnftp >/dev/null || missing+=(tnftp)
/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null || missing+=(python3-pyftpdlib)
optional=()
command -v inetutils-ftp >/dev/null || optional+=(inetutils-ftp)
command -v ftp-ssl >/dev/null || optional+=(ftp-ssl)
if [ $((${#missing[@]} + ${#optional[@]})) -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
     "${missing[@]}" "${optional[@]}") >/dev/null 2>&1 || true
  missing=()
  command -v tnftp >/dev/null || missing+=(tnftp)
  /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null || missing+=(python3-pyftpdlib)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED the ftp round trip: cannot install ${missing[*]}"
  exit 0
fi
[ -x build/dravix ] || { cmake -S . -B build >/dev/null && cmake --build build -j 8; }
/usr/bin/python3 scripts/ftp_roundtrip.py build/dravix
