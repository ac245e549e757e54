// Threads around a shown form: a worker's Close racing a click, an animation painting from its
// frame thread, and what is left when the form is gone.
#include <random>

#include "AnimationSupport.h"
#include "WindowTestSupport.h"

namespace {

std::atomic<int> ClickSaw{0};

void CloseWith21(TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
  TZeltaGUIForm* form = static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm;
  form->Close(21);
  // Whoever closed first, the result is fixed once Close returns.
  ClickSaw = form->ModalResult;
}

}  // namespace

using WindowThreads = WindowTest;

TEST_F(WindowThreads, WorkerCloseRacingAClickAlwaysKeepsTheFirstResult) {
  const int kRounds = 200;
  std::mt19937 random(20240518);
  // The worker closes up to 3 ms before or after it clicks.
  std::uniform_int_distribution<int> pause(-3000, 3000);
  int workerWins = 0, clickWins = 0;
  // XTEST from the test process: the same server-side input as xdotool, without a process a click.
  XTestPointer pointer;
  std::string error;
  ASSERT_TRUE(pointer.Open(server.DisplayName(), &error)) << error;
  // The window appears under a pointer that stays put.
  ASSERT_TRUE(pointer.MoveTo(100, 50));
  int threadsBefore = CountProcessThreads();
  for (int round = 0; round < kRounds; ++round) {
    ClickSaw = 0;
    std::atomic<int> workerSaw{0};
    int pauseMicroseconds = pause(random);
    ScriptedForm form([&](ScriptedForm& self) {
      if (pauseMicroseconds < 0) {
        self.Close(22);
        std::this_thread::sleep_for(std::chrono::microseconds(-pauseMicroseconds));
        pointer.Click(1);
      } else {
        pointer.Click(1);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
        self.Close(22);
      }
      workerSaw = self.ModalResult;
    });
    form.Width = 200;
    form.Height = 100;
    NewColouredBox(&form, "form.target", gtlClient, 0, 0, 0xFF00FF00)->OnMousePress = CloseWith21;
    auto start = std::chrono::steady_clock::now();
    TQVError result = form.ShowModal();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "round " << round;
    ASSERT_TRUE(result == 21 || result == 22) << "round " << round << " result " << result;
    EXPECT_EQ(workerSaw.load(), result) << "round " << round;
    if (ClickSaw.load() != 0) {
      EXPECT_EQ(ClickSaw.load(), result) << "round " << round;
    }
    (result == 22 ? workerWins : clickWins)++;
  }
  RecordProperty("WorkerWins", workerWins);
  RecordProperty("ClickWins", clickWins);
  // Both orders happen: the race is really run.
  EXPECT_GT(workerWins, 0);
  EXPECT_GT(clickWins, 0);
  // Every showing's worker was joined before its ShowModal returned.
  EXPECT_EQ(CountProcessThreadsSettled(threadsBefore), threadsBefore);
}

TEST_F(WindowThreads, AnimationPaintsFromItsThreadAndEndsWithTheForm) {
  int threadsBefore = 0;
  CountingAnimation* animation = nullptr;
  ScriptedForm* form = new ScriptedForm([&](ScriptedForm& self) {
    FrameWith("form");
    threadsBefore = CountProcessThreads();
    self.BeginUpdate();
    animation->SetEnable(true);
    self.EndUpdate();
    // Frames of both colours come from the frame thread.
    bool sawRed = false, sawBlue = false;
    uint32_t last = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sawRed && sawBlue) && std::chrono::steady_clock::now() < end) {
      ScreenFrame frame;
      if (frames->WaitForFrameAfter(last, 1000, &frame)) {
        last = frame.Number;
        uint32_t rgb = 0;
        if (ReadPixel(frame.PngPath, 50, 50, &rgb)) {
          sawRed = sawRed || rgb == 0xFF0000u;
          sawBlue = sawBlue || rgb == 0x0000FFu;
        }
      }
    }
    EXPECT_TRUE(sawRed && sawBlue);
    // Closed while the animation runs.
    self.Close(50);
  });
  form->Width = 100;
  form->Height = 100;
  animation = new CountingAnimation(form);
  animation->FrameTimeOutMS = 15;
  animation->Repaint = true;
  EXPECT_EQ(form->ShowModal(), 50);
  // After ShowModal the animation has ended: no frame thread is left to paint or to outlive the form.
  EXPECT_FALSE(animation->FrameThreadRunning());
  EXPECT_EQ(animation->Calls[gmsEnd].load(), 1);
  delete form;
  // Counted on the worker: without it, and without the frame thread, nothing is left.
  EXPECT_EQ(CountProcessThreadsSettled(threadsBefore - 1), threadsBefore - 1);
}
