// The glyph cache against FreeType's own rendering of the embedded bytes, the composition of a
// line by the widgets' formula, the clipping of long lines, the font selection and its sharing
// between labels and threads.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "MediaFixtures.h"
#include "TZeltaFont.h"
#include "TZeltaRotPadroes.h"

namespace {

// FreeType loading and rendering the embedded font by itself (FT_LOAD_RENDER), at the cache's
// settings: 75 dpi, the size in points.
class FreeTypeReference {
 public:
  // bytes is declared first, so it is filled before FT_New_Memory_Face reads it. FreeType keeps
  // reading that buffer, and the destructor frees the face before the vector goes.
  FreeTypeReference(const char* index, int points) : bytes(ResourceBytes("SystemFont", index)) {
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    // The char size is in 26.6 fixed point, hence points * 64. Both resolutions are 75 dpi,
    // matching the cache.
    EXPECT_EQ(FT_Set_Char_Size(face, 0, points * 64, 75, 75), 0);
  }
  ~FreeTypeReference() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  FreeTypeReference(const FreeTypeReference&) = delete;
  FreeTypeReference& operator=(const FreeTypeReference&) = delete;

  // Returns the face's single glyph slot. The next Render call overwrites it, so callers read what
  // they need first.
  FT_GlyphSlot Render(uint8_t code) {
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
    return face->glyph;
  }
  // This is the line height the cache is expected to use: the tallest rendered bitmap over all 256
  // codes. It renders every code, so each test calls it once per size.
  unsigned TallestBitmap() {
    unsigned tallest = 0;
    for (int code = 0; code < 256; ++code) tallest = std::max(tallest, Render(static_cast<uint8_t>(code))->bitmap.rows);
    return tallest;
  }

