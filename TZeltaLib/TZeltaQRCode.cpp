/*
 * Turns a text into a QR symbol through the dynamically loaded libqrencode, then renders that
 * symbol as a complete 24-bit BMP file held in memory. SetValue and Config both lead into Update.
 * Update frees any earlier symbol and picture, encodes the stored text at level H in 8-bit mode,
 * and has WriteBMP size the picture through TZeltaQRCode_BMPSize and paint it. Every failure in
 * Update clears the text, the symbol and the picture together. WriteToFileBMP only saves a picture
 * that already exists.
 */
#include "TZeltaQRCode.h"

#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaQRencodeLibrary.h"

namespace {

// A colour of 0 gives black dark modules, since green and red are always written as 0; 40 is the
// largest QR version.
enum : uint64_t { kDefaultVersion = 2, kDefaultPrescaler = 4, kDefaultColor = 0, kMaxVersion = 40 };

// Stores the low 16 bits little-endian, as BMP header fields require, so 0x4D42 becomes the bytes
// 0x42 0x4D.
void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Writing byte by byte keeps the header independent of host byte order and alignment.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Each bound is checked by division, so no product can overflow. Example: 25 modules at prescaler
// 4 give width 100, rowBytes (300+3)&~3 = 300 and a file of 54+300*100 = 30054 bytes. Width 101
// would pad 303 up to 304.
bool TZeltaQRCode_BMPSize(uint64_t modules, uint64_t prescaler, TZeltaQRCodeBMPSize* size) {
  if (!size || modules == 0 || prescaler == 0) return false;
  // bfSize is 32 bits wide, so the whole file must stay below 4 GiB; this also bounds W and S.
  const uint64_t maxFile = 0xFFFFFFFFull;
  if (prescaler > maxFile / modules) return false;
  uint64_t width = modules * prescaler;
  if (width > maxFile / 3) return false;
  uint64_t rowBytes = (3 * width + 3) & ~3ull;
  // Guarantees that 54 + rowBytes*width still fits the 32-bit bfSize field.
  if (rowBytes > (maxFile - ZELTA_BMP_HEADER_SIZE) / width) return false;
  size->Width = width;
  size->RowBytes = rowBytes;
  size->FileSize = ZELTA_BMP_HEADER_SIZE + rowBytes * width;
  return true;
}

// Members are zeroed before Clear so that it never frees an uninitialised pointer; with no text
// yet, the Update inside Config builds nothing and succeeds.
TZeltaQRCode::TZeltaQRCode() : PrescalerBMP(0), ColorRGB(0), CodeVersion(0), QRData(nullptr) {
  ZTRACE();
  Clear(true);
  Config(kDefaultVersion, kDefaultPrescaler, kDefaultColor);
}

TZeltaQRCode::~TZeltaQRCode() {
  ZTRACE();
  Clear(true);
}

bool TZeltaQRCode::Clear(bool clearValue) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s ClearValue=[%d]>\n", __func__, clearValue ? 1 : 0);
  if (clearValue) Value.Clear();
  // A symbol exists only when the library that made it was loaded.
  if (QRData) TZeltaQRencodeLibrary_Get()->QRcode_free(QRData);
  // Reset so that a later Clear or the destructor cannot free the same symbol twice.
  QRData = nullptr;
  ValueBMP.Clear();
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
  return true;
}

// New settings take effect at once, because Update rebuilds from the stored text; its result is
// dropped, so a failure shows only as QRData null with the text cleared.
void TZeltaQRCode::Config(uint64_t setCodeVersion, uint64_t setPrescalerBMP, uint64_t setColorRGB) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetCodeVersion=[%d] SetPrescalerBMP=[%d] SetColorRGB=[0x%08x]>\n", __func__,
       static_cast<int>(setCodeVersion), static_cast<int>(setPrescalerBMP), static_cast<unsigned>(setColorRGB));
  CodeVersion = setCodeVersion;
  PrescalerBMP = setPrescalerBMP;
  ColorRGB = setColorRGB;
  Update();
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

