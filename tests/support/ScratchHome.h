// ScratchHome: HOME points at a new folder under /tmp for the object's life, so the work folder
// (<home>/Downloads/.Tokora), the preference file and the log are the test's own. The run-time
// record's paths are built again on the way in and on the way out; the folder is removed (made
// writable first, for tests that took rights away).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "SavedEnvironment.h"
#include "TZeltaApp.h"

class ScratchHome {
 public:
  // The folder is "/tmp/<prefix>_XXXXXX"; Path() is empty when it could not be made.
  explicit ScratchHome(const char* prefix) : savedHome_("HOME") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return;
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    TZeltaAPP_ConfigVarBuild(1);
  }
  ~ScratchHome() {
    if (path_.empty()) return;
    savedHome_.Restore();
    TZeltaAPP_ConfigVarBuild(1);
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::string& Path() const { return path_; }
  std::string WorkFolder() const { return path_ + "/Downloads/.Tokora"; }

 private:
  SavedEnvironment savedHome_;
  std::string path_;
};
