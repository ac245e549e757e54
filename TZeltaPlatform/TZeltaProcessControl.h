// TZeltaProcessControl: the title of the window the user is working in, sent to the provider as
// the name of the application that asked for a signature ("macOS: " + title, the form the
// provider expects).
//
// The title comes from the X server named by DISPLAY, opened only for the one query:
// - With an EWMH window manager: its client list (top of the stack first) and _NET_ACTIVE_WINDOW.
// - Without one (no _NET_CLIENT_LIST): the root's viewable children, top of the stack first, and
//   the X input focus (its top-level window). With no window manager the focus usually stays on
//   PointerRoot, so no window counts as focused and the topmost standard window is taken.
// The name is _NET_WM_NAME, else WM_NAME. No DISPLAY, an unreachable server or no standard
// window gives "No Window". X errors during the query are logged, never fatal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TZeltaMemory.h"
#include "TZeltaWindowSelect.h"

class TZeltaProcessControl {
 public:
  TZeltaProcessControl();
  ~TZeltaProcessControl();
  TZeltaProcessControl(const TZeltaProcessControl&) = delete;
  TZeltaProcessControl& operator=(const TZeltaProcessControl&) = delete;

  // Collects the title; never fails (the title then names "No Window").
  void Update();
  // The title, or "" when none was collected.
  const char* ParentGetTitle();
  // Runs Update on the TZeltaProcessControl passed as a 64-bit handle.
  static bool TryGetBrowserURL(uint64_t object);
  // No parent window to enable or adopt on this platform.
  void ParentEnable(bool flag);
  bool ParentSetWND(void* handle);

  TZeltaMemory TitleParentWnd;
};

// The top-level windows of the display as records for TZeltaWindowSelect, top of the stack
// first (the texts the records point to live in Titles and TypeNames).
struct TZeltaWindowList {
  std::vector<TZeltaWindowRecord> Records;
  std::vector<std::string> Titles;
  std::vector<std::string> TypeNames;
};
enum TZeltaWindowQuery {
  ZELTA_WINDOWS_READ,        // list filled (it may be empty)
  ZELTA_WINDOWS_NO_DISPLAY,  // DISPLAY not set: no desktop to ask
  ZELTA_WINDOWS_FAILED,      // the display could not be opened (reason set)
};
TZeltaWindowQuery TZeltaProcessControl_ReadWindows(TZeltaWindowList* list, std::string* reason);