bool TZeltaQRCode::SetValue(const char* newValue) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s NewValue=[%p]>\n", __func__, static_cast<const void*>(newValue));
  Clear(true);
  if (newValue) Value.Add(newValue);
  bool result = Update();
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaQRCode::Update() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  if (Value.Count() == 0) {
    ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, 1);
    return true;
  }
  // Drops the old symbol and picture but keeps the text that is about to be encoded.
  Clear(false);
  // A version past the largest is refused by the library (EINVAL) like any other bad version.
  int version = CodeVersion > kMaxVersion ? -1 : static_cast<int>(CodeVersion);
  // libqrencode is opened by the first symbol built.
  const TZeltaQRencodeLibrary* qrencode = TZeltaQRencodeLibrary_Get();
  if (!qrencode) {
    ZLOG(ZLVL_ERROR, "Falha na QRcode_encodeString\n");
    Clear(true);
    return false;
  }
  // Cleared so the errno logged below comes from this call alone.
  errno = 0;
  QRData = qrencode->QRcode_encodeString(Value.Text(), version, QR_ECLEVEL_H, QR_MODE_8, 1);
  if (!QRData) {
    // Saved before logging, since the logging calls may change errno.
    int cause = errno;
    ZLOG(ZLVL_ERROR, "Falha na QRcode_encodeString\n");
    // ERANGE: the text does not fit the largest symbol at level H.
    ZLOG(ZLVL_ERROR, "QRcode_encodeString errno=[%d] (%s) LenValue=[%llu] CodeVersion=[%llu]\n", cause,
         strerror(cause), static_cast<unsigned long long>(Value.Count()),
         static_cast<unsigned long long>(CodeVersion));
    Clear(true);
    return false;
  }
  // A symbol without its picture is not kept.
  if (!WriteBMP()) {
    Clear(true);
    return false;
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, 1);
  return true;
}

// Needs QRData to be non-null. Light modules are never written: the background fill makes them
// white, and the picture has no quiet zone.
bool TZeltaQRCode::WriteBMP() {
  uint64_t modules = static_cast<uint64_t>(QRData->width);
  TZeltaQRCodeBMPSize size{};
  bool sized = TZeltaQRCode_BMPSize(modules, PrescalerBMP, &size);
  // The Count check also rejects an allocation that reports success with a different size.
  if (!sized || !ValueBMP.Alloc(size.FileSize) || ValueBMP.Count() != size.FileSize) {
    ZLOG(ZLVL_ERROR, "Falha na ValueBMP.Alloc, SizeValueBMP=[%llu]\n",
         static_cast<unsigned long long>(sized ? size.FileSize : 0));
    return false;
  }
  uint8_t* bytes = ValueBMP.FileData;
  // 0xFF paints every pixel white and also fills the row padding.
  memset(bytes, 0xFF, size.FileSize);

  uint32_t width = static_cast<uint32_t>(size.Width);
  PutU16(bytes + 0, 0x4D42);  // "BM"
  PutU32(bytes + 2, static_cast<uint32_t>(size.FileSize));
  PutU16(bytes + 6, 0);
  PutU16(bytes + 8, 0);
  PutU32(bytes + 10, ZELTA_BMP_HEADER_SIZE);
  // 40 is the info-header size; 14 file-header bytes plus 40 make the 54-byte offset.
  PutU32(bytes + 14, 40);
  PutU32(bytes + 18, width);
  PutU32(bytes + 22, static_cast<uint32_t>(-static_cast<int64_t>(width)));  // negative: top row first
  PutU16(bytes + 26, 1);
  PutU16(bytes + 28, 24);
  memset(bytes + 30, 0, ZELTA_BMP_HEADER_SIZE - 30);  // no compression, sizes, resolutions, palette

  const uint64_t scale = PrescalerBMP;
  const uint8_t blue = static_cast<uint8_t>(ColorRGB);
  for (uint64_t y = 0; y < modules; ++y) {
    for (uint64_t x = 0; x < modules; ++x) {
      // In libqrencode's module bytes, bit 0 set means a dark module.
      if ((QRData->data[y * modules + x] & 1) == 0) continue;
      for (uint64_t r = y * scale; r < (y + 1) * scale; ++r) {
        // Header, plus r padded rows, plus 3 bytes per pixel; at prescaler 4, module x=2 starts at
        // pixel column 8, byte 24 of the row.
        uint8_t* pixel = bytes + ZELTA_BMP_HEADER_SIZE + size.RowBytes * r + 3 * x * scale;
        for (uint64_t c = 0; c < scale; ++c, pixel += 3) {
          // BMP pixels are stored as blue, green, red.
          pixel[0] = blue;
          pixel[1] = 0;
          pixel[2] = 0;
        }
      }
    }
  }
  return true;
}

bool TZeltaQRCode::WriteToFileBMP(const char* fileName) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s QRData=[%p]>\n", __func__, static_cast<void*>(QRData));
  // Succeeds only when both a symbol and its picture exist and a name is given.
  bool result = QRData && ValueBMP.Count() > 0 && fileName && ValueBMP.SaveToFile(fileName);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}
