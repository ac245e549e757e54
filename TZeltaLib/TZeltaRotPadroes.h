// TZeltaRotPadroes and its global QVRP: the run-time record of the process (arguments, identity,
// folders, version, random generator and its mutex, UTC offset, crash-log buffer, scratch ring)
// and the framework's toolbox of argument, path, file, text, hex and conversion routines.
//
// Map of the implementation:
//   TZeltaRotPadroes.cpp        record, arguments, environment, instance version, scratch ring,
//                               random bytes
//   TZeltaRotPadroes_Stdin.cpp  an argument vector read from standard input
//   TZeltaRotPadroes_Files.cpp  paths and whole-file routines
//   TZeltaRotPadroes_Text.cpp   text, hex and conversion routines
//   TZeltaRotPadroes_Digest.cpp Base64 and MD5 of buffers, the machine identifier
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cwchar>

#include "TZeltaList.h"
#include "TZeltaMemory.h"
#include "TZeltaMutex.h"
#include "TZeltaRotPlatform.h"
#include "TZeltaTypes.h"

class TZeltaFontList;

// How the preference store is kept (2: a file).
typedef int32_t TTypeRegEdit;

enum : uint32_t { QVRP_SEED_BLOCK_SIZE = 64, QVRP_SCRATCH_SLOTS = 5 };

class TZeltaRotPadroes : public TZeltaRotPlatform {
 public:
  TZeltaRotPadroes();
  ~TZeltaRotPadroes();
  TZeltaRotPadroes(const TZeltaRotPadroes&) = delete;
  TZeltaRotPadroes& operator=(const TZeltaRotPadroes&) = delete;

  // Start of the library build (reason 1 attach, 0 detach); always 1.
  static int DLL_EntryMain(void* instance, uint32_t reason, void* reserved);
  void ProcessMessages();
  void Delay_Sec(uint32_t seconds);

  // Arguments and environment.
  bool GetParamArgv(uint32_t index, TZeltaMemory* value, bool upperCase);
  bool GetParamEnv(const char* name, TZeltaMemory* value, bool upperCase);

  // Identity.
  const char* GetPlatBinary() { return "X64"; }
  const char* GetSystemName() { return "Linux"; }
  // The version of the running program's file (GetAppVersion_FileName of
  // myAPP_InstanceFileName), computed on first use and kept for the process.
  const char* myAPP_InstanceFileVersion();

  // Random bytes for non-cryptographic uses (fill values, names).
  uint32_t RandomGenerateBuffer(TZeltaMemory* buffer, uint32_t count, bool allowZero);

  // Scratch ring: a zero-filled block of size + 1 bytes, valid until five further requests on
  // the same thread.
  char* AllocControl_GetNextBuffer(uint64_t size);
  // The library's stop: frees this thread's scratch texts and stops freeing other threads' at
  // their exit (the code that would free them is about to be unloaded).
  static void ReleaseScratchBuffers();

  // Paths and files.
  // Makes the folder (0700) with its missing levels (recursive) or only its last one; true when it
  // stands as a folder. The home folder and the levels above it are never made.
  bool CreatePath(const char* path, bool recursive);
  bool DirectoryExists(const char* path);
  bool ExtractFileName(const char* path, TZeltaMemory* output);
  bool ExtractFilePath(const char* path, TZeltaMemory* output);
  bool ExtractFileExt(const char* path, TZeltaMemory* output);
  bool FileExists(const char* name);
  bool LoadFileToMemory(const char* name, uint8_t** data, uint64_t* length);
  bool SaveFileToMemory(const char* name, const void* data, uint64_t length);
  bool AppendFileToMemory(const char* name, const void* data, uint64_t length);
  bool AppendSaveFileToMemory(const char* name, const void* data, uint64_t length, const char* mode);
  int DeleteFile(const char* name);
  bool RenameFile(const char* oldName, const char* newName);
  // One GET into output (download form: bounded by a low-speed limit, not a total time): 0 on
  // status 200, 62 on 404, 63 otherwise.
  int DownloadFile(const char* address, TZeltaMemory* output);

