// Text, hex and conversion routines of the run-time record.
//
// Map:
//   hex texts                  CharToHexAscii, HexAsciiToChar, ConvHexNibleToChar, CheckHasOnlyHexNible,
//                              convByte, ToByte
//   copies                     CopyMemXOR (member and plain), CopyMemInverseBytes, CopyMemInverse,
//                              InverseBytes, strcpy_PBlank, strcpy_RPadding, RemoveChar
//   search and comparison      FindBuffInBuff, HasOnlyNumber, HostnameIsIPV4, ValorEntreRef, strcmp, memcmp
//   case and character width   UpperCase, ToChar (wide), strcpy, strncpy
//   numbers and small texts    ToInt, ToFloat, ToChar (integer), FormatStr, CRC_Sum, CRC_XOR, CRC_Sum32Bits
// The character-set routines (UTF8ToMemory, TZeltaIconv) are in TZeltaIconv.cpp.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Returned when not even a ring block could be had: callers always get a text.
thread_local char emptyText[1];

// Clears the byte on every call, so a caller that wrote into an earlier empty result still gets an
// empty text; being thread_local, each thread has its own.
char* EmptyText() {
  emptyText[0] = '\0';
  return emptyText;
}

// Static results of the two hex decoders: 1024 bytes each, plus a NUL that is never written.
enum : uint32_t { HEX_STATIC_SIZE = 1024 };
// Both results are plain statics shared by every thread: each call of its decoder overwrites the
// previous result, so callers copy it before the next call.
unsigned char hexAsciiResult[HEX_STATIC_SIZE + 1];
unsigned char hexNibleResult[HEX_STATIC_SIZE + 1];

// Gives the value 0 to 15 of one hex digit in either case, or -1; each caller picks its own
// replacement for -1.
int HexValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

// Characters of a number text that are read: the first 19 at most, never past a NUL.
enum : size_t { NUMBER_TEXT_MAX = 19 };

// A negative length means "up to the NUL", but either way at most 19 characters count: length 5 on
// "123" gives 3, and length -1 on a 30-digit text gives 19.
size_t NumberTextLength(const char* text, int64_t length) {
  size_t limit = NUMBER_TEXT_MAX;
  if (length >= 0 && static_cast<uint64_t>(length) < limit) limit = static_cast<size_t>(length);
  return strnlen(text, limit);
}

