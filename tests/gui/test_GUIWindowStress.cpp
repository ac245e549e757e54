// A form closed by the user while each of its threads is in each of its waits, round after round:
// the worker in the form's own wait, in a delay, in a semaphore wait and in a request that is never
// answered; an animation between two frames and one waiting for the update bracket that another
// thread holds. Every showing ends with the user's result (19), within the time limit, and leaves
// no thread behind: the worker and the frame threads are joined by the end of the showing.
#include <chrono>
#include <functional>

#include "AnimationSupport.h"
#include "SilentServer.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaSemaphore.h"
#include "WindowTestSupport.h"

namespace {

const int kRounds = 50;
const int kWaitBoundMS = 30000;

// A form whose worker runs the case's wait (none: the form's own wait until it is closed).
class StressForm : public TZeltaGUIForm {
 public:
  StressForm() : TZeltaGUIForm(nullptr) { DebugMarkName = "form"; }
  bool OnExecuteLoop() override {
    WorkerId = CurrentThreadId();
    if (!Wait) return TZeltaGUIForm::OnExecuteLoop();
    Wait(*this);
    return true;
  }
  std::function<void(StressForm&)> Wait;
  std::atomic<pid_t> WorkerId{0};
  // Set once the closing thread holds the update bracket.
  std::atomic<int> HeldAt{0};
  TZeltaSemaphore NeverSignalled;
  CountingAnimation* Animation = nullptr;
};

struct StressCase {
  const char* name;
  // Sets the form up before it is shown (its worker's wait, an animation).
  std::function<void(StressForm&, const SilentServer&)> prepare;
  // Returns once the thread of the case is in its wait.
  std::function<bool(StressForm&)> inTheWait;
  // Run by the closing thread right after the close (null: nothing).
  std::function<void(StressForm&)> afterClose = nullptr;
};

bool WorkerIn(StressForm& form, std::vector<long> calls) {
  return WaitThreadInCall(form.WorkerId, std::move(calls), kWaitBoundMS);
}

// Until a thread waits on the semaphore.
bool WaitUntilWaiting(TZeltaSemaphore& semaphore) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMS);
  while (semaphore.Waiting() == 0) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

CountingAnimation* AddAnimation(StressForm& form, uint64_t periodMS, bool repaint) {
  form.Animation = new CountingAnimation(&form);
  form.Animation->FrameTimeOutMS = periodMS;
  form.Animation->Repaint = repaint;
  return form.Animation;
}

const StressCase kStressCases[] = {
    {"WorkerInTheFormsOwnWait", [](StressForm&, const SilentServer&) {},
     [](StressForm& form) {
       return WaitUntilWaiting(form.semOnExecuteLoop);
     }},
    {"WorkerInADelay",
     [](StressForm& form, const SilentServer&) { form.Wait = [](StressForm&) { QVRP.Delay_Ms(600000); }; },
     [](StressForm& form) { return WorkerIn(form, {SYS_futex}); }},
    {"WorkerInASemaphoreWait",
     [](StressForm& form, const SilentServer&) {
       form.Wait = [](StressForm& self) { self.NeverSignalled.Wait(TZeltaSemaphore::kWaitForever); };
     },
     [](StressForm& form) { return WaitUntilWaiting(form.NeverSignalled); }},
    {"WorkerInARequestNeverAnswered",
     [](StressForm& form, const SilentServer& silent) {
       const std::string url = silent.Url();
       form.Wait = [url](StressForm&) {
         TZeltaConexHTTP http;
         http.TimeOutMS = 600000;
         TZeltaMemory body, reply;
         body.Add("{}");
         http.Request(true, url.c_str(), &body, &reply);
       };
     },
     [](StressForm& form) { return WorkerIn(form, {SYS_poll, SYS_ppoll}); }},
    {"AnimationBetweenFrames",
     [](StressForm& form, const SilentServer&) {
       CountingAnimation* animation = AddAnimation(form, 600000, false);
       form.Wait = [animation](StressForm& self) {
         self.BeginUpdate();
         animation->SetEnable(true);
         self.EndUpdate();
         self.NeverSignalled.Wait(TZeltaSemaphore::kWaitForever);
       };
     },
     [](StressForm& form) {
       return form.Animation->WaitUntil([&] { return form.Animation->Calls[gmsFrame].load() >= 1; }, kWaitBoundMS) &&
              WaitThreadBlocked(form.Animation->ThreadId, kWaitBoundMS);
     }},
    // The bracket is held by another thread of the program (a click's handler, a job's report)
    // when the close comes, and let go right after it.
    {"AnimationWaitingForTheUpdateBracket",
     [](StressForm& form, const SilentServer&) {
       CountingAnimation* animation = AddAnimation(form, 1, true);
       form.Wait = [animation](StressForm& self) {
         self.BeginUpdate();
         animation->SetEnable(true);
         self.EndUpdate();
         self.NeverSignalled.Wait(TZeltaSemaphore::kWaitForever);
       };
     },
     [](StressForm& form) {
       CountingAnimation* animation = form.Animation;
       if (!animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 1; }, kWaitBoundMS)) return false;
       form.BeginUpdate();
       form.HeldAt = 1;
       // A frame has come to the bracket without getting through: the frame thread blocks there.
       auto stuck = [&] { return animation->EnteringBracket.load() > animation->Calls[gmsFrame].load(); };
       return animation->WaitUntil(stuck, kWaitBoundMS) && WaitThreadBlocked(animation->ThreadId, kWaitBoundMS);
     },
     [](StressForm& form) {
       if (form.HeldAt.load() > 0) form.EndUpdate();
     }},
};

void PrintTo(const StressCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class WindowStress : public WindowTest, public ::testing::WithParamInterface<StressCase> {};

TEST_P(WindowStress, ClosingInEveryWaitEndsCleanly) {
  const StressCase& c = GetParam();
  SilentServer silent;
  ASSERT_TRUE(silent.Ready());
  const int threadsBefore = CountProcessThreads();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StressForm* form = new StressForm();
    form->Width = 200;
    form->Height = 100;
    c.prepare(*form, silent);
    std::atomic<bool> reached{false};
    std::thread user([&] {
      reached = c.inTheWait(*form);
      form->Close(QVERR_CLOSED_BY_USER);
      if (c.afterClose) c.afterClose(*form);
    });
    const auto start = std::chrono::steady_clock::now();
    const TQVError result = form->ShowModal();
    user.join();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reached.load()) << "the thread never reached its wait";
    EXPECT_EQ(result, QVERR_CLOSED_BY_USER);
    EXPECT_LT(took, std::chrono::seconds(60));
    if (form->Animation) {
      EXPECT_FALSE(form->Animation->FrameThreadRunning());
    }
    delete form;
    ASSERT_EQ(CountProcessThreadsSettled(threadsBefore), threadsBefore) << "a thread outlived its form";
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, WindowStress, ::testing::ValuesIn(kStressCases),
                         [](const ::testing::TestParamInfo<StressCase>& row) { return std::string(row.param.name); });
