// The toolkit root DefaultZeltaGUI: the platform layers and the theme that widget constructors
// copy into new objects. It exists from TZeltaGUI_Start to TZeltaGUI_Stop in every program.
#pragma once

#include "TZeltaGUIPlatform.h"
#include "TZeltaGUITypes.h"

class TZeltaGUI : public TZeltaGUIPlatform {
 public:
  TZeltaGUI();
  ~TZeltaGUI() override;

  // Clears the theme and writes the built-in values.
  void LoadDefaultGUIStyle();

  bool DebugVisual;

  TZeltaGUIFont StyleFont;
  TZeltaGUIStyle StyleForm;
  TZeltaGUIStyleButton StyleButton;
  TZeltaGUIStyle StyleProgressBack;
  TZeltaGUIStyle StyleProgressBar;
  TZeltaGUIFont StyleProgressFont;
  TZeltaGUIStyle StyleSplitter;
  TZeltaGUIStyle StyleGrid;
  TZeltaGUIStyle StyleGridHeader;
  TZeltaGUIFont StyleGridHeaderFont;
  TZeltaGUIFont StyleGridCellFont;
  TZeltaGUIStyle StyleGridRowOdd;
  TZeltaGUIStyle StyleGridRowEven;
  TZeltaGUIStyle StyleGridRowSelected;
};

extern TZeltaGUI* DefaultZeltaGUI;
