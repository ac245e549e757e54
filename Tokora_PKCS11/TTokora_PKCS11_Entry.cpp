// The 68 exported Cryptoki functions and the function list handed out by C_GetFunctionList. Each
// export hands its arguments to its internal namesake (dllInternalFunction.cpp), so a call through
// the list and a call by name behave the same.
#include <p11-kit/pkcs11.h>

#include "TZeltaDebug.h"
#include "dllInternalFunction.h"

// Default visibility exports each entry from the shared object even when the build hides symbols
// by default. extern "C" keeps the unmangled Cryptoki names that a loader looks up with dlsym.
#define TOKORA_EXPORT extern "C" __attribute__((visibility("default")))

// The internal namesake confirms that the global instance exists, then runs the instance's
// C_Initialize under its mutex, with no parameter check first. pInitArgs reaches the instance
// unexamined.
TOKORA_EXPORT CK_RV C_Initialize(CK_VOID_PTR pInitArgs) {
  return internalC_Initialize(pInitArgs);
}

// Under the lock, the internal namesake first runs the default parameter check with the user login
// type. Only when that passes does it call the instance's own C_Finalize.
TOKORA_EXPORT CK_RV C_Finalize(CK_VOID_PTR pReserved) {
  return internalC_Finalize(pReserved);
}

// This call is locked but has no default parameter check. A null pInfo is left for the instance to
// judge.
TOKORA_EXPORT CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  return internalC_GetInfo(pInfo);
}

// This is the one slot query whose frame does not take the instance mutex. A slot listing
// therefore returns even while another thread holds the lock for a long call.
TOKORA_EXPORT CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount) {
  return internalC_GetSlotList(tokenPresent, pSlotList, pulCount);
}

// The call is locked, then the default check runs, then the instance answers for slotID. An
// unknown slot gets whatever code the instance returns.
TOKORA_EXPORT CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  return internalC_GetSlotInfo(slotID, pInfo);
}

// Same path as C_GetSlotInfo: locked, default check, then the instance fills pInfo for slotID.
TOKORA_EXPORT CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  return internalC_GetTokenInfo(slotID, pInfo);
}

// Locked, with the default check. pMechanismList and pulCount go to the instance untouched, so the
// null-list size query is the instance's to handle.
TOKORA_EXPORT CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount) {
  return internalC_GetMechanismList(slotID, pMechanismList, pulCount);
}

// Locked, with the default check, then the instance's answer for type on slotID.
TOKORA_EXPORT CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo) {
  return internalC_GetMechanismInfo(slotID, type, pInfo);
}

// After the instance check, the internal namesake answers CKR_FUNCTION_NOT_SUPPORTED and ignores
// every argument. Before an instance exists it answers CKR_FUNCTION_FAILED instead.
TOKORA_EXPORT CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel) {
  return internalC_InitToken(slotID, pPin, ulPinLen, pLabel);
}

// Like C_InitToken, this is not supported once the instance exists, and no session is looked up.
TOKORA_EXPORT CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  return internalC_InitPIN(hSession, pPin, ulPinLen);
}

// Not supported either; neither PIN buffer is read.
TOKORA_EXPORT CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen) {
  return internalC_SetPIN(hSession, pOldPin, ulOldLen, pNewPin, ulNewLen);
}

// The internal namesake refuses a null phSession with CKR_ARGUMENTS_BAD before the default check.
// On success it writes the new session's Handle field through phSession.
TOKORA_EXPORT CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify, CK_SESSION_HANDLE_PTR phSession) {
  return internalC_OpenSession(slotID, flags, pApplication, Notify, phSession);
}

// The session is resolved from hSession under the lock. A failed lookup returns the check's code,
// and closing is never attempted.
TOKORA_EXPORT CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) {
  return internalC_CloseSession(hSession);
}

// The internal namesake passes slotID together with a literal 0 to the instance after the default
// check.
TOKORA_EXPORT CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  return internalC_CloseAllSessions(slotID);
}

// A null pInfo is refused before the session lookup, so it yields CKR_ARGUMENTS_BAD even for a bad
// handle.
TOKORA_EXPORT CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  return internalC_GetSessionInfo(hSession, pInfo);
}

// Not supported; no state is read or written.
TOKORA_EXPORT CK_RV C_GetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG_PTR pulOperationStateLen) {
  return internalC_GetOperationState(hSession, pOperationState, pulOperationStateLen);
}

