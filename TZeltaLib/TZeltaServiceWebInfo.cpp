// The report service's object: settings, the envelope, one synchronous request with its answer,
// and the same request on the worker thread.
#include "TZeltaServiceWebInfo.h"

#include <strings.h>

#include <cstring>

#include "TZeltaAppConfig.h"
#include "TZeltaConexHTTPLogMask.h"
#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"

namespace {

// Stored as ISO-8859-1, as the service's other texts.
const char kErrorRequest[] = "Erro requisi\xE7\xE3o com servidor";

const char* OrEmpty(const char* text) { return text ? text : ""; }

// 32 hex digits into the 16-byte key; false for any other text.
bool ParseKey(const char* hex, uint8_t* key) {
  if (hex == nullptr || strlen(hex) != 2 * ZWEBINFO_KEY_SIZE) return false;
  TZeltaMemory bytes;
  if (!bytes.AddToHex(hex) || bytes.Count() != ZWEBINFO_KEY_SIZE) return false;
  memcpy(key, bytes.FileData, ZWEBINFO_KEY_SIZE);
  return true;
}

// A host name, IPv4 or bracketed IPv6 address, with an optional port: nothing that could change
// the rest of the address.
bool IsAddressCharacter(char c, bool inPath) {
  const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-';
  return plain || (inPath ? (c == '/' || c == '_') : (c == ':' || c == '[' || c == ']'));
}

// "https://", a host[:port] and an optional plain path: nothing in the setting can add a query,
// credentials or a fragment to what is requested.
bool IsPlainAddress(const char* address) {
  if (address == nullptr) return false;
  const char* rest = nullptr;
  if (strncmp(address, "https://", 8) == 0) rest = address + 8;
  if (rest == nullptr || *rest == '\0' || *rest == '/') return false;
  bool inPath = false;
  for (const char* p = rest; *p; ++p) {
    if (*p == '/') inPath = true;
    if (!IsAddressCharacter(*p, inPath)) return false;
  }
  return true;
}

// Base64 text of a member into bytes; an empty member adds nothing.
bool DecodeBase64(const char* text, TZeltaMemory* output) {
  if (text == nullptr || *text == '\0') return true;
  TZeltaCrypto crypto;
  if (!crypto.Config(TCA_Base64, static_cast<int8_t>(0))) return false;
  if (!crypto.Compute(reinterpret_cast<const uint8_t*>(text), strlen(text), 0, nullptr, 0)) return false;
  return output->Add(&crypto.DataResult);
}

// The value of a member as text, null when absent or JSON null; no log line for a missing member.
const char* MemberText(TZeltaJSON* document, const char* name) {
  TValueJSON* member = document->GetValueJSON(0, name);
  if (member == nullptr) return nullptr;
  if (member->IsObjectValue && strcmp(member->Value.Text(), "null") == 0) return nullptr;
  return member->Value.Text();
}

}  // namespace

TZeltaServiceWebInfo::TZeltaServiceWebInfo()
    : ThreadType(0),
      ThreadContent(nullptr),
      ThreadResult(nullptr),
      Running(0),
      ThreadResultValue(0),
      HasConfig(0),
      CNF_RTC_TimeZone_Hour(0),
      CNF_LOG_Enabled(0) {
  LoadSettings();
}

TZeltaServiceWebInfo::~TZeltaServiceWebInfo() {
  // The worker uses the members below: it ends before any of them goes.
  Worker.Stop();
  explicit_bzero(EnvelopeKey, sizeof(EnvelopeKey));
}

