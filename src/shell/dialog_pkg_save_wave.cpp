// The chooser of the WAVE file a recording is saved to.
#include <string>

#include "config/registre_pkg.h"
#include "core/utils_pkg.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialog_pkg.h"

namespace dialog_pkg {

std::string Save_wave_file_dialog() {
  dialogs::File_chooser chooser;
  chooser.title = "Saving WAVE file";
  chooser.filter_name = "WAVE files (*.wav)";
  chooser.patterns = "*.wav";
  chooser.default_extension = "wav";
  chooser.initial_folder = registre_pkg::Get_SaveDir();
  std::string path = dialogs::Save_file_dialog(utils_pkg::Main_window(), chooser);
  if (!path.empty()) {
    registre_pkg::Set_SaveDir(Folder_of(path));
  }
  return path;
}

}  // namespace dialog_pkg
