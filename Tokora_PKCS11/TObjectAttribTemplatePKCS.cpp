// The attribute template tables and their accessor.
//
//   tables    TIV_SYSTEM_MANDATORY, the class tables, the key-generation tables, TIV_DEFAULT_VALUE,
//             QVAttribTokenList
//   accessor  GetAttribSystemMandatory, Search, GetAttrib (caller template, table), ValidAttrib, Valid
#include "TObjectAttribTemplatePKCS.h"

#include "TQVNamesPKCS11.h"
#include "TQVObjectPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// TROW sets type, m, ro, mn and mx in that order and zeroes the four trailing fields of
// str_TemplateConfig; Valid reads the second field as Mandatory.
#define TROW(type, m, ro, mn, mx) {type, m, ro, mn, mx, 0, 0, nullptr, 0}
// Element count of a true array, used only on the tables of this file; applied to a pointer it
// would give a wrong count.
#define COUNT_OF(table) (sizeof(table) / sizeof((table)[0]))

// Rows that every object may carry whatever its class; only CKA_TOKEN and CKA_CLASS have m set.
// GetAttrib falls back to this table when asked, and Valid does not report a missing mandatory
// class attribute that also has a row here.
const str_TemplateConfig TIV_SYSTEM_MANDATORY[] = {
    TROW(CKA_TOKEN, 1, 1, 1, 1),          TROW(CKA_CLASS, 1, 1, 8, 8),
    TROW(CKA_PRIVATE, 0, 1, 1, 1),        TROW(CKA_MODIFIABLE, 0, 1, 1, 1),
    TROW(CKA_EXTRACTABLE, 0, 1, 1, 1),    TROW(CKA_SENSITIVE, 0, 1, 1, 1),
    TROW(CKA_NEVER_EXTRACTABLE, 0, 1, 1, 1), TROW(CKA_KEY_TYPE, 0, 1, 8, 8),
    TROW(CKA_LOCAL, 0, 1, 1, 1),          TROW(CKA_KEY_GEN_MECHANISM, 0, 1, 8, 8),
    TROW(CKA_SUBJECT, 0, 1, 0, 65535),    TROW(CKA_ENCRYPT, 0, 1, 1, 1),
    TROW(CKA_DECRYPT, 0, 1, 1, 1),        TROW(CKA_WRAP, 0, 1, 1, 1),
    TROW(CKA_UNWRAP, 0, 1, 1, 1),         TROW(CKA_SIGN, 0, 1, 1, 1),
    TROW(CKA_SIGN_RECOVER, 0, 1, 1, 1),   TROW(CKA_VERIFY, 0, 1, 1, 1),
    TROW(CKA_VERIFY_RECOVER, 0, 1, 1, 1), TROW(CKA_DERIVE, 0, 1, 1, 1),
    TROW(CKA_TRUSTED, 0, 1, 1, 1),        TROW(CKA_CERTIFICATE_TYPE, 0, 1, 8, 8),
    TROW(CKA_CERTIFICATE_CATEGORY, 0, 1, 8, 8), TROW(CKA_CHECK_VALUE, 0, 1, 0, 65535),
    TROW(CKA_START_DATE, 0, 1, 8, 8),     TROW(CKA_END_DATE, 0, 1, 8, 8),
    TROW(CKA_LABEL, 0, 0, 0, 255),        TROW(CKA_ID, 0, 0, 0, 255),
    TROW(CKA_QV_VENDOR_FLAG, 0, 0, 0, 65535), TROW(CKA_QV_VENDOR_DATA, 0, 0, 0, 65535),
};

// The CKO_DATA table has a single row, CKA_VALUE, which is mandatory.
const str_TemplateConfig TIV_CKO_DATA[] = {TROW(CKA_VALUE, 1, 0, 0, 65535)};

