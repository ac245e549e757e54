// Reading an INI file, and replacing it so that no reader ever sees it half written and no two
// writers lose each other's keys: every write holds an advisory lock on "<file>.lock" (the file
// itself is replaced by rename, so its inode cannot carry the lock), re-reads the file, and
// writes a private temporary file in the same folder that is then renamed over it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaFileIni.h"

namespace {

enum TIniReadStatus { INI_READ_OK, INI_READ_MISSING, INI_READ_EMPTY, INI_READ_FAILED };

TIniReadStatus ReadWholeFile(const char* fileName, TZeltaMemory* output) {
  output->Clear();
  int fd = open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? INI_READ_MISSING : INI_READ_FAILED;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return INI_READ_FAILED;
  }
  uint8_t chunk[4096];
  TIniReadStatus result = INI_READ_OK;
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (got > 0 && !output->Add(chunk, static_cast<uint64_t>(got)))) {
      result = INI_READ_FAILED;
      break;
    }
    if (got == 0) break;
  }
  memset(chunk, 0, sizeof(chunk));  // the file may hold keys
  close(fd);
  if (result == INI_READ_FAILED) output->Clear();
  else if (output->Count() == 0) result = INI_READ_EMPTY;
  return result;
}

// Holds an exclusive flock on "<file>.lock" for its scope.
class TIniFileLock {
 public:
  explicit TIniFileLock(const char* fileName) : Descriptor(-1) {
    TZeltaMemory lockName;
    if (!TZeltaFileIni_LockFileName(fileName, &lockName)) return;
    Descriptor = open(lockName.Text(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Descriptor < 0) return;
    int result;
    do {
      result = flock(Descriptor, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      close(Descriptor);
      Descriptor = -1;
    }
  }
  ~TIniFileLock() {
    if (Descriptor >= 0) {
      flock(Descriptor, LOCK_UN);
      close(Descriptor);
    }
  }
  TIniFileLock(const TIniFileLock&) = delete;
  TIniFileLock& operator=(const TIniFileLock&) = delete;
  bool Held() const { return Descriptor >= 0; }

 private:
  int Descriptor;
};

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

// The file is written 0600 beside its final name, flushed to disk, then renamed over it.
bool WriteFileAtomic(const char* fileName, const TZeltaMemory& text) {
  TZeltaMemory temporary;
  if (!temporary.AddFormat("%s.tmpXXXXXX", fileName)) return false;
  char* name = reinterpret_cast<char*>(temporary.FileData);
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) return false;
  bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, text.FileData, text.Count()) && fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  if (written && rename(name, fileName) == 0) return true;
  unlink(name);
  return false;
}

}  // namespace

bool TZeltaFileIni_LockFileName(const char* fileName, TZeltaMemory* output) {
  if (!fileName || !output) return false;
  output->Clear();
  return output->AddFormat("%s.lock", fileName);
}

bool TZeltaFileIni::LoadFromFile(const char* fileName) {
  ZTRACE();
  if (!fileName) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetFileName=[%p]\n", static_cast<const void*>(fileName));
    return false;
  }
  Text.Clear();
  FileName.Clear();
  switch (ReadWholeFile(fileName, &Text)) {
    case INI_READ_MISSING:
      ZLOG(ZLVL_WARN, "SetFileName=[%s] nao existe sera criado\n", fileName);
      FileName.Add(fileName);
      return true;
    case INI_READ_OK:
      Decode();
      FileName.Add(fileName);
      return true;
    default:
      ZLOG(ZLVL_ERROR, "Falha ao abrir arquivo, SetFileName=[%s]\n", fileName);
      return false;
  }
}

bool TZeltaFileIni::SaveToFile(const char* fileName) {
  ZTRACE();
  if (!fileName) return false;
  Encode();
  TIniFileLock lock(fileName);
  if (!lock.Held()) {
    ZLOG(ZLVL_ERROR, "Falha ao travar arquivo, SetFileName=[%s]\n", fileName);
    return false;
  }
  return WriteFileAtomic(fileName, Text);
}

bool TZeltaFileIni::SaveValueToFile(const char* fileName, const char* section, const char* name, const char* value) {
  ZTRACE();
  if (!fileName || !section || !name) {
    Set(section, name, value);  // logs the invalid arguments
    return false;
  }
  TIniFileLock lock(fileName);
  if (!lock.Held()) {
    ZLOG(ZLVL_ERROR, "Falha ao travar arquivo, SetFileName=[%s]\n", fileName);
    Set(section, name, value);
    return false;
  }
  // Another process may have saved since this tree was read: start from the file as it is now.
  TZeltaMemory current;
  TIniReadStatus status = ReadWholeFile(fileName, &current);
  if (status == INI_READ_FAILED) {
    // Never replace settings that could not be read.
    ZLOG(ZLVL_ERROR, "Falha ao abrir arquivo, SetFileName=[%s]\n", fileName);
    Set(section, name, value);
    return false;
  }
  if (status == INI_READ_OK) {
    Text.Clear();
    Text.Add(&current);
    Decode();
    // The file already holds the value: nothing to replace (every program start stores its
    // settings, and a replaced file is flushed to the disk).
    TZeltaMemory stored;
    if (value && Get(section, name, &stored) && stored.Count() == strlen(value) &&
        (stored.Count() == 0 || memcmp(stored.FileData, value, stored.Count()) == 0)) {
      FileName.Clear();
      FileName.Add(fileName);
      return true;
    }
  }
  if (!Set(section, name, value)) return false;
  Encode();
  if (!WriteFileAtomic(fileName, Text)) {
    ZLOG(ZLVL_ERROR, "Falha ao gravar arquivo, SetFileName=[%s]\n", fileName);
    return false;
  }
  FileName.Clear();
  FileName.Add(fileName);
  return true;
}
