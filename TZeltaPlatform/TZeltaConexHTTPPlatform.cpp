// The libcurl transport of TZeltaConexHTTP.
//
// Map:
//   library                 TZeltaCurlLibrary_Get (opened at the first request; global init once)
//   receive callback        TReceiveBuffer, web_writeData
//   abort check             web_xferInfo (the owner's check and the calling run's stop request)
//   trace callback          web_traceFunc (debug log level 0x20000020, secrets masked), LogBodyEnds
//   the transfer's loop     PerformTransfer (a stop request wakes it at once)
//   one transfer's steps    RunRequest: OpenTransfer, SetPeerVerification, SetTrace, SetBody,
//                           SetHeaders, SetReceive, BuildForm, SetConnection, Perform, ReadResult
//   one transfer            TZeltaConexHTTPPlatform::Request_Platform
//
// The callbacks run inside libcurl, a C library: nothing may unwind through it. Each catches
// whatever its body throws, logs it with its name and stops the transfer.
#include "TZeltaConexHTTPPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TZeltaConexHTTPLogMask.h"
#include "TZeltaCurlLibrary.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaList.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaThreadPlatform.h"

namespace {

// What the trace callback needs of one transfer.
struct TTraceContext {
  const char* ExtraHeaderName;
  uint64_t ExtraHeaderNameLength;
  TZeltaConexHTTPMaskState SendState;
  TZeltaConexHTTPMaskState RecvState;
  TZeltaConexHTTPHeaderMaskState SendHeaderState;
  TZeltaConexHTTPHeaderMaskState RecvHeaderState;  // received header lines come one call each
};

// Kind of the previous trace call, process-wide: a heading is written only when the kind changes.
std::atomic<int> lastTraceKind{-1};

// The reply's chunks, gathered in a growing block and handed to the reply buffer in one append
// at the end: a TZeltaMemory append copies the whole content, so appending chunk by chunk
// would cost time quadratic in the reply's size. Blocks are zeroed before they are freed, as
// TZeltaMemory does, since a reply may carry tokens.
struct TReceiveBuffer {
  uint8_t* Data = nullptr;
  uint64_t Length = 0;
  uint64_t Capacity = 0;

  TReceiveBuffer() = default;
  TReceiveBuffer(const TReceiveBuffer&) = delete;
  TReceiveBuffer& operator=(const TReceiveBuffer&) = delete;
  ~TReceiveBuffer() { Release(); }

  bool Append(const void* bytes, uint64_t length) {
    if (length > Capacity - Length) {
      if (length > UINT64_MAX / 2 - Length) return false;
      uint64_t wanted = Capacity < 16384 ? 16384 : Capacity;
      while (wanted < Length + length) wanted *= 2;
      uint8_t* grown = static_cast<uint8_t*>(malloc(static_cast<size_t>(wanted)));
      if (grown == nullptr) return false;
      if (Length > 0) memcpy(grown, Data, static_cast<size_t>(Length));
      uint64_t keep = Length;
      Release();
      Data = grown;
      Length = keep;
      Capacity = wanted;
    }
    memcpy(Data + Length, bytes, static_cast<size_t>(length));
    Length += length;
    return true;
  }

