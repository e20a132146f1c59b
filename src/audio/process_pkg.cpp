#include "audio/process_pkg.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/erb_filters.h"
#include "audio/pitch_path.h"
#include "audio/wavefile_pkg.h"
#include "audio/win_audio.h"
#include "core/common_types.h"
#include "core/utils_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "support/log.h"
#include "support/named_error.h"

namespace process_pkg {

namespace {

constexpr const char* DATA_CLASS = "VokarData";
constexpr int32_t DATA_WINDOW_ID = 2;

window::Window* data_window = nullptr;
pitch_path::Analysis_buffer analysis;
std::atomic<int32_t> analysis_time{0};
int32_t current_band = 0;
bool first_buffer_pending = false;
bool frozen = false;
Show_result_fn show_result = nullptr;
Capture_lost_fn capture_lost = nullptr;
// Set when capture resumes: the first buffer analysed after it is logged (how
// long a device took to deliver once it was back).
bool first_after_resume = false;

// The time base while capture is stopped: base + the steady time since
// `since`, standing at base while frozen. Read by the timer thread.
struct Free_clock {
  std::mutex mutex;
  bool running = false;
  bool frozen = false;
  int32_t base = 0;
  int32_t percent = 100;  // the song's pace, as the analysis keeps it
  std::chrono::steady_clock::time_point since;

