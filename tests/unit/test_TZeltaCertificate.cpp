// TZeltaCertificate on certificates made by the openssl CLI at test time.
//   parse table       X.509 PEM and DER: serial, prints, names, key, role, DER and PEM outputs
//                     compared with (and re-read by) the openssl CLI
//   names             the issuer and subject DER exactly as the certificate encodes them
//   PEM forms         CR-LF, one-line and unterminated PEM give the same certificate
//   containers        PKCS#7 PEM and DER bundles, PKCS#12 with and without a password
//   bad input         garbage, truncated, empty, missing, wrong container, non-RSA, odd key size
//   validity          the time conversion table and the same instants under two machine zones
//   public key        the raw RSA operation against the private key
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificate_Internal.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTLV.h"

using certtest::CertTest;
using certtest::OpenSSLQuery;
using certtest::ReadFile;
using certtest::Text;
using certtest::ToHex;
using certtest::WriteFile;

namespace {

const char kP12Password[] = "Secr3t!pass";

// Checks every field a failed load or Clear must leave empty: type and role at zero, every OpenSSL
// handle null and every buffer empty. CertList is dereferenced, so a cleared object still owns an
// empty list.
void ExpectCleared(const TZeltaCertificate& certificate) {
  EXPECT_EQ(certificate.CertTypeLoaded, CERT_TYPE_NONE);
  EXPECT_EQ(certificate.CertTypeToSave, 0u);
  EXPECT_EQ(certificate.KeyLenght, 0u);
  EXPECT_EQ(certificate.HandleX509, nullptr);
  EXPECT_EQ(certificate.HandlePKCS7, nullptr);
  EXPECT_EQ(certificate.HandlePKCS12, nullptr);
  EXPECT_EQ(certificate.RSAPublicKey, nullptr);
  EXPECT_EQ(certificate.RSAPrivateKey, nullptr);
  EXPECT_EQ(certificate.PrivateKey, nullptr);
  const TZeltaMemory* buffers[] = {&certificate.CertData,    &certificate.CertDER,     &certificate.CertPEM,
                                   &certificate.CertName,    &certificate.KeyModulus,  &certificate.KeyExponentPub,
                                   &certificate.KeyExponentPriv, &certificate.NotAfter, &certificate.PrintSHA1,
                                   &certificate.PrintSHA256, &certificate.IssuerDER,   &certificate.SubjectDER,
                                   &certificate.SerialNumber, &certificate.SerialNumberDER};
  for (const TZeltaMemory* buffer : buffers) EXPECT_EQ(buffer->Count(), 0u);
  EXPECT_EQ(certificate.CertList->Count(), 0u);
}

// ---- parse table ------------------------------------------------------------------------------

struct ParseCase {
  const char* name;
  const char* file;  // without extension: NAME.pem and NAME.der
  unsigned bits;
  // The serial as the openssl CLI prints it in hex. A leading 80 needs a sign byte in DER, while
  // 7F does not.
  const char* serial;
  // The role the loader derives from the content; it is compared with CertTypeToSave.
  uint32_t role;
  const char* subjectCN;
  const char* issuerCN;
};

// Key sizes of 1024, 2048 and 4096 bits give KeyLenght 128, 256 and 512 bytes. ca and nocn are
// self-issued roots, and sub is a CA signed by the root.
const ParseCase kParseCases[] = {
    {"EndEntity2048", "ee2048", 2048, "80", CERT_ROLE_END_ENTITY, "Signer 2048", "Tokora Test Issuing CA"},
    {"EndEntity4096", "ee4096", 4096, "7F", CERT_ROLE_END_ENTITY, "Signer 4096", "Tokora Test Root CA"},
    {"EndEntity1024", "ee1024", 1024, "0401", CERT_ROLE_END_ENTITY, "Signer 1024", "Tokora Test Root CA"},
    {"RootCA", "ca", 2048, "01", CERT_ROLE_ROOT, "Tokora Test Root CA", "Tokora Test Root CA"},
    {"IntermediateCA", "sub", 2048, "02", CERT_ROLE_CA, "Tokora Test Issuing CA", "Tokora Test Root CA"},
    {"Expired", "expired", 2048, "1000", CERT_ROLE_END_ENTITY, "Signer expired", "Tokora Test Root CA"},
    {"GeneralizedTimeEnd", "late", 2048, "1001", CERT_ROLE_END_ENTITY, "Signer late", "Tokora Test Root CA"},
    {"SelfSignedCAWithoutCommonName", "nocn", 2048, "05", CERT_ROLE_ROOT, "", ""},
    // Same common name as its issuer, other attributes differ: not self-issued, so not a root.
    {"CAWithItsIssuersCommonName", "samecn", 2048, "0405", CERT_ROLE_CA, "Tokora Test Root CA", "Tokora Test Root CA"},
    {"Utf8CommonNameAndTwoUnits", "utf8", 2048, "0404", CERT_ROLE_END_ENTITY, "Jo\xc3\xa3o da Concei\xc3\xa7\xc3\xa3o",
     "Tokora Test Root CA"},
};

class CertParse : public CertTest, public ::testing::WithParamInterface<ParseCase> {};

// For each file, the typed loader and the loader that tries all types must both report the fields
// the openssl CLI reports for the PEM file. The DER and PEM outputs must then read back in the CLI
// with the same prints.
TEST_P(CertParse, PemAndDerGiveTheFieldsOpenSSLReports) {
  const ParseCase& c = GetParam();
  const std::string pem = Path(std::string(c.file) + ".pem");
  const std::string der = Path(std::string(c.file) + ".der");
  const std::string sha1 = OpenSSLQuery(pem, "-fingerprint -sha1");
  const std::string sha256 = OpenSSLQuery(pem, "-fingerprint -sha256");
  const std::string modulus = OpenSSLQuery(pem, "-modulus");
  // A 20-byte SHA-1 print in hex is 40 characters, so this also checks that the helper returns the
  // print without separators.
  ASSERT_EQ(sha1.size(), 40u);
  ASSERT_EQ(OpenSSLQuery(pem, "-serial"), c.serial);

  struct Form {
    const char* label;
    std::string path;
    TCertType type;
  } forms[] = {{"PEM", pem, CERT_TYPE_X509_PEM}, {"DER", der, CERT_TYPE_X509_DER}};
  for (const Form& form : forms) {
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(form.label) + (typed ? " typed" : " all types"));
      TZeltaCertificate certificate;
      ASSERT_TRUE(typed ? certificate.LoadCert_FromFile(form.type, form.path.c_str(), nullptr)
                        : certificate.LoadCert_FromFile(form.path.c_str(), nullptr));
      EXPECT_EQ(certificate.CertTypeLoaded, form.type);
      EXPECT_EQ(Text(certificate.SerialNumber), c.serial);
      EXPECT_EQ(Text(certificate.PrintSHA1), sha1);
      EXPECT_EQ(Text(certificate.PrintSHA256), sha256);
      // CertName is the SHA-1 print itself.
      EXPECT_EQ(Text(certificate.CertName), sha1);
      EXPECT_EQ(Text(certificate.SubjectName), c.subjectCN);
      EXPECT_EQ(Text(certificate.IssuerCN), c.issuerCN);
      EXPECT_EQ(certificate.CertTypeToSave, c.role);
      // Bits divided by 8: a 2048-bit key gives a 256-byte modulus.
      EXPECT_EQ(certificate.KeyLenght, c.bits / 8);
      EXPECT_EQ(ToHex(certificate.KeyModulus), modulus);
      // 65537 written as four big-endian bytes.
      EXPECT_EQ(ToHex(certificate.KeyExponentPub), "00010001");
      EXPECT_EQ(certificate.KeyExponentPriv.Count(), 0u);
      EXPECT_NE(certificate.RSAPublicKey, nullptr);
      // NotAfter is text in the form dd/mm/yyyy hh:mm:ss, which is 19 characters.
      EXPECT_EQ(certificate.NotAfter.Count(), strlen("dd/mm/yyyy hh:mm:ss"));
      EXPECT_EQ(certificate.CertList->Count(), 0u);

      // The file ends in a newline but CertPEM does not, so trailing newlines are dropped before
      // the comparison.
      std::string pemText = ReadFile(pem);
      while (!pemText.empty() && pemText.back() == '\n') pemText.pop_back();
      EXPECT_EQ(Text(certificate.CertDER), ReadFile(der));
      EXPECT_EQ(Text(certificate.CertPEM), pemText);
      // CertData keeps the input in the form it was loaded: the PEM text for a PEM file and the
      // DER bytes for a DER file.
      EXPECT_EQ(Text(certificate.CertData), form.type == CERT_TYPE_X509_PEM ? pemText : ReadFile(der));

      // The outputs depend only on the certificate, so writing them once per form, on the typed
      // pass, is enough.
      if (!typed) continue;
      // The outputs read back by the openssl CLI.
      const std::string outDer = Path(std::string("out_") + c.file + ".der");
      const std::string outPem = Path(std::string("out_") + c.file + ".pem");
      WriteFile(outDer, Text(certificate.CertDER));
      WriteFile(outPem, Text(certificate.CertPEM));
      EXPECT_EQ(OpenSSLQuery(outDer, "-fingerprint -sha256", true), sha256);
      EXPECT_EQ(OpenSSLQuery(outPem, "-fingerprint -sha1"), sha1);
    }
  }
}

