// TMVUpdateEngine: construction, Stop, and the version check with the announcement it reads.
#include "TMVUpdateEngine.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>

#include "ROvuraVovozav.h"
#include "TMVUpdateFiles.h"
#include "TMVUpdateVerify.h"
#include "TMVUpdateVersion.h"
#include "TModAppConfig.h"
#include "TZeltaDateTime.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Fetch adds this margin of 16 * 1024 * 1024 = 16,777,216 bytes to the room it needs for the rest
// of the download and its copy.
const uint64_t kDefaultSpaceMargin = 16 * 1024 * 1024;
// An MD5 digest is 16 bytes, so ReadOffer refuses a "hash" whose Base64 decodes to any other
// length.
const size_t kMD5Length = 16;
// A check removes the copies older than this: their installers have had a day to read them.
const int64_t kCopyMaxAgeSeconds = 24 * 60 * 60;

const char kTextBadSize[] = "Campo 'size' invalido";
const char kTextSizeOverLimit[] = "Tamanho anunciado da atualiza\xE7\xE3o \xE9 maior que o permitido.";
const char kTextBadHashField[] = "Campo 'hash' invalido";

// A "size" of digits only, from 1 up; 0 for anything else.
uint64_t ParseSize(const char* text) {
  // The first character must be a digit, so text that strtoull would still take, such as " 5",
  // "+5" or "-1" (which would wrap to a huge value), gives 0 instead.
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  // errno catches overflow (ERANGE), and the end check rejects trailing text: "12kb" gives 0. A
  // plain "0" also gives 0, which the caller refuses just the same.
  if (errno != 0 || *end != '\0') return 0;
  return static_cast<uint64_t>(value);
}

// The connection's abort check for the time of one step.
struct TStopDuring {
  // The destructor clears both fields, so no later request on the shared connection calls back
  // into this engine.
  TZeltaConexHTTP* Http;
  TStopDuring(TZeltaConexHTTP* http, TMVUpdateEngine* engine) : Http(http) {
    Http->ParamAbortFunction = engine;
    Http->AbortFunction = TMVUpdateEngine::AbortCheck;
  }
  ~TStopDuring() {
    Http->AbortFunction = nullptr;
    Http->ParamAbortFunction = nullptr;
  }
};

}  // namespace

// StopEvent is non-blocking, so Stop's write never blocks, and close-on-exec, so the spawned
// handler does not inherit it.
TMVUpdateEngine::TMVUpdateEngine(ROvuraVovozav* client)
    : RunningVersion(QVRP.myAPP_ProductVersion),
      MaxSize(TMVUpdateVerify_MaxSize()),
      SpaceMargin(kDefaultSpaceMargin),
      PublicKeyPem(nullptr),
      FreeBytes(TMVUpdateFiles_FreeBytes),
      OpenHandler("xdg-open"),
      Client(client),
      Stopping(false),
      StopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      ProgressHook(nullptr),
      ProgressContext(nullptr),
      FetchFailure(TMVUpdateResult::Refused),
      HasOffer(false),
      OfferSize(0),
      DownloadFd(-1),
      DownloadHeld(0),
      HandOverLock(-1) {
  // StopEvent stays -1, and Stop then only sets Stopping.
  if (StopEvent < 0) ZLOG(ZLVL_ERROR, "Falha no eventfd, errno=[%d]\n", errno);
  // The module folder's "tmp", made (0700) and checked only when a download needs it.
  const char* modulePath = QVRP.myAPP_ModulePath;
  // On failure PathTemp stays empty, and Download refuses any PathTemp that does not start with
  // '/'.
  if (modulePath == nullptr || *modulePath == '\0' || !PathTemp.AddFormat("%s/tmp", modulePath))
    ZLOG(ZLVL_ERROR, "Falha ao obter a pasta temporaria\n");
}

TMVUpdateEngine::~TMVUpdateEngine() {
  if (DownloadFd >= 0) close(DownloadFd);
  ReleaseHandOverLock();
  if (StopEvent >= 0) close(StopEvent);
}

