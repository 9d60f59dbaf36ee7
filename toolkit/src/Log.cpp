/*
 * Drops messages below a process-wide threshold and writes the others to standard error. The
 * threshold is atomic, so one thread may change it while another logs.
 */
#include "ofLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::atomic<ofLogLevel> logThreshold{OF_LOG_WARNING};

const char* levelName(ofLogLevel level) {
  switch (level) {
    case OF_LOG_VERBOSE:
      return "OF_LOG_VERBOSE";
    case OF_LOG_NOTICE:
      return "OF_LOG_NOTICE";
    case OF_LOG_WARNING:
      return "OF_LOG_WARNING";
    case OF_LOG_ERROR:
      return "OF_LOG_ERROR";
    case OF_LOG_FATAL_ERROR:
      return "OF_LOG_FATAL_ERROR";
    case OF_LOG_SILENT:
      break;
  }
  return "OF_LOG_SILENT";
}

}  // namespace

void ofSetLogLevel(ofLogLevel threshold) { logThreshold = threshold; }

ofLogLevel ofGetLogLevel() { return logThreshold; }

void ofLog(ofLogLevel level, const char* format, ...) {
  // Read once, so that both tests below see the same value.
  const ofLogLevel threshold = logThreshold;
  if (level == OF_LOG_SILENT || threshold == OF_LOG_SILENT || level < threshold) return;

  va_list args;
  va_start(args, format);
  va_list argsForLength;
  va_copy(argsForLength, args);
  // This pass only measures; it uses up its argument list, hence the copy, which leaves args for
  // the second pass.
  const int length = std::vsnprintf(nullptr, 0, format, argsForLength);
  va_end(argsForLength);
  std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The length excludes the terminator: "abc" gives 3, and the limit of 4 lets the null land on
  // the string's own.
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);

  // One write per line, so lines from several sources do not interleave mid-line.
  std::fprintf(stderr, "OF: %s: %s\n", levelName(level), message.c_str());
}
