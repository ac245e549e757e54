/*
 * Opens libqrencode through TZeltaSharedLibraryOnce, which runs LoadProcessQRencode at most once,
 * and resolves every function named in TZELTA_QRENCODE_FUNCTIONS; when any one is missing the
 * handle is closed again.
 */
#include "TZeltaQRencodeLibrary.h"

#include <cstring>

namespace {

const char kQRencodeSoname[] = "libqrencode.so.4";

bool LoadProcessQRencode(TZeltaQRencodeLibrary* library) {
  memset(library, 0, sizeof(*library));
  library->Handle = TZeltaSharedLibrary_Open(kQRencodeSoname);
  if (!library->Handle) return false;
  bool found = true;
#define TZELTA_QRENCODE_FIND(name) TZELTA_LIBRARY_FIND(library, kQRencodeSoname, found, name)
  TZELTA_QRENCODE_FUNCTIONS(TZELTA_QRENCODE_FIND)
#undef TZELTA_QRENCODE_FIND
  if (!found) {
    TZeltaSharedLibrary_Close(library->Handle);
    // Zeroed again so that no function pointer into the closed library is left behind.
    memset(library, 0, sizeof(*library));
  }
  return found;
}

TZeltaSharedLibraryOnce<TZeltaQRencodeLibrary> processQRencode(LoadProcessQRencode);

}  // namespace

const TZeltaQRencodeLibrary* TZeltaQRencodeLibrary_Get() { return processQRencode.Get(); }