// The length comes from NumberTextLength, so it is at most 19 and the copy plus NUL fits in
// digits; the copy also gives strtoll a terminated text when the caller's length stops mid-string.
int32_t ParseInt(const char* text, size_t length) {
  char digits[NUMBER_TEXT_MAX + 1];
  memcpy(digits, text, length);
  digits[length] = '\0';
  // strtoll over 19 characters cannot overflow silently: it saturates and the clamp does the rest.
  long long value = strtoll(digits, nullptr, 10);
  // Out-of-range values clamp instead of wrapping, so "99999999999" gives INT32_MAX.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Uses the same bounded copy as ParseInt, so a length shorter than the text cuts the number there:
// "3.14159" with length 4 reads 3.14.
float ParseFloat(const char* text, size_t length) {
  char digits[NUMBER_TEXT_MAX + 1];
  memcpy(digits, text, length);
  digits[length] = '\0';
  // Numbers from peers and files always use ".": read them under the C locale, whatever the
  // host program set.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // The C locale object is made once, on first use; if newlocale fails, strtod reads under the
  // process locale instead.
  double value = cLocale ? strtod_l(digits, nullptr, cLocale) : strtod(digits, nullptr);
  // A double beyond the float range would not convert safely.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// Upper case of a wide character: characters beyond 16 bits are kept as they are.
wchar_t UpperWide(wchar_t character) {
  uint32_t code = static_cast<uint32_t>(character);
  if (code > 0xFFFF) return character;
  return static_cast<wchar_t>(towupper(static_cast<wint_t>(code)));
}

// The key repeats over the input, so a 3-byte key on 5 input bytes uses key bytes 0, 1, 2, 0, 1.
// keyLength must not be zero, which every caller checks first.
void XorInto(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length, uint8_t* output) {
  uint64_t k = 0;
  for (uint64_t i = 0; i < length; ++i) {
    output[i] = static_cast<uint8_t>(input[i] ^ key[k]);
    if (++k == keyLength) k = 0;
  }
}

// Reversed copy that stays correct when the two ranges overlap (in-place included).
void ReverseCopy(uint8_t* destination, const uint8_t* source, uint64_t length) {
  // The ranges overlap when each starts before the other ends; touching ranges such as source
  // [0,4) and destination [4,8) do not count.
  bool overlap = destination < source + length && source < destination + length;
  if (!overlap) {
    for (uint64_t i = 0; i < length; ++i) destination[i] = source[length - 1 - i];
    return;
  }
  // Reversing in place without this snapshot would read bytes already overwritten from the other
  // end.
  std::vector<uint8_t> copy(source, source + length);
  for (uint64_t i = 0; i < length; ++i) destination[i] = copy[length - 1 - i];
}

void PadCopy(char* destination, const char* source, uint64_t width, char pad) {
  if (!destination) return;
  // strnlen stops at width, so a longer source is cut to width characters and a null source gives
  // pure padding.
  uint64_t copied = source ? strnlen(source, width) : 0;
  if (copied) memcpy(destination, source, copied);
  // Fills the rest with pad but writes no terminator: "ab" at width 5 with ' ' gives exactly the
  // five bytes "ab   ".
  memset(destination + copied, pad, width - copied);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hex texts

char* TZeltaRotPadroes::CharToHexAscii(const void* data, uint64_t length, uint32_t lineWidth, bool listForm) {
  if (!data || length == 0) {
    ZLOG(ZLVL_ERROR, "%s: Parametro invalido, buff=[%p] lenBuff=[%d]\n", __func__, data, static_cast<int>(length));
    return EmptyText();
  }
  // "0x%02X," and a line feed: at most six characters per byte.
  char* text = length < UINT64_MAX / 8 ? AllocControl_GetNextBuffer(length * 6) : nullptr;
  if (!text) {
    ZLOG(ZLVL_ERROR, "Erro no AllocControl_GetNextBuffer na %s\n", __func__);
    return EmptyText();
  }
  static const char digits[] = "0123456789ABCDEF";
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  char* out = text;
  for (uint64_t i = 0; i < length; ++i) {
    // k is the 1-based count of bytes written so far, and it drives both the comma test and the
    // line-feed test.
    uint64_t k = i + 1;
    if (listForm) {
      *out++ = '0';
      *out++ = 'x';
    }
    *out++ = digits[bytes[i] >> 4];
    *out++ = digits[bytes[i] & 0x0F];
    // No comma follows the last byte, so three bytes in list form give "0x01,0x02,0x03".
    if (listForm && k != length) *out++ = ',';
    // A line feed follows every lineWidth-th byte except the last: 40 bytes at width 16 break
    // after bytes 16 and 32. At width 1 the k > 1 test keeps bytes 1 and 2 on the first line.
    if (lineWidth != 0 && k % lineWidth == 0 && k > 1 && k != length) *out++ = '\n';
  }
  *out = '\0';
  return text;
}

// Produces the plain digit form, with no "0x" and no commas.
char* TZeltaRotPadroes::CharToHexAscii(const unsigned char* data, uint64_t length, uint32_t lineWidth) {
  return CharToHexAscii(static_cast<const void*>(data), length, lineWidth, false);
}

unsigned char* TZeltaRotPadroes::HexAsciiToChar(const char* hexText) {
  // The whole buffer is zeroed first, so bytes past the decoded ones read as zero; the decoded
  // length is not returned, so callers must already know it.
  memset(hexAsciiResult, 0, sizeof(hexAsciiResult));
  if (!hexText) return hexAsciiResult;
  // At most 2048 characters are read, giving at most 1024 bytes, and an odd last character is
  // ignored: "ABC" gives the single byte 0xAB.
  size_t pairs = strnlen(hexText, HEX_STATIC_SIZE * 2) / 2;
  for (size_t i = 0; i < pairs; ++i) {
    int high = HexValue(hexText[2 * i]);
    int low = HexValue(hexText[2 * i + 1]);
    // A bad high digit counts as F, and a bad low digit makes the whole byte 0xFF: "G5" gives 0xF5
    // and "1Z" gives 0xFF.
    if (high < 0) high = 0x0F;
    hexAsciiResult[i] = low < 0 ? 0xFF : static_cast<unsigned char>((high << 4) | low);
  }
  return hexAsciiResult;
}

// Has the same layout and limits as HexAsciiToChar, but with its own static result.
unsigned char* TZeltaRotPadroes::ConvHexNibleToChar(const char* hexText) {
  memset(hexNibleResult, 0, sizeof(hexNibleResult));
  if (!hexText) return hexNibleResult;
  size_t pairs = strnlen(hexText, HEX_STATIC_SIZE * 2) / 2;
  for (size_t i = 0; i < pairs; ++i) {
    int high = HexValue(hexText[2 * i]);
    int low = HexValue(hexText[2 * i + 1]);
    // Here a bad digit counts as 0 instead, so "G5" gives 0x05 and "1Z" gives 0x10.
    hexNibleResult[i] = static_cast<unsigned char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
  }
  return hexNibleResult;
}

// A null or empty text is never hex; with evenLength set, "ABC" fails while "ABCD" passes.
bool TZeltaRotPadroes::CheckHasOnlyHexNible(const char* text, bool evenLength) {
  if (!text || !*text) return false;
  size_t length = 0;
  for (; text[length]; ++length) {
    if (HexValue(text[length]) < 0) return false;
  }
  return !evenLength || length % 2 == 0;
}

// Marks a non-hex character with 255, while ToByte maps it to 0, so only convByte lets a caller
// tell 'x' apart from '0'.
uint8_t TZeltaRotPadroes::convByte(char character) {
  int value = HexValue(character);
  return value < 0 ? 255 : static_cast<uint8_t>(value);
}

uint8_t TZeltaRotPadroes::ToByte(char character) {
  int value = HexValue(character);
  return value < 0 ? 0 : static_cast<uint8_t>(value);
}

// ---------------------------------------------------------------------------------------------
// Copies

bool TZeltaRotPadroes::CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length,
                                  uint8_t* output) {
  // Any null pointer or zero length returns false with nothing written; input and output may be
  // the same buffer, since each byte is read before it is written.
  if (!key || keyLength == 0 || !input || length == 0 || !output) return false;
  XorInto(key, keyLength, input, length, output);
  return true;
}

bool TZeltaRotPadroes::CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length,
                                  TZeltaMemory* output, bool clearFirst) {
  if (!output || !key || keyLength == 0 || !input || length == 0) return false;
  // The result is built in a scratch vector first, so output changes only after the whole XOR is
  // done.
  std::vector<uint8_t> result(length);
  XorInto(key, keyLength, input, length, result.data());
  // Without clearFirst, the XORed bytes are appended to whatever output already holds.
  if (clearFirst) output->Clear();
  bool added = output->Add(result.data(), length);
  // The scratch copy is wiped before the vector frees it, so the XOR result does not stay behind
  // in freed heap memory.
  memset(result.data(), 0, result.size());
  return added;
}

uint8_t CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length, uint8_t* output) {
  if (!key || keyLength == 0 || !input || length == 0 || !output) return 0;
  XorInto(key, keyLength, input, length, output);
  // The returned count keeps only 8 bits: 300 bytes report 44 and 256 bytes report 0, although
  // every byte is written.
  return static_cast<uint8_t>(length);
}

