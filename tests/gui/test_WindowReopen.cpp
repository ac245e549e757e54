// The display opened again after its connection was lost while another thread paints: the paint
// holds the context's paint lock and then asks for the display (swap, release), so opening must
// never hold the display while it waits for that paint. Each round loses the connection with the
// paint in the middle, opens the display again on a third thread, lets the paint go on only once
// the opening waits, and expects both to end.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowX11.h"
#include "SanitizerScale.h"
#include "ThreadWaits.h"
#include "XSession.h"

namespace {

// Under ThreadSanitizer a round takes seconds (a new display and GLX context each time), and an
// inversion of the two lock orders is reported the first time both are taken.
const int kRounds = TestRounds(200, 20);
const int kBoundMS = TestBoundMS(20000);

class NoEvents : public TZeltaWindowEvents {
 public:
  void WindowMouse(const TZeltaWindowMouse&) override {}
  void WindowExpose() override {}
  void WindowCloseRequest() override {}
};

bool WaitFlag(const std::atomic<bool>& flag) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMS);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Loses the connection as a dead server would: the socket is shut down and the next request fails.
void LoseTheConnection() {
  Display* display = TZeltaWindowDisplay_Handle();
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(shutdown(ConnectionNumber(display), SHUT_RDWR), 0);
  XSync(display, False);
  ASSERT_TRUE(TZeltaWindowDisplay_Lost());
}

TEST(WindowReopen, ReopeningWhileAnotherThreadPaintsNeverHangs) {
  // The write on the shut-down socket must fail, not end the test.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error, 320, 240)) << error;
  ASSERT_TRUE(TZeltaWindowDisplay_Open());
  NoEvents events;
  int reopenedWhilePainting = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TZeltaContextGLX* context = TZeltaContextGLX::Create();
    ASSERT_NE(context, nullptr);
    TZeltaWindowX11* window = TZeltaWindowX11::Create(context, 0, 0, 64, 48, {"reopen", nullptr, "reopen"}, wtNormal, &events);
    ASSERT_NE(window, nullptr);

    std::atomic<bool> painting{false}, lost{false}, painted{false}, opened{false}, openResult{false};
    std::atomic<pid_t> openerId{0};
    std::atomic<bool> madeCurrent{false};
    std::thread painter([&] {
      madeCurrent = context->MakeCurrent(window);
      painting = true;
      if (!madeCurrent.load()) return;
      // The paint goes on only once the opening waits (or has already ended).
      if (!WaitFlag(lost) || !WaitThreadBlocked(openerId, kBoundMS)) ADD_FAILURE() << "the opening never started";
      window->SwapBuffers();
      context->Release();
      painted = true;
    });
    ASSERT_TRUE(WaitFlag(painting));
    LoseTheConnection();
    std::thread opener([&] {
      openerId = CurrentThreadId();
      openResult = TZeltaWindowDisplay_Open();
      opened = true;
    });
    lost = true;
    if (!WaitFlag(opened) || (madeCurrent.load() && !WaitFlag(painted))) {
      // Both threads wait for each other: nothing can be joined, the program cannot go on.
      fprintf(stderr, "round %d: the opening and the paint wait for each other\n", round);
      std::abort();
    }
    painter.join();
    opener.join();
    if (madeCurrent.load()) ++reopenedWhilePainting;
    EXPECT_TRUE(openResult.load());
    EXPECT_TRUE(TZeltaWindowDisplay_IsOpen());
    delete window;
    delete context;
  }
  RecordProperty("ReopenedWhilePainting", reopenedWhilePainting);
  EXPECT_EQ(reopenedWhilePainting, kRounds) << "the paint did not hold the context during the opening";
  // The new display draws.
  TZeltaContextGLX* context = TZeltaContextGLX::Create();
  ASSERT_NE(context, nullptr);
  TZeltaWindowX11* window = TZeltaWindowX11::Create(context, 0, 0, 64, 48, {"reopen", nullptr, "reopen"}, wtNormal, &events);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(context->MakeCurrent(window));
  context->Release();
  delete window;
  delete context;
  TZeltaWindowDisplay_Close();
}

}  // namespace
