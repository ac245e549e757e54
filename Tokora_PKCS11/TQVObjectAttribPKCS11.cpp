// The attribute set of a token object.
//
//   life cycle   constructor, destructor, Clear, ResetStorage
//   building     CreateFromTemplate, Add
//   values       SetValue (row, type, u64, u8), GetVariableType
//   lookups      GetConfigType, GetConfigIndex, HasAttrib, GetObjectSize
//   search       HasThisTemplate
#include "TQVObjectAttribPKCS11.h"

#include <cstdlib>
#include <cstring>

#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// Storage for CKA_CLASS, CKA_TOKEN and CKA_PRIVATE is zeroed here because ResetStorage leaves
// those three alone.
TQVObjectAttribPKCS11::TQVObjectAttribPKCS11() : FlagAttribToken(0), Owner(nullptr), SecondAttrib(nullptr) {
  ObjectClass = 0;
  Token = 0;
  Private = 0;
  ResetStorage();
}

// Clear(1) drops the rows and empties every storage field.
TQVObjectAttribPKCS11::~TQVObjectAttribPKCS11() { Clear(1); }

// Gives every storage field its default value (Extractable 1, all others 0) and empties the
// fifteen buffers. It does not touch the row list, so rows must be stopped from pointing into this
// storage first, as Clear does.
void TQVObjectAttribPKCS11::ResetStorage() {
  Modifiable = 0;
  Sensitive = 0;
  Extractable = 1;
  NeverExtractable = Encrypt = Decrypt = VendorFlag = Sign = SignRecover = Verify = VerifyRecover = 0;
  Wrap = Unwrap = Derive = Local = Trusted = AlwaysSensitive = AlwaysAuthenticate = 0;
  CertificateCategory = 0;
  memset(&StartDate, 0, sizeof(StartDate));
  memset(&EndDate, 0, sizeof(EndDate));
  KeyLenMultiple = 0;
  KeyType = ModulusBits = KeyGenMechanism = CertificateType = ValueLen = 0;
  TZeltaMemory* buffers[] = {&CheckValue, &Value,    &Id,         &SerialNumber,    &Subject,
                             &Issuer,     &Label,    &PublicExponent, &Modulus,     &PrivateExponent,
                             &Prime1,     &Prime2,   &Exponent1,  &Exponent2,       &Coefficient};
  for (TZeltaMemory* buffer : buffers) buffer->Clear();
}

CK_RV TQVObjectAttribPKCS11::Clear(uint8_t full) {
  if (full) {
    // Full clear: each stored value is emptied through SetValue as an internal write, so read-only
    // rows are not refused, before the rows themselves are dropped.
    for (uint64_t i = 0; i < PlatListAttrib.Count(); ++i) {
      auto* row = static_cast<str_TemplateConfig*>(PlatListAttrib.GetItem(i));
      if (row && row->value) SetValue(row, nullptr, 0, 0);
    }
    PlatListAttrib.Clear(true);
    Token = 0;
    Private = 0;
    ObjectClass = 0;
  } else {
    // The buffers are emptied below: no copy may keep pointing into them.
    for (uint64_t i = 0; i < PlatListAttrib.Count(); ++i) {
      auto* row = static_cast<str_TemplateConfig*>(PlatListAttrib.GetItem(i));
      if (row) row->value = nullptr, row->length = 0;
    }
  }
  ResetStorage();
  return CKR_OK;
}

