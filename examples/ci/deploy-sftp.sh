#!/bin/sh
# Uploads the site with dravix and sftp from a fresh clone that holds no
# state of its own, keeping the upload record on the server: fetched before
# the run, put back only after the upload succeeded and dravix -U confirmed
# it. So each job sends only what changed since the last upload that
# succeeded and removes what went, whatever runner it lands on.
#
# Run from the top of the clone. The environment says where:
#   DEPLOY_HOST         user@host of the sftp server
#   DEPLOY_SSH_KEY      the private key's text (a CI secret), no passphrase
#   DEPLOY_KNOWN_HOSTS  the server's line(s) of known_hosts (a CI secret or
#                       variable): the host key is checked, never taken on trust
#   DEPLOY_RECORD       the record's remote path: beside the web root, never
#                       inside it (refused below startremotedir unless
#                       DEPLOY_RECORD_SERVED=yes)
#   DEPLOY_PORT         the server's port (22)
#   DEPLOY_SITE         the site's folder in the clone (site)
#   DEPLOY_CONFIG       dravix's configuration file (dravix.cfg), which holds
#                       script_form sftp, startremotedir, upload_record
#                       DRAVIX.REC and delete_removed 1
set -eu

site=${DEPLOY_SITE:-site}
config=$(pwd)/${DEPLOY_CONFIG:-dravix.cfg}
port=${DEPLOY_PORT:-22}
: "${DEPLOY_HOST:?names the server, user@host}"
: "${DEPLOY_SSH_KEY:?holds the private key}"
: "${DEPLOY_KNOWN_HOSTS:?holds the server's known_hosts line}"
: "${DEPLOY_RECORD:?names the record's remote path}"

# The name goes into sftp's batch files between double quotes.
case $DEPLOY_RECORD in
  *'"'* | *'\'* | *'
'*) echo "deploy: DEPLOY_RECORD may not hold a quote, a backslash or a line end" >&2; exit 1 ;;
esac
# Served by the web server, the record would show anyone every path of the
# site, pages linked from nowhere too.
web_root=$(sed -n 's/^[[:space:]]*startremotedir[[:space:]]\{1,\}"\{0,1\}\([^";]*\)"\{0,1\}.*$/\1/p' "$config" |
  sed 's/[[:space:]]*$//' | tail -n 1)
if [ -n "$web_root" ] && [ "${DEPLOY_RECORD_SERVED:-no}" != yes ]; then
  case $DEPLOY_RECORD in
    "$web_root" | "$web_root"/*)
      echo "deploy: $DEPLOY_RECORD lies in the web root $web_root; keep it beside it" >&2; exit 1 ;;
  esac
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The key is written only into this job's own directory, readable by it alone.
(umask 077 && printf '%s\n' "$DEPLOY_SSH_KEY" > "$work/key" && printf '%s\n' "$DEPLOY_KNOWN_HOSTS" > "$work/known_hosts")
batch() {
  sftp -b "$1" -P "$port" -i "$work/key" -o IdentitiesOnly=yes -o BatchMode=yes \
    -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$work/known_hosts" "$DEPLOY_HOST"
}

# The record of the last confirmed upload. The first job finds none: "-get"
# lets sftp go on; a server that cannot be reached still stops the job here.
rm -f "$site/DRAVIX.REC" "$site/DRAVIX.\$\$P"
printf -- '-get "%s" "%s"\n' "$DEPLOY_RECORD" "$site/DRAVIX.REC" > "$work/fetch.sftp"
batch "$work/fetch.sftp"

# The script: what changed since that record (-t), and the removals.
# Its local paths are the site folder's: sftp runs there.
(cd "$site" && dravix -C "$config" -R -t > "$work/upload.sftp")
(cd "$site" && batch "$work/upload.sftp")
(cd "$site" && dravix -C "$config" -U "$work/upload.sftp")

# The confirmed record goes back beside the web root, under a new name
# first, so that a put cut short leaves the last one in place.
printf 'put "%s" "%s.new"\nrename "%s.new" "%s"\n' "$site/DRAVIX.REC" "$DEPLOY_RECORD" "$DEPLOY_RECORD" \
  "$DEPLOY_RECORD" > "$work/keep.sftp"
batch "$work/keep.sftp"
