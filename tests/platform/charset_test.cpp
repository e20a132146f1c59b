#include "platform/charset/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/text_codec.h"

namespace {

// The same words in the code pages old karaoke files were written in.
constexpr const char* SJIS_TITLE =
    "\x83T\x83"
    "C\x83g\x96\xBC";  // サイト名
constexpr const char* SJIS_LYRIC =
    "\x8CN\x82\xCC\x90\xBA\x82\xAA\x95\xB7\x82\xB1\x82\xA6\x82\xE9\x96\xE9\x8B\xF3\x82\xC9\x90\xAF"
    "\x82\xAA\x8C\xF5\x82\xE9";  // 君の声が聞こえる夜空に星が光る
constexpr const char* CP1251_TITLE = "\xCA\xE0\xEB\xE8\xED\xEA\xE0";  // Калинка
constexpr const char* CP1251_LYRIC =
    "\xCA\xE0\xEB\xE8\xED\xEA\xE0, \xEA\xE0\xEB\xE8\xED\xEA\xE0, \xEA\xE0\xEB\xE8\xED\xEA\xE0 "
    "\xEC\xEE\xFF! \xC2 \xF1\xE0\xE4\xF3 \xFF\xE3\xEE\xE4\xE0 \xEC\xE0\xEB\xE8\xED\xEA\xE0, "
    "\xEC\xE0\xEB\xE8\xED\xEA\xE0 \xEC\xEE\xFF!";

struct Case {
  const char* what;
  std::vector<std::string> texts;
  std::vector<std::string> expected;
  const char* charset;  // the one Decode_to_utf8 says it used
};

// Short Western samples are those uchardet alone misnames: "Señor" as
// ISO-8859-10 (ñ would become ņ), "Noël" as MAC-CENTRALEUROPE, the quotes as
// WINDOWS-1258, "Bésame..." as ISO-8859-2.
const Case CASES[] = {
    {"Shift-JIS title and lyric",
     {SJIS_TITLE, SJIS_LYRIC},
     {"サイト名", "君の声が聞こえる夜空に星が光る"},
     "SHIFT_JIS"},
    {"Windows-1251 title and lyrics",
     {CP1251_TITLE, CP1251_LYRIC},
     {"Калинка", "Калинка, калинка, калинка моя! В саду ягода малинка, малинка моя!"},
     "WINDOWS-1251"},
    {"Windows-1251 title alone",
     {"\xCF\xEE\xE4\xEC\xEE\xF1\xEA\xEE\xE2\xED\xFB\xE5 \xE2\xE5\xF7\xE5\xF0\xE0"},
     {"Подмосковные вечера"},
     "WINDOWS-1251"},
    {"Windows-1252 titles",
     {"Caf\xE9 Cr\xE8me", "Se\xF1or"},
     {"Café Crème", "Señor"},
     "WINDOWS-1252"},
    {"Windows-1252 n-tilde alone", {"Se\xF1or"}, {"Señor"}, "WINDOWS-1252"},
    {"Windows-1252 diaeresis alone", {"No\xEBl"}, {"Noël"}, "WINDOWS-1252"},
    {"Windows-1252 quotes and dash",
     {"\x93Hello\x94 \x96 it\x92s me"},
     {"“Hello” – it’s me"},
     "WINDOWS-1252"},
    {"Windows-1252 title and lyric",
     {"B\xE9same mucho", "B\xE9same, b\xE9same mucho, como si fuera esta noche la \xFAltima vez"},
     {"Bésame mucho", "Bésame, bésame mucho, como si fuera esta noche la última vez"},
     "WINDOWS-1252"},
    {"ASCII and UTF-8 untouched",
     {"Hello", "Café Crème", "サイト名", "", "Калинка"},
     {"Hello", "Café Crème", "サイト名", "", "Калинка"},
     "UTF-8"},
    {"empty list", {}, {}, "UTF-8"},
    {"only the texts that are not UTF-8 decoded",
     {"Калинка", CP1251_LYRIC, "Café"},
     {"Калинка", "Калинка, калинка, калинка моя! В саду ягода малинка, малинка моя!", "Café"},
     "WINDOWS-1251"},
    {"UTF-8 beside Windows-1252",
     {"Crème brûlée",
      "Cr\xE8me br\xFBl\xE9"
      "e"},
     {"Crème brûlée", "Crème brûlée"},
     "WINDOWS-1252"},
    // Bytes no charset makes sense of: the program's own Windows-1252 reading,
    // whose five undefined bytes are the control codes of the same number.
    {"undecodable bytes", {"\x80\x81\xFF\xFE\x8D\x9D"}, {"€\u0081ÿþ\u008D\u009D"}, "WINDOWS-1252"},
    // One Shift-JIS text cut in the middle of a character: the guess does not
    // decode every text, so none is decoded with it.
    {"Shift-JIS with a cut character",
     {SJIS_TITLE, SJIS_LYRIC, SJIS_LYRIC, "\x83"},
     {"ƒTƒCƒg–¼", gdi::To_utf8(SJIS_LYRIC), gdi::To_utf8(SJIS_LYRIC), "ƒ"},
     "WINDOWS-1252"},
};

TEST(Charset, Decodes_each_songs_texts_to_utf8) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> texts = c.texts;
    EXPECT_EQ(charset::Decode_to_utf8(texts), c.charset);
    EXPECT_EQ(texts, c.expected);
  }
}

// Whatever the bytes, every text comes out well-formed UTF-8 and the ones that
// already were are left as they were.
TEST(Charset, Any_bytes_end_as_utf8) {
  const std::vector<std::string> garbage = {std::string("\x00\xFF\x00\xC0", 4),
                                            "\xED\xA0\x80",
                                            "\xF4\x90\x80\x80",
                                            "\xE3\x81",
                                            "\x1B$B%5%$%H",
                                            "\x81\x81\x81\x81\x81\x81\x81\x81",
                                            "\xFE\xFF",
                                            "\xA4\xA4\xA4\xA4",
                                            "ok"};
  for (size_t skip = 0; skip < garbage.size(); ++skip) {
    std::vector<std::string> texts = garbage;
    texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(skip));
    const std::vector<std::string> before = texts;
    EXPECT_NO_THROW(charset::Decode_to_utf8(texts));
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_TRUE(gdi::Is_utf8(texts[i])) << skip << ", " << i;
      if (gdi::Is_utf8(before[i])) {
        EXPECT_EQ(texts[i], before[i]) << skip << ", " << i;
      }
    }
  }
}

}  // namespace
