// ROvuraVovozav's jobs: the certificate job, the device job and the version check, one at a time
// on the job thread, reporting through the state callback; the synchronous reads of the local
// store and the version download; StopJobs, which the owner's end uses so that no job outlives
// the object it works on.
//
//   starters     Load_CertServer, Load_DispServer, Load_VersionCheck (StartJob)
//   job bodies   Load_CertServer_Thread, Load_DispServer_Thread, Load_VersionCheck_Thread
//   synchronous  Load_VersionDownload, Load_CertStore, LoadFromStore
//   stopping     StopJobs, the end of the object (TJobsGuard)
#include "ROvuraVovozav.h"

#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

const char kStoreMy[] = "MY";
// How often StopJobs looks whether the job has ended.
const uint64_t kStopPollMS = 2;
// How long the object's end waits for a running job. More than one request: the certificate
// job's installation may register the token extension a few times and runs the token
// container program.
const uint32_t kJobsGuardWaitMS = 60000;

// The certificate store's provider name, or null (logged) when the product start did not set it.
const char* ProviderNameCSP(const char* caller) {
  TModAppConfig* config = TModAppConfig_Global();
  if (!config || config->MV_CSP_NAME.Count() == 0) {
    ZLOG(ZLVL_ERROR, "MV_CSP_NAME nao definido, config=[%p] funcao=[%s]\n", static_cast<void*>(config), caller);
    return nullptr;
  }
  return config->MV_CSP_NAME.Text();
}

const char* ProviderNamePIV() {
  TModAppConfig* config = TModAppConfig_Global();
  return config ? config->MV_PIV_NAME.Text() : "";
}

// The entries hand the job body this object's identity. Clearing JobActive is the job's last use
// of the object: StopJobs waits for it.
void* thRequestStartLoad_CertServer_Thread(void* param) {
  ROvuraVovozav* client = static_cast<ROvuraVovozav*>(param);
  client->Load_CertServer_Thread(&client->Identify);
  client->JobActive.store(0);
  return nullptr;
}

void* thRequestStartLoad_DispServer_Thread(void* param) {
  ROvuraVovozav* client = static_cast<ROvuraVovozav*>(param);
  client->Load_DispServer_Thread(&client->Identify);
  client->JobActive.store(0);
  return nullptr;
}

void* thRequestStartLoad_VersionCheck(void* param) {
  ROvuraVovozav* client = static_cast<ROvuraVovozav*>(param);
  client->Load_VersionCheck_Thread(&client->Identify);
  client->JobActive.store(0);
  return nullptr;
}

}  // namespace

// ---- starters ----

bool ROvuraVovozav::StartJob(void* (*entry)(void*)) {
  ZTRACE();
  uint8_t idle = 0;
  if (Thread.IsRunning() || !JobActive.compare_exchange_strong(idle, 1)) {
    ZLOG(ZLVL_ERROR, "Existe ja uma função em procesamento\n");
    return false;
  }
  JobStopRequested.store(0);
  bool started = Thread.Start(entry, this);
  if (!started) {
    JobActive.store(0);
    ZLOG(ZLVL_ERROR, "Falha ao iniciar a Thread\n");
  }
  return started;
}

bool ROvuraVovozav::Load_CertServer() { return StartJob(thRequestStartLoad_CertServer_Thread); }

bool ROvuraVovozav::Load_DispServer() { return StartJob(thRequestStartLoad_DispServer_Thread); }

bool ROvuraVovozav::Load_VersionCheck() { return StartJob(thRequestStartLoad_VersionCheck); }

bool ROvuraVovozav::JobGoesOn(const char* step) {
  if (JobStopRequested.load() == 0) return true;
  ZLOG(ZLVL_INFO, "Job interrompido a pedido antes de [%s]\n", step);
  return false;
}

bool ROvuraVovozav::JobStep(uint32_t state, uint32_t value1, uint32_t value2) {
  if (!JobGoesOn("UpdateState")) return false;
  if (UpdateState(state, value1, value2)) return true;
  ZLOG(ZLVL_INFO, "Job cancelado pelo funcUpdateState, state=[%u]\n", state);
  return false;
}

// ---- job bodies ----

