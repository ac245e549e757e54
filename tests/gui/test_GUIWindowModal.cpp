// The modal loop in a real window: how a showing ends (a click, the worker, the window manager,
// no display at all), the title-bar drag, the wheel, the pointer shape and the work area.

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "LogCapture.h"
#include "WindowTestSupport.h"
// Xlib after GoogleTest: its None macro would break GoogleTest's own None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The position of the last press in form coordinates. The press callback writes it and the test
// reads it after ShowModal, hence the atomics; it is -1 until a press arrives.
std::atomic<int> PressedX{-1};
std::atomic<int> PressedY{-1};

// Press handler: records where the press landed, then ends the showing of the object's form with
// result 33.
void CloseWith33(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  PressedX = mouse->X;
  PressedY = mouse->Y;
  static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm->Close(33);
}

// Kept between calls: TZeltaGUIForm_DragWindow receives their addresses on every pressed move of a
// drag.
int32_t DragTop = 0;
int32_t DragLeft = 0;

void DragTheWindow(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  TZeltaGUIForm_DragWindow(static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm, mouse, &DragTop, &DragLeft);
}

// Sums of the wheel deltas and the count of wheel events. Each sum is updated by a load followed
// by a store, not by a single atomic add.
std::atomic<float> WheelX{0.0f};
std::atomic<float> WheelY{0.0f};
std::atomic<int> WheelSteps{0};

// Wheel handler on the list box: adds both deltas and counts the event.
void CountWheel(TZeltaGUIObject*, float deltaX, float deltaY) {
  WheelX = WheelX.load() + deltaX;
  WheelY = WheelY.load() + deltaY;
  ++WheelSteps;
}

// The top-level windows the server holds that this program made (WM_CLASS names it).
std::vector<Window> FormWindows(Display* display) {
  // Looks only at direct children of the root window. If XQueryTree fails, the list is empty.
  std::vector<Window> found;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, children[i], &hint)) {
      // The window's WM_CLASS res_name is compared with glibc's program_invocation_short_name.
      // Both hint strings are freed whenever they are set, match or not.
      if (hint.res_name && std::string(hint.res_name) == program_invocation_short_name) found.push_back(children[i]);
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// Sets the root window's _NET_WORKAREA through a shell running xprop, as x, y, width, height.
// Returns true only when the command exits 0.
bool SetWorkArea(const std::string& display, const char* value) {
  std::string command = "DISPLAY=" + display + " xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '" + value + "'";
  return system(command.c_str()) == 0;
}

}  // namespace

using WindowModal = WindowTest;

TEST_F(WindowModal, ClickReachesTheCallbackAtItsFormCoordinates) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.bOk");
    ASSERT_TRUE(ClickObject(server.DisplayName(), frame, "form.bOk"));
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  form.Width = 400;
  form.Height = 300;
  form.Left = 50;
  form.Top = 60;
  NewColouredBox(&form, "form.top", gtlTop, 0, 100, 0xFF808080);
  NewColouredBox(&form, "form.bOk", gtlClient, 0, 0, 0xFF0000FF)->OnMousePress = CloseWith33;
  // The result is the 33 that the press handler passes to Close.
  EXPECT_EQ(form.ShowModal(), 33);
  // The centre of the client box (0, 100, 400, 200).
  EXPECT_EQ(PressedX.load(), 200);
  EXPECT_EQ(PressedY.load(), 200);
}

TEST_F(WindowModal, ClickFollowsTheWorkAreaTop) {
  // A work area 776 pixels high that starts 24 pixels below the screen's top.
  ASSERT_TRUE(SetWorkArea(server.DisplayName(), "0, 24, 1280, 776"));
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.bOk");
    // Top counts from the work area's top.
    EXPECT_EQ(frame.WindowY, 24 + 60);
    ASSERT_TRUE(ClickObject(server.DisplayName(), frame, "form.bOk"));
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  form.Width = 400;
  form.Height = 300;
  form.Left = 50;
  form.Top = 60;
  // A 50-high box docked at the bottom of a 300-high form spans form y 250 to 300, so the press at
  // its centre is at y 275.
  NewColouredBox(&form, "form.bOk", gtlBottom, 0, 50, 0xFF0000FF)->OnMousePress = CloseWith33;
  EXPECT_EQ(form.ShowModal(), 33);
  EXPECT_EQ(PressedY.load(), 275);
}

