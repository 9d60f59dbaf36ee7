// Rasterises each prepared character once with FreeType at load time and keeps only GL textures and
// metrics, so FreeType is released before loadFont returns. Cost: one glyph render and one small
// texture upload per character at load (95 by default); drawing is one textured quad per character.
// The font file is read into memory here, and only a regular file is read: FreeType opening a named
// pipe itself would wait for a writer forever.
#include "ofTrueTypeFont.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>

#include "RegularFile.h"
#include "ToolkitInternal.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {

// FreeType's table of error names; Debian builds it without FT_Error_String's texts.
#undef FTERRORS_H_
#define FT_ERRORDEF(code, value, text) {value, text},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
  int code;
  const char* name;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

const char* freeTypeErrorName(FT_Error error) {
  // Opening fails with this code when the file is missing or unreadable.
  if (error == FT_Err_Cannot_Open_Resource) return "INVALID FILENAME";
  for (const auto& entry : kFreeTypeErrors) {
    if (entry.name != nullptr && entry.code == error) return entry.name;
  }
  return "unknown FreeType error";
}

void logLoadError(FT_Error error, const std::string& path) {
  ofLog(OF_LOG_ERROR, "ofTrueTypeFont::loadFont - %s: %s: FT_Error = %d", freeTypeErrorName(error), path.c_str(),
        static_cast<int>(error));
}

// Far above any font a preview would use (DejaVu Sans is 0.7 MB, a large CJK font 20 MB); read whole
// into memory, a longer file would only cost memory.
constexpr std::size_t kMaxFontBytes = 64u << 20;

// The toolkit's resolution when the caller passes 0.
constexpr int kDefaultDpi = 96;
constexpr int kLastBasicCode = 127;
constexpr int kLastFullCode = 255;

// FreeType's 26.6 fixed point to pixels.
float fromFixed26(FT_Pos value) { return static_cast<float>(value) / 64.0f; }

// The glyph's bitmap as one coverage byte per pixel, rows top first without padding.
std::vector<uint8_t> coverageOf(const FT_Bitmap& bitmap) {
  std::vector<uint8_t> coverage(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* target = coverage.data() + static_cast<std::size_t>(row) * bitmap.width;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        target[column] = (source[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
      } else {
        target[column] = source[column];
      }
    }
  }
  return coverage;
}

unsigned int uploadCoverage(const std::vector<uint8_t>& coverage, int width, int height) {
  unsigned int texture = 0;
  glGenTextures(1, &texture);
  // Glyphs are drawn at their own size: the coverage is copied pixel for pixel.
  corvane::toolkit::detail::uploadPixelExactTexture(texture, GL_ALPHA8, width, height, GL_ALPHA, coverage.data());
  return texture;
}

}  // namespace

ofTrueTypeFont::~ofTrueTypeFont() { unload(); }

void ofTrueTypeFont::unload() {
  for (Glyph& glyph : glyphs_) {
    if (glyph.texture != 0) glDeleteTextures(1, &glyph.texture);
  }
  glyphs_.clear();
  spaceAdvance_ = 0.0f;
  loaded_ = false;
}

bool ofTrueTypeFont::loadFont(std::string filename, int fontsize, bool bAntiAliased, bool bFullCharacterSet,
                              bool /*makeContours*/, float /*simplifyAmt*/, int dpi) {
  unload();
  const std::string path = ofToDataPath(filename);
  const FT_UInt resolution = static_cast<FT_UInt>(dpi == 0 ? kDefaultDpi : dpi);
  const int lastCode = bFullCharacterSet ? kLastFullCode : kLastBasicCode;

  // Read here rather than by FreeType, which would open a named pipe and wait for a writer forever.
  std::string failure;
  bool notRegular = false;
  const auto file = corvane::files::RegularFile::open(path, failure, &notRegular);
  std::string fontBytes;
  if (!file || !file->readAll(fontBytes, kMaxFontBytes)) {
    if (notRegular) {
      ofLog(OF_LOG_ERROR, "ofTrueTypeFont::loadFont - %s", failure.c_str());
    } else {
      logLoadError(FT_Err_Cannot_Open_Resource, path);
    }
    return false;
  }

  FT_Library library = nullptr;
  FT_Error error = FT_Init_FreeType(&library);
  if (error != 0) {
    logLoadError(error, path);
    return false;
  }
  FT_Face face = nullptr;
  // FreeType reads the face from fontBytes, which outlives it.
  error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(fontBytes.data()),
                             static_cast<FT_Long>(fontBytes.size()), 0, &face);
  if (error == 0) error = FT_Set_Char_Size(face, fontsize * 64, fontsize * 64, resolution, resolution);
  if (error == 0) error = FT_Load_Char(face, ' ', FT_LOAD_DEFAULT);
  if (error == 0) spaceAdvance_ = fromFixed26(face->glyph->advance.x);

  const FT_Render_Mode mode = bAntiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  for (int code = firstCode_; error == 0 && code <= lastCode; ++code) {
    error = FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT);
    if (error == 0) error = FT_Render_Glyph(face->glyph, mode);
    if (error != 0) break;
    const FT_GlyphSlot slot = face->glyph;
    Glyph glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = -slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.height = static_cast<int>(slot->bitmap.rows);
    glyph.advance = fromFixed26(slot->advance.x);
    if (glyph.width > 0 && glyph.height > 0) {
      glyph.texture = uploadCoverage(coverageOf(slot->bitmap), glyph.width, glyph.height);
    }
    glyphs_.push_back(glyph);
  }

  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (error != 0) {
    logLoadError(error, path);
    unload();
    return false;
  }
  loaded_ = true;
  return true;
}

void ofTrueTypeFont::drawString(std::string s, float x, float y) {
  if (!loaded_) {
    ofLog(OF_LOG_ERROR, "ofTrueTypeFont::drawString - Error : font not allocated -- line %d in %s", __LINE__,
          __FILE__);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  float penX = x;
  for (const char c : s) {
    const int code = static_cast<unsigned char>(c);
    if (code == ' ') {
      penX += spaceAdvance_;
      continue;
    }
    const int index = code - firstCode_;
    if (index < 0 || index >= static_cast<int>(glyphs_.size())) continue;
    const Glyph& glyph = glyphs_[index];
    if (glyph.texture != 0) {
      const float left = penX + static_cast<float>(glyph.left);
      const float top = y + static_cast<float>(glyph.top);
      const float right = left + static_cast<float>(glyph.width);
      const float bottom = top + static_cast<float>(glyph.height);
      glBindTexture(GL_TEXTURE_2D, glyph.texture);
      glBegin(GL_QUADS);
      glTexCoord2f(0.0f, 0.0f);
      glVertex2f(left, top);
      glTexCoord2f(1.0f, 0.0f);
      glVertex2f(right, top);
      glTexCoord2f(1.0f, 1.0f);
      glVertex2f(right, bottom);
      glTexCoord2f(0.0f, 1.0f);
      glVertex2f(left, bottom);
      glEnd();
    }
    penX += glyph.advance;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}
