// The INI tree: nodes, Decode (text -> tree), Encode (tree -> text), Set and Get.
#include "TZeltaFileIni.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void SetUpper(TZeltaMemory* output, const char* text, uint64_t length) {
  output->Clear();
  output->Add(text, length);
  for (uint64_t i = 0; i < output->Count(); ++i) output->FileData[i] = static_cast<uint8_t>(UpperAscii(output->FileData[i]));
}

bool EqualsUpper(const TZeltaMemory& upper, const char* text, uint64_t length) {
  if (upper.Count() != length) return false;
  for (uint64_t i = 0; i < length; ++i)
    if (static_cast<char>(upper.FileData[i]) != UpperAscii(text[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- nodes ------------------------------------------------------------------------------------

TZeltaFileIniGroup::TZeltaFileIniGroup() = default;

TZeltaFileIniGroup::~TZeltaFileIniGroup() { Clear(); }

void TZeltaFileIniGroup::Clear() {
  for (uint64_t i = 0; i < List.Count(); ++i) delete GetItem(i);
  List.Clear(false);
}

TZeltaFileIniGroup* TZeltaFileIniGroup::Find(const char* name) {
  if (!name) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NameSearch=[%p]\n", static_cast<const void*>(name));
    return nullptr;
  }
  return Find(name, strlen(name));
}

TZeltaFileIniGroup* TZeltaFileIniGroup::Find(const char* name, uint64_t nameLength) {
  if (!name) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NameSearch=[%p]\n", static_cast<const void*>(name));
    return nullptr;
  }
  if (_QVDEBUG && _QVDEBUG->CheckLvl(ZLVL_DETAIL)) {
    TZeltaMemory search, upper;
    search.Add(name, nameLength);
    SetUpper(&upper, name, nameLength);
    ZLOG(ZLVL_DETAIL, "NameSearch=[%s] NameUpperSearch=[%s] List.Count=[%d]\n", search.Text(), upper.Text(),
         static_cast<int>(List.Count()));
  }
  for (uint64_t i = 0; i < List.Count(); ++i) {
    TZeltaFileIniGroup* child = GetItem(i);
    if (child && EqualsUpper(child->NameUpper, name, nameLength)) return child;
  }
  return nullptr;
}

TZeltaFileIniGroup* TZeltaFileIniGroup::Set(const char* name, const char* value) {
  if (!name) return nullptr;
  return Set(name, strlen(name), value, value ? strlen(value) : 0);
}

TZeltaFileIniGroup* TZeltaFileIniGroup::Set(const char* name, uint64_t nameLength, const char* value,
                                            uint64_t valueLength) {
  if (!name) return nullptr;
  TZeltaFileIniGroup* node = Find(name, nameLength);
  if (!node) {
    node = new TZeltaFileIniGroup();
    if (!List.Add(node)) {
      delete node;
      return nullptr;
    }
  }
  node->Name.Clear();
  node->Name.Add(name, nameLength);
  SetUpper(&node->NameUpper, name, nameLength);
  if (value) {
    node->Value.Clear();
    node->Value.Add(value, valueLength);
  }
  return node;
}

// ---- text <-> tree ----------------------------------------------------------------------------

bool TZeltaFileIni::Decode() {
  ZTRACE();
  if (Text.Count() == 0) return false;
  Root.Clear();
  // Carriage returns become line ends on a copy: Text stays as read.
  TZeltaMemory work;
  work.Add(&Text);
  char* data = reinterpret_cast<char*>(work.FileData);
  uint64_t length = work.Count();
  for (uint64_t i = 0; i < length; ++i)
    if (data[i] == '\r') data[i] = '\n';

  TZeltaFileIniGroup* section = nullptr;
  uint64_t start = 0;
  while (start < length) {
    const char* line = data + start;
    const char* end = static_cast<const char*>(memchr(line, '\n', length - start));
    uint64_t lineLength = end ? static_cast<uint64_t>(end - line) : length - start;
    start += lineLength + 1;
    if (lineLength == 0) continue;

    // A section line begins with "[" (after blanks) and closes it later on the line; a value
    // may therefore hold brackets.
    uint64_t first = 0;
    while (first < lineLength && IsBlank(line[first])) ++first;
    if (first < lineLength && line[first] == '[') {
      const char* close = static_cast<const char*>(memchr(line + first + 1, ']', lineLength - first - 1));
      if (close) {
        const char* name = line + first + 1;
        section = Root.Set(name, static_cast<uint64_t>(close - name), nullptr, 0);
        continue;
      }
    }
    if (!section) continue;
    const char* equals = static_cast<const char*>(memchr(line, '=', lineLength));
    if (!equals) {
      ZLOG(ZLVL_WARN, "Parametro Invalido, SetName=[%p]\n", static_cast<const void*>(equals));
      continue;
    }
    uint64_t nameLength = static_cast<uint64_t>(equals - line);
    section->Set(line, nameLength, equals + 1, lineLength - nameLength - 1);
  }
  return true;
}

bool TZeltaFileIni::Encode() {
  ZTRACE();
  Text.Clear();
  for (uint64_t s = 0; s < Root.Count(); ++s) {
    TZeltaFileIniGroup* section = Root.GetItem(s);
    if (s > 0) Text.Add('\n');
    Text.Add('[');
    Text.Add(&section->Name);
    Text.Add("]\n");
    for (uint64_t e = 0; e < section->Count(); ++e) {
      TZeltaFileIniGroup* entry = section->GetItem(e);
      Text.Add(&entry->Name);
      Text.Add('=');
      Text.Add(&entry->Value);
      Text.Add('\n');
    }
  }
  return true;
}

// Texts that would not read back as written: a line break anywhere, "]" in a section name, "="
// in an entry name, or an entry name that would read as a section line.
static bool TZeltaFileIni_Storable(const char* section, const char* name, const char* value) {
  if (strpbrk(section, "\r\n]") || strpbrk(name, "\r\n=") || (value && strpbrk(value, "\r\n"))) return false;
  const char* first = name;
  while (IsBlank(*first)) ++first;
  return *first != '[';
}

bool TZeltaFileIni::Set(const char* section, const char* name, const char* value) {
  if (!section || !name) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Group=[%p] Variable=[%p] Value=[%p]\n", static_cast<const void*>(section),
         static_cast<const void*>(name), static_cast<const void*>(value));
    return false;
  }
  if (!TZeltaFileIni_Storable(section, name, value)) {
    ZLOG(ZLVL_ERROR, "Texto invalido para arquivo INI, Group=[%s] Variable=[%s]\n", section, name);
    return false;
  }
  TZeltaFileIniGroup* node = Root.Set(section, nullptr);
  return node && node->Set(name, value) != nullptr;
}

bool TZeltaFileIni::Get(const char* section, const char* name, TZeltaMemory* output) {
  if (!section || !name || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Group=[%p] Variable=[%p] Value=[%p]\n", static_cast<const void*>(section),
         static_cast<const void*>(name), static_cast<const void*>(output));
    return false;
  }
  TZeltaFileIniGroup* node = Root.Find(section);
  TZeltaFileIniGroup* entry = node ? node->Find(name) : nullptr;
  if (!entry) return false;
  output->Add(&entry->Value);
  return true;
}

bool TZeltaFileIni::Clear() {
  Root.Clear();
  return true;
}