TEST_F(WindowModal, CentredFormIsPlacedInTheVisibleArea) {
  ASSERT_TRUE(SetWorkArea(server.DisplayName(), "0, 24, 1280, 776"));
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form");
    // 190 is (1280 - 900) / 2.
    EXPECT_EQ(frame.WindowX, 190);
    EXPECT_EQ(frame.WindowY, 150);
    self.Close(45);
  });
  form.Width = 900;
  form.Height = 500;
  form.Position = 1;
  EXPECT_EQ(form.ShowModal(), 45);
  // Left from the screen's edge, Top from the visible area's top.
  EXPECT_EQ(form.Left, 190);
  // Top is the window's screen y of 150 less the work area's top of 24: 150 - 24 = 126.
  EXPECT_EQ(form.Top, 126);
}

TEST_F(WindowModal, TitleBarDragMovesTheWindow) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.header");
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(frame, "form.header", &x, &y));
    // Each step a separate event: the first drag event only notes where the window was.
    ASSERT_TRUE(RunXdotool(server.DisplayName(),
                           {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep",
                            "0.1", "mousemove", std::to_string(x + 1), std::to_string(y + 1), "sleep", "0.1",
                            "mousemove", std::to_string(x + 61), std::to_string(y + 41), "sleep", "0.1",
                            "mouseup", "1"}));
    // A repaint lists the window where the server now has it.
    self.BeginUpdate();
    self.EndUpdate();
    ScreenFrame moved;
    ASSERT_TRUE(frames->WaitForObject("form.header", 10000, &moved, frame.Number));
    // The window ends up moved by the pointer's full travel from the press, 61 and 41 pixels, even
    // though the first move event moved nothing.
    EXPECT_EQ(moved.WindowX, 100 + 61);
    EXPECT_EQ(moved.WindowY, 80 + 41);
    self.Close(46);
  });
  form.Width = 400;
  form.Height = 300;
  form.Left = 100;
  form.Top = 80;
  NewColouredBox(&form, "form.header", gtlTop, 0, 40, 0xFF203040)->OnMouseMovePress = DragTheWindow;
  EXPECT_EQ(form.ShowModal(), 46);
  // Once the showing ends, Left and Top hold the dragged position: 100 + 61 and 80 + 41.
  EXPECT_EQ(form.Left, 161);
  EXPECT_EQ(form.Top, 121);
}

TEST_F(WindowModal, WheelStepsReachTheScrollingObject) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.list");
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(frame, "form.list", &x, &y));
    // Up twice, down once, left once, and a middle click that is not used.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y),
                                                  "click", "4", "click", "4", "click", "5", "click", "6", "click", "2"}));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The middle click is not a wheel event, so four events are awaited. The loop polls every 5 ms
    // and gives up after ten seconds.
    while (WheelSteps.load() < 4 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    self.Close(47);
  });
  form.Width = 300;
  form.Height = 200;
  TZeltaGUIBox* list = NewColouredBox(&form, "form.list", gtlClient, 0, 0, 0xFFFFFFFF);
  list->OnMouseOnScroll = CountWheel;
  // The cell under the pointer has no wheel handler: its scrolling container gets the steps.
  NewColouredBox(list, "form.list.cell", gtlClient, 0, 0, 0xFFEEEEEE);
  EXPECT_EQ(form.ShowModal(), 47);
  EXPECT_EQ(WheelSteps.load(), 4);
  // Each up step adds -1 to Y and the down step adds +1: -1 - 1 + 1 = -1. The single left step
  // leaves X at -1.
  EXPECT_FLOAT_EQ(WheelY.load(), -1.0f);
  EXPECT_FLOAT_EQ(WheelX.load(), -1.0f);
}

TEST_F(WindowModal, PointerOverAnObjectTakesItsShape) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.link");
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(frame, "form.link", &x, &y));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y)}));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the library's current cursor shape until it becomes the pointing hand, or until ten
    // seconds pass.
    while (DefaultZeltaGUI->CursorShow.load() != gcrPointingHand && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    self.Close(48);
  });
  form.Width = 300;
  form.Height = 200;
  NewColouredBox(&form, "form.link", gtlClient, 0, 0, 0xFF0000FF)->Cursor = gcrPointingHand;
  EXPECT_EQ(form.ShowModal(), 48);
  EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrPointingHand);
}

