// The toolkit root's platform layer. It holds no window and opens no display: the window layer
// (linked only by the programs that show forms) installs its hooks here when the display opens,
// so the PKCS#11 module and the token extension start the root without X or OpenGL.
#pragma once

#include "TZeltaGUIPlatformBase.h"

// Operations the window layer offers the root once a display is open.
struct TZeltaGUIWindowHooks {
  // Shows the pointer shape over the object's form window; false for a shape without a cursor.
  bool (*SetCursorShape)(TZeltaGUIObjectVisual* object, TZeltaGUICursor shape);
  // Closes the display at toolkit stop.
  void (*Shutdown)();
};

class TZeltaGUIPlatform : public TZeltaGUIPlatformBase {
 public:
  TZeltaGUIPlatform();
  ~TZeltaGUIPlatform() override;

  bool CreateZeltaGUI();
  void DestroyZeltaGUI();
  void ProcessMessages();

  int SetApplicationName(const char* NewName) override;
  bool SetApplicationIcon(const char* Name, int Indice) override;

  // Stores the shape as current and shows it; nothing when it is the current shape already.
  bool SetCursor(TZeltaGUIObjectVisual* ObjectVisual, TZeltaGUICursor NewCursor);

  // Installed by the window layer; null hooks mean no display was opened.
  static void InstallWindowHooks(const TZeltaGUIWindowHooks* hooks);
  static const TZeltaGUIWindowHooks* WindowHooks();
};

// Whether the code has a pointer shape of its own (0 and 19 arrow, 1, 4, 7, 8).
bool TZeltaGUICursor_IsImplemented(TZeltaGUICursor cursor);
