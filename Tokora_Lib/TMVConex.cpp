// TMVConex: the token slots, the outcome of the last request, the answer envelope, the URL forms
// and the progress reports. The requests live in TMVConex_Data.cpp, TMVConex_Sign.cpp and the
// authorisation files.
#include "TMVConex.h"

#include <cstdio>
#include <cstring>

#include "ROvuraVovozav.h"
#include "TMVConexLimits.h"
#include "TMVConex_Internal.h"
#include "TMVIdentify.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// The generic text that ClearFailure puts back into Request_MsgErro, so a failure that sets no
// text of its own still has one to show.
const char kMsgDefault[] = "Ocorreu um erro interno. Tente novamente.";
const char kMsgNoStatus[] = "'Status' n\xE3o informado.";
const char kMsgContent[] = "Falha ao armazenar dados do 'Content'.";
const char kMsgNoMessage[] = "'Message' n\xE3o informada.";
const char kMsgMessage[] = "Falha ao armazenar dados do 'Message'.";
// Compared whole against the provider's "message"; an exact match shows kMsgHsmFailure instead,
// and the message still counts as the provider's.
const char kHsmFailure[] = "5008 - Ocorreu um erro ao executar o encrypt no HSM.";
const char kMsgHsmFailure[] =
    "5008: este navegador n\xE3o \xE9 compat\xEDvel.\nFavor tentar novamente no Google Chrome.";

// Only STATUS_OK succeeds in Request_CheckReturn; STATUS_NO_CONTENT fails like any other status
// and only lowers the log level. OPERATING_SYSTEM_CODE is the number sent as "operatingSystem" in
// the version URL.
enum : int { STATUS_OK = 200, STATUS_NO_CONTENT = 204, OPERATING_SYSTEM_CODE = 1 };

}  // namespace

const char TMVConex_TextNoConnection[] = "Falha na comunica\xE7\xE3o com o servidor.";

// ---- shared helpers ----

const char* TMVConex_MemberText(TZeltaJSON* document, uint64_t index, const char* name) {
  if (document == nullptr || name == nullptr) return nullptr;
  TValueJSON* member = document->GetValueJSON(index, name);
  if (member == nullptr || member->Value.Count() == 0) return nullptr;
  // A member whose text is the literal null reads as absent, just like a missing or empty member.
  if (member->IsObjectValue && strcmp(member->Value.Text(), "null") == 0) return nullptr;
  return member->Value.Text();
}

// Writes the identity digest as uppercase hex, two characters per byte (byte 0x3A gives "3A"). On
// any failure the output is cleared, so it never holds part of the text.
bool TMVConex_IdentityHex(TMVIdentify* identity, TZeltaMemory* output) {
  if (output == nullptr) return false;
  output->Clear();
  if (identity == nullptr) return false;
  const TZeltaMemory& digest = identity->IdentityHash.DataResult;
  if (digest.Count() == 0 || digest.FileData == nullptr) return false;
  static const char digits[] = "0123456789ABCDEF";
  for (uint64_t i = 0; i < digest.Count(); ++i) {
    char pair[2] = {digits[digest.FileData[i] >> 4], digits[digest.FileData[i] & 0x0F]};
    if (!output->Add(pair, sizeof(pair))) {
      output->Clear();
      return false;
    }
  }
  return true;
}

// An explicit identity wins; otherwise the owner's Identify is used; null when there is neither.
TMVIdentify* TMVConex_PickIdentity(TMVConex* conex, TMVIdentify* identity) {
  if (identity != nullptr) return identity;
  if (conex != nullptr && conex->Owner != nullptr) return &conex->Owner->Identify;
  return nullptr;
}

// Percent-encoding: letters, digits and "-._~" pass through, and every other byte becomes %XX in
// uppercase (space gives "%20", "/" gives "%2F"). It stops at the first failed Add and leaves the
// output partly written, so the caller must clear it.
bool TMVConex_AddEscaped(TZeltaMemory* output, const char* text) {
  if (output == nullptr || text == nullptr) return false;
  static const char digits[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    bool added = plain ? output->Add(static_cast<char>(c))
                       : output->Add('%') && output->Add(digits[c >> 4]) && output->Add(digits[c & 0x0F]);
    if (!added) return false;
  }
  return true;
}

// Logs the missing configuration with the operation's name; the caller decides what the failure
// means.
TModAppConfig* TMVConex_Config(const char* operation) {
  TModAppConfig* config = TModAppConfig_Global();
  if (config == nullptr) ZLOG(ZLVL_ERROR, "Configuracao do produto ausente, operacao=[%s]\n", operation);
  return config;
}

