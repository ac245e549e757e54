// The benchmark's fixtures: generated certificates (OpenSSL), SoftHSM2 tokens filled through the
// PKCS#11 API, Tokora stores written with the product's store code, and the signing home.
//
// Map:
//   programs        RunProgram (posix_spawn with its own environment, input and output)
//   files           WriteFile, MakeFolder
//   certificates    BenchFixture::Start, Generate
//   SoftHSM2        PrepareSoftHsm, FillToken
//   Tokora          MakeHome, PrepareTokoraStore, InstallStore, PrepareSigning
#include "pkcs11_bench_fixture.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "SavedEnvironment.h"
#include "TLisTZeltaCertificate.h"
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaCertificateStore.h"
#include "pkcs11_bench_cryptoki.h"

extern char** environ;

namespace {

// The same PIN serves as both the security-officer PIN and the user PIN of every SoftHSM2 token;
// FillToken logs in with it as the user.
const char kSoftHsmPin[] = "123456";
// Tokens issued for the run outlive any reasonable run.
const int kTokenLifetimeSeconds = 6 * 3600;

bool WriteFile(const std::string& path, const std::string& text) {
  // The file is truncated and created with mode 0600. A short write counts as failure, and so does
  // a failing close, even after a full write.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

bool MakeFolder(const std::string& path) {
  std::error_code ignored;
  // Errors from create_directories are ignored; a folder that could not be made makes chmod fail,
  // and that decides the result. Only the deepest folder gets 0700.
  std::filesystem::create_directories(path, ignored);
  return chmod(path.c_str(), 0700) == 0;
}

Bytes BigNumber(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  Bytes bytes;
  // A parameter the key lacks yields empty bytes. Otherwise the number comes out big-endian with
  // no leading zeros, so a public exponent of 65537 takes 3 bytes and a 2048-bit modulus 256.
  if (EVP_PKEY_get_bn_param(key, name, &number) == 1) {
    bytes.resize(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
  }
  BN_clear_free(number);
  return bytes;
}

bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context names the certificate as the subject and has no issuer certificate or config,
  // which is enough for the basic-constraints and key-usage values given here.
  X509V3_set_ctx(&context, nullptr, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  bool ok = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
  // The extension is freed after X509_add_ext, because the certificate keeps its own copy.
  X509_EXTENSION_free(extension);
  return ok;
}

X509_NAME* Name(const std::string& commonName) {
  // The name has C, O and CN entries; the caller owns it and frees it with X509_NAME_free.
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tokora Benchmark"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  return name;
}

// An end-entity certificate of the made-up CA, serial 0x7B000000 + number.
bool MakeCertificate(EVP_PKEY* key, int number, BenchCertificate* out) {
  X509* certificate = X509_new();
  X509_NAME* subject = Name("Bench User " + std::to_string(number));
  X509_NAME* issuer = Name("Tokora Bench CA");
  // The serial is 0x7B000000 plus the number: certificate 5 gets 0x7B000005, which also gives its
  // CKA_ID "7B000005" below.
  const uint64_t serial = 0x7B000000ULL + static_cast<uint64_t>(number);
  // Version value 2 is X.509 v3. The certificate is valid from one day back to 730 days ahead and
  // is signed with the same key it certifies, using SHA-256. The chain stops at the first failing
  // step.
  bool ok = certificate && subject && issuer && X509_set_version(certificate, 2) == 1 &&
            ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(certificate), -86400) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(certificate), 2L * 365 * 86400) != nullptr &&
            X509_set_subject_name(certificate, subject) == 1 && X509_set_issuer_name(certificate, issuer) == 1 &&
            X509_set_pubkey(certificate, key) == 1 &&
            AddExtension(certificate, NID_basic_constraints, "critical,CA:FALSE") &&
            AddExtension(certificate, NID_key_usage, "critical,digitalSignature,nonRepudiation") &&
            X509_sign(certificate, key, EVP_sha256()) > 0;
  if (ok) {
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate, &der);
    ok = length > 0;
    if (ok) out->Der.assign(der, der + length);
    OPENSSL_free(der);
    unsigned char* subjectDer = nullptr;
    length = i2d_X509_NAME(subject, &subjectDer);
    ok = ok && length > 0;
    if (ok) out->SubjectDer.assign(subjectDer, subjectDer + length);
    OPENSSL_free(subjectDer);
    BIO* bio = BIO_new(BIO_s_mem());
    ok = ok && bio && PEM_write_bio_X509(bio, certificate) == 1;
    char* text = nullptr;
    long textLength = bio ? BIO_get_mem_data(bio, &text) : 0;
    if (ok) out->Pem.assign(text, static_cast<size_t>(textLength));
    BIO_free(bio);
    char id[32];
    // The hex serial has no leading zeros and no terminator; the same bytes are the CKA_ID in
    // SoftHSM2.
    snprintf(id, sizeof(id), "%llX", static_cast<unsigned long long>(serial));
    out->Id.assign(id, id + strlen(id));
  }
  // The names are freed whatever the outcome, because X509_set_subject_name and
  // X509_set_issuer_name leave copies in the certificate.
  X509_NAME_free(subject);
  X509_NAME_free(issuer);
  X509_free(certificate);
  return ok;
}

CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const void* value, size_t length) {
  CK_ATTRIBUTE attribute;
  attribute.type = type;
  // The pointer is stored, not the value, so whatever it points to must outlive the C_CreateObject
  // call using the template.
  attribute.pValue = const_cast<void*>(value);
  attribute.ulValueLen = static_cast<CK_ULONG>(length);
  return attribute;
}

CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const Bytes& value) { return Attribute(type, value.data(), value.size()); }

// Certificate, public key and private key of every certificate into the token. The private keys
// are not CKA_PRIVATE, so a session without login finds them, as it finds the Tokora module's.
bool FillToken(const std::string& module, const std::vector<BenchCertificate>& certificates, int count,
               const BenchRsaKey& rsa, std::string* error) {
  // The private keys are not CKA_PRIVATE, so this FillToken session finds them without login, as
  // it finds the Tokora module's.
  BenchModule token;
  if (!token.Load(module, error)) return false;
  CK_SESSION_HANDLE session = 0;
  CK_RV rv = token.OpenFirstTokenSession(CKF_RW_SESSION, &session);
  // Creating objects needs a read-write session logged in as the user. If the session or the login
  // fails, rv stops the loop before any object is made, and the error message reports that code.
  if (rv == CKR_OK) rv = token.List()->C_Login(session, CKU_USER, (CK_UTF8CHAR_PTR)kSoftHsmPin, strlen(kSoftHsmPin));
  CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE, publicClass = CKO_PUBLIC_KEY, privateClass = CKO_PRIVATE_KEY;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_KEY_TYPE rsaType = CKK_RSA;
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  for (int i = 0; rv == CKR_OK && i < count; ++i) {
    // certificates must hold at least count entries; PrepareSoftHsm calls Generate first for this.
    const BenchCertificate& item = certificates[static_cast<size_t>(i)];
    const std::string label = "bench " + std::to_string(i + 1);
    // Each certificate, public key and private key share the label "bench N" and the certificate's
    // CKA_ID. Every private key carries the same RSA components, rsa_, because all the
    // certificates were made from that one key.
    CK_ATTRIBUTE certificateTemplate[] = {
        Attribute(CKA_CLASS, &certificateClass, sizeof(certificateClass)),
        Attribute(CKA_CERTIFICATE_TYPE, &x509, sizeof(x509)),
        Attribute(CKA_TOKEN, &yes, sizeof(yes)),
        Attribute(CKA_PRIVATE, &no, sizeof(no)),
        Attribute(CKA_LABEL, label.data(), label.size()),
        Attribute(CKA_ID, item.Id),
        Attribute(CKA_SUBJECT, item.SubjectDer),
        Attribute(CKA_VALUE, item.Der)};
    CK_ATTRIBUTE publicTemplate[] = {
        Attribute(CKA_CLASS, &publicClass, sizeof(publicClass)),
        Attribute(CKA_KEY_TYPE, &rsaType, sizeof(rsaType)),
        Attribute(CKA_TOKEN, &yes, sizeof(yes)),
        Attribute(CKA_PRIVATE, &no, sizeof(no)),
        Attribute(CKA_LABEL, label.data(), label.size()),
        Attribute(CKA_ID, item.Id),
        Attribute(CKA_VERIFY, &yes, sizeof(yes)),
        Attribute(CKA_MODULUS, rsa.Modulus),
        Attribute(CKA_PUBLIC_EXPONENT, rsa.PublicExponent)};
    CK_ATTRIBUTE privateTemplate[] = {
        Attribute(CKA_CLASS, &privateClass, sizeof(privateClass)),
        Attribute(CKA_KEY_TYPE, &rsaType, sizeof(rsaType)),
        Attribute(CKA_TOKEN, &yes, sizeof(yes)),
        Attribute(CKA_PRIVATE, &no, sizeof(no)),
        Attribute(CKA_SENSITIVE, &yes, sizeof(yes)),
        Attribute(CKA_SIGN, &yes, sizeof(yes)),
        Attribute(CKA_LABEL, label.data(), label.size()),
        Attribute(CKA_ID, item.Id),
        Attribute(CKA_MODULUS, rsa.Modulus),
        Attribute(CKA_PUBLIC_EXPONENT, rsa.PublicExponent),
        Attribute(CKA_PRIVATE_EXPONENT, rsa.PrivateExponent),
        Attribute(CKA_PRIME_1, rsa.Prime1),
        Attribute(CKA_PRIME_2, rsa.Prime2),
        Attribute(CKA_EXPONENT_1, rsa.Exponent1),
        Attribute(CKA_EXPONENT_2, rsa.Exponent2),
        Attribute(CKA_COEFFICIENT, rsa.Coefficient)};
    CK_OBJECT_HANDLE handle;
    // The three objects are created in order, and the first failure ends the loop with that code
    // in rv.
    rv = token.List()->C_CreateObject(session, certificateTemplate, sizeof(certificateTemplate) / sizeof(CK_ATTRIBUTE),
                                      &handle);
    if (rv == CKR_OK)
      rv = token.List()->C_CreateObject(session, publicTemplate, sizeof(publicTemplate) / sizeof(CK_ATTRIBUTE), &handle);
    if (rv == CKR_OK)
      rv = token.List()->C_CreateObject(session, privateTemplate, sizeof(privateTemplate) / sizeof(CK_ATTRIBUTE),
                                        &handle);
  }
  if (rv != CKR_OK) *error = "SoftHSM2 token not filled: " + BenchRvText(rv);
  token.Unload();
  return rv == CKR_OK;
}

}  // namespace

