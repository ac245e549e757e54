// Writing: the growing text block, locale-free numbers, string escapes and EncodeJSON.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaJSON_Internal.h"

// ---- TZeltaJSONText ----

TZeltaJSONText::~TZeltaJSONText() {
  // The destructor wipes the whole capacity, not just Length, because bytes past Length may still
  // hold text that an earlier Reset left unwiped.
  if (Data) {
    explicit_bzero(Data, Capacity);
    free(Data);
  }
}

// Append is a no-op once Failed is set: the flag stays until Reset, so a caller can chain many
// appends and check Failed once at the end.
bool TZeltaJSONText::Append(const void* bytes, uint64_t length) {
  if (Failed) return false;
  if (length == 0) return true;
  // The content is capped at UINT64_MAX / 4, so the doubling below stays under UINT64_MAX / 2 and
  // cannot overflow; a null source with a nonzero length also marks the text as failed.
  if (!bytes || length > UINT64_MAX / 4 - Length) {
    Failed = true;
    return false;
  }
  if (Length + length > Capacity) {
    // Growth starts at 256 bytes and doubles: with capacity 256 and length 200, appending 100
    // bytes gives a capacity of 512.
    uint64_t wanted = Capacity ? Capacity : 256;
    while (wanted < Length + length) wanted *= 2;
    // A fresh block instead of realloc, so the old bytes can be wiped.
    uint8_t* grown = static_cast<uint8_t*>(malloc(wanted));
    if (!grown) {
      Failed = true;
      return false;
    }
    if (Data) {
      memcpy(grown, Data, Length);
      explicit_bzero(Data, Capacity);
      free(Data);
    }
    Data = grown;
    Capacity = wanted;
  }
  memcpy(Data + Length, bytes, length);
  Length += length;
  return true;
}

// Reset keeps the block and its capacity for reuse and wipes only the used bytes.
void TZeltaJSONText::Reset() {
  if (Data) explicit_bzero(Data, Length);
  Length = 0;
  Failed = false;
}

bool TZeltaJSONText::Append(const char* text) { return text ? Append(text, strlen(text)) : false; }

// ---- numbers and escapes ----

bool TZeltaJSON_FormatFloat(float value, char* output, size_t size) {
  // A null or zero-sized buffer is the only case that leaves output untouched.
  if (!output || size == 0) return false;
  output[0] = '\0';
  // NaN and infinities give an empty string and still return true.
  if (!std::isfinite(value)) return true;
  // to_chars gives printf's "%.2f" digits but never the locale's decimal point.
  std::to_chars_result result =
      std::to_chars(output, output + size - 1, static_cast<double>(value), std::chars_format::fixed, 2);
  // On failure the output is an empty string: with size 5, 123.5 needs "123.50" (six characters)
  // and fails, while 3.14159 gives "3.14".
  if (result.ec != std::errc()) {
    output[0] = '\0';
    return false;
  }
  *result.ptr = '\0';
  return true;
}

// Bytes from 0x80 up pass through unchanged, so UTF-8 text keeps its multibyte sequences as they
// are.
bool TZeltaJSON_AppendEscaped(TZeltaJSONText* output, const uint8_t* bytes, uint64_t length) {
  static const char hexDigits[] = "0123456789abcdef";
  uint64_t runStart = 0;
  for (uint64_t i = 0; i < length; ++i) {
    uint8_t byte = bytes[i];
    // Unescaped bytes are not copied one at a time; the whole run since runStart is appended when
    // the next escaped byte or the end is reached.
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    output->Append(bytes + runStart, i - runStart);
    runStart = i + 1;
    char escape[7] = {'\\', 0, 0, 0, 0, 0, 0};
    uint64_t escapeLength = 2;
    switch (byte) {
      case '"': escape[1] = '"'; break;
      case '\\': escape[1] = '\\'; break;
      case '\b': escape[1] = 'b'; break;
      case '\f': escape[1] = 'f'; break;
      case '\n': escape[1] = 'n'; break;
      case '\r': escape[1] = 'r'; break;
      case '\t': escape[1] = 't'; break;
      default:
        escape[1] = 'u';
        escape[2] = '0';
        escape[3] = '0';
        escape[4] = hexDigits[byte >> 4];
        escape[5] = hexDigits[byte & 0x0F];
        escapeLength = 6;
        break;
    }
    output->Append(escape, escapeLength);
  }
  output->Append(bytes + runStart, length - runStart);
  // The result reflects the text's sticky Failed flag, so a failure from any earlier append also
  // makes this return false.
  return !output->Failed;
}

// ---- EncodeJSON ----

