#include "shell/calibration_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "audio/pitch_path.h"
#include "audio/process_pkg.h"
#include "audio/win_audio.h"
#include "config/registre_pkg.h"
#include "core/common_types.h"
#include "core/intl_en.h"
#include "history/data_pkg.h"
#include "platform/midi_out/midi_out.h"
#include "platform/window/window.h"
#include "support/debug_pkg.h"
#include "support/log.h"
#include "support/named_error.h"

namespace calibration_run {

namespace {

using calibration_pkg::Sent_note;
using Clock = std::chrono::steady_clock;

// When capture delivers nothing, the run still ends this long after the
// listening time.
constexpr auto NO_CAPTURE_MARGIN = std::chrono::seconds(3);

// The run in progress, reached from the analysis callbacks (plain function
// pointers, UI thread).
struct Run_state {
  midi_out::Handle midi = 0;
  bool started = false;  // the first window has been analysed
  int32_t origin = 0;    // the analysis clock at the first window: the sequence's 0
  int32_t now = 0;       // the analysis clock since origin
  std::array<Sent_note, calibration_pkg::SEQUENCE_NOTES> plan{};
  std::array<Sent_note, calibration_pkg::SEQUENCE_NOTES> sent{};
  size_t next_on = 0;
  size_t next_off = 0;
  // Capture went away during the run (the device, or the sound server behind
  // it): the run ends at once and nothing it heard is taken.
  bool lost = false;
  float voicing_peak = 0;  // the analysis's own, put back at the end
  std::vector<data_pkg::Sung_point> heard;
  process_pkg::Show_result_fn show_result = nullptr;
};
Run_state* run = nullptr;

uint32_t Note_message(int32_t status, int32_t note, int32_t velocity) {
  return static_cast<uint32_t>((status | calibration_pkg::CHANNEL) | note << 8 | velocity << 16);
}

void Collect(void*, const data_pkg::Sung_point& point) {
  if (run->started) {
    run->heard.push_back({point.time - run->origin, point.pitch, point.level});
  }
}

// Once per analysed buffer: the notes whose time the analysis clock has
// reached are sent, stamped with the clock as it reads now (the player stamps
// the notes it starts the same way).
void On_buffer(int16_t level, float frequency, int32_t note, int32_t octave, int32_t band) {
  if (!run->started) {
    run->started = true;
    run->origin = process_pkg::Analysis_time();
  }
  Run_state& r = *run;
  r.now = process_pkg::Analysis_time() - r.origin;
  while (r.next_on < r.plan.size() && r.plan[r.next_on].start <= r.now) {
    midi_out::Short_msg(r.midi,
                        Note_message(0x90, r.plan[r.next_on].note, calibration_pkg::VELOCITY));
    r.sent[r.next_on] = {r.now, r.now, r.plan[r.next_on].note};
    ++r.next_on;
  }
  while (r.next_off < r.next_on && r.plan[r.next_off].end <= r.now) {
    midi_out::Short_msg(r.midi, Note_message(0x80, r.plan[r.next_off].note, 0));
    r.sent[r.next_off].end = r.now;
    ++r.next_off;
  }
  if (r.show_result != nullptr) {
    r.show_result(level, frequency, note, octave, band);
  }
}

// The run's own capture reports its device gone.
void On_capture_lost(wave_in::Handle) {
  if (run != nullptr) {
    run->lost = true;
  }
}

// Whether the capture listened to is gone: reported to the run (its own
// capture), or stopped by the program that owns it (a loss the user interface
// handled).
bool Capture_gone(const Run_state& r, bool own_capture) {
  return r.lost ||
         (!own_capture && (!win_audio::Is_capturing() || process_pkg::Capture_is_stopped()));
}

// The MIDI device whose name is the chosen one, or -1.
int32_t Find_midi_device(const std::string& name) {
  const uint32_t count = midi_out::Get_num_devs();
  for (uint32_t number = 0; number < count && !name.empty(); ++number) {
    midi_out::Caps caps;
    if (midi_out::Get_dev_caps(number, &caps) == midi_out::MMSYSERR_NOERROR && caps.name == name) {
      return static_cast<int32_t>(number);
    }
  }
  return -1;
}

std::string Device_failure(const std::string& why) {
  char text[512];
  std::snprintf(text, sizeof text, intl_en::LATENCY_DEVICE_FAILED, why.c_str());
  return text;
}

enum class Ending { HEARD_ALL, QUIT, CAPTURE_LOST, CAPTURE_STALLED };

// Pumps the thread's messages until the listening time has passed on the
// analysis clock, and says how the listening ended. A quit message is posted
// again for the caller.
Ending Listen(Run_state& r, bool own_capture) {
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(calibration_pkg::Listen_ms()) + NO_CAPTURE_MARGIN;
  while (r.now < calibration_pkg::Listen_ms()) {
    if (Capture_gone(r, own_capture)) {
      return Ending::CAPTURE_LOST;
    }
    if (Clock::now() >= deadline) {
      return Ending::CAPTURE_STALLED;
    }
    window::Message message;
    bool idle = true;
    while (window::Peek_message(message)) {
      idle = false;
      if (message.msg == messages::WM_QUIT) {
        window::Post_quit_message(static_cast<int32_t>(message.p));
        return Ending::QUIT;
      }
      window::Dispatch_message(message);
    }
    if (idle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return Ending::HEARD_ALL;
}

// How the listening ended, for the log.
constexpr const char* ENDING_TEXTS[] = {"listened to the end", "told to quit", "capture lost",
                                        "capture stopped delivering"};

// Everything the run changed goes back: notes off (closing silences them),
// capture stopped when the run started it, the analysis hooks taken back.
void Finish(Run_state& r, bool own_capture) {
  if (own_capture) {
    win_audio::Stop_lecture();
    process_pkg::Set_capture_lost(nullptr);
  }
  pitch_path::Set_voicing_peak(r.voicing_peak);
  if (r.midi != 0) {
    midi_out::Close(r.midi);
  }
  process_pkg::Set_point_observer(nullptr, nullptr);
  process_pkg::Set_show_result(r.show_result);
  run = nullptr;
}

// own_capture: the run opens the microphone and starts the analysis afresh;
// otherwise the program's capture runs on and the run only listens to it.
Outcome Measure(process_pkg::Show_result_fn show_result, bool own_capture) {
  Outcome outcome;
  auto& settings = common_types::Settings;
  const int32_t midi = Find_midi_device(settings.Midi_out_device_name);
  const int32_t microphone =
      win_audio::Find_microphone(settings.Wave_in_device_name, settings.Wave_in_device_id);
  if (midi < 0 || settings.Wave_in_device_name.empty() || microphone < 0 ||
      (!own_capture && !win_audio::Is_capturing())) {
    outcome.failure = midi < 0 || settings.Wave_in_device_name.empty()
                          ? intl_en::LATENCY_NO_DEVICE
                          : intl_en::LATENCY_NO_MICROPHONE;
    logfile::Log_line("Calibration: " + outcome.failure);
    return outcome;
  }
  settings.Midi_out_device = static_cast<uint32_t>(midi);
  Run_state r;
  r.plan = calibration_pkg::Sequence();
  r.show_result = show_result;
  // About 135 points a second, kept for the whole listening time.
  r.heard.reserve(static_cast<size_t>(calibration_pkg::Listen_ms() / 5 + 1000));
  const uint32_t opened = midi_out::Open(&r.midi, settings.Midi_out_device);
  if (opened != midi_out::MMSYSERR_NOERROR) {
    r.midi = 0;
    outcome.failure = Device_failure(midi_out::Error_text(opened));
    logfile::Log_line("Calibration: " + outcome.failure);
    return outcome;
  }
  midi_out::Short_msg(r.midi, static_cast<uint32_t>((0xC0 | calibration_pkg::CHANNEL) |
                                                    calibration_pkg::PROGRAM << 8));
  run = &r;
  r.voicing_peak = pitch_path::Voicing_peak();
  pitch_path::Set_voicing_peak(calibration_pkg::VOICING_PEAK);
  process_pkg::Set_show_result(On_buffer);
  process_pkg::Set_point_observer(Collect, nullptr);
  if (own_capture) {
    process_pkg::Set_capture_lost(On_capture_lost);
    settings.Wave_in_device = static_cast<uint32_t>(microphone);
    if (process_pkg::Data_window() == nullptr) {
      process_pkg::Create_Data_Class();
      process_pkg::Create_Data_Win(nullptr);
    }
    std::string reason;
    if (!process_pkg::Start_analysis(
            {.fs = settings.Sampling_frequency,
             .skip_first_buffer = true,
             .start_capture = [](std::string* why) { return win_audio::Try_start_lecture(why); }},
            &reason)) {
      Finish(r, own_capture);
      outcome.failure = Device_failure(reason);
      logfile::Log_line("Calibration: " + outcome.failure);
      return outcome;
    }
  }
  logfile::Log_line("Calibrating: " + std::to_string(r.plan.size()) + " notes, listening for " +
                    std::to_string(calibration_pkg::Listen_ms()) + " ms");
  const Ending ending = Listen(r, own_capture);
  Finish(r, own_capture);
  const size_t sent = r.next_on;
  // Notes planned but never sent count as not heard: a run cut short is judged
  // against the whole sequence.
  outcome.result = calibration_pkg::Measure(std::span(r.sent.data(), sent),
                                            static_cast<int32_t>(r.plan.size()), r.heard);
  if (ending == Ending::QUIT) {
    outcome.result.verdict = calibration_pkg::Verdict::NO_SOUND;
  } else if (ending != Ending::HEARD_ALL) {
    outcome.result.verdict = calibration_pkg::Verdict::MICROPHONE_LOST;
  }
  logfile::Log_line(std::string("Calibration: ") + ENDING_TEXTS[static_cast<size_t>(ending)] +
                    ", " + std::to_string(sent) + " notes sent, " + std::to_string(r.heard.size()) +
                    " points analysed over " + std::to_string(r.now) +
                    " ms: " + calibration_pkg::Describe(outcome.result));
  return outcome;
}

}  // namespace

Outcome Run(process_pkg::Show_result_fn show_result) {
  return Measure(show_result, true);
}

Outcome Run_live(process_pkg::Show_result_fn show_result) {
  return Measure(show_result, false);
}

int Command() {
  try {
    debug_pkg::Load_debug_categories();
    data_pkg::Init();
    win_audio::Install_error_texts();
    if (!registre_pkg::Read_config()) {
      std::fprintf(stderr, "%s\n", intl_en::LATENCY_NO_DEVICE);
      return 1;
    }
    const Outcome outcome = Run(nullptr);
    if (!outcome.failure.empty()) {
      std::fprintf(stderr, "%s\n", outcome.failure.c_str());
      return 1;
    }
    const std::string text = calibration_pkg::Describe(outcome.result);
    if (outcome.result.verdict != calibration_pkg::Verdict::ACCEPTED) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return 1;
    }
    const auto& settings = common_types::Settings;
    if (!registre_pkg::Set_latency(settings.Midi_out_device_name, settings.Wave_in_device_name,
                                   outcome.result.latency_ms)) {
      std::fprintf(stderr, "%s\nvokar: the latency could not be stored (see log.txt)\n",
                   text.c_str());
      return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
  } catch (const std::exception& error) {
    const std::string description = named_error::Describe(error);
    logfile::Log_line(description);
    std::fprintf(stderr, "vokar: %s\n", description.c_str());
  } catch (...) {
    const std::string description = named_error::Describe_unknown();
    logfile::Log_line(description);
    std::fprintf(stderr, "vokar: %s\n", description.c_str());
  }
  return 1;
}

}  // namespace calibration_run
