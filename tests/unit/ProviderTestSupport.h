// Shared by the provider-session and product-start tests: a scratch HOME with the product's
// configuration and names (as the product start sets them), fixture certificates installed into
// the local store "MY", and the globals mvClient / mvProvider made for the test and freed after.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CertTestSupport.h"
#include "ROvuraVovozav.h"
#include "ScratchHome.h"
#include "TLisTZeltaCertificate.h"
#include "TMVGlobals.h"
#include "TMVProvider.h"
#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaRotPadroes.h"

namespace providertest {

class ProductTest : public certtest::CertTest {
 protected:
  void SetUp() override {
    CertTest::SetUp();
    home.reset(new ScratchHome("tokora_provider"));
    ASSERT_FALSE(home->Path().empty());
    root = home->Path();
    work = QVRP.myAPP_ModulePath;
    ASSERT_TRUE(QVRP.CreatePath(work.c_str(), true));
    if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
    TZeltaAPP_ConfigCreate();
    ASSERT_NE(TModAppConfig_Global(), nullptr);
    ASSERT_TRUE(TMVProduct_SetNames());
  }
  void TearDown() override {
    delete mvProvider;
    mvProvider = nullptr;
    delete mvClient;
    mvClient = nullptr;
    if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
    home.reset();
  }

  static std::string CSP() { return TModAppConfig_Global()->MV_CSP_NAME.Text(); }

  // Writes the fixture NAME.pem into the store "MY"; its serial number text.
  static std::string InstallFixture(const std::string& name) {
    TLisTZeltaCertificate list;
    TZeltaCertificate* certificate = list.AddNewCert();
    if (!certificate || !certificate->LoadCert_FromFile(CERT_TYPE_X509_PEM, Path(name + ".pem").c_str(), nullptr))
      return "";
    certificate->CertTypeToSave = CERT_ROLE_END_ENTITY;
    if (!TZeltaCertificateStore::InstallCert(certificate, CSP().c_str(), TOKORA_PIV_BUNDLE_ID)) return "";
    return certificate->SerialNumber.Text();
  }

  std::unique_ptr<ScratchHome> home;
  std::string root, work;
};

}  // namespace providertest
