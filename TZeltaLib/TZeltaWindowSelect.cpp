/*
 * Chooses which window's title names the requesting application, and turns raw window names into
 * bounded UTF-8. Choose walks the records once: untitled and non-standard windows are skipped with
 * a log line, the first focused standard window wins at once, and otherwise the first standard one
 * is kept. Title wraps Choose into the prefixed text. CleanTitle stands apart and makes the
 * strings that the records' Title fields are meant to hold.
 */
#include "TZeltaWindowSelect.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaUtf8.h"

namespace {

const char kTypeNormal[] = "_NET_WM_WINDOW_TYPE_NORMAL";

bool IsControl(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

bool TZeltaWindowSelect_IsStandard(const TZeltaWindowRecord& record) {
  // A window type set decides alone: a transient window of type NORMAL is standard, and any other
  // type never is.
  if (record.TypeName) return strcmp(record.TypeName, kTypeNormal) == 0;
  return record.Transient == 0;
}

int64_t TZeltaWindowSelect_Choose(const TZeltaWindowRecord* records, uint64_t count, bool* focused) {
  ZTRACE();
  if (focused) *focused = false;
  if (!records) return -1;
  int64_t remembered = -1;
  for (uint64_t i = 0; i < count; ++i) {
    const TZeltaWindowRecord& record = records[i];
    // These texts serve only the log lines.
    const char* focusText = record.Focused ? "true" : "false";
    const char* transientText = record.Transient ? "transient" : "";
    // An untitled window is skipped before its type is checked, so even a focused one neither wins
    // nor stops the search.
    if (!record.Title) {
      ZLOG(ZLVL_DETAIL, "NSCript: Parametro Nulo, propFOCU=[%p] propTITL=[%p] propROLE=[%p] propSBRL=[%p]\n",
           static_cast<const void*>(focusText), static_cast<const void*>(record.Title),
           static_cast<const void*>(record.TypeName), static_cast<const void*>(transientText));
      continue;
    }
    if (!TZeltaWindowSelect_IsStandard(record)) {
      ZLOG(ZLVL_DETAIL, "NSCript: Parametros não esperados, propFOCU=[%s] propTITL=[%s] propROLE=[%s] propSBRL=[%s]\n",
           focusText, record.Title, record.TypeName ? record.TypeName : "", transientText);
      continue;
    }
    if (record.Focused) {
      ZLOG(ZLVL_INFO, "Encontrou janela do navegado, TitleParentWnd=[%s]\n", record.Title);
      if (focused) *focused = true;
      return static_cast<int64_t>(i);
    }
    // Example: [dialog, A, B focused] returns 2 with *focused true; [A, B], neither focused,
    // returns 0 with *focused false.
    if (remembered < 0) remembered = static_cast<int64_t>(i);
  }
  return remembered;
}

bool TZeltaWindowSelect_Title(const TZeltaWindowRecord* records, uint64_t count, TZeltaMemory* title) {
  ZTRACE();
  if (!title) return false;
  bool focused = false;
  int64_t chosen = TZeltaWindowSelect_Choose(records, count, &focused);
  title->Clear();
  title->Add("macOS: ");
  // Choose returns -1 for null records, so records is only indexed when a window was chosen.
  title->Add(chosen >= 0 ? records[chosen].Title : "No Window");
  return focused;
}

size_t TZeltaWindowSelect_CleanTitle(const uint8_t* bytes, size_t length, bool latin1, char* out,
                                     size_t outSize) {
  if (!out || outSize == 0) return 0;
  const size_t titleMax = ZELTA_WINDOW_TITLE_MAX;
  // One byte is kept for the NUL: outSize 10 gives a limit of 9, and any size over 1025 is capped
  // at 1024.
  size_t limit = outSize - 1 < titleMax ? outSize - 1 : titleMax;
  size_t written = 0;
  size_t at = 0;
  // Null bytes skip the loop and give an empty string.
  while (bytes && at < length) {
    uint8_t piece[4];
    size_t pieceLength;
    size_t consumed;
    if (latin1) {
      uint8_t byte = bytes[at];
      consumed = 1;
      // Latin-1 control bytes 0x00..0x1F and 0x7F..0x9F become a blank; bytes from 0xA0 up take
      // two UTF-8 bytes, e.g. 0xE9 becomes C3 A9.
      if (IsControl(byte)) {
        piece[0] = ' ';
        pieceLength = 1;
      } else if (byte < 0x80) {
        piece[0] = byte;
        pieceLength = 1;
      } else {
        piece[0] = static_cast<uint8_t>(0xC0 | (byte >> 6));
        piece[1] = static_cast<uint8_t>(0x80 | (byte & 0x3F));
        pieceLength = 2;
      }
    } else {
      const TZeltaUtf8Sequence sequence = TZeltaUtf8_Next(bytes + at, length - at);
      if (!sequence.WellFormed) {
        // Only one byte is consumed, so each byte of a bad sequence becomes its own '?'.
        consumed = 1;
        piece[0] = '?';
        pieceLength = 1;
      } else {
        consumed = sequence.Length;
        const uint32_t codePoint = sequence.CodePoint;
        if (IsControl(codePoint)) {
          piece[0] = ' ';
          pieceLength = 1;
        } else {
          // A well-formed character is copied as its own bytes, which are already valid UTF-8.
          memcpy(piece, bytes + at, consumed);
          pieceLength = consumed;
        }
      }
    }
    // A piece is written whole or not at all: with a limit of 9, 8 bytes written and a 2-byte
    // piece, copying stops at 8.
    if (written + pieceLength > limit) break;
    memcpy(out + written, piece, pieceLength);
    written += pieceLength;
    at += consumed;
  }
  // written never exceeds limit, which is at most outSize - 1, so the terminator stays inside out.
  out[written] = '\0';
  return written;
}
