// A label's glyph-set selection and the composition of a text line from glyph rows.
#include <atomic>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaFont.h"
#include "TZeltaRotPadroes.h"

namespace {

// Line-size limit shared by every TZeltaFont; being atomic, the painter can set it while other
// threads compose lines, and it keeps the default until then.
std::atomic<uint32_t> maxLineSize{ZELTA_FONT_DEFAULT_MAX_LINE};

// A glyph of the set with at least as many pixel bytes as its size says.
bool HasPixels(const TZeltaFontBMP* glyph) {
  // A glyph needs Width x Height pixels at 2 bytes each, so a 3x2 glyph needs 12 bytes. The space
  // (width forced to 4, no pixels) fails this check, and so does a glyph whose coverage could not
  // be copied; the composer skips both but still moves past them.
  return glyph->Width > 0 && glyph->Height > 0 &&
         glyph->Bitmap.Count() >= static_cast<uint64_t>(glyph->Width) * glyph->Height * 2;
}

}  // namespace

// A limit of 0 would clip every line to 0x0, so 0 is stored as 1.
void TZeltaFont::SetMaxLineSize(uint32_t pixels) { maxLineSize.store(pixels ? pixels : 1); }

uint32_t TZeltaFont::GetMaxLineSize() { return maxLineSize.load(); }

// Example: ("Verdana", bold, not italic, 12) builds the key "Verdanab", which GetTexture
// upper-cases to "VERDANAB" and loads on the first request. When both that set and Arial at the
// same size fail, FontTexture is left null and later glyph lookups return an invalid-argument
// error.
TQVError TZeltaFont::ConfigFontName(const char* SetFontName, bool SetFontBold, bool SetFontItalic, uint16_t size) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s SetFontName=[%p] SetFontBold=[%d] SetFontItalic=[%d]>\n", __func__,
       static_cast<const void*>(SetFontName), SetFontBold ? 1 : 0, SetFontItalic ? 1 : 0);
  TZeltaFontList* fonts = TZeltaFontList::Instance();
  if (!fonts) {
    ZLOG(ZLVL_ERROR, "Biblioteca de fonte n\xE3o inicializada invalido, QVRP.FontList=[%p]\n",
         static_cast<void*>(QVRP.FontList));
    return QVERR_INVALID_HANDLE;
  }
  TZeltaMemory key;
  key.Add(SetFontName ? SetFontName : "Arial");
  if (SetFontBold) key.Add("b");
  if (SetFontItalic) key.Add("i");
  FontTexture = fonts->GetTexture(key.Text(), size, true);
  if (!FontTexture) FontTexture = fonts->GetTexture("Arial", size, true);
  if (!FontTexture) {
    ZLOG(ZLVL_ERROR, "Falha ao configurar a fonte\n");
    return QVERR_FONT_NOT_AVAILABLE;
  }
  return QVERR_SUCCESS;
}

TQVError TZeltaFont::GetImageBMP(uint8_t character, TZeltaFontBMP** ImageBMP) {
  // A null FontTexture means ConfigFontName has not succeeded for this label.
  if (!ImageBMP || !FontTexture) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ImageBMP=[%p]\n", static_cast<void*>(ImageBMP));
    return QVERR_INVALID_ARGUMENT;
  }
  *ImageBMP = FontTexture->Glyph(character);
  // Glyph gives null when the set holds no item at that index.
  if (!*ImageBMP) {
    ZLOG(ZLVL_ERROR, "Falha na FontTexture->ListBitmap.GetItem, BuffChar=[%d]\n", character);
    return QVERR_NO_INPUT;
  }
  return QVERR_SUCCESS;
}

// Example: "ab" with CharSpace 2, where 'a' has bearing 1 and width 6 and 'b' has bearing 0 and
// width 7, gives 1+6+2+0+7 = 16. The spacing goes between characters, not after the last. The
// height is the largest OffsetTop + Height, and an empty text gives 0x0.
TQVError TZeltaFont::GetLineTextBMP_CalculeSize(int32_t CharSpace, const char* LineText, TZeltaFontBMP* ImageBMP) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s LineText=[%p] ImageBMP=[%p]>\n", __func__, static_cast<const void*>(LineText),
       static_cast<void*>(ImageBMP));
  if (!LineText || !ImageBMP) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, LineText=[%p] ImageBMP=[%p]\n", static_cast<const void*>(LineText),
         static_cast<void*>(ImageBMP));
    return QVERR_INVALID_ARGUMENT;
  }
  // Zeroed first so that an empty text, or a failure inside the loop, leaves a 0x0 size.
  ImageBMP->Width = ImageBMP->Height = 0;
  ImageBMP->OffsetTop = ImageBMP->OffsetLeft = 0;
  // 64-bit sums: a long provider text cannot wrap them; the result is clipped below.
  int64_t width = 0;
  uint64_t height = 0;
  const size_t length = strlen(LineText);
  for (size_t i = 0; i < length; ++i) {
    TZeltaFontBMP* glyph = nullptr;
    TQVError result = GetImageBMP(static_cast<uint8_t>(LineText[i]), &glyph);
    // The first character without a glyph ends the pass with that error.
    if (result != QVERR_SUCCESS) return result;
    width += static_cast<int64_t>(glyph->OffsetLeft) + glyph->Width;
    if (i + 1 < length) width += CharSpace;
    uint64_t bottom = static_cast<uint64_t>(glyph->OffsetTop) + glyph->Height;
    if (bottom > height) height = bottom;
  }
  const uint32_t limit = GetMaxLineSize();
  // A negative spacing can bring the sum to 0 or below, which gives width 0.
  ImageBMP->Width = width <= 0 ? 0 : static_cast<uint64_t>(width) > limit ? limit : static_cast<uint32_t>(width);
  ImageBMP->Height = height > limit ? limit : static_cast<uint32_t>(height);
  if (static_cast<uint64_t>(width > 0 ? width : 0) > limit || height > limit)
    ZLOG(ZLVL_WARN, "Linha de texto cortada no maior bitmap, Width=[%lld] Height=[%llu] Limite=[%u]\n",
         static_cast<long long>(width), static_cast<unsigned long long>(height), limit);
  return QVERR_SUCCESS;
}

