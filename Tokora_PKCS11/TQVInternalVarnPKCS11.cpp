// The module instance: construction with the token objects read from the certificate store,
// destruction, the common parameter check of the entries, and its creation at module start.
#include "TQVInternalVarnPKCS11.h"

#include "TQVInternalCryptoPKCS11.h"
#include "TQVInternalSessionPKCS11.h"
#include "TQVListObjectPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// mvAppGlobal_InternalInitialize sets it after construction and clears it after deletion; the
// entries reach the instance through it.
TQVInternalVarnPKCS11* QVVarnPKCS11 = nullptr;

TQVInternalVarnPKCS11::TQVInternalVarnPKCS11()
    : InternalSession(nullptr),
      LastSessionHandle(0),
      IsInitialized(0),
      IsRandomSeeded(0),
      ListObject(new TQVListObjectPKCS11()) {
  ZLOG(ZLVL_TRACE, "<%s>\n", "TQVInternalVarnPKCS11");
  {
    ZTRACE();
    // The objects are built for this session, and UpdateListObjectFromCertStore rejects a null
    // session with CKR_ARGUMENTS_BAD, so the session is created and linked to this instance before
    // the build.
    InternalSession = new TQVInternalSessionPKCS11();
    InternalSession->OwnerInstance = this;
    // Whatever the list holds afterwards is what the module offers.
    ListObject->UpdateListObjectFromCertStore(InternalSession);
    AttribTemplate.QVInternalVarnPKCS11 = this;
  }
  ZLOG(ZLVL_TRACE, "</%s>\n", "TQVInternalVarnPKCS11");
}

TQVInternalVarnPKCS11::~TQVInternalVarnPKCS11() {
  ZLOG(ZLVL_TRACE, "<%s>\n", "~TQVInternalVarnPKCS11");
  ZLOG(ZLVL_TRACE, "</%s>\n", "~TQVInternalVarnPKCS11");
  // Sessions first: their operations point at token objects.
  while (ListSessionHandle.Count() > 0) {
    // Always takes the first entry and removes it from the list before deleting it, so the list
    // never holds a freed session; the loop ends when the list is empty.
    auto* session = static_cast<TQVInternalSessionPKCS11*>(ListSessionHandle.GetItem(0));
    ListSessionHandle.Delete(static_cast<uint64_t>(0));
    delete session;
  }
  // InternalSession is never put in ListSessionHandle, so it is deleted on its own; nulling
  // ListObject makes FindObject return null from here on.
  delete InternalSession;
  InternalSession = nullptr;
  delete ListObject;
  ListObject = nullptr;
}

