// The platform half of TZeltaThread: one joinable POSIX thread per run, and the run's stop
// request, which the run's own waits observe.
//
// A run keeps its record alive itself (the record holds a reference to itself until the thread
// takes it over) and never touches its owner, so an owner that must let a run go (it is destroyed
// by that very run) frees nothing the run still uses.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class TZeltaThread;

typedef void* (*TZeltaThreadFunction)(void* parameter);

// A run's stop request. Once asked, the run's waits end early: a sleep (TZeltaRotPlatform::Delay_Ms)
// returns, a semaphore wait returns without a count, an HTTP transfer is aborted. A wait that blocks
// outside this object registers a waker for its duration; Request calls it (under the request's
// lock, so the waker's object outlives the call once ClearWaker has returned).
class TZeltaThreadStop {
 public:
  typedef void (*TWaker)(void* param);

  TZeltaThreadStop() = default;
  TZeltaThreadStop(const TZeltaThreadStop&) = delete;
  TZeltaThreadStop& operator=(const TZeltaThreadStop&) = delete;

  bool Requested() const { return Flag.load(std::memory_order_acquire); }
  // Asks the stop and wakes the wait in progress; later waits end at once.
  void Request();
  // Sleeps up to milliseconds; false when the stop was asked before or during the sleep.
  bool Sleep(uint64_t milliseconds);
  // Registers the waker of the wait about to begin; false (nothing registered) when the stop was
  // already asked, and the wait must not begin.
  bool SetWaker(TWaker waker, void* param);
  // Unregisters it; returns only when no call of it is in progress.
  void ClearWaker();

 private:
  std::atomic<bool> Flag{false};
  std::mutex Lock;
  std::condition_variable Wake;
  TWaker Waker = nullptr;
  void* WakerParam = nullptr;
};

// The stop request of the run the calling thread executes; null on a thread that TZeltaThread did
// not start (the main thread, a test's own threads).
TZeltaThreadStop* TZeltaThreadStop_Current();

// A waker registered for one scope. Armed() is false when the stop was already asked (the caller
// must then not wait); without a stop request (not a TZeltaThread run) nothing is registered and
// the scope is armed.
class TZeltaThreadStopWaker {
 public:
  TZeltaThreadStopWaker(TZeltaThreadStop* stop, TZeltaThreadStop::TWaker waker, void* param)
      : Stop(stop), Registered(stop != nullptr && stop->SetWaker(waker, param)) {}
  ~TZeltaThreadStopWaker() {
    if (Registered) Stop->ClearWaker();
  }
  TZeltaThreadStopWaker(const TZeltaThreadStopWaker&) = delete;
  TZeltaThreadStopWaker& operator=(const TZeltaThreadStopWaker&) = delete;
  bool Armed() const { return Stop == nullptr || Registered; }

 private:
  TZeltaThreadStop* Stop;
  bool Registered;
};

class TZeltaThreadPlatform : public std::enable_shared_from_this<TZeltaThreadPlatform> {
 public:
  TZeltaThreadPlatform();
  ~TZeltaThreadPlatform();
  TZeltaThreadPlatform(const TZeltaThreadPlatform&) = delete;
  TZeltaThreadPlatform& operator=(const TZeltaThreadPlatform&) = delete;

  // Creates the joinable thread; the record must be held by a std::shared_ptr.
  bool Start();
  // Asks the run to stop (its waits end early); false when the thread was never started.
  bool Terminate();
  // Waits until the thread has ended and reaps it. True once it has been reaped (now or before);
  // false when it never started or when called from the run itself (a thread cannot wait for
  // its own end).
  bool Join();
  // Lets a thread go that nobody can join (its owner is being destroyed by the run itself): the
  // system reaps it when it ends.
  void Detach();
  // Whether the calling thread is this record's run.
  bool IsCurrentThread() const;
  // Created and not yet reaped.
  bool IsStarted() const { return Started.load() != 0; }
  // The function has not returned yet.
  bool IsRunning() const { return Running.load() != 0; }

  pthread_t Thread;
  pthread_attr_t Attributes;
  std::atomic<uint8_t> Started;
  std::atomic<uint8_t> Running;
  void* Parameter;
  // Identity of the owning object only: a run never dereferences it.
  TZeltaThread* Owner;
  TZeltaThreadFunction Function;
  TZeltaThreadStop Stop;

 private:
  friend void* TZeltaThreadPlatform_ProcessInternal(void* record);
  std::shared_ptr<TZeltaThreadPlatform> KeepAlive;
  // Serialises joiners: pthread_join may be called once.
  std::mutex JoinLock;
  bool Reaped;
};

// Thread entry: publishes the run's stop request, calls the function (catching whatever it
// throws: nothing unwinds into the thread library), marks the run ended.
void* TZeltaThreadPlatform_ProcessInternal(void* record);
