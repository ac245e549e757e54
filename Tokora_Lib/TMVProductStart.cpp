// The product start and stop common to every deliverable: the product names in the
// configuration, then the global objects (created when missing, freed in reverse order).
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaIPC.h"
#include "TZeltaRotPadroes.h"

#ifndef TOKORA_PIV_BUNDLE_ID
#error "TOKORA_PIV_BUNDLE_ID (the token extension's bundle identifier) is a build setting"
#endif

namespace {

// The texts are set afresh: a second start in the process must not double them.
bool SetText(TZeltaMemory* field, const char* text) { return field->Clear() && field->Add(text); }

}  // namespace

bool TMVProduct_SetNames() {
  ZTRACE();
  TModAppConfig* config = TModAppConfig_Global();
  if (!config) {
    ZLOG(ZLVL_ERROR, "Configuracao do produto inexistente, QVCONFIG=[%p]\n", static_cast<void*>(QVCONFIG));
    return false;
  }
  TZeltaRotPadroes& rp = QVRP;
  const char* module = rp.myAPP_ModuleName ? rp.myAPP_ModuleName : "";
  TZeltaMemory product, firm, text;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &product);
  TModAppConfig::BrandText(ConfNameApp.APP_NOME_CLIENTE, sizeof(ConfNameApp.APP_NOME_CLIENTE), &firm);
  bool ok = SetText(&config->APP_NOME_MODULO, module);
  ok = text.AddFormat("%s %s", product.Text(), module) && SetText(&config->APP_NOME_SHOW, text.Text()) && ok;
  ok = SetText(&config->MV_PIV_NAME, TOKORA_PIV_BUNDLE_ID) && ok;
  text.Clear();
  ok = text.AddFormat("CertStore_%s", firm.Text()) && SetText(&config->MV_CSP_NAME, text.Text()) && ok;

  ZLOG(ZLVL_INFO, "SETTING:\n");
  ZLOG(ZLVL_INFO, " -> APP_NOME........:[%p][%s]\n", static_cast<const void*>(ConfNameApp.APP_NOME), product.Text());
  ZLOG(ZLVL_INFO, " -> APP_NOME_SHOW...:[%p][%s]\n", static_cast<void*>(config->APP_NOME_SHOW.FileData),
       config->APP_NOME_SHOW.Text());
  ZLOG(ZLVL_INFO, " -> APP_NOME_CLIENTE:[%p][%s]\n", static_cast<const void*>(ConfNameApp.APP_NOME_CLIENTE),
       firm.Text());
  ZLOG(ZLVL_INFO, " -> MV_CSP_NAME.....:[%p][%s]\n", static_cast<void*>(config->MV_CSP_NAME.FileData),
       config->MV_CSP_NAME.Text());
  ZLOG(ZLVL_INFO, " -> MV_PIV_NAME.....:[%p][%s]\n", static_cast<void*>(config->MV_PIV_NAME.FileData),
       config->MV_PIV_NAME.Text());
  return ok;
}

void TMVProduct_Start() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TMVProduct_SetNames();
  if (!mvResource) mvResource = new TMVResource{0};
  if (!mvClient) {
    mvClient = new ROvuraVovozav();
    // A computer whose identity cannot be read keeps an empty one; the requests report it. The
    // QR picture is only shown by the desktop window, which builds it when it needs it.
    if (!mvClient->Identify.Update(false)) ZLOG(ZLVL_ERROR, "Falha na mvClient->Identify.Update()\n");
  }
  if (!mvProvider) mvProvider = new TMVProvider();
  ZLOG(ZLVL_TRACE, "</%s mvResource=[%p] mvClient=[%p] mvProvider=[%p]>\n", __func__, static_cast<void*>(mvResource),
       static_cast<void*>(mvClient), static_cast<void*>(mvProvider));
}

void TMVProduct_Destroy() {
  ZTRACE();
  ZLOG(ZLVL_INFO, "ipcServer=[%p]\n", static_cast<void*>(ipcServer));
  delete ipcServer;
  ipcServer = nullptr;
  ZLOG(ZLVL_INFO, "mvProvider=[%p]\n", static_cast<void*>(mvProvider));
  delete mvProvider;
  mvProvider = nullptr;
  ZLOG(ZLVL_INFO, "mvClient=[%p]\n", static_cast<void*>(mvClient));
  delete mvClient;
  mvClient = nullptr;
  ZLOG(ZLVL_INFO, "mvResource=[%p]\n", static_cast<void*>(mvResource));
  delete mvResource;
  mvResource = nullptr;
}
