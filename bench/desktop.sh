#!/usr/bin/env bash
# The whole program on a private Xvfb display with openbox, once with SDL's
# accelerated window surface (SDL_FRAMEBUFFER_ACCELERATION=1: an OpenGL window,
# software-rendered without a GPU; the program's former behaviour) and once with
# the plain framebuffer (=0, what the program asks for now). For each: the
# median time from exec to the first frame on the screen over LAUNCHES starts,
# then the processor time (% of one core) and the peak resident memory (VmHWM)
# of the program idle (capturing the file microphone) for INTERVAL seconds, and
# playing a song from the corpus through the built-in synthesizer for as long.
# Reports only; nothing is judged.
#
#   bench/desktop.sh [BUILD_DIR]    (default: build/desktop-release, made here)
#   INTERVAL=30 LAUNCHES=5 SONG=path/to/song.kar   (the defaults; the song: a karaoke
#   file of the corpus)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
build=${1:-$source_dir/build/desktop-release}
seconds=${INTERVAL:-30}
launches=${LAUNCHES:-5}

command -v Xvfb >/dev/null && command -v openbox >/dev/null ||
  { echo "Xvfb and openbox are needed: scripts/install-deps installs them" >&2; exit 2; }

if [[ ! -x $build/bin/desktop-bench || ! -x $build/bin/vokar ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target vokar desktop-bench
fi

# The corpus where the tests look for it: VOKAR_CORPUS_DIR, else
# ../shared/corpus/midi beside the checkout.
song=${SONG:-${VOKAR_CORPUS_DIR:-$source_dir/../shared/corpus/midi}/abc2midi-new-york-girls.kar}
[[ -f $song ]] || { echo "no song at $song (set SONG or VOKAR_CORPUS_DIR)" >&2; exit 2; }

# No sound card here: SDL's dummy audio driver consumes the synthesizer's output
# in real time.
export SDL_AUDIODRIVER=dummy
declare -A result
for acceleration in 1 0; do
  result[$acceleration]=$(SDL_FRAMEBUFFER_ACCELERATION=$acceleration \
    "$build/bin/desktop-bench" "$song" "$seconds" "$launches")
done

echo "vokar on Xvfb + openbox, $(basename "$song"), ${seconds} s per interval, median of $launches launches"
printf '%-34s %14s %14s\n' "" "accelerated=1" "plain=0"
row() {  # label, field number, unit
  printf '%-34s %14s %14s\n' "$1" \
    "$(echo "${result[1]}" | awk -v f="$2" '{print $f}') $3" \
    "$(echo "${result[0]}" | awk -v f="$2" '{print $f}') $3"
}
row "exec to first frame" 1 ms
row "idle: processor (% of one core)" 2 %
row "idle: peak resident (VmHWM)" 3 kB
row "playing: processor (% of one core)" 4 %
row "playing: peak resident (VmHWM)" 5 kB
