// Product start and stop of the applications and the token extension (the PKCS#11 module has its
// own, which run the same common steps).
#include "TZeltaAPPInternal.h"

#include "TMVGlobals.h"
#include "TZeltaExceptionCall.h"

void TZeltaAPPInternal_Start(void*) {
  ZTRACE();
  TMVProduct_Start();
}

void TZeltaAPPInternal_Destroy() {
  ZTRACE();
  TMVProduct_Destroy();
}
