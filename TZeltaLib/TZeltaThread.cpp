// One joinable worker thread per object: started, asked to stop and joined by its owner.
#include "TZeltaThread.h"

#include "TZeltaDebug.h"

TZeltaThread::TZeltaThread() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

TZeltaThread::~TZeltaThread() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  // The record is copied out under Lock, so it stays alive here even if Start replaces Platform
  // meanwhile.
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  if (record && record->IsCurrentThread()) {
    ZLOG(ZLVL_ERROR, "TZeltaThread destruida pela propria thread, a thread segue sem dono\n");
    // A thread cannot join itself: the stop request still ends the run's waits early, and the
    // thread is let go instead.
    record->Stop.Request();
    record->Detach();
  } else {
    Stop();
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

// Every accessor goes through this copy of the shared pointer, so a caller never reads Platform
// outside Lock.
std::shared_ptr<TZeltaThreadPlatform> TZeltaThread::Current() {
  TZeltaMutexGuard guard(Lock);
  return Platform;
}

bool TZeltaThread::Start(TZeltaThreadFunction function, void* parameter) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetFuncProcess=[%p], SetFuncParam=[%p]>\n", __func__,
       reinterpret_cast<void*>(function), parameter);
  bool result = false;
  {
    TZeltaMutexGuard guard(Lock);
    // Lock is held through the whole check and launch, so two concurrent Starts cannot both create
    // a run.
    if (Platform && Platform->IsRunning()) {
      ZLOG(ZLVL_ERROR, "Thread ja esta em execução\n");
    } else {
      // The last run has returned from its function: its thread ends without waiting for anything.
      if (Platform) Platform->Join();
      std::shared_ptr<TZeltaThreadPlatform> record = std::make_shared<TZeltaThreadPlatform>();
      // Owner, Function and Parameter are set before the thread starts, so the new run sees them.
      record->Owner = this;
      record->Function = function;
      record->Parameter = parameter;
      Platform = record;
      result = record->Start();
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaThread::RequestStop() {
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  if (!record) return false;
  const bool wasRunning = record->IsRunning();
  record->Terminate();
  return wasRunning;
}

bool TZeltaThread::Stop() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  bool wasRunning = false;
  if (record) {
    wasRunning = record->IsRunning();
    record->Terminate();
    // Called from the run itself, Stop only requests; joining would wait on the calling thread.
    if (!record->IsCurrentThread()) record->Join();
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, wasRunning ? 1 : 0);
  return wasRunning;
}

bool TZeltaThread::Join() {
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  // No record, or one that was never started and is not running, leaves nothing to wait for.
  if (!record || (!record->IsStarted() && !record->IsRunning())) return true;
  return record->Join();
}

bool TZeltaThread::IsRunning() {
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  return record && record->IsRunning();
}

bool TZeltaThread::IsCurrent() {
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  return record && record->IsCurrentThread();
}

bool TZeltaThread::StopRequested() {
  std::shared_ptr<TZeltaThreadPlatform> record = Current();
  return record && record->Stop.Requested();
}

bool TZeltaThread::CurrentStopRequested() {
  // Reads the stop request of whichever run the calling thread executes, not this object's.
  TZeltaThreadStop* stop = TZeltaThreadStop_Current();
  return stop != nullptr && stop->Requested();
}
