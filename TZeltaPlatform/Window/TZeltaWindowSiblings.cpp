// A window steps aside from another of its class that it would hide: the other programs' windows
// are those the window manager lists (_NET_CLIENT_LIST) together with those that carry WM_STATE at
// any depth (a window manager puts one or two frames between the root and a client) and the root's
// own children (no window manager): a list can lag a window the manager shows, or outlive its
// manager, and a window shown after the manager ended has no WM_STATE. They are compared by where
// their programs put them.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowMonitors.h"
#include "TZeltaWindowX11Internal.h"

namespace {

// How far a window steps from another of its class at the same spot, and how many steps it takes
// at most.
const int32_t kSiblingStep = 30;
const int kSiblingSteps = 10;

// Where a window's program put its top left corner: the place in its WM_NORMAL_HINTS. A window
// manager that frames its clients (twm's title bars) moves each one right and down of that place,
// and two windows the programs put on the same spot must still be found there. A window without a
// placed position in its hints is taken where it really is.
bool PlacedAt(Display* display, Window window, int32_t* x, int32_t* y) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & (PPosition | USPosition))) {
    *x = hints.x;
    *y = hints.y;
    return true;
  }
  int rootX = 0, rootY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child)) return false;
  *x = rootX;
  *y = rootY;
  return true;
}

// The windows the window manager lists as its clients (none when it keeps no such list).
void ClientList(Display* display, Window root, std::vector<Window>* clients) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom list = TZeltaWindowDisplay_Atoms().NetClientList;
  // Up to 4096 windows.
  if (XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) !=
      Success) {
    return;
  }
  if (data && type == XA_WINDOW && format == 32) {
    const long* windows = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) clients->push_back(static_cast<Window>(windows[i]));
  }
  if (data) XFree(data);
}

bool HasWmState(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom state = TZeltaWindowDisplay_Atoms().WmState;
  const bool read = XGetWindowProperty(display, window, state, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                       &after, &data) == Success;
  if (data) XFree(data);
  return read && type != None;
}

std::vector<Window> Children(Display* display, Window window) {
  std::vector<Window> found;
  Window rootReturn = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &rootReturn, &parent, &children, &count)) found.assign(children, children + count);
  if (children) XFree(children);
  return found;
}

// The windows with WM_STATE (the window manager's clients) among the given windows and at any depth
// under them; a client's own subwindows are not looked into. A list, not recursion: another
// program's tree can be as deep as it likes.
void ManagedAmong(Display* display, std::vector<Window> pending, std::vector<Window>* clients) {
  while (!pending.empty()) {
    const Window candidate = pending.back();
    pending.pop_back();
    if (HasWmState(display, candidate)) {
      clients->push_back(candidate);
      continue;
    }
    const std::vector<Window> below = Children(display, candidate);
    pending.insert(pending.end(), below.begin(), below.end());
  }
}

// The top-level windows of every program on the screen, wherever the window manager put them, each
// once. No source alone is enough: pekwm lists a client only once the next one is shown; a manager
// that was killed leaves its last list on the root, and the windows shown after it carry no
// WM_STATE and stand among the root's children.
std::vector<Window> TopLevelWindows(Display* display) {
  const Window root = DefaultRootWindow(display);
  std::vector<Window> windows = Children(display, root);
  ManagedAmong(display, windows, &windows);
  ClientList(display, root, &windows);
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

bool OfClass(Display* display, Window window, const std::string& className) {
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool same = hint.res_class && className == hint.res_class;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

// A shown window of the class, other than self, put at (x, y).
bool SameClassAt(Display* display, Window self, const std::vector<Window>& windows, const std::string& className,
                 int32_t x, int32_t y) {
  for (Window candidate : windows) {
    if (candidate == self || !OfClass(display, candidate, className)) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, candidate, &attributes) || attributes.map_state != IsViewable) continue;
    int32_t cx = 0, cy = 0;
    if (PlacedAt(display, candidate, &cx, &cy) && cx == x && cy == y) return true;
  }
  return false;
}

}  // namespace

void TZeltaWindowX11::StepPastSameClassWindows(int32_t* left, int32_t* screenTop, int32_t width, int32_t height,
                                               const TZeltaWindowRect& area) {
  if (!left || !screenTop || !Data) return;
  TZeltaWindowXAccess x("StepPastSameClassWindows");
  Display* display = x.Handle();
  if (!display || display != Data->DisplayHandle) return;
  const std::vector<Window> windows = TopLevelWindows(display);
  for (int step = 0; step < kSiblingSteps; ++step) {
    if (!SameClassAt(display, Data->Handle, windows, Data->ClassName, *left, *screenTop)) return;
    // Never pushed off its monitor: a window whose next step would put any part of it outside the
    // area stays where it is.
    if (!TZeltaWindowMonitors_Holds(area, static_cast<int64_t>(*left) + kSiblingStep,
                                    static_cast<int64_t>(*screenTop) + kSiblingStep, width, height))
      return;
    *left += kSiblingStep;
    *screenTop += kSiblingStep;
  }
}