// The flag is set before the event is written, so whatever wakes on StopEvent already sees
// StopRequested true.
void TMVUpdateEngine::Stop() {
  Stopping.store(true);
  if (StopEvent >= 0) {
    const uint64_t one = 1;
    // EAGAIN means the counter is already at its limit; the event is still readable, so the signal
    // is not lost.
    if (write(StopEvent, &one, sizeof(one)) < 0 && errno != EAGAIN)
      ZLOG(ZLVL_ERROR, "Falha ao sinalizar a parada, errno=[%d]\n", errno);
  }
}

// Static so it fits the connection's callback, with the engine passed as its parameter. A null
// engine never aborts.
bool TMVUpdateEngine::AbortCheck(void* engine) {
  return engine != nullptr && static_cast<TMVUpdateEngine*>(engine)->StopRequested();
}

void TMVUpdateEngine::SetProgress(TMVUpdateProgress hook, void* context) {
  ProgressHook = hook;
  ProgressContext = context;
}

// Check clears the offer first, so HandOverFolderText is empty and the engine's own earlier copy
// is no longer spared by the removal that follows.
void TMVUpdateEngine::ClearOffer() {
  HasOffer = false;
  OfferVersion.Clear();
  OfferSize = 0;
  OfferMD5.Clear();
  OfferSignature.Clear();
  FileName.Clear();
  DownloadPathText.Clear();
  ReleaseHandOverLock();
  HandOverFolderText.Clear();
  HandOverFile.Clear();
}

// Replaces any earlier detail and returns Refused, so callers can return Refuse(...) directly.
TMVUpdateResult TMVUpdateEngine::Refuse(const char* detail) {
  DetailText.Clear();
  DetailText.Add(detail);
  ZLOG(ZLVL_ERROR, "Atualizacao recusada, Detail=[%s]\n", detail);
  return TMVUpdateResult::Refused;
}

// Check and Fetch reset HttpCodeResponse before each request, so only a status from that request
// counts here.
bool TMVUpdateEngine::ProviderAnswered() const {
  return Client != nullptr && (Client->Conex.Request_CodErro != 0 || Client->Conex.ConexHTTP.HttpCodeResponse != 0);
}

TMVUpdateResult TMVUpdateEngine::RequestFailure() {
  // A transfer cut by AbortCheck also fails, and it is reported as Stopped, not as a request
  // failure.
  if (StopRequested()) return TMVUpdateResult::Stopped;
  DetailText.Clear();
  if (!ProviderAnswered()) {
    // Refused, cut, or its certificate not trusted: no code came to show, and the connection's
    // generic text would call it an internal error.
    ZLOG(ZLVL_ERROR, "Sem resposta do servidor, ResultCurl=[%d]\n",
         Client ? static_cast<int>(Client->Conex.ConexHTTP.ResultCurl) : 0);
    DetailText.Add(TMVConex_TextNoConnection);
    return TMVUpdateResult::RequestFailed;
  }
  uint32_t code = static_cast<uint32_t>(Client->Conex.Request_CodErro);
  const char* message = Client->Conex.Request_MsgErro.Text();
  // The envelope's code comes first; the HTTP status is used only when that code is 0. For
  // example, code 0 with status 404 puts 404 in the detail.
  if (code == 0) code = static_cast<uint32_t>(Client->Conex.ConexHTTP.HttpCodeResponse);
  ZLOG(ZLVL_ERROR, "Erro na execu\xE7\xE3o, Request_CodErro=[%d] Request_MsgErro=[%s]\n", static_cast<int>(code), message);
  DetailText.AddFormat("C\xF3" "digo do Erro: '%d'\n%s", static_cast<int>(code), message);
  return TMVUpdateResult::RequestFailed;
}

