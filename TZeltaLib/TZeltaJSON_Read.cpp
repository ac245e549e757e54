// Reading: LoadFromMemory and the reader. The document text is an object, or an array of
// objects, as RFC 8259 writes them (blanks: space, tab, CR, LF); string escapes are decoded to
// UTF-8; nested objects and arrays are checked and kept as their raw text. Text after the first
// complete top-level value is ignored (replies and deciphered texts end in NUL padding).
// Every read is bounded by the buffer length and nesting is limited, so malformed input only
// makes the load fail.
#include <cstring>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaJSON_Internal.h"
#include "TZeltaUtf8.h"

namespace {

enum : uint32_t { JSON_MAX_DEPTH = 256 };

// Where the reader stood when it failed (the log's StepParse): 0 before an object, 1 member
// name, 2 after the name, 3 value, 4 after the value, 5 after an object of the array.
enum ParseStep : int { STEP_OBJECT = 0, STEP_NAME = 1, STEP_COLON = 2, STEP_VALUE = 3, STEP_AFTER_VALUE = 4,
                       STEP_AFTER_OBJECT = 5 };

enum FailReason { FAIL_CHARACTER, FAIL_END, FAIL_ESCAPE, FAIL_DEPTH };

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Reader {
  const uint8_t* Text;
  uint64_t Length;
  uint64_t Pos;

  bool AtEnd() const { return Pos >= Length; }
  uint8_t Current() const { return Text[Pos]; }
  void SkipBlanks() {
    while (Pos < Length && IsBlank(Text[Pos])) ++Pos;
  }
  // Skips blanks; false (logged) when the text ends there.
  bool More(int step);
  bool Fail(int step, FailReason reason) const;
};

bool Reader::Fail(int step, FailReason reason) const {
  unsigned count = static_cast<unsigned>(Pos);
  switch (reason) {
    case FAIL_END:
      ZLOG(ZLVL_ERROR, "Parse JSON, fim inesperado do texto, StepParse=[%d], count=[%u]\n", step, count);
      break;
    case FAIL_ESCAPE:
      ZLOG(ZLVL_ERROR, "Parse JSON, escape invalido, StepParse=[%d], count=[%u]\n", step, count);
      break;
    case FAIL_DEPTH:
      ZLOG(ZLVL_ERROR, "Parse JSON, aninhamento acima de [%u], count=[%u]\n", static_cast<unsigned>(JSON_MAX_DEPTH),
           count);
      break;
    case FAIL_CHARACTER: {
      uint8_t byte = AtEnd() ? 0 : Text[Pos];
      char shown = (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
      if (step == STEP_NAME)
        ZLOG(ZLVL_ERROR, "Parse JSON, Caracteres Invalidos, StepParse=[%d], count=[%u], BuffAtual=[%c][%02X]\n", step,
             count, shown, byte);
      else
        ZLOG(ZLVL_ERROR, "Parse JSON, Caracteres invalido, StepParse=[%d], count=[%u], BuffAtual=[%c][%02X]\n", step,
             count, shown, byte);
      break;
    }
  }
  return false;
}

bool Reader::More(int step) {
  SkipBlanks();
  return AtEnd() ? Fail(step, FAIL_END) : true;
}

void AppendUTF8(TZeltaJSONText* out, uint32_t code) {
  char bytes[4];
  out->Append(bytes, TZeltaUtf8_Encode(code, bytes));
}

// The four hex digits after "\u" at pos; -1 when one is not a hex digit. The caller has checked
// that they lie inside the text.
int32_t Hex4(const uint8_t* text, uint64_t pos) {
  int32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = HexValue(text[pos + i]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  return code;
}

// Reads the string starting at the opening quote; the decoded bytes go to out (null: checked
// only). Control characters are taken as they are, as lenient readers do.
bool ScanString(Reader& r, TZeltaJSONText* out, int step) {
  ++r.Pos;
  uint64_t runStart = r.Pos;
  for (;;) {
    if (r.AtEnd()) return r.Fail(step, FAIL_END);
    uint8_t c = r.Current();
    if (c != '"' && c != '\\') {
      ++r.Pos;
      continue;
    }
    if (out) out->Append(r.Text + runStart, r.Pos - runStart);
    ++r.Pos;
    if (c == '"') return out ? !out->Failed : true;
    if (r.AtEnd()) return r.Fail(step, FAIL_END);
    uint8_t escape = r.Current();
    char decoded = 0;
    switch (escape) {
      case '"': case '\\': case '/': decoded = static_cast<char>(escape); break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': {
        if (r.Length - r.Pos <= 4) {
          r.Pos = r.Length;
          return r.Fail(step, FAIL_END);
        }
        int32_t code = Hex4(r.Text, r.Pos + 1);
        if (code < 0) return r.Fail(step, FAIL_ESCAPE);
        r.Pos += 4;
        uint32_t point = static_cast<uint32_t>(code);
        if (point >= 0xD800 && point <= 0xDBFF) {
          // A high surrogate pairs with an immediately following "\uDC00".."\uDFFF".
          int32_t low = -1;
          if (r.Length - r.Pos > 6 && r.Text[r.Pos + 1] == '\\' && r.Text[r.Pos + 2] == 'u')
            low = Hex4(r.Text, r.Pos + 3);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            r.Pos += 6;
          } else {
            point = 0xFFFD;  // unpaired: the replacement character
          }
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
          point = 0xFFFD;
        }
        if (out) AppendUTF8(out, point);
        break;
      }
      default:
        return r.Fail(step, FAIL_ESCAPE);
    }
    if (out && escape != 'u') out->Append(decoded);
    ++r.Pos;
    runStart = r.Pos;
  }
}

// A number or one of true, false, null.
bool ScanLiteral(Reader& r, int step) {
  static const char* const words[] = {"true", "false", "null"};
  for (const char* word : words) {
    if (r.Current() != static_cast<uint8_t>(word[0])) continue;
    uint64_t length = strlen(word);
    uint64_t available = r.Length - r.Pos;
    uint64_t compared = available < length ? available : length;
    for (uint64_t i = 0; i < compared; ++i) {
      if (r.Text[r.Pos + i] != static_cast<uint8_t>(word[i])) {
        r.Pos += i;
        return r.Fail(step, FAIL_CHARACTER);
      }
    }
    r.Pos += compared;
    return compared == length ? true : r.Fail(step, FAIL_END);
  }
  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  if (r.Current() == '-' && ++r.Pos == r.Length) return r.Fail(step, FAIL_END);
  if (r.Current() == '0') {
    ++r.Pos;
  } else if (IsDigit(r.Current())) {
    while (!r.AtEnd() && IsDigit(r.Current())) ++r.Pos;
  } else {
    return r.Fail(step, FAIL_CHARACTER);
  }
  if (!r.AtEnd() && r.Current() == '.') {
    ++r.Pos;
    if (r.AtEnd()) return r.Fail(step, FAIL_END);
    if (!IsDigit(r.Current())) return r.Fail(step, FAIL_CHARACTER);
    while (!r.AtEnd() && IsDigit(r.Current())) ++r.Pos;
  }
  if (!r.AtEnd() && (r.Current() == 'e' || r.Current() == 'E')) {
    ++r.Pos;
    if (!r.AtEnd() && (r.Current() == '+' || r.Current() == '-')) ++r.Pos;
    if (r.AtEnd()) return r.Fail(step, FAIL_END);
    if (!IsDigit(r.Current())) return r.Fail(step, FAIL_CHARACTER);
    while (!r.AtEnd() && IsDigit(r.Current())) ++r.Pos;
  }
  return true;
}

// Checks the nested object or array starting at the current bracket and moves past its closing
// bracket. Iterative, with the open brackets on a bounded stack.
bool SkipNested(Reader& r) {
  enum State { VALUE, VALUE_OR_CLOSE, KEY, KEY_OR_CLOSE, COLON, AFTER };
  char open[JSON_MAX_DEPTH];
  uint32_t depth = 0;
  State state = VALUE;
  for (;;) {
    if (!r.More(STEP_VALUE)) return false;
    uint8_t c = r.Current();
    bool closes = false;
    switch (state) {
      case VALUE_OR_CLOSE:
      case VALUE:
        if (state == VALUE_OR_CLOSE && c == ']') {
          closes = true;
        } else if (c == '{' || c == '[') {
          if (depth == JSON_MAX_DEPTH) return r.Fail(STEP_VALUE, FAIL_DEPTH);
          open[depth++] = static_cast<char>(c);
          ++r.Pos;
          state = c == '{' ? KEY_OR_CLOSE : VALUE_OR_CLOSE;
        } else {
          if (!(c == '"' ? ScanString(r, nullptr, STEP_VALUE) : ScanLiteral(r, STEP_VALUE))) return false;
          state = AFTER;
        }
        break;
      case KEY_OR_CLOSE:
      case KEY:
        if (state == KEY_OR_CLOSE && c == '}') {
          closes = true;
        } else {
          if (c != '"') return r.Fail(STEP_VALUE, FAIL_CHARACTER);
          if (!ScanString(r, nullptr, STEP_VALUE)) return false;
          state = COLON;
        }
        break;
      case COLON:
        if (c != ':') return r.Fail(STEP_VALUE, FAIL_CHARACTER);
        ++r.Pos;
        state = VALUE;
        break;
      case AFTER:
        if (c == ',') {
          ++r.Pos;
          state = open[depth - 1] == '{' ? KEY : VALUE;
        } else if (c == (open[depth - 1] == '{' ? '}' : ']')) {
          closes = true;
        } else {
          return r.Fail(STEP_VALUE, FAIL_CHARACTER);
        }
        break;
    }
    if (closes) {
      ++r.Pos;
      if (--depth == 0) return true;
      state = AFTER;
    }
  }
}

}  // namespace

