// The display bound to the program's song model: a karaoke file of the corpus
// loaded as the LOAD command does, its lyrics shown in a plain section standing
// in for the lyrics panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/affichage_pkg.h"
#include "midi/midi_pkg.h"
#include "testlib/corpus.h"

namespace {

using namespace affichage_pkg;
using common_types::Object_id;

gdi::Dc* panel = nullptr;
std::string file_name_shown;

TEST(AffichageSong, LyricsAndFileNameComeFromTheLoadedSong) {
  Create_palette();
  panel = gdi::Create_compatible_dc(nullptr);
  gdi::Select_object(panel, gdi::Create_compatible_bitmap(nullptr, 125, 102));
  gdi::Select_object(panel, Font_24_bold);
  Object_access objects;
  objects.Display = [](Object_id id) -> Display_target {
    if (id != common_types::TEXTE_ID) {
      return {};
    }
    return {panel, 125, 102, Brush_pale_cream};
  };
  objects.Set_text = [](Object_id id, std::string_view text) {
    if (id == common_types::NOM_FIC_ID) {
      file_name_shown = std::string(text);
    }
  };
  Set_object_access(objects);
  Use_song_model();

  common_types::Settings.No_midi_device = false;
  const std::string path = std::string(VOKAR_CORPUS_DIR) + "/abc2midi-new-york-girls.kar";
  if (!testlib::Corpus_has(path)) {
    GTEST_SKIP() << testlib::NO_CORPUS;
  }
  midi_pkg::Set_song_dialogs({[path] { return path; }, [](const midi_pkg::Song&) { return 1; }});
  ASSERT_TRUE(midi_pkg::Load_song());
  ASSERT_NE(midi_pkg::Lyrics_track(), midi_pkg::NONE);

  // The texts of the lyrics track, in order, as the panel should show them.
  std::vector<std::pair<int32_t, std::string>> expected;
  const midifile_pkg::Song* song = midi_pkg::Current_song();
  for (const midifile_pkg::Event& ev :
       song->tracks[static_cast<size_t>(midi_pkg::Lyrics_track())].events) {
    if (ev.kind == midifile_pkg::META_TEXT || ev.kind == midifile_pkg::META_LYRICS) {
      expected.emplace_back(ev.ms, song->Text(ev));
    }
  }
  ASSERT_GT(expected.size(), 5u);

  Init_texte();
  ASSERT_EQ(Nb_lines(), 4);
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Line_time(i), expected[i - 1].first) << i;
    EXPECT_EQ(Line_text(i), expected[i - 1].second) << i;
  }
  // Not playing: song time 0, nothing scrolls unless line 2 starts at 0.
  Scroll_texte();
  EXPECT_EQ(Line_text(1), expected[expected[1].first <= 0 ? 1 : 0].second);

  Show_file_name();
  EXPECT_EQ(file_name_shown, "abc2midi-new-york-girls.kar");
  midi_pkg::Reset_for_tests();
}

}  // namespace
