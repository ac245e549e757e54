// TValueJSON and TZeltaJSON: members, building, lookups, the cipher key and files.
// The encoder is in TZeltaJSON_Write.cpp, the reader in TZeltaJSON_Read.cpp.
#include "TZeltaJSON.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaJSON_Internal.h"
#include "TZeltaRotPadroes.h"

namespace {

// Only ASCII letters are folded; bytes from 0x80 up must match exactly.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Walks both texts up to and including the terminator, so "Id" matches "ID" but not "Ids", which
// differs at the NUL against 's'.
bool SameName(const TZeltaMemory& stored, const char* name) {
  const char* text = stored.Text();
  for (;; ++text, ++name) {
    if (UpperAscii(*text) != UpperAscii(*name)) return false;
    if (*text == '\0') return true;
  }
}

}  // namespace

// ---- TValueJSON ----

TValueJSON::TValueJSON() : IsObjectValue(0) {}

TValueJSON::~TValueJSON() { Clear(); }

void TValueJSON::Clear() {
  Name.Clear();
  Value.Clear();
  ScapeValue.Clear();
}

// A null value gives length 0, and the member keeps its name and delimiter but no value text.
bool TValueJSON::SetValue(const char* name, const char* value, const char* delimiter, bool isRaw, bool useScape) {
  return SetValue(name, value, value ? strlen(value) : 0, delimiter, isRaw, useScape);
}

bool TValueJSON::SetValue(const char* name, const char* value, uint64_t valueLength, const char* delimiter,
                          bool isRaw, bool useScape) {
  Clear();
  IsObjectValue = 0;
  // Members need a name; on this failure the member is left cleared with IsObjectValue at 0.
  if (!name || !Name.Add(name)) return false;
  if (value) {
    // Raw values such as numbers, literals and nested text are stored verbatim even when escaping
    // is on. ScapeUnicode reads up to the NUL and ignores valueLength, which is why the reader
    // NUL-terminates string values.
    if (!useScape || isRaw) {
      if (!Value.Add(value, valueLength)) return false;
    } else if (!ScapeUnicode(value, &Value)) {
      ZLOG(ZLVL_ERROR, "Falha no ScapeUnicode SetValue=[%s]\n", value);
      return false;
    }
  }
  if (delimiter && !ScapeValue.Add(delimiter)) return false;
  // IsObjectValue is set only after every part has been stored, so a failed SetValue never leaves
  // a member marked raw.
  IsObjectValue = isRaw ? 1 : 0;
  return true;
}

bool TValueJSON::ScapeUnicode(const char* input, TZeltaMemory* output) {
  if (!input || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataInput=[%p] DataOutput=[%p]", static_cast<const void*>(input),
         static_cast<void*>(output));
    return false;
  }
  // Letters and digits are tested apart; the NUL byte never reaches strchr, where it would match
  // the terminator, because the loop stops on it.
  static const char kept[] = " ()+,-./=";
  output->Clear();
  TZeltaJSONText text;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(input); *p; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr(kept, c);
    if (plain) {
      text.Append(static_cast<char>(c));
    } else {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\u%04x", c);
      text.Append(escape, 6);
    }
  }
  if (text.Failed) return false;
  // With an empty input Data stays null, so a non-null pointer is passed with length 0.
  return output->Add(text.Data ? static_cast<const void*>(text.Data) : "", text.Length);
}

// ---- TZeltaJSON: life and building ----

TZeltaJSON::TZeltaJSON() : IndiceAddArray(0), UseScapeUnicode(0), CryptoAlgoritm(TCA_None), ReadAsArray(0) {}

TZeltaJSON::~TZeltaJSON() {
  Clear();
  KeyCipher.Clear();
}