  void Release() {
    if (Data != nullptr) {
      explicit_bzero(Data, static_cast<size_t>(Capacity));
      free(Data);
    }
    Data = nullptr;
    Length = 0;
    Capacity = 0;
  }
};

// What the receive callback gets: the request's record, the gathered reply and its limit.
struct TReceiveContext {
  TParamWriteFunction Param;
  TReceiveBuffer Gathered;
  uint64_t Limit = 0;     // 0: none
  bool Exceeded = false;  // the reply grew past Limit
  bool Aborted = false;   // the write filter or the abort check stopped the transfer
  // For a filter that takes only the body of a status-200 answer: the transfer's handle.
  bool FilterOnly200 = false;
  const TZeltaCurlLibrary* Curl = nullptr;
  CURL* Easy = nullptr;
  void* ParamAbort = nullptr;
  TZeltaConexHTTPAbortFunction Abort = nullptr;
  // The stop request of the run making the request (null outside a TZeltaThread run).
  TZeltaThreadStop* Stop = nullptr;
};

void LogCallbackFailure(const char* callback, const char* what) {
  ZLOG(ZLVL_ERROR, "Excecao no callback da libcurl, Callback=[%s] what=[%s], transferencia interrompida\n", callback,
       what);
}

bool FilterTakesChunk(TReceiveContext* context) {
  if (context->Param.WriteFunction == nullptr) return false;
  if (!context->FilterOnly200) return true;
  long status = 0;
  context->Curl->curl_easy_getinfo(context->Easy, CURLINFO_RESPONSE_CODE, &status);
  return status == 200;
}

bool ShouldAbort(TReceiveContext* context) {
  if (context->Stop != nullptr && context->Stop->Requested()) return true;
  return context->Abort != nullptr && context->Abort(context->ParamAbort);
}

int web_xferInfo(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TReceiveContext* context = static_cast<TReceiveContext*>(userData);
  try {
    if (!ShouldAbort(context)) return 0;
  } catch (const std::exception& error) {
    LogCallbackFailure("web_xferInfo", error.what());
  } catch (...) {
    LogCallbackFailure("web_xferInfo", "desconhecida");
  }
  context->Aborted = true;
  return 1;
}

size_t ReceiveChunk(char* data, size_t length, TReceiveContext* context) {
  TParamWriteFunction* param = &context->Param;
  if (FilterTakesChunk(context)) {
    const int32_t answer = param->WriteFunction(param->ParamWriteFunction, data, length);
    if (answer == ZHTTP_WRITE_ABORT) {
      // A short count makes libcurl end the transfer with a write error.
      context->Aborted = true;
      return 0;
    }
    if (answer == 0) return length;
  }
  if (param->DataRecv == nullptr) return length;
  // A reply past its limit stops the transfer here instead of being gathered whole.
  if (context->Limit > 0 && length > context->Limit - context->Gathered.Length) {
    context->Exceeded = true;
    return 0;
  }
  // A chunk that cannot be kept aborts the transfer rather than succeed with a cut reply.
  if (!context->Gathered.Append(data, length)) return 0;
  return length;
}

size_t web_writeData(char* data, size_t size, size_t count, void* userData) {
  size_t length = size * count;
  TReceiveContext* context = static_cast<TReceiveContext*>(userData);
  if (context == nullptr || length == 0) return length;
  try {
    return ReceiveChunk(data, length, context);
  } catch (const std::exception& error) {
    LogCallbackFailure("web_writeData", error.what());
  } catch (...) {
    LogCallbackFailure("web_writeData", "desconhecida");
  }
  context->Aborted = true;
  return 0;
}

void LogHeading(curl_infotype kind, const char* heading) {
  if (lastTraceKind.exchange(kind) != kind) ZLOG(ZLVL_INFO_HTTP, "%s", heading);
}

void TraceChunk(curl_infotype kind, char* data, size_t size, TTraceContext* context) {
  std::string text;
  switch (kind) {
    case CURLINFO_TEXT:
      lastTraceKind.store(kind);
      // libcurl's own texts may quote an address ("Issue another request to this URL: ..."), and
      // over HTTP/2 and HTTP/3 they list every request header with its value.
      text = TZeltaConexHTTP_MaskCurlText(data, size, context->ExtraHeaderName, context->ExtraHeaderNameLength);
      ZLOG(ZLVL_INFO_HTTP, "CURLINFO_TEXT: %s", text.c_str());
      break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_HEADER_OUT:
      LogHeading(kind, kind == CURLINFO_HEADER_IN ? "<= Recv header:\n" : "=> Send header\n");
      text = TZeltaConexHTTP_MaskHeaders(
          data, size, context->ExtraHeaderName, context->ExtraHeaderNameLength,
          kind == CURLINFO_HEADER_IN ? &context->RecvHeaderState : &context->SendHeaderState);
      ZLOG(ZLVL_INFO_HTTP, "%s", text.c_str());
      break;
    case CURLINFO_DATA_IN:
      LogHeading(kind, "<= Recv data\n");
      text = TZeltaConexHTTP_MaskBody(data, size, &context->RecvState);
      ZLOG(ZLVL_INFO_HTTP, "%s\n", text.c_str());
      break;
    case CURLINFO_DATA_OUT:
      LogHeading(kind, "=> Send data\n");
      text = TZeltaConexHTTP_MaskBody(data, size, &context->SendState);
      ZLOG(ZLVL_INFO_HTTP, "%s\n", text.c_str());
      break;
    case CURLINFO_SSL_DATA_OUT:
      lastTraceKind.store(kind);
      ZDUMP_HEX(ZLVL_INFO_HTTP, "Send SSL data", data, static_cast<int64_t>(size));
      break;
    default:
      lastTraceKind.store(kind);
      break;
  }
}

int web_traceFunc(CURL*, curl_infotype kind, char* data, size_t size, void* userData) {
  // Only the log is lost when tracing fails; the transfer goes on.
  try {
    TraceChunk(kind, data, size, static_cast<TTraceContext*>(userData));
  } catch (const std::exception& error) {
    ZLOG(ZLVL_ERROR, "Excecao no callback da libcurl, Callback=[web_traceFunc] what=[%s]\n", error.what());
  } catch (...) {
    ZLOG(ZLVL_ERROR, "Excecao no callback da libcurl, Callback=[web_traceFunc] what=[desconhecida]\n");
  }
  return 0;
}

// A body that ended inside a masked value (a cut transfer) still shows that the value was there.
void LogBodyEnds(TTraceContext* trace) {
  for (TZeltaConexHTTPMaskState* state : {&trace->SendState, &trace->RecvState}) {
    const std::string tail = TZeltaConexHTTP_MaskBodyEnd(state);
    if (!tail.empty()) ZLOG(ZLVL_INFO_HTTP, "%s\n", tail.c_str());
  }
}

struct TMultiWake {
  const TZeltaCurlLibrary* Curl;
  CURLM* Multi;
};

void WakeTransfer(void* param) {
  TMultiWake* wake = static_cast<TMultiWake*>(param);
  wake->Curl->curl_multi_wakeup(wake->Multi);
}

// The transfer, driven here rather than by curl_easy_perform: a stop request of the calling run
// wakes the wait at once (curl_multi_wakeup), where libcurl's own progress call could take up to a
// second. Every other limit (time-outs, low speed) is libcurl's, as in curl_easy_perform.
CURLcode PerformTransfer(const TZeltaCurlLibrary* curl, CURL* easy, TReceiveContext* receive) {
  CURLM* multi = curl->curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curl->curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl->curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode code = CURLE_OK;
  {
    TMultiWake wake{curl, multi};
    TZeltaThreadStopWaker waker(receive->Stop, WakeTransfer, &wake);
    bool done = false;
    while (!done) {
      if (!waker.Armed() || (receive->Stop != nullptr && receive->Stop->Requested())) {
        receive->Aborted = true;
        code = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      int running = 0;
      CURLMcode step = curl->curl_multi_perform(multi, &running);
      if (step == CURLM_OK && running > 0) step = curl->curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (step != CURLM_OK) {
        ZLOG(ZLVL_ERROR, "Erro curl_multi, resultMulti=[%d]\n", static_cast<int>(step));
        code = step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        break;
      }
      if (running > 0) continue;
      int left = 0;
      while (CURLMsg* message = curl->curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;
      }
      done = true;
    }
  }
  curl->curl_multi_remove_handle(multi, easy);
  curl->curl_multi_cleanup(multi);
  return code;
}

const char* ContentTypeLine(uint32_t code) {
  switch (code & 0xFF) {
    case ZHTTP_CONTENT_JSON: return "Content-Type: application/json";
    case ZHTTP_CONTENT_XML: return "Content-Type: text/xml";
    case ZHTTP_CONTENT_SOAP: return "Content-Type: soap+xml";
    case ZHTTP_CONTENT_MULTIPART: return "Content-Type: multipart/form-data";
    default: return nullptr;
  }
}

// The handles of one transfer, released on every way out.
struct TTransfer {
  const TZeltaCurlLibrary* Curl = nullptr;
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;
  curl_mime* Mime = nullptr;
  ~TTransfer() {
    if (Easy != nullptr) Curl->curl_easy_cleanup(Easy);
    if (Mime != nullptr) Curl->curl_mime_free(Mime);
    if (Headers != nullptr) Curl->curl_slist_free_all(Headers);
  }
};

bool BuildForm(const TZeltaCurlLibrary* curl, CURL* easy, TZeltaMemoryListInfo* form, curl_mime** mime) {
  *mime = curl->curl_mime_init(easy);
  if (*mime == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha na curl_mime_init\n");
    return false;
  }
  for (uint64_t i = 0; i < form->Count(); ++i) {
    const char* name = form->GetDesc(i);
    TZeltaMemory* value = form->GetValueMem(i);
    curl_mimepart* part = curl->curl_mime_addpart(*mime);
    if (part == nullptr || name == nullptr || value == nullptr) {
      ZLOG(ZLVL_ERROR, "Falha na curl_mime_addpart, Index=[%u] part=[%p] Value=[%p]\n", static_cast<unsigned>(i),
           static_cast<void*>(part), static_cast<void*>(value));
      return false;
    }
    if (curl->curl_mime_name(part, name) != CURLE_OK ||
        curl->curl_mime_data(part, value->Text(), static_cast<size_t>(value->LenFileData)) != CURLE_OK) {
      ZLOG(ZLVL_ERROR, "Falha ao preencher a parte do form, Index=[%u]\n", static_cast<unsigned>(i));
      return false;
    }
  }
  return curl->curl_easy_setopt(easy, CURLOPT_MIMEPOST, *mime) == CURLE_OK;
}

// One call of Request_Platform: its arguments, and the handles and callback contexts of its
// transfer (released in the reverse order: the reply first, the handles last).
struct TRequestCall {
  bool IsPost = false;
  const char* Url = nullptr;
  std::string UrlShown;  // the URL as the log may show it
  TZeltaMemory* DataSend = nullptr;
  TZeltaMemory* DataRecv = nullptr;
  TZeltaMemory* ExtraHeader = nullptr;
  const char* CaFile = nullptr;
  TZeltaMemoryListInfo* DataMimeSend = nullptr;
  TTransfer Transfer;
  TTraceContext Trace{};
  TReceiveContext Receive;
};

// libcurl is opened by the first request of the process; the transfer gets its easy handle.
bool OpenTransfer(TRequestCall* call) {
  const TZeltaCurlLibrary* curl = TZeltaCurlLibrary_Get();
  if (curl == nullptr) {
    ZLOG(ZLVL_ERROR, "Biblioteca HTTP indisponivel, URL=[%s]\n", call->UrlShown.c_str());
    return false;
  }
  call->Transfer.Curl = curl;
  call->Transfer.Easy = curl->curl_easy_init();
  call->Receive.Curl = curl;
  call->Receive.Easy = call->Transfer.Easy;
  if (call->Transfer.Easy == nullptr) {
    ZLOG(ZLVL_ERROR, "Erro curl_easy_init, resultCurl=[%d][%s] URL=[%s]\n", static_cast<int>(curl->GlobalInitResult),
         curl->curl_easy_strerror(curl->GlobalInitResult), call->UrlShown.c_str());
    return false;
  }
  return true;
}

// Peers are always verified: against the given CA, else against the system's bundle.
bool SetPeerVerification(TRequestCall* call) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  CURL* easy = call->Transfer.Easy;
  const char* caFile = call->CaFile;
  if (caFile != nullptr) {
    // A CA that cannot be read would leave the peer unverifiable: fail before any connection.
    struct stat caStatus;
    if (!QVRP.FileExists(caFile) || stat(caFile, &caStatus) != 0 || !S_ISREG(caStatus.st_mode) ||
        access(caFile, R_OK) != 0) {
      ZLOG(ZLVL_ERROR, "N\xE3o foi possivel encontrar a CA para verificar o Peer, FileName_CAPeer=[%s]\n", caFile);
      return false;
    }
    curl->curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
  }
  curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  return true;
}

// At the HTTP log level the transfer is traced, the extra header's value masked by its name.
void SetTrace(TRequestCall* call) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  CURL* easy = call->Transfer.Easy;
  if (_QVDEBUG != nullptr && _QVDEBUG->CheckLvl(ZLVL_INFO_HTTP)) {
    TZeltaMemory* extraHeader = call->ExtraHeader;
    if (extraHeader != nullptr && extraHeader->LenFileData > 0) {
      const char* name = extraHeader->Text();
      const char* colon = strchr(name, ':');
      uint64_t nameLength = colon ? static_cast<uint64_t>(colon - name) : 0;
      while (nameLength > 0 && (name[nameLength - 1] == ' ' || name[nameLength - 1] == '\t')) --nameLength;
      call->Trace.ExtraHeaderName = name;
      call->Trace.ExtraHeaderNameLength = nameLength;
    }
    curl->curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, web_traceFunc);
    curl->curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &call->Trace);
    curl->curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  } else {
    curl->curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  }
}

