#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU use of the whole program beside the meter programs users already run,
# all at the same time on one JACK dummy server, each under an X server of
# its own (Xvfb), over the same MEASURE_S seconds:
#   - dizide playing Demo.wav on repeat on PortAudio's JACK host API, at
#     its default frame rate and with --frame-rate 60,
#   - dizide playing it on repeat on the ALSA path, through ALSA's jack plug-in,
#   - dizide stopped with its window shown (the stream runs on, passing the
#     dummy device's silent input),
#   - jmeters and meterbridge, each fed by its own `mpg123 -o jack`
#     playing the same audio (as MP3), connected with jack_connect,
#   - and, given a second build folder, that build of dizide playing as the
#     first does: the cost before a change, measured in the same run.
# For each: the program's CPU and its X server's, as shares of one core, from
# /proc, and the frames a second that reach its X server (counted with the X
# DAMAGE extension); of the stopped dizide also its main thread's alone; then
# dizide's ratios to the others and to the targets.
# Usage: bench_program.sh [BUILD_DIR [BASELINE_BUILD_DIR]]
#   (default: the repository's build/, no baseline)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
BUILD="${1:-$ROOT/build}"
BASELINE="${2:-}"
PROGRAM="$BUILD/dizide"
DEMO="$BUILD/Demo.wav"
FRAME_COUNTER="$BUILD/xdamage_frames"
MEASURE_S="${MEASURE_S:-30}"
WARMUP_S=3
DEMO_LENGTH_S=9  # Demo.wav is a little shorter: after this a pass has ended
SETTLE_S=5       # and after this the stopped meter's readings rest on the silence
REPEAT_CHECKBOX_X=200  # inside CheckBoxRepeat (184, 75, 56 x 19), window coordinates
REPEAT_CHECKBOX_Y=84
TICKS_PER_S="$(getconf CLK_TCK)"

for f in "$PROGRAM" "$FRAME_COUNTER"; do
  [ -x "$f" ] || { echo "bench_program: $f is missing: build first (scripts/bench does)"; exit 1; }
done
[ -f "$DEMO" ] || { echo "bench_program: $DEMO is missing: build first"; exit 1; }
WINDOW_TITLE="$(window_title "$BUILD")"
if [ -n "$BASELINE" ]; then
  [ -x "$BASELINE/dizide" ] || { echo "bench_program: no program in the baseline build $BASELINE"; exit 1; }
fi

background_init

# cpu_ticks PID: user + system clock ticks the process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# thread_ns PID: nanoseconds the process's main thread has run so far.
thread_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }

# share TICKS: the share of one core over the measurement, as a decimal fraction.
share() { awk -v t="$1" -v s="$MEASURE_S" -v hz="$TICKS_PER_S" 'BEGIN { printf "%.4f", t / hz / s }'; }

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# own_xvfb TAG: an X server for one program; sets DISPLAYS[TAG] and XVFB[TAG].
declare -A DISPLAYS XVFB
own_xvfb() {
  start_xvfb bench_program "$1"
  XVFB[$1]="$XVFB_PID"
  DISPLAYS[$1]="$XVFB_DISPLAY"
}

start_jack_dummy bench_program
export JACK_DEFAULT_SERVER="$JACK_SERVER" JACK_NO_START_SERVER=1

# Two HOMEs: in one ALSA offers no device, so PortAudio's default host API is
# JACK; in the other ALSA's default device plays into this JACK server
# through ALSA's jack plug-in.
"$ROOT/scripts/audio-rig" nodevice "$WORK/jack-home"
"$ROOT/scripts/audio-rig" alsa-jack "$WORK/alsa-home"
lame --quiet -b 192 "$DEMO" "$WORK/Demo.mp3"

# name|tag|pid of everything measured; the tag names its X server, if any.
measured=()

# start_dizide TAG PROGRAM HOME REPEAT [ARGUMENT...]: dizide on its own X
# server, playing Demo.wav once (REPEAT 0) or on repeat (1).
start_dizide() {
  local tag="$1" program="$2" home="$3" repeat="$4"
  shift 4
  own_xvfb "$tag"
  DISPLAY="${DISPLAYS[$tag]}" HOME="$home" "$program" "$@" >"$WORK/$tag.log" 2>&1 &
  BACKGROUND_PIDS+=($!)
  PIDS[$tag]=$!
  DISPLAY="${DISPLAYS[$tag]}" wait_for 20 xdotool search --name "^$WINDOW_TITLE\$" \
    || { echo "bench_program: the window of $tag did not appear"; cat "$WORK/$tag.log"; exit 1; }
  if [ "$repeat" = 1 ]; then
    local window
    window="$(DISPLAY="${DISPLAYS[$tag]}" xdotool search --name "^$WINDOW_TITLE\$" | head -n1)"
    DISPLAY="${DISPLAYS[$tag]}" xdotool mousemove --window "$window" "$REPEAT_CHECKBOX_X" "$REPEAT_CHECKBOX_Y" click 1
  fi
}

