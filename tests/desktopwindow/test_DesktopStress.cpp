// The main window closed by the user while each of its threads is in each of its waits, round
// after round: the version check's request that the provider is slow to answer (the busy
// indicator between two frames, the worker in its wait), the device list's request, and the device
// job's first report waiting for the window's update bracket that another thread holds (with the
// indicator started under it). Every showing ends with the user's result (19); afterwards the
// window lets go of the job (its request aborted, its thread joined) and leaves no thread behind.
#include <chrono>
#include <set>
#include <thread>

#include "DesktopWindowSupport.h"
#include "ThreadWaits.h"

namespace desktoptest {
namespace {

const int kRounds = 50;
const int kWaitBoundMS = 30000;

// Until the stand-in has logged a request of the endpoint (it is still answering it).
bool WaitRequest(const StandinProvider& provider, const std::string& endpoint) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  while (provider.RequestLog(endpoint).find('{') == std::string::npos) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Until every thread that is not in before sleeps in a futex wait (blocked, or waiting between
// frames); at least count of them.
bool WaitNewThreadsBlocked(const std::set<pid_t>& before, size_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  while (std::chrono::steady_clock::now() < limit) {
    size_t blocked = 0, fresh = 0;
    for (pid_t id : ProcessThreadIds()) {
      if (before.count(id)) continue;
      ++fresh;
      if (ThreadCall(id) == SYS_futex) ++blocked;
    }
    if (fresh >= count && blocked == fresh) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Until the window's worker waits for the window to close (its own loop).
bool WorkerWaiting(TFormMain& window) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  while (window.semOnExecuteLoop.Waiting() == 0) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Until the version check has ended and home shows.
bool HomeAfterTheVersionCheck(TFormMain& window) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  for (;;) {
    window.BeginUpdate();
    const bool home = window.VersionChecked && window.ActiveTab() == window.TabHome;
    window.EndUpdate();
    if (home && !mvClient->Thread.IsRunning()) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Animating(TZeltaGUIWaitAnimation* indicator) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  while (!(indicator->FrameThreadRunning() && indicator->FrameCycles.load() >= 1)) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct StressCase {
  const char* name;
  bool withCertificate;
  // Runs on the watching thread while the window shows; returns once the threads are in their
  // waits. The window is then closed by the user, and afterClose runs.
  std::function<bool(TFormMain&, const StandinProvider&)> reachTheWaits;
  std::function<void(TFormMain&)> afterClose = nullptr;
};

const StressCase kStressCases[] = {
    {"VersionCheckInItsRequest", false,
     [](TFormMain& window, const StandinProvider& provider) {
       return WaitRequest(provider, "version_check") && Animating(window.TabVersion->aWait) && WorkerWaiting(window);
     }},
    {"DeviceJobInItsRequest", true,
     [](TFormMain& window, const StandinProvider& provider) {
       if (!HomeAfterTheVersionCheck(window)) return false;
       TTabHome_ButtonOnMousePress(window.TabHome->bDispositivos, nullptr);
       return WaitRequest(provider, "devices") && Animating(window.TabDispositivos->aWait) && WorkerWaiting(window);
     }},
    {"DeviceJobReportWaitingForTheUpdateBracket", true,
     [](TFormMain& window, const StandinProvider&) {
       if (!HomeAfterTheVersionCheck(window)) return false;
       const std::set<pid_t> before = ProcessThreadIds();
       window.BeginUpdate();
       // The press starts the job and the page's busy indicator; the job's first report and the
       // indicator's first step wait for the bracket this thread holds.
       TTabHome_ButtonOnMousePress(window.TabHome->bDispositivos, nullptr);
       return WaitNewThreadsBlocked(before, 2);
     },
     [](TFormMain& window) { window.EndUpdate(); }},
};

void PrintTo(const StressCase& c, std::ostream* out) { *out << c.name; }

class DesktopStress : public DesktopWindowTest, public ::testing::WithParamInterface<StressCase> {};

TEST_P(DesktopStress, ClosingInEveryWaitEndsCleanly) {
  const StressCase& c = GetParam();
  if (c.withCertificate) {
    ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  }
  const int threadsBefore = CountProcessThreads();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(Provider().ClearRequestLog());
    // Answers that would come long after the window is gone.
    ASSERT_TRUE(Provider().PushFault(c.withCertificate ? "devices" : "version_check", "{\"delay\":60}"));
    form = new ScriptedMain();
    form->BeginUpdate();
    form->TabControl->ActiveTab = form->TabVersion;
    form->EndUpdate();
    std::atomic<bool> reached{false};
    std::thread user([&] {
      reached = c.reachTheWaits(*form, Provider());
      form->Close(QVERR_CLOSED_BY_USER);
      if (c.afterClose) c.afterClose(*form);
    });
    const auto start = std::chrono::steady_clock::now();
    const TQVError result = form->ShowModal();
    user.join();
    ASSERT_TRUE(reached.load()) << "the threads never reached their waits";
    EXPECT_EQ(result, QVERR_CLOSED_BY_USER);
    form->ReleaseJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45)) << "waited for the provider";
    EXPECT_FALSE(mvClient->Thread.IsRunning());
    EXPECT_FALSE(mvClient->HasFuncUpdateState());
    delete form;
    form = nullptr;
    ASSERT_EQ(CountProcessThreadsSettled(threadsBefore), threadsBefore) << "a thread outlived the window";
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, DesktopStress, ::testing::ValuesIn(kStressCases),
                         [](const ::testing::TestParamInfo<StressCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace desktoptest
