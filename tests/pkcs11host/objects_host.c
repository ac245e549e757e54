/* A Cryptoki host that checks the token objects of a home with two installed certificates:
     objects_host MODULE CERT_A.pem CERT_B.pem
   - searches: a table of find templates with the number of objects each must find, run once in
     whole and once one handle at a time;
   - attributes: every attribute of a probe list read one by one from each object, counted per
     object class, and the same list read in one call (every entry answered);
   - values: certificate value, subject, issuer and serial as OpenSSL encodes them, the public
     key's size in bits, the private key's flags;
   - libraries: listing and reading objects never maps the HTTP or QR library (/proc/self/maps).
   The certificates' own fields come from OpenSSL; the module is reached through its function
   list only. Each failed check prints one line; the exit status is the number of failures. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include "pkcs11host.h"

#define MAX_FOUND 64

/* One certificate as the host knows it: DER encodings and the CKA_ID text. */
struct Known {
  unsigned char* der;
  int derLength;
  unsigned char* subject;
  int subjectLength;
  unsigned char* issuer;
  int issuerLength;
  unsigned char* serial; /* DER INTEGER */
  int serialLength;
  char id[130]; /* the serial's bytes as upper-case hex text */
  CK_ULONG bits; /* of the public key's modulus */
};

static int LoadKnown(const char* path, struct Known* known) {
  FILE* file = fopen(path, "r");
  if (!file) return 0;
  X509* certificate = PEM_read_X509(file, NULL, NULL, NULL);
  fclose(file);
  if (!certificate) return 0;
  memset(known, 0, sizeof(*known));
  known->derLength = i2d_X509(certificate, &known->der);
  known->subjectLength = i2d_X509_NAME(X509_get_subject_name(certificate), &known->subject);
  known->issuerLength = i2d_X509_NAME(X509_get_issuer_name(certificate), &known->issuer);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  known->serialLength = i2d_ASN1_INTEGER(serial, &known->serial);
  /* The magnitude's bytes, two hex digits each. */
  int length = ASN1_STRING_length(serial);
  const unsigned char* bytes = ASN1_STRING_get0_data(serial);
  for (int i = 0; i < length && i < 64; ++i) sprintf(known->id + 2 * i, "%02X", bytes[i]);
  known->bits = (CK_ULONG)EVP_PKEY_get_bits(X509_get0_pubkey(certificate));
  X509_free(certificate);
  return known->derLength > 0 && known->subjectLength > 0 && known->serialLength > 0;
}

static void FreeKnown(struct Known* known) {
  OPENSSL_free(known->der);
  OPENSSL_free(known->subject);
  OPENSSL_free(known->issuer);
  OPENSSL_free(known->serial);
}

/* Runs a search; with step 1 the handles are taken one call at a time. The count, or -1. */
static long Find(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, CK_ATTRIBUTE* template, CK_ULONG count, CK_ULONG step,
                 CK_OBJECT_HANDLE* found) {
  if (f->C_FindObjectsInit(s, template, count) != CKR_OK) return -1;
  CK_ULONG total = 0;
  for (;;) {
    CK_ULONG got = 0;
    if (f->C_FindObjects(s, found + total, step, &got) != CKR_OK) {
      f->C_FindObjectsFinal(s);
      return -1;
    }
    if (got == 0) break;
    total += got;
    if (total + step > MAX_FOUND) break;
  }
  if (f->C_FindObjectsFinal(s) != CKR_OK) return -1;
  return (long)total;
}

static CK_OBJECT_CLASS kCertificate = CKO_CERTIFICATE, kPublic = CKO_PUBLIC_KEY, kPrivate = CKO_PRIVATE_KEY,
                       kData = CKO_DATA, kSecret = CKO_SECRET_KEY;
static CK_BBOOL kTrue = CK_TRUE, kFalse = CK_FALSE;
static CK_CERTIFICATE_TYPE kX509 = CKC_X_509;
static CK_KEY_TYPE kRsa = CKK_RSA;

