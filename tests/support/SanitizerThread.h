// ThreadSanitizer runs a background thread of its own in the process, started with the first thread
// the program creates. Tests that count the process's threads call this before they count, so that
// thread is already there in the count they start from and never shows as one a test left behind.
#pragma once

#include <thread>

#if defined(__SANITIZE_THREAD__)
#define TOKORA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOKORA_TEST_TSAN 1
#endif
#endif

inline void StartSanitizerThread() {
#ifdef TOKORA_TEST_TSAN
  static const bool started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)started;
#endif
}
