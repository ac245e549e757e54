// Animated objects without a display: frames while the form is shown, no frames and no spinning
// while it is not, and no frame thread left after disabling or destroying.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "AnimationSupport.h"
#include "GuiTestSupport.h"
#include "XSession.h"

namespace {

bool WaitForThreads(int expected, int timeoutMS) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
  while (CountProcessThreads() != expected) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

double ProcessCpuMS() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

}  // namespace

class Animation : public GuiRootTest {
 protected:
  void SetUp() override {
    GuiRootTest::SetUp();
    baselineThreads = CountProcessThreads();
    form = NewExecutingForm(200, 100);
    animation = new CountingAnimation(form);
    animation->FrameTimeOutMS = 20;
  }
  void TearDown() override {
    delete form;
    EXPECT_TRUE(WaitForThreads(baselineThreads, 2000)) << CountProcessThreads() << " threads";
    GuiRootTest::TearDown();
  }
  int baselineThreads = 0;
  TZeltaGUIForm* form = nullptr;
  CountingAnimation* animation = nullptr;
};

TEST_F(Animation, EnablingWhileTheFormIsNotShownChangesNothing) {
  form->FormInExecute = false;
  EXPECT_TRUE(animation->SetEnable(true));
  EXPECT_FALSE(animation->IsEnabled.load());
  EXPECT_FALSE(animation->Visible);
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_EQ(CountProcessThreads(), baselineThreads);
}

TEST_F(Animation, FramesComeEveryPeriodUntilDisabled) {
  EXPECT_TRUE(animation->SetEnable(true));
  EXPECT_FALSE(animation->SetEnable(true));
  EXPECT_TRUE(animation->Visible);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(animation->SetEnable(false));
  EXPECT_FALSE(animation->Visible);
  animation->WaitThreadObjectExecute();
  int frames = animation->Calls[gmsFrame].load();
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 30);
  EXPECT_EQ(animation->Calls[gmsStart].load(), 1);
  EXPECT_EQ(animation->Calls[gmsEnd].load(), 1);
  EXPECT_TRUE(WaitForThreads(baselineThreads, 2000));
}

TEST_F(Animation, NoFramesAndNoSpinningWhileTheFormIsNotShown) {
  ASSERT_TRUE(animation->SetEnable(true));
  form->FormInExecute = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int framesBefore = animation->Calls[gmsFrame].load();
  double cpuBefore = ProcessCpuMS();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(animation->Calls[gmsFrame].load(), framesBefore);
  EXPECT_LT(ProcessCpuMS() - cpuBefore, 100.0) << "the frame thread spins";
  // Disabling ends it although the form is not shown.
  EXPECT_TRUE(animation->SetEnable(false));
  animation->WaitThreadObjectExecute();
  EXPECT_FALSE(animation->FrameThreadRunning());
}

TEST_F(Animation, DestroyingTheFormWhileItsAnimationRunsLeavesNoThread) {
  animation->Repaint = true;
  ASSERT_TRUE(animation->SetEnable(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_GT(CountProcessThreads(), baselineThreads);
  delete form;
  form = nullptr;
  EXPECT_TRUE(WaitForThreads(baselineThreads, 2000));
}

TEST_F(Animation, DestroyingTheObjectAloneEndsItsThread) {
  ASSERT_TRUE(animation->SetEnable(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_TRUE(form->ListObject->DeleteObject(animation, false));
  animation = nullptr;
  EXPECT_EQ(form->ListObject->Count(), 0u);
  EXPECT_TRUE(WaitForThreads(baselineThreads, 2000));
}

TEST_F(Animation, DisablingFromItsOwnFrameEndsTheThread) {
  animation->DisableItselfAfter = 3;
  ASSERT_TRUE(animation->SetEnable(true));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (animation->FrameThreadRunning() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_EQ(animation->Calls[gmsFrame].load(), 3);
  EXPECT_EQ(animation->Calls[gmsEnd].load(), 1);
}

TEST_F(Animation, CanBeEnabledAgainAfterADisable) {
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->SetEnable(false));
  ASSERT_TRUE(animation->SetEnable(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(animation->FrameThreadRunning());
  EXPECT_EQ(animation->Calls[gmsStart].load(), 2);
}

// A window's repaint switches its busy indicator off and on again inside one update bracket while
// the indicator's frame thread waits for that bracket: the enable must not wait for the old run.
TEST_F(Animation, EnablingAgainInsideTheUpdateBracketDoesNotWaitForTheLastRun) {
  animation->Repaint = true;
  ASSERT_TRUE(animation->SetEnable(true));
  while (animation->Calls[gmsFrame].load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto toggled = std::async(std::launch::async, [this] {
    for (int round = 0; round < 20; ++round) {
      form->BeginUpdate();
      // Long enough for the frame thread to be waiting for this bracket.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      animation->SetEnable(false);
      animation->SetEnable(true);
      form->EndUpdate();
    }
  });
  if (toggled.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "enabling inside the update bracket waited for the last run";
    _exit(1);  // the threads are deadlocked: nothing can be cleaned up
  }
  auto framesBefore = animation->Calls[gmsFrame].load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(animation->IsEnabled.load());
  EXPECT_TRUE(animation->FrameThreadRunning());
  EXPECT_GT(animation->Calls[gmsFrame].load(), framesBefore) << "the run goes on after the last enable";
  EXPECT_EQ(animation->Calls[gmsStart].load(), animation->Calls[gmsEnd].load() + 1);
}

TEST_F(Animation, ClosingTheFormsThreadsStopsTheAnimation) {
  ASSERT_TRUE(animation->SetEnable(true));
  form->CloseThreadObjectExecute();
  form->WaitThreadObjectExecuteAll();
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_FALSE(animation->IsEnabled.load());
}
