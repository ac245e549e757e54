// The BMP decoder: uncompressed 24-bit pictures whose header, row stride and sizes agree with the
// loaded bytes. Rows come out top first and in R, G, B order, each keeping the file's padding to
// a multiple of 4 bytes (the QR-code picture is such a file).
#include <cstdlib>

#include "TZeltaDebug.h"
#include "TZeltaImage.h"

namespace {

enum : uint32_t { kFileHeaderSize = 14, kInfoHeaderSize = 40, kHeadersSize = kFileHeaderSize + kInfoHeaderSize };

uint32_t U16(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8); }
uint32_t U32(const uint8_t* at) { return U16(at) | (U16(at + 2) << 16); }

}  // namespace

TQVError TZeltaImage::ProcessFileRaw_BMP() {
  ZTRACE();
  Width = Height = 0;
  Bitmap.Clear();
  const uint8_t* file = FileRaw.FileData;
  const uint64_t loaded = FileRaw.Count();
  if (loaded == 0) {
    ZLOG(ZLVL_ERROR, "Arquivo de imagem vazio, FileRaw.FileData=[%p] FileRaw.LenFileData=[%d]\n",
         static_cast<const void*>(file), static_cast<int>(loaded));
    return QVERR_NO_INPUT;
  }
  uint32_t bfType = loaded >= 2 ? U16(file) : 0;
  if (bfType != 0x4D42) {
    ZLOG(ZLVL_ERROR, "N\xE3o foi encontrado BMP Format 'BM', kFileHeader->bfType=[%04X]\n", bfType);
    return QVERR_IMAGE_FORMAT;
  }
  if (loaded < kHeadersSize) {
    ZLOG(ZLVL_ERROR, "Cabecalho BMP incompleto, LenFileData=[%llu] esperado=[%d]\n",
         static_cast<unsigned long long>(loaded), static_cast<int>(kHeadersSize));
    return QVERR_IMAGE_SIZE;
  }
  const uint32_t bfSize = U32(file + 2);
  const uint32_t bfOffBits = U32(file + 10);
  const uint32_t biSize = U32(file + 14);
  const int32_t biWidth = static_cast<int32_t>(U32(file + 18));
  const int32_t biHeight = static_cast<int32_t>(U32(file + 22));
  const uint32_t biBitCount = U16(file + 28);
  const uint32_t biCompression = U32(file + 30);
  if (bfSize < kHeadersSize) {
    ZLOG(ZLVL_ERROR, "Tamanho minimo esperado da imagem invalido, kFileHeader->bfSize=[%d] esperado=[%d]\n",
         static_cast<int>(bfSize), static_cast<int>(kHeadersSize));
    return QVERR_IMAGE_SIZE;
  }
  if (biCompression != 0) {
    ZLOG(ZLVL_ERROR, "Compressao nao implementada, kInfoHeader->biCompression=[%d]\n", static_cast<int>(biCompression));
    return QVERR_IMAGE_COMPRESSION;
  }
  if (biSize < kInfoHeaderSize || biBitCount != 24) {
    ZLOG(ZLVL_ERROR, "Formato BMP nao implementado, kInfoHeader->biSize=[%u] kInfoHeader->biBitCount=[%u]\n", biSize,
         biBitCount);
    return QVERR_IMAGE_COMPRESSION;
  }
  // 64 bits throughout: |INT32_MIN| and stride x height do not fit 32.
  const int64_t width = biWidth;
  const int64_t height = std::llabs(static_cast<long long>(biHeight));
  if (width <= 0 || height <= 0 || width > ZELTA_IMAGE_MAX_SIDE || height > ZELTA_IMAGE_MAX_SIDE) {
    ZLOG(ZLVL_ERROR, "Dimensoes BMP invalidas, biWidth=[%d] biHeight=[%d] maximo=[%u]\n", biWidth, biHeight,
         static_cast<unsigned>(ZELTA_IMAGE_MAX_SIDE));
    return QVERR_IMAGE_SIZE;
  }
  const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~3ull;
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(height);
  if (pixelBytes > ZELTA_IMAGE_MAX_PIXEL_BYTES) {
    ZLOG(ZLVL_ERROR, "Imagem BMP acima do limite, Pixels=[%llu] maximo=[%llu]\n",
         static_cast<unsigned long long>(pixelBytes), static_cast<unsigned long long>(ZELTA_IMAGE_MAX_PIXEL_BYTES));
    return QVERR_IMAGE_SIZE;
  }
  // Every size sum in 64 bits: 14 + biSize wraps in 32 for biSize >= 0xFFFFFFF2, which would let
  // the pixels start inside the header.
  const uint64_t headersEnd = static_cast<uint64_t>(kFileHeaderSize) + biSize;
  if (bfSize > loaded || static_cast<uint64_t>(bfOffBits) < headersEnd || bfOffBits > bfSize ||
      pixelBytes > static_cast<uint64_t>(bfSize) - bfOffBits) {
    ZLOG(ZLVL_ERROR,
         "Tamanhos BMP nao conferem, bfSize=[%u] bfOffBits=[%u] LenFileData=[%llu] Pixels esperados=[%llu]\n", bfSize,
         bfOffBits, static_cast<unsigned long long>(loaded), static_cast<unsigned long long>(pixelBytes));
    return QVERR_IMAGE_SIZE;
  }
  if (!Bitmap.Alloc(pixelBytes) || Bitmap.Count() != pixelBytes) {
    ZLOG(ZLVL_ERROR, "Falha na Bitmap.Add carregando Bits\n");
    Bitmap.Clear();
    return QVERR_LOAD_FAILED;
  }
  // A positive biHeight stores the bottom row first; pixels are stored B, G, R.
  const bool bottomUp = biHeight > 0;
  const uint8_t* pixels = file + bfOffBits;
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* in = pixels + stride * static_cast<uint64_t>(bottomUp ? height - 1 - row : row);
    uint8_t* out = Bitmap.FileData + stride * static_cast<uint64_t>(row);
    for (int64_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return LoadBitmap(&Bitmap, static_cast<uint32_t>(width), static_cast<uint32_t>(height), ZIT_BMP, ZIF_BMPRows);
}
