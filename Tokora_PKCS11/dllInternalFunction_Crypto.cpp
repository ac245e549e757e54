// Call frames of the cryptographic entries. The single-part entries run the multi-part ones
// through the exported functions while they hold the (recursive) module lock.
#include "TQVInternalCryptoPKCS11.h"
#include "TQVInternalSessionPKCS11.h"
#include "TQVObjectPKCS11.h"
#include "TQVVerifyPKCS11.h"
#include "dllInternalFrame.h"

namespace {

// Passed as the second argument of every common check in this file, together with false as the
// first, so all crypto entries are checked the same way.
const TQVTypePassword kLoginUser = 1;

// Part lengths reach the crypto context as 32-bit values; a longer part is refused instead of
// being cut short.
bool PartTooLong(CK_ULONG length) { return length > 0xFFFFFFFFUL; }

// The key of a signature: a private key of the token that may sign. Checked before the operation
// is set up, so that no other object reaches the provider layer.
CK_RV CheckSigningKey(const TQVObjectPKCS11* key) {
  // Read from the Attrib of the object that the common check resolved from hKey.
  const CK_OBJECT_CLASS objectClass = key->Attrib.ObjectClass;
  // Anything that is not a key, such as a certificate or data object, fails here with
  // CKR_KEY_HANDLE_INVALID rather than with the permission error below.
  if (objectClass != CKO_PRIVATE_KEY && objectClass != CKO_PUBLIC_KEY && objectClass != CKO_SECRET_KEY) {
    ZLOG(ZLVL_ERROR, "hKey não é uma chave, ObjectClass=[%lu]\n", objectClass);
    return CKR_KEY_HANDLE_INVALID;
  }
  // Of the keys only a private key with Sign set passes: a public or secret key fails even with
  // Sign set, and so does a private key whose Sign is false, both as
  // CKR_KEY_FUNCTION_NOT_PERMITTED.
  if (objectClass != CKO_PRIVATE_KEY || !key->Attrib.Sign) {
    ZLOG(ZLVL_ERROR, "Chave não permite assinatura, ObjectClass=[%lu] CKA_SIGN=[%d]\n", objectClass, key->Attrib.Sign);
    return CKR_KEY_FUNCTION_NOT_PERMITTED;
  }
  return CKR_OK;
}

// init: pMechanism, then session, context and key (key first, as the common check does).
CK_RV FrameInit(const char* name, CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey,
                TQVCryptoOpFunction op, bool withKey) {
  // Written before RunFramePKCS11 is entered, so the trace line appears whatever the frame later
  // returns.
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] pMechanism=[%p] hKey=[0x%04lX]>\n", name, hSession,
       static_cast<void*>(pMechanism), hKey);
  // Everything inside the lambda runs in the Locked frame and receives the module instance.
  return RunFramePKCS11(name, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // Checked before the session, so a null pMechanism yields CKR_ARGUMENTS_BAD even when hSession
    // is invalid too.
    if (NULL_ARGUMENT_PKCS11(pMechanism, "Parametro invalido, pMechanism=[%p]\n")) return CKR_ARGUMENTS_BAD;
    TQVInternalSessionPKCS11* session = nullptr;
    TQVInternalCryptoPKCS11* crypto = nullptr;
    TQVObjectPKCS11* key = nullptr;
    // Digest init passes withKey false and takes the overload without a key, so hKey is not looked
    // up and key stays null; the other inits resolve hKey into key.
    CK_RV result = withKey ? instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto, hKey, &key)
                           : instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto);
    // Only sign and verify add a key check here; encrypt and decrypt keys reach RequestInit with
    // just the common check.
    if (op == QVOP_SIGN || op == QVOP_VERIFY) {
      // A signature names its key: a handle of no object of the token is no key either.
      if (result == CKR_OBJECT_HANDLE_INVALID) result = CKR_KEY_HANDLE_INVALID;
      // Runs only when the common check returned CKR_OK, so key has been filled in by then.
      if (result == CKR_OK) result = op == QVOP_SIGN ? CheckSigningKey(key) : TQVVerify_CheckKey(key);
    }
    // RequestInit is reached only when every check returned CKR_OK; otherwise the first failing
    // code is returned unchanged.
    return result != CKR_OK ? result : crypto->RequestInit(session, pMechanism, op, key);
  });
}

