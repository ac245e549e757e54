// Masking of secrets in logged HTTP headers and bodies.
#include "TZeltaConexHTTPLogMask.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Kinds of a masked body value.
enum : uint8_t {
  MASK_QUOTED = 1,     // JSON string: ends at the closing double quote
  MASK_BARE = 2,       // JSON number, literal or nested text: ends at , } ] or a line end
  MASK_FORM_PART = 3,  // multipart content: ends at the next boundary line ("\r\n--")
  MASK_PENDING = 4,    // a member's value that begins in the next chunk
};

const char* const kSecretWords[] = {"token", "passw", "secret", "authoriz"};

// The provider's device code travels as "code"; its authorisation token as the text "content"
// of the authorisation answer (a "content" object or array is only a container).
bool IsSecretMember(const char* name, uint64_t length, bool quotedValue) {
  if (length == 4 && strncasecmp(name, "code", 4) == 0) return true;
  return quotedValue && length == 7 && strncasecmp(name, "content", 7) == 0;
}

bool ContainsNoCase(const char* text, uint64_t length, const char* word) {
  uint64_t wordLength = strlen(word);
  for (uint64_t i = 0; i + wordLength <= length; ++i) {
    if (strncasecmp(text + i, word, wordLength) == 0) return true;
  }
  return false;
}

bool SameNameNoCase(const char* a, uint64_t aLength, const char* b, uint64_t bLength) {
  return aLength == bLength && aLength > 0 && strncasecmp(a, b, aLength) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of a masked value: what was there is told by its length only.
void EndMasking(TZeltaConexHTTPMaskState* state, std::string* out) {
  out->append(ZHTTP_MASK_TEXT "(len=");
  out->append(std::to_string(state->MaskedLength));
  out->push_back(')');
  state->Masking = 0;
  state->MaskedLength = 0;
}

// Consumes the masked value from text[i]; returns the index after what was consumed. The
// terminator of a quoted value is consumed and written; others are left for the caller.
uint64_t ConsumeMasked(const char* text, uint64_t length, uint64_t i, TZeltaConexHTTPMaskState* state,
                       std::string* out) {
  for (; i < length; ++i) {
    char c = text[i];
    if (state->Kind == MASK_PENDING) {
      if (IsBlank(c)) continue;
      state->Kind = (c == '"') ? MASK_QUOTED : MASK_BARE;
      if (c == '"') {
        out->push_back('"');
        continue;
      }
    }
    if (state->Kind == MASK_QUOTED) {
      if (state->Escape) {
        state->Escape = 0;
      } else if (c == '\\') {
        state->Escape = 1;
      } else if (c == '"') {
        EndMasking(state, out);
        out->push_back('"');
        return i + 1;
      }
    } else if (state->Kind == MASK_BARE) {
      if (c == ',' || c == '}' || c == ']' || c == '\r' || c == '\n') {
        EndMasking(state, out);
        return i;
      }
    } else if (c == '\r' && length - i >= 4 && memcmp(text + i, "\r\n--", 4) == 0) {
      EndMasking(state, out);
      return i;
    }
    ++state->MaskedLength;
  }
  return i;
}

void StartMasking(uint8_t kind, TZeltaConexHTTPMaskState* state) {
  state->Masking = 1;
  state->Kind = kind;
  state->Escape = 0;
  state->MaskedLength = 0;
}

}  // namespace

bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length) {
  if (name == nullptr) return false;
  for (const char* word : kSecretWords) {
    if (ContainsNoCase(name, length, word)) return true;
  }
  return false;
}

std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length) {
  std::string out;
  if (text == nullptr) return out;
  const char* query = static_cast<const char*>(memchr(text, '?', length));
  if (query == nullptr) return std::string(text, length);
  uint64_t i = static_cast<uint64_t>(query - text) + 1;
  out.append(text, i);
  while (i < length) {
    uint64_t nameStart = i;
    while (i < length && text[i] != '=' && text[i] != '&' && text[i] != ' ' && text[i] != '#' && text[i] != '\r' &&
           text[i] != '\n')
      ++i;
    uint64_t nameLength = i - nameStart;
    out.append(text + nameStart, nameLength);
    if (i >= length || text[i] != '=') {
      if (i < length && text[i] != '&') break;  // the query ended
      if (i < length) out.push_back(text[i++]);
      continue;
    }
    out.push_back(text[i++]);
    uint64_t valueStart = i;
    while (i < length && text[i] != '&' && text[i] != ' ' && text[i] != '#' && text[i] != '\r' && text[i] != '\n') ++i;
    const char* name = text + nameStart;
    bool hidden = TZeltaConexHTTP_IsSecretName(name, nameLength) || SameNameNoCase(name, nameLength, "dna", 3) ||
                  SameNameNoCase(name, nameLength, "code", 4);
    if (hidden) {
      out.append(ZHTTP_MASK_TEXT "(len=");
      out.append(std::to_string(i - valueStart));
      out.push_back(')');
    } else {
      out.append(text + valueStart, i - valueStart);
    }
    if (i < length && text[i] == '&') {
      out.push_back('&');
      ++i;
      continue;
    }
    break;
  }
  if (i < length) out.append(text + i, length - i);
  return out;
}

