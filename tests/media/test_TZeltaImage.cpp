// The picture's loads and states: argument checks, a failed resource lookup that keeps the
// previous picture, detection, unknown types and the installation of decoded pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "MediaFixtures.h"
#include "TZeltaImage.h"

namespace {

// Six samples give three channels for each of the two pixels; the tests below only rely on the
// width being 2.
std::vector<uint8_t> TwoByOnePng() {
  PngPicture picture;
  picture.Width = 2;
  picture.ColorType = PNG_COLOR_TYPE_RGB;
  picture.Samples = {1, 2, 3, 4, 5, 6};
  return MakePng(picture);
}

// Each call breaks exactly one argument: a null resource name, a null second name, a null buffer
// with a length, a zero length, a null memory object and a null bitmap. Each must return the
// invalid-argument code, and an unchanged Width shows the loaded picture was not touched.
TEST(ImageLoads, ArgumentChecksLeaveThePictureAlone) {
  TZeltaImage image;
  // A successful load comes first so that Width holds a real size the failing calls could disturb.
  ASSERT_EQ(image.LoadFromResource("bkgHeader", "00", ZIT_PNG), 0);
  const uint32_t width = image.Width;
  EXPECT_EQ(image.LoadFromResource(nullptr, "00", ZIT_PNG), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.LoadFromResource("bkgHeader", nullptr, ZIT_PNG), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.LoadFromMemory(static_cast<const char*>(nullptr), 10, ZIT_PNG), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.LoadFromMemory("x", 0, ZIT_PNG), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.LoadFromMemory(static_cast<const TZeltaMemory*>(nullptr), ZIT_PNG), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.LoadBitmap(nullptr, 1, 1, ZIT_PNG, ZIF_RGBA), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(image.Width, width);
}

// A resource that cannot be found keeps the previous picture's size and pixel bytes. A failed
// decode behaves differently, as the next test shows.
TEST(ImageLoads, MissingResourceKeepsThePreviousPicture) {
  TZeltaImage image;
  ASSERT_EQ(image.LoadFromResource("bkgHeader", "00", ZIT_PNG), 0);
  const uint64_t bytes = image.Bitmap.Count();
  EXPECT_EQ(image.LoadFromResource("bkgHeader", "07", ZIT_PNG), QVERR_LOAD_FAILED);
  // 900 x 100 is what the first load produced, since the second one changed nothing.
  EXPECT_EQ(image.Width, 900u);
  EXPECT_EQ(image.Height, 100u);
  EXPECT_EQ(image.Bitmap.Count(), bytes);
}

// Once bytes have been copied into FileRaw, a decode failure resets the size and type but keeps
// the copy.
TEST(ImageLoads, FailedDecodeAfterTheCopyLeavesNoSize) {
  TZeltaImage image;
  std::vector<uint8_t> png = TwoByOnePng();
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(png.data()), static_cast<uint32_t>(png.size()), ZIT_PNG), 0);
  const char garbage[] = "neither a PNG nor a BMP";
  // sizeof includes the terminating NUL, which is why FileRaw's count is compared with sizeof and
  // not strlen.
  EXPECT_EQ(image.LoadFromMemory(garbage, sizeof(garbage), ZIT_Detect), QVERR_IMAGE_FORMAT);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Height, 0u);
  EXPECT_EQ(image.ImageType, ZIT_Detect);
  EXPECT_EQ(image.FileRaw.Count(), sizeof(garbage));
}

// The type is a raw value that is none of the named ones, so no decoder runs on what is a valid
// PNG and no size or pixels appear.
TEST(ImageLoads, TypeOutsideTheKnownOnesRunsNoDecoder) {
  TZeltaImage image;
  std::vector<uint8_t> png = TwoByOnePng();
  EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(png.data()), static_cast<uint32_t>(png.size()), 3),
            QVERR_IMAGE_FORMAT);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Bitmap.Count(), 0u);
}

