// TZeltaMemory: formatted appends and conversions (hex text and bytes, narrow and wide
// characters, upper case). Temporary texts that may hold secrets are zeroed before freeing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"
#include "TZeltaMemory_Internal.h"
#include "TZeltaRotPadroes.h"

namespace {

// Content is capped one below the type's maximum so that the content plus its trailing NUL still
// has a representable block size.
constexpr uint64_t kMaxContent = UINT64_MAX - 1;
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Hex texts are turned into bytes in chunks of this many bytes.
constexpr uint64_t kHexChunk = 20;

// text must hold 2 * pairs characters. They are converted through a 20-byte stack chunk that is
// appended after each fill, so 45 pairs are added as chunks of 20, 20 and 5. If an append fails,
// the chunks already added stay in the buffer. The chunk is zeroed before returning.
bool AppendHexPairs(TZeltaMemory* memory, const char* text, uint64_t pairs) {
  uint8_t chunk[kHexChunk];
  bool ok = true;
  for (uint64_t done = 0; ok && done < pairs;) {
    uint64_t count = pairs - done < kHexChunk ? pairs - done : kHexChunk;
    for (uint64_t i = 0; i < count; i++) {
      const char* pair = text + 2 * (done + i);
      chunk[i] = static_cast<uint8_t>((TZeltaMemory_HexNibble(pair[0]) << 4) | TZeltaMemory_HexNibble(pair[1]));
    }
    ok = memory->Add(chunk, count);
    done += count;
  }
  explicit_bzero(chunk, sizeof(chunk));
  return ok;
}

// Replaces the content by another buffer's, leaving the hash result as it is.
bool ReplaceContent(TZeltaMemory* memory, const TZeltaMemory& source) {
  // ResultData is detached while LoadFromMemory runs and restored afterwards, so the previous hash
  // result survives the reload whatever that call does to those fields. An empty source passes ""
  // with length 0.
  uint8_t* resultData = memory->ResultData;
  uint64_t resultLength = memory->LenResultData;
  memory->ResultData = nullptr;
  memory->LenResultData = 0;
  bool ok = memory->LoadFromMemory(source.FileData ? source.FileData : reinterpret_cast<const uint8_t*>(""),
                                   source.LenFileData);
  memory->ResultData = resultData;
  memory->LenResultData = resultLength;
  return ok;
}

}  // namespace

uint8_t TZeltaMemory_HexNibble(char character) {
  if (character >= '0' && character <= '9') return static_cast<uint8_t>(character - '0');
  if (character >= 'A' && character <= 'F') return static_cast<uint8_t>(character - 'A' + 10);
  if (character >= 'a' && character <= 'f') return static_cast<uint8_t>(character - 'a' + 10);
  return 0;
}

bool TZeltaMemory_IsHexDigit(char character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F') ||
         (character >= 'a' && character <= 'f');
}

// ---- formatted appends ------------------------------------------------------------------------

bool TZeltaMemory::AddFormat(const char* format, ...) {
  ZTRACE();
  if (!format) return false;
  va_list arguments;
  va_start(arguments, format);
  va_list measure;
  va_copy(measure, arguments);
  // The count is measured on a copy because a va_list that has been used up cannot be read again
  // for the real write. needed does not count the NUL, which is why one byte is added to the size.
  int needed = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0) {
    va_end(arguments);
    return false;
  }
  uint64_t size = static_cast<uint64_t>(needed) + 1;
  char* text = static_cast<char*>(malloc(size));
  if (!text) {
    va_end(arguments);
    return false;
  }
  int written = vsnprintf(text, size, format, arguments);
  va_end(arguments);
  // Only the formatted characters are appended, not the terminating NUL that vsnprintf wrote.
  bool ok = written == needed && Add(static_cast<const void*>(text), static_cast<uint64_t>(needed));
  TZeltaMemory_WipeAndFree(text, size);
  return ok;
}

// ---- hex texts --------------------------------------------------------------------------------

bool TZeltaMemory::AddToHexAscii(const void* bytes, uint64_t length, uint32_t lineEvery, bool prefixed) {
  if (!bytes) return false;
  if (length == 0) return true;
  // At most "0xFF,\n" per byte.
  if (length > (kMaxContent - 1) / 6) return false;
  uint64_t capacity = length * 6 + 1;
  char* text = static_cast<char*>(malloc(capacity));
  if (!text) return false;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  uint64_t used = 0;
  // Because i counts from 1, i % lineEvery counts bytes already written. For example, bytes 0A FF
  // 01 with a prefix and lineEvery 2 give "0x0A,0xFF,\n0x01". No comma or line break follows the
  // last byte.
  for (uint64_t i = 1; i <= length; i++) {
    uint8_t byte = data[i - 1];
    if (prefixed) {
      text[used++] = '0';
      text[used++] = 'x';
    }
    text[used++] = kHexDigits[byte >> 4];
    text[used++] = kHexDigits[byte & 0x0F];
    if (prefixed && i < length) text[used++] = ',';
    if (lineEvery > 0 && i > 1 && i < length && i % lineEvery == 0) text[used++] = '\n';
  }
  // Only the used characters are appended. The rest of the block was never written.
  bool ok = Add(static_cast<const void*>(text), used);
  TZeltaMemory_WipeAndFree(text, capacity);
  return ok;
}

