// TZeltaJSON: the JSON document of every provider, report and result message. A document is a
// list of flat objects; each object is a list of named members (TValueJSON) whose values are
// kept as text. Nested objects and arrays are kept, and written, as their raw text.
//
// Map of the implementation:
//   TZeltaJSON.cpp         TValueJSON, building, lookups, cipher key, files
//   TZeltaJSON_Write.cpp   EncodeJSON: compact text, string escapes, locale-free numbers
//   TZeltaJSON_Read.cpp    LoadFromMemory: the reader (RFC 8259 text, escapes decoded)
#pragma once

#include <cstdint>

#include "../TZeltaCrypto/TZeltaCryptoTypes.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"

// One member: name, value text, the delimiter written around the value ('"' for strings, empty
// for raw values) and whether the value is raw text (number, literal, nested object or array).
class TValueJSON {
 public:
  TValueJSON();
  ~TValueJSON();
  TValueJSON(const TValueJSON&) = delete;
  TValueJSON& operator=(const TValueJSON&) = delete;

  bool SetValue(const char* name, const char* value, const char* delimiter, bool isRaw, bool useScape);
  // As above for a value of valueLength bytes (it may hold NUL bytes, e.g. a decoded \u0000).
  bool SetValue(const char* name, const char* value, uint64_t valueLength, const char* delimiter, bool isRaw,
                bool useScape);
  // Every byte outside A-Z a-z 0-9 blank ( ) + , - . / = becomes "\u%04x" of its value.
  static bool ScapeUnicode(const char* input, TZeltaMemory* output);
  void Clear();

  TZeltaMemory Name;
  TZeltaMemory Value;
  TZeltaMemory ScapeValue;
  uint8_t IsObjectValue;
};

class TZeltaJSON {
 public:
  TZeltaJSON();
  ~TZeltaJSON();
  TZeltaJSON(const TZeltaJSON&) = delete;
  TZeltaJSON& operator=(const TZeltaJSON&) = delete;

  // ---- building ----
  bool NewArray();
  bool CloseAllArray();
  bool Add(const char* name, char* text);
  bool Add(const char* name, const char* text);
  bool Add(const char* name, int value);
  bool Add(const char* name, unsigned int value);
  bool Add(const char* name, uint64_t value);
  bool Add(const char* name, float value);
  bool Add(const char* name, bool value);
  bool Add(const char* name, TZeltaJSON* nested, bool forceArray);
  bool Add(const char* name, TZeltaJSON* nested);
  bool Add(const char* name, char value);  // adds nothing
  bool AddToHexAscii(const char* name, const void* bytes, uint64_t length);
  // Add a only when it differs from b; true when they are equal.
  bool AddIfDiff(const char* name, const char* a, const char* b);
  bool AddIfDiff(const char* name, int a, int b);
  bool AddIfDiff(const char* name, float a, float b);
  bool AddIfDiffHexAscii(const char* name, const void* a, const void* b, uint64_t length);
  // Replaces the member of that name in object 0, or adds it to the current object.
  bool Update(const char* name, char* text);
  bool Update(const char* name, const char* text);
  bool Update(const char* name, int value);
  bool Update(const char* name, unsigned int value);
  bool Update(const char* name, uint64_t value);
  bool Update(const char* name, float value);
  bool Update(const char* name, bool value);
  bool Update(const char* name, TZeltaJSON* nested, bool forceArray);
  bool Update(const char* name, TZeltaJSON* nested);
  bool Update(const char* name, char value);  // changes nothing
  bool Sum(const char* name, int delta, int defaultValue);
  bool SetKeyCipher(TZeltaCryptoAlgoritm algorithm, const uint8_t* key, uint32_t keyLength);
  // Members and objects go; the cipher and UseScapeUnicode stay.
  bool Clear();

  // ---- reading (names compared case-insensitively; texts valid until the member changes) ----
  const char* GetValue(const char* name);
  const char* GetValue(uint64_t index, const char* name);
  const char* GetValue(uint64_t index, const char* name, const char* defaultValue);
  bool HasValue(const char* name);
  bool HasValue(uint64_t index, const char* name);
  int GetValue_Int(const char* name, int defaultValue = 0);
  float GetValue_Float(const char* name, float defaultValue = 0.0f);
  uint64_t GetQtdArray() { return ListArray.Count(); }
  TZeltaList* GetListValue(uint64_t index);
  TValueJSON* GetValueJSON(uint64_t index, const char* name);

  // ---- text and files ----
  bool EncodeJSON(bool forceArray);
  bool EncodeJSON() { return EncodeJSON(false); }
  // Parses the buffer (deciphered first when a cipher is set) and re-encodes it.
  bool LoadFromMemory(TZeltaMemory* text);
  bool LoadFromMemory(const char* text);
  // Parses from the first occurrence of firstChar.
  bool LoadFromMemory(const char* text, char firstChar);
  // Writes DataJSON (the last encoding) as the whole file, readable by the owner only.
  bool SaveToFile(const char* path);
  bool LoadFromFile(const char* path);

  TZeltaList ListArray;  // objects: TZeltaList* of TValueJSON*
  uint64_t IndiceAddArray;
  TZeltaMemory DataJSON;
  TZeltaMemory DataJSONPlain;
  uint8_t UseScapeUnicode;
  TZeltaMemory KeyCipher;
  TZeltaCryptoAlgoritm CryptoAlgoritm;
  // The text read was an array: without objects the document writes back as "[]", not as nothing.
  uint8_t ReadAsArray;

 private:
  // The core of Add, Update, Sum and the reader; existing: a member to set again, or null.
  bool AddValue(const char* name, const char* value, uint64_t valueLength, const char* delimiter, bool isRaw,
                TValueJSON* existing);
  bool AddText(const char* name, const char* text, TValueJSON* existing);
  bool AddRaw(const char* name, const char* text, TValueJSON* existing);
  bool AddNested(const char* name, TZeltaJSON* nested, bool forceArray, TValueJSON* existing);
  TValueJSON* FindInObject(uint64_t index, const char* name);
  bool ParseText(const uint8_t* text, uint64_t length);
};
