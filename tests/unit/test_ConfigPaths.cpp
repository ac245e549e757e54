// Folder and file settings of the preference file: a value that is not an absolute path is
// ignored with one log line and the default is used, so nothing is made or read relative to the
// working folder of the program that loaded the configuration; absolute values are taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ConfigTestSupport.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

using filetest::ReadFile;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// "$HOME" and "$WORK" in a text stand for the scratch home and the work folder.
std::string Expand(std::string text, const std::string& home, const std::string& work) {
  for (size_t at; (at = text.find("$WORK")) != std::string::npos;) text.replace(at, 5, work);
  for (size_t at; (at = text.find("$HOME")) != std::string::npos;) text.replace(at, 5, home);
  return text;
}

struct PathCase {
  const char* name;
  const char* lines;     // of the preference file, after "[Log]\nLOG_Enabled=1\n"
  const char* variable;
  const char* expected;  // the value in use
  const char* ignored;   // the value the log line names as ignored; null: no line
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const PathCase kPathCases[] = {
    {"RelativeAppPathIsIgnored", "[GERAL]\nAppPath=relative/work\n", "AppPath", "$WORK", "relative/work"},
    {"DotAppPathIsIgnored", "[GERAL]\nAppPath=./here\n", "AppPath", "$WORK", "./here"},
    {"EmptyAppPathIsIgnored", "[GERAL]\nAppPath=\n", "AppPath", "$WORK", ""},
    {"AbsoluteAppPathIsTaken", "[GERAL]\nAppPath=$HOME/other\n", "AppPath", "$HOME/other", nullptr},
    {"RelativeLogFolderIsIgnored", "[Log]\nLOG_FilePath=logs\n", "LOG_FilePath", "", "logs"},
    {"EmptyLogFolderIsTheDefault", "[Log]\nLOG_FilePath=\n", "LOG_FilePath", "", nullptr},
    {"RelativeCAFileIsIgnored", "[Conex]\nCNX_CAFile=ca/chain.pem\n", "CNX_CAFile", "", "ca/chain.pem"},
    {"AbsoluteCAFileIsTaken", "[Conex]\nCNX_CAFile=/etc/ssl/chain.pem\n", "CNX_CAFile", "/etc/ssl/chain.pem", nullptr},
    {"EmptyCAFileIsTheDefault", "[Conex]\nCNX_CAFile=\n", "CNX_CAFile", "", nullptr},
};

// The configuration is loaded with the working folder in an empty folder of the scratch home.
class ConfigPathTest : public conftest::ConfigFileTestOf<::testing::TestWithParam<PathCase>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConfigFileTestOf::SetUp());
    cwd = Home + "/cwd";
    fs::create_directories(Work);
    fs::create_directories(cwd);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    savedCwd = here;
    ASSERT_EQ(chdir(cwd.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(savedCwd.c_str()), 0);
    ConfigFileTestOf::TearDown();
  }

  std::string cwd, savedCwd;
};

TEST_P(ConfigPathTest, OnlyAbsolutePathsAreTaken) {
  const PathCase& c = GetParam();
  const std::string lines = Expand(c.lines, Home, Work);
  WriteConf("[Log]\nLOG_Enabled=1\n" + lines);
  std::string appPath, logFolder;
  {
    TModAppConfig config;
    EXPECT_EQ(config.GetChar(c.variable), Expand(c.expected, Home, Work));
    appPath = config.GetChar("AppPath");
    logFolder = config.GetChar("LOG_FilePath");
    ASSERT_NE(_QVDEBUG, nullptr);
  }
  EXPECT_TRUE(fs::is_empty(cwd)) << "something was made in the working folder";
  // The file keeps what the user wrote.
  const std::string entry = lines.substr(lines.find('\n') + 1);
  EXPECT_NE(ReadFile(ConfFile).find(entry), std::string::npos) << entry;

  const std::string folder = logFolder.empty() ? appPath + "/Log" : logFolder;
  const std::string log = ReadFile(folder + "/Linux-X64_" + QVRP.myAPP_ModuleName + ".log");
  ASSERT_FALSE(log.empty()) << folder;
  const std::string line = std::string("Caminho nao absoluto ignorado, ") + c.variable + "=[";
  if (c.ignored) {
    EXPECT_EQ(Occurrences(log, line + c.ignored + "]"), 1u) << log;
  } else {
    EXPECT_EQ(Occurrences(log, line), 0u) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigPathTest, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

}  // namespace
