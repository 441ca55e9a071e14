# Shared by the scripts: where things are, and the Wine environment.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}

# The Wine environment every test and program runs in: a 32-bit prefix inside
# the build tree, no Mono or Gecko, quiet.
wine_env() {
  export WINEPREFIX="$BUILD/wineprefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The marker of a finished prefix. Its name changes whenever the prefix
# set-up changes, so that prefixes made by an older set-up are made again.
PREFIX_READY=.prefix-ready-2

# The Windows faces the engine asks for by name, and the metric-compatible
# faces of fonts-liberation2 that Wine shows in their place: the fixed-pitch
# face stays fixed-pitch, with the widths Windows programs expect.
FONT_REPLACEMENTS=(
  "Courier New=Liberation Mono"
  "Arial=Liberation Sans"
  "Times New Roman=Liberation Serif"
)

# Creates the prefix once. The build's COBOL translate steps and the test
# run both ask for it, several at a time under a parallel build: a lock in
# the build tree lets one make it while the others wait and then find it
# made.
ensure_prefix() {
  wine_env
  if [ -f "$WINEPREFIX/$PREFIX_READY" ]; then
    return 0
  fi
  mkdir -p "$BUILD"
  (
    flock 9 || { echo "cannot lock $BUILD/.wineprefix.lock" >&2; exit 1; }
    if [ ! -f "$WINEPREFIX/$PREFIX_READY" ]; then
      make_prefix
    fi
  ) 9>"$BUILD/.wineprefix.lock"
}

# Makes the prefix anew (ensure_prefix holds the lock on descriptor 9,
# which Wine's processes do not inherit: a wineserver that outlived us must
# not keep it). Without a window manager Wine waits 2 s when a managed
# window closes; "Managed"="N" takes that away.
make_prefix() {
  echo "== creating Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 9>&- || { echo "wineboot failed" >&2; return 1; }
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&- \
    || { echo "cannot set the X11 driver setting" >&2; return 1; }
  local pair
  for pair in "${FONT_REPLACEMENTS[@]}"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f \
      >/dev/null 2>&1 9>&- || { echo "cannot set the font replacement ${pair%%=*}" >&2; return 1; }
  done
  wineserver -w 9>&-
  touch "$WINEPREFIX/$PREFIX_READY"
}

STARTED_XVFB_PID=
STARTED_WINESERVER=

# Starts Xvfb on a free display when none is set; remembers its process id.
ensure_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local n
  for n in $(seq 90 250); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      STARTED_XVFB_PID=$!
      local i
      for i in $(seq 1 100); do
        if [ -e "/tmp/.X11-unix/X$n" ]; then
          export DISPLAY=":$n"
          return 0
        fi
        if ! kill -0 "$STARTED_XVFB_PID" 2>/dev/null; then
          break
        fi
        sleep 0.1
      done
      kill "$STARTED_XVFB_PID" 2>/dev/null
      wait "$STARTED_XVFB_PID" 2>/dev/null
      STARTED_XVFB_PID=
    fi
  done
  echo "no free X display for Xvfb" >&2
  return 1
}

# One wineserver for the whole run, so that each program starts fast.
# A server that is already running for this prefix is not ours: it is used
# and left alone.
start_wineserver() {
  wine_env
  wineserver -f -p >/dev/null 2>&1 &
  local pid=$!
  sleep 0.3
  if kill -0 "$pid" 2>/dev/null; then
    STARTED_WINESERVER=$pid
  fi
  # Start Wine's services now, detached from any test's output.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

cleanup_env() {
  if [ -n "$STARTED_WINESERVER" ]; then
    wine_env
    wineserver -k 2>/dev/null
    wait "$STARTED_WINESERVER" 2>/dev/null
    STARTED_WINESERVER=
  fi
  if [ -n "$STARTED_XVFB_PID" ]; then
    kill "$STARTED_XVFB_PID" 2>/dev/null
    wait "$STARTED_XVFB_PID" 2>/dev/null
    STARTED_XVFB_PID=
  fi
}

configure_and_build() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw32.cmake" || return 1
  fi
  cmake --build "$BUILD" -j "$(nproc)"
}
