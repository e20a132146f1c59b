// The chooser of a song to open (a MIDI or karaoke file), with the songs
// opened last.
#include <string>

#include "config/registre_pkg.h"
#include "core/utils_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg.h"

namespace dialog_pkg {

std::string Open_midi_file_dialog() {
  dialogs::File_chooser chooser;
  chooser.title = "Opening MIDI file";
  chooser.filter_name = "MIDI files (*.mid and *.kar)";
  chooser.patterns = "*.mid;*.kar";
  chooser.initial_folder = registre_pkg::Get_MidiDir();
  chooser.default_extension = "mid";
  chooser.recent = registre_pkg::Remembered_songs();
  std::string path = dialogs::Open_file_dialog(utils_pkg::Main_window(), chooser);
  if (!path.empty()) {
    registre_pkg::Set_MidiDir(Folder_of(path));
  }
  return path;
}

}  // namespace dialog_pkg
