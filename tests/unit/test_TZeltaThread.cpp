// Threads and locks: the recursive mutex, the semaphore and the detached worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "TZeltaMutex.h"
#include "TZeltaSemaphore.h"
#include "TZeltaThread.h"
#include "TZeltaThreadPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous bound for "eventually": only a hung test should ever reach it.
constexpr milliseconds kPatience{10000};

template <typename Predicate>
bool Eventually(Predicate done) {
  const Clock::time_point limit = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A one-shot gate the worker functions block on, and the record of what they did. Tests keep it in
// a shared_ptr held by the worker too, so a run that outlives its test never touches freed memory.
struct Job {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<int> started{0};
  std::atomic<int> finished{0};

  void Open() {
    std::lock_guard<std::mutex> guard(mutex);
    open = true;
    changed.notify_all();
  }
};

struct JobParam {
  std::shared_ptr<Job> job;
};

// Worker function: waits at the gate, then records its end. It owns and frees its parameter.
void* GatedFunction(void* param) {
  std::unique_ptr<JobParam> owned(static_cast<JobParam*>(param));
  std::shared_ptr<Job> job = owned->job;
  ++job->started;
  {
    std::unique_lock<std::mutex> guard(job->mutex);
    job->changed.wait(guard, [&] { return job->open; });
  }
  ++job->finished;
  return nullptr;
}

bool StartGated(TZeltaThread& thread, const std::shared_ptr<Job>& job) {
  JobParam* param = new JobParam{job};
  if (thread.Start(GatedFunction, param)) return true;
  delete param;
  return false;
}

}  // namespace

// ---- TZeltaMutex ----

TEST(TZeltaMutex, TryLockTimesOutWhileAnotherThreadHoldsIt) {
  TZeltaMutex mutex;
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> releaseSignal = release.get_future().share();
  bool holderRelocked = false;
  std::thread holder([&] {
    mutex.Lock();
    // The holding thread gets it again at once: the mutex is recursive.
    holderRelocked = mutex.Lock(5);
    if (holderRelocked) mutex.Unlock();
    held.set_value();
    releaseSignal.wait();
    mutex.Unlock();
  });
  held.get_future().wait();
  EXPECT_TRUE(holderRelocked);

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(mutex.Lock(5));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(5));
  EXPECT_LT(elapsed, milliseconds(5000));

  release.set_value();
  holder.join();
  EXPECT_TRUE(mutex.Lock(5));
  EXPECT_TRUE(mutex.Unlock());
}

TEST(TZeltaMutex, EachLockNeedsItsUnlock) {
  TZeltaMutex mutex;
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock(1));

  auto tryFromOtherThread = [&] {
    return std::async(std::launch::async, [&] {
      bool got = mutex.Lock(20);
      if (got) mutex.Unlock();
      return got;
    }).get();
  };
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(tryFromOtherThread()) << "still held once";
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(tryFromOtherThread());
}

TEST(TZeltaMutex, UnlockByANonOwnerFails) {
  TZeltaMutex mutex;
  EXPECT_FALSE(mutex.Unlock()) << "not locked";
  ASSERT_TRUE(mutex.Lock());
  bool otherUnlocked = std::async(std::launch::async, [&] { return mutex.Unlock(); }).get();
  EXPECT_FALSE(otherUnlocked);
  EXPECT_TRUE(mutex.Unlock());
}

TEST(TZeltaMutexGuard, ReleasesAtScopeEnd) {
  TZeltaMutex mutex;
  { TZeltaMutexGuard guard(mutex); }
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                bool got = mutex.Lock(20);
                if (got) mutex.Unlock();
                return got;
              }).get());
}

// ---- TZeltaSemaphore ----

TEST(TZeltaSemaphore, SignalsBeforeWaitAreCounted) {
  TZeltaSemaphore semaphore;
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(semaphore.Wait(100));
  EXPECT_TRUE(semaphore.Wait(0xFFFFFFFF));
}

