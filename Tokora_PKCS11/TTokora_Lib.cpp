// The PKCS#11 module's own product start and stop: the product start, then the module instance.
#include "TMVGlobals.h"
#include "TQVInternalVarnPKCS11.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaExceptionCall.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_PKCS11";

void TZeltaAPPInternal_Start(void*) {
  ZTRACE();
  TMVProduct_Start();
  mvAppGlobal_InternalInitialize(true);
}

void TZeltaAPPInternal_Destroy() {
  ZTRACE();
  // The instance goes while the provider and the client it uses still exist.
  mvAppGlobal_InternalInitialize(false);
  TMVProduct_Destroy();
}
