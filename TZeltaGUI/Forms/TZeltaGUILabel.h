// The text widget: a label shows its text, one line per line end, rendered by the glyph cache
// when the text changes and drawn with the style's colour and alignment at every paint. Texts
// are ISO-8859-1 bytes; callers convert UTF-8 from outside (UTF8ToMemory) before SetText.
// TZeltaGUILabelBase is its platform base (class code 52).
#pragma once

#include "TZeltaFont.h"
#include "TZeltaGUIObjectVisual.h"
#include "TZeltaMemory.h"

class TZeltaGUILabelBase : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUILabelBase(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUILabelBase() override;
};

class TZeltaGUILabel : public TZeltaGUILabelBase {
 public:
  explicit TZeltaGUILabel(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUILabel() override;

  // Nothing when the text is the one shown; null shows the empty text. The glyphs are rendered
  // with the style in effect now (the parent's with ParentFont): later changes of its name, size
  // or bold bit show with the next changed text, colour and alignment at the next paint.
  void SetText(const char* NewText);
  // The buffer's text; nothing for null.
  void SetText(TZeltaMemory* NewText);

  void Redraw() override;
  void Paint() override;
  const char* GetTextShown() const override;

  TZeltaMemory Text;
  TZeltaFontBMPList TextLinesList;
  TZeltaFont ZeltaFont;
  TZeltaGUIFont* GUIFontActive;  // the style the lines were rendered with; null before the first text
};
