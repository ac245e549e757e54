/*
 * Encodes finished canvases as PNG through libpng's simplified writer, and as ICO files whose
 * entries point at PNG payloads made by EncodePng, kept in the same order. WriteFile then stores
 * either result.
 */
#include "ArtPng.h"

#include <png.h>

#include <cstdio>
#include <cstring>

// Writes twice: the first call, with a null buffer, only reports the size needed, and the second
// fills a buffer of that size. Any failure gives an empty vector.
std::vector<uint8_t> EncodePng(const ArtCanvas& canvas) {
  std::vector<uint8_t> rgba = canvas.ToRGBA8();
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.Width);
  image.height = static_cast<png_uint_32>(canvas.Height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

namespace {

// Little-endian, the order ICO header fields are stored in; only the low 16 bits of value are
// kept.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeIco(const std::vector<const ArtCanvas*>& images) {
  std::vector<std::vector<uint8_t>> payloads;
  for (const ArtCanvas* image : images) payloads.push_back(EncodePng(*image));
  // ICONDIR, one ICONDIRENTRY per image, then the payloads in the same order.
  std::vector<uint8_t> out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // type: icon
  PutU16(out, static_cast<uint32_t>(images.size()));
  // Payloads follow the 6-byte header and one 16-byte entry per image, so with three images the
  // first starts at 6 + 48 = 54.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Width and height take one byte each, so a side of 256 or more is written as 0.
    out.push_back(static_cast<uint8_t>(images[i]->Width >= 256 ? 0 : images[i]->Width));
    out.push_back(static_cast<uint8_t>(images[i]->Height >= 256 ? 0 : images[i]->Height));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    PutU16(out, 1);    // planes
    PutU16(out, 32);   // bits a pixel
    PutU32(out, static_cast<uint32_t>(payloads[i].size()));
    PutU32(out, offset);
    offset += static_cast<uint32_t>(payloads[i].size());
  }
  for (const auto& payload : payloads) out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // True only if every byte was written and the close, which flushes buffered data, also
  // succeeded.
  return fclose(file) == 0 && written;
}
