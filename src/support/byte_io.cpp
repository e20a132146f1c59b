/*
 * Wraps POSIX descriptors in heap-allocated File records, each with a 64 KiB read buffer. All
 * three openers go through one helper that records errno as the thread's last error before
 * throwing. Reads are served from the buffer, which is refilled one read call at a time, while
 * writes go straight to the descriptor. Seek empties the buffer so reads resume at the new offset.
 * Close_file_checked closes through a replaceable function pointer so tests can make closing fail.
 */
#include "support/byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/system/system.h"

namespace byte_io {

struct File {
  int fd = -1;
  // Read buffer: bytes [next, end) are read from the disk and not yet consumed.
  std::array<uint8_t, 65536> buffer{};
  size_t next = 0;
  size_t end = 0;
};

namespace {

// Set_close_call_for_tests swaps this; only Close_file_checked uses it, while Close_file always
// calls ::close.
Close_call close_call = ::close;

File* Open(const std::string& name, int flags, const char* place) {
  // O_CLOEXEC keeps the descriptor out of child processes; the mode 0644 matters only when O_CREAT
  // makes a new file.
  int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    system_pkg::Set_last_error(static_cast<uint32_t>(errno));
    throw File_not_found(place);
  }
  File* file = new File;
  file->fd = fd;
  return file;
}

}  // namespace

File* Create_file(const std::string& name) {
  return Open(name, O_WRONLY | O_CREAT | O_TRUNC, "byte_io:Create_file");
}

File* Open_file(const std::string& name) {
  struct stat info {};
  // open with O_RDONLY succeeds on a directory, so one is refused here; when stat itself fails,
  // open below reports the reason.
  if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    system_pkg::Set_last_error(EISDIR);
    throw File_not_found("byte_io:Open_file");
  }
  return Open(name, O_RDONLY, "byte_io:Open_file");
}

File* Open_for_update(const std::string& name) {
  return Open(name, O_RDWR, "byte_io:Open_for_update");
}

uint8_t Read_file_byte(File* file) {
  // Each refill reads up to 65536 bytes; a read returning 0 means no byte is left, so the end of
  // the file surfaces as File_error, not as a value.
  if (file->next == file->end) {
    ssize_t count = ::read(file->fd, file->buffer.data(), file->buffer.size());
    if (count <= 0) {
      system_pkg::Set_last_error(count < 0 ? static_cast<uint32_t>(errno) : 38);  // 38: end of file
      throw File_error("byte_io:Read_file_byte");
    }
    file->next = 0;
    file->end = static_cast<size_t>(count);
  }
  return file->buffer[file->next++];
}

void Write_bytes(File* file, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t count = ::write(file->fd, bytes, size);
    // An interrupted write is retried, and a partial write advances the pointer and writes the
    // rest.
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      system_pkg::Set_last_error(static_cast<uint32_t>(errno));
      throw File_error("byte_io:Write_bytes");
    }
    bytes += count;
    size -= static_cast<size_t>(count);
  }
}

void Write_file_byte(File* file, uint8_t byte) {
  Write_bytes(file, &byte, 1);
}

void Seek(File* file, int64_t offset) {
  if (::lseek(file->fd, offset, SEEK_SET) < 0) {
    system_pkg::Set_last_error(static_cast<uint32_t>(errno));
    throw File_error("byte_io:Seek");
  }
  // Buffered bytes belong to the old position; dropping them makes the next Read_file_byte refill
  // from offset.
  file->next = file->end = 0;
}

int64_t Size(File* file) {
  struct stat info {};
  return ::fstat(file->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

void Flush(File* file) {
  ::fdatasync(file->fd);
}

File* Duplicate(File* file) {
  // The copy starts with an empty buffer and shares the file offset with the original, as any
  // duplicated descriptor does.
  const int fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    system_pkg::Set_last_error(static_cast<uint32_t>(errno));
    throw File_error("byte_io:Duplicate");
  }
  File* copy = new File;
  copy->fd = fd;
  return copy;
}

void Close_file(File* file) {
  if (file) {
    ::close(file->fd);
    delete file;
  }
}

bool Close_file_checked(File* file) {
  const int result = close_call(file->fd);
  // The descriptor is released even when close reports a failure (EINTR
  // included): it must not be closed again.
  if (result != 0) {
    system_pkg::Set_last_error(static_cast<uint32_t>(errno));
  }
  delete file;
  return result == 0;
}

void Set_close_call_for_tests(Close_call call) {
  close_call = call != nullptr ? call : ::close;
}

}  // namespace byte_io
