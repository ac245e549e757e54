// Masking of secrets in logged HTTP headers and bodies.
#include "TZeltaConexHTTPLogMask.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Where the body reader stands (TZeltaConexHTTPMaskState::Phase).
enum : uint8_t {
  PHASE_TEXT = 0,          // outside quoted texts
  PHASE_QUOTED = 1,        // inside a quoted text that is shown
  PHASE_AFTER_QUOTED = 2,  // after a quoted text: a colon makes it a member name
  PHASE_AFTER_COLON = 3,   // after the colon of a member whose value may be secret
  PHASE_MASK_QUOTED = 4,   // masked JSON string: ends at the closing double quote
  PHASE_MASK_BARE = 5,     // masked JSON number, literal or nested text: ends at , } ] or a line end
  PHASE_MASK_PART = 6,     // masked multipart content: ends at the next boundary line ("\r\n--")
};

// What the last quoted text is as a name (TZeltaConexHTTPMaskState::NameFlags).
enum : uint8_t {
  NAME_SECRET = 1,       // holds a secret word: any value of the member is masked
  NAME_CODE = 2,         // "code": the provider's device code, any value
  NAME_CONTENT = 4,      // "content": the authorisation token when its value is a string (a
                         // "content" object or array is only a container)
  NAME_AFTER_FIELD = 8,  // opened right after "name=": a form field's name
};

const char* const kSecretWords[] = {"token", "passw", "secret", "authoriz"};
const char kFormBoundary[] = "\r\n--";
const uint64_t kFormBoundaryLength = 4;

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

uint8_t Lower(char c) { return static_cast<uint8_t>(tolower(static_cast<unsigned char>(c))); }

// A window of the last bytes seen, newest last.
void Push(uint8_t (&window)[8], uint8_t c) {
  memmove(window, window + 1, sizeof(window) - 1);
  window[sizeof(window) - 1] = c;
}

bool EndsWith(const uint8_t (&window)[8], const char* word) {
  uint64_t length = strlen(word);
  return length <= sizeof(window) && memcmp(window + sizeof(window) - length, word, length) == 0;
}

void Show(TZeltaConexHTTPMaskState* state, char c, std::string* out) {
  out->push_back(c);
  Push(state->Recent, Lower(c));
}

// A byte shown outside quoted texts: the blank line that ends a secret form part's headers starts
// the masking of its content.
void ShowText(TZeltaConexHTTPMaskState* state, char c, std::string* out) {
  Show(state, c, out);
  if (state->PartIsSecret && EndsWith(state->Recent, "\r\n\r\n")) {
    state->PartIsSecret = 0;
    state->Phase = PHASE_MASK_PART;
    state->MaskedLength = 0;
    state->BoundaryMatched = 0;
  }
}

void StartMasking(TZeltaConexHTTPMaskState* state, uint8_t phase) {
  state->Phase = phase;
  state->Escape = 0;
  state->MaskedLength = 0;
  state->BoundaryMatched = 0;
}

// The end of a masked value: what was there is told by its length only.
void EndMasking(TZeltaConexHTTPMaskState* state, std::string* out) {
  out->append(ZHTTP_MASK_TEXT "(len=");
  out->append(std::to_string(state->MaskedLength));
  out->push_back(')');
  state->MaskedLength = 0;
  state->Phase = PHASE_TEXT;
}

void OpenName(TZeltaConexHTTPMaskState* state) {
  state->NameFlags = EndsWith(state->Recent, "name=") ? NAME_AFTER_FIELD : 0;
  state->NameLength = 0;
  state->Escape = 0;
  memset(state->NameHead, 0, sizeof(state->NameHead));
  memset(state->NameTail, 0, sizeof(state->NameTail));
  state->Phase = PHASE_QUOTED;
}

