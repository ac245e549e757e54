// TLisTZeltaCertificate: owning list and search of certificates.
#include "TLisTZeltaCertificate.h"

#include <cstring>
#include <new>

#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// An empty text is no criterion: it never matches, not even an empty field.
bool SameText(const char* wanted, const TZeltaMemory& held) {
  return wanted != nullptr && wanted[0] != '\0' && held.FileData != nullptr && strcmp(wanted, held.Text()) == 0;
}

}  // namespace

TLisTZeltaCertificate::TLisTZeltaCertificate() : OwnsItems(1) {}

TLisTZeltaCertificate::~TLisTZeltaCertificate() {
  Clear();
  List.Clear(false);
}

bool TLisTZeltaCertificate::Clear() {
  ZTRACE();
  if (OwnsItems) {
    for (uint64_t i = 0; i < List.Count(); ++i) delete static_cast<TZeltaCertificate*>(List.GetItem(i));
  }
  // The certificates are already gone: the list's own clear must not free them again.
  List.Clear(false);
  return true;
}

bool TLisTZeltaCertificate::Add(TZeltaCertificate* certificate) {
  ZTRACE();
  return List.Add(certificate);
}

TZeltaCertificate* TLisTZeltaCertificate::AddNewCert() {
  ZTRACE();
  TZeltaCertificate* certificate = new (std::nothrow) TZeltaCertificate();
  if (certificate == nullptr) return nullptr;
  if (!List.Add(certificate)) {
    delete certificate;
    return nullptr;
  }
  return certificate;
}

bool TLisTZeltaCertificate::Delete(TZeltaCertificate* certificate) {
  ZTRACE();
  if (certificate == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido CertDelete=[%p]\n", static_cast<void*>(certificate));
    return false;
  }
  // Only what this list held is its to destroy; a stranger pointer is left to its owner.
  if (!List.Delete(static_cast<void*>(certificate))) {
    ZLOG(ZLVL_ERROR, "Certificado nao esta na lista CertDelete=[%p]\n", static_cast<void*>(certificate));
    return false;
  }
  if (OwnsItems) delete certificate;
  return true;
}

TZeltaCertificate* TLisTZeltaCertificate::Get(unsigned long index) {
  return static_cast<TZeltaCertificate*>(List.GetItem(index));
}

TZeltaCertificate* TLisTZeltaCertificate::Search(const char* DeviceName, const char* CertName,
                                                 signed char NeedDeviceName, signed char NeedCertName,
                                                 const char* SerialNumber, const char* PrintSHA1) {
  ZTRACE();
  uint32_t scoreNeed = (NeedDeviceName ? 1u : 0u) | (NeedCertName ? 2u : 0u) | (SerialNumber ? 4u : 0u) |
                       (PrintSHA1 ? 8u : 0u);
  // Without any criterion every certificate would match: hand out none rather than an arbitrary one.
  if (scoreNeed == 0) return nullptr;
  for (uint64_t i = 0; i < List.Count(); ++i) {
    TZeltaCertificate* certificate = static_cast<TZeltaCertificate*>(List.GetItem(i));
    if (certificate == nullptr) continue;
    uint32_t scoreCert = (SameText(DeviceName, certificate->DeviceName) ? 1u : 0u) |
                         (SameText(CertName, certificate->CertName) ? 2u : 0u) |
                         (SameText(SerialNumber, certificate->SerialNumber) ? 4u : 0u) |
                         (SameText(PrintSHA1, certificate->PrintSHA1) ? 8u : 0u);
    ZLOG(ZLVL_TRACE, "Procurando count=[%d]: ScoreNeed=[0x%X] ScoreCert=[0x%X]\n", static_cast<int>(i), scoreNeed,
         scoreCert);
    if (scoreCert == scoreNeed) return certificate;
  }
  return nullptr;
}
