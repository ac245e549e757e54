// TMVProviderKey: the private key of one certificate held by the provider. It keeps its last
// operation (input, padded block, result), the window that asked for it, its padding settings,
// and finds the DigestInfo row of a hash kind. The stored-token reader loads an unexpired access
// token of its certificate into the client root's connection.
//
//   TMVProviderKey.cpp            construction and destruction
//   TMVProviderKey_LocalToken.cpp the stored-token reader
//   TMVProviderKey_HashInfo.cpp   DigestInfo rows
//   TMVProviderKey_Login.cpp      login decision and approval (version check, push approval)
//   TMVProviderKey_Visual.cpp     the auxiliary application's actions ("PUSH", "ERROR")
//   TMVProviderKey_Params.cpp     key parameters and properties
//   TMVProviderKey_Sign.cpp       input checks, padding, DigestInfo prefix, signing, signature check
//   TMVListProviderKey.cpp        the owning key list
#pragma once

#include <cstdint>
#include <cwchar>

#include "TMVHashPadding.h"
#include "TMVSignHash.h"
#include "TZeltaCryptoTypes.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"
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

// SetParam's padding codes (parameter MV_KP_PADDING).
enum : uint32_t {
  MV_NO_PADDING = 0,
  MV_PKCS5_PADDING = 1,
  MV_RANDOM_PADDING = 2,
  MV_ZERO_PADDING = 3,
  MV_PKCS1_PADDING = 4,  // 4 and 5
  MV_PSS_PADDING = 6,    // 6 and 7
};

// Key parameter types of SetParam / GetParam.
enum : uint32_t {
  MV_KP_PADDING = 3,
  MV_KP_MODE = 4,
  MV_KP_PERMISSIONS = 6,
  MV_KP_ALGID = 7,
  MV_KP_KEYLEN = 9,
  MV_KP_CERTIFICATE = 26,
};

// dwFlags bit of a call that must not show anything to the user.
enum : uint32_t { MV_NCRYPT_SILENT_FLAG = 0x40 };

// A signature that does not match the hash.
enum : uint32_t { MV_NTE_BAD_SIGNATURE = 0x80090006 };

// Results of the auxiliary application's push approval (besides 0, approved).
enum : int {
  MV_AUX_REFUSED = 16,       // rejected on the phone
  MV_AUX_CLOSED = 19,        // the window was closed by the user
  MV_AUX_EXPIRED = 20,       // nobody answered: the device code expired or the countdown ended
  MV_AUX_UNREACHABLE = 21,   // the provider could not be reached while the approval waited
  MV_AUX_CERT_INVALID = 50,  // certificate revoked or out of validity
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

  // ---- login and approval ----
  // Makes sure an access token exists: the stored one, else (unless silent) the approval. 0 or an
  // NTE code; every failure clears the last operation.
  uint32_t VerifyLogin(bool HasFlagCryptSilent, uint32_t dwFlags);
  // Version check, then the push approval through the auxiliary application. pszOperation is only
  // logged. A refusal or a closed window gives MV_NTE_USER_CANCELLED.
  uint32_t PromptUser(const char* pszOperation);

  // ---- the auxiliary application ----
  // Starts it with the action and the data (as upper-case hex) and waits: its result code, 4 when
  // it did not start or gave no answer.
  int Call_InterfaceVisual(const char* action, const TZeltaMemory* data);
  // Starts it the same way without waiting: 0 when it started, else 2, 4 or 8.
  int Start_InterfaceVisual(const char* action, const TZeltaMemory* data);
  // The "PUSH" action for the certificate's serial number; 4 without a certificate.
  int ShowRequestPin(TZeltaCertificate* certificate);
  // The "ERROR" action: the error window with a title and a text (ISO-8859-1; sent as UTF-8),
  // started and not awaited.
  void ShowMessageError(bool ShowButtonUpdate, const char* title, const char* info);

  // ---- parameters and properties ----
  // value points to a 32-bit value.
  uint32_t SetParam(uint32_t type, const uint8_t* value, uint32_t dwFlags);
  // Null value: only *size is set. A size smaller than the value gives MV_ERROR_MORE_DATA.
  uint32_t GetParam(uint32_t type, uint8_t* value, uint32_t* size, uint32_t dwFlags);
  uint32_t SetKeyProperty(const wchar_t* name, const uint8_t* value, uint32_t length, uint32_t dwFlags);
  // value (maxLength bytes) may be null: then only *length is set.
  uint32_t GetKeyProperty(const wchar_t* name, uint8_t* value, uint32_t maxLength, uint32_t* length,
                          uint32_t dwFlags);

