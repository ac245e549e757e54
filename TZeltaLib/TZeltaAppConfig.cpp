// The configuration's variable list: declaring, loading from and saving to the preference file,
// and reading and changing values by name.
#include "TZeltaAppConfig.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// Keeps the configuration's variables in Fields and moves their values to and from the preference
// store held in Regedit. SetVariable appends a field, or reuses the one with the same name, and
// records its group and name. LoadConfig and SaveConfig pick fields by group mask and go through
// the store by each field's type; a key missing from the store is written back with its current
// value. The getters and setters work only on the in-memory fields, found by name, and every store
// operation returns false while Regedit is null.
TZeltaAppConfig* QVCONFIG = nullptr;

namespace {

// Mask 0 selects every field. The GERAL group (-1) is kept as 0xFFFFFFFF, so it shares a bit with
// any nonzero mask; a group-4 field is picked by mask 6 but not by mask 3.
bool InMask(const TZeltaAppConfigField* field, uint32_t groupMask) {
  return groupMask == 0 || (field->GroupMask & groupMask) != 0;
}

}  // namespace

// Regedit starts null, so until a store is attached, loading, saving and naming groups all return
// false.
TZeltaAppConfig::TZeltaAppConfig() : Regedit(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TZeltaAppConfig");
  Config_VarDefault();
  ZLOG(ZLVL_TRACE, "</%s>\n", "TZeltaAppConfig");
}

TZeltaAppConfig::~TZeltaAppConfig() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "~TZeltaAppConfig");
  ClearVariable();
  delete Regedit;
  Regedit = nullptr;
  ZLOG(ZLVL_TRACE, "</%s>\n", "~TZeltaAppConfig");
}

bool TZeltaAppConfig::SetGrupoName(int32_t groupId, const char* sectionName) {
  // False without a store or with a null section name.
  return Regedit && sectionName && Regedit->SetGrupoName(groupId, sectionName);
}

// ---- declaring ------------------------------------------------------------------------------

bool TZeltaAppConfig::SetVariable(int32_t group, const char* name, TAppConfigDataType type, const void* defaultData,
                                  uint64_t defaultNumber) {
  // A redeclared name reuses its field: there is no duplicate entry, and its type and default stay
  // as first given.
  TZeltaAppConfigField* field = GetField(name);
  if (!field) {
    field = new TZeltaAppConfigField(type, defaultData, defaultNumber);
    // When the list refuses the field, it is deleted here, so nothing leaks and nothing is added.
    if (!Fields.Add(field)) {
      delete field;
      return false;
    }
  }
  // The signed group becomes the mask: -1 gives 0xFFFFFFFF, and 4 stays 4.
  field->GroupMask = static_cast<uint32_t>(group);
  field->FieldName = name;
  return true;
}

bool TZeltaAppConfig::SetVariable(int32_t group, const char* name, const char* defaultText) {
  return SetVariable(group, name, APPCONFIG_TYPE_CHAR, defaultText, 0);
}

bool TZeltaAppConfig::SetVariable(int32_t group, const char* name, int32_t defaultValue) {
  // A negative default is held by its bits: -1 becomes 0xFFFFFFFF.
  return SetVariable(group, name, APPCONFIG_TYPE_DWORD, nullptr, static_cast<uint32_t>(defaultValue));
}

bool TZeltaAppConfig::SetVariable(int32_t group, const char* name, uint32_t defaultValue) {
  return SetVariable(group, name, APPCONFIG_TYPE_DWORD, nullptr, defaultValue);
}

bool TZeltaAppConfig::SetVariable(int32_t group, const char* name, uint64_t defaultValue) {
  return SetVariable(group, name, APPCONFIG_TYPE_UINT64, nullptr, defaultValue);
}

TZeltaAppConfigField* TZeltaAppConfig::GetField(const char* name) {
  if (!name) return nullptr;
  for (uint64_t i = 0; i < Fields.Count(); ++i) {
    TZeltaAppConfigField* field = GetItem(i);
    // A linear, case-sensitive search where the first match wins.
    if (field && field->FieldName && strcmp(field->FieldName, name) == 0) return field;
  }
  return nullptr;
}

void TZeltaAppConfig::ClearVariable() {
  // Each field is deleted here, and Clear(false) then keeps the list from freeing them a second
  // time.
  for (uint64_t i = 0; i < Fields.Count(); ++i) delete GetItem(i);
  Fields.Clear(false);
}

// ---- loading and saving ---------------------------------------------------------------------

