// One token object: life cycle, the object reference record, Format_CK_DATE.
#include "TQVObjectPKCS11.h"

#include <cstdio>
#include <cstring>

#include "TQVListObjectPKCS11.h"
#include "TZeltaDateTime.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

// The RSA private key parts that C_GetAttributeValue refuses to return when the object's Sensitive
// flag is set.
bool IsSensitiveKeyPart(CK_ATTRIBUTE_TYPE type) {
  switch (type) {
    case CKA_PRIVATE_EXPONENT:
    case CKA_PRIME_1:
    case CKA_PRIME_2:
    case CKA_EXPONENT_1:
    case CKA_EXPONENT_2:
    case CKA_COEFFICIENT: return true;
    default: return false;
  }
}

TQVObjectPKCS11::TQVObjectPKCS11(TQVListObjectPKCS11* owner)
    : MarkToClear(0),
      MarkReserved(0),
      MarkToLoadObjectConfig(0),
      MarkToLoadObjectValue(0),
      OwnerList(owner),
      QVInternalSessionPKCS11(nullptr),
      HasMechanism(0),
      Mechanism{},
      QVObjectPKCS11Public(nullptr),
      ProviderKey(nullptr) {
  // Links the attribute set back to the object that holds it.
  Attrib.Owner = this;
}

// A paired object is deleted along with this one. The pointer is cleared on both sides before
// DeleteObject runs, so the partner's destructor finds no partner and does not come back here.
TQVObjectPKCS11::~TQVObjectPKCS11() {
  if (QVObjectPKCS11Public) {
    TQVObjectPKCS11* partner = QVObjectPKCS11Public;
    QVObjectPKCS11Public = nullptr;
    // The partner must not come back to delete this object while it is being destroyed.
    if (partner->QVObjectPKCS11Public == this) partner->QVObjectPKCS11Public = nullptr;
    if (OwnerList) OwnerList->DeleteObject(partner, 0);
  }
}

CK_RV TQVObjectPKCS11::CheckUpdateObject() {
  if (!MarkToClear && !MarkToLoadObjectConfig && !MarkToLoadObjectValue) return CKR_OK;
  ZLOG(ZLVL_ERROR, "Atualizando Objeto MarkToClear=[%d] MarkToLoadObjectConfig=[%d] MarkToLoadObjectValue=[%d]\n",
       MarkToClear, MarkToLoadObjectConfig, MarkToLoadObjectValue);
  ZLOG(ZLVL_ERROR, "Implementar '%s'\n", __func__);
  return CKR_FUNCTION_NOT_SUPPORTED;
}

uint8_t TQVObjectPKCS11::AttribFromToken(CK_ATTRIBUTE_TYPE, void*) { return 0; }

// Packs the one-byte flag attributes of the QVAttribTokenList range into a word, one bit per
// entry. Types the object lacks leave their bit at 0, and *flags is written only on success.
CK_RV TQVObjectPKCS11::ObjectRefConfig_GenerateFlag(uint32_t* flags) {
  if (!flags) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, retAttribFlags=[%p]\n", static_cast<void*>(flags));
    return CKR_ARGUMENTS_BAD;
  }
  uint32_t word = 0;
  for (unsigned i = QV_ATTRIB_FLAG_FIRST; i < QV_ATTRIB_FLAG_FIRST + QV_ATTRIB_FLAG_COUNT; ++i) {
    str_TemplateConfig* row = nullptr;
    if (Attrib.GetConfigType(QVAttribTokenList[i].type, 1, &row) != CKR_OK) continue;
    // A row that is present must hold exactly one byte.
    if (!row->value || row->length != 1) {
      ZLOG(ZLVL_ERROR, "Falha ao pegar variavel QVAttribTokenList[count].type=[0x%X] VarValue=[%p] LenLocalCopy=[%d][%d]\n",
           static_cast<unsigned>(QVAttribTokenList[i].type), row->value, static_cast<int>(row->length), 1);
      return CKR_GENERAL_ERROR;
    }
    if (*static_cast<const uint8_t*>(row->value)) word |= static_cast<uint32_t>(QVAttribTokenList[i].bit);
  }
  *flags = word;
  return CKR_OK;
}

