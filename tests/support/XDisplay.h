#pragma once
// Driving a real window on the test's X server (Xvfb) from outside, as a user would: find it by its
// title, type keys into it, and read its pixels back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

// True when DISPLAY names a server that answers.
bool haveDisplay();

// The id of the first window with this exact title, waiting for it to appear.
std::optional<std::string> findWindow(const std::string& title, std::chrono::milliseconds timeout);

// Moves the pointer into the window (focus follows the pointer without a window manager) and types
// one key, named as xdotool names it ("Escape", "d", "F", "t").
void pressKey(const std::string& windowId, const std::string& key);

struct WindowSize {
  int width;
  int height;
};
std::optional<WindowSize> windowSize(const std::string& windowId);

// The window's pixels as the X server holds them.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // row-major, 3 bytes a pixel

  struct Pixel {
    int r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
  };
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
RgbImage captureWindow(const std::string& windowId);

}  // namespace corvane::test
