// The framework's configuration variables and what loading them sets up: the debug log, the UTC
// offset and the application folder.
#include "TZeltaAppConfig.h"
#include "TZeltaDateTime.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

namespace {

// Nothing reads it; it names the maker's update service.
const char* const kUpdateHostName = "atualizador." TOKORA_SERVICE_DOMAIN;

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

bool TZeltaAppConfig::Config_VarDefault() {
  ZTRACE();
  TZeltaRotPadroes& rp = QVRP;
  if (!Regedit) Regedit = new TZeltaRegedit();
  Regedit->Clear();
  Regedit->OpenDefaultApp(nullptr);
  SetGrupoName(APPCONFIG_GROUP_LOG, "Log");

  // The order of declaration is the order of the keys in a new preference file.
  SetPathVariable(APPCONFIG_GROUP_GERAL, "AppPath", OrEmpty(rp.myAPP_ModulePath));
  SetVariable(APPCONFIG_GROUP_GERAL, "RTC_TimeZone_Hour", static_cast<int32_t>(-3));
  SetVariable(APPCONFIG_GROUP_GERAL, "VersionInstall", OrEmpty(rp.myAPP_ModuleVersion));
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_Enabled", static_cast<uint32_t>(0));
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_Level", static_cast<uint64_t>(0xF000001Fu));
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_TypeOut", static_cast<uint32_t>(1));
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_Flush", static_cast<uint32_t>(1));
  SetPathVariable(APPCONFIG_GROUP_LOG, "LOG_FilePath", "");
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_HeadInfo", static_cast<uint32_t>(5));
  SetGrupoName(APPCONFIG_GROUP_ATUALIZADOR, "Atualizador");
  SetVariable(APPCONFIG_GROUP_ATUALIZADOR, "UPD_HostName", kUpdateHostName);
  SetVariable(APPCONFIG_GROUP_ATUALIZADOR, "UPD_TO_WaitCommandResp_SEC", static_cast<uint32_t>(10));
  SetVariable(APPCONFIG_GROUP_LOG, "LOG_SerPort", static_cast<uint32_t>(1));
  SetGrupoName(APPCONFIG_GROUP_EXCEPT, "Except");
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportEnabled", static_cast<uint32_t>(1));
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportMemSize", static_cast<uint32_t>(10240));
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportLevel", static_cast<uint64_t>(0xF000001Fu));
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportHeadInfo", static_cast<uint64_t>(0x81));
  // The report service: empty host means the built-in one; the envelope key as 32 hex digits.
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportAddress", ZWEBINFO_DEFAULT_ADDRESS);
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportKey", ZWEBINFO_DEFAULT_KEY_HEX);
  SetVariable(APPCONFIG_GROUP_EXCEPT, "EXC_ReportIV", ZWEBINFO_IV_HEX);

  bool loaded = LoadConfig(0);
  if (loaded) {
    bool logWasOpen = _QVDEBUG != nullptr;
    Config_Debug();
    // The load's lines about ignored paths were written before there was a log to take them.
    if (!logWasOpen && _QVDEBUG) LogIgnoredPaths();
    TZeltaDateTime::SetTimeZone_Hour(static_cast<int32_t>(GetInt("RTC_TimeZone_Hour")));
    rp.CreatePath(GetChar("AppPath"), true);
  }
  return loaded;
}

void TZeltaAppConfig::Config_Debug() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", __func__, static_cast<void*>(this));
  if (GetInt("LOG_Enabled") != 0) {
    TZeltaMemory defaultFolder;
    defaultFolder.AddFormat("%s/%s", GetChar("AppPath"), "Log");
    TZeltaDebugOpenSettings settings{};
    settings.LOG_Enabled = GetInt("LOG_Enabled");
    settings.LOG_FilePath = GetChar("LOG_FilePath");
    settings.LOG_HeadInfo = GetInt("LOG_HeadInfo");
    settings.LOG_TypeOut = GetInt("LOG_TypeOut");
    settings.LOG_Level = static_cast<uint32_t>(GetInt64("LOG_Level"));
    settings.LOG_Flush = GetInt("LOG_Flush");
    settings.LOG_SerPort = GetInt("LOG_SerPort");
    settings.EXC_ReportEnabled = GetInt("EXC_ReportEnabled");
    settings.EXC_ReportMemSize = static_cast<int32_t>(GetInt("EXC_ReportMemSize"));
    settings.EXC_ReportLevel = static_cast<uint32_t>(GetInt64("EXC_ReportLevel"));
    settings.EXC_ReportHeadInfo = static_cast<uint32_t>(GetInt64("EXC_ReportHeadInfo"));
    settings.DefaultFolder = defaultFolder.Text();
    TZeltaDebug_OpenFromSettings(settings);
  }
  ZLOG(ZLVL_TRACE, "</%s this=[%p]>\n", __func__, static_cast<void*>(this));
}
