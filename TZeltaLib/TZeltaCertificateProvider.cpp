// Token-service check and the token container program.
#include "TZeltaCertificateProvider.h"

#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaKeyChain.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaPluginKit.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaThread.h"

// Default pause between a registration and the next probe; CheckServiceSmartCard reads it on every
// retry, so a change takes effect at the next wait.
uint32_t TZeltaCertificateProvider::RetryWaitMs = 5000;
// Left null, ProbeTokenService falls back to the keychain item-add query; when set, its status
// alone decides each probe.
int32_t (*TZeltaCertificateProvider::TokenServiceProbe)(const char* tokenId) = nullptr;

namespace {

// Bundle name looked up through GetPathBundle both for registering the extension and for running
// the container program.
const char kContainerBundle[] = "Tokora_PIV";

int32_t ProbeTokenService(const char* tokenId) {
  // A set probe replaces the keychain query entirely.
  if (TZeltaCertificateProvider::TokenServiceProbe) return TZeltaCertificateProvider::TokenServiceProbe(tokenId);
  TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, nullptr, tokenId, nullptr, true};
  TZeltaSecCertificate* result = nullptr;
  // Only the returned status matters; any item handed back is released at once.
  int32_t status = TZeltaKeyChainPlatform::ItemAdd(&query, &result);
  TZeltaKeyChainPlatform::Release(result);
  return status;
}

// The registration of the token extension ("pluginkit -a"); its outcome shows in the next probe.
void RegisterExtension(const char* ProviderNamePIV) {
  TZeltaMemory bundle;
  // Without a bundle path nothing is registered or logged; the caller's next probe still decides
  // whether to retry.
  if (!QVRP.GetPathBundle(kContainerBundle, &bundle)) return;
  int status = TZeltaPluginKit::AddExtension(bundle.Text(), ProviderNamePIV);
  ZLOG(ZLVL_INFO, "Registro da extensao, PathBundle=[%s] status=[%d]\n", bundle.Text(), status);
}

// Runs the container program with the action and returns its answer (0: done).
int RunContainer(const char* action, TZeltaMemory* bundle) {
  // bundle is filled for the caller's error log; a missing bundle path gives
  // QVERR_INVALID_ARGUMENT, which counts as failure because it is not 0.
  if (!QVRP.GetPathBundle(kContainerBundle, bundle)) return QVERR_INVALID_ARGUMENT;
  const char* parameters[] = {action, nullptr};
  // The answer file carries the program's own result, so a failed publication is not taken for
  // a successful start.
  TZeltaJSON answer;
  int result = QVRP.ExecuteApplication(bundle->Text(), parameters, true, &answer);
  ZLOG(ZLVL_INFO, "Retorno do PIV, ParamAction=[%s] result=[%d]\n", action, result);
  return result;
}

}  // namespace

TZeltaCertificateProvider::TZeltaCertificateProvider() { ZLOG(ZLVL_TRACE, "<%s>\n", __func__); }

TZeltaCertificateProvider::~TZeltaCertificateProvider() { ZLOG(ZLVL_TRACE, "</%s>\n", __func__); }

bool TZeltaCertificateProvider::CheckServiceSmartCard(const char* ProviderNamePIV) {
  ZTRACE();
  if (!ProviderNamePIV) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ProviderNamePIV=[%p]\n", static_cast<const void*>(ProviderNamePIV));
    return false;
  }
  TZeltaMemory tokenId;
  // The token id is the provider name plus ":Tokora", e.g. "P" gives "P:Tokora"; the same text is
  // probed on every retry.
  if (!tokenId.AddFormat("%s:Tokora", ProviderNamePIV)) return false;
  int32_t status = ProbeTokenService(tokenId.Text());
  // The count runs 4, 3, 2, 1, 0 with a registration at each step, so at most five registrations
  // and five waits happen before giving up; any status other than ZSEC_ITEM_NOT_FOUND ends the
  // loop at once.
  for (int CanTryRegister = 4; status == ZSEC_ITEM_NOT_FOUND; --CanTryRegister) {
    ZLOG(ZLVL_INFO, "Tentando iniciar o serviço PIV, CanTryRegister=[%d]\n", CanTryRegister);
    RegisterExtension(ProviderNamePIV);
    // The pause ends early, and the retries stop, when the calling job is asked to stop.
    QVRP.Delay_Ms(RetryWaitMs);
    // The check comes after the wait, so the last registration still gets its full pause; a stop
    // request ends the loop without another probe.
    if (CanTryRegister == 0 || TZeltaThread::CurrentStopRequested()) return false;
    status = ProbeTokenService(tokenId.Text());
  }
  // ZSEC_UNIMPLEMENTED is accepted like success; any other status, including one from the first
  // probe, is logged and fails.
  if (status == ZSEC_SUCCESS || status == ZSEC_UNIMPLEMENTED) return true;
  DebugOSStatus(status, "Falha na SecItemAdd da CheckServiceSmartCard");
  return false;
}

bool TZeltaCertificateProvider::InstallSmartCard(TZeltaProviderSmartCard* provider) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "provider=[%p]\n", static_cast<void*>(provider));
  TZeltaMemory bundle;
  // Success depends only on the container program answering 0.
  if (RunContainer("ParamAction=UPDATE", &bundle) != 0) {
    ZLOG(ZLVL_ERROR, "Falha no retorno da chamada do PIV para UPDATE, FILEPATH_APP_PIV=[%s]\n", bundle.Text());
    return false;
  }
  return true;
}

bool TZeltaCertificateProvider::UninstallSmartCard(TZeltaProviderSmartCard* provider) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "provider=[%p]\n", static_cast<void*>(provider));
  TZeltaMemory bundle;
  if (RunContainer("ParamAction=REMOVE", &bundle) != 0) {
    ZLOG(ZLVL_ERROR, "Falha no retorno da chamada do PIV para REMOVE, FILEPATH_APP_PIV=[%s]\n", bundle.Text());
    return false;
  }
  return true;
}

bool TZeltaCertificateProvider::InstallCSP() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaCertificateProvider::UninstallCSP() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaCertificateProvider::InstallProvider() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaCertificateProvider::UninstallProvider() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}
