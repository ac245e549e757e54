// TZeltaThread: runs one function on one detached worker thread at a time and reports whether it
// is running. Threads are never joined; Stop only clears the running flag (the function runs to
// its end). The flag lives in a control block shared with the runs, so the object may be
// destroyed or restarted while an earlier run is still finishing.
#pragma once

#include <memory>

#include "TZeltaThreadPlatform.h"

class TZeltaThread {
 public:
  TZeltaThread();
  ~TZeltaThread();
  TZeltaThread(const TZeltaThread&) = delete;
  TZeltaThread& operator=(const TZeltaThread&) = delete;

  // False when a run is still marked running or the thread cannot be created.
  bool Start(TZeltaThreadFunction function, void* parameter);
  // Whether it was running; the running flag is cleared in any case.
  bool Stop();
  bool IsRunning();

 private:
  std::shared_ptr<TZeltaThreadControl> Control;
  // Record of the current (or last) run.
  std::shared_ptr<TZeltaThreadPlatform> Platform;
};
