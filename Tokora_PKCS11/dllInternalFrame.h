// The common call frame of the internalC_ functions (their entry lines are logged by each).
#pragma once

#include <p11-kit/pkcs11.h>

#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "dllInternalFunction.h"

enum class TQVFrameKind { Locked, Free, NotSupported, NotParallel };

// Trace frame, instance check, the lock by kind, the work (for Locked and Free), the exit line.
template <typename Work>
CK_RV RunFramePKCS11(const char* name, TQVFrameKind kind, Work work) {
  CK_RV result = CKR_OK;
  {
    TZeltaExceptionCallScope frame(__builtin_return_address(0), __FILE__, name, __LINE__);
    result = internalVeriyInternalPKCS11();
    if (result == CKR_OK) {
      TQVInternalVarnPKCS11* instance = QVVarnPKCS11;
      switch (kind) {
        case TQVFrameKind::NotSupported:
          result = CKR_FUNCTION_NOT_SUPPORTED;
          break;
        case TQVFrameKind::NotParallel:
          instance->MutexPKCS11.Lock();
          instance->MutexPKCS11.Unlock();
          result = CKR_FUNCTION_NOT_PARALLEL;
          break;
        case TQVFrameKind::Free:
          result = work(instance);
          break;
        case TQVFrameKind::Locked:
          instance->MutexPKCS11.Lock();
          result = work(instance);
          instance->MutexPKCS11.Unlock();
          break;
      }
    }
  }
  ZLOG(ZLVL_TRACE_PKCS11, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

inline CK_RV NoWorkPKCS11(TQVInternalVarnPKCS11*) { return CKR_OK; }

// An entry that only answers CKR_FUNCTION_NOT_SUPPORTED after the instance check.
inline CK_RV NotSupportedPKCS11(const char* name) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s>\n", name);
  return RunFramePKCS11(name, TQVFrameKind::NotSupported, NoWorkPKCS11);
}

// A null argument the entry refuses before anything else; line is a literal with one "%p".
#define NULL_ARGUMENT_PKCS11(pointer, line) \
  ((pointer) ? false : (ZLOG(ZLVL_ERROR, line, static_cast<const void*>(pointer)), true))
