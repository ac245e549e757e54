// The operation state of a session and the signature road: init binds the private-key object's
// provider key and a hash object, updates collect the data, the final step checks the input,
// obtains the access token (or the user's approval) and has the provider sign; the result waits
// for a buffer large enough. An operation ends on every result but CKR_BUFFER_TOO_SMALL and the
// length query; cancelling discards it without any remote step.
//
//   TQVCryptoOpConfig        one operation: clear, update, remote step, result hand-out
//   TQVInternalCryptoPKCS11  the two configurations of a session: init, update, final, verify
#include "TQVInternalCryptoPKCS11.h"

#include <cstring>

#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TMVProviderKey.h"
#include "TQVVerifyPKCS11.h"
#include "TQVInternalSessionPKCS11.h"
#include "TQVInternalVarnPKCS11.h"
#include "TQVListObjectPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TQVObjectPKCS11.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Pairs a mechanism with its printable name; RequestInit uses it only for the init log.
struct TMechanismRow {
  CK_MECHANISM_TYPE Mechanism;
  const char* Name;
};

// Mechanisms a host may name; only CKM_RSA_PKCS signs, the others are named in the log.
const TMechanismRow kMechanismNames[] = {
    {CKM_RSA_PKCS, "CKM_RSA_PKCS"},
    {CKM_MD2_RSA_PKCS, "CKM_MD2_RSA_PKCS"},
    {CKM_MD5_RSA_PKCS, "CKM_MD5_RSA_PKCS"},
    {CKM_SHA1_RSA_PKCS, "CKM_SHA1_RSA_PKCS"},
    {CKM_SHA224_RSA_PKCS, "CKM_SHA224_RSA_PKCS"},
    {CKM_SHA256_RSA_PKCS, "CKM_SHA256_RSA_PKCS"},
    {CKM_SHA384_RSA_PKCS, "CKM_SHA384_RSA_PKCS"},
    {CKM_SHA512_RSA_PKCS, "CKM_SHA512_RSA_PKCS"},
    {CKM_SHA1_RSA_PKCS_PSS, "CKM_SHA1_RSA_PKCS_PSS"},
    {CKM_SHA224_RSA_PKCS_PSS, "CKM_SHA224_RSA_PKCS_PSS"},
    {CKM_SHA256_RSA_PKCS_PSS, "CKM_SHA256_RSA_PKCS_PSS"},
    {CKM_SHA384_RSA_PKCS_PSS, "CKM_SHA384_RSA_PKCS_PSS"},
    {CKM_SHA512_RSA_PKCS_PSS, "CKM_SHA512_RSA_PKCS_PSS"},
};

// The dual codes are sums of two single codes; for example, 0x500 is QVOP_DIGEST (0x400) plus
// QVOP_ENCRYPT (0x100). RequestUpdate matches them against the OR of both configurations'
// InProcess.
bool IsDual(TQVCryptoOpFunction op) {
  return op == QVOP_DIGEST_ENCRYPT || op == QVOP_DECRYPT_DIGEST || op == QVOP_SIGN_ENCRYPT ||
         op == QVOP_DECRYPT_VERIFY;
}

// Walks from the session to its owner instance and then to the object list. A null at any link
// gives nullptr, which RequestInit reports as MV_ERROR_INVALID_HANDLE.
TMVProvider* ProviderOf(TQVInternalSessionPKCS11* session) {
  if (!session || !session->OwnerInstance || !session->OwnerInstance->ListObject) return nullptr;
  return session->OwnerInstance->ListObject->hProvSessionLocal;
}

