// TZeltaFileInfo, TZeltaFile and TZeltaFileInfoList.
#include "TZeltaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Opens a stdio stream; modes that may create the file ("w", "a") go through open() so a new file
// is made 0600 whatever the umask allows.
FILE* OpenStream(const char* path, const char* mode) {
  // Modes that never create a file, such as "r" and "r+", go straight to fopen; any mode beginning
  // with 'w' or 'a' takes the open() path below.
  if (mode[0] != 'w' && mode[0] != 'a') return fopen(path, mode);
  bool update = strchr(mode, '+') != nullptr;
  int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC;
  // "w" empties an existing file and "a" appends; an 'x' in the mode adds O_EXCL so an existing
  // file makes open fail. For example, "a+" gives O_RDWR | O_CREAT | O_CLOEXEC | O_APPEND.
  flags |= mode[0] == 'w' ? O_TRUNC : O_APPEND;
  if (strchr(mode, 'x')) flags |= O_EXCL;
  int fd = open(path, flags, 0600);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  // When fdopen rejects the mode, the descriptor is closed here, and errno is put back to fdopen's
  // value so the caller's error message describes that failure and not close's.
  if (!stream) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace

// ---- TZeltaFileInfo ----

TZeltaFileInfo::TZeltaFileInfo()
    : Size(0), Attributes(0), FlagReserved(0), Executable(0), ModeReserved(0) {}

bool TZeltaFileInfo::LoadInfo(const char* path) { return QVRP.UpdateInfoFile(path, this); }

// ---- TZeltaFile ----

TZeltaFile::TZeltaFile() : Stream(nullptr) {}

TZeltaFile::~TZeltaFile() { Close(); }

bool TZeltaFile::Open(const char* path, const char* mode) {
  ZTRACE();
  // Any stream already held is closed first, so one object never owns two streams.
  Close();
  if (!path || !mode || !*mode) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FileName=[%p] Mode=[%p]\n", static_cast<const void*>(path),
         static_cast<const void*>(mode));
    return false;
  }
  Stream = OpenStream(path, mode);
  if (!Stream) {
    ZLOG(ZLVL_ERROR, "Falha ao abrir o arquivo, FileName=[%s] Mode=[%s] Error=[%s]\n", path, mode,
         QVRP.GetLastErrorMessage());
    return false;
  }
  // The result is that of reading the file's status, so a stream that opened but whose info cannot
  // be loaded still returns false, with Stream left open.
  return Info.LoadInfo(path);
}

bool TZeltaFile::Close() {
  if (!Stream) return true;
  // fclose writes what is still buffered: a full disk shows here, and the file is then not whole.
  const int closed = fclose(Stream);
  // errno is taken right after fclose, before the log call can change it.
  const int error = errno;
  // Stream is cleared whether or not fclose succeeded, because the stream cannot be used after
  // fclose in either case.
  Stream = nullptr;
  if (closed != 0) {
    ZLOG(ZLVL_ERROR, "Falha no fclose, FileName=[%s] Error=[%s]\n", Info.Path.Text() ? Info.Path.Text() : "",
         QVRP.GetLastErrorMessage(error));
    return false;
  }
  return true;
}

int64_t TZeltaFile::Read(void* buffer, uint64_t length) {
  if (!Stream || (!buffer && length > 0)) return -1;
  // Returns the number of bytes read, which is less than length at end of file or on error; -1
  // only when there is no stream or the buffer is null with a nonzero length.
  return static_cast<int64_t>(fread(buffer, 1, length, Stream));
}

bool TZeltaFile::Write(const void* data, uint64_t length) {
  if (!Stream || (!data && length > 0)) return false;
  // Nothing to write is not a failure.
  if (length == 0) return true;
  // Writing one item of length bytes makes the result true only when every byte was accepted.
  return fwrite(data, length, 1, Stream) == 1;
}

bool TZeltaFile::Flush() { return Stream && fflush(Stream) == 0; }

bool TZeltaFile::Eof() { return !Stream || feof(Stream) != 0; }

bool TZeltaFile::First() { return Stream && fseeko(Stream, 0, SEEK_SET) == 0; }

// origin 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; any other value fails without moving.
bool TZeltaFile::Seek(int64_t offset, int origin) {
  if (!Stream) return false;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return false;
  }
  return fseeko(Stream, static_cast<off_t>(offset), whence) == 0;
}

uint64_t TZeltaFile::Size() {
  if (!Stream) return UINT64_MAX;
  // The size is the position after seeking to the end, and the earlier position is then restored;
  // UINT64_MAX means there is no stream or a tell or seek failed.
  off_t position = ftello(Stream);
  if (position < 0 || fseeko(Stream, 0, SEEK_END) != 0) return UINT64_MAX;
  off_t end = ftello(Stream);
  fseeko(Stream, position, SEEK_SET);
  if (end < 0) return UINT64_MAX;
  return static_cast<uint64_t>(end);
}

// ---- TZeltaFileInfoList ----

TZeltaFileInfoList::TZeltaFileInfoList() {}

TZeltaFileInfoList::~TZeltaFileInfoList() { Clear(); }

bool TZeltaFileInfoList::Add(const char* path) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetFileName=[%p]>\n", __func__, static_cast<const void*>(path));
  bool result = false;
  if (!path) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido SetFileName=[%p]\n", static_cast<const void*>(path));
  } else {
    TZeltaFileInfo* info = new TZeltaFileInfo();
    // A file whose status cannot be read is still listed, with an empty description.
    info->LoadInfo(path);
    if (List.Add(info)) {
      result = true;
    } else {
      ZLOG(ZLVL_ERROR, "Falha ao adicionar ZeltaFileInfo\n");
      delete info;
    }
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result);
  return result;
}

bool TZeltaFileInfoList::Delete(uint64_t index) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s Index=[%llu]>\n", __func__, static_cast<unsigned long long>(index));
  TZeltaFileInfo* info = GetItem(index);
  // The item is freed only after List.Delete succeeds, so a failed removal leaves the pointer in
  // the list still valid.
  bool result = info && List.Delete(index);
  if (result) delete info;
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result);
  return result;
}

bool TZeltaFileInfoList::Clear() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s Count=[%llu]>\n", __func__, static_cast<unsigned long long>(List.Count()));
  // The list owns every TZeltaFileInfo added through Add: each one is deleted here, then
  // List.Clear(false) drops the pointers.
  for (uint64_t i = 0; i < List.Count(); ++i) delete static_cast<TZeltaFileInfo*>(List.GetItem(i));
  List.Clear(false);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, 1);
  return true;
}

TZeltaFileInfo* TZeltaFileInfoList::GetItem(uint64_t index) {
  // The stored pointer is cast back to TZeltaFileInfo, which holds because Add stores only objects
  // of that type.
  return static_cast<TZeltaFileInfo*>(List.GetItem(index));
}
