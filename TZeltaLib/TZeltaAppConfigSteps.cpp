// The configuration step of the common start and stop: QVCONFIG is created once per start (which
// loads the preference file and opens the debug log) and deleted at the stop. Its class is the
// product's, made by the factory in the program's table (TZeltaAppProgram.h).
#include "TZeltaAppConfig.h"
#include "TZeltaAppProgram.h"
#include "TZeltaAppSteps.h"

void TZeltaAPP_ConfigCreate() {
  TZeltaAppConfig* (*newConfig)() = TZeltaAPP_Program().NewConfig;
  if (!QVCONFIG && newConfig) QVCONFIG = newConfig();
}

void TZeltaAPP_ConfigDestroy() {
  delete QVCONFIG;
  QVCONFIG = nullptr;
}

bool TZeltaAPP_ConfigExists() { return QVCONFIG != nullptr; }