bool RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& input, std::string* output) {
  int in[2], out[2];
  // Both pipes are close-on-exec, so only the duplicates made by the file actions survive in the
  // child.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads stdin from the input pipe and writes stdout and stderr into one output pipe,
  // so output holds both streams interleaved.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> argv, envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so arguments[0] must be a full path. The child sees only the
  // given environment.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so read sees end of file once the child and any children
  // it started have closed the output pipe.
  close(in[0]);
  close(out[1]);
  if (spawned == 0 && !input.empty()) {
    // The input goes in one write before any output is read; closing in[1] afterwards gives the
    // child end of file on stdin.
    ssize_t written = write(in[1], input.data(), input.size());
    (void)written;
  }
  close(in[1]);
  std::string collected;
  char buffer[4096];
  ssize_t count;
  // A read interrupted by a signal is retried, not taken as the end.
  while ((count = read(out[0], buffer, sizeof(buffer))) > 0 || (count < 0 && errno == EINTR))
    if (count > 0) collected.append(buffer, static_cast<size_t>(count));
  close(out[0]);
  // Whatever was collected is returned even when spawning failed, so callers can put it into their
  // error text.
  if (output != nullptr) *output = collected;
  if (spawned != 0) return false;
  int status = 0;
  // waitpid is retried after EINTR. The result is true only for a normal exit with status 0; death
  // by a signal counts as failure.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

BenchFixture::BenchFixture(const BenchPrograms& programs) : programs_(programs) {}

BenchFixture::~BenchFixture() {
  provider_.reset();
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

bool BenchFixture::Start(std::string* error) {
  std::string pattern = "/tmp/p11bench_XXXXXX";
  // mkdtemp fills in the XXXXXX of pattern in place and makes the folder with mode 0700.
  if (mkdtemp(&pattern[0]) == nullptr) {
    *error = "mkdtemp failed";
    return false;
  }
  // root_ is set before the key is made, so the destructor removes the folder even when a later
  // step fails.
  root_ = pattern;
  EVP_PKEY* key = EVP_RSA_gen(2048);
  // key_ is stored before the null check; EVP_PKEY_free in the destructor accepts null.
  key_ = key;
  if (key == nullptr) {
    *error = "RSA key generation failed";
    return false;
  }
  rsa_.Modulus = BigNumber(key, OSSL_PKEY_PARAM_RSA_N);
  rsa_.PublicExponent = BigNumber(key, OSSL_PKEY_PARAM_RSA_E);
  rsa_.PrivateExponent = BigNumber(key, OSSL_PKEY_PARAM_RSA_D);
  rsa_.Prime1 = BigNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
  rsa_.Prime2 = BigNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
  rsa_.Exponent1 = BigNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
  rsa_.Exponent2 = BigNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
  rsa_.Coefficient = BigNumber(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  // A 256-byte modulus and a non-empty coefficient are the checks that the components of the
  // 2048-bit key were read.
  if (rsa_.Modulus.size() != 256 || rsa_.Coefficient.empty()) {
    *error = "RSA key components not read";
    return false;
  }
  return true;
}

bool BenchFixture::Generate(int count, std::string* error) {
  // The list only grows. A request for 1 and then 200 makes one certificate, then 199 more.
  // Certificate i is therefore the same in every SoftHSM2 token and Tokora store.
  while (static_cast<int>(certificates_.size()) < count) {
    BenchCertificate certificate;
    if (!MakeCertificate(static_cast<EVP_PKEY*>(key_), static_cast<int>(certificates_.size()) + 1, &certificate)) {
      *error = "certificate generation failed";
      return false;
    }
    certificates_.push_back(certificate);
  }
  return true;
}

std::string BenchFixture::SoftHsmConf(int count) const {
  return root_ + "/softhsm-" + std::to_string(count) + "/softhsm2.conf";
}

std::string BenchFixture::TokoraHome(int count) const { return root_ + "/home-" + std::to_string(count); }

bool BenchFixture::PrepareSoftHsm(int count, std::string* error) {
  if (!Generate(count, error)) return false;
  const std::string folder = root_ + "/softhsm-" + std::to_string(count);
  const std::string conf = SoftHsmConf(count);
  // The token folder and a SoftHSM2 config pointing at it are written first. softhsm2-util and the
  // module both find that config through SOFTHSM2_CONF.
  if (!MakeFolder(folder + "/tokens") ||
      !WriteFile(conf, "directories.tokendir = " + folder + "/tokens\nobjectstore.backend = file\n" +
                           "log.level = ERROR\nslots.removable = false\n")) {
    *error = "SoftHSM2 folder not made: " + folder;
    return false;
  }
  std::string output;
  const std::vector<std::string> environment = {"SOFTHSM2_CONF=" + conf, "PATH=/usr/bin:/bin"};
  // --free puts the token in the first free slot, which OpenFirstTokenSession then finds as the
  // one initialised token.
  if (!RunProgram({programs_.SoftHsmUtil, "--init-token", "--free", "--label", "bench" + std::to_string(count),
                   "--so-pin", kSoftHsmPin, "--pin", kSoftHsmPin},
                  environment, "", &output)) {
    *error = "softhsm2-util --init-token failed: " + output;
    return false;
  }
  SavedEnvironment savedConf("SOFTHSM2_CONF");
  // The process environment is changed too, because the module loaded in FillToken reads
  // SOFTHSM2_CONF from this process.
  setenv("SOFTHSM2_CONF", conf.c_str(), 1);
  return FillToken(programs_.SoftHsmModule, certificates_, count, rsa_, error);
}

bool BenchFixture::MakeHome(const std::string& home, std::string* error) {
  const std::string work = home + "/Downloads/.Tokora";
  // MakeFolder gives 0700 only to .Tokora, so the home and Downloads are set to 0700 here.
  bool ok = MakeFolder(work) && chmod(home.c_str(), 0700) == 0 && chmod((home + "/Downloads").c_str(), 0700) == 0;
  // Every address on loopback: the stand-in's, else a port where nothing listens.
  std::string conf = provider_ ? provider_->HomeSettings()
                               : "[Conex]\nCNX_ServiceDomain=localhost:1\n[Except]\nEXC_ReportAddress=https://127.0.0.1:1/request.php\n";
  ok = ok && WriteFile(work + "/Tokora.conf", conf);
  if (!ok) *error = "home not made: " + home;
  return ok;
}

bool BenchFixture::PrepareTokoraStore(int count, std::string* error) {
  if (!Generate(count, error)) return false;
  const std::string home = TokoraHome(count);
  return MakeHome(home, error) && InstallStore(home, count, error);
}

// "MY" written as the certificate job writes it (InstallListCert), in the home's work folder.
bool BenchFixture::InstallStore(const std::string& home, int count, std::string* error) {
  SavedEnvironment savedHome("HOME");
  // The store is written under this home. The configuration is rebuilt after HOME changes,
  // destroyed if it already exists, then created again.
  setenv("HOME", home.c_str(), 1);
  TZeltaAPP_ConfigVarBuild(1);
  if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
  TZeltaAPP_ConfigCreate();
  // The token service is found on the first probe here; a missed one need not cost 5 s.
  TZeltaCertificateProvider::RetryWaitMs = 100;
  TModAppConfig* config = TModAppConfig_Global();
  bool ok = config != nullptr && TMVProduct_SetNames() && config->MV_CSP_NAME.Count() > 0;
  if (!ok) *error = "no product configuration (MV_CSP_NAME) for " + home;
  TLisTZeltaCertificate list;
  // Each generated PEM is loaded and marked end entity. Loading stops at the first failure, and
  // the message names that failure.
  for (int i = 0; ok && i < count; ++i) {
    const BenchCertificate& item = certificates_[static_cast<size_t>(i)];
    TZeltaCertificate* certificate = list.AddNewCert();
    ok = certificate != nullptr &&
         certificate->LoadCert_FromMemory(CERT_TYPE_X509_PEM, item.Pem.data(), item.Pem.size(), nullptr);
    if (ok) certificate->CertTypeToSave = CERT_ROLE_END_ENTITY;
    if (!ok) *error = "generated certificate not loaded by TZeltaCertificate";
  }
  if (ok && !TZeltaCertificateStore::InstallListCert(&list, config->MV_CSP_NAME.Text(), config->MV_PIV_NAME.Text())) {
    ok = false;
    *error = "InstallListCert failed in " + home;
  }
  TLisTZeltaCertificate stored;
  // The store "MY" is read back, and its count must equal count, so a store missing certificates
  // fails the fixture.
  if (ok && (!TZeltaCertificateStore::LoadCert(&stored, "MY", config->MV_CSP_NAME.Text()) ||
             static_cast<int>(stored.Count()) != count)) {
    ok = false;
    *error = "store \"MY\" of " + home + " holds " + std::to_string(stored.Count()) + " certificates";
  }
  // This cleanup runs whatever the outcome. The configuration is destroyed, HOME is restored, and
  // the variables are rebuilt for the restored HOME.
  if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
  savedHome.Restore();
  TZeltaAPP_ConfigVarBuild(1);
  return ok;
}

bool BenchFixture::PrepareSigning(std::string* error) {
  provider_.reset(new StandinProvider());
  if (!provider_->IsRunning()) {
    *error = "stand-in provider: " + provider_->ErrorText();
    return false;
  }
  const std::string certificatePem = provider_->UserCertificatePem("rsa2048");
  if (certificatePem.empty()) {
    *error = "stand-in provider: users' certificates not ready";
    return false;
  }
  const std::string home = SigningHome();
  if (!MakeHome(home, error)) return false;
  const std::string certificateFile = root_ + "/rsa2048.pem";
  // accessToken_ is kept for later, because the bare request is built with it when captured.
  accessToken_ = provider_->IssueAccessToken("rsa2048", kTokenLifetimeSeconds);
  if (!WriteFile(certificateFile, certificatePem) || accessToken_.empty()) {
    *error = "no certificate file or access token";
    return false;
  }
  // The children get a minimal environment: the signing home, the build's bundles folder, a UTF-8
  // locale and the system PATH.
  std::vector<std::string> environment = {"HOME=" + home, "TOKORA_BUNDLES_DIR=" + programs_.BundlesDir,
                                          "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
  std::string output;
  if (!RunProgram({programs_.Desktop, "--install-certificates"}, environment, "", &output)) {
    *error = "Tokora_Desktop --install-certificates failed: " + output;
    return false;
  }
  // The token is stored only after the certificates are installed. The certificate file and the
  // lifetime are passed as arguments, and the token goes to stdin followed by a newline.
  if (!RunProgram({programs_.StoreToken, certificateFile, std::to_string(kTokenLifetimeSeconds)}, environment,
                  accessToken_ + "\n", &output)) {
    *error = "tokora_store_token failed: " + output;
    return false;
  }
  return true;
}
