#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU use of the whole program while it plays Demo.wav on repeat on a JACK
# dummy device under Xvfb, beside `mpg123 -o jack` and sox's `play` (through
# ALSA's JACK plugin) playing the same audio on the same server at the same
# time. Each figure is a share of one core over the same 20 s; the program's
# is also given as a ratio to each reference. Then the program's share while
# it stands stopped (the stream runs on, passing silence).
# Usage: bench_program.sh [BUILD_DIR]  (default: the repository's build/)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
BUILD="${1:-$ROOT/build}"
PROGRAM="$BUILD/dizide"
DEMO="$BUILD/Demo.wav"
WINDOW_TITLE="Dizide  V0.14 - test of TAudioLevelMeterGUI"
MEASURE_S=20
STOPPED_S=10
WARMUP_S=2
DEMO_LENGTH_S=9  # Demo.wav is a little shorter: after this a pass has ended
REPEAT_CHECKBOX_X=200  # inside CheckBoxRepeat (184, 75, 56 x 19), window coordinates
REPEAT_CHECKBOX_Y=84
TICKS_PER_S="$(getconf CLK_TCK)"

[ -x "$PROGRAM" ] && [ -f "$DEMO" ] || { echo "bench_program: build the program first (scripts/bench does)"; exit 1; }

background_init

# cpu_ticks PID: user + system clock ticks the process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# share TICKS SECONDS: the share of one core, as a decimal fraction.
share() { awk -v t="$1" -v s="$2" -v hz="$TICKS_PER_S" 'BEGIN { printf "%.4f", t / hz / s }'; }

start_xvfb bench_program

start_jack_dummy bench_program
jack_name="$JACK_NAME"
export JACK_NO_START_SERVER=1

# A HOME of our own, with ALSA's default device routed to this JACK server
# for sox (Debian's sox has no JACK driver of its own).
mkdir -p "$WORK/home"
cat >"$WORK/home/.asoundrc" <<'EOF'
pcm.!default {
  type plug
  slave.pcm { type jack playback_ports { 0 system:playback_1 1 system:playback_2 } }
}
EOF
lame --quiet -b 192 "$DEMO" "$WORK/Demo.mp3"

client_env=(HOME="$WORK/home" JACK_DEFAULT_SERVER="$jack_name")

env "${client_env[@]}" "$PROGRAM" >"$WORK/dizide.log" 2>&1 &
program=$!
BACKGROUND_PIDS+=($program)
window=""
wait_for 20 xdotool search --name "^$WINDOW_TITLE\$" || { echo "bench_program: the window did not appear"; exit 1; }
window="$(xdotool search --name "^$WINDOW_TITLE\$" | head -n1)"
# Demo.wav plays from the start; checking Repeat keeps it playing.
xdotool mousemove --window "$window" "$REPEAT_CHECKBOX_X" "$REPEAT_CHECKBOX_Y" click 1

# name|pid|log of each reference player.
references=()
env "${client_env[@]}" mpg123 -q -o jack --loop -1 "$WORK/Demo.mp3" >"$WORK/mpg123.log" 2>&1 &
references+=("mpg123 -o jack|$!|$WORK/mpg123.log")
BACKGROUND_PIDS+=($!)
env "${client_env[@]}" play -q "$DEMO" repeat 99 >"$WORK/play.log" 2>&1 &
references+=("sox play (ALSA jack plugin)|$!|$WORK/play.log")
BACKGROUND_PIDS+=($!)

sleep "$WARMUP_S"
declare -A start
start[$program]="$(cpu_ticks "$program")"
for entry in "${references[@]}"; do
  IFS='|' read -r name pid log <<<"$entry"
  start[$pid]="$(cpu_ticks "$pid" 2>/dev/null || echo none)"
done
sleep "$MEASURE_S"

kill -0 "$program" 2>/dev/null || { echo "bench_program: the program ended early"; cat "$WORK/dizide.log"; exit 1; }
program_ticks=$(( $(cpu_ticks "$program") - start[$program] ))
program_share="$(share "$program_ticks" "$MEASURE_S")"
echo "dizide playing Demo.wav on repeat: $program_share of one core over ${MEASURE_S} s"
for entry in "${references[@]}"; do
  IFS='|' read -r name pid log <<<"$entry"
  if [ "${start[$pid]}" = none ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "$name: could not play on the JACK dummy device: $(head -c 300 "$log" | tr '\n' ' ')"
    continue
  fi
  ticks=$(( $(cpu_ticks "$pid") - start[$pid] ))
  ratio="$(awk -v a="$program_ticks" -v b="$ticks" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a (no measurable CPU)" }')"
  echo "$name: $(share "$ticks" "$MEASURE_S") of one core; dizide / $name = $ratio"
done

# Clearing Repeat lets the pass run to its end; then the player stands stopped.
xdotool mousemove --window "$window" "$REPEAT_CHECKBOX_X" "$REPEAT_CHECKBOX_Y" click 1
sleep "$DEMO_LENGTH_S"
before="$(cpu_ticks "$program")"
sleep "$STOPPED_S"
stopped_share="$(share $(( $(cpu_ticks "$program") - before )) "$STOPPED_S")"
echo "dizide stopped (stream running, level meter ticking): $stopped_share of one core over ${STOPPED_S} s"
echo "dizide stopped / playing = $(awk -v a="$stopped_share" -v b="$program_share" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')"
