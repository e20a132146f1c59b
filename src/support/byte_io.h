// Binary files read and written byte by byte (reads go through a buffer; the
// count of bytes consumed stays exact). The caller owns a handle and closes it
// with Close_file, also after a failed operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/named_error.h"

namespace byte_io {

struct File_not_found_tag {
  static constexpr const char* name = "BYTE_IO.FILE_NOT_FOUND";
};
struct File_error_tag {
  static constexpr const char* name = "BYTE_IO.FILE_ERROR";
};
using File_not_found = named_error::Kind<File_not_found_tag>;
using File_error = named_error::Kind<File_error_tag>;

struct File;  // an open file; opaque

// Creates (or empties) a file for writing. Throws File_not_found.
File* Create_file(const std::string& name);
// Opens an existing file for reading at its first byte. Throws File_not_found.
File* Open_file(const std::string& name);
// Opens an existing file for reading and writing at its first byte; never
// creates one. Throws File_not_found.
File* Open_for_update(const std::string& name);
// The next byte, 0..255. Throws File_error when the read fails or no byte is left.
uint8_t Read_file_byte(File* file);
void Write_file_byte(File* file, uint8_t byte);  // throws File_error
// Writes size bytes at the current position. Throws File_error.
void Write_bytes(File* file, const void* data, size_t size);
// Moves the write position to offset bytes from the start. Throws File_error.
void Seek(File* file, int64_t offset);
// Current end of the file in bytes.
int64_t Size(File* file);
// Forces written bytes to the disk (best effort).
void Flush(File* file);
// Another handle on the same open file (the system's dup), for a thread that
// only flushes it; closed with Close_file. Throws File_error.
File* Duplicate(File* file);
// Closes and frees the handle; nullptr is ignored; the system's result is ignored.
void Close_file(File* file);
// Closes and frees the handle and gives the system's answer: false, with the
// reason as the thread's last error, when closing failed (network and
// quota-bound file systems report there the data they could not write). The
// handle is freed either way.
bool Close_file_checked(File* file);
// Tests: the call that closes a descriptor for Close_file_checked (::close
// unless replaced; nullptr restores it), to make a close fail.
using Close_call = int (*)(int descriptor);
void Set_close_call_for_tests(Close_call call);

}  // namespace byte_io