CK_RV Leave(const char* name, CK_RV result) {
  ZLOG(ZLVL_TRACE, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TQVCryptoOpConfig

TQVCryptoOpConfig::TQVCryptoOpConfig()
    : KeyLenMultiple(0),
      TokenPending(0),
      IsKeyOperation(0),
      MechanismType(0),
      InProcess(QVOP_NONE),
      KeyObject(nullptr),
      HashObject(nullptr) {
  // A full clear puts every field and both buffers into the idle state.
  Clear(1);
}

// The full clear on destruction wipes the buffers and hands any hash object back to the provider.
TQVCryptoOpConfig::~TQVCryptoOpConfig() { Clear(1); }

// The buffers are always wiped and emptied. The operation fields are reset only when
// ClearOperation is non-zero. Always returns 0.
int TQVCryptoOpConfig::Clear(uint8_t ClearOperation) {
  // The signature and the data it covered leave no copy behind.
  if (DataProcessed.FileData) explicit_bzero(DataProcessed.FileData, DataProcessed.Count());
  if (DataDigest.FileData) explicit_bzero(DataDigest.FileData, DataDigest.Count());
  DataProcessed.Clear();
  DataDigest.Clear();
  if (!ClearOperation) return 0;
  // The hash object lives in the provider's list; it goes with the operation instead of piling up.
  if (HashObject && mvProvider && mvProvider->HasHash(HashObject)) mvProvider->DestroyHash(HashObject);
  HashObject = nullptr;
  KeyObject = nullptr;
  TokenPending = 0;
  KeyLenMultiple = 0;
  IsKeyOperation = 0;
  MechanismType = 0;
  InProcess = QVOP_NONE;
  return 0;
}

// A length query is a call with a null pOut and a non-null pulOutLen while a sign runs. It answers
// with an estimate and keeps nothing; any other call appends the part. pOut and pulOutLen are used
// only for the query.
CK_RV TQVCryptoOpConfig::RequestUpdate(TQVInternalSessionPKCS11* session, uint8_t dual, const uint8_t* pData,
                                       uint32_t len, uint8_t* pOut, CK_ULONG* pulOutLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] dual=[%d] lenBuffdata=[%u]>\n", __func__,
       static_cast<void*>(session), dual, len);
  ZTRACE();
  if (!session) return Leave(__func__, CKR_ARGUMENTS_BAD);
  if (!pOut && pulOutLen && InProcess == QVOP_SIGN) {
    // Length query: the data is not kept.
    if (KeyLenMultiple == 0) {
      ZLOG(ZLVL_ERROR, "Não foi definido KeyLenMultiple dentro da RequestUpdate\n");
      return Leave(__func__, CKR_FUNCTION_FAILED);
    }
    *pulOutLen = KeyLenMultiple * (len / KeyLenMultiple + 1);
    ZLOG(ZLVL_TRACE, "Retornando apenas pulEncryptedPartLen=[%lu] KeyLenMultiple=[%lu] lenBuffdata=[%u]\n",
         *pulOutLen, static_cast<unsigned long>(KeyLenMultiple), len);
    return Leave(__func__, CKR_OK);
  }
  // A zero-length part adds nothing and succeeds. An allocation failure returns CKR_HOST_MEMORY,
  // and the caller then clears the operation.
  if (len > 0 && !DataProcessed.Add(pData, len)) {
    ZLOG(ZLVL_ERROR, "Falha na DataProcessed.Add, buffData=[%p] lenBuffdata=[%u]\n", static_cast<const void*>(pData),
         len);
    return Leave(__func__, CKR_HOST_MEMORY);
  }
  return Leave(__func__, CKR_OK);
}

