// Keychain certificates and token items.
#include "TZeltaKeyChain.h"

#include <string>
#include <vector>

#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaDebug.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaTokenConfigPlatform.h"

namespace {

// A reference released at the end of the scope.
class CertificateRef {
 public:
  // Ref is null when the DER cannot be decoded, and every caller checks this before use.
  explicit CertificateRef(const TZeltaMemory& der)
      : Ref(TZeltaKeyChainPlatform::CertificateCreateFromData(der.FileData, der.Count())) {}
  ~CertificateRef() { TZeltaKeyChainPlatform::Release(Ref); }
  // Copying is deleted so each Ref is released exactly once, by the destructor.
  CertificateRef(const CertificateRef&) = delete;
  CertificateRef& operator=(const CertificateRef&) = delete;
  TZeltaSecCertificate* Ref;
};

// The last configuration of the registered token drivers, both written to the system log.
bool LastDriverConfiguration(const char* caller, TZeltaTokenDriverConfiguration* out) {
  // The driver configurations are read fresh on each call; an empty list is treated like a failed
  // read.
  std::vector<TZeltaTokenDriverConfiguration> drivers;
  if (!TZeltaTokenDriverConfiguration::DriverConfigurations(&drivers) || drivers.empty()) {
    ZLOG(ZLVL_ERROR,
         "Falha ao criar tokenDriverConfiguration, verifique se a rotina '%s' esta sendo chamada dentro do APP do "
         "APPEX.\n",
         caller);
    return false;
  }
  // Joins the ClassIDs as "a, b, c" for one log line; the last configuration is the one returned.
  std::string dictionary;
  for (const TZeltaTokenDriverConfiguration& driver : drivers)
    dictionary += (dictionary.empty() ? "" : ", ") + driver.ClassID;
  *out = drivers.back();
  ZLOG(ZLVL_SYSLOG, "driverConfigurations=[{%s}]\n", dictionary.c_str());
  ZLOG(ZLVL_SYSLOG, "tokenDriverConfiguration=[%s]\n", out->ClassID.c_str());
  return true;
}

}  // namespace

// A null text is logged as an empty string.
void DebugOSStatus(int osResult, const char* text) {
  ZLOG(ZLVL_ERROR, "%s, osResult=[%d] osResult=[%s]\n", text ? text : "", osResult,
       TZeltaKeyChainPlatform::CopyErrorMessageString(osResult));
}

bool TZeltaKeyChain::DeleteCertificate(TZeltaCertificate* certDelete) {
  ZTRACE();
  if (!certDelete) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, certDelete=[%p]\n", static_cast<void*>(certDelete));
    return false;
  }
  // The DER is decoded so the delete matches this exact certificate, not just its label.
  CertificateRef certificate(certDelete->CertDER);
  if (!certificate.Ref) {
    DebugOSStatus(ZSEC_DECODE, "KeyChain: Falha na SecCertificateCreateFromData");
    return false;
  }
  // The label alone would also take other certificates of the same subject name.
  TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, certDelete->SubjectName.Text(), nullptr, certificate.Ref, false};
  int32_t status = TZeltaKeyChainPlatform::ItemDelete(&query);
  if (status == ZSEC_SUCCESS) {
    ZLOG(ZLVL_INFO, "Apagou Certificado com sucesso\n");
    return true;
  }
  // A missing item counts as success, so InstallCert can always delete before adding.
  if (status == ZSEC_ITEM_NOT_FOUND || status == ZSEC_INVALID_ITEM_REF) return true;
  DebugOSStatus(status, "Falha na SecItemDelete do Certificate");
  return false;
}

bool TZeltaKeyChain::InstallCert(TZeltaCertificate* certInstall, const char* ProviderNamePIV) {
  ZTRACE();
  if (!certInstall) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, certInstall=[%p]\n", static_cast<void*>(certInstall));
    return false;
  }
  ZLOG(ZLVL_INFO, "Instalando no KeyChain, ProviderNamePIV=[%s] SubjectName=[%s]\n",
       ProviderNamePIV ? ProviderNamePIV : "", certInstall->SubjectName.Text());
  // Decoding first means a certificate that will not decode fails before the existing keychain
  // item is deleted.
  CertificateRef certificate(certInstall->CertDER);
  if (!certificate.Ref) {
    DebugOSStatus(ZSEC_DECODE, "KeyChain: Falha na SecCertificateCreateFromData");
    return false;
  }
  // Any older item for this certificate is removed before the add; a failed delete stops the
  // install.
  if (!DeleteCertificate(certInstall)) return false;
  TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, certInstall->SubjectName.Text(), nullptr, certificate.Ref, false};
  int32_t status = TZeltaKeyChainPlatform::ItemAdd(&query, nullptr);
  if (status != ZSEC_SUCCESS) {
    DebugOSStatus(status, "KeyChain: Falha na SecItemAdd do Certificado");
    return false;
  }
  return true;
}

