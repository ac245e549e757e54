// Rendering of one glyph set from the open face: the 256 byte codes, anti-aliased, with the
// metrics the widgets are sized by (bitmap width and rows, bearings at least 0, a 4-pixel space).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <new>

#include "TZeltaDebug.h"
#include "TZeltaFont.h"
#include "TZeltaFontInternal.h"

namespace {

uint16_t ClampU16(long value) { return static_cast<uint16_t>(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value); }

// Coverage of the rendered bitmap into 2-byte pixels (0xFF, coverage); false when the bitmap's
// pixel mode is one this cache does not draw (the glyph then has no pixels).
bool CopyCoverage(const FT_Bitmap& source, TZeltaFontBMP* glyph) {
  const uint32_t width = source.width, rows = source.rows;
  if (source.pixel_mode != FT_PIXEL_MODE_GRAY && source.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  const uint64_t bytes = static_cast<uint64_t>(width) * rows * 2;
  if (!glyph->Bitmap.Alloc(bytes) || glyph->Bitmap.Count() != bytes) return false;
  // The pitch may pad rows or be negative (bottom row first).
  const long pitch = source.pitch;
  const uint8_t* firstRow = pitch >= 0 ? source.buffer : source.buffer + static_cast<long>(rows - 1) * -pitch;
  uint8_t* out = glyph->Bitmap.FileData;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = firstRow + static_cast<long>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t coverage = source.pixel_mode == FT_PIXEL_MODE_GRAY ? in[x] : ((in[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFF : 0;
      *out++ = 0xFF;
      *out++ = coverage;
    }
  }
  return true;
}

}  // namespace

TQVError TZeltaFontList::GenerateBitmaps(TZeltaFontTexture* FontTexture) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s FontTexture=[%p]>\n", __func__, static_cast<void*>(FontTexture));
  if (!FontTexture || !hFontFace) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FontTexture=[%p]\n", static_cast<void*>(FontTexture));
    return QVERR_INVALID_ARGUMENT;
  }
  FT_Face face = hFontFace;
  FontTexture->LineHeight = 0;
  uint16_t tops[ZELTA_FONT_GLYPHS] = {};
  for (uint32_t code = 0; code < ZELTA_FONT_GLYPHS; ++code) {
    // Appended first, so that the index is the code even when a later step fails.
    TZeltaFontBMP* glyph = new (std::nothrow) TZeltaFontBMP();
    if (!glyph || !FontTexture->ListBitmap.Add(glyph)) {
      delete glyph;
      ZLOG(ZLVL_ERROR, "Falha ao alocar TZeltaFontBMP, BuffChar=[%u]\n", code);
      return QVERR_OUT_OF_RESOURCES;
    }
    FT_Error error = FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
    if (error) {
      ZLOG(ZLVL_ERROR, "Falha na FT_Load_Glyph, BuffChar=[%c], erro=[%s]\n", code >= 0x20 ? static_cast<int>(code) : '?',
           TZeltaFont_ErrorText(error));
      return QVERR_FAILURE;
    }
    // Loading without rendering presets the slot's bitmap size.
    const unsigned presetRows = face->glyph->bitmap.rows;
    FT_Glyph image = nullptr;
    error = FT_Get_Glyph(face->glyph, &image);
    if (error) {
      ZLOG(ZLVL_ERROR, "Falha na 'FT_Get_Glyph', erro=[%s]\n", TZeltaFont_ErrorText(error));
      return QVERR_FAILURE;
    }
    error = FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 1);
    if (error) {
      ZLOG(ZLVL_ERROR, "Falha na FT_Glyph_To_Bitmap, erro=[%s]\n", TZeltaFont_ErrorText(error));
      FT_Done_Glyph(image);
      return QVERR_FAILURE;
    }
    const FT_BitmapGlyph rendered = reinterpret_cast<FT_BitmapGlyph>(image);
    glyph->Width = rendered->bitmap.width;
    glyph->Height = rendered->bitmap.rows;
    glyph->OffsetLeft = ClampU16(rendered->left);
    tops[code] = ClampU16(rendered->top);
    if (presetRows > FontTexture->LineHeight) FontTexture->LineHeight = ClampU16(static_cast<long>(presetRows));
    if (code == ' ') {
      glyph->Width = ZELTA_FONT_SPACE_WIDTH;
    } else if (glyph->Width > 0 && glyph->Height > 0 && !CopyCoverage(rendered->bitmap, glyph)) {
      // No pixels: the glyph keeps its size and draws as a gap.
      glyph->Bitmap.Clear();
    }
    FT_Done_Glyph(image);
  }
  // The top of each glyph below the line's top; a glyph reaching above the tallest bitmap starts
  // at the top rather than wrapping around.
  for (uint32_t code = 0; code < ZELTA_FONT_GLYPHS; ++code) {
    uint16_t top = tops[code];
    FontTexture->Glyph(static_cast<uint8_t>(code))->OffsetTop =
        static_cast<uint16_t>(top < FontTexture->LineHeight ? FontTexture->LineHeight - top : 0);
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%d] LineHeight=[%d]>\n", __func__, 0, FontTexture->LineHeight);
  return QVERR_SUCCESS;
}
