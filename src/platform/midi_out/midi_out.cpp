#include "platform/midi_out/midi_out.h"

#include <RtMidi.h>
#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mm_timer/time_source.h"
#include "platform/system/system.h"

namespace midi_out {

namespace {

constexpr const char* SYNTH_NAME = "Vokar synthesizer";
constexpr const char* JOURNAL_NAME = "MIDI journal";
constexpr const char* CLIENT_NAME = "Vokar";
constexpr const char* SEQUENCER_DEVICE = "/dev/snd/seq";

// SoundFonts tried after $VOKAR_SOUNDFONT, in order.
constexpr std::array<const char*, 2> SOUNDFONTS = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                                   "/usr/share/sounds/sf2/TimGM6mb.sf2"};

// About 10 ms of output: 480 frames at 48 kHz.
constexpr int STREAM_RATE = 48000;
constexpr int STREAM_FRAMES = 480;

std::mutex failure_mutex;
std::string last_failure;

void Set_failure(std::string text) {
  std::lock_guard lock(failure_mutex);
  last_failure = std::move(text);
}

bool Readable(const std::string& path) {
  return !path.empty() && access(path.c_str(), R_OK) == 0;
}

std::string Short_name(const std::string& name) {
  return name.substr(0, std::min(name.size(), NAME_CAPACITY - 1));
}

// ---- Devices ------------------------------------------------------------------------

// What one listed device is; Open builds the matching backend.
struct Entry {
  Caps caps;
  unsigned port = 0;  // RtMidi's port number for PORT devices
  int client = -1;    // the port's sequencer address, -1 when unknown
  int seq_port = -1;
  std::string journal_path;  // JOURNAL device
};

// ---- ALSA sequencer queries --------------------------------------------------------------

using Seq_ptr = std::unique_ptr<snd_seq_t, int (*)(snd_seq_t*)>;

Seq_ptr Open_sequencer() {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) {
    seq = nullptr;
  }
  return Seq_ptr(seq, snd_seq_close);
}

// RtMidi names an ALSA port "client name:port name C:P"; C:P is its address.
bool Address_of(const std::string& full_name, int* client, int* port) {
  const size_t space = full_name.rfind(' ');
  const std::string last = full_name.substr(space == std::string::npos ? 0 : space + 1);
  char rest = 0;
  return std::sscanf(last.c_str(), "%d:%d%c", client, port, &rest) == 2;
}

bool Port_exists(snd_seq_t* seq, int client, int port) {
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  return snd_seq_get_any_port_info(seq, client, port, info) >= 0;
}

// Whether choosing this port would sound: see Nothing_behind.
bool Silent_port(snd_seq_t* seq, int client, int port) {
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  if (snd_seq_get_any_port_info(seq, client, port, info) < 0) {
    return false;
  }
  snd_seq_query_subscribe_t* readers = nullptr;
  snd_seq_query_subscribe_alloca(&readers);
  snd_seq_addr_t root{static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
  snd_seq_query_subscribe_set_root(readers, &root);
  snd_seq_query_subscribe_set_type(readers, SND_SEQ_QUERY_SUBS_READ);
  snd_seq_query_subscribe_set_index(readers, 0);
  const int count = snd_seq_query_port_subscribers(seq, readers) >= 0
                        ? snd_seq_query_subscribe_get_num_subs(readers)
                        : 0;
  return Nothing_behind(snd_seq_port_info_get_type(info), count);
}

std::vector<Entry> Add_journal(std::vector<Entry>& list) {
  if (const char* journal = std::getenv("VOKAR_MIDI_JOURNAL"); journal && *journal) {
    Entry entry{Caps{JOURNAL_NAME, Technology::JOURNAL}};
    entry.journal_path = journal;
    list.push_back(entry);
  }
  return list;
}

std::vector<Entry> List_devices() {
  std::vector<Entry> list;
  if (!Find_soundfont().empty()) {
    list.push_back(Entry{Caps{SYNTH_NAME, Technology::SYNTH}});
  }
  // Without the sequencer device there is nothing to list (and asking would only
  // print ALSA's complaints).
  if (access(SEQUENCER_DEVICE, R_OK | W_OK) != 0) {
    return Add_journal(list);
  }
  try {
    RtMidiOut probe(RtMidi::LINUX_ALSA, CLIENT_NAME);
    Seq_ptr seq = Open_sequencer();
    unsigned count = probe.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      const std::string full_name = probe.getPortName(i);
      Entry entry{Caps{Short_name(full_name), Technology::PORT}};
      entry.port = i;
      if (Address_of(full_name, &entry.client, &entry.seq_port) && seq) {
        entry.caps.silent = Silent_port(seq.get(), entry.client, entry.seq_port);
      }
      list.push_back(entry);
    }
  } catch (const std::exception&) {
    // No ALSA sequencer on this machine: no external ports.
  }
  return Add_journal(list);
}