TEST(TZeltaSemaphore, WaitGivesUpWhenItsTimeRunsOutAndTakesNothing) {
  TZeltaSemaphore semaphore;
  EXPECT_FALSE(semaphore.Wait(0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(semaphore.Wait(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  EXPECT_EQ(semaphore.Waiting(), 0u);
  // A signal after a time-out is still there for the next wait, and only for one.
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(0));
}

TEST(TZeltaSemaphore, ATimedWaitEndsAtTheSignal) {
  TZeltaSemaphore semaphore;
  std::promise<bool> result;
  std::thread waiter([&] { result.set_value(semaphore.Wait(60000)); });
  ASSERT_TRUE(Eventually([&] { return semaphore.Waiting() == 1; }));
  EXPECT_TRUE(semaphore.Unlock());
  std::future<bool> woken = result.get_future();
  ASSERT_EQ(woken.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(woken.get());
  waiter.join();
}

TEST(TZeltaSemaphore, WaitWithoutLimitLastsUntilSignalled) {
  TZeltaSemaphore semaphore;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    EXPECT_TRUE(semaphore.Wait(TZeltaSemaphore::kWaitForever));
    returned = true;
  });
  ASSERT_TRUE(Eventually([&] { return semaphore.Waiting() == 1; }));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(returned) << "a wait without limit must not give up";
  EXPECT_TRUE(semaphore.Unlock());
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(semaphore.Waiting(), 0u);
}

TEST(TZeltaSemaphore, EachSignalReleasesOneWaiter) {
  TZeltaSemaphore semaphore;
  std::atomic<int> released{0};
  std::thread first([&] { semaphore.Wait(0xFFFFFFFF); ++released; });
  std::thread second([&] { semaphore.Wait(0xFFFFFFFF); ++released; });
  ASSERT_TRUE(Eventually([&] { return semaphore.Waiting() == 2; }));
  semaphore.Unlock();
  ASSERT_TRUE(Eventually([&] { return released == 1; }));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(released, 1);
  semaphore.Unlock();
  first.join();
  second.join();
  EXPECT_EQ(released, 2);
}

TEST(TZeltaSemaphore, DestroyingItWakesABlockedWaiter) {
  auto* semaphore = new TZeltaSemaphore();
  std::promise<bool> result;
  std::thread waiter([&] { result.set_value(semaphore->Wait(0xFFFFFFFF)); });
  ASSERT_TRUE(Eventually([&] { return semaphore->Waiting() == 1; }));
  delete semaphore;  // the waiter still sleeps on the state the object shared with it
  std::future<bool> woken = result.get_future();
  ASSERT_EQ(woken.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(woken.get());
  waiter.join();
}

// ---- TZeltaThread ----

TEST(TZeltaThread, StartIsRefusedWhileRunningAndAcceptedAfterTheEnd) {
  TZeltaThread thread;
  EXPECT_FALSE(thread.IsRunning());
  auto first = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, first));
  EXPECT_TRUE(thread.IsRunning());

  auto refused = std::make_shared<Job>();
  EXPECT_FALSE(StartGated(thread, refused));
  EXPECT_TRUE(thread.IsRunning());

  first->Open();
  ASSERT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
  EXPECT_EQ(first->finished, 1);
  EXPECT_EQ(refused->started, 0);

  auto second = std::make_shared<Job>();
  second->Open();
  ASSERT_TRUE(StartGated(thread, second));
  ASSERT_TRUE(Eventually([&] { return second->finished == 1; }));
  EXPECT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
}

TEST(TZeltaThread, StopOnIdleReturnsFalse) {
  TZeltaThread thread;
  EXPECT_FALSE(thread.Stop());
  EXPECT_FALSE(thread.IsRunning());
}

TEST(TZeltaThread, StopClearsTheFlagAndTheFunctionStillCompletes) {
  TZeltaThread thread;
  auto job = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, job));
  ASSERT_TRUE(Eventually([&] { return job->started == 1; }));
  EXPECT_TRUE(thread.Stop());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.Stop());

  job->Open();
  ASSERT_TRUE(Eventually([&] { return job->finished == 1; }));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(thread.IsRunning());
}

