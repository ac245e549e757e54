// The file certificate store.
//
//   paths and names     GetPathStore, StoreNameOf
//   reading             LoadCert (through an open folder, checked to still be the store after)
//   writing             InstallCert, InstallListCert (staging folder exchanged with "MY")
//   emptying            RemoveAllCertProvider
#include "TZeltaCertificateStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaKeyChain.h"
#include "TZeltaRotPadroes.h"

namespace {

// A certificate file larger than this is no certificate.
const uint64_t kMaxCertFile = 1024 * 1024;
// Reads of a store that keeps being replaced under the reader before it gives up.
const int kLoadAttempts = 50;

// A name passes only if it is non-null, non-empty, holds no '/' and is neither "." nor "..", so
// joined into a path it stays one level under its parent; "a/b" and ".." both fail.
bool IsPlainName(const char* name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The extension compare ignores case, so "X.CRT" counts as a certificate file.
bool HasCrtExtension(const char* name) {
  TZeltaMemory ext;
  QVRP.ExtractFileExt(name, &ext);
  return strcasecmp(ext.Text(), ".crt") == 0;
}

bool IsFolderEntry(int folderFd, const struct dirent* entry) {
  // Some filesystems report DT_UNKNOWN; then the entry is looked up relative to the open folder
  // without following links, so a link to a folder is not counted as a folder.
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat status;
  return fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

// The "*.crt" names of the open folder, in listing order.
bool ListCertFiles(int folderFd, std::vector<std::string>* names) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over and folderFd stays open for the reads and the in-place check that follow.
  int listingFd = dup(folderFd);
  if (listingFd < 0) return false;
  DIR* listing = fdopendir(listingFd);
  if (!listing) {
    close(listingFd);
    return false;
  }
  // Names come in the folder's own listing order, not sorted.
  while (const struct dirent* entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (IsFolderEntry(folderFd, entry) || !HasCrtExtension(entry->d_name)) continue;
    names->push_back(entry->d_name);
  }
  closedir(listing);
  return true;
}

// The open folder is still the one at path, and still linked: nothing replaced or removed it
// while it was read (a removed folder's number could otherwise be reused by a new one).
bool FolderStillInPlace(int folderFd, const char* path) {
  struct stat opened, current;
  // Matching device and inode against a fresh stat of the path shows whether the path still names
  // the opened folder; a link count of 0 means it was removed.
  return fstat(folderFd, &opened) == 0 && opened.st_nlink > 0 && stat(path, &current) == 0 &&
         opened.st_dev == current.st_dev && opened.st_ino == current.st_ino;
}

// The outcomes differ only in what LoadCert logs; every one but LOAD_OK fails the load.
enum LoadOutcome { LOAD_OK, LOAD_NO_LISTING, LOAD_BAD_FILE, LOAD_NO_ROOM };

// All names are listed before any file is read; the first failure stops the loop and leaves the
// entries added so far in the list for the caller to clear.
LoadOutcome LoadFolder(int folderFd, TLisTZeltaCertificate* listCert, std::string* failedName) {
  std::vector<std::string> names;
  if (!ListCertFiles(folderFd, &names)) return LOAD_NO_LISTING;
  for (const std::string& name : names) {
    *failedName = name;
    TZeltaMemory data;
    // Each file is read relative to folderFd and capped at kMaxCertFile; failedName was set just
    // before, so a failure names this file.
    if (!TZeltaFileAtomic::ReadFileAt(folderFd, name.c_str(), &data, kMaxCertFile)) return LOAD_BAD_FILE;
    TZeltaCertificate* certificate = listCert->AddNewCert();
    if (!certificate) return LOAD_NO_ROOM;
    // Every store file is read as X.509 PEM with no password callback.
    if (!certificate->LoadCert_FromMemory(CERT_TYPE_X509_PEM, &data, nullptr)) return LOAD_BAD_FILE;
  }
  return LOAD_OK;
}

bool WriteCertFile(const char* folder, TZeltaCertificate* certificate) {
  TZeltaMemory file;
  // The file is named by the SHA-1 print, so the same certificate written twice lands in one file,
  // not two.
  if (!file.AddFormat("%s/%s.crt", folder, certificate->PrintSHA1.Text())) return false;
  return TZeltaFileAtomic::WriteFile(file.Text(), certificate->CertPEM.FileData, certificate->CertPEM.Count());
}

// The parent of a store folder.
std::string ParentOf(const char* path) {
  const char* slash = strrchr(path, '/');
  // The staging folders are made beside the store; e.g. "M/P/MY" gives "M/P", and a path with no
  // '/' gives ".".
  return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string(".");
}

// Puts the staging folder in the place of the store and removes what the store held.
bool SwapIntoStore(const char* staging, const char* store) {
  // If the exchange fails the store is untouched and only the staging folder is removed.
  if (!TZeltaFileAtomic::ExchangeFolders(staging, store)) {
    QVRP.DeleteDirectory(staging);
    return false;
  }
  // After the exchange the staging name holds the old store, so removing it drops the old
  // certificates; a failure there is only logged, since the new set is already in place.
  if (QVRP.DeleteDirectory(staging) != 0) ZLOG(ZLVL_ERROR, "Falha ao remover o diretorio PathStore=[%s]\n", staging);
  return true;
}

// The role a certificate is installed by: root and CA only as far as its content bears them out,
// since those go into the keychain and are trusted there.
uint32_t RoleToInstall(TZeltaCertificate* certificate) {
  // Example: a certificate labelled CERT_ROLE_ROOT that is CA:TRUE but not self-signed comes back
  // as CERT_ROLE_CA, is logged, and goes to "CA" instead of "ROOT".
  const uint32_t role = certificate->TrustedRole(certificate->CertTypeToSave);
  if (role != certificate->CertTypeToSave)
    ZLOG(ZLVL_ERROR, "Certificado nao e o que o papel diz, CertTypeToSave=[%u] instalado como=[%u] SubjectName=[%s]\n",
         certificate->CertTypeToSave, role, certificate->SubjectName.Text());
  return role;
}

bool IsAuthority(uint32_t role) { return role == CERT_ROLE_ROOT || role == CERT_ROLE_CA; }

// The certificate's file in the store of the role; root and CA also into the keychain.
bool InstallAs(TZeltaCertificate* certificate, uint32_t role, const char* ProviderNameCSP,
               const char* ProviderNamePIV) {
  TZeltaMemory PathStore;
  if (!TZeltaCertificateStore::GetPathStore(TZeltaCertificateStore::StoreNameOf(role), ProviderNameCSP, &PathStore))
    return false;
  if (!WriteCertFile(PathStore.Text(), certificate)) {
    ZLOG(ZLVL_ERROR, "Falha ao salvar Certificado, PathStore=[%s]\n", PathStore.Text());
    return false;
  }
  // The file is written before the keychain step, so a keychain failure returns false with the
  // file already in the store.
  if (IsAuthority(role)) return TZeltaKeyChain::InstallCert(certificate, ProviderNamePIV);
  return true;
}

}  // namespace

TZeltaCertificateStore::TZeltaCertificateStore() { ZLOG(ZLVL_TRACE, "<%s>\n", __func__); }

TZeltaCertificateStore::~TZeltaCertificateStore() { ZLOG(ZLVL_TRACE, "</%s>\n", __func__); }

const char* TZeltaCertificateStore::StoreNameOf(uint32_t certTypeToSave) {
  // Only 1 and 2 have stores of their own; CERT_ROLE_END_ENTITY, CERT_ROLE_PKCS7 and any other
  // value map to "MY".
  if (certTypeToSave == CERT_ROLE_ROOT) return "ROOT";
  if (certTypeToSave == CERT_ROLE_CA) return "CA";
  return "MY";
}

bool TZeltaCertificateStore::GetPathStore(const char* StoreName, const char* ProviderNameCSP, TZeltaMemory* PathStore) {
  ZTRACE();
  if (!StoreName || !ProviderNameCSP || !PathStore) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, StoreName=[%p] ProviderNameCSP=[%p] PathStore=[%p]\n",
         static_cast<const void*>(StoreName), static_cast<const void*>(ProviderNameCSP), static_cast<void*>(PathStore));
    return false;
  }
  // The names come from the configuration: they must not lead out of the work folder.
  if (!IsPlainName(StoreName) || !IsPlainName(ProviderNameCSP)) {
    ZLOG(ZLVL_ERROR, "Nome invalido, StoreName=[%s] ProviderNameCSP=[%s]\n", StoreName, ProviderNameCSP);
    return false;
  }
  const char* modulePath = QVRP.myAPP_ModulePath;
  if (!modulePath || !*modulePath) {
    ZLOG(ZLVL_ERROR, "Pasta do modulo nao definida, myAPP_ModulePath=[%p]\n", static_cast<const void*>(modulePath));
    return false;
  }
  // Cleared first so the result carries no earlier text; module folder M, provider P and store MY
  // give "M/P/MY".
  PathStore->Clear();
  if (!PathStore->AddFormat("%s/%s/%s", modulePath, ProviderNameCSP, StoreName)) return false;
  QVRP.CreatePath(PathStore->Text(), true);
  return true;
}

