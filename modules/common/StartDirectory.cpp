/*
 * Passes the start directory through the process environment, so it has to be recorded before the
 * working directory changes; recording again overwrites the earlier value.
 */
#include "StartDirectory.h"

#include <cstdlib>
#include <filesystem>

namespace corvane::files {

bool recordStartDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return false;
  return ::setenv(kStartDirectoryVariable, current.c_str(), 1) == 0;
}

std::string recordedStartDirectory() {
  const char* start = std::getenv(kStartDirectoryVariable);
  if (start == nullptr || start[0] != '/') return "";
  return start;
}

}  // namespace corvane::files
