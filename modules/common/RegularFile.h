#pragma once
// Opening a file that must be a regular file, without ever blocking. Opening a named pipe (FIFO)
// for reading waits for a writer, possibly forever, and opening a device can wait for the device
// or act on it; a thread stuck there can be neither used nor joined. So the name is looked up first
// and anything but a regular file (or a link to one) is refused without being opened; then it is
// opened without waiting and checked again on the open descriptor, so that a file swapped for a pipe
// in between is refused too.
//
// Failures are one line that starts with the path: "PATH: unreadable: <reason>" or
// "PATH: not a regular file (a named pipe)".
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::files {

class RegularFile {
 public:
  // The open file, or nothing and the reason in failure; notRegular, when given, tells whether the
  // reason is that the name is not a regular file.
  static std::optional<RegularFile> open(const std::string& path, std::string& failure, bool* notRegular = nullptr);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The size when it was opened.
  std::size_t sizeBytes() const { return sizeBytes_; }
  // Reads up to count bytes from offset into into; the number read (less at the end of the file),
  // or -1 with errno set.
  ssize_t readAt(std::size_t offset, void* into, std::size_t count) const;
  // The whole file as it is now, at most maxBytes of it; false (errno set) when reading fails.
  bool readAll(std::string& into, std::size_t maxBytes) const;

 private:
  RegularFile(int fd, std::size_t sizeBytes) : fd_(fd), sizeBytes_(sizeBytes) {}
  int fd_ = -1;
  std::size_t sizeBytes_ = 0;
};

// What kind of file a stat mode names, for messages: "a named pipe", "a directory", ...
const char* fileKindOf(mode_t mode);

}  // namespace corvane::files