# new_jack_ports BEFORE: the ports jack_lsp lists now that it did not list
# in the file BEFORE; has_new_jack_ports BEFORE [PATTERN]: whether two of
# them (matching PATTERN) are there, the stereo pair every program here
# registers.
new_jack_ports() { jack_lsp | grep -vxFf "$1" || true; }
has_new_jack_ports() { [ "$(new_jack_ports "$1" | grep -cE "${2:-.}")" -ge 2 ]; }

# start_fed_meter TAG INPUTS COMMAND...: a meter program on its own X
# server, and an `mpg123 -o jack` playing Demo.mp3 on repeat that is
# connected to it with jack_connect once both are up; INPUTS matches the
# names of the meter's two input ports.
start_fed_meter() {
  local tag="$1" input_ports="$2"
  shift 2
  own_xvfb "$tag"
  jack_lsp >"$WORK/ports.before"
  local attempt
  for attempt in 1 2; do
    DISPLAY="${DISPLAYS[$tag]}" "$@" >"$WORK/$tag.log" 2>&1 &
    BACKGROUND_PIDS+=($!)
    PIDS[$tag]=$!
    wait_for 10 has_new_jack_ports "$WORK/ports.before" "$input_ports" && break
    # meterbridge's SDL now and then fails to open a display that has just
    # come up: once more.
    if [ "$attempt" = 2 ] || kill -0 "${PIDS[$tag]}" 2>/dev/null; then
      echo "bench_program: $tag did not join the JACK server (display ${DISPLAYS[$tag]})"
      cat "$WORK/$tag.log" "$WORK/xvfb.$tag.log"
      exit 1
    fi
    sleep 1
  done
  mapfile -t inputs < <(new_jack_ports "$WORK/ports.before" | grep -E "$input_ports")
  # mpg123's JACK output now and then crashes as it starts: once more.
  local i
  for i in 1 2 3; do
    jack_lsp >"$WORK/ports.before"
    mpg123 -q -o jack -a none --loop -1 "$WORK/Demo.mp3" >"$WORK/$tag.mpg123.log" 2>&1 &
    BACKGROUND_PIDS+=($!)
    PIDS[$tag.mpg123]=$!
    wait_for 10 has_new_jack_ports "$WORK/ports.before" || true
    mapfile -t outputs < <(new_jack_ports "$WORK/ports.before")
    [ "${#outputs[@]}" -ge 2 ] && kill -0 "${PIDS[$tag.mpg123]}" 2>/dev/null && break
    kill "${PIDS[$tag.mpg123]}" 2>/dev/null || true
    wait "${PIDS[$tag.mpg123]}" 2>/dev/null || true
  done
  [ "${#outputs[@]}" -ge 2 ] \
    || { echo "bench_program: mpg123 for $tag did not join the JACK server"; cat "$WORK/$tag.mpg123.log"; exit 1; }
  for i in 0 1; do
    jack_connect "${outputs[i]}" "${inputs[i]}"
  done
}

declare -A PIDS
# The stopped one first: its single pass of Demo.wav ends, and its meter
# comes to rest, while the others warm up.
start_dizide stopped "$PROGRAM" "$WORK/jack-home" 0
stopped_from=$SECONDS
start_dizide jack "$PROGRAM" "$WORK/jack-home" 1
start_dizide jack60 "$PROGRAM" "$WORK/jack-home" 1 --frame-rate 60
start_dizide alsa "$PROGRAM" "$WORK/alsa-home" 1
if [ -n "$BASELINE" ]; then
  start_dizide baseline "$BASELINE/dizide" "$WORK/jack-home" 1
  start_dizide baseline-alsa "$BASELINE/dizide" "$WORK/alsa-home" 1
fi
start_fed_meter jmeters ':in-[12]$' jmeters -name "jmeters-bench" L R
# meterbridge wants ports to meter: the silent capture ports, beside mpg123.
start_fed_meter meterbridge ':meter_[12]$' meterbridge -n "meterbridge-bench" system:capture_1 system:capture_2

wait_left=$(( DEMO_LENGTH_S + SETTLE_S - (SECONDS - stopped_from) ))
sleep "$(( wait_left > WARMUP_S ? wait_left : WARMUP_S ))"

