// TZeltaCertificate: life cycle, Clear, the loading entry points, the normalised PEM form and the
// raw public-key operation. The container readers are in TZeltaCertificate_Containers.cpp, the
// derived fields in TZeltaCertificate_Parse.cpp.
#include "TZeltaCertificate.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstring>
#include <new>

#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate_Internal.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// FormatCert_ToRead strips these markers from PEM input and writes them back around the rewrapped
// body.
const char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
const char kPemEnd[] = "-----END CERTIFICATE-----";
// Each body line of the normalised PEM holds 64 base64 characters; only the last line may be
// shorter.
constexpr uint64_t kPemLine = 64;

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------

TZeltaCertificate::TZeltaCertificate()
    : CertList(nullptr),
      KeyLenght(0),
      HandlePKCS12(nullptr),
      HandlePKCS7(nullptr),
      HandleX509(nullptr),
      RSAPublicKey(nullptr),
      RSAPrivateKey(nullptr),
      PrivateKey(nullptr),
      CertTypeLoaded(CERT_TYPE_NONE),
      CertTypeToSave(0) {
  ZTRACE();
  // Loads the library's error strings, so the errors this class logs can be read as text.
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // Allocated with nothrow, so CertList may be null; Clear and the destructor check it before use.
  CertList = new (std::nothrow) TLisTZeltaCertificate();
  Clear();
}

TZeltaCertificate::~TZeltaCertificate() {
  ZTRACE();
  Clear();
  delete CertList;
  CertList = nullptr;
}

// Empties every buffer, frees every OpenSSL handle and resets the type fields. Each pointer is
// nulled after it is freed, so a second call frees nothing twice. The loaders call Clear on every
// failure, so a failed load never leaves part of an earlier certificate behind.
bool TZeltaCertificate::Clear() {
  ZTRACE();
  TZeltaMemory* buffers[] = {&CertData,       &CertDER,         &CertPEM,        &DeviceName,   &CertName,
                             &KeyModulus,     &KeyExponentPriv, &KeyExponentPub, &KeyPrime1,    &KeyPrime2,
                             &KeyExponent1,   &KeyExponent2,    &KeyCoefficient, &NotAfter,     &PrintSHA1,
                             &PrintSHA256,    &IssuerDER,       &IssuerCN,       &SubjectDER,   &SubjectName,
                             &SerialNumber,   &SerialNumberDER};
  for (TZeltaMemory* buffer : buffers) buffer->Clear();
  if (HandlePKCS12) PKCS12_free(HandlePKCS12);
  if (HandlePKCS7) PKCS7_free(HandlePKCS7);
  if (HandleX509) X509_free(HandleX509);
  if (RSAPublicKey) RSA_free(RSAPublicKey);
  if (RSAPrivateKey) RSA_free(RSAPrivateKey);
  if (PrivateKey) EVP_PKEY_free(PrivateKey);
  HandlePKCS12 = nullptr;
  HandlePKCS7 = nullptr;
  HandleX509 = nullptr;
  RSAPublicKey = nullptr;
  RSAPrivateKey = nullptr;
  PrivateKey = nullptr;
  if (CertList) CertList->Clear();
  DateNotBefore = TZeltaDateTime();
  DateNotAfter = TZeltaDateTime();
  CertTypeLoaded = CERT_TYPE_NONE;
  CertTypeToSave = 0;
  KeyLenght = 0;
  return true;
}

// ---- loading ----------------------------------------------------------------------------------

