// The common start-up and shut-down sequence of every deliverable.
#include "TZeltaApp.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "TZeltaAppConfig.h"
#include "TZeltaAppProgram.h"
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaException.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

namespace {

const char* const kProductName = "Tokora";
const char* const kProductCode = "QKV17";
const char* const kVersion = "2.0.4";

// Title "<module> - <version>", kept for the life of the process.
char titleShow[128];

void FillSeedBlock(TZeltaRotPadroes& rp) {
  uint8_t* block = rp.SeedBlock;
  // The fill comes from the kernel, so the generator's output cannot be predicted from the
  // clock, the ids and the build text written over it.
  size_t filled = 0;
  while (filled < QVRP_SEED_BLOCK_SIZE) {
    ssize_t got = getrandom(block + filled, QVRP_SEED_BLOCK_SIZE - filled, 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    filled += static_cast<size_t>(got);
  }
  uint32_t uptime = static_cast<uint32_t>(rp.GetTickCountMs());
  uint32_t now = static_cast<uint32_t>(time(nullptr));
  uint32_t thread = static_cast<uint32_t>(rp.GetCurrentThreadId());
  uint32_t process = rp.GetCurrentProcessId();
  memcpy(block + 0, &uptime, 4);
  memcpy(block + 4, &now, 4);
  memcpy(block + 8, &thread, 4);
  memcpy(block + 12, &process, 4);
  // Build identity: version, suffix, module name and product code, no separators, no NUL.
  size_t at = 16;
  for (const char* piece : {rp.myAPP_ModuleVersion, rp.myAPP_BuildBinaryExt, rp.myAPP_ModuleName, rp.myAPP_ProductCode}) {
    size_t length = strlen(piece);
    if (length > QVRP_SEED_BLOCK_SIZE - at) length = QVRP_SEED_BLOCK_SIZE - at;
    memcpy(block + at, piece, length);
    at += length;
  }
}

// The crash block of an application goes to "<work>/Log/crash.txt", opened ahead of any crash. A
// block left by the previous run is kept as "crash-pending.txt" until it has been reported.
void PrepareCrashFile(TZeltaRotPadroes& rp) {
  TZeltaMemory folder, crashFile, pendingFile;
  folder.AddFormat("%s/Log", rp.myAPP_ModulePath);
  crashFile.AddFormat("%s/crash.txt", folder.Text());
  pendingFile.AddFormat("%s/crash-pending.txt", folder.Text());
  if (!rp.CreatePath(folder.Text(), true)) return;
  struct stat status;
  if (stat(crashFile.Text(), &status) == 0 && status.st_size > 0) rp.RenameFile(crashFile.Text(), pendingFile.Text());
  QVEXCEPTION->SetCrashFile(crashFile.Text());
}

void ReportMissingHome(TZeltaRotPadroes& rp) {
  char line[512];
  snprintf(line, sizeof(line), "Start %s: pasta pessoal inexistente ou nao e uma pasta, HOME=[%s]; sem arquivos",
           rp.myAPP_ModuleName, rp.myPC_HomeDir());
  rp.Syslog(0x10000008, line);
}

}  // namespace

uint32_t FirmVersionBuild_Generate(const char* code, int line) {
  char stamp[60];
  memset(stamp, 0, sizeof(stamp));
  snprintf(stamp, sizeof(stamp), "%s:%d:%s:%s", code ? code : "", line, __DATE__, __TIME__);
  return TZeltaAPP_CRC32(stamp, sizeof(stamp));
}

int TZeltaAPP_ConfigVarBuild(uint8_t showExceptionWindow) {
  TZeltaRotPadroes& rp = QVRP;
  // The flag tells the builds apart: 1 from an application's main, 0 from the library start.
  bool applicationBuild = showExceptionWindow != 0;
  const char* moduleName = TZeltaAPP_Program().ModuleName ? TZeltaAPP_Program().ModuleName : "";
  rp.ModulePathText.Clear();
  rp.ModulePathInstallText.Clear();
  rp.ModulePathUpdaterText.Clear();

  rp.ModulePathText.AddFormat("%s/Downloads/.%s", rp.myPC_HomeDir(), kProductName);
  rp.ModulePathInstallText.Add(TOKORA_INSTALL_DIR);
  rp.ModulePathUpdaterText.AddFormat("%s/Atualizador", rp.ModulePathText.Text());

  rp.myAPP_ModulePath = rp.ModulePathText.Text();
  rp.myAPP_ModulePathInstall = rp.ModulePathInstallText.Text();
  rp.myAPP_ModulePathUpdater = rp.ModulePathUpdaterText.Text();
  rp.myAPP_ModulePathConfig = rp.myAPP_ModulePath;
  rp.myAPP_ModuleVersion = kVersion;
  rp.myAPP_ProductVersion = kVersion;
  rp.myAPP_ModuleName = moduleName;
  rp.myAPP_ModuleDesc = moduleName;
  rp.myAPP_ModuleRegName = kProductName;
  rp.myAPP_ProductName = kProductName;
  rp.myAPP_ModuleRegType = 2;
  rp.myAPP_ProductCode = kProductCode;
  snprintf(titleShow, sizeof(titleShow), "%s - %s", moduleName, kVersion);
  rp.myAPP_TitleShow = titleShow;
  rp.myAPP_BuildBinaryExt = applicationBuild ? ".dylib" : ".DLL";
  rp.myAPP_BuildIsDebug = 0;
  rp.myAPP_NoUsageReport = applicationBuild ? 0 : 1;
  rp.myAPP_ShowExceptionWindow = showExceptionWindow;
  rp.FirmVersionBuild = FirmVersionBuild_Generate(kProductCode, 0);

  char line[512];
  snprintf(line, sizeof(line), "Start %s: QVRP.myAPP_ModulePath=[%s]", rp.myAPP_ModuleName, rp.myAPP_ModulePath);
  rp.Syslog(0x10000008, line);
  return 0;
}

bool TZeltaAPP_Start(uint8_t showExceptionWindow) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TZeltaRotPadroes& rp = QVRP;
  TZeltaAPP_ConfigVarBuild(showExceptionWindow);

