// Fuzz target for the MIDI file reader and the song model after it: any bytes
// must end in a prepared song or in one of the named errors, with no crash,
// leak, hang or undefined behaviour (the model's arithmetic is checked).
#include <cstddef>
#include <cstdint>

#include "midi/midi_pkg.h"
#include "midi/midifile_pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto song = midifile_pkg::Read_midi_bytes({data, size});
#ifndef VOKAR_FUZZ_READER_ONLY
    midi_pkg::Analyse_tracks(*song);
    int32_t length = midi_pkg::Compute_times(*song);
    for (const auto& track : song->tracks) {
      if (track.polyphony == 1) {
        auto notes = midi_pkg::Build_melody(track);
        midi_pkg::Find_lyrics_track(*song);
        midi_pkg::Build_measures(*song, notes, length);
        break;
      }
    }
#endif
  } catch (const midifile_pkg::Not_midi_file&) {
  } catch (const midifile_pkg::Invalid_midi&) {
  }
  return 0;
}
