// The X display of the window layer: opening and closing it, the X lock, the error handlers, the
// work area, the self-pipe that wakes the modal loop, and the table of windows by X id.
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowX11Internal.h"

namespace {

std::mutex DisplayLock;
// Read without a lock (TZeltaWindowDisplay_Handle); changed under the display lock and the X lock.
std::atomic<Display*> OpenDisplay{nullptr};
std::atomic<bool> ConnectionLost{false};
// A display whose connection was lost is never closed (Xlib would talk to it once more, and it
// stays locked for the thread that met the failure); it is kept here, reachable, until the
// process ends, so its address is never that of a display opened later.
std::vector<Display*>* LostDisplays = nullptr;
TZeltaWindowAtoms Atoms{};
// Its own lock: any thread may wake the loop while another opens or closes the display.
std::mutex PipeLock;
int WakePipe[2] = {-1, -1};
pthread_t EventThread{};
std::atomic<bool> HasEventThread{false};
// Modal loops running on the calling thread.
thread_local int ModalLoopDepth = 0;

// The X lock, how deep the calling thread holds it and what it was doing when it took it.
std::recursive_mutex XLock;
thread_local int XLockDepth = 0;
thread_local const char* XLockWhere = nullptr;

// Every atom of TZeltaWindowAtoms by its name: interned in one round trip.
struct TAtomName {
  const char* Name;
  Atom TZeltaWindowAtoms::*Member;
};
const TAtomName kAtomNames[] = {
    {"WM_PROTOCOLS", &TZeltaWindowAtoms::WmProtocols},
    {"WM_DELETE_WINDOW", &TZeltaWindowAtoms::WmDeleteWindow},
    {"WM_STATE", &TZeltaWindowAtoms::WmState},
    {"_MOTIF_WM_HINTS", &TZeltaWindowAtoms::MotifWmHints},
    {"_NET_WORKAREA", &TZeltaWindowAtoms::NetWorkArea},
    {"_NET_CURRENT_DESKTOP", &TZeltaWindowAtoms::NetCurrentDesktop},
    {"_NET_CLIENT_LIST", &TZeltaWindowAtoms::NetClientList},
    {"_NET_WM_NAME", &TZeltaWindowAtoms::NetWmName},
    {"_NET_WM_WINDOW_TYPE", &TZeltaWindowAtoms::NetWmWindowType},
    {"_NET_WM_WINDOW_TYPE_NORMAL", &TZeltaWindowAtoms::NetWmWindowTypeNormal},
    {"_NET_WM_WINDOW_TYPE_DIALOG", &TZeltaWindowAtoms::NetWmWindowTypeDialog},
    {"_NET_WM_WINDOW_TYPE_SPLASH", &TZeltaWindowAtoms::NetWmWindowTypeSplash},
    {"UTF8_STRING", &TZeltaWindowAtoms::Utf8String},
};
static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) == sizeof(TZeltaWindowAtoms) / sizeof(Atom),
              "a name for every atom of TZeltaWindowAtoms");

std::mutex RegistryLock;
std::map<Window, TZeltaWindowX11*> Registry;

const char* Where() { return XLockWhere ? XLockWhere : "fora da camada de janelas"; }

// Errors of single requests (a window already gone, a bad drawable) are logged; the process goes
// on. Called by Xlib (C): nothing may unwind through it.
int LogXError(Display* display, XErrorEvent* event) noexcept {
  try {
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof(text));
    ZLOG(ZLVL_ERROR, "XError: error=[%u] (%s) request=[%u.%u] resource=[0x%lx] em=[%s]\n",
         static_cast<unsigned>(event->error_code), text, static_cast<unsigned>(event->request_code),
         static_cast<unsigned>(event->minor_code), static_cast<unsigned long>(event->resourceid), Where());
  } catch (...) {
    // Logging itself failed: the error stays unreported, the program goes on.
  }
  return 0;
}

