#pragma once
// Runs a scene under the real frame loop and hands back one drawn frame. The toolkit's loop never
// returns, so the scene runs in a forked copy of the test process: it opens its own window on DISPLAY,
// calls the scene's setup and draw from a toolkit application, reads the back buffer after the chosen
// frame's draw (before the swap) and sends it back through a pipe. Its standard output and error come
// back as text, so a scene can report values and the toolkit's error lines can be checked.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::toolkit::test {

struct Rgba {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 255;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Rgba& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

struct Scene {
  std::function<void()> setup;  // in the application's setup; may be empty
  std::function<void()> draw;   // the application's draw, every frame
  int width = 640;
  int height = 480;
  int capturedFrame = 1;  // 1 is the first frame drawn
};

struct CapturedFrame {
  std::string failure;  // empty when the frame came back
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
  std::string standardOutput;
  std::string standardError;

  Rgba at(int x, int y) const;
};

CapturedFrame captureFrame(const Scene& scene);

}  // namespace corvane::toolkit::test
