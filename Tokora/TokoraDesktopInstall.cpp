// TokoraDesktop_InstallCertificates: the certificate job run to its end, then the local store.
#include "TokoraDesktopInstall.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVJobState.h"
#include "TZeltaCertificate.h"
#include "TZeltaSemaphore.h"
#include "TZeltaTerminalText.h"
#include "TZeltaTypes.h"

namespace {

// Authorisation, list and installation: a few requests, each bounded by the client's own limits.
const uint32_t kJobWaitMS = 120000;

// Written by the job's thread, read by the waiting one.
struct JobWatch {
  TZeltaSemaphore ended;
  std::atomic<uint32_t> result{0};
  std::atomic<TMVJobState> lastState{TMVJobState::CertJobStarted};
};

int8_t OnState(void* param, TMVJobState state, uint32_t value1, uint32_t /*value2*/) {
  JobWatch* watch = static_cast<JobWatch*>(param);
  watch->lastState.store(state);
  if (state == TMVJobState::CertJobEnded) {
    watch->result.store(value1);
    watch->ended.Unlock();
  }
  return 1;
}

// The job ended; report what it installed.
int ReportInstalled(ROvuraVovozav* root, uint32_t jobResult) {
  if (jobResult != 1) {
    fprintf(stderr, "the certificate job failed: %s\n",
            TZeltaTerminalText_FromLatin1(root->Conex.Request_MsgErro).c_str());
    return QVERR_FAILURE;
  }
  if (!root->Load_CertStore()) {
    fprintf(stderr, "the local certificate store could not be read\n");
    return QVERR_FAILURE;
  }
  printf("installed certificates: %lu\n", root->ListCertStore.Count());
  for (unsigned long i = 0; i < root->ListCertStore.Count(); ++i) {
    TZeltaCertificate* certificate = root->ListCertStore.Get(i);
    if (certificate == nullptr) continue;
    // Certificate texts come from outside: no control character reaches the terminal.
    const std::string subject = TZeltaTerminalText_FromUTF8(certificate->SubjectName.Text(),
                                                            static_cast<size_t>(certificate->SubjectName.Count()));
    const std::string print = TZeltaTerminalText_FromUTF8(certificate->PrintSHA1.Text(),
                                                          static_cast<size_t>(certificate->PrintSHA1.Count()));
    printf("  [%lu] %s\n      SHA-1: %s\n", i + 1, subject.c_str(), print.c_str());
  }
  return QVERR_SUCCESS;
}

}  // namespace

int TokoraDesktop_InstallCertificatesOn(ROvuraVovozav* root, uint32_t jobWaitMS) {
  if (root == nullptr) return QVERR_FAILURE;
  JobWatch watch;
  root->SetFuncUpdateState(&watch, OnState);
  bool started = root->Load_CertServer();
  bool ended = started && watch.ended.Wait(jobWaitMS);
  // Where the job stood when the wait ended.
  const uint32_t lastStep = TMVJobState_Value(watch.lastState.load());
  // A job that did not end in time is stopped (its request aborted) and its thread joined; the
  // watch goes only once no call of it is in flight.
  if (started) root->StopJobs();
  root->ClearFuncUpdateState(&watch);
  if (!started) {
    fprintf(stderr, "the certificate job could not start\n");
    return QVERR_FAILURE;
  }
  if (!ended) {
    fprintf(stderr, "the certificate job did not end (last step %u)\n", lastStep);
    return QVERR_FAILURE;
  }
  return ReportInstalled(root, watch.result.load());
}

int TokoraDesktop_InstallCertificates() {
  TMVProduct_Start();
  int result = mvClient ? TokoraDesktop_InstallCertificatesOn(mvClient, kJobWaitMS) : QVERR_FAILURE;
  TMVProduct_Destroy();
  return result;
}
