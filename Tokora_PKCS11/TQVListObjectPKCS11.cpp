// The object list: building the objects from the certificate store and deleting them.
//
//   life cycle  constructor, destructor, GetObject, FindObject
//   building    UpdateListObjectFromCertStore, UpdateListObjectFromCertList, CreateObjectFromTemplate,
//               UpdateObjectValueFromCertificate
//   deleting    DeleteObject, ClearListObject
#include "TQVListObjectPKCS11.h"

#include <cstring>

#include "ROvuraVovozav.h"
#include "TLisTZeltaCertificate.h"
#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TQVNamesPKCS11.h"
#include "TQVObjectPKCS11.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Flag words of the reference record of the key objects: the public half verifies (locally, with
// the certificate's key; a search for signing keys must find the private key alone); the private
// half signs, and is private and sensitive (its key never leaves the provider's HSM). Each half
// claims exactly what C_SignInit and C_VerifyInit accept of it.
const uint32_t kKeyFlagsPublic = 0x2000;
const uint32_t kKeyFlagsPrivate = 0x0809;

// The modulus's length in bits, leading zero bytes and bits not counted.
CK_ULONG ModulusBits(const TZeltaMemory& modulus) {
  // Skips leading zero bytes, counts the rest as whole bytes, then drops each leading zero bit of
  // the first byte. For example, {00, 01, FF, FF} gives first=1 and bits=24, then top 0x01 needs
  // seven shifts to reach 0x80, so the result is 17; an empty or all-zero modulus gives 0.
  uint64_t first = 0;
  while (first < modulus.Count() && modulus.FileData[first] == 0) ++first;
  if (first == modulus.Count()) return 0;
  CK_ULONG bits = static_cast<CK_ULONG>(modulus.Count() - first) * 8;
  for (uint8_t top = modulus.FileData[first]; (top & 0x80) == 0; top = static_cast<uint8_t>(top << 1)) --bits;
  return bits;
}

// Returns CKA_CERTIFICATE_CATEGORY values of the standard (0 unspecified, 1 token user, 2
// authority, 3 other entity); an input of 3 and any unlisted value both give 0.
CK_ULONG CertificateCategory(uint32_t certTypeToSave) {
  switch (certTypeToSave) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 0;
    case 4: return 1;
    default: return 0;
  }
}

// Stores the whole buffer as the value; an empty buffer is passed with length 0.
CK_RV StoreMemory(TQVObjectAttribPKCS11* attrib, CK_ATTRIBUTE_TYPE type, const TZeltaMemory& value) {
  return attrib->SetValue(type, value.FileData, value.Count(), 0, 0);
}

}  // namespace

TQVListObjectPKCS11::TQVListObjectPKCS11() : hProvSessionLocal(nullptr) {}

TQVListObjectPKCS11::~TQVListObjectPKCS11() {
  // The objects hold keys of the provider session: they go before it is closed.
  ClearListObject(0);
  // The provider session is freed only while mvProvider still exists.
  if (hProvSessionLocal && mvProvider) mvProvider->FreeProvider(hProvSessionLocal);
  hProvSessionLocal = nullptr;
}

TQVObjectPKCS11* TQVListObjectPKCS11::GetObject(uint64_t index) {
  return static_cast<TQVObjectPKCS11*>(PlatListObjectPKCS11.GetItemHandle(index));
}

TQVObjectPKCS11* TQVListObjectPKCS11::FindObject(CK_OBJECT_HANDLE hObject) {
  TQVVarnHandleControl* entry = nullptr;
  // Entries of the handle list keep the object pointer in internal.
  if (hObject == CK_INVALID_HANDLE || !PlatListObjectPKCS11.Find(static_cast<uint64_t>(hObject), &entry)) return nullptr;
  return static_cast<TQVObjectPKCS11*>(entry->internal);
}

