// The PNG decoder on libpng's simplified reader: palette, grey, 16-bit and alpha inputs all
// arrive as 8-bit RGBA, rows top to bottom.
#include <png.h>

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaImage.h"

TQVError TZeltaImage::ProcessFileRaw_PNG() {
  ZTRACE();
  Width = Height = 0;
  Bitmap.Clear();
  if (FileRaw.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Arquivo de imagem vazio, FileRaw.FileData=[%p] FileRaw.LenFileData=[%d]\n",
         static_cast<void*>(FileRaw.FileData), static_cast<int>(FileRaw.Count()));
    return QVERR_NO_INPUT;
  }
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, FileRaw.FileData, FileRaw.Count())) {
    // libpng has released the record itself.
    ZLOG(ZLVL_ERROR, "Falha na 'png_image_begin_read_from_memory'\n");
    ZLOG(ZLVL_DETAIL, "png: %s\n", image.message);
    return QVERR_IMAGE_FORMAT;
  }
  image.format = PNG_FORMAT_RGBA;
  const uint32_t width = image.width, height = image.height;
  const uint64_t size = static_cast<uint64_t>(width) * height * 4;
  // From the header alone: a few bytes may announce a picture of gigabytes.
  if (width == 0 || height == 0 || width > ZELTA_IMAGE_MAX_SIDE || height > ZELTA_IMAGE_MAX_SIDE ||
      size > ZELTA_IMAGE_MAX_PIXEL_BYTES) {
    ZLOG(ZLVL_ERROR, "Imagem PNG fora dos limites, Width=[%u] Height=[%u] maximo=[%u] MaxBytes=[%llu]\n", width,
         height, static_cast<unsigned>(ZELTA_IMAGE_MAX_SIDE),
         static_cast<unsigned long long>(ZELTA_IMAGE_MAX_PIXEL_BYTES));
    png_image_free(&image);
    return QVERR_IMAGE_ALLOC;
  }
  if (!Bitmap.Alloc(size) || Bitmap.Count() != size) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar FileData, Size=[%llu]\n", static_cast<unsigned long long>(size));
    Bitmap.Clear();
    png_image_free(&image);
    return QVERR_IMAGE_ALLOC;
  }
  if (!png_image_finish_read(&image, nullptr, Bitmap.FileData, 0, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na 'png_image_finish_read'\n");
    ZLOG(ZLVL_DETAIL, "png: %s\n", image.message);
    Bitmap.Clear();
    png_image_free(&image);
    return QVERR_IMAGE_DECODE;
  }
  png_image_free(&image);
  return LoadBitmap(&Bitmap, width, height, ZIT_PNG, ZIF_RGBA);
}
