// Joinable POSIX threads for TZeltaThread, and the stop request their waits observe.
#include "TZeltaThreadPlatform.h"

#include <dlfcn.h>

#include <chrono>
#include <exception>

#include "TZeltaDebug.h"

namespace {

// The run this thread executes, and its stop request.
thread_local const TZeltaThreadPlatform* currentRecord = nullptr;
thread_local TZeltaThreadStop* currentStop = nullptr;

// The function's name when the dynamic symbols know it, for the log of a failure.
const char* FunctionName(TZeltaThreadFunction function) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(function), &info) != 0 && info.dli_sname != nullptr) return info.dli_sname;
  return "?";
}

}  // namespace

// ---- TZeltaThreadStop ----

void TZeltaThreadStop::Request() {
  Flag.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> guard(Lock);
    if (Waker != nullptr) Waker(WakerParam);
  }
  Wake.notify_all();
}

bool TZeltaThreadStop::Sleep(uint64_t milliseconds) {
  std::unique_lock<std::mutex> guard(Lock);
  // A day at most per wait: longer pauses would overflow the clock arithmetic.
  const uint64_t kDayMS = 86400000;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < kDayMS ? milliseconds : kDayMS);
  return !Wake.wait_until(guard, until, [this] { return Flag.load(std::memory_order_acquire); });
}

bool TZeltaThreadStop::SetWaker(TWaker waker, void* param) {
  std::lock_guard<std::mutex> guard(Lock);
  // Read under the lock Request takes after setting it: either this sees the request, or Request
  // sees the waker.
  if (Flag.load(std::memory_order_acquire)) return false;
  Waker = waker;
  WakerParam = param;
  return true;
}

void TZeltaThreadStop::ClearWaker() {
  std::lock_guard<std::mutex> guard(Lock);
  Waker = nullptr;
  WakerParam = nullptr;
}

TZeltaThreadStop* TZeltaThreadStop_Current() { return currentStop; }

// ---- TZeltaThreadPlatform ----

TZeltaThreadPlatform::TZeltaThreadPlatform()
    : Thread(), Attributes(), Started(0), Running(0), Parameter(nullptr), Owner(nullptr), Function(nullptr),
      Reaped(false) {}

TZeltaThreadPlatform::~TZeltaThreadPlatform() = default;

bool TZeltaThreadPlatform::Start() {
  ZLOG(ZLVL_TRACE_THREAD, "<%s HasThreadID=[%d]>\n", __func__, Started.load());
  if (Started.load() || Reaped) {
    ZLOG(ZLVL_ERROR, "A thread ja esta em execu\xE7\xE3o\n");
    ZLOG(ZLVL_TRACE_THREAD, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  KeepAlive = weak_from_this().lock();
  if (!KeepAlive) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaThreadPlatform=[%p]\n", static_cast<void*>(this));
    ZLOG(ZLVL_TRACE_THREAD, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  bool result = false;
  if (pthread_attr_init(&Attributes) != 0) {
    ZLOG(ZLVL_ERROR, "Falha na pthread_attr_init\n");
  } else {
    if (pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_JOINABLE) != 0) {
      ZLOG(ZLVL_ERROR, "Falha na pthread_attr_setdetachstate\n");
    } else {
      // Set before the thread exists: a short function may end before pthread_create returns.
      Started.store(1);
      Running.store(1);
      int error = pthread_create(&Thread, &Attributes, TZeltaThreadPlatform_ProcessInternal, this);
      if (error == 0) {
        ZLOG(ZLVL_TRACE_THREAD, "<%s hThreadID=[%p]>\n", __func__, reinterpret_cast<void*>(Thread));
        result = true;
      } else {
        Started.store(0);
        Running.store(0);
        ZLOG(ZLVL_ERROR, "Falha na pthread_create, error=[%d]\n", error);
      }
    }
    pthread_attr_destroy(&Attributes);
  }
  if (!result) KeepAlive.reset();
  ZLOG(ZLVL_TRACE_THREAD, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaThreadPlatform::Terminate() {
  ZLOG(ZLVL_TRACE_THREAD, "<%s HasThreadID=[%d]>\n", __func__, Started.load());
  const bool started = Started.load() != 0 || Reaped;
  if (started) Stop.Request();
  ZLOG(ZLVL_TRACE_THREAD, "</%s result=[%d]>\n", __func__, started ? 1 : 0);
  return started;
}

// Not by comparing Thread: pthread_create may write it after the run has begun.
bool TZeltaThreadPlatform::IsCurrentThread() const { return currentRecord == this; }

bool TZeltaThreadPlatform::Join() {
  // Before the lock: another thread may hold it while it waits for this very run.
  if (IsCurrentThread()) {
    ZLOG(ZLVL_ERROR, "Join chamado pela propria thread, ZeltaThreadPlatform=[%p]\n", static_cast<void*>(this));
    return false;
  }
  std::lock_guard<std::mutex> guard(JoinLock);
  if (Reaped) return true;
  if (!Started.load()) return false;
  int error = pthread_join(Thread, nullptr);
  if (error != 0) ZLOG(ZLVL_ERROR, "Falha na pthread_join, error=[%d]\n", error);
  Reaped = true;
  Started.store(0);
  return true;
}

void TZeltaThreadPlatform::Detach() {
  std::lock_guard<std::mutex> guard(JoinLock);
  if (Reaped || !Started.load()) return;
  int error = pthread_detach(Thread);
  if (error != 0) ZLOG(ZLVL_ERROR, "Falha na pthread_detach, error=[%d]\n", error);
  Reaped = true;
  Started.store(0);
}

void* TZeltaThreadPlatform_ProcessInternal(void* param) {
  ZLOG(ZLVL_TRACE_THREAD, "<%s ZeltaThreadPlatform=[%p]>\n", __func__, param);
  TZeltaThreadPlatform* record = static_cast<TZeltaThreadPlatform*>(param);
  if (record == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaThreadPlatform=[%p]\n", param);
    return nullptr;
  }
  // From here on this run owns a reference to its record.
  std::shared_ptr<TZeltaThreadPlatform> self = std::move(record->KeepAlive);
  if (record->Owner == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaThread=[%p]\n", static_cast<void*>(record->Owner));
  } else if (record->Function != nullptr) {
    currentRecord = record;
    currentStop = &record->Stop;
    // Nothing may unwind into the thread library: a failure of the function ends the run, logged
    // with the function it came from.
    try {
      record->Function(record->Parameter);
    } catch (const std::exception& error) {
      ZLOG(ZLVL_ERROR, "Excecao na thread, Function=[%p][%s] what=[%s]\n", reinterpret_cast<void*>(record->Function),
           FunctionName(record->Function), error.what());
    } catch (...) {
      ZLOG(ZLVL_ERROR, "Excecao na thread, Function=[%p][%s] what=[desconhecida]\n",
           reinterpret_cast<void*>(record->Function), FunctionName(record->Function));
    }
    currentStop = nullptr;
    currentRecord = nullptr;
  }
  ZLOG(ZLVL_TRACE_THREAD, "</%s>\n", __func__);
  // Last touch of the record by the run, which still holds it: a joiner may go on from here.
  record->Running.store(0);
  return nullptr;
}
