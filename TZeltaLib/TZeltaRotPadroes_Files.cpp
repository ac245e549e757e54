// Paths and whole-file routines of the run-time record.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TZeltaConexHTTPPlatform.h"
#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaRotPadroes.h"

bool TZeltaRotPadroes::DirectoryExists(const char* path) {
  struct stat status;
  return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// The path without the slashes that end it ("/" stays "/").
std::string WithoutTrailingSlashes(const char* path) {
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Where in target the levels that may be made begin. The home folder and the levels above it are
// never made: a HOME that names a missing folder must not leave folders in places nobody chose,
// so a path at or above it makes nothing, and one below it only its levels after the home. A
// path outside the home (a folder setting chosen elsewhere) is made from the root.
size_t FirstLevelToMake(const std::string& target, const char* homeDir) {
  const std::string home = (homeDir && *homeDir) ? WithoutTrailingSlashes(homeDir) : std::string();
  if (home.empty() || home == "/") return 0;
  if (target == home || home.compare(0, target.size() + 1, target + "/") == 0) return std::string::npos;
  if (target.compare(0, home.size() + 1, home + "/") == 0) return home.size();
  return 0;
}

}  // namespace

bool TZeltaRotPadroes::CreatePath(const char* path, bool recursive) {
  if (!path || !*path) return false;
  const std::string target = WithoutTrailingSlashes(path);
  const size_t first = FirstLevelToMake(target, myPC_HomeDir());
  if (first == std::string::npos) return DirectoryExists(target.c_str());
  if (!recursive) {
    if (!DirectoryExists(target.c_str())) CreateDir(target.c_str());
    return DirectoryExists(target.c_str());
  }
  // Every level after the first that may be made, at each "/"; stop at the first that fails.
  for (size_t cut = target.find('/', first + 1); ; cut = target.find('/', cut + 1)) {
    const std::string level = target.substr(0, cut);
    if (!DirectoryExists(level.c_str()) && !CreateDir(level.c_str()) && !DirectoryExists(level.c_str())) break;
    if (cut == std::string::npos) break;
  }
  return DirectoryExists(target.c_str());
}

bool TZeltaRotPadroes::ExtractFileName(const char* path, TZeltaMemory* output) {
  if (!path || !output) return false;
  const char* slash = strrchr(path, '/');
  return output->Add(slash ? slash + 1 : path);
}

bool TZeltaRotPadroes::ExtractFilePath(const char* path, TZeltaMemory* output) {
  if (!path || !output) return false;
  const char* slash = strrchr(path, '/');
  return slash ? output->Add(path, static_cast<uint64_t>(slash - path)) : output->Add(path, 0);
}

bool TZeltaRotPadroes::ExtractFileExt(const char* path, TZeltaMemory* output) {
  if (!path || !output) return false;
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = name[0] ? strrchr(name + 1, '.') : nullptr;
  output->Add(dot ? dot : name);
  return true;
}

bool TZeltaRotPadroes::FileExists(const char* name) {
  if (!name) return false;
  FILE* file = fopen(name, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

bool TZeltaRotPadroes::LoadFileToMemory(const char* name, uint8_t** data, uint64_t* length) {
  if (!name || !data || !length) return false;
  *data = nullptr;
  *length = 0;
  FILE* file = fopen(name, "rb");
  if (!file) return false;
  bool loaded = false;
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    uint64_t size = static_cast<uint64_t>(status.st_size);
    uint8_t* block = static_cast<uint8_t*>(calloc(size + 1, 1));
    if (!block) {
      ZLOG(ZLVL_ERROR, "Falha no malloc FileData, LenFileData=[%llu]\n", static_cast<unsigned long long>(size));
    } else if (fread(block, 1, size, file) != size) {
      memset(block, 0, size);
      free(block);
    } else {
      *data = block;
      *length = size;
      loaded = true;
    }
  }
  fclose(file);
  return loaded;
}

bool TZeltaRotPadroes::AppendSaveFileToMemory(const char* name, const void* data, uint64_t length, const char* mode) {
  if (!name || !mode || (!data && length > 0)) return false;
  // A whole file is replaced through the durable write, never truncated in place.
  if (mode[0] == 'w') return TZeltaFileAtomic::WriteFile(name, data, length);
  FILE* file = fopen(name, mode);
  if (!file) return false;
  bool written = length == 0 || fwrite(data, 1, length, file) == length;
  if (fclose(file) != 0) written = false;
  return written;
}

bool TZeltaRotPadroes::SaveFileToMemory(const char* name, const void* data, uint64_t length) {
  return AppendSaveFileToMemory(name, data, length, "wb");
}

bool TZeltaRotPadroes::AppendFileToMemory(const char* name, const void* data, uint64_t length) {
  return AppendSaveFileToMemory(name, data, length, "ab");
}

int TZeltaRotPadroes::DeleteFile(const char* name) { return DeleteFilePlat(name); }

bool TZeltaRotPadroes::RenameFile(const char* oldName, const char* newName) {
  if (!oldName || !newName) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, OldFileName=[%p] NewFileName=[%p]\n", static_cast<const void*>(oldName),
         static_cast<const void*>(newName));
    return false;
  }
  return rename(oldName, newName) == 0;
}

int TZeltaRotPadroes::DownloadFile(const char* address, TZeltaMemory* output) {
  if (!address || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, URL=[%p] DataRecv=[%p]\n", static_cast<const void*>(address),
         static_cast<void*>(output));
    return 63;
  }
  TZeltaConexHTTPPlatform http;
  http.SetDownloadMode(true);
  http.ContentType = 0;
  if (http.Request_Platform(false, address, nullptr, output, nullptr, nullptr, nullptr)) {
    // The transport ends a good reply with a zero byte; the file is the bytes before it.
    if (output->Count() > 0) output->DeleteEndBytes(1);
    return 0;
  }
  return http.HttpCodeResponse == 404 ? 62 : 63;
}
