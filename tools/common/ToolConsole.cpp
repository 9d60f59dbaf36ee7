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

int ToolConsole::badOption(int answer, const char* given) const {
  return misuse(std::string(answer == ':' ? "missing value for" : "unknown option") + " \"" +
                console::escapeControlCharacters(given) + "\"");
}

bool parseFrameCount(const char* text, uint32_t lowest, uint32_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lowest || value > 10000000) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace corvane::tools