// The last argument names each instance after the row's name field instead of its index.
INSTANTIATE_TEST_SUITE_P(Table, CertParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& row) { return row.param.name; });

// A DER INTEGER is tag 02, a length and the value, and a value whose top bit is set gets a leading
// 00. So serial 80 becomes 02 02 00 80, 7F stays 02 01 7F, and 0401 becomes 02 02 04 01.
TEST_F(CertTest, SerialNumberDERCarriesTheSignByteOnlyWhenNeeded) {
  struct {
    const char* file;
    const char* der;
  } cases[] = {{"ee2048.der", "02020080"}, {"ee4096.der", "02017F"}, {"ee1024.der", "02020401"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TZeltaCertificate certificate;
    ASSERT_TRUE(certificate.LoadCert_FromFile(Path(c.file).c_str(), nullptr));
    EXPECT_EQ(ToHex(certificate.SerialNumberDER), c.der);
  }
}

// Loading a second certificate over the first must replace every field. The serial, the 512-byte
// modulus and the names of the 4096-bit file must show, with nothing left from the 2048-bit one.
TEST_F(CertTest, ReloadingReplacesEveryField) {
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("ee2048.pem").c_str(), nullptr));
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("ee4096.der").c_str(), nullptr));
  EXPECT_EQ(Text(certificate.SerialNumber), "7F");
  EXPECT_EQ(certificate.KeyLenght, 512u);
  EXPECT_EQ(certificate.KeyModulus.Count(), 512u);
  EXPECT_EQ(Text(certificate.PrintSHA1), OpenSSLQuery(Path("ee4096.pem"), "-fingerprint -sha1"));
  EXPECT_EQ(Text(certificate.SubjectName), "Signer 4096");
  EXPECT_TRUE(certificate.Clear());
  ExpectCleared(certificate);
}

// Loading from the object's own buffer must not lose the input to the clearing.
TEST_F(CertTest, LoadingFromItsOwnBufferWorks) {
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("ee2048.der").c_str(), nullptr));
  // The DER load's CertPEM is fed back as input. The all-types loader must recognise it as PEM and
  // keep serial 80.
  ASSERT_TRUE(certificate.LoadCert_FromMemory(&certificate.CertPEM, nullptr));
  EXPECT_EQ(certificate.CertTypeLoaded, CERT_TYPE_X509_PEM);
  EXPECT_EQ(Text(certificate.SerialNumber), "80");
}

// ---- role by content --------------------------------------------------------------------------

struct RoleCase {
  const char* name;
  const char* file;
  uint32_t content;  // the role the certificate itself bears out
  uint32_t label;    // given from outside
  uint32_t trusted;  // the role kept
};

