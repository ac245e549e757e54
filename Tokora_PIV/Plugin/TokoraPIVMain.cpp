// Tokora_PIV: the token extension process. It enters through the library start (the module
// initialiser runs before main) and serves its driver.
#include <cstdio>

#include "TZeltaApp.h"
#include "TZeltaRotPadroes.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_PIV";

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) QVRP.ParamArgv.Add(argv[i], -1);
  printf("%s started\nwork folder: %s\n", QVRP.myAPP_TitleShow, QVRP.myAPP_ModulePath);
  return 0;
}
