// Recursive mutex with a millisecond try-lock.
#pragma once

#include <pthread.h>
#include <cstdint>

class TZeltaMutex {
 public:
  TZeltaMutex();
  ~TZeltaMutex();
  TZeltaMutex(const TZeltaMutex&) = delete;
  TZeltaMutex& operator=(const TZeltaMutex&) = delete;

  bool Lock();
  // Try-lock: one try per millisecond, false when the count runs out (0 means 2^32 tries).
  bool Lock(uint32_t milliseconds);
  bool Unlock();

 private:
  uint8_t AttributesValid;
  pthread_mutex_t Mutex;
  pthread_mutexattr_t Attributes;
};

// Holds a TZeltaMutex for the enclosing scope.
class TZeltaMutexGuard {
 public:
  explicit TZeltaMutexGuard(TZeltaMutex& mutex) : Held(mutex) { Held.Lock(); }
  ~TZeltaMutexGuard() { Held.Unlock(); }
  TZeltaMutexGuard(const TZeltaMutexGuard&) = delete;
  TZeltaMutexGuard& operator=(const TZeltaMutexGuard&) = delete;

 private:
  TZeltaMutex& Held;
};
