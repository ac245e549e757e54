// Where the application bundles are: the install folder, or the absolute folder a test or a local
// run names in TOKORA_BUNDLES_DIR (a relative one is logged and ignored).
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
  // A relative folder would depend on where the calling program happens to run: which program
  // starts would be up to the current folder. Only an absolute one is taken.
  if (folder && *folder && *folder != '/') {
    ZLOG(ZLVL_ERROR, "TOKORA_BUNDLES_DIR relativo ignorado, usando a pasta de instalacao, Valor=[%s]\n", folder);
    folder = nullptr;
  }
  if (!folder || !*folder) folder = TOKORA_INSTALL_DIR;
  out->Clear();
  return out->AddFormat("%s/%s.app", folder, name);
}
