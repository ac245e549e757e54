// Masking of secrets in logged HTTP URLs, headers and bodies.
//
// Map:
//   names        the secret names (one list for URLs, headers and bodies), read byte by byte
//   body reader  Step: one byte of a body through the phases below; the multipart boundary
//   URLs         TZeltaConexHTTP_MaskUrl; in libcurl's text lines credentials run to the line's
//                last "@", found once for the line (TTextLineMarks)
//   headers      TZeltaConexHTTP_MaskHeaders
//   text lines   TZeltaConexHTTP_MaskCurlText: libcurl's own lines, headers in brackets, URLs it
//                quotes whole
//   proxy lines  the lines that quote a proxy address as given (kProxyLines): user-info with or
//                without a scheme, lines cut before the closing quote, line ends in a password
#include "TZeltaConexHTTPLogMask.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Where the body reader stands (TZeltaConexHTTPMaskState::Phase).
enum : uint8_t {
  PHASE_TEXT = 0,          // outside quoted texts; a bare name followed by "=" is a form field
  PHASE_QUOTED = 1,        // inside a quoted text that is shown
  PHASE_AFTER_QUOTED = 2,  // after a quoted text: a colon makes it a member name
  PHASE_AFTER_COLON = 3,   // after the colon of a member whose value may be secret
  PHASE_MASK_QUOTED = 4,   // masked JSON string: ends at the closing double quote
  PHASE_MASK_BARE = 5,     // masked JSON number or literal: ends at , } ] or a line end
  PHASE_MASK_PART = 6,     // masked multipart content: ends at the next boundary ("\r\n--BOUNDARY")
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

// How far the body's first line has been read (TZeltaConexHTTPMaskState::BoundaryStage): a
// multipart body starts with its boundary, "--BOUNDARY".
enum : uint8_t {
  BOUNDARY_UNREAD = 0,   // nothing read yet
  BOUNDARY_DASH = 1,     // "-" read
  BOUNDARY_READING = 2,  // "--" read: the boundary runs to the line end
  BOUNDARY_KNOWN = 3,    // Boundary holds it
  BOUNDARY_NONE = 4,     // the body does not start with a boundary
};

// Names that hold one of these carry a secret.
struct TWord {
  const char* Text;
  uint64_t Length;
};
constexpr TWord kSecretWordList[] = {{"token", 5},      {"passw", 5},       {"secret", 6},       {"authoriz", 8},
                                     {"cookie", 6},     {"devicecode", 10}, {"device_code", 11}, {"usercode", 8},
                                     {"user_code", 9},  {"raw_signature", 13}, {"rawsignature", 12}};

// Names that are secret as they stand: the computer's identity (it obtains an authorisation
// token), a PIN, the device code, a block to be signed, the provider's authorisation header.
const char* const kSecretNames[] = {"dna", "pin", "code", "hash", "auth"};

const char kPartDelimiterHead[] = "\r\n--";  // then the boundary
const uint64_t kPartDelimiterHeadLength = 4;

bool SameNameNoCase(const char* a, uint64_t aLength, const char* b, uint64_t bLength) {
  return aLength == bLength && aLength > 0 && strncasecmp(a, b, aLength) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters of a form field's name ("access_token", "pin", "user.code", "a%5Bb%5D", "a[b]").
bool IsBareNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '%' || c == '[' || c == ']';
}

// ASCII only, whatever the locale: the names and words compared are ASCII.
uint8_t Lower(char c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

// ---- names ----

// The secret words as one automaton (Aho-Corasick): a name is read once, byte by byte, whatever
// its length, and a node tells whether a word has ended at the byte just read.
constexpr uint64_t WordNodeLimit() {
  uint64_t nodes = 1;
  for (const TWord& word : kSecretWordList) nodes += word.Length;
  return nodes;
}
constexpr uint64_t WordLetterCount() {
  bool seen[256] = {};
  uint64_t count = 0;
  for (const TWord& word : kSecretWordList) {
    for (uint64_t k = 0; k < word.Length; ++k) {
      const unsigned char c = static_cast<unsigned char>(word.Text[k]);
      if (!seen[c]) ++count;
      seen[c] = true;
    }
  }
  return count;
}
constexpr uint64_t kWordNodes = WordNodeLimit();
static_assert(kWordNodes <= 256, "a name's place among the secret words is kept in one byte");
const uint64_t kWordClasses = 32;  // the letters of the words (either case) and "_", and the rest
static_assert(WordLetterCount() < kWordClasses, "one class for each letter of the words, and one for the rest");

struct TWordAutomaton {
  uint8_t Class[256] = {};  // 0: a byte no word holds
  uint8_t Next[kWordNodes][kWordClasses] = {};
  uint8_t Ends[kWordNodes] = {};  // 1: a word ends here
};

TWordAutomaton BuildWordAutomaton() {
  TWordAutomaton automaton;
  uint8_t classes = 1;
  uint64_t nodes = 1;
  uint8_t trie[kWordNodes][kWordClasses] = {};  // 0: no such child (the root is nobody's child)
  for (const TWord& word : kSecretWordList) {
    uint8_t node = 0;
    for (uint64_t k = 0; k < word.Length; ++k) {
      const unsigned char c = static_cast<unsigned char>(word.Text[k]);
      if (automaton.Class[c] == 0) {
        automaton.Class[c] = classes;
        if (c >= 'a' && c <= 'z') automaton.Class[c - ('a' - 'A')] = classes;
        ++classes;
      }
      uint8_t& child = trie[node][automaton.Class[c]];
      if (child == 0) child = static_cast<uint8_t>(nodes++);
      node = child;
    }
    automaton.Ends[node] = 1;
  }
  // Breadth first: a node's fallback (the longest proper suffix that is a word's start) is
  // complete before its children's.
  uint8_t fallback[kWordNodes] = {};
  uint8_t queue[kWordNodes];
  uint64_t head = 0, tail = 0;
  for (uint8_t cls = 0; cls < kWordClasses; ++cls) {
    automaton.Next[0][cls] = trie[0][cls];
    if (trie[0][cls] != 0) queue[tail++] = trie[0][cls];
  }
  while (head < tail) {
    const uint8_t node = queue[head++];
    automaton.Ends[node] |= automaton.Ends[fallback[node]];
    for (uint8_t cls = 0; cls < kWordClasses; ++cls) {
      const uint8_t child = trie[node][cls];
      if (child == 0) {
        automaton.Next[node][cls] = automaton.Next[fallback[node]][cls];
      } else {
        fallback[child] = automaton.Next[fallback[node]][cls];
        automaton.Next[node][cls] = child;
        queue[tail++] = child;
      }
    }
  }
  return automaton;
}

const TWordAutomaton& WordAutomaton() {
  static const TWordAutomaton automaton = BuildWordAutomaton();
  return automaton;
}

// The part that ends here (its first length bytes) is secret when it is one of the secret names.
void EndPart(TZeltaConexHTTPNameScan* scan, uint64_t length) {
  for (const char* name : kSecretNames) {
    if (length == strlen(name) && memcmp(scan->PartHead, name, length) == 0) scan->Secret = 1;
  }
}

// The next n bytes of a name. A quoted text is a name until a colon follows it, so long texts
// (values of megabytes) come through here too: a table step and a few compares a byte.
void ScanName(TZeltaConexHTTPNameScan* scan, const char* text, uint64_t n) {
  const TWordAutomaton& words = WordAutomaton();
  uint8_t node = scan->WordNode;
  uint8_t wordFound = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint8_t c = static_cast<uint8_t>(text[k]);
    node = words.Next[node][words.Class[c]];
    wordFound |= words.Ends[node];
    const uint8_t lower = Lower(static_cast<char>(c));
    if (scan->Length < sizeof(scan->Head)) scan->Head[scan->Length] = lower;
    ++scan->Length;
    if (c == '[' || c == ']') {
      EndPart(scan, scan->PartLength);
      scan->PartLength = 0;
    } else if ((lower == 'b' || lower == 'd') && scan->PartLength >= 2 && scan->Last[0] == '%' &&
               scan->Last[1] == '5') {
      EndPart(scan, scan->PartLength - 2);  // an encoded bracket, "%5B" or "%5D"
      scan->PartLength = 0;
    } else {
      if (scan->PartLength < sizeof(scan->PartHead)) scan->PartHead[scan->PartLength] = lower;
      ++scan->PartLength;
    }
    scan->Last[0] = scan->Last[1];
    scan->Last[1] = lower;
  }
  scan->WordNode = node;
  scan->Secret |= wordFound;
}

void ScanNameByte(TZeltaConexHTTPNameScan* scan, char c) { ScanName(scan, &c, 1); }

// The whole name has been read.
void EndName(TZeltaConexHTTPNameScan* scan) { EndPart(scan, scan->PartLength); }

// ---- body reader ----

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

// RFC 2046's boundary characters (a blank only inside it).
bool IsBoundaryCharacter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && strchr("'()+_,-./:=? ", c) != nullptr);
}

