// Text drawn with the TrueType font under the real loop, and the error lines of a font that failed
// to load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FrameCapture.h"
#include "ofMain.h"

namespace corvane::toolkit::test {
namespace {

const Rgba kWhite{255, 255, 255, 255};
const Rgba kTextColour{180, 0, 0, 255};
const std::string kFontPath = std::string(CORVANE_DATA_DIR) + "/frabk.ttf";
// Large enough for whole glyph interiors, so fully covered pixels exist.
constexpr int kFontSize = 40;

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server: DISPLAY is not set";
  }
};

// Scene: white background, the font loaded in setup (its result printed), texts drawn in the text
// colour at their baselines.
struct Text {
  std::string text;
  float x, y;
};

CapturedFrame drawTexts(const std::string& fontFile, bool antialiased, const std::vector<Text>& texts,
                        int capturedFrame = 1, int dpi = 0) {
  auto font = std::make_shared<ofTrueTypeFont>();
  Scene scene;
  scene.setup = [font, fontFile, antialiased, dpi] {
    ofBackground(255, 255, 255);
    const bool loaded = font->loadFont(fontFile, kFontSize, antialiased, false, false, 0.3f, dpi);
    std::printf("loadFont returned %s\n", loaded ? "true" : "false");
  };
  scene.draw = [font, texts] {
    ofSetColor(kTextColour.r, kTextColour.g, kTextColour.b);
    for (const Text& t : texts) font->drawString(t.text, t.x, t.y);
  };
  scene.capturedFrame = capturedFrame;
  return captureFrame(scene);
}

struct Ink {
  int pixels = 0;
  int full = 0;          // exactly the text colour
  int partial = 0;       // between background and text colour
  int notBlended = 0;    // any other colour: not a blend of the two
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive bounds
};

// The ink of the rows [fromY, toY): every pixel that is not background.
Ink inkOf(const CapturedFrame& frame, int fromY, int toY) {
  Ink ink;
  for (int y = fromY; y < toY; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgba p = frame.at(x, y);
      if (p == kWhite) continue;
      ++ink.pixels;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      // A blend of white toward (180, 0, 0) by coverage t: green and blue both 255 (1 - t), red
      // 255 - 75 t.
      const double t = (255.0 - p.g) / 255.0;
      const bool blended = std::abs(p.b - p.g) <= 1 && std::abs(p.r - (255.0 - 75.0 * t)) <= 2.0;
      if (!blended) {
        ++ink.notBlended;
      } else if (p == kTextColour) {
        ++ink.full;
      } else {
        ++ink.partial;
      }
    }
  }
  return ink;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(FontTest, GlyphsAreDrawnInTheColourOnTheBaselineAndNowhereElse) {
  const CapturedFrame frame = drawTexts(kFontPath, true, {{"123", 100, 200}});
  ASSERT_EQ(frame.failure, "");
  EXPECT_EQ(frame.standardOutput, "loadFont returned true\n");
  EXPECT_EQ(frame.standardError, "");

  const Ink all = inkOf(frame, 0, frame.height);
  ASSERT_GT(all.pixels, 0);
  EXPECT_EQ(all.notBlended, 0);
  EXPECT_GT(all.full, 0);
  EXPECT_GT(all.partial, 0) << "antialiased edges";
  // Digits stand on the baseline: ink ends in the rows just above y = 200 and starts near x = 100.
  EXPECT_GE(all.bottom, 197);
  EXPECT_LE(all.bottom, 200);
  EXPECT_GE(all.left, 100);
  EXPECT_LE(all.left, 110);
  // 40 points at 96 dpi is an em of 53 pixels: three digits stay within it in height and three ems in
  // width.
  EXPECT_GE(all.top, 200 - 53);
  EXPECT_LE(all.right, 100 + 3 * 53);
}

TEST_F(FontTest, WithoutAntialiasingEveryInkPixelHasTheFullColour) {
  const CapturedFrame frame = drawTexts(kFontPath, false, {{"123", 100, 200}});
  ASSERT_EQ(frame.failure, "");
  const Ink all = inkOf(frame, 0, frame.height);
  EXPECT_GT(all.full, 0);
  EXPECT_EQ(all.partial, 0);
  EXPECT_EQ(all.notBlended, 0);
}

