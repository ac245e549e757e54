// Shared by the TZeltaCrypto units: the entry and exit lines every operation writes at the
// cryptography trace level, together with its trace frame.
#pragma once

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

class TZeltaCryptoTraceScope {
 public:
  TZeltaCryptoTraceScope(const char* file, const char* func, int line) : File(file), Func(func), Line(line) {
    showDEBUG(ZLVL_TRACE_CRYPTO, File, Func, Line, "<%s>\n", Func);
  }
  ~TZeltaCryptoTraceScope() { showDEBUG(ZLVL_TRACE_CRYPTO, File, Func, Line, "</%s>\n", Func); }
  TZeltaCryptoTraceScope(const TZeltaCryptoTraceScope&) = delete;
  TZeltaCryptoTraceScope& operator=(const TZeltaCryptoTraceScope&) = delete;

 private:
  const char* File;
  const char* Func;
  int Line;
};

#define ZCRYPTO_TRACE() \
  ZTRACE();             \
  TZeltaCryptoTraceScope zeltaCryptoTrace(__FILE__, __func__, __LINE__)
