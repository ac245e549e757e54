// TZeltaCertificateStore: the file certificate store. A store is the folder
// "<work folder>/<provider name>/<store name>" ("MY", "ROOT" or "CA") holding one PEM file
// "<SHA-1 print>.crt" per certificate. Only "MY" is read back, by every program of the system,
// so it is only ever replaced whole: readers see the previous set or the new one, never a part.
#pragma once

#include <cstdint>

class TZeltaCertificate;
class TLisTZeltaCertificate;
class TZeltaMemory;

class TZeltaCertificateStore {
 public:
  TZeltaCertificateStore();
  ~TZeltaCertificateStore();
  TZeltaCertificateStore(const TZeltaCertificateStore&) = delete;
  TZeltaCertificateStore& operator=(const TZeltaCertificateStore&) = delete;

  // PathStore = the store folder, every missing folder of it created. The names must be plain
  // folder names (no "/", not "." or "..").
  static bool GetPathStore(const char* StoreName, const char* ProviderNameCSP, TZeltaMemory* PathStore);
  // The list = every "*.crt" certificate of the store. One file that cannot be loaded fails the
  // whole load and leaves the list empty; an empty store gives true and an empty list. A store
  // replaced while it is read is read again.
  static bool LoadCert(TLisTZeltaCertificate* listCert, const char* StoreName, const char* ProviderNameCSP);
  // Empties the store: an empty folder takes its place in one exchange, then the old one is removed.
  static bool RemoveAllCertProvider(const char* StoreName, const char* ProviderNameCSP);
  // Writes the certificate's file into the store of its role (temporary file + rename); root and
  // CA certificates also go into the keychain. A root or CA role the certificate's content does not
  // bear out is lowered first (TZeltaCertificate::TrustedRole): such a certificate goes to "MY".
  static bool InstallCert(TZeltaCertificate* certInstall, const char* ProviderNameCSP, const char* ProviderNamePIV);
  // Root and CA certificates are installed one by one as InstallCert does; the store "MY" is
  // replaced whole by the list's other certificates (written into a folder beside it that is then
  // exchanged with it). Callers no longer empty "MY" first (RemoveAllCertProvider): that would
  // show readers an empty store until the exchange. A failure before the exchange keeps the
  // previous "MY". Then the token service is checked and the token container program publishes
  // the new "MY".
  static bool InstallListCert(TLisTZeltaCertificate* listCert, const char* ProviderNameCSP,
                              const char* ProviderNamePIV);

  // The store of a role (CertTypeToSave): 1 "ROOT", 2 "CA", anything else "MY".
  static const char* StoreNameOf(uint32_t certTypeToSave);
};
