// The one way a kept file is written (token store, preference file, certificate and keychain
// stores, JSON and result files): a temporary file beside the final name (0600), write, fsync,
// rename over the final name, fsync of the folder. A reader sees the old file or the new one,
// never a part, and a writer that dies before the rename leaves the old file whole (and at most a
// "<name>.tmpXXXXXX" beside it, which no reader takes for the file).
// Also whole-folder replacement (a folder filled under another name in the same parent and
// exchanged with the one in place), the bounded whole-file read used for files that anyone could
// have damaged, and the advisory lock of a folder's writers.
#pragma once

#include <cstdint>

class TZeltaMemory;

class TZeltaFileAtomic {
 public:
  // Writes the bytes to "<path>.tmpXXXXXX" (0600), flushes them, renames the file over path and
  // flushes the folder. False (logged) when any step fails; the file at path is then unchanged.
  static bool WriteFile(const char* path, const void* data, uint64_t length);
  // Tests only: called between the flushed write of the temporary file and its rename.
  static void (*BeforeRename)(const char* temporaryPath, const char* path);

  // Reads the regular file into output; false when it cannot be read,
  // is no regular file or is larger than maxLength.
  static bool ReadFile(const char* path, TZeltaMemory* output, uint64_t maxLength);
  static bool ReadFileAt(int folderFd, const char* name, TZeltaMemory* output, uint64_t maxLength);
  // The same for an open descriptor (read from where it stands; output cleared first). The bytes
  // are read into one block of the file's size: the time grows with the size, not its square.
  static bool ReadOpenFile(int fd, TZeltaMemory* output, uint64_t maxLength);

  // Puts the folder replacement in the place of current, both in one parent folder; afterwards
  // the name replacement holds what current held. The swap is one renameat2(RENAME_EXCHANGE);
  // where the file system lacks it, ReplaceFolderByRename does it in three renames. False (logged)
  // also when the swap was made but the parent folder could not be flushed: it may not survive a
  // crash.
  static bool ExchangeFolders(const char* replacement, const char* current);
  // The three renames: current aside, replacement into its place, the old content under the name
  // replacement. Between the first two renames current does not exist; a failure puts it back.
  static bool ReplaceFolderByRename(const char* replacement, const char* current);

  // A new empty folder "<parent>/<prefix>XXXXXX" (0700); its path in output.
  static bool MakeTempFolder(const char* parent, const char* prefix, TZeltaMemory* output);
};

// Exclusive advisory lock on a lock file (created 0600), held until destruction.
class TZeltaFileLock {
 public:
  explicit TZeltaFileLock(const char* lockFile);
  ~TZeltaFileLock();
  TZeltaFileLock(const TZeltaFileLock&) = delete;
  TZeltaFileLock& operator=(const TZeltaFileLock&) = delete;
  bool Held() const { return Descriptor >= 0; }

 private:
  int Descriptor;
};