bool ROvuraVovozav::CertServerSteps(TMVIdentify* identity) {
  if (!JobStep(0, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) return false;
  if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
    return false;
  }
  if (!JobGoesOn("Request_ListCert")) return false;
  if (!Conex.Request_ListCert(&ListCertServer, identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_ListCert\n");
    return false;
  }
  if (!JobStep(2, 0, 0)) return false;
  const char* csp = ProviderNameCSP(__func__);
  if (!csp) return false;
  // InstallListCert replaces "MY" whole, so the old certificates are not removed first: a
  // reader never sees an empty store in between.
  if (!JobStep(3, 0, 0)) return false;
  if (!CertStore.InstallListCert(&ListCertServer, csp, ProviderNamePIV())) {
    ZLOG(ZLVL_ERROR, "Falha na InstallListCert\n");
    return false;
  }
  if (!JobStep(4, 0, 0)) return false;
  if (!CertStore.LoadCert(&ListCertStore, kStoreMy, csp)) {
    ZLOG(ZLVL_ERROR, "Falha na LoadCert do store=[%s]\n", kStoreMy);
    return false;
  }
  return true;
}

bool ROvuraVovozav::Load_CertServer_Thread(TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  bool result = CertServerSteps(identity);
  UpdateState(5, result ? 1 : 0, 0);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool ROvuraVovozav::Load_DispServer_Thread(TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  bool result = false;
  if (!JobStep(6, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) {
    // Ended before any request.
  } else if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
  } else if (JobGoesOn("Request_ListDisp")) {
    result = Conex.Request_ListDisp(&ListDispositivos);
    if (!result) ZLOG(ZLVL_ERROR, "Falha na Request_ListDisp\n");
  }
  UpdateState(7, result ? 1 : 0, 0);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool ROvuraVovozav::Load_VersionCheck_Thread(TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  bool result = false;
  infoGetNewVersion.Clear();
  TModAppConfig* config = TModAppConfig_Global();
  const char* version = config ? config->GetChar("VersionInstall") : nullptr;
  ZLOG(ZLVL_INFO, "VersionInstall=[%s]\n", version ? version : "");
  if (!JobStep(8, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) {
    // Ended before any request.
  } else if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
  } else if (JobGoesOn("Request_VersionCheck")) {
    result = Conex.Request_VersionCheck(&NewVersion, &infoGetNewVersion);
    if (!result) ZLOG(ZLVL_ERROR, "Falha na Request_VersionCheck\n");
  }
  UpdateState(9, result ? 1 : 0, NewVersion);
  ZLOG(ZLVL_TRACE, "</%s result=[%d] NewVersion=[%d]>\n", __func__, result ? 1 : 0, NewVersion);
  return result;
}

// ---- synchronous ----

bool ROvuraVovozav::Load_VersionDownload(TMVIdentify* identity, TZeltaJSON* versionInfo, uint64_t skip) {
  ZTRACE();
  return Conex.Request_VersionDownload(identity, versionInfo, skip);
}

bool ROvuraVovozav::Load_CertStore() {
  ZTRACE();
  const char* csp = ProviderNameCSP(__func__);
  if (!csp) {
    ListCertStore.Clear();
    return false;
  }
  bool result = CertStore.LoadCert(&ListCertStore, kStoreMy, csp);
  ZLOG(ZLVL_TRACE, "Load_CertStore result=[%d] Count=[%lu]\n", result ? 1 : 0, ListCertStore.Count());
  return result;
}

bool ROvuraVovozav::LoadFromStore() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return true;
}

// ---- stopping ----

ROvuraVovozav::TJobsGuard::~TJobsGuard() {
  // Only the callback: a job that has just read it still calls it with its own parameter.
  Owner->funcUpdateState = nullptr;
  if (!Owner->StopJobs(kJobsGuardWaitMS)) ZLOG(ZLVL_ERROR, "Destruindo ROvuraVovozav com um job em execucao\n");
}

bool ROvuraVovozav::StopJobs(uint32_t waitMS) {
  ZTRACE();
  JobStopRequested.store(1);
  TZeltaTimeOut timer;
  timer.SetStart();
  while (JobActive.load() != 0) {
    if (timer.Overflow(static_cast<uint64_t>(waitMS))) {
      ZLOG(ZLVL_ERROR, "Job ainda em execucao apos a espera, waitMS=[%u]\n", waitMS);
      return false;
    }
    QVRP.Delay_Ms(kStopPollMS);
  }
  // A later job, or a direct call of a job body, must not see this request.
  JobStopRequested.store(0);
  return true;
}
