// The toolkit root's first layer: application name and icon, the pointer shape on screen, the
// stack of modal forms and the current group box (one per thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaGUITypes.h"
#include "TZeltaMemory.h"

struct TZeltaResourceFile;
class TZeltaGUIForm;
class TZeltaGUIObjectVisual;

class TZeltaGUIPlatformBase {
 public:
  TZeltaGUIPlatformBase();
  virtual ~TZeltaGUIPlatformBase();
  TZeltaGUIPlatformBase(const TZeltaGUIPlatformBase&) = delete;
  TZeltaGUIPlatformBase& operator=(const TZeltaGUIPlatformBase&) = delete;

  // Replaces the application name (empty for null); 0.
  virtual int SetApplicationName(const char* NewName);
  // The embedded file (Name, Indice as "%02d"), else the system icon; false when neither exists.
  virtual bool SetApplicationIcon(const char* Name, int Indice);

  // Group boxes are opened and closed by the thread that builds a form, so each thread has its own.
  TZeltaGUIObjectVisual* GetCurrentGroup() const;
  void SetCurrentGroup(TZeltaGUIObjectVisual* group);

  TZeltaMemory ApplicationName;
  // The pointer shape on screen: set by the thread that dispatches the mouse of one form, read
  // by the thread that creates another form's window, so atomic.
  std::atomic<TZeltaGUICursor> CursorShow;
  TZeltaGUIForm* CurrentForm;
  const TZeltaResourceFile* ApplicationIcon;

 private:
  uint64_t Serial;
};

// Finds an embedded file by resource name and index text; null when there is none.
const TZeltaResourceFile* TZeltaGUIPlatformBase_FindResource(const char* name, const char* indexText);
