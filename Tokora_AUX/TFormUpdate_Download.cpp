// TFormUpdate: the download into the "tmp" folder, its write filter and the check of the file
// before it is handed over.
#include "ROvuraVovozav.h"
#include "TFormUpdate.h"
#include "TMVGlobals.h"
#include "TMVUpdateVerify.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIProgressBar.h"

namespace {

// Recorded by WriteDownloadChunk when a chunk would carry the file past the size given for it;
// ExecuteDownload then shows it as the error detail and deletes the file.
const char kTextTooLarge[] = "O arquivo recebido \xE9 maior que o anunciado.";
const char kTextWriteFailed[] = "Falha ao salvar dados no arquivo.";

// The write filter and abort check on the client's connection for one download, cleared on
// every way out.
struct TDownloadFilter {
  // The client's connection, borrowed for one download; the destructor resets what the constructor
  // set on it, so the connection calls nothing of this form after the request.
  TZeltaConexHTTP* Http;
  // The form is the parameter of both callbacks: chunks go to TFormUpdate_ExecuteDownloadProgress,
  // and TFormUpdate_DownloadAbort asks it whether to stop.
  TDownloadFilter(TZeltaConexHTTP* http, TFormUpdate* form) : Http(http) {
    Http->ParamWriteFunction = form;
    Http->WriteFunction = TFormUpdate_ExecuteDownloadProgress;
    Http->WriteFilterOnlyStatus200 = 1;
    Http->ParamAbortFunction = form;
    Http->AbortFunction = TFormUpdate_DownloadAbort;
  }
  ~TDownloadFilter() {
    Http->WriteFunction = nullptr;
    Http->ParamWriteFunction = nullptr;
    Http->WriteFilterOnlyStatus200 = 0;
    Http->AbortFunction = nullptr;
    Http->ParamAbortFunction = nullptr;
  }
};

}  // namespace

// Returns false only with no client, or when the request failed with no reason recorded by the
// write callback (or after the window stopped running); every failure that reaches the error state
// returns true.
bool TFormUpdate::ExecuteDownload() {
  ZTRACE();
  ROvuraVovozav* client = mvClient;
  ZLOG(ZLVL_TRACE, "<%s mvClient=[%p]>\n", __func__, static_cast<void*>(client));
  if (client == nullptr) return false;
  DownloadFailure.Clear();
  bool result = true;
  // A part longer than the file cannot be continued: it starts again.
  uint64_t held = FileDownload.Seek(0, 2) ? FileDownload.Size() : UINT64_MAX;
  // Seek(0, 2) goes to the end, so held is the part already on disk. Example: announced 1000, part
  // 1200, so the file is reopened with "wb", emptied, and held becomes 0.
  if (held != UINT64_MAX && held > DownloadSize) {
    ZLOG(ZLVL_ERROR, "Arquivo parcial maior que o anunciado, recomecando, LenFile=[%llu]\n",
         static_cast<unsigned long long>(held));
    FileDownload.Close();
    held = FileDownload.Open(FileNameDownload.Text(), "wb") ? 0 : UINT64_MAX;
  }
  // UINT64_MAX means the file could neither be continued nor reopened; it is marked for deletion.
  if (held == UINT64_MAX) {
    ErrorDetail.Clear();
    ErrorDetail.AddFormat("Falha ao tentar abrir arquivo local.\nArquivo '%s'", FileNameDownload.Text());
    DeleteDownload = true;
    SetNewState(US_Error);
    return true;
  }
  // Counting starts from the bytes already held, and held is also the offset the request resumes
  // from.
  DownloadHeld = held;
  // -1 matches no percent, so the first call paints the bar even at 0 %.
  PercentShown = -1;
  ShowDownloadProgress();
  // A file that already holds the announced size makes no request: result stays true and the file
  // goes straight to the check.
  if (held < DownloadSize) {
    TDownloadFilter filter(&client->Conex.ConexHTTP, this);
    ZLOG(ZLVL_INFO, "ProgressDownloadParam=[%p] this=[%p]\n", client->Conex.ConexHTTP.ParamWriteFunction,
         static_cast<void*>(this));
    result = client->Load_VersionDownload(&client->Identify, &client->infoGetNewVersion, held);
  }
  FileDownload.Close();
  if (!result) {
    // Here DeleteDownload stays unset, so the part already written is not marked for deletion.
    if (DownloadFailure.Count() > 0 && FormInExecute.load()) {
      // The file itself is bad (longer than announced, or not all written): it goes.
      ErrorDetail.Clear();
      ErrorDetail.Add(&DownloadFailure);
      DeleteDownload = true;
      SetNewState(US_Error);
      result = true;
    }
    ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
    return result;
  }
  // Size, hash and signature are checked; any failure marks the file for deletion and shows the
  // check's own text.
  const TMVUpdateCheck check =
      TMVUpdateVerify_File(FileNameDownload.Text(), DownloadSize, &HashDownload, SignatureDownload.Text());
  if (check != UVC_Ok) {
    ErrorDetail.Clear();
    ErrorDetail.Add(TMVUpdateVerify_Text(check));
    DeleteDownload = true;
    SetNewState(US_Error);
  } else {
    SetNewState(US_Install);
  }
  ZLOG(ZLVL_TRACE, "</%s result=[1]>\n", __func__);
  return true;
}

