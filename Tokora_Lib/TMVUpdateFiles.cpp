// The update's folder, download and hand-over copy, each reached without following a link.
//
// Map:
//   folder     lstat, made 0700 when missing, opened O_NOFOLLOW and compared with what lstat saw
//   download   what can be continued, the open for appending, the open for the check, removal
//   hand-over  the locked copy folder made in the open folder with its 0400 copy, its removal and
//              that of earlier copies
//   writing    every byte of a piece, and the free bytes of the folder's file system
#include "TMVUpdateFiles.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

namespace {

const mode_t kFolderMode = 0700;
const mode_t kDownloadMode = 0600;
const mode_t kHandOverMode = 0400;
const size_t kNameLetters = 6;
// Names tried for a new copy folder before giving up: with 62^6 names, more than one taken in a
// row means something else is wrong.
const int kNameTries = 16;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A partial download that may be continued: a regular file of this user that no other name shares.
bool Continuable(const struct stat& status, uint64_t size) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1 &&
         static_cast<uint64_t>(status.st_size) <= size;
}

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

// A copy folder's name: the prefix and six letters or digits.
bool MadeFromPrefix(const char* name, const char* prefix) {
  const size_t length = strlen(prefix);
  if (strncmp(name, prefix, length) != 0 || strlen(name) != length + kNameLetters) return false;
  for (const char* at = name + length; *at; ++at) {
    const char c = *at;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes every entry of the open copy folder but a folder; false when anything stays.
bool EmptyCopyFolder(DIR* entries, const char* name) {
  const int inside = dirfd(entries);
  bool emptied = true;
  errno = 0;
  for (struct dirent* entry = readdir(entries); entry != nullptr; errno = 0, entry = readdir(entries)) {
    const char* item = entry->d_name;
    if (strcmp(item, ".") == 0 || strcmp(item, "..") == 0) continue;
    struct stat status;
    if (fstatat(inside, item, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      ZLOG(ZLVL_ERROR, "Item da copia mantido, sem stat, Folder=[%s] Name=[%s] errno=[%d]\n", name, item, errno);
      emptied = false;
    } else if (S_ISDIR(status.st_mode)) {
      // Nothing deeper is walked: this was not put there by a hand-over.
      ZLOG(ZLVL_ERROR, "Subpasta mantida na copia, Folder=[%s] Name=[%s]\n", name, item);
      emptied = false;
    } else if (unlinkat(inside, item, 0) != 0 && errno != ENOENT) {
      ZLOG(ZLVL_ERROR, "Falha ao remover da copia, Folder=[%s] Name=[%s] errno=[%d]\n", name, item, errno);
      emptied = false;
    }
  }
  if (errno != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao listar a copia, Folder=[%s] errno=[%d]\n", name, errno);
    emptied = false;
  }
  return emptied;
}

}  // namespace

// ---- folder ----

int TMVUpdateFiles_OpenFolder(const char* path, TMVUpdateFolderCheck* why, bool create) {
  TMVUpdateFolderCheck reason = UFC_Ok;
  struct stat seen, opened;
  bool created = false;
  int fd = -1;
  if (path == nullptr || *path == '\0') {
    reason = UFC_OpenFailed;
  } else if (lstat(path, &seen) != 0) {
    if (errno == ENOENT && !create) {
      if (why) *why = UFC_Missing;
      return -1;
    }
    created = errno == ENOENT && mkdir(path, kFolderMode) == 0;
    if (!created || lstat(path, &seen) != 0) reason = UFC_CannotCreate;
  }
  if (reason != UFC_Ok) {
    // Already decided.
  } else if (S_ISLNK(seen.st_mode)) {
    reason = UFC_Link;
  } else if (!S_ISDIR(seen.st_mode)) {
    reason = UFC_NotFolder;
  } else if (seen.st_uid != geteuid()) {
    reason = UFC_OtherOwner;
  } else if ((fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 || fstat(fd, &opened) != 0 ||
             !SameFile(seen, opened)) {
    reason = UFC_OpenFailed;
  } else {
    // A folder made here gets its mode whatever the process's umask took away.
    if (created && fchmod(fd, kFolderMode) == 0 && fstat(fd, &opened) != 0) reason = UFC_OpenFailed;
    if (reason == UFC_Ok && (opened.st_mode & 07777) != kFolderMode) reason = UFC_OpenMode;
  }
  if (reason != UFC_Ok) {
    ZLOG(ZLVL_ERROR, "Pasta temporaria recusada, PathTemp=[%s] Motivo=[%s] errno=[%d]\n", path ? path : "",
         TMVUpdateFiles_FolderReason(reason), errno);
    CloseQuietly(fd);
    fd = -1;
  }
  if (why) *why = reason;
  return fd;
}

const char* TMVUpdateFiles_FolderReason(TMVUpdateFolderCheck why) {
  switch (why) {
    case UFC_Ok: return "ok";
    case UFC_CannotCreate: return "nao foi possivel criar";
    case UFC_NotFolder: return "nao e uma pasta";
    case UFC_Link: return "e um link";
    case UFC_OtherOwner: return "pertence a outro usuario";
    case UFC_OpenMode: return "permissoes diferentes de 0700";
    case UFC_OpenFailed: return "nao foi possivel abrir";
    case UFC_Missing: return "nao existe";
  }
  return "desconhecido";
}

// ---- download ----

uint64_t TMVUpdateFiles_HeldBytes(int folder, const char* name, uint64_t size) {
  struct stat status;
  if (name == nullptr || fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !Continuable(status, size))
    return 0;
  return static_cast<uint64_t>(status.st_size);
}

int TMVUpdateFiles_OpenDownload(int folder, const char* name, uint64_t size, uint64_t* held) {
  if (name == nullptr || held == nullptr) return -1;
  struct stat status;
  // Two tries: something put at the name between the look and the open is removed once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !Continuable(status, size)) {
      ZLOG(ZLVL_ERROR, "Arquivo parcial nao pode ser continuado, removido, Name=[%s] st_mode=[0%o] st_nlink=[%llu] "
           "LenFile=[%lld]\n", name, static_cast<unsigned>(status.st_mode),
           static_cast<unsigned long long>(status.st_nlink), static_cast<long long>(status.st_size));
      if (!TMVUpdateFiles_Remove(folder, name)) return -1;
    }
    const int fd = openat(folder, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          kDownloadMode);
    if (fd < 0) {
      ZLOG(ZLVL_ERROR, "Falha ao abrir o arquivo de download, Name=[%s] errno=[%d]\n", name, errno);
      if (errno != ELOOP && errno != ENXIO && errno != EISDIR) return -1;
      continue;
    }
    if (fstat(fd, &status) == 0 && Continuable(status, size) && fchmod(fd, kDownloadMode) == 0) {
      *held = static_cast<uint64_t>(status.st_size);
      return fd;
    }
    close(fd);
  }
  return -1;
}

int TMVUpdateFiles_OpenForCheck(int folder, const char* name) {
  if (name == nullptr) return -1;
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ZLOG(ZLVL_ERROR, "Falha ao abrir o arquivo para verificacao, Name=[%s] errno=[%d]\n", name, errno);
  return fd;
}

bool TMVUpdateFiles_RemoveIfSame(int folder, const char* name, int fd) {
  struct stat atName, open;
  if (name == nullptr || fstat(fd, &open) != 0 || fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!SameFile(atName, open)) {
    ZLOG(ZLVL_ERROR, "Outro arquivo no lugar do download, mantido, Name=[%s]\n", name);
    return false;
  }
  return unlinkat(folder, name, 0) == 0;
}

bool TMVUpdateFiles_Remove(int folder, const char* name) {
  if (name == nullptr) return false;
  if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
  ZLOG(ZLVL_ERROR, "Falha ao remover, Name=[%s] errno=[%d]\n", name, errno);
  return false;
}

// ---- hand-over ----

namespace {

enum TNewFolder { NF_Locked, NF_Taken, NF_Failed };

// Makes the folder at name inside the folder open at folder and locks it on *lockFd. NF_Taken when
// something is at the name already, or when another process's removal of copies took the new,
// still empty folder before its lock was held: another name is to be tried. NF_Failed leaves
// nothing behind.
TNewFolder MakeLockedFolder(int folder, const char* name, int* lockFd) {
  *lockFd = -1;
  if (mkdirat(folder, name, kFolderMode) != 0) {
    if (errno == EEXIST) return NF_Taken;
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta da copia, Folder=[%s] errno=[%d]\n", name, errno);
    return NF_Failed;
  }
  const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return NF_Taken;
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A removal that holds the lock takes the folder away: another name.
    const bool beingRemoved = fd >= 0 && errno == EWOULDBLOCK;
    if (!beingRemoved) {
      ZLOG(ZLVL_ERROR, "Falha ao bloquear a pasta da copia, Folder=[%s] errno=[%d]\n", name, errno);
      unlinkat(folder, name, AT_REMOVEDIR);
    }
    CloseQuietly(fd);
    return beingRemoved ? NF_Taken : NF_Failed;
  }
  // Locked while still at its name: no removal takes it from here on.
  struct stat opened, atName;
  if (fstat(fd, &opened) != 0 || fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(opened, atName)) {
    close(fd);
    return NF_Taken;
  }
  // The folder gets its mode whatever the process's umask took away.
  if (fchmod(fd, kFolderMode) != 0) {
    ZLOG(ZLVL_ERROR, "Falha no chmod da pasta da copia, Folder=[%s] errno=[%d]\n", name, errno);
    unlinkat(folder, name, AT_REMOVEDIR);
    close(fd);
    return NF_Failed;
  }
  *lockFd = fd;
  return NF_Locked;
}

}  // namespace

