// Text from pre-rendered glyph bitmaps. For each (font name, size) a label asks for, the glyphs of
// the 256 single-byte codes (ISO-8859-1, looked up in the font's Unicode map) are rendered once
// with FreeType from the embedded TrueType file and kept in the process-wide glyph cache, the
// font list of the run-time record (QVRP.FontList), made at its first use. A line of text is
// composed by copying glyph rows side by side into one line bitmap that the OpenGL layer uploads.
//
// Map of the implementation:
//   TZeltaFontBMP.cpp     glyph and line bitmaps, the list of a label's line bitmaps
//   TZeltaFontList.cpp    the cache: sets by name and size, FreeType library and face
//   TZeltaFontGlyphs.cpp  rendering one glyph set
//   TZeltaFont.cpp        a label's set selection and the composition of a line
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"
#include "TZeltaMutex.h"
#include "TZeltaTypes.h"

// FreeType handles, kept opaque so that users of this header need no FreeType headers.
struct FT_LibraryRec_;
struct FT_FaceRec_;

enum : uint32_t {
  ZELTA_FONT_GLYPHS = 256,           // every byte value has a glyph
  ZELTA_FONT_SPACE_WIDTH = 4,        // the space is 4 pixels wide at every size
  ZELTA_FONT_DPI = 75,
  ZELTA_FONT_DEFAULT_MAX_LINE = 4096 // line bitmap side until the painter sets the GL limit
};

// One glyph bitmap or one composed line bitmap: 2 bytes a pixel (luminance 0xFF, then the
// coverage as alpha), rows top to bottom, Width x Height pixels; no pixels when either is 0.
class TZeltaFontBMP {
 public:
  TZeltaFontBMP() : Width(0), Height(0), OffsetTop(0), OffsetLeft(0) {}
  TZeltaMemory Bitmap;
  uint32_t Width;
  uint32_t Height;
  uint16_t OffsetTop;   // glyph: from the top of the line to the top of the bitmap; line: 0
  uint16_t OffsetLeft;  // glyph: left bearing, at least 0; line: 0
};

// One glyph set: the 256 glyphs of one font at one size.
class TZeltaFontTexture {
 public:
  TZeltaFontTexture() : FontSize(0), LineHeight(0) {}
  ~TZeltaFontTexture();
  TZeltaFontTexture(const TZeltaFontTexture&) = delete;
  TZeltaFontTexture& operator=(const TZeltaFontTexture&) = delete;

  TZeltaFontBMP* Glyph(uint8_t code) { return static_cast<TZeltaFontBMP*>(ListBitmap.GetItem(code)); }

  uint16_t FontSize;     // points
  TZeltaMemory FontName; // upper-cased key: "ARIAL", "ARIALB", "VERDANA"
  uint16_t LineHeight;   // the tallest glyph bitmap; the baseline lies this far below a line's top
  TZeltaList ListBitmap; // owned TZeltaFontBMP*, index = character code
};

// The glyph cache, one per process in QVRP.FontList.
class TZeltaFontList {
 public:
  TZeltaFontList();
  ~TZeltaFontList();
  TZeltaFontList(const TZeltaFontList&) = delete;
  TZeltaFontList& operator=(const TZeltaFontList&) = delete;

  // The process's cache, made at the first call (null only when it cannot be allocated); the
  // common stop releases it.
  static TZeltaFontList* Instance();
  static void Release();

  // The set of that name (any case) and size; made and loaded when missing and asked for.
  TZeltaFontTexture* GetTexture(const char* FindFontName, uint16_t FindFontSize, bool CreateIfNotExist);
  TQVError LoadFromResource(TZeltaFontTexture* FontTexture);
  TQVError LoadFromMemory(TZeltaFontTexture* FontTexture, const uint8_t* FileData, uint32_t LenFileData);
  TQVError GenerateBitmaps(TZeltaFontTexture* FontTexture);
  TQVError VerifyLibrary();
  TQVError Clearibrary(bool ClearLibrary);

  TZeltaMutex Mutex;  // held while a set loads
  TZeltaList List;    // TZeltaFontTexture*, owned; never shrinks while the program runs
  FT_FaceRec_* hFontFace;
  FT_LibraryRec_* hLibrary;
  // The autofitter's glyph-to-script map of the open face (read after each face is opened).
  struct {
    FT_FaceRec_* face;
    uint16_t* map;
  } GlyphToScriptMap;

 private:
  TZeltaFontTexture* Find(const char* upperName, uint16_t size);
};

// A label's glyph-set selection and the composition of its lines.
class TZeltaFont {
 public:
  TZeltaFont() : FontTexture(nullptr) {}

  // Key = name (null: "Arial") + "b" when bold + "i" when italic; an unknown family falls back to
  // Arial of the same size.
  TQVError ConfigFontName(const char* SetFontName, bool SetFontBold, bool SetFontItalic, uint16_t size);
  TQVError GetImageBMP(uint8_t character, TZeltaFontBMP** ImageBMP);
  // Size of the line bitmap of LineText: glyph widths and left bearings side by side with
  // CharSpace between characters (the text style's CharSpace), height the deepest glyph bottom;
  // both clipped at the largest line bitmap (SetMaxLineSize).
  TQVError GetLineTextBMP_CalculeSize(int32_t CharSpace, const char* LineText, TZeltaFontBMP* ImageBMP);
  // The same, with the glyph rows copied into the bitmap's pixels.
  TQVError GetLineTextBMP(int32_t CharSpace, const char* LineText, TZeltaFontBMP* ImageBMP);

  // Largest width and height of a line bitmap: the text painter sets GL_MAX_TEXTURE_SIZE here.
  static void SetMaxLineSize(uint32_t pixels);
  static uint32_t GetMaxLineSize();

  TZeltaFontTexture* FontTexture;
};

// A label's line bitmaps (owned), with the sum of their heights and the widest width.
class TZeltaFontBMPList : public TZeltaListParent {
 public:
  TZeltaFontBMPList() : TotalHeight(0), MaxWidth(0) {}
  ~TZeltaFontBMPList() override;
  TZeltaFontBMPList(const TZeltaFontBMPList&) = delete;
  TZeltaFontBMPList& operator=(const TZeltaFontBMPList&) = delete;

  void Clear() override;
  virtual TZeltaFontBMP* GetItem(uint64_t index);
  virtual bool Add(TZeltaFontBMP* bitmap);
  virtual bool Delete(TZeltaFontBMP* bitmap);

  uint32_t TotalHeight;
  uint32_t MaxWidth;
};
