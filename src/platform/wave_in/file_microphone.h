// The file microphone: the device after SDL's ones that plays the audio file
// VOKAR_MIC_FILE names (what Read_audio_file gives: mono, at the opened rate),
// looping, in real time or in a driven program clock's time;
// VOKAR_MIC_FILE_SPEED (percent, 1..100) makes it deliver only that share of
// the clock's time. Its device's delivery thread paces it. A file taken away
// stands for a microphone pulled out. Internal to platform/wave_in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wave_in::internal {

struct Device;

inline constexpr const char* FILE_MICROPHONE_NAME = "File microphone";

// The file VOKAR_MIC_FILE names, or null when it names none.
const char* File_microphone_path();

// The share of its clock's time the file microphone delivers, percent.
uint32_t File_microphone_speed();

// The file microphone's samples: the whole file, mono, at the opened rate.
struct File_samples {
  std::string path;
  uint32_t fs = 0;
  std::vector<int16_t> samples;
};

// The samples of path at fs, decoded once and kept for the next open of the
// same; null when the file cannot be read or holds no sample.
std::shared_ptr<const File_samples> Load_file(const std::string& path, uint32_t fs);

// Whether the file is there to be read.
bool File_present(const std::string& path);

// Whether the file microphone's file is still there; looked at every 50 ms
// (FILE_CHECK_PERIOD). Caller holds device.mutex.
bool Check_file(Device& d);

// As many samples as the clock says since the start, from where the file
// stopped, into the device's buffers: the file microphone's step of its
// delivery thread. Caller holds device.mutex.
void Play_file(Device& d);

}  // namespace wave_in::internal
