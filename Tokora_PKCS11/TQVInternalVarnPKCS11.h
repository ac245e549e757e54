// TQVInternalVarnPKCS11: the one object that holds the module's state (open sessions, token
// objects, the module lock, the initialised flag), created when the module is loaded and reached
// by every Cryptoki entry through QVVarnPKCS11.
//
//   TQVInternalVarnPKCS11.cpp   construction, destruction, the common parameter check
//   TQVGeneralPKCS11.cpp        C_Initialize, C_Finalize, C_GetInfo, random numbers
//   TQVSlotTokenPKCS11.cpp      slot and token
//   TQVSessionsPKCS11.cpp       sessions and login
//   TQVMechanismPKCS11.cpp      mechanism list and information
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TObjectAttribTemplatePKCS.h"
#include "TZeltaList.h"
#include "TZeltaMutex.h"

class TQVInternalCryptoPKCS11;
class TQVInternalSessionPKCS11;
class TQVListObjectPKCS11;
class TQVObjectPKCS11;

// Login levels the entries pass to the check; only traced.
typedef uint32_t TQVTypePassword;

class TQVInternalVarnPKCS11 {
 public:
  TQVInternalVarnPKCS11();
  ~TQVInternalVarnPKCS11();
  TQVInternalVarnPKCS11(const TQVInternalVarnPKCS11&) = delete;
  TQVInternalVarnPKCS11& operator=(const TQVInternalVarnPKCS11&) = delete;

  // ---- common parameter check ----
  CK_RV CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed, CK_SESSION_HANDLE hSession,
                                TQVInternalSessionPKCS11** RetSession, TQVInternalCryptoPKCS11** RetCrypto,
                                CK_OBJECT_HANDLE hObject, TQVObjectPKCS11** RetObject);
  CK_RV CheckParamDefaultExtern(TQVTypePassword NivelLoginNeed);
  CK_RV CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed, CK_SESSION_HANDLE hSession,
                                TQVInternalSessionPKCS11** RetSession);
  CK_RV CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed, CK_SESSION_HANDLE hSession,
                                TQVInternalSessionPKCS11** RetSession, CK_OBJECT_HANDLE hObject,
                                TQVObjectPKCS11** RetObject);
  CK_RV CheckParamDefaultExtern(bool NeedRWSession, TQVTypePassword NivelLoginNeed, CK_SESSION_HANDLE hSession,
                                TQVInternalSessionPKCS11** RetSession, TQVInternalCryptoPKCS11** RetCrypto);

  // ---- library ----
  CK_RV C_Initialize(CK_VOID_PTR pInitArgs);
  CK_RV C_Finalize(CK_VOID_PTR pReserved);
  CK_RV C_GetInfo(CK_INFO_PTR pInfo);
  CK_RV C_SeedRandom(TQVInternalSessionPKCS11* session, const CK_BYTE* pSeed, CK_ULONG ulSeedLen);
  CK_RV C_GenerateRandom(TQVInternalSessionPKCS11* session, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen);

  // ---- slot and token ----
  CK_RV C_GetSlotList(uint8_t tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount);
  CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo);
  CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo);

  // ---- sessions and login ----
  CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                      TQVInternalSessionPKCS11** RetSession);
  CK_RV C_CloseSession(TQVInternalSessionPKCS11* session);
  CK_RV C_CloseAllSessions(CK_SLOT_ID slotID, uint8_t allSlots);
  CK_RV C_GetSessionInfo(TQVInternalSessionPKCS11* session, CK_SESSION_INFO_PTR pInfo);
  CK_RV C_Login(TQVInternalSessionPKCS11* session, CK_USER_TYPE userType, const CK_UTF8CHAR* pPin,
                CK_ULONG ulPinLen);
  CK_RV C_Logout(TQVInternalSessionPKCS11* session);
  // The open session of a handle; null when none.
  TQVInternalSessionPKCS11* FindSession(CK_SESSION_HANDLE hSession);
  // The token object of a handle; null when none.
  TQVObjectPKCS11* FindObject(CK_OBJECT_HANDLE hObject);
  // Open sessions, and those of them opened read-write.
  uint64_t SessionCount();
  uint64_t RwSessionCount();

  // ---- mechanisms ----
  CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount);
  CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo);

  // The session the token objects were built for; never handed to a host.
  TQVInternalSessionPKCS11* InternalSession;
  TZeltaList ListSessionHandle;  // open sessions (TQVInternalSessionPKCS11*, owned), in opening order
  CK_SESSION_HANDLE LastSessionHandle;
  uint8_t IsInitialized;
  TZeltaMutex MutexPKCS11;  // recursive: single-part entries re-enter it
  uint8_t IsRandomSeeded;
  TQVListObjectPKCS11* ListObject;  // owned
  TObjectAttribTemplatePKCS AttribTemplate;
};

// The module instance; null outside the module's lifetime.
extern TQVInternalVarnPKCS11* QVVarnPKCS11;

// Creates (IsCreating) or destroys the module instance; a second create or destroy does nothing.
void mvAppGlobal_InternalInitialize(bool IsCreating);
