// The X display of the window layer: opening and closing it, the error handlers, the work area,
// the self-pipe that wakes the modal loop, and the table of windows by X id.
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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
Display* OpenDisplay = nullptr;
std::atomic<bool> ConnectionLost{false};
// A display whose connection was lost is never closed (Xlib would talk to it once more); it is
// kept here, reachable, until the process ends.
std::vector<Display*>* LostDisplays = nullptr;
TZeltaWindowAtoms Atoms{};
// Its own lock: any thread may wake the loop while another opens or closes the display.
std::mutex PipeLock;
int WakePipe[2] = {-1, -1};
pthread_t EventThread{};
std::atomic<bool> HasEventThread{false};
// Modal loops running on the calling thread.
thread_local int ModalLoopDepth = 0;

std::mutex RegistryLock;
std::map<Window, TZeltaWindowX11*> Registry;

// Errors of single requests (a window already gone, a bad drawable) are logged; the process goes on.
// The handlers are called from inside Xlib: nothing may unwind out of them.
int LogXError(Display* display, XErrorEvent* event) {
  try {
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof(text));
    ZLOG(ZLVL_ERROR, "XError: error=[%u] (%s) request=[%u.%u] resource=[0x%lx]\n", static_cast<unsigned>(event->error_code),
         text, static_cast<unsigned>(event->request_code), static_cast<unsigned>(event->minor_code),
         static_cast<unsigned long>(event->resourceid));
  } catch (...) {
    fputs("Excecao no tratamento de XError\n", stderr);
  }
  return 0;
}

int LogXIOError(Display* /*display*/) {
  try {
    ZLOG(ZLVL_ERROR, "Conexao com o servidor X perdida\n");
  } catch (...) {
    fputs("Excecao no tratamento de XIOError\n", stderr);
  }
  return 0;
}

// Called by Xlib instead of exit(): the connection is marked lost and the loops end.
void KeepRunningAfterIOError(Display* /*display*/, void* /*data*/) {
  ConnectionLost.store(true);
  try {
    TZeltaWindowDisplay_Wake();
  } catch (...) {
    fputs("Excecao ao acordar o laco apos XIOError\n", stderr);
  }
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

}  // namespace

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
  // As in Close, the context of a lost connection goes before the display lock is taken: it waits
  // for the paint lock, and a paint holds that lock while it asks for the display. A connection
  // lost between the two steps leaves its context to the next TZeltaContextGLX::Create.
  if (ConnectionLost.load()) TZeltaContextGLX_DestroyShared(true);
  std::lock_guard<std::mutex> guard(DisplayLock);
  if (OpenDisplay && !ConnectionLost.load()) return true;
  if (OpenDisplay) {
    if (!LostDisplays) LostDisplays = new std::vector<Display*>();
    LostDisplays->push_back(OpenDisplay);
    OpenDisplay = nullptr;
    CloseWakePipe();
  }
  ConnectionLost.store(false);
  static const bool threadsReady = XInitThreads() != 0;
  if (!threadsReady) ZLOG(ZLVL_ERROR, "Falha na XInitThreads\n");
  XSetErrorHandler(LogXError);
  XSetIOErrorHandler(LogXIOError);
  const char* name = getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    ZLOG(ZLVL_ERROR, "Falha na XOpenDisplay, DISPLAY=[%s]\n", name ? name : "");
    return false;
  }
  XSetIOErrorExitHandler(display, KeepRunningAfterIOError, nullptr);
  if (!MakeWakePipe()) {
    XCloseDisplay(display);
    return false;
  }
  char atomNames[][32] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_MOTIF_WM_HINTS", "_NET_WORKAREA",
                          "_NET_CURRENT_DESKTOP", "_NET_WM_NAME", "UTF8_STRING"};
  char* names[7];
  for (int i = 0; i < 7; ++i) names[i] = atomNames[i];
  Atom values[7] = {};
  XInternAtoms(display, names, 7, False, values);
  Atoms = TZeltaWindowAtoms{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
  EventThread = pthread_self();
  HasEventThread.store(true);
  OpenDisplay = display;
  ZLOG(ZLVL_INFO_GUI, "Display aberto, DISPLAY=[%s] Display=[%p]\n", name ? name : "", static_cast<void*>(display));
  return true;
}

bool TZeltaWindowDisplay_IsOpen() {
  std::lock_guard<std::mutex> guard(DisplayLock);
  return OpenDisplay != nullptr && !ConnectionLost.load();
}

void TZeltaWindowDisplay_Close() {
  TZeltaContextGLX_DestroyShared(ConnectionLost.load());
  std::lock_guard<std::mutex> guard(DisplayLock);
  if (!OpenDisplay) return;
  if (ConnectionLost.load()) {
    if (!LostDisplays) LostDisplays = new std::vector<Display*>();
    LostDisplays->push_back(OpenDisplay);
  } else {
    dl_iterate_phdr(PinDriver, nullptr);
    XCloseDisplay(OpenDisplay);
  }
  OpenDisplay = nullptr;
  HasEventThread.store(false);
  CloseWakePipe();
}

Display* TZeltaWindowDisplay_Handle() {
  std::lock_guard<std::mutex> guard(DisplayLock);
  return ConnectionLost.load() ? nullptr : OpenDisplay;
}

const TZeltaWindowAtoms& TZeltaWindowDisplay_Atoms() { return Atoms; }

bool TZeltaWindowDisplay_Lost() { return ConnectionLost.load(); }

bool TZeltaWindowDisplay_GetScreenInfo(TZeltaWindowScreenInfo* info) {
  if (!info) return false;
  Display* display = TZeltaWindowDisplay_Handle();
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