// The body as bytes (a form is set apart, by BuildForm).
void SetBody(TRequestCall* call) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  CURL* easy = call->Transfer.Easy;
  TZeltaMemory* dataSend = call->DataSend;
  if (call->IsPost && (dataSend == nullptr || dataSend->LenFileData == 0) &&
      (call->DataMimeSend == nullptr || call->DataMimeSend->Count() == 0)) {
    // A POST without a body stays a POST (with an empty body), never a GET.
    curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  } else if (dataSend != nullptr && dataSend->LenFileData > 0) {
    if (call->IsPost) {
      // The whole buffer goes out, zero bytes included.
      curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(dataSend->LenFileData));
      curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDS, dataSend->Text());
    } else {
      ZLOG(ZLVL_ERROR, "IMPLEMENTAR AQUI A PASSAGEM DE PARAMETROS NA URL\n");
    }
  }
}

// The extra header line and the content type's line.
bool SetHeaders(TRequestCall* call, uint32_t contentTypeCode) {
  TTransfer& transfer = call->Transfer;
  const TZeltaCurlLibrary* curl = transfer.Curl;
  TZeltaMemory* extraHeader = call->ExtraHeader;
  if (extraHeader != nullptr && extraHeader->LenFileData > 0) {
    // One header line only: a line break would let outside text add headers or a body.
    if (memchr(extraHeader->FileData, '\r', extraHeader->LenFileData) ||
        memchr(extraHeader->FileData, '\n', extraHeader->LenFileData) ||
        strlen(extraHeader->Text()) != extraHeader->LenFileData) {
      ZLOG(ZLVL_ERROR, "Linha de cabecalho invalida, contem quebra de linha\n");
      return false;
    }
    curl_slist* list = curl->curl_slist_append(transfer.Headers, extraHeader->Text());
    if (list == nullptr) return false;
    transfer.Headers = list;
  }
  const char* contentType = ContentTypeLine(contentTypeCode);
  if (contentType != nullptr) {
    curl_slist* list = curl->curl_slist_append(transfer.Headers, contentType);
    if (list == nullptr) return false;
    transfer.Headers = list;
  }
  if (transfer.Headers != nullptr) curl->curl_easy_setopt(transfer.Easy, CURLOPT_HTTPHEADER, transfer.Headers);
  return true;
}

