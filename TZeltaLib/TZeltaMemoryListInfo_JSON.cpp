// TZeltaMemoryListInfo::ToJSON: the names and values as string members of one JSON object.
#include "TZeltaJSON.h"
#include "TZeltaList.h"

bool TZeltaMemoryListInfo::ToJSON(TZeltaJSON* json) {
  if (json == nullptr) return false;
  json->Clear();
  for (uint64_t i = 0; i < Count(); ++i) json->Add(GetDesc(i), GetValue(i));
  return json->EncodeJSON();
}
