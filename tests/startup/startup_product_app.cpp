// A program on the common start-up with the product's own start and stop. Its main writes what
// the start left (the globals and the configuration names), runs the start a second time and
// writes that too; an exit handler, which runs after the stop, writes what is left then. All to
// the file named by STARTUP_TEST_STATE_FILE.
#include <cstdio>
#include <cstdlib>

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaGUI_Start.h"

int TZeltaAPP_Main();

static const TZeltaAppProgram kProductProgram = {
    "StartupProductApp", TZeltaAPP_Main, TModAppConfig_New, TZeltaGUI_Start, TZeltaGUI_Stop, TZeltaAPPInternal_Start,
    TZeltaAPPInternal_Destroy};
TZELTA_APP_PROGRAM(kProductProgram)

namespace {

void Note(const char* stage) {
  const char* name = getenv("STARTUP_TEST_STATE_FILE");
  FILE* file = name ? fopen(name, "a") : nullptr;
  if (!file) return;
  fprintf(file, "%s resource=%d client=%d provider=%d ipc=%d", stage, mvResource != nullptr, mvClient != nullptr,
          mvProvider != nullptr, ipcServer != nullptr);
  if (TModAppConfig* config = TModAppConfig_Global()) {
    fprintf(file, " module=[%s] show=[%s] csp=[%s] piv=[%s]", config->APP_NOME_MODULO.Text(),
            config->APP_NOME_SHOW.Text(), config->MV_CSP_NAME.Text(), config->MV_PIV_NAME.Text());
  }
  if (mvClient) fprintf(file, " identity=%d", mvClient->Identify.IdentityHash.DataResult.Count() > 0);
  if (mvProvider) fprintf(file, " sessions=%llu", static_cast<unsigned long long>(mvProvider->QtdProvSession));
  fprintf(file, "\n");
  fclose(file);
}

void AtExit() { Note("exit"); }

}  // namespace

int TZeltaAPP_Main() {
  Note("main");
  ROvuraVovozav* client = mvClient;
  TMVProvider* provider = mvProvider;
  TMVProduct_Start();
  Note(client == mvClient && provider == mvProvider ? "again same" : "again other");
  atexit(AtExit);
  return 0;
}