void TZeltaServiceWebInfo::LoadSettings() {
  ZTRACE();
  ServiceAddress.Clear();
  CAFile.Clear();
  CNF_AppPath.Clear();
  HasConfig = 0;
  CNF_RTC_TimeZone_Hour = 0;
  CNF_LOG_Enabled = 0;
  const char* address = ZWEBINFO_DEFAULT_ADDRESS;
  const char* keyHex = nullptr;
  const char* ivHex = nullptr;
  TZeltaAppConfig* config = QVCONFIG;
  if (config != nullptr) {
    HasConfig = 1;
    CNF_AppPath.Add(OrEmpty(config->GetChar("AppPath")));
    CNF_RTC_TimeZone_Hour = static_cast<int32_t>(config->GetInt("RTC_TimeZone_Hour"));
    CNF_LOG_Enabled = config->GetInt("LOG_Enabled");
    if (config->GetField("EXC_ReportAddress")) address = config->GetChar("EXC_ReportAddress");
    if (config->GetField("EXC_ReportKey")) keyHex = config->GetChar("EXC_ReportKey");
    if (config->GetField("EXC_ReportIV")) ivHex = config->GetChar("EXC_ReportIV");
    // The provider's CA setting: the report service is trusted exactly as the provider is.
    if (config->GetField("CNX_CAFile")) CAFile.Add(OrEmpty(config->GetChar("CNX_CAFile")));
  }
  // Preference files of earlier versions hold the built-in address of their time, over plain HTTP:
  // it stands for the built-in address, which is now the service's HTTPS one.
  if (address != nullptr && strcmp(address, ZWEBINFO_FORMER_DEFAULT_ADDRESS) == 0) address = ZWEBINFO_DEFAULT_ADDRESS;
  ServiceAddress.Add(address != nullptr ? address : "");
  TZeltaMemory iv;
  if (ivHex == nullptr || !iv.AddToHex(ivHex) || iv.Count() != ZWEBINFO_IV_SIZE) {
    if (ivHex != nullptr && *ivHex != '\0') ZLOG(ZLVL_ERROR, "EXC_ReportIV invalido, usando o vetor padrao\n");
    iv.Clear();
    iv.AddToHex(ZWEBINFO_IV_HEX);
  }
  memcpy(EnvelopeIV, iv.FileData, ZWEBINFO_IV_SIZE);
  if (keyHex != nullptr && *keyHex != '\0' && ParseKey(keyHex, EnvelopeKey)) return;
  if (keyHex != nullptr && *keyHex != '\0') ZLOG(ZLVL_ERROR, "EXC_ReportKey invalido, usando a chave padrao\n");
  ParseKey(ZWEBINFO_DEFAULT_KEY_HEX, EnvelopeKey);
}

