// TZeltaMemory: searches (text search, text between markers, fields by delimiter), removal and
// replacement of texts, trims and the line cursor. Text searches read the content as
// NUL-terminated text, as the callers' texts are.
#include <algorithm>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

namespace {

char* AsText(uint8_t* data) { return reinterpret_cast<char*>(data); }

uint64_t PatternLength(const char* pattern, int64_t length) {
  return length <= 0 ? strlen(pattern) : static_cast<uint64_t>(length);
}

}  // namespace

// ---- searches ---------------------------------------------------------------------------------

char* TZeltaMemory::FindInData(const char* text) {
  ZTRACE();
  if (!text || !FileData) return nullptr;
  // The pointer points into FileData and is valid only until the content changes. The search stops
  // at the first NUL in the content.
  return strstr(AsText(FileData), text);
}

uint32_t TZeltaMemory::FindInDataCount(const char* text) {
  ZTRACE();
  if (!text || !*text || !FileData) return 0;
  uint64_t length = strlen(text);
  uint32_t count = 0;
  // Matches do not overlap, because each search resumes after the whole previous match. For
  // example, "aaaa" holds "aa" twice, not three times.
  for (char* found = strstr(AsText(FileData), text); found; found = strstr(found + length, text)) count++;
  return count;
}

// The text runs from after start, or from the beginning when start is null, up to stop, or to the
// end of the content when stop is null. With both markers null the result is false. For example,
// content "a=[xy]" with "[" and "]" gives "xy", and outStart points at the "[".
bool TZeltaMemory::FindInDataBetween(const char* start, const char* stop, TZeltaMemory* result, char** outStart) {
  if (!result || !FileData) return false;
  char* text = AsText(FileData);
  if (start) {
    char* found = strstr(text, start);
    if (!found) {
      result->Clear();
      return false;
    }
    if (outStart) *outStart = found;
    text = found + strlen(start);
  } else if (outStart) {
    *outStart = AsText(FileData);
  }
  if (stop) {
    char* end = strstr(text, stop);
    if (!end) {
      result->Clear();
      return false;
    }
    return result->LoadFromMemory(text, static_cast<uint64_t>(end - text));
  }
  if (!start) {
    result->Clear();
    return false;
  }
  // The end is taken from LenFileData, so bytes after a NUL in the content are included.
  return result->LoadFromMemory(text, static_cast<uint64_t>(AsText(FileData) + LenFileData - text));
}

// Returns the position just after third, where third is searched after first and second must not
// begin before the end of third. For example, "A:1;B:2" with first "A", second ";" and third ":"
// returns "1;B:2". With third "B" instead, the ";" comes first and the result is null.
char* TZeltaMemory::FindInDataBetweenData(const char* first, const char* second, const char* third,
                                          bool stopAtEnd) {
  ZTRACE();
  if (!FileData || !first || !third) return nullptr;
  char* firstFound = strstr(AsText(FileData), first);
  if (!firstFound) return nullptr;
  char* afterFirst = firstFound + strlen(first);
  char* thirdFound = strstr(afterFirst, third);
  if (!thirdFound) return nullptr;
  char* afterThird = thirdFound + strlen(third);
  char* secondFound = second ? strstr(afterFirst, second) : nullptr;
  if (!secondFound && stopAtEnd) secondFound = AsText(FileData) + LenFileData;
  if (secondFound && secondFound < afterThird) return nullptr;
  return afterThird;
}

// Fields are split by delimiter and counted from index 0. For example, "a,b,c" with "," gives "b"
// for index 1 and *outEnd false, and "c" for index 2 with *outEnd true.
bool TZeltaMemory::GetInDataBetween(const char* delimiter, uint32_t index, TZeltaMemory* result, bool* outEnd) {
  // An empty delimiter would match everywhere without moving the scan.
  if (!delimiter || !*delimiter || !result) {
    ZLOG(ZLVL_ERROR, "Parametro invaliudo, BuffDelimitador=[%p] BuffResult=[%p]\n", delimiter,
         static_cast<void*>(result));
    return false;
  }
  if (!FileData || LenFileData == 0) {
    ZLOG(ZLVL_ERROR, "Nao possui dados para pesquisar, LenFileData=[%u]\n", static_cast<unsigned>(LenFileData));
    return false;
  }
  uint64_t delimiterLength = strlen(delimiter);
  uint64_t pos = 0;
  uint64_t fieldStart = 0;
  uint64_t fieldEnd = 0;
  uint32_t count = 0;
  bool found = false;
  bool reachedEnd = false;
  for (;;) {
    // A delimiter at least as long as the content makes the whole content a single field.
    if (delimiterLength >= LenFileData || pos >= LenFileData - delimiterLength) {
      // A delimiter ending exactly at the end stays part of the last field.
      reachedEnd = true;
      if (count == index) {
        found = true;
        fieldEnd = LenFileData;
      }
      break;
    }
    if (memcmp(FileData + pos, delimiter, delimiterLength) == 0) {
      if (count == index) {
        found = true;
        fieldEnd = pos;
        break;
      }
      count++;
      pos += delimiterLength;
      fieldStart = pos;
    } else {
      pos++;
    }
  }
  if (outEnd) *outEnd = reachedEnd;
  // An empty field and an index past the last field both clear result and return true, so a caller
  // tells them apart only by *outEnd and the result's length.
  if (found && fieldEnd > fieldStart) return result->LoadFromMemory(FileData + fieldStart, fieldEnd - fieldStart);
  result->Clear();
  return true;
}

