// How a label fits its text into its rectangle, apart from fonts and OpenGL so it can be checked
// on its own. Texts are ISO-8859-1 bytes; widths come from a function giving each byte's advance.
//
// The ellipsis is three full stops: the toolkit's fonts hold the 256 glyphs of ISO-8859-1, which
// has no "…" (U+2026; byte 0x85 is a control character there, not the Windows-1252 ellipsis).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A label's wrap mode.
typedef uint32_t TZeltaGUITextWrap;
enum : TZeltaGUITextWrap {
  // The text's own lines, as they are (the default): long lines reach past the label.
  gtwNone = 0,
  // Lines broken at word boundaries within the label's width (a word wider than the label at
  // character boundaries); the lines past the label's height are not drawn, and the last line
  // drawn ends with the ellipsis when text was left out.
  gtwWordWrap = 1,
  // The text's own lines, each cut at the label's width with the ellipsis; lines past the
  // label's height are left out, the last drawn ending with the ellipsis. For grid cells.
  gtwEllipsis = 2,
};

extern const char kZeltaGUIEllipsis[];

// Width in pixels of a line: the advance of each byte, CharSpace between bytes.
typedef std::function<int64_t(uint8_t)> TZeltaGUIAdvance;
int64_t TZeltaGUITextWrap_LineWidth(const std::string& line, const TZeltaGUIAdvance& advance, int32_t charSpace);

// The text's lines ("\n", a "\r" before it dropped) broken or cut for the mode within maxWidth.
std::vector<std::string> TZeltaGUITextWrap_Lines(const std::string& text, TZeltaGUITextWrap mode, int64_t maxWidth,
                                                 const TZeltaGUIAdvance& advance, int32_t charSpace);

// The line shortened (whole characters, trailing blanks dropped) until it and the ellipsis fit in
// maxWidth, then the ellipsis; only the ellipsis (or as much of it as fits) when nothing else fits.
std::string TZeltaGUITextWrap_EndWithEllipsis(const std::string& line, int64_t maxWidth,
                                              const TZeltaGUIAdvance& advance, int32_t charSpace);

// How many of the lines, of the given heights, fit one below the other in maxHeight with
// lineSpace pixels between two lines.
size_t TZeltaGUITextWrap_LinesThatFit(const std::vector<int64_t>& heights, int64_t lineSpace, int64_t maxHeight);
