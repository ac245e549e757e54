// Embedded files (pictures, fonts, icon) found by a resource name and an index text: first in the
// product's table, then in the shared one. Names and index texts are stored upper-case, with "_"
// where the source names had "-" or ".".
//
// The tables themselves are generated at build time (artwork/) into a library of their own that
// only the programs showing windows link; it installs them here before main. Where none is
// linked (the PKCS#11 module, the token extension) every lookup finds nothing.
#pragma once

#include <cstdint>

struct TZeltaResourceFile {
  const char* Name;      // the group
  const char* Indice;    // the index text within the group
  const char* FileName;  // descriptive: source file name and index, e.g. "00_PUSH_TOKORA.PNG_00"
  uint32_t Size;
  const uint8_t* Data;   // the complete PNG, TrueType or ICO file
};

class TZeltaResource {
 public:
  // The row (name, indexText), or null.
  static const TZeltaResourceFile* GetFile(const char* name, const char* indexText);
  // The same with the index formatted "%02d" (3 gives "03").
  static const TZeltaResourceFile* GetFile(const char* name, int index);
  // The name "DEFAULT", which no row carries.
  static const TZeltaResourceFile* GetFile(const char* indexText);

  // Called once by the generated tables, before main.
  static void InstallTables(const TZeltaResourceFile* product, uint32_t productCount,
                            const TZeltaResourceFile* shared, uint32_t sharedCount);
};

// Defined by the generated tables (TZeltaResourceData).
extern const TZeltaResourceFile ZeltaResourceListGlobal[];
extern const uint32_t QtdZeltaResourceListGlobal;
extern const TZeltaResourceFile ZeltaResourceListGlobalSystem[];
extern const uint32_t QtdZeltaResourceListGlobalSystem;
