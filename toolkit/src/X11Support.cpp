// The few things the toolkit asks X itself rather than freeglut.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "ToolkitInternal.h"

namespace corvane::toolkit::detail {

// freeglut ends the process on its own when it cannot open the display, with a message that does not
// say which display it tried. Opening it once ourselves first gives the operator that name.
DisplayGuard::DisplayGuard() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fprintf(stderr, "ofSetupOpenGL: cannot open an X display: DISPLAY is not set\n");
    std::exit(1);
  }
  display_ = XOpenDisplay(name);
  if (display_ == nullptr) {
    std::fprintf(stderr, "ofSetupOpenGL: cannot open the X display \"%s\"\n", name);
    std::exit(1);
  }
}

DisplayGuard::~DisplayGuard() { XCloseDisplay(static_cast<Display*>(display_)); }

bool windowManagerDoesFullscreen() {
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return false;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == None || fullscreen == None) return false;

  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long bytesAfter = 0;
  unsigned char* data = nullptr;
  // A window manager lists a few hundred hints at most.
  constexpr long kMaxAtoms = 4096;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, kMaxAtoms, False,
                                        XA_ATOM, &type, &format, &count, &bytesAfter, &data);
  bool found = false;
  if (status == Success && type == XA_ATOM && format == 32 && data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
  }
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace corvane::toolkit::detail
