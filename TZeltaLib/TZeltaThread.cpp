// One detached worker thread per object, tracked through a control block shared with the runs.
#include "TZeltaThread.h"

#include "TZeltaDebug.h"

TZeltaThread::TZeltaThread() : Control(std::make_shared<TZeltaThreadControl>()) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

TZeltaThread::~TZeltaThread() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  Stop();
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

bool TZeltaThread::Start(TZeltaThreadFunction function, void* parameter) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetFuncProcess=[%p], SetFuncParam=[%p]>\n", __func__,
       reinterpret_cast<void*>(function), parameter);
  bool result = false;
  {
    TZeltaMutexGuard guard(Control->Lock);
    if (Control->Running) {
      ZLOG(ZLVL_ERROR, "Thread ja esta em execução\n");
    } else {
      std::shared_ptr<TZeltaThreadPlatform> record = std::make_shared<TZeltaThreadPlatform>();
      record->Owner = this;
      record->Function = function;
      record->Parameter = parameter;
      record->Control = Control;
      record->Generation = ++Control->Generation;
      Platform = record;
      Control->Running = 1;
      // The run's first step takes the same lock, so it cannot touch the flag before we decide.
      result = record->Start();
      if (!result) Control->Running = 0;
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaThread::Stop() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  bool wasRunning;
  {
    TZeltaMutexGuard guard(Control->Lock);
    wasRunning = Control->Running != 0;
    if (wasRunning && Platform) Platform->Terminate();
    Control->Running = 0;
    // The abandoned run no longer owns the flag.
    ++Control->Generation;
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, wasRunning ? 1 : 0);
  return wasRunning;
}

bool TZeltaThread::IsRunning() {
  TZeltaMutexGuard guard(Control->Lock);
  return Control->Running != 0;
}