void TMVUpdateFiles_RandomLetters(char* letters) {
  unsigned char bytes[kNameLetters];
  if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
    // The names need only differ (only this user makes entries in the checked folder, and a taken
    // name is tried again): the clock, a count and the process stand in.
    static std::atomic<uint64_t> count{0};
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 32) ^
                     (count.fetch_add(1) << 20) ^ static_cast<uint64_t>(getpid());
    for (unsigned char& byte : bytes) {
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  for (size_t i = 0; i < kNameLetters; ++i) letters[i] = kLetters[bytes[i] % (sizeof(kLetters) - 1)];
}

int TMVUpdateFiles_MakeHandOver(int folder, const char* tempPath, const char* prefix, const char* fileName,
                                TZeltaMemory* folderPath, TZeltaMemory* filePath, int* lockFd,
                                TMVUpdateNameLetters letters) {
  if (lockFd != nullptr) *lockFd = -1;
  if (tempPath == nullptr || prefix == nullptr || fileName == nullptr || folderPath == nullptr || filePath == nullptr ||
      lockFd == nullptr || letters == nullptr)
    return -1;
  folderPath->Clear();
  filePath->Clear();
  TZeltaMemory name;
  int lock = -1;
  TNewFolder made = NF_Taken;
  for (int attempt = 0; made == NF_Taken && attempt < kNameTries; ++attempt) {
    char drawn[kNameLetters];
    letters(drawn);
    name.Clear();
    if (!name.AddFormat("%s%.*s", prefix, static_cast<int>(kNameLetters), drawn)) return -1;
    // Only a name the removal of copies knows is ever made.
    if (!MadeFromPrefix(name.Text(), prefix)) {
      ZLOG(ZLVL_ERROR, "Nome invalido para a copia, Folder=[%s]\n", name.Text());
      return -1;
    }
    made = MakeLockedFolder(folder, name.Text(), &lock);
    if (made == NF_Taken) ZLOG(ZLVL_INFO, "Nome da copia ja usado, outro sera tentado, Folder=[%s]\n", name.Text());
  }
  if (made != NF_Locked) {
    if (made == NF_Taken) ZLOG(ZLVL_ERROR, "Nenhum nome livre para a copia, Prefix=[%s] Tries=[%d]\n", prefix, kNameTries);
    return -1;
  }
  int fd = openat(lock, fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kHandOverMode);
  if (fd >= 0 && fchmod(fd, kHandOverMode) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0 || !folderPath->AddFormat("%s/%s", tempPath, name.Text()) ||
      !filePath->AddFormat("%s/%s", folderPath->Text(), fileName)) {
    ZLOG(ZLVL_ERROR, "Falha ao preparar a copia para a instalacao, Folder=[%s] errno=[%d]\n", name.Text(), errno);
    CloseQuietly(fd);
    // The removal takes the lock too: this one's goes first.
    close(lock);
    TMVUpdateFiles_RemoveHandOver(folder, name.Text());
    folderPath->Clear();
    filePath->Clear();
    return -1;
  }
  *lockFd = lock;
  return fd;
}

