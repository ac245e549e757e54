/*
 * Resolves libcurl's functions into a table of pointers: TZeltaCurlLibrary_Open maps one library
 * and looks up every listed function, and the process-wide table is filled by LoadProcessCurl
 * through processCurl and returned by TZeltaCurlLibrary_Get.
 */
#include "TZeltaCurlLibrary.h"

#include <cstring>

#include "TZeltaDebug.h"

namespace {

const char kCurlSoname[] = "libcurl.so.4";

bool LoadProcessCurl(TZeltaCurlLibrary* library) {
  if (!TZeltaCurlLibrary_Open(kCurlSoname, library)) return false;
  // curl_global_init is not thread-safe in every libcurl version: it runs here, once. It is never
  // undone, since the host process may use libcurl itself.
  library->GlobalInitResult = library->curl_global_init(CURL_GLOBAL_ALL);
  // A failed global initialisation is only logged and kept in GlobalInitResult; the library is
  // still handed out.
  if (library->GlobalInitResult != CURLE_OK)
    ZLOG(ZLVL_ERROR, "Erro curl_global_init, resultCurl=[%d][%s]", static_cast<int>(library->GlobalInitResult),
         library->curl_easy_strerror(library->GlobalInitResult));
  return true;
}

TZeltaSharedLibraryOnce<TZeltaCurlLibrary> processCurl(LoadProcessCurl);

}  // namespace

bool TZeltaCurlLibrary_Open(const char* soname, TZeltaCurlLibrary* library) {
  if (!library) return false;
  memset(library, 0, sizeof(*library));
  library->Handle = TZeltaSharedLibrary_Open(soname);
  if (!library->Handle) return false;
  bool found = true;
#define TZELTA_CURL_FIND(name) TZELTA_LIBRARY_FIND(library, soname, found, name)
  TZELTA_CURL_FUNCTIONS(TZELTA_CURL_FIND)
#undef TZELTA_CURL_FIND
  if (!found) {
    TZeltaSharedLibrary_Close(library->Handle);
    // Cleared again so the caller never keeps pointers into the closed library.
    memset(library, 0, sizeof(*library));
  }
  return found;
}

const TZeltaCurlLibrary* TZeltaCurlLibrary_Get() { return processCurl.Get(); }
