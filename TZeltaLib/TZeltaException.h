// The crash handler object QVEXCEPTION and the per-thread chain of trace frames it reports.
#pragma once

#include <csignal>
#include <cstdint>

#include "TZeltaExceptionCall.h"

typedef uint32_t TZeltaStateOfExceptionCall;
enum : TZeltaStateOfExceptionCall {
  EXC_NothingAllocated = 0,
  EXC_HaveAllocatedInUse = 1,
  EXC_HaveAllocatedButDontHaveInUse = 2,
};

// One thread's chain: plain data, so the signal handler reads it without locks or allocation.
struct TZeltaExceptionThreadState {
  TZeltaExceptionCall* CurrentExceptCall;
  TZeltaStateOfExceptionCall StateOfExceptionCall;
  TZeltaExceptionCall LastExceptionCall;
};

class TZeltaException {
 public:
  // Applications pass true. Libraries loaded into a host pass false: the host owns its signals
  // (a Java host uses SIGSEGV itself).
  explicit TZeltaException(bool installHandlers);
  // The handlers stay installed; without QVEXCEPTION they only end the process.
  ~TZeltaException();
  TZeltaException(const TZeltaException&) = delete;
  TZeltaException& operator=(const TZeltaException&) = delete;

  void StartControl();
  // Opens (O_TRUNC, 0600) the file that will receive the crash block, ahead of any crash. Only
  // an object that installed the handlers opens it, so a library never empties the file.
  bool SetCrashFile(const char* path);
  // Writes the crash block of the calling thread; run only by the signal handler.
  void Exception(int signalNumber);

  // The calling thread's chain.
  static TZeltaExceptionThreadState& ThreadState();

  volatile sig_atomic_t InException;
  // The "EXC_ReportEnabled" shown in the crash block; start-up copies it from the configuration.
  uint8_t ReportEnabled;
  bool HandlersInstalled;
};

extern TZeltaException* QVEXCEPTION;

// The handler installed for SIGILL, SIGTRAP, SIGSEGV, SIGBUS and SIGFPE.
void TZeltaException_LocalHandle(int signalNumber, siginfo_t* information, void* context);
