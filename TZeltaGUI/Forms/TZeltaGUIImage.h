// The picture widget: a decoded PNG or BMP (TZeltaImage) drawn over its content rectangle, as
// one texture made per paint. TZeltaGUIImageBase is its platform base (class code 53) with the
// wrap mode and the rotation.
#pragma once

#include <cstdint>

#include "TZeltaGUIObjectVisual.h"
#include "TZeltaImage.h"

struct TZeltaResourceFile;

// How the picture fills the content rectangle.
typedef uint32_t TZeltaGUIWrapMode;
enum : TZeltaGUIWrapMode {
  TWM_Original = 0,  // not implemented: drawn stretched, logged at every layout
  TWM_Stretch = 1,   // stretched over the content rectangle
  TWM_Square = 2,    // stretched into the largest centred square
  TWM_Default = 3,   // as TWM_Stretch
};

class TZeltaGUIImageBase : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIImageBase(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIImageBase() override;

  // Turns the picture clockwise by the given degrees (inside the form's update bracket).
  void Rotate(short degrees);

  TZeltaGUIWrapMode WrapMode;
  int16_t RotateDegree;
};

class TZeltaGUIImage : public TZeltaGUIImageBase {
 public:
  explicit TZeltaGUIImage(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIImage() override;

  // Each load keeps the previous picture when the file is missing or cannot be decoded.
  bool LoadFromResource(const char* Name, const char* Indice, TZeltaImageType type);
  // The index formatted "%02d".
  bool LoadFromResource(const char* Name, int Indice, TZeltaImageType type);
  bool LoadFromResourceFile(const TZeltaResourceFile* File, TZeltaImageType type);
  bool LoadFromMemory(TZeltaMemory* Buffer, TZeltaImageType type);

  void Redraw() override;
  void Paint() override;

  uint32_t PixelFormat;     // OpenGL format of the decoded rows, chosen at layout
  uint32_t InternalFormat;
  int32_t ImgTop;           // the picture's rectangle, computed at layout
  int32_t ImgLeft;
  int32_t ImgWidth;
  int32_t ImgHeight;
  TZeltaImage ZeltaImage;

 private:
  // Decodes the bytes aside and takes the picture only when that succeeds.
  TQVError LoadBytes(const char* Data, uint64_t Length, TZeltaImageType type);
  bool HasPicture() const;
};