// CKA_CERTIFICATE_TYPE and CKA_VALUE are both marked mandatory, but only a missing CKA_VALUE makes
// Valid report CKR_TEMPLATE_INCOMPLETE, because CKA_CERTIFICATE_TYPE also has a row in
// TIV_SYSTEM_MANDATORY.
const str_TemplateConfig TIV_CKO_CERTIFICATE[] = {
    TROW(CKA_CERTIFICATE_TYPE, 1, 1, 8, 8), TROW(CKA_CERTIFICATE_CATEGORY, 0, 1, 8, 8),
    TROW(CKA_MODIFIABLE, 0, 1, 1, 1),       TROW(CKA_ID, 0, 1, 0, 65535),
    TROW(CKA_SERIAL_NUMBER, 0, 1, 0, 65535), TROW(CKA_ISSUER, 0, 1, 0, 65535),
    TROW(CKA_VALUE, 1, 0, 0, 65535),
};

// Hosts size the key and decide whether they can verify by CKA_MODULUS_BITS (pkcs11-tool shows
// "RSA 0 bits" and skips verification without it).
const str_TemplateConfig TIV_CKO_PUBLIC_KEY[] = {
    TROW(CKA_KEY_TYPE, 1, 1, 8, 8),          TROW(CKA_PUBLIC_EXPONENT, 1, 1, 1, 256),
    TROW(CKA_MODULUS, 1, 1, 128, 256),       TROW(CKA_SERIAL_NUMBER, 0, 1, 0, 65535),
    TROW(CKA_ISSUER, 0, 1, 0, 65535),        TROW(CKA_VERIFY, 1, 1, 1, 1),
    TROW(CKA_MODULUS_BITS, 0, 1, 8, 8),
};

// The key lives in the provider's HSM: a private-key object also states that it always was
// sensitive, and that a signature needs no login of its own (the approval on the phone stands for
// it; hosts warn at every signature when the attribute is missing).
const str_TemplateConfig TIV_CKO_PRIVATE_KEY[] = {
    TROW(CKA_KEY_TYPE, 1, 1, 8, 8),          TROW(CKA_PRIVATE_EXPONENT, 1, 1, 128, 256),
    TROW(CKA_PUBLIC_EXPONENT, 1, 1, 1, 256), TROW(CKA_PRIME_1, 1, 1, 64, 128),
    TROW(CKA_PRIME_2, 1, 1, 64, 128),        TROW(CKA_EXPONENT_1, 1, 1, 64, 128),
    TROW(CKA_EXPONENT_2, 1, 1, 64, 128),     TROW(CKA_COEFFICIENT, 1, 1, 64, 128),
    TROW(CKA_MODULUS, 1, 1, 128, 256),       TROW(CKA_SERIAL_NUMBER, 0, 1, 0, 65535),
    TROW(CKA_ISSUER, 0, 1, 0, 65535),        TROW(CKA_ALWAYS_SENSITIVE, 0, 1, 1, 1),
    TROW(CKA_ALWAYS_AUTHENTICATE, 0, 1, 1, 1),
};

// Table for class lookups of CKO_SECRET_KEY. For the symmetric key-generation mechanisms, Search
// reports this same class but hands back the mechanism's own table instead.
const str_TemplateConfig TIV_CKO_SECRET_KEY[] = {TROW(CKA_KEY_TYPE, 1, 1, 8, 8), TROW(CKA_VALUE, 1, 0, 0, 65535)};

