// Shared libraries opened by name when they are first used instead of linked: a program, and
// above all the PKCS#11 module that every host loads, maps a library only if it calls it. A
// library's functions are reached through a table of typed pointers, one per function, declared
// with the library's own prototypes (decltype), so every call is checked against its header.
//
//   #define MY_FUNCTIONS(X) X(lib_open) X(lib_close)
//   struct TMyLibrary { void* Handle; MY_FUNCTIONS(TZELTA_LIBRARY_POINTER) };
//   ... TZELTA_LIBRARY_FIND fills the table, TZeltaSharedLibraryOnce loads it once per process.
#pragma once

#include <mutex>

// One member of a function table: a pointer typed as the library declares the function.
#define TZELTA_LIBRARY_POINTER(name) decltype(&::name) name;

// Fills table->name from table->Handle; on a missing function sets found to false (logged).
#define TZELTA_LIBRARY_FIND(table, soname, found, name)                                                      \
  (table)->name = reinterpret_cast<decltype(&::name)>(TZeltaSharedLibrary_Symbol((table)->Handle, soname, #name)); \
  if ((table)->name == nullptr) found = false;

// dlopen(soname) with RTLD_NOW | RTLD_LOCAL; null (the loader's reason logged) when it fails.
void* TZeltaSharedLibrary_Open(const char* soname);
// The address of a function of the library; null (logged with both names) when it lacks it.
void* TZeltaSharedLibrary_Symbol(void* handle, const char* soname, const char* name);
// Closes what Open opened (nothing for null).
void TZeltaSharedLibrary_Close(void* handle);

// A function table loaded at its first use, from whichever thread comes first, exactly once per
// process; later calls wait for that load and share its outcome. The library then stays loaded
// for the process's life: its global state (libcurl's global initialisation) must outlive any
// caller, and a failed load is not retried on every call. Constant-initialised, so it costs
// nothing at start-up.
template <typename Table>
class TZeltaSharedLibraryOnce {
 public:
  // load fills the table and answers whether it can be used.
  constexpr explicit TZeltaSharedLibraryOnce(bool (*load)(Table*)) : Load(load) {}
  TZeltaSharedLibraryOnce(const TZeltaSharedLibraryOnce&) = delete;
  TZeltaSharedLibraryOnce& operator=(const TZeltaSharedLibraryOnce&) = delete;

  // The table, or null when the library cannot be used.
  const Table* Get() {
    std::call_once(Once, [this] { Loaded = Load(&Functions); });
    return Loaded ? &Functions : nullptr;
  }

 private:
  bool (*Load)(Table*);
  std::once_flag Once;
  bool Loaded = false;
  Table Functions{};
};
