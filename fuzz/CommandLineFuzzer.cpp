// The tracker's command line: the input is its arguments, separated by NUL bytes. What must hold:
// an argument of exactly --help, -h or --version asks for its text and nothing else; otherwise the
// port is accepted exactly when the number it starts with lies from 1 to 65535, the rate is the number
// it starts with (as atoi reads it, held within int), and a refusal names the port given.
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FuzzSupport.h"

namespace {

using corvane::fuzz::require;

// More arguments than the three the tracker reads, so that the ignored ones are covered too.
constexpr std::size_t kMaxArguments = 5;

// The leading decimal integer of text the way atoi reads it (white space, an optional sign, digits),
// held within the range of int instead of overflowing.
long long leadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  value = negative ? -value : value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Empty input: no arguments at all; otherwise every NUL starts the next argument.
  std::vector<std::string> args{"corvane-tracker"};
  if (size > 0) args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      args.back().push_back(static_cast<char>(data[i]));
    } else if (args.size() == kMaxArguments + 1) {
      break;
    } else {
      args.emplace_back();
    }
  }

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const int argc = static_cast<int>(argv.size());
  const corvane::CommandLineResult r = corvane::parseCommandLine(argc, argv.data());

  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool help = args[i] == "--help" || args[i] == "-h";
    if (help || args[i] == "--version") {
      require(r.ok && r.error.empty(), "a request for text was refused");
      require(r.output == (help ? corvane::trackerUsage() : corvane::trackerVersion()),
              "\"" + args[i] + "\" did not give its text");
      return 0;
    }
  }
  require(r.output.empty(), "text printed without being asked for");

  require(r.options.host == (argc >= 2 ? args[1] : "localhost"), "host is not the first argument");
  if (argc >= 3) {
    const long long port = leadingInteger(args[2]);
    const bool inRange = port >= 1 && port <= 65535;
    require(r.ok == inRange, "port \"" + args[2] + "\" reads as " + std::to_string(port) + " but was " +
                                 (r.ok ? "accepted" : "refused"));
    if (r.ok) require(r.options.port == port, "port \"" + args[2] + "\" became " + std::to_string(r.options.port));
    if (!r.ok) require(r.error.find("\"" + args[2] + "\"") != std::string::npos, "refusal does not name the port");
  } else {
    require(r.ok && r.options.port == 7770, "without a port argument the port is not 7770");
  }
  const long long fps = argc >= 4 ? leadingInteger(args[3]) : 15;
  require(r.options.fps == fps, "rate \"" + (argc >= 4 ? args[3] : std::string()) + "\" became " +
                                    std::to_string(r.options.fps) + ", expected " + std::to_string(fps));
  require(r.ok == r.error.empty(), "an error text exactly when refused");
  return 0;
}
