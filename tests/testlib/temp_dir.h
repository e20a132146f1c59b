// Test helpers: a fresh temporary folder that becomes the working directory for
// the test's lifetime, and small file helpers.
#pragma once

#include <string>

namespace testlib {

class Temp_dir {
 public:
  // enter: make it the working directory until destruction.
  explicit Temp_dir(bool enter = true);
  ~Temp_dir();
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

std::string Read_file(const std::string& path);
void Write_file(const std::string& path, const std::string& bytes);

}  // namespace testlib