CK_RV TQVListObjectPKCS11::UpdateListObjectFromCertStore(TQVInternalSessionPKCS11* session) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p]>\n", __func__, static_cast<void*>(session));
  CK_RV result = CKR_OK;
  if (!session) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    result = CKR_ARGUMENTS_BAD;
  } else if (!hProvSessionLocal) {
    // One provider session for the list's life: a second build must not leave one open.
    result = mvProvider ? mvConvResulCK(mvProvider->OpenStorageProvider(&hProvSessionLocal)) : CKR_FUNCTION_FAILED;
    // The handle is reset on failure, so a later call tries to open the provider session again.
    if (result != CKR_OK) {
      hProvSessionLocal = nullptr;
      ZLOG(ZLVL_ERROR, "Falha no OpenStorageProvider\n");
    }
  }
  // Without mvClient a null list is passed: the objects are cleared and the list is left empty
  // with CKR_OK.
  if (result == CKR_OK) result = UpdateListObjectFromCertList(session, mvClient ? &mvClient->ListCertStore : nullptr);
  ZLOG(ZLVL_TRACE, "</%s %s>\n", __func__, GetResultDesc(result));
  return result;
}

CK_RV TQVListObjectPKCS11::UpdateListObjectFromCertList(TQVInternalSessionPKCS11* session,
                                                        TLisTZeltaCertificate* certificates) {
  ZTRACE();
  if (!session) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p]\n", static_cast<void*>(session));
    return CKR_ARGUMENTS_BAD;
  }
  // Clearing first makes every call a full rebuild that replaces earlier objects.
  CK_RV result = ClearListObject(0);
  // The loop stops at the first failing certificate: objects of earlier certificates stay, later
  // certificates are not built, and that error is returned.
  for (unsigned long i = 0; result == CKR_OK && certificates && i < certificates->Count(); ++i) {
    TZeltaCertificate* certificate = certificates->Get(i);
    TQVObjectPKCS11* objects[3] = {nullptr, nullptr, nullptr};
    // A null entry fails with CKR_GENERAL_ERROR before any object is created.
    result = certificate ? CKR_OK : CKR_GENERAL_ERROR;
    // Certificate and public key are public and the private key is private; all three are token
    // objects. Each one is in the handle list once created, so a later failure must remove it.
    if (result == CKR_OK) result = CreateObjectFromTemplate(nullptr, CKO_CERTIFICATE, 0, 1, nullptr, 0, &objects[0]);
    if (result == CKR_OK) result = CreateObjectFromTemplate(nullptr, CKO_PUBLIC_KEY, 0, 1, nullptr, 0, &objects[1]);
    if (result == CKR_OK) result = CreateObjectFromTemplate(nullptr, CKO_PRIVATE_KEY, 1, 1, nullptr, 0, &objects[2]);
    if (result == CKR_OK) {
      // Binds the private key to the provider key named by the text of the certificate's serial
      // number, through the provider session opened above.
      result = mvProvider ? mvConvResulCK(mvProvider->OpenKey(&objects[2]->ProviderKey, certificate->SerialNumber.Text(), 0, 0))
                          : CKR_FUNCTION_FAILED;
      if (result != CKR_OK) ZLOG(ZLVL_ERROR, "Falha no OpenKey da QVObjectKeyPrivate\n");
    }
    if (result == CKR_OK) {
      // The links are set before the updates, because the private-key update fails with
      // CKR_ATTRIBUTE_SENSITIVE when its QVObjectPKCS11Public is unset; the two key objects point
      // at each other through that same field.
      for (TQVObjectPKCS11* object : objects) object->QVInternalSessionPKCS11 = session;
      objects[1]->QVObjectPKCS11Public = objects[2];
      objects[2]->QVObjectPKCS11Public = objects[1];
      // Updates run in the order certificate, public key, private key and stop at the first
      // failure.
      for (int k = 0; k < 3 && result == CKR_OK; ++k)
        result = UpdateObjectValueFromCertificate(session, objects[k], certificate);
    }
    if (result != CKR_OK) {
      // Deleting the public key also deletes its partner: look each one up before deleting it.
      for (TQVObjectPKCS11* object : objects)
        if (object && PlatListObjectPKCS11.Find(static_cast<const void*>(object))) DeleteObject(object, 0);
    }
  }
  // The count includes the objects of certificates built before any failure.
  ZLOG(ZLVL_INFO, "Objetos carregados Count=[%llu]\n", static_cast<unsigned long long>(Count()));
  return result;
}