// One byte of the body's first line: a multipart body starts with "--BOUNDARY" and a line end.
void ReadBoundary(TZeltaConexHTTPMaskState* state, char c) {
  switch (state->BoundaryStage) {
    case BOUNDARY_UNREAD:
      state->BoundaryStage = c == '-' ? BOUNDARY_DASH : BOUNDARY_NONE;
      return;
    case BOUNDARY_DASH:
      state->BoundaryStage = c == '-' ? BOUNDARY_READING : BOUNDARY_NONE;
      return;
    case BOUNDARY_READING:
      break;
    default:
      return;
  }
  if (c != '\n') {
    if (state->BoundaryLength == sizeof(state->Boundary)) {
      state->BoundaryStage = BOUNDARY_NONE;
      return;
    }
    state->Boundary[state->BoundaryLength++] = static_cast<uint8_t>(c);
    return;
  }
  // The line end and the blanks before it (transport padding) are not part of the boundary.
  uint8_t length = state->BoundaryLength;
  while (length > 0 && (state->Boundary[length - 1] == '\r' || state->Boundary[length - 1] == ' ' ||
                        state->Boundary[length - 1] == '\t'))
    --length;
  bool valid = length > 0 && length <= ZHTTP_MASK_BOUNDARY_MAX;
  for (uint8_t k = 0; k < length; ++k) valid = valid && IsBoundaryCharacter(state->Boundary[k]);
  state->BoundaryLength = length;
  state->BoundaryStage = valid ? BOUNDARY_KNOWN : BOUNDARY_NONE;
}