bool TZeltaCertificateStore::LoadCert(TLisTZeltaCertificate* listCert, const char* StoreName,
                                      const char* ProviderNameCSP) {
  ZTRACE();
  if (!listCert || !StoreName || !ProviderNameCSP) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, listCert=[%p] StoreName=[%p] ProviderNameCSP=[%p]\n",
         static_cast<void*>(listCert), static_cast<const void*>(StoreName), static_cast<const void*>(ProviderNameCSP));
    return false;
  }
  TZeltaMemory PathStore;
  if (!GetPathStore(StoreName, ProviderNameCSP, &PathStore)) {
    listCert->Clear();
    return false;
  }
  // Files are read through the opened folder, so the whole list comes from one folder even when
  // an installation exchanges the store meanwhile; a folder that was exchanged is read again.
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    // A failure to open ends the load at once, without a retry.
    int folderFd = open(PathStore.Text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
      ZLOG(ZLVL_ERROR, "Falha ao pesquisar no PathStore=[%s]\n", PathStore.Text());
      listCert->Clear();
      return false;
    }
    // Emptied on every attempt, so a retry never appends to entries read from an earlier,
    // exchanged folder.
    listCert->Clear();
    std::string failedName;
    LoadOutcome outcome = LoadFolder(folderFd, listCert, &failedName);
    // Checked while folderFd is still open; a folder found exchanged is read again whatever the
    // outcome, even LOAD_OK, so the list never reports a folder that is no longer the store.
    bool inPlace = FolderStillInPlace(folderFd, PathStore.Text());
    close(folderFd);
    if (!inPlace) {
      ZLOG(ZLVL_TRACE, "PathStore trocado durante a leitura, lendo de novo, PathStore=[%s]\n", PathStore.Text());
      continue;
    }
    if (outcome == LOAD_OK) return true;
    if (outcome == LOAD_NO_LISTING)
      ZLOG(ZLVL_ERROR, "Falha ao pesquisar no PathStore=[%s]\n", PathStore.Text());
    else if (outcome == LOAD_NO_ROOM)
      ZLOG(ZLVL_ERROR, "Falha ao adicionar certificado na lista, PathStore=[%s]\n", PathStore.Text());
    else
      ZLOG(ZLVL_ERROR, "Falha ao carregar certificado '%s/%s'\n", PathStore.Text(), failedName.c_str());
    listCert->Clear();
    return false;
  }
  ZLOG(ZLVL_ERROR, "PathStore trocado a cada leitura, PathStore=[%s]\n", PathStore.Text());
  listCert->Clear();
  return false;
}

