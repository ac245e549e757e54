// PNG decoding: every colour type and depth arrives as 8-bit RGBA, rows top first; truncated,
// corrupted and oversized files return their codes and leave no picture.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MediaFixtures.h"
#include "TZeltaImage.h"

namespace {

// One decode case: a 3 x 2 picture for the fixture's encoder, the RGBA bytes the decoder must
// produce, and the allowed difference per channel.
struct PngCase {
  const char* Name;
  PngPicture Picture;
  std::vector<uint8_t> Expected;  // RGBA of the 3 x 2 pixels, rows top first
  int Tolerance;                  // per channel, for conversions that round
};

// Samples hold one value per channel in row order, so their count is six times the channels per
// pixel, for example 18 for RGB.
PngPicture Picture(int colorType, int depth, std::vector<uint16_t> samples) {
  PngPicture picture;
  picture.Width = 3;
  picture.Height = 2;
  picture.ColorType = colorType;
  picture.BitDepth = depth;
  picture.Samples = std::move(samples);
  return picture;
}

// The palette is red, green, blue and white. 3u << depth is 3 bytes per entry times 2^depth
// entries, so depth 1 keeps 6 bytes (red and green) and depth 8 keeps all 12. Entries beyond
// PaletteAlpha's length are expected opaque, such as white at index 3.
PngPicture Palette(int depth, std::vector<uint16_t> indices, std::vector<uint8_t> alpha) {
  PngPicture picture = Picture(PNG_COLOR_TYPE_PALETTE, depth, std::move(indices));
  picture.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  picture.Palette.resize(std::min<size_t>(picture.Palette.size(), 3u << depth));  // 2^depth entries at most
  picture.PaletteAlpha = std::move(alpha);
  return picture;
}

// Only the fixture's SRGB flag is set; every case built with it allows a tolerance of 1 per
// channel.
PngPicture Linear16(PngPicture picture) {
  picture.SRGB = true;
  return picture;
}

// RGB8Interlaced expects the same bytes as RGB8, so the decoder must return the rows deinterlaced.
PngPicture Interlaced(PngPicture picture) {
  picture.Interlaced = true;
  return picture;
}

// Worked expectations: 2-bit grey 0 to 3 scales by 85 to 0, 0x55, 0xAA and 0xFF. Grey is copied
// into R, G and B with alpha 255. A 16-bit sample keeps roughly its high byte, so 0x1234 becomes
// 0x12 within tolerance 1. Palette index 2 gets alpha 0, so its colour is skipped.
const PngCase kPngCases[] = {
    {"PaletteWithTransparency", Palette(8, {0, 1, 2, 3, 0, 1}, {255, 128, 0}),
     {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 128}, 0},
    {"OneBitPalette", Palette(1, {1, 0, 1, 0, 1, 0}, {}),
     {0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255}, 0},
    {"Grey8", Picture(PNG_COLOR_TYPE_GRAY, 8, {0, 0x40, 0x80, 0xC0, 0xFF, 0x10}),
     {0, 0, 0, 255, 0x40, 0x40, 0x40, 255, 0x80, 0x80, 0x80, 255, 0xC0, 0xC0, 0xC0, 255, 0xFF, 0xFF, 0xFF, 255, 0x10, 0x10,
      0x10, 255},
     0},
    {"Grey2Bit", Picture(PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3, 0, 3}),
     {0, 0, 0, 255, 0x55, 0x55, 0x55, 255, 0xAA, 0xAA, 0xAA, 255, 0xFF, 0xFF, 0xFF, 255, 0, 0, 0, 255, 0xFF, 0xFF, 0xFF, 255}, 0},
    {"GreyAlpha8", Picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x20, 255, 0x80, 128, 0xFF, 255, 0, 255, 0x60, 64, 0xFF, 255}),
     {0x20, 0x20, 0x20, 255, 0x80, 0x80, 0x80, 128, 0xFF, 0xFF, 0xFF, 255, 0, 0, 0, 255, 0x60, 0x60, 0x60, 64, 0xFF, 0xFF, 0xFF,
      255},
     0},
    {"Grey16", Linear16(Picture(PNG_COLOR_TYPE_GRAY, 16, {0, 0x4000, 0x8000, 0xC000, 0xFFFF, 0x1234})),
     {0, 0, 0, 255, 0x40, 0x40, 0x40, 255, 0x80, 0x80, 0x80, 255, 0xC0, 0xC0, 0xC0, 255, 0xFF, 0xFF, 0xFF, 255, 0x12, 0x12,
      0x12, 255},
     1},
    {"RGB8", Picture(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 40, 50, 60, 255, 0, 128, 9, 8, 7, 200, 100, 0, 0, 0, 0}),
     {1, 2, 3, 255, 40, 50, 60, 255, 255, 0, 128, 255, 9, 8, 7, 255, 200, 100, 0, 255, 0, 0, 0, 255}, 0},
    {"RGB16", Linear16(Picture(PNG_COLOR_TYPE_RGB, 16, {0xFFFF, 0, 0x8000, 0x1000, 0x2000, 0x3000, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF,
                                                     0x7F00, 0x7F00, 0x7F00, 0xAB00, 0xCD00, 0xEF00})),
     {255, 0, 0x80, 255, 0x10, 0x20, 0x30, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0x7F, 0x7F, 0x7F, 255, 0xAB, 0xCD, 0xEF, 255},
     1},
    {"RGBA8", Picture(PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 1, 255, 255, 255, 255, 1, 2, 3, 200,
                                                 0, 0, 0, 255}),
     {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 1, 255, 255, 255, 255, 1, 2, 3, 200, 0, 0, 0, 255}, 0},
    {"RGBA16", Linear16(Picture(PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xFFFF, 0, 0, 0xFFFF, 0, 0xFFFF, 0, 0x8000, 0, 0, 0xFFFF, 0xFFFF,
                                                            0x4000, 0x4000, 0x4000, 0xFFFF, 0x8000, 0x8000, 0x8000, 0xFFFF,
                                                            0xFFFF, 0xFFFF, 0xFFFF, 0x4000})),
     {255, 0, 0, 255, 0, 255, 0, 0x80, 0, 0, 255, 255, 0x40, 0x40, 0x40, 255, 0x80, 0x80, 0x80, 255, 255, 255, 255, 0x40}, 1},
    {"RGB8Interlaced", Interlaced(Picture(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 40, 50, 60, 255, 0, 128, 9, 8, 7, 200, 100, 0, 0, 0, 0})),
     {1, 2, 3, 255, 40, 50, 60, 255, 255, 0, 128, 255, 9, 8, 7, 255, 200, 100, 0, 255, 0, 0, 0, 255}, 0},
};