// An open device; each backend sends in its own way. Send and Gone are called
// only under the send lock (see Short_msg); the rest on the UI thread.
struct Device {
  virtual ~Device() = default;
  virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // The device went away; checked before each message, so it must be cheap.
  virtual bool Gone() { return false; }
  virtual Stream_format Format() const { return {}; }
  virtual Output_change Watch_output() { return Output_change::NONE; }
};

// ---- Built-in synthesizer --------------------------------------------------------------

void Quiet_fluid_log(int, const char*, void*) {}

class Synth_device final : public Device {
 public:
  ~Synth_device() override {
    if (reopener_.joinable()) {
      reopener_.join();
      audio_ = std::exchange(reopened_, 0);
    }
    if (audio_ != 0) {
      std::lock_guard audio(system_pkg::Audio_lock());
      Close_stream(audio_);
      audio_ = 0;
    }
    if (synth_) {
      delete_fluid_synth(synth_);
    }
    if (settings_) {
      delete_fluid_settings(settings_);
    }
  }

  // Whole or absent: on failure the reason is in Last_failure.
  static std::unique_ptr<Synth_device> Create() {
    std::string soundfont = Find_soundfont();
    if (soundfont.empty()) {
      Set_failure("no SoundFont found");
      return nullptr;
    }
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, Quiet_fluid_log, nullptr);
    }
    auto device = std::unique_ptr<Synth_device>(new Synth_device);
    int rate = 0;
    {
      std::lock_guard audio(system_pkg::Audio_lock());
      device->audio_ = device->Open_stream(STREAM_RATE, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &rate,
                                           &device->format_);
    }
    device->settings_ = new_fluid_settings();
    if (!device->settings_) {
      Set_failure("new_fluid_settings failed");
      return nullptr;
    }
    // Samples are loaded when a program first needs them, so memory stays low.
    fluid_settings_setint(device->settings_, "synth.dynamic-sample-loading", 1);
    device->rate_ = rate > 0 ? rate : STREAM_RATE;
    fluid_settings_setnum(device->settings_, "synth.sample-rate", device->rate_);
    device->synth_ = new_fluid_synth(device->settings_);
    if (!device->synth_) {
      Set_failure("new_fluid_synth failed");
      return nullptr;
    }
    if (fluid_synth_sfload(device->synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
      Set_failure("cannot load the SoundFont " + soundfont);
      return nullptr;
    }
    if (device->audio_ != 0) {
      SDL_PauseAudioDevice(device->audio_, 0);
    }
    return device;
  }

  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    int channel = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, channel, data1);
        break;
      case 0x90:
        fluid_synth_noteon(synth_, channel, data1, data2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, channel, data1, data2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, channel, data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
        break;
      default:
        break;
    }
  }

  void Silence() {
    for (int channel = 0; channel < 16; ++channel) {
      fluid_synth_all_sounds_off(synth_, channel);
    }
  }

  Stream_format Format() const override { return format_; }

  // UI thread. A stream SDL stopped (its device or server gone) is closed; a
  // new one is tried at most every OUTPUT_RETRY_MS, at the synthesizer's rate.
  // The loss is seen here; closing the lost stream and opening a new one may
  // wait on a sound server, so a helper thread does both and this takes up
  // its result at a later call.
  Output_change Watch_output() override {
    if (reopener_.joinable()) {
      if (!reopen_done_.load(std::memory_order_acquire)) {
        return Output_change::NONE;
      }
      reopener_.join();
      audio_ = std::exchange(reopened_, 0);
      format_ = reopened_format_;
      if (audio_ != 0) {
        SDL_PauseAudioDevice(audio_, 0);
        return Output_change::RESTORED;
      }
    }
    SDL_AudioDeviceID lost = 0;
    if (audio_ != 0 && SDL_GetAudioDeviceStatus(audio_) == SDL_AUDIO_STOPPED) {
      lost = std::exchange(audio_, 0);
      format_ = Stream_format{};
    }
    const auto now = std::chrono::steady_clock::now();
    if (audio_ == 0 && (lost != 0 || now >= next_try_)) {
      next_try_ = now + std::chrono::milliseconds(OUTPUT_RETRY_MS);
      reopen_done_.store(false, std::memory_order_relaxed);
      reopener_ = std::thread([this, lost] {
        std::lock_guard audio(system_pkg::Audio_lock());
        if (lost != 0) {
          Close_stream(lost);
        }
        int rate = 0;
        reopened_ = Open_stream(rate_, 0, &rate, &reopened_format_);
        reopen_done_.store(true, std::memory_order_release);
      });
    }
    return lost != 0 ? Output_change::LOST : Output_change::NONE;
  }

 private:
  Synth_device() = default;

  // Caller holds the audio lock.
  static void Close_stream(SDL_AudioDeviceID stream) {
    SDL_CloseAudioDevice(stream);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // The SDL playback stream (paused), or 0; without an audio output the
  // synthesizer still takes messages and simply renders nothing. *rate and
  // *format: the stream's. Caller holds the audio lock.
  SDL_AudioDeviceID Open_stream(int wanted_rate, int allowed_changes, int* rate,
                                Stream_format* format) {
    *rate = 0;
    *format = Stream_format{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      return 0;
    }
    SDL_AudioSpec want{};
    want.freq = wanted_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = STREAM_FRAMES;
    want.callback = Render;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID stream = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed_changes);
    if (stream == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    *rate = have.freq;
    *format = Stream_format{have.samples, have.freq};
    return stream;
  }

  // SDL's audio thread: render only; nothing here may block, log or throw.
  static void Render(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<Synth_device*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    int frames = length / static_cast<int>(2 * sizeof(float));
    if (!self->synth_) {
      SDL_memset(stream, 0, static_cast<size_t>(length));
      return;
    }
    fluid_synth_write_float(self->synth_, frames, out, 0, 2, out, 1, 2);
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;  // 0: no output now
  int rate_ = STREAM_RATE;       // the synthesizer's, kept by every new stream
  Stream_format format_;
  std::chrono::steady_clock::time_point next_try_{};
  // The helper thread's result: read once reopen_done_ is set.
  std::thread reopener_;
  std::atomic<bool> reopen_done_{false};
  SDL_AudioDeviceID reopened_ = 0;
  Stream_format reopened_format_;
};

// ---- ALSA sequencer port ------------------------------------------------------------

class Port_device final : public Device {
 public:
  static std::unique_ptr<Port_device> Create(const Entry& entry) {
    try {
      auto device = std::unique_ptr<Port_device>(new Port_device);
      device->out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, CLIENT_NAME);
      device->out_->openPort(entry.port, CLIENT_NAME);
      device->client_ = entry.client;
      device->seq_port_ = entry.seq_port;
      if (entry.client >= 0) {
        device->seq_ = Open_sequencer();
      }
      return device;
    } catch (const std::exception& error) {
      Set_failure(std::string("ALSA sequencer port: ") + error.what());
      return nullptr;
    }
  }

  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    const uint8_t kind = status & 0xF0;
    const unsigned char bytes[3] = {status, data1, data2};
    const size_t size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    try {
      out_->sendMessage(bytes, size);
    } catch (const std::exception&) {
      // A port that went away drops the message, as a device error would.
    }
  }

  // Sending to a removed port fails nowhere (the subscription simply goes),
  // so the port is looked up now and then: one query per CHECK_PERIOD.
  bool Gone() override {
    if (gone_ || !seq_) {
      return gone_;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_check_) {
      next_check_ = now + CHECK_PERIOD;
      gone_ = !Port_exists(seq_.get(), client_, seq_port_);
    }
    return gone_;
  }

 private:
  static constexpr auto CHECK_PERIOD = std::chrono::milliseconds(100);
  Port_device() = default;
  std::unique_ptr<RtMidiOut> out_;
  Seq_ptr seq_{nullptr, snd_seq_close};  // for the look-ups
  int client_ = -1;
  int seq_port_ = -1;
  bool gone_ = false;
  std::chrono::steady_clock::time_point next_check_{};
};