CK_RV TQVListObjectPKCS11::CreateObjectFromTemplate(const CK_MECHANISM* pMechanism, CK_OBJECT_CLASS objectClass,
                                                    uint8_t isPrivate, uint8_t isToken, const CK_ATTRIBUTE* pTemplate,
                                                    CK_ULONG ulCount, TQVObjectPKCS11** object) {
  ZTRACE();
  if (!object) return CKR_ARGUMENTS_BAD;
  CK_RV result = CKR_OK;
  // Without a mechanism the class comes from the template's CKA_CLASS and replaces objectClass; a
  // null value there gives CKR_ATTRIBUTE_VALUE_INVALID before any object is made.
  if (!pMechanism && pTemplate) {
    const CK_ATTRIBUTE* classEntry = nullptr;
    result = AttribTemplate.GetAttrib(CKA_CLASS, pTemplate, ulCount, &classEntry);
    if (result == CKR_OK && !classEntry->pValue) result = CKR_ATTRIBUTE_VALUE_INVALID;
    if (result != CKR_OK) return result;
    objectClass = *static_cast<const CK_OBJECT_CLASS*>(classEntry->pValue);
  }
  auto* created = new TQVObjectPKCS11(this);
  result = created->Attrib.CreateFromTemplate(pMechanism, objectClass, isPrivate, isToken);
  // Walks the rows of the new object's configuration, not the template. Each row takes the first
  // template entry of its type, template entries with no matching row are ignored, and a missing
  // mandatory row fails with CKR_ATTRIBUTE_TYPE_INVALID. Without a template the rows keep what
  // CreateFromTemplate gave them.
  for (uint64_t i = 0; result == CKR_OK && pTemplate && i < created->Attrib.Count(); ++i) {
    str_TemplateConfig* row = nullptr;
    created->Attrib.GetConfigIndex(i, &row, 0, 0);
    const CK_ATTRIBUTE* entry = nullptr;
    for (CK_ULONG k = 0; k < ulCount && !entry; ++k)
      if (pTemplate[k].type == row->type) entry = &pTemplate[k];
    if (!entry) {
      if (row->Mandatory) {
        ZLOG(ZLVL_ERROR, "%s é mandatorio e não existe no template\n", GetAttributeTypeDesc(row->type));
        result = CKR_ATTRIBUTE_TYPE_INVALID;
      }
      continue;
    }
    result = created->Attrib.SetValue(row, entry->pValue, entry->ulValueLen, 0);
  }
  if (result == CKR_OK && !PlatListObjectPKCS11.Add(created)) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar QVObjectPKCS11=[] na PlatListObjectPKCS11\n");
    result = CKR_GENERAL_ERROR;
  }
  // The mechanism is copied only once the object has been added.
  if (result == CKR_OK && pMechanism) {
    created->HasMechanism = 1;
    created->Mechanism = *pMechanism;
  }
  // On any failure the object is removed from the handle list and freed, and *object is left
  // untouched.
  if (result != CKR_OK) {
    PlatListObjectPKCS11.Delete(static_cast<const void*>(created));
    delete created;
    return result;
  }
  *object = created;
  return CKR_OK;
}

