// glyph_bench: rendering one glyph set (the 256 byte codes of one font at one size) by the glyph
// cache, beside FreeType alone loading and rendering the same glyphs from the same embedded
// bytes. Both open the face for each set and keep the FreeType library; the cache also copies
// every glyph into its 2-byte pixels. Target: the cache within 1.5 times FreeType alone.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TestProgram.h"
#include "TZeltaApp.h"
#include "TZeltaFont.h"
#include "TZeltaResource.h"

TOKORA_TEST_PROGRAM("glyph_bench")

namespace {

const TZeltaResourceFile* Arial() { return TZeltaResource::GetFile("SystemFont", "ARIAL"); }

void BM_GlyphSet_Cache(benchmark::State& state) {
  const TZeltaResourceFile* font = Arial();
  TZeltaFontList fonts;
  for (auto _ : state) {
    TZeltaFontTexture set;
    set.FontSize = static_cast<uint16_t>(state.range(0));
    if (fonts.LoadFromMemory(&set, font->Data, font->Size) != 0) state.SkipWithError("LoadFromMemory failed");
    benchmark::DoNotOptimize(set.LineHeight);
  }
  state.SetItemsProcessed(state.iterations() * ZELTA_FONT_GLYPHS);
}

void BM_GlyphSet_FreeTypeAlone(benchmark::State& state) {
  const TZeltaResourceFile* font = Arial();
  FT_Library library;
  FT_Init_FreeType(&library);
  for (auto _ : state) {
    FT_Face face;
    if (FT_New_Memory_Face(library, font->Data, static_cast<FT_Long>(font->Size), 0, &face) ||
        FT_Set_Char_Size(face, 0, state.range(0) * 64, 75, 75)) {
      state.SkipWithError("FreeType failed");
      break;
    }
    for (FT_ULong code = 0; code < ZELTA_FONT_GLYPHS; ++code) {
      FT_Load_Char(face, code, FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  state.SetItemsProcessed(state.iterations() * ZELTA_FONT_GLYPHS);
}

BENCHMARK(BM_GlyphSet_Cache)->Arg(12)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphSet_FreeTypeAlone)->Arg(12)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
