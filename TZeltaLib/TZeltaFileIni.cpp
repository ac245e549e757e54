// The INI file as text and as tree: Decode (text -> tree), Encode (tree -> text), Set and Get.
#include "TZeltaFileIni.h"

#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void Append(uint8_t** out, const void* bytes, uint64_t length) {
  if (length == 0) return;
  memcpy(*out, bytes, length);
  *out += length;
}

void Append(uint8_t** out, const TZeltaFileIniText& text) { Append(out, text.Data, text.Length); }

}  // namespace

bool TZeltaFileIni::Decode() {
  ZTRACE();
  if (Text.Count() == 0) return false;
  Root.Clear();
  Arena.Clear();
  // One copy of the text in the tree's memory: the names and values point into it, and Text
  // stays as read.
  const uint64_t length = Text.Count();
  char* data = static_cast<char*>(Arena.Allocate(length));
  if (!data) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar o texto do arquivo INI, tamanho=[%llu]\n", static_cast<unsigned long long>(length));
    return false;
  }
  memcpy(data, Text.FileData, length);

  // A carriage return ends a line as a line feed does; empty lines are skipped.
  TZeltaFileIniGroup* section = nullptr;
  uint64_t start = 0;
  while (start < length) {
    const char* line = data + start;
    const char* end = static_cast<const char*>(memchr(line, '\n', length - start));
    uint64_t lineLength = end ? static_cast<uint64_t>(end - line) : length - start;
    const char* carriage = static_cast<const char*>(memchr(line, '\r', lineLength));
    if (carriage) lineLength = static_cast<uint64_t>(carriage - line);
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
        section = Root.SetSectionRead(name, static_cast<uint64_t>(close - name));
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
    if (!section->AppendRead(line, nameLength, equals + 1, lineLength - nameLength - 1)) {
      ZLOG(ZLVL_ERROR, "Falha ao alocar a entrada do arquivo INI\n");
      return false;
    }
  }
  return true;
}

bool TZeltaFileIni::Encode() {
  ZTRACE();
  // The text is built in one block of its final size: appending line by line would copy the
  // whole text again at every line.
  uint64_t size = 0;
  for (uint64_t s = 0; s < Root.Count(); ++s) {
    TZeltaFileIniItem* section = Root.GetItem(s);
    size += (s > 0 ? 1 : 0) + section->Name.Length + 3;
    TZeltaFileIniGroup* entries = section->Group;
    for (uint64_t e = 0; entries && e < entries->Count(); ++e) {
      TZeltaFileIniItem* entry = entries->GetItem(e);
      size += entry->Name.Length + entry->Value.Length + 2;
    }
  }
  Text.Clear();
  if (size == 0) return true;
  if (!Text.Alloc(size)) return false;
  uint8_t* out = Text.FileData;
  for (uint64_t s = 0; s < Root.Count(); ++s) {
    TZeltaFileIniItem* section = Root.GetItem(s);
    if (s > 0) Append(&out, "\n", 1);
    Append(&out, "[", 1);
    Append(&out, section->Name);
    Append(&out, "]\n", 2);
    TZeltaFileIniGroup* entries = section->Group;
    for (uint64_t e = 0; entries && e < entries->Count(); ++e) {
      TZeltaFileIniItem* entry = entries->GetItem(e);
      Append(&out, entry->Name);
      Append(&out, "=", 1);
      Append(&out, entry->Value);
      Append(&out, "\n", 1);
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
  TZeltaFileIniGroup* group = Root.SetSection(section, strlen(section));
  return group && group->Set(name, value) != nullptr;
}

bool TZeltaFileIni::Get(const char* section, const char* name, TZeltaMemory* output) {
  if (!section || !name || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Group=[%p] Variable=[%p] Value=[%p]\n", static_cast<const void*>(section),
         static_cast<const void*>(name), static_cast<const void*>(output));
    return false;
  }
  TZeltaFileIniItem* node = Root.Find(section);
  TZeltaFileIniItem* entry = (node && node->Group) ? node->Group->Find(name) : nullptr;
  if (!entry) return false;
  // An empty value still gives the output its block, as appending an empty buffer does.
  return output->Add(entry->Value.Data, entry->Value.Length);
}

bool TZeltaFileIni::Clear() {
  Root.Clear();
  Arena.Clear();
  return true;
}
