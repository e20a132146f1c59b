#include "skinning/skins_pkg.h"

#include <filesystem>
#include <limits>
#include <vector>

#include "config/registre_pkg.h"
#include "controls/bitmap_pkg.h"
#include "core/intl_en.h"
#include "core/utils_pkg.h"
#include "platform/system/system.h"
#include "support/byte_io.h"
#include "support/conversions.h"
#include "support/log.h"

namespace skins_pkg {

namespace {

Skin_settings_t settings;
std::vector<std::string> skin_list = {"default"};

constexpr size_t LINE_CAPACITY = 256;
constexpr std::string_view SKIN_EXTENSION = ".skn";

// The reader's state over the file's text: the current line (at most 256
// characters; a longer line comes in pieces, each counted as a line), the next
// character to look at, the number of lines read, and whether a new line must be
// read before looking further.
class Line_reader {
 public:
  explicit Line_reader(std::string_view text) : text_(text) {}

  // No line left to read. A final line terminator does not start a line of its
  // own, so a file ending in "\n" is at its end once its last line is read.
  bool End_of_file() const {
    std::string_view rest = text_.substr(next_);
    return rest.empty() || rest == "\n" || rest == "\r\n";
  }

  // The next token, or an empty view when the file ends first. Comments ("#",
  // "-", "/" or ";" where a token should start) hide the rest of their line.
  // Throws Syntax_error on a character that cannot start a token.
  std::string_view Next_token() {
    for (;;) {
      if (need_line_) {
        if (End_of_file()) {
          return {};
        }
        Read_line();
      }
      while (position_ < line_.size() && (line_[position_] == ' ' || line_[position_] == '\t')) {
        ++position_;
      }
      if (position_ >= line_.size()) {
        need_line_ = true;
        continue;
      }
      const char c = line_[position_];
      if (c == '#' || c == '-' || c == '/' || c == ';') {
        need_line_ = true;
        continue;
      }
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!letter && !(c >= '0' && c <= '9')) {
        throw Syntax_error("skins_pkg:Next_token");
      }
      const size_t start = position_;
      while (position_ < line_.size() && line_[position_] != ' ' && line_[position_] != '\t') {
        ++position_;
      }
      return std::string_view(line_).substr(start, position_ - start);
    }
  }

  // A token that must be there: the end of the file makes the file invalid.
  std::string_view Required_token() {
    std::string_view token = Next_token();
    if (token.empty()) {
      throw Syntax_error("skins_pkg:end of file");
    }
    return token;
  }

  int32_t Line_number() const { return line_number_; }
  const std::string& Line() const { return line_; }

 private:
  void Read_line() {
    size_t end = text_.find('\n', next_);
    const bool terminated = end != std::string_view::npos;
    if (!terminated) {
      end = text_.size();
    }
    size_t length = end - next_;
    if (length > LINE_CAPACITY) {
      // The rest of a long line is the next line.
      line_.assign(text_.substr(next_, LINE_CAPACITY));
      next_ += LINE_CAPACITY;
    } else {
      line_.assign(text_.substr(next_, length));
      next_ = terminated ? end + 1 : end;
      // Files written on other systems end their lines with CR LF.
      if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
      }
    }
    ++line_number_;
    position_ = 0;
    need_line_ = false;
  }

  std::string_view text_;
  size_t next_ = 0;  // first character of the file not yet read into a line
  std::string line_;
  size_t position_ = 0;
  int32_t line_number_ = 0;
  bool need_line_ = true;
};

bool Same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && conversions::To_lower(a) == conversions::To_lower(b);
}

int Digit_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return 99;
}

// Digits of base with single underscores between them. Accumulates into *value;
// false on a bad digit, a misplaced underscore, or a value beyond 64 bits' worth
// of headroom (anything past INT32 range is refused by the callers anyway).
bool Scan_digits(std::string_view s, int base, uint64_t* value) {
  if (s.empty() || s.front() == '_' || s.back() == '_') {
    return false;
  }
  uint64_t v = 0;
  bool last_underscore = false;
  for (char c : s) {
    if (c == '_') {
      if (last_underscore) {
        return false;
      }
      last_underscore = true;
      continue;
    }
    last_underscore = false;
    int d = Digit_value(c);
    if (d >= base) {
      return false;
    }
    v = v * base + d;
    if (v > 0xFFFFFFFFull) {
      return false;
    }
  }
  *value = v;
  return true;
}