// Builds the row list in two passes: first the class or mechanism table from Search, then the rows
// every object has. Class rows use allowExisting 0, so a type listed twice in that table fails
// with CKR_ATTRIBUTE_TYPE_INVALID. Mandatory rows use allowExisting 1, so those the class table
// already brought are skipped.
CK_RV TQVObjectAttribPKCS11::CreateFromTemplate(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS objectClass,
                                                uint8_t isPrivate, uint8_t isToken) {
  ZTRACE();
  Clear(1);
  TObjectAttribTemplatePKCS templates;
  const str_TemplateConfig* table = nullptr;
  CK_ULONG count = 0;
  CK_RV result = templates.Search(pMechanism, &objectClass, isPrivate, &table, &count);
  for (CK_ULONG i = 0; result == CKR_OK && i < count; ++i) result = Add(&table[i], 0);
  if (result == CKR_OK) result = templates.GetAttribSystemMandatory(&table, &count);
  for (CK_ULONG i = 0; result == CKR_OK && i < count; ++i) result = Add(&table[i], 1);
  // These writes use ignoreMissing 0, so the build fails if the tables give no row for CKA_CLASS,
  // CKA_PRIVATE or CKA_TOKEN. CKA_CLASS goes in as 8 bytes and the flags as 1 byte, and each must
  // equal the width that GetVariableType reports.
  if (result == CKR_OK) result = SetValue(CKA_CLASS, static_cast<uint64_t>(objectClass), 0, 0);
  if (result == CKR_OK) result = SetValue(CKA_PRIVATE, static_cast<uint8_t>(isPrivate ? 1 : 0), 0, 0);
  if (result == CKR_OK) result = SetValue(CKA_TOKEN, static_cast<uint8_t>(isToken ? 1 : 0), 0, 0);
  // A failed build leaves no partial row list behind.
  if (result != CKR_OK) Clear(1);
  return result;
}

// The duplicate check looks only at this set's own rows, not at SecondAttrib.
CK_RV TQVObjectAttribPKCS11::Add(const str_TemplateConfig* row, uint8_t allowExisting) {
  if (!row) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos AttribConfig=[%p]\n", static_cast<const void*>(row));
    return CKR_ARGUMENTS_BAD;
  }
  if (GetConfigType(row->type, 0, nullptr) == CKR_OK) {
    if (allowExisting) return CKR_OK;
    ZLOG(ZLVL_ERROR, "Já existe o atributo na lista\n");
    return CKR_ATTRIBUTE_TYPE_INVALID;
  }
  auto* copy = static_cast<str_TemplateConfig*>(malloc(sizeof(str_TemplateConfig)));
  if (copy) {
    *copy = *row;
    copy->Marked = 0;
    copy->value = nullptr;
    copy->length = 0;
  }
  if (!copy || !PlatListAttrib.Add(copy)) {
    // free on a null pointer does nothing, so this one branch covers both a failed malloc and a
    // failed list insert.
    free(copy);
    ZLOG(ZLVL_ERROR, "Falha no malloc( str_TemplateConfig )\n");
    return CKR_GENERAL_ERROR;
  }
  return CKR_OK;
}

// A linear search that returns the first row of the type. With followSecondSet it asks
// SecondAttrib with followSecondSet 0, so the fallback goes one level only. *row is left untouched
// on failure.
CK_RV TQVObjectAttribPKCS11::GetConfigType(CK_ATTRIBUTE_TYPE type, uint8_t followSecondSet, str_TemplateConfig** row) {
  for (uint64_t i = 0; i < PlatListAttrib.Count(); ++i) {
    auto* item = static_cast<str_TemplateConfig*>(PlatListAttrib.GetItem(i));
    if (item && item->type == type) {
      if (row) *row = item;
      return CKR_OK;
    }
  }
  if (followSecondSet && SecondAttrib) return SecondAttrib->GetConfigType(type, 0, row);
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

CK_RV TQVObjectAttribPKCS11::GetConfigIndex(uint64_t index, str_TemplateConfig** row, uint8_t typeMustMatch,
                                            CK_ATTRIBUTE_TYPE type) {
  // An index past the end gives CKR_ATTRIBUTE_TYPE_INVALID, as does a row of another type when
  // typeMustMatch is set.
  auto* item = index < PlatListAttrib.Count() ? static_cast<str_TemplateConfig*>(PlatListAttrib.GetItem(index)) : nullptr;
  if (!item || (typeMustMatch && item->type != type)) return CKR_ATTRIBUTE_TYPE_INVALID;
  if (row) *row = item;
  return CKR_OK;
}

bool TQVObjectAttribPKCS11::HasAttrib(CK_ATTRIBUTE_TYPE type) { return GetConfigType(type, 0, nullptr) == CKR_OK; }

CK_RV TQVObjectAttribPKCS11::GetObjectSize(CK_ULONG* pulSize) {
  if (!pulSize) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos pulSize=[%p]\n", static_cast<void*>(pulSize));
    return CKR_ARGUMENTS_BAD;
  }
  // Sums the lengths of the stored values; rows with no value count 0. Example: a 5-byte label and
  // a 1-byte CKA_TOKEN give 6.
  CK_ULONG size = 0;
  for (uint64_t i = 0; i < PlatListAttrib.Count(); ++i) {
    auto* item = static_cast<str_TemplateConfig*>(PlatListAttrib.GetItem(i));
    if (item) size += item->length;
  }
  *pulSize = size;
  return CKR_OK;
}

