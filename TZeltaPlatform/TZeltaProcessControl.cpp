// TZeltaProcessControl over Xlib. Holds, in order: the X error handler, property readers, the
// window enumeration (TZeltaProcessControl_ReadWindows) and the class itself.
#include "TZeltaProcessControl.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TZeltaDebug.h"
#include "TZeltaX11Library.h"

namespace {

// Bounds on what an X server (outside input) can make one query read.
enum : unsigned long {
  kMaxWindows = 4096,
  kMaxNameLongs = ZELTA_WINDOW_TITLE_MAX,  // 4 bytes each: room for a Latin-1 name that doubles
  kMaxTreeDepth = 64,
  kMaxAtomName = 256,
  kMaxClientSearch = 64,
};

// Xlib while a query runs (under the query lock); unloaded between queries.
TZeltaX11Library x11;

// Logs instead of ending the process: a window may vanish between the listing and the reads.
int LogXError(Display* display, XErrorEvent* event) {
  char text[128] = "";
  x11.XGetErrorText(display, event->error_code, text, sizeof(text));
  ZLOG(ZLVL_ERROR, "XError: error=[%u] (%s) request=[%u.%u] resource=[0x%lx]\n",
       static_cast<unsigned>(event->error_code), text, static_cast<unsigned>(event->request_code),
       static_cast<unsigned>(event->minor_code), static_cast<unsigned long>(event->resourceid));
  return 0;
}

// The error handler is process-wide, so one query runs at a time.
// Static storage, constant-initialised: nothing is lost when the PKCS#11 module is unloaded.
std::mutex queryLock;
std::mutex& QueryLock() { return queryLock; }

enum AtomIndex {
  kNetClientListStacking,
  kNetClientList,
  kNetActiveWindow,
  kNetWmName,
  kNetWmWindowType,
  kUtf8String,
  kWmState,
  kAtomCount
};

struct Property {
  Atom Type = None;
  int Format = 0;
  std::vector<unsigned char> Bytes;  // format 8
  std::vector<unsigned long> Longs;  // format 32: Xlib hands each item as a long
};

// Reads at most maxLongs 32-bit units of a property; false when it is missing or of another type.
bool ReadProperty(Display* display, Window window, Atom name, Atom type, long maxLongs, Property* out) {
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = x11.XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &actualType, &format,
                                  &items, &after, &data);
  bool ok = status == Success && data && actualType != None && (type == AnyPropertyType || actualType == type);
  if (ok && format == 8) {
    out->Bytes.assign(data, data + items);
  } else if (ok && format == 32) {
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    out->Longs.assign(values, values + items);
  } else {
    ok = false;
  }
  if (ok) {
    out->Type = actualType;
    out->Format = format;
  }
  if (data) x11.XFree(data);
  return ok;
}

// _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 unless it says UTF8_STRING), cleaned and bounded.
bool ReadTitle(Display* display, Window window, const Atom* atoms, std::string* title) {
  Property name;
  bool latin1 = false;
  if (!ReadProperty(display, window, atoms[kNetWmName], atoms[kUtf8String], kMaxNameLongs, &name) ||
      name.Format != 8) {
    name = Property();
    if (!ReadProperty(display, window, XA_WM_NAME, AnyPropertyType, kMaxNameLongs, &name) || name.Format != 8)
      return false;
    latin1 = name.Type != atoms[kUtf8String];
  }
  char clean[ZELTA_WINDOW_TITLE_MAX + 1];
  size_t length = TZeltaWindowSelect_CleanTitle(name.Bytes.data(), name.Bytes.size(), latin1, clean, sizeof(clean));
  title->assign(clean, length);
  return true;
}

// The first _NET_WM_WINDOW_TYPE entry by name; false when the window declares no type.
bool ReadTypeName(Display* display, Window window, const Atom* atoms, std::string* typeName) {
  Property type;
  if (!ReadProperty(display, window, atoms[kNetWmWindowType], XA_ATOM, 1, &type) || type.Longs.empty())
    return false;
  typeName->clear();
  char* name = x11.XGetAtomName(display, static_cast<Atom>(type.Longs[0]));
  if (name) {
    typeName->assign(name, strnlen(name, kMaxAtomName));
    x11.XFree(name);
  }
  return true;
}

bool QueryTree(Display* display, Window window, Window* parent, std::vector<Window>* children) {
  Window root = None;
  Window* list = nullptr;
  unsigned int count = 0;
  if (!x11.XQueryTree(display, window, &root, parent, &list, &count)) return false;
  if (children && list) children->assign(list, list + count);
  if (list) x11.XFree(list);
  return true;
}

