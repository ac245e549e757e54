// A host program that loads the library named by its argument and unloads it again, as a host
// application that only probes a PKCS#11 module does. 0 when both worked.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  return dlclose(library) == 0 ? 0 : 1;
}