tags=(jack jack60 alsa stopped jmeters meterbridge)
[ -n "$BASELINE" ] && tags+=(baseline baseline-alsa)
declare -A start xstart
counters=()
for tag in "${tags[@]}"; do
  start[$tag]="$(cpu_ticks "${PIDS[$tag]}")"
  xstart[$tag]="$(cpu_ticks "${XVFB[$tag]}")"
  DISPLAY="${DISPLAYS[$tag]}" "$FRAME_COUNTER" "$MEASURE_S" >"$WORK/$tag.frames" &
  counters+=($!)
done
for tag in jmeters meterbridge; do start[$tag.mpg123]="$(cpu_ticks "${PIDS[$tag.mpg123]}")"; done
stopped_main_from="$(thread_ns "${PIDS[stopped]}")"
wait "${counters[@]}"  # they count for MEASURE_S seconds
stopped_main_ns=$(( $(thread_ns "${PIDS[stopped]}") - stopped_main_from ))

declare -A own x both
for tag in "${tags[@]}"; do
  kill -0 "${PIDS[$tag]}" 2>/dev/null || { echo "bench_program: $tag ended early"; cat "$WORK/$tag.log"; exit 1; }
  own[$tag]=$(( $(cpu_ticks "${PIDS[$tag]}") - start[$tag] ))
  x[$tag]=$(( $(cpu_ticks "${XVFB[$tag]}") - xstart[$tag] ))
  both[$tag]=$(( own[$tag] + x[$tag] ))
done

declare -A label=(
  [jack]="dizide playing Demo.wav on repeat (PortAudio's JACK host API)"
  [jack60]="dizide as above, --frame-rate 60"
  [alsa]="dizide playing Demo.wav on repeat (ALSA's jack plug-in)"
  [stopped]="dizide stopped, window shown"
  [jmeters]="jmeters (JACK meter)"
  [meterbridge]="meterbridge"
  [baseline]="dizide as built in $(basename "$BASELINE") (JACK host API)"
  [baseline-alsa]="dizide as built in $(basename "$BASELINE") (ALSA's jack plug-in)"
)
echo "Shares of one core over the same ${MEASURE_S} s, on one JACK dummy server, each under its own Xvfb:"
printf '%-64s %8s %8s %8s %9s\n' "program" "itself" "X" "both" "frames/s"
declare -A fps
for tag in "${tags[@]}"; do
  read -r frames seconds <"$WORK/$tag.frames"
  fps[$tag]="$(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", f / s }')"
done
for tag in "${tags[@]}"; do
  printf '%-64s %8s %8s %8s %9s\n' "${label[$tag]}" "$(share "${own[$tag]}")" "$(share "${x[$tag]}")" \
    "$(share "${both[$tag]}")" "${fps[$tag]}"
done
for tag in jmeters meterbridge; do
  printf '%-64s %8s %8s %8s %9s\n' "mpg123 -o jack feeding $tag" \
    "$(share $(( $(cpu_ticks "${PIDS[$tag.mpg123]}") - start[$tag.mpg123] )))" - - -
done

echo "Ratios, each program with its X server:"
for tag in jack alsa; do
  echo "  ${label[$tag]} / jmeters = $(ratio "${both[$tag]}" "${both[jmeters]}") (target at most 2)," \
       "/ meterbridge = $(ratio "${both[$tag]}" "${both[meterbridge]}")"
done
echo "  ${label[jack60]} / jmeters = $(ratio "${both[jack60]}" "${both[jmeters]}") (target at most 3)"
echo "  ${label[stopped]} / jmeters = $(ratio "${both[stopped]}" "${both[jmeters]}") (target at most 0.6)"
if [ -n "$BASELINE" ]; then
  echo "  dizide playing (JACK host API) / the baseline build = $(ratio "${both[jack]}" "${both[baseline]}")"
  echo "  dizide playing (ALSA's jack plug-in) / the baseline build = $(ratio "${both[alsa]}" "${both[baseline-alsa]}")"
  echo "  the baseline build (JACK host API) / jmeters = $(ratio "${both[baseline]}" "${both[jmeters]}")," \
       "(ALSA's jack plug-in) / jmeters = $(ratio "${both[baseline-alsa]}" "${both[jmeters]}")"
fi
echo "dizide stopped: its main thread $(awk -v n="$stopped_main_ns" -v s="$MEASURE_S" 'BEGIN { printf "%.4f", n / 1e9 / s }')" \
     "of one core (target at most 0.001)"
echo "Frames a second reaching X against the chosen rate (target within 0.9 to 1.1):" \
     "default $(ratio "${fps[jack]}" 30), ALSA $(ratio "${fps[alsa]}" 30), --frame-rate 60 $(ratio "${fps[jack60]}" 60)"
