// TZeltaConexHTTP: one HTTP or HTTPS request per call, the body given as a byte buffer, a JSON
// document or a multipart form, the reply collected into a buffer or parsed into a JSON
// document. The transfer itself is TZeltaConexHTTPPlatform's (libcurl).
//
// Every overload takes (isPost, url, body, reply, extraHeader, caFile): extraHeader is one
// complete header line (e.g. "Authorization: Bearer ...") or null; caFile names the PEM file of
// the CA that must have issued the server's certificate, or null for the system's CA bundle.
// True only for a completed transfer with status 200 (and, for a JSON reply, a valid reply).
#pragma once

#include "TZeltaConexHTTPPlatform.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TZeltaJSON;

class TZeltaConexHTTP : public TZeltaConexHTTPPlatform {
 public:
  // Raw body into the reply buffer; the content-type code stays as it is.
  bool Request(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaMemory* dataRecv,
               TZeltaMemory* extraHeader = nullptr, const char* caFile = nullptr);
  // Multipart form (content-type code 4 from now on).
  bool Request(bool isPost, const char* url, TZeltaMemoryListInfo* dataMimeSend, TZeltaMemory* dataRecv,
               TZeltaMemory* extraHeader = nullptr, const char* caFile = nullptr);
  bool Request(bool isPost, const char* url, TZeltaMemoryListInfo* dataMimeSend, TZeltaJSON* jsonRecv,
               TZeltaMemory* extraHeader = nullptr, const char* caFile = nullptr);
  // JSON body: the document's last encoding (DataJSON); content-type code 1 from now on. A null
  // document sends no body; a document never encoded fails before any transfer.
  bool Request(bool isPost, const char* url, TZeltaJSON* jsonSend, TZeltaJSON* jsonRecv,
               TZeltaMemory* extraHeader = nullptr, const char* caFile = nullptr);
  // Raw body, reply parsed; the content-type code stays as it is.
  bool Request(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaJSON* jsonRecv,
               TZeltaMemory* extraHeader = nullptr, const char* caFile = nullptr);

 private:
  // One transfer into a private buffer, then the reply document parsed from it.
  bool RequestToJSON(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaMemoryListInfo* dataMimeSend,
                     TZeltaJSON* jsonRecv, TZeltaMemory* extraHeader, const char* caFile);
};