// Any length works, zero included, and destination may overlap source; the return is the length
// given.
uint64_t TZeltaRotPadroes::CopyMemInverseBytes(uint8_t* destination, const uint8_t* source, uint64_t length) {
  if (!destination || !source) {
    ZLOG(ZLVL_ERROR, "Parametro invalido na Falha CopyMemInverseBytes, buffDest=[%p] buffOrigem=[%p]\n",
         static_cast<void*>(destination), static_cast<const void*>(source));
    return 0;
  }
  ReverseCopy(destination, source, length);
  return length;
}

// Works like CopyMemInverseBytes but takes a 32-bit length.
uint32_t CopyMemInverse(uint8_t* destination, const uint8_t* source, uint32_t length) {
  if (!destination || !source) {
    ZLOG(ZLVL_ERROR, "Parametro invalido na Falha CopyMemInverse, buffDest=[%p] buffOrigem=[%p]\n",
         static_cast<void*>(destination), static_cast<const void*>(source));
    return 0;
  }
  ReverseCopy(destination, source, length);
  return length;
}

uint64_t TZeltaRotPadroes::InverseBytes(uint8_t* buffer, uint64_t length) {
  if (!buffer) {
    ZLOG(ZLVL_ERROR, "Parametro invalido na Falha InverseBytes, buffDest=[%p] Buff=[%p]\n", static_cast<void*>(buffer),
         static_cast<void*>(buffer));
    return 0;
  }
  // Odd lengths keep their middle byte in place: 5 bytes take 2 swaps, and the swap count, not the
  // length, is returned.
  uint64_t swaps = length / 2;
  for (uint64_t i = 0; i < swaps; ++i) {
    uint8_t kept = buffer[i];
    buffer[i] = buffer[length - 1 - i];
    buffer[length - 1 - i] = kept;
  }
  return swaps;
}

