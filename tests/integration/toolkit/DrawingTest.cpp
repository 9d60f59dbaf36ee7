// Pixels of real frames: each scene runs under the toolkit's loop on the test's X server, and its
// back buffer is read after draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FrameCapture.h"
#include "ofMain.h"

namespace corvane::toolkit::test {
namespace {

// Describes each picture as a scene of setup and draw callbacks, has it captured and compares the
// returned pixels with values worked out beforehand. An image that setup fills and draw uses is
// held by a shared pointer copied into both callbacks. Checks cover either the whole frame,
// through the box comparison, or chosen points. A failed capture carries a failure text, which
// tests check before they read single pixels.
const Rgba kWhite{255, 255, 255, 255};

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server: DISPLAY is not set";
  }

  // Runs the scene on a white background and fails the test if no frame comes back.
  static CapturedFrame capture(Scene scene) {
    // The original callback is copied first because the next statement replaces it. The white
    // background is set before it runs, so a scene may still choose its own.
    const std::function<void()> sceneSetup = scene.setup;
    scene.setup = [sceneSetup] {
      ofBackground(255, 255, 255);
      if (sceneSetup) sceneSetup();
    };
    CapturedFrame frame = captureFrame(scene);
    // A fatal check cannot stand in a function that returns a value, so callers that read single
    // pixels assert on the failure text again.
    EXPECT_EQ(frame.failure, "");
    return frame;
  }
};

