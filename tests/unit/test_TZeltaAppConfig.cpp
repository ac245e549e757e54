// The configuration: the framework's variables in a new preference file, typed values loaded and
// saved, the debug log and UTC offset set up from them, and a preference file that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ConfigTestSupport.h"
#include "TZeltaApp.h"
#include "TZeltaAppConfig.h"
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

namespace fs = std::filesystem;

namespace {

using filetest::ReadFile;

// HOME points at a scratch folder, so the work folder is <scratch>/Downloads/.Tokora; each test
// starts at UTC offset 0.
class TZeltaAppConfigTest : public conftest::ConfigFileTest {
 protected:
  // ASSERT_NO_FATAL_FAILURE stops the test here if the base setup failed, so the offset reset
  // never runs on a half-built fixture.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(conftest::ConfigFileTest::SetUp());
    QVRP.TimeZoneUTC_Sec = 0;
  }
};

// Builds the exact text a new preference file must hold, with the work folder put in AppPath. The
// adjacent literals and the macros join at compile time, so the macros must expand to string
// literals. The sections and keys follow the order the framework writes them. 4026531871 is
// 0xF000001F in decimal and 129 is 0x81.
std::string DefaultFile(const std::string& work) {
  return "[GERAL]\n"
         "AppPath=" + work + "\n"
         "RTC_TimeZone_Hour=-3\n"
         "VersionInstall=2.0.4\n"
         "\n[Log]\n"
         "LOG_Enabled=0\n"
         "LOG_Level=4026531871\n"
         "LOG_TypeOut=1\n"
         "LOG_Flush=1\n"
         "LOG_FilePath=\n"
         "LOG_HeadInfo=5\n"
         "LOG_SerPort=1\n"
         "\n[Atualizador]\n"
         "UPD_HostName=atualizador." TOKORA_SERVICE_DOMAIN "\n"
         "UPD_TO_WaitCommandResp_SEC=10\n"
         "\n[Except]\n"
         "EXC_ReportEnabled=1\n"
         "EXC_ReportMemSize=10240\n"
         "EXC_ReportLevel=4026531871\n"
         "EXC_ReportHeadInfo=129\n"
         "EXC_ReportAddress=" ZWEBINFO_DEFAULT_ADDRESS "\n"
         "EXC_ReportKey=" ZWEBINFO_DEFAULT_KEY_HEX "\n"
         "EXC_ReportIV=" ZWEBINFO_IV_HEX "\n";
}

}  // namespace

// Building the object with no file present creates the file, so its whole text, its mode and the
// folder's mode are compared right after.
TEST_F(TZeltaAppConfigTest, NewFileGetsEveryFrameworkKeyInOrder) {
  TZeltaAppConfig config;
  EXPECT_EQ(ReadFile(ConfFile), DefaultFile(Work));
  struct stat status;
  ASSERT_EQ(stat(ConfFile.c_str(), &status), 0);
  // The file is readable and writable by its owner only, and the work folder is open to its owner
  // only (0700).
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Work.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(_QVDEBUG, nullptr);  // LOG_Enabled 0
  // RTC_TimeZone_Hour=-3 from the defaults becomes -3 × 3600 = -10800 seconds as soon as the
  // constructor loads the file.
  EXPECT_EQ(QVRP.TimeZoneUTC_Sec, -10800);
  EXPECT_EQ(config.GetInt64("LOG_Level"), 0xF000001Fu);
  EXPECT_EQ(config.GetInt64("EXC_ReportHeadInfo"), 0x81u);
  EXPECT_STREQ(config.GetChar("AppPath"), Work.c_str());
  // Loaded back from the file just written ("LOG_Level=4026531871"), not sign-extended.
  TZeltaAppConfig reread;
  EXPECT_EQ(reread.GetInt64("LOG_Level"), 0xF000001Fu);
}

TEST_F(TZeltaAppConfigTest, ValuesInTheFileWinAndMissingKeysGetTheirDefaults) {
  // The value "1.9 [beta]" holds brackets, yet it must stay a value and not be taken as a section
  // header.
  WriteConf("[Log]\nLOG_HeadInfo=255\nLOG_Level=31\n[GERAL]\nVersionInstall=1.9 [beta]\nUser=keep\n");
  TZeltaAppConfig config;
  EXPECT_EQ(config.GetInt("LOG_HeadInfo"), 255u);
  EXPECT_EQ(config.GetInt64("LOG_Level"), 31u);
  EXPECT_STREQ(config.GetChar("VersionInstall"), "1.9 [beta]");
  // LOG_TypeOut is not in the file, so it takes its default, 1.
  EXPECT_EQ(config.GetInt("LOG_TypeOut"), 1u);
  std::string text = ReadFile(ConfFile);
  // The file's own order and unknown keys stay; the missing keys are appended.
  EXPECT_EQ(text.rfind("[Log]\nLOG_HeadInfo=255\nLOG_Level=31\nLOG_Enabled=0\n", 0), 0u) << text;
  // AppPath comes right after the unknown User key, so a missing key goes after the lines already
  // in its section.
  EXPECT_NE(text.find("VersionInstall=1.9 [beta]\nUser=keep\nAppPath="), std::string::npos) << text;
  // [Except] is absent entirely, so the whole section is written with its default values.
  EXPECT_NE(text.find("[Except]\nEXC_ReportEnabled=1\n"), std::string::npos) << text;
}

