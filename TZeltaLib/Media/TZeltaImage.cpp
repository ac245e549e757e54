// TZeltaImage: loads into FileRaw, type detection and the installation of decoded pixels.
#include "TZeltaImage.h"

#include "TZeltaDebug.h"
#include "TZeltaResource.h"

namespace {

// Bytes the pixels of a picture take in a format (64 bits: the product of two 32-bit sides).
uint64_t BitmapBytes(uint32_t width, uint32_t height, TZeltaImageFormat format) {
  // BMP rows are padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16, so 3 rows take 48.
  // RGBA at 5x3 takes 60. The sum is 64-bit, so 4096 x 4096 x 4 cannot wrap.
  if (format == ZIF_BMPRows) return ((static_cast<uint64_t>(width) * 3 + 3) & ~3ull) * height;
  return static_cast<uint64_t>(width) * height * 4;
}

}  // namespace

// The fields are set in the initialiser list, and Clear resets the buffers as well.
TZeltaImage::TZeltaImage() : Width(0), Height(0), ImageType(ZIT_Detect), ImageFormat(ZIF_RGBA) { Clear(); }

TZeltaImage::~TZeltaImage() { Clear(); }

// Width 0 and Height 0 mark a picture that is not decoded. Both the encoded and the decoded bytes
// are dropped.
TQVError TZeltaImage::Clear() {
  Width = 0;
  Height = 0;
  ImageType = ZIT_Detect;
  ImageFormat = ZIF_RGBA;
  Bitmap.Clear();
  FileRaw.Clear();
  return QVERR_SUCCESS;
}

TQVError TZeltaImage::LoadFromResource(const char* Name, const char* Indice, TZeltaImageType type) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s Name=[%p] Indice=[%p] LoadImageType=[%d]>\n", __func__, static_cast<const void*>(Name),
       static_cast<const void*>(Indice), static_cast<int>(type));
  if (!Name || !Indice) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Name=[%p] Indice=[%p]\n", static_cast<const void*>(Name),
         static_cast<const void*>(Indice));
    return QVERR_INVALID_ARGUMENT;
  }
  const TZeltaResourceFile* file = TZeltaResource::GetFile(Name, Indice);
  if (!file) {
    // The picture shown so far stays.
    ZLOG(ZLVL_ERROR, "Falha ao carregar Image do resource, Name=[%s] Indice=[%s]\n", Name, Indice);
    return QVERR_LOAD_FAILED;
  }
  // LoadFromMemory clears the current picture before it copies the resource bytes.
  TQVError result = LoadFromMemory(reinterpret_cast<const char*>(file->Data), file->Size, type);
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%d]>\n", __func__, result);
  return result;
}

TQVError TZeltaImage::LoadFromMemory(const char* FileData, uint32_t LenFileData, TZeltaImageType type) {
  ZTRACE();
  if (!FileData || LenFileData == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileData=[%p] LenFileData=[%d]\n", static_cast<const void*>(FileData),
         static_cast<int>(LenFileData));
    return QVERR_INVALID_ARGUMENT;
  }
  // Cleared first, so a failed copy leaves an empty image rather than a mix of old and new.
  Clear();
  if (!FileRaw.Add(FileData, LenFileData)) {
    ZLOG(ZLVL_ERROR, "Falha na FileRaw.Add\n");
    Clear();
    return QVERR_LOAD_FAILED;
  }
  return ProcessFileRaw(type);
}

TQVError TZeltaImage::LoadFromMemory(const TZeltaMemory* buffer, TZeltaImageType type) {
  ZTRACE();
  if (!buffer) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaMemory=[%p]\n", static_cast<const void*>(buffer));
    return QVERR_INVALID_ARGUMENT;
  }
  // Clear would empty FileRaw, which is the very buffer to decode.
  if (buffer == &FileRaw) {
    // Decoding the bytes already held: only the decoded part is dropped.
    Width = Height = 0;
    ImageType = ZIT_Detect;
    ImageFormat = ZIF_RGBA;
    Bitmap.Clear();
    return ProcessFileRaw(type);
  }
  Clear();
  // Unlike the pointer overload, an empty buffer is not refused here: FileRaw stays empty and the
  // decoders decide.
  if (buffer->Count() > 0 && !FileRaw.Add(buffer->FileData, buffer->Count())) {
    ZLOG(ZLVL_ERROR, "Falha na FileRaw.Add\n");
    Clear();
    return QVERR_LOAD_FAILED;
  }
  return ProcessFileRaw(type);
}

TQVError TZeltaImage::LoadFromFile(const char* FileName, TZeltaImageType type) {
  ZTRACE();
  if (!FileName) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileName=[%p]\n", static_cast<const void*>(FileName));
    return QVERR_INVALID_ARGUMENT;
  }
  Clear();
  if (!FileRaw.LoadFromFile(FileName)) {
    ZLOG(ZLVL_ERROR, "Falha na FileRaw.LoadFromFile, FileName=[%s]\n", FileName);
    Clear();
    return QVERR_LOAD_FAILED;
  }
  return ProcessFileRaw(type);
}

TQVError TZeltaImage::ProcessFileRaw(TZeltaImageType type) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s LoadImageType=[%d]>\n", __func__, static_cast<int>(type));
  TQVError result;
  switch (type) {
    case ZIT_PNG:
      result = ProcessFileRaw_PNG();
      break;
    case ZIT_BMP:
      result = ProcessFileRaw_BMP();
      break;
    // PNG is tried first, and BMP only when PNG fails, because || stops at the first success.
    case ZIT_Detect:
      // The decoders' own codes are not passed on: neither format is 23.
      result = QVERR_IMAGE_FORMAT;
      if (ProcessFileRaw_PNG() == QVERR_SUCCESS || ProcessFileRaw_BMP() == QVERR_SUCCESS) result = QVERR_SUCCESS;
      break;
    default:
      result = QVERR_IMAGE_FORMAT;
      break;
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%d]>\n", __func__, result);
  return result;
}

// Example: width 5 and height 3 in BMP rows needs 48 bytes. More bytes are accepted and kept;
// fewer are refused, and the image is left as it was.
TQVError TZeltaImage::LoadBitmap(TZeltaMemory* SetBitmap, uint32_t width, uint32_t height, TZeltaImageType type,
                                 TZeltaImageFormat format) {
  ZTRACE();
  if (!SetBitmap) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetBitmap=[%p]\n", static_cast<const void*>(SetBitmap));
    return QVERR_INVALID_ARGUMENT;
  }
  // The pixels are uploaded as width x height of the format: fewer bytes would be read past.
  uint64_t needed = BitmapBytes(width, height, format);
  if (SetBitmap->Count() < needed) {
    ZLOG(ZLVL_ERROR, "Bitmap menor que a imagem, LenBitmap=[%llu] esperado=[%llu] Width=[%u] Height=[%u]\n",
         static_cast<unsigned long long>(SetBitmap->Count()), static_cast<unsigned long long>(needed), width, height);
    return QVERR_IMAGE_SIZE;
  }
  // When SetBitmap is Bitmap itself, the pixels are already in place, and clearing it first would
  // drop them.
  if (SetBitmap != &Bitmap) {
    Bitmap.Clear();
    if (!Bitmap.Add(SetBitmap->FileData, SetBitmap->Count())) {
      ZLOG(ZLVL_ERROR, "Falha na Bitmap.Add\n");
      Bitmap.Clear();
      return QVERR_LOAD_FAILED;
    }
  }
  ImageType = type;
  ImageFormat = format;
  // Last: a picture counts as decoded once its size is set.
  Width = width;
  Height = height;
  return QVERR_SUCCESS;
}