// The child of the root that holds window (None when the tree cannot be walked).
Window TopLevelOf(Display* display, Window root, Window window) {
  for (unsigned long depth = 0; depth < kMaxTreeDepth && window != None; ++depth) {
    Window parent = None;
    if (!QueryTree(display, window, &parent, nullptr)) return None;
    if (parent == root || parent == None) return window;
    window = parent;
  }
  return None;
}

bool HasWmState(Display* display, Window window, const Atom* atoms) {
  Property state;
  return ReadProperty(display, window, atoms[kWmState], AnyPropertyType, 1, &state);
}

// Under a window manager without EWMH the root's children are frames: the client window inside
// carries WM_STATE. Without any window manager the top-level is the client itself.
Window ClientOf(Display* display, Window topLevel, const Atom* atoms) {
  if (HasWmState(display, topLevel, atoms)) return topLevel;
  std::vector<Window> level{topLevel};
  unsigned long budget = kMaxClientSearch;  // windows looked at below one top-level
  for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window window : level) {
      std::vector<Window> children;
      Window parent = None;
      if (!QueryTree(display, window, &parent, &children)) continue;
      for (Window child : children) {
        if (budget == 0) return topLevel;
        --budget;
        if (HasWmState(display, child, atoms)) return child;
        next.push_back(child);
      }
    }
    level.swap(next);
  }
  return topLevel;
}

struct WindowEntry {
  Window Client;
  Window TopLevel;
};

