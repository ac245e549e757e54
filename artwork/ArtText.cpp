/*
 * Measures and draws UTF-8 text with FreeType. An ArtFont owns a library and one face. Load must
 * succeed before the other methods, and each of them sets the pixel size on the shared face first.
 * Text is decoded to code points and laid out glyph by glyph, adding kerning and advances that
 * FreeType gives in 26.6 fixed point (divided by 64).
 */
#include "ArtText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace {

// Code points of a UTF-8 text (the generator's own texts, always well formed).
std::u32string Decode(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes and masks its own payload bits; for
    // example 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The size check stops a sequence cut short at the end of the text from reading past it.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    out.push_back(code);
    i += 1 + extra;
  }
  return out;
}

}  // namespace

ArtFont::~ArtFont() {
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

bool ArtFont::Load(const std::string& path) {
  // The destructor releases whichever of library and face were set, so a failed Load leaves
  // nothing to clean up by hand.
  if (FT_Init_FreeType(&library)) return false;
  if (FT_New_Face(library, path.c_str(), 0, &face)) {
    fprintf(stderr, "tokora_artwork: cannot open the font %s\n", path.c_str());
    return false;
  }
  return true;
}

float ArtFont::Measure(const std::string& text, int pixelSize) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  float width = 0;
  FT_UInt previous = 0;
  for (char32_t code : Decode(text)) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (!FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern)) width += kern.x / 64.0f;
    }
    // A glyph that fails to load adds no advance, although its kerning still counts.
    if (!FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) width += face->glyph->advance.x / 64.0f;
    previous = index;
  }
  return width;
}

float ArtFont::CapHeight(int pixelSize) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  // If 'H' cannot be loaded, 70% of the pixel size is returned.
  if (FT_Load_Char(face, 'H', FT_LOAD_TARGET_LIGHT)) return pixelSize * 0.7f;
  return face->glyph->metrics.horiBearingY / 64.0f;
}

void ArtFont::Draw(ArtCanvas& canvas, const std::string& text, int pixelSize, float x, float baseline,
                   const std::function<ArtColor(float, float)>& paint) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  float pen = x;
  FT_UInt previous = 0;
  // Glyphs are placed against a whole-pixel baseline; bitmap_top is the height of the bitmap's top
  // row above it.
  const int originY = static_cast<int>(std::lround(baseline));
  for (char32_t code : Decode(text)) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (!FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern)) pen += kern.x / 64.0f;
    }
    previous = index;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER)) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = static_cast<int>(std::lround(pen)) + face->glyph->bitmap_left;
    const int top = originY - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        int px = left + static_cast<int>(column), py = top + static_cast<int>(row);
        // Pixels off the canvas are skipped, so text can run past the edges.
        if (px < 0 || py < 0 || px >= canvas.Width || py >= canvas.Height) continue;
        // Pitch is the bytes per row, which can be more than the width.
        float coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column] / 255.0f;
        // The paint is sampled at pixel centres in canvas coordinates, so a gradient spans the
        // whole text rather than restarting at each glyph.
        if (coverage > 0) canvas.Blend(px, py, paint(px + 0.5f, py + 0.5f), coverage);
      }
    }
    pen += face->glyph->advance.x / 64.0f;
  }
}

int ArtFont::FitSize(const std::string& text, int maxSize, float width) {
  int size = maxSize;
  while (size > 6 && Measure(text, size) > width) --size;
  return size;
}