bool TZeltaJSON::Clear() {
  for (uint64_t i = 0; i < ListArray.Count(); ++i) {
    TZeltaList* members = static_cast<TZeltaList*>(ListArray.GetItem(i));
    if (!members) continue;
    // The list only holds pointers, so each member is deleted here before the list is emptied, and
    // each object list is deleted after it.
    for (uint64_t j = 0; j < members->Count(); ++j) delete static_cast<TValueJSON*>(members->GetItem(j));
    members->Clear(false);
    delete members;
  }
  ListArray.Clear(false);
  DataJSON.Clear();
  DataJSONPlain.Clear();
  // With no objects left, the next AddValue creates object 0 through NewArray and adds to it.
  IndiceAddArray = 0;
  ReadAsArray = 0;
  return true;
}

bool TZeltaJSON::NewArray() {
  TZeltaList* members = new (std::nothrow) TZeltaList;
  if (!members) return false;
  if (!ListArray.Add(members)) {
    delete members;
    return false;
  }
  // The new object becomes the current one, and later Add calls go to it until NewArray or
  // CloseAllArray changes that.
  IndiceAddArray = ListArray.Count() - 1;
  return true;
}

// Makes object 0 the current one again; no object is closed or checked.
bool TZeltaJSON::CloseAllArray() {
  IndiceAddArray = 0;
  return true;
}

bool TZeltaJSON::AddValue(const char* name, const char* value, uint64_t valueLength, const char* delimiter,
                          bool isRaw, TValueJSON* existing) {
  if (!name) return false;
  // The first Add on an empty document creates object 0 implicitly.
  if (ListArray.Count() == 0 && !NewArray()) return false;
  // With existing, the member is set again in place and keeps its position in its object.
  // Otherwise a new member is appended to the current object.
  TValueJSON* member = existing ? existing : new (std::nothrow) TValueJSON;
  if (!member) return false;
  if (!member->SetValue(name, value, valueLength, delimiter, isRaw, UseScapeUnicode != 0)) {
    if (!existing) delete member;
    return false;
  }
  if (existing) return true;
  // An IndiceAddArray beyond the last object gives null, and the new member is freed.
  TZeltaList* members = GetListValue(IndiceAddArray);
  if (!members || !members->Add(member)) {
    ZLOG(ZLVL_ERROR, "Falha na ListValue->Add do JSON\n");
    delete member;
    return false;
  }
  return true;
}

bool TZeltaJSON::AddText(const char* name, const char* text, TValueJSON* existing) {
  return AddValue(name, text, text ? strlen(text) : 0, "\"", false, existing);
}

bool TZeltaJSON::AddRaw(const char* name, const char* text, TValueJSON* existing) {
  // Raw text goes out unquoted, so it must already be valid JSON such as a number or literal.
  return AddValue(name, text, strlen(text), nullptr, true, existing);
}

bool TZeltaJSON::AddNested(const char* name, TZeltaJSON* nested, bool forceArray, TValueJSON* existing) {
  if (!nested) {
    ZLOG(ZLVL_ERROR, "Parametro invalido Value=[%p]\n", static_cast<void*>(nested));
    return false;
  }
  if (!nested->EncodeJSON(forceArray)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar JSON do value passado\n");
    return false;
  }
  // EncodeJSON overwrites nested's DataJSON, and that text is copied in as a raw value.
  return AddValue(name, nested->DataJSON.Text(), nested->DataJSON.Count(), nullptr, true, existing);
}

namespace {

// Number texts for raw members; ints never depend on the locale, floats go through
// TZeltaJSON_FormatFloat.
struct NumberText {
  // 64 bytes holds any of these numbers in decimal, including a float formatted as "%.2f".
  char Text[64];
  explicit NumberText(int value) { snprintf(Text, sizeof(Text), "%d", value); }
  explicit NumberText(unsigned int value) { snprintf(Text, sizeof(Text), "%u", value); }
  explicit NumberText(uint64_t value) { snprintf(Text, sizeof(Text), "%llu", static_cast<unsigned long long>(value)); }
  explicit NumberText(float value) { TZeltaJSON_FormatFloat(value, Text, sizeof(Text)); }
};

}  // namespace

