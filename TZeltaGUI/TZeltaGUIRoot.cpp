// The toolkit root and its built-in theme.
#include "TZeltaGUI.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

// The root that TZeltaGUI_Start creates and TZeltaGUI_Stop deletes; the destructor also clears it
// when it points at the object being destroyed.
TZeltaGUI* DefaultZeltaGUI = nullptr;

namespace {

const uint32_t kSolid = 1;

// Builds a theme entry whose fill is always solid; the border's kind, colour and size are copied
// as given, and the radius stays 0 from the value-initialised record.
TZeltaGUIStyle SolidStyle(uint32_t fill, uint32_t borderKind, uint32_t border, uint16_t borderSize) {
  TZeltaGUIStyle style{};
  style.Fill.Kind = kSolid;
  style.Fill.ColorARGB = fill;
  style.Border.Kind = borderKind;
  style.Border.ColorARGB = border;
  style.Border.Size = borderSize;
  return style;
}

}  // namespace

// The theme is loaded before the name and icon are set; the icon lookup asks for index text "00",
// falls back to the system icon, and logs an error when neither is found.
TZeltaGUI::TZeltaGUI() : DebugVisual(false) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  LoadDefaultGUIStyle();
  SetApplicationName(QVRP.myAPP_ProductName);
  SetApplicationIcon("ApplicationIcon", 0);
  CreateZeltaGUI();
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUI::~TZeltaGUI() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  // Takes the installed window hooks out and, when a display was opened, lets the window layer
  // close it.
  DestroyZeltaGUI();
  if (DefaultZeltaGUI == this) DefaultZeltaGUI = nullptr;
  ApplicationName.Clear();
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

// StyleFont is filled first because the button, progress and grid fonts start as copies of it and
// then change single fields.
void TZeltaGUI::LoadDefaultGUIStyle() {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  StyleFont = TZeltaGUIFont{};
  StyleFont.Size = 12;
  StyleFont.Name = "Arial";
  StyleFont.Style = 0;
  StyleFont.AlignHorizontal = 0;
  StyleFont.AlignVertical = 0;
  StyleFont.ColorARGB = 0xFFFFFFFF;
  StyleFont.LineSpace = 2;
  StyleFont.CharSpace = 0;

  StyleForm = SolidStyle(0xFFFFFFFF, 0, 0, 0);

  StyleButton = TZeltaGUIStyleButton{};
  StyleButton.Fill.Kind = kSolid;
  StyleButton.Fill.ColorARGB = 0xFF0088C3;
  StyleButton.Border.Kind = 0;
  StyleButton.Border.ColorARGB = 0;
  StyleButton.Border.Size = 1;
  StyleButton.Border.Radius = 10;
  StyleButton.Font = StyleFont;
  StyleButton.Font.Size = 14;

  StyleProgressBack = SolidStyle(0xFFECECEC, kSolid, 0xFFDFDFDF, 1);
  StyleProgressBar = SolidStyle(0xFF49BC1D, 0, 0, 0);
  StyleProgressFont = StyleFont;
  StyleProgressFont.ColorARGB = 0xFF000000;
  StyleSplitter = SolidStyle(0xFFECECEC, 0, 0, 0);
  StyleGrid = SolidStyle(0xFFFFFFFF, kSolid, 0xFFEEEEEE, 1);
  StyleGridHeader = SolidStyle(0xFFC7C7C7, kSolid, 0xFFDDDDDD, 1);
  StyleGridHeaderFont = StyleFont;
  StyleGridHeaderFont.Style = 1;
  StyleGridHeaderFont.AlignHorizontal = 1;
  StyleGridHeaderFont.ColorARGB = 0xFF4B4B4B;
  StyleGridCellFont = StyleFont;
  StyleGridCellFont.AlignHorizontal = 1;
  StyleGridCellFont.ColorARGB = 0xFF777777;
  StyleGridRowOdd = SolidStyle(0xFFFFFFFF, kSolid, 0xFFEEEEEE, 1);
  StyleGridRowEven = SolidStyle(0xFFEEEEEE, kSolid, 0xFFEEEEEE, 1);
  StyleGridRowSelected = SolidStyle(0xFF95CBFF, kSolid, 0xFFEEEEEE, 1);
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}