// Top of the stack first.
std::vector<WindowEntry> ListWindows(Display* display, Window root, const Atom* atoms) {
  std::vector<WindowEntry> entries;
  Property list;
  bool managed = ReadProperty(display, root, atoms[kNetClientListStacking], XA_WINDOW, kMaxWindows, &list) &&
                 !list.Longs.empty();
  if (!managed) {
    list = Property();
    managed = ReadProperty(display, root, atoms[kNetClientList], XA_WINDOW, kMaxWindows, &list) &&
              !list.Longs.empty();
  }
  if (managed) {
    // Both lists run oldest (or lowest) first.
    for (auto it = list.Longs.rbegin(); it != list.Longs.rend(); ++it) {
      Window window = static_cast<Window>(*it);
      if (window != None) entries.push_back({window, window});
    }
    return entries;
  }
  std::vector<Window> children;
  Window parent = None;
  if (!QueryTree(display, root, &parent, &children)) return entries;
  for (auto it = children.rbegin(); it != children.rend() && entries.size() < kMaxWindows; ++it) {
    XWindowAttributes attributes;
    if (!x11.XGetWindowAttributes(display, *it, &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    entries.push_back({ClientOf(display, *it, atoms), *it});
  }
  return entries;
}

// The active window of the window manager, else the top-level that holds the input focus.
Window FocusedWindow(Display* display, Window root, const Atom* atoms) {
  Property active;
  if (ReadProperty(display, root, atoms[kNetActiveWindow], XA_WINDOW, 1, &active) && !active.Longs.empty() &&
      active.Longs[0] != None)
    return static_cast<Window>(active.Longs[0]);
  Window focus = None;
  int revert = 0;
  x11.XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == root) return None;
  return TopLevelOf(display, root, focus);
}

void ReadDisplay(Display* display, TZeltaWindowList* list) {
  const char* names[kAtomCount] = {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW",
                                   "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "UTF8_STRING", "WM_STATE"};
  Atom atoms[kAtomCount];
  if (!x11.XInternAtoms(display, const_cast<char**>(names), kAtomCount, False, atoms)) return;
  Window root = DefaultRootWindow(display);
  std::vector<WindowEntry> entries = ListWindows(display, root, atoms);
  Window focused = FocusedWindow(display, root, atoms);

  struct Read {
    bool HasTitle, HasType, Transient, Focused;
  };
  std::vector<Read> reads;
  for (const WindowEntry& entry : entries) {
    Read read{};
    std::string title, typeName;
    read.HasTitle = ReadTitle(display, entry.Client, atoms, &title);
    read.HasType = ReadTypeName(display, entry.Client, atoms, &typeName);
    Window owner = None;
    read.Transient = x11.XGetTransientForHint(display, entry.Client, &owner) != 0;
    read.Focused = focused != None && (focused == entry.Client || focused == entry.TopLevel);
    reads.push_back(read);
    list->Titles.push_back(title);
    list->TypeNames.push_back(typeName);
  }
  // Pointers into the texts are taken only now that the vectors no longer grow.
  for (size_t i = 0; i < reads.size(); ++i) {
    list->Records.push_back({reads[i].HasTitle ? list->Titles[i].c_str() : nullptr,
                             reads[i].HasType ? list->TypeNames[i].c_str() : nullptr,
                             static_cast<uint8_t>(reads[i].Transient), static_cast<uint8_t>(reads[i].Focused)});
  }
}

}  // namespace

TZeltaWindowQuery TZeltaProcessControl_ReadWindows(TZeltaWindowList* list, std::string* reason) {
  ZTRACE();
  if (!list) return ZELTA_WINDOWS_FAILED;
  // The records point into the texts by index, so the list starts empty.
  *list = TZeltaWindowList();
  const char* name = getenv("DISPLAY");
  if (!name || !*name) {
    if (reason) *reason = "DISPLAY is not set";
    return ZELTA_WINDOWS_NO_DISPLAY;
  }
  std::lock_guard<std::mutex> guard(QueryLock());
  if (!TZeltaX11Library_Load(&x11)) {
    if (reason) *reason = "libX11 cannot be loaded";
    return ZELTA_WINDOWS_FAILED;
  }
  XErrorHandler previous = x11.XSetErrorHandler(LogXError);
  Display* display = x11.XOpenDisplay(nullptr);
  if (!display) {
    x11.XSetErrorHandler(previous);
    TZeltaX11Library_Unload(&x11);
    if (reason) *reason = std::string("cannot open display ") + std::string(name, strnlen(name, 256));
    return ZELTA_WINDOWS_FAILED;
  }
  ReadDisplay(display, list);
  // Errors still in flight reach the logging handler, not the previous one.
  x11.XSync(display, False);
  x11.XCloseDisplay(display);
  x11.XSetErrorHandler(previous);
  TZeltaX11Library_Unload(&x11);
  return ZELTA_WINDOWS_READ;
}

TZeltaProcessControl::TZeltaProcessControl() {
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

TZeltaProcessControl::~TZeltaProcessControl() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s>\n", __func__);
  TitleParentWnd.Clear();
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

void TZeltaProcessControl::Update() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TitleParentWnd.Clear();
  TitleParentWnd.Add("macOS: ");
  // The X server asks no permission: the window list is always readable.
  ZLOG(ZLVL_DETAIL, "NSCript: accessibilityEnabled=[%d]\n", 1);
  TZeltaWindowList list;
  std::string reason;
  TZeltaWindowQuery query = TZeltaProcessControl_ReadWindows(&list, &reason);
  if (query == ZELTA_WINDOWS_FAILED) {
    ZLOG(ZLVL_SYSLOG, "doAppleScript errorDesc = %s", reason.c_str());
    ZLOG(ZLVL_ERROR, "NSCript: Falha ao executar script, errorDesc=[%s]\n", reason.c_str());
  } else if (query == ZELTA_WINDOWS_NO_DISPLAY) {
    ZLOG(ZLVL_DETAIL, "NSCript: %s\n", reason.c_str());
  }
  ZLOG(ZLVL_DETAIL, "NSCript: qtdJanelas=[%d]\n", static_cast<int>(list.Records.size()));
  bool found = TZeltaWindowSelect_Title(list.Records.data(), list.Records.size(), &TitleParentWnd);
  ZLOG(ZLVL_TRACE, "</%s HasUpdate=[%d]>\n", __func__, found ? 1 : 0);
}

const char* TZeltaProcessControl::ParentGetTitle() {
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  const char* title = TitleParentWnd.Text();
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return title;
}

bool TZeltaProcessControl::TryGetBrowserURL(uint64_t object) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s object=[0x%llx]>\n", __func__, static_cast<unsigned long long>(object));
  TZeltaProcessControl* control = reinterpret_cast<TZeltaProcessControl*>(static_cast<uintptr_t>(object));
  if (!control) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, object=[%p]\n", static_cast<void*>(control));
    return false;
  }
  control->Update();
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return true;
}

void TZeltaProcessControl::ParentEnable(bool flag) {
  ZLOG(ZLVL_TRACE, "<%s Enable=[%d]>\n", __func__, flag ? 1 : 0);
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

bool TZeltaProcessControl::ParentSetWND(void* handle) {
  ZLOG(ZLVL_TRACE, "<%s SetParentWndExtern=[%p]>\n", __func__, handle);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 1);
  return true;
}
