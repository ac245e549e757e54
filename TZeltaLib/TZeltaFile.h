// File access: TZeltaFileInfo (a file's description from its status), TZeltaFile (a buffered stdio
// stream with its description) and TZeltaFileInfoList (an owning list of descriptions, filled by
// the folder listing TZeltaFileDirPlatform::Dir).
#pragma once

#include <cstdint>
#include <cstdio>

#include "TZeltaDateTime.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"

// Attribute bits in the classic encoding.
enum : uint32_t {
  ZFILE_ATTR_READONLY = 0x01,
  ZFILE_ATTR_DIRECTORY = 0x10,
  ZFILE_ATTR_DEVICE = 0x40,
  ZFILE_ATTR_NORMAL = 0x80,
};

class TZeltaFileInfo {
 public:
  TZeltaFileInfo();
  TZeltaFileInfo(const TZeltaFileInfo&) = delete;
  TZeltaFileInfo& operator=(const TZeltaFileInfo&) = delete;

  // Fills the record from the file's status (TZeltaRotPlatform::UpdateInfoFile).
  bool LoadInfo(const char* path);

  TZeltaMemory Path;
  TZeltaMemory Name;
  TZeltaDateTime TimeModified;
  TZeltaDateTime TimeAccess;
  TZeltaDateTime TimeStatusChange;
  uint64_t Size;
  uint32_t Attributes;
  TZeltaMemory TextReserved1;  // left empty on this platform
  TZeltaMemory TextReserved2;  // left empty on this platform
  uint8_t FlagReserved;        // always 0
  uint8_t Executable;          // owner-execute permission bit
  uint16_t ModeReserved;       // always 0x4000
};

class TZeltaFile {
 public:
  TZeltaFile();
  ~TZeltaFile();
  TZeltaFile(const TZeltaFile&) = delete;
  TZeltaFile& operator=(const TZeltaFile&) = delete;

  // stdio mode text ("rb", "wb", "a+b", ...). Files this creates are readable by the owner only.
  bool Open(const char* path, const char* mode);
  // Closes the stream; false (logged) when the close failed, so what was still buffered may not
  // be in the file. True without a stream.
  bool Close();
  // Bytes read, or -1 without a stream.
  int64_t Read(void* buffer, uint64_t length);
  bool Write(const void* data, uint64_t length);
  bool Flush();
  bool Eof();
  bool First();
  // origin: 0 start, 1 current position, 2 end.
  bool Seek(int64_t offset, int origin);
  // Length in bytes, the position kept; UINT64_MAX without a stream or when it cannot be read.
  uint64_t Size();
  // Digest of the whole file (TZeltaCrypto::ComputeFileHash) into result, the position kept:
  // 0, 2 null result, 57 not rewindable, 64 algorithm refused, else the hash's code.
  TQVError GetHash(TZeltaMemory* result, uint32_t algorithm, uint32_t shaVariant);

  FILE* Stream;
  TZeltaFileInfo Info;
};

class TZeltaFileInfoList {
 public:
  TZeltaFileInfoList();
  ~TZeltaFileInfoList();
  TZeltaFileInfoList(const TZeltaFileInfoList&) = delete;
  TZeltaFileInfoList& operator=(const TZeltaFileInfoList&) = delete;

  // A new record for the path (added also when its status cannot be read).
  bool Add(const char* path);
  bool Delete(uint64_t index);
  bool Clear();
  uint64_t Count() const { return List.Count(); }
  TZeltaFileInfo* GetItem(uint64_t index);

 private:
  TZeltaList List;
};