static void CheckSearches(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, struct Known* a, struct Known* b) {
  CK_ULONG idA = (CK_ULONG)strlen(a->id), idB = (CK_ULONG)strlen(b->id);
  struct {
    const char* name;
    CK_ATTRIBUTE template[3];
    CK_ULONG count;
    long expected;
  } cases[] = {
      {"everything", {{0}}, 0, 6},
      {"certificates", {{CKA_CLASS, &kCertificate, sizeof(kCertificate)}}, 1, 2},
      {"public keys", {{CKA_CLASS, &kPublic, sizeof(kPublic)}}, 1, 2},
      {"private keys", {{CKA_CLASS, &kPrivate, sizeof(kPrivate)}}, 1, 2},
      {"data objects", {{CKA_CLASS, &kData, sizeof(kData)}}, 1, 0},
      {"secret keys", {{CKA_CLASS, &kSecret, sizeof(kSecret)}}, 1, 0},
      {"token objects", {{CKA_TOKEN, &kTrue, 1}}, 1, 6},
      {"session objects", {{CKA_TOKEN, &kFalse, 1}}, 1, 0},
      {"private objects", {{CKA_PRIVATE, &kTrue, 1}}, 1, 2},
      {"RSA keys and certificates", {{CKA_KEY_TYPE, &kRsa, sizeof(kRsa)}}, 1, 6},
      {"X.509 certificates", {{CKA_CLASS, &kCertificate, sizeof(kCertificate)}, {CKA_CERTIFICATE_TYPE, &kX509, sizeof(kX509)}}, 2, 2},
      {"objects of A by id", {{CKA_ID, a->id, idA}}, 1, 3},
      {"private key of A", {{CKA_CLASS, &kPrivate, sizeof(kPrivate)}, {CKA_ID, a->id, idA}}, 2, 1},
      {"private key of B", {{CKA_CLASS, &kPrivate, sizeof(kPrivate)}, {CKA_ID, b->id, idB}}, 2, 1},
      /* How hosts pick the key to sign with: only the private key signs. */
      {"signing key of A by id", {{CKA_SIGN, &kTrue, 1}, {CKA_ID, a->id, idA}}, 2, 1},
      {"signing keys", {{CKA_SIGN, &kTrue, 1}}, 1, 2},
      /* Only the public key verifies: it is what C_VerifyInit takes. */
      {"verifying key of B by id", {{CKA_VERIFY, &kTrue, 1}, {CKA_ID, b->id, idB}}, 2, 1},
      {"id one character short", {{CKA_ID, a->id, idA - 1}}, 1, 0},
      {"certificate of A by value", {{CKA_CLASS, &kCertificate, sizeof(kCertificate)}, {CKA_VALUE, a->der, (CK_ULONG)a->derLength}}, 2, 1},
      {"certificate of B by subject", {{CKA_SUBJECT, b->subject, (CK_ULONG)b->subjectLength}}, 1, 1},
      {"objects of A by serial", {{CKA_SERIAL_NUMBER, a->serial, (CK_ULONG)a->serialLength}}, 1, 3},
      {"class and two ids", {{CKA_CLASS, &kPublic, sizeof(kPublic)}, {CKA_ID, a->id, idA}, {CKA_ID, b->id, idB}}, 3, 0},
  };
  CK_OBJECT_HANDLE found[MAX_FOUND];
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    for (CK_ULONG step = 1; step <= MAX_FOUND; step += MAX_FOUND - 1) {
      long got = Find(f, s, cases[i].template, cases[i].count, step, found);
      CHECK(got == cases[i].expected, "search \"%s\" (%lu at a time): %ld objects, expected %ld", cases[i].name, step,
            got, cases[i].expected);
    }
  }
  /* All handles unique and never 0. */
  long all = Find(f, s, NULL, 0, 1, found);
  for (long i = 0; i < all; ++i) {
    CHECK(found[i] != CK_INVALID_HANDLE, "handle %ld is 0", i);
    for (long j = 0; j < i; ++j) CHECK(found[i] != found[j], "handles %ld and %ld are equal", i, j);
  }
}

