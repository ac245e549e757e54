// TMVUpdateEngine: the download into "tmp", its write filter, and the check of the file on one
// descriptor with the copy of the checked bytes.
//
// Order, each step only after the one before it held:
//   "tmp" checked and opened -> free space for the rest and the copy -> the download opened
//   (a part that cannot be continued removed) -> the rest requested from the part's size ->
//   the file opened once for the check -> the copy made, while it is read, in a new locked folder
//   inside the open "tmp" -> the download removed
#include <errno.h>
#include <unistd.h>

#include "ROvuraVovozav.h"
#include "TMVUpdateEngine.h"
#include "TMVUpdateFiles.h"
#include "TMVUpdateVerify.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

const char kTextUnsafeFolder[] =
    "A pasta tempor\xE1ria n\xE3o \xE9 segura e a atualiza\xE7\xE3o n\xE3o foi baixada.\nPasta '%s'";
const char kTextNoSpace[] =
    "N\xE3o h\xE1 espa\xE7o livre suficiente para baixar a atualiza\xE7\xE3o.\nPasta '%s'";
const char kTextOpenFailed[] = "Falha ao tentar abrir arquivo local.\nArquivo '%s'";
const char kTextTooLarge[] = "O arquivo recebido \xE9 maior que o anunciado.";
const char kTextWriteFailed[] = "Falha ao salvar dados no arquivo.";
const char kTextNoOffer[] = "Nenhuma atualiza\xE7\xE3o verificada para baixar.";

int32_t WriteFilter(void* engine, char* data, uint64_t length) {
  if (engine == nullptr || data == nullptr || length == 0) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, DataRecv=[%p] LenDataRecv=[%llu] Engine=[%p]\n", static_cast<void*>(data),
         static_cast<unsigned long long>(length), engine);
    return ZHTTP_WRITE_ABORT;
  }
  return static_cast<TMVUpdateEngine*>(engine)->WriteChunk(data, length);
}

// The write filter and abort check on the client's connection for one download, cleared on
// every way out.
struct TDownloadFilter {
  TZeltaConexHTTP* Http;
  TDownloadFilter(TZeltaConexHTTP* http, TMVUpdateEngine* engine) : Http(http) {
    Http->ParamWriteFunction = engine;
    Http->WriteFunction = WriteFilter;
    Http->WriteFilterOnlyStatus200 = 1;
    Http->ParamAbortFunction = engine;
    Http->AbortFunction = TMVUpdateEngine::AbortCheck;
  }
  ~TDownloadFilter() {
    Http->WriteFunction = nullptr;
    Http->ParamWriteFunction = nullptr;
    Http->WriteFilterOnlyStatus200 = 0;
    Http->AbortFunction = nullptr;
    Http->ParamAbortFunction = nullptr;
  }
};

// Closes the folder descriptor on every way out of Download.
struct TFolderCloser {
  int Fd;
  ~TFolderCloser() {
    if (Fd >= 0) close(Fd);
  }
};

}  // namespace

TMVUpdateResult TMVUpdateEngine::Download() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s FileName=[%s] size=[%llu]>\n", __func__, FileName.Text(),
       static_cast<unsigned long long>(OfferSize));
  DetailText.Clear();
  ReleaseHandOverLock();
  HandOverFolderText.Clear();
  HandOverFile.Clear();
  TMVUpdateResult result;
  TMVUpdateFolderCheck why = UFC_Ok;
  TFolderCloser folder{-1};
  if (StopRequested()) {
    result = TMVUpdateResult::Stopped;
  } else if (!HasOffer || Client == nullptr) {
    result = Refuse(kTextNoOffer);
  } else if (PathTemp.Text()[0] != '/' || (folder.Fd = TMVUpdateFiles_OpenFolder(PathTemp.Text(), &why)) < 0) {
    TZeltaMemory detail;
    detail.AddFormat(kTextUnsafeFolder, PathTemp.Text());
    result = Refuse(detail.Text());
  } else {
    result = Fetch(folder.Fd) ? VerifyAndCopy(folder.Fd) : FetchFailure;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}

