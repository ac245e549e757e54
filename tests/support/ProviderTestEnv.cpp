// ProviderTestEnv: scratch HOME, preference file with the "Conex" keys, product configuration.
#include "ProviderTestEnv.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TLisTZeltaCertificate.h"
#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateStore.h"

ProviderTestEnv::ProviderTestEnv(const std::vector<std::string>& standinArguments) : provider_(standinArguments) {
  if (!provider_.IsRunning()) {
    error_ = "stand-in provider: " + provider_.ErrorText();
    return;
  }
  // The users' keys are made in the background; waiting here keeps the client's 5 s requests
  // from waiting on key generation.
  if (provider_.UserCertificatePem("rsa2048").empty() || provider_.UserCertificatePem("rsa4096").empty()) {
    error_ = "stand-in provider: users' certificates not ready";
    return;
  }
  home_.reset(new ScratchHome("tokora_client"));
  if (home_->Path().empty()) {
    error_ = "mkdtemp failed";
    return;
  }

  std::string work = WorkFolder();
  std::filesystem::create_directories(work);
  chmod((Home() + "/Downloads").c_str(), 0700);
  chmod(work.c_str(), 0700);
  {
    std::ofstream conf(work + "/Tokora.conf");
    // Provider and web-info reports on the stand-in: nothing the client sends leaves loopback.
    conf << provider_.HomeSettings();
  }
  chmod((work + "/Tokora.conf").c_str(), 0600);
  if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
  TZeltaAPP_ConfigCreate();
  ready_ = TZeltaAPP_ConfigExists();
  if (!ready_) error_ = "product configuration not created";
}

ProviderTestEnv::~ProviderTestEnv() {
  if (TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigDestroy();
}

bool ProviderTestEnv::InstallUserCertificate(const std::string& user) {
  std::string pem = provider_.UserCertificatePem(user);
  TLisTZeltaCertificate list;
  TZeltaCertificate* certificate = list.AddNewCert();
  if (!certificate || !certificate->LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr))
    return false;
  certificate->CertTypeToSave = CERT_ROLE_END_ENTITY;
  return TZeltaCertificateStore::InstallCert(certificate, TModAppConfig_Global()->MV_CSP_NAME.Text(),
                                             TOKORA_PIV_BUNDLE_ID);
}
