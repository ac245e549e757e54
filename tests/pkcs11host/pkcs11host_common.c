/* What every host program shares: the failure count and loading the module. */
#include <dlfcn.h>

#include "pkcs11host.h"

int failures = 0;

CK_FUNCTION_LIST_PTR Load(const char* module, void** library) {
  *library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (!*library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return NULL;
  }
  CK_C_GetFunctionList get = (CK_C_GetFunctionList)dlsym(*library, "C_GetFunctionList");
  CK_FUNCTION_LIST_PTR list = NULL;
  if (!get || get(&list) != CKR_OK) return NULL;
  return list;
}
