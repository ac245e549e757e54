// The attribute templates: which attributes an object of each class has, which are mandatory and
// which the caller may not write; the key-generation tables; the flag bits of the boolean
// attributes (QVAttribTokenList); and the accessor that looks them up and checks caller templates.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

class TQVInternalVarnPKCS11;
class TQVInternalSessionPKCS11;
class TQVObjectPKCS11;

// Vendor attribute types the objects carry.
enum : CK_ATTRIBUTE_TYPE {
  CKA_QV_VENDOR_FLAG = 0x81000000UL,  // boolean, flag bit 0x400 of the reference record
  CKA_QV_VENDOR_DATA = 0xCE534352UL,  // listed, never stored
};

// One template row; also the layout of an object's per-attribute copy, whose value points into
// the attribute set's storage.
struct str_TemplateConfig {
  CK_ATTRIBUTE_TYPE type;
  uint8_t Mandatory;
  uint8_t ReadOnly;
  uint16_t min;
  uint16_t max;
  uint8_t Marked;  // set on a copy whose value the caller wrote
  uint8_t Filler;
  void* value;
  uint64_t length;
};

// One row of QVAttribTokenList.
struct str_AttribToken {
  CK_ATTRIBUTE_TYPE type;
  uint64_t bit;
  uint64_t isValue;
};

// QVAttribTokenList: 38 rows; rows QV_ATTRIB_FLAG_FIRST .. +QV_ATTRIB_FLAG_COUNT are the flag rows.
extern const str_AttribToken QVAttribTokenList[38];
enum : unsigned { QV_ATTRIB_FLAG_FIRST = 5, QV_ATTRIB_FLAG_COUNT = 15, QV_ATTRIB_TOKEN_COUNT = 38 };

// Operation codes passed to Valid (only traced).
enum : uint32_t { QV_OP_FIND = 1, QV_OP_SET_ATTRIBUTE = 2, QV_OP_CREATE = 3 };

class TObjectAttribTemplatePKCS {
 public:
  TObjectAttribTemplatePKCS() : QVInternalVarnPKCS11(nullptr) {}

  CK_RV GetAttribSystemMandatory(const str_TemplateConfig** table, CK_ULONG* count);
  // The table of a key-generation mechanism (objectClass set to its class) or of a class.
  CK_RV Search(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS* objectClass, uint8_t isPrivate,
               const str_TemplateConfig** table, CK_ULONG* count);
  // The caller-template entry of a type, checked by ValidAttrib.
  CK_RV GetAttrib(CK_ATTRIBUTE_TYPE type, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, const CK_ATTRIBUTE** entry);
  // The table row of a type, optionally looked up in TIV_SYSTEM_MANDATORY too.
  CK_RV GetAttrib(CK_ATTRIBUTE_TYPE type, const str_TemplateConfig* table, CK_ULONG count,
                  const str_TemplateConfig** row, uint8_t alsoSystemMandatory);
  CK_RV ValidAttrib(const CK_ATTRIBUTE* entry, const str_TemplateConfig* table, CK_ULONG count);
  // The check of a caller template before a search or an attribute write.
  CK_RV Valid(uint32_t op, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, uint8_t classFromTemplate,
              TQVObjectPKCS11* object, uint8_t forSearch, TQVInternalSessionPKCS11* session,
              const CK_MECHANISM* pMechanism, uint8_t isPrivate);

  TQVInternalVarnPKCS11* QVInternalVarnPKCS11;  // the instance served; set by the instance
};