// ---- Journal --------------------------------------------------------------------------

class Journal_device final : public Device {
 public:
  ~Journal_device() override {
    if (file_) {
      std::fclose(file_);
    }
  }

  static std::unique_ptr<Journal_device> Create(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
      Set_failure("cannot open the MIDI journal " + path);
      return nullptr;
    }
    auto device = std::unique_ptr<Journal_device>(new Journal_device);
    device->file_ = file;
    device->opened_ms_ = time_source::Now_ms();
    return device;
  }

  // A journal whose file was deleted is a device that went away (tests pull
  // a port out this way).
  bool Gone() override {
    struct stat st {};
    return fstat(fileno(file_), &st) != 0 || st.st_nlink == 0;
  }

  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    // Stamped on the program's clock, so that a driven run stamps its own times.
    const int64_t ms = time_source::Now_ms() - opened_ms_;
    std::fprintf(file_, "%lld\t%02X %02X %02X\n", static_cast<long long>(ms), status, data1, data2);
    std::fflush(file_);
  }

 private:
  Journal_device() = default;
  FILE* file_ = nullptr;
  int64_t opened_ms_ = 0;
};

// Devices in use, so one cannot be opened twice. open_mutex keeps two opens
// apart (an open may take long: the synthesizer loads its SoundFont) and is
// never taken by a sender; send_mutex guards the table and is held for each
// message, so Close cannot free a device under a sender on another thread.
struct Open_device {
  Handle handle = 0;
  std::string name;
  std::unique_ptr<Device> device;
};
std::mutex open_mutex;
std::mutex send_mutex;
std::vector<Open_device> open_devices;
Handle last_handle = 0;  // handles count up from 1 and are never reused