// Not supported; neither key handle is looked up.
TOKORA_EXPORT CK_RV C_SetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG ulOperationStateLen, CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey) {
  return internalC_SetOperationState(hSession, pOperationState, ulOperationStateLen, hEncryptionKey, hAuthenticationKey);
}

// The session is resolved with the user login type, then userType and the PIN go to the instance.
// Only the PIN pointer and its length are traced, never its bytes.
TOKORA_EXPORT CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  return internalC_Login(hSession, userType, pPin, ulPinLen);
}

// Unlike the other session entries in dllInternalFunction.cpp, this one resolves the session with
// kLoginLogout rather than kLoginUser.
TOKORA_EXPORT CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  return internalC_Logout(hSession);
}

// Object creation is not supported, and phObject is never written.
TOKORA_EXPORT CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phObject) {
  return internalC_CreateObject(hSession, pTemplate, ulCount, phObject);
}

// Copying is not supported; neither the source object nor phNewObject is touched.
TOKORA_EXPORT CK_RV C_CopyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject) {
  return internalC_CopyObject(hSession, hObject, pTemplate, ulCount, phNewObject);
}

// Destruction is not supported; the object stays in the list.
TOKORA_EXPORT CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return internalC_DestroyObject(hSession, hObject);
}

// Not supported, so pulSize is left unwritten.
TOKORA_EXPORT CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize) {
  return internalC_GetObjectSize(hSession, hObject, pulSize);
}

// A null template or a zero count is refused before the session and object lookup. After that, the
// object list fills the template.
TOKORA_EXPORT CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return internalC_GetAttributeValue(hSession, hObject, pTemplate, ulCount);
}

// The internal namesake validates the template shape, refuses hObject 0, resolves the session and
// object, validates the template again against that object, and only then writes the attributes.
TOKORA_EXPORT CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return internalC_SetAttributeValue(hSession, hObject, pTemplate, ulCount);
}

// An empty template skips validation. The search state lives in the session's FindState.
TOKORA_EXPORT CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  return internalC_FindObjectsInit(hSession, pTemplate, ulCount);
}

// Both output pointers must be non-null. Results come from the FindState that C_FindObjectsInit
// set on the same session.
TOKORA_EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount) {
  return internalC_FindObjects(hSession, phObject, ulMaxObjectCount, pulObjectCount);
}

// The search is closed on the session's FindState after the session lookup.
TOKORA_EXPORT CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  return internalC_FindObjectsFinal(hSession);
}

// The encrypt, decrypt, digest, sign and verify exports below forward in the same way. Each
// one-shot and Final call takes a length pointer for its output, while Update calls that consume
// input only take a length value.
TOKORA_EXPORT CK_RV C_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_EncryptInit(hSession, pMechanism, hKey);
}

// pulEncryptedDataLen is in and out: it carries the buffer size in and the produced length back.
TOKORA_EXPORT CK_RV C_Encrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen) {
  return internalC_Encrypt(hSession, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen);
}

TOKORA_EXPORT CK_RV C_EncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  return internalC_EncryptUpdate(hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen);
}

TOKORA_EXPORT CK_RV C_EncryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart, CK_ULONG_PTR pulLastEncryptedPartLen) {
  return internalC_EncryptFinal(hSession, pLastEncryptedPart, pulLastEncryptedPartLen);
}

// Mirrors C_EncryptInit, with the mechanism and key handle passed on as given.
TOKORA_EXPORT CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_DecryptInit(hSession, pMechanism, hKey);
}

TOKORA_EXPORT CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen) {
  return internalC_Decrypt(hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen);
}

TOKORA_EXPORT CK_RV C_DecryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  return internalC_DecryptUpdate(hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen);
}

TOKORA_EXPORT CK_RV C_DecryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen) {
  return internalC_DecryptFinal(hSession, pLastPart, pulLastPartLen);
}

// Digest init takes no key handle; C_DigestKey feeds a key's value into a running digest instead.
TOKORA_EXPORT CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  return internalC_DigestInit(hSession, pMechanism);
}

TOKORA_EXPORT CK_RV C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return internalC_Digest(hSession, pData, ulDataLen, pDigest, pulDigestLen);
}

TOKORA_EXPORT CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return internalC_DigestUpdate(hSession, pPart, ulPartLen);
}

