#!/usr/bin/env bash
# Times vokar-analyze against aubio's pitch trackers yinfft and yin (aubiopitch,
# Debian package aubio-tools, installed by `scripts/install-deps --extra`; the
# method option is -p in Debian's aubio 0.4, where -m means "mix input")
# on the same 10-minute sung-like file: a melody of harmonic tones with vibrato
# and noise, made here by make-melody. The three programs run in turn, RUNS
# times; the best time of each is kept. Prints each program's speed as a multiple
# of real time, the ratios, and each program's accuracy: the share of voiced
# frames within 50 cents of the known melody.
#
#   bench/compare_analyzers.sh [BUILD_DIR]     (a Release build; default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$build/bin
runs=${RUNS:-3}
seconds=${SECONDS_OF_AUDIO:-600}

for tool in "$bin/vokar-analyze" "$bin/make-melody"; do
  [[ -x $tool ]] || { echo "missing $tool: build the Release configuration first" >&2; exit 2; }
done
command -v aubiopitch >/dev/null ||
  { echo "aubiopitch not found: run scripts/install-deps --extra (package aubio-tools)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/melody.wav
"$bin/make-melody" "$file" "$seconds" 1

# Wall time depends on what else the machine runs; processor time (user +
# system) much less, so both are kept: the best of the runs for each.
declare -A best cpu
run() {  # name, output, command...
  local name=$1 out=$2; shift 2
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$out" 2>/dev/null
  local wall user system
  read -r wall user system <"$work/time"
  local c
  c=$(echo "$user + $system" | bc -l)
  if [[ -z ${best[$name]:-} ]] || (( $(echo "$wall < ${best[$name]}" | bc -l) )); then
    best[$name]=$wall
  fi
  if [[ -z ${cpu[$name]:-} ]] || (( $(echo "$c < ${cpu[$name]}" | bc -l) )); then
    cpu[$name]=$c
  fi
}

for ((r = 1; r <= runs; r++)); do
  run vokar "$work/vokar.csv" "$bin/vokar-analyze" "$file"
  run yinfft "$work/yinfft.txt" aubiopitch -p yinfft -i "$file"
  run yin "$work/yin.txt" aubiopitch -p yin -i "$file"
done

# Accuracy against the melody: frames whose time falls inside a note (30 ms
# away from its edges) count as voiced; a frame is right when its pitch is within
# 50 cents of the note with its 30-cent, 5.5 Hz vibrato.
accuracy() {  # format (vokar|aubio), file, delay in s subtracted from the times
  python3 - "$1" "$2" "$file.truth" "${3:-0}" <<'PY'
import bisect, math, sys
form, path, truth_path = sys.argv[1:4]
delay = float(sys.argv[4])
notes = [tuple(map(float, l.split(','))) for l in open(truth_path)]
starts = [n[0] for n in notes]
def truth(t):
    i = bisect.bisect_right(starts, t) - 1
    if i < 0:
        return 0
    s, d, m = notes[i]
    if t >= s + d:
        return 0
    if t < s + 0.03 or t > s + d - 0.03:
        return -1
    return m * 100 + 30 * math.sin(2 * math.pi * 5.5 * (t - s))
right = voiced = 0
for line in open(path):
    parts = line.replace(',', ' ').split()
    if len(parts) < 2 or not parts[0][0].isdigit():
        continue
    if form == 'vokar':
        t, cents = float(parts[0]) / 1000, float(parts[1])
    else:
        t, f = float(parts[0]), float(parts[1])
        cents = 6900 + 1200 * math.log2(f / 440) if f > 0 else 0
    expected = truth(t - delay)
    if expected > 0:
        voiced += 1
        right += cents > 0 and abs(cents - expected) <= 50
print(f"{100 * right / max(voiced, 1):.1f} % of {voiced} voiced frames")
PY
}

printf '%s s of audio, best of %s runs (load average %s)\n' "$seconds" "$runs" \
  "$(cut -d' ' -f1 /proc/loadavg)"
printf '%-8s %9s %14s %9s %14s\n' "" wall "x real time" cpu "x real time"
for name in vokar yinfft yin; do
  printf '%-8s %8.3fs %14.1f %8.3fs %14.1f\n' "$name" "${best[$name]}" \
    "$(echo "$seconds / ${best[$name]}" | bc -l)" "${cpu[$name]}" \
    "$(echo "$seconds / ${cpu[$name]}" | bc -l)"
done
for other in yinfft yin; do
  printf 'vokar-analyze / aubiopitch %-6s: %.2f x as fast (wall), %.2f x (cpu)\n' "$other" \
    "$(echo "${best[$other]} / ${best[vokar]}" | bc -l)" \
    "$(echo "${cpu[$other]} / ${cpu[vokar]}" | bc -l)"
done
echo "accuracy (within 50 cents):"
printf '  vokar   %s\n' "$(accuracy vokar "$work/vokar.csv")"
# The 13-value median hands out each value six windows (about 45 ms) later
# than the window it is stamped with.
printf '  vokar, median delay of 45 ms allowed for: %s\n' \
  "$(accuracy vokar "$work/vokar.csv" 0.045)"
printf '  yinfft  %s\n' "$(accuracy aubio "$work/yinfft.txt")"
printf '  yin     %s\n' "$(accuracy aubio "$work/yin.txt")"
