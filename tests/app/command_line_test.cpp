// The command lines of vokar and its tools, and the songs that come from outside
// the load button: a song named on the command line and a file dropped on the
// main window load as the button would load them, refusals included.
#include "support/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app_harness.h"
#include "app_layout.h"
#include "testlib/corpus.h"
#include "testlib/temp_dir.h"

namespace {

using namespace common_types;

const std::string CORPUS = std::string(VOKAR_CORPUS_DIR) + "/";
const std::string HYMN = CORPUS + "abc2midi-breton-hymn.kar";       // 4 one-voice tracks
const std::string LYRICS = CORPUS + "abc2midi-new-york-girls.kar";  // one, with lyrics
const std::string BIN = std::string(VOKAR_BINARY_DIR) + "/bin/";

using app::Wait_ms;

// Index of the first journal line of that kind and caption, or -1.
int Find(const std::vector<app::Journal_line>& journal, const std::string& kind,
         const std::string& caption) {
  auto it = std::find_if(journal.begin(), journal.end(), [&](const app::Journal_line& line) {
    return line.kind == kind && line.caption == caption;
  });
  return it == journal.end() ? -1 : static_cast<int>(it - journal.begin());
}

int Count_refusals(const std::vector<app::Journal_line>& journal, const std::string& text) {
  return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& line) {
    return line.kind == "warning" && line.caption == "Error !" && line.text == text;
  }));
}

// The song is there when the player starts and sends its notes to the MIDI
// journal: Play does nothing without a song.
bool Plays_notes(app::Program& program) {
  if (!app::Click_object(program, PLAY_ID)) {
    return false;
  }
  Wait_ms(2500);
  if (!program.Sync()) {
    return false;
  }
  const auto midi = program.Midi_journal();
  return std::any_of(midi.begin(), midi.end(),
                     [](const auto& m) { return (m.status & 0xF0) == 0x90 && m.data2 > 0; });
}

bool Have_corpus() {
  return testlib::Corpus_has(HYMN) && testlib::Corpus_has(LYRICS);
}

TEST(App_command_line, a_song_given_loads_from_the_starting_folder_into_the_state_folder) {
  if (!Have_corpus()) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  program.Write_device_settings();
  std::filesystem::copy_file(LYRICS, program.Path("song.kar"));
  const std::string state = program.Path("state/vokar");
  program.Arguments({"--state-dir=" + state, "song.kar"});
  program.Start();
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(Find(program.Journal(), "warning", "Error !"), -1);
  EXPECT_TRUE(Plays_notes(program)) << "the song given did not load";
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);

  // The program worked in the state folder, which only its user may enter.
  EXPECT_TRUE(std::filesystem::exists(state + "/log.txt"));
  EXPECT_FALSE(std::filesystem::exists(program.Path("log.txt")));
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The menu entry's command line: the words of its Exec key, with the file
// field code given a file or, when the menu starts the program alone, nothing.
std::vector<std::string> Menu_entry_arguments(const std::string& file) {
  const auto entry = std::filesystem::path(__FILE__).parent_path() / "../../data/vokar.desktop";
  const std::string text = testlib::Read_file(entry.string());
  const size_t exec = text.find("\nExec=");
  std::istringstream line(text.substr(exec + 6, text.find('\n', exec + 1) - exec - 6));
  std::vector<std::string> words;
  for (std::string word; line >> word;) {
    if (word != "%f") {
      words.push_back(word);
    } else if (!file.empty()) {
      words.push_back(file);
    }
  }
  EXPECT_FALSE(words.empty() || words.front() != "vokar") << text;
  return words.empty() ? words : std::vector<std::string>(words.begin() + 1, words.end());
}

// The words a case stands for: DIR is the new folder, SONG the song relative
// to the start folder, MENU the menu entry's words with the song's full path
// as its file when the case names SONG, as a file manager gives it.
std::vector<std::string> Spelled(const std::vector<std::string>& words, const std::string& dir,
                                 const std::string& full_song) {
  const bool menu = std::find(words.begin(), words.end(), "MENU") != words.end();
  const bool song = std::find(words.begin(), words.end(), "SONG") != words.end();
  if (menu) {
    return Menu_entry_arguments(song ? full_song : "");
  }
  std::vector<std::string> out;
  for (const std::string& word : words) {
    const size_t at = word.find("DIR");
    out.push_back(word == "SONG"            ? "missing.kar"
                  : at == std::string::npos ? word
                                            : word.substr(0, at) + dir);
  }
  return out;
}

