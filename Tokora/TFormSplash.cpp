/*
 * Shows the splash window: 700 x 470, centred, filled by one image loaded from a resource selected
 * by the client code. OnExecuteLoop polls every 100 ms and returns after 2000 ms, or earlier once
 * FormInExecute turns false.
 */
#include "TFormSplash.h"

#include "TFormPadrao.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIImage.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

const uint64_t kSplashShownMS = 2000;
const uint32_t kSplashPollMS = 100;

}  // namespace

TFormSplash::TFormSplash() : TZeltaGUIForm(nullptr), imgSplash(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormSplash");
  DebugMarkName = "TFormSplash";
  // Named after the product, as the main window that follows it.
  TFormPadrao_SetWindowTitle(this, nullptr);
  WindowType = wtSplash;
  Width = 700;
  Height = 470;
  Position = 1;
  imgSplash = new TZeltaGUIImage(this);
  imgSplash->DebugMarkName = "TFormSplash.imgSplash";
  imgSplash->Align = gtlClient;
  // The resource index is the client code, so each client gets its own picture. A missing one is
  // only logged, and the window shows without it.
  if (!imgSplash->LoadFromResource("bkgSplashScreen", static_cast<int>(ConfNameApp.APP_COD_CLIENTE), ZIT_PNG))
    ZLOG(ZLVL_ERROR, "Falha ao carregar bkgSplashScreen, APP_COD_CLIENTE=[%d]\n",
         static_cast<int>(ConfNameApp.APP_COD_CLIENTE));
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormSplash");
}

TFormSplash::~TFormSplash() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", "~TFormSplash", static_cast<void*>(this));
}

bool TFormSplash::OnExecuteLoop() {
  ZTRACE();
  TZeltaTimeOut shown;
  shown.SetStart();
  while (FormInExecute.load() && !shown.Overflow(kSplashShownMS)) QVRP.Delay_Ms(kSplashPollMS);
  return true;
}