// update: the output-length pointer when the entry has an output, then session and context.
CK_RV FrameUpdate(const char* name, CK_SESSION_HANDLE hSession, TQVCryptoOpFunction op, CK_BYTE_PTR pPart,
                  CK_ULONG ulPartLen, CK_BYTE_PTR pOut, CK_ULONG_PTR pulOutLen, bool hasOutput) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", name, hSession);
  return RunFramePKCS11(name, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // Entries without output (digest, sign and verify updates) pass hasOutput false with null
    // pointers, so the length pointer is demanded only of encrypt, decrypt and the dual updates.
    if (hasOutput && NULL_ARGUMENT_PKCS11(pulOutLen, "Parametro invalido, pulOutLen=[%p]\n")) return CKR_ARGUMENTS_BAD;
    TQVInternalSessionPKCS11* session = nullptr;
    TQVInternalCryptoPKCS11* crypto = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto);
    if (result != CKR_OK) return result;
    // An oversized part does not just fail: every operation of the session is cancelled first.
    // With a 64-bit CK_ULONG, ulPartLen 0x100000000 exceeds 0xFFFFFFFF and lands here; where
    // CK_ULONG is 32 bits the test can never be true.
    if (PartTooLong(ulPartLen)) {
      crypto->RequestCancelAllOperation(session);
      return CKR_DATA_LEN_RANGE;
    }
    // The range check above lets the cast to uint32_t keep the full length.
    return crypto->RequestUpdate(session, op, pPart, static_cast<uint32_t>(ulPartLen), pOut, pulOutLen);
  });
}

CK_RV FrameFinal(const char* name, CK_SESSION_HANDLE hSession, TQVCryptoOpFunction op, CK_BYTE_PTR pOut,
                 CK_ULONG_PTR pulOutLen) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", name, hSession);
  return RunFramePKCS11(name, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // Unlike the update frame, the length pointer is always required here; pOut may still be null
    // and is passed on as given.
    if (NULL_ARGUMENT_PKCS11(pulOutLen, "Parametro invalido, pulOutLen=[%p]\n")) return CKR_ARGUMENTS_BAD;
    TQVInternalSessionPKCS11* session = nullptr;
    TQVInternalCryptoPKCS11* crypto = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto);
    return result != CKR_OK ? result : crypto->RequestFinal(session, op, pOut, pulOutLen);
  });
}

// Single-part encrypt, decrypt and digest: update, then final when the update succeeded.
template <typename Update, typename Final>
CK_RV FrameSinglePart(const char* name, CK_SESSION_HANDLE hSession, const void* pulOutLen, Update update,
                      Final final) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", name, hSession);
  // Both steps re-enter through exported functions while this frame holds the lock, so no other
  // Locked entry can run between the update and the final.
  return RunFramePKCS11(name, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11*) {
    // Taken as const void* only to be tested for null; it is refused before the update, so no data
    // is fed when the length has nowhere to go.
    if (NULL_ARGUMENT_PKCS11(pulOutLen, "Parametro invalido, pulOutLen=[%p]\n")) return CKR_ARGUMENTS_BAD;
    CK_RV result = update();
    // The final runs only when the update returned CKR_OK; an update error is returned as it is.
    return result != CKR_OK ? result : final();
  });
}

}  // namespace

// ---- encryption, decryption, digesting: refused at init ----