bool TMVUpdateEngine::Fetch(int folder) {
  const char* name = FileName.Text();
  // Room for the rest of the file and for its copy, decided before anything is written.
  uint64_t held = TMVUpdateFiles_HeldBytes(folder, name, OfferSize);
  const uint64_t needed = (OfferSize - held) + OfferSize + SpaceMargin;
  uint64_t free = 0;
  if (FreeBytes == nullptr || !FreeBytes(folder, &free) || free < needed) {
    ZLOG(ZLVL_ERROR, "Espaco livre insuficiente, PathTemp=[%s] free=[%llu] needed=[%llu]\n", PathTemp.Text(),
         static_cast<unsigned long long>(free), static_cast<unsigned long long>(needed));
    TZeltaMemory detail;
    detail.AddFormat(kTextNoSpace, PathTemp.Text());
    FetchFailure = Refuse(detail.Text());
    return false;
  }
  DownloadFd = TMVUpdateFiles_OpenDownload(folder, name, OfferSize, &held);
  if (DownloadFd < 0) {
    TZeltaMemory detail;
    detail.AddFormat(kTextOpenFailed, DownloadPathText.Text());
    FetchFailure = Refuse(detail.Text());
    return false;
  }
  DownloadHeld = held;
  WriteFailure.Clear();
  Progress();
  bool received = true;
  if (held < OfferSize) {
    TDownloadFilter filter(&Client->Conex.ConexHTTP, this);
    // Only this request's status may tell whether the provider answered.
    Client->Conex.ConexHTTP.HttpCodeResponse = 0;
    ZLOG(ZLVL_INFO, "ProgressDownloadParam=[%p] this=[%p] skip=[%llu]\n", Client->Conex.ConexHTTP.ParamWriteFunction,
         static_cast<void*>(this), static_cast<unsigned long long>(held));
    received = Client->Load_VersionDownload(&Client->Identify, &Client->infoGetNewVersion, held);
  }
  if (close(DownloadFd) != 0 && received) {
    ZLOG(ZLVL_ERROR, "Falha ao fechar o arquivo de download, errno=[%d]\n", errno);
    WriteFailure.Add(kTextWriteFailed);
    received = false;
  }
  DownloadFd = -1;
  if (received) return true;
  if (StopRequested()) {
    FetchFailure = TMVUpdateResult::Stopped;
  } else if (WriteFailure.Count() > 0) {
    // The file itself is bad (longer than announced, or not all written): it goes.
    TMVUpdateFiles_Remove(folder, name);
    FetchFailure = Refuse(WriteFailure.Text());
  } else {
    // A transfer that merely stopped leaves its part for the next run to continue; an empty one goes.
    if (TMVUpdateFiles_HeldBytes(folder, name, OfferSize) == 0) TMVUpdateFiles_Remove(folder, name);
    FetchFailure = RequestFailure();
  }
  return false;
}

TMVUpdateResult TMVUpdateEngine::VerifyAndCopy(int folder) {
  const char* name = FileName.Text();
  TZeltaMemory prefix;
  HandOverPrefix(&prefix);
  TMVUpdateCheck check = UVC_ReadFailed;
  // The one descriptor everything is judged and copied from: what is at the name later is never read.
  const int fd = TMVUpdateFiles_OpenForCheck(folder, name);
  if (fd >= 0) {
    // Locked from here until its hand-over ends, so that no other program's removal takes it.
    const int copy = TMVUpdateFiles_MakeHandOver(folder, PathTemp.Text(), prefix.Text(), name, &HandOverFolderText,
                                                 &HandOverFile, &HandOverLock);
    if (copy < 0) {
      check = UVC_CopyFailed;
    } else {
      check = TMVUpdateVerify_Descriptor(fd, OfferSize, &OfferMD5, OfferVersion.Text(), OfferSignature.Text(), copy,
                                         PublicKeyPem);
      if (close(copy) != 0 && check == UVC_Ok) check = UVC_CopyFailed;
    }
    // Checked and copied, or refused: the download goes either way, unless another file took its name.
    TMVUpdateFiles_RemoveIfSame(folder, name, fd);
    close(fd);
  } else {
    TMVUpdateFiles_Remove(folder, name);
  }
  if (check != UVC_Ok) {
    RemoveOwnHandOver(folder);
    return Refuse(TMVUpdateVerify_Text(check));
  }
  ZLOG(ZLVL_INFO, "Atualizacao verificada, version=[%s] HandOverPath=[%s]\n", OfferVersion.Text(), HandOverFile.Text());
  return TMVUpdateResult::Verified;
}

int32_t TMVUpdateEngine::WriteChunk(const char* data, uint64_t length) {
  if (StopRequested() || DownloadFd < 0) return ZHTTP_WRITE_ABORT;
  if (length > OfferSize - DownloadHeld) {
    ZLOG(ZLVL_ERROR, "Arquivo maior que o anunciado, LenFile=[%llu] LenDataRecv=[%llu] DownloadSize=[%llu]\n",
         static_cast<unsigned long long>(DownloadHeld), static_cast<unsigned long long>(length),
         static_cast<unsigned long long>(OfferSize));
    WriteFailure.Clear();
    WriteFailure.Add(kTextTooLarge);
    return ZHTTP_WRITE_ABORT;
  }
  if (!TMVUpdateFiles_WriteAll(DownloadFd, data, length)) {
    ZLOG(ZLVL_ERROR, "Falha ao salvar dados no arquivo, errno=[%d]\n", errno);
    WriteFailure.Clear();
    WriteFailure.Add(kTextWriteFailed);
    return ZHTTP_WRITE_ABORT;
  }
  DownloadHeld += length;
  Progress();
  // Nothing of the file is kept by the transport.
  return 0;
}

void TMVUpdateEngine::Progress() {
  if (ProgressHook) ProgressHook(ProgressContext, DownloadHeld, OfferSize);
}