// A root is self-signed with CA:TRUE, a CA has CA:TRUE; a label never raises a certificate.
const RoleCase kRoleCases[] = {
    {"RootLabelledRoot", "ca", CERT_ROLE_ROOT, CERT_ROLE_ROOT, CERT_ROLE_ROOT},
    {"RootLabelledCA", "ca", CERT_ROLE_ROOT, CERT_ROLE_CA, CERT_ROLE_CA},
    {"RootLabelledEndEntity", "ca", CERT_ROLE_ROOT, CERT_ROLE_END_ENTITY, CERT_ROLE_END_ENTITY},
    {"RootWithoutCommonName", "nocn", CERT_ROLE_ROOT, CERT_ROLE_ROOT, CERT_ROLE_ROOT},
    {"CALabelledRootStaysCA", "sub", CERT_ROLE_CA, CERT_ROLE_ROOT, CERT_ROLE_CA},
    {"CALabelledCA", "sub", CERT_ROLE_CA, CERT_ROLE_CA, CERT_ROLE_CA},
    {"CANamedLikeItsIssuerIsNoRoot", "samecn", CERT_ROLE_CA, CERT_ROLE_ROOT, CERT_ROLE_CA},
    {"EndEntityLabelledRoot", "ee2048", CERT_ROLE_END_ENTITY, CERT_ROLE_ROOT, CERT_ROLE_END_ENTITY},
    {"EndEntityLabelledCA", "ee2048", CERT_ROLE_END_ENTITY, CERT_ROLE_CA, CERT_ROLE_END_ENTITY},
    {"EndEntityLabelledEndEntity", "ee2048", CERT_ROLE_END_ENTITY, CERT_ROLE_END_ENTITY, CERT_ROLE_END_ENTITY},
    {"OtherLabelsAreKept", "ee2048", CERT_ROLE_END_ENTITY, 0, 0},
    {"SelfSignedEndEntityIsNoRoot", "selfee", CERT_ROLE_END_ENTITY, CERT_ROLE_ROOT, CERT_ROLE_END_ENTITY},
    {"CertificateSigningWithoutCAConstraintIsNoRoot", "kuroot", CERT_ROLE_END_ENTITY, CERT_ROLE_ROOT,
     CERT_ROLE_END_ENTITY},
};

// Gives gtest a readable name when it prints a failing RoleCase.
void PrintTo(const RoleCase& c, std::ostream* out) { *out << c.name; }

class CertRole : public CertTest, public ::testing::WithParamInterface<RoleCase> {};

// A root allows any of the three labels, and a CA turns a root label into CA. An end entity turns
// a root or CA label into end entity. Label 0 comes back as 0.
TEST_P(CertRole, LabelIsKeptOnlyAsFarAsTheContentBearsItOut) {
  const RoleCase& c = GetParam();
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(CERT_TYPE_X509_PEM, Path(std::string(c.file) + ".pem").c_str(), nullptr));
  EXPECT_EQ(c.content, certificate.RoleFromContent());
  // Loading gives the role by content.
  EXPECT_EQ(c.content, certificate.CertTypeToSave);
  EXPECT_EQ(c.trusted, certificate.TrustedRole(c.label));
}

INSTANTIATE_TEST_SUITE_P(Table, CertRole, ::testing::ValuesIn(kRoleCases),
                         [](const ::testing::TestParamInfo<RoleCase>& row) { return row.param.name; });

// With nothing loaded there is no content that could bear out an authority, so both calls give end
// entity.
TEST(CertRoleUnloaded, NothingLoadedIsNoAuthority) {
  TZeltaCertificate certificate;
  EXPECT_EQ(CERT_ROLE_END_ENTITY, certificate.RoleFromContent());
  EXPECT_EQ(CERT_ROLE_END_ENTITY, certificate.TrustedRole(CERT_ROLE_ROOT));
}

// ---- names ------------------------------------------------------------------------------------

// The DER of a name of the certificate file, as OpenSSL encodes it.
std::string NameDER(const std::string& pemPath, bool issuer) {
  // Returns an empty string when the file cannot be opened or parsed, which the caller's non-empty
  // assertion catches.
  FILE* file = fopen(pemPath.c_str(), "r");
  if (file == nullptr) return "";
  X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  if (x509 == nullptr) return "";
  unsigned char* bytes = nullptr;
  // Given a pointer to null, i2d_X509_NAME allocates the output buffer itself, and OPENSSL_free
  // releases it below.
  int length = i2d_X509_NAME(issuer ? X509_get_issuer_name(x509) : X509_get_subject_name(x509), &bytes);
  std::string der = length > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length)) : "";
  OPENSSL_free(bytes);
  X509_free(x509);
  return der;
}

TEST_F(CertTest, NamesAreTheCertificatesOwnEncoding) {
  // Attribute order, repeated units, UTF-8 and e-mail string types all kept byte for byte.
  for (const char* name : {"ee2048", "utf8", "nocn", "ca", "samecn"}) {
    SCOPED_TRACE(name);
    TZeltaCertificate certificate;
    ASSERT_TRUE(certificate.LoadCert_FromFile(Path(std::string(name) + ".der").c_str(), nullptr));
    const std::string subject = NameDER(Path(std::string(name) + ".pem"), false);
    const std::string issuer = NameDER(Path(std::string(name) + ".pem"), true);
    ASSERT_FALSE(subject.empty());
    EXPECT_EQ(ToHex(certificate.SubjectDER), ToHex(reinterpret_cast<const uint8_t*>(subject.data()), subject.size()));
    EXPECT_EQ(ToHex(certificate.IssuerDER), ToHex(reinterpret_cast<const uint8_t*>(issuer.data()), issuer.size()));
  }
  // The UTF-8 common name stays a UTF8String (tag 0x0C) holding the UTF-8 bytes.
  TZeltaCertificate utf8;
  ASSERT_TRUE(utf8.LoadCert_FromFile(Path("utf8.pem").c_str(), nullptr));
  // After the tag, 0x14 is the length: the UTF-8 common name takes 20 bytes.
  EXPECT_NE(Text(utf8.SubjectDER).find(std::string("\x0c\x14Jo\xc3\xa3o da Concei\xc3\xa7\xc3\xa3o")),
            std::string::npos);

  TZeltaCertificate endEntity;
  TZeltaCertificate issuer;
  ASSERT_TRUE(endEntity.LoadCert_FromFile(Path("ee2048.pem").c_str(), nullptr));
  ASSERT_TRUE(issuer.LoadCert_FromFile(Path("sub.der").c_str(), nullptr));
  // ee2048 was issued by sub, so its IssuerDER must match sub's SubjectDER byte for byte.
  EXPECT_EQ(ToHex(issuer.SubjectDER), ToHex(endEntity.IssuerDER));
}

