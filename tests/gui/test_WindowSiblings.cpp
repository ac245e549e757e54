// A new window steps 30 pixels past a shown window of its class at the same place, wherever a
// window manager put that window in the tree: its clients carry WM_STATE under as many frames as it
// likes, or are listed in _NET_CLIENT_LIST, and a list that lags a window or outlived its manager
// hides none. Here another connection plays both the other program and the window manager, so
// each depth and each list is built exactly. The step stops where the next one would put part of
// the window outside its area.
// GoogleTest before Xlib: Xlib's None and Bool macros would rename parts of it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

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

// The root's _NET_CLIENT_LIST set to exactly these windows (none: an empty list).
void SetClientList(Display* display, const std::vector<Window>& clients) {
  std::vector<long> windows(clients.begin(), clients.end());
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(windows.data()),
                  static_cast<int>(windows.size()));
}

// A window of another program, elsewhere on the screen, that a window manager once managed.
Window ManagedStranger(Display* display) {
  Window stranger = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 500, 100, 100, 0, 0, 0);
  XClassHint hint{const_cast<char*>("xterm"), const_cast<char*>("XTerm")};
  XSetClassHint(display, stranger, &hint);
  long state[2] = {1, 0};
  Atom wmState = XInternAtom(display, "WM_STATE", False);
  XChangeProperty(display, stranger, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state),
                  2);
  XMapWindow(display, stranger);
  return stranger;
}

// What the root's client list says of the other program's window.
enum class Listed {
  Absent,         // no list on the root
  Client,         // the list names it
  Empty,          // an empty list: a window manager that lags one window behind
  OnlyAStranger,  // a list left by a killed window manager, naming only a window it managed
};

// A window of class "Tokora" in a display of its own, on a server of the test's own: *left and
// *top stepped as the window layer steps a new window of width x height inside area.
class SteppingWindow {
 public:
  bool Open(std::string* error) {
    if (!TZeltaWindowDisplay_Open()) return Fail(error, "no display");
    context_ = TZeltaContextGLX::Create();
    if (!context_) return Fail(error, "no GL context");
    return true;
  }
  ~SteppingWindow() {
    delete window_;
    delete context_;
    TZeltaWindowDisplay_Close();
  }
  void Step(int32_t* left, int32_t* top, int32_t width, int32_t height, const TZeltaWindowRect& area) {
    delete window_;
    window_ = TZeltaWindowX11::Create(context_, *left, *top, width, height, {"new", nullptr, "Tokora"}, wtDialog,
                                      &events_);
    ASSERT_NE(window_, nullptr);
    window_->StepPastSameClassWindows(left, top, width, height, area);
  }

 private:
  static bool Fail(std::string* error, const char* what) {
    *error = what;
    return false;
  }
  NoEvents events_;
  TZeltaContextGLX* context_ = nullptr;
  TZeltaWindowX11* window_ = nullptr;
};

TEST(WindowSiblings, StepsPastAWindowOfItsClassWhereverTheWindowManagerPutIt) {
  const struct {
    const char* name;
    int frames;
    bool marked;
    Listed listed;
    int expectedX;
  } cases[] = {
      {"no_window_manager", 0, false, Listed::Absent, kPlacedX + 30},
      {"client_at_the_root", 0, true, Listed::Absent, kPlacedX + 30},
      {"one_frame", 1, true, Listed::Absent, kPlacedX + 30},
      {"frame_and_inner_window", 2, true, Listed::Absent, kPlacedX + 30},
      {"six_frames", 6, true, Listed::Absent, kPlacedX + 30},
      {"listed_under_six_frames", 6, false, Listed::Client, kPlacedX + 30},
      {"framed_and_marked_but_the_list_lags", 2, true, Listed::Empty, kPlacedX + 30},
      {"at_the_root_unmarked_under_an_empty_list", 0, false, Listed::Empty, kPlacedX + 30},
      // The manager was killed: its list and the WM_STATE of what it managed stay; the window shown
      // since stands at the root with neither.
      {"at_the_root_unmarked_under_a_stale_list", 0, false, Listed::OnlyAStranger, kPlacedX + 30},
      // Framed but neither marked nor listed: not known as a client, so nothing to step past.
      {"framed_but_unknown", 2, false, Listed::Absent, kPlacedX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error, 1280, 800)) << error;
    Display* other = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(other, nullptr);
    Window client = FramedClient(other, c.frames, c.marked);
    if (c.listed == Listed::Client) SetClientList(other, {client});
    if (c.listed == Listed::Empty) SetClientList(other, {});
    if (c.listed == Listed::OnlyAStranger) SetClientList(other, {ManagedStranger(other)});
    XSync(other, False);

    int32_t left = kPlacedX, top = kPlacedY;
    {
      SteppingWindow window;
      ASSERT_TRUE(window.Open(&error)) << error;
      window.Step(&left, &top, 300, 200, TZeltaWindowRect{0, 0, 1280, 800});
    }
    EXPECT_EQ(left, c.expectedX);
    EXPECT_EQ(top, kPlacedY + (c.expectedX - kPlacedX));
    XCloseDisplay(other);
  }
}

// The other window stands at (kPlacedX, kPlacedY); the new one, of the given size, steps to
// (kPlacedX + 30, kPlacedY + 30) only where it stands whole inside the area there.
TEST(WindowSiblings, StepsOnlyWhereTheWholeWindowStaysInsideItsArea) {
  const struct {
    const char* name;
    int32_t width, height;
    TZeltaWindowRect area;
    bool steps;
  } cases[] = {
      {"room_to_spare", 300, 200, {0, 0, 1280, 800}, true},
      {"right_edge_reached_exactly", 1050, 200, {0, 0, 1280, 800}, true},
      {"one_pixel_past_the_right_edge", 1051, 200, {0, 0, 1280, 800}, false},
      {"bottom_edge_reached_exactly", 300, 620, {0, 0, 1280, 800}, true},
      {"one_pixel_past_the_bottom_edge", 300, 621, {0, 0, 1280, 800}, false},
      {"past_the_bottom_of_a_work_area_above_a_panel", 300, 600, {0, 0, 1280, 770}, false},
      {"wider_than_the_area", 1400, 200, {0, 0, 1280, 800}, false},
      {"area_of_another_monitor", 300, 200, {1280, 0, 1280, 800}, false},
  };
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error, 2560, 800)) << error;
  Display* other = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(other, nullptr);
  FramedClient(other, 0, false);
  XSync(other, False);
  SteppingWindow window;
  ASSERT_TRUE(window.Open(&error)) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t left = kPlacedX, top = kPlacedY;
    window.Step(&left, &top, c.width, c.height, c.area);
    EXPECT_EQ(left, c.steps ? kPlacedX + 30 : kPlacedX);
    EXPECT_EQ(top, c.steps ? kPlacedY + 30 : kPlacedY);
  }
  XCloseDisplay(other);
}

}  // namespace