class PngDecode : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, ArrivesAsRGBA8TopRowFirst) {
  const PngCase& c = GetParam();
  std::vector<uint8_t> file = MakePng(c.Picture);
  ASSERT_FALSE(file.empty());
  TZeltaImage image;
  // Every case is decoded as an explicit PNG; whatever its colour type and depth, the result must
  // be 8-bit RGBA at 4 bytes per pixel.
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()), ZIT_PNG), 0);
  EXPECT_EQ(image.Width, 3u);
  EXPECT_EQ(image.Height, 2u);
  EXPECT_EQ(image.ImageType, ZIT_PNG);
  EXPECT_EQ(image.ImageFormat, ZIF_RGBA);
  ASSERT_EQ(image.Bitmap.Count(), 3u * 2u * 4u);
  for (size_t i = 0; i < c.Expected.size(); ++i) {
    // A fully transparent pixel has no colour to compare.
    if (i % 4 != 3 && c.Expected[i - i % 4 + 3] == 0) continue;
    // i - i % 4 + 3 is the alpha byte of the pixel that holds byte i; for i = 9 it is 11. Alpha
    // bytes themselves are always compared.
    EXPECT_NEAR(image.Bitmap.FileData[i], c.Expected[i], c.Tolerance) << "pixel " << i / 4 << " channel " << i % 4;
  }
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngDecode, ::testing::ValuesIn(kPngCases),
                         [](const ::testing::TestParamInfo<PngCase>& row) { return std::string(row.param.Name); });

