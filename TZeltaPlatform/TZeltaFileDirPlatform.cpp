// Folder listing with opendir/readdir.
#include "TZeltaFileDirPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace {

// The upper-cased extension of a name as the run-time record extracts it.
std::string UpperExt(const char* name) {
  // Filter and entry names both pass through here, so "a.Pem" and "*.PEM" give the same text
  // whatever form ExtractFileExt returns.
  TZeltaMemory ext;
  QVRP.ExtractFileExt(name, &ext);
  std::string text(ext.Text());
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Entry kind without following links; some file systems leave d_type unknown.
bool IsDirectoryEntry(DIR* folder, const struct dirent* entry) {
  // Only an unknown type costs an fstatat; a link to a folder counts as a file, so recursion never
  // follows links.
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat status;
  return fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool TZeltaFileDirPlatform::Dir(TZeltaFileInfoList* list, const char* path, const char* filter, bool recursive) {
  // Public entry: only this first call clears the list; recursive calls append to it.
  return Dir(true, list, path, filter, recursive);
}

bool TZeltaFileDirPlatform::Dir(bool firstCall, TZeltaFileInfoList* list, const char* path, const char* filter,
                                bool recursive) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s IsFirtCall=[%d] Path=[%p] FilterFile=[%p] Recursive=[%d]> \n", __func__, firstCall,
       static_cast<const void*>(path), static_cast<const void*>(filter), recursive);
  if (!path || !list) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, Path=[%p]\n", static_cast<const void*>(path));
    return false;
  }
  std::string filterExt;
  // A null filter, "*.*" or "*" keeps every file; any other filter keeps only files with its
  // extension.
  if (filter && strcmp(filter, "*.*") != 0 && strcmp(filter, "*") != 0) filterExt = UpperExt(filter);

  std::string folderPath = std::string(path) + "/.";
  DIR* folder = opendir(folderPath.c_str());
  if (!folder) {
    ZLOG(ZLVL_ERROR, "Falha na opendir, FilePath=[%s]\n", folderPath.c_str());
    return false;
  }
  // Cleared only after opendir succeeds, so a failed first call leaves the caller's list as it
  // was.
  if (firstCall) list->Clear();

  bool result = true;
  while (const struct dirent* entry = readdir(folder)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string fullPath = std::string(path) + "/" + entry->d_name;
    if (IsDirectoryEntry(folder, entry)) {
      if (!recursive) continue;
      // A failing subfolder stops the whole listing with false, leaving what was gathered so far
      // in the list; without recursive, subfolders are skipped, not listed.
      if (!Dir(false, list, fullPath.c_str(), filter, true)) {
        result = false;
        break;
      }
      continue;
    }
    if (!filterExt.empty()) {
      std::string entryExt = UpperExt(entry->d_name);
      ZLOG(ZLVL_DETAIL, "FilterExt=[%s] FilterExtTmp=[%s]\n", filterExt.c_str(), entryExt.c_str());
      if (entryExt != filterExt) continue;
    }
    ZLOG(ZLVL_TRACE_SMALL, "Adicionou: '%s'\n", fullPath.c_str());
    // Full paths in readdir order, which is not sorted: path "certs" and entry "a.pem" give
    // "certs/a.pem".
    list->Add(fullPath.c_str());
  }
  closedir(folder);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result);
  return result;
}
