// ExecuteApplication: an application bundle started as "/usr/bin/open -W -a" starts it and
// awaited, with its answer read back from the result file ([{"ResultCode":N}]) that the started
// program writes at its end (TZELTA_MAIN) into the file named by QV_ENABLE_STDOUT.
// StartApplication: the same bundle start, not awaited and without an answer ("open -a").
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "TZeltaApp.h"
#include "TZeltaAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaLaunchPlatform.h"
#include "TZeltaRotPadroes.h"

namespace {

uint32_t MonotonicTicks() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
}

// "<config folder>/ExecuteApplication/<thread><process>_<ticks>.ExApp", the folder created for the
// owner alone (the answers of the programs we start are ours only).
bool PrepareResultFile(TZeltaMemory* fileName) {
  TZeltaRotPadroes& rp = QVRP;
  if (!rp.myAPP_ModulePathConfig) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, myAPP_ModulePathConfig=[%p]\n",
         static_cast<const void*>(rp.myAPP_ModulePathConfig));
    return false;
  }
  TZeltaMemory folder;
  if (!folder.AddFormat("%s/ExecuteApplication", rp.myAPP_ModulePathConfig)) return false;
  if (!rp.CreatePath(folder.Text(), true))
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta, PathName=[%s]\n", folder.Text());
  fileName->Clear();
  if (!fileName->AddFormat("%s/%04X%04X_%X.ExApp", folder.Text(), static_cast<uint32_t>(rp.GetCurrentThreadId()),
                           rp.GetCurrentProcessId(), MonotonicTicks()))
    return false;
  ZLOG(ZLVL_INFO, "Habilitado FileNameParamStdout=[%s]\n", fileName->Text());
  unlink(fileName->Text());
  return true;
}

// The answer in the result file: the program's "ResultCode", or 4 / 5 (5 also when it is not an integer).
int ReadResultFile(const char* fileName, TZeltaJSON* result) {
  if (!QVRP.FileExists(fileName)) {
    ZLOG(ZLVL_ERROR, "Aquivo FileNameParamStdout=[%s] não existe\n", fileName);
    return QVERR_FAILURE;
  }
  if (!result->LoadFromFile(fileName)) {
    ZLOG(ZLVL_ERROR, "Falha na leitura do retorno, FileNameParamStdout=[%s]\n", fileName);
    return QVERR_FAILURE;
  }
  if (!result->HasValue("ResultCode")) {
    ZLOG(ZLVL_ERROR, "Falha ao encontrar o 'ResultCode' no FileNameParamStdout=[%s]\n", fileName);
    return QVERR_NO_RESULT_CODE;
  }
  // Only a whole integer is an answer: text such as "abc" or 1.5 must not read as 0 (success).
  const char* text = result->GetValue("ResultCode");
  char* end = nullptr;
  errno = 0;
  long code = text ? strtol(text, &end, 10) : 0;
  if (!text || end == text || *end != '\0' || errno != 0 || code < INT_MIN || code > INT_MAX) {
    ZLOG(ZLVL_ERROR, "'ResultCode' nao numerico no FileNameParamStdout=[%s]\n", fileName);
    return QVERR_NO_RESULT_CODE;
  }
  return static_cast<int>(code);
}

// The debug log, on, writes to standard output: what the programs we start log is meant to be seen.
bool LogGoesToStandardOutput() {
  TZeltaAppConfig* config = QVCONFIG;
  return config != nullptr && config->GetField("LOG_Enabled") != nullptr && config->GetInt("LOG_Enabled") != 0 &&
         config->GetField("LOG_TypeOut") != nullptr && config->GetInt("LOG_TypeOut") == LOG_OUT_STDOUT;
}

std::string JoinForLog(const std::vector<std::string>& items) {
  std::string line;
  for (const auto& item : items) {
    if (!line.empty()) line += ' ';
    line += item;
  }
  return line;
}

}  // namespace

