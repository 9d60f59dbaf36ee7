#include "ofUtils.h"

namespace {
// Relative to the executable's directory: <root>/apps/<name>/bin/ -> <root>/data/.
const char* const kDataRoot = "../../../data/";
}  // namespace

std::string ofToDataPath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return kDataRoot + path;
}

std::string ofToString(int value) { return std::to_string(value); }