// Runs its checks in a fixed order and returns the first failure: initialised, handles nonzero,
// object found, session found, crypto context present, read-write mode. A null RetSession or
// RetObject turns off every check on that handle, and RetCrypto adds only the crypto check;
// NivelLoginNeed is only traced. *RetSession and *RetCrypto are written only on success, but
// *RetObject takes the lookup's result directly, so it can be null on CKR_OBJECT_HANDLE_INVALID or
// hold the object when a later session check fails.
CK_RV TQVInternalVarnPKCS11::CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed,
                                                      CK_SESSION_HANDLE hSession, TQVInternalSessionPKCS11** RetSession,
                                                      TQVInternalCryptoPKCS11** RetCrypto, CK_OBJECT_HANDLE hObject,
                                                      TQVObjectPKCS11** RetObject) {
  ZLOG(ZLVL_TRACE_SMALL,
       "<%s hSession=[%p], NeedRWSession=[%d] NivelLoginNeed=[%d] RetQVInternalSessionPKCS11=[%p], hObject=[%p] "
       "RetQVObjectPKCS11=[%p]>\n",
       __func__, reinterpret_cast<void*>(hSession), NeedRWSession ? 1 : 0, NivelLoginNeed,
       static_cast<void*>(RetSession), reinterpret_cast<void*>(hObject), static_cast<void*>(RetObject));
  CK_RV result = CKR_OK;
  {
    ZTRACE();
    // Stays null unless the session lookup runs; the checks after it read it only when RetSession
    // is set, and reaching them means the lookup succeeded.
    TQVInternalSessionPKCS11* session = nullptr;
    if (!IsInitialized) {
      ZLOG(ZLVL_ERROR, "Biblioteca PKCS não foi inicializada\n");
      result = CKR_CRYPTOKI_NOT_INITIALIZED;
    } else if (RetSession && hSession == 0) {
      // A zero handle is rejected before any lookup and gets the same result as an unknown one.
      ZLOG(ZLVL_ERROR, "Parametro invalido, hSession=[%d]\n", 0);
      result = CKR_SESSION_HANDLE_INVALID;
    } else if (RetObject && hObject == 0) {
      ZLOG(ZLVL_ERROR, "Parametro invalido, hObject=[%p]\n", reinterpret_cast<void*>(hObject));
      result = CKR_OBJECT_HANDLE_INVALID;
    } else if (RetObject && (*RetObject = FindObject(hObject)) == nullptr) {
      ZLOG(ZLVL_ERROR, "Não foi encontrado o hObject=[%p] na lista de handles\n", reinterpret_cast<void*>(hObject));
      result = CKR_OBJECT_HANDLE_INVALID;
    } else if (RetSession && (session = FindSession(hSession)) == nullptr) {
      ZLOG(ZLVL_ERROR, "Não foi encontrado o hSession=[%p] na lista de handles\n", reinterpret_cast<void*>(hSession));
      result = CKR_SESSION_HANDLE_INVALID;
    } else if (RetSession && RetCrypto && session->CryptoPKCS11 == nullptr) {
      ZLOG(ZLVL_ERROR, "Erro interno, QVInternalCryptoPKCS11=[NULL]\n");
      result = CKR_FUNCTION_FAILED;
    } else if (RetSession && NeedRWSession && session->IsRWSession == 0) {
      ZLOG(ZLVL_ERROR, "Sessão não esta em modo RW, NeedRWSession=[%d]\n", 1);
      result = CKR_SESSION_READ_ONLY;
    } else if (RetSession) {
      // The context is non-null here, because the check above rejects a session without one
      // whenever RetCrypto is given.
      if (RetCrypto) *RetCrypto = session->CryptoPKCS11;
      *RetSession = session;
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

// With no handle or output, this form only checks that the library is initialised.
CK_RV TQVInternalVarnPKCS11::CheckParamDefaultExtern(TQVTypePassword NivelLoginNeed) {
  return CheckParamDefaultExtern(false, NivelLoginNeed, 0, nullptr, nullptr, 0, nullptr);
}

// Checks the session, and read-write mode when asked, but neither the crypto context nor an
// object.
CK_RV TQVInternalVarnPKCS11::CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed,
                                                      CK_SESSION_HANDLE hSession,
                                                      TQVInternalSessionPKCS11** RetSession) {
  return CheckParamDefaultExtern(NeedRWSession, NivelLoginNeed, hSession, RetSession, nullptr, 0, nullptr);
}

// The object is looked up before the session: with a valid hObject and an unknown hSession,
// *RetObject is set and CKR_SESSION_HANDLE_INVALID is returned.
CK_RV TQVInternalVarnPKCS11::CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed,
                                                      CK_SESSION_HANDLE hSession, TQVInternalSessionPKCS11** RetSession,
                                                      CK_OBJECT_HANDLE hObject, TQVObjectPKCS11** RetObject) {
  return CheckParamDefaultExtern(NeedRWSession, NivelLoginNeed, hSession, RetSession, nullptr, hObject, RetObject);
}

// Also requires the session to have a crypto context, else CKR_FUNCTION_FAILED.
CK_RV TQVInternalVarnPKCS11::CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed,
                                                      CK_SESSION_HANDLE hSession, TQVInternalSessionPKCS11** RetSession,
                                                      TQVInternalCryptoPKCS11** RetCrypto) {
  return CheckParamDefaultExtern(NeedRWSession, NivelLoginNeed, hSession, RetSession, RetCrypto, 0, nullptr);
}

void mvAppGlobal_InternalInitialize(bool IsCreating) {
  ZLOG(ZLVL_TRACE, "<%s IsCreating=[%d] QVVarnPKCS11=[%p]>\n", __func__, IsCreating ? 1 : 0,
       static_cast<void*>(QVVarnPKCS11));
  if (IsCreating && !QVVarnPKCS11) {
    TQVInternalVarnPKCS11* instance = new TQVInternalVarnPKCS11();
    QVVarnPKCS11 = instance;
    // Logged at each creation so a trace shows the Cryptoki type widths this build uses.
    ZLOG(ZLVL_INFO,
         "SIZEOF: CK_BYTE=[%d] CK_CHAR=[%d] CK_UTF8CHAR=[%d] CK_BBOOL=[%d] CK_ULONG=[%d] CK_LONG=[%d] CK_FLAGS=[%d]\n",
         static_cast<int>(sizeof(CK_BYTE)), static_cast<int>(sizeof(CK_CHAR)), static_cast<int>(sizeof(CK_UTF8CHAR)),
         static_cast<int>(sizeof(CK_BBOOL)), static_cast<int>(sizeof(CK_ULONG)), static_cast<int>(sizeof(CK_LONG)),
         static_cast<int>(sizeof(CK_FLAGS)));
  } else if (!IsCreating && QVVarnPKCS11) {
    // The destructor runs while QVVarnPKCS11 still points at the instance; the global is cleared
    // only after it returns.
    delete QVVarnPKCS11;
    QVVarnPKCS11 = nullptr;
  }
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

// Returns null once the destructor has dropped the list; otherwise the list's lookup also rejects
// CK_INVALID_HANDLE.
TQVObjectPKCS11* TQVInternalVarnPKCS11::FindObject(CK_OBJECT_HANDLE hObject) {
  return ListObject ? ListObject->FindObject(hObject) : nullptr;
}
