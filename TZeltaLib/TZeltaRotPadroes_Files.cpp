// Paths and whole-file routines of the run-time record.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TZeltaConexHTTPPlatform.h"
#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaRotPadroes.h"

bool TZeltaRotPadroes::DirectoryExists(const char* path) {
  struct stat status;
  return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool TZeltaRotPadroes::CreatePath(const char* path, bool recursive) {
  if (!path) return false;
  char levels[256];
  int written = snprintf(levels, sizeof(levels), "%s/", path);
  if (written < 0 || static_cast<size_t>(written) >= sizeof(levels)) return false;
  if (!recursive) {
    if (!DirectoryExists(levels)) CreateDir(levels);
    return DirectoryExists(levels);
  }
  // Walk the path at every "/", creating each missing level; stop at the first that fails.
  for (char* cut = strchr(levels + 1, '/'); cut; cut = strchr(cut + 1, '/')) {
    *cut = '\0';
    bool skip = levels[0] == '\0' || cut[-1] == ':';
    if (!skip && !DirectoryExists(levels) && !CreateDir(levels) && !DirectoryExists(levels)) {
      *cut = '/';
      break;
    }
    *cut = '/';
  }
  return DirectoryExists(levels);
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
