// The window and context of a form, and the paint of its whole tree into the window.
#include "TZeltaGUIPlatformOpenGL.h"

#include <GL/gl.h>

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIFormObjects.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaScreenshot.h"

namespace {

bool Present(TZeltaGUIFormPlatform* form) {
  if (form) return true;
  ZLOG(ZLVL_ERROR, "Parametro invalido, ObjectVisual=[%p]\n", static_cast<void*>(form));
  return false;
}

}  // namespace

bool TZeltaGUIPlatformOpenGL::ContextCreate(TZeltaGUIFormPlatform* FormPlatform) {
  ZTRACE();
  if (!Present(FormPlatform)) return false;
  TZeltaContextGLX* context = TZeltaContextGLX::Create();
  if (!context) {
    ZLOG(ZLVL_ERROR, "Falha na glXCreateContext hContextOpenGl_Local=[%p]\n", static_cast<void*>(context));
    return false;
  }
  FormPlatform->hContextOpenGl = context;
  FormPlatform->ContextCreated = true;
  return true;
}

bool TZeltaGUIPlatformOpenGL::ContextDestroy(TZeltaGUIFormPlatform* FormPlatform) {
  ZTRACE();
  if (!Present(FormPlatform)) return false;
  ZLOG(ZLVL_TRACE_GUI, "Finalizando ContextDestroy hContextOpenGl_Local=[%p]\n",
       static_cast<void*>(FormPlatform->hContextOpenGl));
  delete FormPlatform->hContextOpenGl;
  FormPlatform->hContextOpenGl = nullptr;
  return true;
}

bool TZeltaGUIPlatformOpenGL::CreateWindow(TZeltaGUIFormPlatform* FormPlatform) {
  ZTRACE();
  if (!Present(FormPlatform)) return false;
  if (!FormPlatform->hContextOpenGl) {
    ZLOG(ZLVL_ERROR, "Solicitou Paint sem o contexto estar criado FormPlatform->hContextOpenGl=[%p]\n",
         static_cast<void*>(FormPlatform->hContextOpenGl));
    return false;
  }
  int topInset = 0;
  FormPlatform->GetScreenInfo(nullptr, nullptr, &topInset, nullptr, nullptr, nullptr);
  // The window is named after what it shows (the form's title, else the product), belongs to the
  // program by name and to the product by class: the windows of every program of the product are
  // one class.
  const char* product = DefaultZeltaGUI ? DefaultZeltaGUI->ApplicationName.Text() : "";
  const TZeltaWindowNames names{FormPlatform->WindowTitle.Count() ? FormPlatform->WindowTitle.Text() : product,
                                QVRP.myAPP_ModuleName, product};
  TZeltaWindowX11* window = TZeltaWindowX11::Create(
      FormPlatform->hContextOpenGl, FormPlatform->Left, TZeltaGUI_Saturate32(static_cast<int64_t>(topInset) + FormPlatform->Top),
      FormPlatform->Width, FormPlatform->Height, names, FormPlatform->WindowType, &FormPlatform->WindowEvents);
  if (!window) {
    ZLOG(ZLVL_ERROR, "Falha na TZeltaGUIPlatformOpenGL_CreateWindow hWindow_Local=[%p]\n", static_cast<void*>(window));
    return false;
  }
  {
    TZeltaMutexGuard draw(FormPlatform->MutexDraw);
    FormPlatform->hWindow = window;
  }
  // A new window shows the pointer shape the program last chose.
  const TZeltaGUICursor shape = DefaultZeltaGUI ? DefaultZeltaGUI->CursorShow.load() : gcrArrow;
  if (shape != gcrArrow) window->SetCursorShape(shape);
  TZeltaContextGLXCurrent current(FormPlatform->hContextOpenGl, window);
  if (current.IsCurrent()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Text lines are cut at the largest texture this context takes.
    NoteMaxTextureSize();
  }
  return true;
}

bool TZeltaGUIPlatformOpenGL::ContextPaint(TZeltaGUIFormPlatform* FormPlatform) {
  if (!Present(FormPlatform)) return false;
  TZeltaContextGLX* context = FormPlatform->hContextOpenGl;
  TZeltaWindowX11* window = FormPlatform->hWindow;
  if (!context) {
    ZLOG(ZLVL_ERROR, "Solicitou Paint sem o contexto estar criado FormPlatform->hContextOpenGl=[%p]\n",
         static_cast<void*>(context));
    return false;
  }
  if (!window) return false;
  TZeltaContextGLXCurrent current(context, window);
  if (!current.IsCurrent()) return false;
  // The window as the server has it: a window manager may have made it narrower or wider, shorter
  // or taller than the form, and the drawing buffer has the window's size. The form is drawn from
  // its top left corner, and a frame shows the window as it is.
  const bool keepFrame = TZeltaScreenshot_Folder() != nullptr;
  TZeltaWindowRect shown{0, 0, FormPlatform->Width, FormPlatform->Height};
  const bool shownKnown = keepFrame ? window->GetScreenRect(&shown) : window->GetSize(&shown.Width, &shown.Height);
  SetSurfaceHeight(shownKnown ? shown.Height : 0);
  uint32_t color = FormPlatform->Fill.ColorARGB;
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
               static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 24) & 0xFF) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DiscardQuads();
  FormPlatform->Paint();
  FlushQuads();
  SetSurfaceHeight(0);
  // The swap (and the read-back of a frame) waits for the drawing itself: no glFinish here.
  glFlush();
  if (keepFrame && shownKnown) {
    TZeltaScreenshot_CaptureCurrent(FormPlatform->DebugMarkName, shown.Width, shown.Height,
                                    TZeltaGUIForm_ObjectsList(FormPlatform, shown));
  }
  window->SwapBuffers();
  return true;
}
