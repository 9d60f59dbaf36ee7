#!/usr/bin/env bash
# Runs the soak program (its path, then its arguments) on an Xvfb of its own, stopped at the end.
# The suite's own display is shared by tests that type keys into the window titled "Corvane Tracker";
# the soak's tracker window, open for a minute, must not be the one they find.
set -euo pipefail
soak="$1"
shift
source "$(dirname "$0")/../../../scripts/lib/xvfb.sh"
start_xvfb
status=0
"$soak" "$@" || status=$?
exit "$status"
