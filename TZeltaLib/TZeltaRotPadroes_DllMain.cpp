// Start and stop of the library build (the PKCS#11 module and the token extension).
#include "TZeltaApp.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace {
// 0 until the library start has run, then 1 for the rest of the image's life: a second attach
// never starts twice and a detach before any attach never stops.
uint8_t LastStateMain = 0;
// Set by the first detach, so that a second one never frees the start-up objects twice.
bool StoppedOnce = false;
}  // namespace

int TZeltaRotPadroes::DLL_EntryMain(void* instance, uint32_t reason, void* reserved) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s hinst=[%p] reason=[%x] lpReserved=[%p] LastStateMain=[%d]>\n", __func__, instance,
       reason, reserved, LastStateMain);
  if (reason == 1) {
    if (LastStateMain == 0) {
      TZeltaAPP_Start(0);
      LastStateMain = 1;
      ZLOG(ZLVL_TRACE_PKCS11, "<%s PLATFORM=[%s] reason=[DLL_PROCESS_ATTACH]>\n", __func__, QVRP.GetPlatBinary());
    } else {
      ZLOG(ZLVL_ERROR, "Called DLL_PROCESS_ATTACH but, Invalid LastStateMain=[%d]\n", LastStateMain);
    }
  } else if (reason == 0) {
    if (LastStateMain == 1 && !StoppedOnce) {
      StoppedOnce = true;
      ZLOG(ZLVL_TRACE_PKCS11, "</%s PLATFORM=[%s] reason=[DLL_PROCESS_DETACH]>\n", __func__, QVRP.GetPlatBinary());
      TZeltaAPP_Destroy();
    } else {
      ZLOG(ZLVL_ERROR, "Called DLL_PROCESS_DETACH but, Invalid LastStateMain=[%d]\n", LastStateMain);
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, 1);
  return 1;
}