// Reads one object into a new object of the document; the reader stands on its '{'.
static bool ParseObject(TZeltaJSON* json, Reader& r, bool (*add)(TZeltaJSON*, const char*, const uint8_t*,
                                                                   uint64_t, bool)) {
  if (!json->NewArray()) return false;
  ++r.Pos;
  if (!r.More(STEP_NAME)) return false;
  if (r.Current() == '}') {
    ++r.Pos;
    return true;
  }
  TZeltaJSONText name;
  TZeltaJSONText value;
  for (;;) {
    if (!r.More(STEP_NAME)) return false;
    if (r.Current() != '"') return r.Fail(STEP_NAME, FAIL_CHARACTER);
    name.Reset();
    if (!ScanString(r, &name, STEP_NAME) || !name.Append('\0')) return false;
    if (!r.More(STEP_COLON)) return false;
    if (r.Current() != ':') return r.Fail(STEP_COLON, FAIL_CHARACTER);
    ++r.Pos;
    if (!r.More(STEP_VALUE)) return false;
    uint8_t first = r.Current();
    uint64_t start = r.Pos;
    bool isString = first == '"';
    if (isString) {
      value.Reset();
      // NUL-terminated as well: the member may store it through ScapeUnicode.
      if (!ScanString(r, &value, STEP_VALUE) || !value.Append('\0')) return false;
    } else if (first == '{' || first == '[') {
      if (!SkipNested(r)) return false;
    } else if (!ScanLiteral(r, STEP_VALUE)) {
      return false;
    }
    uint64_t end = r.Pos;
    if (!r.More(STEP_AFTER_VALUE)) return false;
    uint8_t next = r.Current();
    if (next != ',' && next != '}') return r.Fail(STEP_AFTER_VALUE, FAIL_CHARACTER);
    const char* memberName = reinterpret_cast<const char*>(name.Data);
    bool added = isString ? add(json, memberName, value.Data, value.Length - 1, true)
                          : add(json, memberName, r.Text + start, end - start, false);
    if (!added) return false;
    ++r.Pos;
    if (next == '}') return true;
  }
}

