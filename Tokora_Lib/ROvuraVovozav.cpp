// ROvuraVovozav: the client root's life and its state reports.
//
// The callback pair is published and read under one lock, and every call is counted while it is
// in flight: replacing the pair waits until the calls of the old one have returned, so a receiver
// unregisters and may be destroyed right after.
#include "ROvuraVovozav.h"

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// The object whose callback the calling thread is inside, and how deep (a callback that reports
// again through the same object).
struct TCallbackDepth {
  const ROvuraVovozav* Owner = nullptr;
  uint32_t Depth = 0;
};
thread_local TCallbackDepth callbackDepth;

}  // namespace

ROvuraVovozav::ROvuraVovozav()
    : NewVersion(0), FuncParam(nullptr), funcUpdateState(nullptr), CallsInFlight(0), JobEndReported(false) {
  ZTRACE();
  Conex.Owner = this;
  ZLOG(ZLVL_TRACE, "<%s>\n", "ROvuraVovozav");
}

ROvuraVovozav::~ROvuraVovozav() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "</%s>\n", "ROvuraVovozav");
}

uint32_t ROvuraVovozav::CallsOfThisThread() const { return callbackDepth.Owner == this ? callbackDepth.Depth : 0; }

void ROvuraVovozav::SetFuncUpdateState(void* SetFuncParam, TFuncUpdateState setFuncUpdateState) {
  std::unique_lock<std::mutex> guard(CallbackLock);
  FuncParam = SetFuncParam;
  funcUpdateState = setFuncUpdateState;
  const uint32_t own = CallsOfThisThread();
  CallbackIdle.wait(guard, [&] { return CallsInFlight <= own; });
}

bool ROvuraVovozav::ClearFuncUpdateState(void* param) {
  std::unique_lock<std::mutex> guard(CallbackLock);
  if (FuncParam != param) return false;
  FuncParam = nullptr;
  funcUpdateState = nullptr;
  const uint32_t own = CallsOfThisThread();
  CallbackIdle.wait(guard, [&] { return CallsInFlight <= own; });
  return true;
}

bool ROvuraVovozav::HasFuncUpdateState() {
  std::lock_guard<std::mutex> guard(CallbackLock);
  return funcUpdateState != nullptr;
}

bool ROvuraVovozav::UpdateState(TMVJobState state, uint32_t value1, uint32_t value2) {
  TFuncUpdateState callback;
  void* param;
  {
    std::lock_guard<std::mutex> guard(CallbackLock);
    callback = funcUpdateState;
    param = FuncParam;
    if (callback == nullptr) return true;
    ++CallsInFlight;
  }
  ZLOG(ZLVL_TRACE, "Chamando a rotina 'funcUpdateState'=[%p], state=[%u] Param1=[%u] Param2=[%u]\n",
       reinterpret_cast<void*>(callback), TMVJobState_Value(state), value1, value2);
  // Counted out however the call ends.
  struct TCallScope {
    ROvuraVovozav* Self;
    TCallbackDepth Saved;
    explicit TCallScope(ROvuraVovozav* self) : Self(self), Saved(callbackDepth) {
      callbackDepth.Depth = callbackDepth.Owner == self ? callbackDepth.Depth + 1 : 1;
      callbackDepth.Owner = self;
    }
    ~TCallScope() {
      callbackDepth = Saved;
      // Notified under the lock: a waiter may destroy the object as soon as it is released.
      std::lock_guard<std::mutex> guard(Self->CallbackLock);
      --Self->CallsInFlight;
      Self->CallbackIdle.notify_all();
    }
  } scope(this);
  return callback(param, state, value1, value2) != 0;
}
