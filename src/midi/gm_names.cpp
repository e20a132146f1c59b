/*
 * Holds the General MIDI program and family names as two constant tables, with lookups that return
 * an empty view for a number outside a table instead of indexing past it.
 */
#include "midi/gm_names.h"

namespace gm_names {

// Listed eight to a family in family order, so program p belongs to Family_names[p / 8]: program
// 56 gives family 7, "Brass", and place 0 in it, "Trumpet".
const std::array<std::string_view, PROGRAM_COUNT> Program_names = {
    // Piano
    "Acoustic Grand", "Bright Acoustic", "Electric Grand", "Honky-Tonk", "Electric Piano 1",
    "Electric Piano 2", "Harpsichord", "Clavinet",
    // Chromatic percussion
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion",
    // Guitar
    "Nylon String Guitar", "Steel String Guitar", "Electric Jazz Guitar", "Electric Clean Guitar",
    "Electric Muted Guitar", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    // Bass
    "Acoustic Bass", "Electric Bass(finger)", "Electric Bass(pick)", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    // Solo string
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings",
    "Orchestral Strings", "Timpani",
    // Ensemble
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs",
    "Voice Oohs", "Synth Voice", "Orchestra Hit",
    // Brass
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1",
    "SynthBrass 2",
    // Reed
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Skakuhachi", "Whistle", "Ocarina",
    // Synth lead
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    // Synth pad
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    // Ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    // Percussive
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter",
    "Applause", "Gunshot"};

// Index f names the programs 8f..8f+7 of Program_names, so this order has to follow the grouping
// comments there.
const std::array<std::string_view, FAMILY_COUNT> Family_names = {
    "Piano",         "Chromatic percussion",
    "Organ",         "Guitar",
    "Bass",          "Solo string",
    "Ensemble",      "Brass",
    "Reed",          "Pipe",
    "Synth lead",    "Synth pad",
    "Synth effects", "Ethnic",
    "Percusive",     "Sound effects"};

std::string_view Program_name(int32_t p) {
  // The range test runs before the size_t cast, so a negative number never turns into a huge
  // index: -1 and 128 both give an empty view, while 0 gives "Acoustic Grand" and 127 gives
  // "Gunshot".
  return p >= 0 && p < PROGRAM_COUNT ? Program_names[static_cast<size_t>(p)] : std::string_view();
}

std::string_view Family_name(int32_t f) {
  // The same guard for families: 0..15 index the table, and anything else, including a Family_of
  // result for a program outside 0..127, gives an empty view.
  return f >= 0 && f < FAMILY_COUNT ? Family_names[static_cast<size_t>(f)] : std::string_view();
}

}  // namespace gm_names
