// A new window steps 30 pixels past a shown window of its class at the same place, wherever a
// window manager put that window in the tree: its clients carry WM_STATE under as many frames as it
// likes, or are listed in _NET_CLIENT_LIST. Here another connection plays both the other program
// and the window manager, so each depth is built exactly.
// GoogleTest before Xlib: Xlib's None and Bool macros would rename parts of it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "TZeltaWindowDisplay.h"
#include "TZeltaWindowX11.h"
#include "XSession.h"

namespace {

const int kPlacedX = 200;
const int kPlacedY = 150;

class NoEvents : public TZeltaWindowEvents {
 public:
  void WindowMouse(const TZeltaWindowMouse&) override {}
  void WindowExpose() override {}
  void WindowCloseRequest() override {}
};

// The other program's window, class "Tokora", placed by its program at (kPlacedX, kPlacedY), as a
// window manager without a client list would leave it: `frames` windows between it and the root,
// each mapped, the client marked with WM_STATE.
Window FramedClient(Display* display, int frames, bool marked) {
  Window parent = DefaultRootWindow(display);
  for (int level = 0; level < frames; ++level) {
    Window frame = XCreateSimpleWindow(display, parent, level == 0 ? kPlacedX : 0, level == 0 ? kPlacedY : 0, 300,
                                       200, 0, 0, 0);
    XMapWindow(display, frame);
    parent = frame;
  }
  Window client = XCreateSimpleWindow(display, parent, frames == 0 ? kPlacedX : 0, frames == 0 ? kPlacedY : 0, 300,
                                      200, 0, 0, 0);
  XClassHint hint{const_cast<char*>("other"), const_cast<char*>("Tokora")};
  XSetClassHint(display, client, &hint);
  XSizeHints size{};
  size.flags = PPosition;
  size.x = kPlacedX;
  size.y = kPlacedY;
  XSetWMNormalHints(display, client, &size);
  if (marked) {
    long state[2] = {1, 0};  // NormalState, no icon
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    XChangeProperty(display, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
  }
  XMapWindow(display, client);
  return client;
}

void ListClient(Display* display, Window client) {
  long windows[1] = {static_cast<long>(client)};
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(windows), 1);
}

TEST(WindowSiblings, StepsPastAWindowOfItsClassWhereverTheWindowManagerPutIt) {
  const struct {
    const char* name;
    int frames;
    bool marked;
    bool listed;
    int expectedX;
  } cases[] = {
      {"no_window_manager", 0, false, false, kPlacedX + 30},
      {"client_at_the_root", 0, true, false, kPlacedX + 30},
      {"one_frame", 1, true, false, kPlacedX + 30},
      {"frame_and_inner_window", 2, true, false, kPlacedX + 30},
      {"six_frames", 6, true, false, kPlacedX + 30},
      {"listed_under_six_frames", 6, false, true, kPlacedX + 30},
      // Framed but neither marked nor listed: not known as a client, so nothing to step past.
      {"framed_but_unknown", 2, false, false, kPlacedX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error, 1280, 800)) << error;
    Display* other = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(other, nullptr);
    Window client = FramedClient(other, c.frames, c.marked);
    if (c.listed) ListClient(other, client);
    XSync(other, False);

    ASSERT_TRUE(TZeltaWindowDisplay_Open());
    TZeltaContextGLX* context = TZeltaContextGLX::Create();
    ASSERT_NE(context, nullptr);
    NoEvents events;
    TZeltaWindowX11* window =
        TZeltaWindowX11::Create(context, kPlacedX, kPlacedY, 300, 200, {"new", nullptr, "Tokora"}, wtDialog, &events);
    ASSERT_NE(window, nullptr);
    int32_t left = kPlacedX, top = kPlacedY;
    window->StepPastSameClassWindows(&left, &top, TZeltaWindowRect{0, 0, 1280, 800});
    EXPECT_EQ(left, c.expectedX);
    EXPECT_EQ(top, kPlacedY + (c.expectedX - kPlacedX));

    delete window;
    delete context;
    TZeltaWindowDisplay_Close();
    XCloseDisplay(other);
  }
}

}  // namespace