CK_RV TQVListObjectPKCS11::UpdateObjectValueFromCertificate(TQVInternalSessionPKCS11* session, TQVObjectPKCS11* object,
                                                            TZeltaCertificate* certificate) {
  ZTRACE();
  if (!session || !object || !certificate) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p] QVObjectPKCS11=[%p] ZeltaCertificate=[%p]\n",
         static_cast<void*>(session), static_cast<void*>(object), static_cast<void*>(certificate));
    return CKR_ARGUMENTS_BAD;
  }
  TQVObjectAttribPKCS11* attrib = &object->Attrib;
  // Zero-initialised, so certificate objects keep zero flag words in their reference record.
  QVPKC11_OBJREF_CONFIG record{};
  CK_RV result = CKR_OK;
  switch (attrib->ObjectClass) {
    case CKO_CERTIFICATE: {
      // Only X.509 certificates loaded as PEM or DER are accepted; any other type fails before an
      // attribute is written.
      if (certificate->CertTypeLoaded != CERT_TYPE_X509_PEM && certificate->CertTypeLoaded != CERT_TYPE_X509_DER) {
        ZLOG(ZLVL_ERROR, "Attributo ZeltaCertificate->CertTypeLoaded=[%d] não suportado para\n",
             static_cast<int>(certificate->CertTypeLoaded));
        return CKR_ATTRIBUTE_TYPE_INVALID;
      }
      CK_DATE start{}, end{};
      Format_CK_DATE("CKA_START_DATE", &start, &certificate->DateNotBefore);
      Format_CK_DATE("CKA_END_DATE", &end, &certificate->DateNotAfter);
      result = StoreMemory(attrib, CKA_VALUE, certificate->CertDER);
      if (result == CKR_OK) result = attrib->SetValue(CKA_CERTIFICATE_TYPE, static_cast<uint64_t>(CKC_X_509), 0, 0);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_SUBJECT, certificate->SubjectDER);
      if (result == CKR_OK) result = attrib->SetValue(CKA_TRUSTED, static_cast<uint8_t>(1), 0, 0);
      // CKA_CHECK_VALUE takes the PrintSHA1 bytes exactly as the certificate holds them.
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_CHECK_VALUE, certificate->PrintSHA1);
      if (result == CKR_OK)
        result = attrib->SetValue(CKA_CERTIFICATE_CATEGORY,
                                  static_cast<uint64_t>(CertificateCategory(certificate->CertTypeToSave)), 0, 0);
      if (result == CKR_OK) result = attrib->SetValue(CKA_START_DATE, &start, sizeof(start), 0, 0);
      if (result == CKR_OK) result = attrib->SetValue(CKA_END_DATE, &end, sizeof(end), 0, 0);
      break;
    }
    case CKO_PUBLIC_KEY:
      record.CryptoOpFunctionPub = kKeyFlagsPublic;
      record.CryptoOpFunctionPriv = kKeyFlagsPrivate;
      attrib->KeyLenMultiple = certificate->KeyLenght;
      result = StoreMemory(attrib, CKA_MODULUS, certificate->KeyModulus);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_PUBLIC_EXPONENT, certificate->KeyExponentPub);
      // Derived from the modulus bytes by ModulusBits, separately from KeyLenMultiple, which comes
      // from KeyLenght.
      if (result == CKR_OK)
        result = attrib->SetValue(CKA_MODULUS_BITS, static_cast<uint64_t>(ModulusBits(certificate->KeyModulus)), 0, 0);
      if (result == CKR_OK) ZLOG(ZLVL_TRACE, "Informações do CKO_PUBLIC_KEY carregadas\n");
      break;
    case CKO_PRIVATE_KEY:
      // The partner link must already be set; UpdateListObjectFromCertList does this before
      // calling.
      if (!object->QVObjectPKCS11Public) {
        ZLOG(ZLVL_ERROR, "QVObjectPKCS11Public não definido para CKO_PRIVATE_KEY\n");
        return CKR_ATTRIBUTE_SENSITIVE;
      }
      record.CryptoOpFunctionPub = kKeyFlagsPublic;
      record.CryptoOpFunctionPriv = kKeyFlagsPrivate;
      attrib->KeyLenMultiple = certificate->KeyLenght;
      result = StoreMemory(attrib, CKA_MODULUS, certificate->KeyModulus);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_PUBLIC_EXPONENT, certificate->KeyExponentPub);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_PRIME_1, certificate->KeyPrime1);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_PRIME_2, certificate->KeyPrime2);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_EXPONENT_1, certificate->KeyExponent1);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_EXPONENT_2, certificate->KeyExponent2);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_COEFFICIENT, certificate->KeyCoefficient);
      if (result == CKR_OK) result = StoreMemory(attrib, CKA_PRIVATE_EXPONENT, certificate->KeyExponentPriv);
      if (result == CKR_OK) result = attrib->SetValue(CKA_ALWAYS_SENSITIVE, static_cast<uint8_t>(1), 0, 0);
      // With CKA_ALWAYS_AUTHENTICATE false, no login is required before each use of the key.
      if (result == CKR_OK) result = attrib->SetValue(CKA_ALWAYS_AUTHENTICATE, static_cast<uint8_t>(0), 0, 0);
      if (result == CKR_OK) ZLOG(ZLVL_TRACE, "Informações do CKO_PRIVATE_KEY carregadas\n");
      break;
    // Any class other than certificate, public key or private key is refused before the common
    // attributes are written.
    default:
      ZLOG(ZLVL_ERROR, "Attributo QVObjectPKCS11->Attrib.ObjectClass=[%d] não suportado\n",
           static_cast<int>(attrib->ObjectClass));
      return CKR_ATTRIBUTE_TYPE_INVALID;
  }
  // Hosts match certificates and keys by the DER encoding of the serial number.
  if (result == CKR_OK) result = StoreMemory(attrib, CKA_SERIAL_NUMBER, certificate->SerialNumberDER);
  if (result == CKR_OK) result = StoreMemory(attrib, CKA_ISSUER, certificate->IssuerDER);
  if (result == CKR_OK) {
    TZeltaMemory recordBytes;
    // The record is copied in as raw bytes; a failed copy gives CKR_HOST_MEMORY.
    result = recordBytes.LoadFromMemory(&record, sizeof(record)) ? object->ObjectRefConfig_Load(0, &recordBytes)
                                                                  : CKR_HOST_MEMORY;
  }
  // CKA_ID also takes the serial number text, so the three objects of one certificate share one
  // CKA_ID, the attribute hosts use to pair a certificate with its keys.
  if (result == CKR_OK) result = StoreMemory(attrib, CKA_ID, certificate->SerialNumber);
  // An empty label leaves NSS without a nickname for the certificate (listed as "(NULL)", not
  // selectable by name, keys shown as orphans); the serial text names the three objects alike.
  if (result == CKR_OK) result = StoreMemory(attrib, CKA_LABEL, certificate->SerialNumber);
  return result;
}

