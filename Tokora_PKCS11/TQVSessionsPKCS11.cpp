// Sessions and login. Every C_OpenSession makes a session object of its own with its own handle,
// operation and search state; closing it ends that state. Login accepts any PIN: the user
// approves each signature on the phone instead.
#include "TQVInternalCryptoPKCS11.h"
#include "TQVInternalSessionPKCS11.h"
#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Writes the closing trace line with the result's description and returns the result unchanged, so
// every exit can be a single return statement.
CK_RV Leave(const char* name, CK_RV result) {
  ZLOG(ZLVL_TRACE, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

}  // namespace

// Calling ClearListCryptoPKCS11(1) here means a new session starts with one operation object. If
// that fails, CryptoPKCS11 stays null, and C_OpenSession checks for that before it registers the
// session.
TQVInternalSessionPKCS11::TQVInternalSessionPKCS11()
    : OwnerInstance(nullptr), CryptoPKCS11(nullptr), SlotID(0), IsRWSession(0), Flags(0), Handle(0) {
  ClearListCryptoPKCS11(1);
}

TQVInternalSessionPKCS11::~TQVInternalSessionPKCS11() { ClearListCryptoPKCS11(0); }

// Each operation object is taken out of the list before it is deleted, so the list never holds a
// freed pointer. With create 0 the list ends empty and CryptoPKCS11 is null. With create 1 a
// single fresh object owned by this session becomes CryptoPKCS11; if appending it fails, it is
// deleted and CryptoPKCS11 stays null.
void TQVInternalSessionPKCS11::ClearListCryptoPKCS11(uint8_t create) {
  while (ListCryptoPKCS11.Count() > 0) {
    auto* crypto = static_cast<TQVInternalCryptoPKCS11*>(ListCryptoPKCS11.GetItem(0));
    ListCryptoPKCS11.Delete(static_cast<uint64_t>(0));
    delete crypto;
  }
  CryptoPKCS11 = nullptr;
  if (!create) return;
  auto* crypto = new TQVInternalCryptoPKCS11();
  crypto->OwnerSession = this;
  if (!ListCryptoPKCS11.Add(crypto)) {
    delete crypto;
    return;
  }
  CryptoPKCS11 = crypto;
}

// Scans the open sessions in order. Handle 0 is rejected at once because it is never given to a
// session.
TQVInternalSessionPKCS11* TQVInternalVarnPKCS11::FindSession(CK_SESSION_HANDLE hSession) {
  if (hSession == 0) return nullptr;
  for (uint64_t i = 0; i < ListSessionHandle.Count(); ++i) {
    auto* session = static_cast<TQVInternalSessionPKCS11*>(ListSessionHandle.GetItem(i));
    if (session && session->Handle == hSession) return session;
  }
  return nullptr;
}

uint64_t TQVInternalVarnPKCS11::SessionCount() { return ListSessionHandle.Count(); }

// Counts only sessions opened with CKF_RW_SESSION; C_GetTokenInfo reports this as
// ulRwSessionCount.
uint64_t TQVInternalVarnPKCS11::RwSessionCount() {
  uint64_t count = 0;
  for (uint64_t i = 0; i < ListSessionHandle.Count(); ++i) {
    auto* session = static_cast<TQVInternalSessionPKCS11*>(ListSessionHandle.GetItem(i));
    if (session && session->IsRWSession) ++count;
  }
  return count;
}

CK_RV TQVInternalVarnPKCS11::C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication,
                                           CK_NOTIFY Notify, TQVInternalSessionPKCS11** RetSession) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] flags=[0x%lX] pApplication=[%p] Notify=[%p]>\n", __func__, slotID, flags,
       pApplication, reinterpret_cast<void*>(Notify));
  ZTRACE();
  if (!RetSession) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, RetQVInternalSessionPKCS11=[%p]\n", static_cast<void*>(RetSession));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // Cryptoki requires CKF_SERIAL_SESSION on every open, so a call without it is refused before
  // anything is allocated.
  if (!(flags & CKF_SERIAL_SESSION)) {
    ZLOG(ZLVL_ERROR, "Library não suporta a flag CKF_SERIAL_SESSION\n");
    return Leave(__func__, CKR_SESSION_PARALLEL_NOT_SUPPORTED);
  }
  auto* session = new TQVInternalSessionPKCS11();
  session->OwnerInstance = this;
  session->SlotID = static_cast<uint32_t>(slotID);
  session->Flags = flags;
  session->IsRWSession = (flags & CKF_RW_SESSION) ? 1 : 0;
  // Handles count up, skip 0 and any handle still open, so no two open sessions share one and a
  // closed session's handle is not handed out again soon.
  CK_SESSION_HANDLE handle = LastSessionHandle;
  // Example: a LastSessionHandle of 0xFFFFFFFF gives 0 after the mask. 0 is skipped, so the next
  // handle is 1 unless an open session already holds it.
  do {
    handle = (handle + 1) & 0xFFFFFFFFUL;
  } while (handle == 0 || FindSession(handle));
  session->Handle = handle;
  // LastSessionHandle moves only after the session is registered, so a failed open does not use up
  // a number.
  if (!session->CryptoPKCS11 || !ListSessionHandle.Add(session)) {
    delete session;
    ZLOG(ZLVL_ERROR, "Falha ao registrar a nova sessão\n");
    return Leave(__func__, CKR_HOST_MEMORY);
  }
  LastSessionHandle = handle;
  ZLOG(ZLVL_INFO, "Criado uma nova sessão, slotID=[%lX], NewInternalSession=[%p]\n", slotID,
       static_cast<void*>(session));
  *RetSession = session;
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_CloseSession(TQVInternalSessionPKCS11* session) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p]>\n", __func__, static_cast<void*>(session));
  ZTRACE();
  // Looking the pointer up in the list means a second close of the same session, or a pointer this
  // instance never handed out, fails with CKR_ARGUMENTS_BAD instead of being deleted again.
  if (!session || ListSessionHandle.IndexOf(session) < 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // The session leaves the list before it is deleted, so FindSession and the session counts never
  // see a deleted session.
  ListSessionHandle.Delete(session);
  // Its operation and search end with it; nothing is finished remotely.
  delete session;
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_CloseAllSessions(CK_SLOT_ID slotID, uint8_t allSlots) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] allSlots=[%d]>\n", __func__, slotID, allSlots);
  ZTRACE();
  uint64_t index = 0;
  while (index < ListSessionHandle.Count()) {
    auto* session = static_cast<TQVInternalSessionPKCS11*>(ListSessionHandle.GetItem(index));
    // When allSlots is set, every session is closed whatever its slot.
    if (allSlots || (session && session->SlotID == slotID)) {
      CK_RV result = C_CloseSession(session);
      if (result != CKR_OK) return Leave(__func__, result);
      // Not advancing the index makes the next pass examine the session that has slid into the
      // closed one's position.
      continue;  // the list has shrunk
    }
    ++index;
  }
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_GetSessionInfo(TQVInternalSessionPKCS11* session, CK_SESSION_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p] pInfo=[%p]>\n", __func__, static_cast<void*>(session),
       static_cast<void*>(pInfo));
  ZTRACE();
  if (!session || !pInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p] pInfo=[%p]\n", static_cast<void*>(session),
         static_cast<void*>(pInfo));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  pInfo->slotID = 0;
  // No login state is tracked, so an open session always reports the user-functions state that
  // matches its read/write mode.
  pInfo->state = session->IsRWSession ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
  pInfo->flags = session->Flags;
  pInfo->ulDeviceError = 0;
  ZLOG(ZLVL_INFO, "slotID...: [%lu]\n", pInfo->slotID);
  ZLOG(ZLVL_INFO, "flags....: [%lu]\n", pInfo->flags);
  ZLOG(ZLVL_INFO, "state....: [%lu]\n", pInfo->state);
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_Login(TQVInternalSessionPKCS11* session, CK_USER_TYPE userType,
                                     const CK_UTF8CHAR* pPin, CK_ULONG ulPinLen) {
  // The PIN's address and length only: the PIN is neither read nor kept.
  ZLOG(ZLVL_TRACE_PKCS11, "<%s QVInternalSessionPKCS11=[%p] userType=[%lu] pPin=[%p] ulPinLen=[%lu]>\n", __func__,
       static_cast<void*>(session), userType, static_cast<const void*>(pPin), ulPinLen);
  ZTRACE();
  CK_RV result = CKR_OK;
  // Only the user type is checked. CKU_SO and CKU_USER succeed whatever PIN is given; any other
  // type, such as CKU_CONTEXT_SPECIFIC, gets CKR_ARGUMENTS_BAD.
  if (userType != CKU_SO && userType != CKU_USER) {
    ZLOG(ZLVL_ERROR, "Parametro userType=[%lX] não é um valor valido\n", userType);
    result = CKR_ARGUMENTS_BAD;
  }
  ZLOG(ZLVL_TRACE_PKCS11, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

CK_RV TQVInternalVarnPKCS11::C_Logout(TQVInternalSessionPKCS11* session) {
  ZLOG(ZLVL_TRACE_PKCS11, "<%s QVInternalSessionPKCS11=[%p]>\n", __func__, static_cast<void*>(session));
  ZTRACE();
  CK_RV result = CKR_OK;
  // Logout undoes nothing; it only refuses a null session.
  if (!session) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    result = CKR_ARGUMENTS_BAD;
  }
  ZLOG(ZLVL_TRACE_PKCS11, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}
