// A form's borderless X window: creation with the context's visual, its names and window-manager
// hints, showing, moving (handed to the event-loop thread when asked from another thread), pointer
// shapes, buffer swap and destruction.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaTimeOut.h"
#include "TZeltaUtf8.h"
#include "TZeltaWindowX11Internal.h"
#include "TZeltaWindowDisplayInternal.h"

namespace {

// _MOTIF_WM_HINTS with only the decorations flag set and no decorations: a borderless window.
struct MotifHints {
  unsigned long HintFlags;
  unsigned long HintFunctions;
  unsigned long HintDecorations;
  long HintInputMode;
  unsigned long HintState;
};

const unsigned long kMotifHintsDecorations = 2;

int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }

std::string ClassNameOf(const char* className) { return className && *className ? className : "Tokora"; }

// Slot in the per-window cursor cache and X cursor-font glyph for a toolkit shape; -1 for none.
int CursorSlot(uint32_t shape, unsigned* glyph) {
  switch (shape) {
    case 0:
    case 19:
      *glyph = XC_left_ptr;
      return 0;
    case 1:
      *glyph = XC_crosshair;
      return 1;
    case 4:
      *glyph = XC_hand2;
      return 2;
    case 7:
      *glyph = XC_sb_v_double_arrow;
      return 3;
    case 8:
      *glyph = XC_sb_h_double_arrow;
      return 4;
    default:
      return -1;
  }
}

// Where the program put the window and how large it made it: its own choice (PPosition, PSize),
// not the user's, so a window manager may still keep it on the screen or out of a panel's way. The
// form is drawn whole at this one size, so it is also the least and the most the window may have:
// tiling window managers float such a window, the others stop resizing it.
void SetPlacementHints(Display* display, Window window, int32_t left, int32_t top, int32_t width, int32_t height) {
  XSizeHints* size = XAllocSizeHints();
  if (!size) return;
  size->flags = PPosition | PSize | PMinSize | PMaxSize;
  size->x = left;
  size->y = top;
  size->width = width;
  size->height = height;
  size->min_width = size->max_width = width;
  size->min_height = size->max_height = height;
  XSetWMNormalHints(display, window, size);
  XFree(size);
}

std::string Utf8FromLatin1(const std::string& latin1) {
  std::string utf8;
  for (unsigned char c : latin1) {
    char bytes[4];
    utf8.append(bytes, TZeltaUtf8_Encode(c, bytes));
  }
  return utf8;
}

// WM_NAME is ISO-8859-1 by definition (type STRING), which is what the toolkit's texts are;
// _NET_WM_NAME, which newer task bars and screen readers prefer, is UTF-8.
void SetNames(Display* display, Window window, const TZeltaWindowNames& names) {
  const TZeltaWindowAtoms& atoms = TZeltaWindowDisplay_Atoms();
  const std::string resClass = ClassNameOf(names.Class);
  const std::string title = names.Title && *names.Title ? names.Title : resClass;
  XStoreName(display, window, title.c_str());
  const std::string utf8 = Utf8FromLatin1(title);
  XChangeProperty(display, window, atoms.NetWmName, atoms.Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XClassHint* hint = XAllocClassHint();
  if (hint) {
    std::string resName = names.Program && *names.Program ? names.Program : program_invocation_short_name;
    std::string classText = resClass;
    hint->res_name = &resName[0];
    hint->res_class = &classText[0];
    XSetClassHint(display, window, hint);
    XFree(hint);
  }
}

// What kind of window it is, for the window manager's placement, stacking and task bar.
void SetWindowType(Display* display, Window window, TZeltaWindowType type) {
  const TZeltaWindowAtoms& atoms = TZeltaWindowDisplay_Atoms();
  Atom kind = type == wtSplash ? atoms.NetWmWindowTypeSplash
                               : (type == wtDialog ? atoms.NetWmWindowTypeDialog : atoms.NetWmWindowTypeNormal);
  XChangeProperty(display, window, atoms.NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&kind), 1);
}