  // ---- signing ----
  // Whether EncryptDecryptHash would take this hash with the given padding: a hash kind with a
  // row, the digest's length, the block against the key length, the padding's needs. Callers run
  // it before VerifyLogin, so that nobody approves a signature that is bound to fail. 0 or the
  // code the operation would give.
  uint32_t CheckSignInput(const TZeltaMemory* DataValue, THashAlgType HashAlgType, bool IsEncrypt,
                          TKeyPadding padding);
  // The same for EncryptDecrypt on a block (AlgoritmSHA: the hash variant PSS encodes with).
  uint32_t CheckSignInputBlock(const TZeltaMemory* DataValue, bool IsEncrypt, TKeyPadding padding,
                               TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  // Pads the input to the key length and applies the key (private: the provider's signature
  // service; public: the certificate's key, locally). The output is written only on success. When
  // the service refuses the access token, the approval runs once (RenewLogin) and the block is sent
  // once more.
  uint32_t EncryptDecrypt(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput, bool IsEncrypt,
                          bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  // The item's DataValuePadded from its DataValue (mode: KeyPadding when IsEncrypt, else none).
  uint32_t EncryptDecryptPadding(TDataEncryptDecrypt* item, bool IsEncrypt, TKeyPadding KeyPadding,
                                 TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  // The hash kind's DigestInfo prefix in front of the hash, then EncryptDecrypt.
  uint32_t EncryptDecryptHash(const TZeltaMemory* DataValue, TZeltaMemory* DataResult, THashAlgType HashAlgType,
                              bool IsEncrypt, bool IsUsePrivateKey);
  // The row's prefix followed by the hash; the output is written only on success.
  static uint32_t EncryptDecryptHashPaddingOID(const TZeltaMemory* DataValue, TZeltaMemory* DataValuePadding,
                                               const _str_HashPaddingOIDInfo* HashPaddingOIDInfo, bool IsEncrypt);
  // Checks a signature of a hash with the certificate's public key: 0 or MV_NTE_BAD_SIGNATURE.
  uint32_t VerifySignatureHash(const TZeltaMemory* DataValueHashPlain, const TZeltaMemory* DataHashSigned,
                               THashAlgType HashAlgType);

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

  // What LastDataEncryptDecrypt's result was computed for: a repeated request is answered from it
  // only when the input and every one of these match.
  struct TLastRequest {
    uint8_t Valid;
    uint8_t IsEncrypt;
    uint8_t IsUsePrivateKey;
    TKeyPadding KeyPadding;
    TZeltaCryptoAlgoritmSHA AlgoritmSHA;
  };
  TLastRequest LastRequest{};

 private:
  // Empties the last operation and forgets what it was for.
  void ClearLastOperation();
  // After the signature service refused the stored token (which is then removed): the approval
  // once more, unless the login was silent. 0 or the approval's code.
  uint32_t RenewLogin();
  // The last VerifyLogin could not ask the user anything.
  uint8_t LoginSilent = 0;
  // The certificate's key length when the key is bound to one; 0 otherwise.
  uint32_t BoundKeyLength();
  // The steps of EncryptDecrypt (which clears the last operation when they fail): the whole road;
  // whether the last result answers this very request; the operation started (its input kept and
  // padded); the padded block through the provider's signature service or through the
  // certificate's key; the result handed out and remembered.
  uint32_t EncryptDecryptBlock(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput, bool IsEncrypt,
                               bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  bool RepeatsLastRequest(const TZeltaMemory& inputMD5, const TZeltaMemory* DataValueInput, bool IsEncrypt,
                          bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  uint32_t StartOperation(const TZeltaMemory* DataValueInput, bool IsEncrypt, TZeltaCryptoAlgoritmSHA AlgoritmSHA);
  uint32_t SignWithProvider(bool IsEncrypt);
  uint32_t ApplyCertificateKey(bool IsEncrypt);
  uint32_t HandOutResult(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput, bool IsEncrypt,
                         bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA);
};

// The keys opened through a provider session; the list owns them.
class TMVListProviderKey {
 public:
  TMVListProviderKey();
  ~TMVListProviderKey();
  TMVListProviderKey(const TMVListProviderKey&) = delete;
  TMVListProviderKey& operator=(const TMVListProviderKey&) = delete;

  bool Add(TMVProviderKey* key);
  // A new key appended to the list; null when it could not be appended.
  TMVProviderKey* AddNewKey();
  // A new key bound to the certificate (a cloud key); null without a certificate or on failure.
  TMVProviderKey* AddNewKey(TZeltaCertificate* certificate);
  // Removes the key from the list (not destroyed); true when it was there.
  bool Delete(TMVProviderKey* key);
  TMVProviderKey* Get(uint64_t index);
  uint64_t Count();
  // Destroys every key and empties the list.
  bool Clear();

  TZeltaList List;  // TMVProviderKey*
};
