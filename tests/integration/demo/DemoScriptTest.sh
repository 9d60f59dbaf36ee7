#!/usr/bin/env bash
# scripts/demo's own command line and its port check, which all come before it installs or builds
# anything: --help, refused arguments, and a port that another program holds.
#   DemoScriptTest.sh PATH_TO_DEMO PYTHON
set -euo pipefail
demo=$1
python=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect NAME STATUS TEXT STREAM -- command...: runs the command, checks its status and that TEXT is
# in the named stream (out or err).
expect() {
  local name=$1 want=$2 text=$3 stream=$4
  shift 5
  local out err status=0
  out=$(mktemp) err=$(mktemp)
  "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -ne "$want" ]; then fail "$name: status $status, expected $want; stderr: $(cat "$err")"; fi
  if ! grep -qF -- "$text" "$([ "$stream" = out ] && echo "$out" || echo "$err")"; then
    fail "$name: \"$text\" not on std$stream; stdout: $(cat "$out") stderr: $(cat "$err")"
  fi
  rm -f "$out" "$err"
}

expect "--help" 0 "CORVANE_DEMO_PORT" out -- "$demo" --help
expect "-h" 0 "Usage: scripts/demo [SECONDS]" out -- "$demo" -h
expect "seconds not a number" 2 "seconds must be a whole number above 0, got \"soon\"" err -- "$demo" soon
expect "two arguments" 2 "at most one argument" err -- "$demo" 5 6
expect "port out of range" 2 "CORVANE_DEMO_PORT must be a number from 1 to 65535, got \"70000\"" err -- \
  env CORVANE_DEMO_PORT=70000 "$demo" 5
expect "port not a number" 2 "got \"osc\"" err -- env CORVANE_DEMO_PORT=osc "$demo" 5

# A program holding a UDP port (bound to the loopback address only, which still keeps oscdump, which
# binds every address, from listening there).
fifo=$(mktemp -u)
mkfifo "$fifo"
"$python" -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
time.sleep(60)
' >"$fifo" &
holder=$!
trap 'kill "$holder" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r port <"$fifo"
expect "port taken" 1 "UDP port $port is taken by another program" err -- env CORVANE_DEMO_PORT="$port" "$demo" 5

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "all demo script checks passed"