TEST_F(TZeltaAppConfigTest, TypedVariablesLoadAndSave) {
  // Each of S, D, B and Q has a value in the file that differs from its declared default, so a
  // passing read proves the file was used.
  WriteConf("[GERAL]\nS=from file\nD=-7\nB=raw bytes\nQ=4026531871\n");
  struct Case {
    const char* name;
    TAppConfigDataType type;
    const char* defaultText;
    uint64_t defaultNumber;
  };
  const Case cases[] = {
      {"S", APPCONFIG_TYPE_CHAR, "def", 0},
      {"D", APPCONFIG_TYPE_DWORD, nullptr, 1},
      {"B", APPCONFIG_TYPE_BINARY, nullptr, 0},
      {"Q", APPCONFIG_TYPE_UINT64, nullptr, 2},
  };
  {
    TZeltaAppConfig config;
    // The declarations come before LoadConfig, which then fills them from the file.
    for (const Case& c : cases) config.SetVariable(-1, c.name, c.type, c.defaultText, c.defaultNumber);
    ASSERT_TRUE(config.LoadConfig(0));
    EXPECT_STREQ(config.GetChar("S"), "from file");
    // -7 in the file is kept as the 32-bit pattern of -7, that is 0xFFFFFFF9.
    EXPECT_EQ(config.GetInt("D"), static_cast<uint32_t>(-7));
    uint32_t length = 0;
    EXPECT_STREQ(config.GetBinary("B", &length), "raw bytes");
    // A bytes value is taken as the text stands: "raw bytes" gives length 9, with no NUL counted.
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(config.GetInt64("Q"), 0xF000001Fu);  // the 32-bit high bit is not sign-extended

    EXPECT_TRUE(config.SetValue("S", "new text"));
    EXPECT_TRUE(config.SetValue("D", 42u));
    EXPECT_TRUE(config.SetValue("B", "\x01\x02", 2));
    uint64_t q = 0x123456789ABull;  // above 2^32: every bit must reach the file
    EXPECT_TRUE(config.SetValue("Q", &q, 8));
    // The block ends the first object before the file is read, so the later checks see only what
    // SaveConfig wrote.
    EXPECT_TRUE(config.SaveConfig(0));
  }
  // 0x123456789AB in decimal is 1250999896491, so this line shows that the bits above 32 reached
  // the file.
  EXPECT_NE(ReadFile(ConfFile).find("\nQ=1250999896491\n"), std::string::npos) << ReadFile(ConfFile);
  TZeltaAppConfig again;
  for (const Case& c : cases) again.SetVariable(-1, c.name, c.type, c.defaultText, c.defaultNumber);
  ASSERT_TRUE(again.LoadConfig(0));
  EXPECT_STREQ(again.GetChar("S"), "new text");
  EXPECT_EQ(again.GetInt("D"), 42u);
  uint32_t length = 0;
  EXPECT_EQ(std::string(again.GetBinary("B", &length), 2), "\x01\x02");
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(again.GetInt64("Q"), 0x123456789ABull);
}