constexpr uint64_t INT32_LIMIT = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// Applies an exponent: value * base ** exponent, refusing what leaves 32 bits.
bool Apply_exponent(std::string_view exponent, uint64_t base, uint64_t* value) {
  if (!exponent.empty() && exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  uint64_t e = 0;
  if (!Scan_digits(exponent, 10, &e)) {
    return false;
  }
  for (uint64_t i = 0; i < e && *value != 0; ++i) {
    *value *= base;
    if (*value > INT32_LIMIT) {
      return false;
    }
  }
  return true;
}

void Replace_font(gdi::Font*& slot, gdi::Font* font) {
  gdi::Delete_object(slot);
  slot = font;
}

gdi::Font* Make_font(int32_t height, int32_t weight, const std::string& face) {
  return gdi::Create_font(height, weight, face);
}

void Store_pair(Pair_slot slot, int32_t first, int32_t second) {
  switch (slot) {
    case Pair_slot::LARGE_BUTTON_OFFSET:
      settings.Large_button_offset = {first, second};
      break;
    case Pair_slot::MEDIUM_BUTTON_OFFSET:
      settings.Medium_button_offset = {first, second};
      break;
    case Pair_slot::SMALL_BUTTON_OFFSET:
      settings.Small_button_offset = {first, second};
      break;
    case Pair_slot::FADER_MARGINS:
      settings.Fader_margins = {first, second};
      break;
    case Pair_slot::LIFT_H_MARGINS:
      settings.Lift_h_margins = {first, second};
      break;
    case Pair_slot::LIFT_V_MARGINS:
      settings.Lift_v_margins = {first, second};
      break;
    case Pair_slot::NONE:
    case Pair_slot::DROPPED:
      break;
  }
}

std::string Skins_folder(const std::string& exedir) {
  return exedir + "/skins/";
}

// A line of the file as a box and the log can show it: control bytes other than
// TAB become "?". A binary file given as a skin holds them, and a NUL would end
// the box's text before the file's name.
std::string Printable(std::string line) {
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      c = '?';
    }
  }
  return line;
}

// The installed spelling of a skin name. Names are compared without regard to
// case (the options list offers them lower-cased), but a case-keeping file
// system opens only the spelling on disk: the exact one when it exists, else
// the first skin file whose name differs only in case, else the name as given.
std::string Installed_name(const std::string& exedir, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(Skins_folder(exedir) + name + std::string(SKIN_EXTENSION),
                                       ec)) {
    return name;
  }
  for (const std::string& file : system_pkg::Find_files(exedir + "/skins", "*.skn")) {
    const std::string stem = file.substr(0, file.size() - SKIN_EXTENSION.size());
    if (Same_ignoring_case(stem, name)) {
      return stem;
    }
  }
  return name;
}

// A skin's pictures are files of its own folder: a name that is absolute, or
// that climbs above the folder once its "." and ".." are resolved as written
// (without following links), could make the reader open any file of the user.
// A ".." that stays inside, as in "a/../b.bmp", is harmless.
bool Inside_skin_folder(std::string_view name) {
  const std::filesystem::path path(name);
  if (path.is_absolute() || path.has_root_name()) {
    return false;
  }
  const std::filesystem::path normal = path.lexically_normal();
  return normal.empty() || *normal.begin() != "..";
}

// Writes one of the font errors as a bare log line.
[[noreturn]] void Font_error(const char* text) {
  logfile::Put_text(text);
  logfile::End_line();
  throw Syntax_error("skins_pkg:font");
}

}  // namespace

const Skin_settings_t& Skin_settings() {
  return settings;
}