// Makes a blank-padded fixed-width copy; as in PadCopy, no NUL is added.
void TZeltaRotPadroes::strcpy_PBlank(char* destination, const char* source, uint64_t width) {
  PadCopy(destination, source, width, ' ');
}

void TZeltaRotPadroes::strcpy_RPadding(char* destination, const char* source, uint64_t width, char pad) {
  PadCopy(destination, source, width, pad);
}

uint64_t TZeltaRotPadroes::RemoveChar(uint8_t* buffer, uint64_t length, const uint8_t* pattern,
                                      uint64_t patternLength) {
  if (!buffer || length == 0 || !pattern || patternLength == 0) return 0;
  uint64_t removed = 0;
  uint64_t current = length;
  // After a removal the scan moves on one position, so an occurrence right behind it stays.
  for (uint64_t i = 0; i + patternLength <= current; ++i) {
    if (::memcmp(buffer + i, pattern, patternLength) != 0) continue;
    // Shifts the tail left over the match, moving only up to the current, shrinking length, so
    // bytes beyond it are never read.
    memmove(buffer + i, buffer + i + patternLength, current - i - patternLength);
    current -= patternLength;
    removed += patternLength;
  }
  // The bytes freed at the end are zeroed and the buffer keeps its size: removing "ab" from "xaby"
  // leaves "xy" plus two zero bytes and returns 2.
  memset(buffer + current, 0, length - current);
  return removed;
}

// ---------------------------------------------------------------------------------------------
// Search and comparison

bool TZeltaRotPadroes::FindBuffInBuff(const char* text, const char* pattern) {
  // Both texts are measured up to their NUL, so terminators never take part in the search.
  if (!text || !pattern) return false;
  return FindBuffInBuff(text, ::strlen(text), pattern, ::strlen(pattern));
}

bool TZeltaRotPadroes::FindBuffInBuff(const void* text, uint64_t textLength, const void* pattern,
                                      uint64_t patternLength) {
  // An empty pattern, or one longer than the text, is never found.
  if (!text || !pattern || textLength == 0 || patternLength == 0 || patternLength > textLength) return false;
  // memmem matches byte sequences, so NUL bytes inside either buffer match like any other byte.
  return memmem(text, textLength, pattern, patternLength) != nullptr;
}

bool TZeltaRotPadroes::HasOnlyNumber(const void* data, uint64_t length) {
  if (!data || length == 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < length; ++i) {
    // isalnum accepts letters as well as digits under the current C locale, so "12ab" passes and
    // "12.5" does not.
    if (!isalnum(bytes[i])) return false;
  }
  return true;
}

bool TZeltaRotPadroes::HostnameIsIPV4(const char* text) {
  if (!text) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, HostName=[%p]\n", static_cast<const void*>(text));
    return false;
  }
  ZLOG(ZLVL_TRACE_RP, "<%s HostName=[%s]>\n", __func__, text);
  bool result = true;
  int groups = 0;
  const char* p = text;
  while (result) {
    int digits = 0;
    int value = 0;
    // Reading stops after four digits so that a fifth is not consumed; the digits > 3 test then
    // rejects groups such as "1234".
    while (*p >= '0' && *p <= '9' && digits < 4) {
      value = value * 10 + (*p - '0');
      ++digits;
      ++p;
    }
    if (digits == 0 || digits > 3 || value > 255) {
      result = false;
      break;
    }
    ++groups;
    if (*p == '\0') break;
    // A fifth group is refused at its dot, so "1.2.3.4.5" fails, and so does any character other
    // than a dot or a digit.
    if (*p != '.' || groups == 4) {
      result = false;
      break;
    }
    ++p;
  }
  // Texts that end early, such as "1.2.3", stop with fewer than four groups and fail here.
  result = result && groups == 4;
  ZLOG(ZLVL_TRACE_RP, "</%s result=[%d]>\n", __func__, result);
  return result;
}

