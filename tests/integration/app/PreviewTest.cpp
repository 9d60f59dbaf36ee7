// The operator's preview, drawn by the tracker's own painter under the real toolkit loop on the test's
// X server, with the back buffer read after draw. Each case sets the tracker state it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FrameCapture.h"
#include "PreviewPainter.h"
#include "core/LabelScan.h"
#include "ofMain.h"

namespace corvane {
namespace {

using toolkit::test::CapturedFrame;
using toolkit::test::Rgba;
using toolkit::test::Scene;

// Paints the preview for prepared tracker states and checks the resulting pixels. A case fills a
// PreviewFixture and passes it to paint(), which wraps it in a Scene's setup and draw callbacks
// and returns the CapturedFrame. The assertions then read single pixels with at() or count one
// colour over a rectangle. A failed capture is recorded inside paint() without ending the test, so
// a case has to see that rgba is not empty before it reads pixels.
const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};

// The state the painter reads, owned by the forked child that draws it.
struct PreviewFixture {
  ofImage_<unsigned char> image;
  ofTrueTypeFont font;
  UserSlots slots = {};
  int displayMode = 0;
  bool showTimestamp = false;
  uint64_t timestamp = 0;
  bool floorValid = true;
  // Must hold kFramePixels bytes, because setup reads them as a full kFrameWidth by kFrameHeight
  // image. The zeros stay out of sight in display mode 0, so cases that set neither can expect a
  // white window.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFramePixels, 0);
  std::string fontFile = CORVANE_DATA_DIR "/frabk.ttf";

  void addPerson(int slot, int cx, int cy, int left, int right, int top, int bottom) {
    // Slots count from 1 and the array from 0, so slot 4 is stored in slots[3]. The slot is not
    // range checked: 0 or a number past the array would write outside it.
    slots[slot - 1] = UserData{true, cx, cy, 1500, left, right, top, bottom};
  }
};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. Skipping in SetUp also keeps the test body from running.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server: DISPLAY is not set";
  }

  // Draws the fixture as the tracker does: white background, the painter every frame.
  static CapturedFrame paint(std::shared_ptr<PreviewFixture> f, int width = 640, int height = 480) {
    Scene scene;
    scene.width = width;
    scene.height = height;
    // The font and the image create textures, which need the toolkit's graphics context, so they
    // are loaded here and not in the test body. Both callbacks hold their own shared_ptr copy of
    // the fixture.
    scene.setup = [f] {
      ofBackground(255, 255, 255, 255);
      f->font.loadFont(f->fontFile, 12, true, false, false, 0.3f, 0);
      f->image.allocate(kFrameWidth, kFrameHeight, OF_IMAGE_GRAYSCALE);
      f->image.setFromPixels(f->pixels.data(), kFrameWidth, kFrameHeight, OF_IMAGE_GRAYSCALE, true);
    };
    scene.draw = [f] {
      paintPreview({f->image, f->font, f->displayMode, f->showTimestamp, f->timestamp, f->slots, f->floorValid});
    };
    CapturedFrame frame = toolkit::test::captureFrame(scene);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a frame.
    EXPECT_EQ(frame.failure, "");
    return frame;
  }
};

// Right and bottom are exclusive: 100, 200, 110, 210 covers 10 x 10 = 100 pixels. The match is
// exact in all four channels, so blended edge pixels of text are not counted.
int countColour(const CapturedFrame& frame, const Rgba& colour, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) n += frame.at(x, y) == colour ? 1 : 0;
  }
  return n;
}

TEST_F(PreviewTest, FloorIndicatorCoversItsSquareScaledWithTheWindow) {
  // First and last are inclusive: 16 to 31 is a 16 pixel square at width 640, and 32 to 63 is a 32
  // pixel one at 1280.
  struct Case {
    int width, height, first, last;
  } cases[] = {{640, 480, 16, 31}, {1280, 960, 32, 63}};
  for (const Case& c : cases) {
    auto f = std::make_shared<PreviewFixture>();
    f->floorValid = false;
    const CapturedFrame frame = paint(f, c.width, c.height);
    if (frame.rgba.empty()) continue;
    ASSERT_EQ(frame.width, c.width);
    // The scanned area grows with the window, 100 pixels a side at 640 and 200 at 1280, so the
    // white margin around the square is checked as well.
    for (int y = 0; y < 100 * c.width / 640; ++y) {
      for (int x = 0; x < 100 * c.width / 640; ++x) {
        const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
        ASSERT_EQ(frame.at(x, y), inside ? kRed : kWhite) << "(" << x << ", " << y << ") at " << c.width;
      }
    }
  }
}