bool Parse_integer(std::string_view token, int32_t* value) {
  size_t hash = token.find('#');
  uint64_t v = 0;
  if (hash == std::string_view::npos) {
    size_t e = token.find_first_of("eE");
    if (!Scan_digits(token.substr(0, e), 10, &v) || v > INT32_LIMIT) {
      return false;
    }
    if (e != std::string_view::npos && !Apply_exponent(token.substr(e + 1), 10, &v)) {
      return false;
    }
  } else {
    uint64_t base = 0;
    if (!Scan_digits(token.substr(0, hash), 10, &base) || base < 2 || base > 16) {
      return false;
    }
    size_t close = token.find('#', hash + 1);
    if (close == std::string_view::npos ||
        !Scan_digits(token.substr(hash + 1, close - hash - 1), static_cast<int>(base), &v) ||
        v > INT32_LIMIT) {
      return false;
    }
    std::string_view rest = token.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != 'e' && rest.front() != 'E') {
        return false;
      }
      if (!Apply_exponent(rest.substr(1), base, &v)) {
        return false;
      }
    }
  }
  *value = static_cast<int32_t>(v);
  return true;
}

bool Parse_colour(std::string_view token, gdi::Color* colour) {
  uint64_t v = 0;
  if (!Scan_digits(token, 16, &v)) {
    return false;
  }
  *colour = static_cast<gdi::Color>(v);
  return true;
}

bool Parse_weight(std::string_view token, int32_t* weight) {
  for (size_t i = 0; i < WEIGHT_CODES.size(); ++i) {
    if (Same_ignoring_case(token, WEIGHT_CODES[i])) {
      *weight = static_cast<int32_t>(i + 1) * 100;
      return true;
    }
  }
  return false;
}

Parse_result Parse_skin(std::string_view text, const std::string& folder, const Skin_sink& sink) {
  Line_reader reader(text);
  try {
    while (!reader.End_of_file()) {
      std::string_view word = reader.Next_token();
      if (word.empty()) {
        break;  // only blank lines and comments were left
      }
      const Keyword_info* keyword = nullptr;
      for (const Keyword_info& k : KEYWORDS) {
        if (Same_ignoring_case(word, k.name)) {
          keyword = &k;
        }
      }
      if (keyword == nullptr) {
        throw Syntax_error("skins_pkg:keyword");
      }
      for (int i = 0; i < keyword->file_count; ++i) {
        const std::string_view name = reader.Required_token();
        if (!Inside_skin_folder(name)) {
          throw Syntax_error("skins_pkg:picture outside the skin folder");
        }
        sink.picture(folder + std::string(name), static_cast<uint8_t>(keyword->first_id + i));
      }
      if (keyword->numbers != Pair_slot::NONE) {
        int32_t first = 0, second = 0;
        if (!Parse_integer(reader.Required_token(), &first) ||
            !Parse_integer(reader.Required_token(), &second)) {
          throw Syntax_error("skins_pkg:number");
        }
        sink.numbers(keyword->numbers, first, second);
      }
      if (keyword->font != Font_slot::NONE) {
        std::string face(reader.Required_token());
        int32_t height = 0, weight = 0;
        gdi::Color colour = 0;
        if (!Parse_integer(reader.Required_token(), &height)) {
          Font_error("Invalide font height");
        }
        if (!Parse_weight(reader.Required_token(), &weight)) {
          Font_error("Invalide font weight");
        }
        if (!Parse_colour(reader.Required_token(), &colour)) {
          Font_error("Invalid color");
        }
        sink.font(keyword->font, face, height, weight, colour);
      }
    }
  } catch (const Syntax_error&) {
    return {false, reader.Line_number(), reader.Line()};
  } catch (const byte_io::File_error&) {
    return {false, reader.Line_number(), reader.Line()};
  } catch (const byte_io::File_not_found&) {
    return {false, reader.Line_number(), reader.Line()};
  }
  return {true, reader.Line_number(), reader.Line()};
}

bool Load_skin(const std::string& name) {
  // The built-in skin needs no installation folder: decide before reading it.
  const std::string lower = conversions::To_lower(name);
  if (lower.empty() || lower == "default") {
    Load_default_skin();
    return true;
  }
  return Load_skin(name, registre_pkg::Get_Exedir());
}

