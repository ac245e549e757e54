// Call frames of the library, slot, session, object and random entries, and the instance check.
// The crypto entries are in dllInternalFunction_Crypto.cpp.
#include "TQVInternalSessionPKCS11.h"
#include "TQVListObjectPKCS11.h"
#include "dllInternalFrame.h"

namespace {

// Every entry in this file passes this login type to CheckParamDefaultExtern, except C_Logout,
// which passes kLoginLogout.
const TQVTypePassword kLoginUser = 1;
const TQVTypePassword kLoginLogout = 2;

}  // namespace

// While the global instance pointer is null, every framed entry answers CKR_FUNCTION_FAILED,
// C_Initialize included. The instance must therefore exist before the application's first Cryptoki
// call.
CK_RV internalVeriyInternalPKCS11() {
  TQVInternalVarnPKCS11* instance = QVVarnPKCS11;
  ZLOG(ZLVL_TRACE_SMALL, "<%s QVVarnPKCS11=[%p]>\n", __func__, static_cast<void*>(instance));
  CK_RV result = CKR_OK;
  if (!instance) {
    ZLOG(ZLVL_ERROR, "DLL não foi Inicializada, QVVarnPKCS11=[%p]\n", static_cast<void*>(instance));
    result = CKR_FUNCTION_FAILED;
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[0x%08X]>\n", __func__, static_cast<unsigned>(result));
  return result;
}

// This runs inside the noexcept frame's handlers, so it must not throw: a throw would call
// std::terminate. A null caught means a non-std exception, which is logged with a placeholder text
// and answered with CKR_GENERAL_ERROR.
CK_RV FrameExceptionResultPKCS11(const char* name, const std::exception* caught, bool outOfMemory) noexcept {
  if (outOfMemory) {
    ZLOG(ZLVL_ERROR, "Falha de alocação de memória em %s\n", name);
    return CKR_HOST_MEMORY;
  }
  ZLOG(ZLVL_ERROR, "Exceção em %s: %s\n", name, caught ? caught->what() : "(desconhecida)");
  return CKR_GENERAL_ERROR;
}

// ---- library, slot and token ----

CK_RV internalC_Initialize(CK_VOID_PTR pInitArgs) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s pInitArgs=[%p]>\n", __func__, pInitArgs);
  // No default parameter check runs before the instance's C_Initialize, so this call does not
  // depend on the state that check reads.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked,
                        [&](TQVInternalVarnPKCS11* instance) { return instance->C_Initialize(pInitArgs); });
}

CK_RV internalC_Finalize(CK_VOID_PTR pReserved) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s pReserved=[%p]>\n", __func__, pReserved);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // The check runs before finalisation under the same lock, so a failed check leaves the
    // instance as it was.
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_Finalize(pReserved);
  });
}

CK_RV internalC_GetInfo(CK_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s pInfo=[%p]>\n", __func__, static_cast<void*>(pInfo));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked,
                        [&](TQVInternalVarnPKCS11* instance) { return instance->C_GetInfo(pInfo); });
}

CK_RV internalC_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s tokenPresent=[%d] pSlotList=[%p] pulCount=[%p]>\n", __func__, tokenPresent,
       static_cast<void*>(pSlotList), static_cast<void*>(pulCount));
  // Without the lock: a signature waiting for the user's approval must not hold up slot listing.
  return RunFramePKCS11(__func__, TQVFrameKind::Free, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_GetSlotList(tokenPresent, pSlotList, pulCount);
  });
}

CK_RV internalC_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu] pInfo=[%p]>\n", __func__, slotID, static_cast<void*>(pInfo));
  // The pattern here and in the next three entries is: lock, default check with no session, then
  // the instance call for slotID.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_GetSlotInfo(slotID, pInfo);
  });
}

CK_RV internalC_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu] pInfo=[%p]>\n", __func__, slotID, static_cast<void*>(pInfo));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_GetTokenInfo(slotID, pInfo);
  });
}

CK_RV internalC_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu] pMechanismList=[%p] pulCount=[%p]>\n", __func__, slotID,
       static_cast<void*>(pMechanismList), static_cast<void*>(pulCount));
  // pMechanismList may be null for a size query; only the instance decides how to answer it.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_GetMechanismList(slotID, pMechanismList, pulCount);
  });
}

CK_RV internalC_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu] type=[0x%lX] pInfo=[%p]>\n", __func__, slotID, type,
       static_cast<void*>(pInfo));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    return result != CKR_OK ? result : instance->C_GetMechanismInfo(slotID, type, pInfo);
  });
}

// The parameters are unnamed because nothing reads them. NotSupportedPKCS11 logs the entry line
// itself.
CK_RV internalC_InitToken(CK_SLOT_ID, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_InitPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG) { return NotSupportedPKCS11(__func__); }
CK_RV internalC_SetPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG) {
  return NotSupportedPKCS11(__func__);
}

// ---- sessions and login ----

