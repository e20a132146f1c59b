#include "core/utils_pkg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/common_types.h"
#include "core/intl_en.h"
#include "platform/system/system.h"
#include "platform/window/headless.h"
#include "support/log.h"
#include "testlib/temp_dir.h"

namespace {

class Utils_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(window::Init(window::Backend_kind::HEADLESS, &error));
    headless::Clear_journal();
    logfile::Reset_for_tests();
    logfile::Open_log();
  }
  void TearDown() override {
    utils_pkg::Set_mm_error_text(nullptr);
    logfile::Reset_for_tests();
    window::Shutdown();
  }
  std::string Log() {
    logfile::Close_log();
    return testlib::Read_file("log.txt");
  }
  testlib::Temp_dir dir;
};

TEST_F(Utils_test, check_mm_result_zero_does_nothing) {
  utils_pkg::Check_mm_result(0, "Win_Audio.Start_lecture: waveInOpen");
  EXPECT_TRUE(headless::Journal().empty());
  std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "only the opening and closing lines";
}

TEST_F(Utils_test, check_mm_result_logs_boxes_and_raises) {
  utils_pkg::Set_mm_error_text([](uint32_t code) -> std::string {
    return code == 4 ? "The device is already in use." : "other";
  });
  try {
    utils_pkg::Check_mm_result(4, "Win_Audio.Start_lecture: waveInOpen");
    FAIL() << "no error raised";
  } catch (const common_types::Fatal_error& e) {
    EXPECT_EQ(e.Message(), "utils_pkg:55");
    EXPECT_STREQ(e.Full_name(), "COMMON_TYPES.FATAL_ERROR");
  }
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].kind, "warning");
  EXPECT_EQ(journal[0].caption, "Error !");
  EXPECT_EQ(journal[0].text, "The device is already in use.");
  std::string log = Log();
  EXPECT_NE(log.find("\tWin_Audio.Start_lecture: waveInOpen\n\rThe device is already in use.\n"),
            std::string::npos);
  EXPECT_NE(log.find("\tError !\n\rThe device is already in use.\n"), std::string::npos);
}

TEST_F(Utils_test, fatal_windows_error_names_the_object_and_the_code) {
  system_pkg::Set_last_error(1410, "Class already exists.");
  try {
    utils_pkg::Fatal_windows_error(common_types::NULL_ID,
                                   "Process_pkg.Create_Data_Class: RegisterClass");
    FAIL() << "no error raised";
  } catch (const common_types::Fatal_error& e) {
    EXPECT_EQ(e.Message(), "utils_pkg:116");
  }
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].caption, "Error during software initialization");
  EXPECT_EQ(journal[0].text,
            "Error creating object Id=NULL_ID\n\rcode 1410 in "
            "Process_pkg.Create_Data_Class: RegisterClass\n\rClass already exists.");
  std::string log = Log();
  EXPECT_NE(log.find("\tWindows error: code= 1410 in Process_pkg.Create_Data_Class: "
                     "RegisterClass\n\rClass already exists.\n"),
            std::string::npos);
}

TEST_F(Utils_test, info_box_is_not_logged) {
  utils_pkg::Info_box("Importante information", intl_en::Get().Skin_change);
  auto journal = headless::Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].kind, "information");
  EXPECT_EQ(journal[0].text,
            "The skin change will be effective at\n\rthe next startup of the application.");
  EXPECT_EQ(Log().find("Importante"), std::string::npos);
}

TEST(Common_types, object_names_follow_the_enumeration) {
  EXPECT_EQ(common_types::OBJECT_ID_COUNT, 42);
  EXPECT_EQ(common_types::Object_name(common_types::NULL_ID), "NULL_ID");
  EXPECT_EQ(common_types::Object_name(common_types::SORTIE_ID), "SORTIE_ID");
  EXPECT_EQ(common_types::Object_name(common_types::LAB_TRANS_ID), "LAB_TRANS_ID");
  EXPECT_EQ(common_types::Object_name(common_types::LAB_TEMPO_ID), "LAB_TEMPO_ID");
  EXPECT_EQ(common_types::SORTIE_ID, 13);
  EXPECT_EQ(common_types::ASCENSEUR_H_ID, 35);
}

TEST(Named_error, description_of_ours_and_of_others) {
  EXPECT_EQ(named_error::Describe(common_types::Fatal_error("utils_pkg:55")),
            "Exception name: COMMON_TYPES.FATAL_ERRORMessage: utils_pkg:55");
  std::string other = named_error::Describe(std::out_of_range("bad index"));
  EXPECT_NE(other.find("std::out_of_range"), std::string::npos);
}

}  // namespace
