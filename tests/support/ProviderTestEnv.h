// ProviderTestEnv: what a test of the provider client needs around it. A stand-in provider
// (started, its users' keys ready), a scratch HOME so the work folder and the preference file
// are the test's own, and the product configuration (QVCONFIG) pointed at the stand-in with
// CNX_ServiceDomain and CNX_CAFile. Everything is undone by the destructor.
//
//   static ProviderTestEnv* env;                       // one per suite: SetUpTestSuite / TearDownTestSuite
//   ASSERT_TRUE(env->Ready()) << env->ErrorText();
//   env->Provider().Approve();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ScratchHome.h"
#include "StandinProvider.h"

class ProviderTestEnv {
 public:
  explicit ProviderTestEnv(const std::vector<std::string>& standinArguments = {});
  ~ProviderTestEnv();
  ProviderTestEnv(const ProviderTestEnv&) = delete;
  ProviderTestEnv& operator=(const ProviderTestEnv&) = delete;

  bool Ready() const { return ready_; }
  const std::string& ErrorText() const { return error_; }
  StandinProvider& Provider() { return provider_; }
  // The scratch home and the product's work folder in it (<home>/Downloads/.Tokora).
  std::string Home() const { return home_ ? home_->Path() : std::string(); }
  std::string WorkFolder() const { return home_ ? home_->WorkFolder() : std::string(); }
  // The stand-in user's certificate installed in the local store "MY" as an end-entity
  // certificate, as the client's certificate job leaves it. Needs the product configuration.
  bool InstallUserCertificate(const std::string& user);

 private:
  StandinProvider provider_;
  std::unique_ptr<ScratchHome> home_;
  bool ready_ = false;
  std::string error_;
};
