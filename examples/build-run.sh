#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as a build step: in the
# folder DIR, in the build tree's prefix, on the display (an Xvfb of its own
# when none is set, since the program opens windows). The build steps that
# make the COBOL demonstration program's panel file and copy member use it.
#
# Usage: examples/build-run.sh DIR PROGRAM [ARGS...]   (BUILD_DIR names the
# build tree.) The exit status is the program's.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

dir=${1:?usage: build-run.sh DIR PROGRAM [ARGS...]}
shift
trap cleanup_env EXIT
ensure_prefix >&2 || exit 1
ensure_display >&2 || exit 1
# As in scripts/cobc-win: a wineserver this step starts leaves with the
# program; one that is running already is used and left alone.
wineserver -p0 >/dev/null 2>&1 </dev/null
cd "$dir" || exit 1
# The output goes through a file, as in scripts/wine-exec.
out=$(mktemp)
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
# Wine's helper processes hold the display of their own Xvfb: they leave
# with the wineserver before that display goes.
if [ -n "$STARTED_XVFB_PID" ]; then
  timeout 20 wineserver -w
fi
exit $rc
