// ROvuraVovozav: the client root, the virtual medium that stands for the user's cloud
// certificates on this computer. It owns the provider connection, the device identity, the
// certificates last received from the provider, the user's mobile devices and the last version
// check, and reports the progress of its work through one state callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "TLisTZeltaCertificate.h"
#include "TMVConex.h"
#include "TMVDispositivo.h"
#include "TMVIdentify.h"
#include "TMVJobState.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaJSON.h"
#include "TZeltaThread.h"

// (parameter, state, value 1, value 2) -> non-zero to go on.
typedef int8_t (*TFuncUpdateState)(void* param, TMVJobState state, uint32_t value1, uint32_t value2);

class ROvuraVovozav {
 public:
  ROvuraVovozav();
  ~ROvuraVovozav();
  ROvuraVovozav(const ROvuraVovozav&) = delete;
  ROvuraVovozav& operator=(const ROvuraVovozav&) = delete;

  // Publishes the callback and its parameter together (a null callback switches reporting off).
  // Returns once no call of the pair it replaces is in flight on another thread, so the old
  // receiver may be destroyed right after; a callback that changes the pair from inside itself
  // does not wait for its own call. Never called while holding a lock the callback takes.
  void SetFuncUpdateState(void* SetFuncParam, TFuncUpdateState setFuncUpdateState);
  // Switches reporting off only when param is the registered parameter (another receiver's pair
  // stays), with the same wait; whether it did.
  bool ClearFuncUpdateState(void* param);
  // A callback is registered.
  bool HasFuncUpdateState();
  // True when no callback is set or the callback answers non-zero.
  bool UpdateState(TMVJobState state, uint32_t value1, uint32_t value2);

  // ---- jobs (ROvuraVovozav_Jobs.cpp) ----
  // Start one job on the job thread; false (and no state reported) while a job runs. The job's
  // outcome comes only through its end state (5, 7 or 9).
  bool Load_CertServer();
  bool Load_DispServer();
  bool Load_VersionCheck();
  // The job bodies; Load_VersionCheck_Thread is also called directly on a caller's thread.
  bool Load_CertServer_Thread(TMVIdentify* identity);
  bool Load_DispServer_Thread(TMVIdentify* identity);
  bool Load_VersionCheck_Thread(TMVIdentify* identity);
  // The version download on the caller's thread; the file goes to the write filter placed on
  // Conex.ConexHTTP.
  bool Load_VersionDownload(TMVIdentify* identity, TZeltaJSON* infoGetNewVersion, uint64_t skip);
  // ListCertStore = the local store "MY"; on the caller's thread.
  bool Load_CertStore();
  bool LoadFromStore();
  // Asks a running job to end: it stops before its next step, and the request it is in is
  // aborted. Then waits for the job thread's end (every step of a job is bounded; see the job
  // bodies). True when no job runs any more; false only when called by the job itself (from its
  // callback), which cannot wait for its own end.
  bool StopJobs();

  TZeltaThread Thread;  // the one job thread
  TMVConex Conex;  // its owner is this object
  TMVIdentify Identify;
  TZeltaCertificateProvider CertProvider;
  TZeltaCertificateStore CertStore;
  TLisTZeltaCertificate ListCertStore;  // the local store "MY"; searched by TMVProvider::OpenKey
  TLisTZeltaCertificate ListCertServer;
  TListDispositivos ListDispositivos;
  uint8_t NewVersion;
  TZeltaJSON infoGetNewVersion;

  // Set while a job body runs on the job thread (from its start to its last use of this object).
  std::atomic<uint8_t> JobActive{0};
  // Set by StopJobs: the running job ends at its next step.
  std::atomic<uint8_t> JobStopRequested{0};

 private:
  friend struct TJobRun;
  // Calls of the pair in flight on the calling thread (a callback that re-registers from inside).
  uint32_t CallsOfThisThread() const;

  // The callback pair, published and read under CallbackLock; CallbackIdle is signalled when the
  // last call in flight returns.
  std::mutex CallbackLock;
  std::condition_variable CallbackIdle;
  void* FuncParam;
  TFuncUpdateState funcUpdateState;
  uint32_t CallsInFlight;
  // The job on the job thread reported its end state (a failure after it reports nothing more).
  bool JobEndReported;

  // Starts the job thread with the entry; refuses while a job runs.
  bool StartJob(void* (*entry)(void*));
  // False once the job was asked to stop (logged with the step it stops before).
  bool JobGoesOn(const char* step);
  // UpdateState for a step of a job: false also when the job was asked to stop.
  bool JobStep(TMVJobState state, uint32_t value1, uint32_t value2);
  // The certificate job's steps up to the store read; its result.
  bool CertServerSteps(TMVIdentify* identity);

  // Declared last, so destroyed first, while every other member still exists: the end of the
  // object switches reporting off, stops a running job and joins its thread before anything it
  // uses is freed.
  struct TJobsGuard {
    ROvuraVovozav* Owner;
    ~TJobsGuard();
  } JobsGuard{this};
};
