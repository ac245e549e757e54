// Application platform of the toolkit root: start and stop, name and icon, pointer shape.
#include "TZeltaGUIPlatform.h"

#include <atomic>

#include "TZeltaDebug.h"

namespace {

std::atomic<const TZeltaGUIWindowHooks*> InstalledHooks{nullptr};

}  // namespace

bool TZeltaGUICursor_IsImplemented(TZeltaGUICursor cursor) {
  switch (cursor) {
    case gcrDefault:
    case gcrArrow:
    case gcrCrosshair:
    case gcrPointingHand:
    case gcrResizeUpDown:
    case gcrResizeLeftRight:
      return true;
    default:
      return false;
  }
}

void TZeltaGUIPlatform::InstallWindowHooks(const TZeltaGUIWindowHooks* hooks) { InstalledHooks.store(hooks); }

const TZeltaGUIWindowHooks* TZeltaGUIPlatform::WindowHooks() { return InstalledHooks.load(); }

TZeltaGUIPlatform::TZeltaGUIPlatform() = default;

TZeltaGUIPlatform::~TZeltaGUIPlatform() = default;

bool TZeltaGUIPlatform::CreateZeltaGUI() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  // The display is opened by the first form shown, never here.
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%d]>\n", __func__, 1);
  return true;
}

void TZeltaGUIPlatform::DestroyZeltaGUI() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  const TZeltaGUIWindowHooks* hooks = InstalledHooks.exchange(nullptr);
  if (hooks && hooks->Shutdown) hooks->Shutdown();
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

void TZeltaGUIPlatform::ProcessMessages() {}

int TZeltaGUIPlatform::SetApplicationName(const char* NewName) {
  // The name reaches the windows created later as their class, and as the title of a form that
  // has none of its own.
  return TZeltaGUIPlatformBase::SetApplicationName(NewName);
}

bool TZeltaGUIPlatform::SetApplicationIcon(const char* Name, int Indice) {
  bool result = TZeltaGUIPlatformBase::SetApplicationIcon(Name, Indice);
  if (result) ZLOG(ZLVL_ERROR, "Implementar função '%s'\n", __func__);
  return result;
}

bool TZeltaGUIPlatform::SetCursor(TZeltaGUIObjectVisual* ObjectVisual, TZeltaGUICursor NewCursor) {
  if (!ObjectVisual) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjectVisual=[%p]\n", static_cast<void*>(ObjectVisual));
    return false;
  }
  if (CursorShow.exchange(NewCursor) == NewCursor) return true;
  if (!TZeltaGUICursor_IsImplemented(NewCursor)) {
    ZLOG(ZLVL_ERROR, "SetCursorShow=[%d] nao implementado\n", static_cast<int>(NewCursor));
    return true;
  }
  const TZeltaGUIWindowHooks* hooks = InstalledHooks.load();
  if (hooks && hooks->SetCursorShape) hooks->SetCursorShape(ObjectVisual, NewCursor);
  return true;
}
