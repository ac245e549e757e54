// TZeltaCertificate: the fields derived from a parsed certificate: RSA key parts, serial number,
// prints, the issuer and subject names and the validity dates.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "TZeltaCertificate.h"
#include "TZeltaCertificate_Internal.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTLV.h"

namespace {

// DER universal tags: INTEGER is 0x02 and a constructed SEQUENCE is 0x30. An RSA key in PKCS#1 DER
// is one SEQUENCE of INTEGERs, and the parse below relies on that shape.
constexpr unsigned kTagInteger = 0x02;
constexpr unsigned kTagSequence = 0x30;

// Raw attribute text: at most 1023 bytes of the first attribute with the NID.
constexpr int kNameTextSize = 1024;

// One zero byte in front of a value of odd length (65537 = 01 00 01 becomes 00 01 00 01).
bool EvenLength(TZeltaMemory* value) {
  // Even lengths pass untouched. That includes an empty value, since 0 % 2 == 0, so a part that
  // was never found stays empty and still succeeds.
  if (value->Count() % 2 == 0) return true;
  const unsigned char zero = 0;
  return value->Insert(0, &zero, 1);
}

}  // namespace

// ---- key parts --------------------------------------------------------------------------------

bool TZeltaCertificate::StoreKeyPart(bool fromPrivateKey, unsigned index, const TZeltaMemory* value) {
  // The index is the INTEGER's position in the key SEQUENCE. PKCS#1 orders a private key as
  // version, modulus, public exponent, private exponent, prime1, prime2, exponent1, exponent2,
  // coefficient (9 items), and a public key as modulus, public exponent (2 items). Slot 0 of the
  // private table is the version, which is handled before any lookup, so its null entry is never
  // dereferenced.
  static const unsigned kPrivateCount = 9;
  static const unsigned kPublicCount = 2;
  TZeltaMemory* privateParts[kPrivateCount] = {nullptr,          &KeyModulus,   &KeyExponentPub,
                                               &KeyExponentPriv, &KeyPrime1,    &KeyPrime2,
                                               &KeyExponent1,    &KeyExponent2, &KeyCoefficient};
  TZeltaMemory* publicParts[kPublicCount] = {&KeyModulus, &KeyExponentPub};
  // The version INTEGER must be exactly the single byte 00, the two-prime form. Any other version,
  // or a longer encoding of it, stops the whole parse.
  if (fromPrivateKey && index == 0) {
    if (value->Count() != 1 || value->FileData[0] != 0x00) {
      ZLOG(ZLVL_ERROR, "Versao da chave privada nao suportada, len=[%d]\n", static_cast<int>(value->Count()));
      return false;
    }
    return true;
  }
  // INTEGERs past the end of the table are logged and skipped, and the parse goes on.
  if (index >= (fromPrivateKey ? kPrivateCount : kPublicCount)) {
    ZLOG(ZLVL_WARN, "countTag2=[%d] não suportada, FromPrivateKey=[%d]\n", static_cast<int>(index), fromPrivateKey);
    return true;
  }
  TZeltaMemory* part = fromPrivateKey ? privateParts[index] : publicParts[index];
  // An empty INTEGER is accepted and leaves the part as it is.
  return value->Count() == 0 || part->Add(value);
}