void MarkLost(Display* display, const char* where) noexcept {
  // Only the forms' display: another connection of the process (a window title asked of the
  // server) keeps Xlib's own handling.
  if (display && display != OpenDisplay.load()) return;
  const bool first = !ConnectionLost.exchange(true);
  try {
    if (first) ZLOG(ZLVL_ERROR, "Conexao com o servidor X perdida, em=[%s]\n", where);
  } catch (...) {
  }
  TZeltaWindowDisplay_Wake();
}

// The connection failed: it is marked lost at once (a thread waiting for the X lock reads the
// mark before it calls Xlib), and the loop woken.
int LogXIOError(Display* display) noexcept {
  MarkLost(display, Where());
  return 0;
}

// Called by Xlib instead of exit() (libX11 1.7 and later) after LogXIOError: the connection stays
// marked lost and the loops end. Returning here makes the failed call return; without an exit
// handler, a returning I/O error handler would end the process.
void KeepRunningAfterIOError(Display* display, void* /*data*/) noexcept {
  MarkLost(display, Where());
  // Xlib keeps the display locked for this thread from here on (its user lock), so that no other
  // thread uses it while the process exits. This program goes on: no thread of ours asks the
  // lost display for anything (the X lock and the lost mark see to it), but the GL library's
  // own exit handler still unhooks itself from every display, and on a display left locked for a
  // thread that has ended it would wait for ever. Requests on it fail at once.
  XUnlockDisplay(display);
}

// The rendering driver that GLX loaded for the display ("*_dri.so") stays loaded for the process's
// life: closing the display would unload it, and loading it again for the next display would
// rebuild its compiled state; its static data also stays where the leak checker can see it.
int PinDriver(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  size_t length = name ? strlen(name) : 0;
  if (length > 7 && strcmp(name + length - 7, "_dri.so") == 0) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle) dlclose(handle);
  }
  return 0;
}

bool MakeWakePipe() {
  std::lock_guard<std::mutex> guard(PipeLock);
  if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    ZLOG(ZLVL_ERROR, "Falha na pipe2, errno=[%d]\n", errno);
    WakePipe[0] = WakePipe[1] = -1;
    return false;
  }
  return true;
}

void CloseWakePipe() {
  std::lock_guard<std::mutex> guard(PipeLock);
  for (int& fd : WakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// A server that went away makes the next write to its socket raise SIGPIPE, whose default ends
// the process: the write fails instead, Xlib's I/O error handler runs, and the program goes on.
// A handler the program installed itself is left alone.
void IgnoreBrokenPipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// The lost display set aside (under the display lock): after the X lock, no thread finds it.
void RetireLostDisplay() {
  Display* lost = OpenDisplay.load();
  if (!lost) return;
  {
    TZeltaWindowXAccess x("RetireLostDisplay");
    OpenDisplay.store(nullptr);
  }
  if (!LostDisplays) LostDisplays = new std::vector<Display*>();
  LostDisplays->push_back(lost);
}

}  // namespace

void TZeltaWindowX_Lock(const char* where) {
  XLock.lock();
  if (XLockDepth++ == 0) XLockWhere = where;
}

void TZeltaWindowX_Unlock() {
  if (XLockDepth == 1) {
    Display* display = TZeltaWindowDisplay_Handle();
    if (display && !TZeltaWindowDisplay_IsEventThread() && XEventsQueued(display, QueuedAlready) > 0)
      TZeltaWindowDisplay_Wake();
    XLockWhere = nullptr;
  }
  --XLockDepth;
  XLock.unlock();
}

TZeltaWindowScreenInfo TZeltaWindowScreenInfo_FromWorkArea(int32_t screenWidth, int32_t screenHeight,
                                                           const long* values, size_t count, long desktop) {
  TZeltaWindowScreenInfo info{screenWidth, screenHeight, 0, 0, screenWidth, screenHeight};
  if (!values || desktop < 0) return info;
  size_t first = static_cast<size_t>(desktop) * 4;
  if (count < 4 || first > count - 4) return info;
  // Values from another client: each taken within 32 bits (they are CARDINALs), the rectangle
  // clipped to the screen, sums in 64 bits.
  auto value = [&](size_t i) { return std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, values[first + i])); };
  int64_t left = std::max<int64_t>(0, value(0));
  int64_t top = std::max<int64_t>(0, value(1));
  int64_t right = std::min<int64_t>(screenWidth, value(0) + value(2));
  int64_t bottom = std::min<int64_t>(screenHeight, value(1) + value(3));
  if (right <= left || bottom <= top) return info;
  info.WorkLeft = static_cast<int32_t>(left);
  info.WorkTop = static_cast<int32_t>(top);
  info.WorkWidth = static_cast<int32_t>(right - left);
  info.WorkHeight = static_cast<int32_t>(bottom - top);
  return info;
}