// For a known type, exactly one of *slot and *buffer comes back non-null. Types not in the switch
// return CKR_GENERAL_ERROR and leave all outputs untouched.
CK_RV TQVObjectAttribPKCS11::GetVariableType(CK_ATTRIBUTE_TYPE type, uint8_t** slot, uint32_t* width,
                                             TZeltaMemory** buffer) {
  uint8_t* fixed = nullptr;
  uint32_t size = 0;
  TZeltaMemory* memory = nullptr;
  switch (type) {
    case CKA_CLASS: fixed = reinterpret_cast<uint8_t*>(&ObjectClass), size = sizeof(ObjectClass); break;
    case CKA_TOKEN: fixed = &Token; break;
    case CKA_PRIVATE: fixed = &Private; break;
    case CKA_MODIFIABLE: fixed = &Modifiable; break;
    case CKA_SENSITIVE: fixed = &Sensitive; break;
    case CKA_EXTRACTABLE: fixed = &Extractable; break;
    case CKA_NEVER_EXTRACTABLE: fixed = &NeverExtractable; break;
    case CKA_ENCRYPT: fixed = &Encrypt; break;
    case CKA_DECRYPT: fixed = &Decrypt; break;
    case CKA_QV_VENDOR_FLAG: fixed = &VendorFlag; break;
    case CKA_SIGN: fixed = &Sign; break;
    case CKA_SIGN_RECOVER: fixed = &SignRecover; break;
    case CKA_VERIFY: fixed = &Verify; break;
    case CKA_VERIFY_RECOVER: fixed = &VerifyRecover; break;
    case CKA_WRAP: fixed = &Wrap; break;
    case CKA_UNWRAP: fixed = &Unwrap; break;
    case CKA_DERIVE: fixed = &Derive; break;
    case CKA_LOCAL: fixed = &Local; break;
    case CKA_TRUSTED: fixed = &Trusted; break;
    case CKA_ALWAYS_SENSITIVE: fixed = &AlwaysSensitive; break;
    case CKA_ALWAYS_AUTHENTICATE: fixed = &AlwaysAuthenticate; break;
    case CKA_CERTIFICATE_CATEGORY:
      fixed = reinterpret_cast<uint8_t*>(&CertificateCategory), size = sizeof(CertificateCategory);
      break;
    case CKA_START_DATE: fixed = reinterpret_cast<uint8_t*>(&StartDate), size = sizeof(StartDate); break;
    case CKA_END_DATE: fixed = reinterpret_cast<uint8_t*>(&EndDate), size = sizeof(EndDate); break;
    case CKA_CHECK_VALUE: memory = &CheckValue; break;
    case CKA_KEY_TYPE: fixed = reinterpret_cast<uint8_t*>(&KeyType), size = sizeof(KeyType); break;
    case CKA_MODULUS_BITS: fixed = reinterpret_cast<uint8_t*>(&ModulusBits), size = sizeof(ModulusBits); break;
    case CKA_KEY_GEN_MECHANISM:
      fixed = reinterpret_cast<uint8_t*>(&KeyGenMechanism), size = sizeof(KeyGenMechanism);
      break;
    case CKA_CERTIFICATE_TYPE:
      fixed = reinterpret_cast<uint8_t*>(&CertificateType), size = sizeof(CertificateType);
      break;
    case CKA_VALUE_LEN: fixed = reinterpret_cast<uint8_t*>(&ValueLen), size = sizeof(ValueLen); break;
    case CKA_VALUE: memory = &Value; break;
    case CKA_ID: memory = &Id; break;
    case CKA_SERIAL_NUMBER: memory = &SerialNumber; break;
    case CKA_SUBJECT: memory = &Subject; break;
    case CKA_ISSUER: memory = &Issuer; break;
    case CKA_LABEL: memory = &Label; break;
    case CKA_PUBLIC_EXPONENT: memory = &PublicExponent; break;
    case CKA_MODULUS: memory = &Modulus; break;
    case CKA_PRIVATE_EXPONENT: memory = &PrivateExponent; break;
    case CKA_PRIME_1: memory = &Prime1; break;
    case CKA_PRIME_2: memory = &Prime2; break;
    case CKA_EXPONENT_1: memory = &Exponent1; break;
    case CKA_EXPONENT_2: memory = &Exponent2; break;
    case CKA_COEFFICIENT: memory = &Coefficient; break;
    default: return CKR_GENERAL_ERROR;
  }
  // The flag cases set only the slot, so their width becomes sizeof(CK_BBOOL) here.
  if (fixed && size == 0) size = sizeof(CK_BBOOL);
  if (slot) *slot = fixed;
  if (width) *width = size;
  if (buffer) *buffer = memory;
  return CKR_OK;
}

