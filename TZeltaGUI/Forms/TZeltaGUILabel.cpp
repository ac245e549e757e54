// Labels: the text rendered into line bitmaps at SetText, painted over the label's fill.
#include "TZeltaGUILabel.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "TZeltaDebug.h"
#include "TZeltaGUIClipScope.h"
#include "TZeltaGUIForm.h"

TZeltaGUILabelBase::TZeltaGUILabelBase(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectVisual(parent) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  TypeClass = GTC_ZeltaGUILabel;
  TypeClassPlatform = GTC_ZeltaGUILabel;
  DebugMarkName = GetTypeClassText(TypeClass);
  // Pointer searches pass over labels for press and move, but not for wheel searches.
  MouseEnabled = false;
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUILabelBase::~TZeltaGUILabelBase() = default;

// -1 cannot equal any content size, which is never below 0, so the first layout always fits the
// lines.
TZeltaGUILabel::TZeltaGUILabel(TZeltaGUIObjectVisual* parent)
    : TZeltaGUILabelBase(parent), TextWrap(gtwNone), GUIFontActive(nullptr), FittedWidth(-1), FittedHeight(-1) {
  // The constructor only logs and goes on, leaving the missing pointers in place.
  if (!ParentForm || !ParentPlatform)
    ZLOG(ZLVL_ERROR, "ParentForm=[%p] ParentPlatform=[%p] is null\n", static_cast<void*>(ParentForm),
         static_cast<void*>(ParentPlatform));
}

TZeltaGUILabel::~TZeltaGUILabel() = default;

void TZeltaGUILabel::SetText(const char* NewText) {
  ZTRACE();
  const char* shown = reinterpret_cast<const char*>(Text.FileData);
  // The same pointer as the stored text, or equal contents, means nothing to do.
  if (NewText == shown) return;
  if (NewText && shown && strcmp(NewText, shown) == 0) return;
  ZLOG(ZLVL_INFO_GUI, "Atualizando Text, NewValue=[%s] Text.FileData=[%s]>\n", NewText ? NewText : "", Text.Text());
  // Copied first: the new text may lie inside the old one.
  TZeltaMemory newText;
  if (NewText) newText.Add(NewText);
  Text.Clear();
  Text.Add(&newText);
  // With ParentFont set, the parent's style object itself is kept in GUIFontActive, so later
  // colour changes there show at the next paint.
  TZeltaGUIFont* style = ParentFont && Parent ? &Parent->GUIFont : &GUIFont;
  GUIFontActive = style;
  // Sizes above 65535 are clamped to 65535; bit 0 of Style selects bold.
  uint16_t size = style->Size > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(style->Size);
  if (ZeltaFont.ConfigFontName(style->Name, (style->Style & 1) != 0, false, size) != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaFont.ConfigFontName\n");
    // Text already holds the new text here, while TextLinesList keeps the lines rendered before.
    return;
  }
  if (TextWrap == gtwNone) {
    // Without wrapping, the lines are rendered once, here, and a layout does not render them
    // again.
    TZeltaGUIPlatformOpenGLBase::Text_LinesGenerate(this, &ZeltaFont, style, &Text, &TextLinesList);
    return;
  }
  // Fitted now for the rectangle of the last layout (none yet: at the first one).
  FittedWidth = FittedHeight = -1;
  // A label with no size yet is fitted by Redraw at its first layout, since FittedWidth is -1.
  if (Width > 0 && Height > 0) FitLines(ContentWidth(), ContentHeight());
}

void TZeltaGUILabel::SetText(TZeltaMemory* NewText) {
  if (!NewText) return;
  // An empty buffer has no data block: it shows the empty text.
  SetText(NewText->FileData ? reinterpret_cast<const char*>(NewText->FileData) : "");
}

void TZeltaGUILabel::Redraw() {
  const bool visible = CheckObjectIsVisible();
  if (visible) Redraw_Fill();
  TZeltaGUIObjectVisual::Redraw();
  // The lines are fitted again only when a text has been set and the content rectangle differs
  // from the one last fitted.
  if (visible && TextWrap != gtwNone && GUIFontActive &&
      (ContentWidth() != FittedWidth || ContentHeight() != FittedHeight))
    FitLines(ContentWidth(), ContentHeight());
}

int32_t TZeltaGUILabel::ContentWidth() const {
  // Width less BorderInset on each side, never below 0. For example, Width 100 with an inset of 4
  // gives 92, and Width 6 gives 0.
  return TZeltaGUI_Saturate32(std::max<int64_t>(0, static_cast<int64_t>(Width) - 2 * static_cast<int64_t>(BorderInset)));
}

int32_t TZeltaGUILabel::ContentHeight() const {
  return TZeltaGUI_Saturate32(std::max<int64_t>(0, static_cast<int64_t>(Height) - 2 * static_cast<int64_t>(BorderInset)));
}

std::vector<std::string> TZeltaGUILabel::WrappedLines(int32_t width) {
  TZeltaFontTexture* glyphs = ZeltaFont.FontTexture;
  // Each byte advances by its glyph's OffsetLeft plus Width, or by 0 when it has no glyph.
  TZeltaGUIAdvance advance = [glyphs](uint8_t code) -> int64_t {
    TZeltaFontBMP* glyph = glyphs ? glyphs->Glyph(code) : nullptr;
    return glyph ? static_cast<int64_t>(glyph->OffsetLeft) + glyph->Width : 0;
  };
  const int32_t charSpace = GUIFontActive ? GUIFontActive->CharSpace : 0;
  return TZeltaGUITextWrap_Lines(std::string(Text.Text(), Text.Count()), TextWrap, width, advance, charSpace);
}

void TZeltaGUILabel::FitLines(int32_t width, int32_t height) {
  // The size is recorded before the early return, so Redraw does not try again for the same
  // rectangle.
  FittedWidth = width;
  FittedHeight = height;
  TextLinesList.Clear();
  FittedLines.clear();
  if (!GUIFontActive || !ZeltaFont.FontTexture) return;
  TZeltaFontTexture* glyphs = ZeltaFont.FontTexture;
  const int32_t charSpace = GUIFontActive->CharSpace;
  const int64_t lineSpace = GUIFontActive->LineSpace;
  std::vector<std::string> lines = WrappedLines(width);
  auto render = [&](const std::string& line) {
    TZeltaFontBMP* bitmap = new TZeltaFontBMP();
    if (line.empty()) {
      // A blank line gets the font's line height, so it keeps its vertical space.
      bitmap->Height = glyphs->LineHeight;
    } else if (ZeltaFont.GetLineTextBMP(charSpace, line.c_str(), bitmap) != QVERR_SUCCESS) {
      bitmap->Bitmap.Clear();
      // A line that fails to render stays as a zero-width entry, so bitmaps stays index-aligned
      // with lines and heights.
      bitmap->Width = 0;
    }
    return bitmap;
  };
  std::vector<TZeltaFontBMP*> bitmaps;
  std::vector<int64_t> heights;
  for (const std::string& line : lines) {
    bitmaps.push_back(render(line));
    heights.push_back(bitmaps.back()->Height);
  }
  size_t fit = TZeltaGUITextWrap_LinesThatFit(heights, lineSpace, height);
  // Text left out: the last line shown says so. Its new bitmap may be taller (rarely): then it is
  // the line before that ends with the ellipsis.
  while (fit > 0 && fit < lines.size()) {
    TZeltaGUIAdvance advance = [glyphs](uint8_t code) -> int64_t {
      TZeltaFontBMP* glyph = glyphs->Glyph(code);
      return glyph ? static_cast<int64_t>(glyph->OffsetLeft) + glyph->Width : 0;
    };
    TZeltaFontBMP* ended = render(TZeltaGUITextWrap_EndWithEllipsis(lines[fit - 1], width, advance, charSpace));
    std::vector<int64_t> kept(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(fit));
    kept.back() = ended->Height;
    if (TZeltaGUITextWrap_LinesThatFit(kept, lineSpace, height) == fit) {
      delete bitmaps[fit - 1];
      bitmaps[fit - 1] = ended;
      // The same call is repeated so that FittedLines holds the very text drawn.
      lines[fit - 1] = TZeltaGUITextWrap_EndWithEllipsis(lines[fit - 1], width, advance, charSpace);
      break;
    }
    delete ended;
    --fit;
  }
  // The kept bitmaps go into TextLinesList; the rest are freed here.
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    if (i < fit) {
      TextLinesList.Add(bitmaps[i]);
      FittedLines.push_back(lines[i]);
    } else {
      delete bitmaps[i];
    }
  }
}