// Fields count from 1, and the returned pointer points into text without a terminator at the
// field's end, so callers must use length. With "ab;;cd", ';' and n 3 it returns "cd" with
// position 5 and length 2; with n 2 it returns defaultValue with position 4 and length 0.
const char* TZeltaRotPadroes::ValorEntreRef(const char* text, char separator, uint32_t n, const char* defaultValue,
                                            uint32_t* position, uint32_t* length) {
  if (position) *position = 0;
  if (length) *length = 0;
  if (!text || n == 0) return defaultValue;
  uint32_t field = 1;
  const char* start = text;
  while (field < n) {
    const char* next = strchr(start, separator);
    ZLOG(ZLVL_INFO, "separatorAtual=[%d][%d] paramRet=[%p][%p]\n", static_cast<int>(field), static_cast<int>(n),
         static_cast<const void*>(start), static_cast<const void*>(next));
    // strchr with a NUL separator finds the terminator, so this test stops any n above 1 from
    // walking past the end.
    if (!next || separator == '\0') return defaultValue;
    start = next + 1;
    ++field;
  }
  const char* end = strchr(start, separator);
  // When no separator follows, the last field runs to the NUL.
  uint32_t fieldLength = static_cast<uint32_t>(end ? end - start : ::strlen(start));
  if (position) *position = static_cast<uint32_t>(start - text) + 1;
  // position is set even for an empty field, while length stays 0 and defaultValue is returned.
  if (fieldLength == 0) return defaultValue;
  if (length) *length = fieldLength;
  return start;
}

// Wide form of the method above, with the same numbering, position and empty-field rules.
const wchar_t* TZeltaRotPadroes::ValorEntreRef(const wchar_t* text, wchar_t separator, uint32_t n,
                                               const wchar_t* defaultValue, uint32_t* position, uint32_t* length) {
  if (position) *position = 0;
  if (length) *length = 0;
  if (!text || n == 0) return defaultValue;
  uint32_t field = 1;
  const wchar_t* start = text;
  while (field < n) {
    const wchar_t* next = wcschr(start, separator);
    if (!next || separator == L'\0') return defaultValue;
    start = next + 1;
    ++field;
  }
  const wchar_t* end = wcschr(start, separator);
  uint32_t fieldLength = static_cast<uint32_t>(end ? end - start : wcslen(start));
  if (position) *position = static_cast<uint32_t>(start - text) + 1;
  if (fieldLength == 0) return defaultValue;
  if (length) *length = fieldLength;
  return start;
}

// Only tests equality: it returns 0 when both texts have the same length and characters, and -1
// otherwise, including for a null argument, never a positive value.
int TZeltaRotPadroes::strcmp(const char* text, const wchar_t* wideText) {
  if (!text || !wideText) return -1;
  size_t length = ::strlen(text);
  if (length != wcslen(wideText)) return -1;
  for (size_t i = 0; i < length; ++i) {
    // Bytes compare as signed characters, as plain char does here.
    if (static_cast<wchar_t>(static_cast<signed char>(text[i])) != wideText[i]) return -1;
  }
  return 0;
}

int TZeltaRotPadroes::strcmp(const TZeltaMemory* a, const TZeltaMemory* b) {
  // Lengths must match and be non-zero before ::strcmp runs, and it then stops at the first NUL,
  // so bytes after an embedded NUL are not compared.
  if (!a || !b || a->Count() != b->Count() || !a->FileData || !b->FileData || a->Count() == 0) return -1;
  return ::strcmp(a->Text(), b->Text());
}

