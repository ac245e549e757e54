// TQVObjectAttribPKCS11: the attribute set of one token object. It lists a copy of each template
// row the object has (class table first, then the rows every object has) and keeps the values in
// typed storage of its own, to which the copies point. It stores and compares values; its
// HasThisTemplate is the matching rule of the object search.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TObjectAttribTemplatePKCS.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TQVObjectPKCS11;

class TQVObjectAttribPKCS11 {
 public:
  TQVObjectAttribPKCS11();
  ~TQVObjectAttribPKCS11();
  TQVObjectAttribPKCS11(const TQVObjectAttribPKCS11&) = delete;
  TQVObjectAttribPKCS11& operator=(const TQVObjectAttribPKCS11&) = delete;

  // full: also drops the attribute list and CKA_CLASS, CKA_TOKEN, CKA_PRIVATE. Returns 0.
  CK_RV Clear(uint8_t full);
  // The attributes of the class (or of a key-generation mechanism) plus those every object has,
  // with CKA_CLASS, CKA_PRIVATE and CKA_TOKEN stored.
  CK_RV CreateFromTemplate(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS objectClass, uint8_t isPrivate,
                           uint8_t isToken);
  CK_RV Add(const str_TemplateConfig* row, uint8_t allowExisting);

  // fromCaller: the write comes from the host (read-only attributes refused, the copy marked).
  CK_RV SetValue(str_TemplateConfig* row, const void* value, uint64_t length, uint8_t fromCaller);
  // ignoreMissing: an attribute the object lacks is skipped with CKR_OK.
  CK_RV SetValue(CK_ATTRIBUTE_TYPE type, const void* value, uint64_t length, uint8_t fromCaller, uint8_t ignoreMissing);
  CK_RV SetValue(CK_ATTRIBUTE_TYPE type, uint64_t value, uint8_t fromCaller, uint8_t ignoreMissing);
  CK_RV SetValue(CK_ATTRIBUTE_TYPE type, uint8_t value, uint8_t fromCaller, uint8_t ignoreMissing);

  CK_RV GetConfigType(CK_ATTRIBUTE_TYPE type, uint8_t followSecondSet, str_TemplateConfig** row);
  CK_RV GetConfigIndex(uint64_t index, str_TemplateConfig** row, uint8_t typeMustMatch, CK_ATTRIBUTE_TYPE type);
  uint64_t Count() const { return PlatListAttrib.Count(); }
  bool HasAttrib(CK_ATTRIBUTE_TYPE type);
  CK_RV GetObjectSize(CK_ULONG* pulSize);
  // The storage of a type: a fixed slot (*slot, *width) or a buffer (*buffer).
  CK_RV GetVariableType(CK_ATTRIBUTE_TYPE type, uint8_t** slot, uint32_t* width, TZeltaMemory** buffer);
  // 0 when every entry with a value equals the object's value, CKR_DATA_INVALID otherwise.
  CK_RV HasThisTemplate(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);

 private:
  void ResetStorage();

  TZeltaList PlatListAttrib;  // owned str_TemplateConfig copies

 public:
  uint8_t FlagAttribToken;               // consulted only with TQVObjectPKCS11::AttribFromToken
  TQVObjectPKCS11* Owner;                // the object holding the set
  TQVObjectAttribPKCS11* SecondAttrib;   // consulted for types this set lacks; nothing sets it

  CK_OBJECT_CLASS ObjectClass;  // CKA_CLASS
  CK_BBOOL Token;
  CK_BBOOL Private;
  CK_BBOOL Modifiable;
  CK_BBOOL Sensitive;
  CK_BBOOL Extractable;
  CK_BBOOL NeverExtractable;
  CK_BBOOL Encrypt;
  CK_BBOOL Decrypt;
  CK_BBOOL VendorFlag;  // CKA_QV_VENDOR_FLAG
  CK_BBOOL Sign;
  CK_BBOOL SignRecover;
  CK_BBOOL Verify;
  CK_BBOOL VerifyRecover;
  CK_BBOOL Wrap;
  CK_BBOOL Unwrap;
  CK_BBOOL Derive;
  CK_BBOOL Local;
  CK_BBOOL Trusted;
  CK_BBOOL AlwaysSensitive;
  CK_BBOOL AlwaysAuthenticate;
  CK_ULONG CertificateCategory;
  CK_DATE StartDate;
  CK_DATE EndDate;
  TZeltaMemory CheckValue;
  uint32_t KeyLenMultiple;  // key length in bytes, for the crypto operations; not an attribute
  CK_ULONG KeyType;
  CK_ULONG ModulusBits;
  CK_ULONG KeyGenMechanism;
  CK_ULONG CertificateType;
  CK_ULONG ValueLen;
  TZeltaMemory Value;
  TZeltaMemory Id;
  TZeltaMemory SerialNumber;
  TZeltaMemory Subject;
  TZeltaMemory Issuer;
  TZeltaMemory Label;
  TZeltaMemory PublicExponent;
  TZeltaMemory Modulus;
  TZeltaMemory PrivateExponent;
  TZeltaMemory Prime1;
  TZeltaMemory Prime2;
  TZeltaMemory Exponent1;
  TZeltaMemory Exponent2;
  TZeltaMemory Coefficient;
};
