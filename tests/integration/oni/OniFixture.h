#pragma once
// .oni files for the tests, recorded from the virtual sensor by corvane-record-depth through OpenNI's
// own recorder, into the running test's own scratch directory.
#include <filesystem>
#include <string>

#include "ChildProcess.h"

namespace corvane::test {

// build/tests/oni/<suite>.<test>, emptied.
std::filesystem::path scratchDir();

// corvane-record-depth --frames N output.oni on the virtual sensor playing source.
RunResult recordOni(const std::string& source, const std::string& output, int frames);

// The first eight seconds of the one-walker scene as an .oni file in the scratch directory (made on
// the first call of a test).
std::string oneWalkerOni();

}  // namespace corvane::test