// Byte k of what ends a masked part: "\r\n--" and the boundary.
uint8_t PartDelimiterByte(const TZeltaConexHTTPMaskState* state, uint64_t k) {
  return k < kPartDelimiterHeadLength ? static_cast<uint8_t>(kPartDelimiterHead[k])
                                      : state->Boundary[k - kPartDelimiterHeadLength];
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

void AppendMask(uint64_t length, std::string* out) {
  out->append(ZHTTP_MASK_TEXT "(len=");
  out->append(std::to_string(length));
  out->push_back(')');
}

// The end of a masked value: what was there is told by its length only.
void EndMasking(TZeltaConexHTTPMaskState* state, std::string* out) {
  AppendMask(state->MaskedLength, out);
  state->MaskedLength = 0;
  state->Phase = PHASE_TEXT;
}

void StartName(TZeltaConexHTTPMaskState* state, uint8_t flags) {
  state->NameFlags = flags;
  state->Escape = 0;
  state->Name = TZeltaConexHTTPNameScan{};
}

// The whole name is known: secret names, and "content".
void ClassifyName(TZeltaConexHTTPMaskState* state) {
  EndName(&state->Name);
  if (state->Name.Secret) state->NameFlags |= NAME_SECRET;
  if (state->Name.Length == 7 && memcmp(state->Name.Head, "content", 7) == 0) state->NameFlags |= NAME_CONTENT;
  // A multipart field's name, quoted or not ("name=pin"): the part's content is masked.
  if ((state->NameFlags & NAME_SECRET) && (state->NameFlags & NAME_AFTER_FIELD)) state->PartIsSecret = 1;
}

void CloseName(TZeltaConexHTTPMaskState* state) {
  ClassifyName(state);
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
        ScanNameByte(&state->Name, c);
      } else if (c == '\\') {
        state->Escape = 1;
        ScanNameByte(&state->Name, c);
      } else if (c == '"') {
        CloseName(state);
      } else {
        ScanNameByte(&state->Name, c);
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
    case PHASE_MASK_PART: {
      // Only the body's own boundary ends the part (a line of the content may start with "--");
      // without one the part runs to the body's end. Bytes that may begin the boundary are held
      // until it is clear whether they do. The boundary holds no "\r", so a mismatch can only
      // start the boundary again at this byte.
      if (state->BoundaryStage != BOUNDARY_KNOWN) {
        ++state->MaskedLength;
        return true;
      }
      const uint64_t delimiterLength = kPartDelimiterHeadLength + state->BoundaryLength;
      if (static_cast<uint8_t>(c) == PartDelimiterByte(state, state->BoundaryMatched)) {
        if (++state->BoundaryMatched == delimiterLength) {
          EndMasking(state, out);
          for (uint64_t k = 0; k < delimiterLength; ++k)
            ShowText(state, static_cast<char>(PartDelimiterByte(state, k)), out);
          state->BoundaryMatched = 0;
        }
        return true;
      }
      state->MaskedLength += state->BoundaryMatched;
      state->BoundaryMatched = 0;
      if (c == kPartDelimiterHead[0])
        state->BoundaryMatched = 1;
      else
        ++state->MaskedLength;
      return true;
    }
    case PHASE_BARE_NAME:
      if (IsBareNameCharacter(c)) {
        ShowText(state, c, out);
        ScanNameByte(&state->Name, c);
        return true;
      }
      state->Phase = PHASE_TEXT;
      ClassifyName(state);
      if (c == '=') {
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
        StartName(state, EndsWith(state->Recent, "name=") ? NAME_AFTER_FIELD : 0);
        ShowText(state, c, out);
        if (state->Phase == PHASE_TEXT) {
          state->Phase = PHASE_BARE_NAME;
          ScanNameByte(&state->Name, c);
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
      // Every byte still goes through the name's scan: a secret word may stand anywhere in it.
      if (state->Escape) return 0;
      n = Span(text, length, "\"\\");
      out->append(text, n);
      PushRun(state->Recent, text, n);
      ScanName(&state->Name, text, n);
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
      n = state->BoundaryStage == BOUNDARY_KNOWN ? Span(text, length, "\r") : length;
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

// ---- URLs ----

// Where a URL's authority that starts at authority ends.
uint64_t AuthorityEnd(const char* text, uint64_t length, uint64_t authority) {
  uint64_t end = authority;
  while (end < length && text[end] != '/' && text[end] != '?' && text[end] != '#' && !IsBlank(text[end])) ++end;
  return end;
}

// At the colon of "://": the credentials before the host ("user:password@") are masked, up to the
// authority's last "@" (a password's own unencoded "@" is masked with it). Returns where the
// reading goes on.
uint64_t MaskCredentials(const char* text, uint64_t length, uint64_t colon, std::string* out) {
  const uint64_t authority = colon + 3;
  out->append(text + colon, 3);
  uint64_t at = AuthorityEnd(text, length, authority);
  while (at > authority && text[at - 1] != '@') --at;
  if (at == authority) return authority;
  AppendMask(at - 1 - authority, out);
  return at - 1;
}

// No such place in a text.
const uint64_t kNowhere = UINT64_MAX;

// What the masking of one of libcurl's text lines (or of a quoted address that runs over several)
// knows of it before reading it: found once for the line by its caller.
struct TTextLineMarks {
  uint64_t LastAt = kNowhere;        // the line's last "@"
  uint64_t AddressStart = kNowhere;  // where a quoted proxy address's user-info starts, if it has any
};

// In libcurl's own text lines the credentials run further: a URL it refuses is quoted whole,
// blanks, "/", "?", "#", quotes and all ("Unsupported proxy syntax in 'http://u:p w@h:1': ..."),
// and a long line is cut before its closing quote. The credentials that start at from are taken to
// run to the last "@" of the line (a text line is one line): a host or path taken for them, or text
// after the URL up to a later "@", is masked too. Returns where that "@" stands, or kNowhere when
// there is none from there on.
uint64_t CurlTextCredentialsEnd(const TTextLineMarks& marks, uint64_t from) {
  return marks.LastAt != kNowhere && marks.LastAt >= from ? marks.LastAt : kNowhere;
}

// Where the URL reader stands.
enum class TUrlPlace {
  Text,    // outside parameters
  Name,    // in a parameter's name (after "?", "#", ";" or "&")
  Shown,   // in the value of a parameter that is not secret
  Masked,  // in the value of a secret parameter
};

// The URL reader: where it stands and where the current name or value began.
struct TUrlReader {
  TUrlPlace Place = TUrlPlace::Text;
  bool InPath = false;    // the parameters follow a ";" in a path: a "/" or "?" ends them
  bool CurlText = false;  // reading libcurl's own text lines
  uint64_t NameStart = 0;
  uint64_t ValueStart = 0;
};

// Whether text[i] ends a secret value. A secret value runs on over ";" (and "?" in a query), which
// may be its own bytes. In libcurl's text lines a bracketed item ("[:path: /x?dna=v]") closes with
// "]" and a blank or the end; any other "]" may be the value's own.
bool EndsMaskedValue(const TUrlReader& reader, const char* text, uint64_t length, uint64_t i) {
  const char c = text[i];
  if (c == '&' || c == '#' || IsBlank(c) || (reader.InPath && (c == '/' || c == '?'))) return true;
  return reader.CurlText && c == ']' && (i + 1 == length || IsBlank(text[i + 1]));
}

// The reader's place after text[i], a byte outside a secret value, has been read.
void ReadUrlByte(TUrlReader* reader, const char* text, uint64_t i) {
  const char c = text[i];
  if (c == '?' || c == '#' || c == ';' || (c == '&' && reader->Place != TUrlPlace::Text)) {
    if (c == ';' && reader->Place == TUrlPlace::Text) reader->InPath = true;
    if (c == '?' || c == '#') reader->InPath = false;
    reader->Place = TUrlPlace::Name;
    reader->NameStart = i + 1;
  } else if (c == '=' && reader->Place == TUrlPlace::Name) {
    reader->Place = TZeltaConexHTTP_IsSecretName(text + reader->NameStart, i - reader->NameStart) ? TUrlPlace::Masked
                                                                                                  : TUrlPlace::Shown;
    reader->ValueStart = i + 1;
  } else if (IsBlank(c) || (reader->InPath && c == '/')) {
    reader->Place = TUrlPlace::Text;
    reader->InPath = false;
  }
}

// The credentials from from up to the "@" at at are masked and the "@" shown. They may hold what
// would have started parameters: the reader reads on over them unseen, so a parameter that goes on
// after the "@" is still masked. Returns where the reading goes on.
uint64_t MaskToAtSign(const char* text, uint64_t length, uint64_t from, uint64_t at, TUrlReader* reader,
                      std::string* out) {
  AppendMask(at - from, out);
  for (uint64_t k = from; k < at; ++k) {
    if (reader->Place == TUrlPlace::Masked) {
      if (!EndsMaskedValue(*reader, text, length, k)) continue;
      reader->Place = TUrlPlace::Name;
    }
    ReadUrlByte(reader, text, k);
  }
  out->push_back('@');
  if (reader->Place == TUrlPlace::Masked) reader->ValueStart = at + 1;
  return at + 1;
}

// A URL's text, or one of libcurl's text lines (curlText: what is known of it; null for a URL):
// credentials and secret parameters masked.
std::string MaskUrlText(const char* text, uint64_t length, const TTextLineMarks* curlText) {
  std::string out;
  if (text == nullptr) return out;
  out.reserve(length);
  TUrlReader reader;
  reader.CurlText = curlText != nullptr;
  const uint64_t addressStart = curlText != nullptr ? curlText->AddressStart : kNowhere;
  for (uint64_t i = 0; i < length;) {
    const char c = text[i];
    if (reader.Place == TUrlPlace::Masked) {
      if (!EndsMaskedValue(reader, text, length, i)) {
        ++i;
        continue;
      }
      AppendMask(i - reader.ValueStart, &out);
      reader.Place = TUrlPlace::Name;
    }
    if (i == addressStart) {
      // A quoted proxy address without a well-formed scheme: its user-info starts here.
      const uint64_t at = CurlTextCredentialsEnd(*curlText, i);
      if (at != kNowhere) {
        i = MaskToAtSign(text, length, i, at, &reader, &out);
        continue;
      }
    }
    if (c == ':' && length - i >= 3 && text[i + 1] == '/' && text[i + 2] == '/') {
      const uint64_t at = curlText != nullptr ? CurlTextCredentialsEnd(*curlText, i + 3) : kNowhere;
      if (at == kNowhere) {
        i = MaskCredentials(text, length, i, &out);
        continue;
      }
      out.append(text + i, 3);
      i = MaskToAtSign(text, length, i + 3, at, &reader, &out);
      continue;
    }
    out.push_back(c);
    ReadUrlByte(&reader, text, i);
    ++i;
  }
  if (reader.Place == TUrlPlace::Masked) AppendMask(length - reader.ValueStart, &out);
  return out;
}

// ---- headers ----

// The first line of a header block that reads "METHOD target HTTP/1.1" (valueEnd: its length
// without the line end) is a request line: a URL's text whatever colons its target holds, never a
// header (a header's name ends at its colon, before any blank).
bool IsRequestLine(const char* line, uint64_t valueEnd) {
  const void* blank = memchr(line, ' ', valueEnd);
  const void* colon = memchr(line, ':', valueEnd);
  if (blank == nullptr || (colon != nullptr && colon < blank)) return false;
  uint64_t version = valueEnd;
  while (version > 0 && ((line[version - 1] >= '0' && line[version - 1] <= '9') || line[version - 1] == '.')) --version;
  return version < valueEnd && version >= 6 && memcmp(line + version - 6, " HTTP/", 6) == 0;
}

// A masked header value (from, after the colon, to the line end valueEnd): its length only.
void AppendMaskedValue(const char* line, uint64_t from, uint64_t valueEnd, uint64_t lineLength, std::string* out) {
  while (from < valueEnd && IsBlank(line[from])) ++from;
  out->push_back(' ');
  AppendMask(valueEnd - from, out);
  out->append(line + valueEnd, lineLength - valueEnd);
}

// ---- libcurl's text lines ----

// Characters of a header name (a token of HTTP's grammar).
bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The colon after the name of the first bracketed header in line (its first end bytes) whose name
// is secret or is extraName: "[name: value]", or "[:name: value]" for a pseudo-header, whose
// leading colon is no separator. libcurl 7.88 keeps the blanks written before the colon
// ("[name : value]"). Every "[" is tried, also one inside an earlier item's value.
bool FindSecretItem(const char* line, uint64_t end, const char* extraName, uint64_t extraNameLength,
                    uint64_t* colonAt) {
  for (uint64_t i = 0; i < end; ++i) {
    if (line[i] != '[') continue;
    uint64_t nameStart = i + 1;
    while (nameStart < end && line[nameStart] == ':') ++nameStart;
    uint64_t nameEnd = nameStart;
    while (nameEnd < end && IsTokenCharacter(line[nameEnd])) ++nameEnd;
    uint64_t colon = nameEnd;
    while (colon < end && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
    if (nameEnd == nameStart || colon == end || line[colon] != ':') continue;
    const uint64_t nameLength = nameEnd - nameStart;
    if (TZeltaConexHTTP_IsSecretName(line + nameStart, nameLength) ||
        SameNameNoCase(line + nameStart, nameLength, extraName, extraNameLength)) {
      *colonAt = colon;
      return true;
    }
  }
  return false;
}

// ---- libcurl's text lines: proxy addresses ----

// libcurl's lines that quote a proxy address as it was given (by the environment or the caller),
// told by their fixed start: "Uses proxy env variable NAME == 'ADDRESS'" (infof), "Unsupported
// proxy syntax in 'ADDRESS'" (failf; later versions add ": REASON") and "Unsupported proxy scheme
// for 'ADDRESS'" (failf). libcurl takes "user:password@host:port" without a scheme, or with a
// malformed one ("http:/user:..."), and quotes it as it is.
struct TProxyLine {
  std::string_view Start;  // the address's opening quote is the first one after it
  bool ReasonMayFollow;    // the closing quote may be followed by ": " and a reason
};
constexpr TProxyLine kProxyLines[] = {
    {"Uses proxy env variable ", false},
    {"Unsupported proxy syntax in ", true},
    {"Unsupported proxy scheme for ", false},
};

// A quoted proxy address in a line.
struct TProxyAddress {
  const TProxyLine* Line;
  uint64_t Open;      // the byte after the opening quote
  uint64_t UserInfo;  // where its user-info would start: after a well-formed "scheme://", else Open
};

// The length of a line without its line end.
uint64_t ContentEnd(const char* line, uint64_t lineLength) {
  uint64_t end = lineLength;
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return end;
}

// The place of the last "@" in text, or kNowhere.
uint64_t LastAtSign(const char* text, uint64_t length) {
  uint64_t at = length;
  while (at > 0 && text[at - 1] != '@') --at;
  return at == 0 ? kNowhere : at - 1;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// RFC 3986: a scheme is a letter, then letters, digits, "+", "-" and ".".
bool IsSchemeCharacter(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the user-info of an address that starts at open would start (the content ends at
// contentEnd): after "scheme://" when it starts with a well-formed one, which stays shown;
// otherwise the address may start with it, and is masked from its first byte.
uint64_t UserInfoStart(const char* line, uint64_t contentEnd, uint64_t open) {
  if (open == contentEnd || !IsAsciiLetter(line[open])) return open;
  uint64_t k = open + 1;
  while (k < contentEnd && IsSchemeCharacter(line[k])) ++k;
  return contentEnd - k >= 3 && memcmp(line + k, "://", 3) == 0 ? k + 3 : open;
}

// Whether line (its content: contentEnd bytes) starts as one of kProxyLines and opens a quoted
// address there.
bool FindProxyAddress(const char* line, uint64_t contentEnd, TProxyAddress* address) {
  const std::string_view content(line, contentEnd);
  for (const TProxyLine& kind : kProxyLines) {
    if (content.compare(0, kind.Start.size(), kind.Start) != 0) continue;
    const uint64_t quote = content.find('\'', kind.Start.size());
    if (quote == std::string_view::npos) return false;
    address->Line = &kind;
    address->Open = quote + 1;
    address->UserInfo = UserInfoStart(line, contentEnd, address->Open);
    return true;
  }
  return false;
}

// Whether the address is closed, i.e. libcurl did not cut the line before its closing quote: the
// content ends with a quote after the opening one or, where a reason may follow, a quote is
// followed by ": " and the reason.
bool IsAddressClosed(const char* line, uint64_t contentEnd, const TProxyAddress& address) {
  if (contentEnd > address.Open && line[contentEnd - 1] == '\'') return true;
  if (!address.Line->ReasonMayFollow) return false;
  const std::string_view content(line, contentEnd);
  const uint64_t reason = content.find("': ", address.Open);
  return reason != std::string_view::npos && reason + 3 < contentEnd;
}

// A password may hold a line end, and libcurl hands the message that quotes it over in one call:
// a line (text from start to end, content to contentEnd) that opens a proxy address and holds no
// quote after its opening one goes on over the following lines up to one that holds a quote, or to
// the text's end. Returns where the address's lines end.
uint64_t QuotedAddressEnd(const char* text, uint64_t length, uint64_t start, uint64_t end, uint64_t contentEnd,
                          const TProxyAddress& address) {
  if (memchr(text + start + address.Open, '\'', contentEnd - address.Open) != nullptr) return end;
  while (end < length) {
    const char* lineEnd = static_cast<const char*>(memchr(text + end, '\n', length - end));
    const uint64_t next = lineEnd ? static_cast<uint64_t>(lineEnd - text) + 1 : length;
    const bool holdsQuote = memchr(text + end, '\'', next - end) != nullptr;
    end = next;
    if (holdsQuote) break;
  }
  return end;
}

// A line (or the lines of one address) that quotes a proxy address (see kProxyLines), whose last
// "@" stands at lastAt: its user-info is masked up to that "@" wherever the address starts, and an
// address that was cut and holds no "@" is masked to the end, for it may be all password. False,
// and nothing written, for a closed address without an "@" (a proxy's host, a list of hosts not to
// proxy): that line is read as any other.
bool MaskProxyAddress(const char* line, uint64_t lineLength, uint64_t contentEnd, const TProxyAddress& address,
                      uint64_t lastAt, std::string* out) {
  if (lastAt != kNowhere && lastAt >= address.UserInfo) {
    TTextLineMarks marks;
    marks.LastAt = lastAt;
    marks.AddressStart = address.UserInfo;
    out->append(MaskUrlText(line, lineLength, &marks));
    return true;
  }
  if (IsAddressClosed(line, contentEnd, address)) return false;
  out->append(line, address.UserInfo);
  AppendMask(contentEnd - address.UserInfo, out);
  out->append(line + contentEnd, lineLength - contentEnd);
  return true;
}

// One line (lineLength bytes with its line end; or the lines of one quoted proxy address) of
// libcurl's own text. A proxy address it quotes (address, null when none) is masked as
// MaskProxyAddress. Otherwise from the first secret header's value on, everything is masked but
// the bracket that ends the line. A value may hold "]" or "] [" itself, so nothing before the
// line's end is sure to end it; a line that does not end in "]" (cut by libcurl's length limit) is
// masked to its end. The rest is read as a URL's text, whose credentials run to its last "@": that
// is found once for the line, not once for each "://" in it (a line of 2,047 bytes of "://" would
// be read hundreds of times over).
void MaskTextLine(const char* line, uint64_t lineLength, const TProxyAddress* address, const char* extraName,
                  uint64_t extraNameLength, std::string* out) {
  const uint64_t contentEnd = ContentEnd(line, lineLength);
  TTextLineMarks marks;
  marks.LastAt = LastAtSign(line, lineLength);
  if (address != nullptr && MaskProxyAddress(line, lineLength, contentEnd, *address, marks.LastAt, out)) return;
  uint64_t colonAt = 0;
  if (!FindSecretItem(line, contentEnd, extraName, extraNameLength, &colonAt)) {
    out->append(MaskUrlText(line, lineLength, &marks));
    return;
  }
  uint64_t valueEnd = contentEnd;
  if (valueEnd > colonAt + 1 && line[valueEnd - 1] == ']') --valueEnd;
  // Only the text before the masked value is read as a URL's: its own last "@".
  if (marks.LastAt != kNowhere && marks.LastAt >= colonAt) marks.LastAt = LastAtSign(line, colonAt);
  out->append(MaskUrlText(line, colonAt, &marks));
  out->push_back(':');
  AppendMaskedValue(line, colonAt + 1, valueEnd, lineLength, out);
}

}  // namespace

bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length) {
  if (name == nullptr) return false;
  TZeltaConexHTTPNameScan scan{};
  ScanName(&scan, name, length);
  EndName(&scan);
  return scan.Secret != 0;
}

std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length) {
  return MaskUrlText(text, length, nullptr);
}

std::string TZeltaConexHTTP_MaskUrl(const char* url) {
  return url ? TZeltaConexHTTP_MaskUrl(url, strlen(url)) : std::string();
}

std::string TZeltaConexHTTP_MaskHeaders(const char* text, uint64_t length, const char* extraName,
                                        uint64_t extraNameLength, TZeltaConexHTTPHeaderMaskState* state) {
  std::string out;
  if (text == nullptr) return out;
  out.reserve(length);
  bool previousMasked = state != nullptr && state->PreviousMasked;
  bool inBlock = state != nullptr && state->InBlock;
  uint64_t start = 0;
  while (start < length) {
    const char* lineEnd = static_cast<const char*>(memchr(text + start, '\n', length - start));
    uint64_t end = lineEnd ? static_cast<uint64_t>(lineEnd - text) + 1 : length;
    const char* line = text + start;
    uint64_t lineLength = end - start;
    uint64_t valueEnd = lineLength;
    while (valueEnd > 0 && (line[valueEnd - 1] == '\n' || line[valueEnd - 1] == '\r')) --valueEnd;
    const bool firstOfBlock = !inBlock;
    inBlock = valueEnd > 0;  // a blank line ends the block
    if (line[0] == ' ' || line[0] == '\t') {
      // A folded line: more of the value of the header before it.
      if (previousMasked)
        AppendMaskedValue(line, 0, valueEnd, lineLength, &out);
      else
        out.append(TZeltaConexHTTP_MaskUrl(line, lineLength));
      start = end;
      continue;
    }
    previousMasked = false;
    const char* colon = firstOfBlock && IsRequestLine(line, valueEnd)
                            ? nullptr
                            : static_cast<const char*>(memchr(line, ':', lineLength));
    if (colon != nullptr) {
      const uint64_t colonAt = static_cast<uint64_t>(colon - line);
      uint64_t nameLength = colonAt;
      while (nameLength > 0 && IsBlank(line[nameLength - 1])) --nameLength;
      if (TZeltaConexHTTP_IsSecretName(line, nameLength) ||
          SameNameNoCase(line, nameLength, extraName, extraNameLength)) {
        // Shown: that the value was there and its length, never the value. What stands before
        // the colon is shown as a URL would be, in case it is no header name.
        out.append(TZeltaConexHTTP_MaskUrl(line, colonAt));
        out.push_back(':');
        AppendMaskedValue(line, colonAt + 1, valueEnd, lineLength, &out);
        previousMasked = true;
      }
    }
    if (!previousMasked) out.append(TZeltaConexHTTP_MaskUrl(line, lineLength));
    start = end;
  }
  if (state != nullptr) {
    state->PreviousMasked = previousMasked ? 1 : 0;
    state->InBlock = inBlock ? 1 : 0;
  }
  return out;
}

std::string TZeltaConexHTTP_MaskCurlText(const char* text, uint64_t length, const char* extraName,
                                         uint64_t extraNameLength) {
  std::string out;
  if (text == nullptr) return out;
  out.reserve(length);
  for (uint64_t start = 0; start < length;) {
    const char* lineEnd = static_cast<const char*>(memchr(text + start, '\n', length - start));
    uint64_t end = lineEnd ? static_cast<uint64_t>(lineEnd - text) + 1 : length;
    // Where the address starts is found on its first line: a line end never stands in a scheme.
    TProxyAddress address;
    const uint64_t contentEnd = ContentEnd(text + start, end - start);
    const bool quotesAddress = FindProxyAddress(text + start, contentEnd, &address);
    if (quotesAddress) end = QuotedAddressEnd(text, length, start, end, contentEnd, address);
    MaskTextLine(text + start, end - start, quotesAddress ? &address : nullptr, extraName, extraNameLength, &out);
    start = end;
  }
  return out;
}

std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state) {
  std::string out;
  if (text == nullptr || state == nullptr) return out;
  out.reserve(length);
  for (uint64_t i = 0; i < length;) {
    if (state->BoundaryStage < BOUNDARY_KNOWN) {
      // The body's first line is read byte by byte: it may be a multipart boundary.
      ReadBoundary(state, text[i]);
      while (!Step(state, text[i], &out)) {
      }
      ++i;
      continue;
    }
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
