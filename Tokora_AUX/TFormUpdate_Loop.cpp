// TFormUpdate: the worker's loop and the version check.
#include <cerrno>
#include <cstdlib>

#include "ROvuraVovozav.h"
#include "TFormUpdate.h"
#include "TMVGlobals.h"
#include "TMVUpdateVerify.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIWaitAnimation.h"
#include "TZeltaRotPadroes.h"

namespace {

const char kTextNoVersion[] = "Nenhuma Atualiza\xE7\xE3o Disponivel";
const char kTextNoTransferMessage[] = "Falha na comunica\xE7\xE3o com o servidor.";

// A "size" of 1 to 4 GiB - 1 bytes, digits only; 0 for anything else.
uint32_t ParseSize(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > UINT32_MAX) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

bool TFormUpdate::OnExecuteLoop() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", __func__, static_cast<void*>(this));
  bool result = true;
  while (MainLoopInExecute()) {
    ZLOG(ZLVL_INFO, "##### Aguardando Cliente Executar Alguma A\xE7\xE3o\n");
    if (!semExecuteAction.Wait(TZeltaSemaphore::kWaitForever) || !FormInExecute.load()) continue;
    const TUpdateState state = UpdateState.load();
    ZLOG(ZLVL_INFO, "Processando UpdateState=[%d]\n", static_cast<int>(state));
    bool ran = true;
    // The busy indicator turns while the check runs (see AtualizaForm for why it starts here).
    if (state == US_CheckAndDownload || state == US_Verifying) aWait->SetEnable(true);
    if (state == US_CheckAndDownload || state == US_Verifying)
      result = ExecuteCheckAndVerify();
    else if (state == US_Downloading)
      result = ExecuteDownload();
    else
      ran = false;
    if (!result || UpdateState.load() != US_Downloading) FileDownload.Close();
    if (ran && !result && FormInExecute.load()) {
      ROvuraVovozav* client = mvClient;
      uint32_t code = client ? static_cast<uint32_t>(client->Conex.Request_CodErro) : 0;
      const char* message = client ? client->Conex.Request_MsgErro.Text() : "";
      if (code == 0 && client) code = static_cast<uint32_t>(client->Conex.ConexHTTP.HttpCodeResponse);
      if (message == nullptr || *message == '\0') message = kTextNoTransferMessage;
      ZLOG(ZLVL_ERROR,
           "Erro na execu\xE7\xE3o, HasExecuteAction=[%d] result=[%d] Request_CodErro=[%d] Request_MsgErro=[%s]\n",
           ran ? 1 : 0, result ? 1 : 0, static_cast<int>(code), message);
      ErrorDetail.Clear();
      ErrorDetail.AddFormat("C\xF3" "digo do Erro: '%d'\n%s", static_cast<int>(code), message);
      SetNewState(US_Error);
    }
    // A bad file goes; a transfer that merely stopped leaves its part for the next run to continue.
    if (FileNameDownload.Count() > 0 && (UpdateState.load() == US_Error || !result)) {
      FileDownload.Close();
      TZeltaFileInfo info;
      if (DeleteDownload || (info.LoadInfo(FileNameDownload.Text()) && info.Size == 0)) DiscardDownloadFile();
    }
    DeleteDownload = false;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TFormUpdate::ExecuteCheckAndVerify() {
  ZTRACE();
  ROvuraVovozav* client = mvClient;
  ZLOG(ZLVL_TRACE, "<%s mvClient=[%p]>\n", __func__, static_cast<void*>(client));
  HashDownload.Clear();
  FileDownload.Close();
  FileNameDownload.Clear();
  SignatureDownload.Clear();
  DeleteDownload = false;
  if (client == nullptr || !client->Load_VersionCheck_Thread(&client->Identify)) {
    ZLOG(ZLVL_TRACE, "</%s result=[0]>\n", __func__);
    return false;
  }
  const bool opening = UpdateState.load() == US_Verifying;
  TZeltaJSON* version = &client->infoGetNewVersion;
  const char* hash = version->GetValue("hash");
  const char* signature = version->GetValue("signature");
  TZeltaMemory productName;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  ErrorDetail.Clear();
  if (!client->NewVersion) {
    if (opening) {
      NoVersionFound = true;
      RetryAsUpdate = true;
    }
    ErrorDetail.Add(kTextNoVersion);
  } else if ((DownloadSize = ParseSize(version->GetValue("size"))) == 0) {
    // The file is checked against its announced size: without one nothing could be checked.
    ErrorDetail.Add("Campo 'size' invalido");
  } else if (hash == nullptr || *hash == '\0') {
    ErrorDetail.Add("Campo 'hash' invalido");
  } else if (!TMVUpdateVerify_DecodeBase64(hash, &HashDownload) || HashDownload.Count() != 16) {
    HashDownload.Clear();
    ErrorDetail.Add("Falha ao decodificar HASH.");
  } else if (!opening && !TMVUpdateVerify_HasKey()) {
    ErrorDetail.Add(TMVUpdateVerify_Text(UVC_NoKey));
  } else if (!opening && (signature == nullptr || *signature == '\0')) {
    ErrorDetail.Add(TMVUpdateVerify_Text(UVC_NoSignature));
  } else if (!opening && !TMVUpdateVerify_DecodeBase64(signature, &SignatureDownload)) {
    ErrorDetail.Add(TMVUpdateVerify_Text(UVC_BadSignatureText));
  } else {
    SignatureDownload.Clear();
    if (signature) SignatureDownload.Add(signature);
    FileNameDownload.AddFormat("%s/%s_%s%s", PathTemp.Text(), productName.Text(), HashDownload.GetResultHexAscii(),
                               TMVUpdateVerify_PackageExtension());
    // The file is made only once the user asked for the update.
    if (!opening && !FileDownload.Open(FileNameDownload.Text(), "a+b")) {
      ErrorDetail.AddFormat("Falha ao tentar abrir arquivo local.\nArquivo '%s'", FileNameDownload.Text());
      FileNameDownload.Clear();
    }
  }
  if (ErrorDetail.Count() > 0)
    SetNewState(US_Error);
  else
    SetNewState(opening ? US_UpdateAvailable : US_Downloading);
  ZLOG(ZLVL_TRACE, "</%s result=[1]>\n", __func__);
  return true;
}
