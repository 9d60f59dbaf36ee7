#pragma once
// Helpers shared by the fuzz targets: a property that must hold stops the run with a message, and a
// scratch directory for the parsers that read files.
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::fuzz {

// Prints what went wrong and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const std::string& what);

inline void require(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// True when text is one line: no line break inside, so it prints as the one line a refusal promises.
bool isOneLine(const std::string& text);

// A directory of this process's own, made on first use (under /dev/shm when there is one, so that
// writing frames costs no disk) and removed when the process exits.
const std::string& scratchDirectory();

// Writes bytes to path, replacing the file; fails the run if that is not possible.
void writeFile(const std::string& path, const uint8_t* data, std::size_t size);
void writeFile(const std::string& path, const std::string& bytes);

// Empties the scratch directory.
void clearScratch();

}  // namespace corvane::fuzz
