// TZeltaRotPlatform: the platform half of the run-time record's toolbox (process and thread ids,
// delays, error texts, folders, the system log, user and host identity).
#pragma once

#include <cstdint>

class TZeltaMemory;
class TZeltaFileInfo;
class TZeltaJSON;

// Disk identity: model, vendor (always empty here) and serial number, NUL-terminated.
struct TZeltaDiskInfo {
  char DiskProductId[100];
  char DiskVendorId[100];
  char DiskSerialNumber[100];
};

// Processor identity: brand text and signature (leaf 1 EAX bytes in memory order, upper-case hex).
struct TZeltaCPUInfo {
  char CPU_Name[100];
  char CPU_Identifier[100];
};

// Receives every system-log line; tests replace it to read what was written.
typedef void (*TZeltaSyslogSink)(uint32_t level, const char* text);

class TZeltaRotPlatform {
 public:
  // Identity texts (cached per process).
  const char* myPC_HostName();
  const char* myPC_UserName();
  const char* myPC_HomeDir();
  const char* myPC_WorkGroup() { return myPC_HostName(); }
  // "<release name> - <version> / <kernel version text>", cached after the first success.
  const char* myPC_Version_OS();
  bool myPC_GetDiskInfo(uint32_t diskNumber, TZeltaDiskInfo* diskInfo);
  bool myPC_GetCPUInfo(uint32_t cpuNumber, TZeltaCPUInfo* cpuInfo);
  // Path of the executable or library image holding the framework (withPath), else its folder.
  const char* myAPP_InstanceFileName(bool withPath);
  const char* GetAppVersion_FileName(const char* fileName);

  // Processes and threads.
  uint64_t GetCurrentThreadId();
  uint32_t GetCurrentProcessId();
  uint32_t GetCurrentParentProcessId();
  // Monotonic milliseconds since boot.
  uint64_t GetTickCountMs();

  // Runs a fixed command line (never built from outside text) and collects what it writes. False
  // (logged) when it cannot start or ends with a status other than 0.
  bool SytemExecCommand(const TZeltaMemory* command, TZeltaMemory* output);

  // The application bundle "<folder>/<name>.app", the folder being TOKORA_BUNDLES_DIR when set to
  // an absolute path (a relative one is logged and ignored), else the install folder chosen at
  // build time.
  bool GetPathBundle(const char* name, TZeltaMemory* out);

  // Starting programs, always awaited and never through a shell (TZeltaLaunchPlatform.h).
  // The bundle "X.app" started as "/usr/bin/open -W -a" starts it: parameters (a null-terminated
  // list or null) become "--env" entries or follow "--args"; with a result document the answer
  // comes back in a result file under "<config folder>/ExecuteApplication". Returns 0, the
  // program's "ResultCode", 2 (no program), 4 (not started, no or unreadable answer), 5 (answer
  // without "ResultCode") or 8 (no resources).
  int ExecuteApplication(const char* program, const char* const* parameters, bool parametersAsEnvironment,
                         TZeltaJSON* result);
  // The same start without waiting ("/usr/bin/open -a" without "-W") and without a result file:
  // for a window whose answer nobody uses. Returns 0 when the program was started, 2 (no
  // program), 4 (not found or not started) or 8 (no resources).
  int StartApplication(const char* program, const char* const* parameters, bool parametersAsEnvironment);
  // Runs the program (a path, or a name looked up in PATH) with each argument passed as it is (a
  // null-terminated list or null). Returns its exit status: 0 success, 128 + signal when killed,
  // 127 when it cannot be found or the command is null, 126 when it cannot be run.
  int ShellExecuteWait(const char* command, const char* const* arguments);
  // Opens a file or address with the desktop's handler (xdg-open), awaited. 0 when it was opened;
  // non-zero when it could not be, when no handler is installed, for a null path, and for
  // parameters (the handler cannot pass arguments on).
  int ShellExecute(const char* path, const char* const* parameters);
  // Opens the address with the desktop's handler; its status is not looked at. False for null.
  bool SytemOpenBrowser(const char* address);

  // Delays. On a TZeltaThread run a stop request ends the delay early.
  void Delay_Ms(uint64_t milliseconds);

  // Errors: "0x%08X: %s" in one process-wide buffer, overwritten by the next call.
  void SetLastError(int code);
  const char* GetLastErrorMessage();
  const char* GetLastErrorMessage(int code);

  // Files and folders.
  bool CreateDir(const char* folder);
  int DeleteFilePlat(const char* file);
  // Removes the folder and everything in it without following links; 0 when done.
  int DeleteDirectory(const char* folder);
  // The module folder's "tmp" (created 0700 when missing).
  bool GetPathSystemTemp(TZeltaMemory* output);
  bool UpdateInfoFile(const char* file, TZeltaFileInfo* fileInfo);

  // Network (IPv4 dotted texts).
  bool IP_GetMyHostInfo(TZeltaMemory* address, TZeltaMemory* subnet);
  bool IP_GetHostByname(const char* name, TZeltaMemory* address);
  // First ready descriptor (read1, read2, write), 0 on time-out, -1 on error; negative
  // descriptors are ignored, both time values negative wait without limit.
  int WaitHandle(int read1, int read2, int write, int32_t seconds, int32_t microseconds);

  // System log: the text is written unchanged (never used as a format).
  bool Syslog(uint32_t level, const char* text);
  static TZeltaSyslogSink SetSyslogSink(TZeltaSyslogSink sink);
};