CK_RV internalC_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return FrameInit(__func__, hSession, pMechanism, hKey, QVOP_ENCRYPT, true);
}
CK_RV internalC_Encrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pEncryptedData,
                        CK_ULONG_PTR pulEncryptedDataLen) {
  // The update writes its length into this copy, not into the caller's variable, and gets no
  // output buffer, so the caller's length is kept for C_EncryptFinal. A null pointer yields 0
  // here, but the frame refuses that call before the update runs.
  CK_ULONG local = pulEncryptedDataLen ? *pulEncryptedDataLen : 0;
  return FrameSinglePart(
      __func__, hSession, pulEncryptedDataLen, [&] { return C_EncryptUpdate(hSession, pData, ulDataLen, nullptr, &local); },
      [&] { return C_EncryptFinal(hSession, pEncryptedData, pulEncryptedDataLen); });
}
CK_RV internalC_EncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,
                              CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  return FrameUpdate(__func__, hSession, QVOP_ENCRYPT, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen, true);
}
CK_RV internalC_EncryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart,
                             CK_ULONG_PTR pulLastEncryptedPartLen) {
  return FrameFinal(__func__, hSession, QVOP_ENCRYPT, pLastEncryptedPart, pulLastEncryptedPartLen);
}

CK_RV internalC_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return FrameInit(__func__, hSession, pMechanism, hKey, QVOP_DECRYPT, true);
}
CK_RV internalC_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,
                        CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen) {
  // Same local copy as in internalC_Encrypt, keeping pulDataLen untouched until C_DecryptFinal
  // fills it.
  CK_ULONG local = pulDataLen ? *pulDataLen : 0;
  return FrameSinglePart(
      __func__, hSession, pulDataLen,
      [&] { return C_DecryptUpdate(hSession, pEncryptedData, ulEncryptedDataLen, nullptr, &local); },
      [&] { return C_DecryptFinal(hSession, pData, pulDataLen); });
}
CK_RV internalC_DecryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,
                              CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  return FrameUpdate(__func__, hSession, QVOP_DECRYPT, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen, true);
}
CK_RV internalC_DecryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen) {
  return FrameFinal(__func__, hSession, QVOP_DECRYPT, pLastPart, pulLastPartLen);
}

CK_RV internalC_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  // The hKey of 0 is never looked at, because withKey is false.
  return FrameInit(__func__, hSession, pMechanism, 0, QVOP_DIGEST, false);
}
CK_RV internalC_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
                       CK_ULONG_PTR pulDigestLen) {
  // Digest updates have no output, so no local length copy is needed; pulDigestLen is checked by
  // the frame and then filled by C_DigestFinal.
  return FrameSinglePart(
      __func__, hSession, pulDigestLen, [&] { return C_DigestUpdate(hSession, pData, ulDataLen); },
      [&] { return C_DigestFinal(hSession, pDigest, pulDigestLen); });
}
CK_RV internalC_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return FrameUpdate(__func__, hSession, QVOP_DIGEST, pPart, ulPartLen, nullptr, nullptr, false);
}
// The session and key handles are not examined.
CK_RV internalC_DigestKey(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return NotSupportedPKCS11(__func__); }
CK_RV internalC_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return FrameFinal(__func__, hSession, QVOP_DIGEST, pDigest, pulDigestLen);
}

// ---- signing ----

CK_RV internalC_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  // Sign keys must additionally pass CheckSigningKey after the common check.
  return FrameInit(__func__, hSession, pMechanism, hKey, QVOP_SIGN, true);
}

CK_RV internalC_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                     CK_ULONG_PTR pulSignatureLen) {
  // Unlike the shared frames, this trace also logs the data pointer, its length and the signature
  // pointer.
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] pData=[%p] ulDataLen=[%lu] pSignature=[%p]>\n", __func__, hSession,
       static_cast<void*>(pData), ulDataLen, static_cast<void*>(pSignature));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    if (NULL_ARGUMENT_PKCS11(pulSignatureLen, "Parametro invalido, pulSignatureLen=[%p]\n")) return CKR_ARGUMENTS_BAD;
    TQVInternalSessionPKCS11* session = nullptr;
    TQVInternalCryptoPKCS11* crypto = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto);
    if (result != CKR_OK) return result;
    // An oversized input cancels every operation of the session, as in the update frame.
    if (PartTooLong(ulDataLen)) {
      crypto->RequestCancelAllOperation(session);
      return CKR_DATA_LEN_RANGE;
    }
    // A repeated call after CKR_BUFFER_TOO_SMALL finds the signature made; the data is not kept again.
    const bool resultWaiting = crypto->OpDigestSign.InProcess == QVOP_SIGN && !crypto->OpDigestSign.TokenPending;
    // A null pSignature always runs the update and returns after it, without the final. With a
    // buffer, the update is skipped only when a sign result is waiting; otherwise the data is fed
    // and the final follows.
    if (!(pSignature && resultWaiting)) {
      result = crypto->RequestUpdate(session, QVOP_SIGN, pData, static_cast<uint32_t>(ulDataLen), pSignature,
                                     pulSignatureLen);
      if (result != CKR_OK || !pSignature) return result;
    }
    // The final goes through the exported C_SignFinal, re-entering the lock this frame holds, and
    // writes the signature and its length.
    return C_SignFinal(hSession, pSignature, pulSignatureLen);
  });
}

