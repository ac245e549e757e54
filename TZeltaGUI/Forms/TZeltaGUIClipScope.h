// Clips painting to a rectangle inside whatever clip is active (a scrolled layout's cut, say),
// and puts the previous clip back when the scope ends. Unlike CreateAreaCut it nests.
#pragma once

#include <cstdint>

class TZeltaGUIObjectVisual;

class TZeltaGUIClipScope {
 public:
  // The rectangle in form coordinates; nothing is clipped for an object without form.
  TZeltaGUIClipScope(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w, int32_t h);
  ~TZeltaGUIClipScope();
  TZeltaGUIClipScope(const TZeltaGUIClipScope&) = delete;
  TZeltaGUIClipScope& operator=(const TZeltaGUIClipScope&) = delete;

 private:
  TZeltaGUIObjectVisual* Object;
  bool Active;
  bool WasEnabled;
  int32_t Saved[4];
};
