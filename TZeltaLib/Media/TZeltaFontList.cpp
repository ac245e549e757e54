// The glyph cache: glyph sets by name and size, loaded from the embedded fonts under the list's
// mutex, and the FreeType library (kept) and face (open only while a set loads).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaFont.h"
#include "TZeltaFontInternal.h"
#include "TZeltaResource.h"
#include "TZeltaRotPadroes.h"

namespace {

// Guards the making and release of QVRP.FontList. Constant-initialised and trivially destroyed.
std::mutex instanceLock;

}  // namespace

// FT_Error_String gives null when FreeType is built without error texts. The code is then written
// in hex into a buffer handed out by the run-time record, and that buffer is what is returned.
const char* TZeltaFont_ErrorText(int error) {
  const char* text = FT_Error_String(error);
  if (text) return text;
  char* buffer = QVRP.AllocControl_GetNextBuffer(32);
  snprintf(buffer, 33, "FT_Error 0x%02X", static_cast<unsigned>(error));
  return buffer;
}

// Neither the library nor a face exists until the first set loads.
TZeltaFontList::TZeltaFontList() : hFontFace(nullptr), hLibrary(nullptr), GlyphToScriptMap{nullptr, nullptr} {}

// Each set, and with it each of its glyphs, is deleted before the slots are dropped. Then any open
// face and the library are closed.
TZeltaFontList::~TZeltaFontList() {
  for (uint64_t i = 0; i < List.Count(); ++i) delete static_cast<TZeltaFontTexture*>(List.GetItem(i));
  List.Clear(false);
  Clearibrary(true);
}

TZeltaFontList* TZeltaFontList::Instance() {
  // The lock makes two first callers share one cache. The release function is registered with the
  // common stop only when the allocation succeeded.
  std::lock_guard<std::mutex> guard(instanceLock);
  if (!QVRP.FontList) {
    QVRP.FontList = new (std::nothrow) TZeltaFontList();
    if (QVRP.FontList) TZeltaAPP_SetFontListRelease(&TZeltaFontList::Release);
  }
  return QVRP.FontList;
}

// Deleting a null cache does nothing; after this call, the next Instance call makes a new cache.
void TZeltaFontList::Release() {
  std::lock_guard<std::mutex> guard(instanceLock);
  delete QVRP.FontList;
  QVRP.FontList = nullptr;
}

// The walk ends at the first null item, which is the end of the list. Names are compared exactly,
// so the caller must pass the upper-cased key.
TZeltaFontTexture* TZeltaFontList::Find(const char* upperName, uint16_t size) {
  // Sets are only appended, so walking by index until the end needs no font lock.
  for (uint64_t i = 0;; ++i) {
    TZeltaFontTexture* set = static_cast<TZeltaFontTexture*>(List.GetItem(i));
    if (!set) return nullptr;
    if (set->FontSize == size && strcmp(set->FontName.Text(), upperName) == 0) return set;
  }
}

// Example: ("Verdanab", 12) looks for "VERDANAB" at 12 points. The first search takes no lock, so
// sets already made cost no locking.
TZeltaFontTexture* TZeltaFontList::GetTexture(const char* FindFontName, uint16_t FindFontSize, bool CreateIfNotExist) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s FindFontName=[%p] FindFontSize=[%d] CreateIfNotExist=[%d]>\n", __func__,
       static_cast<const void*>(FindFontName), FindFontSize, CreateIfNotExist ? 1 : 0);
  if (!FindFontName) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FindFontName=[%p]\n", static_cast<const void*>(FindFontName));
    return nullptr;
  }
  TZeltaMemory upperName;
  QVRP.UpperCase(FindFontName, &upperName);
  TZeltaFontTexture* set = Find(upperName.Text(), FindFontSize);
  if (!set && CreateIfNotExist) {
    TZeltaMutexGuard guard(Mutex);
    // Again under the lock: two threads asking for one new set make it once.
    set = Find(upperName.Text(), FindFontSize);
    if (!set) {
      set = new (std::nothrow) TZeltaFontTexture();
      TQVError result = QVERR_OUT_OF_RESOURCES;
      if (set) {
        set->FontSize = FindFontSize;
        set->FontName.Add(upperName.Text());
        result = LoadFromResource(set);
      }
      // A set that fails to load, or fails to be added, is deleted and kept out of the list, so
      // the next request tries to load it again.
      if (result != QVERR_SUCCESS || !List.Add(set)) {
        ZLOG(ZLVL_ERROR, "Falha na LoadFromResource da FontTexture qvError=[%d]\n", result);
        delete set;
        set = nullptr;
      }
    }
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%p]>\n", __func__, static_cast<void*>(set));
  return set;
}

// The file is looked up in the "SystemFont" resources under the upper-cased key, so bold Arial
// needs a resource named "ARIALB". A missing file makes ConfigFontName fall back to Arial.
TQVError TZeltaFontList::LoadFromResource(TZeltaFontTexture* FontTexture) {
  ZTRACE();
  if (!FontTexture) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FontTexture=[%p]\n", static_cast<void*>(FontTexture));
    return QVERR_INVALID_ARGUMENT;
  }
  const TZeltaResourceFile* file = TZeltaResource::GetFile("SystemFont", FontTexture->FontName.Text());
  if (!file) {
    ZLOG(ZLVL_ERROR, "Resource de font n\xE3o existe, FontName=[%s]\n", FontTexture->FontName.Text());
    return QVERR_FONT_NOT_AVAILABLE;
  }
  return LoadFromMemory(FontTexture, file->Data, file->Size);
}