  // Caller holds mutex.
  int32_t Now() const {
    if (frozen) {
      return base;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - since);
    return base + static_cast<int32_t>(elapsed.count() * percent / 100);
  }
};
Free_clock free_clock;

struct Requeue {
  wave_in::Handle device;
  wave_in::Header* header;
};

void Give_back(void* context) {
  auto* requeue = static_cast<Requeue*>(context);
  utils_pkg::Check_mm_result(wave_in::Add_buffer(requeue->device, requeue->header),
                             "Traite_data: waveInAddBuffer-2");
}

int16_t Level_of(const int16_t* samples, int32_t n) {
  int32_t level = 0;
  for (int32_t i = 0; i < n; ++i) {
    level = std::max(level, std::abs(static_cast<int32_t>(samples[i])));
  }
  return static_cast<int16_t>(std::min(level, 32767));
}

}  // namespace

void Create_Data_Class() {
  if (!window::Register_class(DATA_CLASS, Traite_data)) {
    utils_pkg::Fatal_windows_error(common_types::NULL_ID,
                                   "Process_pkg.Create_Data_Class: RegisterClass");
  }
}

void Create_Data_Win(window::Window* main) {
  const uint32_t style = main != nullptr ? window::WS_CHILD : 0;
  data_window = window::Create_window(DATA_CLASS, "", style, 0, 0, 0, 0, main);
  if (data_window == nullptr) {
    utils_pkg::Fatal_windows_error(common_types::NULL_ID,
                                   "Process_pkg.Create_Data_Win: CreateWindow");
  }
  window::Set_id(data_window, DATA_WINDOW_ID);
}

window::Window* Data_window() {
  return data_window;
}

void Init_analysis() {
  analysis.Reset(common_types::Settings.Sampling_frequency, common_types::Settings.Buffer_size);
  analysis.analysis_time = &analysis_time;
  current_band = 0;
  std::lock_guard lock(free_clock.mutex);
  if (free_clock.running) {
    // Until the first window, the time base stays where it had run to.
    analysis_time.store(free_clock.Now(), std::memory_order_relaxed);
    free_clock.running = false;
  }
}

bool Start_analysis(const Analysis_setup& setup, std::string* reason) {
  auto& settings = common_types::Settings;
  settings.Sampling_frequency = setup.fs;
  settings.Buffer_size = common_types::Buffer_size_bytes(setup.fs);
  if (setup.skip_first_buffer) {
    Set_first_buffer_pending();
  }
  analysis.detector = setup.detector != nullptr ? setup.detector : &period_search::Default();
  Init_analysis();
  erb_filters::Build_filters();
  if (setup.start_capture == nullptr) {
    return true;
  }
  std::string unused;
  return setup.start_capture(reason != nullptr ? reason : &unused);
}

void Capture_stopped() {
  std::lock_guard lock(free_clock.mutex);
  if (free_clock.running) {
    return;
  }
  free_clock.running = true;
  free_clock.frozen = frozen;
  free_clock.base = analysis_time.load(std::memory_order_relaxed);
  free_clock.since = std::chrono::steady_clock::now();
}

void Capture_resumed() {
  std::lock_guard lock(free_clock.mutex);
  if (!free_clock.running) {
    return;
  }
  free_clock.running = false;
  const int32_t now = free_clock.Now();
  analysis_time.store(now, std::memory_order_relaxed);
  // A window's time is that of its centre from the sample count: counting
  // from here puts the next window just after now.
  analysis.samples_consumed =
      static_cast<int64_t>(std::ceil(static_cast<double>(now) * analysis.fs / 1000.0));
  analysis.pace.Anchor(int64_t{now} * 1000);
  first_after_resume = true;
}

void Set_tempo(int32_t percent) {
  percent = std::clamp(percent, TEMPO_MIN, TEMPO_MAX);
  analysis.pace.Change(percent);
  std::lock_guard lock(free_clock.mutex);
  if (free_clock.running && !free_clock.frozen) {
    free_clock.base = free_clock.Now();
    free_clock.since = std::chrono::steady_clock::now();
  }
  free_clock.percent = percent;
}

int32_t Tempo() {
  return analysis.pace.percent;
}

void Set_latency(int32_t ms) {
  analysis.latency_us = int64_t{ms} * 1000;
}

int32_t Latency() {
  return static_cast<int32_t>(analysis.latency_us / 1000);
}

void Keep_history(bool keep) {
  analysis.to_history = keep;
}

bool Capture_is_stopped() {
  std::lock_guard lock(free_clock.mutex);
  return free_clock.running;
}

void Set_capture_lost(Capture_lost_fn fn) {
  capture_lost = fn;
}

void Set_first_buffer_pending() {
  first_buffer_pending = true;
}
void Freeze_capture() {
  frozen = true;
  std::lock_guard lock(free_clock.mutex);
  if (free_clock.running && !free_clock.frozen) {
    free_clock.base = free_clock.Now();
    free_clock.frozen = true;
  }
}
void Unfreeze_capture() {
  frozen = false;
  std::lock_guard lock(free_clock.mutex);
  if (free_clock.frozen) {
    free_clock.frozen = false;
    free_clock.since = std::chrono::steady_clock::now();
  }
}
bool Is_frozen() {
  return frozen;
}

int32_t Analysis_time() {
  {
    std::lock_guard lock(free_clock.mutex);
    if (free_clock.running) {
      return free_clock.Now();
    }
  }
  return analysis_time.load(std::memory_order_relaxed);
}

void Set_show_result(Show_result_fn fn) {
  show_result = fn;
}

void Set_point_observer(Point_observer observer, void* context) {
  analysis.observer = observer;
  analysis.observer_context = context;
}

Buffer_result Process_buffer(const int16_t* samples, int32_t n, void (*after_filter)(void*),
                             void* context) {
  Buffer_result result;
  // A device never returns more than its buffer (Buffer_size bytes); the
  // analysis buffer has room for that behind the longest pending stretch.
  n = std::clamp(n, 0, common_types::Buffer_samples(common_types::Settings.Buffer_size));
  result.level = Level_of(samples, n);
  erb_filters::Filter_buffer(samples, n);
  if (after_filter != nullptr) {
    after_filter(context);
  }
  const int32_t band = erb_filters::Select_band();
  pitch_path::Analysis_buffer& a = analysis;
  if (current_band != 0 && current_band != band) {
    // The pending stretch keeps its length but comes from the new band's output
    // of the previous buffer, which the current buffer's output then follows
    // (over that output's last value, as the position rule has it).
    const int32_t pending = a.w - a.r;
    const int32_t previous = erb_filters::Previous_count();
    if (previous - 1 - pending >= 0) {
      erb_filters::Copy_band_previous(band, a.values.data());
      a.r = previous - 1 - pending;
      a.w = previous - 1;
    }
    // Otherwise this buffer is too short (or empty) for its count to cover the
    // pending stretch: the stretch stays as it is, from the old band, so that
    // its length, and with it every later time stamp, carries on unchanged.
  }
  current_band = band;
  erb_filters::Copy_band_output(band, a.values.data() + a.w, n);
  a.e = a.w + n - 1;
  const int32_t before = a.r;
  result.frequency = pitch_path::Analyse(band, a);
  result.windows = (a.r - before) / std::max(a.hop, 1);
  const int32_t remaining = a.w + n - a.r;
  if (remaining > 0) {
    std::memmove(a.values.data(), a.values.data() + a.r,
                 static_cast<size_t>(remaining) * sizeof(float));
  }
  a.r = 0;
  a.w = std::max(remaining, 0);
  if (result.frequency > 0) {
    const erb_filters::Note_octave no = erb_filters::Note_of(result.frequency);
    result.note = no.note;
    result.octave = no.octave;
  }
  result.band = band;
  return result;
}

intptr_t Traite_data(window::Window* window, uint32_t msg, uintptr_t p, intptr_t q) {
  if (msg == wave_in::MM_WIM_LOST) {
    try {
      if (capture_lost != nullptr) {
        capture_lost(static_cast<wave_in::Handle>(p));
      }
    } catch (const std::exception& error) {
      logfile::Log_line(named_error::Describe(error));
    } catch (...) {
      logfile::Log_line(named_error::Describe_unknown());
    }
    return 0;
  }
  if (msg != messages::MM_WIM_DATA) {
    return window::Default_proc(window, msg, p, q);
  }
  try {
    const auto device = static_cast<wave_in::Handle>(p);
    auto* header = reinterpret_cast<wave_in::Header*>(q);
    // A buffer given back by a capture that has been closed since: its header
    // may already belong to the next capture.
    if (header == nullptr || !wave_in::Is_open(device)) {
      return 0;
    }
    if (first_buffer_pending || frozen) {
      first_buffer_pending = false;
      utils_pkg::Check_mm_result(wave_in::Add_buffer(device, header),
                                 "Traite_data: waveInAddBuffer-1");
      return 0;
    }
    const auto bytes = static_cast<int32_t>(header->bytes_recorded);
    if (wavefile_pkg::Is_recording()) {
      wavefile_pkg::Save_wave_file(header->data, bytes);
    }
    Requeue requeue{device, header};
    const Buffer_result r = Process_buffer(reinterpret_cast<const int16_t*>(header->data),
                                           bytes / 2, Give_back, &requeue);
    if (first_after_resume) {
      first_after_resume = false;
      logfile::Log_line("Traite_data: first buffer analysed since capture resumed");
    }
    if (show_result != nullptr) {
      show_result(r.level, r.frequency, r.note, r.octave, r.band);
    }
    // A clipping buffer lowers the microphone here; the fader is told.
    if (const int32_t volume = Automatic_volume_step(r.level); volume >= 0) {
      window::Post_message(utils_pkg::Main_window(), common_types::WM_MICROPHONE_VOLUME,
                           static_cast<uintptr_t>(volume), 0);
    }
  } catch (const std::exception& error) {
    logfile::Log_line(named_error::Describe(error));
  } catch (...) {
    logfile::Log_line(named_error::Describe_unknown());
  }
  return 0;
}

int32_t Automatic_volume_step(int16_t level) {
  if (level <= 32599 || !common_types::Settings.Automatic_volume) {
    return -1;
  }
  const auto volume = static_cast<int32_t>(std::lround(win_audio::Get_Micro_Volume() * 0.9));
  win_audio::Set_Micro_Volume(static_cast<uint16_t>(volume));
  return volume;
}

int32_t Pending_count() {
  return analysis.w - analysis.r;
}
int32_t Current_band() {
  return current_band;
}
int64_t Samples_consumed() {
  return analysis.samples_consumed;
}

}  // namespace process_pkg
