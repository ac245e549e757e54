// Animated objects without a display: frames while the form is shown, no frames and no spinning
// while it is not, and no frame thread left after disabling or destroying. The tests wait for the
// steps they expect (the bound is only the failure limit); the thread counts are exact, since every
// frame thread is joined by its owner.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "AnimationSupport.h"
#include "GuiTestSupport.h"
#include "XSession.h"

namespace {

using std::chrono::milliseconds;

}  // namespace

class Animation : public GuiRootTest {
 protected:
  void SetUp() override {
    GuiRootTest::SetUp();
    baselineThreads = CountProcessThreads();
    form = NewExecutingForm(200, 100);
    animation = new CountingAnimation(form);
    animation->FrameTimeOutMS = kPeriodMS;
  }
  void TearDown() override {
    delete form;
    // The frame thread was joined by the form's end.
    EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
    GuiRootTest::TearDown();
  }
  static constexpr int kPeriodMS = 20;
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
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}

TEST_F(Animation, FramesComeEveryPeriodUntilDisabled) {
  EXPECT_TRUE(animation->SetEnable(true));
  EXPECT_FALSE(animation->SetEnable(true));
  EXPECT_TRUE(animation->Visible);
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 4; }));
  EXPECT_TRUE(animation->SetEnable(false));
  EXPECT_FALSE(animation->Visible);
  animation->WaitThreadObjectExecute();
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
  EXPECT_EQ(animation->Calls[gmsStart].load(), 1);
  EXPECT_EQ(animation->Calls[gmsEnd].load(), 1);
  // A frame per period, never sooner: the thread waits between frames.
  const auto frames = animation->Frames();
  ASSERT_GE(frames.size(), 4u);
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_GE(frames[i] - frames[i - 1], milliseconds(kPeriodMS - 1)) << "frame " << i;
}

TEST_F(Animation, NoFramesAndNoSpinningWhileTheFormIsNotShown) {
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 1; }));
  form->FormInExecute = false;
  // The turn under way may still bring its frame; from the next one on none comes.
  const uint64_t settled = animation->FrameCycles.load() + 1;
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->FrameCycles.load() >= settled; }));
  const int framesBefore = animation->Calls[gmsFrame].load();
  const auto start = std::chrono::steady_clock::now();
  const uint64_t cycles = 5;
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->FrameCycles.load() >= settled + cycles; }));
  EXPECT_EQ(animation->Calls[gmsFrame].load(), framesBefore) << "frames while the form is not shown";
  // The turns without a frame still wait their period: the thread does not spin.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds((cycles - 1) * kPeriodMS));
  // Disabling ends it although the form is not shown.
  EXPECT_TRUE(animation->SetEnable(false));
  animation->WaitThreadObjectExecute();
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}

TEST_F(Animation, DestroyingTheFormWhileItsAnimationRunsLeavesNoThread) {
  animation->Repaint = true;
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 2; }));
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads + 1), baselineThreads + 1);
  delete form;
  form = nullptr;
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
  form = NewExecutingForm(10, 10);  // for the fixture's end
}

TEST_F(Animation, DestroyingTheObjectAloneEndsItsThread) {
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 1; }));
  EXPECT_TRUE(form->ListObject->DeleteObject(animation, false));
  animation = nullptr;
  EXPECT_EQ(form->ListObject->Count(), 0u);
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}

TEST_F(Animation, DisablingFromItsOwnFrameEndsTheThread) {
  animation->DisableItselfAfter = 3;
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsEnd].load() == 1; }));
  // The run asked its own end; its owner reaps it.
  animation->WaitThreadObjectExecute();
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_EQ(animation->Calls[gmsFrame].load(), 3);
  EXPECT_EQ(animation->Calls[gmsEnd].load(), 1);
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}

TEST_F(Animation, CanBeEnabledAgainAfterADisable) {
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->SetEnable(false));
  ASSERT_TRUE(animation->SetEnable(true));
  // The second run starts (on the last run's thread or a new one) and brings frames.
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsStart].load() == 2; }));
  const int framesAtRestart = animation->Calls[gmsFrame].load();
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() > framesAtRestart; }));
  EXPECT_TRUE(animation->FrameThreadRunning());
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads + 1), baselineThreads + 1) << "one frame thread, not two";
}

// A window's repaint switches its busy indicator off and on again inside one update bracket while
// the indicator's frame thread waits for that bracket: the enable must not wait for the old run.
TEST_F(Animation, EnablingAgainInsideTheUpdateBracketDoesNotWaitForTheLastRun) {
  animation->Repaint = true;
  ASSERT_TRUE(animation->SetEnable(true));
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() >= 2; }));
  auto toggled = std::async(std::launch::async, [this] {
    for (int round = 0; round < 20; ++round) {
      form->BeginUpdate();
      // The frame thread is at the bracket this thread holds.
      const int entering = animation->EnteringBracket.load();
      animation->WaitUntil([&] { return animation->EnteringBracket.load() > entering; }, 5000);
      animation->SetEnable(false);
      animation->SetEnable(true);
      form->EndUpdate();
    }
  });
  // Each round may wait its full 5 s for the frame thread to reach the bracket (it can come around
  // only after the bracket ends): the bound is above 20 of those, a hang never ends.
  if (toggled.wait_for(std::chrono::seconds(150)) != std::future_status::ready) {
    ADD_FAILURE() << "enabling inside the update bracket waited for the last run";
    _exit(1);  // the threads are deadlocked: nothing can be cleaned up
  }
  const int framesBefore = animation->Calls[gmsFrame].load();
  ASSERT_TRUE(animation->WaitUntil([&] { return animation->Calls[gmsFrame].load() > framesBefore; }))
      << "the run goes on after the last enable";
  EXPECT_TRUE(animation->IsEnabled.load());
  EXPECT_TRUE(animation->FrameThreadRunning());
  EXPECT_EQ(animation->Calls[gmsStart].load(), animation->Calls[gmsEnd].load() + 1);
}

TEST_F(Animation, ClosingTheFormsThreadsStopsTheAnimation) {
  ASSERT_TRUE(animation->SetEnable(true));
  form->CloseThreadObjectExecute();
  form->WaitThreadObjectExecuteAll();
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_FALSE(animation->IsEnabled.load());
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}

// A step that throws ends the animation in order (its end step runs, the thread is joined); the
// form goes on.
TEST_F(Animation, AStepThatThrowsEndsTheAnimation) {
  class Throwing : public CountingAnimation {
   public:
    using CountingAnimation::CountingAnimation;
    bool OnExecute(TZeltaGUIMoveState State) override {
      CountingAnimation::OnExecute(State);
      if (State == gmsFrame) throw std::runtime_error("falha no quadro");
      return true;
    }
  };
  Throwing* throwing = new Throwing(form);
  throwing->FrameTimeOutMS = kPeriodMS;
  ASSERT_TRUE(throwing->SetEnable(true));
  ASSERT_TRUE(throwing->WaitUntil([&] { return throwing->Calls[gmsEnd].load() == 1; }));
  throwing->WaitThreadObjectExecute();
  EXPECT_EQ(throwing->Calls[gmsFrame].load(), 1);
  EXPECT_FALSE(throwing->IsEnabled.load());
  EXPECT_EQ(CountProcessThreadsSettled(baselineThreads), baselineThreads);
}