TEST(TZeltaThread, AnAbandonedRunLeavesTheNewRunsFlagAlone) {
  TZeltaThread thread;
  auto old = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, old));
  ASSERT_TRUE(Eventually([&] { return old->started == 1; }));
  EXPECT_TRUE(thread.Stop());

  auto current = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, current)) << "a stopped run does not block a new Start";
  ASSERT_TRUE(Eventually([&] { return current->started == 1; }));

  old->Open();
  ASSERT_TRUE(Eventually([&] { return old->finished == 1; }));
  std::this_thread::sleep_for(milliseconds(50));  // let the old run finish its exit path
  EXPECT_TRUE(thread.IsRunning()) << "the old run cleared the new run's flag";
  EXPECT_FALSE(StartGated(thread, std::make_shared<Job>()));

  current->Open();
  EXPECT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
  EXPECT_EQ(current->finished, 1);
}

TEST(TZeltaThread, DestroyingTheObjectWhileItsFunctionRunsIsSafe) {
  auto job = std::make_shared<Job>();
  {
    TZeltaThread thread;
    ASSERT_TRUE(StartGated(thread, job));
    ASSERT_TRUE(Eventually([&] { return job->started == 1; }));
  }
  // The run ends after its object is gone; the sanitizer build catches any touch of freed memory.
  job->Open();
  ASSERT_TRUE(Eventually([&] { return job->finished == 1; }));
  std::this_thread::sleep_for(milliseconds(50));
}

TEST(TZeltaThread, DestroyingTheObjectBeforeItsRunBeginsIsSafe) {
  auto job = std::make_shared<Job>();
  job->Open();
  for (int i = 0; i < 20; ++i) {
    TZeltaThread thread;
    ASSERT_TRUE(StartGated(thread, job));
  }
  ASSERT_TRUE(Eventually([&] { return job->finished == 20; }));
  std::this_thread::sleep_for(milliseconds(50));
}

// ---- TZeltaThreadPlatform ----

TEST(TZeltaThreadPlatform, RecordWithoutOwnerDoesNotRunItsFunction) {
  static std::atomic<int> calls{0};
  auto record = std::make_shared<TZeltaThreadPlatform>();
  record->Function = [](void*) -> void* {
    ++calls;
    return nullptr;
  };
  ASSERT_TRUE(record->Start());
  EXPECT_TRUE(Eventually([&] { return !record->IsStarted(); }));
  EXPECT_EQ(calls, 0);
}

TEST(TZeltaThreadPlatform, StartNeedsSharedOwnership) {
  TZeltaThreadPlatform record;
  EXPECT_FALSE(record.Start());
  EXPECT_FALSE(record.IsStarted());
}

TEST(TZeltaThreadPlatform, TerminateOnlyClearsTheStartedFlag) {
  auto job = std::make_shared<Job>();
  auto control = std::make_shared<TZeltaThreadControl>();
  TZeltaThread* const someOwner = reinterpret_cast<TZeltaThread*>(0x1);  // identity only
  auto record = std::make_shared<TZeltaThreadPlatform>();
  record->Owner = someOwner;
  record->Control = control;
  record->Function = GatedFunction;
  record->Parameter = new JobParam{job};
  EXPECT_FALSE(record->Terminate()) << "not started";

  ASSERT_TRUE(record->Start());
  EXPECT_TRUE(record->IsStarted());
  EXPECT_FALSE(record->Start()) << "already started";
  ASSERT_TRUE(Eventually([&] { return job->started == 1; }));
  EXPECT_FALSE(record->Terminate());
  EXPECT_FALSE(record->IsStarted());

  // The thread runs on regardless; dropping our reference does not disturb it.
  record.reset();
  job->Open();
  ASSERT_TRUE(Eventually([&] { return job->finished == 1; }));
  std::this_thread::sleep_for(milliseconds(20));
}
