// Character-set conversion: TZeltaIconv::ToUtf8 (strict, through iconv) and
// TZeltaRotPadroes::UTF8ToMemory (provider texts into ISO-8859-1, "?" for what has no form there,
// decoded here).
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaUtf8.h"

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
  // Decoded here rather than through iconv: glibc's converter drops some characters without an
  // ISO-8859-1 form (the tag characters U+E0000 to U+E007F) instead of reporting them, and a text
  // shown to the user must never lose a character silently.
  const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8Text);
  size_t left = ::strlen(utf8Text);
  // ISO-8859-1 never needs more bytes than UTF-8; each "?" replaces at least one input byte.
  std::vector<char> work(left + 1);
  size_t produced = 0;
  uint32_t replaced = 0;
  while (left > 0) {
    // One bad sequence (its longest well-formed start) becomes one replacement.
    const TZeltaUtf8Sequence sequence = TZeltaUtf8_Next(in, left);
    const size_t length = sequence.Length;
    const uint32_t codePoint = sequence.WellFormed ? sequence.CodePoint : 0xFFFFFFFFu;
    if (codePoint <= 0xFF) {
      work[produced++] = static_cast<char>(codePoint);
    } else {
      work[produced++] = '?';
      ++replaced;
    }
    in += length;
    left -= length;
  }
  if (replaced) ZLOG(ZLVL_INFO, "UTF8ToMemory: %u caracteres sem forma ISO-8859-1 trocados por '?'\n", replaced);
  output->Clear();
  if (produced) output->Add(work.data(), produced);
  return true;
}
