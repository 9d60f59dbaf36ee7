#pragma once
// A TrueType font rasterised once by FreeType into one alpha texture per character; drawn as textured
// quads in the current colour, the coverage blended over what is below. Needs the window's GL context.
#include <string>
#include <vector>

class ofTrueTypeFont {
 public:
  ofTrueTypeFont() = default;
  ofTrueTypeFont(const ofTrueTypeFont&) = delete;
  ofTrueTypeFont& operator=(const ofTrueTypeFont&) = delete;
  ~ofTrueTypeFont();

  // Loads filename (resolved with ofToDataPath) at fontsize points and dpi dots per inch (0: 96).
  // Prepares character codes 33 to 127, or 33 to 255 with bFullCharacterSet. makeContours and
  // simplifyAmt change nothing: no outlines are kept. On failure logs
  // "ofTrueTypeFont::loadFont - <error>: <path>: FT_Error = <code>", leaves the font unloaded and
  // returns false.
  bool loadFont(std::string filename, int fontsize, bool bAntiAliased = true, bool bFullCharacterSet = false,
                bool makeContours = false, float simplifyAmt = 0.3f, int dpi = 0);

  // Draws s with its baseline starting at (x, y). A space advances the pen; other characters that were
  // not prepared are skipped. On an unloaded font it logs an error and draws nothing.
  void drawString(std::string s, float x, float y);

  bool isLoaded() const { return loaded_; }

 private:
  struct Glyph {
    unsigned int texture = 0;  // GL name; 0 for a character without ink
    int left = 0;              // ink box relative to the pen on the baseline, in pixels, y down
    int top = 0;
    int width = 0;
    int height = 0;
    float advance = 0.0f;      // pen movement in pixels
  };

  void unload();

  bool loaded_ = false;
  int firstCode_ = 33;
  std::vector<Glyph> glyphs_;  // glyphs_[code - firstCode_]
  float spaceAdvance_ = 0.0f;
};
