// The platform half of TZeltaThread: one detached POSIX thread per record, never joined.
//
// A run keeps its record alive itself (the record holds a reference to itself until the thread
// takes it over), and it reaches its owner only through the shared control block, so neither a
// new Start of the owner nor the owner's destruction can pull memory from under a running function.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "TZeltaMutex.h"

class TZeltaThread;

typedef void* (*TZeltaThreadFunction)(void* parameter);

// State a TZeltaThread shares with its runs; it lives as long as the object or any run needs it.
struct TZeltaThreadControl {
  TZeltaMutex Lock;
  uint8_t Running = 0;
  // Bumped by every Start and Stop: a run touches the running flag only while it is still the
  // current generation, so an abandoned run never clears (or sets) the flag of a newer one.
  uint64_t Generation = 0;
};

class TZeltaThreadPlatform : public std::enable_shared_from_this<TZeltaThreadPlatform> {
 public:
  TZeltaThreadPlatform();
  ~TZeltaThreadPlatform();
  TZeltaThreadPlatform(const TZeltaThreadPlatform&) = delete;
  TZeltaThreadPlatform& operator=(const TZeltaThreadPlatform&) = delete;

  // Creates the detached thread; the record must be held by a std::shared_ptr.
  bool Start();
  // A single thread cannot be stopped from outside here: clears the started flag, sends nothing
  // and reports failure.
  bool Terminate();
  bool IsStarted() const { return Started.load() != 0; }

  pthread_t Thread;
  pthread_attr_t Attributes;
  std::atomic<uint8_t> Started;
  void* Parameter;
  // Identity of the owning object only: a run never dereferences it (the owner may be gone).
  TZeltaThread* Owner;
  TZeltaThreadFunction Function;
  std::shared_ptr<TZeltaThreadControl> Control;
  uint64_t Generation;

 private:
  friend void* TZeltaThreadPlatform_ProcessInternal(void* record);
  std::shared_ptr<TZeltaThreadPlatform> KeepAlive;
};

// Thread entry: marks the owner running, calls the function, marks it idle again.
void* TZeltaThreadPlatform_ProcessInternal(void* record);
