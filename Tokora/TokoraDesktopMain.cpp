// Tokora_Desktop: the desktop application. Its main window behind a splash; the provider
// installation words in the program's path; and the command-line operations the host tests and
// scripts use (--list-certificates, --install-certificates).
#include <cstdio>
#include <cstring>

#include "TFormMain.h"
#include "TZeltaApp.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIForm.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"
#include "TokoraDesktopCertificates.h"
#include "TokoraDesktopInstall.h"

const char* const TZeltaAPP_ModuleNameBuild = "Tokora_Desktop";

namespace {

// A link to the program named after one of the words runs that provider operation. Not available
// on this platform: it only logs. "UNINSTALL_PROVIDER" contains "INSTALL_PROVIDER", so it is
// looked for first.
bool RunProviderWord() {
  TZeltaMemory path;
  if (!QVRP.GetParamArgv(0, &path, true)) return false;
  if (path.FindInData("UNINSTALL_PROVIDER") != nullptr) {
    ZLOG(ZLVL_INFO, "UNINSTALL_PROVIDER result=[%d]\n", TZeltaCertificateProvider::UninstallProvider() ? 1 : 0);
    return true;
  }
  if (path.FindInData("INSTALL_PROVIDER") != nullptr) {
    ZLOG(ZLVL_INFO, "INSTALL_PROVIDER result=[%d]\n", TZeltaCertificateProvider::InstallProvider() ? 1 : 0);
    return true;
  }
  return false;
}

int RunMainWindow() {
  if (!TZeltaGUI_WindowsAvailable()) {
    fprintf(stderr, "%s: no window can be shown (no display): see DISPLAY\n", QVRP.myAPP_ModuleName);
    ZLOG(ZLVL_ERROR, "Sem display, a janela principal nao pode ser mostrada\n");
    return QVERR_FAILURE;
  }
  FormMain = new TFormMain();
  FormMain->AbreForm();
  const bool shown = FormMain->WasShown.load();
  // No job thread may call into a freed window: the callback goes and the job ends (its request
  // aborted, its thread joined) before the window does.
  FormMain->ReleaseJobs();
  delete FormMain;
  FormMain = nullptr;
  if (!shown) {
    fprintf(stderr, "%s: the main window could not be shown\n", QVRP.myAPP_ModuleName);
    return QVERR_FAILURE;
  }
  return QVERR_SUCCESS;
}

}  // namespace

int TZeltaAPP_Main() {
  ZTRACE();
  if (RunProviderWord()) return QVERR_SUCCESS;
  TZeltaMemory argument;
  if (QVRP.GetParamArgv(1, &argument, false)) {
    if (strcmp(argument.Text(), "--list-certificates") == 0) return TokoraDesktop_ListCertificates();
    if (strcmp(argument.Text(), "--install-certificates") == 0) return TokoraDesktop_InstallCertificates();
  }
  return RunMainWindow();
}
