/*
 * Loads libX11 at run time into a table of function pointers: Load zeroes the table, opens the
 * library and resolves each name listed in TZELTA_X11_FUNCTIONS; Unload closes it and zeroes the
 * table again.
 */
#include "TZeltaX11Library.h"

#include <cstring>

#include "TZeltaSharedLibrary.h"

namespace {

const char kX11Soname[] = "libX11.so.6";

}  // namespace

bool TZeltaX11Library_Load(TZeltaX11Library* library) {
  if (!library) return false;
  // Zeroed first, so a failed open leaves every pointer null.
  memset(library, 0, sizeof(*library));
  library->Handle = TZeltaSharedLibrary_Open(kX11Soname);
  if (!library->Handle) return false;
  bool found = true;
#define TZELTA_X11_FIND(name) TZELTA_LIBRARY_FIND(library, kX11Soname, found, name)
  TZELTA_X11_FUNCTIONS(TZELTA_X11_FIND)
#undef TZELTA_X11_FIND
  if (!found) TZeltaX11Library_Unload(library);
  // On any missing function the table has already been unloaded and cleared, so a false result
  // never leaves a handle open.
  return found;
}

void TZeltaX11Library_Unload(TZeltaX11Library* library) {
  if (!library) return;
  TZeltaSharedLibrary_Close(library->Handle);
  memset(library, 0, sizeof(*library));
}
