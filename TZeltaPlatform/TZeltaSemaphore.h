// Counting semaphore on a mutex and a condition variable. The state lives in a shared block that
// every waiter holds too, so destroying the semaphore while a thread waits is safe: the
// destructor signals once more, waking one waiter.
#pragma once

#include <cstdint>
#include <memory>

class TZeltaSemaphore {
 public:
  static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

  TZeltaSemaphore();
  ~TZeltaSemaphore();
  TZeltaSemaphore(const TZeltaSemaphore&) = delete;
  TZeltaSemaphore& operator=(const TZeltaSemaphore&) = delete;

  // Takes one count, waiting at most the milliseconds given (0xFFFFFFFF: without limit). False
  // when the time ran out before a count arrived (none is taken), when the calling TZeltaThread
  // run was asked to stop (before or during the wait), or when the semaphore could not be created.
  bool Wait(uint32_t milliseconds);
  // Adds one count, waking one waiter; false when the semaphore could not be created.
  bool Unlock();
  // False when the semaphore could not be created (every Wait and Unlock then fails at once).
  bool Created() const { return Handle != nullptr; }
  // Threads blocked in Wait right now (diagnosis and tests).
  uint32_t Waiting() const;

  struct State;

 private:
  std::shared_ptr<State> Handle;
};
