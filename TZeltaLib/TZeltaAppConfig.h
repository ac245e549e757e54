// The typed configuration of a deliverable: named variables with a type, a default and a group,
// kept in the preference file (one section per group). Constructing it declares the framework's
// variables, loads them (writing every missing key with its default), opens the debug log when
// LOG_Enabled is set, sets the UTC offset and creates the application folder.
//
// Map of the implementation:
//   TZeltaAppConfigField.cpp     one variable
//   TZeltaAppConfig.cpp          the variable list: declare, load, save, get and set
//   TZeltaAppConfigDefaults.cpp  the framework's variables, and opening the log from them
//   TZeltaAppConfigPaths.cpp     folder and file settings: only absolute paths are taken
//   TZeltaAppConfigSteps.cpp     creating and destroying QVCONFIG at start and stop
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"
#include "TZeltaRegedit.h"

enum TAppConfigDataType : uint32_t {
  APPCONFIG_TYPE_CHAR = 1,
  APPCONFIG_TYPE_DWORD = 2,
  APPCONFIG_TYPE_BINARY = 3,
  APPCONFIG_TYPE_UINT64 = 4,
};

// Group ids (and preference-file sections) of the framework's variables.
enum : int32_t {
  APPCONFIG_GROUP_GERAL = -1,
  APPCONFIG_GROUP_LOG = 1,
  APPCONFIG_GROUP_EXCEPT = 2,
  APPCONFIG_GROUP_ATUALIZADOR = 4,
};

// The text GetChar and GetBinary return for an undeclared name.
#define APPCONFIG_INVALID_FIELD "INVALID_FIELD"

class TZeltaAppConfigField {
 public:
  // Text: the value is the default with its NUL; bytes: empty; numbers: the default number.
  TZeltaAppConfigField(TAppConfigDataType type, const void* defaultData, uint64_t defaultNumber);
  ~TZeltaAppConfigField() = default;
  TZeltaAppConfigField(const TZeltaAppConfigField&) = delete;
  TZeltaAppConfigField& operator=(const TZeltaAppConfigField&) = delete;

  // By type: text takes the bytes (size length + 1), bytes the bytes, numbers the first 4 or 8
  // bytes (fewer bytes are zero-extended). False for a type outside 1-4 or null data.
  bool SetValue(const void* data, uint64_t length);
  bool SetValue(const char* text);

  const char* GetChar() const { return ValueData.Text(); }
  uint32_t GetDWORD() const { return ValueDWORD; }
  uint64_t GetUINT64() const { return ValueUINT64; }
  uint32_t GetSize() const { return ValueSize; }

  TZeltaMemory ValueData;
  uint32_t ValueDWORD;
  uint64_t ValueUINT64;
  uint32_t ValueSize;
  const void* DefaultData;  // not copied
  uint64_t DefaultUINT64;
  uint32_t DefaultDWORD;
  uint32_t GroupMask;       // also the group id the value is stored under
  const char* FieldName;    // not copied: names are constant texts
  TAppConfigDataType DataType;
  uint8_t IsPath;           // a folder or file: only an absolute path is taken from the file
  uint8_t IgnoredPath;      // the file's value was not absolute: the default is used
};

class TZeltaAppConfig {
 public:
  TZeltaAppConfig();
  virtual ~TZeltaAppConfig();
  TZeltaAppConfig(const TZeltaAppConfig&) = delete;
  TZeltaAppConfig& operator=(const TZeltaAppConfig&) = delete;

  // Mask 0: every variable; else those whose group shares a bit with the mask.
  virtual bool LoadConfig(uint32_t groupMask);
  virtual bool SaveConfig(uint32_t groupMask);

  // Undeclared names: "INVALID_FIELD", -1, -1, "INVALID_FIELD" (length untouched).
  virtual const char* GetChar(const char* name);
  virtual uint32_t GetInt(const char* name);
  virtual uint64_t GetInt64(const char* name);
  virtual const char* GetBinary(const char* name, uint32_t* length);
  // In memory only (SaveConfig writes); false for an undeclared name.
  virtual bool SetValue(const char* name, uint32_t value);
  virtual bool SetValue(const char* name, const char* text);
  virtual bool SetValue(const char* name, const void* data, uint64_t length);
  // Lets a plain int literal pick the 32-bit form.
  bool SetValue(const char* name, int32_t value) { return SetValue(name, static_cast<uint32_t>(value)); }

  bool Config_VarDefault();
  void Config_Debug();
  bool SetGrupoName(int32_t groupId, const char* sectionName);

  // A name declared again keeps its value and default; only its group and name are replaced.
  bool SetVariable(int32_t group, const char* name, TAppConfigDataType type, const void* defaultData,
                   uint64_t defaultNumber);
  bool SetVariable(int32_t group, const char* name, const char* defaultText);
  bool SetVariable(int32_t group, const char* name, int32_t defaultValue);
  bool SetVariable(int32_t group, const char* name, uint32_t defaultValue);
  bool SetVariable(int32_t group, const char* name, uint64_t defaultValue);
  // A folder or file setting (text): a value in the file that is not an absolute path is
  // ignored, with a log line, and the default is used (a relative path would resolve against
  // the working folder of whatever program loaded us). An empty value stands for the default
  // only where the default is empty.
  bool SetPathVariable(int32_t group, const char* name, const char* defaultText);

  bool SaveFieldValue(TZeltaAppConfigField* field);
  // Takes a text or bytes value read from the file (a path setting's only when absolute).
  void SetLoadedValue(TZeltaAppConfigField* field, const TZeltaMemory* value);
  // Logs the path settings whose value in the file is ignored (the load's own lines went nowhere
  // when the log was not open yet).
  void LogIgnoredPaths();
  TZeltaAppConfigField* GetField(const char* name);
  void ClearVariable();

  uint64_t Count() const { return Fields.Count(); }
  TZeltaAppConfigField* GetItem(uint64_t index) { return static_cast<TZeltaAppConfigField*>(Fields.GetItem(index)); }

  TZeltaRegedit* Regedit;  // the preference store, owned
  TZeltaList Fields;       // owned TZeltaAppConfigField, in declaration order
};

// The process-wide configuration, created by the common start and deleted by the common stop.
extern TZeltaAppConfig* QVCONFIG;
