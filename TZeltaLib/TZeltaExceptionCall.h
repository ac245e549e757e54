// Trace frames: one record per running traced function, chained per thread, reported by the
// crash handler. ZTRACE opens a frame for the enclosing scope and closes it on every exit.
#pragma once

#include <cstdint>

#include "TZeltaDebugDepth.h"

struct TZeltaExceptionCall {
  TZeltaExceptionCall* Previous;
  void* CallSite;
  uint32_t ExceptionCode;
  uint32_t ExceptionFlags;
  uint64_t ExceptionAddress;
  const char* FileName;
  const char* FuncName;
  uint32_t LineNumber;
  uint8_t Reported;
  // The log's indentation when the frame opened: taken back to it when the frame closes.
  TZeltaDebugDepthMark LogDepth;
};

void TZeltaExceptionCall_Create(TZeltaExceptionCall* frame, void* callSite, const char* fileName,
                                const char* funcName, uint32_t lineNumber);
void TZeltaExceptionCall_Destroy(TZeltaExceptionCall* frame);

// Scope guard: Create on construction, Destroy on every way out of the scope.
class TZeltaExceptionCallScope {
 public:
  TZeltaExceptionCallScope(void* callSite, const char* fileName, const char* funcName, uint32_t line) {
    TZeltaExceptionCall_Create(&Frame, callSite, fileName, funcName, line);
  }
  ~TZeltaExceptionCallScope() { TZeltaExceptionCall_Destroy(&Frame); }
  TZeltaExceptionCallScope(const TZeltaExceptionCallScope&) = delete;
  TZeltaExceptionCallScope& operator=(const TZeltaExceptionCallScope&) = delete;
  TZeltaExceptionCall Frame;
};

#define ZTRACE_CONCAT2(a, b) a##b
#define ZTRACE_CONCAT(a, b) ZTRACE_CONCAT2(a, b)
#define ZTRACE() \
  TZeltaExceptionCallScope ZTRACE_CONCAT(zeltaTraceFrame_, __LINE__)(__builtin_return_address(0), __FILE__, __func__, __LINE__)