// Every spelling of the working folder with and without a song, the menu
// entry's among them: the program works where the user reads it would (its
// log.txt is there) and opens the song read, and only that. The song is a
// missing file, so its refusal names the path the program took.
TEST(App_command_line, every_spelling_of_the_working_folder_works_there_and_opens_the_song) {
  struct Case {
    std::vector<std::string> words;
    std::string folder;  // "DIR", "XDG" (the default folder) or "." (the start folder)
  } cases[] = {
      {{"--state-dir", "DIR", "SONG"}, "DIR"},
      {{"--state-dir=DIR", "SONG"}, "DIR"},
      {{"SONG", "--state-dir", "DIR"}, "DIR"},
      {{"--state-dir", "DIR"}, "DIR"},
      {{"--state-dir=DIR"}, "DIR"},
      {{"--default-state-dir", "SONG"}, "XDG"},
      {{"--default-state-dir"}, "XDG"},
      // The last folder given wins, so a script's default can be overridden.
      {{"--default-state-dir", "--state-dir", "DIR", "SONG"}, "DIR"},
      {{"--state-dir", "DIR", "--default-state-dir"}, "XDG"},
      {{"SONG"}, "."},
      {{"MENU", "SONG"}, "XDG"},
      {{"MENU"}, "XDG"},
  };
  for (const Case& c : cases) {
    testlib::Temp_dir xdg(false);
    app::Program program({{"XDG_STATE_HOME", xdg.Path()}});
    program.Write_device_settings();
    const std::string dir = program.Path("state/vokar");
    const std::string song = program.Path("missing.kar");
    const bool with_song = std::find(c.words.begin(), c.words.end(), "SONG") != c.words.end();
    std::string where;
    for (const std::string& word : c.words) {
      where += word + " ";
    }
    program.Arguments(Spelled(c.words, dir, song));
    program.Start();
    ASSERT_TRUE(program.Sync()) << where;
    const auto journal = program.Journal();
    EXPECT_EQ(Count_refusals(journal, "File not found " + song), with_song ? 1 : 0) << where;
    const auto boxes = std::count_if(journal.begin(), journal.end(), [](const auto& line) {
      return line.kind == "warning" && line.caption == "Error !";
    });
    EXPECT_EQ(boxes, with_song ? 1 : 0) << where;
    program.Command("close");
    EXPECT_EQ(program.Wait_exit(), 0) << where;
    if (c.folder != ".") {
      const std::string folder = c.folder == "DIR" ? dir : xdg.File("vokar");
      EXPECT_TRUE(std::filesystem::exists(folder + "/log.txt")) << where;
    }
    EXPECT_EQ(std::filesystem::exists(program.Path("log.txt")), c.folder == ".") << where;
  }
}

