// Helpers shared by the tests that work on real files: whole files read and written, a private
// scratch folder, and the fixture that gives each test one.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace filetest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A new folder under the temporary folder for the object's life, removed with everything in it
// (made accessible first, for tests that took rights away; links are left alone, so nothing they
// point at outside changes). Path is empty when it could not be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix = "tokora_scratch") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (mkdtemp(&pattern[0]) != nullptr) Path = pattern;
  }
  ~ScratchFolder() {
    if (Path.empty()) return;
    std::error_code ignored;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto& entry : std::filesystem::recursive_directory_iterator(Path, options, ignored)) {
      if (entry.is_symlink(ignored)) continue;
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(Path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string File(const char* name) const { return Path + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(Path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Path;
};

// Each test gets its own scratch folder, `root`.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path.empty());
    root = scratch_.Path;
  }
  std::string Path(const char* name) const { return (root / name).string(); }

  std::filesystem::path root;

 private:
  ScratchFolder scratch_;
};

}  // namespace filetest