bool TZeltaJSON::Add(const char* name, char* text) { return AddText(name, text, nullptr); }
bool TZeltaJSON::Add(const char* name, const char* text) { return AddText(name, text, nullptr); }
bool TZeltaJSON::Add(const char* name, int value) { return AddRaw(name, NumberText(value).Text, nullptr); }
bool TZeltaJSON::Add(const char* name, unsigned int value) { return AddRaw(name, NumberText(value).Text, nullptr); }
bool TZeltaJSON::Add(const char* name, uint64_t value) { return AddRaw(name, NumberText(value).Text, nullptr); }
bool TZeltaJSON::Add(const char* name, float value) { return AddRaw(name, NumberText(value).Text, nullptr); }
bool TZeltaJSON::Add(const char* name, bool value) { return AddRaw(name, value ? "true" : "false", nullptr); }
bool TZeltaJSON::Add(const char* name, TZeltaJSON* nested, bool forceArray) {
  return AddNested(name, nested, forceArray, nullptr);
}
// Without forceArray, a nested document is always written as an array.
bool TZeltaJSON::Add(const char* name, TZeltaJSON* nested) { return AddNested(name, nested, true, nullptr); }
// Returns true for any non-NUL char without touching the document.
bool TZeltaJSON::Add(const char* name, char value) { return value != '\0'; }

// Bytes become a quoted hex string; null bytes return false and add nothing.
bool TZeltaJSON::AddToHexAscii(const char* name, const void* bytes, uint64_t length) {
  TZeltaMemory hexText;
  if (!bytes || !hexText.AddToHexAscii(bytes, length, 0, false)) return false;
  return AddText(name, hexText.Text(), nullptr);
}

bool TZeltaJSON::AddIfDiff(const char* name, const char* a, const char* b) {
  // Same pointer (both null included) or same text counts as equal. A null a against a non-null b
  // still adds a member with no value text.
  bool equal = a == b || (a && b && strcmp(a, b) == 0);
  return equal ? true : Add(name, a);
}

bool TZeltaJSON::AddIfDiff(const char* name, int a, int b) { return a == b ? true : Add(name, a); }

bool TZeltaJSON::AddIfDiff(const char* name, float a, float b) { return a == b ? true : Add(name, a); }

bool TZeltaJSON::AddIfDiffHexAscii(const char* name, const void* a, const void* b, uint64_t length) {
  TZeltaMemory hexA;
  TZeltaMemory hexB;
  if (a) hexA.AddToHexAscii(a, length, 0, false);
  if (b) hexB.AddToHexAscii(b, length, 0, false);
  if (strcmp(hexA.Text(), hexB.Text()) == 0) return true;
  return AddText(name, hexA.Text(), nullptr);
}