bool TZeltaAppConfig::LoadConfig(uint32_t groupMask) {
  ZTRACE();
  if (!Regedit) return false;
  for (uint64_t i = 0; i < Fields.Count(); ++i) {
    TZeltaAppConfigField* field = GetItem(i);
    if (!InMask(field, groupMask)) continue;
    // The mask is read back as the signed group id, so 0xFFFFFFFF queries section -1.
    int32_t group = static_cast<int32_t>(field->GroupMask);
    bool found = false;
    switch (field->DataType) {
      case APPCONFIG_TYPE_DWORD: {
        uint32_t value = 0, length = sizeof(value);
        found = Regedit->QueryValue(field->FieldName, group, REGEDIT_VALUE_DWORD, &value, &length);
        // On a miss the field keeps its current value, normally the default.
        if (found) field->ValueDWORD = value;
        break;
      }
      case APPCONFIG_TYPE_UINT64: {
        uint64_t value = 0;
        uint32_t length = sizeof(value);
        found = Regedit->QueryValue(field->FieldName, group, REGEDIT_VALUE_UINT64, &value, &length);
        if (found) field->ValueUINT64 = value;
        break;
      }
      case APPCONFIG_TYPE_CHAR:
      case APPCONFIG_TYPE_BINARY: {
        TZeltaMemory value;
        found = Regedit->QueryValue(field->FieldName, group, &value);
        if (found) SetLoadedValue(field, &value);
        break;
      }
      default:
        // An unknown type stops the whole load; fields before it keep what they loaded.
        return false;
    }
    // A missing key is written with the current value, and a failed write stops the load there.
    if (!found && !SaveFieldValue(field)) return false;
  }
  return true;
}

bool TZeltaAppConfig::SaveConfig(uint32_t groupMask) {
  ZTRACE();
  // Every selected variable is tried; one that could not be written makes the whole save fail.
  bool result = true;
  for (uint64_t i = 0; i < Fields.Count(); ++i) {
    TZeltaAppConfigField* field = GetItem(i);
    if (InMask(field, groupMask) && !SaveFieldValue(field)) result = false;
  }
  return result;
}

bool TZeltaAppConfig::SaveFieldValue(TZeltaAppConfigField* field) {
  if (!Regedit || !field) return false;
  int32_t group = static_cast<int32_t>(field->GroupMask);
  switch (field->DataType) {
    case APPCONFIG_TYPE_DWORD:
      // The byte counts 4 and 8 match the widths of ValueDWORD and ValueUINT64.
      return Regedit->SetValue(field->FieldName, group, REGEDIT_VALUE_DWORD, &field->ValueDWORD, 4);
    case APPCONFIG_TYPE_UINT64:
      return Regedit->SetValue(field->FieldName, group, REGEDIT_VALUE_UINT64, &field->ValueUINT64, 8);
    case APPCONFIG_TYPE_CHAR:
    case APPCONFIG_TYPE_BINARY:
      // The buffer's own count bounds the read: a text's size counts its NUL, which the file omits.
      return Regedit->SetValue(field->FieldName, group, field->DataType, field->ValueData.Text(),
                               static_cast<uint32_t>(field->ValueData.Count()));
    default:
      return false;
  }
}

// ---- values by name -------------------------------------------------------------------------

const char* TZeltaAppConfig::GetChar(const char* name) {
  TZeltaAppConfigField* field = GetField(name);
  // An undeclared name gives the sentinel text, never null.
  return field ? field->GetChar() : APPCONFIG_INVALID_FIELD;
}

uint32_t TZeltaAppConfig::GetInt(const char* name) {
  TZeltaAppConfigField* field = GetField(name);
  // This reads ValueDWORD whatever the field's type, with 0xFFFFFFFF for an undeclared name.
  return field ? field->ValueDWORD : 0xFFFFFFFFu;
}

uint64_t TZeltaAppConfig::GetInt64(const char* name) {
  TZeltaAppConfigField* field = GetField(name);
  return field ? field->ValueUINT64 : ~static_cast<uint64_t>(0);
}

const char* TZeltaAppConfig::GetBinary(const char* name, uint32_t* length) {
  TZeltaAppConfigField* field = GetField(name);
  if (!field) return APPCONFIG_INVALID_FIELD;
  if (length) *length = field->ValueSize;
  return field->ValueData.Text();
}

bool TZeltaAppConfig::SetValue(const char* name, const void* data, uint64_t length) {
  TZeltaAppConfigField* field = GetField(name);
  return field && field->SetValue(data, length);
}

bool TZeltaAppConfig::SetValue(const char* name, const char* text) {
  // A null text is stored as empty. The length leaves out the NUL, which the field's text form
  // adds.
  if (!text) text = "";
  return SetValue(name, static_cast<const void*>(text), strlen(text));
}

bool TZeltaAppConfig::SetValue(const char* name, uint32_t value) {
  TZeltaAppConfigField* field = GetField(name);
  if (!field) return false;
  switch (field->DataType) {
    case APPCONFIG_TYPE_DWORD:
      field->ValueDWORD = value;
      break;
    case APPCONFIG_TYPE_UINT64:
      // The 32-bit value is zero-extended: 7 becomes 7.
      field->ValueUINT64 = value;
      break;
    case APPCONFIG_TYPE_CHAR: {
      // A text variable takes the number's decimal text.
      TZeltaMemory text;
      // The value 42 is stored as the text "42".
      text.AddFormat("%u", value);
      field->SetValue(text.Text());
      break;
    }
    default:
      break;  // a bytes variable stays as it is
  }
  // The result is true for any declared name, even a bytes variable that was left unchanged.
  return true;
}
