/*
 * Thin wrappers over dlopen, dlsym and dlclose that log each failure. Open and Symbol turn a null
 * name or handle into a null result, and Close ignores null.
 */
#include "TZeltaSharedLibrary.h"

#include <dlfcn.h>

#include "TZeltaDebug.h"

void* TZeltaSharedLibrary_Open(const char* soname) {
  void* handle = soname ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!handle) {
    // dlerror is read only after a real dlopen failure; a null name never reaches the loader.
    const char* reason = soname ? dlerror() : "no name";
    ZLOG(ZLVL_ERROR, "Falha ao carregar %s: %s\n", soname ? soname : "", reason ? reason : "");
  }
  return handle;
}

void* TZeltaSharedLibrary_Symbol(void* handle, const char* soname, const char* name) {
  void* symbol = handle && name ? dlsym(handle, name) : nullptr;
  if (!symbol) ZLOG(ZLVL_ERROR, "Funcao %s ausente em %s\n", name ? name : "", soname ? soname : "");
  return symbol;
}

void TZeltaSharedLibrary_Close(void* handle) {
  if (handle) dlclose(handle);
}
