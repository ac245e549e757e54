// TZeltaCertificate: one X.509 certificate and everything the system reads from it (serial,
// prints, rebuilt issuer and subject names, validity, DER and PEM forms, role, RSA key parts),
// loaded from PKCS#12, PKCS#7 (PEM or DER) or X.509 (PEM or DER). The only user of OpenSSL
// libcrypto in the system.
//
// Map of the implementation:
//   TZeltaCertificate.cpp             life cycle, Clear, loading entry points, PEM form, raw RSA
//   TZeltaCertificate_Containers.cpp  the X.509, PKCS#12 and PKCS#7 readers
//   TZeltaCertificate_Parse.cpp       key parts, serial, prints, names and validity dates
//   TZeltaCertificate_Role.cpp        root, CA or end entity by the certificate's content
#pragma once

#include <cstdint>

#include "TZeltaDateTime.h"
#include "TZeltaMemory.h"

// OpenSSL handles, kept opaque here so that users of the class need no OpenSSL headers.
struct PKCS12_st;
struct pkcs7_st;
struct x509_st;
struct rsa_st;
struct evp_pkey_st;
struct X509_name_st;

class TZeltaCertificate;
class TLisTZeltaCertificate;
class TZeltaTLV;

// The container a certificate is read from.
typedef uint32_t TCertType;
enum : TCertType {
  CERT_TYPE_PKCS12 = 0,     // PKCS#12 (DER)
  CERT_TYPE_PKCS7_PEM = 1,
  CERT_TYPE_PKCS7_DER = 2,
  CERT_TYPE_X509_PEM = 3,
  CERT_TYPE_X509_DER = 4,
  CERT_TYPE_NONE = 5,       // nothing loaded
};

// Role of a loaded certificate (CertTypeToSave).
enum : uint32_t {
  CERT_ROLE_ROOT = 1,
  CERT_ROLE_CA = 2,
  CERT_ROLE_END_ENTITY = 4,
  CERT_ROLE_PKCS7 = 8,
};

// Asked for the password of a PKCS#12 container whose MAC check failed without one: fills the
// buffer and returns true, or returns false to give up.
typedef signed char (*CertificateReqPassword)(TZeltaCertificate* certificate, TZeltaMemory* password);

class TZeltaCertificate {
 public:
  TZeltaCertificate();
  ~TZeltaCertificate();
  TZeltaCertificate(const TZeltaCertificate&) = delete;
  TZeltaCertificate& operator=(const TZeltaCertificate&) = delete;

  bool Clear();

  // Loading: true on success; on failure the object is cleared. Without a type the containers
  // are tried in the order PKCS#12, PKCS#7 PEM, PKCS#7 DER, X.509 PEM, X.509 DER.
  bool LoadCert_FromMemory(TZeltaMemory* certData, CertificateReqPassword reqPassword);
  bool LoadCert_FromMemory(TCertType certType, TZeltaMemory* certData, CertificateReqPassword reqPassword);
  bool LoadCert_FromMemory(TCertType certType, const char* buffer, unsigned long length,
                           CertificateReqPassword reqPassword);
  bool LoadCert_FromFile(const char* fileName, CertificateReqPassword reqPassword);
  bool LoadCert_FromFile(TCertType certType, const char* fileName, CertificateReqPassword reqPassword);

  // The role the certificate's content bears out: CERT_ROLE_ROOT when it is self-signed with
  // CA:TRUE, CERT_ROLE_CA with CA:TRUE otherwise, else CERT_ROLE_END_ENTITY (also when nothing is
  // loaded).
  uint32_t RoleFromContent() const;
  // The role to keep for a root or CA label given from outside: the label when the content bears
  // it out, a root label on a CA gives CERT_ROLE_CA, anything that is no CA CERT_ROLE_END_ENTITY.
  // Other labels are kept as they are.
  uint32_t TrustedRole(uint32_t label) const;

  // Raw RSA with the certificate's public key and no padding; length must be the key size.
  bool PublicKeyEncryptDecrypt(signed char isEncrypt, const char* input, char* output, unsigned int length);

  // The normalised PEM text of a certificate from its Base64 (or PEM) text: for type 3 the line
  // ends and the BEGIN/END lines are dropped and the Base64 re-wrapped in 64-character lines;
  // every other type copies the input as it is.
  bool FormatCert_ToRead(TCertType certType, const TZeltaMemory* input, TZeltaMemory* output);

 private:
  bool LoadCertFile_X509(TCertType certType);
  bool LoadCertFile_PKCS12(TCertType certType, CertificateReqPassword reqPassword);
  bool LoadCertFile_PKCS7(TCertType certType, CertificateReqPassword reqPassword);
  bool LoadCert_ParseX509();
  bool LoadCert_GetInfo();
  bool LoadCert_GetX509String(X509_name_st* name, TZeltaMemory* resultDER, TZeltaMemory* resultNameCO);
  // Loading one container type into a cleared object; the entry points clear on failure.
  bool LoadTyped(TCertType certType, const TZeltaMemory* certData, CertificateReqPassword reqPassword);
  bool StoreKeyPart(bool fromPrivateKey, unsigned index, const TZeltaMemory* value);

 public:
  TLisTZeltaCertificate* CertList;  // owned; the certificates of a loaded PKCS#7 container
  TZeltaMemory CertData;
  TZeltaMemory CertDER;
  TZeltaMemory CertPEM;
  TZeltaMemory DeviceName;
  TZeltaMemory CertName;
  uint16_t KeyLenght;  // RSA modulus size in bytes
  TZeltaMemory KeyModulus;
  TZeltaMemory KeyExponentPriv;
  TZeltaMemory KeyExponentPub;
  TZeltaMemory KeyPrime1;
  TZeltaMemory KeyPrime2;
  TZeltaMemory KeyExponent1;
  TZeltaMemory KeyExponent2;
  TZeltaMemory KeyCoefficient;
  PKCS12_st* HandlePKCS12;
  pkcs7_st* HandlePKCS7;
  x509_st* HandleX509;
  rsa_st* RSAPublicKey;
  rsa_st* RSAPrivateKey;
  evp_pkey_st* PrivateKey;
  TCertType CertTypeLoaded;
  uint32_t CertTypeToSave;
  TZeltaMemory NotAfter;
  TZeltaMemory PrintSHA1;
  TZeltaMemory PrintSHA256;
  TZeltaMemory IssuerDER;
  TZeltaMemory IssuerCN;
  TZeltaMemory SubjectDER;
  TZeltaMemory SubjectName;
  TZeltaMemory SerialNumber;
  TZeltaMemory SerialNumberDER;
  TZeltaDateTime DateNotBefore;
  TZeltaDateTime DateNotAfter;
};
