// Tokora_Desktop: the desktop application.
#include <cstdio>

#include "TZeltaApp.h"
#include "TZeltaRotPadroes.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_Desktop";

int TZeltaAPP_Main() {
  printf("%s started\nwork folder: %s\nlog file: %s/Log/%s-%s_%s.log (written when LOG_Enabled is set)\n",
         QVRP.myAPP_TitleShow, QVRP.myAPP_ModulePath, QVRP.myAPP_ModulePath, QVRP.GetSystemName(),
         QVRP.GetPlatBinary(), QVRP.myAPP_ModuleName);
  return 0;
}