// Takes the key from RSAPrivateKey when that is set, otherwise from the certificate's public key.
// It serializes the key to PKCS#1 DER through a BIO, decodes that with TZeltaTLV, and stores each
// INTEGER through StoreKeyPart. It then checks that a modulus and an exponent arrived and
// normalizes their lengths. HandleX509 is required even on the private-key path.
bool TZeltaCertificate::LoadCert_ParseX509() {
  ZTRACE();
  char error[256];
  if (HandleX509 == nullptr) {
    ZLOG(ZLVL_ERROR, "Certificado não foi carregado\n");
    return false;
  }
  const bool fromPrivateKey = RSAPrivateKey != nullptr;
  // The private key passes through a secure-heap buffer that is wiped when freed.
  BIO* der = BIO_new(fromPrivateKey ? BIO_s_secmem() : BIO_s_mem());
  if (der == nullptr) return false;
  int keySize = 0;
  bool written = false;
  if (fromPrivateKey) {
    keySize = RSA_size(RSAPrivateKey);
    written = i2d_RSAPrivateKey_bio(der, RSAPrivateKey) == 1;
  } else {
    EVP_PKEY* publicKey = X509_get_pubkey(HandleX509);
    if (publicKey == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha na X509_get_pubkey error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
      BIO_free(der);
      return false;
    }
    // EVP_PKEY_get1_RSA takes its own reference on the RSA key, so RSAPublicKey stays valid after
    // the EVP_PKEY is freed. It is null when the key is not RSA.
    RSAPublicKey = EVP_PKEY_get1_RSA(publicKey);
    EVP_PKEY_free(publicKey);
    if (RSAPublicKey == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha na PEM_read_bio_RSA_PUBKEY error=[%s]\n",
           TZeltaCertificate_ErrorText(error, sizeof(error)));
      BIO_free(der);
      return false;
    }
    keySize = RSA_size(RSAPublicKey);
    written = i2d_RSAPublicKey_bio(der, RSAPublicKey) == 1;
  }
  // RSA_size is the modulus length in bytes. A 2048-bit key gives 256 and passes; a 1000-bit key
  // gives 125 and is refused. The 0xFFFF cap keeps the cast to uint16_t exact.
  if (keySize <= 0 || keySize % 128 != 0 || keySize > 0xFFFF) {
    ZLOG(ZLVL_ERROR, "KeyLenght=[%d] não é multiplo de 128 bytes\n", keySize);
    BIO_free(der);
    return false;
  }
  KeyLenght = static_cast<uint16_t>(keySize);

  TZeltaMemory keyDER;
  // The DER is taken only if i2d succeeded, and the BIO is freed before the result is checked, so
  // no path leaks it.
  written = written && TZeltaCertificate_TakeBIO(der, &keyDER);
  BIO_free(der);
  if (!written) {
    ZLOG(ZLVL_ERROR, "Falha ao gerar DER da chave error=[%s]\n", TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }

  TZeltaTLV root;
  // The first SEQUENCE under the decoded root holds the key's INTEGERs.
  TZeltaTLV* sequence = root.Decode(&keyDER) ? root.GetValueTLV(kTagSequence, 0) : nullptr;
  if (sequence == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao decodificar DER da chave\n");
    return false;
  }
  // Each child position i is asked for as an INTEGER. A child missing at any position fails the
  // parse, and parts stored before it stay filled.
  for (unsigned i = 0; i < sequence->Count(); ++i) {
    TZeltaTLV* integer = sequence->GetValueTLV(kTagInteger, static_cast<unsigned short>(i));
    if (integer == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha ao recuperar INTEGER da chave, countTag2=[%d]\n", static_cast<int>(i));
      return false;
    }
    if (!StoreKeyPart(fromPrivateKey, i, &integer->TagValue)) return false;
  }

  // At least the modulus and one exponent must be present. On the public path KeyExponentPriv
  // stays empty, so it is the public exponent that counts there.
  if (KeyModulus.Count() == 0 || (KeyExponentPub.Count() == 0 && KeyExponentPriv.Count() == 0)) {
    ZLOG(ZLVL_ERROR, "Não foi encontrado expoente ou modulos, KeyModulus=[%d], KeyExponentPub=[%d] KeyExponentPriv=[%d]\n",
         static_cast<int>(KeyModulus.Count()), static_cast<int>(KeyExponentPub.Count()),
         static_cast<int>(KeyExponentPriv.Count()));
    return false;
  }
  // DER puts a 00 sign byte in front of a modulus whose top bit is set. A 2048-bit modulus
  // therefore arrives as 257 bytes; deleting Count - KeyLenght = 1 byte from the front leaves the
  // 256 bytes of the modulus.
  if (KeyModulus.Count() > KeyLenght && !KeyModulus.DeleteBytes(0, KeyModulus.Count() - KeyLenght)) return false;
  return EvenLength(&KeyExponentPub) && EvenLength(&KeyExponentPriv);
}