void SetHints(Display* display, Window window, int32_t left, int32_t top, int32_t width, int32_t height,
              const TZeltaWindowNames& names, TZeltaWindowType type) {
  const TZeltaWindowAtoms& atoms = TZeltaWindowDisplay_Atoms();
  MotifHints motif{kMotifHintsDecorations, 0, 0, 0, 0};
  XChangeProperty(display, window, atoms.MotifWmHints, atoms.MotifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&motif), 5);
  SetWindowType(display, window, type);
  Atom protocols[] = {atoms.WmDeleteWindow};
  XSetWMProtocols(display, window, protocols, 1);
  SetPlacementHints(display, window, left, top, width, height);
  XWMHints* wm = XAllocWMHints();
  if (wm) {
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XSetWMHints(display, window, wm);
    XFree(wm);
  }
  SetNames(display, window, names);
}

// Waits (up to limitMS) for the server to report the window mapped.
void WaitMapped(Display* expected, Window handle, uint64_t limitMS) {
  TZeltaTimeOut wait;
  wait.SetStart();
  for (;;) {
    int fd = -1;
    {
      TZeltaWindowXAccess x("WaitMapped");
      Display* display = x.Handle();
      if (!display || display != expected) return;
      XEvent event;
      if (XCheckTypedWindowEvent(display, handle, MapNotify, &event)) return;
      fd = ConnectionNumber(display);
    }
    if (wait.Overflow(limitMS)) return;
    pollfd connection{fd, POLLIN, 0};
    poll(&connection, 1, 5);
  }
}

}  // namespace

Window TZeltaWindowX11_XID(const TZeltaWindowX11* window) {
  return window && window->Data ? window->Data->Handle : None;
}

TZeltaWindowX11* TZeltaWindowX11::Create(TZeltaContextGLX* context, int32_t left, int32_t screenTop, int32_t width,
                                         int32_t height, const TZeltaWindowNames& names, TZeltaWindowType type,
                                         TZeltaWindowEvents* events) {
  ZTRACE();
  TZeltaWindowXAccess x("CreateWindow");
  Display* display = x.Handle();
  if (!display || !context || !context->Data) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Display=[%p] Context=[%p]\n", static_cast<void*>(display),
         static_cast<void*>(context));
    return nullptr;
  }
  if (context->Data->DisplayHandle != display || context->Data->Retired) {
    ZLOG(ZLVL_ERROR, "Contexto GLX de outro Display=[%p]\n", static_cast<void*>(context->Data->DisplayHandle));
    return nullptr;
  }
  XVisualInfo* visual = context->Data->Visual;
  Window root = RootWindow(display, visual->screen);
  width = AtLeastOne(width);
  height = AtLeastOne(height);

  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  Window handle = XCreateWindow(display, root, left, screenTop, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                                CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
  if (handle == None) {
    ZLOG(ZLVL_ERROR, "Falha na XCreateWindow\n");
    XFreeColormap(display, attributes.colormap);
    return nullptr;
  }
  SetHints(display, handle, left, screenTop, width, height, names, type);

  TZeltaWindowX11* window = new TZeltaWindowX11();
  window->Data = new Impl();
  window->Data->DisplayHandle = display;
  window->Data->Handle = handle;
  window->Data->Colors = attributes.colormap;
  window->Data->Events = events;
  window->Data->ClassName = ClassNameOf(names.Class);
  std::fill(std::begin(window->Data->Cursors), std::end(window->Data->Cursors), None);
  window->Data->MovePending = false;
  TZeltaWindowDisplay_Register(handle, window);
  XFlush(display);
  ZLOG(ZLVL_TRACE_GUI, "<%s Window=[0x%lx] Left=[%d] Top=[%d] Width=[%d] Height=[%d]>\n", __func__,
       static_cast<unsigned long>(handle), left, screenTop, width, height);
  return window;
}

TZeltaWindowX11::~TZeltaWindowX11() {
  ZTRACE();
  if (!Data) return;
  TZeltaWindowDisplay_Unregister(Data->Handle);
  TZeltaWindowXAccess x("DestroyWindow");
  if (x.Handle() == Data->DisplayHandle) {
    Display* display = Data->DisplayHandle;
    XDestroyWindow(display, Data->Handle);
    XFreeColormap(display, Data->Colors);
    for (Cursor cursor : Data->Cursors)
      if (cursor != None) XFreeCursor(display, cursor);
    XSync(display, False);
  }
  delete Data;
  Data = nullptr;
}

