#!/usr/bin/env bash
# The built binary's exit statuses, as a shell script sees them:
#   exit_statuses.sh QMPROG
set -uo pipefail
qmprog=$(realpath "$1")
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
expect() {  # expect STATUS DESCRIPTION COMMAND...
  local want=$1 what=$2
  shift 2
  local err
  err=$("$@" 2>&1 >/dev/null)
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "$what: status $got, not $want ($err)"
    failed=1
  elif [ "$want" -ne 0 ] && [[ "$err" != "qmprog: "* ]]; then
    echo "$what: the message does not start with 'qmprog: ': $err"
    failed=1
  fi
}
expect 0 "--version" "$qmprog" --version
expect 2 "an unknown option" "$qmprog" --bogus
expect 2 "an empty --sim" "$qmprog" --sim ''
expect 2 "--port with --sim" "$qmprog" --port /dev/parport1 --sim p.sim
expect 3 "--help to a full disk" sh -c "'$qmprog' --help >/dev/full"
expect 3 "--version to a full disk" sh -c "'$qmprog' --version >/dev/full"
expect 3 "no terminal" sh -c "'$qmprog' --sim p.sim </dev/null"
exit $failed