 private:
  std::vector<uint8_t> bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

struct FontCase {
  const char* Name;     // as a label asks for it
  bool Bold;
  const char* Indice;   // the embedded file it comes from
};

// Each row pairs a label's request with the embedded index it must resolve to. The index also
// names the test instance.
const FontCase kFonts[] = {{"Arial", false, "ARIAL"}, {"Arial", true, "ARIALB"}, {"Verdana", false, "VERDANA"}};

class GlyphMetrics : public ::testing::TestWithParam<FontCase> {};

TEST_P(GlyphMetrics, MatchFreeTypeAtSizes9To24) {
  const FontCase& c = GetParam();
  for (int size = 9; size <= 24; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    TZeltaFont font;
    ASSERT_EQ(font.ConfigFontName(c.Name, c.Bold, false, static_cast<uint16_t>(size)), 0);
    ASSERT_STREQ(font.FontTexture->FontName.Text(), c.Indice);
    FreeTypeReference reference(c.Indice, size);
    const unsigned lineHeight = reference.TallestBitmap();
    EXPECT_EQ(font.FontTexture->LineHeight, lineHeight);
    // The codes include letters that go below the baseline and one code above 127.
    for (uint8_t code : {uint8_t('A'), uint8_t('g'), uint8_t('j'), uint8_t(0xC9)}) {
      SCOPED_TRACE("code " + std::to_string(code));
      FT_GlyphSlot slot = reference.Render(code);
      TZeltaFontBMP* glyph = nullptr;
      ASSERT_EQ(font.GetImageBMP(code, &glyph), 0);
      EXPECT_EQ(glyph->Width, slot->bitmap.width);
      EXPECT_EQ(glyph->Height, slot->bitmap.rows);
      // A negative left bearing is clamped to 0.
      EXPECT_EQ(glyph->OffsetLeft, std::max(0, slot->bitmap_left));
      const int top = std::max(0, slot->bitmap_top);
      // OffsetTop counts down from the top of the line. With a line height of 20 and a bitmap_top
      // of 15, it is 5. A glyph rising above the line height clamps to 0.
      EXPECT_EQ(glyph->OffsetTop, std::max(0, static_cast<int>(lineHeight) - top));
      // The pixels: luminance 0xFF and FreeType's coverage as alpha.
      ASSERT_EQ(glyph->Bitmap.Count(), 2ull * slot->bitmap.width * slot->bitmap.rows);
      // FreeType rows are indexed by pitch, which may exceed the width. The cache rows are packed
      // at exactly Width pixels of 2 bytes each.
      for (unsigned y = 0; y < slot->bitmap.rows; ++y)
        for (unsigned x = 0; x < slot->bitmap.width; ++x) {
          const uint8_t* pixel = glyph->Bitmap.FileData + 2 * (y * slot->bitmap.width + x);
          ASSERT_EQ(pixel[0], 0xFF);
          ASSERT_EQ(pixel[1], slot->bitmap.buffer[y * slot->bitmap.pitch + x]) << x << "," << y;
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EmbeddedFonts, GlyphMetrics, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontCase>& row) { return std::string(row.param.Indice); });

TEST(GlyphSet, EveryByteHasAGlyphAndTheSpaceIsFourWide) {
  TZeltaFont font;
  ASSERT_EQ(font.ConfigFontName("Arial", false, false, 12), 0);
  // The set holds one glyph per byte value.
  EXPECT_EQ(font.FontTexture->ListBitmap.Count(), 256u);
  for (int code = 0; code < 256; ++code) {
    TZeltaFontBMP* glyph = nullptr;
    EXPECT_EQ(font.GetImageBMP(static_cast<uint8_t>(code), &glyph), 0) << code;
  }
  TZeltaFontBMP* space = nullptr;
  ASSERT_EQ(font.GetImageBMP(' ', &space), 0);
  EXPECT_EQ(space->Width, 4u);
  EXPECT_EQ(space->Bitmap.Count(), 0u);
  // One 0xFF byte (ÿ) does not fail a whole text.
  TZeltaFontBMP line;
  EXPECT_EQ(font.GetLineTextBMP(0, "Ol\xE1 \xFF", &line), 0);
  EXPECT_GT(line.Width, 0u);
}

// The line "A B" by the widgets' formula, from FreeType's own metrics: each glyph's left bearing
// and bitmap width, 4 pixels of space, CharSpace between characters; the glyphs' rows copied in.
TEST(LineText, WidthAndPixelsFollowTheFormula) {
  // The 2-pixel gap is added between each pair of neighbouring characters, never after the last
  // one.
  const int charSpace = 2;
  TZeltaFont font;
  ASSERT_EQ(font.ConfigFontName("Arial", false, false, 14), 0);
  FreeTypeReference reference("ARIAL", 14);
  const unsigned lineHeight = reference.TallestBitmap();
  struct Metrics {
    int left, width, rows, offsetTop;
  };
  // This mirrors the cache's rules: the bearing is clamped at 0, the space is forced to 4 pixels,
  // and OffsetTop is measured from the tallest bitmap.
  auto metrics = [&](uint8_t code) {
    FT_GlyphSlot slot = reference.Render(code);
    return Metrics{std::max(0, slot->bitmap_left), code == ' ' ? 4 : static_cast<int>(slot->bitmap.width),
                   static_cast<int>(slot->bitmap.rows), std::max(0, static_cast<int>(lineHeight) - std::max(0, slot->bitmap_top))};
  };
  const Metrics a = metrics('A'), space = metrics(' '), b = metrics('B');
  // Three characters give two gaps. Width adds up each glyph's bearing and width.
  const int width = a.left + a.width + charSpace + space.left + space.width + charSpace + b.left + b.width;
  // The line is as tall as the lowest glyph bottom, measured from the top of the line.
  const int height = std::max({a.offsetTop + a.rows, space.offsetTop + space.rows, b.offsetTop + b.rows});

  TZeltaFontBMP line;
  ASSERT_EQ(font.GetLineTextBMP(charSpace, "A B", &line), 0);
  EXPECT_EQ(static_cast<int>(line.Width), width);
  EXPECT_EQ(static_cast<int>(line.Height), height);
  EXPECT_EQ(line.OffsetTop, 0);
  EXPECT_EQ(line.OffsetLeft, 0);
  ASSERT_EQ(line.Bitmap.Count(), 2ull * line.Width * line.Height);

  // 'A' sits at x 0, 'B' after A's width and bearing, the space and the two gaps.
  TZeltaFontBMP *glyphA = nullptr, *glyphB = nullptr;
  ASSERT_EQ(font.GetImageBMP('A', &glyphA), 0);
  ASSERT_EQ(font.GetImageBMP('B', &glyphB), 0);
  const int xB = a.width + a.left + charSpace + space.width + space.left + charSpace;
  for (const auto& [glyph, x0] : {std::pair<TZeltaFontBMP*, int>{glyphA, 0}, {glyphB, xB}})
    for (uint32_t y = 0; y < glyph->Height; ++y)
      for (uint32_t x = 0; x < glyph->Width; ++x) {
        const uint8_t* expected = glyph->Bitmap.FileData + 2 * (y * glyph->Width + x);
        // Only byte 1, the alpha, is compared. Each glyph is shifted down by its OffsetTop inside
        // the line.
        const uint8_t* actual = line.Bitmap.FileData + 2 * ((glyph->OffsetTop + y) * line.Width + x0 + x);
        ASSERT_EQ(actual[1], expected[1]) << x0 << ":" << x << "," << y;
      }
}

TEST(LineText, EmptyLineHasNoPixels) {
  TZeltaFont font;
  ASSERT_EQ(font.ConfigFontName("Arial", false, false, 12), 0);
  TZeltaFontBMP line;
  EXPECT_EQ(font.GetLineTextBMP(0, "", &line), 0);
  EXPECT_EQ(line.Width, 0u);
  EXPECT_EQ(line.Height, 0u);
  EXPECT_EQ(line.Bitmap.Count(), 0u);
}

TEST(LineText, ArgumentsAndMissingSet) {
  TZeltaFont font;
  TZeltaFontBMP line;
  TZeltaFontBMP* glyph = nullptr;
  // Before ConfigFontName no set is attached. Glyph lookups and non-empty lines are rejected,
  // while an empty line still succeeds.
  EXPECT_EQ(font.GetImageBMP('A', &glyph), QVERR_INVALID_ARGUMENT);  // no set configured
  EXPECT_EQ(font.GetLineTextBMP(0, "A", &line), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(font.GetLineTextBMP(0, "", &line), 0);
  ASSERT_EQ(font.ConfigFontName("Arial", false, false, 12), 0);
  EXPECT_EQ(font.GetImageBMP('A', nullptr), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(font.GetLineTextBMP(0, nullptr, &line), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(font.GetLineTextBMP(0, "A", nullptr), QVERR_INVALID_ARGUMENT);
  // The size-only call checks its text argument the same way as the drawing call.
  EXPECT_EQ(font.GetLineTextBMP_CalculeSize(0, nullptr, &line), QVERR_INVALID_ARGUMENT);
}

// A provider text of 10,000 characters on one line: the bitmap stops at the largest size the
// painter allows, and nothing is written past it (AddressSanitizer checks the copies).
class LongLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(font.ConfigFontName("Arial", true, false, 18), 0); }
  // The line limit is static and shared by every font. Each test restores the default so that
  // later tests start from it.
  void TearDown() override { TZeltaFont::SetMaxLineSize(ZELTA_FONT_DEFAULT_MAX_LINE); }
  TZeltaFont font;
  // 10,000 characters are far wider than any limit tested here.
  std::string text = std::string(10000, 'W');
};

TEST_F(LongLine, IsClippedAtTheDefaultLimit) {
  EXPECT_EQ(TZeltaFont::GetMaxLineSize(), static_cast<uint32_t>(ZELTA_FONT_DEFAULT_MAX_LINE));
  TZeltaFontBMP line;
  ASSERT_EQ(font.GetLineTextBMP(0, text.c_str(), &line), 0);
  EXPECT_EQ(line.Width, static_cast<uint32_t>(ZELTA_FONT_DEFAULT_MAX_LINE));
  EXPECT_EQ(line.Bitmap.Count(), 2ull * line.Width * line.Height);
}

TEST_F(LongLine, IsClippedAtTheLimitThePainterSets) {
  // With a gap of 1 pixel, the 333-pixel limit cuts through a glyph rather than through a gap.
  TZeltaFont::SetMaxLineSize(333);
  TZeltaFontBMP line;
  ASSERT_EQ(font.GetLineTextBMP(1, text.c_str(), &line), 0);
  EXPECT_EQ(line.Width, 333u);
  ASSERT_EQ(line.Bitmap.Count(), 2ull * 333 * line.Height);
  // The last column holds part of a glyph: the copy ran up to the edge.
  bool inked = false;
  // This reads the alpha byte of column 332, the last column in every row.
  for (uint32_t y = 0; y < line.Height; ++y) inked = inked || line.Bitmap.FileData[2 * (y * 333 + 332) + 1] != 0;
  EXPECT_TRUE(inked);
}

TEST_F(LongLine, HeightIsClippedToo) {
  // The same limit caps the height. "Wg" at size 18 is taller than 5, so both sides end at 5.
  TZeltaFont::SetMaxLineSize(5);
  TZeltaFontBMP line;
  ASSERT_EQ(font.GetLineTextBMP(0, "Wg", &line), 0);
  EXPECT_EQ(line.Width, 5u);
  EXPECT_EQ(line.Height, 5u);
  EXPECT_EQ(line.Bitmap.Count(), 2ull * 5 * 5);
}

TEST_F(LongLine, NegativeSpacingStaysInsideTheBitmap) {
  TZeltaFontBMP line;
  ASSERT_EQ(font.GetLineTextBMP(-6, text.c_str(), &line), 0);
  EXPECT_EQ(line.Bitmap.Count(), 2ull * line.Width * line.Height);
  // A gap of -1000 pixels pulls the computed width below zero. The result is an empty line with no
  // pixels, not an error.
  ASSERT_EQ(font.GetLineTextBMP(-1000, "WWW", &line), 0);
  EXPECT_EQ(line.Width, 0u);
  EXPECT_EQ(line.Bitmap.Count(), 0u);
}

struct SelectionCase {
  const char* Name;
  const char* FontName;
  bool Bold, Italic;
  const char* Loaded;
};

// These cover bold, a null name, another embedded family, an unknown family, italic, and mixed
// case.
const SelectionCase kSelections[] = {
    {"BoldArialIsArialB", "Arial", true, false, "ARIALB"},
    {"NullNameIsArial", nullptr, false, false, "ARIAL"},
    {"VerdanaIsEmbedded", "Verdana", false, false, "VERDANA"},
    {"UnknownFamilyFallsBackToArial", "Helvetica", true, false, "ARIAL"},
    {"ItalicHasNoFileAndFallsBack", "Arial", false, true, "ARIAL"},
    {"CaseDoesNotMatter", "aRiAl", true, false, "ARIALB"},
};

class FontSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(FontSelection, LoadsTheEmbeddedFile) {
  const SelectionCase& c = GetParam();
  TZeltaFont font;
  ASSERT_EQ(font.ConfigFontName(c.FontName, c.Bold, c.Italic, 14), 0);
  EXPECT_STREQ(font.FontTexture->FontName.Text(), c.Loaded);
  EXPECT_EQ(font.FontTexture->FontSize, 14);
}

INSTANTIATE_TEST_SUITE_P(Names, FontSelection, ::testing::ValuesIn(kSelections),
                         [](const ::testing::TestParamInfo<SelectionCase>& row) { return std::string(row.param.Name); });

TEST(FontCache, LabelsWithOneNameAndSizeShareOneSet) {
  TZeltaFont first, second, other;
  ASSERT_EQ(first.ConfigFontName("Arial", false, false, 12), 0);
  ASSERT_EQ(second.ConfigFontName("ARIAL", false, false, 12), 0);
  ASSERT_EQ(other.ConfigFontName("Arial", false, false, 13), 0);
  // Names match without regard to case, so both labels get the same set pointer. A different size
  // gets its own set.
  EXPECT_EQ(first.FontTexture, second.FontTexture);
  EXPECT_NE(first.FontTexture, other.FontTexture);
  // GetTexture only finds sets already made. An unknown family gives null here, with no fallback
  // to Arial.
  EXPECT_EQ(QVRP.FontList->GetTexture("arial", 12, false), first.FontTexture);
  EXPECT_EQ(QVRP.FontList->GetTexture("Courier", 12, false), nullptr);
  EXPECT_EQ(QVRP.FontList->GetTexture(nullptr, 12, true), nullptr);
}

// Eight threads race to make Verdana at 21 points, a size no other test asks for.
TEST(FontCache, ThreadsAskingForOneNewSetMakeItOnce) {
  constexpr int kThreads = 8;
  std::vector<TZeltaFontTexture*> sets(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&sets, i] {
      TZeltaFont font;
      if (font.ConfigFontName("Verdana", false, false, 21) == 0) sets[i] = font.FontTexture;
    });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(sets[0], nullptr);
  for (TZeltaFontTexture* set : sets) EXPECT_EQ(set, sets[0]);
  int verdana21 = 0;
  // This scans the shared list to count the sets of that name and size; exactly one must exist.
  for (uint64_t i = 0; i < QVRP.FontList->List.Count(); ++i) {
    auto* set = static_cast<TZeltaFontTexture*>(QVRP.FontList->List.GetItem(i));
    if (set->FontSize == 21 && std::string(set->FontName.Text()) == "VERDANA") ++verdana21;
  }
  EXPECT_EQ(verdana21, 1);
}

TEST(FontCache, IsMadeAtFirstUseAndReleasedAtStop) {
  // Release drops the shared list. The next ConfigFontName must make a new one.
  TZeltaFontList::Release();
  EXPECT_EQ(QVRP.FontList, nullptr);
  TZeltaFont font;
  ASSERT_EQ(font.ConfigFontName("Arial", false, false, 10), 0);
  ASSERT_NE(QVRP.FontList, nullptr);
  EXPECT_NE(QVRP.FontList->hLibrary, nullptr);
  EXPECT_EQ(QVRP.FontList->hFontFace, nullptr);  // open only while a set loads
  TZeltaFontList::Release();
  EXPECT_EQ(QVRP.FontList, nullptr);
}

// Bytes that are not a complete font give FreeType's failure, and no set is kept.
struct BadFontCase {
  const char* Name;
  // This is a function, so each instance builds its bytes only when it runs.
  std::vector<uint8_t> (*Bytes)();
};

const BadFontCase kBadFonts[] = {
    {"NotAFont", [] { return std::vector<uint8_t>(4096, 0x41); }},
    {"TruncatedFont", [] {
       std::vector<uint8_t> bytes = ResourceBytes("SystemFont", "ARIAL");
       // The real Arial file cut to 2000 bytes.
       bytes.resize(2000);
       return bytes;
     }},
};

class MalformedFont : public ::testing::TestWithParam<BadFontCase> {};

TEST_P(MalformedFont, FailsWithFreeTypesCode) {
  std::vector<uint8_t> bytes = GetParam().Bytes();
  // A list and a set made directly, apart from the shared cache.
  TZeltaFontList fonts;
  TZeltaFontTexture set;
  set.FontSize = 12;
  EXPECT_EQ(fonts.LoadFromMemory(&set, bytes.data(), static_cast<uint32_t>(bytes.size())), QVERR_FAILURE);
  // After a failed load, the face is not left open.
  EXPECT_EQ(fonts.hFontFace, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedFont, ::testing::ValuesIn(kBadFonts),
                         [](const ::testing::TestParamInfo<BadFontCase>& row) { return std::string(row.param.Name); });

TEST(FontCache, UnknownResourceIsNotAvailable) {
  TZeltaFontList fonts;
  TZeltaFontTexture set;
  set.FontName.Add("COURIER");
  // There is no COURIER resource, so the lookup fails before FreeType is used.
  EXPECT_EQ(fonts.LoadFromResource(&set), QVERR_FONT_NOT_AVAILABLE);
  EXPECT_EQ(fonts.LoadFromResource(nullptr), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(fonts.LoadFromMemory(nullptr, nullptr, 0), QVERR_INVALID_ARGUMENT);
}

TEST(LineBitmapList, KeepsTheWidestWidthAndTheSumOfHeights) {
  TZeltaFontBMPList lines;
  // A null line is rejected and leaves both totals unchanged.
  EXPECT_FALSE(lines.Add(nullptr));
  auto* first = new TZeltaFontBMP();
  first->Width = 50;
  first->Height = 14;
  auto* second = new TZeltaFontBMP();
  second->Width = 80;
  second->Height = 16;
  second->Bitmap.Alloc(10);
  ASSERT_TRUE(lines.Add(first));
  EXPECT_EQ(lines.MaxWidth, 50u);
  EXPECT_EQ(lines.TotalHeight, 14u);
  ASSERT_TRUE(lines.Add(second));
  EXPECT_EQ(lines.MaxWidth, 80u);
  // MaxWidth is the larger of 50 and 80, and TotalHeight is 14 + 16.
  EXPECT_EQ(lines.TotalHeight, 30u);
  EXPECT_EQ(lines.GetItem(1), second);
  EXPECT_TRUE(lines.Delete(first));
  EXPECT_EQ(lines.Count(), 1u);
  EXPECT_EQ(lines.GetItem(0), second);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0u);
  // Clear also resets both totals to 0.
  EXPECT_EQ(lines.MaxWidth, 0u);
  EXPECT_EQ(lines.TotalHeight, 0u);
}

}  // namespace