// This 3 x 2 8-bit RGB file with samples 1 to 18 is the base that the malformed cases cut or
// alter.
std::vector<uint8_t> SmallRgbPng() { return MakePng(Picture(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})); }

// Malformed files: the code of the failing step, no picture, the encoded bytes kept.
struct BadPngCase {
  const char* Name;
  // The cases' lambdas capture nothing, so they convert to this plain function pointer.
  std::vector<uint8_t> (*Make)();
  TQVError Expected;
};

// After the 8-byte signature, IHDR takes 4 length + 4 type + 13 data + 4 CRC = 25 bytes and ends
// at byte 33. Cuts at 8, 20 or 33 stop before any image data and give the format code. Cuts or
// damage inside IDAT give the decode code.
const BadPngCase kBadPngCases[] = {
    {"SignatureOnly", [] { auto f = SmallRgbPng(); f.resize(8); return f; }, QVERR_IMAGE_FORMAT},
    {"CutInsideHeader", [] { auto f = SmallRgbPng(); f.resize(20); return f; }, QVERR_IMAGE_FORMAT},
    {"EndsAfterTheHeaderChunk", [] { auto f = SmallRgbPng(); f.resize(33); return f; }, QVERR_IMAGE_FORMAT},
    {"CutInsideImageData", [] { auto f = SmallRgbPng(); f.resize(f.size() - 16); return f; }, QVERR_IMAGE_DECODE},
    {"CorruptImageData",
     [] {
       auto f = SmallRgbPng();
       f[45] ^= 0xFF;  // inside the IDAT chunk: its CRC no longer matches
       return f;
     },
     QVERR_IMAGE_DECODE},
    {"WiderThanLimit",
     [] {
       // A single 1-bit grey row one pixel past the side limit is reported with the allocation
       // code, the same one the announced-size cases expect.
       PngPicture wide = Picture(PNG_COLOR_TYPE_GRAY, 1, std::vector<uint16_t>(ZELTA_IMAGE_MAX_SIDE + 1, 0));
       wide.Width = ZELTA_IMAGE_MAX_SIDE + 1;
       wide.Height = 1;
       return MakePng(wide);
     },
     QVERR_IMAGE_ALLOC},
};

class PngMalformed : public ::testing::TestWithParam<BadPngCase> {};

// Every failure must leave zero sizes and an empty Bitmap while FileRaw keeps all the bytes that
// were passed in.
TEST_P(PngMalformed, ReturnsItsCodeAndKeepsNoPicture) {
  const BadPngCase& c = GetParam();
  std::vector<uint8_t> file = c.Make();
  ASSERT_FALSE(file.empty());
  TZeltaImage image;
  EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()), ZIT_PNG),
            c.Expected);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Height, 0u);
  EXPECT_EQ(image.Bitmap.Count(), 0u);
  EXPECT_EQ(image.FileRaw.Count(), file.size());
}

INSTANTIATE_TEST_SUITE_P(Files, PngMalformed, ::testing::ValuesIn(kBadPngCases),
                         [](const ::testing::TestParamInfo<BadPngCase>& row) { return std::string(row.param.Name); });

// A file of 68 bytes that announces a picture: signature, IHDR (8-bit RGBA), the start of an
// IDAT chunk and IEND, with their CRCs. Nothing in it could fill the announced size.
std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Writes one chunk: a big-endian length, the type and data, then zlib's CRC-32 over the type and
  // data as PNG requires. A wrong CRC would make the file fail before the size check.
  auto chunk = [&file](const char* type, std::vector<uint8_t> data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    std::vector<uint8_t> crcInput(type, type + 4);
    crcInput.insert(crcInput.end(), data.begin(), data.end());
    file.insert(file.end(), crcInput.begin(), crcInput.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, crcInput.data(), static_cast<uInt>(crcInput.size())));
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
  };
  std::vector<uint8_t> header;
  // IHDR data: big-endian width and height, then bit depth 8, colour type 6 (RGBA), and
  // compression, filter and interlace all 0.
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  // The image data is the same whatever size is announced, so only the header decides the outcome.
  chunk("IDAT", {0x78, 0x9C, 0x62, 0x60, 0x18, 0x05, 0xA3, 0x60, 0x14, 0x0C, 0x00});
  chunk("IEND", {});
  return file;
}