// ---- serial, prints, names, dates -------------------------------------------------------------

bool TZeltaCertificate::LoadCert_GetInfo() {
  // Steps run in order: serial number, its DER, SHA-1 and SHA-256 prints, issuer, subject,
  // validity. The first failure returns false, and fields filled by earlier steps keep their
  // values.
  ZTRACE();
  char error[256];
  if (HandleX509 == nullptr) {
    ZLOG(ZLVL_ERROR, "Certificado não foi carregado\n");
    return false;
  }

  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get_serialNumber(HandleX509), nullptr);
  // The byte length of the serial's magnitude. A zero serial has 0 bits and gives length 0, which
  // is refused below. BN_bn2bin writes the magnitude only, without its sign.
  int serialLength = serial ? (BN_num_bits(serial) + 7) / 8 : 0;
  if (serialLength < 1) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar o numero de serie, lenTmp=[%d]\n", serialLength);
    BN_free(serial);
    return false;
  }
  // One spare byte in front for the DER sign byte.
  TZeltaMemory magnitude;
  bool ok = magnitude.Alloc(static_cast<uint64_t>(serialLength) + 1);
  if (ok) {
    magnitude.FileData[0] = 0;
    BN_bn2bin(serial, magnitude.FileData + 1);
  }
  BN_free(serial);
  // SerialNumber receives the hex text of the magnitude only, skipping the spare byte.
  ok = ok && SerialNumber.AddToHexAscii(magnitude.FileData + 1, serialLength, 0, false) && SerialNumber.Count() > 0;
  if (!ok) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar o numero de serie, lenTmp=[%d]\n", serialLength);
    return false;
  }
  // DER needs a leading 00 when the magnitude's top bit is set, so that it stays positive.
  // Magnitude 0x80 is encoded from the spare byte as value 00 80; magnitude 0x7F is encoded as the
  // single byte 7F.
  bool signByte = (magnitude.FileData[1] & 0x80) != 0;
  TZeltaTLV serialNode;
  // The INTEGER is built from the chosen bytes and encoded, and its TagValue is appended to
  // SerialNumberDER.
  if (!serialNode.AddTag(kTagInteger, magnitude.FileData + (signByte ? 0 : 1), serialLength + (signByte ? 1 : 0), 0) ||
      !serialNode.Encode() || !SerialNumberDER.Add(&serialNode.TagValue)) {
    ZLOG(ZLVL_ERROR, "Falha ao gerar SerialNumberDER\n");
    return false;
  }

  // EVP_MAX_MD_SIZE holds either digest. digestLength is rewritten by each call, 20 bytes for
  // SHA-1 and then 32 for SHA-256, before each is turned into hex.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (X509_digest(HandleX509, EVP_sha1(), digest, &digestLength) != 1 ||
      !PrintSHA1.AddToHexAscii(digest, digestLength, 0, false) ||
      X509_digest(HandleX509, EVP_sha256(), digest, &digestLength) != 1 ||
      !PrintSHA256.AddToHexAscii(digest, digestLength, 0, false)) {
    ZLOG(ZLVL_ERROR, "Falha X509_digest fprint_type");
    return false;
  }

  // The issuer's common name goes into IssuerCN; the subject's goes into SubjectName below.
  X509_NAME* issuer = X509_get_issuer_name(HandleX509);
  if (issuer == nullptr || !LoadCert_GetX509String(issuer, &IssuerDER, &IssuerCN)) {
    ZLOG(ZLVL_ERROR, "Falha ao execute LoadCert_GetX509String - X509_get_issuer_name\n");
    return false;
  }
  X509_NAME* subject = X509_get_subject_name(HandleX509);
  if (subject == nullptr || !LoadCert_GetX509String(subject, &SubjectDER, &SubjectName)) {
    ZLOG(ZLVL_ERROR, "Falha ao execute LoadCert_GetX509String - X509_get_subject_name\n");
    return false;
  }

  int64_t seconds = 0;
  // Only the not-after time also gets display text, in NotAfter. Both calls write the same seconds
  // variable.
  if (!asn1time_to_timet(X509_get0_notBefore(HandleX509), nullptr, &DateNotBefore, &seconds) ||
      !asn1time_to_timet(X509_get0_notAfter(HandleX509), &NotAfter, &DateNotAfter, &seconds)) {
    ZLOG(ZLVL_ERROR, "Falha ao ler validade do certificado error=[%s]\n",
         TZeltaCertificate_ErrorText(error, sizeof(error)));
    return false;
  }
  return true;
}

