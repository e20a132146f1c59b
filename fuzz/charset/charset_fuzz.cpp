// A song's texts in an unknown charset: the input is the texts, one a line.
// Whatever the bytes, as many texts come back, each well-formed UTF-8, those
// that already were unchanged, with the name of a charset.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/charset.h"
#include "platform/gdi/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    texts.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<std::string> before = texts;
  const std::string used = charset::Decode_to_utf8(texts);
  if (used.empty() || texts.size() != before.size())
    std::abort();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!gdi::Is_utf8(texts[i]) || (gdi::Is_utf8(before[i]) && texts[i] != before[i]))
      std::abort();
  }
  return 0;
}
