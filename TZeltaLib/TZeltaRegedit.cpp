// The registry-style store over an INI file: groups, value texts by type, query and update.
#include "TZeltaRegedit.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// The value as the file keeps it (see the value types in the header).
bool ValueText(uint32_t type, const void* data, uint32_t length, TZeltaMemory* text) {
  // The text is cleared first, so a failure leaves it empty.
  text->Clear();
  // Null data with length 0 is accepted and gives "0" for numbers or an empty text.
  if (!data && length > 0) return false;
  switch (type) {
    case REGEDIT_VALUE_DWORD: {
      int32_t value = 0;
      // A shorter length copies only its leading bytes; the rest of the value stays zero.
      if (data) memcpy(&value, data, length < 4 ? length : 4);
      // The bytes FF FF FF FF are written as "-1".
      return text->AddFormat("%d", value);
    }
    case REGEDIT_VALUE_UINT64: {
      uint64_t value = 0;
      if (data) memcpy(&value, data, length < 8 ? length : 8);
      return text->AddFormat("%llu", static_cast<unsigned long long>(value));
    }
    case REGEDIT_VALUE_TEXT:
    case REGEDIT_VALUE_BINARY: {
      const char* bytes = static_cast<const char*>(data);
      uint32_t used = 0;
      while (used < length && bytes[used] != '\0') ++used;
      // Empty data is a success with an empty text.
      return used == 0 || text->Add(bytes, used);
    }
    default:
      return false;
  }
}

// A DWORD is read back as a signed 32-bit value.
int32_t ParseInt32(const char* text) { return static_cast<int32_t>(strtoll(text, nullptr, 10)); }

// A 64-bit value is read back in full.
uint64_t ParseUInt64(const char* text) { return static_cast<uint64_t>(strtoull(text, nullptr, 10)); }

}  // namespace

TZeltaRegedit::TZeltaRegedit() : Kind(TYPE_REGEDIT_NONE), RegistryRoot(nullptr) {}

TZeltaRegedit::TZeltaRegedit(TTypeRegEdit kind) : Kind(kind), RegistryRoot(nullptr) {}

TZeltaRegedit::TZeltaRegedit(void* registryRoot) : Kind(TYPE_REGEDIT_NONE), RegistryRoot(registryRoot) {}

// The store owns its group objects, so they are deleted here.
TZeltaRegedit::~TZeltaRegedit() { Clear(); }

void TZeltaRegedit::SetRegKeyType(void* registryRoot) {
  // With a non-file kind, SetValue and QueryValue fail until Open sets the file kind again.
  Kind = TYPE_REGEDIT_NONE;
  RegistryRoot = registryRoot;
}

void TZeltaRegedit::Clear() {
  // The list holds raw pointers, so each group is deleted before the list is emptied.
  for (uint64_t i = 0; i < Grupos.Count(); ++i) delete static_cast<TGrupoRegedit*>(Grupos.GetItem(i));
  Grupos.Clear(false);
}

bool TZeltaRegedit::Open(TTypeRegEdit kind, const char* baseFolder, const char* appName, const char* fileName,
                         bool load) {
  ZTRACE();
  // Names are reset but existing groups stay; if the default group already exists, the
  // SetGrupoName call below returns early and the file is not reloaded.
  Kind = kind;
  KeyName.Clear();
  BaseFolder.Clear();
  AppName.Clear();
  FileName.Clear();
  if (baseFolder) BaseFolder.Add(baseFolder);
  if (appName) AppName.Add(appName);
  if (fileName) FileName.Add(fileName);
  if (BaseFolder.Count() == 0) {
    if (kind == TYPE_REGEDIT_FILE && QVRP.myAPP_ModulePath) BaseFolder.Add(QVRP.myAPP_ModulePath);
    if (kind == TYPE_REGEDIT_REGISTRY) BaseFolder.Add("SOFTWARE\\Zelta");
  }
  // The file kind always creates the default group, whatever load says; Open returns true even
  // when loading the file fails.
  if (kind != TYPE_REGEDIT_FILE && !load) return true;
  SetGrupoName(REGEDIT_GROUP_DEFAULT, REGEDIT_GROUP_DEFAULT_NAME);
  return true;
}

bool TZeltaRegedit::OpenDefaultApp(const char* subKey) {
  ZTRACE();
  TZeltaMemory appName;
  // For example, product "Tokora" with subKey "X" gives the application name "Tokora\X".
  appName.Add(QVRP.myAPP_ProductName ? QVRP.myAPP_ProductName : "");
  if (subKey) {
    appName.Add("\\");
    appName.Add(subKey);
  }
  TTypeRegEdit kind = QVRP.myAPP_ModuleRegType;
  // A null base lets Open apply "SOFTWARE\\Zelta" for the registry kind.
  const char* base = kind == TYPE_REGEDIT_REGISTRY ? nullptr : QVRP.myAPP_ModulePathConfig;
  Open(kind, base, appName.Text(), QVRP.myAPP_ModuleRegName, true);
  return true;
}

