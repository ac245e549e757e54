/*
 * Builds test inputs in memory. MakePng drives libpng's writer through a callback that appends
 * every written block to one byte vector, after packing each row of samples at the picture's bit
 * depth. MakeBmp zero-fills a 24-bit BMP buffer, sets its header fields through the little-endian
 * PutU16 and PutU32 helpers, and copies pixels in the row order that the sign of the height
 * selects. ResourceBytes copies an embedded resource out, so a test can hand the same bytes to
 * another reader.
 */
#include "MediaFixtures.h"

#include <png.h>

#include <cstring>

#include "TZeltaResource.h"

namespace {

// libpng calls this for each block it writes. The io pointer is the vector given to
// png_set_write_fn, so the output grows in the order libpng writes it.
void WriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered here, so a flush has nothing to do.
void Flush(png_structp) {}

// Samples per pixel. This decides how many entries of Samples make up one row.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

// One row of samples packed at the bit depth (big-endian for 16 bits, high bits first below 8).
std::vector<uint8_t> PackRow(const PngPicture& picture, uint32_t row) {
  const int channels = Channels(picture.ColorType);
  const size_t count = static_cast<size_t>(picture.Width) * channels;
  // Samples must hold Height rows of Width * channels entries each. Row y starts at y * count.
  const uint16_t* samples = picture.Samples.data() + row * count;
  // The byte count rounds up. For example, width 5 in grey at depth 2 is 10 bits, and (10 + 7) / 8
  // gives 2 bytes, with the last 6 bits left zero.
  std::vector<uint8_t> out((count * picture.BitDepth + 7) / 8, 0);
  for (size_t i = 0; i < count; ++i) {
    if (picture.BitDepth == 16) {
      out[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    } else if (picture.BitDepth == 8) {
      out[i] = static_cast<uint8_t>(samples[i]);
    } else {
      // Below 8 bits, sample i starts at bit i * depth, counted from the top of the first byte. At
      // depth 2, sample 5 starts at bit 10: it goes into byte 1, shifted left by 8 - 2 - 2 = 4.
      // Each sample must fit in BitDepth bits, because it is ORed in without a mask.
      size_t bit = i * picture.BitDepth;
      out[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - picture.BitDepth - bit % 8));
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> MakePng(const PngPicture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors, such as a bit depth it rejects for the colour type, by jumping back
  // here. The partial output is dropped and an empty vector is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // This must come before png_write_info, which writes the signature and header through this
  // callback.
  png_set_write_fn(png, &out, WriteToVector, Flush);
  png_set_IHDR(png, info, picture.Width, picture.Height, picture.BitDepth, picture.ColorType,
               picture.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Palette bytes are taken three at a time. A trailing one or two bytes are ignored.
  for (size_t i = 0; i + 2 < picture.Palette.size(); i += 3) palette.push_back({picture.Palette[i], picture.Palette[i + 1], picture.Palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!picture.PaletteAlpha.empty())
    png_set_tRNS(png, info, picture.PaletteAlpha.data(), static_cast<int>(picture.PaletteAlpha.size()), nullptr);
  if (picture.SRGB) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_bytep> pointers;
  // Every row is packed before writing, because png_write_image takes them all at once. It also
  // runs the Adam7 passes itself, so the rows stay in plain top-to-bottom order.
  for (uint32_t y = 0; y < picture.Height; ++y) rows.push_back(PackRow(picture, y));
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// BMP fields are little-endian, so the low byte goes first and only the low 16 bits of value are
// kept.
void BmpFile::PutU16(size_t at, uint32_t value) {
  Bytes[at] = static_cast<uint8_t>(value);
  Bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// The two halves are written low first. For example, 54 at offset 10 becomes the bytes 36 00 00
// 00.
void BmpFile::PutU32(size_t at, uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

BmpFile MakeBmp(int32_t width, int32_t height, const std::vector<uint8_t>& rgbTopFirst, bool topDown) {
  // Rows are padded to a multiple of 4 bytes. Width 5 gives 15 bytes, which rounds up to 16.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  BmpFile bmp;
  // The two headers take 14 + 40 = 54 bytes. Zero-filling leaves compression, image size,
  // resolution and colour counts at 0.
  bmp.Bytes.assign(54 + stride * height, 0);
  bmp.PutU16(0, 0x4D42);
  bmp.PutU32(2, static_cast<uint32_t>(bmp.Bytes.size()));
  bmp.PutU32(10, 54);
  bmp.PutU32(14, 40);
  bmp.PutU32(18, static_cast<uint32_t>(width));
  // A negative height marks top-first rows. It is stored as its two's-complement bit pattern.
  bmp.PutU32(22, static_cast<uint32_t>(topDown ? -height : height));
  bmp.PutU16(26, 1);
  bmp.PutU16(28, 24);
  for (int32_t row = 0; row < height; ++row) {
    // Stored rows: top first when topDown, else bottom first; pixels B, G, R.
    int32_t fileRow = topDown ? row : height - 1 - row;
    for (int32_t x = 0; x < width; ++x) {
      // rgbTopFirst must hold width * height * 3 bytes. Picture row 0 of a 3-row bottom-first file
      // goes to file row 2.
      const uint8_t* rgb = &rgbTopFirst[(static_cast<size_t>(row) * width + x) * 3];
      uint8_t* out = &bmp.Bytes[54 + stride * fileRow + 3 * x];
      out[0] = rgb[2];
      out[1] = rgb[1];
      out[2] = rgb[0];
    }
  }
  return bmp;
}

// When no resource matches the name and index, this returns an empty vector, which callers test
// with empty().
std::vector<uint8_t> ResourceBytes(const char* name, const char* index) {
  const TZeltaResourceFile* file = TZeltaResource::GetFile(name, index);
  if (!file) return {};
  return std::vector<uint8_t>(file->Data, file->Data + file->Size);
}
