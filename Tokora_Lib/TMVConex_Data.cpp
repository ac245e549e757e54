// TMVConex data requests: the certificate list (and its association report through the web-info
// service), the device list, the version check and the version download.
#include <cstring>

#include "TLisTZeltaCertificate.h"
#include "TMVConex.h"
#include "TMVConexLimits.h"
#include "TMVConex_Internal.h"
#include "TMVDispositivo.h"
#include "TMVIdentify.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"

namespace {

// The provider expects the system name it knows, whatever this machine runs.
const char kSystemName[] = "macOS";

// Appends one row to the association report: NewArray opens a new element of rows, then the serial
// number, both fingerprints, the subject name and both validity dates fill it. The && chain stops
// at the first Add that fails and returns false.
bool AddCertificateRow(TZeltaJSON* rows, TZeltaCertificate* certificate) {
  if (!rows->NewArray()) return false;
  bool ok = rows->Add("SerialNumber", certificate->SerialNumber.Text()) &&
            rows->Add("PrintSHA1", certificate->PrintSHA1.Text()) &&
            rows->Add("PrintSHA256", certificate->PrintSHA256.Text()) &&
            rows->Add("SubjectName", certificate->SubjectName.Text());
  // GetDataHora answers in one shared buffer: each text is copied by Add before the next call.
  ok = ok && rows->Add("DateNotAfter", certificate->DateNotAfter.GetDataHora(true, true, false));
  ok = ok && rows->Add("DateNotBefore", certificate->DateNotBefore.GetDataHora(true, true, false));
  return ok;
}

// The provider's label is believed only as far as the certificate bears it out: a root or CA
// certificate goes into the keychain and is trusted there.
void ApplyRoleLabel(TZeltaCertificate* certificate, uint32_t label) {
  // TrustedRole's answer, not the provider's label, becomes CertTypeToSave. When the two differ,
  // the difference is only logged; the certificate is still loaded.
  const uint32_t role = certificate->TrustedRole(label);
  if (role != label)
    ZLOG(ZLVL_ERROR,
         "Certificado nao confere com o certificateAuthorityId=[%u] do provedor, guardado como=[%u] "
         "SerialNumber=[%s] SubjectName=[%s]\n",
         label, role, certificate->SerialNumber.Text(), certificate->SubjectName.Text());
  certificate->CertTypeToSave = role;
}

// Member index of the answer into certificate (a failed allocation: null); an end-entity
// certificate also gets its row of the association report. False, logged, when it cannot be taken.
bool LoadListedCertificate(TZeltaJSON* dataContent, uint64_t index, TZeltaCertificate* certificate,
                           TZeltaJSON* rows) {
  // The PEM is looked up before the null check on certificate. So when the allocation failed, that
  // failure is the one logged, and a missing "content" in the same member is not.
  const char* pem = TMVConex_MemberText(dataContent, index, "content");
  if (certificate == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar o certificado count=[%u]\n", static_cast<unsigned>(index));
    return false;
  }
  if (pem == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar variavel 'Content' count=[%d] na mensagem recebida\n",
         static_cast<int>(index));
    return false;
  }
  // The length comes from strlen, so the PEM is taken as NUL-terminated text, as
  // TMVConex_MemberText returns it. A parse failure here makes LoadCertList drop the whole list.
  if (!certificate->LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem, static_cast<unsigned long>(strlen(pem)), nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha no LoadCert_FromMemory do certificado count=[%u]\n", static_cast<unsigned>(index));
    return false;
  }
  // Without "certificateAuthorityId", this function leaves CertTypeToSave as LoadCert_FromMemory
  // left it.
  const char* role = TMVConex_MemberText(dataContent, index, "certificateAuthorityId");
  TZeltaRotPadroes& rp = QVRP;
  if (role != nullptr) ApplyRoleLabel(certificate, static_cast<uint32_t>(rp.ToInt(role)));
  // Only end-entity certificates get a report row. Root and CA certificates still go into the
  // list, so the report can be empty while the list is not.
  if (certificate->CertTypeToSave == CERT_ROLE_END_ENTITY && !AddCertificateRow(rows, certificate)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar a linha do relatorio count=[%u]\n", static_cast<unsigned>(index));
    return false;
  }
  return true;
}

}  // namespace

// Resets the request state, then loads with the given identity or, when it is null, the one
// TMVConex_PickIdentity falls back to. The trace shows count 0 for a null list.
bool TMVConex::Request_ListCert(TLisTZeltaCertificate* list, TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s list=[%p] identity=[%p]>\n", __func__, static_cast<void*>(list), static_cast<void*>(identity));
  Request_Clear();
  const bool result = LoadCertList(list, TMVConex_PickIdentity(this, identity));
  ZLOG(ZLVL_TRACE, "</%s count=[%u] result=[%d]>\n", __func__, static_cast<unsigned>(list ? list->Count() : 0),
       result ? 1 : 0);
  return result;
}

