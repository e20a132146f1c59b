/*
 * Tests the byte file layer. Create_file, Open_file and Open_for_update return a File handle,
 * which Read_file_byte, Write_file_byte, Write_bytes, Seek and Size work on until Close_file or
 * Close_file_checked. Each test makes a Temp_dir first and then uses bare file names.
 */
#include "support/byte_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testlib/temp_dir.h"

namespace {

TEST(Byte_io, bytes_round_trip_exactly) {
  testlib::Temp_dir dir;
  byte_io::File* out = byte_io::Create_file("data.bin");
  for (int i = 0; i < 70000; ++i) {  // more than one read buffer
    // The byte cast wraps the value, so i = 40 gives 280 mod 256 = 24, and the pattern varies
    // across buffer boundaries.
    byte_io::Write_file_byte(out, static_cast<uint8_t>(i * 7));
  }
  byte_io::Close_file(out);
  EXPECT_EQ(std::filesystem::file_size("data.bin"), 70000u);
  byte_io::File* in = byte_io::Open_file("data.bin");
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(byte_io::Read_file_byte(in), static_cast<uint8_t>(i * 7)) << i;
  }
  // Reading past the end throws File_error rather than returning a marker value.
  EXPECT_THROW(byte_io::Read_file_byte(in), byte_io::File_error);
  byte_io::Close_file(in);
}

TEST(Byte_io, create_empties_an_existing_file) {
  testlib::Temp_dir dir;
  testlib::Write_file("old.bin", "0123456789");
  // Creating a file over an existing one truncates it to zero bytes.
  byte_io::Close_file(byte_io::Create_file("old.bin"));
  EXPECT_EQ(std::filesystem::file_size("old.bin"), 0u);
}

// The final header of a recording goes through a second open of the file by
// name: it writes in place and never creates a file that is gone.
TEST(Byte_io, open_for_update_writes_in_place_and_never_creates) {
  testlib::Temp_dir dir;
  testlib::Write_file("take.wav", "0123456789");
  byte_io::File* file = byte_io::Open_for_update("take.wav");
  byte_io::Write_bytes(file, "ab", 2);
  // Close_file_checked reports success as a bool, so a failed close can be seen.
  EXPECT_TRUE(byte_io::Close_file_checked(file));
  EXPECT_EQ(testlib::Read_file("take.wav"), "ab23456789");
  // A name that is not there throws File_not_found, and no file is created.
  EXPECT_THROW(byte_io::Open_for_update("gone.wav"), byte_io::File_not_found);
  EXPECT_FALSE(std::filesystem::exists("gone.wav"));
}

TEST(Byte_io, errors_carry_their_full_names) {
  testlib::Temp_dir dir;
  std::filesystem::create_directory("ro");
  std::filesystem::permissions(
      "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  try {
    byte_io::Open_file("missing.bin");
    FAIL();
  } catch (const byte_io::File_not_found& e) {
    EXPECT_STREQ(e.Full_name(), "BYTE_IO.FILE_NOT_FOUND");
  }
  EXPECT_THROW(byte_io::Open_file("ro"), byte_io::File_not_found) << "a folder is not a file";
  // A path through folders that do not exist is also reported as File_not_found.
  EXPECT_THROW(byte_io::Create_file("no/such/folder/x.bin"), byte_io::File_not_found);
  testlib::Write_file("empty.bin", "");
  byte_io::File* in = byte_io::Open_file("empty.bin");
  try {
    // An empty file fails on the very first read.
    byte_io::Read_file_byte(in);
    FAIL();
  } catch (const byte_io::File_error& e) {
    EXPECT_STREQ(e.Full_name(), "BYTE_IO.FILE_ERROR");
  }
  byte_io::Close_file(in);
}

TEST(Byte_io, seek_rewrites_in_place) {
  testlib::Temp_dir dir;
  byte_io::File* out = byte_io::Create_file("h.bin");
  byte_io::Write_bytes(out, "ABCDEFGH", 8);
  byte_io::Seek(out, 2);
  byte_io::Write_bytes(out, "xy", 2);
  // Seeking to Size appends after the in-place rewrite, which gives ABxyEFGH followed by Z.
  byte_io::Seek(out, byte_io::Size(out));
  byte_io::Write_file_byte(out, 'Z');
  byte_io::Close_file(out);
  EXPECT_EQ(testlib::Read_file("h.bin"), "ABxyEFGHZ");
}

}  // namespace