/* Every attribute type a host may ask; which of them an object has depends on its class. */
static const CK_ATTRIBUTE_TYPE kProbe[] = {
    CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_LABEL, CKA_APPLICATION, CKA_VALUE, CKA_OBJECT_ID, CKA_CERTIFICATE_TYPE,
    CKA_ISSUER, CKA_SERIAL_NUMBER, CKA_AC_ISSUER, CKA_OWNER, CKA_ATTR_TYPES, CKA_TRUSTED, CKA_CERTIFICATE_CATEGORY,
    CKA_JAVA_MIDP_SECURITY_DOMAIN, CKA_URL, CKA_HASH_OF_SUBJECT_PUBLIC_KEY, CKA_HASH_OF_ISSUER_PUBLIC_KEY,
    CKA_CHECK_VALUE, CKA_KEY_TYPE, CKA_SUBJECT, CKA_ID, CKA_SENSITIVE, CKA_ENCRYPT, CKA_DECRYPT, CKA_WRAP,
    CKA_UNWRAP, CKA_SIGN, CKA_SIGN_RECOVER, CKA_VERIFY, CKA_VERIFY_RECOVER, CKA_DERIVE, CKA_START_DATE,
    CKA_END_DATE, CKA_MODULUS, CKA_MODULUS_BITS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
    CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT, CKA_PRIME, CKA_SUBPRIME, CKA_BASE,
    CKA_VALUE_BITS, CKA_VALUE_LEN, CKA_EXTRACTABLE, CKA_LOCAL, CKA_NEVER_EXTRACTABLE, CKA_ALWAYS_SENSITIVE,
    CKA_KEY_GEN_MECHANISM, CKA_MODIFIABLE, CKA_ALWAYS_AUTHENTICATE, CKA_WRAP_WITH_TRUSTED, CKA_EC_PARAMS,
    CKA_EC_POINT, 0x81000000UL, 0xCE534352UL};
#define PROBES (sizeof(kProbe) / sizeof(kProbe[0]))

/* Attributes of one object, one call each: how many it has (answered other than
   CKR_ATTRIBUTE_TYPE_INVALID); the one-call read of the whole list must agree entry by entry. */
static int CountAttributes(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object) {
  int present = 0;
  CK_ULONG lengths[PROBES];
  for (size_t i = 0; i < PROBES; ++i) {
    CK_ATTRIBUTE one = {kProbe[i], NULL, 0};
    CK_RV rv = f->C_GetAttributeValue(s, object, &one, 1);
    CHECK(rv == CKR_OK || rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE,
          "attribute 0x%lX: 0x%lX", kProbe[i], rv);
    CHECK(rv == CKR_OK || one.ulValueLen == CK_UNAVAILABLE_INFORMATION,
          "attribute 0x%lX refused (0x%lX) without CK_UNAVAILABLE_INFORMATION", kProbe[i], rv);
    present += rv != CKR_ATTRIBUTE_TYPE_INVALID;
    lengths[i] = one.ulValueLen;
  }
  CK_ATTRIBUTE all[PROBES];
  for (size_t i = 0; i < PROBES; ++i) {
    all[i].type = kProbe[i];
    all[i].pValue = NULL;
    all[i].ulValueLen = 0;
  }
  CK_RV rv = f->C_GetAttributeValue(s, object, all, PROBES);
  CHECK(rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE, "whole list: 0x%lX", rv);
  for (size_t i = 0; i < PROBES; ++i)
    CHECK(all[i].ulValueLen == lengths[i], "attribute 0x%lX: %lu in the whole list, %lu alone", kProbe[i],
          all[i].ulValueLen, lengths[i]);
  return present;
}

/* An attribute's bytes into buffer; its length, or -1. */
static long Read(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                 void* buffer, CK_ULONG size) {
  CK_ATTRIBUTE one = {type, buffer, size};
  return f->C_GetAttributeValue(s, object, &one, 1) == CKR_OK ? (long)one.ulValueLen : -1;
}

