#include "TMVCancelFlag.h"

#include <chrono>

void TMVCancelFlag::store(uint8_t value) {
  {
    // Under the lock: a waiter that has just found the flag clear cannot miss this change.
    std::lock_guard<std::mutex> guard(Lock);
    Value.store(value);
  }
  if (value != 0) Changed.notify_all();
}

bool TMVCancelFlag::WaitFor(uint64_t milliseconds) {
  std::unique_lock<std::mutex> guard(Lock);
  // Far limits are cut to a day: steady_clock arithmetic must not overflow, and a waiter looks
  // again after it anyway.
  const uint64_t kLongestMS = 24ull * 3600u * 1000u;
  const auto limit = std::chrono::milliseconds(milliseconds < kLongestMS ? milliseconds : kLongestMS);
  return Changed.wait_for(guard, limit, [this] { return Value.load() != 0; });
}
