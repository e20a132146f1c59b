// vokar-analyze: runs the program's own analysis over an audio file and writes
// the sung-pitch track, or, against a song, how each melody note was sung.
//
//   vokar-analyze [--rate 44100|22050|11025] [--format csv|json] FILE
//   vokar-analyze --song SONG [--transpose N] [--offset MS] [--start-measure M]
//                 [--plot FILE.png] [--lenient] [--rate HZ] RECORDING
//   vokar-analyze --help | --version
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
// With --song the sung points are kept (8 bytes each, about 4 MB an hour) and
// the notes are judged at the end (song_report).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/erb_filters.h"
#include "audio/process_pkg.h"
#include "core/common_types.h"
#include "history/data_pkg.h"
#include "platform/wave_in/wave_in.h"
#include "song_align.h"
#include "song_report.h"
#include "support/command_line.h"

namespace {

constexpr command_line::Option RATE = {"rate", 'r', command_line::Value::REQUIRED, "HZ",
                                       "analysis rate: 44100 (default), 22050 or 11025"};
constexpr command_line::Option FORMAT = {"format", 'f', command_line::Value::REQUIRED, "FORM",
                                         "csv (default): time_ms,pitch_cents,level rows; json"};
constexpr command_line::Option SONG = {"song", 's', command_line::Value::REQUIRED, "SONG",
                                       "check the recording against this song's melody"};
constexpr command_line::Option TRANSPOSE = {"transpose", 't', command_line::Value::REQUIRED, "N",
                                            "with --song: the song transposed by N (-11..11)"};
constexpr command_line::Option OFFSET = {"offset", 'o', command_line::Value::REQUIRED, "MS",
                                         "with --song: the recording starts MS ms later "
                                         "(found when not given)"};
constexpr command_line::Option START_MEASURE = {
    "start-measure", 'm', command_line::Value::REQUIRED, "M",
    "with --song: the recording starts at measure M (1)"};
constexpr command_line::Option PLOT = {"plot", 'p', command_line::Value::REQUIRED, "FILE.png",
                                       "with --song: draw the melody and the sung curve"};
constexpr command_line::Option LENIENT = {"lenient", 0, command_line::Value::NONE, "",
                                          "with --song: open every song (lenient rules)"};
constexpr command_line::Option OPTIONS[] = {
    RATE,          FORMAT, SONG,    TRANSPOSE,          OFFSET,
    START_MEASURE, PLOT,   LENIENT, command_line::HELP, command_line::VERSION};
constexpr const char* DESCRIPTION =
    "Run Vokar's pitch analysis over an audio file (any format libsndfile reads)\n"
    "and write the sung-pitch track on stdout; a summary goes to stderr.\n"
    "With --song, the recording (its first sample at the start of the measure,\n"
    "moved by the offset, which may be negative) is checked against the song's\n"
    "melody: one CSV row start_ms,length_ms,note,deviation_cents,sung per note\n"
    "longer than 300 ms, then a summary line starting with '#' that ends with the\n"
    "offset used. Without --offset, the offset within 10 s either way where the\n"
    "sung pitch best follows the melody is found and used.";

// Offsets within a day keep every song time within 32 bits.
constexpr int32_t MAX_OFFSET_MS = 86'400'000;

struct Options {
  int32_t rate = 44100;
  bool json = false;
  std::string file;
  bool song_mode = false;
  song_report::Request song;
  std::string plot;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vokar-analyze: %s\n", message.c_str());
  std::exit(2);
}

// A whole decimal number in [low, high], else a usage failure naming the option.
int32_t Integer_value(const std::string& text, std::string_view option, int32_t low, int32_t high) {
  int32_t value = 0;
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    Fail("bad value '" + text + "' for --" + std::string(option) + " (a whole number from " +
         std::to_string(low) + " to " + std::to_string(high) + ")");
  }
  return value;
}

// The song's options; those that only make sense with --song are refused
// without it, and the sung-pitch track's format with it.
void Parse_song_options(const command_line::Parsed& parsed, Options& options) {
  options.song_mode = parsed.Has(SONG.name);
  if (!options.song_mode) {
    for (const command_line::Option& o : {TRANSPOSE, OFFSET, START_MEASURE, PLOT, LENIENT}) {
      if (parsed.Has(o.name)) {
        Fail("--" + std::string(o.name) + " needs --song");
      }
    }
    return;
  }
  if (parsed.Has(FORMAT.name)) {
    Fail("--format does not apply with --song (its output is CSV)");
  }
  options.song.song = *parsed.Value_of(SONG.name);
  options.song.lenient = parsed.Has(LENIENT.name);
  if (std::optional<std::string> v = parsed.Value_of(TRANSPOSE.name)) {
    options.song.transpose =
        Integer_value(*v, TRANSPOSE.name, -song_report::MAX_TRANSPOSE, song_report::MAX_TRANSPOSE);
  }
  if (std::optional<std::string> v = parsed.Value_of(OFFSET.name)) {
    options.song.offset_ms = Integer_value(*v, OFFSET.name, -MAX_OFFSET_MS, MAX_OFFSET_MS);
  }
  if (std::optional<std::string> v = parsed.Value_of(START_MEASURE.name)) {
    options.song.start_measure = Integer_value(*v, START_MEASURE.name, 1, midi_pkg::MAX_MEASURES);
  }
  if (std::optional<std::string> v = parsed.Value_of(PLOT.name)) {
    if (v->empty()) {
      Fail("--plot needs a file name");
    }
    options.plot = *v;
  }
}

