// TZeltaCertificate: the container readers (X.509 PEM and DER, PKCS#12, PKCS#7 PEM and DER) and
// the OpenSSL helpers they share. The PKCS#12 password is never written to the log.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificate_Internal.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// PEM readers get this instead of the default callback, which would prompt on the terminal.
int NoPassword(char* buffer, int size, int rwflag, void* userData) { return 0; }

// PKCS#12 files made with older tools cipher their contents with RC2 or DES, which OpenSSL 3
// keeps in its legacy provider. It is loaded once, on the first such file, beside the default
// provider (fallbacks kept, so the host program's own use of OpenSSL is unchanged).
// The provider's code lives in OpenSSL's own module folder, so it may outlive this library; the
// handle is kept for the process's life.
bool LoadLegacyProvider() {
  static std::once_flag once;
  static OSSL_PROVIDER* legacy = nullptr;
  std::call_once(once, [] { legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1); });
  return legacy != nullptr;
}

// The parse failed for want of a cipher or digest that only the legacy provider holds.
bool NeedsLegacyProvider(unsigned long error) {
  int library = ERR_GET_LIB(error);
  int reason = ERR_GET_REASON(error);
  return (library == ERR_LIB_EVP && (reason == EVP_R_UNSUPPORTED_ALGORITHM || reason == ERR_R_FETCH_FAILED)) ||
         (library == ERR_LIB_PKCS12 && reason == PKCS12_R_PKCS12_CIPHERFINAL_ERROR) || reason == ERR_R_UNSUPPORTED;
}

// PKCS12_parse, once more with the legacy provider when the file needs it.
bool ParsePKCS12(PKCS12* p12, const char* password, EVP_PKEY** key, X509** certificate) {
  if (PKCS12_parse(p12, password, key, certificate, nullptr) == 1) return true;
  bool legacy = false;
  for (unsigned long error; (error = ERR_peek_error()) != 0; ERR_get_error()) {
    if (NeedsLegacyProvider(error)) legacy = true;
    if (ERR_GET_LIB(error) == ERR_LIB_PKCS12 && ERR_GET_REASON(error) == PKCS12_R_MAC_VERIFY_FAILURE) break;
  }
  if (!legacy || !LoadLegacyProvider()) return false;
  ERR_clear_error();
  return PKCS12_parse(p12, password, key, certificate, nullptr) == 1;
}

}  // namespace

// ---- OpenSSL helpers --------------------------------------------------------------------------

const char* TZeltaCertificate_ErrorText(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return "";
  unsigned long code = ERR_get_error();
  if (code == 0) {
    snprintf(buffer, size, "%s", "sem erro do OpenSSL");
  } else {
    ERR_error_string_n(code, buffer, size);
  }
  return buffer;
}

BIO* TZeltaCertificate_ReadBIO(const TZeltaMemory* data) {
  if (data == nullptr || data->Count() == 0 || data->Count() > INT_MAX) return nullptr;
  return BIO_new_mem_buf(data->FileData, static_cast<int>(data->Count()));
}

bool TZeltaCertificate_TakeBIO(BIO* bio, TZeltaMemory* out) {
  char* bytes = nullptr;
  long length = BIO_get_mem_data(bio, &bytes);
  if (length <= 0 || bytes == nullptr) return false;
  return out->Add(bytes, static_cast<uint64_t>(length));
}

// ---- X.509 ------------------------------------------------------------------------------------

