// Counting semaphore whose shared state outlives both the object and its waiters.
#include "TZeltaSemaphore.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaRotPlatform.h"
#include "TZeltaThreadPlatform.h"

struct TZeltaSemaphore::State {
  std::mutex Mutex;
  std::condition_variable Signal;
  uint64_t Count = 0;
  uint32_t Waiters = 0;
};

TZeltaSemaphore::TZeltaSemaphore() {
  try {
    Handle = std::make_shared<State>();
  } catch (const std::bad_alloc&) {
    TZeltaRotPlatform platform;
    ZLOG(ZLVL_ERROR, "Errro na dispatch_semaphore_create, GetLastErrorMessage=[%s]\n",
         platform.GetLastErrorMessage(ENOMEM));
  }
}

TZeltaSemaphore::~TZeltaSemaphore() {
  Unlock();
  Handle.reset();
}

namespace {

// The waker a stop request of the waiting run calls: every waiter looks at its predicate again.
void WakeWaiters(void* param) {
  TZeltaSemaphore::State* state = static_cast<TZeltaSemaphore::State*>(param);
  { std::lock_guard<std::mutex> guard(state->Mutex); }
  state->Signal.notify_all();
}

}  // namespace

bool TZeltaSemaphore::Wait(uint32_t milliseconds) {
  // Our own reference keeps the state alive if the semaphore is destroyed while we wait.
  std::shared_ptr<State> state = Handle;
  if (!state) return false;
  // A run asked to stop waits no more: the wait ends without a count. Declared before the lock
  // guard, so the waker is unregistered after the state's mutex is released.
  TZeltaThreadStop* stop = TZeltaThreadStop_Current();
  TZeltaThreadStopWaker waker(stop, WakeWaiters, state.get());
  if (!waker.Armed()) return false;
  std::unique_lock<std::mutex> guard(state->Mutex);
  ++state->Waiters;
  auto ready = [&] { return state->Count > 0 || (stop != nullptr && stop->Requested()); };
  if (milliseconds == kWaitForever)
    state->Signal.wait(guard, ready);
  else
    state->Signal.wait_for(guard, std::chrono::milliseconds(milliseconds), ready);
  --state->Waiters;
  const bool got = state->Count > 0;
  if (got) --state->Count;
  return got;
}

bool TZeltaSemaphore::Unlock() {
  std::shared_ptr<State> state = Handle;
  if (!state) return false;
  {
    std::lock_guard<std::mutex> guard(state->Mutex);
    ++state->Count;
  }
  state->Signal.notify_one();
  return true;
}

uint32_t TZeltaSemaphore::Waiting() const {
  std::shared_ptr<State> state = Handle;
  if (!state) return 0;
  std::lock_guard<std::mutex> guard(state->Mutex);
  return state->Waiters;
}