bool TMVConex_BuildURL(TMVConex* conex, const char* base, bool versionForm, TMVIdentify* identity,
                       TZeltaMemory* output) {
  if (output == nullptr) return false;
  output->Clear();
  if (base == nullptr || *base == '\0') {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, base=[%p]\n", static_cast<const void*>(base));
    return false;
  }
  bool ok;
  if (versionForm) {
    TModAppConfig* config = TMVConex_Config("Request_FormatURL");
    if (config == nullptr) return false;
    const char* version = config->GetChar("VersionInstall");
    ok = output->AddFormat("%s?operatingSystem=%d&version=", base, static_cast<int>(OPERATING_SYSTEM_CODE)) &&
         TMVConex_AddEscaped(output, version ? version : "");
  } else {
    TZeltaMemory hex;
    if (!TMVConex_IdentityHex(TMVConex_PickIdentity(conex, identity), &hex)) {
      ZLOG(ZLVL_ERROR, "Identidade do computador ausente para a URL\n");
      return false;
    }
    ok = output->AddFormat("%s?dna=", base) && TMVConex_AddEscaped(output, hex.Text());
  }
  if (!ok) output->Clear();
  return ok;
}

// ---- TMVConexToken ----

TMVConexToken::TMVConexToken() : PollingInterval(0), ExpiresInSeconds(0), HasToken(0), Certificate(nullptr) { Clear(); }

TMVConexToken::~TMVConexToken() { Clear(); }

// ErrorText, msgReturn, dataContent, Certificate and TimerToken are left as they are.
void TMVConexToken::Clear() {
  HasToken = 0;
  ExpiresIn.Clear();
  TokenValue.Clear();
  PollingInterval = 0;
  ExpiresInSeconds = 0;
}

// ---- TMVConex ----

TMVConex::TMVConex()
    : Owner(nullptr), Request_CodErro(0), Request_MsgFromProvider(0), IsTokenSignRefused(0), IsUserCloseWindow(0) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TMVConex");
}

TMVConex::~TMVConex() {
  ZTRACE();
  Request_Clear();
  ZLOG(ZLVL_TRACE, "</%s>\n", "TMVConex");
}

// IsUserCloseWindow is not touched here, so a window close that came earlier survives for the
// polling.
void TMVConex::ClearFailure() {
  Request_CodErro = 0;
  Request_MsgErro.Clear();
  Request_MsgErro.Add(kMsgDefault);
  Request_MsgFromProvider = 0;
  TokenSocket.ErrorText.Clear();
}

bool TMVConex::Request_Clear() {
  ClearFailure();
  // Storing 0 wakes no waiter; only a nonzero store notifies.
  IsUserCloseWindow.store(0);
  return true;
}

// Whatever the owner answers is dropped. A step of a job therefore cannot be cancelled through
// this path.
bool TMVConex::UpdateState(TMVJobState state, uint32_t param1, uint32_t param2) {
  ZLOG(ZLVL_TRACE, "<%s state=[%u] Param1=[%u] Param2=[%u] Owner=[%p]>\n", __func__, TMVJobState_Value(state), param1,
       param2, static_cast<void*>(Owner));
  // The owner's answer only matters to its own jobs.
  if (Owner != nullptr) Owner->UpdateState(state, param1, param2);
  return true;
}

// Example: (true, false, true) is true only when TokenAuthentic and TokenSign both hold tokens.
// (false, false, false) is always false.
bool TMVConex::Request_CheckTokenCode(bool checkAuthentic, bool checkSocket, bool checkSign) {
  bool result = (checkAuthentic || checkSocket || checkSign) && (!checkAuthentic || TokenAuthentic.HasToken) &&
                (!checkSocket || TokenSocket.HasToken) && (!checkSign || TokenSign.HasToken);
  ZLOG(ZLVL_TRACE, "<%s Authentic=[%d] Socket=[%d] Sign=[%d] result=[%d]>\n", __func__, checkAuthentic ? 1 : 0,
       checkSocket ? 1 : 0, checkSign ? 1 : 0, result ? 1 : 0);
  return result;
}

const char* TMVConex::Request_FormatURL(const char* base, bool versionForm, TMVIdentify* identity) {
  ZTRACE();
  // The text lives in a buffer of the calling thread (threads sign at once), in static storage: the
  // PKCS#11 module can be unloaded, and a kept heap block would be lost with it.
  thread_local char buffer[4096];
  TZeltaMemory url;
  bool ok = TMVConex_BuildURL(this, base, versionForm, identity, &url);
  // A URL of 4096 bytes or more is refused rather than cut short, so snprintf never truncates what
  // it returns.
  if (ok && url.Count() >= sizeof(buffer)) {
    ZLOG(ZLVL_ERROR, "URL longa demais, tamanho=[%llu]\n", static_cast<unsigned long long>(url.Count()));
    ok = false;
  }
  if (ok) snprintf(buffer, sizeof(buffer), "%s", url.Text());
  ZLOG(ZLVL_TRACE, "</%s versionForm=[%d] result=[%d]>\n", __func__, versionForm ? 1 : 0, ok ? 1 : 0);
  return ok ? buffer : nullptr;
}

