// A small JSON reader for the corpus dumps: objects, arrays, strings, integers,
// true, false and null. Strings are returned as UTF-8; Latin1_bytes turns a
// string whose characters are all U+0000..U+00FF back into the raw bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json_lite {

struct Value {
  enum Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
  bool boolean = false;
  double number = 0;
  // Holds ASCII characters as they are and '?' for each code point from 0x80 up; the exact
  // characters are only in code_points.
  std::string string;  // code points, one uint32 each, kept in code_points
  std::vector<uint32_t> code_points;
  std::vector<Value> array;
  std::map<std::string, Value> object;

  // A missing key, or any key looked up on a non-object, gives one shared static NUL value, so
  // lookups can be chained without checks.
  const Value& operator[](const std::string& key) const {
    static const Value null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : it->second;
  }
  const Value& operator[](size_t i) const { return array.at(i); }
  // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  int64_t Int() const { return static_cast<int64_t>(number); }
  // The string's characters as bytes (each must be below 256).
  std::string Latin1_bytes() const {
    std::string out;
    for (uint32_t c : code_points) {
      if (c > 0xFF) {
        throw std::runtime_error("character above U+00FF");
      }
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
};

// Recursive-descent parser over a borrowed string. s_ is a reference, so the text must outlive the
// Parser, and every helper advances the read position i_.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}
  Value Parse() {
    Value v = Parse_value();
    Skip_blanks();
    return v;
  }

 private:
  void Skip_blanks() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) {
      ++i_;
    }
  }
  char Peek() {
    Skip_blanks();
    if (i_ >= s_.size()) {
      throw std::runtime_error("unexpected end of JSON");
    }
    return s_[i_];
  }
  void Expect(char c) {
    if (Peek() != c) {
      throw std::runtime_error(std::string("expected ") + c);
    }
    ++i_;
  }
  // c | 0x20 folds letters to lower case, so 'A' and 'a' both give 10.
  uint32_t Hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_.at(i_++);
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }
  // Decodes one UTF-8 sequence starting at i_; anything but well-formed UTF-8
  // (RFC 3629: shortest form, no surrogate, at most U+10FFFF) is refused, as
  // strict JSON parsers refuse it.
  uint32_t Utf8() {
    auto b = static_cast<uint8_t>(s_[i_++]);
    if (b < 0x80) {
      return b;
    }
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and lead bytes above 0xF4 would go
    // past U+10FFFF.
    if (b < 0xC2 || b > 0xF4) {
      throw std::runtime_error("json: invalid UTF-8 lead byte");
    }
    // The lead byte fixes the number of continuation bytes, and 0x3F >> extra masks its payload:
    // lead 0xD0 gives extra 1, mask 0x1F and payload 0x10; with continuation 0x80 that makes 0x10
    // << 6 = 0x400.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    uint32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
      const auto next = static_cast<uint8_t>(s_.at(i_++));
      if ((next & 0xC0) != 0x80) {
        throw std::runtime_error("json: invalid UTF-8 continuation");
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Each length has a smallest code point. 0xE0 0x80 0x80 decodes to 0, which is below 0x800, so
    // it is refused as overlong.
    const uint32_t shortest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (c < shortest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      throw std::runtime_error("json: invalid UTF-8 code point");
    }
    return c;
  }
  Value Parse_string() {
    Expect('"');
    Value v;
    v.type = Value::STRING;
    while (true) {
      char c = s_.at(i_);
      if (c == '"') {
        ++i_;
        break;
      }
      uint32_t cp;
      if (c == '\\') {
        ++i_;
        char e = s_.at(i_++);
        switch (e) {
          case 'n':
            cp = '\n';
            break;
          case 'r':
            cp = '\r';
            break;
          case 't':
            cp = '\t';
            break;
          case 'b':
            cp = '\b';
            break;
          case 'f':
            cp = '\f';
            break;
          case 'u': {
            cp = Hex4();
            if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
              i_ += 2;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
            }
            break;
          }
          default:
            // The quote, backslash and slash escapes stand for themselves, and so does any other
            // escaped byte.
            cp = static_cast<uint8_t>(e);
            break;
        }
      } else {
        cp = Utf8();
      }
      v.code_points.push_back(cp);
      if (cp < 0x80) {
        v.string.push_back(static_cast<char>(cp));
      } else {
        v.string += "?";
      }
    }
    return v;
  }
  Value Parse_value() {
    char c = Peek();
    Value v;
    if (c == '{') {
      ++i_;
      v.type = Value::OBJECT;
      if (Peek() == '}') {
        ++i_;
        return v;
      }
      while (true) {
        // Keys use the ASCII form, so non-ASCII characters in a key read as '?'. A repeated key
        // keeps its last value.
        std::string key = Parse_string().string;
        Expect(':');
        v.object[key] = Parse_value();
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      ++i_;
      v.type = Value::ARRAY;
      if (Peek() == ']') {
        ++i_;
        return v;
      }
      while (true) {
        v.array.push_back(Parse_value());
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      return Parse_string();
    }
    if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
      return v;
    }
    if (s_.compare(i_, 4, "true") == 0) {
      i_ += 4;
      v.type = Value::BOOL;
      v.boolean = true;
      return v;
    }
    if (s_.compare(i_, 5, "false") == 0) {
      i_ += 5;
      v.type = Value::BOOL;
      return v;
    }
    // Anything else is read by std::stod from at most 32 characters, and used moves i_ past them.
    // Text that is not a number makes stod throw std::invalid_argument.
    size_t used = 0;
    v.type = Value::NUMBER;
    v.number = std::stod(s_.substr(i_, 32), &used);
    i_ += used;
    return v;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// The temporary Parser borrows text only for the length of this call.
inline Value Parse(const std::string& text) {
  return Parser(text).Parse();
}

}  // namespace json_lite
