// TMVProviderKey: the private key of one certificate held by the provider. It keeps its last
// operation (input, padded block, result), the window that asked for it, its padding settings,
// and finds the DigestInfo row of a hash kind. The stored-token reader loads an unexpired access
// token of its certificate into the client root's connection.
#pragma once

#include <cstdint>
#include <cwchar>

#include "TMVHashPadding.h"
#include "TMVSignHash.h"
#include "TZeltaProcessControl.h"

class TMVProvider;
class TZeltaCertificate;

enum TKeyPadding : uint32_t {
  TKP_PAD_NONE = 0,
  TKP_PAD_PKCS1 = 1,
  TKP_PAD_PKCS5 = 2,
  TKP_PAD_ISO7816 = 3,
  TKP_PAD_ZERO = 4,
  TKP_PAD_RANDOM = 5,
  TKP_PAD_PSS = 6,
};

class TMVProviderKey {
 public:
  TMVProviderKey();
  ~TMVProviderKey();
  TMVProviderKey(const TMVProviderKey&) = delete;
  TMVProviderKey& operator=(const TMVProviderKey&) = delete;

  // Loads the certificate's stored access token into the client root's connection when it has
  // not expired; always 0.
  uint32_t VerifyLogin_LoadLocalToken(TZeltaCertificate* certificate);

  // DigestInfo rows: by hash kind, by name, by ALG_ID, and the common core (ALG_ID when byAlgID,
  // else the name when given, else the kind). First match over rows 0..10; 0 or an NTE code.
  static uint32_t EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out, THashAlgType type);
  static uint32_t EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out, const wchar_t* name);
  static uint32_t EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out, uint32_t algID);
  static uint32_t EncryptDecryptHashGetPaddingOIDInfo(const _str_HashPaddingOIDInfo** out, const wchar_t* name,
                                                      THashAlgType type, uint32_t algID, bool byAlgID);

  TDataEncryptDecrypt LastDataEncryptDecrypt;
  TZeltaProcessControl ProcessControl;  // the window that asked for the operation
  uint32_t KeyType;                     // 0 not bound, 1 cloud key
  TZeltaCertificate* CertificateKey;    // not owned
  TMVProvider* hProvSession;            // not owned
  uint32_t KeyMode;
  TKeyPadding KeyPadding;
  uint32_t KeyPaddingPKCS1Type;
  uint32_t KeyAlgID;
  TMVProviderDataHash ProviderHash;
  uint32_t dwLegacyKeySpec;
};