// Chosen by Search for CKM_RSA_PKCS_KEY_PAIR_GEN when isPrivate is nonzero, and the next table
// otherwise. Valid's completeness check runs only for a class taken from the template, so for
// mechanism tables the m flags are not enforced and only membership of each attribute is checked.
const str_TemplateConfig TIV_PKCS_KEY_PAIR_GEN_PRIVATE[] = {
    TROW(CKA_CLASS, 0, 1, 8, 8),      TROW(CKA_PRIVATE, 1, 1, 1, 1),  TROW(CKA_KEY_TYPE, 0, 1, 8, 8),
    TROW(CKA_SUBJECT, 0, 0, 0, 65535), TROW(CKA_SENSITIVE, 1, 1, 1, 1), TROW(CKA_DECRYPT, 1, 1, 1, 1),
    TROW(CKA_SIGN, 1, 1, 1, 1),       TROW(CKA_UNWRAP, 1, 1, 1, 1),
};
const str_TemplateConfig TIV_PKCS_KEY_PAIR_GEN_PUBLIC[] = {
    TROW(CKA_CLASS, 0, 1, 8, 8), TROW(CKA_KEY_TYPE, 0, 1, 8, 8), TROW(CKA_MODULUS_BITS, 1, 1, 8, 8),
    TROW(CKA_PUBLIC_EXPONENT, 1, 1, 1, 256),
};
// The DES, DES2, DES3 and AES generation tables are picked by mechanism alone, and Search then
// reports CKO_SECRET_KEY as the class.
const str_TemplateConfig TIV_PKCS_DES_KEY_GEN[] = {
    TROW(CKA_PRIVATE, 1, 1, 1, 1), TROW(CKA_VALUE_LEN, 1, 1, 8, 8), TROW(CKA_KEY_TYPE, 1, 1, 8, 8),
    TROW(CKA_ENCRYPT, 1, 1, 1, 1), TROW(CKA_DECRYPT, 1, 1, 1, 1),
};
const str_TemplateConfig TIV_PKCS_DES2_KEY_GEN[] = {
    TROW(CKA_PRIVATE, 1, 1, 1, 1), TROW(CKA_KEY_TYPE, 1, 1, 8, 8), TROW(CKA_ENCRYPT, 1, 1, 1, 1),
    TROW(CKA_DECRYPT, 1, 1, 1, 1),
};
const str_TemplateConfig TIV_PKCS_DES3_KEY_GEN[] = {
    TROW(CKA_PRIVATE, 1, 1, 1, 1), TROW(CKA_KEY_TYPE, 1, 1, 8, 8), TROW(CKA_ENCRYPT, 1, 1, 1, 1),
    TROW(CKA_DECRYPT, 1, 1, 1, 1),
};
const str_TemplateConfig TIV_PKCS_AES_32_KEY_GEN[] = {
    TROW(CKA_PRIVATE, 1, 1, 1, 1), TROW(CKA_KEY_TYPE, 1, 1, 8, 8), TROW(CKA_VALUE_LEN, 1, 0, 0, 65535),
};

// Used by Valid when there is no mechanism, no class taken from the template and no object. Unless
// forSearch is set, attributes outside these rows and TIV_SYSTEM_MANDATORY are then rejected with
// CKR_TEMPLATE_INCONSISTENT.
const str_TemplateConfig TIV_DEFAULT_VALUE[] = {
    TROW(CKA_TOKEN, 0, 0, 1, 1),     TROW(CKA_CLASS, 0, 0, 8, 8),        TROW(CKA_PRIVATE, 0, 0, 1, 1),
    TROW(CKA_KEY_TYPE, 0, 0, 8, 8),  TROW(CKA_SENSITIVE, 0, 0, 1, 1),    TROW(CKA_EXTRACTABLE, 0, 0, 1, 1),
    TROW(CKA_WRAP, 0, 0, 1, 1),      TROW(CKA_UNWRAP, 0, 0, 1, 1),       TROW(CKA_VALUE, 0, 0, 0, 65535),
    TROW(CKA_LABEL, 0, 0, 0, 255),   TROW(CKA_APPLICATION, 0, 0, 0, 65535), TROW(CKA_SIGN, 0, 0, 1, 1),
    TROW(CKA_DECRYPT, 0, 0, 1, 1),
};

