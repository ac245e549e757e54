// TokenSession: provider session, operation support and the signature.
//
// Signature: algorithm row, key opened by object id, message algorithms hashed locally, padding
// set on the key, the request checked against the key (so that nobody approves a signature that
// must fail), login (stored access token or push approval), then the DigestInfo prefix (hash
// kinds) or the block as given (raw algorithms), padded and signed by the provider.
#include "TokenSession.h"

#include <cstring>

#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TokenAlgorithm.h"
#include "TokenDriver.h"
#include "TokenKeyLocal.h"

namespace {

// A private-key operation under an encryption algorithm is a decryption, which the token does
// not offer.
bool IsEncryptionAlgorithm(const TZeltaTKTokenKeyAlgorithm* algorithm) {
  // Only kSecKeyAlgorithmRSAEncryptionRaw counts as an encryption algorithm; a null algorithm is
  // not one.
  return algorithm && algorithm->IsAlgorithm(kSecKeyAlgorithmRSAEncryptionRaw);
}

}  // namespace

// Once the base initialiser succeeds, the session is returned in every case. When mvProvider is
// null, _hProvSessionLocal stays null, and the result of mvConvResultNTE for the open is not used
// here.
TokenSession* TokenSession::InitWithToken(TZeltaTKToken* token) {
  TokenSession* session = new TokenSession();
  if (!session->TZeltaTKTokenSession::InitWithToken(token)) {
    ZLOG(ZLVL_ERROR, "Falha na [super initWithToken:token]\n");
    // The session is released rather than deleted because the destructor is protected; the caller
    // receives null.
    session->Release();
    return nullptr;
  }
  // TokenProcessLock serialises use of the shared mvProvider across sessions and threads; the
  // destructor and SignData take the same lock.
  std::lock_guard<std::mutex> guard(TokenProcessLock);
  if (mvProvider)
    mvConvResultNTE(mvProvider->OpenStorageProvider(&session->_hProvSessionLocal));
  else
    ZLOG(ZLVL_ERROR, "Parametro invalido, mvProvider=[%p]\n", static_cast<void*>(mvProvider));
  ZLOG(ZLVL_INFO, "initWithToken: session=[%p] hProvSessionLocal=[%p]\n", static_cast<void*>(session),
       static_cast<void*>(session->_hProvSessionLocal));
  return session;
}

TokenSession::~TokenSession() {
  std::lock_guard<std::mutex> guard(TokenProcessLock);
  // FreeProvider is called on the provider session itself, and a null provider session is skipped.
  if (_hProvSessionLocal) _hProvSessionLocal->FreeProvider(_hProvSessionLocal);
  _hProvSessionLocal = nullptr;
}

// Answers only for ZTK_OPERATION_SIGN_DATA. keyObjectID is not looked at, so the answer depends on
// the algorithm alone: it must not be the encryption algorithm and must be present in the local
// table.
bool TokenSession::SupportsOperation(TZeltaTKTokenOperation operation, const char* keyObjectID,
                                     const TZeltaTKTokenKeyAlgorithm* algorithm) {
  if (operation != ZTK_OPERATION_SIGN_DATA) {
    ZLOG(ZLVL_ERROR, "operation=[%d] é invalida\n", static_cast<int>(operation));
    return false;
  }
  if (IsEncryptionAlgorithm(algorithm)) {
    ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", algorithm->Algorithm());
    return false;
  }
  return IsAlgorithmSupported(algorithm, nullptr, nullptr, nullptr, nullptr);
}

bool TokenSession::SignData(const TZeltaMemory* dataToSign, const char* keyObjectID,
                            const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* signature,
                            TZeltaTKError* error) {
  // The lock is held for the whole signature, login included, so the signatures of all sessions in
  // the process run one at a time. The threads of TokenServe's --concurrent mode queue here.
  std::lock_guard<std::mutex> guard(TokenProcessLock);
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  // Null arguments only log and return false; *error is not filled.
  if (!dataToSign || !algorithm || !error || !signature) {
    ZLOG(ZLVL_ERROR, "Parametro invaliudo, dataToSign=[%p] algorithm=[%p] error=[%p]\n",
         static_cast<const void*>(dataToSign), static_cast<const void*>(algorithm), static_cast<void*>(error));
    return false;
  }
  if (IsEncryptionAlgorithm(algorithm)) {
    ZLOG(ZLVL_ERROR, "The algorithm=[%s] Unsupported\n", algorithm->Algorithm());
    return false;
  }
  THashAlgType hashType = THT_NONE;
  TZeltaCryptoCipherMode cipherMode = 0;
  TZeltaCryptoAlgoritmSHA digest = 0;
  uint32_t padding = 0;
  // Fills the hash kind, cipher mode, digest code and padding code from the algorithm's table row.
  // An algorithm missing from the table fails before any key is opened.
  if (!IsAlgorithmSupported(algorithm, &hashType, &cipherMode, &digest, &padding)) return false;

  TMVProviderKey* key = nullptr;
  if (!OpenKeyLocal(keyObjectID, _hProvSessionLocal, &key)) return false;
  TZeltaMemory data;
  // The caller's data is copied because SignWithKey may replace it with its hash.
  bool signed_ = data.Add(dataToSign) && SignWithKey(key, &data, signature, hashType, cipherMode, digest, padding);
  // Once the key is opened, it is freed whether signing succeeded or not.
  _hProvSessionLocal->FreeKey(key);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, signed_ ? 1 : 0);
  return signed_;
}