TQVError TZeltaFont::GetLineTextBMP(int32_t CharSpace, const char* LineText, TZeltaFontBMP* ImageBMP) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s LineText=[%p] ImageBMP=[%p]>\n", __func__, static_cast<const void*>(LineText),
       static_cast<void*>(ImageBMP));
  if (!LineText || !ImageBMP) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, LineText=[%p] ImageBMP=[%p]\n", static_cast<const void*>(LineText),
         static_cast<void*>(ImageBMP));
    return QVERR_INVALID_ARGUMENT;
  }
  TQVError result = GetLineTextBMP_CalculeSize(CharSpace, LineText, ImageBMP);
  if (result != QVERR_SUCCESS) return result;
  // The old pixels go first, so a 0-wide or 0-high line returns success with an empty bitmap.
  ImageBMP->Bitmap.Clear();
  const uint64_t lineWidth = ImageBMP->Width, lineHeight = ImageBMP->Height;
  if (lineWidth == 0 || lineHeight == 0) return QVERR_SUCCESS;
  // A 16x12 line takes 16*12*2 = 384 bytes. Both sides are at most the line limit, so the 64-bit
  // product cannot wrap.
  const uint64_t bytes = lineWidth * lineHeight * 2;
  if (!ImageBMP->Bitmap.Alloc(bytes) || ImageBMP->Bitmap.Count() != bytes) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar a linha de texto, Size=[%llu]\n", static_cast<unsigned long long>(bytes));
    ImageBMP->Bitmap.Clear();
    return QVERR_OUT_OF_RESOURCES;
  }
  // Each glyph sits at x and the next starts after its width, its left bearing and the
  // character spacing; rows and columns past the line bitmap are cut.
  uint8_t* pixels = ImageBMP->Bitmap.FileData;
  int64_t x = 0;
  for (const char* at = LineText; *at; ++at) {
    // Once past the right edge with a spacing of 0 or more, no later glyph can land inside the
    // line. A negative spacing can pull the next glyph back in, so in that case the walk goes on.
    if (x >= static_cast<int64_t>(lineWidth) && CharSpace >= 0) break;
    // Never null here: the size pass found a glyph for every character before it returned success.
    TZeltaFontBMP* glyph = FontTexture->Glyph(static_cast<uint8_t>(*at));
    if (HasPixels(glyph)) {
      // first and end bound the glyph's columns that fall inside the line. When first is not below
      // end, the glyph is wholly outside and no row is copied.
      const int64_t first = x < 0 ? -x : 0;  // a negative spacing can start a glyph left of 0
      const int64_t end = x + glyph->Width > static_cast<int64_t>(lineWidth) ? static_cast<int64_t>(lineWidth) - x
                                                                             : static_cast<int64_t>(glyph->Width);
      for (uint32_t row = 0; row < glyph->Height && first < end; ++row) {
        const uint64_t y = static_cast<uint64_t>(glyph->OffsetTop) + row;
        if (y >= lineHeight) break;
        // Offsets are in bytes at 2 bytes a pixel. With a line width of 16, a glyph at x 7 with
        // OffsetTop 3 writes its row 0 from byte (3*16+7)*2 = 110.
        memcpy(pixels + (y * lineWidth + static_cast<uint64_t>(x + first)) * 2,
               glyph->Bitmap.FileData + (static_cast<uint64_t>(row) * glyph->Width + first) * 2,
               static_cast<size_t>(end - first) * 2);
      }
    }
    // x also moves on for glyphs without pixels, so the space leaves its 4-pixel gap.
    x += static_cast<int64_t>(glyph->Width) + glyph->OffsetLeft + CharSpace;
  }
  return QVERR_SUCCESS;
}
