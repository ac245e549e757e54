// Pictures: loading (resource, resource file, memory), the picture rectangle at layout and the
// texture at paint. A BMP picture (the QR code) is sampled by nearest pixel so it stays sharp.
#include "TZeltaGUIImage.h"

#include <GL/gl.h>

#include <cstdio>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"
#include "TZeltaResource.h"

namespace {

// Bytes of a decoded picture of that layout and size.
uint64_t PictureBytes(TZeltaImageFormat format, uint32_t width, uint32_t height) {
  // A BMP row holds 3 bytes per pixel, padded up to a multiple of 4; width 10 gives 30, rounded to
  // 32 bytes, times the height. Other layouts use 4 bytes per pixel. The math is done in 64 bits
  // so large sizes do not overflow.
  if (format == ZIF_BMPRows) return ((static_cast<uint64_t>(width) * 3 + 3) / 4 * 4) * height;
  return static_cast<uint64_t>(width) * height * 4;
}

}  // namespace

// Images ignore the mouse and start unrotated with the default wrap mode.
TZeltaGUIImageBase::TZeltaGUIImageBase(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent), WrapMode(TWM_Default), RotateDegree(0) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  TypeClass = GTC_ZeltaGUIImage;
  TypeClassPlatform = GTC_ZeltaGUIImage;
  DebugMarkName = GetTypeClassText(TypeClass);
  MouseEnabled = false;
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUIImageBase::~TZeltaGUIImageBase() = default;

// The angle is only stored here; Paint passes it to the texture draw.
void TZeltaGUIImageBase::Rotate(short degrees) {
  ZLOG(ZLVL_TRACE_GUI, "<%s SetRotateDegree=[%d]>\n", __func__, degrees);
  TZeltaGUIUpdateScope update(this);
  RotateDegree = degrees;
}