// A class table with its row count, so that kClassTables can be indexed by class value.
struct ClassTable {
  const str_TemplateConfig* Rows;
  CK_ULONG Count;
};
// Indexed directly by the CK_OBJECT_CLASS value, so the order must stay CKO_DATA (0),
// CKO_CERTIFICATE (1), CKO_PUBLIC_KEY (2), CKO_PRIVATE_KEY (3), CKO_SECRET_KEY (4). Any class
// value from 5 up has no table, and Search fails for it.
const ClassTable kClassTables[] = {
    {TIV_CKO_DATA, COUNT_OF(TIV_CKO_DATA)},
    {TIV_CKO_CERTIFICATE, COUNT_OF(TIV_CKO_CERTIFICATE)},
    {TIV_CKO_PUBLIC_KEY, COUNT_OF(TIV_CKO_PUBLIC_KEY)},
    {TIV_CKO_PRIVATE_KEY, COUNT_OF(TIV_CKO_PRIVATE_KEY)},
    {TIV_CKO_SECRET_KEY, COUNT_OF(TIV_CKO_SECRET_KEY)},
};

// Returns the first row of the given type, or null; a null table gives null for any count.
const str_TemplateConfig* FindRow(CK_ATTRIBUTE_TYPE type, const str_TemplateConfig* table, CK_ULONG count) {
  for (CK_ULONG i = 0; table && i < count; ++i)
    if (table[i].type == type) return &table[i];
  return nullptr;
}

}  // namespace

// An attribute list of 38 entries, all filled. The second field is nonzero only for boolean-valued
// attributes, and each such value is a distinct single bit (CKA_SENSITIVE 0x1 up to CKA_DERIVE
// 0x80000), so they can be combined in one word without overlap. The third field is 1 from
// CKA_MODULUS on and 0 before it.
const str_AttribToken QVAttribTokenList[38] = {
    {CKA_LABEL, 0, 0}, {CKA_ID, 0, 0}, {CKA_KEY_TYPE, 0, 0}, {CKA_CLASS, 0, 0}, {CKA_KEY_GEN_MECHANISM, 0, 0},
    {CKA_PRIVATE, 0x8, 0}, {CKA_LOCAL, 0x10, 0}, {CKA_SENSITIVE, 0x1, 0}, {CKA_EXTRACTABLE, 0x2, 0},
    {CKA_NEVER_EXTRACTABLE, 0x4, 0}, {CKA_ENCRYPT, 0x100, 0}, {CKA_DECRYPT, 0x200, 0}, {CKA_WRAP, 0x20000, 0},
    {CKA_UNWRAP, 0x40000, 0}, {CKA_SIGN, 0x800, 0}, {CKA_SIGN_RECOVER, 0x1000, 0}, {CKA_VERIFY, 0x2000, 0},
    {CKA_VERIFY_RECOVER, 0x4000, 0}, {CKA_QV_VENDOR_FLAG, 0x400, 0}, {CKA_DERIVE, 0x80000, 0},
    {CKA_MODULUS, 0, 1}, {CKA_PUBLIC_EXPONENT, 0, 1}, {CKA_PRIVATE_EXPONENT, 0, 1}, {CKA_PRIME_1, 0, 1},
    {CKA_PRIME_2, 0, 1}, {CKA_EXPONENT_1, 0, 1}, {CKA_EXPONENT_2, 0, 1}, {CKA_COEFFICIENT, 0, 1},
    {CKA_SUBJECT, 0, 1}, {CKA_ISSUER, 0, 1}, {CKA_SERIAL_NUMBER, 0, 1}, {CKA_CERTIFICATE_TYPE, 0, 1},
    {CKA_VALUE, 0, 1}, {CKA_TRUSTED, 0, 1}, {CKA_CHECK_VALUE, 0, 1}, {CKA_CERTIFICATE_CATEGORY, 0, 1},
    {CKA_START_DATE, 0, 1}, {CKA_END_DATE, 0, 1},
};