TOKORA_EXPORT CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey) {
  return internalC_DigestKey(hSession, hKey);
}

TOKORA_EXPORT CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen) {
  return internalC_DigestFinal(hSession, pDigest, pulDigestLen);
}

// The key handle chosen here applies to the later C_Sign, C_SignUpdate and C_SignFinal calls on
// the same session.
TOKORA_EXPORT CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_SignInit(hSession, pMechanism, hKey);
}

TOKORA_EXPORT CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return internalC_Sign(hSession, pData, ulDataLen, pSignature, pulSignatureLen);
}

TOKORA_EXPORT CK_RV C_SignUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return internalC_SignUpdate(hSession, pPart, ulPartLen);
}

TOKORA_EXPORT CK_RV C_SignFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return internalC_SignFinal(hSession, pSignature, pulSignatureLen);
}

TOKORA_EXPORT CK_RV C_SignRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_SignRecoverInit(hSession, pMechanism, hKey);
}

TOKORA_EXPORT CK_RV C_SignRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen) {
  return internalC_SignRecover(hSession, pData, ulDataLen, pSignature, pulSignatureLen);
}

TOKORA_EXPORT CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_VerifyInit(hSession, pMechanism, hKey);
}

// ulSignatureLen is a value, not a pointer, because the signature here is input to be checked, not
// output.
TOKORA_EXPORT CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return internalC_Verify(hSession, pData, ulDataLen, pSignature, ulSignatureLen);
}

TOKORA_EXPORT CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen) {
  return internalC_VerifyUpdate(hSession, pPart, ulPartLen);
}

// Like C_Verify, this takes the signature as input with a length by value.
TOKORA_EXPORT CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen) {
  return internalC_VerifyFinal(hSession, pSignature, ulSignatureLen);
}

TOKORA_EXPORT CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  return internalC_VerifyRecoverInit(hSession, pMechanism, hKey);
}

// Here the signature is the input and the recovered data is the output, reversing C_SignRecover's
// direction.
TOKORA_EXPORT CK_RV C_VerifyRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen, CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen) {
  return internalC_VerifyRecover(hSession, pSignature, ulSignatureLen, pData, pulDataLen);
}

// The four dual-function updates below keep the single-operation signature: one input part in, and
// one output part with an in-out length.
TOKORA_EXPORT CK_RV C_DigestEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  return internalC_DigestEncryptUpdate(hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen);
}

TOKORA_EXPORT CK_RV C_DecryptDigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  return internalC_DecryptDigestUpdate(hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen);
}

TOKORA_EXPORT CK_RV C_SignEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen) {
  return internalC_SignEncryptUpdate(hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen);
}

TOKORA_EXPORT CK_RV C_DecryptVerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen) {
  return internalC_DecryptVerifyUpdate(hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen);
}

// Key generation is not supported; the mechanism and template are ignored and phKey is never
// written.
TOKORA_EXPORT CK_RV C_GenerateKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey) {
  return internalC_GenerateKey(hSession, pMechanism, pTemplate, ulCount, phKey);
}

// Not supported, and neither output handle is written.
TOKORA_EXPORT CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount, CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount, CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey) {
  return internalC_GenerateKeyPair(hSession, pMechanism, pPublicKeyTemplate, ulPublicKeyAttributeCount, pPrivateKeyTemplate, ulPrivateKeyAttributeCount, phPublicKey, phPrivateKey);
}

// Wrapping is not supported; pulWrappedKeyLen is left unchanged.
TOKORA_EXPORT CK_RV C_WrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey, CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen) {
  return internalC_WrapKey(hSession, pMechanism, hWrappingKey, hKey, pWrappedKey, pulWrappedKeyLen);
}

// Unwrapping is not supported, and no object is created.
TOKORA_EXPORT CK_RV C_UnwrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey, CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey) {
  return internalC_UnwrapKey(hSession, pMechanism, hUnwrappingKey, pWrappedKey, ulWrappedKeyLen, pTemplate, ulAttributeCount, phKey);
}

// Derivation is not supported; the base key is never looked up.
TOKORA_EXPORT CK_RV C_DeriveKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey) {
  return internalC_DeriveKey(hSession, pMechanism, hBaseKey, pTemplate, ulAttributeCount, phKey);
}