// Does nothing when TokenPending is 0, as for a verify or a signature already made. On success the
// signature sits in DataDigest and TokenPending drops to 0, so a repeated final after
// CKR_BUFFER_TOO_SMALL only hands out the stored result.
CK_RV TQVCryptoOpConfig::RequestFinishToken(TQVInternalSessionPKCS11* session, uint8_t dual) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] dual=[%d] TokenPending=[%d] IsKeyOperation=[%d] "
       "MechanismType=[%u]>\n",
       __func__, static_cast<void*>(session), dual, TokenPending, IsKeyOperation, MechanismType);
  ZTRACE();
  if (!session) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  if (!TokenPending) return Leave(__func__, CKR_OK);
  TMVProviderKey* key = KeyObject ? KeyObject->ProviderKey : nullptr;
  if (!key || !HashObject || !HashObject->HashPaddingOIDInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ProviderKey=[%p] HashObject=[%p]\n", static_cast<void*>(key),
         static_cast<void*>(HashObject));
    return Leave(__func__, mvConvResulCK(MV_NTE_INVALID_PARAMETER));
  }
  // The hash algorithm is taken from the hash object's padding and OID info and passed to both
  // CheckSignInput and EncryptDecryptHash.
  const THashAlgType hashType = static_cast<THashAlgType>(HashObject->HashPaddingOIDInfo->HashAlgType);
  ZLOG(ZLVL_INFO, "Setting: ParamKeyPadding=[TKP_PAD_PKCS1]\n");
  // Sets the padding on the provider key object itself, so later users of that key see PKCS#1 with
  // type 1.
  key->KeyPadding = TKP_PAD_PKCS1;
  key->KeyPaddingPKCS1Type = 1;
  // Before the approval: nobody approves a signature that is bound to fail. CKM_RSA_PKCS takes at
  // most k-11 bytes; a longer input is a bad length, as hosts expect.
  if (KeyLenMultiple < 11 || DataProcessed.Count() > KeyLenMultiple - 11) {
    ZLOG(ZLVL_ERROR, "Tamanho invalido, LenDataProcessed=[%lu] KeyLenMultiple=[%lu]\n",
         static_cast<unsigned long>(DataProcessed.Count()), static_cast<unsigned long>(KeyLenMultiple));
    return Leave(__func__, CKR_DATA_LEN_RANGE);
  }
  CK_RV result = mvConvResulCK(key->CheckSignInput(&DataProcessed, hashType, true, TKP_PAD_PKCS1));
  if (result != CKR_OK) {
    ZLOG(ZLVL_ERROR, "Falha na CheckSignInput, LenDataProcessed=[%lu]\n",
         static_cast<unsigned long>(DataProcessed.Count()));
    return Leave(__func__, result);
  }
  // VerifyLogin comes after both input checks, so the access token or the user's approval is
  // requested only for input that can be signed.
  result = mvConvResulCK(key->VerifyLogin(false, 0));
  if (result != CKR_OK) {
    ZLOG(ZLVL_ERROR, "Falha na VerifyLogin\n");
    return Leave(__func__, result);
  }
  TZeltaMemory signature;
  // On failure TokenPending stays 1, and RequestFinal then clears the whole operation.
  result = mvConvResulCK(key->EncryptDecryptHash(&DataProcessed, &signature, hashType, true, true));
  if (result != CKR_OK) {
    ZLOG(ZLVL_ERROR, "Falha na EncryptDecryptHash\n");
    return Leave(__func__, result);
  }
  if (!DataDigest.Add(&signature)) return Leave(__func__, CKR_HOST_MEMORY);
  TokenPending = 0;
  return Leave(__func__, CKR_OK);
}

// A null pOut only reports the length and keeps everything. A buffer that is too small gets the
// needed length back and the operation survives; for example, n 256 with *pulOutLen 128 returns
// CKR_BUFFER_TOO_SMALL with *pulOutLen set to 256. On success the result is copied and then
// cleared according to ClearOperation.
CK_RV TQVCryptoOpConfig::RequestReturnDigest(uint8_t ClearOperation, uint8_t* pOut, CK_ULONG* pulOutLen) {
  ZLOG(ZLVL_TRACE, "<%s ClearOperation=[%d] pOut=[%p] pulOutLen=[%p]>\n", __func__, ClearOperation,
       static_cast<void*>(pOut), static_cast<void*>(pulOutLen));
  ZTRACE();
  if (!pulOutLen) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, retLenBuffDigest=[%p]\n", static_cast<void*>(pulOutLen));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  const uint64_t n = DataDigest.Count();
  if (!pOut) {
    *pulOutLen = n;
    return Leave(__func__, CKR_OK);
  }
  if (n > *pulOutLen) {
    ZLOG(ZLVL_ERROR, "Tamanho dos dados a serem retornados é inferior ao esperado, LenBuffDigest=[%lu] "
         "LenFileData=[%lu]\n", *pulOutLen, static_cast<unsigned long>(n));
    *pulOutLen = n;
    return Leave(__func__, CKR_BUFFER_TOO_SMALL);
  }
  if (n) memcpy(pOut, DataDigest.FileData, n);
  Clear(ClearOperation);
  *pulOutLen = n;
  return Leave(__func__, CKR_OK);
}

