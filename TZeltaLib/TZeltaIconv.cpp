// Character-set conversion through iconv: TZeltaIconv::ToUtf8 (strict) and
// TZeltaRotPadroes::UTF8ToMemory (provider texts into ISO-8859-1, "?" for what has no form there).
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Length of the UTF-8 sequence at the text: the whole sequence when it is well formed, else its
// longest well-formed start (at least 1), so one bad sequence becomes one replacement.
size_t Utf8SequenceLength(const uint8_t* text, size_t available) {
  uint8_t lead = text[0];
  size_t expected;
  uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  size_t length = 1;
  while (length < expected && length < available) {
    uint8_t next = text[length];
    uint8_t min = length == 1 ? low : 0x80;
    uint8_t max = length == 1 ? high : 0xBF;
    if (next < min || next > max) break;
    ++length;
  }
  return length;
}

}  // namespace

TQVError TZeltaIconv::ToUtf8(const TZeltaMemory* input, TZeltaMemory* output, const char* characterSet) {
  ZTRACE();
  if (!input || !output || !characterSet) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataInput=[%p] DataOutput=[%p]\n", static_cast<const void*>(input),
         static_cast<void*>(output));
    return QVERR_INVALID_ARGUMENT;
  }
  iconv_t converter = iconv_open(characterSet, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ZLOG(ZLVL_ERROR, "Falha na iconv_open erro=[%s]\n", QVRP.GetLastErrorMessage());
    return QVERR_CONVERSION;
  }
  size_t inputLength = static_cast<size_t>(input->Count());
  // Twice the input to start with; grown when a wider target set needs more room.
  std::vector<char> work(inputLength * 2 + 16);
  char* in = input->FileData ? reinterpret_cast<char*>(input->FileData) : nullptr;
  size_t inLeft = in ? inputLength : 0;
  size_t produced = 0;
  bool failed = false;
  bool flushing = false;  // after the input, one call that ends the target's shift state
  for (;;) {
    char* out = work.data() + produced;
    size_t outLeft = work.size() - produced;
    size_t status = flushing || !in ? iconv(converter, nullptr, nullptr, &out, &outLeft)
                                    : iconv(converter, &in, &inLeft, &out, &outLeft);
    produced = work.size() - outLeft;
    if (status == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        work.resize(work.size() * 2);
        continue;
      }
      failed = true;
      break;
    }
    if (flushing || !in) break;
    flushing = true;
  }
  if (failed) ZLOG(ZLVL_ERROR, "Falha na iconv FormatInput=[%s] erro=[%s]\n", characterSet, QVRP.GetLastErrorMessage());
  iconv_close(converter);
  if (failed) return QVERR_CONVERSION;
  output->Clear();
  if (produced) output->Add(work.data(), produced);
  return QVERR_SUCCESS;
}

bool TZeltaRotPadroes::UTF8ToMemory(const char* utf8Text, TZeltaMemory* output) {
  ZTRACE();
  if (!utf8Text || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataInput=[%p] DataOutput=[%p]\n", static_cast<const void*>(utf8Text),
         static_cast<void*>(output));
    return false;
  }
  iconv_t converter = iconv_open("ISO-8859-1", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ZLOG(ZLVL_ERROR, "Falha na iconv_open erro=[%s]\n", GetLastErrorMessage());
    return false;
  }
  // ISO-8859-1 never needs more bytes than UTF-8; each "?" replaces at least one input byte.
  size_t length = ::strlen(utf8Text);
  std::vector<char> work(length + 1);
  char* in = const_cast<char*>(utf8Text);
  size_t inLeft = length;
  char* out = work.data();
  size_t outLeft = work.size();
  uint32_t replaced = 0;
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A character without an ISO-8859-1 form, or a malformed sequence: one "?" each.
    size_t skip = Utf8SequenceLength(reinterpret_cast<const uint8_t*>(in), inLeft);
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    *out++ = '?';
    --outLeft;
    ++replaced;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  if (inLeft > 0) {
    ZLOG(ZLVL_ERROR, "Falha na iconv FormatInput=[%s] erro=[%s]\n", "ISO-8859-1", GetLastErrorMessage());
    return false;
  }
  if (replaced) ZLOG(ZLVL_INFO, "UTF8ToMemory: %u caracteres sem forma ISO-8859-1 trocados por '?'\n", replaced);
  output->Clear();
  uint64_t produced = static_cast<uint64_t>(out - work.data());
  if (produced) output->Add(work.data(), produced);
  return true;
}