bool TMVConex::LoadCertList(TLisTZeltaCertificate* list, TMVIdentify* who) {
  if (list == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, list=[%p]\n", static_cast<void*>(list));
    return false;
  }
  // Plain URL form with who as the identity. A null who means the owner's identity.
  const TMVConexService service{"URL_ListCert", &TModAppConfig::URL_ListCert, false, who};
  TZeltaJSON msgReturn, dataContent, rows;
  // The certificate answer carries PEM text for every certificate, hence its large bound of 4 MiB.
  if (!Request_AuthenticatedGet("Request_ListCert", service, MV_MAX_ANSWER_CERTIFICATES, &msgReturn)) return false;
  if (!Request_CheckReturn(&msgReturn, &dataContent)) {
    ZLOG(ZLVL_ERROR, "Falha no Request_CheckReturn do 'URL_ListCert'\n");
    return false;
  }

  // The list is emptied only once the answer has passed Request_CheckReturn. A failed request
  // therefore leaves the caller's previous list untouched.
  list->Clear();
  const uint64_t count = dataContent.GetQtdArray();
  for (uint64_t i = 0; i < count; ++i) {
    // Progress reports the index before that item loads: with 3 certificates the states are 0/3,
    // 1/3 and 2/3.
    UpdateState(TMVJobState::Progress, static_cast<uint32_t>(i), static_cast<uint32_t>(count));
    // AddNewCert's result is passed straight in. A null result is caught inside
    // LoadListedCertificate and fails the whole list.
    if (!LoadListedCertificate(&dataContent, i, list->AddNewCert(), &rows)) {
      // A partial list would install a partial set of certificates.
      list->Clear();
      return false;
    }
  }
  // A failed report is only logged. The result stays true because the list itself was received and
  // loaded.
  if (rows.GetQtdArray() > 0 && !Report_InfoAssociarCert(&rows, who))
    ZLOG(ZLVL_ERROR, "Falha no Report_InfoAssociarCert, a lista foi recebida\n");
  return true;
}

// Wraps the report rows with the computer identity hex, the client code and both brand names. The
// rows go in under "content", and the whole is sent through TZeltaServiceWebInfo as
// TWI_Certificate_Association. Every failure leaves result false, logs and still reaches the
// closing trace.
bool TMVConex::Report_InfoAssociarCert(TZeltaJSON* dataContent, TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s dataContent=[%p] identity=[%p]>\n", __func__, static_cast<void*>(dataContent),
       static_cast<void*>(identity));
  bool result = false;
  TZeltaMemory hex, productName, firmName;
  TZeltaJSON report;
  if (dataContent == nullptr || identity == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, dataContent=[%p] mvIdentify=[%p]\n", static_cast<void*>(dataContent),
         static_cast<void*>(identity));
  } else if (!TMVConex_IdentityHex(identity, &hex)) {
    ZLOG(ZLVL_ERROR, "Identidade do computador ausente para o relatorio\n");
  } else {
    // The configuration's name fields are passed with their buffer sizes, and BrandText writes the
    // text into the TZeltaMemory.
    TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
    TModAppConfig::BrandText(ConfNameApp.APP_NOME_CLIENTE, sizeof(ConfNameApp.APP_NOME_CLIENTE), &firmName);
    if (!report.Add("dna", hex.Text()) ||
        !report.Add("APP_COD_CLIENTE", static_cast<int>(ConfNameApp.APP_COD_CLIENTE)) ||
        !report.Add("APP_NOME", productName.Text()) || !report.Add("APP_NOME_CLIENTE", firmName.Text()) ||
        !report.Add("content", dataContent, true) || !report.EncodeJSON()) {
      ZLOG(ZLVL_ERROR, "Falha ao montar o relatorio de associacao\n");
    } else {
      TZeltaServiceWebInfo webInfo;
      result = webInfo.Request(TWI_Certificate_Association, &report, nullptr);
      if (!result) ZLOG(ZLVL_ERROR, "Falha na webInfo.Request\n");
    }
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// Resets the request state and runs CheckVersion. The trace shows the flag, or 0 for a null
// pointer, together with Request_CodErro.
bool TMVConex::Request_VersionCheck(uint8_t* newVersion, TZeltaJSON* infoGetNewVersion) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s newVersion=[%p] infoGetNewVersion=[%p]>\n", __func__, static_cast<void*>(newVersion),
       static_cast<void*>(infoGetNewVersion));
  Request_Clear();
  const bool result = CheckVersion(newVersion, infoGetNewVersion);
  ZLOG(ZLVL_TRACE, "</%s NewVersion=[%d] CodErro=[%llu] result=[%d]>\n", __func__, newVersion ? *newVersion : 0,
       static_cast<unsigned long long>(Request_CodErro), result ? 1 : 0);
  return result;
}

