// The modal loop of a form window and the dispatch of X events to the windows they belong to.
// The loop takes the events Xlib has (under the X lock), hands them to their windows (without it:
// a handler may paint, which takes it again), and then sleeps in poll() on the X connection and
// the self-pipe with no time limit. A Close from another thread, a move handed over, a lost
// connection and events another thread's Xlib call has queued all come through the self-pipe.
// It never waits inside Xlib: after a lost connection Xlib may keep the display locked for
// another thread for good.
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowX11Internal.h"

namespace {

// Events taken under one hold of the X lock at most: a flood of motion cannot keep other threads
// from the server.
const size_t kEventsPerTake = 64;

// Consecutive motion of one window is served as its last position.
void SkipQueuedMotion(Display* display, XEvent* event) {
  while (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type != MotionNotify || next.xmotion.window != event->xmotion.window) break;
    XNextEvent(display, event);
  }
}

void ApplyPendingMoves() {
  for (TZeltaWindowX11* window : TZeltaWindowDisplay_Windows()) window->ApplyPendingMove();
}

}  // namespace

void TZeltaWindowX11::Dispatch(void* xevent) {
  XEvent* event = static_cast<XEvent*>(xevent);
  TZeltaWindowEvents* events = Data ? Data->Events : nullptr;
  if (!events) return;
  switch (event->type) {
    case ButtonPress:
    case ButtonRelease: {
      TZeltaWindowMouseAction action = TZeltaWindowMouse_Translate(
          event->type == ButtonPress ? wiButtonPress : wiButtonRelease, event->xbutton.button, false);
      if (!action.Deliver) return;
      events->WindowMouse(TZeltaWindowMouse{action.Event, event->xbutton.x, event->xbutton.y, event->xbutton.x_root,
                                            event->xbutton.y_root, action.DeltaX, action.DeltaY});
      return;
    }
    case MotionNotify: {
      TZeltaWindowMouseAction action =
          TZeltaWindowMouse_Translate(wiMotion, 0, (event->xmotion.state & Button1Mask) != 0);
      events->WindowMouse(TZeltaWindowMouse{action.Event, event->xmotion.x, event->xmotion.y, event->xmotion.x_root,
                                            event->xmotion.y_root, 0.0f, 0.0f});
      return;
    }
    case Expose:
      if (event->xexpose.count == 0) events->WindowExpose();
      return;
    case ClientMessage: {
      const TZeltaWindowAtoms& atoms = TZeltaWindowDisplay_Atoms();
      if (event->xclient.message_type == atoms.WmProtocols && event->xclient.format == 32 &&
          static_cast<Atom>(event->xclient.data.l[0]) == atoms.WmDeleteWindow)
        events->WindowCloseRequest();
      return;
    }
    default:
      return;
  }
}

namespace {

// The events Xlib has read or can read without waiting, in order; false when the connection is
// lost (or the display is not the one the loop serves).
bool TakeEvents(Display* served, std::vector<XEvent>* events) {
  TZeltaWindowXAccess x("RunModal");
  Display* display = x.Handle();
  if (!display || display != served) return false;
  // XPending reads what the connection has and flushes what was asked of the server; a lost
  // connection is found here and marked by the I/O error handler.
  while (events->size() < kEventsPerTake && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MotionNotify) SkipQueuedMotion(display, &event);
    events->push_back(event);
  }
  return !TZeltaWindowDisplay_Lost();
}

// Sleeps until the connection has input or the loop is woken; a connection the server hung up
// is marked lost here, without asking Xlib.
void WaitForInput(Display* display) {
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {TZeltaWindowDisplay_WakeFd(), POLLIN, 0}};
  int result = poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
  if (result < 0 && errno != EINTR) {
    TZeltaWindowDisplay_MarkLost("poll");
    return;
  }
  // Input still to be read is taken first: Xlib finds the hang-up itself when it reads.
  if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0 ||
      ((waits[0].revents & POLLHUP) != 0 && (waits[0].revents & POLLIN) == 0))
    TZeltaWindowDisplay_MarkLost("poll");
  if (waits[1].fd >= 0 && waits[1].revents != 0) TZeltaWindowDisplay_DrainWake();
}

}  // namespace

void TZeltaWindowX11::RunModal(bool (*keepRunning)(void* context), void* context) {
  ZLOG(ZLVL_TRACE_GUI, "<%s Window=[%p]>\n", __func__, static_cast<void*>(this));
  Display* display = Data ? Data->DisplayHandle : nullptr;
  TZeltaWindowModalLoopScope loopThread;
  auto running = [&]() {
    return !StopFlag.load() && !TZeltaWindowDisplay_Lost() && (!keepRunning || keepRunning(context));
  };
  std::vector<XEvent> events;
  events.reserve(kEventsPerTake);
  while (display && running()) {
    events.clear();
    if (!TakeEvents(display, &events) && events.empty()) break;
    for (XEvent& event : events) {
      TZeltaWindowX11* owner = TZeltaWindowDisplay_Find(event.xany.window);
      if (owner) owner->Dispatch(&event);
    }
    ApplyPendingMoves();
    // Handlers may have read more events into Xlib's queue: taken again before any sleep.
    if (!events.empty()) continue;
    if (!running()) break;
    WaitForInput(display);
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s Window=[%p] StopRequested=[%d] Lost=[%d]>\n", __func__, static_cast<void*>(this),
       StopFlag.load() ? 1 : 0, TZeltaWindowDisplay_Lost() ? 1 : 0);
}
