// One Cryptoki session: what C_OpenSession asked for, its own crypto context and its own search
// state. Every C_OpenSession makes a new one; the module instance owns it until it is closed.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TQVTemplateFindPKCS11.h"
#include "TZeltaList.h"

class TQVInternalCryptoPKCS11;
class TQVInternalVarnPKCS11;

class TQVInternalSessionPKCS11 {
 public:
  TQVInternalSessionPKCS11();
  ~TQVInternalSessionPKCS11();
  TQVInternalSessionPKCS11(const TQVInternalSessionPKCS11&) = delete;
  TQVInternalSessionPKCS11& operator=(const TQVInternalSessionPKCS11&) = delete;

  // Deletes every crypto context; with create makes a fresh one as CryptoPKCS11.
  void ClearListCryptoPKCS11(uint8_t create);

  TQVInternalVarnPKCS11* OwnerInstance;
  TZeltaList ListCryptoPKCS11;  // TQVInternalCryptoPKCS11*, owned
  TQVInternalCryptoPKCS11* CryptoPKCS11;
  uint32_t SlotID;
  uint8_t IsRWSession;
  uint64_t Flags;
  CK_SESSION_HANDLE Handle;  // 0 while the session is not registered
  TQVFindStatePKCS11 FindState;
};