// ---- PEM forms --------------------------------------------------------------------------------

TEST_F(CertTest, PemLineFormsGiveTheSameCertificateAsDer) {
  TZeltaCertificate reference;
  // The DER load is the reference: every PEM form below must normalise to its CertPEM and give its
  // DER, prints and serial.
  ASSERT_TRUE(reference.LoadCert_FromFile(CERT_TYPE_X509_DER, Path("ee2048.der").c_str(), nullptr));

  const std::string pem = ReadFile(Path("ee2048.pem"));
  std::string crlf, oneLine;
  for (char c : pem) {
    // A CR goes before each LF, turning every line end into CR-LF.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  // This is the text between the two markers, line ends included; dropping them gives the base64
  // in one piece.
  std::string body = pem.substr(begin.size(), pem.find(end) - begin.size());
  for (char c : body)
    if (c != '\n') oneLine += c;
  oneLine = begin + "\n" + oneLine + "\n" + end + "\n";
  // The text ends right after the end marker, with no final line end.
  std::string unterminated = pem.substr(0, pem.find(end) + end.size());
  // The bare base64 with neither marker is still to be accepted as PEM.
  std::string noMarkers;
  for (char c : body)
    if (c != '\n') noMarkers += c;

  struct {
    const char* label;
    std::string text;
  } forms[] = {{"LF", pem}, {"CRLF", crlf}, {"OneLine", oneLine}, {"Unterminated", unterminated},
               {"Base64Only", noMarkers}};
  for (const auto& form : forms) {
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(form.label) + (typed ? " typed" : " all types"));
      TZeltaCertificate certificate;
      if (typed) {
        ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, form.text.data(), form.text.size(), nullptr));
      } else {
        TZeltaMemory input;
        ASSERT_TRUE(input.Add(form.text.data(), form.text.size()));
        ASSERT_TRUE(certificate.LoadCert_FromMemory(&input, nullptr));
      }
      EXPECT_EQ(certificate.CertTypeLoaded, CERT_TYPE_X509_PEM);
      // CertData holds the normalised PEM, not the input as given, so all five forms compare equal
      // to the reference.
      EXPECT_EQ(Text(certificate.CertData), Text(reference.CertPEM));
      EXPECT_EQ(Text(certificate.CertPEM), Text(reference.CertPEM));
      EXPECT_EQ(Text(certificate.CertDER), Text(reference.CertDER));
      EXPECT_EQ(Text(certificate.PrintSHA1), Text(reference.PrintSHA1));
      EXPECT_EQ(Text(certificate.PrintSHA256), Text(reference.PrintSHA256));
      EXPECT_EQ(Text(certificate.SerialNumber), Text(reference.SerialNumber));
    }
  }
}

// FormatCert_ToRead wraps PEM base64 into 64-character lines: 150 characters give 64 + 64 + 22,
// between the markers and with no line end after the end marker. For DER the input comes back
// unchanged.
TEST_F(CertTest, NormalisedPemHas64CharacterLinesAndNoFinalLineEnd) {
  TZeltaCertificate certificate;
  TZeltaMemory input, output;
  std::string base64(150, 'A');
  ASSERT_TRUE(input.Add(base64.data(), base64.size()));
  ASSERT_TRUE(certificate.FormatCert_ToRead(CERT_TYPE_X509_PEM, &input, &output));
  EXPECT_EQ(Text(output), "-----BEGIN CERTIFICATE-----\n" + std::string(64, 'A') + "\n" + std::string(64, 'A') +
                              "\n" + std::string(22, 'A') + "\n-----END CERTIFICATE-----");
  ASSERT_TRUE(certificate.FormatCert_ToRead(CERT_TYPE_X509_DER, &input, &output));
  EXPECT_EQ(Text(output), base64);
}

// ---- containers -------------------------------------------------------------------------------

TEST_F(CertTest, Pkcs7BundlesHoldTheirCertificatesInOrder) {
  // The bundle holds root, intermediate and end entity in that order. Each entry is loaded as DER
  // and gets its role by content.
  const std::string expectedSerials[] = {"01", "02", "80"};
  const uint32_t expectedRoles[] = {CERT_ROLE_ROOT, CERT_ROLE_CA, CERT_ROLE_END_ENTITY};
  struct {
    const char* file;
    TCertType type;
  } bundles[] = {{"bundle.p7b", CERT_TYPE_PKCS7_PEM}, {"bundle.p7b.der", CERT_TYPE_PKCS7_DER}};
  for (const auto& bundle : bundles) {
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(bundle.file) + (typed ? " typed" : " all types"));
      TZeltaCertificate certificate;
      ASSERT_TRUE(typed ? certificate.LoadCert_FromFile(bundle.type, Path(bundle.file).c_str(), nullptr)
                        : certificate.LoadCert_FromFile(Path(bundle.file).c_str(), nullptr));
      EXPECT_EQ(certificate.CertTypeLoaded, bundle.type);
      // CERT_ROLE_PKCS7 marks the container itself. Its own certificate fields stay empty, and the
      // certificates live in CertList.
      EXPECT_EQ(certificate.CertTypeToSave, CERT_ROLE_PKCS7);
      EXPECT_NE(certificate.HandlePKCS7, nullptr);
      EXPECT_EQ(Text(certificate.CertData), ReadFile(Path(bundle.file)));
      EXPECT_EQ(certificate.SerialNumber.Count(), 0u);
      EXPECT_EQ(certificate.PrintSHA1.Count(), 0u);
      EXPECT_EQ(certificate.CertDER.Count(), 0u);
      ASSERT_EQ(certificate.CertList->Count(), 3u);
      for (unsigned long i = 0; i < 3; ++i) {
        TZeltaCertificate* entry = certificate.CertList->Get(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Text(entry->SerialNumber), expectedSerials[i]);
        EXPECT_EQ(entry->CertTypeToSave, expectedRoles[i]);
        EXPECT_EQ(entry->CertTypeLoaded, CERT_TYPE_X509_DER);
      }
      EXPECT_EQ(Text(certificate.CertList->Get(2)->PrintSHA1), OpenSSLQuery(Path("ee2048.pem"), "-fingerprint -sha1"));
    }
  }
  // Loading again and clearing destroy the entries (ASan reports a leak or a double free).
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("bundle.p7b").c_str(), nullptr));
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("bundle.p7b").c_str(), nullptr));
  EXPECT_EQ(certificate.CertList->Count(), 3u);
  certificate.Clear();
  ExpectCleared(certificate);
}