// The failed BMP decode leaves the PNG bytes in FileRaw, so ProcessFileRaw with detection can
// decode them again without another load.
TEST(ImageLoads, PngAskedAsBmpFails) {
  TZeltaImage image;
  std::vector<uint8_t> png = TwoByOnePng();
  EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(png.data()), static_cast<uint32_t>(png.size()), ZIT_BMP),
            QVERR_IMAGE_FORMAT);
  EXPECT_EQ(image.ProcessFileRaw(ZIT_Detect), 0);
  EXPECT_EQ(image.ImageType, ZIT_PNG);
}

TEST(ImageLoads, DecodesTheBytesItAlreadyHolds) {
  TZeltaImage image;
  std::vector<uint8_t> png = TwoByOnePng();
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(png.data()), static_cast<uint32_t>(png.size()), ZIT_PNG), 0);
  // The source is the image's own FileRaw; the decode must succeed and the raw count must still
  // match the original file.
  EXPECT_EQ(image.LoadFromMemory(&image.FileRaw, ZIT_Detect), 0);
  EXPECT_EQ(image.Width, 2u);
  EXPECT_EQ(image.FileRaw.Count(), png.size());
}

TEST(ImageLoads, ClearEmptiesEverything) {
  TZeltaImage image;
  ASSERT_EQ(image.LoadFromResource("imgLogo", "00", ZIT_PNG), 0);
  EXPECT_EQ(image.Clear(), 0);
  EXPECT_EQ(image.Width, 0u);
  EXPECT_EQ(image.Height, 0u);
  EXPECT_EQ(image.ImageType, ZIT_Detect);
  EXPECT_EQ(image.ImageFormat, ZIF_RGBA);
  EXPECT_EQ(image.Bitmap.Count(), 0u);
  EXPECT_EQ(image.FileRaw.Count(), 0u);
}

// 2 x 3 RGBA needs 24 bytes. The marker 0x5A in the first byte shows the other buffer's pixels
// reached Bitmap.
TEST(ImageLoadBitmap, InstallsAnotherBuffersPixels) {
  TZeltaImage image;
  TZeltaMemory pixels;
  ASSERT_TRUE(pixels.Alloc(2 * 3 * 4));
  pixels.FileData[0] = 0x5A;
  EXPECT_EQ(image.LoadBitmap(&pixels, 2, 3, ZIT_PNG, ZIF_RGBA), 0);
  EXPECT_EQ(image.Width, 2u);
  EXPECT_EQ(image.Height, 3u);
  ASSERT_EQ(image.Bitmap.Count(), 24u);
  EXPECT_EQ(image.Bitmap.FileData[0], 0x5A);
}

// Uploads read width x height pixels of the format: a buffer with fewer bytes is refused.
TEST(ImageLoadBitmap, RefusesFewerBytesThanTheSizeSays) {
  // Each refusal is one byte short: RGBA 2 x 3 needs 24 and gets 23. A 3-wide BMP row is 9 bytes
  // padded to 12, so two rows need 24 and get 23.
  TZeltaImage image;
  TZeltaMemory pixels;
  ASSERT_TRUE(pixels.Alloc(2 * 3 * 4 - 1));
  EXPECT_EQ(image.LoadBitmap(&pixels, 2, 3, ZIT_PNG, ZIF_RGBA), QVERR_IMAGE_SIZE);
  TZeltaMemory rows;
  ASSERT_TRUE(rows.Alloc(12 * 2 - 1));
  EXPECT_EQ(image.LoadBitmap(&rows, 3, 2, ZIT_BMP, ZIF_BMPRows), QVERR_IMAGE_SIZE);  // rows padded to 12 bytes
  // Width is still zero because none of the refused buffers was installed.
  EXPECT_EQ(image.Width, 0u);
  // Sides of 0xFFFFFFFF multiply past 32 bits; the product must still be compared as a size and
  // refused.
  EXPECT_EQ(image.LoadBitmap(&pixels, 0xFFFFFFFFu, 0xFFFFFFFFu, ZIT_PNG, ZIF_RGBA), QVERR_IMAGE_SIZE);
}

}  // namespace