// Hands back the static TIV_SYSTEM_MANDATORY table and its row count, not a copy, so the caller
// must not free it.
CK_RV TObjectAttribTemplatePKCS::GetAttribSystemMandatory(const str_TemplateConfig** table, CK_ULONG* count) {
  if (!table || !count) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, retTemplateConfig=[%p] retLenTemplateConfig=[%p]\n",
         static_cast<const void*>(table), static_cast<void*>(count));
    return CKR_ARGUMENTS_BAD;
  }
  *table = TIV_SYSTEM_MANDATORY;
  *count = COUNT_OF(TIV_SYSTEM_MANDATORY);
  return CKR_OK;
}

// Chooses a table and a class in one of two ways: a mechanism picks its generation table (RSA pair
// generation split by isPrivate, then DES, DES2, DES3, AES), otherwise *objectClass indexes
// kClassTables. With a mechanism, the class tables are never consulted, so an unknown mechanism
// fails even for a known class. The outputs, *objectClass included, are written only on success;
// failure gives CKR_TEMPLATE_INCONSISTENT.
CK_RV TObjectAttribTemplatePKCS::Search(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS* objectClass,
                                        uint8_t isPrivate, const str_TemplateConfig** table, CK_ULONG* count) {
  ZTRACE();
  if (!objectClass || !table || !count) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, objectClass=[%p]\n", static_cast<void*>(objectClass));
    return CKR_ARGUMENTS_BAD;
  }
  const str_TemplateConfig* rows = nullptr;
  CK_ULONG rowCount = 0;
  CK_OBJECT_CLASS cls = *objectClass;
  if (pMechanism) {
    switch (pMechanism->mechanism) {
      case CKM_RSA_PKCS_KEY_PAIR_GEN:
        if (isPrivate) {
          rows = TIV_PKCS_KEY_PAIR_GEN_PRIVATE, rowCount = COUNT_OF(TIV_PKCS_KEY_PAIR_GEN_PRIVATE), cls = CKO_PRIVATE_KEY;
        } else {
          rows = TIV_PKCS_KEY_PAIR_GEN_PUBLIC, rowCount = COUNT_OF(TIV_PKCS_KEY_PAIR_GEN_PUBLIC), cls = CKO_PUBLIC_KEY;
        }
        break;
      case CKM_DES_KEY_GEN: rows = TIV_PKCS_DES_KEY_GEN, rowCount = COUNT_OF(TIV_PKCS_DES_KEY_GEN); break;
      case CKM_DES2_KEY_GEN: rows = TIV_PKCS_DES2_KEY_GEN, rowCount = COUNT_OF(TIV_PKCS_DES2_KEY_GEN); break;
      case CKM_DES3_KEY_GEN: rows = TIV_PKCS_DES3_KEY_GEN, rowCount = COUNT_OF(TIV_PKCS_DES3_KEY_GEN); break;
      case CKM_AES_KEY_GEN: rows = TIV_PKCS_AES_32_KEY_GEN, rowCount = COUNT_OF(TIV_PKCS_AES_32_KEY_GEN); break;
      default: break;
    }
    // Every non-RSA mechanism that matched is a symmetric key generation, whose class is
    // CKO_SECRET_KEY. An unmatched mechanism leaves rows null and cls unchanged.
    if (rows && pMechanism->mechanism != CKM_RSA_PKCS_KEY_PAIR_GEN) cls = CKO_SECRET_KEY;
  } else if (cls < COUNT_OF(kClassTables)) {
    rows = kClassTables[cls].Rows;
    rowCount = kClassTables[cls].Count;
  }
  if (!rows) {
    ZLOG(ZLVL_ERROR, "objectClass invalido ou não habilitado\n");
    return CKR_TEMPLATE_INCONSISTENT;
  }
  *objectClass = cls;
  *table = rows;
  *count = rowCount;
  return CKR_OK;
}

