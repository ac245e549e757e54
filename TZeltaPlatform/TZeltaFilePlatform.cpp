// Folder removal, the temporary folder and file status for TZeltaFileInfo.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaFile.h"
#include "TZeltaRotPadroes.h"

namespace {

// Removes name (relative to the open folder parentFd) and, when it is a real folder, everything
// in it. Links are removed as links, never followed. Goes on after a failure, as "rm -rf" does;
// false when anything was left.
bool RemoveTree(int parentFd, const char* name) {
  // O_DIRECTORY with O_NOFOLLOW tests and opens in one call. A link or a non-folder fails with
  // ELOOP or ENOTDIR and is then unlinked as an entry, so a link to a folder is never entered.
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A name that is already gone counts as removed, so a concurrent removal is not a failure.
    if (errno == ENOENT) return true;
    if (errno != ENOTDIR && errno != ELOOP) return false;
    return unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
  }
  // On success fdopendir takes over fd, so only the failure path closes it by hand; closedir later
  // releases both.
  DIR* folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return false;
  }
  bool removed = true;
  while (const struct dirent* entry = readdir(folder)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems report DT_UNKNOWN; for those, fstatat without following links decides
    // whether the entry is a folder.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status;
      isFolder = fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }
    if (isFolder) {
      // Passing fd makes every name resolve inside this open folder, never through a rebuilt path
      // text.
      if (!RemoveTree(fd, entry->d_name)) removed = false;
    } else if (unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      removed = false;
    }
  }
  closedir(folder);
  // The folder goes after its entries. AT_REMOVEDIR fails if anything stayed inside, which keeps
  // removed false.
  if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) removed = false;
  return removed;
}

}  // namespace

// Returns 0 when the whole tree is gone. Returns 1 for a null or empty path, for a refused path,
// or when any entry stays.
int TZeltaRotPlatform::DeleteDirectory(const char* folder) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s PathName=[%s]>\n", __func__, folder ? folder : "");
  if (!folder || !*folder) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, PathName=[%p]\n", static_cast<const void*>(folder));
    return 1;
  }
  // A trailing "/" would make the last name resolve through a link.
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // As "rm" does: never the root, nor a path ending in "." or "..".
  size_t slash = path.rfind('/');
  // This is the part after the final slash, or the whole path when there is none. After trimming,
  // "/tmp/x//" gives "x", "a/.." gives ".." (refused), and "/" stays "/" because the trim keeps
  // one character.
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (path == "/" || last == "." || last == "..") {
    ZLOG(ZLVL_ERROR, "Recusado remover, PathName=[%s]\n", folder);
    return 1;
  }
  // AT_FDCWD resolves a relative path from the current folder, as the caller gave it.
  int status = RemoveTree(AT_FDCWD, path.c_str()) ? 0 : 1;
  if (status != 0) ZLOG(ZLVL_ERROR, "Falha ao remover, PathName=[%s] Error=[%s]\n", folder, GetLastErrorMessage());
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, status);
  return status;
}

// Builds "<module path>/tmp" in output and creates it when stat fails. It succeeds only if a
// folder stands there afterwards. Clearing first keeps the path from being appended to older text.
bool TZeltaRotPlatform::GetPathSystemTemp(TZeltaMemory* output) {
  if (!output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, PathResult=[%p]\n", static_cast<void*>(output));
    return false;
  }
  output->Clear();
  const char* modulePath = QVRP.myAPP_ModulePath;
  if (!modulePath || !*modulePath) {
    ZLOG(ZLVL_ERROR, "Pasta do modulo nao definida, myAPP_ModulePath=[%p]\n", static_cast<const void*>(modulePath));
    return false;
  }
  output->AddFormat("%s/%s", modulePath, "tmp");
  struct stat status;
  // CreateDir's result is not checked here; the second stat decides, and it also rejects a plain
  // file of that name.
  if (stat(output->Text(), &status) != 0) CreateDir(output->Text());
  if (stat(output->Text(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta temporaria, PathResult=[%s] Error=[%s]\n", output->Text(),
         GetLastErrorMessage());
    return false;
  }
  return true;
}

// stat follows links, so a link reports its target. Times are seconds scaled to milliseconds: an
// mtime of 1700000000 becomes 1700000000000.
bool TZeltaRotPlatform::UpdateInfoFile(const char* file, TZeltaFileInfo* fileInfo) {
  if (!file || !fileInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileName=[%p] RetFileInfo=[%p]\n", static_cast<const void*>(file),
         static_cast<void*>(fileInfo));
    return false;
  }
  struct stat status;
  if (stat(file, &status) != 0) {
    ZLOG(ZLVL_ERROR, "Falha na rotina 'stat', GetLastErrorMessage()=[%s]\n", GetLastErrorMessage());
    return false;
  }
  fileInfo->Path.LoadFromMemory(file, strlen(file));
  fileInfo->Name.Clear();
  QVRP.ExtractFileName(file, &fileInfo->Name);
  fileInfo->TimeModified.SetDateTime(static_cast<uint64_t>(status.st_mtime) * 1000u);
  fileInfo->TimeAccess.SetDateTime(static_cast<uint64_t>(status.st_atime) * 1000u);
  fileInfo->TimeStatusChange.SetDateTime(static_cast<uint64_t>(status.st_ctime) * 1000u);
  fileInfo->Size = static_cast<uint64_t>(status.st_size);
  // Executable and read-only look only at the owner's permission bits, whoever the calling user
  // is.
  fileInfo->Executable = (status.st_mode & S_IXUSR) ? 1 : 0;
  uint32_t attributes = 0;
  // A type other than regular file, character device or folder (a pipe, socket or block device)
  // keeps attributes 0, apart from read-only.
  if (S_ISREG(status.st_mode))
    attributes = ZFILE_ATTR_NORMAL;
  else if (S_ISCHR(status.st_mode))
    attributes = ZFILE_ATTR_DEVICE;
  else if (S_ISDIR(status.st_mode))
    attributes = ZFILE_ATTR_DIRECTORY;
  if (!(status.st_mode & S_IWUSR)) attributes |= ZFILE_ATTR_READONLY;
  fileInfo->Attributes = attributes;
  fileInfo->TextReserved1.Clear();
  fileInfo->TextReserved2.Clear();
  fileInfo->FlagReserved = 0;
  fileInfo->ModeReserved = 0x4000;
  return true;
}
