// A registry-style store (numbered groups, typed values) over one INI file per store. The
// process-wide preference file ("<config folder>/Tokora.conf") is the product's default store.
#pragma once

#include <cstdint>

#include "TZeltaFileIni.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

// Kinds of store (TTypeRegEdit): only the file kind keeps data on this platform.
enum : TTypeRegEdit { TYPE_REGEDIT_NONE = 0, TYPE_REGEDIT_REGISTRY = 1, TYPE_REGEDIT_FILE = 2 };

// Value types: how a value is turned into its text in the file.
enum : uint32_t {
  REGEDIT_VALUE_TEXT = 1,    // up to the first NUL
  REGEDIT_VALUE_DWORD = 2,   // "%d" of a signed 32-bit value
  REGEDIT_VALUE_BINARY = 3,  // the bytes up to the first NUL
  REGEDIT_VALUE_UINT64 = 4,  // "%llu" of the whole 64-bit value
};

// The default group: its section holds every value of a group id that was never named.
enum : int32_t { REGEDIT_GROUP_DEFAULT = -1 };
#define REGEDIT_GROUP_DEFAULT_NAME "GERAL"

struct TGrupoRegedit {
  int32_t Id;
  TZeltaMemory SectionName;
};

class TZeltaRegedit {
 public:
  TZeltaRegedit();
  explicit TZeltaRegedit(TTypeRegEdit kind);
  explicit TZeltaRegedit(void* registryRoot);
  ~TZeltaRegedit();
  TZeltaRegedit(const TZeltaRegedit&) = delete;
  TZeltaRegedit& operator=(const TZeltaRegedit&) = delete;

  void SetRegKeyType(void* registryRoot);
  bool Open(TTypeRegEdit kind, const char* baseFolder, const char* appName, const char* fileName, bool load);
  // The product's preference file: application name = product name (+ "\\" + sub-key).
  bool OpenDefaultApp(const char* subKey);
  // File kind: "<base>/<file or application name or "Unknow">.conf", creating the base folder.
  const char* GetRegKeyName();

  bool SetGrupoName(int32_t id, const char* sectionName);
  TGrupoRegedit* GetGrupo(int32_t id, bool fallBack);
  bool DeleteGrupoName(int32_t id, const char* name);

  // Sets the value in memory and saves it to the file (a read-modify-write under the file's lock).
  bool SetValue(const char* name, int32_t groupId, uint32_t type, const void* data, uint32_t length);
  bool SetValue(const char* name, int32_t groupId, const TZeltaMemory* buffer);
  // With destination and length: numbers copy at most 4 (DWORD) or 8 (UINT64) bytes; a text that
  // the length given does not hold fails, nothing copied, with the length set to the text's.
  // Without destination the length is set to the text's.
  bool QueryValue(const char* name, int32_t groupId, uint32_t type, void* destination, uint32_t* length);
  bool QueryValue(const char* name, int32_t groupId, TZeltaMemory* buffer);

  void Clear();

  TTypeRegEdit Kind;
  void* RegistryRoot;
  TZeltaFileIni FileIni;
  TZeltaMemory KeyName;
  TZeltaList Grupos;  // owned TGrupoRegedit
  TZeltaMemory BaseFolder;
  TZeltaMemory AppName;
  TZeltaMemory FileName;
};