// The picture rectangle stays zero until a Redraw with a picture. A missing form or platform is
// logged, but the object is still built.
TZeltaGUIImage::TZeltaGUIImage(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIImageBase(parent),
      PixelFormat(GL_RGBA),
      InternalFormat(GL_RGBA8),
      ImgTop(0),
      ImgLeft(0),
      ImgWidth(0),
      ImgHeight(0) {
  if (!ParentForm || !ParentPlatform)
    ZLOG(ZLVL_ERROR, "ParentForm=[%p] ParentPlatform=[%p] is null\n", static_cast<void*>(ParentForm),
         static_cast<void*>(ParentPlatform));
}

TZeltaGUIImage::~TZeltaGUIImage() = default;

// The bytes are decoded into a separate candidate first, so a decode failure leaves the current
// picture untouched. Only after a successful decode is the current image cleared and refilled with
// the raw bytes and the bitmap. Empty input, null input, and lengths beyond 32 bits are rejected.
TQVError TZeltaGUIImage::LoadBytes(const char* Data, uint64_t Length, TZeltaImageType type) {
  if (!Data || Length == 0 || Length > UINT32_MAX) return QVERR_INVALID_ARGUMENT;
  TZeltaImage candidate;
  TQVError result = candidate.LoadFromMemory(Data, static_cast<uint32_t>(Length), type);
  if (result != QVERR_SUCCESS) return result;
  ZeltaImage.Clear();
  if (!ZeltaImage.FileRaw.Add(&candidate.FileRaw)) return QVERR_LOAD_FAILED;
  return ZeltaImage.LoadBitmap(&candidate.Bitmap, candidate.Width, candidate.Height, candidate.ImageType,
                               candidate.ImageFormat);
}

bool TZeltaGUIImage::LoadFromResource(const char* Name, const char* Indice, TZeltaImageType type) {
  ZTRACE();
  // The resource table is queried only when both the name and the index are given.
  const TZeltaResourceFile* file = Name && Indice ? TZeltaResource::GetFile(Name, Indice) : nullptr;
  TQVError result = QVERR_INVALID_ARGUMENT;
  // A missing name or index gives an invalid-argument result; a resource that is not found gives a
  // load failure.
  if (Name && Indice)
    result = file ? LoadBytes(reinterpret_cast<const char*>(file->Data), file->Size, type) : QVERR_LOAD_FAILED;
  if (result != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaImage.LoadFromResource qvError=[%d]\n", result);
    return false;
  }
  return true;
}

bool TZeltaGUIImage::LoadFromResource(const char* Name, int Indice, TZeltaImageType type) {
  char indexText[16];
  // The index is written with at least two digits: 7 becomes "07", and 12 and 123 stay as they
  // are.
  snprintf(indexText, sizeof(indexText), "%02d", Indice);
  if (!LoadFromResource(Name, indexText, type)) {
    ZLOG(ZLVL_ERROR, "Falha na LoadFromResource\n");
    return false;
  }
  return true;
}

bool TZeltaGUIImage::LoadFromResourceFile(const TZeltaResourceFile* File, TZeltaImageType type) {
  if (!File) return false;
  TQVError result = LoadBytes(reinterpret_cast<const char*>(File->Data), File->Size, type);
  if (result != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha na 'ZeltaImage.LoadFromMemory' qvError=[%d]\n", result);
    return false;
  }
  return true;
}

bool TZeltaGUIImage::LoadFromMemory(TZeltaMemory* Buffer, TZeltaImageType type) {
  if (!Buffer) return false;
  TQVError result = LoadBytes(reinterpret_cast<const char*>(Buffer->FileData), Buffer->Count(), type);
  if (result != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaImage.LoadFromMemory qvError=[%d]\n", result);
    return false;
  }
  return true;
}

// A picture counts only when it has a nonzero size and enough bitmap bytes for its layout; a 10×4
// BMP needs 128 bytes and a 10×4 RGBA picture needs 160.
bool TZeltaGUIImage::HasPicture() const {
  return ZeltaImage.Width > 0 && ZeltaImage.Height > 0 &&
         ZeltaImage.Bitmap.Count() >= PictureBytes(ZeltaImage.ImageFormat, ZeltaImage.Width, ZeltaImage.Height);
}

// This method lays out the picture rectangle inside the border inset, offset by the inner origin;
// for example Width 100 with an inset of 2 leaves 96. Without a picture, the rectangle keeps its
// previous values.
void TZeltaGUIImage::Redraw() {
  if (!CheckObjectIsVisible()) return;
  TZeltaGUIObjectVisual::Redraw();
  Redraw_Fill();
  if (!HasPicture()) return;
  const int64_t inset = BorderInset;
  ImgTop = TZeltaGUI_Saturate32(static_cast<int64_t>(Top) + InnerTop + inset);
  ImgLeft = TZeltaGUI_Saturate32(static_cast<int64_t>(Left) + InnerLeft + inset);
  ImgWidth = TZeltaGUI_Saturate32(static_cast<int64_t>(Width) - 2 * inset);
  ImgHeight = TZeltaGUI_Saturate32(static_cast<int64_t>(Height) - 2 * inset);
  switch (WrapMode) {
    case TWM_Stretch:
    case TWM_Default:
      break;
    // Square mode uses the shorter side and centers the picture on the longer one; 96×60 gives a
    // 60×60 square with the left edge moved by 18.
    case TWM_Square: {
      const int32_t side = ImgWidth < ImgHeight ? ImgWidth : ImgHeight;
      if (ImgWidth > side) ImgLeft = TZeltaGUI_Saturate32(ImgLeft + (static_cast<int64_t>(ImgWidth) - side) / 2);
      if (ImgHeight > side) ImgTop = TZeltaGUI_Saturate32(ImgTop + (static_cast<int64_t>(ImgHeight) - side) / 2);
      ImgWidth = ImgHeight = side;
      break;
    }
    // Original mode logs and keeps the stretched rectangle.
    case TWM_Original:
      ZLOG(ZLVL_ERROR, "Implementar TWM_Original\n");
      break;
    default:
      ZLOG(ZLVL_ERROR, "WrapMode=[%d] nao implementado\n", static_cast<int>(WrapMode));
      break;
  }
  const bool bmpRows = ZeltaImage.ImageFormat == ZIF_BMPRows;
  // These formats are kept as fields; Paint works the format out again from the picture it holds
  // at that moment.
  PixelFormat = bmpRows ? GL_RGB : GL_RGBA;
  InternalFormat = bmpRows ? GL_RGB8 : GL_RGBA8;
}

// The texture is drawn only when a picture exists and the laid-out rectangle is non-empty; the
// fill and the children are painted either way.
void TZeltaGUIImage::Paint() {
  if (!CanLayoutOrPaint()) return;
  Paint_Fill();
  if (HasPicture() && ImgWidth > 0 && ImgHeight > 0) {
    // The format follows the picture held now (one loaded since the layout included): BMP rows
    // are 3 bytes a pixel padded to 4-byte rows, RGBA rows whole 4-byte pixels.
    const bool bmpRows = ZeltaImage.ImageFormat == ZIF_BMPRows;
    TZeltaGUITexturePixels pixels{ZeltaImage.Bitmap.FileData,
                                  ZeltaImage.Width,
                                  ZeltaImage.Height,
                                  ZeltaImage.Width,
                                  static_cast<uint32_t>(bmpRows ? GL_RGB : GL_RGBA),
                                  static_cast<uint32_t>(bmpRows ? GL_RGB8 : GL_RGBA8),
                                  4,
                                  bmpRows,
                                  false};
    ParentForm->PlatformOpenGL.PaintTexture(this, ImgLeft, ImgTop, ImgWidth, ImgHeight, pixels, RotateDegree);
  }
  TZeltaGUIObjectVisual::Paint();
}