// Counts callback calls, so each case can check whether the loader asked for a password and how
// often.
int passwordCalls = 0;

// A callback returns 1 after adding the password to the buffer and 0 to give up; the result of Add
// decides which.
signed char RightPassword(TZeltaCertificate*, TZeltaMemory* password) {
  passwordCalls++;
  return password->Add(kP12Password) ? 1 : 0;
}
signed char WrongPassword(TZeltaCertificate*, TZeltaMemory* password) {
  passwordCalls++;
  return password->Add("not-the-password") ? 1 : 0;
}
// Gives up without a password, which must make the load fail.
signed char NoAnswer(TZeltaCertificate*, TZeltaMemory*) {
  passwordCalls++;
  return 0;
}

struct Pkcs12Case {
  const char* name;
  const char* file;
  CertificateReqPassword callback;
  bool loads;
  int calls;
};

// A file without a password loads without calling the callback, even when one is given. A
// protected file needs the callback, which is called once per load, and a wrong password or none
// fails the load.
const Pkcs12Case kPkcs12Cases[] = {
    {"EmptyPasswordWithoutCallback", "ee2048_nopass.p12", nullptr, true, 0},
    {"EmptyPasswordNeverAsks", "ee2048_nopass.p12", RightPassword, true, 0},
    {"PasswordWithoutCallback", "ee2048.p12", nullptr, false, 0},
    {"PasswordFromCallback", "ee2048.p12", RightPassword, true, 1},
    {"WrongPassword", "ee2048.p12", WrongPassword, false, 1},
    {"CallbackGivesUp", "ee2048.p12", NoAnswer, false, 1},
    {"LegacyCiphersWithPassword", "ee2048_legacy.p12", RightPassword, true, 1},
    {"LegacyCiphersWrongPassword", "ee2048_legacy.p12", WrongPassword, false, 1},
};

class CertPkcs12 : public CertTest, public ::testing::WithParamInterface<Pkcs12Case> {};

TEST_P(CertPkcs12, LoadsOnlyWithThePassword) {
  const Pkcs12Case& c = GetParam();
  for (bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed" : "all types");
    passwordCalls = 0;
    TZeltaCertificate certificate;
    bool loaded = typed ? certificate.LoadCert_FromFile(CERT_TYPE_PKCS12, Path(c.file).c_str(), c.callback)
                        : certificate.LoadCert_FromFile(Path(c.file).c_str(), c.callback);
    // Both loader forms must agree on the result and on the number of callback calls, and a failed
    // load must leave the object cleared.
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(passwordCalls, c.calls);
    if (!c.loads) {
      ExpectCleared(certificate);
      continue;
    }
    EXPECT_EQ(certificate.CertTypeLoaded, CERT_TYPE_PKCS12);
    // After a PKCS#12 load the container handle is null and the private key handle is set. The
    // public key handle is not set, so the raw public-key operation is unavailable for such a
    // certificate.
    EXPECT_EQ(certificate.HandlePKCS12, nullptr);
    EXPECT_EQ(Text(certificate.SerialNumber), "80");
    EXPECT_EQ(Text(certificate.PrintSHA1), OpenSSLQuery(Path("ee2048.pem"), "-fingerprint -sha1"));
    EXPECT_EQ(certificate.KeyLenght, 256u);
    EXPECT_EQ(ToHex(certificate.KeyModulus), OpenSSLQuery(Path("ee2048.pem"), "-modulus"));
    EXPECT_EQ(ToHex(certificate.KeyExponentPub), "00010001");
    EXPECT_NE(certificate.RSAPrivateKey, nullptr);
    EXPECT_EQ(certificate.RSAPublicKey, nullptr);
    for (const TZeltaMemory* part : {&certificate.KeyExponentPriv, &certificate.KeyPrime1, &certificate.KeyPrime2,
                                     &certificate.KeyExponent1, &certificate.KeyExponent2, &certificate.KeyCoefficient})
      EXPECT_GT(part->Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CertPkcs12, ::testing::ValuesIn(kPkcs12Cases),
                         [](const ::testing::TestParamInfo<Pkcs12Case>& row) { return row.param.name; });

// A DER INTEGER of a key part: leading zero bytes dropped, one sign byte where needed.
void AddInteger(TZeltaTLV* sequence, const TZeltaMemory& part) {
  std::vector<uint8_t> bytes(part.FileData, part.FileData + part.Count());
  while (bytes.size() > 1 && bytes[0] == 0 && !(bytes[1] & 0x80)) bytes.erase(bytes.begin());
  // For example, 00 00 7F becomes 7F, 00 80 keeps its 00, and 80 becomes 00 80. A lone 00 stays as
  // it is, since the loop stops at one byte.
  if (bytes[0] & 0x80) bytes.insert(bytes.begin(), 0);
  ASSERT_TRUE(sequence->AddTag(0x02, bytes.data(), bytes.size(), 0));
}

// The key parts, after a version 0 INTEGER, go in the PKCS#1 RSAPrivateKey order n, e, d, p, q, d
// mod (p-1), d mod (q-1), q⁻¹ mod p. Wrapped in tag 0x30, a DER SEQUENCE, they form a key that
// openssl rsa -check accepts only if the parts are complete and consistent.
TEST_F(CertTest, Pkcs12KeyPartsFormAKeyOpenSSLAccepts) {
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("ee2048.p12").c_str(), RightPassword));
  TZeltaTLV key;
  const uint8_t version = 0;
  ASSERT_TRUE(key.AddTag(0x02, &version, 1, 0));
  for (const TZeltaMemory* part : {&certificate.KeyModulus, &certificate.KeyExponentPub, &certificate.KeyExponentPriv,
                                   &certificate.KeyPrime1, &certificate.KeyPrime2, &certificate.KeyExponent1,
                                   &certificate.KeyExponent2, &certificate.KeyCoefficient})
    AddInteger(&key, *part);
  ASSERT_TRUE(key.Encode());
  TZeltaTLV wrapper;
  ASSERT_TRUE(wrapper.AddTag(0x30, &key.TagValue));
  ASSERT_TRUE(wrapper.Encode());
  const std::string keyFile = Path("rebuilt_key.der");
  WriteFile(keyFile, Text(wrapper.TagValue));
  std::string check = certtest::Run("openssl rsa -inform DER -in '" + keyFile + "' -check -noout");
  EXPECT_NE(check.find("RSA key ok"), std::string::npos) << check;
  // The modulus of the original key file must equal the modulus taken from the container.
  std::string modulus = certtest::ValueAfterEquals(certtest::Run("openssl rsa -in '" + Path("ee2048.key") + "' -noout -modulus"));
  EXPECT_EQ(ToHex(certificate.KeyModulus), modulus);
}

