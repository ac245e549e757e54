// TMVProvider: the provider through which the PKCS#11 module and the token extension reach the
// cloud keys. Sessions are counted (the provider itself is the one session handle); keys are
// opened by certificate serial number from the client root's local store; hash objects are bound
// to a DigestInfo row by CryptoAPI ALG_ID. Every key or hash handle is the address of an object
// kept in one of the provider's lists, and is valid only while it is there.
// The plain functions convert result codes for the token extension and the PKCS#11 module and
// check handles.
//
//   TMVProvider.cpp        sessions, keys, hash objects, parameters, handle checks
//   TMVProviderResult.cpp  mvConvResultNTE, mvConvResulCK
#pragma once

#include <p11-kit-1/p11-kit/pkcs11.h>

#include <cstdint>

#include "TMVHashPadding.h"
#include "TMVProviderKey.h"
#include "TZeltaList.h"
#include "TZeltaMutex.h"

class TZeltaMemory;

// Result codes of the provider besides those of TMVHashPadding.h.
enum : uint32_t {
  MV_ERROR_INVALID_HANDLE = 6,
  MV_ERROR_INVALID_PARAMETER = 87,
  MV_ERROR_NO_MORE_ITEMS = 259,
  MV_NTE_BAD_LEN = 0x80090004,
};

class TMVProvider {
 public:
  TMVProvider();
  ~TMVProvider();
  TMVProvider(const TMVProvider&) = delete;
  TMVProvider& operator=(const TMVProvider&) = delete;

  // Opens a session; the first one loads the local certificate store into the client root.
  uint32_t OpenStorageProvider(TMVProvider** hProvSession);
  // Closes a session; the last one drops every key, every hash object and the loaded
  // certificates, an earlier one only the given key. Refused while no session is open.
  uint32_t FreeProvider(TMVProvider* hProvSession);
  uint32_t FreeProvider(TMVProvider* hProvSession, TMVProviderKey* hProviderKey);
  // A new key for the certificate whose serial number (any case) is pszKeyName.
  uint32_t OpenKey(TMVProviderKey** hProviderKey, const char* pszKeyName, uint32_t dwLegacyKeySpec, uint32_t dwFlags);
  // Removes the key (and releases it) and forgets the signature service token.
  uint32_t FreeKey(TMVProviderKey* hProviderKey);
  // A hash object bound to the DigestInfo row of the CryptoAPI ALG_ID (0: data used unchanged).
  uint32_t CreateHash(TMVProviderKey* hProviderKey, uint32_t AlgID, uint32_t dwFlags,
                      TMVProviderDataHash** hProviderHash);
  uint32_t DestroyHash(TMVProviderDataHash* hProviderHash);
  // Provider parameters: *paramSize in (room of paramValue) and out (length of the value).
  uint32_t GetParam(TMVProviderKey* hProviderKey, uint32_t paramGetType, uint8_t* paramValue, uint32_t* paramSize,
                    uint32_t dwFlags);
  uint32_t SetParam(TMVProviderKey* hProviderKey, uint32_t paramSetType, const uint8_t* paramValue, uint32_t dwFlags);
  // Copies a result to the caller's buffer (reversed with invert); without a buffer only the
  // length is given.
  uint32_t CopyDataResult(TZeltaMemory* DataResult, uint8_t* BuffToCopy, uint32_t* LenBuffToCopy,
                          uint32_t MaxLenBuffToCopy, bool invert = false);

  uint64_t QtdProvSession;
  TZeltaMutex Lock;  // callers serialise; kept for them
  TZeltaList ProvSession;
  TMVListProviderKey ListProvKey;
  TMVListProviderDataHash ListProvDataHash;
  uint8_t FlagCryptSilent;

  // Whether the key or hash object is in this provider's lists.
  bool HasKey(const TMVProviderKey* hProviderKey);
  bool HasHash(const TMVProviderDataHash* hProviderHash);
};

// The code becomes the platform's last error (0 clears it); true exactly for 0.
bool mvConvResultNTE(uint32_t code);
// The code becomes the platform's last error (0 clears it); the CK_RV of its kind: invalid
// parameter -> CKR_ARGUMENTS_BAD, key not found or invalid handle -> CKR_KEY_HANDLE_INVALID,
// bad length -> CKR_DATA_LEN_RANGE, no memory -> CKR_HOST_MEMORY, the user's refusal ->
// CKR_FUNCTION_CANCELED, anything else -> CKR_FUNCTION_FAILED.
CK_RV mvConvResulCK(uint32_t code);

// Handle checks against mvProvider: the session; the session and the key; the session, the key
// and the hash. 0, 0x80090027 for a missing handle, 6 for an unknown one.
uint32_t mvCheckParamExt(TMVProvider* hProvSession, bool checkKey, TMVProviderKey* hProviderKey, bool checkHash,
                         TMVProviderDataHash* hProviderHash);
uint32_t mvCheckParamExt(TMVProvider* hProvSession);
uint32_t mvCheckParamExt(TMVProvider* hProvSession, TMVProviderKey* hProviderKey);
uint32_t mvCheckParamExt(TMVProvider* hProvSession, TMVProviderKey* hProviderKey, TMVProviderDataHash* hProviderHash);
// The session that opened the key.
uint32_t mvGetProvSessionFromKey(TMVProvider** hProvSessionResult, TMVProviderKey* hProviderKey);