struct AnnouncedSizeCase {
  const char* Name;
  uint32_t Width, Height;
};

// 16384 x 16384 x 4 bytes is 1 GiB of RGBA announced by a 68-byte file. The next two go one past
// the side limit in a single direction.
const AnnouncedSizeCase kOversizedHeaders[] = {
    {"GigabyteInSixtyEightBytes", 16384, 16384},
    {"OneColumnPastTheSide", ZELTA_IMAGE_MAX_SIDE + 1, 1},
    {"OneRowPastTheSide", 1, ZELTA_IMAGE_MAX_SIDE + 1},
    // The most libpng itself takes a side to be.
    {"MillionPixelsASide", 1000000, 1000000},
};

class PngAnnouncedSize : public ::testing::TestWithParam<AnnouncedSizeCase> {};

// Refused from the header: the decoder never asks for the pixels' memory.
TEST_P(PngAnnouncedSize, IsRefusedBeforeAnyAllocation) {
  const AnnouncedSizeCase& c = GetParam();
  std::vector<uint8_t> file = HeaderOnlyPng(c.Width, c.Height);
  LogCapture log;
  TZeltaImage image;
  // The code is the allocation code, but the log must show the limit message and not the
  // allocation-failure one. That proves the size was refused from the header before any memory was
  // requested.
  EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()), ZIT_PNG),
            QVERR_IMAGE_ALLOC);
  EXPECT_TRUE(log.Has("Imagem PNG fora dos limites")) << log.Text();
  EXPECT_FALSE(log.Has("Falha ao alocar")) << log.Text();
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Bitmap.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, PngAnnouncedSize, ::testing::ValuesIn(kOversizedHeaders),
                         [](const ::testing::TestParamInfo<AnnouncedSizeCase>& row) { return std::string(row.param.Name); });

// Exactly the limit is accepted. At Count() - 4 sits the last pixel's red byte, which must be the
// grey value, so the final row was decoded.
TEST(PngDecode, LargestAcceptedSideDecodes) {
  PngPicture tall = Picture(PNG_COLOR_TYPE_GRAY, 8, std::vector<uint16_t>(ZELTA_IMAGE_MAX_SIDE, 0x33));
  tall.Width = 1;
  tall.Height = ZELTA_IMAGE_MAX_SIDE;
  std::vector<uint8_t> file = MakePng(tall);
  TZeltaImage image;
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()), ZIT_PNG), 0);
  EXPECT_EQ(image.Height, static_cast<uint32_t>(ZELTA_IMAGE_MAX_SIDE));
  EXPECT_EQ(image.Bitmap.FileData[image.Bitmap.Count() - 4], 0x33);
}

TEST(PngDecode, FromAFile) {
  std::vector<uint8_t> file = SmallRgbPng();
  // A fixed name under gtest's temporary directory; the file is removed after the first load.
  std::string path = ::testing::TempDir() + "tokora_image_test.png";
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(file.data(), 1, file.size(), out);
  fclose(out);
  TZeltaImage image;
  EXPECT_EQ(image.LoadFromFile(path.c_str(), ZIT_Detect), 0);
  EXPECT_EQ(image.Width, 3u);
  remove(path.c_str());
  // The failed load from a vanished file also resets Width and FileRaw, unlike the missing
  // resource, which kept the previous picture.
  EXPECT_EQ(image.LoadFromFile(path.c_str(), ZIT_Detect), QVERR_LOAD_FAILED);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.FileRaw.Count(), 0u);
  // A null path is rejected as an invalid argument, not as a failed load.
  EXPECT_EQ(image.LoadFromFile(nullptr, ZIT_Detect), QVERR_INVALID_ARGUMENT);
}

}  // namespace
