// The module's signature request made again directly with libcurl: the URL, the body and the
// headers are those the stand-in provider logged for the module's own request, and the transfer
// options are the module's (a new connection per request, the CA file, the same time limits).
#pragma once

#include <string>

class StandinProvider;

struct BenchSignRequest {
  std::string Url;
  std::string Body;
  std::string Authorization;  // the whole header line
  std::string CAFile;
};

// The newest "signature" request of the stand-in's log, with the access token put back.
bool BenchCaptureSignRequest(const StandinProvider& provider, const std::string& accessToken,
                             BenchSignRequest* request, std::string* error);

// One bare round trip; true for HTTP 200 with a signature in the reply.
bool BenchBareRoundTrip(const BenchSignRequest& request, std::string* error);

// The two newest "signature" requests are the same request (method, host, path, headers, body).
bool BenchSameNewestRequests(const StandinProvider& provider, std::string* error);

// How many "signature" requests the stand-in has received (-1 when the log cannot be read).
long BenchSignatureRequestCount(const StandinProvider& provider);
