// Product start and stop of the applications and the token extension (the PKCS#11 module has its
// own, which run the same common steps). Nothing else lives in this unit, so a program that
// brings its own start links without it.
#include "TMVGlobals.h"
#include "TZeltaAppSteps.h"
#include "TZeltaExceptionCall.h"

void TZeltaAPPInternal_Start(void*) {
  ZTRACE();
  TMVProduct_Start();
}

void TZeltaAPPInternal_Destroy() {
  ZTRACE();
  TMVProduct_Destroy();
}
