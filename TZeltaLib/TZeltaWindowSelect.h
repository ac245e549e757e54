// The rule that names the application asking for a signature: which window's title is sent.
// Pure functions over window records, so the rule is the same for every window system source
// and is tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>

class TZeltaMemory;

// Bytes of UTF-8 kept from one window name.
enum : uint32_t { ZELTA_WINDOW_TITLE_MAX = 1024 };

// One top-level window as the window system describes it.
struct TZeltaWindowRecord {
  const char* Title;     // clean UTF-8 (TZeltaWindowSelect_CleanTitle); null: the window has no name
  const char* TypeName;  // its window type, e.g. "_NET_WM_WINDOW_TYPE_NORMAL"; null: none set
  uint8_t Transient;     // the window is declared transient for another (a dialog)
  uint8_t Focused;       // the window, or a window inside it, has the focus
};

// A standard window: type NORMAL, or no type and not transient (the window-manager default).
bool TZeltaWindowSelect_IsStandard(const TZeltaWindowRecord& record);

// Visits the records in order: the first focused standard window is chosen (*focused = true);
// otherwise the first standard window met. -1 when there is no standard window with a title.
int64_t TZeltaWindowSelect_Choose(const TZeltaWindowRecord* records, uint64_t count, bool* focused);

// Makes the title text: "macOS: " (the prefix the provider expects) followed by the chosen
// window's title, or by "No Window". Returns whether a focused standard window was found.
bool TZeltaWindowSelect_Title(const TZeltaWindowRecord* records, uint64_t count, TZeltaMemory* title);

// Copies a window name as valid UTF-8 of at most min(ZELTA_WINDOW_TITLE_MAX, outSize - 1) bytes:
// bytes that do not form a valid character become '?', control characters a blank, and a cut
// never splits a character. latin1: the bytes are ISO-8859-1 and are converted. Returns the
// length written (out is always NUL-terminated when outSize > 0).
size_t TZeltaWindowSelect_CleanTitle(const uint8_t* bytes, size_t length, bool latin1, char* out,
                                     size_t outSize);