bool TZeltaCertificate::LoadCertFile_X509(TCertType certType) {
  ZTRACE();
  ERR_clear_error();
  BIO* bio = TZeltaCertificate_ReadBIO(&CertData);
  X509* certificate = nullptr;
  if (bio != nullptr) {
    certificate = certType == CERT_TYPE_X509_DER ? d2i_X509_bio(bio, nullptr)
                                                 : PEM_read_bio_X509(bio, nullptr, NoPassword, nullptr);
    BIO_free(bio);
  }
  if (certificate == nullptr) {
    char error[256];
    ZLOG(ZLVL_ERROR, "Falha na PEM_read_bio_X509 error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }
  HandleX509 = certificate;
  return LoadCert_ParseX509();
}

// ---- PKCS#12 ----------------------------------------------------------------------------------

bool TZeltaCertificate::LoadCertFile_PKCS12(TCertType certType, CertificateReqPassword reqPassword) {
  ZTRACE();
  ERR_clear_error();
  char error[256];
  BIO* bio = TZeltaCertificate_ReadBIO(&CertData);
  if (bio != nullptr) {
    HandlePKCS12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
  }
  if (HandlePKCS12 == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha na PEM_read_bio_X509 error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }

  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  bool parsed = ParsePKCS12(HandlePKCS12, nullptr, &key, &certificate);
  if (!parsed && reqPassword != nullptr) {
    unsigned long first = ERR_peek_error();
    if (ERR_GET_LIB(first) == ERR_LIB_PKCS12 && ERR_GET_REASON(first) == PKCS12_R_MAC_VERIFY_FAILURE) {
      TZeltaMemory password;
      if (reqPassword(this, &password)) {
        ERR_clear_error();
        parsed = ParsePKCS12(HandlePKCS12, password.Text(), &key, &certificate);
      } else {
        ZLOG(ZLVL_WARN, "Senha do PKCS12 não informada\n");
      }
    }
  }
  bool result = false;
  if (!parsed) {
    ZLOG(ZLVL_ERROR, "Falha na PKCS12_parse error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
  } else if (certificate == nullptr) {
    EVP_PKEY_free(key);
    ZLOG(ZLVL_ERROR, "PKCS12 sem certificado\n");
  } else {
    PrivateKey = key;
    HandleX509 = certificate;
    // A key of another kind leaves the RSA handle null; the certificate's own key is used then.
    RSAPrivateKey = key ? EVP_PKEY_get1_RSA(key) : nullptr;
    ERR_clear_error();
    result = LoadCert_ParseX509();
  }
  PKCS12_free(HandlePKCS12);
  HandlePKCS12 = nullptr;
  return result;
}

// ---- PKCS#7 -----------------------------------------------------------------------------------

bool TZeltaCertificate::LoadCertFile_PKCS7(TCertType certType, CertificateReqPassword reqPassword) {
  ZTRACE();
  ERR_clear_error();
  char error[256];
  BIO* bio = TZeltaCertificate_ReadBIO(&CertData);
  if (bio != nullptr) {
    HandlePKCS7 = certType == CERT_TYPE_PKCS7_DER ? d2i_PKCS7_bio(bio, nullptr)
                                                  : PEM_read_bio_PKCS7(bio, nullptr, NoPassword, nullptr);
    BIO_free(bio);
  }
  if (HandlePKCS7 == nullptr) {
    if (certType == CERT_TYPE_PKCS7_DER)
      ZLOG(ZLVL_ERROR, "Falha na d2i_PKCS7_bio error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    else
      ZLOG(ZLVL_ERROR, "Falha na PEM_read_bio_PKCS7 error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }

  int nid = OBJ_obj2nid(HandlePKCS7->type);
  STACK_OF(X509)* certificates = nullptr;
  if (nid == NID_pkcs7_signed) {
    if (HandlePKCS7->d.sign) certificates = HandlePKCS7->d.sign->cert;
  } else if (nid == NID_pkcs7_signedAndEnveloped) {
    if (HandlePKCS7->d.signed_and_enveloped) certificates = HandlePKCS7->d.signed_and_enveloped->cert;
  } else {
    ZLOG(ZLVL_ERROR, "Tipo NID_pkcs7_Type=[0x%x] invalido\n", static_cast<unsigned>(nid));
    return false;
  }
  if (certificates == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar lista de certificados, listCerts=[NULL]\n");
    return false;
  }

  if (CertList == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar lista de certificados, CertList=[NULL]\n");
    return false;
  }
  CertList->Clear();
  for (int i = 0; i < sk_X509_num(certificates); ++i) {
    TZeltaCertificate* entry = CertList->AddNewCert();
    if (entry == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha ao adicionar certificado na lista, count=[%d]\n", i);
      return false;
    }
    TZeltaMemory der;
    BIO* out = BIO_new(BIO_s_mem());
    bool written = out && i2d_X509_bio(out, sk_X509_value(certificates, i)) == 1 && TZeltaCertificate_TakeBIO(out, &der);
    BIO_free(out);
    if (!written) {
      ZLOG(ZLVL_WARN, "Certificado sem DER no PKCS7, count=[%d]\n", i);
      continue;
    }
    if (!entry->LoadCert_FromMemory(&der, reqPassword)) {
      ZLOG(ZLVL_ERROR, "Falha ao carregar certificado do PKCS7, count=[%d]\n", i);
      return false;
    }
  }
  return true;
}
