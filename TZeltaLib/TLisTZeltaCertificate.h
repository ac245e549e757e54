// TLisTZeltaCertificate: the owning list of certificates (stored, fetched, a PKCS#7 bundle's) and
// the search that picks one by device name, certificate name, serial number and SHA-1 print.
#pragma once

#include <cstdint>

#include "TZeltaList.h"

class TZeltaCertificate;

class TLisTZeltaCertificate {
 public:
  TLisTZeltaCertificate();
  ~TLisTZeltaCertificate();
  TLisTZeltaCertificate(const TLisTZeltaCertificate&) = delete;
  TLisTZeltaCertificate& operator=(const TLisTZeltaCertificate&) = delete;

  // Destroys every certificate (when the list owns them), then empties the list.
  bool Clear();
  // Appends the pointer; the list now owns it.
  bool Add(TZeltaCertificate* certificate);
  // A new empty certificate appended to the list, or null.
  TZeltaCertificate* AddNewCert();
  // Removes the pointer and destroys the certificate (when the list owns them); false, and
  // nothing destroyed, when the pointer is not in the list.
  bool Delete(TZeltaCertificate* certificate);
  TZeltaCertificate* Get(unsigned long index);
  unsigned long Count() const { return static_cast<unsigned long>(List.Count()); }
  // The first certificate whose matching criteria are exactly the asked ones: DeviceName counts
  // only with NeedDeviceName, CertName only with NeedCertName, SerialNumber and PrintSHA1 when
  // given. Texts are compared exactly (case-sensitive). Null when no criterion is given.
  TZeltaCertificate* Search(const char* DeviceName, const char* CertName, signed char NeedDeviceName,
                            signed char NeedCertName, const char* SerialNumber, const char* PrintSHA1);

  // 1 (the default): the list destroys its certificates; 0: a view whose owner destroys them.
  uint8_t OwnsItems;

 private:
  TZeltaList List;
};
