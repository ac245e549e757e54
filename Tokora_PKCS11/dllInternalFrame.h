// The common call frame of the internalC_ functions (their entry lines are logged by each).
#pragma once

#include <p11-kit/pkcs11.h>

#include <exception>
#include <new>

#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMutex.h"
#include "dllInternalFunction.h"

enum class TQVFrameKind { Locked, Free, NotSupported, NotParallel };

// What an exception that reached the frame answers, logged with the entry's name.
CK_RV FrameExceptionResultPKCS11(const char* name, const std::exception* caught, bool outOfMemory) noexcept;

// Trace frame, instance check, the lock by kind, the work (for Locked and Free), the exit line.
// Nothing thrown inside leaves it: a failed allocation answers CKR_HOST_MEMORY, any other
// exception CKR_GENERAL_ERROR, and the lock is held by a guard, so it is free again either way.
template <typename Work>
CK_RV RunFramePKCS11(const char* name, TQVFrameKind kind, Work work) noexcept {
  CK_RV result = CKR_OK;
  try {
    TZeltaExceptionCallScope frame(__builtin_return_address(0), __FILE__, name, __LINE__);
    result = internalVeriyInternalPKCS11();
    if (result == CKR_OK) {
      TQVInternalVarnPKCS11* instance = QVVarnPKCS11;
      switch (kind) {
        case TQVFrameKind::NotSupported:
          result = CKR_FUNCTION_NOT_SUPPORTED;
          break;
        case TQVFrameKind::NotParallel: {
          TZeltaMutexGuard lock(instance->MutexPKCS11);
          result = CKR_FUNCTION_NOT_PARALLEL;
          break;
        }
        case TQVFrameKind::Free:
          result = work(instance);
          break;
        case TQVFrameKind::Locked: {
          TZeltaMutexGuard lock(instance->MutexPKCS11);
          result = work(instance);
          break;
        }
      }
    }
  } catch (const std::bad_alloc& caught) {
    result = FrameExceptionResultPKCS11(name, &caught, true);
  } catch (const std::exception& caught) {
    result = FrameExceptionResultPKCS11(name, &caught, false);
  } catch (...) {
    result = FrameExceptionResultPKCS11(name, nullptr, false);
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
