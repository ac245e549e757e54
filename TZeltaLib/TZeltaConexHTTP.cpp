// The Request overloads of TZeltaConexHTTP over the libcurl transport.
#include "TZeltaConexHTTP.h"

#include <string>

#include "TZeltaConexHTTPLogMask.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"

bool TZeltaConexHTTP::Request(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaMemory* dataRecv,
                              TZeltaMemory* extraHeader, const char* caFile) {
  // ContentType is left untouched. A multipart or JSON call made earlier on the same object leaves
  // its code in force for this transfer.
  return Request_Platform(isPost, url, dataSend, dataRecv, extraHeader, caFile, nullptr);
}

bool TZeltaConexHTTP::Request(bool isPost, const char* url, TZeltaMemoryListInfo* dataMimeSend,
                              TZeltaMemory* dataRecv, TZeltaMemory* extraHeader, const char* caFile) {
  // The code is set before the transfer and stays set afterwards, so later raw-body calls inherit
  // it.
  ContentType = ZHTTP_CONTENT_MULTIPART;
  return Request_Platform(isPost, url, nullptr, dataRecv, extraHeader, caFile, dataMimeSend);
}

bool TZeltaConexHTTP::Request(bool isPost, const char* url, TZeltaMemoryListInfo* dataMimeSend,
                              TZeltaJSON* jsonRecv, TZeltaMemory* extraHeader, const char* caFile) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s IsPost=[%d] URL=[%s] dataMimeSend=[%p] jsonRecv=[%p]>\n", __func__, isPost ? 1 : 0,
       TZeltaConexHTTP_MaskUrl(url).c_str(), static_cast<void*>(dataMimeSend), static_cast<void*>(jsonRecv));
  ContentType = ZHTTP_CONTENT_MULTIPART;
  // No raw body is passed; the form alone is the request body.
  bool result = RequestToJSON(isPost, url, nullptr, dataMimeSend, jsonRecv, extraHeader, caFile);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaConexHTTP::Request(bool isPost, const char* url, TZeltaJSON* jsonSend, TZeltaJSON* jsonRecv,
                              TZeltaMemory* extraHeader, const char* caFile) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s IsPost=[%d] URL=[%s] jsonSend=[%p] jsonRecv=[%p]>\n", __func__, isPost ? 1 : 0,
       TZeltaConexHTTP_MaskUrl(url).c_str(), static_cast<void*>(jsonSend), static_cast<void*>(jsonRecv));
  ContentType = ZHTTP_CONTENT_JSON;
  bool result = false;
  // An empty DataJSON is read as never encoded. A document whose encoding is zero bytes therefore
  // fails here too, and no transfer is made.
  if (jsonSend != nullptr && jsonSend->DataJSON.LenFileData == 0) {
    ZLOG(ZLVL_ERROR, "JSON de envio sem EncodeJSON, jsonSend=[%p]\n", static_cast<void*>(jsonSend));
  } else {
    result = RequestToJSON(isPost, url, jsonSend ? &jsonSend->DataJSON : nullptr, nullptr, jsonRecv, extraHeader,
                           caFile);
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaConexHTTP::Request(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaJSON* jsonRecv,
                              TZeltaMemory* extraHeader, const char* caFile) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s IsPost=[%d] URL=[%s] dataSend=[%p] jsonRecv=[%p]>\n", __func__, isPost ? 1 : 0,
       TZeltaConexHTTP_MaskUrl(url).c_str(), static_cast<void*>(dataSend), static_cast<void*>(jsonRecv));
  // ContentType stays as an earlier call left it, as with the raw-body overload.
  bool result = RequestToJSON(isPost, url, dataSend, nullptr, jsonRecv, extraHeader, caFile);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TZeltaConexHTTP::RequestToJSON(bool isPost, const char* url, TZeltaMemory* dataSend,
                                    TZeltaMemoryListInfo* dataMimeSend, TZeltaJSON* jsonRecv,
                                    TZeltaMemory* extraHeader, const char* caFile) {
  // The reply goes into a local buffer. With no jsonRecv, a successful transfer returns true and
  // the reply is discarded.
  TZeltaMemory reply;
  if (!Request_Platform(isPost, url, dataSend, &reply, extraHeader, caFile, dataMimeSend)) return false;
  if (jsonRecv == nullptr) return true;
  // The transfer's final zero byte is not part of the reply text (nor of a ciphertext).
  reply.DeleteEndBytes(1);
  // The reply buffer, without its last byte, is handed to the parser. A parse failure makes the
  // call false even though the transfer itself succeeded.
  if (jsonRecv->LoadFromMemory(&reply)) return true;
  ZLOG(ZLVL_ERROR, "Falha no parse do JSON recebido, URL=[%s]\n", TZeltaConexHTTP_MaskUrl(url).c_str());
  return false;
}