void TZeltaWindowX11::Show() {
  {
    TZeltaWindowXAccess x("Show");
    Display* display = x.Handle();
    if (!display || display != Data->DisplayHandle) return;
    XMapRaised(display, Data->Handle);
    XSync(display, False);
  }
  // A window manager maps the window in its own time; the first paint should find it shown. The
  // X lock is let go between looks: a paint on another thread is not held up by the wait.
  WaitMapped(Data->DisplayHandle, Data->Handle, 500);
}

void TZeltaWindowX11::Move(int32_t left, int32_t screenTop, int32_t width, int32_t height) {
  if (TZeltaWindowDisplay_IsEventThread()) {
    MoveNow(left, screenTop, width, height);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Data->MoveLock);
    Data->MovePending = true;
    Data->MoveRect[0] = left;
    Data->MoveRect[1] = screenTop;
    Data->MoveRect[2] = width;
    Data->MoveRect[3] = height;
  }
  TZeltaWindowDisplay_Wake();
}

void TZeltaWindowX11::MoveNow(int32_t left, int32_t screenTop, int32_t width, int32_t height) {
  TZeltaWindowXAccess x("Move");
  Display* display = x.Handle();
  if (!display || display != Data->DisplayHandle) return;
  width = AtLeastOne(width);
  height = AtLeastOne(height);
  // Before the move: a window manager that reads the hints when it sees the window mapped finds
  // the place the program chose, not the one the window was created at.
  SetPlacementHints(display, Data->Handle, left, screenTop, width, height);
  XMoveResizeWindow(display, Data->Handle, left, screenTop, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(display);
}

void TZeltaWindowX11::ApplyPendingMove() {
  int32_t rect[4];
  {
    std::lock_guard<std::mutex> guard(Data->MoveLock);
    if (!Data->MovePending) return;
    Data->MovePending = false;
    std::copy(std::begin(Data->MoveRect), std::end(Data->MoveRect), rect);
  }
  MoveNow(rect[0], rect[1], rect[2], rect[3]);
}

bool TZeltaWindowX11::SetCursorShape(uint32_t shape) {
  unsigned glyph = 0;
  int slot = CursorSlot(shape, &glyph);
  if (slot < 0) return false;
  TZeltaWindowXAccess x("SetCursor");
  Display* display = x.Handle();
  if (!display || display != Data->DisplayHandle) return false;
  if (Data->Cursors[slot] == None) Data->Cursors[slot] = XCreateFontCursor(display, glyph);
  XDefineCursor(display, Data->Handle, Data->Cursors[slot]);
  XFlush(display);
  return true;
}

void TZeltaWindowX11::SwapBuffers() {
  TZeltaWindowXAccess x("SwapBuffers");
  Display* display = x.Handle();
  if (!display || display != Data->DisplayHandle) return;
  glXSwapBuffers(display, Data->Handle);
}

bool TZeltaWindowX11::GetSize(int32_t* width, int32_t* height) {
  if (!width || !height) return false;
  TZeltaWindowXAccess access("GetSize");
  Display* display = access.Handle();
  if (!display || display != Data->DisplayHandle) return false;
  Window root = None;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, Data->Handle, &root, &x, &y, &w, &h, &border, &depth) || w == 0 || h == 0) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool TZeltaWindowX11::GetScreenRect(TZeltaWindowRect* rect) {
  if (!rect) return false;
  TZeltaWindowXAccess access("GetScreenRect");
  int32_t width = 0, height = 0;
  if (!GetSize(&width, &height)) return false;
  Display* display = access.Handle();
  if (!display || display != Data->DisplayHandle) return false;
  int rootX = 0, rootY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, Data->Handle, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child))
    return false;
  *rect = TZeltaWindowRect{rootX, rootY, width, height};
  return true;
}

void TZeltaWindowX11::RequestStop() {
  StopFlag.store(true);
  TZeltaWindowDisplay_Wake();
}