bool TMVConex::CheckVersion(uint8_t* newVersion, TZeltaJSON* infoGetNewVersion) {
  if (newVersion == nullptr || infoGetNewVersion == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, NewVersion=[%p] infoGetNewVersion=[%p]\n", static_cast<void*>(newVersion),
         static_cast<void*>(infoGetNewVersion));
    return false;
  }
  const TMVConexService service{"URL_VerCheck", &TModAppConfig::URL_VerCheck, true, nullptr};
  TZeltaJSON msgReturn;
  // Once this request succeeds, *newVersion is set to 0. It becomes 1 only if the answer passes
  // Request_CheckReturn. A rejected answer still returns true when Request_CodErro is 204, meaning
  // no newer version.
  if (!Request_AuthenticatedGet("Request_VersionCheck", service, MV_MAX_ANSWER_VERSION, &msgReturn)) return false;
  *newVersion = 0;
  // No newer version is an answer too: the provider says so with 204.
  if (!Request_CheckReturn(&msgReturn, infoGetNewVersion)) return Request_CodErro == 204;
  *newVersion = 1;
  // Request_MsgErro is reused here as the notice for the user, built from the product's brand
  // name. infoGetNewVersion keeps the answer's content for DownloadVersion.
  TZeltaMemory productName;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  Request_MsgErro.Clear();
  Request_MsgErro.AddFormat(
      "Existe uma nova vers\xE3o para o %s Desktop.\nPara realizar a atualiza\xE7\xE3o clique em \"Atualizar\"",
      productName.Text());
  return true;
}

// Resets the request state and runs DownloadVersion. skip is forwarded unchanged into the request
// body.
bool TMVConex::Request_VersionDownload(TMVIdentify* identity, TZeltaJSON* infoGetNewVersion, uint64_t skip) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s identity=[%p] infoGetNewVersion=[%p] skip=[%llu]>\n", __func__, static_cast<void*>(identity),
       static_cast<void*>(infoGetNewVersion), static_cast<unsigned long long>(skip));
  Request_Clear();
  const bool result = DownloadVersion(identity, infoGetNewVersion, skip);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// Needs the "hash" member of the answer that CheckVersion stored in infoGetNewVersion, so a
// version check must come first. A null infoGetNewVersion or a missing hash fails before any
// request is made.
bool TMVConex::DownloadVersion(TMVIdentify* identity, TZeltaJSON* infoGetNewVersion, uint64_t skip) {
  const char* hash = nullptr;
  if (infoGetNewVersion == nullptr || (hash = TMVConex_MemberText(infoGetNewVersion, 0, "hash")) == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, infoGetNewVersion=[%p] hash=[%p]\n", static_cast<void*>(infoGetNewVersion),
         static_cast<const void*>(hash));
    return false;
  }
  TZeltaMemory hex;
  // A null identity falls back to the owner's. The request is refused when neither has a built
  // identity.
  if (!TMVConex_IdentityHex(TMVConex_PickIdentity(this, identity), &hex)) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvIdentify=[%p] sem identidade\n", static_cast<void*>(identity));
    return false;
  }
  const TMVConexService service{"URL_VerDownload", &TModAppConfig::URL_VerDownload, true, nullptr};
  TZeltaMemory url, header;
  // Request_Authenticated only builds the URL and the authorisation header. The body below is what
  // this download actually posts.
  if (!Request_Authenticated("Request_VersionDownload", service, &url, &header)) return false;
  TZeltaJSON body;
  if (!body.Add("skip", skip) || !body.Add("hash", hash) || !body.Add("dna", hex.Text()) ||
      !body.Add("System", kSystemName) || !body.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do dataSend\n");
    return false;
  }
  // The file goes to the caller's write filter as it arrives; nothing is kept here.
  ConexHTTP.ContentType = ZHTTP_CONTENT_JSON;
  // The file goes to the write filter, which bounds it by the version's size.
  ConexHTTP.MaxReplyBytes = 0;
  // Download mode is on only for this one request and is switched off whatever the result. Later
  // requests on the shared ConexHTTP then get their replies in memory again.
  ConexHTTP.SetDownloadMode(true);
  // The encoded body goes as DataJSON, and there is no reply buffer because the file goes to the
  // write filter.
  const bool result =
      ConexHTTP.Request(true, url.Text(), &body.DataJSON, static_cast<TZeltaMemory*>(nullptr), &header, CAFile());
  ConexHTTP.SetDownloadMode(false);
  if (!result)
    ZLOG(ZLVL_ERROR, "Falha no request do 'URL_VerDownload', HttpCodeResponse=[%d]\n", ConexHTTP.HttpCodeResponse);
  return result;
}

