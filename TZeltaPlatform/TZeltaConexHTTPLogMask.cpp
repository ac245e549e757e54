// Masking of secrets in logged HTTP URLs, headers and bodies.
//
// Map:
//   names        the secret names (one list for URLs, headers and bodies)
//   body reader  Step: one byte of a body through the phases below
//   URLs         TZeltaConexHTTP_MaskUrl
//   headers      TZeltaConexHTTP_MaskHeaders
#include "TZeltaConexHTTPLogMask.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Where the body reader stands (TZeltaConexHTTPMaskState::Phase).
enum : uint8_t {
  PHASE_TEXT = 0,          // outside quoted texts; a bare name followed by "=" is a form field
  PHASE_QUOTED = 1,        // inside a quoted text that is shown
  PHASE_AFTER_QUOTED = 2,  // after a quoted text: a colon makes it a member name
  PHASE_AFTER_COLON = 3,   // after the colon of a member whose value may be secret
  PHASE_MASK_QUOTED = 4,   // masked JSON string: ends at the closing double quote
  PHASE_MASK_BARE = 5,     // masked JSON number or literal: ends at , } ] or a line end
  PHASE_MASK_PART = 6,     // masked multipart content: ends at the next boundary line ("\r\n--")
  PHASE_MASK_NESTED = 7,   // masked JSON array or object: ends at its closing bracket
  PHASE_MASK_FORM = 8,     // masked form value: ends at "&" or a line end
  PHASE_BARE_NAME = 9,     // inside a bare word outside quoted texts (a form field's name?)
};

// What the last name is (TZeltaConexHTTPMaskState::NameFlags).
enum : uint8_t {
  NAME_SECRET = 1,       // any value of the member or field is masked
  NAME_CONTENT = 4,      // "content": the authorisation token when its value is a string (a
                         // "content" object or array is only a container)
  NAME_AFTER_FIELD = 8,  // opened right after "name=": a multipart field's name
};

// Names that hold one of these carry a secret.
struct TWord {
  const char* Text;
  uint64_t Length;
};
const TWord kSecretWordList[] = {{"token", 5},      {"passw", 5},       {"secret", 6},       {"authoriz", 8},
                                 {"cookie", 6},     {"devicecode", 10}, {"device_code", 11}, {"usercode", 8},
                                 {"user_code", 9},  {"raw_signature", 13}, {"rawsignature", 12}};

// A quoted text is looked at as a name for its first bytes only (names are short; long texts are
// values, passed on in runs). A secret word at the very end of a longer name is still found.
const uint64_t kNameScan = 128;
// Names that are secret as they stand: the computer's identity (it obtains an authorisation
// token), a PIN, the device code, a block to be signed, the provider's authorisation header.
const char* const kSecretNames[] = {"dna", "pin", "code", "hash", "auth"};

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

// Characters of a form field's name ("access_token", "pin", "user.code", "a%5Bb%5D").
bool IsBareNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '%';
}

uint8_t Lower(char c) { return static_cast<uint8_t>(tolower(static_cast<unsigned char>(c))); }

// A window of the last bytes seen, newest last.
template <size_t N>
void Push(uint8_t (&window)[N], uint8_t c) {
  memmove(window, window + 1, N - 1);
  window[N - 1] = c;
}

