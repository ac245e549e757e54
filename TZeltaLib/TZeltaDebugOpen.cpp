// Opening the debug log from the configuration values: the log folder, the main sink and the
// crash-log memory sink.
#include <cstdio>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

bool TZeltaDebug_OpenFromSettings(const TZeltaDebugOpenSettings& settings) {
  if (settings.LOG_Enabled == 0) return false;
  if (_QVDEBUG == nullptr) _QVDEBUG = new TZeltaDebug();

  std::string folder = (settings.LOG_FilePath && *settings.LOG_FilePath)
                           ? settings.LOG_FilePath
                           : (settings.DefaultFolder ? settings.DefaultFolder : "");
  // Private to the user (the log may hold sensitive details); never above the home folder.
  if (!folder.empty()) QVRP.CreatePath(folder.c_str(), true);

  _TLogSetting logSetting{};
  // A name that does not fit is not cut (that would write elsewhere): the file sink stays closed.
  int needed = snprintf(logSetting.FilePath, sizeof(logSetting.FilePath), "%s/%s-%s_%s.log", folder.c_str(),
                        QVRP.GetSystemName(), QVRP.GetPlatBinary(), QVRP.myAPP_ModuleName);
  if (needed < 0 || static_cast<size_t>(needed) >= sizeof(logSetting.FilePath)) logSetting.FilePath[0] = '\0';

  logSetting.HeadInfo = settings.LOG_HeadInfo;
  logSetting.TypeOut = settings.LOG_TypeOut;
  logSetting.Level = settings.LOG_Level;
  logSetting.Flush = settings.LOG_Flush != 0;
  logSetting.SerPort = settings.LOG_SerPort;
  ZLOG(ZLVL_INFO, "_QVDEBUG=[%p] logSetting.HeadInfo=[0x%02X]\n", static_cast<void*>(_QVDEBUG), logSetting.HeadInfo);

  _QVDEBUG->Close();
  TZeltaDebugConfig* mainSink = _QVDEBUG->Config_Add(logSetting);
  ZLOG(ZLVL_INFO, "\n\n");
  ZLOG(ZLVL_INFO, "############################# START THE APPLICATION #############################\n");
  ZLOG(ZLVL_INFO, "Enabled LOG: filePathLog=[%s], LOG_HeadInfo=[0x%X], LOG_TypeOut=[0x%X], LOG_Level=[0x%X], LOG_Flush=[%d]\n",
       logSetting.FilePath, settings.LOG_HeadInfo, settings.LOG_TypeOut, settings.LOG_Level,
       static_cast<int>(settings.LOG_Flush));
  ZLOG(ZLVL_INFO, "PLATFORM=[%s] myAPP_ModuleName=[%s] myAPP_ModuleRegName=[%s]\n", QVRP.GetPlatBinary(),
       QVRP.myAPP_ModuleName, QVRP.myAPP_ModuleRegName);
  ZLOG(ZLVL_INFO,
       "DWORD=[%d], WORD=[%d] uint8_t=[%d] uint16_t=[%d] uint32_t=[%d] uint64_t=[%d] LONG=[%d] ULONG=[%d] WCHAR=[%d] ALG_ID=[%d]\n",
       4, 2, 1, 2, 4, 8, 4, 4, 4, 4);

  if (settings.EXC_ReportEnabled != 0 && settings.EXC_ReportMemSize > 0) {
    QVRP.ExceptionLog.SetMaxLenFileData(static_cast<uint64_t>(settings.EXC_ReportMemSize), true);
    _TLogSetting memorySetting{};
    memorySetting.TypeOut = LOG_OUT_MEMORY;
    memorySetting.Level = settings.EXC_ReportLevel;
    memorySetting.HeadInfo = settings.EXC_ReportHeadInfo;
    memorySetting.Flush = 0;
    memorySetting.Memory = &QVRP.ExceptionLog;
    _QVDEBUG->Config_Add(memorySetting);
  }
  return mainSink != nullptr && mainSink->Active != 0;
}
