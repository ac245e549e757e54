// The X connection lost under the window layer (its socket shut from the test, the server going
// on): the modal loop ends with the "no display" result instead of blocking in Xlib, a paint on
// another thread stops drawing, and the display opened again while that thread still paints
// takes the window layer's locks in the one order (no hang in 200 rounds; fewer under
// ThreadSanitizer, which reports an inversion of the two orders the first time both are taken).
#include <GL/gl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

// gtest before Xlib: Xlib's macros (None, Bool) would otherwise rename gtest's own names.
#include "WindowTestSupport.h"
#include "TZeltaWindowX11.h"
#include "TZeltaWindowDisplayInternal.h"
#include "SanitizerScale.h"

namespace {

// Cuts the forms' X connection as a server going away would, without stopping the server; with
// the X lock held, so the cut falls between two calls of the other threads, not inside one (the
// software renderer takes a failed geometry request's empty answer as the window's size).
void CutConnection() {
  TZeltaWindowXAccess x("CutConnection");
  Display* display = x.Handle();
  ASSERT_NE(display, nullptr);
  shutdown(ConnectionNumber(display), SHUT_RDWR);
}

bool WaitLost(int timeoutMS) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
  while (!TZeltaWindowDisplay_IsLost()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class NullEvents : public TZeltaWindowEvents {
 public:
  void WindowMouse(const TZeltaWindowMouse&) override {}
  void WindowExpose() override {}
  void WindowCloseRequest() override {}
};

}  // namespace

class DisplayLoss : public WindowTest {};

TEST_F(DisplayLoss, ModalLoopEndsWithNoDisplayAndTheNextFormOpensItAgain) {
  std::atomic<bool> painting{true};
  ScriptedForm lost([&](ScriptedForm& self) {
    FrameWith("form");
    // The worker keeps painting while the connection goes.
    std::thread cutter([] { CutConnection(); });
    while (self.MainLoopInExecute()) {
      self.BeginUpdate();
      self.EndUpdate();
    }
    cutter.join();
    painting = false;
  });
  lost.Width = 200;
  lost.Height = 100;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lost.ShowModal(), QVERR_GUI_NO_DISPLAY);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TestBoundMS(5000)));
  EXPECT_FALSE(painting.load());
  EXPECT_TRUE(TZeltaWindowDisplay_IsLost());

  // The server is still there: the next form opens a new connection and works as before.
  ScriptedForm next([&](ScriptedForm& self) {
    FrameWith("next");
    self.Close(64);
  });
  next.DebugMarkName = "next";
  next.Width = 200;
  next.Height = 100;
  EXPECT_EQ(next.ShowModal(), 64);
  EXPECT_FALSE(TZeltaWindowDisplay_IsLost());
}

TEST_F(DisplayLoss, ReopenedWhileAnotherThreadPaints) {
  NullEvents events;
  for (int round = 0; round < TestRounds(200, 20); ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(TZeltaWindowDisplay_Open());
    TZeltaContextGLX* context = TZeltaContextGLX::Create();
    ASSERT_NE(context, nullptr);
    TZeltaWindowX11* window =
        TZeltaWindowX11::Create(context, 10, 10, 64, 48, {"loss", nullptr, "TokoraTest"}, wtNormal, &events);
    ASSERT_NE(window, nullptr);
    window->Show();
    std::atomic<bool> stop{false};
    std::atomic<int> paints{0};
    std::thread painter([&] {
      while (!stop.load()) {
        TZeltaContextGLXCurrent current(context, window);
        if (!current.IsCurrent()) continue;
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        window->SwapBuffers();
        ++paints;
      }
    });
    while (paints.load() < 2) std::this_thread::yield();
    CutConnection();
    // Found lost by the painter's next request; the display opened again meanwhile.
    ASSERT_TRUE(WaitLost(TestBoundMS(5000)));
    ASSERT_TRUE(TZeltaWindowDisplay_Open());
    EXPECT_FALSE(TZeltaWindowDisplay_IsLost());
    stop = true;
    painter.join();
    // The old window and context belong to the lost connection: going asks nothing of the server.
    delete window;
    delete context;
  }
}