CK_RV internalC_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return FrameUpdate(__func__, hSession, QVOP_SIGN, pPart, ulPartLen, nullptr, nullptr, false);
}
CK_RV internalC_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return FrameFinal(__func__, hSession, QVOP_SIGN, pSignature, pulSignatureLen);
}
CK_RV internalC_SignRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_SignRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return NotSupportedPKCS11(__func__);
}

// ---- verification ----

CK_RV internalC_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  // Verify keys go through TQVVerify_CheckKey, and a handle naming no object is reported as
  // CKR_KEY_HANDLE_INVALID.
  return FrameInit(__func__, hSession, pMechanism, hKey, QVOP_VERIFY, true);
}
CK_RV internalC_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                       CK_ULONG ulSignatureLen) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  // No pointer or length check here: both steps run their own checks through the exported
  // functions while this frame holds the lock.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11*) {
    CK_RV result = C_VerifyUpdate(hSession, pData, ulDataLen);
    // The final runs only when the update returned CKR_OK.
    return result != CKR_OK ? result : C_VerifyFinal(hSession, pSignature, ulSignatureLen);
  });
}
CK_RV internalC_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return FrameUpdate(__func__, hSession, QVOP_VERIFY, pPart, ulPartLen, nullptr, nullptr, false);
}
CK_RV internalC_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    TQVInternalCryptoPKCS11* crypto = nullptr;
    // Verify final has no output length pointer, so the common check comes first; pSignature is
    // not tested for null here.
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, &crypto);
    if (result != CKR_OK) return result;
    // An oversized signature length cancels every operation of the session and is reported as
    // CKR_SIGNATURE_LEN_RANGE rather than CKR_DATA_LEN_RANGE.
    if (PartTooLong(ulSignatureLen)) {
      crypto->RequestCancelAllOperation(session);
      return CKR_SIGNATURE_LEN_RANGE;
    }
    // The verdict comes from RequestVerify; verification never goes through RequestFinal in these
    // entries.
    return crypto->RequestVerify(session, QVOP_VERIFY, pSignature, static_cast<uint32_t>(ulSignatureLen));
  });
}
CK_RV internalC_VerifyRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_VerifyRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return NotSupportedPKCS11(__func__);
}

// ---- dual updates ----

CK_RV internalC_DigestEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,
                                    CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  // The combined operation code selects the dual update in the crypto context; hasOutput is true,
  // so the length pointer is required.
  return FrameUpdate(__func__, hSession, QVOP_DIGEST_ENCRYPT, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen,
                     true);
}
CK_RV internalC_DecryptDigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart,
                                    CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  // Decrypt-and-digest in one pass, with the same output and length rules as the other dual
  // updates.
  return FrameUpdate(__func__, hSession, QVOP_DECRYPT_DIGEST, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen,
                     true);
}
CK_RV internalC_SignEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,
                                  CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  // Sign-and-encrypt in one pass; its signature part is produced only by a later sign final, since
  // this frame calls RequestUpdate alone.
  return FrameUpdate(__func__, hSession, QVOP_SIGN_ENCRYPT, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen,
                     true);
}
CK_RV internalC_DecryptVerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart,
                                    CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  // Decrypt-and-verify in one pass; the verdict itself comes only from a later verify final.
  return FrameUpdate(__func__, hSession, QVOP_DECRYPT_VERIFY, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen,
                     true);
}
