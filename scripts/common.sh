# SPDX-License-Identifier: MIT
# Shared by the scripts: the repository root and a configured, built tree.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# build_tree DIR [cmake options...]: configures DIR once and builds it.
build_tree() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}

# For scripts that run programs for a while (scripts/run, the program
# benchmark): background_init makes a work folder $WORK and an exit trap that
# stops every process in BACKGROUND_PIDS, last started first, then removes
# the folder.
background_init() {
  WORK="$(mktemp -d)"
  BACKGROUND_PIDS=()
  trap background_cleanup EXIT
}

background_cleanup() {
  local i
  for (( i=${#BACKGROUND_PIDS[@]}-1; i>=0; i-- )); do
    kill "${BACKGROUND_PIDS[i]}" 2>/dev/null || true
    wait "${BACKGROUND_PIDS[i]}" 2>/dev/null || true
  done
  rm -rf "$WORK"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.2 s; false on timeout.
wait_for() {
  local tries=$(( $1 * 5 ))
  shift
  while (( tries-- > 0 )); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# start_xvfb WHO: a virtual screen for the programs started after it
# (exports DISPLAY); WHO names the script in its error message.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  BACKGROUND_PIDS+=($!)
  wait_for 10 test -s "$WORK/display" || { echo "$1: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$WORK/display")"
}

# start_jack_dummy WHO: a JACK dummy server at 44100 Hz, 512 frames a
# period, on one of scripts/audio-rig's JACK slots (which bounds its own
# wait for one); ready when this returns, with its name in JACK_NAME.
start_jack_dummy() {
  "$ROOT/scripts/audio-rig" jack-exec 44100 >"$WORK/jackd.log" 2>&1 &
  BACKGROUND_PIDS+=($!)
  local rig=$!
  while ! grep -q '^audio-rig: JACK slot ' "$WORK/jackd.log" && kill -0 "$rig" 2>/dev/null; do sleep 0.2; done
  JACK_NAME="$(sed -n 's/^audio-rig: JACK slot [0-9]*, server //p' "$WORK/jackd.log")"
  [ -n "$JACK_NAME" ] && wait_for 10 env JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_START_SERVER=1 jack_lsp \
    || { echo "$1: the JACK dummy device did not start" >&2; cat "$WORK/jackd.log" >&2; exit 1; }
}