// The receive callback, the abort check and the reply's limit.
void SetReceive(TRequestCall* call, const TZeltaConexHTTPPlatform& settings) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  CURL* easy = call->Transfer.Easy;
  TZeltaMemory* dataRecv = call->DataRecv;
  // The callback is set even without a reply buffer, so a body never goes to standard output.
  if (dataRecv != nullptr) dataRecv->Clear();
  curl->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, web_writeData);
  curl->curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call->Receive);
  if (settings.AbortFunction != nullptr || call->Receive.Stop != nullptr) {
    curl->curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, web_xferInfo);
    curl->curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &call->Receive);
    curl->curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  // A reply whose announced length is already past the limit is refused before its body comes.
  if (dataRecv != nullptr && settings.MaxReplyBytes > 0 && settings.MaxReplyBytes <= static_cast<uint64_t>(INT64_MAX))
    curl->curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.MaxReplyBytes));
}

// Time limits, the address and the rules every transfer keeps.
void SetConnection(TRequestCall* call, const TZeltaConexHTTPPlatform& settings) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  CURL* easy = call->Transfer.Easy;
  curl->curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.TimeOutMS > 0 ? settings.TimeOutMS : 0));
  if (settings.ConnectTimeOutMS > 0)
    curl->curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeOutMS));
  if (settings.LowSpeedTimeS > 0) {
    curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.LowSpeedLimit));
    curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.LowSpeedTimeS));
  }
  curl->curl_easy_setopt(easy, CURLOPT_URL, call->Url);
  curl->curl_easy_setopt(easy, CURLOPT_USERAGENT, "Zelta");
  // Redirects are never followed, and only HTTP and HTTPS are spoken.
  curl->curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Requests run on several threads: time-outs must not use signals.
  curl->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// The transfer itself; libcurl's code goes to ResultCurl.
