// Labels: the text rendered into line bitmaps at SetText, painted over the label's fill.
#include "TZeltaGUILabel.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"

TZeltaGUILabelBase::TZeltaGUILabelBase(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectVisual(parent) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  TypeClass = GTC_ZeltaGUILabel;
  TypeClassPlatform = GTC_ZeltaGUILabel;
  DebugMarkName = GetTypeClassText(TypeClass);
  MouseEnabled = false;
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUILabelBase::~TZeltaGUILabelBase() = default;

TZeltaGUILabel::TZeltaGUILabel(TZeltaGUIObjectVisual* parent) : TZeltaGUILabelBase(parent), GUIFontActive(nullptr) {
  if (!ParentForm || !ParentPlatform)
    ZLOG(ZLVL_ERROR, "ParentForm=[%p] ParentPlatform=[%p] is null\n", static_cast<void*>(ParentForm),
         static_cast<void*>(ParentPlatform));
}

TZeltaGUILabel::~TZeltaGUILabel() = default;

void TZeltaGUILabel::SetText(const char* NewText) {
  ZTRACE();
  const char* shown = reinterpret_cast<const char*>(Text.FileData);
  if (NewText == shown) return;
  if (NewText && shown && strcmp(NewText, shown) == 0) return;
  ZLOG(ZLVL_INFO_GUI, "Atualizando Text, NewValue=[%s] Text.FileData=[%s]>\n", NewText ? NewText : "", Text.Text());
  // Copied first: the new text may lie inside the old one.
  TZeltaMemory newText;
  if (NewText) newText.Add(NewText);
  Text.Clear();
  Text.Add(&newText);
  TZeltaGUIFont* style = ParentFont && Parent ? &Parent->GUIFont : &GUIFont;
  GUIFontActive = style;
  uint16_t size = style->Size > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(style->Size);
  if (ZeltaFont.ConfigFontName(style->Name, (style->Style & 1) != 0, false, size) != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaFont.ConfigFontName\n");
    return;
  }
  TZeltaGUIPlatformOpenGLBase::Text_LinesGenerate(this, &ZeltaFont, style, &Text, &TextLinesList);
}

void TZeltaGUILabel::SetText(TZeltaMemory* NewText) {
  if (!NewText) return;
  // An empty buffer has no data block: it shows the empty text.
  SetText(NewText->FileData ? reinterpret_cast<const char*>(NewText->FileData) : "");
}

void TZeltaGUILabel::Redraw() {
  if (CheckObjectIsVisible()) Redraw_Fill();
  TZeltaGUIObjectVisual::Redraw();
}

void TZeltaGUILabel::Paint() {
  if (!CanLayoutOrPaint()) return;
  Paint_Fill();
  if (GUIFontActive) {
    TZeltaGUIPlatformOpenGL& gl = ParentForm->PlatformOpenGL;
    gl.SetColor(this, GUIFontActive->ColorARGB);
    gl.Text_LinesPaint(this, GUIFontActive, &TextLinesList, TZeltaGUI_Saturate32(static_cast<int64_t>(Left) + BorderInset),
                       TZeltaGUI_Saturate32(static_cast<int64_t>(Top) + BorderInset), Height, Width);
  }
  TZeltaGUIObjectVisual::Paint();
}

const char* TZeltaGUILabel::GetTextShown() const { return Text.Text(); }
