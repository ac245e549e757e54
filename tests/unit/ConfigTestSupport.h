// The fixture of the tests on the preference file: HOME is a scratch folder for each test, so the
// work folder is <scratch>/Downloads/.Tokora and the preference file is Tokora.conf in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FileTestSupport.h"
#include "ScratchHome.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace conftest {

// Base is ::testing::Test or a ::testing::TestWithParam.
template <class Base>
class ConfigFileTestOf : public Base {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Home.empty());
    Work = Scratch.WorkFolder();
    ConfFile = Work + "/Tokora.conf";
    SavedOffset = QVRP.TimeZoneUTC_Sec;
  }
  // A loaded configuration may have opened the log and set the UTC offset from the file.
  void TearDown() override {
    delete _QVDEBUG;
    _QVDEBUG = nullptr;
    // An opened log also fills the crash-log buffer of the process.
    QVRP.ExceptionLog.Clear();
    QVRP.ExceptionLog.SetMaxLenFileData(0, false);
    QVRP.TimeZoneUTC_Sec = SavedOffset;
  }
  // The preference file with this text, its folder and itself private as the product keeps them.
  void WriteConf(const std::string& text) {
    using std::filesystem::perm_options;
    using std::filesystem::perms;
    std::filesystem::create_directories(Work);
    std::filesystem::permissions(Work, perms::owner_all, perm_options::replace);
    filetest::WriteFile(ConfFile, text);
    std::filesystem::permissions(ConfFile, perms::owner_read | perms::owner_write, perm_options::replace);
  }

  ScratchHome Scratch{"tokora_conf"};
  const std::string Home = Scratch.Path();
  std::string Work, ConfFile;
  int32_t SavedOffset = 0;
};

using ConfigFileTest = ConfigFileTestOf<::testing::Test>;

}  // namespace conftest
