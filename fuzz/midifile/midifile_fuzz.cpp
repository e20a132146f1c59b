// Fuzz target for the MIDI file reader: any bytes must end in a song or in one of
// the reader's named errors, with no crash, leak or undefined behaviour.
#include <cstddef>
#include <cstdint>

#include "midi/midifile_pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto song = midifile_pkg::Read_midi_bytes({data, size});
  } catch (const midifile_pkg::Not_midi_file&) {
  } catch (const midifile_pkg::Invalid_midi&) {
  }
  return 0;
}