// SetValue with raw bytes follows the declared type. Text is cut to the given length and ended
// with a NUL. Numbers take their bytes low byte first. A bytes variable ignores a number.
TEST_F(TZeltaAppConfigTest, SetValueByTypeOfVariable) {
  TZeltaAppConfig config;
  config.SetVariable(-1, "T", "abc");
  config.SetVariable(-1, "N", static_cast<uint32_t>(0));
  config.SetVariable(-1, "W", static_cast<uint64_t>(0));
  config.SetVariable(-1, "B", APPCONFIG_TYPE_BINARY, nullptr, 0);

  uint32_t length = 0;
  EXPECT_STREQ(config.GetBinary("T", &length), "abc");
  EXPECT_EQ(length, 4u);  // a text's size counts its NUL
  ASSERT_TRUE(config.SetValue("T", "hello", 2));
  EXPECT_STREQ(config.GetChar("T"), "he");
  // Two characters plus the NUL give a size of 3.
  EXPECT_EQ(config.GetField("T")->GetSize(), 3u);

  // Low byte first: 8 bytes into N keep only the first four, 0x44332211, and 2 bytes give 0x2211
  // with zeros above.
  const uint8_t bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    const char* name;
    const char* variable;
    uint64_t length;
    uint64_t expected;
  };
  const Case cases[] = {
      {"32-bit takes 4 bytes", "N", 8, 0x44332211u},
      {"32-bit from 2 bytes is zero-extended", "N", 2, 0x2211u},
      {"64-bit takes 8 bytes", "W", 8, 0x8877665544332211ull},
      {"64-bit from 3 bytes is zero-extended", "W", 3, 0x332211u},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(config.SetValue(c.variable, bytes, c.length)) << c.name;
    // The variable's first letter, N or W, picks the 32-bit or the 64-bit getter.
    uint64_t value = c.variable[0] == 'N' ? config.GetInt(c.variable) : config.GetInt64(c.variable);
    EXPECT_EQ(value, c.expected) << c.name;
  }
  EXPECT_TRUE(config.SetValue("N", 9u));
  EXPECT_EQ(config.GetInt("N"), 9u);
  // SetValue reports success here even though the bytes variable keeps its empty value.
  EXPECT_TRUE(config.SetValue("B", 9u));  // a bytes variable stays as it is
  EXPECT_EQ(config.GetField("B")->GetSize(), 0u);
  EXPECT_TRUE(config.SetValue("T", static_cast<const char*>(nullptr)));
  EXPECT_STREQ(config.GetChar("T"), "");
}

