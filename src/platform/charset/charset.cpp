// Charset of a song's 8-bit texts: uchardet guesses it, glibc's iconv converts,
// and the program's own Windows-1252 reading (gdi::To_utf8) takes over whenever
// the guess cannot be trusted. On a title and a few words, uchardet often names
// a neighbouring single-byte charset for Western text ("Señor" as ISO-8859-10,
// "Noël" as MAC-CENTRALEUROPE), which would turn its letters into others. So
// text that reads as plausible Western European in Windows-1252 stays in it,
// whatever the guess, and a guess is only taken when it decodes every text
// without a control code.
#include "platform/charset/charset.h"

#include <iconv.h>
#include <uchardet.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/gdi/text_codec.h"

namespace charset {

namespace {

constexpr const char* WINDOWS_1252 = "WINDOWS-1252";
constexpr const char* UTF_8 = "UTF-8";

// What each Windows-1252 byte 0x80..0xFF is in a Western title or lyric:
// L a letter, P punctuation or a sign such texts use, X anything else (the
// symbols and undefined bytes that other charsets' letters turn into).
constexpr std::string_view High_1252_class =
    "PPXPPXXXXLPLXLXX"   // 0x80 € ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ - Ž - -
    "XPPPPPPPXPLPLXLL"   // 0x90 - ‘ ’ “ ” • – — ˜ ™ š › œ - ž Ÿ
    "PPPPXXXPXPPPXPPX"   // 0xA0 nbsp ¡ ¢ £ ¤ ¥ ¦ § ¨ © ª « ¬ shy ® ¯
    "PXXXPXXPXXPPXXXP"   // 0xB0 ° ± ² ³ ´ µ ¶ · ¸ ¹ º » ¼ ½ ¾ ¿
    "LLLLLLLLLLLLLLLL"   // 0xC0 À..Ï
    "LLLLLLLXLLLLLLLL"   // 0xD0 Ð..ß, × excepted
    "LLLLLLLLLLLLLLLL"   // 0xE0 à..ï
    "LLLLLLLXLLLLLLLL";  // 0xF0 ð..ÿ, ÷ excepted

// Western words carry a few accented letters among plain ones; a non-Latin
// script read as Windows-1252 is accented letters throughout ("Êàëèíêà").
constexpr int MAX_ACCENTED_RUN = 3;

bool Is_ascii_letter(unsigned char b) {
  return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// True when every text, read as Windows-1252, looks like Western European
// writing: no symbol or undefined byte, no run of more than MAX_ACCENTED_RUN
// accented letters, and no more accented letters than plain ones.
bool Reads_as_western(const std::vector<std::string*>& texts) {
  int plain = 0;
  int accented = 0;
  for (const std::string* text : texts) {
    int run = 0;
    for (const char c : *text) {
      const auto b = static_cast<unsigned char>(c);
      const char kind = b < 0x80 ? (Is_ascii_letter(b) ? 'A' : ' ') : High_1252_class[b - 0x80];
      if (kind == 'X')
        return false;
      run = kind == 'L' ? run + 1 : 0;
      if (run > MAX_ACCENTED_RUN)
        return false;
      plain += kind == 'A';
      accented += kind == 'L';
    }
  }
  return accented <= plain;
}

struct Detector_deleter {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

// uchardet's name for the charset of the texts taken together ("" when it has
// no guess, "ASCII" when there is nothing to guess from).
std::string Detect(const std::vector<std::string*>& texts) {
  const std::unique_ptr<uchardet, Detector_deleter> detector(uchardet_new());
  for (const std::string* text : texts) {
    // The line break keeps one text's last bytes from pairing with the next's.
    if (uchardet_handle_data(detector.get(), text->data(), text->size()) != 0 ||
        uchardet_handle_data(detector.get(), "\n", 1) != 0) {
      return "";
    }
  }
  uchardet_data_end(detector.get());
  return uchardet_get_charset(detector.get());
}

struct Converter_deleter {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, Converter_deleter>;

// text as UTF-8 through cd; false when it holds a sequence the charset does not
// define or one cut at its end.
bool Convert(iconv_t cd, const std::string& text, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  out->clear();
  char* in = const_cast<char*>(text.data());  // iconv's signature; never written
  size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    const size_t done = iconv(cd, &in, &in_left, &o, &o_left);
    out->append(buffer, o - buffer);
    if (done == static_cast<size_t>(-1) && errno != E2BIG)
      return false;
  }
  // A stateful charset (ISO-2022-JP) may end in a shifted state.
  char* o = buffer;
  size_t o_left = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &o, &o_left) == static_cast<size_t>(-1))
    return false;
  out->append(buffer, o - buffer);
  return true;
}

// A C1 control code (U+0080..U+009F) in UTF-8: what the ISO-8859 charsets make
// of the bytes Windows code pages use for letters and quotes.
bool Has_c1_control(std::string_view utf8) {
  for (size_t i = 0; i + 1 < utf8.size(); ++i) {
    if (utf8[i] == '\xC2' && static_cast<unsigned char>(utf8[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// Every text converted from the detected charset, or false when it is not one
// iconv knows, or any text does not decode cleanly.
bool Decode_all(const std::string& name, const std::vector<std::string*>& texts,
                std::vector<std::string>* decoded) {
  const auto cd = iconv_open(UTF_8, name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  const Converter converter(cd);
  decoded->resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!Convert(cd, *texts[i], &(*decoded)[i]) || Has_c1_control((*decoded)[i]))
      return false;
  }
  return true;
}

}  // namespace

std::string Decode_to_utf8(std::vector<std::string>& texts) {
  std::vector<std::string*> foreign;
  for (std::string& text : texts) {
    if (!gdi::Is_utf8(text))
      foreign.push_back(&text);
  }
  if (foreign.empty())
    return UTF_8;
  const std::string detected = Detect(foreign);
  std::vector<std::string> decoded;
  const bool sure = !Reads_as_western(foreign) && !detected.empty() && detected != "ASCII" &&
                    Decode_all(detected, foreign, &decoded);
  for (size_t i = 0; i < foreign.size(); ++i) {
    *foreign[i] = sure ? std::move(decoded[i]) : gdi::To_utf8(*foreign[i]);
  }
  return sure ? detected : WINDOWS_1252;
}

}  // namespace charset
