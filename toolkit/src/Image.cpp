/*
 * Keeps an image twice, as pixels in memory and as a GL texture. setFromPixels calls allocate when
 * size or type changes, copies the caller's values and has upload replace the texture's contents;
 * draw then stretches that texture over a rectangle. The texture work needs a current GL context,
 * the destructor's delete included.
 */
#include "ofImage.h"

#include <GL/gl.h>

#include <algorithm>

#include "ToolkitInternal.h"
#include "ofLog.h"

namespace {

int channelsOf(ofImageType type) {
  switch (type) {
    case OF_IMAGE_GRAYSCALE:
      return 1;
    case OF_IMAGE_COLOR:
      return 3;
    case OF_IMAGE_COLOR_ALPHA:
      return 4;
  }
  return 1;
}

GLint internalFormatOf(ofImageType type) {
  switch (type) {
    case OF_IMAGE_GRAYSCALE:
      return GL_LUMINANCE8;
    case OF_IMAGE_COLOR:
      return GL_RGB8;
    case OF_IMAGE_COLOR_ALPHA:
      return GL_RGBA8;
  }
  return GL_LUMINANCE8;
}

GLenum pixelFormatOf(ofImageType type, bool rgbOrder) {
  switch (type) {
    case OF_IMAGE_GRAYSCALE:
      return GL_LUMINANCE;
    case OF_IMAGE_COLOR:
      return rgbOrder ? GL_RGB : GL_BGR;
    case OF_IMAGE_COLOR_ALPHA:
      return rgbOrder ? GL_RGBA : GL_BGRA;
  }
  return GL_LUMINANCE;
}

}  // namespace

template <typename T>
ofImage_<T>::~ofImage_() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

template <typename T>
void ofImage_<T>::allocate(int w, int h, ofImageType type) {
  // An invalid size drops the pixels but keeps the texture name, which a later allocate reuses.
  if (w < 1 || h < 1) {
    ofLog(OF_LOG_ERROR, "ofImage::allocate - invalid size %d x %d", w, h);
    pixels_.clear();
    width_ = 0;
    height_ = 0;
    return;
  }
  pixels_.assign(static_cast<std::size_t>(w) * h * channelsOf(type), 0);
  width_ = w;
  height_ = h;
  type_ = type;

  if (texture_ == 0) glGenTextures(1, &texture_);
  // A stretched image keeps its exact values.
  corvane::toolkit::detail::uploadPixelExactTexture(texture_, internalFormatOf(type_), width_, height_,
                                                    pixelFormatOf(type_, rgbOrder_), pixels_.data());
}

template <typename T>
void ofImage_<T>::setFromPixels(const T* pixels, int w, int h, ofImageType type, bool isOrderRGB) {
  if (w != width_ || h != height_ || type != type_ || !isAllocated()) {
    allocate(w, h, type);
    if (!isAllocated()) return;
  }
  // Set after allocate, whose zeroed pixels look the same in either channel order, and before
  // upload, which picks its format from it.
  rgbOrder_ = isOrderRGB;
  // The caller must supply w * h * channels values: a 4 x 2 colour image reads 24.
  std::copy(pixels, pixels + pixels_.size(), pixels_.begin());
  upload();
}

template <typename T>
void ofImage_<T>::upload() {
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Rows are tightly packed: 5 RGB pixels take 15 bytes, and GL's default alignment of 4 would
  // step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, pixelFormatOf(type_, rgbOrder_), GL_UNSIGNED_BYTE,
                  pixels_.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

template <typename T>
void ofImage_<T>::draw(float x, float y, float w, float h) {
  if (texture_ == 0 || !isAllocated()) return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Texels are multiplied by the current colour, so only white leaves the image unchanged.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(x, y);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(x + w, y);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(x + w, y + h);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(x, y + h);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

template class ofImage_<unsigned char>;
