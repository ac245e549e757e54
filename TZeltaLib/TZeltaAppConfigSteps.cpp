// The configuration step of the common start and stop: QVCONFIG is created once per start (which
// loads the preference file and opens the debug log) and deleted at the stop. Its class is the
// product's, made by the product library's TZeltaAPP_NewConfig.
#include "TZeltaAppConfig.h"
#include "TZeltaAppSteps.h"

void TZeltaAPP_ConfigCreate() {
  if (!QVCONFIG) QVCONFIG = TZeltaAPP_NewConfig();
}

void TZeltaAPP_ConfigDestroy() {
  delete QVCONFIG;
  QVCONFIG = nullptr;
}

bool TZeltaAPP_ConfigExists() { return QVCONFIG != nullptr; }