// A memory log at every level records two PKCS#12 loads. It must mention PKCS12_parse, which shows
// the load path was logged, yet hold neither the right nor the wrong password.
TEST_F(CertTest, Pkcs12PasswordNeverReachesTheLog) {
  ASSERT_EQ(_QVDEBUG, nullptr);
  _QVDEBUG = new TZeltaDebug();
  TZeltaMemory log;
  _TLogSetting setting{};
  setting.TypeOut = LOG_OUT_MEMORY;
  setting.Level = 0xFFFFFFFFu;
  setting.HeadInfo = 0;
  setting.Memory = &log;
  // A non-null result shows the memory output was added before any load runs.
  ASSERT_NE(_QVDEBUG->Config_Add(setting), nullptr);
  {
    TZeltaCertificate certificate;
    EXPECT_TRUE(certificate.LoadCert_FromFile(Path("ee2048.p12").c_str(), RightPassword));
    EXPECT_FALSE(certificate.LoadCert_FromFile(Path("ee2048.p12").c_str(), WrongPassword));
  }
  // The debug object is deleted before the log is read, and the global is cleared so later tests
  // start without it.
  delete _QVDEBUG;
  _QVDEBUG = nullptr;
  std::string text = Text(log);
  EXPECT_NE(text.find("PKCS12_parse"), std::string::npos);
  EXPECT_EQ(text.find(kP12Password), std::string::npos);
  EXPECT_EQ(text.find("not-the-password"), std::string::npos);
}

// ---- bad input --------------------------------------------------------------------------------

struct BadCase {
  const char* name;
  const char* file;
  int type;  // -1: all types in order
};

const BadCase kBadCases[] = {
    {"GarbageAllTypes", "garbage.bin", -1},
    {"GarbageAsPkcs12", "garbage.bin", CERT_TYPE_PKCS12},
    {"GarbageAsPkcs7Der", "garbage.bin", CERT_TYPE_PKCS7_DER},
    {"GarbageAsDer", "garbage.bin", CERT_TYPE_X509_DER},
    {"TruncatedDerAllTypes", "truncated.der", -1},
    {"TruncatedDer", "truncated.der", CERT_TYPE_X509_DER},
    {"EmptyFileAllTypes", "empty.bin", -1},
    {"EmptyFile", "empty.bin", CERT_TYPE_X509_PEM},
    {"MissingFile", "no-such-file.pem", -1},
    {"EcKeyAllTypes", "ec.pem", -1},
    {"EcKeyDer", "ec.der", CERT_TYPE_X509_DER},
    {"KeyOf1000Bits", "ee1000.pem", -1},
    {"DerReadAsPem", "ee2048.der", CERT_TYPE_X509_PEM},
    {"PemReadAsDer", "ee2048.pem", CERT_TYPE_X509_DER},
    {"Pkcs7ReadAsX509", "bundle.p7b", CERT_TYPE_X509_PEM},
    {"X509ReadAsPkcs7", "ee2048.pem", CERT_TYPE_PKCS7_PEM},
    {"Pkcs12ReadAsDer", "ee2048.p12", CERT_TYPE_X509_DER},
};

class CertBadInput : public CertTest, public ::testing::WithParamInterface<BadCase> {};

// A valid certificate is loaded first, so the test also shows that a failed load clears what an
// earlier load left. This is checked from a file and again from memory.
TEST_P(CertBadInput, FailsAndLeavesTheObjectCleared) {
  const BadCase& c = GetParam();
  TZeltaCertificate certificate;
  ASSERT_TRUE(certificate.LoadCert_FromFile(Path("ee2048.pem").c_str(), nullptr));
  const std::string path = Path(c.file);
  bool loaded = c.type < 0 ? certificate.LoadCert_FromFile(path.c_str(), nullptr)
                           : certificate.LoadCert_FromFile(static_cast<TCertType>(c.type), path.c_str(), nullptr);
  EXPECT_FALSE(loaded);
  ExpectCleared(certificate);

  // The same bytes from memory.
  TZeltaMemory bytes;
  std::string content = ReadFile(path);
  // An empty or missing file leaves the buffer empty, and loading an empty buffer must fail as
  // well.
  if (!content.empty()) {
    ASSERT_TRUE(bytes.Add(content.data(), content.size()));
  }
  loaded = c.type < 0 ? certificate.LoadCert_FromMemory(&bytes, nullptr)
                      : certificate.LoadCert_FromMemory(static_cast<TCertType>(c.type), &bytes, nullptr);
  EXPECT_FALSE(loaded);
  ExpectCleared(certificate);
}

INSTANTIATE_TEST_SUITE_P(Table, CertBadInput, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& row) { return row.param.name; });

// Cuts at 1, 8, 15 and on, every seventh length below the full size, must all fail. The final
// full-length load on the same object shows the failed loads left it usable.
TEST_F(CertTest, EveryTruncationOfADerCertificateFails) {
  const std::string der = ReadFile(Path("ee2048.der"));
  TZeltaCertificate certificate;
  for (size_t cut = 1; cut < der.size(); cut += 7) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_DER, der.data(), cut, nullptr));
  }
  EXPECT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_DER, der.data(), der.size(), nullptr));
}

