#pragma once
// The seams between the toolkit's own source files; not for applications.
class ofAppGlutWindow;

namespace corvane::toolkit::detail {

// X11Support.cpp: ends the process with status 1 and a line naming DISPLAY when no X server answers.
// Otherwise holds a connection of its own until the guard goes: an X server whose last client leaves
// resets itself, and would refuse the windowing library's connection meanwhile.
class DisplayGuard {
 public:
  DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
  ~DisplayGuard();

 private:
  void* display_;  // Xlib's Display*, kept opaque so Xlib's macros stay out of other files
};

// X11Support.cpp: whether a window manager runs that puts windows in full screen on request. Without
// one, freeglut's own fallback places the window off by its current position, so the toolkit moves
// and sizes the window itself.
bool windowManagerDoesFullscreen();

// AppGlutWindow.cpp: the window of the last ofSetupOpenGL, null before it or once the object is gone.
ofAppGlutWindow* currentWindow();

// Graphics.cpp: GL state the drawing functions rely on, set once the context exists.
void initGraphicsState();
// Graphics.cpp: the start of a redraw: clear to the background colour, window-pixel transform.
void beginFrame(int width, int height);

// Graphics.cpp: fills the GL texture with width x height pixels, tightly packed, sampled nearest and
// clamped at the edges: drawn at its own size it copies its pixels exactly, and stretched it keeps
// exact values instead of blending neighbours. The formats are GL enums (GLenum), kept as plain
// integers so that GL's header stays out of this one.
void uploadPixelExactTexture(unsigned int texture, int internalFormat, int width, int height, unsigned int pixelFormat,
                             const unsigned char* pixels);

// TestHooks.cpp
void runAfterDrawHook();

}  // namespace corvane::toolkit::detail
