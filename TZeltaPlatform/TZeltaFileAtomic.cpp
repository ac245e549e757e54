// Atomic file and folder replacement, bounded reads and the writers' lock.
#include "TZeltaFileAtomic.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

namespace {

bool WriteAll(int fd, const uint8_t* data, uint64_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<uint64_t>(written);
  }
  return true;
}

// The folder holding path ("." for a bare name), flushed so that a rename in it is durable. A
// file system that cannot flush folders leaves nothing to do; a folder that cannot be opened or a
// flush that fails is an error (the rename happened but may not survive a crash), logged.
bool SyncParentFolder(const char* path) {
  const char* slash = strrchr(path, '/');
  std::string parent = slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string(".");
  if (parent.empty()) parent = "/";
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ZLOG(ZLVL_ERROR, "Falha ao abrir a pasta para o fsync, PathName=[%s] errno=[%d]\n", parent.c_str(), errno);
    return false;
  }
  bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  int error = errno;
  close(fd);
  if (!synced) ZLOG(ZLVL_ERROR, "Falha no fsync da pasta, PathName=[%s] errno=[%d]\n", parent.c_str(), error);
  return synced;
}

bool ReadOpened(int fd, TZeltaMemory* output, uint64_t maxLength) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > maxLength)
    return false;
  // One block of the size the file has now: appending piece by piece would copy the content
  // again at every piece.
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  if (size > 0 && !output->Alloc(size)) return false;
  uint64_t total = 0;
  while (total < size) {
    ssize_t got = read(fd, output->FileData + total, size - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
  }
  if (total < size) return output->DeleteEndBytes(size - total);
  // The file may have grown after the size was taken.
  uint8_t chunk[8192];
  bool loaded = true;
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      loaded = got == 0;
      break;
    }
    total += static_cast<uint64_t>(got);
    if (total > maxLength || !output->Add(chunk, static_cast<uint64_t>(got))) {
      loaded = false;
      break;
    }
  }
  explicit_bzero(chunk, sizeof(chunk));  // the file may hold keys
  return loaded;
}

}  // namespace

void (*TZeltaFileAtomic::BeforeRename)(const char* temporaryPath, const char* path) = nullptr;

bool TZeltaFileAtomic::WriteFile(const char* path, const void* data, uint64_t length) {
  if (!path || !*path || (!data && length > 0)) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileName=[%p] Data=[%p]\n", static_cast<const void*>(path), data);
    return false;
  }
  std::string temporary = std::string(path) + ".tmpXXXXXX";
  int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    ZLOG(ZLVL_ERROR, "Falha ao criar o arquivo temporario, FileName=[%s] errno=[%d]\n", path, errno);
    return false;
  }
  bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, static_cast<const uint8_t*>(data), length) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) {
    if (BeforeRename) BeforeRename(temporary.c_str(), path);
    if (rename(temporary.c_str(), path) == 0) return SyncParentFolder(path);
    error = errno;
  }
  ZLOG(ZLVL_ERROR, "Falha ao gravar o arquivo, FileName=[%s] errno=[%d]\n", path, error);
  unlink(temporary.c_str());
  return false;
}

bool TZeltaFileAtomic::ReadFile(const char* path, TZeltaMemory* output, uint64_t maxLength) {
  return ReadFileAt(AT_FDCWD, path, output, maxLength);
}

bool TZeltaFileAtomic::ReadFileAt(int folderFd, const char* name, TZeltaMemory* output, uint64_t maxLength) {
  if (!name || !output) return false;
  output->Clear();
  int fd = openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool loaded = ReadOpenFile(fd, output, maxLength);
  close(fd);
  return loaded;
}

bool TZeltaFileAtomic::ReadOpenFile(int fd, TZeltaMemory* output, uint64_t maxLength) {
  if (fd < 0 || !output) return false;
  output->Clear();
  bool loaded = ReadOpened(fd, output, maxLength);
  if (!loaded) output->Clear();
  return loaded;
}

bool TZeltaFileAtomic::ExchangeFolders(const char* replacement, const char* current) {
  if (!replacement || !current) return false;
  if (renameat2(AT_FDCWD, replacement, AT_FDCWD, current, RENAME_EXCHANGE) == 0) return SyncParentFolder(current);
  // Only a file system without the exchange takes the slower way; other errors are real.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    ZLOG(ZLVL_ERROR, "Falha na troca das pastas, Replacement=[%s] Current=[%s] errno=[%d]\n", replacement, current,
         errno);
    return false;
  }
  return ReplaceFolderByRename(replacement, current);
}

bool TZeltaFileAtomic::ReplaceFolderByRename(const char* replacement, const char* current) {
  if (!replacement || !current) return false;
  // An empty folder with a unique name beside current takes the old content (a folder may be
  // renamed over an empty folder).
  const char* slash = strrchr(current, '/');
  std::string parent = slash ? std::string(current, static_cast<size_t>(slash - current)) : std::string(".");
  TZeltaMemory aside;
  if (!MakeTempFolder(parent.c_str(), ".old-", &aside)) return false;
  if (rename(current, aside.Text()) != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao mover a pasta, From=[%s] To=[%s] errno=[%d]\n", current, aside.Text(), errno);
    rmdir(aside.Text());
    return false;
  }
  // A reader may have created current again, empty, in between: a folder may replace it.
  if (rename(replacement, current) != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao mover a pasta, From=[%s] To=[%s] errno=[%d]\n", replacement, current, errno);
    if (rename(aside.Text(), current) != 0)
      ZLOG(ZLVL_ERROR, "Falha ao restaurar a pasta, From=[%s] To=[%s] errno=[%d]\n", aside.Text(), current, errno);
    return false;
  }
  if (rename(aside.Text(), replacement) != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao mover a pasta, From=[%s] To=[%s] errno=[%d]\n", aside.Text(), replacement, errno);
    return false;
  }
  return SyncParentFolder(current);
}

bool TZeltaFileAtomic::MakeTempFolder(const char* parent, const char* prefix, TZeltaMemory* output) {
  if (!parent || !prefix || !output) return false;
  output->Clear();
  if (!output->AddFormat("%s/%sXXXXXX", parent, prefix)) return false;
  // mkdtemp creates the folder 0700.
  if (mkdtemp(reinterpret_cast<char*>(output->FileData)) == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta temporaria, PathName=[%s] errno=[%d]\n", output->Text(), errno);
    output->Clear();
    return false;
  }
  return true;
}

TZeltaFileLock::TZeltaFileLock(const char* lockFile) : Descriptor(-1) {
  if (!lockFile) return;
  Descriptor = open(lockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Descriptor < 0) {
    ZLOG(ZLVL_ERROR, "Falha ao abrir o arquivo de trava, FileName=[%s] errno=[%d]\n", lockFile, errno);
    return;
  }
  int result;
  do {
    result = flock(Descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao travar, FileName=[%s] errno=[%d]\n", lockFile, errno);
    close(Descriptor);
    Descriptor = -1;
  }
}

TZeltaFileLock::~TZeltaFileLock() {
  if (Descriptor < 0) return;
  flock(Descriptor, LOCK_UN);
  close(Descriptor);
}