TEST_F(WindowModal, WindowManagerCloseIsTheUserClosing) {
  ScriptedForm form([&](ScriptedForm& self) {
    FrameWith("form");
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    std::vector<Window> windows = FormWindows(display);
    ASSERT_EQ(windows.size(), 1u);
    // What a window manager sends when the user closes the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windows[0];
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // XSync pushes the message to the server before the connection closes. The form must end with
    // 19 without any script call to Close.
    XSendEvent(display, windows[0], False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  form.Width = 300;
  form.Height = 200;
  EXPECT_EQ(form.ShowModal(), 19);
}

TEST_F(WindowModal, WindowIsBorderlessAndGoneAfterTheShowing) {
  ScriptedForm form([&](ScriptedForm& self) {
    FrameWith("form");
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    std::vector<Window> windows = FormWindows(display);
    ASSERT_EQ(windows.size(), 1u);
    Atom hintsAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most five 32-bit items of the Motif hints property from offset 0.
    ASSERT_EQ(XGetWindowProperty(display, windows[0], hintsAtom, 0, 5, False, AnyPropertyType, &type, &format, &count,
                                 &after, &data),
              Success);
    ASSERT_EQ(count, 5u);
    // For format 32 properties Xlib hands back each item as a long, so the data is read as an
    // array of long.
    long* hints = reinterpret_cast<long*>(data);
    EXPECT_EQ(hints[0] & 2, 2);  // decorations given
    EXPECT_EQ(hints[2], 0);      // and none
    XFree(data);
    XCloseDisplay(display);
    self.Close(49);
  });
  form.Width = 300;
  form.Height = 200;
  EXPECT_EQ(form.ShowModal(), 49);
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  // After ShowModal returns, no window of this program remains on the server.
  EXPECT_TRUE(FormWindows(display).empty());
  XCloseDisplay(display);
}

struct WorkerEnding {
  const char* Name;
  std::function<void(ScriptedForm&)> Script;
  TQVError Expected;
};

void PrintTo(const WorkerEnding& c, std::ostream* out) { *out << c.Name; }

class WorkerEndings : public WindowTest, public ::testing::WithParamInterface<WorkerEnding> {};

// Each case also checks that the showing left nothing behind: no execute flag, no running loop, no
// window handle and no current form.
TEST_P(WorkerEndings, ShowModalReturnsTheFirstResult) {
  ScriptedForm form(GetParam().Script);
  form.Width = 200;
  form.Height = 100;
  EXPECT_EQ(form.ShowModal(), GetParam().Expected);
  EXPECT_FALSE(form.FormInExecute.load());
  EXPECT_FALSE(form.MainLoopRunning.load());
  EXPECT_EQ(form.hWindow, nullptr);
  EXPECT_EQ(DefaultZeltaGUI->CurrentForm, nullptr);
}

// A script that returns without closing gives 18. Close(27) gives 27, and a second Close keeps the
// first result. A Close from another thread ends the base loop when the script runs that loop
// itself.
const WorkerEnding kWorkerEndings[] = {
    {"WorkerReturnsAtOnce", [](ScriptedForm&) {}, 18},
    {"WorkerCloses", [](ScriptedForm& form) { form.Close(27); }, 27},
    {"SecondCloseKeepsTheFirstResult",
     [](ScriptedForm& form) {
       form.Close(27);
       form.Close(28);
     },
     27},
    {"DefaultLoopEndsWhenAnotherThreadCloses",
     [](ScriptedForm& form) {
       std::thread closer([&form] { form.Close(29); });
       // The qualified call runs TZeltaGUIForm's own OnExecuteLoop rather than any override, and
       // it returns once closer's Close arrives.
       form.TZeltaGUIForm::OnExecuteLoop();
       closer.join();
     },
     29},
};

INSTANTIATE_TEST_SUITE_P(Results, WorkerEndings, ::testing::ValuesIn(kWorkerEndings),
                         [](const ::testing::TestParamInfo<WorkerEnding>& i) { return std::string(i.param.Name); });

namespace {

// Closes from the paint callback, which runs before the modal loop starts waiting.
void CloseWhilePainting(TZeltaGUIObjectVisual* object) { object->ParentForm->Close(30); }

}  // namespace

TEST_F(WindowModal, CloseBeforeTheLoopStartsIsNotLost) {
  // The first paint comes before the modal loop waits for anything.
  ScriptedForm form;
  form.Width = 200;
  form.Height = 100;
  form.OnPaint = CloseWhilePainting;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(form.ShowModal(), 30);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(WindowModal, NestedFormTakesTheMouseUntilItReturns) {
  // These are static so that the lambda at the press handler, which captures nothing, can still
  // reach them.
  static ScriptedForm* inner = nullptr;
  static std::atomic<int> outerPresses{0};
  ScriptedForm innerForm([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("inner.bOk");
    EXPECT_EQ(DefaultZeltaGUI->CurrentForm, &self);
    // A click on the outer form's button (beside the inner window) is not delivered.
    ScreenFrame outerFrame;
    int x = 0, y = 0;
    EXPECT_TRUE(ObjectCentreOnScreen(frame, "inner.bOk", &x, &y));
    // Screen point (20, 20) lies on the outer form at (0, 0), away from the inner window. The
    // final outerPresses of 1 shows that this click was not delivered.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", "20", "20", "click", "1"}));
    ASSERT_TRUE(ClickObject(server.DisplayName(), frame, "inner.bOk"));
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  inner = &innerForm;
  innerForm.DebugMarkName = "inner";
  innerForm.Width = 200;
  innerForm.Height = 100;
  innerForm.Left = 600;
  innerForm.Top = 400;
  NewColouredBox(&innerForm, "inner.bOk", gtlClient, 0, 0, 0xFF00FF00)->OnMousePress = CloseWith33;

  ScriptedForm outer([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.open");
    ASSERT_TRUE(ClickObject(server.DisplayName(), frame, "form.open"));
    EXPECT_TRUE(self.WaitClosed(20000));
  });
  outer.Width = 400;
  outer.Height = 300;
  outer.Left = 0;
  outer.Top = 0;
  TZeltaGUIBox* open = NewColouredBox(&outer, "form.open", gtlClient, 0, 0, 0xFF0000FF);
  open->OnMousePress = [](TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
    ++outerPresses;
    TZeltaGUIForm* owner = static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm;
    // Only the first press opens the inner form. The outer form then closes with the inner result
    // plus one: 33 + 1 = 34.
    if (outerPresses.load() == 1) owner->Close(inner->ShowModal() + 1);
  };
  EXPECT_EQ(outer.ShowModal(), 34);
  EXPECT_EQ(outerPresses.load(), 1);
  EXPECT_EQ(DefaultZeltaGUI->CurrentForm, nullptr);
}

// No X server at all: the display cannot open, the form is not shown and its worker never runs.
class NoDisplay : public ::testing::TestWithParam<const char*> {
 protected:
  // No WindowTest server is started here; the library is only started and stopped for each case.
  void SetUp() override { TZeltaGUI_Start(); }
  void TearDown() override { TZeltaGUI_Stop(); }
};

TEST_P(NoDisplay, ShowModalReturns18AtOnceWithoutRunningTheWorker) {
  SavedEnvironment display("DISPLAY");
  // An empty parameter unsets DISPLAY. The other parameters name a display with no server, or a
  // string that is not a display name.
  if (GetParam()[0])
    setenv("DISPLAY", GetParam(), 1);
  else
    unsetenv("DISPLAY");
  std::atomic<bool> workerRan{false};
  ScriptedForm form([&](ScriptedForm&) { workerRan = true; });
  form.Width = 200;
  form.Height = 100;
  EXPECT_FALSE(TZeltaGUI_WindowsAvailable());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(form.ShowModal(), 18);
  // Both 18 and the one-second bound are checked, so a failed display open must not wait on
  // anything.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // A worker started by the showing would have been joined before ShowModal returned.
  EXPECT_FALSE(workerRan.load());
  EXPECT_FALSE(form.thMainLoop.IsRunning());
  EXPECT_EQ(DefaultZeltaGUI->CurrentForm, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay, ::testing::Values("", ":4095", "not a display"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // The case names follow the parameter order: "", ":4095", "not a
                           // display".
                           return std::string(i.index == 0 ? "Unset" : i.index == 1 ? "NoServer" : "BadName");
                         });

TEST_F(WindowModal, LostServerEndsTheShowingAndTheProgramGoesOn) {
  LogCapture log;
  ScriptedForm form([&](ScriptedForm& self) {
    FrameWith("form.box");
    // Stops the X server while the form is still showing.
    server.Stop();
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  form.Width = 200;
  form.Height = 100;
  NewColouredBox(&form, "form.box", gtlClient, 0, 0, 0xFF0000FF);
  // Losing the server ends the showing with 18 and logs the message the check looks for.
  EXPECT_EQ(form.ShowModal(), 18);
  EXPECT_TRUE(log.Has("Conexao com o servidor X perdida")) << log.Text();
  // Nothing more is shown on the lost server, and asking again is answered at once.
  EXPECT_FALSE(TZeltaGUI_WindowsAvailable());
  ScriptedForm again([](ScriptedForm&) {});
  EXPECT_EQ(again.ShowModal(), 18);
}