bool TZeltaMemory::AddHexAsciiToChar(const char* text, int64_t length) {
  if (!text) return false;
  uint64_t digits = length < 0 ? strlen(text) : static_cast<uint64_t>(length);
  // A negative length reads the text up to its NUL. An empty text or an odd number of digits is
  // rejected before anything is appended.
  if (digits < 1 || digits % 2 != 0) return false;
  return AppendHexPairs(this, text, digits / 2);
}

bool TZeltaMemory::AddToHex(const char* text) {
  if (!text) return false;
  uint64_t digits = strlen(text);
  // Every character is checked before any byte is added, so text that is not hex leaves the buffer
  // unchanged.
  for (uint64_t i = 0; i < digits; i++)
    if (!TZeltaMemory_IsHexDigit(text[i])) return false;
  // A single digit appends nothing and still succeeds. With an odd count the last digit is
  // dropped, so "ABC" adds the single byte 0xAB.
  if (digits < 2) return true;
  return AppendHexPairs(this, text, digits / 2);
}

// ---- narrow and wide characters ---------------------------------------------------------------

bool TZeltaMemory::AddToChar(const wchar_t* wideText, int64_t count) {
  if (!wideText || count <= 0) return false;
  uint64_t n = static_cast<uint64_t>(count);
  char* text = static_cast<char*>(malloc(n));
  if (!text) return false;
  for (uint64_t i = 0; i < n; i++) text[i] = static_cast<char>(wideText[i] & 0xFF);
  bool ok = Add(static_cast<const void*>(text), n);
  TZeltaMemory_WipeAndFree(text, n);
  return ok;
}

bool TZeltaMemory::AddToWCHAR(const char* text, int64_t count) {
  if (!text || count <= 0) return false;
  uint64_t n = static_cast<uint64_t>(count);
  // The bound keeps (n + 1) * sizeof(wchar_t) within kMaxContent.
  if (n > kMaxContent / sizeof(wchar_t) - 1) return false;
  uint64_t bytes = (n + 1) * sizeof(wchar_t);
  wchar_t* wide = static_cast<wchar_t*>(malloc(bytes));
  if (!wide) return false;
  // Going through unsigned char widens byte 0xE9 to 0x00E9 instead of a negative value.
  for (uint64_t i = 0; i < n; i++) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  wide[n] = L'\0';
  // The wide NUL is part of the content.
  bool ok = Add(static_cast<const void*>(wide), bytes);
  TZeltaMemory_WipeAndFree(wide, bytes);
  return ok;
}

// ---- in-place conversions ---------------------------------------------------------------------

TQVError TZeltaMemory::ToHex() {
  // For example, content "4142" becomes the two bytes "AB", while "41 42" holds a space and
  // becomes empty. The result is QVERR_SUCCESS whenever there was content.
  if (LenFileData == 0) return QVERR_NO_INPUT;
  TZeltaMemory bytes;
  // Content that is not hex text becomes empty.
  if (!bytes.AddToHex(Text())) bytes.Clear();
  ReplaceContent(this, bytes);
  return QVERR_SUCCESS;
}

TQVError TZeltaMemory::ToHexAscii() {
  if (LenFileData == 0) return QVERR_NO_INPUT;
  TZeltaMemory text;
  // For example, content "AB" becomes "4142", with no prefix or line breaks.
  text.AddToHexAscii(FileData, LenFileData, 0, false);
  ReplaceContent(this, text);
  return QVERR_SUCCESS;
}

TQVError TZeltaMemory::ToUpper() {
  if (LenFileData == 0) return QVERR_NO_INPUT;
  // Only ASCII a-z are changed. Bytes 0x80 and above are left as they are.
  for (uint64_t i = 0; i < LenFileData; i++)
    if (FileData[i] >= 'a' && FileData[i] <= 'z') FileData[i] = static_cast<uint8_t>(FileData[i] - ('a' - 'A'));
  return QVERR_SUCCESS;
}

// The content bytes in FileData are converted, not the hash result. The static empty text is reset
// on each call because a caller may have written into it.
char* TZeltaMemory::GetResultHexAscii() {
  static char empty[1];
  empty[0] = '\0';
  if (LenFileData > kMaxContent / 2) return empty;
  char* text = QVRP.AllocControl_GetNextBuffer(LenFileData * 2);
  if (!text) return empty;
  for (uint64_t i = 0; i < LenFileData; i++) {
    text[2 * i] = kHexDigits[FileData[i] >> 4];
    text[2 * i + 1] = kHexDigits[FileData[i] & 0x0F];
  }
  text[2 * LenFileData] = '\0';
  return text;
}