// ---------------------------------------------------------------------------------------------
// TQVInternalCryptoPKCS11

TQVInternalCryptoPKCS11::TQVInternalCryptoPKCS11() : OwnerSession(nullptr) { RequestCancelAllOperation(nullptr); }

TQVInternalCryptoPKCS11::~TQVInternalCryptoPKCS11() { RequestCancelAllOperation(nullptr); }

// Encrypt and decrypt share OpCipher; digest, sign and verify share OpDigestSign. other, if given,
// receives the partner configuration. The dual codes fall to the default branch, so RequestUpdate
// resolves them itself.
CK_RV TQVInternalCryptoPKCS11::RequestGetOpConfig(TQVCryptoOpFunction op, TQVCryptoOpConfig** config,
                                                  TQVCryptoOpConfig** other) {
  if (!config) {
    ZLOG(ZLVL_ERROR, "Parametro invalido retCryptoOpConfig=[%p]\n", static_cast<void*>(config));
    return CKR_GENERAL_ERROR;
  }
  switch (op) {
    case QVOP_ENCRYPT:
    case QVOP_DECRYPT:
      *config = &OpCipher;
      if (other) *other = &OpDigestSign;
      return CKR_OK;
    case QVOP_DIGEST:
    case QVOP_SIGN:
    case QVOP_VERIFY:
      *config = &OpDigestSign;
      if (other) *other = &OpCipher;
      return CKR_OK;
    default:
      ZLOG(ZLVL_ERROR, "QVCryptoOpFunction=[0x%X] é invalido na RequestGetOpConfig\n", op);
      return CKR_MECHANISM_INVALID;
  }
}

