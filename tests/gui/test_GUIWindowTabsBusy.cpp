// Tabbed pages and the busy indicator in a real window: a click switches the page that shows;
// the indicator turns by its step on every frame; a form closed and destroyed while it turns
// leaves no thread behind.
#include <atomic>
#include <mutex>
#include <vector>

#include "TZeltaGUIImage.h"
#include "TZeltaGUITabControl.h"
#include "TZeltaGUIWaitAnimation.h"
#include "WindowTestSupport.h"

namespace {

// Records the angle and the picture's rotation after every frame step.
class RecordingIndicator : public TZeltaGUIWaitAnimation {
 public:
  // DebugMarkName is the name that the script's turning.Find("indicator") looks up in the frame's
  // object list.
  explicit RecordingIndicator(TZeltaGUIObjectVisual* parent) : TZeltaGUIWaitAnimation(parent) {
    DebugMarkName = "indicator";
    Align = gtlClient;
  }
  // Stops the frame thread in the body, before the mutex and vectors below are destroyed, because
  // OnExecute locks Lock and appends to Angles and Rotations.
  ~RecordingIndicator() override { StopFrameThread(); }
  // The base step runs first, so each record holds the Angle and RotateDegree after that step.
  // Only gmsFrame calls are recorded, under Lock, because the script polls Frames while frames are
  // being added.
  bool OnExecute(TZeltaGUIMoveState State) override {
    bool result = TZeltaGUIWaitAnimation::OnExecute(State);
    if (State == gmsFrame) {
      std::lock_guard<std::mutex> guard(Lock);
      Angles.push_back(static_cast<int>(Angle));
      Rotations.push_back(imgBackGround->RotateDegree);
    }
    return result;
  }
  // Takes the lock so that the script thread can poll the count while frames are appended.
  size_t Frames() {
    std::lock_guard<std::mutex> guard(Lock);
    return Angles.size();
  }
  std::mutex Lock;
  std::vector<int> Angles;
  std::vector<int> Rotations;
};

// Checks the condition before it checks the deadline, so a condition that is already true returns
// true even with a timeout of 0. It polls every 5 ms and returns false once timeoutMS has passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMS) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// These are globals because OnMousePress takes a plain function and cannot capture. The test sets
// both before ShowModal, and the handler reads them on the press.
TZeltaGUITabControl* PressedTabs = nullptr;
TZeltaGUITabItem* PressedTarget = nullptr;

// Ignores the mouse parameters. It switches the page to PressedTarget, bracketed by BeginUpdate
// and EndUpdate on the strip that was pressed.
void ShowTarget(TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
  TZeltaGUIObjectVisual* visual = static_cast<TZeltaGUIObjectVisual*>(object);
  visual->BeginUpdate();
  PressedTabs->ActiveTab = PressedTarget;
  visual->EndUpdate();
}

}  // namespace

using WindowTabsBusy = WindowTest;

TEST_F(WindowTabsBusy, ClickSwitchesThePageThatShows) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame first = QuietFrame("page.one.box");
    EXPECT_EQ(first.Find("page.two.box"), nullptr);
    uint32_t rgb = 0;
    const ScreenObject* box = first.Find("page.one.box");
    ASSERT_NE(box, nullptr);
    // Samples the box's centre, which is Left + Width / 2 and Top + Height / 2. The ARGB
    // 0xFFFF0000 given below reads back as RGB 0xFF0000.
    ASSERT_TRUE(ReadPixel(first.PngPath, box->Left + box->Width / 2, box->Top + box->Height / 2, &rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
    ASSERT_TRUE(ClickObject(server.DisplayName(), first, "switch"));
    // Passing first.Number makes the wait skip the frame that was already seen, so only a frame
    // drawn after the click can match.
    ScreenFrame second = FrameWith("page.two.box", first.Number);
    EXPECT_EQ(second.Find("page.one.box"), nullptr);
    box = second.Find("page.two.box");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ReadPixel(second.PngPath, box->Left + box->Width / 2, box->Top + box->Height / 2, &rgb));
    EXPECT_EQ(rgb, 0x0000FFu);
    self.Close(70);
  });
  form.Width = 300;
  form.Height = 200;
  // A 40-pixel strip named "switch" along the top. ClickObject presses it, and its handler makes
  // page two the active tab.
  TZeltaGUIBox* strip = NewColouredBox(&form, "switch", gtlTop, 0, 40, 0xFF00FF00);
  strip->OnMousePress = ShowTarget;
  TZeltaGUITabControl* tabs = new TZeltaGUITabControl(&form);
  TZeltaGUITabItem* one = new TZeltaGUITabItem(tabs);
  one->DebugMarkName = "page.one";
  NewColouredBox(one, "page.one.box", gtlClient, 0, 0, 0xFFFF0000);
  TZeltaGUITabItem* two = new TZeltaGUITabItem(tabs);
  two->DebugMarkName = "page.two";
  NewColouredBox(two, "page.two.box", gtlClient, 0, 0, 0xFF0000FF);
  PressedTabs = tabs;
  PressedTarget = two;
  EXPECT_EQ(form.ShowModal(), 70);
}