// searchStart is found first, then start is searched after it. The result is the text between the
// end of start and stop, or the end of the content when stop is null. For example, "x=1;y=2;" with
// "y", "=" and ";" gives "2".
bool TZeltaMemory::GetInDataBetween(const char* searchStart, const char* start, const char* stop,
                                    TZeltaMemory* result) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s BuffSearchStart=[%p] BuffStart=[%p] BuffStop=[%p] BuffResult=[%p] BuffToScape=[%p]>\n",
       __func__, searchStart, start, stop, static_cast<void*>(result), nullptr);
  bool ok = false;
  if (!result || !FileData || LenFileData == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invaliudo, BuffResult=[%p] FileData=[%p] LenFileData=[%u]\n",
         static_cast<void*>(result), static_cast<void*>(FileData), static_cast<unsigned>(LenFileData));
  } else {
    char* begin = AsText(FileData);
    char* end = AsText(FileData) + LenFileData;
    char* posStart = nullptr;
    char* posStop = nullptr;
    bool missing = false;
    // Each marker present moves begin past itself. A null marker is skipped.
    for (const char* marker : {searchStart, start}) {
      if (!marker) continue;
      posStart = strstr(begin, marker);
      if (!posStart) {
        missing = true;
        break;
      }
      begin = posStart + strlen(marker);
    }
    if (!missing && stop) {
      posStop = strstr(begin, stop);
      if (posStop)
        end = posStop;
      else
        missing = true;
    }
    if (missing) {
      ZLOG(ZLVL_ERROR, "Falha ao encontrar, PosBuffStart=[%p] PosBuffStop=[%p]", static_cast<void*>(posStart),
           static_cast<void*>(posStop));
      // No stale text may be taken for a result.
      result->Clear();
    } else {
      ok = result->LoadFromMemory(begin, static_cast<uint64_t>(end - begin));
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, ok ? 1 : 0);
  return ok;
}

// ---- removal and replacement of texts ---------------------------------------------------------

bool TZeltaMemory::DeleteString(const char* text) {
  ZTRACE();
  if (!text) return false;
  // An empty text has nothing to remove and counts as success.
  if (!*text) return true;
  uint64_t length = strlen(text);
  // The search restarts from the beginning after each removal, so matches formed by joining the
  // pieces are removed too. For example, deleting "ab" from "aabb" leaves "ab" and then "".
  while (FileData) {
    char* found = strstr(AsText(FileData), text);
    if (!found) break;
    if (!DeleteBytes(static_cast<uint64_t>(found - AsText(FileData)), length)) return false;
  }
  return true;
}

// Returns the number of replacements plus one, and 0 on an invalid search text or a failed step.
// For example, replacing "b" by "X" in "abcabc" returns 3, and a text with no match returns 1. A
// null or empty replacement just deletes the matches. If a step fails, the replacements already
// made stay.
uint32_t TZeltaMemory::ChangeString(const char* search, const char* replacement) {
  // An empty search text would match everywhere.
  if (!search || !*search) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BuffSearch=[%p]\n", search);
    return 0;
  }
  uint64_t searchLength = strlen(search);
  uint64_t replacementLength = replacement ? strlen(replacement) : 0;
  uint32_t handled = 0;
  uint64_t from = 0;
  // The search goes on after each inserted text, so a replacement holding the search text ends.
  while (FileData && from < LenFileData) {
    char* found = strstr(AsText(FileData) + from, search);
    if (!found) break;
    uint64_t pos = static_cast<uint64_t>(found - AsText(FileData));
    if (!DeleteBytes(pos, searchLength)) {
      ZLOG(ZLVL_ERROR, "Falha na DeleteBytes\n");
      return 0;
    }
    if (replacementLength > 0 && !Insert(pos, replacement, replacementLength)) {
      ZLOG(ZLVL_ERROR, "Falha ao inserir dados\n");
      return 0;
    }
    // For example, replacing "a" by "aa" in "a" resumes at index 2, past the inserted text, so it
    // yields "aa" with a return of 2.
    from = pos + replacementLength;
    handled++;
  }
  return handled + 1;
}

