#include "TZeltaX11Library.h"

#include <dlfcn.h>

#include <cstring>

#include "TZeltaDebug.h"

namespace {

const char kX11Soname[] = "libX11.so.6";

}  // namespace

bool TZeltaX11Library_Load(TZeltaX11Library* library) {
  if (!library) return false;
  memset(library, 0, sizeof(*library));
  library->Handle = dlopen(kX11Soname, RTLD_NOW | RTLD_LOCAL);
  if (!library->Handle) {
    const char* reason = dlerror();
    ZLOG(ZLVL_ERROR, "Falha ao carregar %s: %s\n", kX11Soname, reason ? reason : "");
    return false;
  }
#define TZELTA_X11_FIND(name)                                                               \
  library->name = reinterpret_cast<decltype(&::name)>(dlsym(library->Handle, #name));       \
  if (!library->name) {                                                                     \
    ZLOG(ZLVL_ERROR, "Funcao %s ausente em %s\n", #name, kX11Soname);                       \
    TZeltaX11Library_Unload(library);                                                       \
    return false;                                                                           \
  }
  TZELTA_X11_FUNCTIONS(TZELTA_X11_FIND)
#undef TZELTA_X11_FIND
  return true;
}

void TZeltaX11Library_Unload(TZeltaX11Library* library) {
  if (!library) return;
  if (library->Handle) dlclose(library->Handle);
  memset(library, 0, sizeof(*library));
}