// Exclusive ends make the width right - left. The box {0, 0, 0, 0} therefore contains no pixel,
// and tests use it to expect background everywhere.
struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Every pixel inside the box has the colour, every other one the background.
void expectBoxOnly(const CapturedFrame& frame, const Box& box, const Rgba& colour, const Rgba& background) {
  // Counts every mismatch but prints the first five only, since a 640 x 480 frame could otherwise
  // give 307,200 messages.
  int wrong = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgba expected = box.contains(x, y) ? colour : background;
      if (frame.at(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame.at(x, y) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DrawingTest, ClearsToTheBackgroundColourWithItsAlpha) {
  Scene scene;
  scene.setup = [] { ofBackground(10, 20, 30, 128); };
  const CapturedFrame frame = captureFrame(scene);
  ASSERT_EQ(frame.failure, "");
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  expectBoxOnly(frame, {0, 0, 0, 0}, {}, {10, 20, 30, 128});
}

TEST_F(DrawingTest, EveryRedrawStartsFromTheBackground) {
  auto frames = std::make_shared<int>(0);
  Scene scene;
  scene.draw = [frames] {
    // The first frame is painted black all over and the captured second one draws nothing, so any
    // black found would be left over from the first.
    if (++*frames == 1) {
      ofSetColor(0, 0, 0);
      ofRect(0, 0, 640, 480);
    }
  };
  scene.capturedFrame = 2;
  expectBoxOnly(capture(scene), {0, 0, 0, 0}, {}, kWhite);
}

TEST_F(DrawingTest, BackgroundSetWhileDrawingClearsAtOnce) {
  Scene scene;
  scene.draw = [] {
    ofSetColor(0, 0, 0);
    ofRect(0, 0, 100, 100);
    // Wipes the first square. The drawing colour must stay black, as the square drawn next shows.
    ofBackground(0, 128, 0);
    ofRect(200, 200, 10, 10);
  };
  expectBoxOnly(capture(scene), {200, 200, 210, 210}, {0, 0, 0, 255}, {0, 128, 0, 255});
}

TEST_F(DrawingTest, RectanglesAreFilledFromTheirTopLeftCorner) {
  struct Case {
    float x, y, w, h;
    Box covered;
  };
  const Case cases[] = {
      {100, 50, 40, 30, {100, 50, 140, 80}},
      {0, 0, 1, 1, {0, 0, 1, 1}},
      {16, 16, 16, 16, {16, 16, 32, 32}},
      {635, 475, 10, 10, {635, 475, 640, 480}},  // cut off at the window's edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ofRect(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ")");
    Scene scene;
    scene.draw = [c] {
      ofSetColor(200, 175, 0);
      ofRect(c.x, c.y, c.w, c.h);
    };
    expectBoxOnly(capture(scene), c.covered, {200, 175, 0, 255}, kWhite);
  }
}

TEST_F(DrawingTest, ColourAlphaBlendsOverWhatIsBelow) {
  Scene scene;
  scene.draw = [] {
    ofSetColor(255, 0, 0, 128);
    ofRect(10, 10, 20, 20);
  };
  const CapturedFrame frame = capture(scene);
  ASSERT_EQ(frame.failure, "");
  // With alpha 128 over white, green and blue become 0 x 128/255 + 255 x 127/255 = 127, give or
  // take rounding. Red is 255 in both layers and stays exact.
  const Rgba blended = frame.at(20, 20);
  EXPECT_EQ(blended.r, 255);
  EXPECT_NEAR(blended.g, 127, 1);
  EXPECT_NEAR(blended.b, 127, 1);
  EXPECT_EQ(frame.at(40, 40), kWhite);
}

TEST_F(DrawingTest, ScaleAppliesWithinTheFrameOnly) {
  struct Case {
    float sx, sy;
    Box covered;  // of ofRect(16, 16, 16, 16)
  };
  const Case cases[] = {
      {2.0f, 2.0f, {32, 32, 64, 64}},
      {3.0f, 2.25f, {48, 36, 96, 72}},
      {0.5f, 1.0f, {8, 16, 16, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ofScale(" << c.sx << ", " << c.sy << ")");
    Scene scene;
    scene.draw = [c] {
      // The scale moves the rectangle's corner as well as its size: a factor of 3 takes 16..32 to
      // 48..96. If a factor of 2 carried over, the third frame would be scaled by 8 and start at
      // 128 instead of 32.
      ofScale(c.sx, c.sy);
      ofSetColor(255, 0, 0);
      ofRect(16, 16, 16, 16);
    };
    // A later frame: a scale left over from earlier frames would multiply.
    scene.capturedFrame = 3;
    expectBoxOnly(capture(scene), c.covered, {255, 0, 0, 255}, kWhite);
  }
}

TEST_F(DrawingTest, LinesAreOnePixelWideAlongTheirWholeLength) {
  struct Case {
    float x1, y1, x2, y2;
  };
  const Case cases[] = {
      {50, 100, 150, 100},   // horizontal
      {200, 50, 200, 150},   // vertical
      {300, 300, 400, 400},  // diagonal
      {150, 260, 115, 150},  // steep, drawn upwards
  };
  const Rgba colour{0, 0, 255, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ofLine(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    Scene scene;
    scene.draw = [c] {
      ofSetColor(0, 0, 255);
      ofLine(c.x1, c.y1, c.x2, c.y2);
    };
    const CapturedFrame frame = capture(scene);
    ASSERT_EQ(frame.failure, "");

    // The direction with the larger extent; a tie counts as x, so the diagonal is walked by
    // columns. The steep line spans 35 by 110 and is walked by rows.
    const bool alongX = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
    // The cross product over the length gives the distance to the endless line. In the horizontal
    // case a pixel centre at y = 100.5 is 0.5 away, while one at 101.5 is 1.5 away and fails.
    const auto distanceToLine = [&c](float px, float py) {
      const float dx = c.x2 - c.x1;
      const float dy = c.y2 - c.y1;
      return std::abs(dy * (px - c.x1) - dx * (py - c.y1)) / std::hypot(dx, dy);
    };
    // Every line pixel lies on the line, in its exact colour.
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const Rgba p = frame.at(x, y);
        if (p == kWhite) continue;
        EXPECT_EQ(p, colour) << "at (" << x << ", " << y << ")";
        EXPECT_LE(distanceToLine(x + 0.5f, y + 0.5f), 1.0f) << "at (" << x << ", " << y << ")";
        // The distance alone would accept pixels far past the ends, so the bounds are checked too,
        // with one pixel to spare.
        EXPECT_TRUE(x >= std::min(c.x1, c.x2) - 1 && x <= std::max(c.x1, c.x2) + 1 &&
                    y >= std::min(c.y1, c.y2) - 1 && y <= std::max(c.y1, c.y2) + 1)
            << "(" << x << ", " << y << ") lies beyond the line's ends";
      }
    }
    // Away from the ends, each step along the main direction has exactly one pixel across it.
    const int from = static_cast<int>(std::min(alongX ? c.x1 : c.y1, alongX ? c.x2 : c.y2)) + 2;
    const int to = static_cast<int>(std::max(alongX ? c.x1 : c.y1, alongX ? c.x2 : c.y2)) - 2;
    for (int step = from; step <= to; ++step) {
      int across = 0;
      for (int i = 0; i < (alongX ? frame.height : frame.width); ++i) {
        if ((alongX ? frame.at(step, i) : frame.at(i, step)) == colour) ++across;
      }
      EXPECT_EQ(across, 1) << "at " << (alongX ? "column " : "row ") << step;
    }
  }
}

// Grey levels that differ from their neighbours and cover 0 to 255, for any size.
std::vector<unsigned char> greyPattern(int w, int h) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h);
  uint32_t state = 12345;
  for (auto& p : pixels) {
    // The fixed seed gives the same picture on each run, and the unsigned 32-bit state wraps
    // around by definition.
    state = state * 1103515245u + 12345u;
    p = static_cast<unsigned char>(state >> 23);
  }
  // The extremes are forced in, so the image must have at least two pixels.
  pixels[0] = 0;
  pixels[1] = 255;
  return pixels;
}

TEST_F(DrawingTest, GrayscaleImageShowsItsExactLevelsWhenStretched) {
  struct Case {
    int imageWidth, imageHeight;
    Box drawnAt;
  };
  // Rows of 7 bytes are no multiple of four, so an upload that took rows as padded to four bytes
  // would shift the later ones.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},    // one texel per pixel
      {7, 5, {0, 0, 640, 480}},        // rows of odd length, stretched unevenly
      {7, 5, {100, 100, 170, 150}},    // 10 x 10 pixels a texel, background around
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.imageWidth << " x " << c.imageHeight << " image");
    const std::vector<unsigned char> levels = greyPattern(c.imageWidth, c.imageHeight);
    auto image = std::make_shared<ofImage>();
    Scene scene;
    scene.setup = [image, c, levels] {
      image->allocate(c.imageWidth, c.imageHeight, OF_IMAGE_GRAYSCALE);
      image->setFromPixels(levels.data(), c.imageWidth, c.imageHeight, OF_IMAGE_GRAYSCALE, true);
    };
    scene.draw = [image, c] {
      // White leaves the levels as they are, because images are tinted by the current colour.
      ofSetColor(255, 255, 255);
      const Box& b = c.drawnAt;
      image->draw(b.left, b.top, b.right - b.left, b.bottom - b.top);
    };
    const CapturedFrame frame = capture(scene);
    ASSERT_EQ(frame.failure, "");

    const Box& b = c.drawnAt;
    const double texelWidth = static_cast<double>(b.right - b.left) / c.imageWidth;
    const double texelHeight = static_cast<double>(b.bottom - b.top) / c.imageHeight;
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        Rgba expected = kWhite;
        if (b.contains(x, y)) {
          // Maps the pixel's centre back to the image. In the third case pixel (125, 130) gives u
          // = 2.55 and v = 3.05, so texel column 2 of row 3, index 3 x 7 + 2 = 23.
          const double u = (x - b.left + 0.5) / texelWidth;
          const double v = (y - b.top + 0.5) / texelHeight;
          // Pixel centres right on a texel edge may round either way.
          if (std::abs(u - std::round(u)) < 0.01 || std::abs(v - std::round(v)) < 0.01) continue;
          const int level = levels[static_cast<int>(v) * c.imageWidth + static_cast<int>(u)];
          expected = {level, level, level, 255};
        }
        if (frame.at(x, y) != expected && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame.at(x, y) << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(DrawingTest, ImageIsTintedByTheCurrentColour) {
  const std::vector<unsigned char> levels = {0, 100, 200, 255};
  auto image = std::make_shared<ofImage>();
  Scene scene;
  scene.setup = [image, levels] { image->setFromPixels(levels.data(), 4, 1, OF_IMAGE_GRAYSCALE); };
  scene.draw = [image] {
    ofSetColor(255, 0, 0);
    image->draw(0, 0, 40, 10);
  };
  const CapturedFrame frame = capture(scene);
  ASSERT_EQ(frame.failure, "");
  // Each texel is 10 pixels wide, so the points 5, 15, 25 and 35 are texel centres. The tint keeps
  // red and multiplies green and blue by 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frame.at(i * 10 + 5, 5), (Rgba{levels[i], 0, 0, 255})) << "texel " << i;
}

TEST_F(DrawingTest, ColourImageInEitherByteOrder) {
  const std::vector<unsigned char> bytes = {10, 20, 30, 200, 150, 100};
  for (const bool rgbOrder : {true, false}) {
    SCOPED_TRACE(rgbOrder ? "RGB" : "BGR");
    auto image = std::make_shared<ofImage>();
    Scene scene;
    scene.setup = [image, bytes, rgbOrder] { image->setFromPixels(bytes.data(), 2, 1, OF_IMAGE_COLOR, rgbOrder); };
    // No colour is set, so the exact values also show that the starting colour does not tint.
    scene.draw = [image] { image->draw(0, 0, 20, 10); };
    const CapturedFrame frame = capture(scene);
    ASSERT_EQ(frame.failure, "");
    // Read as BGR, the bytes 10, 20, 30 are blue, green and red, hence {30, 20, 10}. The inner
    // parentheses keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(frame.at(5, 5), rgbOrder ? (Rgba{10, 20, 30, 255}) : (Rgba{30, 20, 10, 255}));
    EXPECT_EQ(frame.at(15, 5), rgbOrder ? (Rgba{200, 150, 100, 255}) : (Rgba{100, 150, 200, 255}));
  }
}

TEST_F(DrawingTest, EmptyImageDrawsNothingAndABadSizeIsReported) {
  auto image = std::make_shared<ofImage>();
  Scene scene;
  scene.setup = [image] { image->allocate(0, 480, OF_IMAGE_GRAYSCALE); };
  scene.draw = [image] {
    ofSetColor(0, 0, 0);
    image->draw(0, 0, 640, 480);
  };
  const CapturedFrame frame = capture(scene);
  ASSERT_EQ(frame.failure, "");
  expectBoxOnly(frame, {0, 0, 0, 0}, {}, kWhite);
  // The whole error text is compared, so drawing the empty image must not add a line of its own.
  EXPECT_EQ(frame.standardError, "OF: OF_LOG_ERROR: ofImage::allocate - invalid size 0 x 480\n");
}

TEST_F(DrawingTest, WindowSizeIsTheDrawingArea) {
  Scene scene;
  scene.width = 320;
  scene.height = 200;
  scene.draw = [] {
    ofSetColor(0, 0, 0);
    // Lights the last pixel, (319, 199) here; a size that counted more than the drawing area would
    // put it outside.
    ofRect(ofGetWidth() - 1, ofGetHeight() - 1, 1, 1);
  };
  const CapturedFrame frame = capture(scene);
  ASSERT_EQ(frame.failure, "");
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  expectBoxOnly(frame, {319, 199, 320, 200}, {0, 0, 0, 255}, kWhite);
}

}  // namespace
}  // namespace corvane::toolkit::test
