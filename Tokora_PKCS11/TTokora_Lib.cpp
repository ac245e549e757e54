// The PKCS#11 module's own product start and stop: the product start, then the module instance.
#include "TMVGlobals.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaExceptionCall.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_PKCS11";

void TZeltaAPPInternal_Start(void*) {
  ZTRACE();
  TMVProduct_Start();
}

void TZeltaAPPInternal_Destroy() {
  ZTRACE();
  TMVProduct_Destroy();
}
