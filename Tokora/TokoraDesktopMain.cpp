// Tokora_Desktop: the desktop application.
#include <cstdio>
#include <cstring>

#include "TZeltaApp.h"
#include "TZeltaRotPadroes.h"
#include "TokoraDesktopCertificates.h"
#include "TokoraDesktopInstall.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_Desktop";

int TZeltaAPP_Main() {
  TZeltaMemory argument;
  if (QVRP.GetParamArgv(1, &argument, false)) {
    if (strcmp(argument.Text(), "--list-certificates") == 0) return TokoraDesktop_ListCertificates();
    if (strcmp(argument.Text(), "--install-certificates") == 0) return TokoraDesktop_InstallCertificates();
  }
  printf("%s started\nwork folder: %s\nlog file: %s/Log/%s-%s_%s.log (written when LOG_Enabled is set)\n",
         QVRP.myAPP_TitleShow, QVRP.myAPP_ModulePath, QVRP.myAPP_ModulePath, QVRP.GetSystemName(),
         QVRP.GetPlatBinary(), QVRP.myAPP_ModuleName);
  return 0;
}