// Only object 0 is searched, but a name not found there is appended to the current object, which
// differs from 0 after NewArray.
bool TZeltaJSON::Update(const char* name, char* text) { return AddText(name, text, FindInObject(0, name)); }
bool TZeltaJSON::Update(const char* name, const char* text) { return AddText(name, text, FindInObject(0, name)); }
bool TZeltaJSON::Update(const char* name, int value) { return AddRaw(name, NumberText(value).Text, FindInObject(0, name)); }
bool TZeltaJSON::Update(const char* name, unsigned int value) {
  return AddRaw(name, NumberText(value).Text, FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, uint64_t value) {
  return AddRaw(name, NumberText(value).Text, FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, float value) {
  return AddRaw(name, NumberText(value).Text, FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, bool value) {
  return AddRaw(name, value ? "true" : "false", FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, TZeltaJSON* nested, bool forceArray) {
  return AddNested(name, nested, forceArray, FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, TZeltaJSON* nested) {
  return AddNested(name, nested, true, FindInObject(0, name));
}
bool TZeltaJSON::Update(const char* name, char value) { return value != '\0'; }

// A missing member counts as defaultValue, so Sum("n", 5, 10) stores 15.
bool TZeltaJSON::Sum(const char* name, int delta, int defaultValue) {
  // Wraps like the 32-bit sum it stands for instead of overflowing.
  uint32_t sum = static_cast<uint32_t>(delta) + static_cast<uint32_t>(GetValue_Int(name, defaultValue));
  // For example, 2147483647 plus 1 gives 0x80000000, which is stored as -2147483648.
  return Update(name, static_cast<int>(sum));
}

// An unsupported algorithm is rejected and keeps the previous key and algorithm.
bool TZeltaJSON::SetKeyCipher(TZeltaCryptoAlgoritm algorithm, const uint8_t* key, uint32_t keyLength) {
  ZTRACE();
  if (algorithm != TCA_None && algorithm != TCA_AES && algorithm != TCA_DES) {
    ZLOG(ZLVL_ERROR, "SetCryptoAlgoritm=[%x] invalid\n", algorithm);
    return false;
  }
  KeyCipher.Clear();
  // A null or empty key, or a failed copy, leaves CryptoAlgoritm at TCA_None, so LoadFromMemory
  // reads plain text; the call still returns true.
  bool withKey = key && keyLength > 0 && KeyCipher.Add(key, keyLength);
  CryptoAlgoritm = withKey ? algorithm : TCA_None;
  return true;
}

// ---- lookups ----

TZeltaList* TZeltaJSON::GetListValue(uint64_t index) { return static_cast<TZeltaList*>(ListArray.GetItem(index)); }

// Linear scan in insertion order, so with duplicate names the first one wins. An index past the
// last object gives null.
TValueJSON* TZeltaJSON::FindInObject(uint64_t index, const char* name) {
  if (!name) return nullptr;
  TZeltaList* members = GetListValue(index);
  if (!members) return nullptr;
  for (uint64_t j = 0; j < members->Count(); ++j) {
    TValueJSON* member = static_cast<TValueJSON*>(members->GetItem(j));
    if (member && SameName(member->Name, name)) return member;
  }
  return nullptr;
}

TValueJSON* TZeltaJSON::GetValueJSON(uint64_t index, const char* name) { return FindInObject(index, name); }

// A null name gives null even when a default is given; only a missing member logs and returns
// defaultValue.
const char* TZeltaJSON::GetValue(uint64_t index, const char* name, const char* defaultValue) {
  if (!name) return nullptr;
  TValueJSON* member = FindInObject(index, name);
  if (!member) {
    ZLOG(ZLVL_ERROR, "Nao foi encontrado a NameVar=[%s], retornando valor default\n", name);
    return defaultValue;
  }
  // A member found with no value bytes gives null, not defaultValue.
  return member->Value.FileData ? member->Value.Text() : nullptr;
}

const char* TZeltaJSON::GetValue(const char* name) { return GetValue(0, name, nullptr); }

const char* TZeltaJSON::GetValue(uint64_t index, const char* name) { return GetValue(index, name, nullptr); }

bool TZeltaJSON::HasValue(const char* name) { return GetValue(0, name, nullptr) != nullptr; }

bool TZeltaJSON::HasValue(uint64_t index, const char* name) { return GetValue(index, name, nullptr) != nullptr; }

// String values are stored without their quotes, so "12" and 12 both convert through QVRP.ToInt.
int TZeltaJSON::GetValue_Int(const char* name, int defaultValue) {
  const char* value = GetValue(0, name, nullptr);
  return value ? QVRP.ToInt(value) : defaultValue;
}

// A missing or value-less member gives defaultValue; otherwise the stored text goes through
// QVRP.ToFloat.
float TZeltaJSON::GetValue_Float(const char* name, float defaultValue) {
  const char* value = GetValue(0, name, nullptr);
  return value ? QVRP.ToFloat(value) : defaultValue;
}

// ---- files ----

bool TZeltaJSON::SaveToFile(const char* path) {
  ZTRACE();
  // DataJSON is written as it stands, so members added since the last EncodeJSON or LoadFromMemory
  // are not saved.
  if (!path) return false;
  // Replaced whole, never truncated in place; 0600: the text may carry tokens.
  return TZeltaFileAtomic::WriteFile(path, DataJSON.FileData, DataJSON.Count());
}

bool TZeltaJSON::LoadFromFile(const char* path) {
  ZTRACE();
  TZeltaMemory text;
  // A null path or unreadable file returns here before LoadFromMemory's Clear, so the current
  // members stay.
  if (!path || !text.LoadFromFile(path)) return false;
  return LoadFromMemory(&text);
}
