/*
 * Builds the path of Tokora_AUX inside the program's bundle and starts it with the single
 * parameter ParamAction=UPDATER. If the path cannot be built, or the start returns any code other
 * than success, the failure is logged and the result is false.
 */
#include "TokoraDesktopUpdater.h"

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"

namespace {

const char kAuxName[] = "Tokora_AUX";

}  // namespace

bool TokoraDesktop_StartUpdater() {
  ZTRACE();
  TZeltaMemory program;
  if (!QVRP.GetPathBundle(kAuxName, &program)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o caminho do %s\n", kAuxName);
    return false;
  }
  // Only the action: the update window asks the provider for the version itself.
  const char* parameters[] = {"ParamAction=UPDATER", nullptr};
  int code = QVRP.StartApplication(program.Text(), parameters, true);
  if (code != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar o %s, ParamAction=[UPDATER] result=[%d]\n", kAuxName, code);
    return false;
  }
  ZLOG(ZLVL_INFO, "Iniciado o %s, ParamAction=[UPDATER]\n", kAuxName);
  return true;
}