int TZeltaRotPadroes::memcmp(const TZeltaMemory* a, const TZeltaMemory* b) {
  // Runs the same checks, then compares all Count() bytes; a failed check returns -1, which
  // callers cannot tell apart from "less than".
  if (!a || !b || a->Count() != b->Count() || !a->FileData || !b->FileData || a->Count() == 0) return -1;
  return ::memcmp(a->FileData, b->FileData, a->Count());
}

// ---------------------------------------------------------------------------------------------
// Case and character width

uint64_t TZeltaRotPadroes::UpperCase(TZeltaMemory* buffer) {
  // toupper receives byte values 0 to 255, as it requires; the return is the byte count, or 0 when
  // there was nothing to convert.
  if (!buffer || !buffer->FileData || buffer->Count() == 0) return 0;
  for (uint64_t i = 0; i < buffer->Count(); ++i)
    buffer->FileData[i] = static_cast<uint8_t>(toupper(buffer->FileData[i]));
  return buffer->Count();
}

uint64_t TZeltaRotPadroes::UpperCase(const char* text, TZeltaMemory* buffer) {
  if (!buffer) return 0;
  // When text is the buffer's own data, reloading would clear the very data being copied, so it is
  // uppercased where it is; a null text just uppercases the current contents.
  if (text && text != reinterpret_cast<const char*>(buffer->FileData)) {
    buffer->Clear();
    buffer->Add(text, ::strlen(text));
  }
  return UpperCase(buffer);
}

