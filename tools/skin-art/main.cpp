// vokar-skin-art: writes the built-in skin's pictures as C++ source, or a skin on
// disk (skin file and folder of BMP files).
//   vokar-skin-art builtin OUT.cpp
//   vokar-skin-art skin light|dark SKINS_FOLDER NAME
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "skin_art.h"

int main(int argc, char** argv) {
  // A missing first argument gives an empty mode, which matches neither branch and ends at the
  // usage message with exit code 2.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "builtin" && argc == 3) {
    // The built-in source is always painted from the light theme.
    std::string text = skin_art::Builtin_source(skin_art::Paint(skin_art::Theme::LIGHT));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() ? 0 : 1;
  }
  if (mode == "skin" && argc == 5) {
    const std::string theme_name = argv[2];
    if (theme_name != "light" && theme_name != "dark") {
      std::fprintf(stderr, "unknown theme %s\n", theme_name.c_str());
      return 2;
    }
    auto theme = theme_name == "dark" ? skin_art::Theme::DARK : skin_art::Theme::LIGHT;
    const std::string skins = argv[3], name = argv[4];
    std::error_code ec;
    // Any error here is only recorded in ec; if the folder is missing, Write_skin cannot open its
    // files and the tool exits with 1.
    std::filesystem::create_directories(skins + "/" + name, ec);
    if (!skin_art::Write_skin(skin_art::Paint(theme), skins + "/" + name)) {
      std::fprintf(stderr, "cannot write the pictures into %s/%s\n", skins.c_str(), name.c_str());
      return 1;
    }
    // The skin file sits beside the picture folder and is written only after every picture has
    // been written.
    std::ofstream out(skins + "/" + name + ".skn", std::ios::binary | std::ios::trunc);
    out << skin_art::Skin_file_text(theme);
    return out.good() ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: vokar-skin-art builtin OUT.cpp\n"
               "       vokar-skin-art skin light|dark SKINS_FOLDER NAME\n");
  return 2;
}
