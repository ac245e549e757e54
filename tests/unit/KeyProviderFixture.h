// Base of the key tests that talk to the stand-in provider: one stand-in per suite, a client root
// in mvClient with a fixed computer identity, the fake Tokora_AUX in place of the real one, an
// empty token store, and a key bound to a user's certificate.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ConexTestSupport.h"
#include "KeyTestSupport.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"

namespace keytest {

class KeyProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(Provider().Reset());
    ASSERT_NE(nullptr, TModAppConfig_Global());
    // Everything the client writes stays in the suite's scratch home.
    ASSERT_EQ(env->WorkFolder(), std::string(QVRP.myAPP_ModulePathConfig ? QVRP.myAPP_ModulePathConfig : ""));
    std::error_code ignored;
    std::filesystem::remove_all(env->WorkFolder() + "/TokenSession", ignored);
    ASSERT_EQ(nullptr, mvClient);
    mvClient = new ROvuraVovozav();
    ASSERT_TRUE(conextest::BuildIdentity(&mvClient->Identify, conextest::MakeIdentity("estacao-chave")));
    aux.reset(new FakeAux(env->Home()));
  }

  void TearDown() override {
    aux.reset();
    delete mvClient;
    mvClient = nullptr;
  }

  static StandinProvider& Provider() { return env->Provider(); }
  static TMVConex& Conex() { return mvClient->Conex; }

  // The key of the user's certificate, as TMVProvider::OpenKey binds it.
  void Bind(const std::string& user) {
    std::string pem = Provider().UserCertificatePem(user);
    ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr)) << user;
    key.KeyType = 1;
    key.CertificateKey = &certificate;
    publicKey = PublicKeyOfCertificatePem(pem);
    ASSERT_NE(nullptr, publicKey.get());
  }

  // An access token of the user in the certificate's token store (lifetime in seconds, negative:
  // already expired).
  std::string StoreAccessToken(const std::string& user, int lifetime = 3600) {
    std::string token = Provider().IssueAccessToken(user);
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(StoreToken(&Conex(), &certificate, token, lifetime));
    return token;
  }

  static std::string ProductName() {
    TZeltaMemory name;
    TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &name);
    return name.Text();
  }

  // Total requests the stand-in received, every endpoint.
  static uint64_t AllRequests() { return conextest::RequestCount(Provider(), ""); }
  static uint64_t SignatureRequests() { return conextest::RequestCount(Provider(), "signature"); }

  // The "ERROR" run's document: ShowUpdate, Titulo, Info.
  static std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  static void ExpectErrorWindow(const AuxRun& run, const std::string& info) {
    EXPECT_EQ("ERROR", run.Action);
    ASSERT_TRUE(run.HasData);
    std::string text(run.Data.begin(), run.Data.end());
    TZeltaJSON document;
    ASSERT_TRUE(document.LoadFromMemory(text.c_str())) << text;
    EXPECT_EQ("0", conextest::Field(document, "ShowUpdate"));
    // The window takes its texts as UTF-8.
    EXPECT_EQ(Latin1ToUtf8(ProductName()), conextest::Field(document, "Titulo"));
    EXPECT_EQ(Latin1ToUtf8(info), conextest::Field(document, "Info"));
  }

  static ProviderTestEnv* env;
  std::unique_ptr<FakeAux> aux;
  TZeltaCertificate certificate;
  TMVProviderKey key;
  KeyPtr publicKey{nullptr, EVP_PKEY_free};
};

inline ProviderTestEnv* KeyProviderTest::env = nullptr;

}  // namespace keytest
