// Fixed-function OpenGL drawing in window pixels. Colours go through glColor4f, which clamps to
// 0..1, so out-of-range channel values saturate instead of wrapping.
#include <GL/gl.h>

#include "ToolkitInternal.h"
#include "ofGraphics.h"

namespace {

// A neutral grey until the application chooses a background, so a forgotten ofBackground shows.
float background[4] = {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f};

float unit(int channel) { return static_cast<float>(channel) / 255.0f; }

}  // namespace

namespace corvane::toolkit::detail {

void initGraphicsState() {
  // Alpha blending is always on: opaque colours draw exactly, glyph coverage and translucent colours
  // blend over what is below.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void uploadPixelExactTexture(unsigned int texture, int internalFormat, int width, int height, unsigned int pixelFormat,
                             const unsigned char* pixels) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, pixelFormat, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void beginFrame(int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(background[0], background[1], background[2], background[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace corvane::toolkit::detail

void ofBackground(int r, int g, int b, int a) {
  background[0] = unit(r);
  background[1] = unit(g);
  background[2] = unit(b);
  background[3] = unit(a);
  glClearColor(background[0], background[1], background[2], background[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ofSetColor(int r, int g, int b) { ofSetColor(r, g, b, 255); }

void ofSetColor(int r, int g, int b, int a) { glColor4f(unit(r), unit(g), unit(b), unit(a)); }

void ofScale(float x, float y, float z) { glScalef(x, y, z); }

void ofRect(float x, float y, float w, float h) { glRectf(x, y, x + w, y + h); }

void ofLine(float x1, float y1, float x2, float y2) {
  glBegin(GL_LINES);
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glEnd();
}