// The row is cleared first, so any failure below leaves it with no value. Buffer types take any
// length. Fixed slots need exactly their width or an empty value; an empty value zeroes the slot,
// and the row still points at it with the full width.
CK_RV TQVObjectAttribPKCS11::SetValue(str_TemplateConfig* row, const void* value, uint64_t length, uint8_t fromCaller) {
  if (!row) return CKR_ARGUMENTS_BAD;
  if (fromCaller && row->ReadOnly) return CKR_ATTRIBUTE_READ_ONLY;
  row->value = nullptr;
  row->length = 0;
  uint8_t* slot = nullptr;
  uint32_t width = 0;
  TZeltaMemory* buffer = nullptr;
  if (GetVariableType(row->type, &slot, &width, &buffer) != CKR_OK) {
    ZLOG(ZLVL_ERROR, "Não foi definido a variavel a ser atribuida para type=[0x%X]\n", static_cast<unsigned>(row->type));
    return CKR_GENERAL_ERROR;
  }
  const bool empty = !value || length == 0;
  if (buffer) {
    // Writing the bytes already stored leaves the buffer untouched, which also covers a value that
    // points into the buffer itself.
    bool same = empty ? buffer->Count() == 0
                      : buffer->Count() == length && memcmp(buffer->FileData, value, length) == 0;
    if (!same) {
      buffer->Clear();
      if (!empty && !buffer->Add(value, length)) {
        ZLOG(ZLVL_ERROR, "Falha ao salvar dados no LocalMemCopy attribConfig->type=[0x%X], setValue=[%p], setValueLen=[%d]\n",
             static_cast<unsigned>(row->type), value, static_cast<int>(length));
        return CKR_GENERAL_ERROR;
      }
    }
    // After an empty write the row holds whatever pointer the buffer has, with length 0.
    row->value = buffer->FileData;
    row->length = buffer->Count();
  } else {
    if (!slot || width == 0) {
      ZLOG(ZLVL_ERROR,
           "Não foi definido a variavel a ser atribuida para attribConfig->type=[0x%X], LocalMemCopy=[%d] LocalCopy=[%p] LenLocalCopy=[%d]\n",
           static_cast<unsigned>(row->type), 0, static_cast<void*>(slot), static_cast<int>(width));
      return CKR_GENERAL_ERROR;
    }
    bool same = !empty && length == width && memcmp(slot, value, width) == 0;
    if (!same) {
      memset(slot, 0, width);
      // Example: writing 8 bytes to a CK_BBOOL slot of width 1 leaves the slot zeroed and the row
      // empty, and returns CKR_DATA_LEN_RANGE.
      if (!empty && length != width) {
        ZLOG(ZLVL_ERROR, "Tamanho do atributo=[%d] é diferente do esperado, LenLocalCopy=[%d] setValueLen=[%d]\n",
             static_cast<int>(row->type), static_cast<int>(width), static_cast<int>(length));
        return CKR_DATA_LEN_RANGE;
      }
      if (!empty) memcpy(slot, value, width);
    }
    row->value = slot;
    row->length = width;
  }
  // Only host writes that succeed are marked.
  if (fromCaller) row->Marked = 1;
  return CKR_OK;
}

