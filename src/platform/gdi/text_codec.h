// The one reading of the program's 8-bit texts (song texts, file names, window
// titles, dialog texts): a byte sequence that is well-formed UTF-8 is read as
// UTF-8; every other byte is read as Windows-1252, which is what old karaoke
// files use. Well-formed means the shortest form, no surrogate code point
// (U+D800..U+DFFF) and nothing above U+10FFFF: overlong forms, surrogates,
// F5..FF lead bytes and truncated sequences are Windows-1252 bytes. The five
// bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control code of the same number. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace gdi {

// True when the whole text is well-formed UTF-8 as defined above (pure ASCII is):
// the texts Decode_text reads as UTF-8 throughout.
bool Is_utf8(std::string_view text);
// The text as code points. False when it holds one of the undefined bytes (*out
// still holds the whole text).
bool Decode_text(std::string_view text, std::u32string* out);
// The same into UTF-16 units (surrogate pairs above U+FFFF).
bool To_utf16(std::string_view text, std::u16string* out);
// The same as well-formed UTF-8 (what SDL, JSON and the desktop want).
std::string To_utf8(std::string_view text);
// UTF-16 back to UTF-8 (unpaired surrogates become U+FFFD).
std::string From_utf16(std::u16string_view text);

}  // namespace gdi