bool TZeltaCertificateStore::RemoveAllCertProvider(const char* StoreName, const char* ProviderNameCSP) {
  ZTRACE();
  TZeltaMemory PathStore;
  // GetPathStore rejects a null or non-plain StoreName, so StoreName is non-null when joined into
  // the staging prefix below.
  if (!GetPathStore(StoreName, ProviderNameCSP, &PathStore)) return false;
  TZeltaMemory staging;
  if (!TZeltaFileAtomic::MakeTempFolder(ParentOf(PathStore.Text()).c_str(),
                                        (std::string(".") + StoreName + ".empty-").c_str(), &staging)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar o diretorio PathStore=[%s]\n", PathStore.Text());
    return false;
  }
  if (!SwapIntoStore(staging.Text(), PathStore.Text())) {
    ZLOG(ZLVL_ERROR, "Falha ao remover o diretorio PathStore=[%s]\n", PathStore.Text());
    return false;
  }
  return true;
}

bool TZeltaCertificateStore::InstallCert(TZeltaCertificate* certInstall, const char* ProviderNameCSP,
                                         const char* ProviderNamePIV) {
  ZTRACE();
  if (!certInstall || !ProviderNameCSP) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, certInstall=[%p] ProviderNameCSP=[%p]\n", static_cast<void*>(certInstall),
         static_cast<const void*>(ProviderNameCSP));
    return false;
  }
  // ProviderNamePIV is only passed on, for the keychain step of root and CA certificates.
  return InstallAs(certInstall, RoleToInstall(certInstall), ProviderNameCSP, ProviderNamePIV);
}