// The type is also resolved through SecondAttrib; ignoreMissing turns a missing type into CKR_OK
// with nothing written.
CK_RV TQVObjectAttribPKCS11::SetValue(CK_ATTRIBUTE_TYPE type, const void* value, uint64_t length, uint8_t fromCaller,
                                      uint8_t ignoreMissing) {
  str_TemplateConfig* row = nullptr;
  if (GetConfigType(type, 1, &row) != CKR_OK) return ignoreMissing ? CKR_OK : CKR_ATTRIBUTE_TYPE_INVALID;
  return SetValue(row, value, length, fromCaller);
}

// Passes 8 bytes, so a fixed slot accepts it only when its width is 8.
CK_RV TQVObjectAttribPKCS11::SetValue(CK_ATTRIBUTE_TYPE type, uint64_t value, uint8_t fromCaller, uint8_t ignoreMissing) {
  return SetValue(type, &value, sizeof(value), fromCaller, ignoreMissing);
}

// Passes 1 byte, which matches the width of the CK_BBOOL slots.
CK_RV TQVObjectAttribPKCS11::SetValue(CK_ATTRIBUTE_TYPE type, uint8_t value, uint8_t fromCaller, uint8_t ignoreMissing) {
  return SetValue(type, &value, sizeof(value), fromCaller, ignoreMissing);
}

// The matching rule of the search: an empty template matches every object, entries without a value
// are wildcards, and every other entry must equal the stored value byte for byte. Every failure,
// including a template longer than this set's rows, returns CKR_DATA_INVALID, so the search counts
// it as a non-match.
CK_RV TQVObjectAttribPKCS11::HasThisTemplate(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount) {
  if (!pTemplate || ulCount == 0) return CKR_OK;
  if (ulCount > Count()) {
    ZLOG(ZLVL_WARN, "Quantidade de atributos maior que o objeto salvo, LenTemplate=[%d] PlatListAttrib.Count=[%d]\n",
         static_cast<int>(ulCount), static_cast<int>(Count()));
    return CKR_DATA_INVALID;
  }
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    const CK_ATTRIBUTE& entry = pTemplate[i];
    if (!entry.pValue || entry.ulValueLen == 0) continue;
    str_TemplateConfig* row = nullptr;
    CK_RV found = GetConfigType(entry.type, 1, &row);
    if (found != CKR_OK) {
      ZLOG(ZLVL_WARN, "Não encontrado attributo no objeto, count=[%d] %s result=[%d]\n", static_cast<int>(i),
           GetAttributeTypeDesc(entry.type), static_cast<int>(found));
      return CKR_DATA_INVALID;
    }
    const uint8_t* stored = static_cast<const uint8_t*>(row->value);
    uint64_t storedLength = stored ? row->length : 0;
    if (entry.ulValueLen != storedLength) {
      // A host may give the exponent without the stored leading zero bytes.
      if (entry.type == CKA_PUBLIC_EXPONENT && entry.ulValueLen < storedLength) {
        // Example: for a stored 4-byte exponent and a 3-byte entry, stored moves forward by 1, so
        // the entry is compared with the last 3 bytes.
        stored += storedLength - entry.ulValueLen;
      } else {
        ZLOG(ZLVL_WARN, "Tamanho diferente, %s esperado=[%d], salvo=[%d]\n", GetAttributeTypeDesc(entry.type),
             static_cast<int>(entry.ulValueLen), static_cast<int>(storedLength));
        return CKR_DATA_INVALID;
      }
    }
    if (memcmp(stored, entry.pValue, entry.ulValueLen) != 0) {
      ZLOG(ZLVL_WARN, "Conteudo diferente, %s\n", GetAttributeTypeDesc(entry.type));
      ZDUMP_HEX(ZLVL_WARN, "Template", entry.pValue, static_cast<int64_t>(entry.ulValueLen));
      return CKR_DATA_INVALID;
    }
    ZLOG(ZLVL_WARN, "Conteudo Igual, %s\n", GetAttributeTypeDesc(entry.type));
  }
  ZLOG(ZLVL_WARN, "Objeto Valido na Pesquisa\n");
  return CKR_OK;
}
