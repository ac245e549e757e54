// Threads and locks: the recursive mutex, the semaphore, the joinable worker thread and the stop
// request its waits observe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <dirent.h>

#include "SanitizerThread.h"
#include "SilentServer.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaMemory.h"
#include "TZeltaMutex.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaSemaphore.h"
#include "TZeltaThread.h"
#include "TZeltaThreadPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous bound for "eventually": only a hung test should ever reach it.
constexpr milliseconds kPatience{10000};

// Polls the predicate about every millisecond until it holds or kPatience has passed. A timeout
// returns false, so an ASSERT reports the failure instead of hanging. The predicate may do work
// each time it runs: the start test below retries StartGated through it.
template <typename Predicate>
bool Eventually(Predicate done) {
  const Clock::time_point limit = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A one-shot gate the worker functions block on, and the record of what they did. The worker holds
// a reference too, so the sanitizer builds would see any run touching it after its test.
struct Job {
  // Guards open, and is the mutex that changed waits with.
  std::mutex mutex;
  std::condition_variable changed;
  // Read and written only under mutex, so the worker cannot miss an Open that lands just before it
  // waits.
  bool open = false;
  // Atomic because the test thread reads these counters while the worker updates them.
  std::atomic<int> started{0};
  std::atomic<int> finished{0};

  // Sets open under the lock before notifying. A worker between its check and its wait therefore
  // still sees the change.
  void Open() {
    std::lock_guard<std::mutex> guard(mutex);
    open = true;
    changed.notify_all();
  }
};

// Carries the shared Job through the void* parameter of a thread start.
struct JobParam {
  std::shared_ptr<Job> job;
};

// Worker function: waits at the gate, then records its end. It owns and frees its parameter.
void* GatedFunction(void* param) {
  // Taking ownership here frees the parameter on every return path of the worker.
  std::unique_ptr<JobParam> owned(static_cast<JobParam*>(param));
  // This copy keeps the Job alive for the whole run, even if the test drops its own reference.
  std::shared_ptr<Job> job = owned->job;
  ++job->started;
  {
    std::unique_lock<std::mutex> guard(job->mutex);
    // The predicate form covers spurious wake-ups and a gate opened before the wait began.
    job->changed.wait(guard, [&] { return job->open; });
  }
  ++job->finished;
  return nullptr;
}

// When Start refuses, GatedFunction never runs and so never frees the parameter. The caller
// deletes it here instead, and returns Start's answer.
bool StartGated(TZeltaThread& thread, const std::shared_ptr<Job>& job) {
  JobParam* param = new JobParam{job};
  if (thread.Start(GatedFunction, param)) return true;
  delete param;
  return false;
}

}  // namespace

// ---- TZeltaMutex ----

TEST(TZeltaMutex, TryLockTimesOutWhileAnotherThreadHoldsIt) {
  // The holder thread locks the mutex and keeps it until release is signalled. Meanwhile this
  // thread checks that a timed Lock fails after about its 5 ms.
  TZeltaMutex mutex;
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> releaseSignal = release.get_future().share();
  bool holderRelocked = false;
  std::thread holder([&] {
    mutex.Lock();
    // The holding thread gets it again at once: the mutex is recursive.
    holderRelocked = mutex.Lock(5);
    // The second lock is undone only if it succeeded, so the holder still holds exactly one lock
    // while the main thread tries.
    if (holderRelocked) mutex.Unlock();
    held.set_value();
    releaseSignal.wait();
    mutex.Unlock();
  });
  // Blocks until the holder owns the mutex, so the timed attempt below really meets a held lock.
  held.get_future().wait();
  EXPECT_TRUE(holderRelocked);

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(mutex.Lock(5));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(5));
  // The upper bound only catches a Lock that ignores its limit; scheduling noise stays far below 5
  // s.
  EXPECT_LT(elapsed, milliseconds(5000));

  release.set_value();
  holder.join();
  // After the holder has unlocked and ended, a timed Lock succeeds at once.
  EXPECT_TRUE(mutex.Lock(5));
  EXPECT_TRUE(mutex.Unlock());
}