CK_RV TQVListObjectPKCS11::DeleteObject(TQVObjectPKCS11* object, uint8_t isDestroyObject) {
  ZTRACE();
  // A null object, or one not in this list, gives CKR_OBJECT_HANDLE_INVALID and nothing is
  // deleted.
  if (!object || !PlatListObjectPKCS11.Find(static_cast<const void*>(object))) {
    ZLOG(ZLVL_ERROR, "ObjectPKCS11=[%p] não existe na lista PlatListObjectPKCS11\n", static_cast<void*>(object));
    return CKR_OBJECT_HANDLE_INVALID;
  }
  CK_RV result = CKR_OK;
  // With isDestroyObject set, a token object without a session gives CKR_ARGUMENTS_BAD, yet the
  // object is still removed and deleted below.
  if (isDestroyObject && object->Attrib.Token && !object->QVInternalSessionPKCS11) {
    ZLOG(ZLVL_ERROR, "Não definido QVObjectPKCS11->QVInternalSessionPKCS11\n");
    result = CKR_ARGUMENTS_BAD;
  }
  // A failed removal is only logged; the object is deleted either way.
  if (!PlatListObjectPKCS11.Delete(static_cast<const void*>(object)))
    ZLOG(ZLVL_ERROR, "Falha na PlatListObjectPKCS11.Delete(QVObjectPKCS11)\n");
  delete object;
  return result;
}

CK_RV TQVListObjectPKCS11::ClearListObject(uint8_t onlyTokenObjects) {
  ZTRACE();
  CK_RV result = CKR_OK;
  // A full clear always takes index 0, because each delete shrinks the list; Clear runs only when
  // every delete succeeded.
  if (!onlyTokenObjects) {
    while (result == CKR_OK && PlatListObjectPKCS11.Count() > 0) {
      TQVObjectPKCS11* object = GetObject(0);
      // An unreadable entry stops the clear with CKR_GENERAL_ERROR and leaves the remaining
      // objects in place.
      if (!object) {
        ZLOG(ZLVL_ERROR, "Falha na PlatListObjectPKCS11.GetItem(%d)\n", 0);
        result = CKR_GENERAL_ERROR;
        break;
      }
      result = DeleteObject(object, 0);
    }
    if (result == CKR_OK) PlatListObjectPKCS11.Clear();
    return result;
  }
  uint64_t index = 0;
  // A token-only clear keeps session objects; an unreadable entry returns CKR_GENERAL_ERROR at
  // once.
  while (result == CKR_OK && index < PlatListObjectPKCS11.Count()) {
    TQVObjectPKCS11* object = GetObject(index);
    if (!object) {
      ZLOG(ZLVL_ERROR, "Falha na PlatListObjectPKCS11.GetItem(%d)\n", static_cast<int>(index));
      return CKR_GENERAL_ERROR;
    }
    // Deleting may also remove the partner before or after this index: walk again from the start.
    if (object->Attrib.Token) {
      result = DeleteObject(object, 0);
      index = 0;
    } else {
      ++index;
    }
  }
  return result;
}
