// BMP decoding: 24-bit pictures stored either way up come out top row first in R, G, B order with
// the file's row padding; headers that disagree with the data return 26 or 27 without reading
// outside the loaded bytes (run under AddressSanitizer); the QR-code picture reads back whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MediaFixtures.h"
#include "TZeltaImage.h"
#include "TZeltaQRCode.h"

namespace {

// 3 x 2, six distinct colours, rows top first.
const std::vector<uint8_t> kPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};

TQVError Decode(TZeltaImage& image, const std::vector<uint8_t>& bytes, TZeltaImageType type = ZIT_BMP) {
  return image.LoadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), type);
}

void ExpectTopFirstRGB(const TZeltaImage& image) {
  ASSERT_EQ(image.Width, 3u);
  ASSERT_EQ(image.Height, 2u);
  EXPECT_EQ(image.ImageType, ZIT_BMP);
  EXPECT_EQ(image.ImageFormat, ZIF_BMPRows);
  const uint64_t stride = 12;  // 9 bytes of pixels padded to 4
  ASSERT_EQ(image.Bitmap.Count(), stride * 2);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(image.Bitmap.FileData[row * stride + i], kPixels[row * 9 + i]) << "row " << row << " byte " << i;
}

TEST(BmpDecode, BottomUpRowsComeOutTopFirstInRGB) {
  TZeltaImage image;
  ASSERT_EQ(Decode(image, MakeBmp(3, 2, kPixels, false).Bytes), 0);
  ExpectTopFirstRGB(image);
}

TEST(BmpDecode, TopDownRowsGiveTheSamePicture) {
  TZeltaImage image;
  ASSERT_EQ(Decode(image, MakeBmp(3, 2, kPixels, true).Bytes), 0);
  ExpectTopFirstRGB(image);
}

TEST(BmpDecode, PixelsAfterALargerHeaderAndTrailingBytes) {
  BmpFile bmp = MakeBmp(3, 2, kPixels, false);
  // A 124-byte information header (BITMAPV5HEADER) before the pixels, and bytes after them.
  bmp.Bytes.insert(bmp.Bytes.begin() + 54, 84, 0);
  bmp.Bytes.insert(bmp.Bytes.end(), 7, 0xEE);
  bmp.PutU32(14, 124);
  bmp.PutU32(10, 54 + 84);
  bmp.PutU32(2, static_cast<uint32_t>(bmp.Bytes.size()));
  TZeltaImage image;
  ASSERT_EQ(Decode(image, bmp.Bytes), 0);
  ExpectTopFirstRGB(image);
}

TEST(BmpDecode, DetectionFallsBackToBmp) {
  TZeltaImage image;
  ASSERT_EQ(Decode(image, MakeBmp(3, 2, kPixels, false).Bytes, ZIT_Detect), 0);
  ExpectTopFirstRGB(image);
}

// Headers that disagree with the data. Each row changes one thing in a valid 3 x 2 file.
struct BadBmpCase {
  const char* Name;
  std::function<void(BmpFile&)> Change;
  TQVError Expected;
};

