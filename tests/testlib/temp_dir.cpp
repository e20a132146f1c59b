/*
 * Makes a unique temporary folder and can switch into it for the object's lifetime. It restores
 * the earlier working directory before deleting the folder.
 */
#include "temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testlib {

Temp_dir::Temp_dir(bool enter) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vokar-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the created folder's path.
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  if (enter) {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }
}

Temp_dir::~Temp_dir() {
  std::error_code ec;
  // Returns to the earlier directory before removal; the error_code overloads keep the destructor
  // from throwing.
  if (!previous_.empty()) {
    std::filesystem::current_path(previous_, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace testlib
