// TZeltaFile::GetHash: the digest of the whole open file, leaving the stream where it was.
#include <cstdio>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaFile.h"

namespace {
// Error codes used only by GetHash, returned alongside the shared QVERR values.
enum : TQVError { FILE_HASH_NOT_REWINDABLE = 57, FILE_HASH_CONFIG = 64 };
}

// The digest goes into result only when hashing succeeds; on any failure result is left untouched.
TQVError TZeltaFile::GetHash(TZeltaMemory* result, uint32_t algorithm, uint32_t shaVariant) {
  ZTRACE();
  if (result == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Result=[%p]\n", static_cast<void*>(result));
    return QVERR_INVALID_ARGUMENT;
  }
  // The offset is saved before First() so it can be restored at the end; with no stream the offset
  // is -1 and the call fails before hashing.
  const off_t position = Stream ? ftello(Stream) : -1;
  if (position < 0 || !First()) {
    ZLOG(ZLVL_ERROR, "Falha ao posicionar o arquivo no inicio, Stream=[%p]\n", static_cast<void*>(Stream));
    return FILE_HASH_NOT_REWINDABLE;
  }
  TQVError code;
  TZeltaCrypto crypto;
  if (!crypto.Config(algorithm, shaVariant)) {
    code = FILE_HASH_CONFIG;
  } else {
    code = crypto.ComputeFileHash(this);
    if (code == 0) {
      result->Clear();
      result->Add(&crypto.DataResult);
    }
  }
  // Reached on every path after the rewind, config failures included, so the caller's read
  // position survives.
  fseeko(Stream, position, SEEK_SET);
  return code;
}