std::string TZeltaGUILabel::FittedText() const {
  std::string text;
  // The lines are joined with "\n" between them and no trailing line end.
  for (size_t i = 0; i < FittedLines.size(); ++i) text += (i ? "\n" : "") + FittedLines[i];
  return text;
}

// Sizes each line without rendering it. For example, three 16-pixel lines with LineSpace 2 and
// maxLines 2 give 16 + 18 = 34.
int32_t TZeltaGUILabel::MeasureTextHeight(int32_t width, uint32_t maxLines) {
  if (!GUIFontActive || !ZeltaFont.FontTexture) return 0;
  std::vector<std::string> lines = WrappedLines(width);
  int64_t total = 0;
  uint32_t counted = 0;
  for (const std::string& line : lines) {
    if (counted >= maxLines) break;
    TZeltaFontBMP size;
    int64_t lineHeight = ZeltaFont.FontTexture->LineHeight;
    if (!line.empty() && ZeltaFont.GetLineTextBMP_CalculeSize(GUIFontActive->CharSpace, line.c_str(), &size) == QVERR_SUCCESS)
      lineHeight = size.Height;
    total += lineHeight + (counted > 0 ? GUIFontActive->LineSpace : 0);
    ++counted;
  }
  return TZeltaGUI_Saturate32(total);
}

void TZeltaGUILabel::Paint() {
  if (!CanLayoutOrPaint()) return;
  Paint_Fill();
  // A fitted text stays inside the label whatever a glyph's bearing does.
  std::unique_ptr<TZeltaGUIClipScope> clip;
  // The clip covers the whole rectangle, border included. It lasts until the return, so the
  // children painted below are clipped too.
  if (TextWrap != gtwNone) clip.reset(new TZeltaGUIClipScope(this, Left, Top, Width, Height));
  if (GUIFontActive) {
    TZeltaGUIPlatformOpenGL& gl = ParentForm->PlatformOpenGL;
    gl.SetColor(this, GUIFontActive->ColorARGB);
    // The text starts inside the border inset and is given the label's full Height and Width.
    gl.Text_LinesPaint(this, GUIFontActive, &TextLinesList, TZeltaGUI_Saturate32(static_cast<int64_t>(Left) + BorderInset),
                       TZeltaGUI_Saturate32(static_cast<int64_t>(Top) + BorderInset), Height, Width);
  }
  TZeltaGUIObjectVisual::Paint();
}

// The stored text as set, not the fitted lines.
const char* TZeltaGUILabel::GetTextShown() const { return Text.Text(); }
