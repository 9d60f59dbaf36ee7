/*
 * Checks that a place can take a recording and clears it after a failure. claimNewRecording
 * creates nothing; it notes in place whether output existed, which discardNewRecording needs
 * later.
 */
#include "NewRecording.h"

#include <filesystem>
#include <system_error>

namespace corvane::tools {

std::optional<std::string> claimNewRecording(const std::string& output, NewRecordingPlace& place) {
  std::error_code ec;
  place.existed = std::filesystem::exists(output, ec);
  if (!place.existed) return std::nullopt;
  if (!std::filesystem::is_directory(output, ec)) return output + ": exists and is not a directory";
  if (!std::filesystem::is_empty(output, ec)) return output + ": not empty (refusing to overwrite a recording)";
  return std::nullopt;
}

void discardNewRecording(const std::string& output, const NewRecordingPlace& place) {
  std::error_code ec;
  std::filesystem::remove_all(output, ec);
  // remove_all took the directory itself too, so one that was there before is made again, empty.
  if (place.existed) std::filesystem::create_directories(output, ec);
}

}  // namespace corvane::tools