// Replaces resultDER with the name's DER, then replaces resultNameCO with its first common name. A
// name without a common name still succeeds, with resultNameCO left empty.
bool TZeltaCertificate::LoadCert_GetX509String(X509_NAME* name, TZeltaMemory* resultDER, TZeltaMemory* resultNameCO) {
  ZTRACE();
  if (name == nullptr || resultDER == nullptr || resultNameCO == nullptr) return false;
  // The name exactly as the certificate encodes it: hosts compare these bytes with theirs.
  resultDER->Clear();
  unsigned char* encoded = nullptr;
  // With a pointer to null, i2d_X509_NAME allocates the output buffer itself. OPENSSL_free
  // releases it, and also accepts the null left by a failed call.
  int encodedLength = i2d_X509_NAME(name, &encoded);
  bool stored = encodedLength > 0 && resultDER->Add(encoded, static_cast<uint64_t>(encodedLength));
  OPENSSL_free(encoded);
  if (!stored) {
    ZLOG(ZLVL_ERROR, "Falha ao gerar DER do nome\n");
    return false;
  }

  resultNameCO->Clear();
  char text[kNameTextSize] = {};
  // The call copies at most sizeof(text) - 1 bytes plus a NUL and returns the copied length. It
  // returns -1 when the name has no attribute with that NID.
  int length = X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof(text));
  if (length < 0) return true;  // no common name
  // A common name that is present but empty counts as a failure.
  if (length == 0) {
    ZLOG(ZLVL_ERROR, "Falha ao execute X509_NAME_get_text_by_NID\n");
    return false;
  }
  return resultNameCO->Add(text, static_cast<uint64_t>(length));
}

// ---- validity dates ---------------------------------------------------------------------------

bool asn1time_to_timet(const ASN1_TIME* time, TZeltaMemory* text, TZeltaDateTime* date, int64_t* seconds) {
  struct tm fields = {};
  // ASN1_TIME_to_tm reads both the UTCTime and the GeneralizedTime forms into broken-down UTC
  // fields.
  if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1) {
    ZLOG(ZLVL_ERROR, "Falha ao converter data do certificado, time=[%p]\n", static_cast<const void*>(time));
    return false;
  }
  // The fields are UTC, so the instant does not depend on the machine's time zone.
  int64_t instant = static_cast<int64_t>(timegm(&fields));
  if (seconds) *seconds = instant;

  // QVRP.TimeZoneUTC_Sec is added only for display and for the date value. With -10800, a time of
  // 15:00 UTC is shown as 12:00.
  const int64_t offset = QVRP.TimeZoneUTC_Sec;
  if (text) {
    time_t shown = static_cast<time_t>(instant + offset);
    struct tm local = {};
    char buffer[64];
    // gmtime_r on the shifted instant yields the offset wall-clock fields without involving the
    // machine's zone. If text is given and this fails, *seconds has already been set.
    if (gmtime_r(&shown, &local) == nullptr) return false;
    snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    text->Clear();
    if (!text->Add(buffer)) return false;
  }
  if (date) {
    // A date value holds the instant plus the offset in 32 unsigned bits: times outside that
    // range (before 1970, after 2106) are held at its ends.
    int64_t lowest = offset < 0 ? -offset : 0;
    int64_t highest = static_cast<int64_t>(UINT32_MAX) - (offset > 0 ? offset : 0);
    int64_t held = instant < lowest ? lowest : (instant > highest ? highest : instant);
    // SetDateTime receives milliseconds, so held seconds are multiplied by 1000.
    date->SetDateTime(static_cast<uint64_t>(held) * 1000u);
  }
  return true;
}
