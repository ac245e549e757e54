// TZeltaQRCode: a text as a QR symbol (libqrencode, level H, 8-bit) and, beside it, the symbol as a
// complete 24-bit BMP file in memory (top row first, no quiet zone, PrescalerBMP pixels a module).
// libqrencode is opened by the first symbol built (TZeltaQRencodeLibrary), not linked.
#pragma once

#include <qrencode.h>

#include <cstdint>

#include "TZeltaMemory.h"

// Sizes of the BMP of a symbol with `modules` modules a side at `prescaler` pixels a module.
struct TZeltaQRCodeBMPSize {
  uint64_t Width;     // W: pixels a side
  uint64_t RowBytes;  // S: 3W rounded up to a multiple of 4
  uint64_t FileSize;  // T: 54 + S x W
};
// False when the picture cannot be described by a BMP header (width past 2^31 - 1, or zero).
bool TZeltaQRCode_BMPSize(uint64_t modules, uint64_t prescaler, TZeltaQRCodeBMPSize* size);

enum : uint32_t { ZELTA_BMP_HEADER_SIZE = 54 };

class TZeltaQRCode {
 public:
  TZeltaQRCode();
  ~TZeltaQRCode();
  TZeltaQRCode(const TZeltaQRCode&) = delete;
  TZeltaQRCode& operator=(const TZeltaQRCode&) = delete;

  // Drops the symbol and the picture, and the text too when clearValue is true.
  bool Clear(bool clearValue);
  void Config(uint64_t setCodeVersion, uint64_t setPrescalerBMP, uint64_t setColorRGB);
  // Replaces the text (null: no text) and builds the symbol; true also for no text.
  bool SetValue(const char* newValue);
  bool Update();
  bool WriteToFileBMP(const char* fileName);

  TZeltaMemory Value;
  TZeltaMemory ValueBMP;
  uint64_t PrescalerBMP;
  uint64_t ColorRGB;     // only the low byte is used (the blue byte of a dark pixel)
  uint64_t CodeVersion;  // smallest symbol version asked for
  QRcode* QRData;        // owned; null while there is no symbol

 private:
  bool WriteBMP();
};
