/*
 * Ends the run when a property fails and gives the file-reading targets one scratch directory,
 * which the first scratchDirectory() call creates and later calls share.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::fuzz {
namespace {

// Owns the scratch directory and removes it, with what is left in it, at exit.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    // The access check covers a /dev/shm that exists but is not writable; the temporary directory
    // then serves instead.
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "corvane-fuzz-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so pattern must be a writable string and is stored
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory under " + base.string());
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what.c_str());
  // abort runs no static destructors, so the scratch files stay on disk after a failure.
  std::abort();
}

// Empty text passes; a trailing line break does not.
bool isOneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

const std::string& scratchDirectory() {
  static const Scratch scratch;
  return scratch.path();
}

void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the check
  // below.
  out.close();
  require(static_cast<bool>(out), "cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
  writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void clearScratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratchDirectory(), ec)) fs::remove_all(entry.path(), ec);
  require(!ec, "cannot empty " + scratchDirectory() + ": " + ec.message());
}

}  // namespace corvane::fuzz
