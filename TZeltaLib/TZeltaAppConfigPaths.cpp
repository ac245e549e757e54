// Folder and file settings: a value from the preference file is taken only when it is an absolute
// path. A relative one would name a place under the working folder of whichever program loaded
// the configuration (a host of the PKCS#11 module, say): it is ignored, logged, and the default
// is used. The file keeps the text as the user wrote it.
#include "TZeltaAppConfig.h"
#include "TZeltaDebug.h"

namespace {

const char* DefaultText(const TZeltaAppConfigField* field) {
  return field->DefaultData ? static_cast<const char*>(field->DefaultData) : "";
}

bool Acceptable(const TZeltaAppConfigField* field, const TZeltaMemory* value) {
  if (value->Count() == 0) return *DefaultText(field) == '\0';
  return value->FileData[0] == '/';
}

void LogIgnored(const TZeltaAppConfigField* field, const char* value) {
  ZLOG(ZLVL_WARN, "Caminho nao absoluto ignorado, %s=[%s], usando o padrao=[%s]\n", field->FieldName, value,
       DefaultText(field));
}

}  // namespace

bool TZeltaAppConfig::SetPathVariable(int32_t group, const char* name, const char* defaultText) {
  if (!SetVariable(group, name, defaultText)) return false;
  TZeltaAppConfigField* field = GetField(name);
  if (field && field->DataType == APPCONFIG_TYPE_CHAR) field->IsPath = 1;
  return field != nullptr;
}

void TZeltaAppConfig::SetLoadedValue(TZeltaAppConfigField* field, const TZeltaMemory* value) {
  if (!field || !value) return;
  if (!field->IsPath || Acceptable(field, value)) {
    field->IgnoredPath = 0;
    field->SetValue(value->FileData, value->Count());
    return;
  }
  field->SetValue(DefaultText(field));
  // Once per value: a configuration may load the file more than once.
  if (field->IgnoredPath) return;
  field->IgnoredPath = 1;
  LogIgnored(field, value->Text());
}

void TZeltaAppConfig::LogIgnoredPaths() {
  if (!Regedit) return;
  for (uint64_t i = 0; i < Fields.Count(); ++i) {
    TZeltaAppConfigField* field = GetItem(i);
    if (!field || !field->IgnoredPath) continue;
    TZeltaMemory value;
    Regedit->QueryValue(field->FieldName, static_cast<int32_t>(field->GroupMask), &value);
    LogIgnored(field, value.Text());
  }
}