TMVUpdateResult TMVUpdateEngine::Check(bool beforeDownload) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s mvClient=[%p] beforeDownload=[%d]>\n", __func__, static_cast<void*>(Client),
       beforeDownload ? 1 : 0);
  // A refused or failed check leaves no offer, and Download refuses when HasOffer is false.
  ClearOffer();
  DetailText.Clear();
  TMVUpdateResult result;
  if (StopRequested()) {
    result = TMVUpdateResult::Stopped;
  } else {
    // The system clock, the time the file system gives the copies.
    RemoveHandOvers(static_cast<int64_t>(RTC_GetDateTimeStamp_MS() / 1000) - kCopyMaxAgeSeconds);
    if (Client == nullptr) {
      result = RequestFailure();
    } else {
      bool answered;
      {
        TStopDuring stop(&Client->Conex.ConexHTTP, this);
        // A request that fails before its transfer leaves the status as it was: none of an
        // earlier request may pass for this one's answer.
        Client->Conex.ConexHTTP.HttpCodeResponse = 0;
        answered = Client->Load_VersionCheck_Thread(&Client->Identify);
      }
      // A Stop that arrives after the answer still ends the step as Stopped, without reading the
      // offer.
      result = !answered ? RequestFailure() : StopRequested() ? TMVUpdateResult::Stopped : ReadOffer(beforeDownload);
    }
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}

TMVUpdateResult TMVUpdateEngine::ReadOffer(bool beforeDownload) {
  // The client found nothing newer, so none of the answer's fields are read.
  if (!Client->NewVersion) return TMVUpdateResult::NoNewVersion;
  TZeltaJSON* answer = &Client->infoGetNewVersion;
  const char* version = answer->GetValue("version");
  const char* hash = answer->GetValue("hash");
  const char* signature = answer->GetValue("signature");
  TMVUpdateVersion parsed;
  if (!TMVUpdateVersion_Parse(version, &parsed)) return Refuse(TMVUpdateVerify_Text(UVC_NoVersion));
  // A replayed older (or the same) release is no update, however well it is signed.
  if (!TMVUpdateVersion_IsNewer(version, RunningVersion)) {
    ZLOG(ZLVL_INFO, "Versao oferecida nao e mais nova, version=[%s] RunningVersion=[%s]\n", version,
         RunningVersion ? RunningVersion : "");
    return TMVUpdateResult::NoNewVersion;
  }
  // The file is checked against its announced size: without one nothing could be checked.
  const uint64_t size = ParseSize(answer->GetValue("size"));
  if (size == 0) return Refuse(kTextBadSize);
  if (size > MaxSize) {
    ZLOG(ZLVL_ERROR, "Tamanho anunciado acima do limite, size=[%llu] MaxSize=[%llu]\n",
         static_cast<unsigned long long>(size), static_cast<unsigned long long>(MaxSize));
    return Refuse(kTextSizeOverLimit);
  }
  if (hash == nullptr || *hash == '\0') return Refuse(kTextBadHashField);
  if (!TMVUpdateVerify_DecodeBase64(hash, &OfferMD5) || OfferMD5.Count() != kMD5Length) {
    // The decode may have written bytes before failing, so they are cleared.
    OfferMD5.Clear();
    return Refuse(TMVUpdateVerify_Text(UVC_BadHash));
  }
  if (beforeDownload) {
    TZeltaMemory decoded;
    // The signature is only decoded here to test its text; it is kept as Base64 and checked
    // against the file in VerifyAndCopy.
    if (PublicKeyPem == nullptr && !TMVUpdateVerify_HasKey()) return Refuse(TMVUpdateVerify_Text(UVC_NoKey));
    if (signature == nullptr || *signature == '\0') return Refuse(TMVUpdateVerify_Text(UVC_NoSignature));
    if (!TMVUpdateVerify_DecodeBase64(signature, &decoded)) return Refuse(TMVUpdateVerify_Text(UVC_BadSignatureText));
    OfferSignature.Add(signature);
  }
  TZeltaMemory productName;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  OfferVersion.Add(version);
  OfferSize = size;
  // The name comes from the product and the hex MD5, so the same release always maps to the same
  // download name. Fetch relies on this to continue a partial file.
  FileName.AddFormat("%s_%s%s", productName.Text(), OfferMD5.GetResultHexAscii(), TMVUpdateVerify_PackageExtension());
  DownloadPathText.AddFormat("%s/%s", PathTemp.Text(), FileName.Text());
  // Only a check made before the download arms Download. The check made when the window opens
  // reports NewVersion, but Download still refuses after it.
  HasOffer = beforeDownload;
  return TMVUpdateResult::NewVersion;
}
