// TZeltaImage: an encoded picture (PNG through libpng's simplified reader, or an uncompressed
// 24-bit BMP read here) turned into a block of pixels with its width and height.
//
// Map of the implementation:
//   TZeltaImage.cpp      loads (resource, memory, file), type detection, LoadBitmap
//   TZeltaImage_PNG.cpp  the PNG decoder: any colour type and depth arrives as 8-bit RGBA
//   TZeltaImage_BMP.cpp  the BMP decoder: header checks, rows turned top first and into RGB
#pragma once

#include <cstdint>

#include "TZeltaMemory.h"
#include "TZeltaTypes.h"

// Decoder to use: 0 detect (PNG, then BMP), 1 PNG, 2 BMP.
typedef uint32_t TZeltaImageType;
enum : TZeltaImageType { ZIT_Detect = 0, ZIT_PNG = 1, ZIT_BMP = 2 };

// Layout of the decoded pixels:
//   0 RGBA: 4 bytes a pixel (R, G, B, A), rows top to bottom, no padding (from PNG);
//   1 BMP rows: 3 bytes a pixel (R, G, B), rows top to bottom, each padded to a multiple of 4
//     bytes as in the BMP file (from BMP; upload with an unpack alignment of 4).
typedef uint32_t TZeltaImageFormat;
enum : TZeltaImageFormat { ZIF_RGBA = 0, ZIF_BMPRows = 1 };

// Largest picture either decoder accepts, checked against the header before anything is
// allocated: at most 4096 pixels a side and 64 MiB of decoded pixels. The toolkit's pictures are
// a few hundred pixels; a header announcing more is refused rather than trusted with memory.
enum : uint32_t { ZELTA_IMAGE_MAX_SIDE = 4096 };
enum : uint64_t { ZELTA_IMAGE_MAX_PIXEL_BYTES = 64ull * 1024 * 1024 };

class TZeltaImage {
 public:
  TZeltaImage();
  ~TZeltaImage();
  TZeltaImage(const TZeltaImage&) = delete;
  TZeltaImage& operator=(const TZeltaImage&) = delete;

  TQVError Clear();
  TQVError LoadFromResource(const char* Name, const char* Indice, TZeltaImageType type);
  TQVError LoadFromMemory(const char* FileData, uint32_t LenFileData, TZeltaImageType type);
  TQVError LoadFromMemory(const TZeltaMemory* buffer, TZeltaImageType type);
  TQVError LoadFromFile(const char* FileName, TZeltaImageType type);
  TQVError ProcessFileRaw(TZeltaImageType type);
  TQVError ProcessFileRaw_PNG();
  TQVError ProcessFileRaw_BMP();
  // Installs decoded pixels; a buffer other than Bitmap is appended to it first.
  TQVError LoadBitmap(TZeltaMemory* SetBitmap, uint32_t width, uint32_t height, TZeltaImageType type,
                      TZeltaImageFormat format);

  TZeltaMemory FileRaw;
  uint32_t Width;
  uint32_t Height;
  TZeltaMemory Bitmap;
  TZeltaImageType ImageType;
  TZeltaImageFormat ImageFormat;
};