// The checks run in this order: arguments, OwnerSession, a free configuration, then the mechanism.
// Only QVOP_SIGN and QVOP_VERIFY with CKM_RSA_PKCS get past them.
CK_RV TQVInternalCryptoPKCS11::RequestInit(TQVInternalSessionPKCS11* session, const CK_MECHANISM* pMechanism,
                                           TQVCryptoOpFunction op, TQVObjectPKCS11* keyObject) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] pMechanism=[%p] QVCryptoOpFunction=[0x%X] KeyObject=[%p]>\n",
       __func__, static_cast<void*>(session), static_cast<const void*>(pMechanism), op,
       static_cast<void*>(keyObject));
  ZTRACE();
  if (!session || !pMechanism || op == QVOP_NONE) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p] pMechanism=[%p] QVCryptoOpFunction=[0x%X]\n",
         static_cast<void*>(session), static_cast<const void*>(pMechanism), op);
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  if (!OwnerSession) {
    ZLOG(ZLVL_ERROR, "Não foi definido QVInternalVarnPKCS11=[%p]\n", static_cast<void*>(OwnerSession));
    return Leave(__func__, CKR_GENERAL_ERROR);
  }
  TQVCryptoOpConfig* config = nullptr;
  CK_RV result = RequestGetOpConfig(op, &config, nullptr);
  if (result != CKR_OK) return Leave(__func__, result);
  // An operation already running is left untouched and the new init is refused.
  if (config->InProcess) {
    ZLOG(ZLVL_ERROR, "Já existe uma operação em execução para IsKeyOperation=[%d] OpInProcess=[%d] \n",
         config->IsKeyOperation, config->InProcess);
    return Leave(__func__, CKR_OPERATION_ACTIVE);
  }
  ZLOG(ZLVL_TRACE, "mechanism=[%lu] pParameter=[%p] ulParameterLen=[%lu]\n", pMechanism->mechanism,
       pMechanism->pParameter, pMechanism->ulParameterLen);
  for (const TMechanismRow& row : kMechanismNames)
    if (row.Mechanism == pMechanism->mechanism) ZLOG(ZLVL_INFO, "mechanism=[%s]\n", row.Name);
  // Only signing runs the remote key; the other operations are refused before anything runs.
  if (op != QVOP_SIGN && op != QVOP_VERIFY) {
    ZLOG(ZLVL_ERROR, "QVCryptoOpFunction=[0x%X] não suportada pelo mechanism=[0x%lX]\n", op, pMechanism->mechanism);
    return Leave(__func__, CKR_MECHANISM_INVALID);
  }
  if (pMechanism->mechanism != CKM_RSA_PKCS) {
    ZLOG(ZLVL_ERROR, "mechanism=[0x%lX] não implementado\n", pMechanism->mechanism);
    return Leave(__func__, CKR_MECHANISM_INVALID);
  }
  // A verify gets no hash object and no remote step. KeyLenMultiple comes from the object's
  // attributes and is 0 when there is no object.
  if (op == QVOP_VERIFY) {
    // Checked here with the certificate's public key: nothing remote, nothing to approve.
    config->Clear(1);
    config->KeyObject = keyObject;
    config->KeyLenMultiple = keyObject ? keyObject->Attrib.KeyLenMultiple : 0;
    config->InProcess = op;
    config->TokenPending = 0;
    return Leave(__func__, CKR_OK);
  }
  TMVProvider* provider = ProviderOf(session);
  if (!provider) {
    ZLOG(ZLVL_ERROR, "Falha na hProvSessionLocal->CreateHash\n");
    return Leave(__func__, mvConvResulCK(MV_ERROR_INVALID_HANDLE));
  }
  TMVProviderDataHash* hash = nullptr;
  result = mvConvResulCK(
      provider->CreateHash(keyObject ? keyObject->ProviderKey : nullptr, THT_NONE, 0, &hash));
  if (result != CKR_OK) {
    ZLOG(ZLVL_ERROR, "Falha na hProvSessionLocal->CreateHash\n");
    return Leave(__func__, result);
  }
  TMVProviderKey* key = keyObject->ProviderKey;
  // The full clear also destroys any hash object a previous operation left behind.
  config->Clear(1);
  config->HashObject = hash;
  // This length drives the length-query estimate and the k-11 check in RequestFinishToken.
  config->KeyLenMultiple = key->CertificateKey ? key->CertificateKey->KeyLenght : 0;
  config->InProcess = op;
  config->TokenPending = 1;
  config->KeyObject = keyObject;
  return Leave(__func__, CKR_OK);
}

// A mismatch ends both configurations for a dual code but leaves a single configuration as it was.
// Any other failure ends the configuration involved, or both for a dual code.
CK_RV TQVInternalCryptoPKCS11::RequestUpdate(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op,
                                             const uint8_t* pPart, uint32_t partLen, uint8_t* pOut,
                                             CK_ULONG* pulOutLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] QVCryptoOpFunction=[0x%X] lenBuffdata=[%u]>\n", __func__,
       static_cast<void*>(session), op, partLen);
  ZTRACE();
  if (!session || op == QVOP_NONE) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  const bool dual = IsDual(op);
  TQVCryptoOpConfig* config = nullptr;
  TQVCryptoOpFunction check = QVOP_NONE;
  CK_RV result = CKR_OK;
  if (dual) {
    config = &OpCipher;
    check = OpCipher.InProcess | OpDigestSign.InProcess;
  } else {
    result = RequestGetOpConfig(op, &config, nullptr);
    if (result != CKR_OK) return Leave(__func__, result);
    check = config->InProcess;
  }
  // Example: a QVOP_SIGN update while VERIFY runs is refused. The dual 0x500 passes only when
  // OpCipher runs 0x100 and OpDigestSign runs 0x400.
  if (check == QVOP_NONE || op != check) {
    ZLOG(ZLVL_ERROR, "Esta operação não esta em execução, lenBuffdata=[%u], QVCryptoOpFunction=[0x%X], "
         "InProcessCheck=[0x%X]\n", partLen, op, check);
    if (dual) RequestCancelAllOperation(session);
    return Leave(__func__, CKR_OPERATION_NOT_INITIALIZED);
  }
  if (!pPart && partLen != 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, buffData=[%p] lenBuffdata=[%u]\n", static_cast<const void*>(pPart), partLen);
    result = CKR_ARGUMENTS_BAD;
  } else {
    result = config->RequestUpdate(session, dual ? 1 : 0, pPart, partLen, pOut, pulOutLen);
  }
  if (result != CKR_OK) {
    if (dual)
      RequestCancelAllOperation(session);
    else
      config->Clear(1);
  }
  return Leave(__func__, result);
}