// Resets the request state, then loads the devices. The trace logs count 0 for a null list.
bool TMVConex::Request_ListDisp(TListDispositivos* list) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s list=[%p]>\n", __func__, static_cast<void*>(list));
  Request_Clear();
  const bool result = LoadDeviceList(list);
  ZLOG(ZLVL_TRACE, "</%s count=[%u] result=[%d]>\n", __func__, static_cast<unsigned>(list ? list->Count() : 0),
       result ? 1 : 0);
  return result;
}

bool TMVConex::LoadDeviceList(TListDispositivos* list) {
  if (list == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, list=[%p]\n", static_cast<void*>(list));
    return false;
  }
  // Plain URL form with the owner's identity.
  const TMVConexService service{"URL_ListDisp", &TModAppConfig::URL_ListDisp, false, nullptr};
  TZeltaJSON msgReturn, dataContent;
  if (!Request_AuthenticatedGet("Request_ListDisp", service, MV_MAX_ANSWER_DEVICES, &msgReturn)) return false;
  if (!Request_CheckReturn(&msgReturn, &dataContent)) {
    ZLOG(ZLVL_ERROR, "Falha no Request_CheckReturn do 'URL_ListDisp'\n");
    return false;
  }
  // As with certificates, the list is emptied only after the answer has been accepted.
  list->Clear();
  const uint64_t count = dataContent.GetQtdArray();
  for (uint64_t i = 0; i < count; ++i) {
    UpdateState(TMVJobState::Progress, static_cast<uint32_t>(i), static_cast<uint32_t>(count));
    TDispositivo* device = list->AddNewDisp();
    // A device that cannot be allocated is skipped and the loop goes on. Unlike the certificate
    // list, the call still returns true.
    if (device == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha ao alocar newDisp\n");
      continue;
    }
    // Members that are absent or JSON null reach SetInfo as null pointers.
    device->SetInfo(TMVConex_MemberText(&dataContent, i, "imei"), TMVConex_MemberText(&dataContent, i, "name"),
                    TMVConex_MemberText(&dataContent, i, "associationDate"),
                    TMVConex_MemberText(&dataContent, i, "nickname"));
  }
  return true;
}

// ---- the authenticated request ----

bool TMVConex::Request_Authenticated(const char* operation, const TMVConexService& service, TZeltaMemory* url,
                                     TZeltaMemory* header) {
  // Checks the authentication token with the same arguments Request_TokenAuthentication uses right
  // after storing a new token. No URL is built when this check fails.
  if (!Request_CheckTokenCode(true, false, false)) {
    ZLOG(ZLVL_ERROR, "Erro ao Verificar o TOKEN na %s\n", operation);
    return false;
  }
  TModAppConfig* config = TMVConex_Config(operation);
  if (config == nullptr) return false;
  // The pointer-to-member picks the base URL from the configuration, for example URL_ListCert for
  // the certificate list. The && means the header is built only after the URL succeeded.
  return TMVConex_BuildURL(this, (config->*service.Base).Text(), service.VersionForm, service.Identity, url) &&
         AuthHeader(header);
}

bool TMVConex::Request_AuthenticatedGet(const char* operation, const TMVConexService& service,
                                        uint64_t maxReplyBytes, TZeltaJSON* msgReturn) {
  TZeltaMemory url, header;
  if (!Request_Authenticated(operation, service, &url, &header)) return false;
  // The bound is set on every request because ConexHTTP is shared and each service has its own
  // limit. DownloadVersion, for instance, sets 0.
  ConexHTTP.MaxReplyBytes = maxReplyBytes;
  // A GET request (first argument false) with no body. The answer is parsed into msgReturn.
  if (!ConexHTTP.Request(false, url.Text(), static_cast<TZeltaJSON*>(nullptr), msgReturn, &header, CAFile())) {
    ZLOG(ZLVL_ERROR, "Falha no request do '%s', HttpCodeResponse=[%d]\n", service.Name, ConexHTTP.HttpCodeResponse);
    return false;
  }
  return true;
}