// The open device of a handle, or nullptr. With send_mutex held.
Device* Find_locked(Handle handle) {
  for (const Open_device& open : open_devices) {
    if (open.handle == handle) {
      return open.device.get();
    }
  }
  return nullptr;
}

// For the UI thread's own calls (Watch_output, Synth_stream_format): the device
// stays alive after the look-up because only the UI thread closes devices.
Device* Find(Handle handle) {
  std::lock_guard lock(send_mutex);
  return Find_locked(handle);
}

}  // namespace

std::string Find_soundfont() {
  if (const char* chosen = std::getenv("VOKAR_SOUNDFONT"); chosen && Readable(chosen)) {
    return chosen;
  }
  for (const char* path : SOUNDFONTS) {
    if (Readable(path)) {
      return path;
    }
  }
  return "";
}

uint32_t Get_num_devs() {
  return static_cast<uint32_t>(List_devices().size());
}

uint32_t Get_dev_caps(uint32_t device, Caps* caps) {
  if (!caps) {
    return MMSYSERR_INVALPARAM;
  }
  std::vector<Entry> list = List_devices();
  if (device >= list.size()) {
    return MMSYSERR_BADDEVICEID;
  }
  *caps = list[device].caps;
  return MMSYSERR_NOERROR;
}

uint32_t Open(Handle* handle, uint32_t device) {
  if (!handle) {
    return MMSYSERR_INVALPARAM;
  }
  *handle = 0;
  std::vector<Entry> list = List_devices();
  if (device >= list.size()) {
    return MMSYSERR_BADDEVICEID;
  }
  const Entry& entry = list[device];
  std::lock_guard lock(open_mutex);
  {
    std::lock_guard table(send_mutex);
    for (const Open_device& open : open_devices) {
      if (open.name == entry.caps.name) {
        return MMSYSERR_ALLOCATED;
      }
    }
  }
  std::unique_ptr<Device> opened;
  switch (entry.caps.technology) {
    case Technology::SYNTH:
      opened = Synth_device::Create();
      break;
    case Technology::PORT:
      opened = Port_device::Create(entry);
      break;
    case Technology::JOURNAL:
      opened = Journal_device::Create(entry.journal_path);
      break;
  }
  if (!opened) {
    return MMSYSERR_NODRIVER;
  }
  std::lock_guard table(send_mutex);
  *handle = ++last_handle;
  open_devices.push_back({*handle, entry.caps.name, std::move(opened)});
  return MMSYSERR_NOERROR;
}