bool TZeltaJSON::ParseText(const uint8_t* text, uint64_t length) {
  struct Adder {
    static bool Add(TZeltaJSON* json, const char* name, const uint8_t* value, uint64_t length, bool isString) {
      return json->AddValue(name, reinterpret_cast<const char*>(value), length, isString ? "\"" : nullptr, !isString,
                            nullptr);
    }
  };
  Reader r{text, length, 0};
  if (!r.More(STEP_OBJECT)) return false;
  if (r.Current() == '{') return ParseObject(this, r, &Adder::Add);
  if (r.Current() != '[') return r.Fail(STEP_OBJECT, FAIL_CHARACTER);
  ReadAsArray = 1;
  ++r.Pos;
  if (!r.More(STEP_OBJECT)) return false;
  if (r.Current() == ']') return true;
  for (;;) {
    if (r.Current() != '{') return r.Fail(STEP_OBJECT, FAIL_CHARACTER);
    if (!ParseObject(this, r, &Adder::Add)) return false;
    if (!r.More(STEP_AFTER_OBJECT)) return false;
    if (r.Current() == ']') return true;
    if (r.Current() != ',') return r.Fail(STEP_AFTER_OBJECT, FAIL_CHARACTER);
    ++r.Pos;
    if (!r.More(STEP_OBJECT)) return false;
  }
}

bool TZeltaJSON::LoadFromMemory(TZeltaMemory* text) {
  ZTRACE();
  Clear();
  if (!text) return false;
  if (CryptoAlgoritm != TCA_None) {
    // The whole buffer deciphered in ECB replaces its content (trailing zero bytes stay).
    TZeltaCrypto crypto;
    if (!crypto.Config(CryptoAlgoritm, KeyCipher.FileData, static_cast<uint8_t>(KeyCipher.Count()), 0) ||
        !crypto.Compute(text->FileData, text->Count(), TCM_ECB, nullptr, 0) ||
        !text->LoadFromMemory(crypto.DataResult.FileData, crypto.DataResult.Count())) {
      ZLOG(ZLVL_ERROR, "Falha ao decifrar o JSON, CryptoAlgoritm=[%x]\n", CryptoAlgoritm);
      return false;
    }
  }
  if (text->Count() == 0) return false;
  if (!ParseText(text->FileData, text->Count())) return false;
  return EncodeJSON(false);
}

bool TZeltaJSON::LoadFromMemory(const char* text) {
  if (!text) {
    Clear();
    return false;
  }
  TZeltaMemory copy;
  if (!copy.Add(text)) {
    Clear();
    return false;
  }
  return LoadFromMemory(&copy);
}

bool TZeltaJSON::LoadFromMemory(const char* text, char firstChar) {
  const char* start = (text && *text && firstChar) ? strchr(text, firstChar) : nullptr;
  if (!start) {
    Clear();
    return false;
  }
  return LoadFromMemory(start);
}
