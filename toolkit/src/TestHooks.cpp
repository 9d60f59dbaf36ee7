/*
 * Lets a caller run code after drawing and read the back buffer as RGBA bytes. Reading needs the
 * window's GL context and must come before the buffers are swapped, which leaves the back buffer
 * undefined.
 */
#include "corvane/toolkit/TestHooks.h"

#include <GL/gl.h>

#include <cstring>
#include <utility>

#include "ToolkitInternal.h"
#include "ofAppGlutWindow.h"

namespace {
std::function<void()> afterDrawHook;
}  // namespace

namespace corvane::toolkit {

// Replaces the previous hook; an empty function removes it.
void setAfterDrawHook(std::function<void()> hook) { afterDrawHook = std::move(hook); }

std::vector<uint8_t> readBackBufferRGBA() {
  const ofAppGlutWindow* window = detail::currentWindow();
  if (window == nullptr) return {};
  const int width = window->getWidth();
  const int height = window->getHeight();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(rowBytes * height);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL counts rows from the bottom; callers index like the window, top row first.
  std::vector<uint8_t> topDown(bottomUp.size());
  for (int row = 0; row < height; ++row) {
    // With height 3, row 0 is taken from row 2 of bottomUp.
    std::memcpy(topDown.data() + row * rowBytes, bottomUp.data() + (height - 1 - row) * rowBytes, rowBytes);
  }
  return topDown;
}

}  // namespace corvane::toolkit

namespace corvane::toolkit::detail {

void runAfterDrawHook() {
  // Calling an empty std::function would throw, so without a hook nothing runs.
  if (afterDrawHook) afterDrawHook();
}

}  // namespace corvane::toolkit::detail