bool TMVConex::Request_CheckReturn(TZeltaJSON* msgReturn, TZeltaJSON* dataContent) {
  ZTRACE();
  if (msgReturn == nullptr) {
    ZLOG(ZLVL_ERROR, "msgReturn n\xC3\xA3o foi definida\n");
    return false;
  }
  // Reset first, so it is set only when this answer's own message is stored.
  Request_MsgFromProvider = 0;
  const char* status = TMVConex_MemberText(msgReturn, 0, "status");
  if (status == nullptr) {
    Request_MsgErro.Clear();
    Request_MsgErro.Add(kMsgNoStatus);
    // Without a status there is no code to report, so Request_CodErro is 0 rather than the
    // previous value.
    Request_CodErro = 0;
    ZLOG(ZLVL_ERROR, "'Status' n\xC3\xA3o informado na resposta\n");
    return false;
  }
  TZeltaRotPadroes& rp = QVRP;
  const int32_t code = rp.ToInt(status);
  // The numeric status is kept even for 200, so a caller can read the code of the last answer
  // whether or not it succeeded.
  Request_CodErro = static_cast<uint32_t>(code);

  // On success Request_MsgErro stays as it was, normally the generic text left by Request_Clear.
  if (code == STATUS_OK) {
    if (dataContent != nullptr) {
      dataContent->Clear();
      if (!dataContent->LoadFromMemory(TMVConex_MemberText(msgReturn, 0, "content"))) {
        ZLOG(ZLVL_ERROR, "Falha no parse do 'content'\n");
        Request_MsgErro.Clear();
        Request_MsgErro.Add(kMsgContent);
        return false;
      }
    }
    ZLOG(ZLVL_TRACE, "</%s status=[%d] result=[1]>\n", __func__, code);
    return true;
  }

  if (code == STATUS_NO_CONTENT)
    ZLOG(ZLVL_INFO, "Servidor retornado um valor de erro no status=[%d].\n", code);
  else
    ZLOG(ZLVL_ERROR, "Servidor retornado um valor de erro no status=[%d].\n", code);
  // Order of cases: a missing message gets our own text; the known HSM failure is replaced; any
  // other message is converted from UTF-8. If the conversion fails, our fallback text is used and
  // the provider flag stays 0.
  const char* message = TMVConex_MemberText(msgReturn, 0, "message");
  Request_MsgErro.Clear();
  if (message == nullptr) {
    Request_MsgErro.Add(kMsgNoMessage);
  } else if (strcmp(message, kHsmFailure) == 0) {
    Request_MsgErro.Add(kMsgHsmFailure);
    Request_MsgFromProvider = 1;
  } else if (!rp.UTF8ToMemory(message, &Request_MsgErro)) {
    Request_MsgErro.Clear();
    Request_MsgErro.Add(kMsgMessage);
  } else {
    Request_MsgFromProvider = 1;
  }
  return false;
}

const char* TMVConex::CAFile() {
  TModAppConfig* config = TModAppConfig_Global();
  // Null when the setting is absent or empty, which leaves the choice of CA to the HTTP layer.
  if (config == nullptr || config->GetField("CNX_CAFile") == nullptr) return nullptr;
  const char* file = config->GetChar("CNX_CAFile");
  return (file != nullptr && *file != '\0') ? file : nullptr;
}

int32_t TMVConex::TokenMaxLifetime() {
  TModAppConfig* config = TModAppConfig_Global();
  if (config == nullptr || config->GetField("CNX_TokenMaxLifetime") == nullptr) return MV_DEFAULT_TOKEN_MAX_LIFETIME;
  uint32_t seconds = config->GetInt("CNX_TokenMaxLifetime");
  // Zero or anything above INT32_MAX (for example 4000000000) falls back to the default, which the
  // log records.
  if (seconds == 0 || seconds > static_cast<uint32_t>(INT32_MAX)) {
    ZLOG(ZLVL_ERROR, "CNX_TokenMaxLifetime invalido=[%u], usando=[%d]\n", seconds,
         static_cast<int>(MV_DEFAULT_TOKEN_MAX_LIFETIME));
    return MV_DEFAULT_TOKEN_MAX_LIFETIME;
  }
  return static_cast<int32_t>(seconds);
}

bool TMVConex::AuthHeader(TZeltaMemory* header) {
  if (header == nullptr) return false;
  header->Clear();
  // With no authorisation token this fails and leaves the header empty, so no "Auth:" line is sent
  // without a value.
  if (TokenAuthentic.TokenValue.Count() == 0) return false;
  return header->AddFormat("Auth: %s", TokenAuthentic.TokenValue.Text());
}
