// TQVObjectPKCS11: one token object (certificate, public key or private key) with its attribute
// set, its partner key object and, for a private key, the provider's remote key; the object
// reference record that sets the boolean attributes from flag bits; Format_CK_DATE.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TQVObjectAttribPKCS11.h"

class TQVListObjectPKCS11;
class TQVInternalSessionPKCS11;
class TMVProviderKey;
class TZeltaDateTime;
class TZeltaMemory;

// The object reference record (16 bytes, little-endian), followed by LenLabel label bytes and
// LenID ID bytes.
struct QVPKC11_OBJREF_CONFIG {
  uint32_t CryptoOpFunctionPub;   // flag bits of the public half (QVAttribTokenList)
  uint32_t CryptoOpFunctionPriv;  // flag bits of the private half
  uint32_t KeyGenMechanism;
  uint8_t KeyType;
  uint8_t LenID;
  uint8_t LenLabel;
  uint8_t Reserved;
};
static_assert(sizeof(QVPKC11_OBJREF_CONFIG) == 16, "the record header is 16 bytes");

// Attribute types a sensitive key never hands out.
bool IsSensitiveKeyPart(CK_ATTRIBUTE_TYPE type);

class TQVObjectPKCS11 {
 public:
  explicit TQVObjectPKCS11(TQVListObjectPKCS11* owner);
  // Deletes the partner too (through the owner list).
  ~TQVObjectPKCS11();
  TQVObjectPKCS11(const TQVObjectPKCS11&) = delete;
  TQVObjectPKCS11& operator=(const TQVObjectPKCS11&) = delete;

  // prepareForSave 0: the record sets the flags, key type, mechanism, label and ID;
  // 1: the record is rebuilt from this object and its partner.
  CK_RV ObjectRefConfig_Load(uint8_t prepareForSave, TZeltaMemory* record);
  CK_RV ObjectRefConfig_GenerateFlag(uint32_t* flags);
  CK_RV CheckUpdateObject();
  // Per-token attribute records are not kept: always 0, the out value untouched.
  uint8_t AttribFromToken(CK_ATTRIBUTE_TYPE type, void* attribToken);

  uint8_t MarkToClear;
  uint8_t MarkReserved;
  uint8_t MarkToLoadObjectConfig;
  uint8_t MarkToLoadObjectValue;
  TQVListObjectPKCS11* OwnerList;
  TQVInternalSessionPKCS11* QVInternalSessionPKCS11;
  TQVObjectAttribPKCS11 Attrib;
  uint8_t HasMechanism;
  CK_MECHANISM Mechanism;
  TQVObjectPKCS11* QVObjectPKCS11Public;  // the partner key object; null for certificates
  TMVProviderKey* ProviderKey;            // the remote key of a private-key object
};

// The date's calendar fields as CK_DATE text ("%04d", "%02d", "%02d", no NUL); logged under name.
void Format_CK_DATE(const char* name, CK_DATE* date, TZeltaDateTime* dateTime);