int TZeltaRotPlatform::ExecuteApplication(const char* program, const char* const* parameters,
                                          bool parametersAsEnvironment, TZeltaJSON* result) {
  ZTRACE();
  if (!program) {
    ZLOG(ZLVL_ERROR, "Parametro invalido\n");
    return QVERR_INVALID_ARGUMENT;
  }
  TZeltaMemory fileName;
  std::vector<std::string> arguments;
  // A result variable of our own starter must never reach the program: it would answer into our file.
  std::vector<std::string> withheld;
  bool ready = false;
  try {
    withheld.push_back(QV_ENABLE_STDOUT_NAME);
    if (!result || PrepareResultFile(&fileName)) {
      arguments = TZeltaLaunch_BuildOpenArguments(program, parameters, parametersAsEnvironment,
                                                  result ? fileName.Text() : nullptr);
      ZLOG(ZLVL_INFO, "Executando /usr/bin/open, ParamExec=[%s]\n", JoinForLog(arguments).c_str());
      ready = true;
    }
  } catch (const std::bad_alloc&) {
  }
  if (!ready) {
    ZLOG(ZLVL_ERROR, "Falha alocar variaveis nsTask=[%p] nsParamExec=[%p]\n", static_cast<void*>(nullptr),
         static_cast<void*>(nullptr));
    return QVERR_OUT_OF_RESOURCES;
  }
  int programStatus = 0;
  // The program runs for us, not for whoever reads our terminal: its standard output goes nowhere,
  // unless the shared preference file sends the log there (then its log lines are wanted).
  int resultExec = TZeltaLaunch_OpenWait(arguments, withheld, &programStatus, !LogGoesToStandardOutput());
  // Like "open -W", the program's own exit status only goes to the log: its answer is the file.
  if (resultExec == 0) ZLOG(ZLVL_TRACE, "Aplicação terminou, StatusProgram=[0x%X]\n", static_cast<unsigned>(programStatus));

  int code = QVERR_SUCCESS;
  if (resultExec != 0) {
    ZLOG(ZLVL_ERROR, "Falha na execução do '/usr/bin/open', resultExec=[%d]\n", resultExec);
    code = QVERR_FAILURE;
  } else if (result) {
    code = ReadResultFile(fileName.Text(), result);
  }
  if (result) unlink(fileName.Text());
  ZLOG(ZLVL_INFO, "ExecuteApplication: Retornou da aplicação, resultExec=[%d] result=[%d] fileExec=[%s]\n",
       resultExec, code, program);
  return code;
}

int TZeltaRotPlatform::StartApplication(const char* program, const char* const* parameters,
                                        bool parametersAsEnvironment) {
  ZTRACE();
  if (!program) {
    ZLOG(ZLVL_ERROR, "Parametro invalido\n");
    return QVERR_INVALID_ARGUMENT;
  }
  bool started = false;
  try {
    // The awaited start's description without "-W": the same bundle, parameters and environment.
    std::vector<std::string> arguments = TZeltaLaunch_BuildOpenArguments(program, parameters, parametersAsEnvironment,
                                                                         nullptr);
    arguments.erase(arguments.begin());
    ZLOG(ZLVL_INFO, "Executando /usr/bin/open, ParamExec=[%s]\n", JoinForLog(arguments).c_str());
    std::vector<std::string> environment;
    std::vector<std::string> programArguments{TZeltaLaunch_BundleExecutable(program)};
    for (const char* const* parameter = parameters; parameter && *parameter; ++parameter) {
      if (parametersAsEnvironment)
        environment.push_back(*parameter);
      else
        programArguments.push_back(*parameter);
    }
    // A result variable of our own starter must never reach the program.
    started = TZeltaLaunch_SpawnDetached(programArguments[0], programArguments, environment, {QV_ENABLE_STDOUT_NAME});
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar variaveis para iniciar, fileExec=[%s]\n", program);
    return QVERR_OUT_OF_RESOURCES;
  }
  ZLOG(started ? ZLVL_INFO : ZLVL_ERROR, "StartApplication: started=[%d] fileExec=[%s]\n", started ? 1 : 0, program);
  return started ? QVERR_SUCCESS : QVERR_FAILURE;
}
