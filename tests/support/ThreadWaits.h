// Waits on what a thread of the process is doing, read from /proc/self/task: the tests use them
// to act while a thread sleeps in a given wait (a lock, a condition, a socket), not after a pause.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The system call the thread sleeps in (-1 when it runs or is gone): the first number of
// /proc/self/task/<id>/syscall.
inline long ThreadCall(pid_t id) {
  std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
  long number = -1;
  return call >> number ? number : -1;
}

// The kernel id of the calling thread.
inline pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Waits until the thread (its kernel id, once known) sleeps in one of the system calls: a futex
// wait for a thread blocked on a mutex, a condition or a semaphore, poll for one waiting on
// sockets. boundMS is only the failure limit.
inline bool WaitThreadInCall(const std::atomic<pid_t>& threadId, std::vector<long> calls, int boundMS) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMS);
  while (std::chrono::steady_clock::now() < limit) {
    if (pid_t id = threadId.load()) {
      const long number = ThreadCall(id);
      for (long wanted : calls)
        if (number == wanted) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline bool WaitThreadBlocked(const std::atomic<pid_t>& threadId, int boundMS) {
  return WaitThreadInCall(threadId, {SYS_futex}, boundMS);
}

// The kernel ids of the process's threads.
inline std::set<pid_t> ProcessThreadIds() {
  std::set<pid_t> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(atoi(entry->d_name)));
    closedir(tasks);
  }
  return ids;
}
