// Helpers shared by the TZeltaJSON source files (and their tests) only.
#pragma once

#include <cstddef>
#include <cstdint>

// A growing text block (capacity doubles, so long documents are built in linear time); the
// bytes are wiped before the block is released, as documents may carry tokens.
class TZeltaJSONText {
 public:
  TZeltaJSONText() : Data(nullptr), Length(0), Capacity(0), Failed(false) {}
  ~TZeltaJSONText();
  TZeltaJSONText(const TZeltaJSONText&) = delete;
  TZeltaJSONText& operator=(const TZeltaJSONText&) = delete;

  // False (and Failed set) when memory runs out; later appends then do nothing.
  bool Append(const void* bytes, uint64_t length);
  bool Append(const char* text);
  bool Append(char byte) { return Append(&byte, 1); }
  // Empties the text (wiped), keeping the block for reuse.
  void Reset();

  uint8_t* Data;
  uint64_t Length;
  uint64_t Capacity;
  bool Failed;
};

// "%.2f" of the value with '.' as decimal point whatever the locale; an empty text for NaN and
// the infinities, which JSON cannot express. Size 64 holds any float.
bool TZeltaJSON_FormatFloat(float value, char* output, size_t size);

// Appends the bytes as the inside of a JSON string: '"', '\' and control characters escaped.
bool TZeltaJSON_AppendEscaped(TZeltaJSONText* output, const uint8_t* bytes, uint64_t length);
