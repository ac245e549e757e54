// Shared by the object tests: a scratch product with fixture certificates installed in the local
// store "MY", the object list built from it, attribute reads, and the values OpenSSL reads from
// the same certificate files.
#pragma once

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ProviderTestSupport.h"
#include "TQVListObjectPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TQVObjectPKCS11.h"

namespace p11test {

typedef std::vector<uint8_t> Bytes;

inline Bytes ULongBytes(CK_ULONG value) {
  Bytes bytes(sizeof(value));
  memcpy(bytes.data(), &value, sizeof(value));
  return bytes;
}
inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline Bytes StripZeros(Bytes value) {
  while (value.size() > 1 && value[0] == 0) value.erase(value.begin());
  return value;
}

// What OpenSSL reads from a certificate file.
struct Reference {
  Bytes der, subject, issuer, serialDER, modulus, exponent;
  std::string serialText, sha1Text, start, end;
  unsigned keyBytes = 0;
  unsigned long modulusBits = 0;  // OpenSSL's count
};

inline std::string DateText(const ASN1_TIME* time) {
  struct tm fields {};
  if (ASN1_TIME_to_tm(time, &fields) != 1) return "";
  // Dates are shown in the configured UTC offset.
  time_t seconds = timegm(&fields) + QVRP.TimeZoneUTC_Sec;
  struct tm local {};
  gmtime_r(&seconds, &local);
  char text[40];
  snprintf(text, sizeof(text), "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

template <typename T, typename F>
Bytes Der(T* object, F encode) {
  int length = encode(object, nullptr);
  Bytes bytes(length > 0 ? length : 0);
  unsigned char* at = bytes.data();
  if (length > 0) encode(object, &at);
  return bytes;
}

inline Bytes BigBytes(const BIGNUM* number) {
  Bytes bytes(BN_num_bytes(number));
  BN_bn2bin(number, bytes.data());
  return bytes;
}

inline Reference ReadReference(const std::string& pemPath) {
  Reference r;
  FILE* file = fopen(pemPath.c_str(), "r");
  if (!file) return r;
  X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  if (!x509) return r;
  r.der = Der(x509, i2d_X509);
  r.subject = Der(X509_get_subject_name(x509), i2d_X509_NAME);
  r.issuer = Der(X509_get_issuer_name(x509), i2d_X509_NAME);
  r.serialDER = Der(X509_get_serialNumber(x509), i2d_ASN1_INTEGER);
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get_serialNumber(x509), nullptr);
  char* hex = BN_bn2hex(serial);
  r.serialText = hex;
  OPENSSL_free(hex);
  BN_free(serial);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(r.der.data(), r.der.size(), digest);
  r.sha1Text = certtest::ToHex(digest, sizeof(digest));
  r.start = DateText(X509_get0_notBefore(x509));
  r.end = DateText(X509_get0_notAfter(x509));
  EVP_PKEY* key = X509_get0_pubkey(x509);
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (key && EVP_PKEY_get_bn_param(key, "n", &n) == 1 && EVP_PKEY_get_bn_param(key, "e", &e) == 1) {
    r.modulus = BigBytes(n);
    r.exponent = BigBytes(e);
    r.keyBytes = static_cast<unsigned>(EVP_PKEY_get_size(key));
    r.modulusBits = static_cast<unsigned long>(BN_num_bits(n));
  }
  BN_free(n);
  BN_free(e);
  X509_free(x509);
  return r;
}

// One attribute read: the result, the length written back and the value.
struct Read {
  CK_RV rv;
  CK_ULONG length;
  Bytes value;
};

inline Read ReadAttribute(TQVListObjectPKCS11* list, TQVObjectPKCS11* object, CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE query = {type, nullptr, 0};
  Read read{list->C_GetAttributeValue(nullptr, object, &query, 1), query.ulValueLen, {}};
  if (read.rv != CKR_OK) return read;
  Bytes buffer(query.ulValueLen + 1, 0xEE);
  CK_ATTRIBUTE entry = {type, buffer.data(), query.ulValueLen};
  read.rv = list->C_GetAttributeValue(nullptr, object, &entry, 1);
  read.length = entry.ulValueLen;
  read.value.assign(buffer.begin(), buffer.begin() + static_cast<long>(entry.ulValueLen));
  return read;
}

// The product with the fixtures NAMES installed and the object list built from the store.
class ObjectStoreTest : public providertest::ProductTest {
 protected:
  void Build(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::string serial = InstallFixture(name);
      ASSERT_FALSE(serial.empty()) << name;
      serials.push_back(serial);
    }
    mvClient = new ROvuraVovozav();
    mvProvider = new TMVProvider();
    list = new TQVListObjectPKCS11();
    ASSERT_EQ(list->UpdateListObjectFromCertStore(Session()), static_cast<CK_RV>(CKR_OK));
  }
  void TearDown() override {
    delete list;
    list = nullptr;
    ProductTest::TearDown();
  }
  // The objects keep the session they were built for; the list only stores it.
  TQVInternalSessionPKCS11* Session() { return reinterpret_cast<TQVInternalSessionPKCS11*>(&sessionStandIn); }
  // The certificate of the store at index i and its OpenSSL reference (by serial number).
  Reference ReferenceOf(const std::string& serialText) {
    for (const char* name : {"ee2048", "ee4096", "ee1024"}) {
      Reference r = ReadReference(Path(std::string(name) + ".pem"));
      if (r.serialText == serialText) return r;
    }
    return Reference{};
  }
  CK_OBJECT_HANDLE Handle(TQVObjectPKCS11* object) {
    uint64_t handle = 0;
    EXPECT_TRUE(list->PlatListObjectPKCS11.SetHandle(object, &handle));
    return static_cast<CK_OBJECT_HANDLE>(handle);
  }

  TQVListObjectPKCS11* list = nullptr;
  std::vector<std::string> serials;
  int sessionStandIn = 0;
};

}  // namespace p11test
