#!/usr/bin/env bash
# The bash completion (completion/dravix), called as bash calls it: each case
# is a command line with the cursor at its end, split into COMP_WORDS the way
# readline splits it ("=" breaks words), and the replies are compared with
# the expected ones. Run in a bash without bash-completion and, where it is
# installed (Debian: bash-completion), in one that loaded it first, since the
# file uses its helpers when they are there.
set -euo pipefail
cd "$(dirname "$0")/.."
completion=${1:-$PWD/completion/dravix}

framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ] && [ "$(id -u)" -eq 0 ]; then
  (apt-get -o DPkg::Lock::Timeout=900 update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq bash-completion) >/dev/null 2>&1 || true
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/site" "$tree/site two" "$tree/sub" "$tree/-dash"
touch "$tree/upload.cfg" "$tree/up.ftp" "$tree/site/index.htm" "$tree/-x"

# line | expected replies, sorted, separated by blanks ("site two" is one)
cases='
dravix -|-? -C -F -I -O -R -T -U -V -c -d -f -h -j -l -t -v
dravix -R|-R
dravix -R -|-? -C -F -I -O -R -T -U -V -c -d -f -h -j -l -t -v
dravix -z|
dravix |-dash site site@two sub
dravix s|site site@two sub
dravix -d |-dash site site@two sub
dravix -d su|sub
dravix -hd s|site site@two sub
dravix -dh s|site site@two sub
dravix -d -|-dash
dravix -d -R |-dash site site@two sub
dravix -C u|up.ftp upload.cfg
dravix -C |-dash -x site site@two sub up.ftp upload.cfg
dravix -O up.|up.ftp
dravix -U up.|up.ftp
dravix -hO u|up.ftp upload.cfg
dravix -Cd u|
dravix -C upload.cfg s|site site@two sub
dravix -O up.ftp -R -|-? -C -F -I -O -R -T -U -V -c -d -f -h -j -l -t -v
dravix -O -R s|site site@two sub
dravix site/|
dravix DRAVIX_SCRIPT=|dos host lftp sftp
dravix -R DRAVIX_SCRIPT=s|sftp
dravix DRAVIX_SCRIPT=h|host
dravix DRAVIX_SCRIPT=x|
'

run_cases() {  # $1: "plain" or "bash-completion"
  local framework_line=
  [ "$1" = bash-completion ] && framework_line="source $framework"
  CASES="$cases" bash --norc --noprofile -c '
    set -u
    '"$framework_line"'
    source "$1"
    cd "$2"
    status=0
    while IFS="|" read -r line expected; do
      [ -n "$line" ] || continue
      # Words as readline splits them: at blanks, and around "=".
      COMP_LINE=$line COMP_POINT=${#line}
      COMP_WORDS=() word=
      for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$c" = " " ] || [ "$c" = "=" ]; then
          [ -n "$word" ] && COMP_WORDS+=("$word")
          word=
          [ "$c" = "=" ] && COMP_WORDS+=("=")
        else
          word+=$c
        fi
      done
      # The word under the cursor: what follows the last break; after a blank
      # that is a new empty word, right after "=" bash reports the "=".
      if [ -n "$word" ]; then
        COMP_WORDS+=("$word")
      elif [ "${line: -1}" = " " ]; then
        COMP_WORDS+=("")
      fi
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _dravix dravix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
      got=$(printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d; s/ /@/g" | LC_ALL=C sort | tr "\n" " ")
      got=${got% }
      if [ "$got" != "$expected" ]; then
        echo "completion of [$line]: got [$got], expected [$expected]"
        status=1
      fi
    done <<< "$CASES"
    exit $status
  ' check "$completion" "$tree"
}

failed=0
run_cases plain || failed=1
if [ -r "$framework" ]; then
  run_cases bash-completion || failed=1
else
  echo "SKIPPED the completion under bash-completion: cannot install bash-completion"
fi
[ $failed -eq 0 ] && echo "completion: every case as expected"
exit $failed