// Example: announced 2000, held 999 gives 49 and held 1000 gives 50, so only the second call
// repaints. A size of 0 stays at 0.
void TFormUpdate::ShowDownloadProgress() {
  // The bar repaints only when the whole percent changes, not for every chunk.
  const int32_t percent =
      DownloadSize > 0 ? static_cast<int32_t>(DownloadHeld * 100u / DownloadSize) : 0;
  if (percent == PercentShown) return;
  PercentShown = percent;
  BeginUpdate();
  pbDownload->SetValue(static_cast<uint32_t>(DownloadHeld), 0, DownloadSize);
  EndUpdate();
}

// Returns ZHTTP_WRITE_ABORT to stop the transfer, or 0 to take the chunk.
int32_t TFormUpdate::WriteDownloadChunk(const char* data, uint64_t length) {
  // A closing window stops the transfer without recording a failure, so ExecuteDownload returns
  // false and shows no error.
  if (!FormInExecute.load()) return ZHTTP_WRITE_ABORT;
  // Compared with the room left rather than with DownloadHeld + length, so the sum cannot
  // overflow. Example: size 1000, held 900, a chunk of 150 exceeds 100 and stops.
  if (length > DownloadSize - DownloadHeld) {
    ZLOG(ZLVL_ERROR, "Arquivo maior que o anunciado, LenFile=[%llu] LenDataRecv=[%llu] DownloadSize=[%u]\n",
         static_cast<unsigned long long>(DownloadHeld), static_cast<unsigned long long>(length), DownloadSize);
    DownloadFailure.Clear();
    DownloadFailure.Add(kTextTooLarge);
    return ZHTTP_WRITE_ABORT;
  }
  // Flushed on each chunk so that the file's size matches DownloadHeld when a later run resumes
  // from it.
  if (!FileDownload.Write(data, length) || !FileDownload.Flush()) {
    ZLOG(ZLVL_ERROR, "Falha ao salvar dados no arquivo\n");
    DownloadFailure.Clear();
    DownloadFailure.Add(kTextWriteFailed);
    return ZHTTP_WRITE_ABORT;
  }
  DownloadHeld += length;
  ShowDownloadProgress();
  // Nothing of the file is kept by the transport.
  return 0;
}

bool TFormUpdate::DownloadMustStop() { return !FormInExecute.load(); }

// A missing form or an empty or null chunk stops the transfer.
int32_t TFormUpdate_ExecuteDownloadProgress(void* form, char* DataRecv, uint64_t LenDataRecv) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetFormUpdate=[%p] DataRecv=[%p] LenDataRecv=[%d] >\n", __func__, form,
       static_cast<void*>(DataRecv), static_cast<int>(LenDataRecv));
  if (form == nullptr || DataRecv == nullptr || LenDataRecv == 0) {
    ZLOG(ZLVL_ERROR, "Parametros invalidos, DataRecv=[%p] LenDataRecv=[%d] FormUpdate=[%p]\n",
         static_cast<void*>(DataRecv), static_cast<int>(LenDataRecv), form);
    return ZHTTP_WRITE_ABORT;
  }
  return static_cast<TFormUpdate*>(form)->WriteDownloadChunk(DataRecv, LenDataRecv);
}

// With no form the transfer is never stopped from here.
bool TFormUpdate_DownloadAbort(void* form) {
  return form != nullptr && static_cast<TFormUpdate*>(form)->DownloadMustStop();
}
