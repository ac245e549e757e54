// Pictures made at test time: PNG files of every colour type through libpng's own writer, and
// BMP files whose header fields a test can set one by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
  uint32_t Width = 1, Height = 1;
  int ColorType = 0;  // PNG_COLOR_TYPE_*
  int BitDepth = 8;
  bool Interlaced = false;
  bool SRGB = false;                // writes an sRGB chunk (16-bit samples are then not linear)
  std::vector<uint16_t> Samples;    // row by row, channel by channel (palette: indices)
  std::vector<uint8_t> Palette;     // R, G, B per entry
  std::vector<uint8_t> PaletteAlpha;  // tRNS of a palette
};
std::vector<uint8_t> MakePng(const PngPicture& picture);

// A 24-bit BMP: 14-byte file header, 40-byte information header, rows padded to 4 bytes.
// pixels are R, G, B per pixel, rows top first; topDown chooses the sign of biHeight.
struct BmpFile {
  std::vector<uint8_t> Bytes;
  void PutU16(size_t at, uint32_t value);
  void PutU32(size_t at, uint32_t value);
};
BmpFile MakeBmp(int32_t width, int32_t height, const std::vector<uint8_t>& rgbTopFirst, bool topDown);

// The embedded bytes of a resource row, for references read straight with FreeType.
std::vector<uint8_t> ResourceBytes(const char* name, const char* index);
