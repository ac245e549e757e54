// Tokora_AUX: the auxiliary application that the PKCS#11 module and the token extension start
// whenever a window must be shown. The action it runs comes in ParamAction.
#include <cstdio>

#include "TZeltaApp.h"
#include "TZeltaRotPadroes.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_AUX";

int TZeltaAPP_Main() {
  TZeltaMemory action;
  QVRP.GetParamEnv("ParamAction", &action, true);
  printf("%s started, action [%s]\nwork folder: %s\n", QVRP.myAPP_TitleShow, action.Text(), QVRP.myAPP_ModulePath);
  return 0;
}
