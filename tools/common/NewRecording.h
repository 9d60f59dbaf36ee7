#pragma once
// Where a recording tool writes: a new recording directory, which must not exist yet or be an
// empty one, and which a tool that fails takes away again, leaving the place as it found it.
#include <optional>
#include <string>

namespace corvane::tools {

struct NewRecordingPlace {
  bool existed = false;  // an empty directory was there before
};

// The place for a new recording at output, or the reason it cannot be one (naming output).
std::optional<std::string> claimNewRecording(const std::string& output, NewRecordingPlace& place);

// Removes what was written to output; an empty directory that was there before stays.
void discardNewRecording(const std::string& output, const NewRecordingPlace& place);

}  // namespace corvane::tools