TEST_F(PreviewTest, NoIndicatorWhileTheFloorIsKnown) {
  auto f = std::make_shared<PreviewFixture>();
  const CapturedFrame frame = paint(f);
  ASSERT_FALSE(frame.rgba.empty());
  // Every one of the 307200 pixels must be white, which also shows that empty slots, the hidden
  // timestamp and mode 0 leave no mark.
  EXPECT_EQ(countColour(frame, kWhite, 0, 0, 640, 480), 640 * 480);
}

TEST_F(PreviewTest, PersonInSlotFourHasItsColourMarkerNumberAndBox) {
  auto f = std::make_shared<PreviewFixture>();
  // The box is deliberately uneven around the centre (100, 200): 10 to the left, 15 to the right,
  // 50 up and 60 down. Edges derived from the centre alone would miss these lines.
  f->addPerson(4, 100, 200, 90, 115, 150, 260);
  const CapturedFrame frame = paint(f);
  ASSERT_FALSE(frame.rgba.empty());
  const Rgba gold{200, 175, 0, 255};
  // The marker: its corner, not its middle, on the centre.
  EXPECT_EQ(countColour(frame, gold, 100, 200, 110, 210), 100);
  EXPECT_EQ(frame.at(99, 205), kWhite);
  EXPECT_EQ(frame.at(105, 199), kWhite);
  // The four box lines, one pixel wide along their edges (a line on a pixel boundary lands on one
  // side of it).
  auto onVertical = [&](int x, int y) { return frame.at(x, y) == gold || frame.at(x - 1, y) == gold; };
  auto onHorizontal = [&](int x, int y) { return frame.at(x, y) == gold || frame.at(x, y - 1) == gold; };
  // Rows 155 to 245 keep clear of the corners, where the top or bottom line could pass for a side.
  for (int y = 155; y < 255; y += 10) {
    EXPECT_TRUE(onVertical(90, y)) << "left edge at row " << y;
    EXPECT_TRUE(onVertical(115, y)) << "right edge at row " << y;
  }
  for (int x = 92; x < 114; x += 3) {
    EXPECT_TRUE(onHorizontal(x, 150)) << "top edge at column " << x;
    EXPECT_TRUE(onHorizontal(x, 260)) << "bottom edge at column " << x;
  }
  EXPECT_EQ(frame.at(100, 180), kWhite) << "the box is not filled";
  // The number 4, its baseline starting at (90, 190): ink above the baseline, right of x = 90.
  EXPECT_GT(countColour(frame, gold, 90, 175, 102, 191), 3);
  EXPECT_EQ(countColour(frame, gold, 60, 100, 88, 148), 0);
}

TEST_F(PreviewTest, SlotsShareTheSixColoursInTurn) {
  auto f = std::make_shared<PreviewFixture>();
  // The colour index is (slot - 1) % 6: slots 1, 7 and 13 give 0, and slot 16 gives 3, the gold of
  // slot 4.
  const struct {
    int slot;
    Rgba colour;
  } cases[] = {{1, {255, 0, 0, 255}}, {7, {255, 0, 0, 255}}, {13, {255, 0, 0, 255}}, {16, {200, 175, 0, 255}},
               {2, {0, 200, 0, 255}}, {3, {0, 0, 255, 255}},  {5, {0, 200, 255, 255}}, {6, {255, 0, 255, 255}}};
  int x = 100;
  for (const auto& c : cases) {
    // Each box shrinks to a single point and the people stand 50 pixels apart, so the 10 pixel
    // markers cannot overlap. The check reads 5 pixels in from the marker's corner.
    f->addPerson(c.slot, x, 300, x, x, 300, 300);
    x += 50;
  }
  const CapturedFrame frame = paint(f);
  ASSERT_FALSE(frame.rgba.empty());
  x = 100;
  for (const auto& c : cases) {
    EXPECT_EQ(frame.at(x + 5, 305), c.colour) << "slot " << c.slot;
    x += 50;
  }
}

