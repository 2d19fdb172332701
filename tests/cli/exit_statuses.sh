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
expect 2 "--fault without --sim" "$qmprog" --fault empty
said 2 "qmprog: unknown fault 'shaky' (the faults: empty, no-ack, stuck-low, flaky=N, other-agent=XX)
$("$qmprog" --bogus 2>&1 | tail -n +2)" "an unknown fault" "$qmprog" --sim p.sim --fault shaky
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
# A name the pager's writes cannot put a temporary file beside (it is 8
# longer), whether the file is still to be made or is there already.
long=$(printf 'p%.0s' $(seq 250))
said 3 "qmprog: $long: cannot be made: File name too long" "a pager file name too long for its writes" \
  "$qmprog" --sim "$long"
head -c 48 /dev/zero >"$long"
said 3 "qmprog: $long: cannot be written: File name too long" "an existing pager file too long a name for its writes" \
  "$qmprog" --sim "$long"
rm "$long"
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
# A trace takes only a new, an empty or an earlier trace file, a regular one,
# without waiting, and empties nothing for a start that fails.
printf 'time,operation\n' >programming-log.csv
said 3 "qmprog: cannot write the trace file programming-log.csv: not a bus trace (it is not empty and does not begin as one)" \
  "a trace onto a log" "$qmprog" --no-log --sim good.sim --trace programming-log.csv
[ "$(cat programming-log.csv)" = "time,operation" ] || { echo "the log was emptied by a trace"; failed=1; }
said 3 "qmprog: cannot write the trace file fifo.sim: not a regular file" "a trace onto a FIFO" \
  timeout 5 "$qmprog" --no-log --sim good.sim --trace fifo.sim
said 3 "qmprog: cannot write the trace file /dev/full: not a regular file" "a trace onto /dev/full" \
  "$qmprog" --no-log --sim good.sim --trace /dev/full
printf '# qmprog bus trace: every register access of every transaction on the cradle'"'"'s port.\nold\n' >old.trace
"$qmprog" --no-log --sim good.sim --trace old.trace </dev/null 2>/dev/null
[ "$(wc -l <old.trace)" -eq 2 ] || { echo "an earlier trace was emptied for a start that failed"; failed=1; }
"$qmprog" --no-log --sim good.sim --trace new.trace </dev/null 2>/dev/null
[ -e new.trace ] && { echo "a start that failed left its new trace behind"; failed=1; }
rm -f programming-log.csv old.trace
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
# qmprog log: 1 when a capcode 1 went to two pagers, 2 when a file is not a log.
header=time,operation,result,port,agent_code,pager_agent_code,capcode1,enable1,capcode2,enable2,capcode3,enable3,capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2
run() { printf '%s,program,complete,/dev/parport0,5A,5A,%s,ON,900000,ON,,,,,,,,,,\r\n' "$1" "$2"; }
{ printf '%s\r\n' "$header"; run T1 30018; run T2 30019; } >once.csv
{ printf '%s\r\n' "$header"; run T1 30018; run T2 30018; } >twice.csv
expect 0 "log: each capcode 1 once" "$qmprog" log once.csv
expect 1 "log: a capcode 1 twice" "$qmprog" log twice.csv
expect 1 "log --json: a capcode 1 twice" "$qmprog" log --json twice.csv
said 2 "qmprog: good.sim: not a programming log: its first line is not the log's header" "log: a pager file" \
  "$qmprog" log once.csv good.sim
expect 2 "log without a file" "$qmprog" log
expect 2 "log to a full disk" sh -c "'$qmprog' log once.csv >/dev/full"
[ "$("$qmprog" log --json once.csv | grep -c '"complete": 2,')" -eq 2 ] || { echo "log --json: no count"; failed=1; }
# show: 0 when every file is shown, 1 when one is not a configuration, 2 for
# a usage error; diff as diff(1) and cmp(1): 0 alike, 1 different, 2 trouble.
head -c 128 /dev/zero >zero.cfg
cp zero.cfg same.cfg
{ printf '\001'; head -c 127 /dev/zero; } >other.cfg
expect 0 "show of a configuration" "$qmprog" show zero.cfg
expect 1 "show of a missing file" "$qmprog" show zero.cfg missing.cfg
expect 2 "show without a file" "$qmprog" show
expect 0 "diff of two alike" "$qmprog" diff zero.cfg same.cfg
out=$("$qmprog" diff zero.cfg other.cfg 2>&1)
got=$?
[ "$got" -eq 1 ] && [[ "$out" == "--- zero.cfg"* ]] || { echo "diff of two that differ: status $got ($out)"; failed=1; }
expect 2 "diff of a missing file" "$qmprog" diff zero.cfg missing.cfg
expect 2 "diff of a file that is no configuration" "$qmprog" diff zero.cfg short.sim
expect 2 "diff with one file" "$qmprog" diff zero.cfg
expect 2 "diff of two that differ to a full disk" sh -c "'$qmprog' diff zero.cfg other.cfg >/dev/full"
expect 2 "registry without a command" "$qmprog" registry
expect 2 "registry with a password in the URI" "$qmprog" registry init postgresql://desk:pw@localhost/pagers
expect 3 "registry on a server that is not there" "$qmprog" registry show "host=$work port=5999 dbname=pagers"
ls -A | grep -q '^\.' && { echo "the check left a temporary file: $(ls -A | grep '^\.')"; failed=1; }
exit $failed