CK_RV internalC_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                            CK_SESSION_HANDLE_PTR phSession) {
  // Notify goes through reinterpret_cast because a function pointer cannot be static_cast to
  // void*.
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu] flags=[0x%lX] pApplication=[%p] Notify=[%p] phSession=[%p]>\n", __func__,
       slotID, flags, pApplication, reinterpret_cast<void*>(Notify), static_cast<void*>(phSession));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // This null check comes before the default check, so a null phSession yields CKR_ARGUMENTS_BAD
    // even when that check would also fail.
    if (NULL_ARGUMENT_PKCS11(phSession, "Parametro invalido, phSession=[%p]\n")) return CKR_ARGUMENTS_BAD;
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    if (result != CKR_OK) return result;
    TQVInternalSessionPKCS11* session = nullptr;
    // On CKR_OK, session is taken to be set; the next step dereferences it without a test.
    result = instance->C_OpenSession(slotID, flags, pApplication, Notify, &session);
    if (result != CKR_OK) return result;
    *phSession = session->Handle;
    ZLOG(ZLVL_TRACE, "SetHandle: HandleInternal=[%p] HandlePKCS11=[0x%04lX]\n", static_cast<void*>(session),
         session->Handle);
    return CKR_OK;
  });
}

CK_RV internalC_CloseSession(CK_SESSION_HANDLE hSession) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    // The session is found from hSession by the check. When lookup fails, its code is returned and
    // close is never reached.
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK ? result : instance->C_CloseSession(session);
  });
}

CK_RV internalC_CloseAllSessions(CK_SLOT_ID slotID) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s slotID=[%lu]>\n", __func__, slotID);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    CK_RV result = instance->CheckParamDefaultExtern(kLoginUser);
    // After the default check, slotID goes to the instance together with a literal 0.
    return result != CKR_OK ? result : instance->C_CloseAllSessions(slotID, 0);
  });
}

CK_RV internalC_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] pInfo=[%p]>\n", __func__, hSession, static_cast<void*>(pInfo));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // pInfo is tested before the session lookup, so a null pointer wins over a bad handle.
    if (NULL_ARGUMENT_PKCS11(pInfo, "Parametro invalido, pInfo=[%p]\n")) return CKR_ARGUMENTS_BAD;
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK ? result : instance->C_GetSessionInfo(session, pInfo);
  });
}

// Both operation-state calls are unsupported, so no state buffer is read or written.
CK_RV internalC_GetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) { return NotSupportedPKCS11(__func__); }
CK_RV internalC_SetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE) {
  return NotSupportedPKCS11(__func__);
}

CK_RV internalC_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen) {
  // Only the PIN pointer and ulPinLen are traced, never the PIN bytes.
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] userType=[%lu] pPin=[%p] ulPinLen=[%lu]>\n", __func__, hSession,
       userType, static_cast<void*>(pPin), ulPinLen);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK ? result : instance->C_Login(session, userType, pPin, ulPinLen);
  });
}

CK_RV internalC_Logout(CK_SESSION_HANDLE hSession) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    // This is the only lookup in this file using kLoginLogout.
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginLogout, hSession, &session);
    return result != CKR_OK ? result : instance->C_Logout(session);
  });
}

// ---- objects ----

CK_RV internalC_CreateObject(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  // The object-changing calls and GetObjectSize below all share the not-supported frame.
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_CopyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_DestroyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return NotSupportedPKCS11(__func__); }
CK_RV internalC_GetObjectSize(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR) { return NotSupportedPKCS11(__func__); }

CK_RV internalC_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                  CK_ULONG ulCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] hObject=[0x%04lX] pTemplate=[%p] ulCount=[%lu]>\n", __func__,
       hSession, hObject, static_cast<void*>(pTemplate), ulCount);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // A zero ulCount is refused here, before any session or object lookup.
    if (!pTemplate || ulCount == 0) {
      ZLOG(ZLVL_ERROR, "Parametros invalidos na C_GetAttributeValue, pTemplate=[%p], ulCount=[%lu]\n",
           static_cast<void*>(pTemplate), ulCount);
      return CKR_ARGUMENTS_BAD;
    }
    TQVInternalSessionPKCS11* session = nullptr;
    TQVObjectPKCS11* object = nullptr;
    // The session and the object are resolved together. The object list then fills the template
    // for that session's view of the object.
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, hObject, &object);
    return result != CKR_OK ? result : instance->ListObject->C_GetAttributeValue(session, object, pTemplate, ulCount);
  });
}

CK_RV internalC_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                  CK_ULONG ulCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] hObject=[0x%04lX] pTemplate=[%p] ulCount=[%lu]>\n", __func__,
       hSession, hObject, static_cast<void*>(pTemplate), ulCount);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // The first Valid call passes no object, so it checks only the template's shape, before any
    // lookup. The second call repeats the check against the resolved object.
    CK_RV result = instance->AttribTemplate.Valid(0, pTemplate, ulCount, 0, nullptr, 0, nullptr, nullptr, 0);
    if (result != CKR_OK) return result;
    // hObject 0 is refused after the template check, so a bad template takes precedence. The
    // handle is logged as a pointer through reinterpret_cast.
    if (hObject == 0) {
      ZLOG(ZLVL_ERROR, "Parametro invalido, hObject=[%p]\n", reinterpret_cast<void*>(hObject));
      return CKR_ARGUMENTS_BAD;
    }
    TQVInternalSessionPKCS11* session = nullptr;
    TQVObjectPKCS11* object = nullptr;
    result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session, hObject, &object);
    if (result != CKR_OK) return result;
    result = instance->AttribTemplate.Valid(0, pTemplate, ulCount, 0, object, 0, nullptr, nullptr, 0);
    return result != CKR_OK ? result : instance->ListObject->C_SetAttributeValue(session, object, pTemplate, ulCount);
  });
}