  // Only the work folder and its own folders: the install folder belongs to the package that put
  // the programs there, and a program never makes anything outside the user's work folder. Without
  // a home folder the program goes on without its files; only the system log can say why.
  if (!rp.DirectoryExists(rp.myPC_HomeDir())) ReportMissingHome(rp);
  rp.CreatePath(rp.myAPP_ModulePath, true);
  rp.CreatePath(rp.myAPP_ModulePathUpdater, true);

  {
    TZeltaMutexGuard hold(rp.Mutex);
    FillSeedBlock(rp);
    TZeltaRandom_Init(rp.RandomContext, rp.SeedBlock, QVRP_SEED_BLOCK_SIZE);
  }

  if (!TZeltaAPP_ConfigExists()) TZeltaAPP_ConfigCreate();
  // Only the applications own their process's signals; a host that loads the library keeps its own.
  if (!QVEXCEPTION) {
    QVEXCEPTION = new TZeltaException(showExceptionWindow != 0);
    if (QVCONFIG) QVEXCEPTION->ReportEnabled = QVCONFIG->GetInt("EXC_ReportEnabled") != 0;
    if (QVEXCEPTION->HandlersInstalled) PrepareCrashFile(rp);
  }

  ZLOG(ZLVL_SYSLOG_START, "START THE APPLICATION: PLATFORM=[%s] myAPP_ModuleName=[%s] myAPP_ModuleRegName=[%s]\n",
       rp.GetPlatBinary(), rp.myAPP_ModuleName, rp.myAPP_ModuleRegName);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModulePath.......:[%s]\n", rp.myAPP_ModulePath);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModulePathInstall:[%s]\n", rp.myAPP_ModulePathInstall);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModulePathConfig.:[%s]\n", rp.myAPP_ModulePathConfig);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ProductVersion...:[%s]\n", rp.myAPP_ProductVersion);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModuleName.......:[%s]\n", rp.myAPP_ModuleName);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModuleDesc.......:[%s]\n", rp.myAPP_ModuleDesc);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ModuleRegName....:[%s]\n", rp.myAPP_ModuleRegName);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ProductCode......:[%s]\n", rp.myAPP_ProductCode);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_ProductName......:[%s]\n", rp.myAPP_ProductName);
  ZLOG(ZLVL_INFO, "QVRP.myAPP_TitleShow........:[%s]\n", rp.myAPP_TitleShow);

  const TZeltaAppProgram& program = TZeltaAPP_Program();
  if (program.ToolkitStart) program.ToolkitStart();
  if (program.ProductStart) program.ProductStart(nullptr);
  // The previous run's crash block is reported from a worker: no start step waits on the network.
  if (showExceptionWindow != 0) TZeltaServiceWebInfo_SendPendingCrashReport(true);

  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
  return TZeltaAPP_ConfigExists() && _QVDEBUG != nullptr;
}

void TZeltaAPP_Destroy() {
  ZTRACE();
  // The crash-report sender of the start ends first: the stop never waits on the network.
  TZeltaServiceWebInfo_StopPendingCrashReport();
  const TZeltaAppProgram& program = TZeltaAPP_Program();
  if (program.ProductStop) program.ProductStop();
  if (program.ToolkitStop) program.ToolkitStop();
  TZeltaAPP_ReleaseFontList();
  delete QVEXCEPTION;
  QVEXCEPTION = nullptr;
  TZeltaAPP_ConfigDestroy();
  if (_QVDEBUG) {
    TZeltaRotPadroes& rp = QVRP;
    ZLOG(ZLVL_INFO, "Disabling LOG\n");
    ZLOG(ZLVL_INFO, "############################# STOPPING THE APPLICATION #############################\n");
    ZLOG(ZLVL_SYSLOG_START, "STOPPING THE APPLICATION: PLATFORM=[%s] myAPP_ModuleName=[%s] myAPP_ModuleRegName=[%s]\n",
         rp.GetPlatBinary(), rp.myAPP_ModuleName, rp.myAPP_ModuleRegName);
    delete _QVDEBUG;
    _QVDEBUG = nullptr;
  }
}
