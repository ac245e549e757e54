// One configuration variable: its value by type, its default and its group.
#include <cstring>

#include "TZeltaAppConfig.h"

// The value starts equal to the default. For APPCONFIG_TYPE_CHAR the default pointer is kept in
// DefaultData and its text is copied into ValueData through SetValue, so a null default gives
// empty text with ValueSize 1. A binary field, or any other type, starts with no value and
// ValueSize 0.
TZeltaAppConfigField::TZeltaAppConfigField(TAppConfigDataType type, const void* defaultData, uint64_t defaultNumber)
    : ValueDWORD(0),
      ValueUINT64(0),
      ValueSize(0),
      DefaultData(defaultData),
      DefaultUINT64(0),
      DefaultDWORD(0),
      GroupMask(0),
      FieldName(nullptr),
      DataType(type),
      IsPath(0),
      IgnoredPath(0) {
  switch (type) {
    case APPCONFIG_TYPE_CHAR:
      SetValue(defaultData ? static_cast<const char*>(defaultData) : "");
      break;
    case APPCONFIG_TYPE_DWORD:
      DefaultDWORD = static_cast<uint32_t>(defaultNumber);
      ValueDWORD = DefaultDWORD;
      break;
    case APPCONFIG_TYPE_UINT64:
      DefaultUINT64 = defaultNumber;
      ValueUINT64 = DefaultUINT64;
      break;
    default:
      break;
  }
}

// Null data with a nonzero length fails. For text, ValueSize counts one byte more than the stored
// length: "abc" stores 3 bytes and sets ValueSize 4. The numeric types copy at most 4 or 8 bytes
// into a zeroed value, so a shorter input leaves the remaining bytes zero, and null data with
// length 0 stores 0.
bool TZeltaAppConfigField::SetValue(const void* data, uint64_t length) {
  if (!data && length > 0) return false;
  switch (DataType) {
    case APPCONFIG_TYPE_CHAR:
    case APPCONFIG_TYPE_BINARY:
      ValueData.Clear();
      if (length > 0 && !ValueData.Add(data, length)) return false;
      ValueSize = static_cast<uint32_t>(DataType == APPCONFIG_TYPE_CHAR ? length + 1 : length);
      return true;
    case APPCONFIG_TYPE_DWORD: {
      uint32_t value = 0;
      if (data) memcpy(&value, data, length < 4 ? length : 4);
      ValueDWORD = value;
      return true;
    }
    case APPCONFIG_TYPE_UINT64: {
      uint64_t value = 0;
      if (data) memcpy(&value, data, length < 8 ? length : 8);
      ValueUINT64 = value;
      return true;
    }
    default:
      return false;
  }
}

// A null text is stored as the empty string; strlen gives the length without the terminator, which
// the text case of the other overload adds to ValueSize.
bool TZeltaAppConfigField::SetValue(const char* text) {
  if (!text) text = "";
  return SetValue(text, strlen(text));
}
