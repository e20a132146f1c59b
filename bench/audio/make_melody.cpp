// make-melody FILE.wav SECONDS [SEED] [RATE]: writes a sung-like melody (harmonic
// tones with vibrato and noise) and, in FILE.wav.truth, one line per note:
// start_s,duration_s,midi_note.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "melody.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-melody FILE.wav SECONDS [SEED] [RATE]\n");
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1;
  const int32_t rate = argc > 4 ? std::atoi(argv[4]) : 44100;
  const melody::Signal s = melody::Make(rate, seconds, seed);
  if (!melody::Write_wav(argv[1], s.samples, rate)) {
    std::fprintf(stderr, "make-melody: cannot write %s\n", argv[1]);
    return 2;
  }
  FILE* truth = std::fopen((std::string(argv[1]) + ".truth").c_str(), "w");
  if (truth == nullptr) {
    return 2;
  }
  for (const melody::Note& n : s.notes) {
    std::fprintf(truth, "%.6f,%.6f,%d\n", n.start, n.duration, n.midi);
  }
  std::fclose(truth);
  return 0;
}