CURLcode Perform(TZeltaConexHTTPPlatform* http, TRequestCall* call) {
  // Nothing of an earlier transfer may describe this one.
  http->HttpCodeResponse = 0;
  http->ReplyTooLarge = 0;
  http->TransferAborted = 0;
  const CURLcode code = PerformTransfer(call->Transfer.Curl, call->Transfer.Easy, &call->Receive);
  http->ResultCurl = code;
  LogBodyEnds(&call->Trace);
  return code;
}

// What the transfer ended with: the reply into the reply buffer, the status into HttpCodeResponse.
// True only for a completed transfer with status 200.
bool ReadResult(TZeltaConexHTTPPlatform* http, TRequestCall* call, CURLcode code) {
  const TZeltaCurlLibrary* curl = call->Transfer.Curl;
  TReceiveContext& receive = call->Receive;
  TZeltaMemory* dataRecv = call->DataRecv;
  long httpCode = 0;
  curl->curl_easy_getinfo(call->Transfer.Easy, CURLINFO_RESPONSE_CODE, &httpCode);
  if (receive.Aborted) {
    // Stopped on purpose: whatever arrived is not a reply.
    http->TransferAborted = 1;
    ZLOG(ZLVL_ERROR, "Transferencia interrompida, resultCurl=[%d] URL=[%s]\n", static_cast<int>(code),
         call->UrlShown.c_str());
    return false;
  }
  if (receive.Exceeded || code == CURLE_FILESIZE_EXCEEDED) {
    // Nothing of a reply that is too large is kept or used.
    http->ReplyTooLarge = 1;
    ZLOG(ZLVL_ERROR, "Resposta acima do limite, recusada, LimiteBytes=[%llu] URL=[%s]\n",
         static_cast<unsigned long long>(http->MaxReplyBytes), call->UrlShown.c_str());
    return false;
  }
  // Success gets one final zero byte; whatever arrived goes into the reply buffer either way.
  if (code == CURLE_OK && httpCode == 200 && dataRecv != nullptr && !receive.Gathered.Append("", 1)) return false;
  if (receive.Gathered.Length > 0 && !dataRecv->Add(receive.Gathered.Data, receive.Gathered.Length)) {
    ZLOG(ZLVL_ERROR, "Falha ao armazenar a resposta, LenDataRecv=[%llu]\n",
         static_cast<unsigned long long>(receive.Gathered.Length));
    return false;
  }
  if (code != CURLE_OK) {
    ZLOG(ZLVL_ERROR, "Erro curl_easy_perform, resultCurl=[%d][%s] URL=[%s]\n", static_cast<int>(code),
         curl->curl_easy_strerror(code), call->UrlShown.c_str());
    return false;
  }

  http->HttpCodeResponse = static_cast<int32_t>(httpCode);
  if (httpCode != 200) {
    ZLOG(ZLVL_ERROR, "Erro curl_easy_getinfo, HttpCodeResponse=[%d][%02X]\n", static_cast<int>(httpCode),
         static_cast<unsigned>(httpCode));
    return false;
  }
  return true;
}

