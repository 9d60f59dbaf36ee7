#pragma once
// How our command-line tools speak: every line they write on standard error starts with the
// program's name and stays one line, whatever the values in it hold. A failure of the work ends the
// tool with status 1; a misuse of the command line prints the usage after the line and ends it with
// status 2.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace corvane::tools {

class ToolConsole {
 public:
  // printUsage writes the tool's usage text to the stream it is given.
  ToolConsole(const char* program, void (*printUsage)(std::FILE*)) : program_(program), printUsage_(printUsage) {}

  // "<program>: <message>"; returns 1.
  int fail(const std::string& message) const;
  // "<program>: <message>" and the usage on standard error; returns 2.
  int misuse(const std::string& message) const;
  // The usage on standard output, as --help asks; returns 0.
  int help() const;
  // Ends the tool on getopt_long's answers that every tool treats alike: 'h' (--help) prints the
  // usage and returns 0; ':' (an option without its value) and '?' (an unknown option), for the
  // option written as given, are a misuse and return 2.
  int endOnOption(int answer, const char* given) const;

  const char* program() const { return program_; }

 private:
  const char* program_;
  void (*printUsage_)(std::FILE*);
};

// The value of a frame-count option: a whole number from lowest to 10,000,000 (far above any
// recording we make). For anything else, the line that says so, naming the option, and out is left
// as it was.
std::optional<std::string> readFrameCount(const char* option, const char* text, uint32_t lowest, uint32_t& out);

}  // namespace corvane::tools
