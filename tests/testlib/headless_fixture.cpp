/*
 * Gives each test the headless window backend with a cleared journal and a freshly opened log, and
 * tears both down afterwards.
 */
#include "testlib/headless_fixture.h"

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "support/log.h"

namespace testlib {

void Headless_test::SetUp() {
  std::string error;
  ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error)) << error;
  headless::Clear_journal();
  logfile::Reset_for_tests();
  logfile::Open_log();
}

void Headless_test::TearDown() {
  logfile::Reset_for_tests();
  window::Shutdown();
}

std::string Headless_test::Log() {
  // Closing first flushes the log, so the read sees everything written.
  logfile::Close_log();
  return Read_file("log.txt");
}

}  // namespace testlib