bool TZeltaWindowDisplay_Open() {
  std::lock_guard<std::mutex> guard(DisplayLock);
  if (OpenDisplay.load() && !ConnectionLost.load()) return true;
  if (OpenDisplay.load()) {
    // Lock order display -> shared -> paint -> X: a paint still running finishes first, and it
    // takes no lock above its own.
    TZeltaContextGLX_DestroyShared(true);
    RetireLostDisplay();
    HasEventThread.store(false);
    CloseWakePipe();
  }
  IgnoreBrokenPipe();
  TZeltaWindowGeometryGuard_Install();
  static const bool threadsReady = XInitThreads() != 0;
  if (!threadsReady) ZLOG(ZLVL_ERROR, "Falha na XInitThreads\n");
  const char* name = getenv("DISPLAY");
  Display* display = nullptr;
  {
    TZeltaWindowXAccess x("XOpenDisplay");
    XSetErrorHandler(LogXError);
    XSetIOErrorHandler(LogXIOError);
    display = XOpenDisplay(nullptr);
    // libX11 1.7 and later: Xlib calls this instead of exit() after a lost connection.
    if (display) XSetIOErrorExitHandler(display, KeepRunningAfterIOError, nullptr);
  }
  if (!display) {
    ZLOG(ZLVL_ERROR, "Falha na XOpenDisplay, DISPLAY=[%s]\n", name ? name : "");
    return false;
  }
  if (!MakeWakePipe()) {
    TZeltaWindowXAccess x("XCloseDisplay");
    XCloseDisplay(display);
    return false;
  }
  const size_t atomCount = sizeof(kAtomNames) / sizeof(kAtomNames[0]);
  char* names[atomCount];
  for (size_t i = 0; i < atomCount; ++i) names[i] = const_cast<char*>(kAtomNames[i].Name);
  Atom values[atomCount] = {};
  {
    TZeltaWindowXAccess x("XInternAtoms");
    XInternAtoms(display, names, static_cast<int>(atomCount), False, values);
    for (size_t i = 0; i < atomCount; ++i) Atoms.*kAtomNames[i].Member = values[i];
    EventThread = pthread_self();
    HasEventThread.store(true);
    // The new display first, then the mark cleared: no thread sees the lost one as alive.
    OpenDisplay.store(display);
    ConnectionLost.store(false);
  }
  ZLOG(ZLVL_INFO_GUI, "Display aberto, DISPLAY=[%s] Display=[%p]\n", name ? name : "", static_cast<void*>(display));
  return true;
}

bool TZeltaWindowDisplay_IsOpen() { return TZeltaWindowDisplay_Handle() != nullptr; }

void TZeltaWindowDisplay_Close() {
  std::lock_guard<std::mutex> guard(DisplayLock);
  TZeltaContextGLX_DestroyShared(ConnectionLost.load());
  Display* display = OpenDisplay.load();
  if (!display) return;
  if (ConnectionLost.load()) {
    RetireLostDisplay();
  } else {
    TZeltaWindowXAccess x("XCloseDisplay");
    dl_iterate_phdr(PinDriver, nullptr);
    OpenDisplay.store(nullptr);
    XCloseDisplay(display);
  }
  HasEventThread.store(false);
  CloseWakePipe();
}

Display* TZeltaWindowDisplay_Handle() { return ConnectionLost.load() ? nullptr : OpenDisplay.load(); }