// The steps of one transfer, in order; the first that fails ends the call.
bool RunRequest(TZeltaConexHTTPPlatform* http, TRequestCall* call) {
  if (call->Url == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, URL=[%p]\n", static_cast<const void*>(call->Url));
    return false;
  }
  if (!OpenTransfer(call) || !SetPeerVerification(call)) return false;
  SetTrace(call);
  SetBody(call);
  if (!SetHeaders(call, http->ContentType)) return false;
  SetReceive(call, *http);
  if (call->DataMimeSend != nullptr && call->DataMimeSend->Count() > 0 &&
      !BuildForm(call->Transfer.Curl, call->Transfer.Easy, call->DataMimeSend, &call->Transfer.Mime)) {
    return false;
  }
  SetConnection(call, *http);
  const CURLcode code = Perform(http, call);
  return ReadResult(http, call, code);
}

}  // namespace

TZeltaConexHTTPPlatform::TZeltaConexHTTPPlatform()
    : ResultCurl(0),
      TimeOutMS(5000),
      LowSpeedLimit(0),
      LowSpeedTimeS(0),
      ConnectTimeOutMS(5000),
      ContentType(ZHTTP_CONTENT_JSON),
      HttpCodeResponse(0),
      MaxReplyBytes(0),
      ReplyTooLarge(0),
      ParamWriteFunction(nullptr),
      WriteFunction(nullptr),
      WriteFilterOnlyStatus200(0),
      ParamAbortFunction(nullptr),
      AbortFunction(nullptr),
      TransferAborted(0) {}