bool TZeltaCertificate::LoadCert_FromMemory(TZeltaMemory* certData, CertificateReqPassword reqPassword) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s certData=[%p]>\n", __func__, static_cast<void*>(certData));
  if (certData == nullptr) {
    ZLOG(ZLVL_WARN, "Parametro invalido, certData=[%p]\n", static_cast<void*>(certData));
    Clear();
    return false;
  }
  // A copy: the caller's buffer may be one of this object's own fields, which Clear empties.
  TZeltaMemory input;
  bool result = false;
  if (certData->Count() == 0) {
    ZLOG(ZLVL_WARN, "Certificado sem dados, certData=[%p] len=[0]\n", static_cast<void*>(certData));
  } else if (input.Add(certData)) {
    // Clear runs only after the copy is made, because certData may be one of the buffers it
    // empties.
    Clear();
    // Tries each type in enum order, from CERT_TYPE_PKCS12 up to CERT_TYPE_X509_DER, and stops at
    // the first that loads. Each typed attempt clears the object when it fails, so the next type
    // starts empty.
    for (TCertType type = CERT_TYPE_PKCS12; !result && type <= CERT_TYPE_X509_DER; ++type)
      result = LoadCert_FromMemory(type, &input, reqPassword);
  }
  if (!result) Clear();
  ZLOG(ZLVL_TRACE, "</%s result=[%d] CertTypeLoaded=[%u]>\n", __func__, result, CertTypeLoaded);
  return result;
}

bool TZeltaCertificate::LoadCert_FromMemory(TCertType certType, TZeltaMemory* certData,
                                            CertificateReqPassword reqPassword) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s certType=[%u] certData=[%p]>\n", __func__, certType, static_cast<void*>(certData));
  bool result = false;
  TZeltaMemory input;
  // Type values past CERT_TYPE_X509_DER are refused before the data is looked at.
  if (certType > CERT_TYPE_X509_DER) {
    ZLOG(ZLVL_WARN, "certType=[%d] não implementado\n", static_cast<int>(certType));
  } else if (certData == nullptr) {
    ZLOG(ZLVL_WARN, "Parametro invalido, certData=[%p]\n", static_cast<void*>(certData));
  } else if (certData->Count() == 0) {
    ZLOG(ZLVL_WARN, "Certificado sem dados, certData=[%p] len=[0]\n", static_cast<void*>(certData));
  } else if (input.Add(certData)) {
    Clear();
    result = LoadTyped(certType, &input, reqPassword);
  }
  if (!result) Clear();
  // Errors left queued would be read by the next OpenSSL user on this thread (TLS in libcurl).
  ERR_clear_error();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result);
  return result;
}

// A null buffer is accepted only with length 0. It then gives empty input, which the typed load
// refuses as data-less.
bool TZeltaCertificate::LoadCert_FromMemory(TCertType certType, const char* buffer, unsigned long length,
                                            CertificateReqPassword reqPassword) {
  ZTRACE();
  TZeltaMemory input;
  if (buffer == nullptr && length > 0) {
    ZLOG(ZLVL_WARN, "Parametro invalido, buffer=[%p] len=[%lu]\n", static_cast<const void*>(buffer), length);
    Clear();
    return false;
  }
  if (length > 0 && !input.Add(buffer, length)) {
    Clear();
    return false;
  }
  return LoadCert_FromMemory(certType, &input, reqPassword);
}

bool TZeltaCertificate::LoadCert_FromFile(const char* fileName, CertificateReqPassword reqPassword) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s fileName=[%s]>\n", __func__, fileName ? fileName : "(null)");
  // Cleared first, so a null fileName also leaves the object empty.
  Clear();
  bool result = false;
  if (fileName == nullptr) {
    ZLOG(ZLVL_WARN, "Parametro invalido, fileName=[%p]\n", static_cast<const void*>(fileName));
  } else {
    // Reads the file again for each type tried, with the same order and first-match rule as the
    // memory loader.
    for (TCertType type = CERT_TYPE_PKCS12; !result && type <= CERT_TYPE_X509_DER; ++type)
      result = LoadCert_FromFile(type, fileName, reqPassword);
  }
  if (!result) Clear();
  ZLOG(ZLVL_TRACE, "</%s result=[%d] CertTypeLoaded=[%u]>\n", __func__, result, CertTypeLoaded);
  return result;
}

bool TZeltaCertificate::LoadCert_FromFile(TCertType certType, const char* fileName,
                                          CertificateReqPassword reqPassword) {
  ZTRACE();
  TZeltaMemory data;
  if (fileName == nullptr) {
    ZLOG(ZLVL_WARN, "Parametro invalido, fileName=[%p]\n", static_cast<const void*>(fileName));
    Clear();
    return false;
  }
  // A missing, unreadable or empty file ends the load here, before any type is tried.
  if (!data.LoadFromFile(fileName)) {
    ZLOG(ZLVL_ERROR, "Falha ao ler arquivo do certificado (ausente, ilegivel ou vazio), fileName=[%s]\n", fileName);
    Clear();
    return false;
  }
  return LoadCert_FromMemory(certType, &data, reqPassword);
}