bool TMVUpdateFiles_RemoveHandOver(int folder, const char* name) {
  if (name == nullptr || *name == '\0' || strchr(name, '/') != nullptr) return false;
  struct stat seen, opened;
  if (fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    ZLOG(ZLVL_ERROR, "Copia mantida, sem stat, Folder=[%s] errno=[%d]\n", name, errno);
    return false;
  }
  if (!S_ISDIR(seen.st_mode) || seen.st_uid != geteuid()) {
    ZLOG(ZLVL_ERROR, "Mantido, nao e uma pasta do usuario, Name=[%s] st_mode=[0%o] st_uid=[%u]\n", name,
         static_cast<unsigned>(seen.st_mode), static_cast<unsigned>(seen.st_uid));
    return false;
  }
  int inside = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inside < 0 && errno == EACCES) {
    // A folder its owner may no longer read is given its rights back before it can be opened and
    // locked (AT_SYMLINK_NOFOLLOW: a link put at the name meanwhile is refused, not followed).
    ZLOG(ZLVL_INFO, "Copia com permissoes alteradas, Folder=[%s] st_mode=[0%o]\n", name,
         static_cast<unsigned>(seen.st_mode & 07777));
    if (fchmodat(folder, name, kFolderMode, AT_SYMLINK_NOFOLLOW) != 0) {
      ZLOG(ZLVL_ERROR, "Copia mantida, falha no chmod, Folder=[%s] errno=[%d]\n", name, errno);
      return false;
    }
    inside = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (inside < 0 || fstat(inside, &opened) != 0 || !SameFile(seen, opened)) {
    ZLOG(ZLVL_ERROR, "Copia mantida, nao foi possivel abrir, Folder=[%s] errno=[%d]\n", name, errno);
    CloseQuietly(inside);
    return false;
  }
  // The lock of a hand-over in progress keeps its copy. This one is held until the folder is gone.
  if (flock(inside, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      ZLOG(ZLVL_INFO, "Copia em uso por uma instalacao em andamento, mantida, Folder=[%s]\n", name);
    else
      ZLOG(ZLVL_ERROR, "Copia mantida, falha no bloqueio, Folder=[%s] errno=[%d]\n", name, errno);
    close(inside);
    return false;
  }
  // A folder whose mode was changed would keep its copy: its owner's rights are given back.
  if ((opened.st_mode & S_IRWXU) != S_IRWXU) {
    ZLOG(ZLVL_INFO, "Copia com permissoes alteradas, Folder=[%s] st_mode=[0%o]\n", name,
         static_cast<unsigned>(opened.st_mode & 07777));
    if (fchmod(inside, kFolderMode) != 0) {
      ZLOG(ZLVL_ERROR, "Copia mantida, falha no chmod, Folder=[%s] errno=[%d]\n", name, errno);
      close(inside);
      return false;
    }
  }
  DIR* entries = fdopendir(inside);
  if (entries == nullptr) {
    ZLOG(ZLVL_ERROR, "Copia mantida, falha no fdopendir, Folder=[%s] errno=[%d]\n", name, errno);
    close(inside);
    return false;
  }
  bool removed = EmptyCopyFolder(entries, name);
  if (!removed) {
    ZLOG(ZLVL_ERROR, "Copia mantida, nao ficou vazia, Folder=[%s]\n", name);
  } else if (unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
    ZLOG(ZLVL_ERROR, "Falha ao remover a pasta, Folder=[%s] errno=[%d]\n", name, errno);
    removed = false;
  }
  // The lock goes with the descriptor, once the folder is gone.
  closedir(entries);
  return removed;
}

void TMVUpdateFiles_RemoveHandOvers(int folder, const char* prefix, int64_t modifiedBefore, const char* keep) {
  if (prefix == nullptr || *prefix == '\0') return;
  // A descriptor of its own for the listing, so the caller's is left as it was.
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao listar a pasta temporaria, errno=[%d]\n", errno);
    CloseQuietly(listing);
    return;
  }
  for (struct dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
    const char* name = entry->d_name;
    if (!MadeFromPrefix(name, prefix) || (keep != nullptr && strcmp(name, keep) == 0)) continue;
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<int64_t>(status.st_mtim.tv_sec) >= modifiedBefore) {
      ZLOG(ZLVL_INFO, "Copia recente mantida, Folder=[%s] st_mtime=[%lld]\n", name,
           static_cast<long long>(status.st_mtim.tv_sec));
      continue;
    }
    if (TMVUpdateFiles_RemoveHandOver(folder, name))
      ZLOG(ZLVL_INFO, "Copia de uma instalacao anterior removida, Folder=[%s]\n", name);
  }
  closedir(entries);
}

// ---- writing and space ----

bool TMVUpdateFiles_WriteAll(int fd, const void* data, uint64_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t done = write(fd, at, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done;
    length -= static_cast<uint64_t>(done);
  }
  return true;
}

bool TMVUpdateFiles_FreeBytes(int folder, uint64_t* bytes) {
  struct statvfs status;
  if (bytes == nullptr || fstatvfs(folder, &status) != 0) return false;
  *bytes = static_cast<uint64_t>(status.f_bavail) * static_cast<uint64_t>(status.f_frsize);
  return true;
}
