// The typed reports: crash report (9000), usage history (9999) and serial-number request (100).
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "TZeltaAppConfig.h"
#include "TZeltaDateTime.h"
#include "TZeltaDebug.h"
#include "TZeltaException.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"
#include "TZeltaRegedit.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

namespace {

// DES key of the usage history kept in the preference store (8 characters).
const char kUsageKey[] = "ZtUso#24";
// One day in milliseconds (24 × 60 × 60 × 1000 = 86,400,000); an open is uploaded only when the
// last stored upload is at least this old.
const uint64_t kUsageUploadIntervalMs = 24ull * 60 * 60 * 1000;
// The store's group 0 falls back to its first (default) section.
const int32_t kUsageGroup = 0;

// Any type other than install or uninstall is counted under "TUI_Open", so an unknown type still
// increments a counter.
const char* UsageCounter(TAppUsageType usageType) {
  switch (usageType) {
    case TUI_Install: return "TUI_Install";
    case TUI_Uninstall: return "TUI_Uninstall";
    default: return "TUI_Open";
  }
}

// A nested member (raw JSON text) parsed into document; a missing one leaves it empty.
void LoadNested(TZeltaJSON* from, const char* name, TZeltaJSON* document) {
  // Cleared first, so when the member is absent or empty the caller gets an empty document and
  // starts that level of the history afresh.
  document->Clear();
  TValueJSON* member = from->GetValueJSON(0, name);
  if (member != nullptr && member->Value.Count() > 0) document->LoadFromMemory(member->Value.Text());
}

// Values are kept as text: the store writes a binary value only up to its first zero byte and a
// 64-bit number only in its low 32 bits, which would lose the enciphered history and the time.
bool StoreText(TZeltaRegedit* store, const char* name, const char* text) {
  return store->SetValue(name, kUsageGroup, REGEDIT_VALUE_TEXT, text, static_cast<uint32_t>(strlen(text)));
}

// "AppUse" holds the enciphered history as hex text. An absent or empty value, an odd digit count
// or a failed hex conversion returns false, and the caller then starts an empty history. The bytes
// are loaded into history, whose DES key the caller set beforehand.
bool LoadHistory(TZeltaRegedit* store, TZeltaJSON* history) {
  TZeltaMemory hexText, cipherText;
  if (!store->QueryValue("AppUse", kUsageGroup, &hexText) || hexText.Count() == 0) return false;
  if (hexText.Count() % 2 != 0 || !cipherText.AddToHex(hexText.Text())) return false;
  return history->LoadFromMemory(&cipherText);
}

// The last upload time is kept as decimal milliseconds. An absent or empty value gives 0, so the
// next open is more than a day past it and uploads.
uint64_t LoadLastUpload(TZeltaRegedit* store) {
  TZeltaMemory text;
  if (!store->QueryValue("AppUseDate", kUsageGroup, &text) || text.Count() == 0) return 0;
  return strtoull(text.Text(), nullptr, 10);
}

}  // namespace

// Stops at the first Add that fails and returns false; members added before it stay in content. A
// null frame leaves out all six frame members, and a null file or function name is sent as "". An
// absent or empty logText leaves out "LogFile".
bool TZeltaServiceWebInfo_ExceptContent(TZeltaJSON* content, int showWindow, uint32_t stateOfExceptionCall,
                                        const TZeltaExceptionCall* frame, const TZeltaMemory* logText,
                                        int32_t reportMemSize) {
  if (content == nullptr) return false;
  bool ok = content->Add("ShowWindow", showWindow) &&
            content->Add("StateOfExceptionCall", static_cast<int>(stateOfExceptionCall));
  if (ok && frame != nullptr) {
    ok = content->Add("ExceptionCode", static_cast<unsigned int>(frame->ExceptionCode)) &&
         content->Add("ExceptionFlags", static_cast<unsigned int>(frame->ExceptionFlags)) &&
         content->Add("ExceptionAddress", static_cast<uint64_t>(frame->ExceptionAddress)) &&
         content->Add("File", frame->FileName ? frame->FileName : "") &&
         content->Add("Function", frame->FuncName ? frame->FuncName : "") &&
         content->Add("Line", static_cast<unsigned int>(frame->LineNumber));
  }
  if (ok && logText != nullptr && logText->Count() > 0) ok = content->Add("LogFile", logText->Text());
  return ok && content->Add("ReportMemSize", static_cast<int>(reportMemSize));
}

