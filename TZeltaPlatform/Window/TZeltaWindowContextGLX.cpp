// The GLX context of the forms: one per display, shared by every form window (same visual), so
// the renderer's compiled state outlives each form instead of being built again at every showing.
// A thread makes it current for one paint and releases it afterwards; the paint lock keeps two
// threads from drawing through it at once, and the X lock, held from MakeCurrent to Release, keeps
// every other thread from talking to the server meanwhile (GLX and the renderer talk to it in the
// middle of drawing). It goes when the display closes.
#include <GL/glx.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaLaunchPlatform.h"
#include "TZeltaWindowDisplayInternal.h"
#include "TZeltaWindowX11Internal.h"

namespace {

// Mesa keeps the shaders it compiled on disk through a thread of its own, run at the lowest
// priority. A process ends only once each of its threads has run once more, and on a busy machine
// that thread can wait seconds for a processor: a program whose X server had gone lingered that
// long after its exit. The forms draw with a handful of fixed-function shaders, so the programs
// that show them go without the disk cache, unless their environment makes the choice; the
// programs they start are not told. Set while the program loads, before any thread and before
// Mesa reads it.
const char kShaderCacheSwitch[] = "MESA_SHADER_CACHE_DISABLE";
__attribute__((constructor)) void WithoutShaderDiskCache() {
  if (getenv(kShaderCacheSwitch) || setenv(kShaderCacheSwitch, "true", 0) != 0) return;
  TZeltaLaunch_KeepFromChildren(kShaderCacheSwitch);
}

// Double buffered RGB with depth and stencil, then without stencil, then the least we can draw
// with. No alpha size is asked: a window with an alpha channel would let a compositing desktop
// show through where the form's colours are translucent.
int kFullVisual[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                     GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
int kNoStencilVisual[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                          GLX_DEPTH_SIZE, 16, None};
int kMinimalVisual[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};

std::mutex SharedLock;
// The display's context; each form's handle holds it too, so a handle kept by a thread that still
// paints outlives the display's closing (it is then retired: nothing is drawn through it).
std::shared_ptr<TZeltaContextGLX::Impl> Shared;
// Contexts of lost connections, kept reachable until the process ends.
std::vector<GLXContext>* LostContexts = nullptr;

std::shared_ptr<TZeltaContextGLX::Impl> CreateShared(Display* display) {
  int screen = DefaultScreen(display);
  XVisualInfo* visual = nullptr;
  for (int* attributes : {kFullVisual, kNoStencilVisual, kMinimalVisual}) {
    visual = glXChooseVisual(display, screen, attributes);
    if (visual) break;
  }
  if (!visual) {
    ZLOG(ZLVL_ERROR, "Falha na glXChooseVisual\n");
    return nullptr;
  }
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  if (!context) {
    ZLOG(ZLVL_ERROR, "Falha na glXCreateContext\n");
    XFree(visual);
    return nullptr;
  }
  ZLOG(ZLVL_TRACE_GUI, "Contexto GLX criado, Context=[%p] VisualID=[0x%lx] Depth=[%d]\n", static_cast<void*>(context),
       static_cast<unsigned long>(visual->visualid), visual->depth);
  auto shared = std::make_shared<TZeltaContextGLX::Impl>();
  shared->DisplayHandle = display;
  shared->Visual = visual;
  shared->Context = context;
  return shared;
}

}  // namespace

TZeltaContextGLX::Impl::~Impl() {
  if (Visual) XFree(Visual);
}

void TZeltaContextGLX_DestroyShared(bool connectionLost) {
  std::lock_guard<std::mutex> guard(SharedLock);
  if (!Shared) return;
  {
    // A paint still running on another thread finishes first; later ones find the context retired.
    std::lock_guard<std::mutex> paint(Shared->PaintLock);
    Shared->Retired = true;
    TZeltaWindowXAccess x("DestroyShared");
    // After a lost connection GLX would talk to the server once more: the context is left as it is.
    if (!connectionLost && x.Handle() == Shared->DisplayHandle) {
      if (glXGetCurrentContext() == Shared->Context) glXMakeCurrent(Shared->DisplayHandle, None, nullptr);
      glXDestroyContext(Shared->DisplayHandle, Shared->Context);
    } else {
      if (!LostContexts) LostContexts = new std::vector<GLXContext>();
      LostContexts->push_back(Shared->Context);
    }
    Shared->Context = nullptr;
  }
  Shared.reset();
}

TZeltaContextGLX* TZeltaContextGLX::Create() {
  ZTRACE();
  std::lock_guard<std::mutex> guard(SharedLock);
  TZeltaWindowXAccess x("ContextCreate");
  Display* display = x.Handle();
  if (!display) {
    ZLOG(ZLVL_ERROR, "Solicitou ContextCreate sem Display\n");
    return nullptr;
  }
  if (Shared && Shared->DisplayHandle != display) {
    ZLOG(ZLVL_ERROR, "Contexto GLX de outro Display=[%p]\n", static_cast<void*>(Shared->DisplayHandle));
    return nullptr;
  }
  if (!Shared) Shared = CreateShared(display);
  if (!Shared) return nullptr;
  TZeltaContextGLX* result = new TZeltaContextGLX();
  result->Owner = Shared;
  result->Data = Shared.get();
  return result;
}

// The shared context stays for the next form; only the form's handle goes.
TZeltaContextGLX::~TZeltaContextGLX() { Data = nullptr; }

bool TZeltaContextGLX::MakeCurrent(TZeltaWindowX11* window) {
  if (!Data || !window) return false;
  Window drawable = TZeltaWindowX11_XID(window);
  if (drawable == None) return false;
  Data->PaintLock.lock();
  TZeltaWindowX_Lock("Paint");
  // Read under the X lock: a connection lost meanwhile is seen here, before GLX is called.
  if (Data->Retired || TZeltaWindowDisplay_Handle() != Data->DisplayHandle ||
      !TZeltaWindowDisplay_ProbeConnection("Paint")) {
    TZeltaWindowX_Unlock();
    Data->PaintLock.unlock();
    return false;
  }
  if (!glXMakeCurrent(Data->DisplayHandle, drawable, Data->Context)) {
    TZeltaWindowX_Unlock();
    Data->PaintLock.unlock();
    ZLOG(ZLVL_ERROR, "Falha na glXMakeCurrent, Window=[0x%lx]\n", static_cast<unsigned long>(drawable));
    return false;
  }
  return true;
}

void TZeltaContextGLX::Release() {
  if (!Data) return;
  if (!Data->Retired && TZeltaWindowDisplay_Handle() == Data->DisplayHandle)
    glXMakeCurrent(Data->DisplayHandle, None, nullptr);
  TZeltaWindowX_Unlock();
  Data->PaintLock.unlock();
}