static int SameBytes(const void* got, long gotLength, const void* want, int wantLength) {
  return gotLength == wantLength && memcmp(got, want, (size_t)wantLength) == 0;
}

static void CheckObjectsOf(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s, struct Known* known) {
  CK_ULONG idLength = (CK_ULONG)strlen(known->id);
  struct {
    CK_OBJECT_CLASS* cls;
    const char* name;
    /* the class's template joined with the 30 attributes every object has; the public key also
       answers CKA_MODULUS_BITS, the private key CKA_ALWAYS_SENSITIVE and CKA_ALWAYS_AUTHENTICATE */
    int attributes;
  } classes[] = {{&kCertificate, "certificate", 33}, {&kPublic, "public key", 35}, {&kPrivate, "private key", 42}};
  for (size_t c = 0; c < 3; ++c) {
    CK_ATTRIBUTE template[] = {{CKA_CLASS, classes[c].cls, sizeof(CK_OBJECT_CLASS)}, {CKA_ID, known->id, idLength}};
    CK_OBJECT_HANDLE object[MAX_FOUND];
    if (Find(f, s, template, 2, MAX_FOUND, object) != 1) {
      CHECK(0, "%s of %s not found", classes[c].name, known->id);
      continue;
    }
    int present = CountAttributes(f, s, object[0]);
    CHECK(present == classes[c].attributes, "%s has %d attributes, expected %d", classes[c].name, present,
          classes[c].attributes);

    static unsigned char buffer[16384];
    long n = Read(f, s, object[0], CKA_ISSUER, buffer, sizeof(buffer));
    CHECK(SameBytes(buffer, n, known->issuer, known->issuerLength), "%s: CKA_ISSUER differs", classes[c].name);
    n = Read(f, s, object[0], CKA_SERIAL_NUMBER, buffer, sizeof(buffer));
    CHECK(SameBytes(buffer, n, known->serial, known->serialLength), "%s: CKA_SERIAL_NUMBER is not the DER serial",
          classes[c].name);
    /* The label names the certificate for hosts that select by name (NSS nicknames). */
    n = Read(f, s, object[0], CKA_LABEL, buffer, sizeof(buffer));
    CHECK(SameBytes(buffer, n, known->id, (int)idLength), "%s: CKA_LABEL is not the serial text", classes[c].name);
    if (*classes[c].cls == CKO_CERTIFICATE) {
      n = Read(f, s, object[0], CKA_VALUE, buffer, sizeof(buffer));
      CHECK(SameBytes(buffer, n, known->der, known->derLength), "certificate: CKA_VALUE differs");
      n = Read(f, s, object[0], CKA_SUBJECT, buffer, sizeof(buffer));
      CHECK(SameBytes(buffer, n, known->subject, known->subjectLength), "certificate: CKA_SUBJECT differs");
      /* A buffer one byte short: that entry alone says so. */
      CK_ATTRIBUTE shortRead[] = {{CKA_VALUE, buffer, (CK_ULONG)known->derLength - 1},
                                  {CKA_CLASS, buffer + 8192, sizeof(CK_OBJECT_CLASS)}};
      CK_RV rv = f->C_GetAttributeValue(s, object[0], shortRead, 2);
      CHECK(rv == CKR_BUFFER_TOO_SMALL, "short CKA_VALUE buffer: 0x%lX", rv);
      CHECK(shortRead[0].ulValueLen == CK_UNAVAILABLE_INFORMATION, "short entry length %lu", shortRead[0].ulValueLen);
      CHECK(shortRead[1].ulValueLen == sizeof(CK_OBJECT_CLASS) && *(CK_OBJECT_CLASS*)(buffer + 8192) == CKO_CERTIFICATE,
            "the entry after the short one was not read");
    }
    if (*classes[c].cls == CKO_PUBLIC_KEY) {
      CK_ULONG bits = 0;
      CK_BBOOL sign = 1, verify = 0;
      CK_ATTRIBUTE values[] = {{CKA_MODULUS_BITS, &bits, sizeof(bits)}, {CKA_SIGN, &sign, 1}, {CKA_VERIFY, &verify, 1}};
      CHECK(f->C_GetAttributeValue(s, object[0], values, 3) == CKR_OK, "public key values");
      CHECK(bits == known->bits, "public key: CKA_MODULUS_BITS %lu, the certificate's key has %lu", bits, known->bits);
      CHECK(!sign && verify, "public key: sign %d verify %d", sign, verify);
    }
    if (*classes[c].cls == CKO_PRIVATE_KEY) {
      CK_BBOOL sensitive = 0, extractable = 1, alwaysSensitive = 0, sign = 0, alwaysAuthenticate = 1;
      CK_ATTRIBUTE flags[] = {{CKA_SENSITIVE, &sensitive, 1}, {CKA_EXTRACTABLE, &extractable, 1},
                              {CKA_ALWAYS_SENSITIVE, &alwaysSensitive, 1}, {CKA_SIGN, &sign, 1},
                              {CKA_ALWAYS_AUTHENTICATE, &alwaysAuthenticate, 1}};
      CHECK(f->C_GetAttributeValue(s, object[0], flags, 5) == CKR_OK, "private key flags");
      CHECK(sensitive && !extractable && alwaysSensitive && sign && !alwaysAuthenticate,
            "private key: sensitive %d extractable %d always sensitive %d sign %d always authenticate %d", sensitive,
            extractable, alwaysSensitive, sign, alwaysAuthenticate);
      CK_ATTRIBUTE secret = {CKA_PRIVATE_EXPONENT, buffer, sizeof(buffer)};
      CHECK(f->C_GetAttributeValue(s, object[0], &secret, 1) == CKR_ATTRIBUTE_SENSITIVE &&
                secret.ulValueLen == CK_UNAVAILABLE_INFORMATION,
            "private exponent readable");
    }
  }
}

