// The configuration step of the common start and stop: QVCONFIG is created once per start (which
// loads the preference file and opens the debug log) and deleted at the stop.
#include "TZeltaAppConfig.h"
#include "TZeltaAppSteps.h"

void TZeltaAPP_ConfigCreate() {
  if (!QVCONFIG) QVCONFIG = new TZeltaAppConfig();
}

void TZeltaAPP_ConfigDestroy() {
  delete QVCONFIG;
  QVCONFIG = nullptr;
}

bool TZeltaAPP_ConfigExists() { return QVCONFIG != nullptr; }
