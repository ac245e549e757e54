// TZeltaServiceWebInfo: typed reports to the maker's web-info service. Every report travels in
// one envelope: the report document (program and computer, with the caller's content as hex)
// and its MD5 check value, enciphered with two-key triple DES in CBC mode (zero padding),
// Base64-encoded and posted to the service's address over HTTPS, the peer verified exactly as the
// provider's are (the same CA setting). The envelope and its cipher stay as the service reads
// them; TLS is what keeps the computer's identity and certificates off the network path.
// The answer is a JSON document whose "result_echo" and "result_value" come back in Base64.
// Reports carry identity and diagnosis only: never access tokens or keys.
//
// Settings (read when the object is made, so a request never needs the configuration later):
// "EXC_ReportAddress" (the service's https URL, ZWEBINFO_DEFAULT_ADDRESS by default; empty: no
// report is sent; an http:// one is refused with a log line and nothing is sent),
// "EXC_ReportKey" and "EXC_ReportIV" (the envelope key and initial vector as hex,
// ZWEBINFO_DEFAULT_KEY_HEX and ZWEBINFO_IV_HEX by default), and the provider's "CNX_CAFile" (the
// CA that must have issued the service's certificate; empty or absent: the system's CA bundle).
//
// Map of the implementation:
//   TZeltaServiceWebInfo.cpp          life, settings, Request (envelope and answer), RequestInThread
//   TZeltaServiceWebInfo_Reports.cpp  the crash, usage and serial-number reports
//   TZeltaServiceWebInfo_Pending.cpp  the previous run's crash block, sent at the next start
#pragma once

#include <atomic>
#include <cstdint>

#include "TZeltaConexHTTP.h"
#include "TZeltaMemory.h"
#include "TZeltaSemaphore.h"
#include "TZeltaThread.h"

class TZeltaJSON;
struct TZeltaExceptionCall;

typedef uint32_t TTypeWebInfo;
enum : TTypeWebInfo {
  TWI_Certificate_Association = 2,
  TWI_Manufacture_GetSerialNumber = 100,
  TWI_App_Except_Report = 9000,
  TWI_App_Software_Usage = 9999,
};

typedef uint32_t TAppUsageType;
enum : TAppUsageType {
  TUI_Install = 1,
  TUI_Uninstall = 2,
  TUI_Open = 3,
};

// Built-in values of the settings; the service side uses the same key and initial vector.
#define ZWEBINFO_DEFAULT_HOSTNAME "webinfo." TOKORA_SERVICE_DOMAIN
#define ZWEBINFO_DEFAULT_ADDRESS "https://" ZWEBINFO_DEFAULT_HOSTNAME "/request.php"
// The built-in address of earlier versions, still in their preference files: read as the above.
#define ZWEBINFO_FORMER_DEFAULT_ADDRESS "http://" ZWEBINFO_DEFAULT_HOSTNAME "/request.php"
#define ZWEBINFO_DEFAULT_KEY_HEX "5A454C54412D57492D4B45592D303121"
#define ZWEBINFO_IV_HEX "57492D49562D3031"
#define ZWEBINFO_PATH "/request.php"

enum : uint32_t { ZWEBINFO_KEY_SIZE = 16, ZWEBINFO_IV_SIZE = 8 };

class TZeltaServiceWebInfo {
 public:
  TZeltaServiceWebInfo();
  ~TZeltaServiceWebInfo();
  TZeltaServiceWebInfo(const TZeltaServiceWebInfo&) = delete;
  TZeltaServiceWebInfo& operator=(const TZeltaServiceWebInfo&) = delete;

  // One synchronous report; result (may be null) receives the decoded "result_value".
  bool Request(TTypeWebInfo type, TZeltaJSON* content, TZeltaJSON* result);
  // The same request on the worker thread; the caller waits for the worker's signal.
  bool RequestInThread(TTypeWebInfo type, TZeltaJSON* content, TZeltaJSON* result);

  // The crash report (type 9000) of a trace frame (may be null); always true.
  bool Execute_App_Except_Report(int showWindow, uint32_t stateOfExceptionCall, const TZeltaExceptionCall* frame);
  // Counts the use in the usage history and uploads it (type 9999) at most once a day.
  bool Execute_App_Software_Usage(TAppUsageType usageType);
  // The serial-number request (type 100); result must receive the six serial-number members.
  bool Execute_Manufacture_GetSerialNumber(const char* hardwareNumber, int isEmulator, const char* productCode,
                                           uint32_t firmVersionBuild, TZeltaJSON* productInfo, TZeltaJSON* result);

  // Reads the settings again from QVCONFIG (built-in values without it).
  void LoadSettings();

  TZeltaThread Worker;
  TZeltaSemaphore Semaphore;
  TTypeWebInfo ThreadType;
  TZeltaJSON* ThreadContent;
  TZeltaJSON* ThreadResult;
  std::atomic<uint8_t> Running;
  uint8_t ThreadResultValue;
  TZeltaConexHTTP Conex;
  TZeltaMemory AuxData;
  TZeltaMemory ResultMessage;  // "result_msg", or the service's error text (ISO-8859-1)
  TZeltaMemory ResultEcho;     // decoded "result_echo" bytes
  TZeltaMemory ReportCode;     // "CodReport" of the last request

  // Settings, copied from the configuration when the object is made.
  TZeltaMemory ServiceAddress;  // the service's URL; empty: reports are off
  TZeltaMemory CAFile;          // "CNX_CAFile"; empty: the system's CA bundle
  uint8_t EnvelopeIV[ZWEBINFO_IV_SIZE];
  uint8_t EnvelopeKey[ZWEBINFO_KEY_SIZE];
  uint8_t HasConfig;
  TZeltaMemory CNF_AppPath;
  int32_t CNF_RTC_TimeZone_Hour;
  uint32_t CNF_LOG_Enabled;

 private:
  static void* WorkerMain(void* parameter);
  bool BuildEnvelope(TTypeWebInfo type, TZeltaJSON* content, TZeltaMemory* body);
  bool ReadAnswer(TZeltaJSON* answer, TZeltaJSON* result);
};

// Content of the crash report: "ShowWindow", "StateOfExceptionCall", the frame's members (when
// given), "LogFile" (when logText is given and not empty) and "ReportMemSize".
bool TZeltaServiceWebInfo_ExceptContent(TZeltaJSON* content, int showWindow, uint32_t stateOfExceptionCall,
                                        const TZeltaExceptionCall* frame, const TZeltaMemory* logText,
                                        int32_t reportMemSize);

// Sends "<work>/Log/crash-pending.txt" (a crash block kept from the previous run) as the crash
// report and deletes it once the service took it. Nothing is sent for a missing or empty file or
// with "EXC_ReportEnabled" 0. The file, the settings and the content are read on the calling
// thread; inWorker then sends from a sender thread that owns all it uses and returns at once
// (true when the sender started). Otherwise true when the block was sent and deleted.
bool TZeltaServiceWebInfo_SendPendingCrashReport(bool inWorker);
// Stops the sender of a send in a worker (its transfer is aborted; a block the service did not
// take stays for the next start) and waits for its end. Called by the program's stop.
void TZeltaServiceWebInfo_StopPendingCrashReport();
