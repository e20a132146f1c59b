// The fixture of the tests that drive a module on the headless window backend and
// read what it reported: a fresh temporary working folder, the headless backend
// with an empty journal of boxes and dialogs, and a log ("log.txt") opened anew.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testlib/temp_dir.h"

namespace testlib {

class Headless_test : public ::testing::Test {
 protected:
  // A fixture that has its own calls them first (SetUp) and last (TearDown).
  void SetUp() override;
  void TearDown() override;
  // Closes the log and returns what it holds.
  std::string Log();
  Temp_dir dir;  // the working folder: the log is written here
};

}  // namespace testlib
