// Making folders: the missing levels of a path are made, but never the home folder or a level
// above it, so a HOME that names a missing folder (or a file) leaves nothing made anywhere.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "FileTestSupport.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

struct CreatePathCase {
  const char* name;
  const char* home;     // HOME, below the scratch folder; made as a folder when it starts with "home"
  bool homeIsFile;      // HOME is made as a file instead of a folder
  const char* path;     // the folder asked for, below the scratch folder
  bool recursive;
  bool made;            // CreatePath's answer
  const char* present;  // the one folder (below the scratch folder) that must then exist, or null
  const char* absent;   // a folder that must not exist afterwards, or null
};

void PrintTo(const CreatePathCase& c, std::ostream* out) { *out << c.name; }

const CreatePathCase kCases[] = {
    {"LevelsBelowAHomeAreMade", "home", false, "home/Downloads/.Tokora/Log", true, true, "home/Downloads/.Tokora/Log",
     nullptr},
    {"TrailingSlashesAreOneFolder", "home/", false, "home/Downloads//", true, true, "home/Downloads", nullptr},
    {"AMissingHomeIsNotMade", "x/a/b", false, "x/a/b/Downloads/.Tokora", true, false, nullptr, "x"},
    {"AMissingHomeItselfIsNotMade", "x/a/b", false, "x/a/b", true, false, nullptr, "x"},
    {"NoLevelAboveTheHomeIsMade", "x/a/b", false, "x/a", true, false, nullptr, "x"},
    {"NothingBelowAHomeThatIsAFile", "file", true, "file/Downloads", true, false, nullptr, nullptr},
    {"TheLastLevelBelowAHome", "home", false, "home/Downloads", false, true, "home/Downloads", nullptr},
    {"NotTheLastLevelThatIsTheHome", "x", false, "x", false, false, nullptr, "x"},
    {"ANameThatOnlyStartsLikeTheHomeIsOutsideIt", "home", false, "homeward/a", true, true, "homeward/a", nullptr},
    // A folder setting chosen outside the home is made as asked.
    {"AFolderOutsideTheHomeIsMade", "x/a/b", false, "elsewhere/logs", true, true, "elsewhere/logs", nullptr},
};

class CreatePathTest : public filetest::ScratchFolderTest, public ::testing::WithParamInterface<CreatePathCase> {
 protected:
  void SetUp() override {
    filetest::ScratchFolderTest::SetUp();
    const char* previous = getenv("HOME");
    hadHome = previous != nullptr;
    if (hadHome) savedHome = previous;
  }
  void TearDown() override {
    if (hadHome) {
      setenv("HOME", savedHome.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  std::string Below(const char* name) const { return root.string() + "/" + name; }

  bool hadHome = false;
  std::string savedHome;
};

TEST_P(CreatePathTest, MakesOnlyLevelsBelowTheHome) {
  const CreatePathCase& c = GetParam();
  const std::string home = Below(c.home);
  if (c.homeIsFile) {
    filetest::WriteFile(home, "not a folder\n");
  } else if (std::string(c.home).rfind("home", 0) == 0) {
    ASSERT_EQ(mkdir(Below("home").c_str(), 0700), 0);
  }
  setenv("HOME", home.c_str(), 1);

  EXPECT_EQ(QVRP.CreatePath(Below(c.path).c_str(), c.recursive), c.made);
  if (c.present) {
    struct stat status;
    ASSERT_EQ(stat(Below(c.present).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  if (c.absent) {
    EXPECT_FALSE(fs::exists(Below(c.absent)));
  }
  if (c.homeIsFile) {
    EXPECT_TRUE(fs::is_regular_file(home));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, CreatePathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CreatePathCase>& row) { return row.param.name; });

}  // namespace
