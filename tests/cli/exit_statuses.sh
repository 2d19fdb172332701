#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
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
# said STATUS MESSAGE DESCRIPTION COMMAND...: the status and the whole of stderr.
said() {
  local want=$1 message=$2 what=$3
  shift 3
  local err
  err=$(timeout 10 "$@" 2>&1 >/dev/null)
  local got=$?
  if [ "$got" -ne "$want" ] || [ "$err" != "$message" ]; then
    echo "$what: status $got, not $want; said '$err', not '$message'"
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
# A simulated pager file it cannot use, told before the terminal is looked at.
mkdir folder
printf 'short' >short.sim
head -c 48 /dev/zero >good.sim
mkfifo fifo.sim
ln -s short.sim link.sim
said 3 "qmprog: folder: not a regular file" "a folder as the pager file" "$qmprog" --sim folder
said 3 "qmprog: fifo.sim: not a regular file" "a FIFO as the pager file" "$qmprog" --sim fifo.sim
said 3 "qmprog: /dev/null: not a regular file" "a device as the pager file" "$qmprog" --sim /dev/null
said 3 "qmprog: short.sim: not a pager file (it must hold 48 bytes)" "a 5-byte pager file" \
  "$qmprog" --sim short.sim
said 3 "qmprog: link.sim: not a pager file (it must hold 48 bytes)" "a link to a 5-byte pager file" \
  "$qmprog" --sim link.sim
said 3 "qmprog: nowhere/p.sim: cannot be made: No such file or directory" "a pager file in no folder" \
  "$qmprog" --sim nowhere/p.sim
said 3 "qmprog: short.sim/p.sim: cannot be made: Not a directory" "a pager file under a file" \
  "$qmprog" --sim short.sim/p.sim
# The station's own files are none of them the agent file, nor one another.
head -c 128 /dev/zero >QM300P2.DAT
said 3 "qmprog: qm300p2.dat: this is the agent file" "a trace onto the agent file" \
  "$qmprog" --sim good.sim --trace qm300p2.dat
said 3 "qmprog: ./QM300P2.DAT: this is the agent file" "a log onto the agent file" \
  "$qmprog" --sim good.sim --log ./QM300P2.DAT
said 3 "qmprog: link.sim: this is the simulated pager's file" "a trace onto the pager file" \
  "$qmprog" --sim short.sim --trace link.sim
said 3 "qmprog: good.sim: this is the programming log" "a trace onto the log" \
  "$qmprog" --log good.sim --trace good.sim --port /dev/null
[ "$(wc -c <QM300P2.DAT)" -eq 128 ] || { echo "the agent file was written"; failed=1; }
[ -e qm300p2.dat ] && { echo "a trace was made"; failed=1; }
# A usable one, made or not yet, gets as far as the terminal.
for sim in good.sim new.sim; do
  err=$("$qmprog" --sim "$sim" </dev/null 2>&1 >/dev/null)
  if [ $? -ne 3 ] || [[ "$err" == "qmprog: $sim:"* ]]; then
    echo "a usable pager file $sim is refused: $err"
    failed=1
  fi
done
[ -e new.sim ] && { echo "the check made new.sim"; failed=1; }
exit $failed
