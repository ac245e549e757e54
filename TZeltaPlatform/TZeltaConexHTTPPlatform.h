// TZeltaConexHTTPPlatform: one HTTP or HTTPS transfer per call over libcurl's easy interface.
// The body goes out as a byte buffer or a multipart form, the reply is collected into a buffer
// (or handed chunk by chunk to the write filter), and only a completed transfer with status 200
// succeeds. TLS peers are always verified: against the given CA file, else the system's bundle.
#pragma once

#include <cstdint>

#include "TZeltaMemory.h"

class TZeltaMemoryListInfo;

// Write filter: sees every received chunk first; returning 0 drops the chunk from the reply,
// ZHTTP_WRITE_ABORT stops the transfer (the request fails, TransferAborted tells so), any other
// value keeps it.
typedef int32_t (*TZeltaConexHTTPWriteFunction)(void* param, char* data, uint64_t length);
enum : int32_t { ZHTTP_WRITE_ABORT = -0x7FFF };
// Asked about once a second while a transfer runs, also while nothing arrives: true stops it.
typedef bool (*TZeltaConexHTTPAbortFunction)(void* param);

// Content-type codes: the header line sent with every request (other codes send none).
enum : uint32_t {
  ZHTTP_CONTENT_JSON = 1,       // "Content-Type: application/json"
  ZHTTP_CONTENT_XML = 2,        // "Content-Type: text/xml"
  ZHTTP_CONTENT_SOAP = 3,       // "Content-Type: soap+xml"
  ZHTTP_CONTENT_MULTIPART = 4,  // "Content-Type: multipart/form-data"
};

// The per-request record handed to the receive callback.
struct TParamWriteFunction {
  TZeltaMemory* DataRecv;
  void* ParamWriteFunction;
  TZeltaConexHTTPWriteFunction WriteFunction;
};

class TZeltaConexHTTPPlatform {
 public:
  TZeltaConexHTTPPlatform();
  ~TZeltaConexHTTPPlatform();
  TZeltaConexHTTPPlatform(const TZeltaConexHTTPPlatform&) = delete;
  TZeltaConexHTTPPlatform& operator=(const TZeltaConexHTTPPlatform&) = delete;

  // One transfer. dataSend: body (POST only; a POST without body or form sends an empty body); dataRecv:
  // cleared, then receives the reply plus one final zero byte on success; extraHeader: one
  // complete header line or null; caFile: PEM file of the trusted CA or null (system bundle); a
  // caFile that is not a readable file fails before any connection;
  // dataMimeSend: multipart form or null. True only for a completed transfer with status 200.
  bool Request_Platform(bool isPost, const char* url, TZeltaMemory* dataSend, TZeltaMemory* dataRecv,
                        TZeltaMemory* extraHeader, const char* caFile, TZeltaMemoryListInfo* dataMimeSend);

  // libcurl's code of the global initialisation, then of the last transfer.
  int32_t ResultCurl;
  // Milliseconds for the whole transfer (API calls). A download sets it to 0 and is bounded by the
  // low-speed limit instead, so a large file can take as long as it keeps arriving.
  int64_t TimeOutMS;
  // With LowSpeedTimeS > 0: the transfer fails when fewer than LowSpeedLimit bytes per second
  // arrive for LowSpeedTimeS seconds.
  int64_t LowSpeedLimit;
  int64_t LowSpeedTimeS;
  // Connection set-up limit of every transfer.
  int64_t ConnectTimeOutMS;

  // Switches between the API form (5000 ms in all) and the download form (no total limit; at
  // least 1 byte per second over any 30 seconds).
  void SetDownloadMode(bool download);
  // Content-type code (the low byte is used).
  uint32_t ContentType;
  // Free for the owner; the transport does not use them.
  TZeltaMemory AuxData1;
  TZeltaMemory AuxData2;
  TZeltaMemory AuxData3;
  // HTTP status of the last completed transfer (0 when the last transfer did not complete; a
  // request that fails before any transfer leaves it as it was).
  int32_t HttpCodeResponse;
  // Largest reply kept in the reply buffer, in bytes (0: no limit). A reply announced or grown past
  // it stops the transfer as soon as that is known, fails the request and leaves the buffer empty;
  // ReplyTooLarge then tells so. Bytes a write filter drops do not count.
  uint64_t MaxReplyBytes;
  uint8_t ReplyTooLarge;
  // Write filter and its parameter; callers set both directly before a request.
  void* ParamWriteFunction;
  TZeltaConexHTTPWriteFunction WriteFunction;
  // With it set, only the body of a status-200 answer reaches the write filter; another answer's
  // body goes where it would without a filter.
  uint8_t WriteFilterOnlyStatus200;
  // Abort check and its parameter (null: none); set directly before a request like the filter.
  void* ParamAbortFunction;
  TZeltaConexHTTPAbortFunction AbortFunction;
  // The last transfer was stopped by the write filter or the abort check.
  uint8_t TransferAborted;
};