  // Digests of buffers and the machine identifier (TZeltaRotPadroes_Digest.cpp). direction: 1
  // encode, 0 decode. The output's content is replaced by the result.
  bool ComputeBase64(TZeltaMemory* dataInput, TZeltaMemory* dataOutput, uint8_t direction);
  bool ComputeMD5(TZeltaMemory* dataInput, TZeltaMemory* dataOutput);
  // Raw digest (TCA_MD5, TCA_CRC32 or TCA_SHA for SHA-256) of the host, disk and processor
  // identity, with the user name when asked; computed once and cached. A null result only fills
  // the cache.
  bool myPC_UniqueQVID(uint32_t algoritm, bool withUserName, TZeltaMemory* result);

  // Seldom-used routines.
  uint64_t GetLenKey(const char* text, uint64_t maximum);
  uint64_t GetLenKey(const TZeltaMemory* buffer, int64_t maximum);
  TQVError AjustaDadosHexaEntrada(TZeltaMemory* hexText, TZeltaMemory* bytes, const char* fieldDescription,
                                  TZeltaMemory* errorText);
  // A new argument vector: the preset values (a null-terminated list, or null), then one
  // argument per line read on standard input, each prompted with "PARAM:%02d:" on standard
  // output, until an empty line or, when endLine is given, until that line (or the end of the
  // input). The texts belong to list (emptied first); the vector (malloc, null-terminated) to
  // the caller, who frees it with free(). False without list, count, vector or standard input.
  bool InterpretParamSTDIN(TZeltaMemoryList* list, int* count, char*** newArgv, const char* const* presetValues,
                           const char* endLine);

  // Hex texts.
  char* CharToHexAscii(const void* data, uint64_t length, uint32_t lineWidth, bool listForm);
  char* CharToHexAscii(const unsigned char* data, uint64_t length, uint32_t lineWidth);
  unsigned char* HexAsciiToChar(const char* hexText);
  unsigned char* ConvHexNibleToChar(const char* hexText);
  bool CheckHasOnlyHexNible(const char* text, bool evenLength);
  uint8_t convByte(char character);
  uint8_t ToByte(char character);

