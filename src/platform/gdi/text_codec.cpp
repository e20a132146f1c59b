// 8-bit texts: UTF-8 where the bytes form well-formed UTF-8, Windows-1252
// elsewhere.
#include "platform/gdi/text_codec.h"

namespace gdi {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes.
constexpr char16_t High_1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the valid UTF-8 sequence at text[i] with its code point, or 0.
size_t Utf8_sequence(std::string_view text, size_t i, char32_t* cp) {
  // Needs i < text.size(). The lead byte sets the length, its payload bits and the smallest value
  // that length may encode; for example, 0xC3 gives length 2, value 3 and minimum 0x80.
  // Continuation bytes (0x80..0xBF) and leads 0xF8..0xFF fall to the final else and return 0.
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t len;
  char32_t value;
  char32_t min;
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    value = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    value = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    value = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before any byte past the end is read.
  if (i + len > text.size())
    return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80)
      return 0;
    // Worked: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Leads F5..F7 pass
  // the length test but decode above 0x10FFFF.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *cp = value;
  return len;
}

// A code point that is not a surrogate, as UTF-8.
void Append_utf8(char32_t cp, std::string* out) {
  // Worked: 0xE9 becomes 0xC3 0xA9.
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// An empty text returns true.
bool Is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = Utf8_sequence(text, i, &cp);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

bool Decode_text(std::string_view text, std::u32string* out) {
  out->clear();
  // Each byte yields at most one code point, so this size is an upper bound.
  out->reserve(text.size());
  bool ok = true;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = Utf8_sequence(text, i, &cp);
    if (len > 0) {
      out->push_back(cp);
      i += len;
      continue;
    }
    // Only the one byte is consumed, so the next byte is tried again as the start of UTF-8.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 && b < 0xA0) {
      const char16_t mapped = High_1252[b - 0x80];
      if (mapped == 0) {
        // The byte is still kept, as the control code of the same number.
        ok = false;
        out->push_back(b);
      } else {
        out->push_back(mapped);
      }
    } else {
      out->push_back(b);  // Latin-1 range: same code point
    }
    ++i;
  }
  return ok;
}

bool To_utf16(std::string_view text, std::u16string* out) {
  std::u32string cps;
  const bool ok = Decode_text(text, &cps);
  out->clear();
  out->reserve(cps.size());
  for (char32_t cp : cps) {
    // Worked: U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return ok;
}

std::string To_utf8(std::string_view text) {
  std::u32string cps;
  // The result flag is dropped; every code point Decode_text yields is below 0x110000 and not a
  // surrogate, so the output is well-formed.
  Decode_text(text, &cps);
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : cps) {
    Append_utf8(cp, &out);
  }
  return out;
}

std::string From_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Worked: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Replacing lone surrogates keeps Append_utf8's no-surrogate precondition.
      cp = 0xFFFD;
    }
    Append_utf8(cp, &out);
  }
  return out;
}

}  // namespace gdi