// PKCS#7 input returns early with the role fixed to CERT_ROLE_PKCS7, and CertDER, CertPEM and
// CertName stay empty. Other types go through the PKCS#12 or X.509 reader, then LoadCert_GetInfo.
// The certificate is then encoded to DER, turned into normalised PEM, given its role, and named by
// an upper-cased copy of PrintSHA1. CertTypeLoaded is set only once every step has passed.
bool TZeltaCertificate::LoadTyped(TCertType certType, const TZeltaMemory* certData,
                                  CertificateReqPassword reqPassword) {
  // Normalises PEM input into CertData; every other type is copied there unchanged.
  if (!FormatCert_ToRead(certType, certData, &CertData)) return false;

  if (certType == CERT_TYPE_PKCS7_PEM || certType == CERT_TYPE_PKCS7_DER) {
    if (!LoadCertFile_PKCS7(certType, reqPassword)) {
      ZLOG(ZLVL_ERROR, "Falha ao carregar certificado, LoadCertFile_PKCS7\n");
      return false;
    }
    CertTypeToSave = CERT_ROLE_PKCS7;
    CertTypeLoaded = certType;
    ZLOG(ZLVL_INFO, "Loaded: CertTypeLoaded=[0x%02X] CertTypeToSave=[0x%02X] \n", CertTypeLoaded, CertTypeToSave);
    return true;
  }
  if (certType == CERT_TYPE_PKCS12) {
    if (!LoadCertFile_PKCS12(certType, reqPassword)) {
      ZLOG(ZLVL_ERROR, "Falha ao carregar certificado, LoadCertFile_PKCS12\n");
      return false;
    }
  } else if (!LoadCertFile_X509(certType)) {
    ZLOG(ZLVL_ERROR, "Falha ao carregar certificado, LoadCertFile_X509\n");
    return false;
  }
  if (!LoadCert_GetInfo()) return false;

  // Encodes HandleX509 as DER through a memory BIO and moves the bytes into CertDER; der is freed
  // whether or not the write worked.
  BIO* der = BIO_new(BIO_s_mem());
  bool written = der && i2d_X509_bio(der, HandleX509) == 1 && TZeltaCertificate_TakeBIO(der, &CertDER);
  BIO_free(der);
  if (!written) {
    char error[256];
    ZLOG(ZLVL_ERROR, "Falha na i2d_X509_bio error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }

  TZeltaMemory base64;
  // A base64 filter is pushed onto a memory sink. BIO_flush writes out the last partial group, and
  // without it the encoding would lose its tail.
  BIO* filter = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  if (filter && sink) {
    BIO* chain = BIO_push(filter, sink);
    // The whole of CertDER must pass through in one write; a short count counts as failure.
    written = BIO_write(chain, CertDER.FileData, static_cast<int>(CertDER.Count())) ==
                  static_cast<int>(CertDER.Count()) &&
              BIO_flush(chain) == 1 && TZeltaCertificate_TakeBIO(sink, &base64);
    // Once chained, BIO_free_all frees both filter and sink. The else branch frees them one by one
    // because they were never joined.
    BIO_free_all(chain);
  } else {
    BIO_free(filter);
    BIO_free(sink);
    written = false;
  }
  // The base64 text goes through the PEM normaliser, which drops its line breaks and rewraps it at
  // 64 characters between the markers.
  if (!written || !FormatCert_ToRead(CERT_TYPE_X509_PEM, &base64, &CertPEM)) {
    ZLOG(ZLVL_ERROR, "Falha ao gerar PEM do certificado\n");
    return false;
  }

  CertTypeToSave = RoleFromContent();

  CertName.Clear();
  // CertName is cleared first, so a second call does not append to an older name.
  if (!CertName.Add(&PrintSHA1) || CertName.ToUpper() != QVERR_SUCCESS) return false;

  CertTypeLoaded = certType;
  ZLOG(ZLVL_INFO, "Loaded: CertTypeLoaded=[0x%02X] CertTypeToSave=[0x%02X] \n", CertTypeLoaded, CertTypeToSave);
  return true;
}

// ---- PEM form ---------------------------------------------------------------------------------

bool TZeltaCertificate::FormatCert_ToRead(TCertType certType, const TZeltaMemory* input, TZeltaMemory* output) {
  if (input == nullptr || output == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, input=[%p] output=[%p]\n", static_cast<const void*>(input),
         static_cast<void*>(output));
    return false;
  }
  TZeltaMemory body;
  if (input->Count() > 0 && !body.Add(input)) return false;
  // Types other than PEM are copied byte for byte into output.
  if (certType != CERT_TYPE_X509_PEM) return output->LoadFromMemory(body.FileData, body.Count());

  // Removes the line breaks and markers, leaving the bare base64 body for rewrapping.
  if (!body.DeleteString("\n") || !body.DeleteString("\r") || !body.DeleteString(kPemBegin) ||
      !body.DeleteString(kPemEnd))
    return false;
  // An empty body yields just the begin marker, a newline and the end marker.
  TZeltaMemory text;
  bool ok = text.Add(kPemBegin) && text.Add("\n");
  for (uint64_t pos = 0; ok && pos < body.Count(); pos += kPemLine) {
    // For a 100-character body this gives a line of 64 and one of 36, each followed by a newline,
    // then the end marker with no trailing newline.
    uint64_t line = body.Count() - pos < kPemLine ? body.Count() - pos : kPemLine;
    ok = text.Add(body.FileData + pos, line) && text.Add("\n");
  }
  ok = ok && text.Add(kPemEnd);
  return ok && output->LoadFromMemory(text.FileData, text.Count());
}

// ---- raw public-key operation -----------------------------------------------------------------

bool TZeltaCertificate::PublicKeyEncryptDecrypt(signed char isEncrypt, const char* input, char* output,
                                                unsigned int length) {
  // Runs the raw public-key operation with RSA_NO_PADDING. input must be exactly RSA_size bytes
  // long, for example 256 for a 2048-bit key, and output must hold that many. isEncrypt picks
  // RSA_public_encrypt over RSA_public_decrypt.
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s isEncrypt=[%d] lenBuffInput=[%u]>\n", __func__, isEncrypt, length);
  if (RSAPublicKey == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, rsaPublicKey=[%p] não foi carregada\n", static_cast<void*>(RSAPublicKey));
    return false;
  }
  int keySize = RSA_size(RSAPublicKey);
  // The INT_MAX check comes before the cast to int, so a huge length cannot wrap around to equal
  // keySize.
  if (input == nullptr || output == nullptr || length > INT_MAX || static_cast<int>(length) != keySize) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, buffInput=[%p] buffOutput=[%p] lenBuffInput=[%d] RSA_size=[%d]\n",
         static_cast<const void*>(input), static_cast<void*>(output), static_cast<int>(length), keySize);
    return false;
  }
  const unsigned char* from = reinterpret_cast<const unsigned char*>(input);
  unsigned char* to = reinterpret_cast<unsigned char*>(output);
  int computed = isEncrypt ? RSA_public_encrypt(keySize, from, to, RSAPublicKey, RSA_NO_PADDING)
                           : RSA_public_decrypt(keySize, from, to, RSAPublicKey, RSA_NO_PADDING);
  // Success only when the operation returns the full key size.
  bool result = computed == keySize;
  if (!result) {
    char error[256];
    if (isEncrypt)
      ZLOG(ZLVL_ERROR, "Falha na RSA_public_encrypt lenComputed=[%d] lenBuffInput=[%d] error=[%s]\n", computed, keySize,
           TZeltaCertificate_ErrorText(error, sizeof(error)));
    else
      ZLOG(ZLVL_ERROR, "Falha na RSA_public_decrypt lenComputed=[%d] lenBuffInput=[%d] error=[%s]\n", computed, keySize,
           TZeltaCertificate_ErrorText(error, sizeof(error)));
    // The error text has already been read for the log; clearing the queue keeps it from reaching
    // the next OpenSSL user on this thread.
    ERR_clear_error();
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result);
  return result;
}
