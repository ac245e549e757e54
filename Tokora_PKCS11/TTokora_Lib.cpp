// The PKCS#11 module's own product start and stop (the product start, then the module instance)
// and the module's table for the common start-up, which its initialiser runs at load.
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TQVInternalVarnPKCS11.h"
#include "TZeltaAppProgram.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUI_Start.h"

namespace TTokora_Lib {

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

}  // namespace TTokora_Lib

namespace {
// The toolkit root starts here too, though the module never shows a window.
const TZeltaAppProgram kModuleProgram = {"Tokora_PKCS11",
                                         nullptr,
                                         TModAppConfig_New,
                                         TZeltaGUI_Start,
                                         TZeltaGUI_Stop,
                                         TTokora_Lib::TZeltaAPPInternal_Start,
                                         TTokora_Lib::TZeltaAPPInternal_Destroy};
}  // namespace

TZELTA_APP_PROGRAM(kModuleProgram)