const char* TZeltaRegedit::GetRegKeyName() {
  // Rebuilt on every call, so the returned pointer is valid only until the next call.
  KeyName.Clear();
  if (Kind == TYPE_REGEDIT_FILE) {
    // Without a folder there is no file: never fall back to the root or the current folder.
    if (BaseFolder.Count() == 0) return KeyName.Text();
    // Every call that needs the file path, writes included, may create the folder.
    QVRP.CreatePath(BaseFolder.Text(), true);
    const char* name = FileName.Count() ? FileName.Text() : (AppName.Count() ? AppName.Text() : "Unknow");
    KeyName.AddFormat("%s/%s.conf", BaseFolder.Text(), name);
  } else {
    KeyName.Add(&BaseFolder);
    if (AppName.Count()) {
      KeyName.Add("/");
      KeyName.Add(&AppName);
    }
  }
  return KeyName.Text();
}

// An existing id keeps its old section name. Only the default group of a file store triggers
// loading, and an empty key name makes that fail.
bool TZeltaRegedit::SetGrupoName(int32_t id, const char* sectionName) {
  if (!sectionName) return false;
  if (GetGrupo(id, false)) return true;
  TGrupoRegedit* group = new TGrupoRegedit();
  group->Id = id;
  group->SectionName.Add(sectionName);
  if (!Grupos.Add(group)) {
    delete group;
    return false;
  }
  if (Kind == TYPE_REGEDIT_FILE && id == REGEDIT_GROUP_DEFAULT) {
    const char* keyName = GetRegKeyName();
    return *keyName && FileIni.LoadFromFile(keyName);
  }
  return true;
}

TGrupoRegedit* TZeltaRegedit::GetGrupo(int32_t id, bool fallBack) {
  for (uint64_t i = 0; i < Grupos.Count(); ++i) {
    TGrupoRegedit* group = static_cast<TGrupoRegedit*>(Grupos.GetItem(i));
    if (group && group->Id == id) return group;
  }
  // The fallback is the first group, normally the default one created by Open, so values of
  // unnamed ids land in its section.
  return (fallBack && Grupos.Count() > 0) ? static_cast<TGrupoRegedit*>(Grupos.GetItem(0)) : nullptr;
}

bool TZeltaRegedit::DeleteGrupoName(int32_t id, const char* name) {
  if (Kind == TYPE_REGEDIT_FILE) ZLOG(ZLVL_ERROR, "Implementar DeleteGrupoName, _BUILD_REGEDIT_IN_FILE\n");
  return false;
}

bool TZeltaRegedit::SetValue(const char* name, int32_t groupId, uint32_t type, const void* data, uint32_t length) {
  ZTRACE();
  // Only the file kind stores values.
  if (Kind != TYPE_REGEDIT_FILE || !name) return false;
  TGrupoRegedit* group = GetGrupo(groupId, true);
  if (!group) return false;
  TZeltaMemory text;
  if (!ValueText(type, data, length, &text)) return false;
  ZLOG(ZLVL_DETAIL, "DescGrupo=[%s] lpValueName=[%s] lpData=[%p]\n", group->SectionName.Text(), name, data);
  const char* keyName = GetRegKeyName();
  // Without a file path the value is kept in memory only, and false reports that it was not saved.
  if (!*keyName) {
    FileIni.Set(group->SectionName.Text(), name, text.Text());
    return false;
  }
  return FileIni.SaveValueToFile(keyName, group->SectionName.Text(), name, text.Text());
}

bool TZeltaRegedit::SetValue(const char* name, int32_t groupId, const TZeltaMemory* buffer) {
  if (!buffer) return false;
  // The count is passed as the length, but the text is still cut at its first NUL.
  return SetValue(name, groupId, REGEDIT_VALUE_BINARY, buffer->Text(), static_cast<uint32_t>(buffer->Count()));
}

bool TZeltaRegedit::QueryValue(const char* name, int32_t groupId, uint32_t type, void* destination,
                               uint32_t* length) {
  if (Kind != TYPE_REGEDIT_FILE || !name) return false;
  TGrupoRegedit* group = GetGrupo(groupId, true);
  if (!group) return false;
  TZeltaMemory text;
  if (!FileIni.Get(group->SectionName.Text(), name, &text)) return false;
  // Size probe: reports the length of the text, which has no NUL terminator.
  if (!destination) {
    if (length) *length = static_cast<uint32_t>(text.Count());
    return true;
  }
  // A destination without a length copies nothing and still reports success.
  if (!length) return true;
  if (type == REGEDIT_VALUE_DWORD) {
    int32_t value = ParseInt32(text.Text());
    // With *length 2, only the first two bytes of the value are copied; *length is left as given.
    memcpy(destination, &value, *length < 4 ? *length : 4);
  } else if (type == REGEDIT_VALUE_UINT64) {
    uint64_t value = ParseUInt64(text.Text());
    memcpy(destination, &value, *length < 8 ? *length : 8);
  } else if (*length < text.Count()) {
    // Too small: nothing copied; the caller learns the room needed.
    *length = static_cast<uint32_t>(text.Count());
    return false;
  } else if (text.Count() > 0) {
    // No NUL terminator is copied, and *length is not updated to the text's size.
    memcpy(destination, text.FileData, text.Count());
  }
  return true;
}

bool TZeltaRegedit::QueryValue(const char* name, int32_t groupId, TZeltaMemory* buffer) {
  if (!buffer) return false;
  uint32_t length = 0;
  // Probes first so a missing value fails before the buffer is cleared.
  if (!QueryValue(name, groupId, REGEDIT_VALUE_BINARY, nullptr, &length)) return false;
  buffer->Clear();
  // A present but empty value gives an empty buffer and true.
  if (length == 0) return true;
  TGrupoRegedit* group = GetGrupo(groupId, true);
  return group && FileIni.Get(group->SectionName.Text(), name, buffer);
}
