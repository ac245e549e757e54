// Lookup of the embedded files in the installed tables (product table first, then the shared one).
#include "TZeltaResource.h"

#include <cstdio>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

namespace {

// Written once by the tables' initialiser before main; read-only afterwards.
struct InstalledTables {
  // Product is searched before Shared, so a product row hides a shared row with the same name and
  // index.
  const TZeltaResourceFile* Product;
  uint32_t ProductCount;
  const TZeltaResourceFile* Shared;
  uint32_t SharedCount;
};
// Until InstallTables runs, both tables are null and every lookup misses.
InstalledTables installed = {nullptr, 0, nullptr, 0};

// Upper case (ASCII), then "-" and "." become "_", as the tables store them.
void ToStoredForm(const char* text, TZeltaMemory* out) {
  // Only ASCII letters change case; for example "push-tokora.png" becomes "PUSH_TOKORA_PNG".
  out->Clear();
  out->Add(text, strlen(text));
  for (uint64_t i = 0; i < out->LenFileData; ++i) {
    uint8_t c = out->FileData[i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c == '-' || c == '.') c = '_';
    out->FileData[i] = c;
  }
}

const TZeltaResourceFile* Search(const TZeltaResourceFile* table, uint32_t count, const char* name,
                                 const char* index) {
  // A linear scan needing an exact match of both name and index. A null table finds nothing
  // whatever its count.
  for (uint32_t i = 0; table && i < count; ++i) {
    if (strcmp(table[i].Name, name) == 0 && strcmp(table[i].Indice, index) == 0) return &table[i];
  }
  return nullptr;
}

}  // namespace

void TZeltaResource::InstallTables(const TZeltaResourceFile* product, uint32_t productCount,
                                   const TZeltaResourceFile* shared, uint32_t sharedCount) {
  // A later call replaces both tables whole.
  installed = InstalledTables{product, productCount, shared, sharedCount};
}

const TZeltaResourceFile* TZeltaResource::GetFile(const char* name, const char* indexText) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s Name=[%p], Indice=[%p]>\n", __func__, static_cast<const void*>(name),
       static_cast<const void*>(indexText));
  if (!name || !indexText) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Name=[%p], Indice=[%p]\n", static_cast<const void*>(name),
         static_cast<const void*>(indexText));
    return nullptr;
  }
  TZeltaMemory storedName, storedIndex;
  ToStoredForm(name, &storedName);
  ToStoredForm(indexText, &storedIndex);
  const TZeltaResourceFile* found =
      Search(installed.Product, installed.ProductCount, storedName.Text(), storedIndex.Text());
  if (!found) found = Search(installed.Shared, installed.SharedCount, storedName.Text(), storedIndex.Text());
  // This note is logged only when no table was installed at all, not for an ordinary miss.
  if (!found && !installed.Product && !installed.Shared)
    ZLOG(ZLVL_INFO, "Nenhuma tabela de resources neste programa, Name=[%s] Indice=[%s]\n", name, indexText);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, found ? 1 : 0);
  return found;
}

const TZeltaResourceFile* TZeltaResource::GetFile(const char* name, int index) {
  char indexText[16];
  // 3 gives "03" and 12 gives "12"; 16 bytes hold any int.
  snprintf(indexText, sizeof(indexText), "%02d", index);
  return GetFile(name, indexText);
}

// "DEFAULT" is already in stored form, so conversion leaves it unchanged.
const TZeltaResourceFile* TZeltaResource::GetFile(const char* indexText) { return GetFile("DEFAULT", indexText); }