uint32_t Short_msg(Handle handle, uint32_t message) {
  std::lock_guard lock(send_mutex);
  Device* device = Find_locked(handle);
  if (!device) {
    return MMSYSERR_INVALHANDLE;
  }
  auto status = static_cast<uint8_t>(message & 0xFF);
  if (status < 0x80 || status >= 0xF0) {
    return MMSYSERR_INVALPARAM;
  }
  if (device->Gone()) {
    return MMSYSERR_NODRIVER;
  }
  device->Send(status, static_cast<uint8_t>((message >> 8) & 0x7F),
               static_cast<uint8_t>((message >> 16) & 0x7F));
  return MMSYSERR_NOERROR;
}

Output_change Watch_output(Handle handle) {
  Device* device = Find(handle);
  return device ? device->Watch_output() : Output_change::NONE;
}

bool Nothing_behind(uint32_t port_type, int32_t readers) {
  constexpr uint32_t SOUNDS =
      SND_SEQ_PORT_TYPE_MIDI_GM | SND_SEQ_PORT_TYPE_MIDI_GS | SND_SEQ_PORT_TYPE_MIDI_XG |
      SND_SEQ_PORT_TYPE_MIDI_MT32 | SND_SEQ_PORT_TYPE_MIDI_GM2 | SND_SEQ_PORT_TYPE_SYNTH |
      SND_SEQ_PORT_TYPE_DIRECT_SAMPLE | SND_SEQ_PORT_TYPE_SAMPLE | SND_SEQ_PORT_TYPE_HARDWARE |
      SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_APPLICATION;
  return (port_type & SOUNDS) == 0 && readers <= 0;
}

uint32_t Close(Handle handle) {
  std::unique_ptr<Device> closing;
  {
    std::lock_guard lock(send_mutex);
    auto open = std::find_if(open_devices.begin(), open_devices.end(),
                             [handle](const Open_device& o) { return o.handle == handle; });
    if (open == open_devices.end()) {
      return MMSYSERR_INVALHANDLE;
    }
    closing = std::move(open->device);
    open_devices.erase(open);
  }
  // Out of the table: no sender reaches it any more, and stopping its stream
  // does not hold up the senders of other devices.
  if (auto* synth = dynamic_cast<Synth_device*>(closing.get())) {
    synth->Silence();
  }
  return MMSYSERR_NOERROR;
}

Stream_format Synth_stream_format(Handle handle) {
  Device* device = Find(handle);
  return device ? device->Format() : Stream_format{};
}

namespace {

constexpr Result_text RESULT_TEXTS[] = {
    {MMSYSERR_NOERROR, "No error."},
    {MMSYSERR_ERROR, "The MIDI output failed."},
    {MMSYSERR_BADDEVICEID, "There is no MIDI output device with this number."},
    {MMSYSERR_ALLOCATED, "The MIDI output device is already open."},
    {MMSYSERR_INVALHANDLE, "The MIDI output device is not open."},
    {MMSYSERR_NODRIVER, "The MIDI output device could not be started, or it went away."},
    {MMSYSERR_NOMEM, "Not enough memory for the MIDI output device."},
    {MMSYSERR_INVALPARAM, "A MIDI output call was given a wrong value."},
};

}  // namespace

std::string Error_text(uint32_t result) {
  if (const char* text = Find_text(RESULT_TEXTS, result)) {
    return text;
  }
  return "Unknown MIDI output error " + std::to_string(result) + ".";
}

std::string Last_failure() {
  std::lock_guard lock(failure_mutex);
  return last_failure;
}

}  // namespace midi_out
