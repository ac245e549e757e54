// Counting semaphore on a mutex and a condition variable. The state lives in a shared block that
// every waiter holds too, so destroying the semaphore while a thread waits is safe: the
// destructor signals once more, waking one waiter.
#pragma once

#include <cstdint>
#include <memory>

class TZeltaSemaphore {
 public:
  TZeltaSemaphore();
  ~TZeltaSemaphore();
  TZeltaSemaphore(const TZeltaSemaphore&) = delete;
  TZeltaSemaphore& operator=(const TZeltaSemaphore&) = delete;

  // Takes one count, waiting without limit; the argument is accepted and not used.
  // False only when the semaphore could not be created.
  bool Wait(uint32_t milliseconds);
  // Adds one count, waking one waiter; false when the semaphore could not be created.
  bool Unlock();
  // Threads blocked in Wait right now (diagnosis and tests).
  uint32_t Waiting() const;

  struct State;

 private:
  std::shared_ptr<State> Handle;
};