/* Whether a library whose file name starts with `name` is mapped into this process. */
static int Mapped(const char* name) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  char line[4096];
  int found = 0;
  while (!found && fgets(line, sizeof(line), maps)) {
    const char* file = strrchr(line, '/');
    found = file && strncmp(file + 1, name, strlen(name)) == 0;
  }
  fclose(maps);
  return found;
}

/* A host that only lists and reads objects needs neither the HTTP nor the QR library: the module
   opens libcurl at its first request and never draws a QR symbol. */
static void CheckLibrariesNotMapped(void) {
  static const char* const kLibraries[] = {"libcurl", "libqrencode"};
  CHECK(Mapped("Tokora_PKCS11") == 1, "the module itself is not in /proc/self/maps");
  for (size_t i = 0; i < sizeof(kLibraries) / sizeof(kLibraries[0]); ++i)
    CHECK(Mapped(kLibraries[i]) == 0, "%s is mapped by a host that made no request", kLibraries[i]);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: objects_host MODULE CERT_A.pem CERT_B.pem\n");
    return 100;
  }
  struct Known a, b;
  if (!LoadKnown(argv[2], &a) || !LoadKnown(argv[3], &b)) {
    fprintf(stderr, "the certificates could not be read\n");
    return 100;
  }
  void* library = NULL;
  CK_FUNCTION_LIST_PTR f = Load(argv[1], &library);
  if (!f) return 100;
  CK_SESSION_HANDLE s = 0;
  CHECK(f->C_Initialize(NULL) == CKR_OK, "C_Initialize");
  CHECK(f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &s) == CKR_OK, "C_OpenSession");
  CheckSearches(f, s, &a, &b);
  CheckObjectsOf(f, s, &a);
  CheckObjectsOf(f, s, &b);
  CheckLibrariesNotMapped();
  CHECK(f->C_CloseSession(s) == CKR_OK, "C_CloseSession");
  CHECK(f->C_Finalize(NULL) == CKR_OK, "C_Finalize");
  dlclose(library);
  FreeKnown(&a);
  FreeKnown(&b);
  return failures > 99 ? 99 : failures;
}