bool TZeltaCertificateStore::InstallListCert(TLisTZeltaCertificate* listCert, const char* ProviderNameCSP,
                                             const char* ProviderNamePIV) {
  ZTRACE();
  if (!listCert || !ProviderNameCSP) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, listCert=[%p] ProviderNameCSP=[%p]\n", static_cast<void*>(listCert),
         static_cast<const void*>(ProviderNameCSP));
    return false;
  }
  TZeltaMemory PathStore, staging;
  if (!GetPathStore("MY", ProviderNameCSP, &PathStore)) return false;
  // Staging starts empty, so an empty list leaves an empty "MY" after the exchange.
  if (!TZeltaFileAtomic::MakeTempFolder(ParentOf(PathStore.Text()).c_str(), ".MY.staging-", &staging)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar o diretorio PathStore=[%s]\n", PathStore.Text());
    return false;
  }
  for (unsigned long count = 0; count < listCert->Count(); ++count) {
    TZeltaCertificate* certTmp = listCert->Get(count);
    bool installed = false;
    // The role is worked out before the null check; for a null entry the value is never used,
    // since that branch only logs and fails.
    const uint32_t role = certTmp ? RoleToInstall(certTmp) : CERT_ROLE_END_ENTITY;
    if (!certTmp) {
      ZLOG(ZLVL_ERROR, "Falha ao recuperar o Certificado, certTmp=[%p] count=[%d]\n", static_cast<void*>(certTmp),
           static_cast<int>(count));
    } else if (IsAuthority(role)) {
      // Root and CA certificates go straight to their stores and the keychain, not into staging,
      // so they stay installed even when a later entry fails and "MY" is kept as it was.
      installed = InstallAs(certTmp, role, ProviderNameCSP, ProviderNamePIV);
    } else {
      installed = WriteCertFile(staging.Text(), certTmp);
      if (!installed) ZLOG(ZLVL_ERROR, "Falha ao salvar Certificado, PathStore=[%s]\n", staging.Text());
    }
    // Any failed entry discards the staging folder and leaves "MY" untouched.
    if (!installed) {
      QVRP.DeleteDirectory(staging.Text());
      return false;
    }
  }
  // Only the certificates written into staging end up in "MY".
  if (!SwapIntoStore(staging.Text(), PathStore.Text())) {
    ZLOG(ZLVL_ERROR, "Falha ao substituir o PathStore=[%s]\n", PathStore.Text());
    return false;
  }
  // From here on "MY" already holds the new set; a failed service check or container run returns
  // false without undoing the exchange.
  if (!TZeltaCertificateProvider::CheckServiceSmartCard(ProviderNamePIV)) {
    ZLOG(ZLVL_ERROR, "Falha na CheckServiceSmartCard\n");
    return false;
  }
  if (!TZeltaCertificateProvider::InstallSmartCard(nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na InstallSmartCard\n");
    return false;
  }
  return true;
}
