// The benchmark's fixtures, made once per run in a scratch folder (0700) removed at the end:
//   - generated certificates (one RSA-2048 key, N end-entity certificates of a made-up CA);
//   - SoftHSM2 tokens holding N certificates, N public and N private RSA keys (one configuration
//     file and token folder per N, selected with SOFTHSM2_CONF);
//   - Tokora homes whose store "MY" holds the same N certificates (written with the store code);
//   - a Tokora home for signing: the stand-in provider's certificates installed by
//     Tokora_Desktop --install-certificates and an access token of "rsa2048" in the token store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "StandinProvider.h"

typedef std::vector<unsigned char> Bytes;

// One generated certificate with what a token needs to hold its key.
struct BenchCertificate {
  std::string Pem;
  Bytes Der;
  Bytes SubjectDer;
  Bytes Id;  // the serial as upper-case hex text, as the Tokora module's CKA_ID
};

// The RSA key shared by the generated certificates, as big-endian integers.
struct BenchRsaKey {
  Bytes Modulus, PublicExponent, PrivateExponent, Prime1, Prime2, Exponent1, Exponent2, Coefficient;
};

// Where the programs of the build are (paths fixed by the build system).
struct BenchPrograms {
  std::string TokoraModule;
  std::string SoftHsmModule;
  std::string SoftHsmUtil;
  std::string Desktop;     // Tokora_Desktop
  std::string StoreToken;  // tokora_store_token
  std::string BundlesDir;  // TOKORA_BUNDLES_DIR for the programs the product starts
};

class BenchFixture {
 public:
  explicit BenchFixture(const BenchPrograms& programs);
  ~BenchFixture();
  BenchFixture(const BenchFixture&) = delete;
  BenchFixture& operator=(const BenchFixture&) = delete;

  // Makes the folder and the generated key; the other steps need it.
  bool Start(std::string* error);
  // The fixtures of the load benchmark for N certificates and keys.
  bool PrepareSoftHsm(int count, std::string* error);
  bool PrepareTokoraStore(int count, std::string* error);
  // The stand-in provider and the signing home.
  bool PrepareSigning(std::string* error);

  const BenchPrograms& Programs() const { return programs_; }
  std::string SoftHsmConf(int count) const;
  std::string TokoraHome(int count) const;
  std::string SigningHome() const { return root_ + "/home-sign"; }
  StandinProvider* Provider() { return provider_.get(); }
  const std::string& AccessToken() const { return accessToken_; }

 private:
  bool MakeHome(const std::string& home, std::string* error);
  bool Generate(int count, std::string* error);
  bool InstallStore(const std::string& home, int count, std::string* error);

  BenchPrograms programs_;
  std::string root_;
  void* key_ = nullptr;  // EVP_PKEY*
  BenchRsaKey rsa_;
  std::vector<BenchCertificate> certificates_;
  std::unique_ptr<StandinProvider> provider_;
  std::string accessToken_;
};

// Runs a program with the given environment (name=value entries), stdin fed with input; true for
// exit status 0. The output is collected into *output (may be null).
bool RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::string& input, std::string* output);
