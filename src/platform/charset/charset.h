// Texts of unknown charset made UTF-8: old songs carry their titles and words
// in whatever code page their author's machine used (Shift-JIS, Windows-1251,
// Windows-1252...), and nothing in a MIDI file names it.
#pragma once

#include <string>
#include <vector>

namespace charset {

// Rewrites as UTF-8, in place, every text of texts that is not valid UTF-8
// (gdi::Is_utf8). The charset is detected once over all of those texts together
// (one song's texts share one author's code page, and a longer sample detects
// better). Windows-1252 is used instead, read as gdi::To_utf8 reads it, when
// the detection is unsure: no guess, or the texts read as Western European in
// Windows-1252 (short Western texts are often misnamed), or the guessed
// charset does not decode every text without a control code. Never throws for
// any bytes; every text comes out well-formed UTF-8, and texts already valid
// UTF-8 are left as they are. Returns the name of the charset used, as uchardet
// spells it ("SHIFT_JIS", "WINDOWS-1251", "WINDOWS-1252"), "UTF-8" when nothing
// needed decoding. Any thread; reads no file.
std::string Decode_to_utf8(std::vector<std::string>& texts);

}  // namespace charset
