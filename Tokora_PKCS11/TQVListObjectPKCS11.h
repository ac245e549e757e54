// TQVListObjectPKCS11: the module's token objects with their handles, built once from the
// certificates of the local store (per certificate: certificate, public key, private key bound to
// the provider's remote key), and the object operations the Cryptoki entries hand over: attribute
// reads and writes and the object search, whose state each session keeps in a TQVFindStatePKCS11.
//
//   TQVListObjectPKCS11.cpp        building and deleting objects
//   TQVListObjectPKCS11_Calls.cpp  C_GetAttributeValue, C_SetAttributeValue, C_FindObjects*
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TObjectAttribTemplatePKCS.h"
#include "TQVTemplateFindPKCS11.h"
#include "TQVVarnHandleControlList.h"

class TQVObjectPKCS11;
class TQVInternalSessionPKCS11;
class TMVProvider;
class TZeltaCertificate;
class TLisTZeltaCertificate;

class TQVListObjectPKCS11 {
 public:
  TQVListObjectPKCS11();
  // Deletes every object, then closes the provider session.
  ~TQVListObjectPKCS11();
  TQVListObjectPKCS11(const TQVListObjectPKCS11&) = delete;
  TQVListObjectPKCS11& operator=(const TQVListObjectPKCS11&) = delete;

  // Opens the provider session (the first one loads the store) and builds the objects of every
  // certificate of mvClient->ListCertStore.
  CK_RV UpdateListObjectFromCertStore(TQVInternalSessionPKCS11* session);
  // The same over a given certificate list, with the provider session already open.
  CK_RV UpdateListObjectFromCertList(TQVInternalSessionPKCS11* session, TLisTZeltaCertificate* certificates);
  CK_RV CreateObjectFromTemplate(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS objectClass, uint8_t isPrivate,
                                 uint8_t isToken, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                                 TQVObjectPKCS11** object);
  CK_RV UpdateObjectValueFromCertificate(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object,
                                         TZeltaCertificate* certificate);
  CK_RV DeleteObject(TQVObjectPKCS11* object, uint8_t isDestroyObject);
  CK_RV ClearListObject(uint8_t onlyTokenObjects);

  uint64_t Count() const { return PlatListObjectPKCS11.Count(); }
  TQVObjectPKCS11* GetObject(uint64_t index);
  // The object of a handle, null when the handle is unknown.
  TQVObjectPKCS11* FindObject(CK_OBJECT_HANDLE hObject);

  // ---- object operations (TQVListObjectPKCS11_Calls.cpp) ----
  // Every template entry is answered: CKR_ATTRIBUTE_TYPE_INVALID (length CK_UNAVAILABLE_INFORMATION)
  // for an attribute the object lacks, CKR_ATTRIBUTE_SENSITIVE for a part of a sensitive key,
  // CKR_BUFFER_TOO_SMALL (length CK_UNAVAILABLE_INFORMATION) for a short buffer; the first such
  // result is returned.
  CK_RV C_GetAttributeValue(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object, CK_ATTRIBUTE* pTemplate,
                            CK_ULONG ulCount);
  CK_RV C_SetAttributeValue(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object, CK_ATTRIBUTE* pTemplate,
                            CK_ULONG ulCount);
  CK_RV C_FindObjectsInit(TQVFindStatePKCS11* find, const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);
  CK_RV C_FindObjects(TQVFindStatePKCS11* find, CK_OBJECT_HANDLE* phObject, CK_ULONG ulMaxObjectCount,
                      CK_ULONG* pulObjectCount);
  CK_RV C_FindObjectsFinal(TQVFindStatePKCS11* find);

  TQVVarnHandleControlList PlatListObjectPKCS11;  // handles of the objects, in creation order
  TObjectAttribTemplatePKCS AttribTemplate;
  TMVProvider* hProvSessionLocal;  // the provider session opened for the objects
};