bool TZeltaKeyChain::CreateToken(TLisTZeltaCertificate* listCert, const char* NameOfToken) {
  ZTRACE();
  // An empty token name is rejected like a null one.
  if (!listCert || !NameOfToken || !*NameOfToken) {
    ZLOG(ZLVL_ERROR, "Parametro invalido listCert=[%p] NameOfToken=[%p]\n", static_cast<void*>(listCert),
         static_cast<const void*>(NameOfToken));
    return false;
  }
  // An empty list is an error here; UpdateTokenFromStore sends an empty store to RemoveToken
  // instead.
  if (listCert->Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum item a ser instalado, listCert->Count()=[%d]\n", static_cast<int>(listCert->Count()));
    return false;
  }
  std::vector<TZeltaTokenKeychainItem> items;
  // Each certificate adds two items, so n certificates give 2n items. A failure on any of them
  // returns before the driver is touched, and the token keeps the items it offered before.
  for (unsigned long i = 0; i < listCert->Count(); ++i) {
    TZeltaCertificate* certTmp = listCert->Get(i);
    if (!certTmp) {
      ZLOG(ZLVL_ERROR, "Falha ao recuperar o Certificado, certTmp=[%p] count=[%d]\n", static_cast<void*>(certTmp),
           static_cast<int>(i));
      return false;
    }
    CertificateRef certificate(certTmp->CertDER);
    if (!certificate.Ref) {
      DebugOSStatus(ZSEC_DECODE, "KeyChain: Falha na SecCertificateCreateFromData");
      return false;
    }
    // For serial "01A2" the certificate item gets the ID "KEY:01A2" and the key item the ID
    // "01A2".
    std::string keyID = std::string("KEY:") + certTmp->SerialNumber.Text();
    TZeltaTokenKeychainItem certificateItem, keyItem;
    if (!TZeltaTokenKeychainItem::Certificate(certificate.Ref, keyID.c_str(), &certificateItem) ||
        !TZeltaTokenKeychainItem::Key(certificate.Ref, certTmp->SerialNumber.Text(), &keyItem)) {
      ZLOG(ZLVL_ERROR, "Falha ao criar os itens do token, SerialNumber=[%s]\n", certTmp->SerialNumber.Text());
      return false;
    }
    // The key is offered for signing and login but not for decryption.
    keyItem.CanSign = true;
    keyItem.CanDecrypt = false;
    keyItem.SuitableForLogin = true;
    items.push_back(certificateItem);
    items.push_back(keyItem);
  }
  TZeltaTokenDriverConfiguration driver;
  // Uses the last registered driver configuration; without one the token is left unchanged.
  if (!LastDriverConfiguration(__func__, &driver)) return false;
  TZeltaTokenConfiguration configuration;
  // The items are written only after the token configuration for NameOfToken has been added.
  if (!driver.AddTokenConfiguration(NameOfToken, &configuration)) {
    ZLOG(ZLVL_ERROR, "Falha na addTokenConfigurationForTokenInstanceID\n");
    return false;
  }
  if (!configuration.SetKeychainItems(items)) {
    ZLOG(ZLVL_ERROR, "Falha ao gravar os itens do token, NameOfToken=[%s]\n", NameOfToken);
    return false;
  }
  ZLOG(ZLVL_INFO, "Token publicado: %s\n", configuration.Describe().c_str());
  return true;
}

bool TZeltaKeyChain::RemoveToken(const char* NameOfToken) {
  ZTRACE();
  if (!NameOfToken || !*NameOfToken) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NameOfToken=[%p]\n", static_cast<const void*>(NameOfToken));
    return false;
  }
  TZeltaTokenDriverConfiguration driver;
  // Returns true once the name is valid: a missing driver configuration is only logged, and the
  // removal's own return value is not used.
  if (LastDriverConfiguration(__func__, &driver)) driver.RemoveTokenConfiguration(NameOfToken);
  return true;
}

bool TZeltaKeyChain::UpdateTokenFromStore(const char* ProviderNameCSP, const char* NameOfToken) {
  ZTRACE();
  if (!ProviderNameCSP || !*ProviderNameCSP || !NameOfToken || !*NameOfToken) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ProviderNameCSP=[%p] NameOfToken=[%p]\n",
         static_cast<const void*>(ProviderNameCSP), static_cast<const void*>(NameOfToken));
    return false;
  }
  TLisTZeltaCertificate listCert;
  // Only the "MY" store of the given provider is read.
  if (!TZeltaCertificateStore::LoadCert(&listCert, "MY", ProviderNameCSP)) {
    ZLOG(ZLVL_ERROR, "Falha ao carregar o repositorio MY, ProviderNameCSP=[%s]\n", ProviderNameCSP);
    return false;
  }
  if (listCert.Count() == 0) {
    // No certificates: the token must not keep offering the ones that are gone.
    ZLOG(ZLVL_INFO, "Repositorio MY vazio, removendo o token, NameOfToken=[%s]\n", NameOfToken);
    // An empty store removes the token instead of publishing an empty item list.
    return RemoveToken(NameOfToken);
  }
  return CreateToken(&listCert, NameOfToken);
}