namespace {

// Gives a non-null pointer even for an empty buffer, so callers can pass it straight to Append.
const uint8_t* BytesOf(const TZeltaMemory& memory) {
  return memory.FileData ? memory.FileData : reinterpret_cast<const uint8_t*>("");
}

void AppendMember(TZeltaJSONText* text, TValueJSON* member) {
  text->Append('"');
  TZeltaJSON_AppendEscaped(text, BytesOf(member->Name), member->Name.Count());
  text->Append("\":");
  // An empty value is written as null, whatever IsObjectValue says.
  if (member->Value.Count() == 0) {
    text->Append("null");
    return;
  }
  // ScapeValue is written on both sides of the value, so whatever it holds delimits it.
  text->Append(BytesOf(member->ScapeValue), member->ScapeValue.Count());
  // Raw values (numbers, literals, nested documents) are JSON already; string values are escaped.
  if (member->IsObjectValue)
    text->Append(BytesOf(member->Value), member->Value.Count());
  else
    TZeltaJSON_AppendEscaped(text, BytesOf(member->Value), member->Value.Count());
  text->Append(BytesOf(member->ScapeValue), member->ScapeValue.Count());
}

}  // namespace

bool TZeltaJSON::EncodeJSON(bool forceArray) {
  ZTRACE();
  // Both outputs are cleared first, so every failure return leaves them empty, apart from the
  // encryption failures below, which keep the plaintext in DataJSONPlain.
  DataJSON.Clear();
  DataJSONPlain.Clear();
  TZeltaJSONText text;
  uint64_t objects = ListArray.Count();
  // One object gives a bare {...}. Two or more objects, or forceArray, give [..., ...]. No objects
  // give [] when ReadAsArray is set and an empty text otherwise.
  bool brackets = forceArray || objects > 1 || (objects == 0 && ReadAsArray);
  if (brackets) text.Append('[');
  for (uint64_t i = 0; i < objects; ++i) {
    TZeltaList* members = static_cast<TZeltaList*>(ListArray.GetItem(i));
    if (!members) {
      ZLOG(ZLVL_ERROR, "Falha ao recuperar a lista countArray=[%d]\n", static_cast<int>(i));
      return false;
    }
    if (i > 0) text.Append(',');
    text.Append('{');
    for (uint64_t j = 0; j < members->Count(); ++j) {
      TValueJSON* member = static_cast<TValueJSON*>(members->GetItem(j));
      if (!member) {
        ZLOG(ZLVL_ERROR, "Falha ao recuperar Valor, ValueTmp is NULL count=[%d]\n", static_cast<int>(j));
        return false;
      }
      if (j > 0) text.Append(',');
      AppendMember(&text, member);
    }
    text.Append('}');
  }
  if (brackets) text.Append(']');
  if (text.Failed) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o texto do JSON, tamanho=[%llu]\n", static_cast<unsigned long long>(text.Length));
    return false;
  }
  // An empty text (no objects and no brackets) counts as success, with both outputs left empty.
  if (text.Length == 0) return true;
  if (!DataJSONPlain.LoadFromMemory(text.Data, text.Length)) return false;
  if (CryptoAlgoritm == TCA_None) {
    // Without a cipher DataJSON holds the same text as DataJSONPlain; if that copy fails, the
    // plaintext is cleared too.
    if (DataJSON.LoadFromMemory(text.Data, text.Length)) return true;
    DataJSONPlain.Clear();
    return false;
  }
  // The text zero-padded to whole blocks and enciphered in ECB; DataJSON gets the raw ciphertext.
  uint16_t block = 0;
  // The block size is only requested here; failing to get it aborts before any key is used.
  if (!TZeltaCrypto::GetCryptoMultipleOutput(CryptoAlgoritm, 0, &block, 0)) {
    ZLOG(ZLVL_ERROR, "Falha ao pegar GetCryptoMultipleOutput\n");
    return false;
  }
  TZeltaCrypto crypto;
  if (!crypto.Config(CryptoAlgoritm, KeyCipher.FileData, static_cast<uint8_t>(KeyCipher.Count()), 1) ||
      !crypto.Add(&DataJSONPlain) || !crypto.Padding(TCP_ZeroPadding) || !crypto.Compute(TCM_ECB)) {
    ZLOG(ZLVL_ERROR, "Falha ao cifrar o JSON, CryptoAlgoritm=[%x]\n", CryptoAlgoritm);
    return false;
  }
  // DataJSONPlain keeps the plaintext alongside the ciphertext.
  return DataJSON.LoadFromMemory(crypto.DataResult.FileData, crypto.DataResult.Count());
}