// Null buffers, null paths, CERT_TYPE_NONE and the type value 9 are all refused, and the object
// stays cleared.
TEST_F(CertTest, InvalidArgumentsAreRefused) {
  TZeltaCertificate certificate;
  TZeltaMemory data;
  const std::string der = ReadFile(Path("ee2048.der"));
  ASSERT_TRUE(data.Add(der.data(), der.size()));
  EXPECT_FALSE(certificate.LoadCert_FromMemory(nullptr, nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_DER, static_cast<TZeltaMemory*>(nullptr), nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromMemory(CERT_TYPE_NONE, &data, nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromMemory(static_cast<TCertType>(9), &data, nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_DER, static_cast<const char*>(nullptr), 10, nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromFile(static_cast<const char*>(nullptr), nullptr));
  EXPECT_FALSE(certificate.LoadCert_FromFile(CERT_TYPE_X509_PEM, nullptr, nullptr));
  ExpectCleared(certificate);
}

// ---- validity ---------------------------------------------------------------------------------

struct TimeCase {
  const char* name;
  const char* value;
  bool generalized;
  int32_t offset;
  const char* text;
  int64_t seconds;
};

const TimeCase kTimeCases[] = {
    {"UtcTimeShownThreeHoursBehind", "250101013000Z", false, -10800, "31/12/2024 22:30:00", 1735695000},
    {"UtcTimeShownAsUtc", "250101013000Z", false, 0, "01/01/2025 01:30:00", 1735695000},
    {"GeneralizedTime", "20491231235959Z", true, -10800, "31/12/2049 20:59:59", 2524607999},
    {"UtcYear49Is2049", "490101000000Z", false, 0, "01/01/2049 00:00:00", 2493072000},
    {"UtcYear50Is1950", "500101000000Z", false, 0, "01/01/1950 00:00:00", -631152000},
    {"PositiveOffset", "250101013000Z", false, 7200, "01/01/2025 03:30:00", 1735695000},
};

// Saves the global offset before each case and puts it back after, since each case sets its own.
class CertTime : public ::testing::TestWithParam<TimeCase> {
 protected:
  void SetUp() override { previousOffset = QVRP.TimeZoneUTC_Sec; }
  void TearDown() override { QVRP.TimeZoneUTC_Sec = previousOffset; }
  int32_t previousOffset = 0;
};

TEST_P(CertTime, ConvertsToTheInstantAndTheConfiguredOffset) {
  const TimeCase& c = GetParam();
  QVRP.TimeZoneUTC_Sec = c.offset;
  ASN1_TIME* time = ASN1_TIME_new();
  ASSERT_NE(time, nullptr);
  // Builds the time from text as GeneralizedTime or UTCTime, as the row says; both setters return
  // 1 on success.
  ASSERT_EQ(c.generalized ? ASN1_GENERALIZEDTIME_set_string(time, c.value) : ASN1_UTCTIME_set_string(time, c.value), 1);
  TZeltaMemory text;
  TZeltaDateTime date;
  int64_t seconds = 0;
  ASSERT_TRUE(asn1time_to_timet(time, &text, &date, &seconds));
  ASN1_TIME_free(time);
  EXPECT_EQ(seconds, c.seconds);
  EXPECT_EQ(Text(text), c.text);
  // The 1950 row gives -631152000 + 0, which is below zero, so only its timestamp is checked.
  if (c.seconds + c.offset >= 0) {
    char shown[32];
    snprintf(shown, sizeof(shown), "%02d/%02d/%04d %02d:%02d:%02d", date.Day, date.Month, date.Year, date.Hour,
             date.Minute, date.Second);
    EXPECT_EQ(std::string(shown), c.text);
  } else {
    // Before the date value's range: held at its start.
    EXPECT_EQ(date.TimeStamp.Seconds, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CertTime, ::testing::ValuesIn(kTimeCases),
                         [](const ::testing::TestParamInfo<TimeCase>& row) { return row.param.name; });

// A UTCTime of only four characters, "2501", cannot be read and must be refused, as must a null
// time. The date argument may be null.
TEST(CertTimeInvalid, MalformedOrMissingTimesAreRefused) {
  ASN1_TIME* time = ASN1_STRING_type_new(V_ASN1_UTCTIME);
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(ASN1_STRING_set(time, "2501", 4), 1);
  TZeltaMemory text;
  int64_t seconds = 0;
  EXPECT_FALSE(asn1time_to_timet(time, &text, nullptr, &seconds));
  ASN1_TIME_free(time);
  EXPECT_FALSE(asn1time_to_timet(nullptr, &text, nullptr, &seconds));
}

// The machine's time zone must not move the instants; only the configured offset is shown.
TEST_F(CertTest, SameInstantsUnderEveryMachineTimeZone) {
  // Saves TZ, or notes that it was absent, so it can be put back or unset at the end.
  const char* previousTZ = getenv("TZ");
  std::string savedTZ = previousTZ ? previousTZ : "";
  const int32_t previousOffset = QVRP.TimeZoneUTC_Sec;
  struct {
    int32_t offset;
    const char* expiredNotAfter;
    const char* lateNotAfter;
    // Expected values at offsets 0 and -10800. The expired certificate's NotBefore of 2020-01-01
    // 00:00 UTC shows at -10800 as 31/12/2019, hour 21.
    int beforeYear, beforeMonth, beforeDay, beforeHour;
  } offsets[] = {{0, "01/01/2021 01:30:00", "01/01/2050 12:00:00", 2020, 1, 1, 0},
                 {-10800, "31/12/2020 22:30:00", "01/01/2050 09:00:00", 2019, 12, 31, 21}};
  for (const char* zone : {"UTC", "America/Sao_Paulo", "Asia/Tokyo"}) {
    setenv("TZ", zone, 1);
    // tzset makes the C library take up the new TZ before the loads.
    tzset();
    for (const auto& o : offsets) {
      SCOPED_TRACE(std::string(zone) + " offset " + std::to_string(o.offset));
      QVRP.TimeZoneUTC_Sec = o.offset;
      TZeltaCertificate expired;
      ASSERT_TRUE(expired.LoadCert_FromFile(Path("expired.der").c_str(), nullptr));
      EXPECT_EQ(Text(expired.NotAfter), o.expiredNotAfter);
      // TimeStamp.Seconds holds the instant plus the configured offset. Subtracting the offset
      // must give the same UTC instant, 1609464600, under every machine zone.
      EXPECT_EQ(static_cast<int64_t>(expired.DateNotAfter.TimeStamp.Seconds) - o.offset, 1609464600);
      EXPECT_EQ(static_cast<int64_t>(expired.DateNotBefore.TimeStamp.Seconds) - o.offset, 1577836800);
      EXPECT_EQ(expired.DateNotBefore.Year, o.beforeYear);
      EXPECT_EQ(expired.DateNotBefore.Month, o.beforeMonth);
      EXPECT_EQ(expired.DateNotBefore.Day, o.beforeDay);
      EXPECT_EQ(expired.DateNotBefore.Hour, o.beforeHour);
      TZeltaCertificate late;
      ASSERT_TRUE(late.LoadCert_FromFile(Path("late.pem").c_str(), nullptr));
      EXPECT_EQ(Text(late.NotAfter), o.lateNotAfter);
      EXPECT_EQ(static_cast<int64_t>(late.DateNotAfter.TimeStamp.Seconds) - o.offset, 2524651200);
    }
  }
  // Restores TZ, or removes it if it was unset, and then the offset, so later tests see the old
  // environment.
  if (previousTZ)
    setenv("TZ", savedTZ.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  QVRP.TimeZoneUTC_Sec = previousOffset;
}

// ---- public key -------------------------------------------------------------------------------

EVP_PKEY* ReadPrivateKey(const std::string& path) {
  // Returns null if the key file cannot be opened or parsed; the caller owns the key and frees it
  // with EVP_PKEY_free.
  BIO* bio = BIO_new_file(path.c_str(), "rb");
  if (bio == nullptr) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// Raw private-key operation (decrypt or sign without padding) through the EVP interface.
std::vector<uint8_t> PrivateRaw(EVP_PKEY* key, const std::vector<uint8_t>& input, bool sign) {
  // Raw RSA without padding maps a modulus-sized input to a modulus-sized output, so the output
  // buffer takes the input's size. Any failed step gives an empty vector, which never equals a
  // non-empty message.
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
  std::vector<uint8_t> output(input.size());
  size_t length = output.size();
  bool ok = context && (sign ? EVP_PKEY_sign_init(context) : EVP_PKEY_decrypt_init(context)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1 &&
            (sign ? EVP_PKEY_sign(context, output.data(), &length, input.data(), input.size())
                  : EVP_PKEY_decrypt(context, output.data(), &length, input.data(), input.size())) == 1;
  // EVP_PKEY_CTX_free does nothing on null, so it runs even when no context was created.
  EVP_PKEY_CTX_free(context);
  if (!ok) return {};
  output.resize(length);
  return output;
}

// With 1, PublicKeyEncryptDecrypt applies the public key to the input, and the private key must
// undo it. With 0, it applies the public key to a raw private-key signature, which must give back
// the message. Outputs are the modulus size: 256 bytes for 2048 bits and 512 for 4096.
TEST_F(CertTest, RawPublicKeyOperationMatchesThePrivateKey) {
  struct {
    const char* certificate;
    const char* key;
    unsigned size;
  } cases[] = {{"ee2048.pem", "ee2048.key", 256}, {"ee4096.der", "ee4096.key", 512}};
  // A fixed seed gives the same messages on every run.
  std::mt19937 generator(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certificate);
    TZeltaCertificate certificate;
    ASSERT_TRUE(certificate.LoadCert_FromFile(Path(c.certificate).c_str(), nullptr));
    EVP_PKEY* key = ReadPrivateKey(Path(c.key));
    ASSERT_NE(key, nullptr);
    std::vector<uint8_t> message(c.size);
    for (auto& b : message) b = static_cast<uint8_t>(generator());
    // A zero first byte keeps the number below the modulus, whose first byte is not zero, so raw
    // RSA accepts it.
    message[0] = 0;  // below the modulus

    std::vector<uint8_t> encrypted(c.size);
    ASSERT_TRUE(certificate.PublicKeyEncryptDecrypt(1, reinterpret_cast<const char*>(message.data()),
                                                    reinterpret_cast<char*>(encrypted.data()), c.size));
    EXPECT_EQ(PrivateRaw(key, encrypted, false), message);

    std::vector<uint8_t> signature = PrivateRaw(key, message, true);
    ASSERT_EQ(signature.size(), c.size);
    std::vector<uint8_t> recovered(c.size);
    ASSERT_TRUE(certificate.PublicKeyEncryptDecrypt(0, reinterpret_cast<const char*>(signature.data()),
                                                    reinterpret_cast<char*>(recovered.data()), c.size));
    EXPECT_EQ(recovered, message);

    // A length one byte short of the modulus must be refused, and so must a null input or a null
    // output pointer.
    std::vector<uint8_t> buffer(c.size + 1);
    EXPECT_FALSE(certificate.PublicKeyEncryptDecrypt(1, reinterpret_cast<const char*>(message.data()),
                                                     reinterpret_cast<char*>(buffer.data()), c.size - 1));
    EXPECT_FALSE(certificate.PublicKeyEncryptDecrypt(1, nullptr, reinterpret_cast<char*>(buffer.data()), c.size));
    EXPECT_FALSE(certificate.PublicKeyEncryptDecrypt(1, reinterpret_cast<const char*>(message.data()), nullptr, c.size));
    EVP_PKEY_free(key);
  }
  // A key from a PKCS#12 container or no key at all: no public-key handle.
  TZeltaCertificate fromPkcs12;
  ASSERT_TRUE(fromPkcs12.LoadCert_FromFile(Path("ee2048_nopass.p12").c_str(), nullptr));
  std::vector<uint8_t> input(256), output(256);
  EXPECT_FALSE(fromPkcs12.PublicKeyEncryptDecrypt(1, reinterpret_cast<const char*>(input.data()),
                                                  reinterpret_cast<char*>(output.data()), 256));
  TZeltaCertificate empty;
  EXPECT_FALSE(empty.PublicKeyEncryptDecrypt(1, reinterpret_cast<const char*>(input.data()),
                                             reinterpret_cast<char*>(output.data()), 256));
}

}  // namespace