CK_RV internalC_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] pTemplate=[%p] ulCount=[%lu]>\n", __func__, hSession,
       static_cast<void*>(pTemplate), ulCount);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    if (result != CKR_OK) return result;
    // With ulCount 0, validation is skipped and pTemplate, possibly null, goes straight to
    // C_FindObjectsInit.
    if (ulCount != 0) {
      result = instance->AttribTemplate.Valid(0, pTemplate, ulCount, 0, nullptr, 1, nullptr, nullptr, 0);
      if (result != CKR_OK) return result;
    }
    // Each session keeps its own FindState, so searches on different sessions do not disturb each
    // other. C_FindObjects and C_FindObjectsFinal continue on this same state.
    return instance->ListObject->C_FindObjectsInit(&session->FindState, pTemplate, ulCount);
  });
}

CK_RV internalC_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,
                            CK_ULONG_PTR pulObjectCount) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] phObject=[%p] ulMaxObjectCount=[%lu] pulObjectCount=[%p]>\n",
       __func__, hSession, static_cast<void*>(phObject), ulMaxObjectCount, static_cast<void*>(pulObjectCount));
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    // Both output pointers are tested before the session lookup, so a null pointer answers
    // CKR_ARGUMENTS_BAD even for an unknown hSession.
    if (!phObject || !pulObjectCount) {
      ZLOG(ZLVL_ERROR, "Parametros invalidos, pulObjectCount=[%p] phObject=[%p]\n", static_cast<void*>(pulObjectCount),
           static_cast<void*>(phObject));
      return CKR_ARGUMENTS_BAD;
    }
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK
               ? result
               : instance->ListObject->C_FindObjects(&session->FindState, phObject, ulMaxObjectCount, pulObjectCount);
  });
}

CK_RV internalC_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    // The session must still resolve for the search to be closed. With a stale handle, FindState
    // is not touched.
    return result != CKR_OK ? result : instance->ListObject->C_FindObjectsFinal(&session->FindState);
  });
}

// ---- key management, random numbers, parallel functions ----

CK_RV internalC_GenerateKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  // The key-management calls below are all unsupported, and none of them writes an output handle.
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_GenerateKeyPair(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_ATTRIBUTE_PTR,
                                CK_ULONG, CK_OBJECT_HANDLE_PTR, CK_OBJECT_HANDLE_PTR) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_WrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE, CK_BYTE_PTR,
                        CK_ULONG_PTR) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_UnwrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                          CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  return NotSupportedPKCS11(__func__);
}
CK_RV internalC_DeriveKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG,
                          CK_OBJECT_HANDLE_PTR) {
  return NotSupportedPKCS11(__func__);
}

CK_RV internalC_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] pSeed=[%p] ulSeedLen=[%lu]>\n", __func__, hSession,
       static_cast<void*>(pSeed), ulSeedLen);
  // The session is resolved first under the lock, and then the instance receives the seed.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK ? result : instance->C_SeedRandom(session, pSeed, ulSeedLen);
  });
}

CK_RV internalC_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX] RandomData=[%p] ulRandomLen=[%lu]>\n", __func__, hSession,
       static_cast<void*>(RandomData), ulRandomLen);
  // Same path as C_SeedRandom; the instance writes ulRandomLen bytes into RandomData.
  return RunFramePKCS11(__func__, TQVFrameKind::Locked, [&](TQVInternalVarnPKCS11* instance) {
    TQVInternalSessionPKCS11* session = nullptr;
    CK_RV result = instance->CheckParamDefaultExtern(false, kLoginUser, hSession, &session);
    return result != CKR_OK ? result : instance->C_GenerateRandom(session, RandomData, ulRandomLen);
  });
}

CK_RV internalC_GetFunctionStatus(CK_SESSION_HANDLE hSession) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  // The NotParallel frame takes the lock before answering, so this call waits for a locked call in
  // progress on another thread.
  return RunFramePKCS11(__func__, TQVFrameKind::NotParallel, NoWorkPKCS11);
}

CK_RV internalC_CancelFunction(CK_SESSION_HANDLE hSession) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s hSession=[0x%04lX]>\n", __func__, hSession);
  return RunFramePKCS11(__func__, TQVFrameKind::NotParallel, NoWorkPKCS11);
}

// This is unsupported for any flags, and pSlot is never written.
CK_RV internalC_WaitForSlotEvent(CK_FLAGS, CK_SLOT_ID_PTR, CK_VOID_PTR) { return NotSupportedPKCS11(__func__); }
