/*
 * Prints a tool's messages and returns the exit status for the caller to pass on; nothing here
 * ends the process. readFrameCount returns its complaint as text instead, so the caller decides
 * how to report it.
 */
#include "ToolConsole.h"

#include <cerrno>
#include <cstdlib>

#include "ConsoleText.h"

namespace corvane::tools {

int ToolConsole::fail(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\n", program_, console::oneLine(message).c_str());
  return 1;
}

int ToolConsole::misuse(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\n", program_, console::oneLine(message).c_str());
  printUsage_(stderr);
  return 2;
}

int ToolConsole::help() const {
  printUsage_(stdout);
  return 0;
}

int ToolConsole::endOnOption(int answer, const char* given) const {
  if (answer == 'h') return help();
  return misuse(std::string(answer == ':' ? "missing value for" : "unknown option") + " \"" +
                console::escapeControlCharacters(given) + "\"");
}

std::optional<std::string> readFrameCount(const char* option, const char* text, uint32_t lowest, uint32_t& out) {
  constexpr long long kHighest = 10000000;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an old value would look like an overflow.
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Refuses text without digits, trailing characters as in "12x", and values out of range. The
  // comparison is signed, so -1 is below a lowest of 0.
  if (errno != 0 || end == text || *end != '\0' || value < lowest || value > kHighest) {
    return std::string(option) + ": expected a whole number from " + std::to_string(lowest) + " to " +
           std::to_string(kHighest) + ", got \"" + text + "\"";
  }
  out = static_cast<uint32_t>(value);
  return std::nullopt;
}

}  // namespace corvane::tools
