// Breaking a label's text into lines that fit its width, and the ellipsis of a cut line.
#include "TZeltaGUITextWrap.h"

const char kZeltaGUIEllipsis[] = "...";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text's own lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text, start, lineEnd - start);
    start = end + 1;
  }
  return lines;
}

// Breaks one line into lines no wider than maxWidth: at the last blank that keeps the line within
// the width, else (a word alone wider than the label) before the first character that does not fit.
void WrapLine(const std::string& line, int64_t maxWidth, const TZeltaGUIAdvance& advance, int32_t charSpace,
              std::vector<std::string>* out) {
  size_t start = 0;
  // Blanks where a line was broken are not carried to the next line.
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start >= line.size()) {
    out->emplace_back();
    return;
  }
  while (start < line.size()) {
    int64_t width = 0;
    size_t end = start;
    size_t lastBreak = std::string::npos;
    while (end < line.size()) {
      int64_t next = width + (end > start ? charSpace : 0) + advance(static_cast<uint8_t>(line[end]));
      if (next > maxWidth && end > start) break;
      width = next;
      if (IsBlank(line[end])) lastBreak = end;
      ++end;
    }
    if (end >= line.size()) {
      out->push_back(line.substr(start));
      return;
    }
    // A blank at the break itself lets the whole text before it stay on the line.
    size_t cut = IsBlank(line[end]) ? end : lastBreak != std::string::npos && lastBreak > start ? lastBreak : end;
    size_t keep = cut;
    while (keep > start && IsBlank(line[keep - 1])) --keep;
    out->push_back(line.substr(start, keep - start));
    start = cut;
    while (start < line.size() && IsBlank(line[start])) ++start;
  }
}

}  // namespace

int64_t TZeltaGUITextWrap_LineWidth(const std::string& line, const TZeltaGUIAdvance& advance, int32_t charSpace) {
  int64_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    width += advance(static_cast<uint8_t>(line[i]));
    if (i + 1 < line.size()) width += charSpace;
  }
  return width;
}

std::string TZeltaGUITextWrap_EndWithEllipsis(const std::string& line, int64_t maxWidth,
                                              const TZeltaGUIAdvance& advance, int32_t charSpace) {
  std::string ellipsis = kZeltaGUIEllipsis;
  // Even the ellipsis alone is too wide: as many of its dots as fit.
  while (!ellipsis.empty() && TZeltaGUITextWrap_LineWidth(ellipsis, advance, charSpace) > maxWidth)
    ellipsis.pop_back();
  std::string kept = line;
  while (!kept.empty()) {
    while (!kept.empty() && IsBlank(kept.back())) kept.pop_back();
    if (TZeltaGUITextWrap_LineWidth(kept + ellipsis, advance, charSpace) <= maxWidth) break;
    if (!kept.empty()) kept.pop_back();
  }
  return kept + ellipsis;
}

std::vector<std::string> TZeltaGUITextWrap_Lines(const std::string& text, TZeltaGUITextWrap mode, int64_t maxWidth,
                                                 const TZeltaGUIAdvance& advance, int32_t charSpace) {
  std::vector<std::string> lines = SplitLines(text);
  if (mode == gtwNone) return lines;
  if (maxWidth < 0) maxWidth = 0;
  std::vector<std::string> result;
  for (const std::string& line : lines) {
    if (TZeltaGUITextWrap_LineWidth(line, advance, charSpace) <= maxWidth) {
      result.push_back(line);
    } else if (mode == gtwEllipsis) {
      result.push_back(TZeltaGUITextWrap_EndWithEllipsis(line, maxWidth, advance, charSpace));
    } else {
      WrapLine(line, maxWidth, advance, charSpace, &result);
    }
  }
  return result;
}

size_t TZeltaGUITextWrap_LinesThatFit(const std::vector<int64_t>& heights, int64_t lineSpace, int64_t maxHeight) {
  int64_t bottom = 0;
  size_t count = 0;
  for (int64_t height : heights) {
    int64_t next = bottom + (count > 0 ? lineSpace : 0) + height;
    if (next > maxHeight) break;
    bottom = next;
    ++count;
  }
  return count;
}