// Finds the first template entry of the type and checks it through ValidAttrib without a table,
// which checks only the length of a CKA_CLASS entry; later duplicates are ignored. Returns
// CKR_ATTRIBUTE_TYPE_INVALID, leaving *entry untouched, when the type is absent or pTemplate is
// null.
CK_RV TObjectAttribTemplatePKCS::GetAttrib(CK_ATTRIBUTE_TYPE type, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                           const CK_ATTRIBUTE** entry) {
  for (CK_ULONG i = 0; pTemplate && i < ulCount; ++i) {
    if (pTemplate[i].type != type) continue;
    // *entry is set even when the check below fails.
    if (entry) *entry = &pTemplate[i];
    return ValidAttrib(&pTemplate[i], nullptr, 0);
  }
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

// Looks up the type in the given table, then in TIV_SYSTEM_MANDATORY when alsoSystemMandatory is
// set, and points *row at the row found. A type in neither table gives CKR_TEMPLATE_INCONSISTENT.
CK_RV TObjectAttribTemplatePKCS::GetAttrib(CK_ATTRIBUTE_TYPE type, const str_TemplateConfig* table, CK_ULONG count,
                                           const str_TemplateConfig** row, uint8_t alsoSystemMandatory) {
  const str_TemplateConfig* found = FindRow(type, table, count);
  if (!found && alsoSystemMandatory) found = FindRow(type, TIV_SYSTEM_MANDATORY, COUNT_OF(TIV_SYSTEM_MANDATORY));
  if (!found) return CKR_TEMPLATE_INCONSISTENT;
  if (row) *row = found;
  return CKR_OK;
}

// With a table, the attribute's type must have a row there or in TIV_SYSTEM_MANDATORY; with no
// table, only the CKA_CLASS length rule applies. For example, a 4-byte CKA_CLASS value gives
// CKR_ATTRIBUTE_VALUE_INVALID where CK_OBJECT_CLASS is 8 bytes.
CK_RV TObjectAttribTemplatePKCS::ValidAttrib(const CK_ATTRIBUTE* entry, const str_TemplateConfig* table,
                                             CK_ULONG count) {
  if (!entry) return CKR_ARGUMENTS_BAD;
  if (table && GetAttrib(entry->type, table, count, nullptr, 1) != CKR_OK) return CKR_TEMPLATE_INCONSISTENT;
  if (entry->type == CKA_CLASS && entry->ulValueLen != sizeof(CK_OBJECT_CLASS)) {
    ZLOG(ZLVL_ERROR, "ulValueLen=[%d] para type=[CKA_CLASS] esperado é sizeof(CK_OBJECT_CLASS)=[%d]\n",
         static_cast<int>(entry->ulValueLen), static_cast<int>(sizeof(CK_OBJECT_CLASS)));
    return CKR_ATTRIBUTE_VALUE_INVALID;
  }
  return CKR_OK;
}

// Picks a table, checks that a class read from the template has its mandatory attributes present,
// then checks each template entry against the table. The table comes from the first of these that
// applies: the given mechanism, the object's stored mechanism, the template's CKA_CLASS when
// classFromTemplate is set, the object's class, or else TIV_DEFAULT_VALUE.
CK_RV TObjectAttribTemplatePKCS::Valid(uint32_t op, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                       uint8_t classFromTemplate, TQVObjectPKCS11* object, uint8_t forSearch,
                                       TQVInternalSessionPKCS11* session, const CK_MECHANISM* pMechanism,
                                       uint8_t isPrivate) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s op=[%u] ulCount=[%lu] QVObjectPKCS11=[%p] QVInternalSessionPKCS11=[%p]>\n", __func__, op,
       static_cast<unsigned long>(ulCount), static_cast<void*>(object), static_cast<void*>(session));
  CK_RV result = CKR_OK;
  const str_TemplateConfig* table = nullptr;
  CK_ULONG count = 0;
  // A null template is refused with any count, while a non-null template with ulCount 0 passes
  // with no checks at all.
  if (!QVInternalVarnPKCS11 || (!pTemplate && ulCount != 0)) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, ulCount=[%d] pTemplate=[%p] QVInternalVarnPKCS11=[%p]\n",
         static_cast<int>(ulCount), static_cast<const void*>(pTemplate), static_cast<void*>(QVInternalVarnPKCS11));
    result = CKR_ARGUMENTS_BAD;
  } else if (!pTemplate) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, pTemplate=[%p], ulCount=[%p]\n", static_cast<const void*>(pTemplate),
         reinterpret_cast<void*>(ulCount));
    result = CKR_ARGUMENTS_BAD;
  } else if (ulCount != 0) {
    const CK_MECHANISM* mechanism = pMechanism;
    // The object's own mechanism is used only when the caller passed none and the object records
    // one.
    if (!mechanism && object && object->HasMechanism) mechanism = &object->Mechanism;
    CK_OBJECT_CLASS cls = 0;
    bool classTable = false;
    if (mechanism) {
      result = Search(mechanism, &cls, isPrivate, &table, &count);
    } else if (classFromTemplate) {
      const CK_ATTRIBUTE* classEntry = nullptr;
      result = GetAttrib(CKA_CLASS, pTemplate, ulCount, &classEntry);
      // A CKA_CLASS entry with a null value cannot be read. Its length was already checked by
      // GetAttrib through ValidAttrib, so the read below takes exactly one CK_OBJECT_CLASS.
      if (result == CKR_OK && !classEntry->pValue) result = CKR_ATTRIBUTE_VALUE_INVALID;
      if (result == CKR_OK) {
        cls = *static_cast<const CK_OBJECT_CLASS*>(classEntry->pValue);
        result = Search(nullptr, &cls, isPrivate, &table, &count);
        classTable = result == CKR_OK;
      }
    } else if (object) {
      cls = object->Attrib.ObjectClass;
      result = Search(nullptr, &cls, isPrivate, &table, &count);
    } else {
      table = TIV_DEFAULT_VALUE;
      count = COUNT_OF(TIV_DEFAULT_VALUE);
    }
    // The completeness check runs only for a class read from the template; tables that come from a
    // mechanism, from the object or from TIV_DEFAULT_VALUE are not checked for missing mandatory
    // rows.
    if (result == CKR_OK && classFromTemplate && classTable) {
      for (CK_ULONG i = 0; i < count && result == CKR_OK; ++i) {
        // There are three outcomes: present (CKR_OK), absent (CKR_ATTRIBUTE_TYPE_INVALID), or
        // present but failing ValidAttrib, in which case that error is passed on.
        CK_RV found = GetAttrib(table[i].type, pTemplate, ulCount, nullptr);
        if (found == CKR_OK) continue;
        if (found != CKR_ATTRIBUTE_TYPE_INVALID) {
          ZLOG(ZLVL_ERROR, "Falha na TemplateGetAttrib\n");
          result = found;
        } else if (table[i].Mandatory && !FindRow(table[i].type, TIV_SYSTEM_MANDATORY, COUNT_OF(TIV_SYSTEM_MANDATORY))) {
          ZLOG(ZLVL_ERROR, "Attrib %s nao foi definido pela aplicacao e é mandatorio\n",
               GetAttributeTypeDesc(table[i].type));
          result = CKR_TEMPLATE_INCOMPLETE;
        }
      }
    }
    // For a search the table is dropped, so any attribute type may be named and only the CKA_CLASS
    // length rule still applies.
    if (forSearch) table = nullptr, count = 0;
    // Stops at the first entry that fails and logs its index and type.
    for (CK_ULONG i = 0; i < ulCount && result == CKR_OK; ++i) {
      result = ValidAttrib(&pTemplate[i], table, count);
      if (result != CKR_OK)
        ZLOG(ZLVL_ERROR, "Falha no item=[%d] do pTemplate %s result=[%d]\n", static_cast<int>(i),
             GetAttributeTypeDesc(pTemplate[i].type), static_cast<int>(result));
    }
  }
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}