TEST_F(PreviewTest, PreviewImageShowsItsGreyLevelsAndModeZeroShowsNone) {
  // Depth preview of 0, 5000 and 10000 mm with a 10000 mm maximum, in three bands.
  std::vector<uint16_t> depth(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const int column = static_cast<int>(i % kFrameWidth);
    depth[i] = column < 200 ? 0 : column < 400 ? 5000 : 10000;
  }
  // User-label preview: background, label 1 and label 16 in three bands.
  std::vector<uint16_t> labels(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const int row = static_cast<int>(i / kFrameWidth);
    labels[i] = row < 160 ? 0 : row < 320 ? 1 : 16;
  }
  struct Case {
    int mode;
    int x, y;
    int grey;
  };
  // Depth is scaled to 255 and cut down: 5000 of 10000 gives 127.5, so 127. Labels show as 8 times
  // their number, 16 giving 128, on a background of 255.
  const Case cases[] = {{2, 100, 240, 0},   {2, 300, 240, 127}, {2, 500, 240, 255}, {1, 320, 80, 255},
                        {1, 320, 240, 8},   {1, 320, 400, 128}, {0, 100, 240, 255}, {0, 320, 240, 255}};
  for (int mode : {0, 1, 2}) {
    auto f = std::make_shared<PreviewFixture>();
    f->displayMode = mode;
    if (mode == 2) {
      fillDepthPreview(depth.data(), 10000, f->pixels.data());
    } else {
      // Mode 0 takes this path too, so its image holds grey 8 at both points it checks. White
      // there proves the image is not drawn, not that it is blank.
      FrameStats stats;
      resetFrameStats(stats);
      scanLabels(labels.data(), depth.data(), stats, f->pixels.data());
    }
    const CapturedFrame frame = paint(f);
    ASSERT_FALSE(frame.rgba.empty());
    for (const Case& c : cases) {
      if (c.mode != mode) continue;
      EXPECT_EQ(frame.at(c.x, c.y), (Rgba{c.grey, c.grey, c.grey, 255})) << "mode " << mode << " at " << c.x;
    }
  }
}

TEST_F(PreviewTest, TimestampIsDrawnInItsColourAboveTheBottomEdge) {
  for (bool shown : {true, false}) {
    auto f = std::make_shared<PreviewFixture>();
    f->showTimestamp = shown;
    // The largest 64-bit value, and so the longest text a timestamp can give.
    f->timestamp = 18446744073709551615ull;
    const CapturedFrame frame = paint(f);
    ASSERT_FALSE(frame.rgba.empty());
    const Rgba timestampRed{180, 0, 0, 255};
    // Rows 455 to 472 are the text band. The hidden run expects no such red there, which shows
    // that the ink comes from the timestamp alone.
    const int inkInBand = countColour(frame, timestampRed, 0, 455, 640, 473);
    if (shown) {
      EXPECT_GT(inkInBand, 20);
      // Twenty digits reach well to the right; nothing lies below the baseline.
      EXPECT_GT(countColour(frame, timestampRed, 100, 455, 640, 473), 0);
      EXPECT_EQ(countColour(frame, timestampRed, 0, 473, 640, 480), 0);
    } else {
      EXPECT_EQ(inkInBand, 0);
    }
  }
}

TEST_F(PreviewTest, WithoutAFontEachTextReportsAnErrorAndTheRestIsDrawn) {
  auto f = std::make_shared<PreviewFixture>();
  f->fontFile = "/nonexistent/frabk.ttf";
  f->showTimestamp = true;
  f->floorValid = false;
  f->addPerson(2, 300, 300, 290, 310, 280, 320);
  // Slot 9 takes the third colour, (9 - 1) % 6 = 2, hence the blue expected below.
  f->addPerson(9, 400, 300, 390, 410, 280, 320);
  const CapturedFrame frame = paint(f);
  ASSERT_FALSE(frame.rgba.empty());
  EXPECT_EQ(frame.at(20, 20), kRed);
  EXPECT_EQ(frame.at(305, 305), (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(frame.at(405, 305), (Rgba{0, 0, 255, 255}));
  const std::string err = frame.standardError;
  EXPECT_NE(err.find("OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - INVALID FILENAME: "), std::string::npos) << err;
  // Each frame drawn reports three texts: the timestamp and two slot numbers.
  std::size_t drawErrors = 0;
  for (std::size_t at = err.find("drawString - Error : font not allocated"); at != std::string::npos;
       at = err.find("drawString - Error : font not allocated", at + 1)) {
    ++drawErrors;
  }
  // The log gathers errors from however many frames were drawn, so the total is not fixed. It must
  // cover at least one frame and be a multiple of three.
  EXPECT_GE(drawErrors, 3u);
  EXPECT_EQ(drawErrors % 3, 0u) << err;
}

}  // namespace
}  // namespace corvane
