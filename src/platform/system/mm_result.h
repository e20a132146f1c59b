// Multimedia result codes shared by the wave-input, mixer and MIDI output
// services. They keep the original platform's values because the log names them
// and the program's error texts are chosen by them; 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mm_result {

// clang-format off
#define VOKAR_MMSYSERR_CODES(X) \
  X(MMSYSERR_NOERROR, 0) \
  X(MMSYSERR_ERROR, 1) \
  X(MMSYSERR_BADDEVICEID, 2) \
  X(MMSYSERR_NOTENABLED, 3) \
  X(MMSYSERR_ALLOCATED, 4) \
  X(MMSYSERR_INVALHANDLE, 5) \
  X(MMSYSERR_NODRIVER, 6) \
  X(MMSYSERR_NOMEM, 7) \
  X(MMSYSERR_NOTSUPPORTED, 8) \
  X(MMSYSERR_BADERRNUM, 9) \
  X(MMSYSERR_INVALFLAG, 10) \
  X(MMSYSERR_INVALPARAM, 11) \
  X(MMSYSERR_HANDLEBUSY, 12) \
  X(MMSYSERR_INVALIDALIAS, 13)
// clang-format on

#define VOKAR_DECLARE_RESULT(name, value) inline constexpr uint32_t name = value;
VOKAR_MMSYSERR_CODES(VOKAR_DECLARE_RESULT)
#undef VOKAR_DECLARE_RESULT

// The general codes' names, indexed by value (index 0 is success).
#define VOKAR_RESULT_NAME(name, value) std::string_view(#name),
inline constexpr std::string_view MMSYSERR_NAMES[] = {VOKAR_MMSYSERR_CODES(VOKAR_RESULT_NAME)};
#undef VOKAR_RESULT_NAME

// Wave-input codes.
inline constexpr uint32_t WAVERR_BADFORMAT = 32;
inline constexpr uint32_t WAVERR_STILLPLAYING = 33;
inline constexpr uint32_t WAVERR_UNPREPARED = 34;

// Mixer codes.
inline constexpr uint32_t MIXERR_INVALLINE = 1024;
inline constexpr uint32_t MIXERR_INVALCONTROL = 1025;

// One row of a service's table of error texts.
struct Result_text {
  uint32_t result;
  const char* text;
};
// The text the table gives result, or nullptr when it has none.
template <size_t N>
constexpr const char* Find_text(const Result_text (&table)[N], uint32_t result) {
  for (const Result_text& row : table) {
    if (row.result == result) {
      return row.text;
    }
  }
  return nullptr;
}

}  // namespace mm_result