// Report document, check value and envelope, enciphered and Base64-encoded into body.
bool TZeltaServiceWebInfo::BuildEnvelope(TTypeWebInfo type, TZeltaJSON* content, TZeltaMemory* body) {
  ZTRACE();
  TZeltaRotPadroes& rp = QVRP;
  ReportCode.Clear();
  ReportCode.AddFormat("%06llX", static_cast<unsigned long long>(rp.GetTickCountMs()));

  TZeltaJSON emptyContent;
  if (content == nullptr) content = &emptyContent;
  if (!content->EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do DataContent\n");
    return false;
  }

  TZeltaMemory machineId, machineIdHex, contentHex;
  if (rp.myPC_UniqueQVID(TCA_SHA, true, &machineId)) {
    machineIdHex.AddToHexAscii(machineId.FileData, machineId.Count(), 0, false);
  }
  contentHex.AddToHexAscii(content->DataJSONPlain.FileData, content->DataJSONPlain.Count(), 0, false);

  TZeltaJSON report;
  const char* instanceFile = rp.myAPP_InstanceFileName(true);
  bool built = report.Add("CodReport", ReportCode.Text()) &&
               report.Add("APP_ModuleVersion", OrEmpty(rp.myAPP_ModuleVersion)) &&
               report.Add("APP_ProductVersion", OrEmpty(rp.myAPP_ProductVersion)) &&
               report.Add("APP_ModuleName", OrEmpty(rp.myAPP_ModuleName)) &&
               report.Add("APP_ModuleDesc", OrEmpty(rp.myAPP_ModuleDesc)) &&
               report.Add("APP_ModulePath", OrEmpty(rp.myAPP_ModulePath)) &&
               report.Add("APP_ModulePathConfig", OrEmpty(rp.myAPP_ModulePathConfig)) &&
               report.Add("APP_ProductCode", OrEmpty(rp.myAPP_ProductCode)) &&
               report.Add("APP_ProductName", OrEmpty(rp.myAPP_ProductName)) &&
               report.Add("APP_TitleShow", OrEmpty(rp.myAPP_TitleShow)) &&
               report.Add("APP_BuildBinaryExt", OrEmpty(rp.myAPP_BuildBinaryExt)) &&
               report.Add("APP_BuildIsDebug", static_cast<int>(rp.myAPP_BuildIsDebug)) &&
               report.Add("APP_InstanceFileName", OrEmpty(instanceFile)) &&
               report.Add("APP_InstanceFileVersion", OrEmpty(rp.myAPP_InstanceFileVersion())) &&
               report.Add("PC_HostName", OrEmpty(rp.myPC_HostName())) &&
               report.Add("PC_UserName", OrEmpty(rp.myPC_UserName())) &&
               report.Add("PC_WorkGroup", OrEmpty(rp.myPC_WorkGroup())) &&
               report.Add("PC_Version_OS", OrEmpty(rp.myPC_Version_OS())) &&
               report.Add("PC_UniqueQVID", machineIdHex.Text());
  if (built && HasConfig) {
    built = report.Add("CNF_AppPath", CNF_AppPath.Text()) &&
            report.Add("CNF_RTC_TimeZone_Hour", static_cast<int>(CNF_RTC_TimeZone_Hour)) &&
            report.Add("CNF_LOG_Enabled", static_cast<int>(CNF_LOG_Enabled));
  }
  built = built && report.Add("content", contentHex.Text());
  // Escaping applies to members added from now on only: none of the report's own.
  content->UseScapeUnicode = 1;
  report.UseScapeUnicode = 1;
  if (!built || !report.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o documento do report\n");
    return false;
  }

  TZeltaMemory check, reportHex, checkHex;
  if (!rp.ComputeMD5(&report.DataJSONPlain, &check)) {
    ZLOG(ZLVL_ERROR, "Falha no MD5 do report\n");
    return false;
  }
  reportHex.AddToHexAscii(report.DataJSONPlain.FileData, report.DataJSONPlain.Count(), 0, false);
  checkHex.AddToHexAscii(check.FileData, check.Count(), 0, false);

  TZeltaJSON envelope;
  if (!envelope.Add("reqType", static_cast<int>(type)) || !envelope.Add("reqValue", reportHex.Text()) ||
      !envelope.Add("reqCheck", checkHex.Text())) {
    return false;
  }
  envelope.UseScapeUnicode = 1;
  if (!envelope.EncodeJSON()) return false;

  TZeltaCrypto cipher;
  if (!cipher.Config(TCA_DES, EnvelopeKey, ZWEBINFO_KEY_SIZE, 1) || !cipher.Add(&envelope.DataJSONPlain) ||
      !cipher.Padding(TCP_ZeroPadding) || !cipher.Compute(TCM_CBC, EnvelopeIV, ZWEBINFO_IV_SIZE)) {
    ZLOG(ZLVL_ERROR, "Falha ao cifrar o envelope do report\n");
    return false;
  }
  TZeltaCrypto base64;
  if (!base64.Config(TCA_Base64, static_cast<int8_t>(1)) ||
      !base64.Compute(cipher.DataResult.FileData, cipher.DataResult.Count(), 0, nullptr, 0)) {
    ZLOG(ZLVL_ERROR, "Falha no BASE64 do envelope do report\n");
    return false;
  }
  body->Clear();
  return body->Add(&base64.DataResult);
}

// Steps after a transfer that gave a JSON answer: echo, value, message and result.
bool TZeltaServiceWebInfo::ReadAnswer(TZeltaJSON* answer, TZeltaJSON* result) {
  const char* echo = MemberText(answer, "result_echo");
  if (echo != nullptr && !DecodeBase64(echo, &ResultEcho)) {
    ResultMessage.Clear();
    ResultMessage.Add("Erro decode result_echo");
    ZLOG(ZLVL_ERROR, "Erro decode result_echo\n");
    return false;
  }
  const char* value = MemberText(answer, "result_value");
  if (value != nullptr && *value != '\0' && result != nullptr) {
    TZeltaMemory decoded;
    // A value that is not a JSON document is as unusable as one that is not Base64.
    if (!DecodeBase64(value, &decoded) || !result->LoadFromMemory(&decoded)) {
      result->Clear();
      ResultMessage.Clear();
      ResultMessage.Add("Erro decode result_value");
      ZLOG(ZLVL_ERROR, "Erro decode result_value\n");
      return false;
    }
  }
  ResultMessage.Clear();
  ResultMessage.Add(OrEmpty(MemberText(answer, "result_msg")));
  TZeltaMemory outcome;
  outcome.Add(OrEmpty(MemberText(answer, "result")));
  outcome.ToUpper();
  return strcmp(outcome.Text(), "TRUE") == 0;
}