// The values are checked before the file is counted: "--rate FILE" is a bad
// rate, not a missing file.
Options Parse(int argc, char** argv) {
  command_line::Parsed parsed = command_line::Parse(argc, argv, OPTIONS);
  Options options;
  const bool answers_only = parsed.Has(command_line::HELP.name) ||
                            parsed.Has(command_line::VERSION.name) || !parsed.error.empty();
  if (std::optional<std::string> v = parsed.Value_of(RATE.name); v && !answers_only) {
    int32_t rate = 0;
    auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), rate);
    if (error != std::errc() || end != v->data() + v->size() ||
        !erb_filters::Is_supported_rate(rate)) {
      Fail("unsupported rate '" + *v + "' (44100, 22050 or 11025)");
    }
    options.rate = rate;
  }
  if (std::optional<std::string> v = parsed.Value_of(FORMAT.name); v && !answers_only) {
    if (*v != "csv" && *v != "json") {
      Fail("unknown format '" + *v + "' (csv or json)");
    }
    options.json = *v == "json";
  }
  if (!answers_only) {
    Parse_song_options(parsed, options);
  }
  command_line::Check_operands(parsed, 1, 1, "file");
  const std::string usage =
      command_line::Usage("vokar-analyze", "FILE | --song SONG RECORDING", DESCRIPTION, OPTIONS);
  if (std::optional<int> status = command_line::Standard_answer(parsed, "vokar-analyze", usage)) {
    std::exit(*status);
  }
  options.file = parsed.operands.front();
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
  song_report::Report* report;  // with --song, the points go there instead
  size_t count = 0;
  size_t voiced = 0;
};

void Write_point(void* context, const data_pkg::Sung_point& point) {
  auto& sink = *static_cast<Point_sink*>(context);
  Writer& out = *sink.out;
  if (sink.report != nullptr) {
    sink.report->Add(point);
  } else if (sink.json) {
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

  song_report::Report report;
  if (std::string error; options.song_mode && !report.Load(options.song, &error)) {
    Fail("cannot use the song '" + options.song.song + "': " + error);
  }

  wave_in::Audio_file_reader reader;
  std::string error;
  if (!reader.Open(options.file, static_cast<uint32_t>(options.rate), &error)) {
    Fail("cannot read '" + options.file + "': " + error);
  }

  data_pkg::Init();
  process_pkg::Start_analysis({.fs = options.rate});
  const size_t per_buffer =
      static_cast<size_t>(common_types::Buffer_samples(common_types::Settings.Buffer_size));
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

  Point_sink sink{&out, options.json, options.song_mode ? &report : nullptr};
  process_pkg::Set_point_observer(Write_point, &sink);
  if (options.song_mode) {
    // The notes are written once the whole recording is analysed.
  } else if (options.json) {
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
  if (options.song_mode) {
    report.Write(stdout, samples * 1000 / options.rate);
    if (report.Source() == song_report::Offset_source::NOT_FOUND) {
      std::fprintf(stderr,
                   "vokar-analyze: no alignment found (too little of the recording follows the "
                   "melody within %d s of the measure's start); offset 0 used, give --offset\n",
                   song_align::SEARCH_MS / 1000);
    }
  }
  std::fflush(stdout);
  if (std::string error; !options.plot.empty() && !report.Plot(options.plot, &error)) {
    Fail("cannot draw the plot: " + error);
  }

  const double duration = static_cast<double>(samples) / options.rate;
  std::fprintf(stderr,
               "vokar-analyze: %.3f s of audio at %d Hz, %zu buffers, %zu points (%zu voiced); "
               "analysis %.3f s (%.0f x real time), processor %.3f s (%.0f x real time)\n",
               duration, options.rate, buffers, sink.count, sink.voiced, seconds,
               seconds > 0 ? duration / seconds : 0.0, cpu_seconds,
               cpu_seconds > 0 ? duration / cpu_seconds : 0.0);
  return 0;
}