TZeltaConexHTTPPlatform::~TZeltaConexHTTPPlatform() {}

void TZeltaConexHTTPPlatform::SetDownloadMode(bool download) {
  TimeOutMS = download ? 0 : 5000;
  LowSpeedLimit = download ? 1 : 0;
  LowSpeedTimeS = download ? 30 : 0;
}

bool TZeltaConexHTTPPlatform::Request_Platform(bool isPost, const char* url, TZeltaMemory* dataSend,
                                               TZeltaMemory* dataRecv, TZeltaMemory* extraHeader, const char* caFile,
                                               TZeltaMemoryListInfo* dataMimeSend) {
  ZTRACE();
  TRequestCall call;
  // The identity in a URL's query is the key to an authorisation token: never logged whole.
  call.UrlShown = TZeltaConexHTTP_MaskUrl(url);
  ZLOG(ZLVL_TRACE, "<%s IsPost=[%d] URL=[%s], dataSend=[%p] dataRecv=[%p] FileName_CAPeer=[%p] dataMimeSend=[%p]>\n",
       __func__, isPost ? 1 : 0, call.UrlShown.c_str(), static_cast<void*>(dataSend), static_cast<void*>(dataRecv),
       static_cast<const void*>(caFile), static_cast<void*>(dataMimeSend));
  call.IsPost = isPost;
  call.Url = url;
  call.DataSend = dataSend;
  call.DataRecv = dataRecv;
  call.ExtraHeader = extraHeader;
  call.CaFile = caFile;
  call.DataMimeSend = dataMimeSend;
  TReceiveContext& receive = call.Receive;
  receive.Param = TParamWriteFunction{dataRecv, ParamWriteFunction, WriteFunction};
  receive.Limit = MaxReplyBytes;
  receive.FilterOnly200 = WriteFilterOnlyStatus200 != 0;
  receive.ParamAbort = ParamAbortFunction;
  receive.Abort = AbortFunction;
  receive.Stop = TZeltaThreadStop_Current();

  const bool result = RunRequest(this, &call);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}