// Returns true even when Request fails; the failure is only logged. The log text is copied only
// when "EXC_ReportMemSize" is above 0, and it is taken under the log's lock so that an append
// cannot change it mid-copy.
bool TZeltaServiceWebInfo::Execute_App_Except_Report(int showWindow, uint32_t stateOfExceptionCall,
                                                     const TZeltaExceptionCall* frame) {
  ZTRACE();
  int32_t reportMemSize = 0;
  TZeltaMemory logText;
  if (QVCONFIG != nullptr) {
    ZLOG(ZLVL_ERROR, "######## QVCONFIG.........:[%p]\n", static_cast<void*>(QVCONFIG));
    reportMemSize = static_cast<int32_t>(QVCONFIG->GetInt("EXC_ReportMemSize"));
    if (reportMemSize > 0) {
      // The log's memory sink appends under the log's lock.
      TZeltaDebug* debug = _QVDEBUG;
      if (debug != nullptr) debug->OuterMutex.Lock();
      logText.Add(&QVRP.ExceptionLog);
      if (debug != nullptr) debug->OuterMutex.Unlock();
    }
  }
  TZeltaJSON content;
  TZeltaServiceWebInfo_ExceptContent(&content, showWindow, stateOfExceptionCall, frame, &logText, reportMemSize);
  ZLOG(ZLVL_INFO, "Executando Exception Report para ServiceWebInfo\n");
  if (!Request(TWI_App_Except_Report, &content, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na ServiceWebInfo.Request - TWI_App_Except_Report\n ");
  }
  return true;
}

// Order of work: set the DES key, open the preference store, then add 1 to
// history[module][day][counter] and store the history as hex. Only after that does it decide
// whether to upload. A failed key, store or save returns false, and nothing is sent.
bool TZeltaServiceWebInfo::Execute_App_Software_Usage(TAppUsageType usageType) {
  ZTRACE();
  TZeltaRotPadroes& rp = QVRP;
  TZeltaJSON history;
  if (!history.SetKeyCipher(TCA_DES, reinterpret_cast<const uint8_t*>(kUsageKey), 8)) {
    ZLOG(ZLVL_ERROR, "HistoryProduct.SetKeyCipher\n");
    return false;
  }
  TZeltaRegedit store;
  if (!store.OpenDefaultApp(nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na rotina OpenDefaultApp\n");
    return false;
  }
  TZeltaDateTime now;
  now.Update_FromRTC();
  TZeltaMemory day;
  day.Add(now.GetDataHoraSql(true, false, false));
  const char* moduleName = rp.myAPP_ModuleName ? rp.myAPP_ModuleName : "";

  // A missing or unreadable history starts empty.
  if (!LoadHistory(&store, &history)) history.Clear();
  TZeltaJSON moduleDocument, dayDocument;
  LoadNested(&history, moduleName, &moduleDocument);
  LoadNested(&moduleDocument, day.Text(), &dayDocument);

  // The counter is summed in the day document, which is then written back into the module
  // document, and that into the history. EncodeJSON then produces DataJSON. Any failing step skips
  // the rest and reports a failed save.
  bool stored = dayDocument.Sum(UsageCounter(usageType), 1, 0) &&
                moduleDocument.Update(day.Text(), &dayDocument, true) &&
                history.Update(moduleName, &moduleDocument, true) && history.EncodeJSON();
  if (stored) {
    TZeltaMemory hexText;
    stored = hexText.AddToHexAscii(history.DataJSON.FileData, history.DataJSON.Count(), 0, false) &&
             StoreText(&store, "AppUse", hexText.Text());
  }
  if (!stored) {
    ZLOG(ZLVL_ERROR, "Falha ao gravar o historico de uso AppUse\n");
    return false;
  }
  // The library builds never upload.
  if (rp.myAPP_NoUsageReport) return true;

  const uint64_t nowMs = RTC_GetDateTimeStamp_MS();
  // Install and uninstall always try to upload. An open uploads only after the interval has
  // passed, or when the stored time is later than now. Example: last = now − 3,600,000 gives one
  // hour, which is under a day, so it returns without sending.
  if (usageType != TUI_Install && usageType != TUI_Uninstall) {
    const uint64_t last = LoadLastUpload(&store);
    if (last <= nowMs && nowMs - last < kUsageUploadIntervalMs) return true;
  }
  // A failed upload still returns true: the use is already counted in the stored history, which
  // stays for a later upload.
  if (!Request(TWI_App_Software_Usage, &history, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha no envio do historico de uso, ResultMessage=[%s]\n", ResultMessage.Text());
    return true;
  }
  TZeltaMemory nowText;
  nowText.AddFormat("%" PRIu64, nowMs);
  stored = StoreText(&store, "AppUseDate", nowText.Text());
  // After a successful upload the history is emptied. The next LoadHistory sees an empty value and
  // starts over. Only the date write decides the return value.
  StoreText(&store, "AppUse", "");
  return stored;
}

bool TZeltaServiceWebInfo::Execute_Manufacture_GetSerialNumber(const char* hardwareNumber, int isEmulator,
                                                               const char* productCode, uint32_t firmVersionBuild,
                                                               TZeltaJSON* productInfo, TZeltaJSON* result) {
  ZTRACE();
  if (result == nullptr) {
    ZLOG(ZLVL_ERROR, "\n");
    return true;
  }
  TZeltaJSON content;
  bool built = content.Add("NumeroHardware", hardwareNumber ? hardwareNumber : "") &&
               content.Add("IsEmulator", isEmulator) &&
               content.Add("FirmVersionBuild", static_cast<unsigned int>(firmVersionBuild)) &&
               content.Add("CodProduto", productCode ? productCode : "");
  if (built && productInfo != nullptr) built = content.Add("DataInfoProduto", productInfo, true);
  // RequestInThread fills result with the decoded "result_value"; a content build failure and a
  // request failure give the same log and false.
  if (!built || !RequestInThread(TWI_Manufacture_GetSerialNumber, &content, result)) {
    ZLOG(ZLVL_ERROR, "Falha na ServiceWebInfo.Request - TWI_Manufacture_GetSerialNumber\n ");
    return false;
  }
  // A non-empty ResultMessage means the service answered with an error text even though the
  // request itself succeeded.
  if (ResultMessage.Count() > 0) {
    ZLOG(ZLVL_ERROR, "Servidor retorno mensagem de erro resultMsg=[%s]\n", ResultMessage.Text());
    return false;
  }
  // All six members must be present. At the first missing one, ResultMessage is replaced with a
  // local error text in ISO-8859-1, like the service's texts, and false is returned.
  static const char* const kRequired[] = {"NumeroSerie",     "VersionHardware", "VersionFirmware",
                                          "ModInicializa",   "KeyFirmUpdate",   "KeyFirmUpdateAlg"};
  for (const char* name : kRequired) {
    if (result->GetValueJSON(0, name) != nullptr) continue;
    ResultMessage.Clear();
    ResultMessage.Add("Dados de retorno inv\xE1lido");
    ZLOG(ZLVL_ERROR, "Dados retorno invalido, DataResult=[%s]\n", result->DataJSON.Text());
    return false;
  }
  return true;
}
