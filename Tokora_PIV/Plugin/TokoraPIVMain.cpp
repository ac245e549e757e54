// Tokora_PIV: the token extension process, and the token container program. It enters through the
// library start (the module initialiser runs before main). With "--sign" or "--algorithms" it
// loads the token driver and serves its requests (TokenServe.h). With "ParamAction=UPDATE" (in its
// environment or arguments) it publishes the certificates of the store "MY" as the token's items;
// with "ParamAction=REMOVE" it removes the token. Its result also goes into the result file named
// by QV_ENABLE_STDOUT, so that the starter learns whether the publication worked.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaKeyChain.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"
#include "TokenServe.h"

// The program's name and start and stop steps, handed to the library start that runs before main.
static const TZeltaAppProgram kPivProgram = {
    "Tokora_PIV", nullptr, TModAppConfig_New, TZeltaGUI_Start, TZeltaGUI_Stop, TZeltaAPPInternal_Start,
    TZeltaAPPInternal_Destroy};
TZELTA_APP_PROGRAM(kPivProgram)

namespace {

const char kActionPrefix[] = "ParamAction=";

// The action from the environment, else from an argument "ParamAction=<action>"; upper-cased.
void ActionOf(TZeltaMemory* action) {
  if (QVRP.GetParamEnv("ParamAction", action, true)) return;
  for (uint64_t i = 1; i < QVRP.ParamArgv.Count(); ++i) {
    TZeltaMemory* argument = QVRP.ParamArgv.GetItem(i);
    if (argument && strncmp(argument->Text(), kActionPrefix, strlen(kActionPrefix)) == 0) {
      QVRP.UpperCase(argument->Text() + strlen(kActionPrefix), action);
      return;
    }
  }
}

int RunTokenAction(bool update) {
  TModAppConfig* config = TModAppConfig_Global();
  if (!config || config->MV_CSP_NAME.Count() == 0 || config->MV_PIV_NAME.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nomes do repositorio e do token nao definidos, MV_CSP_NAME=[%s] MV_PIV_NAME=[%s]\n",
         config ? config->MV_CSP_NAME.Text() : "", config ? config->MV_PIV_NAME.Text() : "");
    return QVERR_INVALID_ARGUMENT;
  }
  bool done = update ? TZeltaKeyChain::UpdateTokenFromStore(config->MV_CSP_NAME.Text(), config->MV_PIV_NAME.Text())
                     : TZeltaKeyChain::RemoveToken(config->MV_PIV_NAME.Text());
  return done ? QVERR_SUCCESS : QVERR_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) QVRP.ParamArgv.Add(argv[i], -1);
  int served = 0;
  if (TokenServe_Run(argc, argv, &served)) return served;
  TZeltaMemory action;
  ActionOf(&action);
  bool update = strcmp(action.Text(), "UPDATE") == 0;
  if (!update && strcmp(action.Text(), "REMOVE") != 0) {
    printf("%s started\nwork folder: %s\n", QVRP.myAPP_TitleShow, QVRP.myAPP_ModulePath);
    return 0;
  }
  int result = RunTokenAction(update);
  ZLOG(ZLVL_INFO, "ParamAction=[%s] result=[%d]\n", action.Text(), result);
  printf("ParamAction=[%s] result=[%d]\n", action.Text(), result);
  TZeltaMemory resultFile;
  if (QVRP.GetParamEnv(QV_ENABLE_STDOUT_NAME, &resultFile, false) &&
      !TZeltaAPP_SaveResultFile(resultFile.Text(), result))
    ZLOG(ZLVL_ERROR, "Falha na jsonOutput.SaveToFile, FileNameParamStdout=[%s]\n", resultFile.Text());
  return result;
}
