#pragma once
// An image in memory with a GL texture of the same pixels. Only ofImage_<unsigned char> exists, and
// grayscale is the type that matters; colour types upload as RGB(A), or BGR(A) when not in RGB order.
// Needs the window's GL context (after ofSetupOpenGL). The texture is sampled nearest-pixel, so a
// stretched image shows its own values, in blocks.
#include <vector>

enum ofImageType {
  OF_IMAGE_GRAYSCALE,
  OF_IMAGE_COLOR,
  OF_IMAGE_COLOR_ALPHA,
};

template <typename T>
class ofImage_ {
 public:
  ofImage_() = default;
  ofImage_(const ofImage_&) = delete;
  ofImage_& operator=(const ofImage_&) = delete;
  ~ofImage_();

  // w x h pixels of the type, all zero, and a texture to match. A size below 1 logs an error and
  // leaves the image empty.
  void allocate(int w, int h, ofImageType type);

  // Copies w x h pixels (rows top first, no padding) and uploads them to the texture; reallocates when
  // the size or type differs. isOrderRGB false means the colour bytes come in BGR(A) order.
  void setFromPixels(const T* pixels, int w, int h, ofImageType type, bool isOrderRGB = true);

  // The texture stretched to w x h with its top-left corner at (x, y), tinted by the current colour
  // (in white: the pixels as they are). Draws nothing while the image is empty.
  void draw(float x, float y, float w, float h);

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool isAllocated() const { return width_ > 0; }

 private:
  void upload();

  std::vector<T> pixels_;  // width_ x height_ x channels, owned by the image
  int width_ = 0;
  int height_ = 0;
  ofImageType type_ = OF_IMAGE_GRAYSCALE;
  bool rgbOrder_ = true;
  unsigned int texture_ = 0;  // GL name, 0 while none
};

using ofImage = ofImage_<unsigned char>;
