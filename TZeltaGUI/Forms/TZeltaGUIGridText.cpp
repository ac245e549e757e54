// Cell texts made safe to draw.
#include "TZeltaGUIGridText.h"

#include <string>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace {

// Bytes from 0xA0 upward are printable ISO-8859-1 characters and pass through unchanged.
bool IsControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F); }

}  // namespace

uint32_t TZeltaGUIGrid_ReplaceControlCharacters(TZeltaMemory* Value) {
  if (!Value || Value->Count() == 0 || !Value->FileData) return 0;
  const uint8_t* data = Value->FileData;
  uint64_t count = Value->Count();
  std::string cleaned;
  cleaned.reserve(count);
  uint32_t changed = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t byte = data[i];
    if (byte == '\n' || !IsControl(byte)) {
      cleaned.push_back(static_cast<char>(byte));
    } else if (byte == '\r' && i + 1 < count && data[i + 1] == '\n') {
      ++changed;
    } else {
      cleaned.push_back(kZeltaGUICellControlReplacement);
      ++changed;
    }
  }
  // With nothing changed, the buffer is left as it was.
  if (changed == 0) return 0;
  Value->Clear();
  if (!cleaned.empty()) Value->Add(cleaned.data(), cleaned.size());
  return changed;
}

bool TZeltaGUIGrid_SetValueUTF8(TZeltaMemory* Value, const char* Utf8Text) {
  if (!Value) return false;
  Value->Clear();
  if (!Utf8Text) return false;
  if (!QVRP.UTF8ToMemory(Utf8Text, Value)) {
    // Cleared again so a failed conversion leaves no partial text.
    Value->Clear();
    return false;
  }
  // The count of replacements is ignored; success depends only on the conversion.
  TZeltaGUIGrid_ReplaceControlCharacters(Value);
  return true;
}