TEST_F(WindowTabsBusy, IndicatorTurnsByItsStepOnEveryFrame) {
  RecordingIndicator* indicator = nullptr;
  ScriptedForm form([&](ScriptedForm& self) {
    QuietFrame("form");
    EXPECT_TRUE(indicator->SetEnable(true));
    // At the 100 ms frame time checked below, 6 frames take about 0.6 s, well inside the 10 s
    // bound.
    ASSERT_TRUE(WaitFor([&] { return indicator->Frames() >= 6; }, 10000));
    ScreenFrame turning = FrameWith("WaitAnimation.imgBackGround");
    EXPECT_NE(turning.Find("indicator"), nullptr);
    indicator->SetEnable(false);
    // Waits for the thread to end before closing, so the recorded vectors no longer grow when the
    // test body reads them.
    ASSERT_TRUE(WaitFor([&] { return !indicator->FrameThreadRunning(); }, 10000));
    self.Close(71);
  });
  form.Width = 200;
  form.Height = 200;
  indicator = new RecordingIndicator(&form);
  // With these defaults a full turn is 360 / 18 = 20 frames, about 2 s.
  EXPECT_EQ(indicator->FrameTimeOutMS, 100u);
  EXPECT_EQ(indicator->AngleStep, 18u);
  EXPECT_EQ(form.ShowModal(), 71);
  std::lock_guard<std::mutex> guard(indicator->Lock);
  ASSERT_GE(indicator->Angles.size(), 6u);
  // The first frame shows the picture at 0 degrees; each later one 18 degrees further.
  for (size_t i = 0; i < indicator->Angles.size(); ++i) {
    // Frame i expects (18 * i) % 360. For example, frame 19 gives 342, frame 20 wraps to 0 and
    // frame 21 gives 18.
    EXPECT_EQ(indicator->Angles[i], static_cast<int>((18 * i) % 360)) << "frame " << i;
    // On every frame the background picture's RotateDegree equals the indicator's Angle.
    EXPECT_EQ(indicator->Rotations[i], indicator->Angles[i]) << "frame " << i;
  }
  // After SetEnable(false) the indicator is no longer Visible.
  EXPECT_FALSE(indicator->Visible);
}

TEST_F(WindowTabsBusy, FormClosedAndDestroyedWhileTheIndicatorTurnsLeavesNoThread) {
  // The thread count is taken before any form exists, so each round's frame thread must be gone by
  // the end.
  int threadsBefore = CountProcessThreads();
  for (int round = 0; round < 3; ++round) {
    auto* form = new ScriptedForm();
    RecordingIndicator* indicator = new RecordingIndicator(form);
    form->Script = [&](ScriptedForm& self) {
      indicator->SetEnable(true);
      // Rounds 0, 1 and 2 wait for 2, 3 and 4 frames, so each close lands at a different point of
      // the turning.
      ASSERT_TRUE(WaitFor([&] { return indicator->Frames() >= 2 + static_cast<size_t>(round); }, 10000));
      // Closed while it turns; never disabled.
      self.Close(72);
    };
    form->Width = 200;
    form->Height = 200;
    EXPECT_EQ(form->ShowModal(), 72);
    delete form;
  }
  // Every frame thread was joined by the end of its showing.
  EXPECT_EQ(CountProcessThreadsSettled(threadsBefore), threadsBefore);
}
