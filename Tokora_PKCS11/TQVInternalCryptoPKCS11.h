// The operation state of one session: two operation configurations (encrypt/decrypt, and
// digest/sign/verify), their init, update, final and cancel steps, and the remote step that
// produces a signature through the private-key object's provider key.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TZeltaMemory.h"

class TMVProviderDataHash;
class TQVInternalSessionPKCS11;
class TQVObjectPKCS11;

// The operation codes handed to the crypto context; the dual updates pass sums of two.
typedef uint32_t TQVCryptoOpFunction;
enum : uint32_t {
  QVOP_NONE = 0,
  QVOP_ENCRYPT = 0x100,
  QVOP_DECRYPT = 0x200,
  QVOP_DIGEST = 0x400,
  QVOP_SIGN = 0x800,
  QVOP_VERIFY = 0x2000,
  QVOP_DIGEST_ENCRYPT = 0x500,
  QVOP_DECRYPT_DIGEST = 0x600,
  QVOP_SIGN_ENCRYPT = 0x900,
  QVOP_DECRYPT_VERIFY = 0x2200,
};

// The module's mechanisms.
extern const CK_MECHANISM_TYPE MVKEYMECHLIST[];
extern const CK_ULONG MVKEYMECHLIST_COUNT;

class TQVCryptoOpConfig {
 public:
  TQVCryptoOpConfig();
  ~TQVCryptoOpConfig();
  TQVCryptoOpConfig(const TQVCryptoOpConfig&) = delete;
  TQVCryptoOpConfig& operator=(const TQVCryptoOpConfig&) = delete;

  // Empties the collected data and the result; with ClearOperation also ends the operation and
  // gives back its hash object.
  int Clear(uint8_t ClearOperation);
  CK_RV RequestUpdate(TQVInternalSessionPKCS11* session, uint8_t dual, const uint8_t* pData, uint32_t len,
                      uint8_t* pOut, CK_ULONG* pulOutLen);
  // The remote step: input checks, access token (or the user's approval), the signature.
  CK_RV RequestFinishToken(TQVInternalSessionPKCS11* session, uint8_t dual);
  CK_RV RequestReturnDigest(uint8_t ClearOperation, uint8_t* pOut, CK_ULONG* pulOutLen);

  uint64_t KeyLenMultiple;
  uint8_t TokenPending;
  TZeltaMemory DataProcessed;
  TZeltaMemory DataDigest;
  uint8_t IsKeyOperation;
  uint32_t MechanismType;
  TQVCryptoOpFunction InProcess;
  TQVObjectPKCS11* KeyObject;        // not owned
  TMVProviderDataHash* HashObject;   // held in the provider's hash list while the operation runs
};

class TQVInternalCryptoPKCS11 {
 public:
  TQVInternalCryptoPKCS11();
  ~TQVInternalCryptoPKCS11();
  TQVInternalCryptoPKCS11(const TQVInternalCryptoPKCS11&) = delete;
  TQVInternalCryptoPKCS11& operator=(const TQVInternalCryptoPKCS11&) = delete;

  CK_RV RequestGetOpConfig(TQVCryptoOpFunction op, TQVCryptoOpConfig** config, TQVCryptoOpConfig** other);
  CK_RV RequestInit(TQVInternalSessionPKCS11* session, const CK_MECHANISM* pMechanism, TQVCryptoOpFunction op,
                    TQVObjectPKCS11* keyObject);
  CK_RV RequestUpdate(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op, const uint8_t* pPart,
                      uint32_t partLen, uint8_t* pOut, CK_ULONG* pulOutLen);
  CK_RV RequestFinal(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op, uint8_t* pOut, CK_ULONG* pulOutLen);
  CK_RV RequestVerify(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op, const uint8_t* pSignature,
                      uint32_t signatureLen);
  // Discards every operation without finishing it remotely; always CKR_OK.
  CK_RV RequestCancelAllOperation(TQVInternalSessionPKCS11* session);
  void* DuplicateThisHandle();

  TQVCryptoOpConfig OpDigestSign;
  TQVCryptoOpConfig OpCipher;
  TQVInternalSessionPKCS11* OwnerSession;
};
