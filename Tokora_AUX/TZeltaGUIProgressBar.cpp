/*
 * Shows progress as three children, created in paint order: a background box filling the widget, a
 * left-aligned box whose width is the filled part, and a label with the percentage over both.
 * SetValue copies the bar's fields into a TZeltaGUIProgressValue, runs that arithmetic, and copies
 * the result back. It then sizes the filled box from the background's current width and rewrites
 * the label.
 */
#include "TZeltaGUIProgressBar.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUILabel.h"

namespace {

// Only fill and border come from the style.
void ApplyStyle(TZeltaGUIBox* box, const TZeltaGUIStyle& style) {
  box->Fill = style.Fill;
  box->Border = style.Border;
}

}  // namespace

TZeltaGUIProgressBar::TZeltaGUIProgressBar(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      lProgress(nullptr),
      boxBack(nullptr),
      boxBar(nullptr),
      MinValue(0),
      MaxValue(100),
      Value(0),
      Percent(0.0f) {
  TypeClass = GTC_ZeltaGUIProgressBar;
  DebugMarkName = "GTC_ZeltaGUIProgressBar";
  ZLOG(ZLVL_TRACE_GUI, "<%s this=[%p] TypeClass=[%d]>\n", "TZeltaGUIProgressBar", static_cast<void*>(this),
       static_cast<int>(TypeClass));
  boxBack = new TZeltaGUIBox(this);
  boxBack->Align = gtlContent;
  boxBar = new TZeltaGUIBox(this);
  boxBar->Align = gtlLeft;
  // Nothing is filled until the first SetValue.
  boxBar->Width = 0;
  lProgress = new TZeltaGUILabel(this);
  lProgress->Align = gtlContent;
  // Without a default GUI the children keep their own look.
  if (DefaultZeltaGUI) {
    ApplyStyle(boxBack, DefaultZeltaGUI->StyleProgressBack);
    ApplyStyle(boxBar, DefaultZeltaGUI->StyleProgressBar);
    lProgress->GUIFont = DefaultZeltaGUI->StyleProgressFont;
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s this=[%p]>\n", "TZeltaGUIProgressBar", static_cast<void*>(this));
}

TZeltaGUIProgressBar::~TZeltaGUIProgressBar() = default;

void TZeltaGUIProgressBar::SetValue(uint32_t value, uint32_t min, uint32_t max) {
  TZeltaGUIProgressValue state{MinValue, MaxValue, Value, Percent};
  TZeltaGUIProgressValue_Set(&state, value, min, max);
  MinValue = state.MinValue;
  MaxValue = state.MaxValue;
  Value = state.Value;
  Percent = state.Percent;
  // The background's width of the last layout: before the first one nothing is filled.
  boxBar->Width = TZeltaGUIProgressValue_FilledWidth(boxBack->Width, Percent);
  // Large enough for the longest text, "100%".
  char text[16];
  TZeltaGUIProgressValue_Text(Percent, text, sizeof(text));
  lProgress->SetText(text);
}
