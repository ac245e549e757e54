// TZeltaThread: runs one function on one worker thread at a time, and its owner waits for it.
//
// The owner asks a run to stop (RequestStop: the run's sleeps, semaphore waits and HTTP transfers
// end early, see TZeltaThreadStop) and joins it (Join); Stop does both, and the destructor stops,
// so no run outlives the object that started it. A join lasts as long as the run's longest single
// step that does not observe the request. Never call Stop or Join while holding a lock the run's
// function may take: the run could not end.
#pragma once

#include <memory>

#include "TZeltaMutex.h"
#include "TZeltaThreadPlatform.h"

class TZeltaThread {
 public:
  TZeltaThread();
  // Stops and joins the run. Destroyed by its own run (which cannot wait for itself), it lets the
  // thread go, logged: that run must then touch nothing of its owner.
  ~TZeltaThread();
  TZeltaThread(const TZeltaThread&) = delete;
  TZeltaThread& operator=(const TZeltaThread&) = delete;

  // False while a run is running or when the thread cannot be created. A finished run is reaped
  // first.
  bool Start(TZeltaThreadFunction function, void* parameter);
  // Asks the run to stop and waits for its end; whether it was running. Called by the run itself,
  // it only asks.
  bool Stop();
  // Asks the run to stop without waiting; whether it was running.
  bool RequestStop();
  // Waits until the run has ended and reaps it. True when no run is left to wait for; false when
  // called by the run itself.
  bool Join();
  // The function of the current run has not returned yet.
  bool IsRunning();
  // The calling thread is the current run.
  bool IsCurrent();
  // The current run was asked to stop.
  bool StopRequested();
  // The run the calling thread executes was asked to stop (false outside a TZeltaThread run).
  static bool CurrentStopRequested();

 private:
  std::shared_ptr<TZeltaThreadPlatform> Current();

  TZeltaMutex Lock;  // guards Platform
  // Record of the current (or last) run.
  std::shared_ptr<TZeltaThreadPlatform> Platform;
};
