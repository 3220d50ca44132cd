# Sourced by the check scripts (bash): what of the tools they need is missing,
# and installing the packages that hold them, as root, on Debian.
#   tools=(/usr/sbin/sshd sftp ...)   # what the check needs, by name or path
#   install_missing PACKAGE...        # as root, when something is missing
#   [ -z "$(missing)" ] || ...        # what is still missing, space-separated

missing() {
  local out=()
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || out+=("$tool")
  done
  echo "${out[*]}"
}

install_missing() {
  [ -n "$(missing)" ] && [ "$(id -u)" -eq 0 ] || return 0
  # The packages' own services (sshd on port 22, vsftpd on 21, on every
  # address) are not started: the checks start their own on 127.0.0.1.
  local policy=/usr/sbin/policy-rc.d own_policy=no
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy" && own_policy=yes
  fi
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
     --no-install-recommends "$@") >/dev/null 2>&1 || true
  [ "$own_policy" = no ] || rm -f "$policy"
}
