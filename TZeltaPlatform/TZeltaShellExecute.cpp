// Command-line tools and "open" of a file or address: each is one program with an argument
// vector, spawned and awaited; no shell ever reads the text, so a blank, quote, ';' or "$(...)"
// in an argument reaches the program as it stands.
#include <strings.h>

#include <new>
#include <string>
#include <vector>

#include "TZeltaConexHTTPLogMask.h"
#include "TZeltaDebug.h"
#include "TZeltaLaunchPlatform.h"
#include "TZeltaRotPlatform.h"

namespace {

const char kOpenHandler[] = "xdg-open";

// The line shown in the log: the items joined by blanks (for reading only, never run).
std::string LogLine(const std::vector<std::string>& items) {
  std::string line;
  for (const auto& item : items) {
    if (!line.empty()) line += ' ';
    line += item;
  }
  return line;
}

// The handler would read a leading '-' as one of its options.
std::string AsOperand(const char* path) {
  std::string operand(path);
  if (!operand.empty() && operand[0] == '-') operand.insert(0, "./");
  return operand;
}

// Runs the desktop's handler on one operand; its status as a shell would report it.
int RunOpenHandler(const std::string& operand, int* waitStatus) {
  std::vector<std::string> argv{kOpenHandler, operand};
  TZeltaLaunchOutcome outcome = TZeltaLaunch_SpawnWait(kOpenHandler, true, argv, {}, {});
  *waitStatus = outcome.Waited ? outcome.WaitStatus : -1;
  return TZeltaLaunch_ShellStatus(outcome);
}

}  // namespace

int TZeltaRotPlatform::ShellExecuteWait(const char* command, const char* const* arguments) {
  ZTRACE();
  if (!command) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, LineCommand=[%p]\n", static_cast<const void*>(command));
    return 127;
  }
  try {
    std::vector<std::string> argv{command};
    for (const char* const* argument = arguments; argument && *argument; ++argument) argv.push_back(*argument);
    ZLOG(ZLVL_INFO, "Efetuando a chamada de uma aplicação externa, LineCommand=[%s]\n", LogLine(argv).c_str());
    TZeltaLaunchOutcome outcome = TZeltaLaunch_SpawnWait(command, true, argv, {}, {});
    int result = TZeltaLaunch_ShellStatus(outcome);
    ZLOG(ZLVL_INFO, "Apos system, systemResult=[%d] result=[%d]\n", outcome.Waited ? outcome.WaitStatus : -1, result);
    return result;
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria, LineCommand=[%s]\n", command);
    return 126;
  }
}

int TZeltaRotPlatform::ShellExecute(const char* path, const char* const* parameters) {
  ZTRACE();
  if (!path) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, fileExec=[%p]\n", static_cast<const void*>(path));
    return 1;
  }
  if (parameters && *parameters) {
    ZLOG(ZLVL_ERROR, "Parametros nao suportados na abertura, fileExec=[%s] Param=[%s]\n", path, *parameters);
    return 1;
  }
  try {
    std::string operand = AsOperand(path);
    ZLOG(ZLVL_INFO, "CommandLine=[%s]\n", LogLine({kOpenHandler, operand}).c_str());
    int waitStatus = 0;
    int result = RunOpenHandler(operand, &waitStatus) & 0xFF;
    ZLOG(ZLVL_INFO, "Apos system, systemResult=[%d] result=[%d]\n", waitStatus, result);
    return result;
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria, fileExec=[%s]\n", path);
    return 1;
  }
}

bool TZeltaRotPlatform::SytemOpenBrowser(const char* address) {
  ZTRACE();
  if (!address) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, UrlOpen=[%p]\n", static_cast<const void*>(address));
    return false;
  }
  // Only web addresses: a file path or another scheme would have the handler start a program.
  if (strncasecmp(address, "http://", 7) != 0 && strncasecmp(address, "https://", 8) != 0) {
    ZLOG(ZLVL_ERROR, "Endereco nao suportado, apenas http e https, UrlOpen=[%s]\n",
         TZeltaConexHTTP_MaskUrl(address).c_str());
    return false;
  }
  try {
    int waitStatus = 0;
    RunOpenHandler(AsOperand(address), &waitStatus);
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria, UrlOpen=[%p]\n", static_cast<const void*>(address));
  }
  return true;
}
