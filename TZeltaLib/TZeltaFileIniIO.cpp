// Reading an INI file, and replacing it so that no reader ever sees it half written and no two
// writers lose each other's keys: every write holds an advisory lock on "<file>.lock" (the file
// itself is replaced by rename, so its inode cannot carry the lock), re-reads the file, and
// replaces it through the one durable write of kept files (TZeltaFileAtomic::WriteFile).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaFileIni.h"

namespace {

enum TIniReadStatus { INI_READ_OK, INI_READ_MISSING, INI_READ_EMPTY, INI_READ_FAILED };

TIniReadStatus ReadWholeFile(const char* fileName, TZeltaMemory* output) {
  output->Clear();
  int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? INI_READ_MISSING : INI_READ_FAILED;
  bool loaded = TZeltaFileAtomic::ReadOpenFile(fd, output, UINT64_MAX);
  close(fd);
  if (!loaded) return INI_READ_FAILED;
  return output->Count() == 0 ? INI_READ_EMPTY : INI_READ_OK;
}

// The lock of the file's writers ("<file>.lock"), held for the scope.
class TIniFileLock {
 public:
  explicit TIniFileLock(const char* fileName) : Lock(LockName(fileName).c_str()) {}
  bool Held() const { return Lock.Held(); }

 private:
  static std::string LockName(const char* fileName) {
    TZeltaMemory name;
    return TZeltaFileIni_LockFileName(fileName, &name) ? std::string(name.Text()) : std::string();
  }
  TZeltaFileLock Lock;
};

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
  if (!fileName || !Encode()) return false;
  TIniFileLock lock(fileName);
  if (!lock.Held()) {
    ZLOG(ZLVL_ERROR, "Falha ao travar arquivo, SetFileName=[%s]\n", fileName);
    return false;
  }
  return TZeltaFileAtomic::WriteFile(fileName, Text.FileData, Text.Count());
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
  if (!Encode() || !TZeltaFileAtomic::WriteFile(fileName, Text.FileData, Text.Count())) {
    ZLOG(ZLVL_ERROR, "Falha ao gravar arquivo, SetFileName=[%s]\n", fileName);
    return false;
  }
  FileName.Clear();
  FileName.Add(fileName);
  return true;
}
