// A private PulseAudio server for tests of capture, mixer and synthesizer against a
// real sound server. It runs in user mode on its own runtime folder and socket, with
// only the modules listed below (no D-Bus, X11 or udev modules), so the user's own
// server and devices are never touched:
//   sink   "vokar_speakers"  (module-null-sink, the default sink: what the program plays)
//   sink   "vokar_mic_feed"  (module-null-sink; Feed_microphone plays here)
//   source "vokar_mic"       (module-virtual-source on vokar_mic_feed.monitor, the default
//                             source, description "Vokar Test Microphone": the microphone)
// Every child (the server, pactl, pacat, parec) is started with fork/exec, dies with
// the test process, and is stopped by its own process id. Not thread-safe: one test
// thread drives one server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testlib {

class Pulse_server {
 public:
  static constexpr const char* SPEAKERS = "vokar_speakers";
  static constexpr const char* MIC_FEED = "vokar_mic_feed";
  static constexpr const char* MIC = "vokar_mic";
  static constexpr const char* MIC_DESCRIPTION = "Vokar Test Microphone";
  static constexpr const char* TWIN_MIC = "vokar_mic_twin";
  static constexpr const char* TWIN_FEED = "vokar_twin_feed";

  Pulse_server();
  ~Pulse_server();  // Stop(), then removes the folder
  Pulse_server(const Pulse_server&) = delete;
  Pulse_server& operator=(const Pulse_server&) = delete;

  // Starts the server (first call makes the runtime folder; later calls, after Kill/Stop,
  // start it again on the same folder and socket) and waits until a client connects.
  // False, with the reason, when it cannot start (no binary, refused...).
  bool Start(std::string* reason);
  void Kill();    // SIGKILL, reaped
  void Stop();    // SIGTERM, SIGKILL after 2 s, reaped
  void Pause();   // SIGSTOP
  void Resume();  // SIGCONT
  bool Running() const;
  pid_t Pid() const { return pid_; }
  double Last_start_seconds() const { return last_start_seconds_; }
  // The runtime folder (socket, cookie, client.conf, the server's log "pulse.log").
  const std::string& Folder() const { return folder_; }

  // What a client of this server needs in its environment: PULSE_SERVER,
  // PULSE_RUNTIME_PATH, XDG_RUNTIME_DIR, PULSE_COOKIE, PULSE_CLIENTCONFIG (a client.conf
  // with autospawn = no) and SDL_AUDIODRIVER=pulseaudio.
  std::map<std::string, std::string> Client_env() const;
  void Apply_to_this_process() const;  // setenv of Client_env() (in-process tests)
  // Runs pactl against this server; its exit status (128 + signal when killed, 127 when
  // it cannot run, 128 + 9 when it had no answer within 3 s: a paused server), its
  // stdout in *out. Its stderr goes to the test's stderr.
  int Pactl(const std::vector<std::string>& args, std::string* out = nullptr) const;

  // Plays an audio file (any format libsndfile reads) into the microphone through pacat,
  // once, or when loop over and over without a gap until Stop_feeding. Returns once the
  // stream is connected (or, played once, has already ended); false when the file cannot
  // be read or the player fails. sink: the feed sink played into (TWIN_FEED for the twin).
  bool Feed_microphone(const std::string& audio_path, bool loop, const char* sink = MIC_FEED);
  void Stop_feeding();
  // Unloads / loads again the microphone's virtual-source module (a microphone pulled out and
  // plugged back in: same name and description; the server makes it the default again).
  bool Unload_microphone();
  bool Load_microphone();
  // A second source with the same description "Vokar Test Microphone" (another virtual source,
  // name "vokar_mic_twin", on its own null sink "vokar_twin_feed"); its name in *name.
  bool Add_twin_microphone(std::string* name);
  // A source's volume as the average of its channels, in PulseAudio units (65536 = 100 %).
  // The virtual sources share their volume with their master (the feed sink's monitor).
  bool Source_volume(const std::string& source, uint32_t* volume) const;
  bool Set_source_volume(const std::string& source, uint32_t volume) const;
  // Records what reaches vokar_speakers (parec on its monitor) into a stereo 16-bit WAVE
  // file until Stop_recording_speakers. Returns once parec's stream is connected. A null
  // sink's monitor delivers only while something plays: silence between streams is absent.
  bool Record_speakers(const std::string& wav_path);
  void Stop_recording_speakers();

 private:
  // This process's environment with Client_env() over it, for the clients started here.
  std::map<std::string, std::string> Child_env() const;
  std::string Socket_path() const { return folder_ + "/native"; }
  bool Make_folder(std::string* reason);
  bool Wait_until_ready(std::string* reason);
  // The index of the loaded module whose arguments name source_name=<source>, or -1.
  int Module_of_source(const std::string& source) const;
  // Waits until more than `before` source outputs / sink inputs exist, or child ends.
  bool Wait_for_stream(const char* kind, size_t before, pid_t child) const;
  size_t Count_streams(const char* kind) const;

  std::string folder_;
  pid_t pid_ = -1;
  pid_t feeder_ = -1;    // paplay, or the process group that loops it
  pid_t recorder_ = -1;  // parec
  bool paused_ = false;
  double last_start_seconds_ = 0.0;
};

// Writes a mono 16-bit WAVE file of a sine tone (libsndfile), for feeding the microphone.
// amplitude is relative to full scale (0..1].
bool Write_tone_file(const std::string& path, double frequency_hz, double seconds, uint32_t rate,
                     double amplitude = 0.5);

}  // namespace testlib
