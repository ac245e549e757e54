// Application name, icon and current group box of the toolkit root.
#include "TZeltaGUIPlatformBase.h"

#include <atomic>
#include <cstdio>

#include "TZeltaDebug.h"

namespace {

// Keyed by the root's serial number as well as by thread: a group left open under one root never
// leaks into the next one, even one built at the same address.
std::atomic<uint64_t> NextRootSerial{1};
thread_local uint64_t CurrentGroupRoot = 0;
thread_local TZeltaGUIObjectVisual* CurrentGroup = nullptr;

}  // namespace

TZeltaGUIPlatformBase::TZeltaGUIPlatformBase()
    : CursorShow(gcrArrow), CurrentForm(nullptr), ApplicationIcon(nullptr), Serial(NextRootSerial++) {}

TZeltaGUIPlatformBase::~TZeltaGUIPlatformBase() = default;

int TZeltaGUIPlatformBase::SetApplicationName(const char* NewName) {
  ApplicationName.Clear();
  if (NewName) ApplicationName.Add(NewName);
  return 0;
}

bool TZeltaGUIPlatformBase::SetApplicationIcon(const char* Name, int Indice) {
  char indexText[16];
  snprintf(indexText, sizeof(indexText), "%02d", Indice);
  ApplicationIcon = TZeltaGUIPlatformBase_FindResource(Name, indexText);
  if (!ApplicationIcon) ApplicationIcon = TZeltaGUIPlatformBase_FindResource("SystemIco", "Icone_32x32");
  if (!ApplicationIcon) {
    ZLOG(ZLVL_ERROR, "Falha ao carregar Icone do resource, Name=[%s] Indice=[%d]\n", Name ? Name : "", Indice);
    return false;
  }
  return true;
}

TZeltaGUIObjectVisual* TZeltaGUIPlatformBase::GetCurrentGroup() const {
  return CurrentGroupRoot == Serial ? CurrentGroup : nullptr;
}

void TZeltaGUIPlatformBase::SetCurrentGroup(TZeltaGUIObjectVisual* group) {
  CurrentGroupRoot = Serial;
  CurrentGroup = group;
}
