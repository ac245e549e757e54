// The text widget: a label shows its text, one line per line end, rendered by the glyph cache
// when the text changes and drawn with the style's colour and alignment at every paint. Texts
// are ISO-8859-1 bytes; callers convert UTF-8 from outside (UTF8ToMemory) before SetText.
// TZeltaGUILabelBase is its platform base (class code 52). With a wrap mode other than gtwNone
// (TZeltaGUITextWrap.h) the lines are fitted to the label's rectangle at layout, whenever the text
// or the rectangle changed, and nothing is drawn outside the rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TZeltaFont.h"
#include "TZeltaGUIObjectVisual.h"
#include "TZeltaGUITextWrap.h"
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

  // The height the text takes wrapped at the width (the label's current style and wrap mode),
  // counting at most maxLines lines; 0 before the first SetText.
  int32_t MeasureTextHeight(int32_t width, uint32_t maxLines);
  // The lines drawn, joined by line ends, as the last fitting made them (wrap modes other than
  // gtwNone; empty before the first layout).
  std::string FittedText() const;

  TZeltaGUITextWrap TextWrap;
  TZeltaMemory Text;
  TZeltaFontBMPList TextLinesList;
  TZeltaFont ZeltaFont;
  TZeltaGUIFont* GUIFontActive;  // the style the lines were rendered with; null before the first text

 private:
  // The lines rendered for the content rectangle (wrap modes other than gtwNone).
  void FitLines(int32_t width, int32_t height);
  std::vector<std::string> WrappedLines(int32_t width);
  int32_t ContentWidth() const;
  int32_t ContentHeight() const;
  // The content rectangle the lines were last fitted to; -1 when they must be fitted again.
  int32_t FittedWidth;
  int32_t FittedHeight;
  std::vector<std::string> FittedLines;
};