TEST_F(FontTest, SpaceAdvancesThePen) {
  const CapturedFrame frame = drawTexts(kFontPath, true, {{"11", 100, 100}, {"1 1", 100, 300}, {" ", 400, 400}});
  ASSERT_EQ(frame.failure, "");
  const Ink together = inkOf(frame, 0, 200);
  const Ink apart = inkOf(frame, 200, 350);
  ASSERT_GT(together.pixels, 0);
  ASSERT_GT(apart.pixels, 0);
  EXPECT_EQ(apart.left, together.left);
  // A space of the font is about a third of an em, 17 pixels here.
  EXPECT_GE(apart.right - together.right, 10);
  EXPECT_EQ(inkOf(frame, 350, frame.height).pixels, 0) << "a lone space draws nothing";
}

TEST_F(FontTest, ResolutionZeroMeansNinetySixDotsPerInch) {
  const auto inkHeight = [](int dpi) {
    const CapturedFrame frame = drawTexts(kFontPath, true, {{"1", 100, 300}}, 1, dpi);
    EXPECT_EQ(frame.failure, "");
    const Ink ink = inkOf(frame, 0, frame.height);
    return ink.bottom - ink.top + 1;
  };
  const int atDefault = inkHeight(0);
  EXPECT_GT(atDefault, 20);
  EXPECT_EQ(atDefault, inkHeight(96));
  EXPECT_NEAR(inkHeight(192), 2 * atDefault, 2);
}

TEST_F(FontTest, FailedLoadIsReportedOnceAndEachTextDrawnAfterwards) {
  struct Case {
    std::string fileName;
    std::string loadLine;
  };
  std::vector<Case> cases = {
      {"/nonexistent/frabk.ttf",
       "OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - INVALID FILENAME: /nonexistent/frabk.ttf: FT_Error = 1"},
      {"no-such-font.ttf",
       "OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - INVALID FILENAME: ../../../data/no-such-font.ttf: FT_Error = 1"},
      {std::string(CORVANE_SOURCE_DIR) + "/CMakeLists.txt",
       "OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - unknown file format: " + std::string(CORVANE_SOURCE_DIR) +
           "/CMakeLists.txt: FT_Error = 2"},
  };
  // A named pipe would keep FreeType waiting for a writer forever.
  const std::string pipe = std::string(CORVANE_BUILD_DIR) + "/font-test-pipe.ttf";
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  cases.push_back({pipe, "OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - " + pipe + ": not a regular file (a named pipe)"});
  const std::regex drawLine(
      "OF: OF_LOG_ERROR: ofTrueTypeFont::drawString - Error : font not allocated -- line [0-9]+ in .+");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Two texts a frame, two frames: four draw errors after the one load error.
    const CapturedFrame frame = drawTexts(c.fileName, true, {{"7", 50, 50}, {"42", 80, 80}}, 2);
    ASSERT_EQ(frame.failure, "");
    EXPECT_EQ(frame.standardOutput, "loadFont returned false\n");
    const std::vector<std::string> lines = linesOf(frame.standardError);
    ASSERT_EQ(lines.size(), 5u) << frame.standardError;
    EXPECT_EQ(lines[0], c.loadLine);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], drawLine)) << lines[i];
    EXPECT_EQ(inkOf(frame, 0, frame.height).pixels, 0);
  }
}

TEST_F(FontTest, EverythingElseIsStillDrawnWithoutAFont) {
  auto font = std::make_shared<ofTrueTypeFont>();
  Scene scene;
  scene.setup = [font] {
    ofBackground(255, 255, 255);
    font->loadFont("/nonexistent/frabk.ttf", 12);
  };
  scene.draw = [font] {
    ofSetColor(0, 0, 255);
    ofRect(10, 10, 20, 20);
    font->drawString("3", 100, 100);
    ofLine(200, 50, 300, 50);
  };
  const CapturedFrame frame = captureFrame(scene);
  ASSERT_EQ(frame.failure, "");
  EXPECT_EQ(frame.at(20, 20), (Rgba{0, 0, 255, 255}));
  const bool lineDrawn = frame.at(250, 49) == Rgba{0, 0, 255, 255} || frame.at(250, 50) == Rgba{0, 0, 255, 255};
  EXPECT_TRUE(lineDrawn);
  EXPECT_EQ(linesOf(frame.standardError).size(), 2u) << frame.standardError;
}

}  // namespace
}  // namespace corvane::toolkit::test