// The steps run in this order: make the library if needed, close any face left open, open the face
// over FileData, read its script map, set the size, render the 256 glyphs, and close the face.
// FreeType reads a memory face in place, so FileData must stay valid until the face is closed
// here.
TQVError TZeltaFontList::LoadFromMemory(TZeltaFontTexture* FontTexture, const uint8_t* FileData, uint32_t LenFileData) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s FontTexture=[%p] FileData=[%p] LenFileData=[%d]>\n", __func__,
       static_cast<void*>(FontTexture), static_cast<const void*>(FileData), static_cast<int>(LenFileData));
  if (!FontTexture || !FileData) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FontTexture=[%p] FileData=[%p]\n", static_cast<void*>(FontTexture),
         static_cast<const void*>(FileData));
    return QVERR_INVALID_ARGUMENT;
  }
  TZeltaMutexGuard guard(Mutex);
  TQVError result = VerifyLibrary();
  if (result != QVERR_SUCCESS) return result;
  Clearibrary(false);
  FT_Face face = nullptr;
  FT_Error error = FT_New_Memory_Face(hLibrary, FileData, static_cast<FT_Long>(LenFileData), 0, &face);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na FT_New_Memory_Face, erro=[%s]\n", TZeltaFont_ErrorText(error));
    return QVERR_FAILURE;
  }
  hFontFace = face;
  // The autofitter's map belongs to this face, so it is read after the face opens and is dropped
  // whenever the face is closed.
  FT_Prop_GlyphToScriptMap scriptMap{face, nullptr};
  error = FT_Property_Get(hLibrary, "autofitter", "glyph-to-script-map", &scriptMap);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na FT_Property_Get - autofitter, erro=[%s]\n", TZeltaFont_ErrorText(error));
    Clearibrary(false);
    return QVERR_FAILURE;
  }
  GlyphToScriptMap.face = face;
  GlyphToScriptMap.map = scriptMap.map;
  // The size is in 26.6 fixed point, 64 units a point: 12 points gives 768, which at 75 dpi is an
  // em of 12*75/72 = 12.5 pixels.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(FontTexture->FontSize) * 64, ZELTA_FONT_DPI, ZELTA_FONT_DPI);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na FT_Set_Char_Size, FontTexture->FontSize=[%d] erro=[%s]\n", FontTexture->FontSize,
         TZeltaFont_ErrorText(error));
    Clearibrary(false);
    return QVERR_FAILURE;
  }
  result = GenerateBitmaps(FontTexture);
  // The face is closed whether or not the glyphs rendered, so it is open only during a load; the
  // library stays for the next load.
  Clearibrary(false);
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%d]>\n", __func__, result);
  return result;
}

TQVError TZeltaFontList::VerifyLibrary() {
  // The library is made once and kept. Its CFF hinting engine and its autofitter fallback script
  // are set only here, when it is created.
  if (hLibrary) return QVERR_SUCCESS;
  FT_Library library = nullptr;
  FT_Error error = FT_Init_FreeType(&library);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na FT_Init_FreeType, erro=[%s]\n", TZeltaFont_ErrorText(error));
    Clearibrary(false);
    return QVERR_FAILURE;
  }
  hLibrary = library;
  FT_UInt hintingEngine = FT_HINTING_ADOBE;
  error = FT_Property_Set(library, "cff", "hinting-engine", &hintingEngine);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na FT_Property_Set, HintingEngine=[0x%X], erro=[%s]\n", hintingEngine,
         TZeltaFont_ErrorText(error));
    Clearibrary(false);
    return QVERR_FAILURE;
  }
  FT_UInt fallbackScript = FT_AUTOHINTER_SCRIPT_LATIN;
  error = FT_Property_Set(library, "autofitter", "fallback-script", &fallbackScript);
  if (error) {
    ZLOG(ZLVL_ERROR, "Falha na 'FT_Property_Set', FallbackScript=[0x%X], erro=[%s]\n", fallbackScript,
         TZeltaFont_ErrorText(error));
    Clearibrary(false);
    return QVERR_FAILURE;
  }
  return QVERR_SUCCESS;
}

// With ClearLibrary false, only the face is closed, as at the end of each load; true also closes
// the library, as the destructor does. Handles are nulled, so a repeated call does nothing. Close
// errors are only logged, and the result is always success.
TQVError TZeltaFontList::Clearibrary(bool ClearLibrary) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ClearLibrary=[%d] hFontFace=[%p] hLibrary=[%p]>\n", __func__, ClearLibrary ? 1 : 0,
       static_cast<void*>(hFontFace), static_cast<void*>(hLibrary));
  if (hFontFace) {
    FT_Error error = FT_Done_Face(hFontFace);
    if (error)
      ZLOG(ZLVL_ERROR, "Falha na FT_Done_Face, hFontFace=[%p] erro=[%s]\n", static_cast<void*>(hFontFace),
           TZeltaFont_ErrorText(error));
    hFontFace = nullptr;
    GlyphToScriptMap.face = nullptr;
    GlyphToScriptMap.map = nullptr;
  }
  if (ClearLibrary && hLibrary) {
    FT_Error error = FT_Done_FreeType(hLibrary);
    if (error)
      ZLOG(ZLVL_ERROR, "Falha na FT_Done_FreeType, hLibrary=[%p] erro=[%s]\n", static_cast<void*>(hLibrary),
           TZeltaFont_ErrorText(error));
    hLibrary = nullptr;
  }
  return QVERR_SUCCESS;
}