// A final for a sign whose signature is not yet made runs the remote step first, then hands out
// the result. The operation survives only CKR_BUFFER_TOO_SMALL and the length query, because
// RequestReturnDigest returns CKR_OK with a null pOut without clearing.
CK_RV TQVInternalCryptoPKCS11::RequestFinal(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op, uint8_t* pOut,
                                            CK_ULONG* pulOutLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] QVCryptoOpFunction=[0x%X] pOut=[%p]>\n", __func__,
       static_cast<void*>(session), op, static_cast<void*>(pOut));
  ZTRACE();
  TQVCryptoOpConfig* config = nullptr;
  CK_RV result = RequestGetOpConfig(op, &config, nullptr);
  if (result != CKR_OK) return Leave(__func__, result);
  if (config->InProcess == QVOP_NONE || config->InProcess != op) {
    ZLOG(ZLVL_ERROR, "Esta operação não esta em execução, QVCryptoOpFunction=[0x%X]\n", op);
    return Leave(__func__, CKR_OPERATION_NOT_INITIALIZED);
  }
  if (!pulOutLen) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, lenBuffDigest=[%p]\n", static_cast<void*>(pulOutLen));
    config->Clear(1);
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // Runs even when pOut is null, so a length query already obtains the approval and the signature.
  // The later call with a buffer only copies it.
  if (config->TokenPending) {
    result = config->RequestFinishToken(session, 0);
    if (result != CKR_OK) {
      config->Clear(1);
      return Leave(__func__, result);
    }
  }
  result = config->RequestReturnDigest(1, pOut, pulOutLen);
  if (result != CKR_OK && result != CKR_BUFFER_TOO_SMALL) config->Clear(1);
  return Leave(__func__, result);
}

// Checks the signature against the data collected by the updates and the object bound at init.
CK_RV TQVInternalCryptoPKCS11::RequestVerify(TQVInternalSessionPKCS11* session, TQVCryptoOpFunction op,
                                             const uint8_t* pSignature, uint32_t signatureLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] QVCryptoOpFunction=[0x%X]>\n", __func__,
       static_cast<void*>(session), op);
  ZTRACE();
  TQVCryptoOpConfig* config = nullptr;
  CK_RV result = RequestGetOpConfig(op, &config, nullptr);
  if (result != CKR_OK) return Leave(__func__, result);
  if (config->InProcess == QVOP_NONE || config->InProcess != op) {
    ZLOG(ZLVL_ERROR, "Esta operação não esta em execução, QVCryptoOpFunction=[0x%X]\n", op);
    return Leave(__func__, CKR_OPERATION_NOT_INITIALIZED);
  }
  if (!pSignature || signatureLen == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BuffCheckSignature=[%p] LenBuffCheckSignature=[%u]\n",
         static_cast<const void*>(pSignature), signatureLen);
    result = CKR_ARGUMENTS_BAD;
  } else {
    result = TQVVerify_RSAPKCS(config->KeyObject, config->DataProcessed, pSignature, signatureLen);
  }
  // A verify never sticks: the session is free for the next operation.
  config->Clear(1);
  return Leave(__func__, result);
}

// Clears OpDigestSign and then OpCipher; the session is only logged.
CK_RV TQVInternalCryptoPKCS11::RequestCancelAllOperation(TQVInternalSessionPKCS11* session) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p]>\n", __func__, static_cast<void*>(session));
  // Discarded without the remote step: no approval is asked for an operation nobody finishes.
  OpDigestSign.Clear(1);
  OpCipher.Clear(1);
  return Leave(__func__, CKR_OK);
}

// Always returns nullptr; the context is never duplicated.
void* TQVInternalCryptoPKCS11::DuplicateThisHandle() {
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return nullptr;
}
