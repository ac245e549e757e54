// ROvuraVovozav's jobs: the certificate job, the device job and the version check, one at a time
// on the job thread, reporting through the state callback; the synchronous reads of the local
// store and the version download; StopJobs, which the owner's end uses so that no job outlives
// the object it works on.
//
// Every step of a job is bounded, so a stop waits at most for one step: a request to the provider
// is aborted by the stop (the job thread's stop request, see TZeltaThread); the token extension's
// registration retries sleep through the same request; the token container program that the
// installation starts and awaits has a few seconds to end once the stop is asked, and is ended
// after them (TZeltaLaunch_SpawnWait).
//
//   starters     Load_CertServer, Load_DispServer, Load_VersionCheck (StartJob)
//   job bodies   Load_CertServer_Thread, Load_DispServer_Thread, Load_VersionCheck_Thread
//   synchronous  Load_VersionDownload, Load_CertStore, LoadFromStore
//   stopping     StopJobs, the end of the object (TJobsGuard)
#include "ROvuraVovozav.h"

#include <exception>

#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

const char kStoreMy[] = "MY";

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

}  // namespace

// One job on the job thread: its body with this object's identity. A failure of the body ends the
// job as failed (its end state with 0, unless the end was already reported); nothing unwinds
// into the thread. Clearing JobActive is the job's last use of the object.
struct TJobRun {
  static void Run(ROvuraVovozav* client, bool (ROvuraVovozav::*body)(TMVIdentify*), TMVJobState endState,
                  const char* name) {
    client->JobEndReported = false;
    try {
      (client->*body)(&client->Identify);
    } catch (const std::exception& error) {
      Failed(client, endState, name, error.what());
    } catch (...) {
      Failed(client, endState, name, "desconhecida");
    }
    client->JobActive.store(0);
  }

  static void Failed(ROvuraVovozav* client, TMVJobState endState, const char* name, const char* what) {
    ZLOG(ZLVL_ERROR, "Excecao no job, Job=[%s] what=[%s]\n", name, what);
    if (client->JobEndReported) return;
    client->JobEndReported = true;
    try {
      client->UpdateState(endState, 0, endState == TMVJobState::VersionEnded ? client->NewVersion : 0);
    } catch (...) {
      ZLOG(ZLVL_ERROR, "Excecao ao informar o fim do job, Job=[%s]\n", name);
    }
  }
};

namespace {

void* thRequestStartLoad_CertServer_Thread(void* param) {
  TJobRun::Run(static_cast<ROvuraVovozav*>(param), &ROvuraVovozav::Load_CertServer_Thread, TMVJobState::CertJobEnded,
               "Load_CertServer_Thread");
  return nullptr;
}

void* thRequestStartLoad_DispServer_Thread(void* param) {
  TJobRun::Run(static_cast<ROvuraVovozav*>(param), &ROvuraVovozav::Load_DispServer_Thread, TMVJobState::DispJobEnded,
               "Load_DispServer_Thread");
  return nullptr;
}

void* thRequestStartLoad_VersionCheck(void* param) {
  TJobRun::Run(static_cast<ROvuraVovozav*>(param), &ROvuraVovozav::Load_VersionCheck_Thread, TMVJobState::VersionEnded,
               "Load_VersionCheck_Thread");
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
  if (JobStopRequested.load() == 0 && !TZeltaThread::CurrentStopRequested()) return true;
  ZLOG(ZLVL_INFO, "Job interrompido a pedido antes de [%s]\n", step);
  return false;
}

bool ROvuraVovozav::JobStep(TMVJobState state, uint32_t value1, uint32_t value2) {
  if (!JobGoesOn("UpdateState")) return false;
  if (UpdateState(state, value1, value2)) return true;
  ZLOG(ZLVL_INFO, "Job cancelado pelo funcUpdateState, state=[%u]\n", TMVJobState_Value(state));
  return false;
}

// ---- job bodies ----

bool ROvuraVovozav::CertServerSteps(TMVIdentify* identity) {
  if (!JobStep(TMVJobState::CertJobStarted, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) return false;
  if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
    return false;
  }
  if (!JobGoesOn("Request_ListCert")) return false;
  if (!Conex.Request_ListCert(&ListCertServer, identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_ListCert\n");
    return false;
  }
  if (!JobStep(TMVJobState::CertReceived, 0, 0)) return false;
  const char* csp = ProviderNameCSP(__func__);
  if (!csp) return false;
  // InstallListCert replaces "MY" whole, so the old certificates are not removed first: a
  // reader never sees an empty store in between.
  if (!JobStep(TMVJobState::CertOldRemoved, 0, 0)) return false;
  if (!CertStore.InstallListCert(&ListCertServer, csp, ProviderNamePIV())) {
    ZLOG(ZLVL_ERROR, "Falha na InstallListCert\n");
    return false;
  }
  if (!JobStep(TMVJobState::CertInstalled, 0, 0)) return false;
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
  JobEndReported = true;
  UpdateState(TMVJobState::CertJobEnded, result ? 1 : 0, 0);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool ROvuraVovozav::Load_DispServer_Thread(TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  bool result = false;
  if (!JobStep(TMVJobState::DispJobStarted, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) {
    // Ended before any request.
  } else if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
  } else if (JobGoesOn("Request_ListDisp")) {
    result = Conex.Request_ListDisp(&ListDispositivos);
    if (!result) ZLOG(ZLVL_ERROR, "Falha na Request_ListDisp\n");
  }
  JobEndReported = true;
  UpdateState(TMVJobState::DispJobEnded, result ? 1 : 0, 0);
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
  if (!JobStep(TMVJobState::VersionStarted, 0, 0) || !JobGoesOn("Request_TokenAuthentication")) {
    // Ended before any request.
  } else if (!Conex.Request_TokenAuthentication(identity)) {
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenAuthentication\n");
  } else if (JobGoesOn("Request_VersionCheck")) {
    result = Conex.Request_VersionCheck(&NewVersion, &infoGetNewVersion);
    if (!result) ZLOG(ZLVL_ERROR, "Falha na Request_VersionCheck\n");
  }
  JobEndReported = true;
  UpdateState(TMVJobState::VersionEnded, result ? 1 : 0, NewVersion);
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
  // Reporting off first (waiting for a call in flight), then the job ends and its thread is joined.
  Owner->SetFuncUpdateState(nullptr, nullptr);
  if (!Owner->StopJobs()) ZLOG(ZLVL_ERROR, "ROvuraVovozav destruido pelo proprio job\n");
}

bool ROvuraVovozav::StopJobs() {
  ZTRACE();
  JobStopRequested.store(1);
  // From the job's own callback the request is all that can be done.
  if (Thread.IsCurrent()) {
    Thread.RequestStop();
    return false;
  }
  Thread.Stop();
  // A later job, or a direct call of a job body, must not see this request.
  JobStopRequested.store(0);
  return true;
}