// ---- trims ------------------------------------------------------------------------------------

uint64_t TZeltaMemory::TrimLeft(const char* pattern, int64_t length) {
  if (!pattern || !FileData || LenFileData == 0) return 0;
  uint64_t patternLength = PatternLength(pattern, length);
  if (patternLength == 0 || LenFileData <= patternLength) return 0;
  // One copy always stays.
  uint64_t most = LenFileData - patternLength;
  uint64_t removed = 0;
  while (removed + patternLength <= most && memcmp(FileData + removed, pattern, patternLength) == 0)
    removed += patternLength;
  if (removed > 0 && !DeleteBytes(0, removed)) return 0;
  return removed;
}

uint64_t TZeltaMemory::TrimRight(const char* pattern, int64_t length) {
  if (!pattern || !FileData || LenFileData == 0) return 0;
  uint64_t patternLength = PatternLength(pattern, length);
  if (patternLength == 0 || LenFileData < patternLength) return 0;
  // Unlike TrimLeft, the whole content can go. For example, "xxx" with "x" becomes empty and
  // returns 3.
  uint64_t removed = 0;
  while (removed + patternLength <= LenFileData &&
         memcmp(FileData + LenFileData - removed - patternLength, pattern, patternLength) == 0)
    removed += patternLength;
  if (removed > 0 && !DeleteBytes(LenFileData - removed, removed)) return 0;
  return removed;
}

uint64_t TZeltaMemory::Trim(const char* pattern, int64_t length) {
  // The right side is trimmed only if content remains. For example, "--a--" with "-" loses 2 bytes
  // on each side and returns 4.
  uint64_t removed = TrimLeft(pattern, length);
  if (LenFileData > 0) removed += TrimRight(pattern, length);
  return removed;
}

// ---- line cursor ------------------------------------------------------------------------------

static uint64_t LineLengthFrom(const uint8_t* data, uint64_t length, uint64_t start) {
  // The length excludes the '\n', and a '\r' before it stays part of the line. Without a '\n', the
  // line runs to the end of the content.
  const void* lf = memchr(data + start, '\n', length - start);
  return lf ? static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - (data + start)) : length - start;
}

// FirstLine must run before NextLine and GetLine, because it sets the cursor those two read. For
// example, "ab\ncd" gives a first line of size 2.
void TZeltaMemory::FirstLine() {
  LineStart = 0;
  LineSize = 0;
  if (!FileData || LenFileData == 0) return;
  LineSize = LineLengthFrom(FileData, LenFileData, 0);
  ZLOG(ZLVL_DETAIL, "FileData=[%p] LineStart=[%u] LenFileData=[%u] PosFimLine=[%u] LineSize=[%u]\n",
       static_cast<void*>(FileData), static_cast<unsigned>(LineStart), static_cast<unsigned>(LenFileData),
       static_cast<unsigned>(LineStart + LineSize), static_cast<unsigned>(LineSize));
}

void TZeltaMemory::NextLine() {
  if (!FileData || LineStart >= LenFileData) return;
  // The content may have changed since the cursor was set.
  LineStart += std::min(LineSize, LenFileData - LineStart) + 1;
  LineSize = LineStart < LenFileData ? LineLengthFrom(FileData, LenFileData, LineStart) : 0;
  ZLOG(ZLVL_DETAIL, "FileData=[%p] LineStart=[%u] LenFileData=[%u] PosFimLine=[%u] LineSize=[%u]\n",
       static_cast<void*>(FileData), static_cast<unsigned>(LineStart), static_cast<unsigned>(LenFileData),
       static_cast<unsigned>(LineStart + LineSize), static_cast<unsigned>(LineSize));
}

bool TZeltaMemory::GetLine(TZeltaMemory* dest) {
  // Copies the current line without its '\n'. Returns false once the cursor has passed the end of
  // the content.
  if (!dest || !FileData || LineStart >= LenFileData) return false;
  uint64_t size = std::min(LineSize, LenFileData - LineStart);
  return dest->LoadFromMemory(FileData + LineStart, size);
}

// Returns 1 plus the number of '\n' bytes, counted over the whole content including any NUL bytes.
// So "ab\n" counts 2 lines while the cursor visits only 1. A buffer without a data block returns
// 0xFFFFFFFF.
uint32_t TZeltaMemory::CountLines() {
  if (!FileData) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileData=[%p]\n", static_cast<void*>(FileData));
    return 0xFFFFFFFF;
  }
  uint32_t lines = 1;
  const uint8_t* end = FileData + LenFileData;
  for (const uint8_t* p = FileData; (p = static_cast<const uint8_t*>(memchr(p, '\n', end - p))) != nullptr; p++)
    lines++;
  return lines;
}