// The steps run in a fixed order: local hash (padding 5 or 7), padding set on the key, input
// check, login, then the private-key operation. Any failing step returns false and leaves
// signature unchanged.
bool TokenSession::SignWithKey(TMVProviderKey* key, TZeltaMemory* data, TZeltaMemory* signature, uint32_t hashType,
                               uint32_t cipherMode, uint32_t digest, uint32_t padding) {
  const THashAlgType hashKind = static_cast<THashAlgType>(hashType);
  // For padding codes 5 and 7, the message is hashed here with SHA under the digest code, and data
  // then holds the hash alone.
  if (padding == 5 || padding == 7) {
    ZLOG(ZLVL_INFO,
         "Calculando o HASH da Mensagem, KeyPadding=[0x%02X] AlgoritmSHA=[0x%02X] DataValue.LenFileData=[%d]\n",
         padding, digest, static_cast<int>(data->Count()));
    TZeltaCrypto hash;
    if (!hash.Config(TCA_SHA, digest)) {
      ZLOG(ZLVL_ERROR, "Falha na ZeltaCrypto.Config, AlgoritmSHA=[0x%02X]\n", digest);
      return false;
    }
    if (!hash.Add(data) || !hash.Compute(TCM_ECB)) {
      ZLOG(ZLVL_ERROR, "Falha na ZeltaCrypto.Compute, AlgoritmSHA=[0x%02X]\n", digest);
      return false;
    }
    if (!data->Clear() || !data->Add(&hash.DataResult)) return false;
  }
  uint32_t paddingValue = padding;
  // The padding code is passed to the key by address with length 0; the checks below pass
  // key->KeyPadding.
  if (!mvConvResultNTE(key->SetParam(MV_KP_PADDING, reinterpret_cast<const uint8_t*>(&paddingValue), 0))) return false;
  // Before the login: a request the key cannot take must not ask the user for anything.
  uint32_t checked = hashKind != THT_NONE ? key->CheckSignInput(data, hashKind, true, key->KeyPadding)
                                          : key->CheckSignInputBlock(data, true, key->KeyPadding, digest);
  // A hash kind selects the check of a hash input. With THT_NONE, the whole block is checked
  // against the digest code instead.
  if (!mvConvResultNTE(checked)) {
    ZLOG(ZLVL_ERROR, "Falha na CheckSignInput, DataValue.LenFileData=[%d]\n", static_cast<int>(data->Count()));
    return false;
  }
  // The login is reached only after the input passed the check; the provider session's
  // FlagCryptSilent is passed as a bool.
  if (!mvConvResultNTE(key->VerifyLogin(_hProvSessionLocal->FlagCryptSilent != 0, 0))) return false;
  ZLOG(ZLVL_INFO,
       "Configurando Crypto: KeyPadding=[%d] HashAlgType=[%d] CipherMode=[%d] AlgoritmSHA=[%d] "
       "DataValue.LenFileData=[%d]\n",
       static_cast<int>(padding), static_cast<int>(hashType), static_cast<int>(cipherMode), static_cast<int>(digest),
       static_cast<int>(data->Count()));
  TZeltaMemory result;
  // Hash kinds go through EncryptDecryptHash with the hash kind, and raw algorithms go through
  // EncryptDecrypt with the digest code, matching the choice made for the check.
  uint32_t code = hashKind != THT_NONE ? key->EncryptDecryptHash(data, &result, hashKind, true, true)
                                       : key->EncryptDecrypt(data, &result, true, true, digest);
  if (!mvConvResultNTE(code)) return false;
  ZLOG(ZLVL_INFO, "DataResult.LenFileData=[%llu]\n", static_cast<unsigned long long>(result.Count()));
  // signature is overwritten only here, after the provider returned a result.
  return signature->Clear() && signature->Add(&result);
}

bool TokenSession::DecryptData(const TZeltaMemory* ciphertext, const char* keyObjectID,
                               const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* plaintext,
                               TZeltaTKError* error) {
  // Always false; plaintext and *error are left as they are.
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return false;
}

bool TokenSession::PerformKeyExchange(const TZeltaMemory* otherPartyPublicKeyData, const char* objectID,
                                      const TZeltaTKTokenKeyAlgorithm* algorithm, TZeltaMemory* result,
                                      TZeltaTKError* error) {
  // Always false; result and *error are left as they are.
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return false;
}

bool TokenSession::BeginAuthForOperation(TZeltaTKTokenOperation operation, const char* constraint,
                                         TZeltaTKError* error) {
  // Always false; *error is left as it is.
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return false;
}