TEST(TZeltaMutex, EachLockNeedsItsUnlock) {
  TZeltaMutex mutex;
  // Three locks by one thread, the timed one included, count as three holds. The other thread
  // stays shut out until the third Unlock.
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock(1));

  auto tryFromOtherThread = [&] {
    // std::async with launch::async runs the attempt on a separate thread, and get() waits for its
    // answer.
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
  // Unlock from a thread that does not own the mutex returns false and leaves the lock held, so
  // the owner's Unlock below still succeeds.
  bool otherUnlocked = std::async(std::launch::async, [&] { return mutex.Unlock(); }).get();
  EXPECT_FALSE(otherUnlocked);
  EXPECT_TRUE(mutex.Unlock());
}

TEST(TZeltaMutexGuard, ReleasesAtScopeEnd) {
  TZeltaMutex mutex;
  { TZeltaMutexGuard guard(mutex); }
  // Once the guard's scope has ended, another thread gets the mutex within 20 ms.
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                bool got = mutex.Lock(20);
                if (got) mutex.Unlock();
                return got;
              }).get());
}

// ---- TZeltaSemaphore ----

TEST(TZeltaSemaphore, SignalsBeforeWaitAreCounted) {
  TZeltaSemaphore semaphore;
  // Two signals with no waiter are stored, so the next two waits return true at once.
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(semaphore.Wait(100));
  EXPECT_TRUE(semaphore.Wait(0xFFFFFFFF));
}