// With prepareForSave it writes the record as the header, then the label bytes, then the ID bytes.
// Otherwise it reads such a record back into this object's attributes.
CK_RV TQVObjectPKCS11::ObjectRefConfig_Load(uint8_t prepareForSave, TZeltaMemory* record) {
  ZTRACE();
  if (!record) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, memObjectRefConfig=[%p]\n", static_cast<void*>(record));
    return CKR_ARGUMENTS_BAD;
  }
  QVPKC11_OBJREF_CONFIG header{};
  if (prepareForSave) {
    // The header holds one flag word for each half of a key pair; the object's Private flag
    // decides which half this object is and which is the partner. A missing partner leaves its
    // word at 0.
    TQVObjectPKCS11* publicHalf = Attrib.Private ? QVObjectPKCS11Public : this;
    TQVObjectPKCS11* privateHalf = Attrib.Private ? this : QVObjectPKCS11Public;
    CK_RV result = CKR_OK;
    if (publicHalf) result = publicHalf->ObjectRefConfig_GenerateFlag(&header.CryptoOpFunctionPub);
    if (result == CKR_OK && privateHalf) result = privateHalf->ObjectRefConfig_GenerateFlag(&header.CryptoOpFunctionPriv);
    if (result != CKR_OK) return result;
    header.KeyType = static_cast<uint8_t>(Attrib.KeyType);
    header.KeyGenMechanism = static_cast<uint32_t>(Attrib.KeyGenMechanism);
    header.LenLabel = static_cast<uint8_t>(Attrib.Label.Count());
    header.LenID = static_cast<uint8_t>(Attrib.Id.Count());
    if (!record->LoadFromMemory(&header, sizeof(header)) ||
        (header.LenLabel && !record->Add(Attrib.Label.FileData, header.LenLabel)) ||
        (header.LenID && !record->Add(Attrib.Id.FileData, header.LenID)))
      return CKR_HOST_MEMORY;
    return CKR_OK;
  }
  // The label and ID must lie inside the record as well as the header.
  if (record->Count() >= sizeof(header)) memcpy(&header, record->FileData, sizeof(header));
  // Example: with LenLabel 4 and LenID 2 the record needs sizeof(header) + 6 bytes. A record
  // shorter than the header keeps the zeroed header, whose lengths are 0, and still fails this
  // check.
  if (record->Count() < sizeof(header) + header.LenLabel + header.LenID) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar QVPKC11_OBJREF_CONFIG, tamanho invalido LenFileData=[%d] \n",
         static_cast<int>(record->Count()));
    return CKR_DATA_INVALID;
  }
  ZLOG(ZLVL_TRACE,
       "CryptoOpFunctionPub=[0x%X] CryptoOpFunctionPriv=[0x%X] KeyType=[0x%X] KeyGenMechanism=[0x%X] LenLabel=[%d] LenID=[%d]\n",
       header.CryptoOpFunctionPub, header.CryptoOpFunctionPriv, header.KeyType, header.KeyGenMechanism,
       header.LenLabel, header.LenID);
  // Only this half's word is applied, and ignoreMissing 1 skips attributes the object lacks.
  uint32_t word = Attrib.Private ? header.CryptoOpFunctionPriv : header.CryptoOpFunctionPub;
  CK_RV result = CKR_OK;
  for (unsigned i = QV_ATTRIB_FLAG_FIRST; result == CKR_OK && i < QV_ATTRIB_FLAG_FIRST + QV_ATTRIB_FLAG_COUNT; ++i) {
    uint8_t on = (word & QVAttribTokenList[i].bit) ? 1 : 0;
    result = Attrib.SetValue(QVAttribTokenList[i].type, on, 0, 1);
  }
  // The label starts right after the header and the ID right after the label.
  const uint8_t* label = record->FileData + sizeof(header);
  if (result == CKR_OK) result = Attrib.SetValue(CKA_KEY_TYPE, static_cast<uint64_t>(header.KeyType), 0, 1);
  if (result == CKR_OK)
    result = Attrib.SetValue(CKA_KEY_GEN_MECHANISM, static_cast<uint64_t>(header.KeyGenMechanism), 0, 1);
  if (result == CKR_OK) result = Attrib.SetValue(CKA_LABEL, label, header.LenLabel, 0, 1);
  if (result == CKR_OK) result = Attrib.SetValue(CKA_ID, label + header.LenLabel, header.LenID, 0, 1);
  return result;
}

// CK_DATE fields are fixed-width digit arrays with no terminator, so each part is printed into a
// scratch buffer and only its digits are copied. The modulo keeps each number inside its field:
// Year 12345 becomes 2345 and Month 7 becomes 07.
void Format_CK_DATE(const char* name, CK_DATE* date, TZeltaDateTime* dateTime) {
  if (!name || !date || !dateTime) return;
  char text[16];
  snprintf(text, sizeof(text), "%04d", static_cast<int>(dateTime->Year % 10000));
  memcpy(date->year, text, sizeof(date->year));
  snprintf(text, sizeof(text), "%02d", static_cast<int>(dateTime->Month % 100));
  memcpy(date->month, text, sizeof(date->month));
  snprintf(text, sizeof(text), "%02d", static_cast<int>(dateTime->Day % 100));
  memcpy(date->day, text, sizeof(date->day));
  ZLOG(ZLVL_TRACE, "%s: year=[%.*s] month=[%.*s] day=[%.*s]\n", name, 4, reinterpret_cast<const char*>(date->year), 2,
       reinterpret_cast<const char*>(date->month), 2, reinterpret_cast<const char*>(date->day));
}
