// TokoraDesktop_InstallCertificates: the certificate job run to its end, then the local store.
#include "TokoraDesktopInstall.h"

#include <cstdio>

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TZeltaCertificate.h"
#include "TZeltaSemaphore.h"
#include "TZeltaTypes.h"

namespace {

// The job's end state and its outcome (value 1).
const uint32_t kCertJobEnd = 5;
// Authorisation, list and installation: a few requests, each bounded by the client's own limits.
const uint32_t kJobWaitMS = 120000;

struct JobWatch {
  TZeltaSemaphore ended;
  uint32_t result = 0;
  uint32_t lastState = 0;
};

int8_t OnState(void* param, uint32_t state, uint32_t value1, uint32_t /*value2*/) {
  JobWatch* watch = static_cast<JobWatch*>(param);
  watch->lastState = state;
  if (state == kCertJobEnd) {
    watch->result = value1;
    watch->ended.Unlock();
  }
  return 1;
}

int Install(ROvuraVovozav* root) {
  JobWatch watch;
  root->SetFuncUpdateState(&watch, OnState);
  bool started = root->Load_CertServer();
  bool ended = started && watch.ended.Wait(kJobWaitMS);
  root->SetFuncUpdateState(nullptr, nullptr);
  if (!started) {
    fprintf(stderr, "the certificate job could not start\n");
    return QVERR_FAILURE;
  }
  if (!ended) {
    root->StopJobs(kJobWaitMS);
    fprintf(stderr, "the certificate job did not end (last step %u)\n", watch.lastState);
    return QVERR_FAILURE;
  }
  // The job has reported its end; wait until it has let go of the root too.
  root->StopJobs(kJobWaitMS);
  if (watch.result != 1) {
    fprintf(stderr, "the certificate job failed: %s\n", root->Conex.Request_MsgErro.Text());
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
    printf("  [%lu] %s\n      SHA-1: %s\n", i + 1, certificate->SubjectName.Text(), certificate->PrintSHA1.Text());
  }
  return QVERR_SUCCESS;
}

}  // namespace

int TokoraDesktop_InstallCertificates() {
  TMVProduct_Start();
  int result = mvClient ? Install(mvClient) : QVERR_FAILURE;
  TMVProduct_Destroy();
  return result;
}
