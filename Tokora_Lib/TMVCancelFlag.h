// TMVCancelFlag: the cancel flag of the approval polling. It reads and writes like the byte it
// stands for (load, store, assignment), and a thread that waits on it (WaitFor) wakes as soon as
// another thread sets it, so a cancelled polling ends at once instead of at its next look.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TMVCancelFlag {
 public:
  explicit TMVCancelFlag(uint8_t value = 0) : Value(value) {}
  TMVCancelFlag(const TMVCancelFlag&) = delete;
  TMVCancelFlag& operator=(const TMVCancelFlag&) = delete;

  uint8_t load() const { return Value.load(); }
  // Setting it (any value but 0) wakes every waiter.
  void store(uint8_t value);
  TMVCancelFlag& operator=(uint8_t value) {
    store(value);
    return *this;
  }
  // Sleeps up to milliseconds, or until the flag is set; true when it is set.
  bool WaitFor(uint64_t milliseconds);

 private:
  std::atomic<uint8_t> Value;
  std::mutex Lock;
  std::condition_variable Changed;
};
