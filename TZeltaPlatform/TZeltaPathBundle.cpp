// Where the application bundles are: the install folder, or the folder a test or a local run
// names in TOKORA_BUNDLES_DIR.
#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPlatform.h"

bool TZeltaRotPlatform::GetPathBundle(const char* name, TZeltaMemory* out) {
  if (!name || !*name || !out) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Name=[%p] PathBundle=[%p]\n", static_cast<const void*>(name),
         static_cast<void*>(out));
    return false;
  }
  const char* folder = getenv("TOKORA_BUNDLES_DIR");
  if (!folder || !*folder) folder = TOKORA_INSTALL_DIR;
  out->Clear();
  return out->AddFormat("%s/%s.app", folder, name);
}