const BadBmpCase kBadBmpCases[] = {
    {"NotBM", [](BmpFile& b) { b.Bytes[0] = 'X'; }, QVERR_IMAGE_FORMAT},
    {"OneByte", [](BmpFile& b) { b.Bytes.resize(1); }, QVERR_IMAGE_FORMAT},
    {"OnlyTheSignature", [](BmpFile& b) { b.Bytes.resize(2); }, QVERR_IMAGE_SIZE},
    {"HeaderCutShort", [](BmpFile& b) { b.Bytes.resize(53); }, QVERR_IMAGE_SIZE},
    {"FileSizeBelowHeaders", [](BmpFile& b) { b.PutU32(2, 53); }, QVERR_IMAGE_SIZE},
    {"RunLengthCompression", [](BmpFile& b) { b.PutU32(30, 1); }, QVERR_IMAGE_COMPRESSION},
    {"EightBitsAPixel", [](BmpFile& b) { b.PutU16(28, 8); }, QVERR_IMAGE_COMPRESSION},
    {"ThirtyTwoBitsAPixel", [](BmpFile& b) { b.PutU16(28, 32); }, QVERR_IMAGE_COMPRESSION},
    {"CoreHeader", [](BmpFile& b) { b.PutU32(14, 12); }, QVERR_IMAGE_COMPRESSION},
    {"ZeroWidth", [](BmpFile& b) { b.PutU32(18, 0); }, QVERR_IMAGE_SIZE},
    {"NegativeWidth", [](BmpFile& b) { b.PutU32(18, static_cast<uint32_t>(-3)); }, QVERR_IMAGE_SIZE},
    {"ZeroHeight", [](BmpFile& b) { b.PutU32(22, 0); }, QVERR_IMAGE_SIZE},
    {"SmallestHeight", [](BmpFile& b) { b.PutU32(22, 0x80000000u); }, QVERR_IMAGE_SIZE},
    {"WiderThanLimit", [](BmpFile& b) { b.PutU32(18, ZELTA_IMAGE_MAX_SIDE + 1); }, QVERR_IMAGE_SIZE},
    {"HugeSidesInASmallFile",
     [](BmpFile& b) {
       b.PutU32(18, ZELTA_IMAGE_MAX_SIDE);
       b.PutU32(22, ZELTA_IMAGE_MAX_SIDE);
     },
     QVERR_IMAGE_SIZE},
    {"FileSizeBeyondTheLoadedBytes", [](BmpFile& b) { b.PutU32(2, static_cast<uint32_t>(b.Bytes.size() + 1)); }, QVERR_IMAGE_SIZE},
    {"PixelsStartBeyondTheFile", [](BmpFile& b) { b.PutU32(10, static_cast<uint32_t>(b.Bytes.size() + 100)); }, QVERR_IMAGE_SIZE},
    {"PixelsStartInsideTheHeader", [](BmpFile& b) { b.PutU32(10, 20); }, QVERR_IMAGE_SIZE},
    {"LastRowCutShort",
     [](BmpFile& b) {
       b.Bytes.resize(b.Bytes.size() - 1);
       b.PutU32(2, static_cast<uint32_t>(b.Bytes.size()));
     },
     QVERR_IMAGE_SIZE},
    {"RowsWithoutPadding",
     [](BmpFile& b) {
       // 9-byte rows as if the stride were not padded to 4.
       b.Bytes.resize(54 + 9 * 2);
       b.PutU32(2, static_cast<uint32_t>(b.Bytes.size()));
     },
     QVERR_IMAGE_SIZE},
    {"TallerThanTheData", [](BmpFile& b) { b.PutU32(22, 3); }, QVERR_IMAGE_SIZE},
    {"TallerThanLimit", [](BmpFile& b) { b.PutU32(22, ZELTA_IMAGE_MAX_SIDE + 1); }, QVERR_IMAGE_SIZE},
    {"TopDownTallerThanLimit", [](BmpFile& b) { b.PutU32(22, static_cast<uint32_t>(-4097)); }, QVERR_IMAGE_SIZE},
};

// Header sizes whose 32-bit sums wrap: 14 + biSize is 0 to 13 for biSize 0xFFFFFFF2 to
// 0xFFFFFFFF, so the pixels would seem to start after the headers while they start inside them.
const BadBmpCase kWrappingBmpCases[] = {
    {"InfoHeaderSizeWrapsToZero", [](BmpFile& b) { b.PutU32(14, 0xFFFFFFF2u); }, QVERR_IMAGE_SIZE},
    {"InfoHeaderSizeWrapsToThirteen", [](BmpFile& b) { b.PutU32(14, 0xFFFFFFFFu); }, QVERR_IMAGE_SIZE},
    {"InfoHeaderSizeWrapsWithPixelsInTheFileHeader",
     [](BmpFile& b) {
       b.PutU32(14, 0xFFFFFFF8u);
       b.PutU32(10, 6);
     },
     QVERR_IMAGE_SIZE},
    {"InfoHeaderLargerThanTheFile", [](BmpFile& b) { b.PutU32(14, 0x7FFFFFFFu); }, QVERR_IMAGE_SIZE},
    {"PixelOffsetAtTheTopOfTheRange", [](BmpFile& b) { b.PutU32(10, 0xFFFFFFFFu); }, QVERR_IMAGE_SIZE},
    {"FileSizeAtTheTopOfTheRange",
     [](BmpFile& b) {
       b.PutU32(2, 0xFFFFFFFFu);
       b.PutU32(10, 0xFFFFFFF0u);
     },
     QVERR_IMAGE_SIZE},
    {"WidestRowsTimesTallestHeight",
     [](BmpFile& b) {
       b.PutU32(18, ZELTA_IMAGE_MAX_SIDE);
       b.PutU32(22, static_cast<uint32_t>(-static_cast<int32_t>(ZELTA_IMAGE_MAX_SIDE)));
       b.PutU32(2, 0xFFFFFFFFu);
     },
     QVERR_IMAGE_SIZE},
};

