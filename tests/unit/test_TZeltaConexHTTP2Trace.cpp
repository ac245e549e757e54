// The transfer trace of an HTTP/2 transfer: libcurl negotiates h2 by ALPN with a TLS server on
// loopback that speaks nothing else (tests/servers/h2_server.py, a CA of its own per run), and
// then writes every request header, value and all, as a text line of its own ("h2h3 [name:
// value]" in 7.88, "[HTTP/2] [1] [name: value]" later). At the highest log level no secret
// header value reaches the log through those lines, and the transfer still answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackServer.h"
#include "ServerProcess.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaMemory.h"

#ifndef TOKORA_TEST_SERVERS_DIR
#error "TOKORA_TEST_SERVERS_DIR must name tests/servers"
#endif

namespace {

std::string LowerHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

// The HTTP/2-only server, started once for the suite.
class Http2Server {
 public:
  Http2Server() {
    std::string ready;
    const bool started = process_.Start(
        "tokora-h2",
        [](const std::string& folder) {
          return std::vector<std::string>{"-B", std::string(TOKORA_TEST_SERVERS_DIR) + "/h2_server.py", "--workdir",
                                          folder};
        },
        &ready);
    if (!started) {
      error_ = process_.ErrorText();
      return;
    }
    port_ = atoi(LoopbackServer::JsonField(ready, "https_port").c_str());
    caFile_ = LoopbackServer::JsonField(ready, "ca_file");
    if (port_ == 0 || caFile_.empty()) error_ = "unexpected ready line: " + ready;
  }

  bool IsRunning() const { return error_.empty(); }
  std::string ErrorText() const { return error_ + "\n" + process_.Log(); }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& CAFile() const { return caFile_; }

 private:
  ServerProcess process_;
  int port_ = 0;
  std::string caFile_;
  std::string error_;
};

struct Http2HeaderCase {
  const char* name;
  const char* headerLine;  // the request's extra header line
  const char* h2Name;      // its name as HTTP/2 sends it
  std::string value;       // never in the log
  const char* maskedItem;  // what the text line shows in its place
};

void PrintTo(const Http2HeaderCase& c, std::ostream* out) { *out << c.name; }

const Http2HeaderCase kHttp2HeaderCases[] = {
    {"Authorization", "Authorization: Bearer SECRET-BEARER-0001", "authorization", "Bearer SECRET-BEARER-0001",
     "[authorization: ***(len=25)]"},
    // A cookie value may hold "]" and "] [": the bracket is no end of the value.
    {"CookieHoldingBrackets", "Cookie: sid=SECRET-COOKIE]x] [tail: SECRET-TAIL; lang=pt", "cookie",
     "sid=SECRET-COOKIE]x] [tail: SECRET-TAIL; lang=pt", "[cookie: ***(len=48)]"},
    // No secret name: masked only as the caller's extra header.
    {"ExtraHeaderByItsName", "X-Tokora-Key: SECRET-EXTRA-0003", "x-tokora-key", "SECRET-EXTRA-0003",
     "[x-tokora-key: ***(len=17)]"},
    // libcurl 7.88 sends the blanks before the colon as part of the name, and lists them too.
    {"ExtraHeaderWithABlankBeforeItsColon", "X-Provider-Key : SECRET-EXTRA-0004", "x-provider-key ",
     "SECRET-EXTRA-0004", "[x-provider-key : ***(len=17)]"},
    {"AuthorizationWithATabBeforeItsColon", "Authorization\t: Bearer SECRET-BEARER-0005", "authorization\t",
     "Bearer SECRET-BEARER-0005", "[authorization\t: ***(len=25)]"},
};

class ConexHTTP2TraceTest : public ::testing::TestWithParam<Http2HeaderCase> {
 protected:
  static void SetUpTestSuite() { server = new Http2Server(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server->IsRunning()) << server->ErrorText(); }

  static Http2Server* server;
};

Http2Server* ConexHTTP2TraceTest::server = nullptr;

TEST_P(ConexHTTP2TraceTest, HeaderValuesInLibcurlsTextLinesAreMasked) {
  const Http2HeaderCase& c = GetParam();
  LogCapture log;  // every channel, the HTTP trace among them
  TZeltaConexHTTP http;
  TZeltaMemory header;
  header.Add(c.headerLine);
  TZeltaMemory body;
  body.Add("{\"login\":\"visible-user\"}");
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(true, server->Url("/h2").c_str(), &body, &reply, &header, server->CAFile().c_str()))
      << "curl result " << http.ResultCurl << "\n" << server->ErrorText();
  EXPECT_EQ(http.HttpCodeResponse, 200);

  // The server got the header and the body over HTTP/2 (it answers them in hex).
  const std::string answer(reply.Text(), reply.LenFileData > 0 ? reply.LenFileData - 1 : 0);
  EXPECT_NE(answer.find(std::string(c.h2Name) + ": " + LowerHex(c.value) + "\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("body: " + LowerHex("{\"login\":\"visible-user\"}") + "\n"), std::string::npos) << answer;

  const std::string text = log.Text();
  // The transfer was HTTP/2, and libcurl listed its request headers as text lines.
  EXPECT_NE(text.find("HTTP/2 200"), std::string::npos) << text;
  EXPECT_TRUE(text.find("CURLINFO_TEXT: h2h3 [") != std::string::npos ||
              text.find("CURLINFO_TEXT: [HTTP/2] [") != std::string::npos)
      << text;
  EXPECT_NE(text.find(c.maskedItem), std::string::npos) << text;
  EXPECT_NE(text.find("[:method: POST]"), std::string::npos) << text;
  EXPECT_NE(text.find("visible-user"), std::string::npos) << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Headers, ConexHTTP2TraceTest, ::testing::ValuesIn(kHttp2HeaderCases),
                         [](const ::testing::TestParamInfo<Http2HeaderCase>& row) { return row.param.name; });

}  // namespace