// An undeclared name gives fixed results: "INVALID_FIELD" as text, all ones as a number, a null
// field and false from every SetValue. GetBinary also leaves the length argument untouched, so 77
// stays 77.
TEST_F(TZeltaAppConfigTest, UndeclaredNames) {
  TZeltaAppConfig config;
  uint32_t length = 77;
  EXPECT_STREQ(config.GetChar("Nope"), "INVALID_FIELD");
  EXPECT_STREQ(config.GetBinary("Nope", &length), "INVALID_FIELD");
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(config.GetInt("Nope"), 0xFFFFFFFFu);
  EXPECT_EQ(config.GetInt64("Nope"), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_FALSE(config.SetValue("Nope", 1u));
  EXPECT_FALSE(config.SetValue("Nope", "x"));
  EXPECT_FALSE(config.SetValue("Nope", "x", 1));
  EXPECT_EQ(config.GetField("Nope"), nullptr);
}

// A second SetVariable with the same name adds no entry and keeps the first default and value, 5.
// The field then shows group mask 4, the group given in the second call.
TEST_F(TZeltaAppConfigTest, DeclaringTwiceKeepsTheFirstDefaultAndValue) {
  TZeltaAppConfig config;
  config.SetVariable(-1, "Twice", static_cast<uint32_t>(5));
  uint64_t count = config.Count();
  config.SetVariable(4, "Twice", static_cast<uint32_t>(9));
  EXPECT_EQ(config.Count(), count);
  EXPECT_EQ(config.GetInt("Twice"), 5u);
  EXPECT_EQ(config.GetField("Twice")->DefaultDWORD, 5u);
  EXPECT_EQ(config.GetField("Twice")->GroupMask, 4u);
}

TEST_F(TZeltaAppConfigTest, TimeZoneFromTheFile) {
  struct Case {
    const char* hours;
    int32_t offset;
  };
  // The hour times 3600 becomes the offset: -3 gives -10800 and 14 gives 50400. -12 and 14 are
  // accepted, while -13 and 20 leave the offset at 0.
  const Case cases[] = {{"-3", -10800}, {"14", 50400}, {"-12", -43200}, {"20", 0}, {"-13", 0}};
  for (const Case& c : cases) {
    // The offset is reset for each case, so a rejected hour shows as 0 and not as the previous
    // case's offset.
    QVRP.TimeZoneUTC_Sec = 0;
    WriteConf(std::string("[GERAL]\nRTC_TimeZone_Hour=") + c.hours + "\n");
    TZeltaAppConfig config;
    EXPECT_EQ(QVRP.TimeZoneUTC_Sec, c.offset) << c.hours;
  }
}

// With LOG_Enabled=1 the constructor creates the global debug object. It writes start and
// configuration lines to a log in the work folder's Log subfolder, or in the folder LOG_FilePath
// names.
TEST_F(TZeltaAppConfigTest, LogOpensWhenEnabled) {
  struct Case {
    const char* name;
    std::string extra;     // lines of the Log section
    std::string logFile;   // relative to the scratch home
  };
  const Case cases[] = {
      {"default folder", "", "/Downloads/.Tokora/Log/Linux-X64_tokora_unit_tests.log"},
      {"LOG_FilePath", "LOG_FilePath=" + Home + "/elsewhere\n", "/elsewhere/Linux-X64_tokora_unit_tests.log"},
  };
  for (const Case& c : cases) {
    WriteConf("[Log]\nLOG_Enabled=1\n" + c.extra);
    {
      TZeltaAppConfig config;
      ASSERT_NE(_QVDEBUG, nullptr) << c.name;
    }
    std::string log = ReadFile(Home + c.logFile);
    EXPECT_NE(log.find("START THE APPLICATION"), std::string::npos) << c.name;
    EXPECT_NE(log.find("</Config_Debug this="), std::string::npos) << c.name;
    // The debug object outlives the config. Each case deletes it and clears the global, so the
    // next case and later tests start without a log.
    delete _QVDEBUG;
    _QVDEBUG = nullptr;
  }
}

TEST_F(TZeltaAppConfigTest, AFolderInPlaceOfTheFileIsLeftAloneAndFailsTheLoad) {
  fs::create_directories(ConfFile);
  TZeltaAppConfig config;
  EXPECT_TRUE(fs::is_directory(ConfFile));
  EXPECT_FALSE(config.LoadConfig(0));
  // The load failed: defaults kept, no log, no UTC offset.
  EXPECT_EQ(config.GetInt("LOG_Enabled"), 0u);
  EXPECT_EQ(QVRP.TimeZoneUTC_Sec, 0);
  EXPECT_EQ(_QVDEBUG, nullptr);
}

// A preference file that cannot be opened must make LoadConfig fail with the defaults in force,
// and its content must not be replaced by the default file.
TEST_F(TZeltaAppConfigTest, AnUnreadableFileIsNotRewrittenWithDefaults) {
  const std::string settings = "[Log]\nLOG_Enabled=1\nLOG_Level=1\n";
  WriteConf(settings);
  chmod(ConfFile.c_str(), 0);
  // Root reads a file of mode 000: the check then runs in a child that gave up root.
  bool asRoot = geteuid() == 0;
  if (asRoot) {
    // The scratch tree is handed to uid and gid 65534, which are not root, so the child can still
    // reach the folders after it changes identity.
    ASSERT_EQ(chown(Home.c_str(), 65534, 65534), 0);
  }
  if (asRoot) {
    for (auto& entry : fs::recursive_directory_iterator(Home)) ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
  }
  // Without root no fork is needed: child is set to 0, so the same branch runs in this process.
  pid_t child = asRoot ? fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 2 marks a failed change of identity, 1 a load that did not fail as expected, and 0
    // success.
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    TZeltaAppConfig config;
    bool failed = !config.LoadConfig(0) && config.GetInt("LOG_Enabled") == 0 && _QVDEBUG == nullptr;
    // _exit ends the forked copy at once, so it does not go on to run the rest of the suite a
    // second time.
    if (asRoot) _exit(failed ? 0 : 1);
    EXPECT_TRUE(failed);
  } else {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  // The mode is restored so the file can be read; text equal to what was written shows nothing
  // rewrote it.
  chmod(ConfFile.c_str(), 0600);
  EXPECT_EQ(ReadFile(ConfFile), settings);
}

// TZeltaAPP_ConfigCreate makes the global QVCONFIG only once per process, so a second call keeps
// the same object. ConfigDestroy frees it and sets the pointer back to null.
TEST_F(TZeltaAppConfigTest, StartStepCreatesAndDestroysTheProcessConfiguration) {
  ASSERT_FALSE(TZeltaAPP_ConfigExists());
  TZeltaAPP_ConfigCreate();
  ASSERT_TRUE(TZeltaAPP_ConfigExists());
  TZeltaAppConfig* first = QVCONFIG;
  TZeltaAPP_ConfigCreate();  // once per process
  EXPECT_EQ(QVCONFIG, first);
  // The start creates the product's configuration: the framework's defaults plus its own keys.
  const std::string file = ReadFile(ConfFile);
  const std::string framework = DefaultFile(Work);
  EXPECT_NE(file.find("[Log]\nLOG_Enabled=0\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[Except]\nEXC_ReportEnabled=1\n"), std::string::npos) << file;
  // [Conex] is not among the framework defaults, so its presence shows the start step declared
  // keys of its own as well.
  EXPECT_NE(file.find("[Conex]\n"), std::string::npos) << file;
  EXPECT_GT(file.size(), framework.size());
  TZeltaAPP_ConfigDestroy();
  EXPECT_FALSE(TZeltaAPP_ConfigExists());
  EXPECT_EQ(QVCONFIG, nullptr);
}
