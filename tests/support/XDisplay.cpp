/*
 * Drives X windows by running the xdpyinfo, xdotool and import programs through the shell and
 * parsing what they print. All of the helpers go through capture, and findWindow yields the id
 * that the other window functions take, so it is called first. No state is kept between calls.
 * pressKey and captureWindow throw when their program fails, while findWindow and windowSize
 * report a missing answer as an empty optional.
 */
#include "XDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace corvane::test {
namespace {

// Runs a shell command and gives its standard output; the exit status through *status.
std::string capture(const std::string& command, int* status = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
  std::string out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command to end and gives its wait status, not the bare exit code, so
  // callers compare it only with zero.
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = rc;
  return out;
}

// Inside single quotes the shell expands nothing. An embedded quote has to close the string, add
// an escaped quote and reopen it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  int status = 0;
  capture("xdpyinfo >/dev/null 2>&1", &status);
  return status == 0;
}

std::optional<std::string> findWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string pattern = "^" + title + "$";
  for (;;) {
    std::istringstream ids(capture("xdotool search --name " + quoted(pattern) + " 2>/dev/null"));
    std::string id;
    // No match leaves the output empty and the extraction fails. The deadline is checked only
    // after a search, so a zero timeout still searches once.
    if (ids >> id) return id;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void pressKey(const std::string& windowId, const std::string& key) {
  int status = 0;
  capture("xdotool mousemove --window " + windowId + " 100 100 key " + quoted(key) + " 2>&1", &status);
  if (status != 0) throw std::runtime_error("xdotool could not type " + key + " into window " + windowId);
}

std::optional<WindowSize> windowSize(const std::string& windowId) {
  const std::string out = capture("xdotool getwindowgeometry --shell " + windowId + " 2>/dev/null");
  // -1 marks a dimension whose line has not been seen; both must turn up for a result.
  WindowSize size{-1, -1};
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
  }
  if (size.width < 0 || size.height < 0) return std::nullopt;
  return size;
}

RgbImage captureWindow(const std::string& windowId) {
  int status = 0;
  const std::string ppm = capture("import -window " + windowId + " -depth 8 ppm:- 2>/dev/null", &status);
  if (status != 0) throw std::runtime_error("could not capture window " + windowId);
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  RgbImage image;
  in >> magic >> image.width >> image.height >> maxval;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to equal a space or newline.
  in.get();
  if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) {
    throw std::runtime_error("unexpected capture format from window " + windowId);
  }
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(image.rgb.size())) {
    throw std::runtime_error("short capture from window " + windowId);
  }
  return image;
}

}  // namespace corvane::test