bool Load_skin(const std::string& name, const std::string& exedir) {
  const std::string lower = conversions::To_lower(name);
  if (lower.empty() || lower == "default") {
    Load_default_skin();
    return true;
  }
  const std::string installed = Installed_name(exedir, name);
  const std::string skin_file = Skins_folder(exedir) + installed + std::string(SKIN_EXTENSION);
  const std::string skin_folder = Skins_folder(exedir) + installed + "/";
  const std::string br = intl_en::LINE_BREAK;
  std::string text;
  try {
    byte_io::File* file = byte_io::Open_file(skin_file);
    const int64_t size = byte_io::Size(file);
    try {
      text.reserve(static_cast<size_t>(size));
      for (int64_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char>(byte_io::Read_file_byte(file)));
      }
    } catch (const byte_io::File_error&) {
      // A file that shrank while read: what was read is the file.
    }
    byte_io::Close_file(file);
  } catch (const byte_io::File_not_found&) {
    utils_pkg::Message_box(intl_en::CAPTION_INIT, intl_en::Get().Unable_to_open_skin + skin_file);
    return false;
  }

  Skin_sink sink;
  sink.picture = [](const std::string& path, uint8_t id) { bitmap_pkg::Read_bmp(path, id); };
  sink.numbers = Store_pair;
  sink.font = [](Font_slot slot, const std::string& face, int32_t height, int32_t weight,
                 gdi::Color colour) {
    gdi::Font* font = Make_font(height, weight, face);
    if (slot == Font_slot::BUTTON) {
      Replace_font(settings.Button_font, font);
      settings.Button_text_colour = colour;
    } else {
      Replace_font(settings.Label_font, font);
      settings.Label_text_colour = colour;
    }
  };
  Parse_result result = Parse_skin(text, skin_folder, sink);
  if (!result.ok) {
    utils_pkg::Message_box(intl_en::CAPTION_INIT, "There is an error in the skin file at line " +
                                                      std::to_string(result.line_number) + br +
                                                      Printable(result.line) + br + br + skin_file);
    return false;
  }
  for (int id = 1; id <= resources_pkg::LAST_PICTURE_ID; ++id) {
    if (bitmap_pkg::Find_bitmap(static_cast<uint8_t>(id)) == nullptr) {
      utils_pkg::Message_box(
          intl_en::CAPTION_INIT,
          intl_en::Get().Skin_file_missing + std::string(resources_pkg::Bitmap_name(id)));
      return false;
    }
  }
  return true;
}

void Load_default_skin() {
  bitmap_pkg::Free_bitmaps();
  Replace_font(settings.Button_font, Make_font(18, 700, "Times"));
  Replace_font(settings.Label_font, Make_font(24, 700, "Times"));
  settings.Button_text_colour = 0;
  settings.Label_text_colour = 0;
  settings.Large_button_offset = {};
  settings.Medium_button_offset = {};
  settings.Small_button_offset = {};
  settings.Fader_margins = {4, 4};
  settings.Lift_h_margins = {4, 4};
  settings.Lift_v_margins = {4, 4};
  for (int id = 1; id <= resources_pkg::LAST_PICTURE_ID; ++id) {
    bitmap_pkg::Store_resource_bitmap(resources_pkg::BITMAP_IDS[id].image,
                                      static_cast<uint8_t>(id));
  }
}

int32_t List_skins() {
  return List_skins(registre_pkg::Get_Exedir());
}

int32_t List_skins(const std::string& exedir) {
  skin_list.assign(1, "default");
  for (const std::string& file : system_pkg::Find_files(exedir + "/skins", "*.skn")) {
    skin_list.push_back(conversions::To_lower(file.substr(0, file.size() - SKIN_EXTENSION.size())));
  }
  return static_cast<int32_t>(skin_list.size());
}

std::string Skin_name(int32_t position) {
  if (position < 1 || position > static_cast<int32_t>(skin_list.size())) {
    return {};
  }
  return skin_list[static_cast<size_t>(position) - 1];
}

}  // namespace skins_pkg