uint64_t TZeltaRotPadroes::UpperCase(char* text, int64_t length, char* output) {
  if (!text) return 0;
  // A negative length means "up to the NUL", and a null output means in place; no terminator is
  // written, so a separate output needs only count bytes.
  uint64_t count = length < 0 ? ::strlen(text) : static_cast<uint64_t>(length);
  char* target = output ? output : text;
  for (uint64_t i = 0; i < count; ++i)
    target[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
  return count;
}

uint64_t TZeltaRotPadroes::UpperCase(wchar_t* text, int64_t length, wchar_t* output) {
  if (!text) return 0;
  uint64_t count = length < 0 ? wcslen(text) : static_cast<uint64_t>(length);
  wchar_t* target = output ? output : text;
  for (uint64_t i = 0; i < count; ++i) target[i] = UpperWide(text[i]);
  return count;
}

uint64_t TZeltaRotPadroes::UpperCase(const wchar_t* text, TZeltaMemory* buffer) {
  if (!text || !buffer) return 0;
  // The converted characters are appended rather than replacing what buffer holds; an empty text
  // adds nothing and returns 0.
  size_t count = wcslen(text);
  if (count == 0) return 0;
  std::vector<wchar_t> upper(text, text + count);
  for (wchar_t& character : upper) character = UpperWide(character);
  // As raw bytes: the wide-text form of Add takes a character count.
  if (!buffer->Add(static_cast<const void*>(upper.data()), static_cast<uint64_t>(count) * sizeof(wchar_t))) return 0;
  // Returns the character count, not the number of bytes added.
  return count;
}

char* TZeltaRotPadroes::ToChar(const wchar_t* text, int64_t length) {
  if (!text) {
    ZLOG(ZLVL_ERROR, "Parametro invalido BuffInput=[NULL] na ToChar\n");
    return EmptyText();
  }
  uint64_t count = length < 0 ? wcslen(text) : static_cast<uint64_t>(length);
  char* result = AllocControl_GetNextBuffer(count);
  if (!result) {
    ZLOG(ZLVL_ERROR, "Erro no AllocControl_GetNextBuffer na %s\n", __func__);
    return EmptyText();
  }
  // Keeps only the low 8 bits of each wide character: L'A' gives 'A', and U+20AC gives the byte
  // 0xAC.
  for (uint64_t i = 0; i < count; ++i) result[i] = static_cast<char>(text[i] & 0xFF);
  result[count] = '\0';
  return result;
}

void TZeltaRotPadroes::strcpy(char* destination, const wchar_t* text, int64_t length) {
  if (!destination || !text) return;
  // destination must hold count + 1 bytes to take the terminator.
  uint64_t count = length < 0 ? wcslen(text) : static_cast<uint64_t>(length);
  for (uint64_t i = 0; i < count; ++i) destination[i] = static_cast<char>(text[i] & 0xFF);
  destination[count] = '\0';
}

uint64_t TZeltaRotPadroes::strncpy(char* destination, const wchar_t* text, uint64_t maximum) {
  if (!destination || !text) return 0;
  uint64_t count = 0;
  // Stops at maximum characters or at the wide NUL, whichever comes first, and always writes a
  // terminator, so destination needs maximum + 1 bytes.
  while (count < maximum && text[count] != L'\0') {
    destination[count] = static_cast<char>(text[count] & 0xFF);
    ++count;
  }
  destination[count] = '\0';
  return count;
}

void TZeltaRotPadroes::strcpy(wchar_t* destination, const char* text, int64_t length) {
  if (!destination || !text) return;
  // destination must hold count + 1 wide characters.
  uint64_t count = length < 0 ? ::strlen(text) : static_cast<uint64_t>(length);
  // Each byte becomes the wide character of the same value 0 to 255, so 0xE9 becomes U+00E9.
  for (uint64_t i = 0; i < count; ++i) destination[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  destination[count] = L'\0';
}

// ---------------------------------------------------------------------------------------------
// Numbers and small texts

int32_t TZeltaRotPadroes::ToInt(const char* text) { return ToInt(text, -1); }

// A null text gives 0, and so does a text that is not a number; "12abc" gives 12, since strtoll
// stops at the first non-digit.
int32_t TZeltaRotPadroes::ToInt(const char* text, int64_t length) {
  if (!text) return 0;
  return ParseInt(text, NumberTextLength(text, length));
}

float TZeltaRotPadroes::ToFloat(const char* text) { return ToFloat(text, -1); }

// A null text gives 0.0f, and "1e39" clamps to FLT_MAX.
float TZeltaRotPadroes::ToFloat(const char* text, int64_t length) {
  if (!text) return 0.0f;
  return ParseFloat(text, NumberTextLength(text, length));
}

char* TZeltaRotPadroes::ToChar(int32_t value) {
  // The longest int32 text, "-2147483648", has 11 characters, and the NUL makes 12.
  char* text = AllocControl_GetNextBuffer(12);
  if (!text) {
    ZLOG(ZLVL_ERROR, "Erro no AllocControl_GetNextBuffer na %s\n", __func__);
    return EmptyText();
  }
  snprintf(text, 13, "%d", value);
  return text;
}

// The result comes from malloc and belongs to the caller, who must free it; a null format, an
// empty result or a format error all give nullptr.
char* TZeltaRotPadroes::FormatStr(const char* format, va_list arguments) {
  if (!format) return nullptr;
  va_list measure;
  // Each pass works on its own copy, so arguments itself is never advanced and the caller still
  // owns it and must end it.
  va_copy(measure, arguments);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return nullptr;
  char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (!text) return nullptr;
  va_list write;
  va_copy(write, arguments);
  int written = vsnprintf(text, static_cast<size_t>(length) + 1, format, write);
  va_end(write);
  // Output whose length differs between the two passes counts as a failure, so no cut or partial
  // text is returned.
  if (written != length) {
    free(text);
    return nullptr;
  }
  return text;
}

// The sum wraps at 8 bits, so start 0xF0 plus the byte 0x20 gives 0x10. Passing one call's result
// as the next call's start gives the same value as a single call over the joined data.
uint8_t TZeltaRotPadroes::CRC_Sum(uint8_t start, const void* data, uint64_t length) {
  uint8_t sum = start;
  // Null data returns start unchanged, whatever the length.
  if (!data) return sum;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// XORs every byte into start; two equal bytes cancel, so "AA" leaves start as it was, and chaining
// works as in CRC_Sum.
uint8_t TZeltaRotPadroes::CRC_XOR(uint8_t start, const void* data, uint64_t length) {
  uint8_t value = start;
  if (!data) return value;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < length; ++i) value = static_cast<uint8_t>(value ^ bytes[i]);
  return value;
}

// Each byte is added as an unsigned value, and the total wraps modulo 2^32.
uint32_t TZeltaRotPadroes::CRC_Sum32Bits(uint32_t start, const void* data, uint64_t length) {
  uint32_t sum = start;
  if (!data) return sum;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < length; ++i) sum += bytes[i];
  return sum;
}