TEST(TZeltaSemaphore, WaitGivesUpWhenItsTimeRunsOutAndTakesNothing) {
  TZeltaSemaphore semaphore;
  // A zero limit on an empty semaphore returns false at once, without blocking.
  EXPECT_FALSE(semaphore.Wait(0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(semaphore.Wait(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  // Waiting counts threads blocked in Wait. A wait that timed out leaves no count behind.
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
  // Polling Waiting makes sure the waiter is blocked before the signal, so the test exercises a
  // wake-up and not a stored signal.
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
  // 300 ms is long enough to show that a wait without limit does not end by itself.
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
  // Both threads must be blocked before either signal, or a stored signal could release them in
  // any order.
  ASSERT_TRUE(Eventually([&] { return semaphore.Waiting() == 2; }));
  semaphore.Unlock();
  ASSERT_TRUE(Eventually([&] { return released == 1; }));
  // The pause gives a second, wrongly woken waiter time to show up in released.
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
  // The test expects this Wait to return true.
  delete semaphore;  // the waiter still sleeps on the state the object shared with it
  std::future<bool> woken = result.get_future();
  ASSERT_EQ(woken.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(woken.get());
  waiter.join();
}

// ---- TZeltaThread ----

namespace {

// The process's threads, from /proc/self/task.
int CountThreads() {
  StartSanitizerThread();
  int count = 0;
  // Each entry in /proc/self/task is one thread of the process; "." and ".." are skipped. If the
  // directory cannot be opened, the count is 0.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// A run that records when it began and ended, with a wait chosen by the test in between.
struct Probe {
  // The wait the test chooses. Run calls it between the two counters.
  std::function<void()> body;
  std::atomic<int> began{0};
  std::atomic<int> ended{0};
  // The thread function. Its parameter is a Probe owned by the test, which must outlive the run,
  // so every test joins or stops before its Probe goes out of scope. If body throws, ended stays
  // 0.
  static void* Run(void* param) {
    Probe* probe = static_cast<Probe*>(param);
    ++probe->began;
    probe->body();
    ++probe->ended;
    return nullptr;
  }
};

// One kind of wait a run meets, which only a stop request ends within the test's patience; limitMS
// is how long the stop may take.
struct StopCase {
  const char* name;
  // Called inside the run. It must only end early because of the stop request.
  std::function<void()> wait;
  // Default limit for the stop, in milliseconds. The program case raises it to cover the program's
  // grace.
  int limitMS = 5000;
};

}  // namespace

TEST(TZeltaThread, StartIsRefusedWhileRunningAndAcceptedAfterTheEnd) {
  TZeltaThread thread;
  EXPECT_FALSE(thread.IsRunning());
  auto first = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, first));
  EXPECT_TRUE(thread.IsRunning());

  auto refused = std::make_shared<Job>();
  // A second Start while a run is alive is refused. StartGated then frees the refused parameter,
  // and the refused Job never starts.
  EXPECT_FALSE(StartGated(thread, refused));
  EXPECT_TRUE(thread.IsRunning());

  first->Open();
  EXPECT_TRUE(thread.Join());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(first->finished, 1);
  EXPECT_EQ(refused->started, 0);

  // A finished run that nobody joined is reaped by the next start.
  auto second = std::make_shared<Job>();
  second->Open();
  // This run ends on its own, since the gate is already open, and it is never joined.
  ASSERT_TRUE(StartGated(thread, second));
  // finished rises before GatedFunction returns, so the thread may still be ending here.
  ASSERT_TRUE(Eventually([&] { return second->finished == 1; }));
  auto third = std::make_shared<Job>();
  third->Open();
  // The next Start is retried until the old run has fully ended and been reaped.
  ASSERT_TRUE(Eventually([&] { return StartGated(thread, third); }));
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(third->finished, 1);
}

TEST(TZeltaThread, StopAndJoinOnAnIdleObject) {
  TZeltaThread thread;
  // With no run, Stop and RequestStop return false, Join returns true, and no request is left set.
  EXPECT_FALSE(thread.Stop());
  EXPECT_FALSE(thread.RequestStop());
  EXPECT_TRUE(thread.Join());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.StopRequested());
  EXPECT_FALSE(TZeltaThread::CurrentStopRequested()) << "the test's own thread is no run";
}

TEST(TZeltaThread, StopWaitsForTheFunctionToEnd) {
  TZeltaThread thread;
  auto job = std::make_shared<Job>();
  ASSERT_TRUE(StartGated(thread, job));
  ASSERT_TRUE(Eventually([&] { return job->started == 1; }));
  // The gate does not observe the request: Stop returns only once the function has returned.
  auto stopped = std::async(std::launch::async, [&] { return thread.Stop(); });
  // The request is visible before the run ends, while Stop is still waiting.
  ASSERT_TRUE(Eventually([&] { return thread.StopRequested(); }));
  // Stop must still be waiting, because the gate is closed.
  EXPECT_EQ(stopped.wait_for(milliseconds(0)), std::future_status::timeout);
  job->Open();
  ASSERT_EQ(stopped.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(job->finished, 1);
  EXPECT_FALSE(thread.IsRunning());
  // A second Stop finds nothing running and returns false.
  EXPECT_FALSE(thread.Stop());
}

TEST(TZeltaThread, DestroyingTheObjectJoinsItsRun) {
  const int before = CountThreads();
  auto job = std::make_shared<Job>();
  // The TZeltaThread lives inside this task, so its destructor runs when the task ends. The task's
  // future stays pending until that destructor returns.
  auto destroyed = std::async(std::launch::async, [&] {
    TZeltaThread thread;
    EXPECT_TRUE(StartGated(thread, job));
    EXPECT_TRUE(Eventually([&] { return job->started == 1; }));
  });
  ASSERT_TRUE(Eventually([&] { return job->started == 1; }));
  // The destructor must block while the run is gated.
  EXPECT_EQ(destroyed.wait_for(milliseconds(0)), std::future_status::timeout) << "destroyed under its run";
  job->Open();
  ASSERT_EQ(destroyed.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(job->finished, 1) << "the run had ended when the object was gone";
  destroyed.get();
  // Polls because the task's own thread may still be ending after the future is ready.
  EXPECT_TRUE(Eventually([&] { return CountThreads() == before; })) << CountThreads() << " threads";
}

TEST(TZeltaThread, ManyObjectsStartedAndDestroyedLeaveNoThread) {
  const int before = CountThreads();
  auto job = std::make_shared<Job>();
  // The gate is open beforehand, so every run ends without help and each destructor's join
  // returns.
  job->Open();
  for (int i = 0; i < 50; ++i) {
    TZeltaThread thread;
    ASSERT_TRUE(StartGated(thread, job));
  }
  // Each destructor joined its run, so all 50 runs have finished by the end of the loop.
  EXPECT_EQ(job->finished, 50);
  // No poll is needed here, since no helper thread is left to end.
  EXPECT_EQ(CountThreads(), before);
}

// A run asked to stop ends each of its waits at once; without the request each would last the
// test's patience. The table names the waits a run meets.
TEST(TZeltaThread, AStopRequestEndsEveryWaitOfTheRun) {
  SilentServer silent;
  ASSERT_TRUE(silent.Ready());
  // Nothing ever signals it, so both semaphore waits can only end through the stop.
  TZeltaSemaphore neverSignalled;
  const StopCase cases[] = {
      {"Delay", [] { QVRP.Delay_Ms(60000); }},
      {"SemaphoreWithoutLimit", [&] { EXPECT_FALSE(neverSignalled.Wait(TZeltaSemaphore::kWaitForever)); }},
      {"SemaphoreWithLimit", [&] { EXPECT_FALSE(neverSignalled.Wait(60000)); }},
      {"HttpRequest",
       [&] {
         TZeltaConexHTTP http;
         // The limit is far above the stop limit, so only the stop can end this request in time.
         http.TimeOutMS = 60000;
         TZeltaMemory body, reply;
         body.Add("{}");
         EXPECT_FALSE(http.Request(true, silent.Url().c_str(), &body, &reply));
         // The test expects TransferAborted to be 1 once the stop has cut the request short.
         EXPECT_EQ(http.TransferAborted, 1);
       }},
      // An awaited program is given its grace (5 s), then ended: SIGTERM shows in its status.
      {"AwaitedProgram",
       [] {
         const char* const arguments[] = {"60", nullptr};
         EXPECT_EQ(QVRP.ShellExecuteWait("sleep", arguments), 128 + SIGTERM);
       },
       15000},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh Probe and thread, so a request left from one case cannot reach the
    // next.
    Probe probe;
    std::atomic<bool> sawRequest{false};
    probe.body = [&] {
      c.wait();
      // Read after the wait returns, so it shows the run itself sees the request through the
      // static call.
      sawRequest = TZeltaThread::CurrentStopRequested();
    };
    TZeltaThread thread;
    ASSERT_TRUE(thread.Start(Probe::Run, &probe));
    // Stop comes only after the run has begun. The wait may start before or after the request, and
    // both must end.
    ASSERT_TRUE(Eventually([&] { return probe.began == 1; }));
    const Clock::time_point asked = Clock::now();
    EXPECT_TRUE(thread.Stop());
    // The case's limit bounds how long Stop may take, including its join.
    EXPECT_LT(Clock::now() - asked, milliseconds(c.limitMS)) << "the wait did not see the request";
    EXPECT_EQ(probe.ended, 1);
    EXPECT_TRUE(sawRequest);
    // Later waits of the same run would end at once too; a new run starts without the request.
    EXPECT_TRUE(thread.StopRequested());
  }
}

TEST(TZeltaThread, AnAwaitedProgramThatEndsWithinItsGraceIsLeftToEnd) {
  Probe probe;
  // Starts at -1 so the test can tell whether the assignment happened.
  std::atomic<int> status{-1};
  probe.body = [&] {
    const char* const arguments[] = {"1", nullptr};
    // The one-second program ends within the grace, so the stop lets it finish and it exits
    // normally with status 0.
    status = QVRP.ShellExecuteWait("sleep", arguments);
  };
  TZeltaThread thread;
  ASSERT_TRUE(thread.Start(Probe::Run, &probe));
  ASSERT_TRUE(Eventually([&] { return probe.began == 1; }));
  // Stop still waits for the run, so status is set by the time it returns.
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(status.load(), 0);
}

TEST(TZeltaThread, AWaitThatEndsNormallyIsNotTakenForAStop) {
  TZeltaSemaphore semaphore;
  Probe probe;
  std::atomic<bool> got{false};
  probe.body = [&] {
    got = semaphore.Wait(TZeltaSemaphore::kWaitForever);
    // A short delay after a normally ended wait; it must not be mistaken for a stop.
    QVRP.Delay_Ms(1);
  };
  TZeltaThread thread;
  ASSERT_TRUE(thread.Start(Probe::Run, &probe));
  ASSERT_TRUE(Eventually([&] { return semaphore.Waiting() == 1; }));
  EXPECT_TRUE(semaphore.Unlock());
  EXPECT_TRUE(thread.Join());
  EXPECT_TRUE(got);
  // An ordinary signal leaves no stop request behind.
  EXPECT_FALSE(thread.StopRequested());
}

TEST(TZeltaThread, ARunCanAskItsOwnStopButNotJoinItself) {
  TZeltaThread thread;
  Probe probe;
  // Starts true so that the false the run's own Join returns becomes visible.
  std::atomic<bool> joined{true};
  std::atomic<bool> wasRunning{false};
  probe.body = [&] {
    // A run cannot join itself, so this Join returns false instead of blocking forever.
    joined = thread.Join();
    // Stop from inside returns true because its own run is alive; it sets the request without
    // waiting for itself.
    wasRunning = thread.Stop();
    QVRP.Delay_Ms(60000);  // ends at once: the run asked for it
  };
  ASSERT_TRUE(thread.Start(Probe::Run, &probe));
  EXPECT_TRUE(thread.Join());
  EXPECT_FALSE(joined);
  EXPECT_TRUE(wasRunning);
  EXPECT_EQ(probe.ended, 1);
}

TEST(TZeltaThread, AnExceptionEndsTheRunAndIsLogged) {
  TZeltaThread thread;
  Probe probe;
  // The throw skips Run's ++ended, so began stays at 1 and ended at 0.
  probe.body = [] { throw std::runtime_error("falha de teste"); };
  ASSERT_TRUE(thread.Start(Probe::Run, &probe));
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(probe.began, 1);
  EXPECT_EQ(probe.ended, 0);
  EXPECT_FALSE(thread.IsRunning());
  // The object takes the next run.
  probe.body = [] {};
  ASSERT_TRUE(thread.Start(Probe::Run, &probe));
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(probe.ended, 1);
}

// ---- TZeltaThreadPlatform ----

TEST(TZeltaThreadPlatform, RecordWithoutOwnerDoesNotRunItsFunction) {
  // Static so the captureless lambda, which converts to a function pointer, can count without
  // capturing.
  static std::atomic<int> calls{0};
  // Created through make_shared because Start needs shared ownership. Without an Owner the run
  // starts and is joined, but Function is never called.
  auto record = std::make_shared<TZeltaThreadPlatform>();
  record->Function = [](void*) -> void* {
    ++calls;
    return nullptr;
  };
  ASSERT_TRUE(record->Start());
  EXPECT_TRUE(record->Join());
  EXPECT_FALSE(record->IsStarted());
  EXPECT_EQ(calls, 0);
}

TEST(TZeltaThreadPlatform, StartNeedsSharedOwnershipAndRunsOnce) {
  TZeltaThreadPlatform alone;
  // A record not owned by a shared_ptr cannot start.
  EXPECT_FALSE(alone.Start());
  EXPECT_FALSE(alone.IsStarted());
  EXPECT_FALSE(alone.Join()) << "never started";
  EXPECT_FALSE(alone.Terminate());

  auto job = std::make_shared<Job>();
  TZeltaThread* const someOwner = reinterpret_cast<TZeltaThread*>(0x1);  // identity only
  auto record = std::make_shared<TZeltaThreadPlatform>();
  record->Owner = someOwner;
  record->Function = GatedFunction;
  // GatedFunction takes ownership of this parameter and frees it.
  record->Parameter = new JobParam{job};
  ASSERT_TRUE(record->Start());
  EXPECT_TRUE(record->IsStarted());
  EXPECT_FALSE(record->Start()) << "already started";
  // Terminate sets the stop request. The gated function does not look at it, so the gate must
  // still be opened before Join can return.
  EXPECT_TRUE(record->Terminate());
  EXPECT_TRUE(record->Stop.Requested());
  job->Open();
  EXPECT_TRUE(record->Join());
  EXPECT_TRUE(record->Join()) << "reaped once, then known as reaped";
  EXPECT_FALSE(record->IsRunning());
  // A record that has been joined does not start again.
  EXPECT_FALSE(record->Start()) << "a record serves one run";
  EXPECT_EQ(job->finished, 1);
}
