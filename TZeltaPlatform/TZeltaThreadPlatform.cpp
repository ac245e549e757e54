// Detached POSIX threads for TZeltaThread.
#include "TZeltaThreadPlatform.h"

#include "TZeltaDebug.h"

namespace {

// Sets or clears the running flag, unless a newer Start or a Stop has taken it over.
void SetRunning(TZeltaThreadControl& control, uint64_t generation, uint8_t running) {
  TZeltaMutexGuard guard(control.Lock);
  if (control.Generation == generation) control.Running = running;
}

}  // namespace

TZeltaThreadPlatform::TZeltaThreadPlatform()
    : Thread(), Attributes(), Started(0), Parameter(nullptr), Owner(nullptr), Function(nullptr),
      Generation(0) {}

TZeltaThreadPlatform::~TZeltaThreadPlatform() = default;

bool TZeltaThreadPlatform::Start() {
  ZLOG(ZLVL_TRACE_THREAD, "<%s HasThreadID=[%d]>\n", __func__, Started.load());
  if (Started.load()) {
    ZLOG(ZLVL_ERROR, "A thread ja esta em execução\n");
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
    if (pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED) != 0) {
      ZLOG(ZLVL_ERROR, "Falha na pthread_attr_setdetachstate\n");
    } else {
      // Set before the thread exists: a short function may end (and clear it) before
      // pthread_create returns.
      Started.store(1);
      int error = pthread_create(&Thread, &Attributes, TZeltaThreadPlatform_ProcessInternal, this);
      if (error == 0) {
        ZLOG(ZLVL_TRACE_THREAD, "<%s hThreadID=[%p]>\n", __func__, reinterpret_cast<void*>(Thread));
        result = true;
      } else {
        Started.store(0);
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
  Started.store(0);
  ZLOG(ZLVL_TRACE_THREAD, "</%s result=[%d]>\n", __func__, 0);
  return false;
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
  std::shared_ptr<TZeltaThreadControl> control = record->Control;
  if (record->Owner == nullptr || !control) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaThread=[%p]\n", static_cast<void*>(record->Owner));
    record->Started.store(0);
    return nullptr;
  }
  SetRunning(*control, record->Generation, 1);
  if (record->Function != nullptr) record->Function(record->Parameter);
  SetRunning(*control, record->Generation, 0);
  record->Started.store(0);
  ZLOG(ZLVL_TRACE_THREAD, "</%s>\n", __func__);
  return nullptr;
}
