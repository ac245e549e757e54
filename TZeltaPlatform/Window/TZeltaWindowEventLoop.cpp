// The modal loop of a form window and the dispatch of X events to the windows they belong to.
// The loop waits on the X connection and on the self-pipe, so a Close from another thread ends
// it at once; the short poll period also catches events another thread's Xlib call has queued.
#include <X11/Xlib.h>
#include <poll.h>

#include "TZeltaDebug.h"
#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowX11Internal.h"

namespace {

const int kPollMS = 25;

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

void TZeltaWindowX11::RunModal(bool (*keepRunning)(void* context), void* context) {
  ZLOG(ZLVL_TRACE_GUI, "<%s Window=[%p]>\n", __func__, static_cast<void*>(this));
  Display* display = TZeltaWindowDisplay_Handle();
  TZeltaWindowModalLoopScope loopThread;
  auto running = [&]() {
    return !StopFlag.load() && !TZeltaWindowDisplay_Lost() && (!keepRunning || keepRunning(context));
  };
  while (display && running()) {
    while (running() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MotionNotify) SkipQueuedMotion(display, &event);
      TZeltaWindowX11* owner = TZeltaWindowDisplay_Find(event.xany.window);
      if (owner) owner->Dispatch(&event);
    }
    ApplyPendingMoves();
    if (!running()) break;
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {TZeltaWindowDisplay_WakeFd(), POLLIN, 0}};
    poll(waits, waits[1].fd >= 0 ? 2 : 1, kPollMS);
    TZeltaWindowDisplay_DrainWake();
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s Window=[%p] StopRequested=[%d] Lost=[%d]>\n", __func__, static_cast<void*>(this),
       StopFlag.load() ? 1 : 0, TZeltaWindowDisplay_Lost() ? 1 : 0);
}
