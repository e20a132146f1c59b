// Audio files, block by block: libsndfile reads any format it knows, the
// frames are mixed down to mono, libsamplerate converts them to the asked
// rate as a stream, and the result is rounded to 16 bits. Memory stays a few
// blocks whatever the file's length. Audio_file_reader and Read_audio_file
// are declared in wave_in.h; the file microphone plays what Read_audio_file
// gives. Rates in Hz, lengths in samples (one channel) unless said frames.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wave_in/wave_in.h"

namespace wave_in {

struct Audio_file_reader::State {
  // Input frames read per block: about 0.2 s at 44100 Hz.
  static constexpr size_t BLOCK = 8192;

  SNDFILE* file = nullptr;
  SF_INFO info{};
  size_t channels = 1;
  SRC_STATE* resampler = nullptr;  // none when the file is at fs already
  double ratio = 1.0;
  bool samples_as_they_are = false;  // 16-bit mono at fs: no conversion at all
  std::string error;

  std::vector<float> frames;  // one block of interleaved input frames
  std::vector<float> mono;    // the block mixed down, [mono_at, mono_end) not yet used
  size_t mono_at = 0, mono_end = 0;
  bool input_ended = false;
  std::vector<float> output;  // converted samples, [output_at, output_end) not yet given
  size_t output_at = 0, output_end = 0;
  bool finished = false;

  ~State() {
    if (resampler != nullptr) {
      src_delete(resampler);
    }
    if (file != nullptr) {
      sf_close(file);
    }
  }

  void Read_block() {
    const sf_count_t got = sf_readf_float(file, frames.data(), static_cast<sf_count_t>(BLOCK));
    const size_t count = static_cast<size_t>(std::max<sf_count_t>(got, 0));
    for (size_t i = 0; i < count; ++i) {
      float sum = 0;
      for (size_t c = 0; c < channels; ++c) {
        sum += frames[i * channels + c];
      }
      mono[i] = sum / static_cast<float>(channels);
    }
    mono_at = 0;
    mono_end = count;
    input_ended = count < BLOCK;
  }

  // Makes converted samples available in output; finished when none are left.
  void Fill_output() {
    output_at = output_end = 0;
    while (!finished) {
      if (mono_at == mono_end && !input_ended) {
        Read_block();
      }
      if (resampler == nullptr) {
        output.swap(mono);
        output_at = mono_at;
        output_end = mono_end;
        mono_at = mono_end = 0;
        finished = output_at == output_end && input_ended;
        return;
      }
      SRC_DATA data{};
      data.data_in = mono.data() + mono_at;
      data.input_frames = static_cast<long>(mono_end - mono_at);
      data.data_out = output.data();
      data.output_frames = static_cast<long>(output.size());
      data.src_ratio = ratio;
      data.end_of_input = input_ended ? 1 : 0;
      const int failure = src_process(resampler, &data);
      if (failure != 0) {
        error = src_strerror(failure);
        finished = true;
        return;
      }
      mono_at += static_cast<size_t>(data.input_frames_used);
      output_end = static_cast<size_t>(data.output_frames_gen);
      if (output_end > 0) {
        return;
      }
      // With the whole input given and nothing more coming out, it is done.
      finished = input_ended && mono_at == mono_end;
    }
  }
};

Audio_file_reader::Audio_file_reader() : state_(new State) {}

Audio_file_reader::~Audio_file_reader() {
  delete state_;
}

bool Audio_file_reader::Open(const std::string& path, uint32_t fs, std::string* error) {
  delete state_;
  state_ = new State;
  State& s = *state_;
  s.file = sf_open(path.c_str(), SFM_READ, &s.info);
  if (s.file == nullptr) {
    *error = sf_strerror(nullptr);
    return false;
  }
  s.channels = static_cast<size_t>(std::max(s.info.channels, 1));
  s.samples_as_they_are = (s.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
                          s.channels == 1 && static_cast<uint32_t>(s.info.samplerate) == fs;
  if (s.samples_as_they_are) {
    return true;
  }
  if (static_cast<uint32_t>(s.info.samplerate) != fs) {
    s.ratio = static_cast<double>(fs) / s.info.samplerate;
    // Checked before any buffer is sized by the ratio: a header claiming a rate
    // of a few hertz would otherwise ask for a buffer of gigabytes, and the
    // converter refuses such a ratio anyway.
    if (src_is_valid_ratio(s.ratio) == 0) {
      *error = "the file's sample rate (" + std::to_string(s.info.samplerate) +
               " Hz) cannot be converted to " + std::to_string(fs) + " Hz";
      return false;
    }
  }
  s.frames.resize(State::BLOCK * s.channels);
  s.mono.resize(State::BLOCK);
  if (static_cast<uint32_t>(s.info.samplerate) != fs) {
    int failure = 0;
    s.resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &failure);
    if (s.resampler == nullptr) {
      *error = src_strerror(failure);
      return false;
    }
    s.output.resize(static_cast<size_t>(std::ceil(State::BLOCK * s.ratio)) + 16);
  } else {
    s.output.resize(State::BLOCK);
  }
  return true;
}

size_t Audio_file_reader::Read(int16_t* out, size_t capacity) {
  State& s = *state_;
  if (s.file == nullptr) {
    return 0;
  }
  if (s.samples_as_they_are) {
    const sf_count_t got = sf_read_short(s.file, out, static_cast<sf_count_t>(capacity));
    return static_cast<size_t>(std::max<sf_count_t>(got, 0));
  }
  size_t given = 0;
  while (given < capacity) {
    if (s.output_at == s.output_end) {
      if (s.finished) {
        break;
      }
      s.Fill_output();
      continue;
    }
    const size_t count = std::min(capacity - given, s.output_end - s.output_at);
    for (size_t i = 0; i < count; ++i) {
      // libsndfile scales 16-bit samples by 1/32768: the inverse gives them back exactly.
      const long v = std::lround(static_cast<double>(s.output[s.output_at + i]) * 32768.0);
      out[given + i] = static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
    }
    s.output_at += count;
    given += count;
  }
  return given;
}

int64_t Audio_file_reader::Expected_samples() const {
  return static_cast<int64_t>(std::ceil(static_cast<double>(state_->info.frames) * state_->ratio));
}

const std::string& Audio_file_reader::Error() const {
  return state_->error;
}

bool Read_audio_file(const std::string& path, uint32_t fs, std::vector<int16_t>* samples,
                     std::string* error) {
  Audio_file_reader reader;
  if (!reader.Open(path, fs, error)) {
    return false;
  }
  samples->clear();
  samples->reserve(static_cast<size_t>(std::max<int64_t>(reader.Expected_samples(), 0)) + 16);
  int16_t block[4096];
  while (const size_t got = reader.Read(block, std::size(block))) {
    samples->insert(samples->end(), block, block + got);
  }
  if (!reader.Error().empty()) {
    *error = reader.Error();
    return false;
  }
  if (samples->empty()) {
    *error = "the file holds no sample";
    return false;
  }
  return true;
}

}  // namespace wave_in
