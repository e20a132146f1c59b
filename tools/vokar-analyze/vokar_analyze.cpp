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
//
// The file is read, resampled and analysed a block at a time and the output is
// written as it comes, so memory stays the same whatever the file's length.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The output goes out as it is made, so memory does not grow with the length
// of the file: points straight to stdout; for JSON, the per-buffer rows (which
// come after all the points) wait in a temporary file.
class Writer {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void Text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }
  void Integer(int64_t value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    std::fwrite(digits, 1, static_cast<size_t>(end - digits), out_);
  }
  void Real(double value) {
    char digits[32];
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    (void)error;
    std::fwrite(digits, 1, static_cast<size_t>(end - digits), out_);
  }

 private:
  std::FILE* out_;
};

struct Point_sink {
  Writer* out;
  bool json;
  size_t count = 0;
  size_t voiced = 0;
};

void Write_point(void* context, const data_pkg::Sung_point& point) {
  auto& sink = *static_cast<Point_sink*>(context);
  Writer& out = *sink.out;
  if (sink.json) {
    out.Text(sink.count == 0 ? "\n[" : ",\n[");
    out.Integer(point.time);
    out.Text(", ");
    out.Integer(point.pitch);
    out.Text(", ");
    out.Integer(point.level);
    out.Text("]");
  } else {
    out.Integer(point.time);
    out.Text(",");
    out.Integer(point.pitch);
    out.Text(",");
    out.Integer(point.level);
    out.Text("\n");
  }
  ++sink.count;
  sink.voiced += point.pitch > 0 ? 1 : 0;
}

double Thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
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

  wave_in::Audio_file_reader reader;
  std::string error;
  if (!reader.Open(options.file, static_cast<uint32_t>(options.rate), &error)) {
    Fail("cannot read '" + options.file + "': " + error);
  }

  common_types::Settings.Sampling_frequency = options.rate;
  common_types::Settings.Buffer_size = options.rate == 44100   ? 4096
                                       : options.rate == 22050 ? 2048
                                                               : 1024;
  const size_t per_buffer = static_cast<size_t>(common_types::Settings.Buffer_size / 2);
  std::vector<int16_t> buffer(per_buffer);
  // The first buffer is read before anything is written, so that a file that
  // holds no sample is refused with nothing on stdout.
  size_t n = reader.Read(buffer.data(), per_buffer);
  if (n == 0) {
    Fail("cannot read '" + options.file + "': " +
         (reader.Error().empty() ? std::string("the file holds no sample") : reader.Error()));
  }

  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  Writer out(stdout);
  std::FILE* rows_file = nullptr;
  if (options.json) {
    rows_file = std::tmpfile();
    if (rows_file == nullptr) {
      Fail(std::string("cannot make a temporary file: ") + std::strerror(errno));
    }
  }
  Writer rows(rows_file);

  data_pkg::Init();
  erb_filters::Build_filters();
  process_pkg::Init_analysis();
  Point_sink sink{&out, options.json};
  process_pkg::Set_point_observer(Write_point, &sink);
  if (options.json) {
    out.Text("{\"file\": ");
    out.Text(Json_string(options.file));
    out.Text(", \"rate\": ");
    out.Integer(options.rate);
    out.Text(",\n\"points\": [");
  } else {
    out.Text("time_ms,pitch_cents,level\n");
  }

  const int64_t expected = std::max<int64_t>(reader.Expected_samples(), 1);
  const bool progress = isatty(STDERR_FILENO) && expected > 60 * options.rate;
  // The summary's times are those of the analysis alone, as when the file was
  // read first: reading and resampling, now interleaved, are left out.
  double seconds = 0;
  double cpu_seconds = 0;
  int last_percent = -1;
  size_t buffers = 0;
  int64_t samples = 0;
  for (; n > 0; n = reader.Read(buffer.data(), per_buffer)) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = Thread_cpu_seconds();
    const process_pkg::Buffer_result r =
        process_pkg::Process_buffer(buffer.data(), static_cast<int32_t>(n), nullptr, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpu_seconds += Thread_cpu_seconds() - cpu_started;
    if (options.json) {
      rows.Text(buffers == 0 ? "\n{\"band\": " : ",\n{\"band\": ");
      rows.Integer(r.band);
      rows.Text(", \"mean_frequency\": ");
      rows.Real(r.frequency);
      rows.Text("}");
    }
    ++buffers;
    samples += static_cast<int64_t>(n);
    if (progress) {
      const int percent = static_cast<int>(std::min<int64_t>(100 * samples / expected, 100));
      if (percent != last_percent) {
        last_percent = percent;
        std::fprintf(stderr, "\ranalysing: %3d %%", percent);
      }
    }
  }
  if (progress) {
    std::fputs("\r                 \r", stderr);
  }
  if (!reader.Error().empty()) {
    std::fprintf(stderr, "vokar-analyze: the file ends early: %s\n", reader.Error().c_str());
  }

  if (options.json) {
    out.Text("],\n\"buffers\": [");
    std::rewind(rows_file);
    char block[1 << 14];
    while (const size_t got = std::fread(block, 1, sizeof block, rows_file)) {
      std::fwrite(block, 1, got, stdout);
    }
    std::fclose(rows_file);
    out.Text("]}\n");
  }
  std::fflush(stdout);

  const double duration = static_cast<double>(samples) / options.rate;
  std::fprintf(stderr,
               "vokar-analyze: %.3f s of audio at %d Hz, %zu buffers, %zu points (%zu voiced); "
               "analysis %.3f s (%.0f x real time), processor %.3f s (%.0f x real time)\n",
               duration, options.rate, buffers, sink.count, sink.voiced, seconds,
               seconds > 0 ? duration / seconds : 0.0, cpu_seconds,
               cpu_seconds > 0 ? duration / cpu_seconds : 0.0);
  return 0;
}
