// TZeltaMemory: the owned byte buffer passed between all subsystems. The content is always
// followed by one NUL byte, the block is exactly content + 1 bytes, an optional length limit
// drops the oldest bytes (optionally by whole lines), and every byte handed back to the
// allocator is zeroed first.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "TZeltaMutex.h"
#include "TZeltaTypes.h"

class TZeltaMemory {
 public:
  TZeltaMemory();
  ~TZeltaMemory();
  TZeltaMemory(const TZeltaMemory&) = delete;
  TZeltaMemory& operator=(const TZeltaMemory&) = delete;

  bool Clear();
  bool LoadFromMemory(const void* bytes, uint64_t length);
  bool LoadFromFile(const char* path);
  bool SaveToFile(const char* path);

  // The append core: XOR with a cyclic key, insert at pos (0 appends), optionally reversed.
  bool AddWithXOR(uint64_t pos, const uint8_t* key, uint64_t keyLength, const void* source,
                  uint64_t length, bool reverse);
  bool Add(const void* source, uint64_t length);
  bool Add(const char* text);
  bool Add(const TZeltaMemory* other);
  bool Add(char byte);
  bool Add(unsigned char byte);
  bool Add(const wchar_t* wideText, uint64_t count);
  bool Add(const wchar_t* wideText);
  bool AddInverterBytes(const void* source, uint64_t length);
  bool Alloc(uint64_t length);
  bool AddFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool AddInPosStart(uint64_t pos, const char* text);
  bool Insert(uint64_t pos, const void* source, uint64_t length);
  bool AddToHexAscii(const void* bytes, uint64_t length, uint32_t lineEvery, bool prefixed);
  bool AddHexAsciiToChar(const char* text, int64_t length);
  bool AddToHex(const char* text);
  bool AddToChar(const wchar_t* wideText, int64_t count);
  bool AddToWCHAR(const char* text, int64_t count);

  uint64_t Count() const { return LenFileData; }

  bool DeleteBytes(uint64_t pos, uint64_t length);
  bool DeleteEndBytes(uint64_t length);
  bool DeleteString(const char* text);
  uint32_t ChangeString(const char* search, const char* replacement);

  char* FindInData(const char* text);
  uint32_t FindInDataCount(const char* text);
  bool FindInDataBetween(const char* start, const char* stop, TZeltaMemory* result, char** outStart);
  char* FindInDataBetweenData(const char* first, const char* second, const char* third, bool stopAtEnd);
  bool GetInDataBetween(const char* delimiter, uint32_t index, TZeltaMemory* result, bool* outEnd);
  bool GetInDataBetween(const char* searchStart, const char* start, const char* stop, TZeltaMemory* result);

  uint64_t TrimLeft(const char* pattern, int64_t length);
  uint64_t TrimRight(const char* pattern, int64_t length);
  uint64_t Trim(const char* pattern, int64_t length);

  bool CopyAndDeleteBytes(TZeltaMemory* dest, uint64_t length, uint64_t pos);
  bool CopyAndDeleteBytes(uint8_t* dest, uint64_t length, uint64_t pos);

  TQVError ToHex();
  TQVError ToHexAscii();
  TQVError ToUpper();

  void FirstLine();
  void NextLine();
  bool GetLine(TZeltaMemory* dest);
  uint32_t CountLines();

  char* GetResultHexAscii();
  bool HashCalc(uint32_t algorithm, uint32_t shaVariant);
  void SetMaxLenFileData(uint64_t maxLength, bool trimByLine);
  bool CompressZLib() { return false; }
  bool UnCompressZLib() { return false; }

  // Content as text (never null: an empty buffer reads as "").
  const char* Text() const { return FileData ? reinterpret_cast<const char*>(FileData) : ""; }

 private:
  TZeltaMutex Lock;

 public:
  uint64_t MaxLenFileData;
  int8_t TrimByLine;
  uint8_t* FileData;
  uint64_t LenFileData;
  uint64_t LineStart;
  uint64_t LineSize;
  uint8_t* ResultData;  // block of exactly LenResultData bytes
  uint64_t LenResultData;
};
