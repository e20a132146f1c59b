// The songs opened last, offered again by the open chooser: what the program
// remembers as songs load, in what order, and what it leaves out.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_harness.h"
#include "app_layout.h"
#include "testlib/corpus.h"
#include "testlib/temp_dir.h"

namespace {

using namespace common_types;

const std::string LYRICS = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";

void Load(app::Program& program, const std::string& answer) {
  program.Command("answer " + answer);
  ASSERT_TRUE(app::Click_object(program, LOAD_ID));
}

// The recent files the last open chooser offered, in order.
std::vector<std::string> Offered(const app::Program& program) {
  std::vector<std::string> offered;
  for (const app::Journal_line& line : program.Journal()) {
    if (line.kind == "open-file") {
      offered.clear();
    } else if (line.kind == "recent-file") {
      offered.push_back(line.text);
    }
  }
  return offered;
}

TEST(App_recent_songs, the_chooser_offers_the_songs_opened_last) {
  if (!testlib::Corpus_has(LYRICS)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  app::Program program;
  const std::string folder = std::filesystem::canonical(program.Folder().Path()).string();
  std::vector<std::string> songs;
  for (int i = 0; i < 10; ++i) {
    songs.push_back(folder + "/song" + std::to_string(i) + ".kar");
    std::filesystem::copy_file(LYRICS, songs.back());
  }
  testlib::Write_file(folder + "/text.mid", "no MIDI file at all");
  program.Write_device_settings();
  program.Start();
  ASSERT_TRUE(program.Sync());

  Load(program, songs[0]);
  EXPECT_TRUE(Offered(program).empty()) << "nothing opened before";
  for (int i = 1; i < 10; ++i) {
    Load(program, songs[i]);
  }
  EXPECT_EQ(Offered(program), (std::vector<std::string>{songs[8], songs[7], songs[6], songs[5],
                                                        songs[4], songs[3], songs[2], songs[1]}));

  // A refused file is not remembered; a song opened again moves to the front
  // (also one given on the command line or dropped: the same load); a song
  // whose file is gone is no longer offered. Song 1 left the eight already.
  Load(program, folder + "/text.mid");
  Load(program, songs[5]);
  program.Command("drop " + songs[3]);
  ASSERT_TRUE(program.Sync());
  std::filesystem::remove(songs[8]);
  Load(program, "");  // the chooser, cancelled
  EXPECT_EQ(Offered(program), (std::vector<std::string>{songs[3], songs[5], songs[9], songs[7],
                                                        songs[6], songs[4], songs[2]}));

  // Chosen with the keyboard in the real chooser: Tab to the list, the second
  // entry, Enter. It loads and comes first.
  for (const char* key : {"key 9", "key 40", "key 40", "key 13"}) {
    program.Command(std::string("answer ") + key);
  }
  ASSERT_TRUE(app::Click_object(program, LOAD_ID));
  Load(program, "");
  EXPECT_EQ(Offered(program), (std::vector<std::string>{songs[5], songs[3], songs[9], songs[7],
                                                        songs[6], songs[4], songs[2]}));
  program.Command("close");
  EXPECT_EQ(program.Wait_exit(), 0);
}

}  // namespace