// Locked, with the session resolved from hSession before the instance sees the seed.
TOKORA_EXPORT CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen) {
  return internalC_SeedRandom(hSession, pSeed, ulSeedLen);
}

// Locked, with the session resolved first. The instance fills ulRandomLen bytes of RandomData.
TOKORA_EXPORT CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen) {
  return internalC_GenerateRandom(hSession, RandomData, ulRandomLen);
}

// The internal namesake takes the mutex and returns CKR_FUNCTION_NOT_PARALLEL. It waits for any
// locked call in progress, and hSession is only traced, never checked.
TOKORA_EXPORT CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession) {
  return internalC_GetFunctionStatus(hSession);
}

// Same as C_GetFunctionStatus: CKR_FUNCTION_NOT_PARALLEL after briefly taking the lock, for any
// handle.
TOKORA_EXPORT CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession) {
  return internalC_CancelFunction(hSession);
}

// This is not supported whatever the flags, so a CKF_DONT_BLOCK poll gets
// CKR_FUNCTION_NOT_SUPPORTED too, and pSlot is not written.
TOKORA_EXPORT CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved) {
  return internalC_WaitForSlotEvent(flags, pSlot, pReserved);
}

namespace {

// Aggregate initialisation binds these entries by position. Their order must follow
// CK_FUNCTION_LIST's member order in pkcs11.h, because two swapped entries with matching
// signatures would compile and misroute calls. {2, 20} is the Cryptoki version reported, 2.20, and
// C_GetFunctionList is referenced before its definition through the header's declaration.
CK_FUNCTION_LIST ckFunctionList = {
    {2, 20},
    C_Initialize,
    C_Finalize,
    C_GetInfo,
    C_GetFunctionList,
    C_GetSlotList,
    C_GetSlotInfo,
    C_GetTokenInfo,
    C_GetMechanismList,
    C_GetMechanismInfo,
    C_InitToken,
    C_InitPIN,
    C_SetPIN,
    C_OpenSession,
    C_CloseSession,
    C_CloseAllSessions,
    C_GetSessionInfo,
    C_GetOperationState,
    C_SetOperationState,
    C_Login,
    C_Logout,
    C_CreateObject,
    C_CopyObject,
    C_DestroyObject,
    C_GetObjectSize,
    C_GetAttributeValue,
    C_SetAttributeValue,
    C_FindObjectsInit,
    C_FindObjects,
    C_FindObjectsFinal,
    C_EncryptInit,
    C_Encrypt,
    C_EncryptUpdate,
    C_EncryptFinal,
    C_DecryptInit,
    C_Decrypt,
    C_DecryptUpdate,
    C_DecryptFinal,
    C_DigestInit,
    C_Digest,
    C_DigestUpdate,
    C_DigestKey,
    C_DigestFinal,
    C_SignInit,
    C_Sign,
    C_SignUpdate,
    C_SignFinal,
    C_SignRecoverInit,
    C_SignRecover,
    C_VerifyInit,
    C_Verify,
    C_VerifyUpdate,
    C_VerifyFinal,
    C_VerifyRecoverInit,
    C_VerifyRecover,
    C_DigestEncryptUpdate,
    C_DecryptDigestUpdate,
    C_SignEncryptUpdate,
    C_DecryptVerifyUpdate,
    C_GenerateKey,
    C_GenerateKeyPair,
    C_WrapKey,
    C_UnwrapKey,
    C_DeriveKey,
    C_SeedRandom,
    C_GenerateRandom,
    C_GetFunctionStatus,
    C_CancelFunction,
    C_WaitForSlotEvent,
};

}  // namespace

// This call needs no instance check, lock or frame, so it works before C_Initialize. It hands out
// the address of a static table that lives as long as the module, and the caller must not free or
// modify it.
TOKORA_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s ppFunctionList=[%p]>\n", "C_GetFunctionList", static_cast<void*>(ppFunctionList));
  CK_RV result = CKR_OK;
  // A null out-pointer is the only failure; otherwise the table address is written.
  if (!ppFunctionList)
    result = CKR_ARGUMENTS_BAD;
  else
    *ppFunctionList = &ckFunctionList;
  // The result is cast to int only for the trace format; the full CK_RV is what gets returned.
  ZLOG(ZLVL_TRACE_PKCS11, "</%s result=[%d]>\n", "C_GetFunctionList", static_cast<int>(result));
  return result;
}