void AddNameByte(TZeltaConexHTTPMaskState* state, char c) {
  uint8_t lower = Lower(c);
  if (state->NameLength < sizeof(state->NameHead)) state->NameHead[state->NameLength] = lower;
  Push(state->NameTail, lower);
  ++state->NameLength;
  for (const char* word : kSecretWords) {
    if (state->NameLength >= strlen(word) && EndsWith(state->NameTail, word)) state->NameFlags |= NAME_SECRET;
  }
}

void CloseName(TZeltaConexHTTPMaskState* state) {
  if (state->NameLength == 4 && memcmp(state->NameHead, "code", 4) == 0) state->NameFlags |= NAME_CODE;
  if (state->NameLength == 7 && memcmp(state->NameHead, "content", 7) == 0) state->NameFlags |= NAME_CONTENT;
  if ((state->NameFlags & NAME_SECRET) && (state->NameFlags & NAME_AFTER_FIELD)) state->PartIsSecret = 1;
  state->Phase = PHASE_AFTER_QUOTED;
}

// One byte of the body; false when the byte ended a phase and must be read again in the next.
bool Step(TZeltaConexHTTPMaskState* state, char c, std::string* out) {
  switch (state->Phase) {
    case PHASE_QUOTED:
      Show(state, c, out);
      if (state->Escape) {
        state->Escape = 0;
        AddNameByte(state, c);
      } else if (c == '\\') {
        state->Escape = 1;
        AddNameByte(state, c);
      } else if (c == '"') {
        CloseName(state);
      } else {
        AddNameByte(state, c);
      }
      return true;
    case PHASE_AFTER_QUOTED:
      if (IsBlank(c)) {
        ShowText(state, c, out);
        return true;
      }
      if (c != ':') {
        state->Phase = PHASE_TEXT;
        return false;
      }
      Show(state, c, out);
      state->Phase = (state->NameFlags & (NAME_SECRET | NAME_CODE | NAME_CONTENT)) ? PHASE_AFTER_COLON : PHASE_TEXT;
      return true;
    case PHASE_AFTER_COLON:
      if (IsBlank(c)) {
        Show(state, c, out);
        return true;
      }
      if (c == '"') {
        Show(state, c, out);
        StartMasking(state, PHASE_MASK_QUOTED);
        return true;
      }
      if (state->NameFlags & (NAME_SECRET | NAME_CODE))
        StartMasking(state, PHASE_MASK_BARE);
      else
        state->Phase = PHASE_TEXT;
      return false;
    case PHASE_MASK_QUOTED:
      if (state->Escape) {
        state->Escape = 0;
      } else if (c == '\\') {
        state->Escape = 1;
      } else if (c == '"') {
        EndMasking(state, out);
        Show(state, c, out);
        return true;
      }
      ++state->MaskedLength;
      return true;
    case PHASE_MASK_BARE:
      if (c == ',' || c == '}' || c == ']' || c == '\r' || c == '\n') {
        EndMasking(state, out);
        return false;
      }
      ++state->MaskedLength;
      return true;
    case PHASE_MASK_PART:
      // Bytes that may begin the boundary line are held until it is clear whether they do.
      if (c == kFormBoundary[state->BoundaryMatched]) {
        if (++state->BoundaryMatched == kFormBoundaryLength) {
          EndMasking(state, out);
          for (uint64_t k = 0; k < kFormBoundaryLength; ++k) ShowText(state, kFormBoundary[k], out);
          state->BoundaryMatched = 0;
        }
        return true;
      }
      state->MaskedLength += state->BoundaryMatched;
      state->BoundaryMatched = 0;
      if (c == kFormBoundary[0])
        state->BoundaryMatched = 1;
      else
        ++state->MaskedLength;
      return true;
    default:
      if (c == '"') {
        OpenName(state);
        Show(state, c, out);
      } else {
        ShowText(state, c, out);
      }
      return true;
  }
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
  for (uint64_t i = 0; i < length;) {
    if (Step(state, text[i], &out)) ++i;
  }
  return out;
}