std::string TZeltaConexHTTP_MaskHeaders(const char* text, uint64_t length, const char* extraName,
                                        uint64_t extraNameLength) {
  std::string out;
  if (text == nullptr) return out;
  out.reserve(length);
  uint64_t start = 0;
  while (start < length) {
    const char* lineEnd = static_cast<const char*>(memchr(text + start, '\n', length - start));
    uint64_t end = lineEnd ? static_cast<uint64_t>(lineEnd - text) + 1 : length;
    const char* line = text + start;
    uint64_t lineLength = end - start;
    const char* colon = static_cast<const char*>(memchr(line, ':', lineLength));
    bool masked = false;
    if (colon != nullptr) {
      uint64_t nameLength = static_cast<uint64_t>(colon - line);
      while (nameLength > 0 && IsBlank(line[nameLength - 1])) --nameLength;
      if (TZeltaConexHTTP_IsSecretName(line, nameLength) ||
          SameNameNoCase(line, nameLength, extraName, extraNameLength)) {
        uint64_t keep = static_cast<uint64_t>(colon - line) + 1;
        uint64_t newline = lineLength;
        while (newline > keep && (line[newline - 1] == '\n' || line[newline - 1] == '\r')) --newline;
        out.append(line, keep);
        // Shown: that the value was there and its length, never the value.
        uint64_t valueStart = keep;
        while (valueStart < newline && IsBlank(line[valueStart])) ++valueStart;
        out.append(" " ZHTTP_MASK_TEXT "(len=");
        out.append(std::to_string(newline - valueStart));
        out.push_back(')');
        out.append(line + newline, lineLength - newline);
        masked = true;
      }
    }
    if (!masked) out.append(TZeltaConexHTTP_MaskUrl(line, lineLength));
    start = end;
  }
  return out;
}

std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state) {
  std::string out;
  if (text == nullptr || state == nullptr) return out;
  out.reserve(length);
  uint64_t i = state->Masking ? ConsumeMasked(text, length, 0, state, &out) : 0;
  while (i < length) {
    char c = text[i];
    if (c == '\r' && state->PartIsSecret && length - i >= 4 && memcmp(text + i, "\r\n\r\n", 4) == 0) {
      // End of a secret form part's headers: its content follows.
      out.append(text + i, 4);
      state->PartIsSecret = 0;
      StartMasking(MASK_FORM_PART, state);
      i = ConsumeMasked(text, length, i + 4, state, &out);
      continue;
    }
    if (c != '"') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A quoted name: a JSON member name when a colon follows, a form field name after "name=".
    uint64_t close = i + 1;
    while (close < length && text[close] != '"') close += (text[close] == '\\') ? 2 : 1;
    if (close >= length) {
      out.append(text + i, length - i);
      break;
    }
    const char* name = text + i + 1;
    uint64_t nameLength = close - i - 1;
    bool secret = TZeltaConexHTTP_IsSecretName(name, nameLength);
    out.append(text + i, close + 1 - i);
    if (!secret) {
      uint64_t value = close + 1;
      while (value < length && IsBlank(text[value])) ++value;
      if (value < length && text[value] == ':') {
        ++value;
        while (value < length && IsBlank(text[value])) ++value;
        secret = IsSecretMember(name, nameLength, value < length && text[value] == '"');
      }
    }
    if (secret && i >= 5 && strncasecmp(text + i - 5, "name=", 5) == 0) state->PartIsSecret = 1;
    i = close + 1;
    uint64_t next = i;
    while (next < length && IsBlank(text[next])) ++next;
    if (!secret || next >= length || text[next] != ':') continue;
    ++next;
    while (next < length && IsBlank(text[next])) ++next;
    out.append(text + i, next - i);
    i = next;
    if (i >= length) {
      // The value starts in the next chunk: mask it whole there.
      StartMasking(MASK_PENDING, state);
      break;
    }
    if (text[i] == '"') {
      out.push_back('"');
      StartMasking(MASK_QUOTED, state);
      i = ConsumeMasked(text, length, i + 1, state, &out);
    } else {
      StartMasking(MASK_BARE, state);
      i = ConsumeMasked(text, length, i, state, &out);
    }
  }
  return out;
}
