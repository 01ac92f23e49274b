# SPDX-License-Identifier: MIT
# Shared by the scripts: the repository root, the program's window title, a
# configured and built tree, the processes a script runs in the background,
# virtual screens and JACK dummy servers.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# window_title BUILD_DIR: the title of the program's window, by which the
# scripts find it, as the build in BUILD_DIR made it.
window_title() {
  cat "$1/window-title"
}

# build_tree DIR [cmake options...]: configures DIR once and builds it:
# everything, or only the targets named in BUILD_TARGETS.
build_tree() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  # shellcheck disable=SC2086  # the targets are words of their own
  cmake --build "$ROOT/$dir" -j "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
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

# start_xvfb WHO [TAG]: a virtual screen (Xvfb) in the background, ready
# when this returns, with its display in XVFB_DISPLAY and its PID in
# XVFB_PID and BACKGROUND_PIDS; TAG tells the files of several apart. WHO
# names the script in its error message.
start_xvfb() {
  local files="$WORK/xvfb${2:+.$2}"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$files.display" 2>"$files.log" &
  XVFB_PID=$!
  BACKGROUND_PIDS+=("$XVFB_PID")
  wait_for 10 test -s "$files.display" || { echo "$1: Xvfb did not start" >&2; cat "$files.log" >&2; exit 1; }
  XVFB_DISPLAY=":$(head -n1 "$files.display")"
}

# JACK dummy servers, for scripts/audio-rig and the scripts that run the
# program. Every server first takes one of the JACK slots (scripts/audio-rig
# says why) and is named after it, dizide-jack-N. The slots' folder and
# count and the waits are those of the tests' rig too.
source "$ROOT/scripts/jack-rig.conf"

# take_jack_slot: takes a free JACK slot on the descriptor JACK_SLOT_FD,
# which every later child of this shell inherits, and names the server
# after it in JACK_SERVER; ends the script when none frees in time.
take_jack_slot() {
  local deadline=$(( SECONDS + JACK_SLOT_WAIT )) i
  # The slots are files that every user may lock, made once.
  (umask 0 && mkdir -p "$JACK_SLOT_DIR" \
    && for (( i = 0; i < JACK_SLOT_COUNT; i++ )); do : >>"$JACK_SLOT_DIR/$i" 2>/dev/null || true; done)
  while :; do
    for (( i = 0; i < JACK_SLOT_COUNT; i++ )); do
      exec {JACK_SLOT_FD}<"$JACK_SLOT_DIR/$i"
      if flock -n "$JACK_SLOT_FD"; then
        JACK_SERVER="dizide-jack-$i"
        return 0
      fi
      exec {JACK_SLOT_FD}<&-
    done
    if (( SECONDS >= deadline )); then
      echo "$(basename "$0"): no JACK slot in $JACK_SLOT_DIR came free within $JACK_SLOT_WAIT s" >&2
      exit 1
    fi
    sleep 0.2
  done
}

# jack_dummy_command RATE: in JACK_COMMAND, the JACK dummy server of the slot
# taken: RATE Hz, 512 frames a period, 2 inputs and 2 outputs.
jack_dummy_command() {
  JACK_COMMAND=(jackd --no-realtime -n "$JACK_SERVER" -d dummy -r "$1" -p 512 -C 2 -P 2)
}

# jack_wait_ready NAME [SECONDS]: true once the server NAME serves, false
# when it does not within SECONDS (default JACK_READY_WAIT).
jack_wait_ready() {
  JACK_NO_START_SERVER=1 jack_wait -s "$1" -w -t "${2:-$JACK_READY_WAIT}" >/dev/null 2>&1
}

# start_jack_server RATE LOG: starts a JACK dummy server at RATE Hz in the
# background, its output in LOG, once it holds a slot, and waits until it
# serves. Its PID is in JACK_PID, and in BACKGROUND_PIDS with the other
# processes of the script, its name in JACK_SERVER. False when it does not
# serve in time; it still runs then.
start_jack_server() {
  take_jack_slot
  jack_dummy_command "$1"
  "${JACK_COMMAND[@]}" >"$2" 2>&1 &
  JACK_PID=$!
  BACKGROUND_PIDS+=("$JACK_PID")
  exec {JACK_SLOT_FD}<&-  # the server holds the slot, and nothing started after it
  jack_wait_ready "$JACK_SERVER"
}

# start_jack_dummy WHO: for scripts that began with background_init: a JACK
# dummy server at 44100 Hz, ready when this returns, with its name in
# JACK_SERVER; WHO names the script in its error message.
start_jack_dummy() {
  start_jack_server 44100 "$WORK/jackd.log" \
    || { echo "$1: the JACK dummy device did not start" >&2; cat "$WORK/jackd.log" >&2; exit 1; }
}
