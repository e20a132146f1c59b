// vokar-analyze: runs the program's own analysis over an audio file and writes
// the sung-pitch track.
//
//   vokar-analyze [--rate 44100|22050|11025] [--format csv|json] FILE
//
// The file (any format libsndfile reads) is mixed to mono, resampled to the rate
// and rounded to 16 bits, then fed to the pipeline from its first sample in
// buffers of half the buffer size, as capture delivers them. Each stored sung
// point (after the 13-value median) becomes one row "time_ms,pitch_cents,level";
// the JSON form adds, per buffer, the chosen band and the mean frequency. A
// summary goes to stderr, with a progress line for long files when stderr is a
// terminal. Bad options and unreadable files exit with status 2.
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "audio/data_pkg.h"
#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "shell/common_types.h"

namespace {

constexpr const char* USAGE =
    "usage: vokar-analyze [--rate 44100|22050|11025] [--format csv|json] FILE\n";

struct Options {
  int32_t rate = 44100;
  bool json = false;
  std::string file;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vokar-analyze: %s\n", message.c_str());
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::string_view {
      if (i + 1 >= argc) {
        Fail(std::string(name) + " needs a value\n" + USAGE);
      }
      return argv[++i];
    };
    if (arg == "--rate") {
      const std::string_view v = value(arg);
      int32_t rate = 0;
      auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), rate);
      if (error != std::errc() || end != v.data() + v.size() ||
          !erb_filters::Is_supported_rate(rate)) {
        Fail("unsupported rate '" + std::string(v) + "' (44100, 22050 or 11025)");
      }
      options.rate = rate;
    } else if (arg == "--format") {
      const std::string_view v = value(arg);
      if (v != "csv" && v != "json") {
        Fail("unknown format '" + std::string(v) + "' (csv or json)");
      }
      options.json = v == "json";
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("unknown option '" + std::string(arg) + "'\n" + USAGE);
    } else if (have_file) {
      Fail(std::string("more than one file given\n") + USAGE);
    } else {
      options.file = std::string(arg);
      have_file = true;
    }
  }
  if (!have_file) {
    Fail(std::string("no file given\n") + USAGE);
  }
  return options;
}

struct Buffer_row {
  int32_t band;
  float frequency;
};

// Output assembled in one buffer and written at the end.
class Writer {
 public:
  void Text(std::string_view text) { out_.append(text); }
  void Integer(int64_t value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out_.append(digits, end);
  }
  void Real(double value) {
    char digits[32];
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    (void)error;
    out_.append(digits, end);
  }
  void Flush() { std::fwrite(out_.data(), 1, out_.size(), stdout); }

 private:
  std::string out_;
};

void Keep_point(void* context, const data_pkg::Sung_point& point) {
  static_cast<std::vector<data_pkg::Sung_point>*>(context)->push_back(point);
}

std::string Json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);

  std::vector<int16_t> samples;
  std::string error;
  if (!wave_in::Read_audio_file(options.file, static_cast<uint32_t>(options.rate), &samples,
                                &error)) {
    Fail("cannot read '" + options.file + "': " + error);
  }

  common_types::Settings.Sampling_frequency = options.rate;
  common_types::Settings.Buffer_size = options.rate == 44100   ? 4096
                                       : options.rate == 22050 ? 2048
                                                               : 1024;
  const size_t per_buffer = static_cast<size_t>(common_types::Settings.Buffer_size / 2);
  const size_t buffers = (samples.size() + per_buffer - 1) / per_buffer;

  data_pkg::Init();
  erb_filters::Build_filters();
  process_pkg::Init_analysis();
  std::vector<data_pkg::Sung_point> points;
  // About 134 windows per second; reserved up front so the loop never allocates.
  points.reserve(samples.size() / 160 + 64);
  process_pkg::Set_point_observer(Keep_point, &points);
  std::vector<Buffer_row> rows;
  rows.reserve(buffers);

  const bool progress = isatty(STDERR_FILENO) && samples.size() > 60u * options.rate;
  const auto started = std::chrono::steady_clock::now();
  timespec cpu_started{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_started);
  int last_percent = -1;
  for (size_t b = 0; b < buffers; ++b) {
    const size_t at = b * per_buffer;
    const auto n = static_cast<int32_t>(std::min(per_buffer, samples.size() - at));
    const process_pkg::Buffer_result r =
        process_pkg::Process_buffer(samples.data() + at, n, nullptr, nullptr);
    rows.push_back({r.band, r.frequency});
    if (progress) {
      const int percent = static_cast<int>(100 * (b + 1) / buffers);
      if (percent != last_percent) {
        last_percent = percent;
        std::fprintf(stderr, "\ranalysing: %3d %%", percent);
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  timespec cpu_ended{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_ended);
  const double cpu_seconds = static_cast<double>(cpu_ended.tv_sec - cpu_started.tv_sec) +
                             1e-9 * static_cast<double>(cpu_ended.tv_nsec - cpu_started.tv_nsec);
  if (progress) {
    std::fputs("\r                 \r", stderr);
  }

  Writer out;
  if (options.json) {
    out.Text("{\"file\": ");
    out.Text(Json_string(options.file));
    out.Text(", \"rate\": ");
    out.Integer(options.rate);
    out.Text(",\n\"points\": [");
    for (size_t i = 0; i < points.size(); ++i) {
      out.Text(i == 0 ? "\n[" : ",\n[");
      out.Integer(points[i].time);
      out.Text(", ");
      out.Integer(points[i].pitch);
      out.Text(", ");
      out.Integer(points[i].level);
      out.Text("]");
    }
    out.Text("],\n\"buffers\": [");
    for (size_t i = 0; i < rows.size(); ++i) {
      out.Text(i == 0 ? "\n{\"band\": " : ",\n{\"band\": ");
      out.Integer(rows[i].band);
      out.Text(", \"mean_frequency\": ");
      out.Real(rows[i].frequency);
      out.Text("}");
    }
    out.Text("]}\n");
  } else {
    out.Text("time_ms,pitch_cents,level\n");
    for (const data_pkg::Sung_point& p : points) {
      out.Integer(p.time);
      out.Text(",");
      out.Integer(p.pitch);
      out.Text(",");
      out.Integer(p.level);
      out.Text("\n");
    }
  }
  out.Flush();

  size_t voiced = 0;
  for (const data_pkg::Sung_point& p : points) {
    voiced += p.pitch > 0 ? 1 : 0;
  }
  const double duration = static_cast<double>(samples.size()) / options.rate;
  std::fprintf(stderr,
               "vokar-analyze: %.3f s of audio at %d Hz, %zu buffers, %zu points (%zu voiced); "
               "analysis %.3f s (%.0f x real time), processor %.3f s (%.0f x real time)\n",
               duration, options.rate, buffers, points.size(), voiced, seconds,
               seconds > 0 ? duration / seconds : 0.0, cpu_seconds,
               cpu_seconds > 0 ? duration / cpu_seconds : 0.0);
  return 0;
}