const TZeltaWindowAtoms& TZeltaWindowDisplay_Atoms() { return Atoms; }

bool TZeltaWindowDisplay_Lost() { return ConnectionLost.load(); }

void TZeltaWindowDisplay_MarkLost(const char* where) { MarkLost(nullptr, where); }

bool TZeltaWindowDisplay_IsLost() { return ConnectionLost.load(); }

bool TZeltaWindowDisplay_ProbeConnection(const char* where) {
  Display* display = TZeltaWindowDisplay_Handle();
  if (!display) return false;
  char byte = 0;
  ssize_t peeked = recv(ConnectionNumber(display), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // 0: the server closed its end. Waiting input, nothing yet, or a connection that is no socket
  // (recv cannot tell): alive as far as can be seen.
  if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTSOCK)) {
    MarkLost(nullptr, where);
    return false;
  }
  return true;
}

bool TZeltaWindowDisplay_GetScreenInfo(TZeltaWindowScreenInfo* info) {
  if (!info) return false;
  TZeltaWindowXAccess x("GetScreenInfo");
  Display* display = x.Handle();
  if (!display) return false;
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  int32_t width = DisplayWidth(display, screen);
  int32_t height = DisplayHeight(display, screen);

  long desktop = 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, Atoms.NetCurrentDesktop, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    desktop = reinterpret_cast<long*>(data)[0];
  }
  if (data) XFree(data);
  data = nullptr;
  // Up to 64 desktops' rectangles.
  if (XGetWindowProperty(display, root, Atoms.NetWorkArea, 0, 256, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    *info = TZeltaWindowScreenInfo_FromWorkArea(width, height, reinterpret_cast<long*>(data), count, desktop);
  } else {
    *info = TZeltaWindowScreenInfo_FromWorkArea(width, height, nullptr, 0, 0);
  }
  if (data) XFree(data);
  return true;
}

void TZeltaWindowDisplay_Wake() {
  std::lock_guard<std::mutex> guard(PipeLock);
  int fd = WakePipe[1];
  if (fd < 0) return;
  char byte = 1;
  // A full pipe already holds a wake-up.
  ssize_t ignored = write(fd, &byte, 1);
  (void)ignored;
}

int TZeltaWindowDisplay_WakeFd() {
  std::lock_guard<std::mutex> guard(PipeLock);
  return WakePipe[0];
}

void TZeltaWindowDisplay_DrainWake() {
  std::lock_guard<std::mutex> guard(PipeLock);
  int fd = WakePipe[0];
  if (fd < 0) return;
  char buffer[64];
  while (read(fd, buffer, sizeof(buffer)) > 0) {
  }
}

bool TZeltaWindowDisplay_IsEventThread() {
  return ModalLoopDepth > 0 || (HasEventThread.load() && pthread_equal(EventThread, pthread_self()) != 0);
}

TZeltaWindowModalLoopScope::TZeltaWindowModalLoopScope() { ++ModalLoopDepth; }

TZeltaWindowModalLoopScope::~TZeltaWindowModalLoopScope() { --ModalLoopDepth; }

void TZeltaWindowDisplay_Register(Window window, TZeltaWindowX11* owner) {
  std::lock_guard<std::mutex> guard(RegistryLock);
  Registry[window] = owner;
}

void TZeltaWindowDisplay_Unregister(Window window) {
  std::lock_guard<std::mutex> guard(RegistryLock);
  Registry.erase(window);
}

TZeltaWindowX11* TZeltaWindowDisplay_Find(Window window) {
  std::lock_guard<std::mutex> guard(RegistryLock);
  auto found = Registry.find(window);
  return found == Registry.end() ? nullptr : found->second;
}

std::vector<TZeltaWindowX11*> TZeltaWindowDisplay_Windows() {
  std::lock_guard<std::mutex> guard(RegistryLock);
  std::vector<TZeltaWindowX11*> windows;
  windows.reserve(Registry.size());
  for (const auto& entry : Registry) windows.push_back(entry.second);
  return windows;
}