  // Copies.
  bool CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length, uint8_t* output);
  bool CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length,
                  TZeltaMemory* output, bool clearFirst);
  uint64_t CopyMemInverseBytes(uint8_t* destination, const uint8_t* source, uint64_t length);
  uint64_t InverseBytes(uint8_t* buffer, uint64_t length);
  void strcpy_PBlank(char* destination, const char* source, uint64_t width);
  void strcpy_RPadding(char* destination, const char* source, uint64_t width, char pad);
  uint64_t RemoveChar(uint8_t* buffer, uint64_t length, const uint8_t* pattern, uint64_t patternLength);

  // Search and comparison.
  bool FindBuffInBuff(const char* text, const char* pattern);
  bool FindBuffInBuff(const void* text, uint64_t textLength, const void* pattern, uint64_t patternLength);
  bool HasOnlyNumber(const void* data, uint64_t length);
  bool HostnameIsIPV4(const char* text);
  const char* ValorEntreRef(const char* text, char separator, uint32_t n, const char* defaultValue,
                            uint32_t* position, uint32_t* length);
  const wchar_t* ValorEntreRef(const wchar_t* text, wchar_t separator, uint32_t n, const wchar_t* defaultValue,
                               uint32_t* position, uint32_t* length);
  int strcmp(const char* text, const wchar_t* wideText);
  int strcmp(const TZeltaMemory* a, const TZeltaMemory* b);
  int memcmp(const TZeltaMemory* a, const TZeltaMemory* b);

  // Case and character width.
  uint64_t UpperCase(TZeltaMemory* buffer);
  uint64_t UpperCase(const char* text, TZeltaMemory* buffer);
  uint64_t UpperCase(char* text, int64_t length, char* output);
  uint64_t UpperCase(wchar_t* text, int64_t length, wchar_t* output);
  uint64_t UpperCase(const wchar_t* text, TZeltaMemory* buffer);
  char* ToChar(const wchar_t* text, int64_t length);
  void strcpy(char* destination, const wchar_t* text, int64_t length);
  uint64_t strncpy(char* destination, const wchar_t* text, uint64_t maximum);
  void strcpy(wchar_t* destination, const char* text, int64_t length);

  // Numbers and small texts.
  int32_t ToInt(const char* text);
  int32_t ToInt(const char* text, int64_t length);
  float ToFloat(const char* text);
  float ToFloat(const char* text, int64_t length);
  char* ToChar(int32_t value);
  const char* BoolString(bool flag) { return flag ? "Sim" : "Nao"; }
  uint16_t InvertByteInt(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }
  // The formatted text in a new heap block (the caller frees it); null when empty or failed.
  char* FormatStr(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
  uint8_t CRC_Sum(uint8_t start, const void* data, uint64_t length);
  uint8_t CRC_XOR(uint8_t start, const void* data, uint64_t length);
  uint32_t CRC_Sum32Bits(uint32_t start, const void* data, uint64_t length);

  // Character sets.
  bool UTF8ToMemory(const char* utf8Text, TZeltaMemory* output);

  // Record, in declaration order.
  TZeltaMemoryList ParamArgv;
  TZeltaMemory ModulePathText;
  TZeltaMemory ModulePathInstallText;
  TZeltaMemory ModulePathUpdaterText;

  const char* myAPP_ModuleVersion;
  const char* myAPP_ProductVersion;
  const char* myAPP_ModuleName;
  const char* myAPP_ModuleDesc;
  const char* myAPP_ModulePath;
  const char* myAPP_ModulePathUpdater;
  const char* myAPP_ModulePathInstall;
  const char* myAPP_ModulePathConfig;
  const char* myAPP_ModuleRegName;
  TTypeRegEdit myAPP_ModuleRegType;
  const char* myAPP_ProductCode;
  const char* myAPP_ProductName;
  const char* myAPP_TitleShow;
  const char* myAPP_BuildBinaryExt;
  uint8_t myAPP_BuildIsDebug;
  uint8_t myAPP_NoUsageReport;
  uint8_t myAPP_ShowExceptionWindow;
  uint32_t FirmVersionBuild;

  // The process-wide random generator's context and the mutex that guards every use of it.
  void* RandomContext;
  TZeltaMutex Mutex;
  uint8_t SeedBlock[QVRP_SEED_BLOCK_SIZE];

  TZeltaMemory ExceptionLog;
  int32_t TimeZoneUTC_Sec;
  uint8_t UseZeltaEmulateRTC;
  TZeltaFontList* FontList;

  // Machine-identifier cache.
  uint8_t UniqueQVIDComputed;
  TZeltaMemory UniqueQVID_MD5;
  TZeltaMemory UniqueQVID_CRC32;
  TZeltaMemory UniqueQVID_SHA256;
  TZeltaMemory UniqueQVID_MD5_User;
  TZeltaMemory UniqueQVID_CRC32_User;
  TZeltaMemory UniqueQVID_SHA256_User;
};

extern TZeltaRotPadroes QVRP;

// Plain-function forms for the cryptography module.
uint8_t CopyMemXOR(const uint8_t* key, uint64_t keyLength, const uint8_t* input, uint64_t length, uint8_t* output);
uint32_t CopyMemInverse(uint8_t* destination, const uint8_t* source, uint32_t length);

// TZeltaIconv: character-set conversion on iconv (from UTF-8 into the named set).
class TZeltaIconv {
 public:
  TQVError ToUtf8(const TZeltaMemory* input, TZeltaMemory* output, const char* characterSet);
};