template <size_t N>
bool EndsWith(const uint8_t (&window)[N], const char* word) {
  uint64_t length = strlen(word);
  return length <= N && memcmp(window + N - length, word, length) == 0;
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
  state->InString = 0;
  state->Nesting = 0;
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

void StartName(TZeltaConexHTTPMaskState* state, uint8_t flags) {
  state->NameFlags = flags;
  state->NameLength = 0;
  state->Escape = 0;
  memset(state->NameHead, 0, sizeof(state->NameHead));
  memset(state->NameTail, 0, sizeof(state->NameTail));
}

// A secret word ending at the name's newest byte marks the name.
void CheckWords(TZeltaConexHTTPMaskState* state) {
  for (const TWord& word : kSecretWordList) {
    if (state->NameLength >= word.Length &&
        memcmp(state->NameTail + sizeof(state->NameTail) - word.Length, word.Text, word.Length) == 0)
      state->NameFlags |= NAME_SECRET;
  }
}

void AddNameByte(TZeltaConexHTTPMaskState* state, char c) {
  uint8_t lower = Lower(c);
  if (state->NameLength < sizeof(state->NameHead)) state->NameHead[state->NameLength] = lower;
  Push(state->NameTail, lower);
  ++state->NameLength;
  if (state->NameLength <= kNameScan) CheckWords(state);
}

// The whole name is known: the names that are secret as they stand, and "content".
void ClassifyName(TZeltaConexHTTPMaskState* state) {
  CheckWords(state);
  for (const char* name : kSecretNames) {
    const uint64_t length = strlen(name);
    if (state->NameLength == length && memcmp(state->NameHead, name, length) == 0) state->NameFlags |= NAME_SECRET;
  }
  if (state->NameLength == 7 && memcmp(state->NameHead, "content", 7) == 0) state->NameFlags |= NAME_CONTENT;
}

void CloseName(TZeltaConexHTTPMaskState* state) {
  ClassifyName(state);
  if ((state->NameFlags & NAME_SECRET) && (state->NameFlags & NAME_AFTER_FIELD)) state->PartIsSecret = 1;
  state->Phase = PHASE_AFTER_QUOTED;
}

// One byte of a masked array or object: strings are skipped whole, brackets counted.
void StepNested(TZeltaConexHTTPMaskState* state, char c, std::string* out) {
  ++state->MaskedLength;
  if (state->InString) {
    if (state->Escape)
      state->Escape = 0;
    else if (c == '\\')
      state->Escape = 1;
    else if (c == '"')
      state->InString = 0;
    return;
  }
  if (c == '"') {
    state->InString = 1;
  } else if (c == '[' || c == '{') {
    ++state->Nesting;
  } else if ((c == ']' || c == '}') && --state->Nesting == 0) {
    EndMasking(state, out);
  }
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
      state->Phase = (state->NameFlags & (NAME_SECRET | NAME_CONTENT)) ? PHASE_AFTER_COLON : PHASE_TEXT;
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
      if (!(state->NameFlags & NAME_SECRET)) {
        state->Phase = PHASE_TEXT;
        return false;
      }
      if (c == '[' || c == '{') {
        StartMasking(state, PHASE_MASK_NESTED);
        state->Nesting = 1;
        ++state->MaskedLength;
        return true;
      }
      StartMasking(state, PHASE_MASK_BARE);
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
    case PHASE_MASK_NESTED:
      StepNested(state, c, out);
      return true;
    case PHASE_MASK_FORM:
      if (c == '&' || c == '\r' || c == '\n') {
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
    case PHASE_BARE_NAME:
      if (IsBareNameCharacter(c)) {
        ShowText(state, c, out);
        AddNameByte(state, c);
        return true;
      }
      state->Phase = PHASE_TEXT;
      if (c == '=') {
        ClassifyName(state);
        ShowText(state, c, out);
        if (state->Phase == PHASE_TEXT && (state->NameFlags & NAME_SECRET)) StartMasking(state, PHASE_MASK_FORM);
        return true;
      }
      return false;
    default:
      if (c == '"') {
        StartName(state, EndsWith(state->Recent, "name=") ? NAME_AFTER_FIELD : 0);
        state->Phase = PHASE_QUOTED;
        Show(state, c, out);
      } else if (IsBareNameCharacter(c)) {
        StartName(state, 0);
        ShowText(state, c, out);
        if (state->Phase == PHASE_TEXT) {
          state->Phase = PHASE_BARE_NAME;
          AddNameByte(state, c);
        }
      } else {
        ShowText(state, c, out);
      }
      return true;
  }
}

// The length of the run at text of bytes that are none of the stops.
uint64_t Span(const char* text, uint64_t length, const char* stops) {
  uint64_t n = 0;
  while (n < length && strchr(stops, text[n]) == nullptr) ++n;
  return n;
}

template <size_t N>
void PushRun(uint8_t (&window)[N], const char* run, uint64_t n) {
  for (uint64_t k = n > N ? n - N : 0; k < n; ++k) Push(window, Lower(run[k]));
}

// Bytes that change nothing but the output or a length, taken as one run: a body of megabytes
// (a download, a long value) is not read byte by byte. 0 when the next byte needs Step.
uint64_t Run(TZeltaConexHTTPMaskState* state, const char* text, uint64_t length, std::string* out) {
  uint64_t n = 0;
  switch (state->Phase) {
    case PHASE_QUOTED:
      if (state->Escape || state->NameLength < kNameScan) return 0;
      n = Span(text, length, "\"\\");
      out->append(text, n);
      PushRun(state->Recent, text, n);
      PushRun(state->NameTail, text, n);
      state->NameLength += n;
      return n;
    case PHASE_MASK_QUOTED:
      if (state->Escape) return 0;
      n = Span(text, length, "\"\\");
      break;
    case PHASE_MASK_FORM:
      n = Span(text, length, "&\r\n");
      break;
    case PHASE_MASK_PART:
      if (state->BoundaryMatched) return 0;
      n = Span(text, length, "\r");
      break;
    case PHASE_TEXT:
      if (state->PartIsSecret) return 0;
      while (n < length && text[n] != '"' && !IsBareNameCharacter(text[n])) ++n;
      out->append(text, n);
      PushRun(state->Recent, text, n);
      return n;
    default:
      return 0;
  }
  state->MaskedLength += n;
  return n;
}

// The query of a URL from its "?" (at query) on: values of secret names masked.
void MaskQuery(const char* text, uint64_t length, uint64_t i, std::string* out) {
  while (i < length) {
    uint64_t nameStart = i;
    while (i < length && text[i] != '=' && text[i] != '&' && text[i] != ' ' && text[i] != '#' && text[i] != '\r' &&
           text[i] != '\n')
      ++i;
    uint64_t nameLength = i - nameStart;
    out->append(text + nameStart, nameLength);
    if (i >= length || text[i] != '=') {
      if (i < length && text[i] != '&') break;  // the query ended
      if (i < length) out->push_back(text[i++]);
      continue;
    }
    out->push_back(text[i++]);
    uint64_t valueStart = i;
    while (i < length && text[i] != '&' && text[i] != ' ' && text[i] != '#' && text[i] != '\r' && text[i] != '\n') ++i;
    if (TZeltaConexHTTP_IsSecretName(text + nameStart, nameLength)) {
      out->append(ZHTTP_MASK_TEXT "(len=");
      out->append(std::to_string(i - valueStart));
      out->push_back(')');
    } else {
      out->append(text + valueStart, i - valueStart);
    }
    if (i < length && text[i] == '&') {
      out->push_back('&');
      ++i;
      continue;
    }
    break;
  }
  if (i < length) out->append(text + i, length - i);
}

}  // namespace

bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length) {
  if (name == nullptr) return false;
  for (const TWord& word : kSecretWordList) {
    if (ContainsNoCase(name, length, word.Text)) return true;
  }
  for (const char* secret : kSecretNames) {
    if (SameNameNoCase(name, length, secret, strlen(secret))) return true;
  }
  return false;
}

std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length) {
  std::string out;
  if (text == nullptr) return out;
  out.reserve(length);
  uint64_t i = 0;
  // Credentials before the host ("scheme://user:password@host") are never shown.
  const char* scheme = nullptr;
  for (uint64_t k = 0; k + 3 <= length; ++k) {
    if (text[k] == ' ' || text[k] == '?') break;
    if (memcmp(text + k, "://", 3) == 0) {
      scheme = text + k + 3;
      break;
    }
  }
  if (scheme != nullptr) {
    const uint64_t authority = static_cast<uint64_t>(scheme - text);
    uint64_t end = authority;
    while (end < length && text[end] != '/' && text[end] != '?' && text[end] != '#' && text[end] != ' ') ++end;
    const char* at = static_cast<const char*>(memchr(text + authority, '@', end - authority));
    if (at != nullptr) {
      out.append(text, authority);
      out.append(ZHTTP_MASK_TEXT "(len=");
      out.append(std::to_string(static_cast<uint64_t>(at - text) - authority));
      out.push_back(')');
      i = static_cast<uint64_t>(at - text);
    }
  }
  const char* query = static_cast<const char*>(memchr(text + i, '?', length - i));
  if (query == nullptr) {
    out.append(text + i, length - i);
    return out;
  }
  const uint64_t queryStart = static_cast<uint64_t>(query - text) + 1;
  out.append(text + i, queryStart - i);
  MaskQuery(text, length, queryStart, &out);
  return out;
}

std::string TZeltaConexHTTP_MaskUrl(const char* url) {
  return url ? TZeltaConexHTTP_MaskUrl(url, strlen(url)) : std::string();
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
    const uint64_t run = Run(state, text + i, length - i, &out);
    if (run > 0)
      i += run;
    else if (Step(state, text[i], &out))
      ++i;
  }
  return out;
}

std::string TZeltaConexHTTP_MaskBodyEnd(TZeltaConexHTTPMaskState* state) {
  std::string out;
  if (state == nullptr) return out;
  switch (state->Phase) {
    case PHASE_MASK_QUOTED:
    case PHASE_MASK_BARE:
    case PHASE_MASK_NESTED:
    case PHASE_MASK_FORM:
    case PHASE_MASK_PART:
      state->MaskedLength += state->BoundaryMatched;
      EndMasking(state, &out);
      break;
    default:
      break;
  }
  *state = TZeltaConexHTTPMaskState{};
  return out;
}
