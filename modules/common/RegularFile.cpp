/*
 * Opens a path as a regular file and reads it by offset through a descriptor the object owns.
 * open() looks at the file's type by name and again by descriptor, since the name may lead
 * elsewhere in between. readAll() builds on readAt(), which passes its own offset to pread, so
 * calls share no file position. An fd_ of -1 marks an object that was moved from and has nothing
 * to close.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace corvane::files {
namespace {

std::string notRegularLine(const std::string& path, mode_t mode) {
  return path + ": not a regular file (" + fileKindOf(mode) + ")";
}

std::string unreadable(const std::string& path, int error) { return path + ": unreadable: " + std::strerror(error); }

}  // namespace

const char* fileKindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "a regular file";
  return "an unknown kind of file";
}

std::optional<RegularFile> RegularFile::open(const std::string& path, std::string& failure, bool* notRegular) {
  if (notRegular != nullptr) *notRegular = false;
  struct stat named {};
  // stat follows symbolic links, so a link to a regular file is accepted. Checking before the open
  // keeps a pipe or device found here from being opened at all.
  if (::stat(path.c_str(), &named) != 0) {
    failure = unreadable(path, errno);
    return std::nullopt;
  }
  if (!S_ISREG(named.st_mode)) {
    failure = notRegularLine(path, named.st_mode);
    if (notRegular != nullptr) *notRegular = true;
    return std::nullopt;
  }
  // O_NONBLOCK: should a pipe or a device have taken the name since, the open does not wait for it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    failure = unreadable(path, errno);
    return std::nullopt;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const int error = errno;
    const bool regular = S_ISREG(opened.st_mode);
    failure = regular ? unreadable(path, error) : notRegularLine(path, opened.st_mode);
    if (notRegular != nullptr) *notRegular = !regular;
    ::close(fd);
    return std::nullopt;
  }
  return RegularFile(fd, static_cast<std::size_t>(opened.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), sizeBytes_(other.sizeBytes_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    sizeBytes_ = other.sizeBytes_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns fewer than count bytes only at the end of the file, because short reads are continued.
// An error gives -1 even if some bytes had already arrived.
ssize_t RegularFile::readAt(std::size_t offset, void* into, std::size_t count) const {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
    // Interrupted before any data came: the same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A file longer than maxBytes also gives true, with its first maxBytes bytes in into.
bool RegularFile::readAll(std::string& into, std::size_t maxBytes) const {
  // A file that grew since it was opened is read as far as maxBytes; one that shrank, as far as it goes.
  constexpr std::size_t kChunkBytes = 64 * 1024;
  into.clear();
  while (into.size() < maxBytes) {
    const std::size_t before = into.size();
    // With maxBytes 100000 the chunks are 65536 and then 34464 bytes.
    const std::size_t want = std::min(kChunkBytes, maxBytes - before);
    into.resize(before + want);
    const ssize_t n = readAt(before, into.data() + before, want);
    if (n < 0) {
      // Drops the failed chunk; the complete chunks before it stay in into.
      into.resize(before);
      return false;
    }
    into.resize(before + static_cast<std::size_t>(n));
    // A short chunk means the end of the file. One of exactly 65536 bytes needs another read,
    // which gives 0, if maxBytes allows more.
    if (static_cast<std::size_t>(n) < want) break;
  }
  return true;
}

}  // namespace corvane::files