bool TZeltaServiceWebInfo::Request(TTypeWebInfo type, TZeltaJSON* content, TZeltaJSON* result) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s TypeWebInfo=[%d] dataContent=[%p]>\n", __func__, static_cast<int>(type),
       static_cast<void*>(content));
  ResultMessage.Clear();
  ResultEcho.Clear();
  if (result != nullptr) result->Clear();

  bool ok = false;
  TZeltaMemory body;
  if (!BuildEnvelope(type, content, &body)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o envelope, TypeWebInfo=[%d]\n", static_cast<int>(type));
  } else if (ServiceAddress.Count() == 0) {
    ResultMessage.Add(kErrorRequest);
    ZLOG(ZLVL_INFO, "EXC_ReportAddress vazio, relatorio nao enviado\n");
  } else if (strncasecmp(ServiceAddress.Text(), "http://", 7) == 0) {
    // The report carries the computer's identity, which alone obtains an authorisation token.
    ResultMessage.Add(kErrorRequest);
    ZLOG(ZLVL_ERROR, "EXC_ReportAddress sem TLS recusado, apenas https, relatorio nao enviado, URL=[%s]\n",
         TZeltaConexHTTP_MaskUrl(ServiceAddress.Text()).c_str());
  } else if (!IsPlainAddress(ServiceAddress.Text())) {
    ResultMessage.Add(kErrorRequest);
    ZLOG(ZLVL_ERROR, "EXC_ReportAddress invalido=[%s]\n", TZeltaConexHTTP_MaskUrl(ServiceAddress.Text()).c_str());
  } else {
    TZeltaMemory url;
    url.Add(ServiceAddress.Text());
    if (!strchr(strstr(url.Text(), "//") + 2, '/')) url.Add(ZWEBINFO_PATH);
    TZeltaJSON answer;
    Conex.ContentType = ZHTTP_CONTENT_JSON;
    if (!Conex.Request(true, url.Text(), &body, &answer, nullptr, CAFile.Count() > 0 ? CAFile.Text() : nullptr)) {
      ResultMessage.Add(kErrorRequest);
      ZLOG(ZLVL_ERROR, "Erro na requisicao com o servidor, URL=[%s] HttpCodeResponse=[%d] ResultCurl=[%d]\n",
           TZeltaConexHTTP_MaskUrl(url.Text()).c_str(), Conex.HttpCodeResponse, Conex.ResultCurl);
    } else {
      ok = ReadAnswer(&answer, result);
    }
  }
  ZLOG(ZLVL_TRACE, "</%s Param_Result=[%d] CodReport=[%s]>\n", __func__, ok ? 1 : 0, ReportCode.Text());
  return ok;
}

void* TZeltaServiceWebInfo::WorkerMain(void* parameter) {
  TZeltaServiceWebInfo* service = static_cast<TZeltaServiceWebInfo*>(parameter);
  const bool ok = service->Request(service->ThreadType, service->ThreadContent, service->ThreadResult);
  service->ThreadResultValue = ok ? 1 : 0;
  service->Running.store(0);
  service->Semaphore.Unlock();
  return nullptr;
}

bool TZeltaServiceWebInfo::RequestInThread(TTypeWebInfo type, TZeltaJSON* content, TZeltaJSON* result) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s TypeWebInfo=[%d] dataContent=[%p]>\n", __func__, static_cast<int>(type),
       static_cast<void*>(content));
  TZeltaRotPadroes& rp = QVRP;
  // A signal left by an earlier worker whose caller stopped waiting is not this request's.
  while (Semaphore.Wait(0)) {
  }
  ThreadType = type;
  ThreadContent = content;
  ThreadResult = result;
  ThreadResultValue = 0;
  Running.store(1);
  bool ok = false;
  if (!Worker.Start(WorkerMain, this)) {
    Running.store(0);
    ZLOG(ZLVL_ERROR, "Falha ao iniciar a thread do ServiceWebInfo\n");
  } else {
    while (!Semaphore.Wait(100)) {
      // A caller that is itself a run asked to stop passes the request on: the worker's transfer
      // is aborted, and the report fails.
      if (TZeltaThread::CurrentStopRequested()) {
        ZLOG(ZLVL_INFO, "RequestInThread interrompida a pedido\n");
        Worker.RequestStop();
        break;
      }
      // Without a semaphore (it could not be made) the flag is all there is to wait on.
      if (!Semaphore.Created() && Running.load() == 0) break;
      rp.ProcessMessages();
    }
    // Until the worker has ended: it touched the request's fields up to its last step.
    Worker.Join();
    ok = ThreadResultValue != 0;
  }
  ZLOG(ZLVL_TRACE, "</%s Param_Result=[%d]>\n", __func__, ok ? 1 : 0);
  return ok;
}
