// Helpers shared by the audio tests: starting the analysis at a rate and running
// samples through the buffer pipeline as capture delivers them.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "core/common_types.h"
#include "history/data_pkg.h"
#include "history/stat_pkg.h"
#include "platform/window/window.h"

namespace pipeline_support {

// The program's start of the analysis, with fresh history and median; the
// samples come from the test (Analyse), not from a device.
inline void Start_analysis(int32_t fs) {
  data_pkg::Init();
  stat_pkg::Reset_for_tests();
  process_pkg::Start_analysis({.fs = fs});
}

struct Analysis_run {
  std::vector<data_pkg::Sung_point> points;
  std::vector<process_pkg::Buffer_result> buffers;
};

inline void Collect(void* context, const data_pkg::Sung_point& point) {
  static_cast<Analysis_run*>(context)->points.push_back(point);
}

// Feeds samples in capture-sized buffers (the last one may be shorter).
inline Analysis_run Analyse(const std::vector<int16_t>& samples) {
  Analysis_run run;
  process_pkg::Set_point_observer(Collect, &run);
  const size_t n =
      static_cast<size_t>(common_types::Buffer_samples(common_types::Settings.Buffer_size));
  for (size_t at = 0; at < samples.size(); at += n) {
    const auto count = static_cast<int32_t>(std::min(n, samples.size() - at));
    run.buffers.push_back(
        process_pkg::Process_buffer(samples.data() + at, count, nullptr, nullptr));
  }
  process_pkg::Set_point_observer(nullptr, nullptr);
  return run;
}

// Dispatches the UI thread's messages until pred holds (or a generous limit
// passes); false on the limit.
template <class Pred>
bool Pump_until(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  window::Message m;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    if (window::Peek_message(m)) {
      window::Dispatch_message(m);
    } else {
      usleep(1000);
    }
  }
  return true;
}

}  // namespace pipeline_support
