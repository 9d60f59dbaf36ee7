#pragma once
// Where the user started the program. The toolkit's frame loop makes the executable's directory the
// working directory before the application opens its sensor, so a relative path that the user gave
// (a recording for the virtual sensor) would be looked up in the wrong place. The toolkit records the
// directory it left in CORVANE_START_DIR; code that takes paths from the user resolves relative ones
// against it. A program that never changes its working directory does not set it, and relative paths
// keep meaning the working directory.
#include <string>

namespace corvane::files {

constexpr const char* kStartDirectoryVariable = "CORVANE_START_DIR";

// Records the current working directory as the start directory; false when it cannot be read.
bool recordStartDirectory();

// The recorded start directory, or "" when none is (or the value is not an absolute path).
std::string recordedStartDirectory();

}  // namespace corvane::files
