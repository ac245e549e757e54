// The product's configuration: its variables, the provider host rule and the start-up factory.
#include "TModAppConfig.h"

#include <cstring>
#include <string>

#include "TMVConexLimits.h"
#include "TZeltaConexHTTPLogMask.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

const char* const kServicePrefix = "https://";

// Addresses reach the log only through the masker.
std::string Shown(const TZeltaMemory& url) { return TZeltaConexHTTP_MaskUrl(url.Text()); }

// Picks which built host a service URL gets: HostMain or HostRelease.
enum THostKind { HOST_MAIN, HOST_RELEASE };

struct TServiceURL {
  // Pointer to member: ConfigURLCliente writes the URL into this field of the configuration
  // through this->*Field.
  TZeltaMemory TModAppConfig::*Field;
  THostKind Host;
  const char* Path;
};

// One row per service URL, each built as kServicePrefix, then the chosen host, then the path; only
// the two Release rows use the release host.
const TServiceURL kServiceURLs[] = {
    {&TModAppConfig::URL_GetTokenAuthentic, HOST_MAIN,
     "/Service/Microservice/Authentication/api/authorization/desktopauth"},
    {&TModAppConfig::URL_GetDeviceCode, HOST_MAIN, "/Service/Microservice/DesktopOAuth/api/desktop/oauth/devicecode"},
    {&TModAppConfig::URL_GetStatusAuth, HOST_MAIN, "/Service/Microservice/DesktopOAuth/api/desktop/oauth/token"},
    {&TModAppConfig::URL_ListCert, HOST_MAIN, "/Service/Microservice/Certificate/api/certificate/list"},
    {&TModAppConfig::URL_ListDisp, HOST_MAIN, "/Service/Microservice/Device/api/mobile/list"},
    {&TModAppConfig::URL_SignHash, HOST_MAIN, "/Service/Microservice/HSM/api/hsm/oauth/signature"},
    {&TModAppConfig::URL_VerCheck, HOST_RELEASE, "/Service/Microservice/Release/api/version/check"},
    {&TModAppConfig::URL_VerDownload, HOST_RELEASE, "/Service/Microservice/Release/api/version/download"},
    {&TModAppConfig::URL_Portal, HOST_MAIN, "/Portal"},
};

// The characters allowed in one host label; dots and the port separator are handled by the caller.
bool IsHostLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

TModAppConfig::TModAppConfig() : TZeltaAppConfig() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TModAppConfig");
  SetGrupoName(APPCONFIG_GROUP_CONEX, "Conex");
  SetVariable(APPCONFIG_GROUP_GERAL, "SYS_ShowMenuAux", static_cast<uint32_t>(0));
  SetVariable(APPCONFIG_GROUP_CONEX, "CNX_SetHomolog", static_cast<uint32_t>(0));
  SetVariable(APPCONFIG_GROUP_CONEX, "CNX_SetDesenv", static_cast<uint32_t>(0));
  SetVariable(APPCONFIG_GROUP_CONEX, "CNX_SetHomolog_EndPointVersion", static_cast<uint32_t>(0));
  // Empty: the built-in domain and the system's CA bundle. Tests and the local demonstration
  // point the client at a loopback provider with its own CA.
  SetVariable(APPCONFIG_GROUP_CONEX, "CNX_ServiceDomain", "");
  SetPathVariable(APPCONFIG_GROUP_CONEX, "CNX_CAFile", "");
  // Seconds: no access token is stored for longer, whatever lifetime the provider gives it.
  SetVariable(APPCONFIG_GROUP_CONEX, "CNX_TokenMaxLifetime", static_cast<uint32_t>(MV_DEFAULT_TOKEN_MAX_LIFETIME));
  // When loading fails, the variables declared above keep their defaults, and the URLs are still
  // built.
  if (!LoadConfig(0)) ZLOG(ZLVL_ERROR, "Falha ao carregar a configuracao, usando os valores padrao\n");
  // Runs after LoadConfig, so the Conex values read from the file decide the hosts.
  ConfigURLCliente();
  ZLOG(ZLVL_TRACE, "</%s>\n", "TModAppConfig");
}

TModAppConfig::~TModAppConfig() {
  ZTRACE();
  // The texts are members: destroyed here, before the base.
}

void TModAppConfig::BrandText(const char* field, size_t fieldSize, TZeltaMemory* out) {
  if (!out) return;
  out->Clear();
  // strnlen stops at fieldSize, so a field filled to its last byte with no NUL is still read
  // within the field.
  if (field) out->Add(field, strnlen(field, fieldSize));
}

bool TModAppConfig::IsValidServiceDomain(const char* domain) {
  if (!domain || !*domain) return false;
  const char* p = domain;
  // Labels of letters, digits and hyphens, separated by single dots.
  for (;;) {
    const char* start = p;
    while (IsHostLabelChar(*p)) ++p;
    // An empty label is refused: a leading dot, a doubled dot, a trailing dot or a dot just before
    // the port.
    if (p == start) return false;
    // Any character other than a dot ends the name; after it, only the end of the text or ':' is
    // accepted.
    if (*p != '.') break;
    ++p;
  }
  if (*p == '\0') return true;
  if (*p != ':') return false;
  ++p;
  uint32_t port = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 5) port = port * 10 + static_cast<uint32_t>(*p++ - '0');
  return p != digits && *p == '\0' && port >= 1 && port <= 65535;
}