class BmpMalformed : public ::testing::TestWithParam<BadBmpCase> {};

TEST_P(BmpMalformed, ReturnsItsCodeWithoutReadingPastTheData) {
  const BadBmpCase& c = GetParam();
  BmpFile bmp = MakeBmp(3, 2, kPixels, false);
  c.Change(bmp);
  TZeltaImage image;
  EXPECT_EQ(Decode(image, bmp.Bytes), c.Expected);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Height, 0u);
  EXPECT_EQ(image.Bitmap.Count(), 0u);
  EXPECT_EQ(image.FileRaw.Count(), bmp.Bytes.size());
  // Detection fails with 23 whatever the BMP decoder said.
  EXPECT_EQ(Decode(image, bmp.Bytes, ZIT_Detect), QVERR_IMAGE_FORMAT);
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpMalformed, ::testing::ValuesIn(kBadBmpCases),
                         [](const ::testing::TestParamInfo<BadBmpCase>& row) { return std::string(row.param.Name); });
INSTANTIATE_TEST_SUITE_P(WrappingSizes, BmpMalformed, ::testing::ValuesIn(kWrappingBmpCases),
                         [](const ::testing::TestParamInfo<BadBmpCase>& row) { return std::string(row.param.Name); });

TEST(BmpDecode, FileSizeBelowTheHeadersNamesTheMinimum) {
  BmpFile bmp = MakeBmp(3, 2, kPixels, false);
  bmp.PutU32(2, 53);
  LogCapture log;
  TZeltaImage image;
  EXPECT_EQ(Decode(image, bmp.Bytes), QVERR_IMAGE_SIZE);
  EXPECT_TRUE(log.Has("kFileHeader->bfSize=[53] esperado=[54]")) << log.Text();
}

// The association page shows the identity's QR symbol through this decoder.
class QRCodePicture : public ::testing::TestWithParam<uint64_t> {};

TEST_P(QRCodePicture, ReadsBackWholeAndTheRightWayUp) {
  const uint64_t blue = GetParam();
  TZeltaQRCode code;
  code.Config(2, 4, blue);
  ASSERT_TRUE(code.SetValue("{\"dna\":\"0123456789ABCDEF\",\"hostname\":\"host\",\"user\":\"user\"}"));
  const uint32_t modules = static_cast<uint32_t>(code.QRData->width);
  const uint32_t side = modules * 4;
  const uint64_t stride = (3ull * side + 3) & ~3ull;
  TZeltaImage image;
  ASSERT_EQ(image.LoadFromMemory(&code.ValueBMP, ZIT_Detect), 0);
  EXPECT_EQ(image.ImageType, ZIT_BMP);
  EXPECT_EQ(image.ImageFormat, ZIF_BMPRows);
  EXPECT_EQ(image.Width, side);
  EXPECT_EQ(image.Height, side);
  ASSERT_EQ(image.Bitmap.Count(), stride * side);
  // Every module's top-left pixel: the symbol's own matrix, row 0 at the top; dark modules
  // carry the colour's byte as blue.
  for (uint32_t y = 0; y < modules; ++y)
    for (uint32_t x = 0; x < modules; ++x) {
      const uint8_t* rgb = image.Bitmap.FileData + stride * (y * 4) + 3 * (x * 4);
      bool dark = code.QRData->data[y * modules + x] & 1;
      ASSERT_EQ(rgb[0], dark ? 0 : 0xFF) << y << "," << x;
      ASSERT_EQ(rgb[1], dark ? 0 : 0xFF) << y << "," << x;
      ASSERT_EQ(rgb[2], dark ? static_cast<uint8_t>(blue) : 0xFF) << y << "," << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, QRCodePicture, ::testing::Values(0u, 0xFFu),
                         [](const ::testing::TestParamInfo<uint64_t>& row) { return row.param ? std::string("Blue") : std::string("Black"); });

}  // namespace