// One version everywhere: the main window's title carries the one --version
// prints (the headless backend finds a window by its exact title).
TEST(App_command_line, the_window_title_carries_the_version_the_programs_print) {
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());
  program.Command(std::string("target Vokar - v") + command_line::Version());
  program.Command("snapshot " + program.Path("main.png"));
  ASSERT_TRUE(program.Sync());
  EXPECT_GE(Find(program.Journal(), "snapshot", "ok"), 0) << "no window titled with the version";
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_command_line, a_missing_song_is_refused_and_the_program_runs_on) {
  app::Program program;
  program.Write_device_settings();
  program.Arguments({"missing.kar"});
  program.Start();
  ASSERT_TRUE(program.Sync());
  // The path as the user named it, from the folder the program started in.
  const std::string path = program.Path("missing.kar");
  EXPECT_EQ(Count_refusals(program.Journal(), "File not found " + path), 1);
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(program.Running());
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_command_line, at_the_first_start_the_song_opens_after_the_parameters_dialog) {
  if (!Have_corpus()) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  program.Arguments({HYMN});
  program.Start();
  program.Command("answer key 13");  // OK in the parameters dialog
  program.Command("answer key 27");  // Escape in the melody-track dialog
  std::vector<app::Journal_line> journal;
  for (int i = 0; i < 50 && Find(journal, "dialog", "Melody track selection") < 0; ++i) {
    ASSERT_TRUE(program.Sync());
    journal = program.Journal();
  }
  const int parameters = Find(journal, "dialog", "Parameters selection");
  const int track = Find(journal, "dialog", "Melody track selection");
  ASSERT_GE(parameters, 0);
  std::string seen;
  for (const auto& line : journal) {
    seen += line.kind + " | " + line.caption + " | " + line.text + "\n";
  }
  ASSERT_GE(track, 0) << "the song's melody-track dialog was not shown:\n" << seen << program.Log();
  EXPECT_LT(parameters, track);
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

TEST(App_command_line, a_dropped_file_loads_as_the_load_button_would) {
  if (!Have_corpus()) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());

  // While the view is frozen the load button is off, and so are drops.
  ASSERT_TRUE(app::Click_object(program, FREEZE_ID));
  program.Command("drop " + HYMN);
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(Find(program.Journal(), "dialog", "Melody track selection"), -1);
  ASSERT_TRUE(app::Click_object(program, FREEZE_ID));

  // Several candidate tracks: the melody-track dialog, here cancelled.
  program.Command("answer key 27");
  program.Command("drop " + HYMN);
  ASSERT_TRUE(program.Sync());
  EXPECT_GE(Find(program.Journal(), "dialog", "Melody track selection"), 0);

  const std::string missing = program.Path("gone.mid");
  program.Command("drop " + missing);
  ASSERT_TRUE(program.Sync());
  EXPECT_EQ(Count_refusals(program.Journal(), "File not found " + missing), 1);

  program.Command("drop " + LYRICS);
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(Plays_notes(program)) << "the dropped song did not load";
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

struct Run_result {
  int status = -1;
  std::string out, err;
};

// Runs a program of the build with the arguments (no display: none of these
// answers needs one) and collects its output.
Run_result Run_tool(const std::string& program, const std::string& arguments) {
  testlib::Temp_dir dir(false);
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u VOKAR_BACKEND " + BIN +
                              program + " " + arguments + " >" + dir.File("out") + " 2>" +
                              dir.File("err") + " </dev/null";
  const int raw = std::system(command.c_str());
  Run_result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testlib::Read_file(dir.File("out"));
  r.err = testlib::Read_file(dir.File("err"));
  return r;
}

TEST(App_command_line, help_version_and_usage_errors) {
  const std::string version = command_line::Version();
  struct Case {
    const char* program;
    const char* arguments;
    int status;
    std::string out_starts, err_starts;
  } cases[] = {
      {"vokar", "--help", 0, "usage: vokar [OPTION]... [SONG]\n", ""},
      {"vokar", "-h", 0, "usage: vokar ", ""},
      {"vokar", "--version", 0, "vokar " + version + "\n", ""},
      {"vokar", "--bogus", 2, "", "vokar: unknown option '--bogus'\nusage: vokar "},
      {"vokar", "-x song.kar", 2, "", "vokar: unknown option '-x'\nusage: vokar "},
      {"vokar", "a.kar b.kar", 2, "", "vokar: more than one song given\nusage: vokar "},
      {"vokar", "--calibrate a.kar", 2, "", "vokar: --calibrate takes no song\nusage: vokar "},
      {"vokar", "--version=1", 2, "", "vokar: option '--version' takes no value\n"},
      // A working folder is named, never left empty or implied.
      {"vokar", "--state-dir", 2, "", "vokar: option '--state-dir' needs a value\n"},
      {"vokar", "--state-dir= a.kar", 2, "", "vokar: option '--state-dir' needs a value\n"},
      {"vokar", "--default-state-dir=/tmp", 2, "",
       "vokar: option '--default-state-dir' takes no value\n"},
      {"vokar", "--state-dir /tmp a.kar b.kar", 2, "", "vokar: more than one song given\n"},
      {"vokar-song", "--help", 0, "usage: vokar-song ", ""},
      {"vokar-song", "--version", 0, "vokar-song " + version + "\n", ""},
      {"vokar-song", "", 2, "", "vokar-song: no file given\nusage: vokar-song "},
      {"vokar-song", "--bogus x.mid", 2, "", "vokar-song: unknown option '--bogus'\n"},
      {"vokar-analyze", "--help", 0, "usage: vokar-analyze ", ""},
      {"vokar-analyze", "-V", 0, "vokar-analyze " + version + "\n", ""},
      {"vokar-analyze", "--rate", 2, "", "vokar-analyze: option '--rate' needs a value\n"},
      {"vokar-analyze", "--bogus x.wav", 2, "", "vokar-analyze: unknown option '--bogus'\n"},
  };
  for (const Case& c : cases) {
    const Run_result r = Run_tool(c.program, c.arguments);
    const std::string where = std::string(c.program) + " " + c.arguments;
    EXPECT_EQ(r.status, c.status) << where << "\n" << r.err;
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << where;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << where;
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "") << where;
    }
  }
}

TEST(App_command_line, a_state_folder_that_cannot_be_made_is_said_and_ends_the_start) {
  testlib::Temp_dir dir(false);
  testlib::Write_file(dir.File("file"), "not a folder");
  const Run_result r = Run_tool("vokar", "--state-dir=" + dir.File("file") + "/vokar");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vokar: cannot make the state folder " + dir.File("file") + "/vokar"),
            std::string::npos)
      << r.err;
}

}  // namespace
