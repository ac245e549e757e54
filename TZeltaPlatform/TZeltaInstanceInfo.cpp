// The running image's file (dladdr), its version text and fixed-command execution.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPlatform.h"

namespace {

struct InstanceFile {
  std::string Path;    // empty when the loader names no image
  std::string Folder;
};

// Any address of this image: the framework is linked statically into each executable or library.
void InstanceMarker() {}

std::string ResolvedPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

const InstanceFile& TheInstanceFile() {
  static InstanceFile* instance = [] {
    auto* found = new InstanceFile();
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&InstanceMarker), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) &&
        map) {
      if (map->l_name && map->l_name[0]) {
        found->Path = ResolvedPath(map->l_name);
      } else {
        // The main program has no name in the loader's list; /proc names it absolutely.
        char self[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length > 0) {
          found->Path.assign(self, static_cast<size_t>(length));
        } else if (info.dli_fname && info.dli_fname[0]) {
          found->Path = ResolvedPath(info.dli_fname);
        }
      }
    }
    size_t slash = found->Path.rfind('/');
    found->Folder = slash == std::string::npos ? std::string() : found->Path.substr(0, slash);
    return found;
  }();
  return *instance;
}

}  // namespace

const char* TZeltaRotPlatform::myAPP_InstanceFileName(bool withPath) {
  const InstanceFile& file = TheInstanceFile();
  if (file.Path.empty()) return nullptr;
  return withPath ? file.Path.c_str() : file.Folder.c_str();
}

// No version resource exists on this platform.
const char* TZeltaRotPlatform::GetAppVersion_FileName(const char* fileName) {
  if (!fileName) ZLOG(ZLVL_ERROR, "Parametro invalido, FileNameToGetVersion=[%p]\n", static_cast<const void*>(fileName));
  return "Unknow";
}

// popen runs a shell: callers pass only fixed command texts, never text from outside.
bool TZeltaRotPlatform::SytemExecCommand(const TZeltaMemory* command, TZeltaMemory* output) {
  if (!command || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Command=[%p] OutputRead=[%p]\n", static_cast<const void*>(command),
         static_cast<void*>(output));
    return false;
  }
  FILE* pipe = popen(command->Text(), "re");
  if (!pipe) {
    ZLOG(ZLVL_ERROR, "Falha na popen do comando=[%s]\n", command->Text());
    return false;
  }
  output->Clear();
  char piece[98];
  size_t got;
  while ((got = fread(piece, 1, sizeof(piece), pipe)) > 0) output->Add(piece, got);
  pclose(pipe);
  return true;
}