void TModAppConfig::ConfigURLCliente() {
  ZTRACE();
  const bool homolog = GetInt("CNX_SetHomolog") != 0;
  const bool desenv = GetInt("CNX_SetDesenv") != 0;
  const bool homologVersion = GetInt("CNX_SetHomolog_EndPointVersion") != 0;

  ServiceDomain.Clear();
  const char* domain = GetChar("CNX_ServiceDomain");
  // An invalid domain falls back to TOKORA_SERVICE_DOMAIN and is logged only when it was
  // non-empty; an empty value is the normal default.
  if (domain && *domain && IsValidServiceDomain(domain)) {
    ServiceDomain.Add(domain);
  } else {
    if (domain && *domain)
      ZLOG(ZLVL_ERROR, "CNX_ServiceDomain invalido=[%s], usando o dominio padrao=[%s]\n", domain,
           TOKORA_SERVICE_DOMAIN);
    ServiceDomain.Add(TOKORA_SERVICE_DOMAIN);
  }

  BrandText(ConfNameApp.APP_SIGLA_CLIENTE, sizeof(ConfNameApp.APP_SIGLA_CLIENTE), &HostLabelMain);
  HostLabelRelease.Clear();
  // The release label starts as a copy of the bare client code, before the main label gets its
  // suffix.
  HostLabelRelease.Add(&HostLabelMain);
  // Main host: homolog wins, and desenv applies only when the version endpoint is not switched.
  // Release host: homolog or the version switch give -homologacao, else desenv gives -desenv. For
  // example, desenv=1 with homologVersion=1 leaves the main label "psccorvane" and makes the
  // release label "psccorvane-homologacao".
  if (homolog)
    HostLabelMain.Add("-homologacao");
  else if (desenv && !homologVersion)
    HostLabelMain.Add("-desenv");
  if (homolog || homologVersion)
    HostLabelRelease.Add("-homologacao");
  else if (desenv)
    HostLabelRelease.Add("-desenv");

  HostMain.Clear();
  // A host is label, dot, domain, and the domain may carry the ":port" that IsValidServiceDomain
  // accepted.
  HostMain.AddFormat("%s.%s", HostLabelMain.Text(), ServiceDomain.Text());
  HostRelease.Clear();
  HostRelease.AddFormat("%s.%s", HostLabelRelease.Text(), ServiceDomain.Text());

  for (const TServiceURL& url : kServiceURLs) {
    TZeltaMemory& text = this->*url.Field;
    // Cleared first, so a repeated call rebuilds each URL instead of appending to it.
    text.Clear();
    text.Add(kServicePrefix);
    text.Add(url.Host == HOST_MAIN ? &HostMain : &HostRelease);
    text.Add(url.Path);
  }

  // The host names are logged as they are; the full URLs reach the log only through Shown.
  ZLOG(ZLVL_INFO, "HOST PRINCIPAL........: HostMain.............:[%s]\n", HostMain.Text());
  ZLOG(ZLVL_INFO, "HOST VERSAO...........: HostRelease..........:[%s]\n", HostRelease.Text());
  ZLOG(ZLVL_INFO, "AUTENTICACAO..........: URL_GetTokenAuthentic:[%s]\n", Shown(URL_GetTokenAuthentic).c_str());
  ZLOG(ZLVL_INFO, "GERAR DEVICE CODE.....: URL_GetDeviceCode....:[%s]\n", Shown(URL_GetDeviceCode).c_str());
  ZLOG(ZLVL_INFO, "STATUS AUTENTICACAO...: URL_GetStatusAuth....:[%s]\n", Shown(URL_GetStatusAuth).c_str());
  ZLOG(ZLVL_INFO, "LISTAR CERTIFICADOS...: URL_ListCert.........:[%s]\n", Shown(URL_ListCert).c_str());
  ZLOG(ZLVL_INFO, "LISTAR DISPOSITIVOS...: URL_ListDisp.........:[%s]\n", Shown(URL_ListDisp).c_str());
  ZLOG(ZLVL_INFO, "ASSINAR HASH..........: URL_SignHash.........:[%s]\n", Shown(URL_SignHash).c_str());
  ZLOG(ZLVL_INFO, "VERIFICAR VERSAO......: URL_VerCheck.........:[%s]\n", Shown(URL_VerCheck).c_str());
  ZLOG(ZLVL_INFO, "BAIXAR VERSAO.........: URL_VerDownload......:[%s]\n", Shown(URL_VerDownload).c_str());
  ZLOG(ZLVL_INFO, "PORTAL................: URL_Portal...........:[%s]\n", Shown(URL_Portal).c_str());
  const char* caFile = GetChar("CNX_CAFile");
  // An empty CNX_CAFile is shown as the system's bundle.
  ZLOG(ZLVL_INFO, "CERTIFICADOS RAIZ.....: CNX_CAFile...........:[%s]\n",
       caFile && *caFile ? caFile : "(sistema)");
}

// dynamic_cast gives null when QVCONFIG is null or is a configuration of another type.
TModAppConfig* TModAppConfig_Global() { return dynamic_cast<TModAppConfig*>(QVCONFIG); }

// Each program hands this factory to the common start, which creates QVCONFIG with it.
TZeltaAppConfig* TModAppConfig_New() { return new TModAppConfig(); }
