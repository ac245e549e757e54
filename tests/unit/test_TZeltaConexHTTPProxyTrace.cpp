// libcurl's own text lines that quote a proxy address as it was given, written by real libcurl:
// the proxy comes from the process's environment ("https_proxy=user:password@host:port", with or
// without a scheme), libcurl names it in its text lines ("Uses proxy env variable https_proxy ==
// '...'", "Unsupported proxy syntax in '...'"), and the request then fails fast, for the proxy is
// a loopback port nobody listens on. At the highest log level no piece of the password reaches
// the log, and its masked form does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackServer.h"
#include "SavedEnvironment.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaMemory.h"

namespace {

// Every variable libcurl reads a proxy from for an https address: each case sets only its own.
const char* const kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};

// "{port}" in text replaced by port.
std::string WithPort(std::string text, uint16_t port) {
  const std::string mark = "{port}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
    text.replace(at, mark.size(), std::to_string(port));
  return text;
}

// The first piece of secret (a run of pieceLength bytes, or the whole when it is shorter) found in
// text; "" when none is.
std::string PieceFound(const std::string& secret, const std::string& text, size_t pieceLength) {
  if (secret.size() < pieceLength) return text.find(secret) != std::string::npos ? secret : "";
  for (size_t at = 0; at + pieceLength <= secret.size(); ++at) {
    const std::string piece = secret.substr(at, pieceLength);
    if (text.find(piece) != std::string::npos) return piece;
  }
  return "";
}

// A password of 3,000 bytes: libcurl cuts the line that names it (2,047 bytes) before its "@".
std::string LongPassword() {
  std::string password = "SECRET";
  while (password.size() < 3000) password += "-long-password-05";
  password.resize(3000);
  return password;
}

struct ProxyEnvCase {
  const char* name;
  const char* variable;
  std::string password;             // no piece of it may reach the log
  std::string value;                // the variable's value, "{port}" for the closed loopback port
  std::vector<std::string> masked;  // texts the log holds, "{port}" as in value
};

void PrintTo(const ProxyEnvCase& c, std::ostream* out) { *out << c.name; }

const ProxyEnvCase kProxyEnvCases[] = {
    {"SchemeLessWithAPassword", "https_proxy", "SECRET01", "user:SECRET01@127.0.0.1:{port}",
     {"CURLINFO_TEXT: Uses proxy env variable https_proxy == '***(len=13)@127.0.0.1:{port}'\n"}},
    {"OneSlash", "HTTPS_PROXY", "SECRET02", "http:/user:SECRET02@127.0.0.1:{port}",
     {"CURLINFO_TEXT: Uses proxy env variable HTTPS_PROXY == '***(len=19)@127.0.0.1:{port}'\n"}},
    // libcurl refuses the address, and names it again.
    {"PasswordWithABlank", "all_proxy", "SECRET 03", "user:SECRET 03@127.0.0.1:{port}",
     {"CURLINFO_TEXT: Uses proxy env variable all_proxy == '***(len=14)@127.0.0.1:{port}'\n",
      "CURLINFO_TEXT: Unsupported proxy syntax in '***(len=14)@127.0.0.1:{port}'\n"}},
    // The line end comes inside one message: each is masked whole.
    {"PasswordHoldingALineEnd", "https_proxy", "SECRET\n04", "user:SECRET\n04@127.0.0.1:{port}",
     {"CURLINFO_TEXT: Uses proxy env variable https_proxy == '***(len=14)@127.0.0.1:{port}'\n",
      "CURLINFO_TEXT: Unsupported proxy syntax in '***(len=14)@127.0.0.1:{port}'\n"}},
    // Cut before its "@": the 2,007 bytes after the opening quote are masked to the line's end.
    {"PasswordOf3000Bytes", "https_proxy", LongPassword(), "user:" + LongPassword() + "@127.0.0.1:{port}",
     {"CURLINFO_TEXT: Uses proxy env variable https_proxy == '***(len=2007)\n"}},
    // Hosts not to proxy: libcurl names the list, whatever it holds, and goes on without a proxy.
    {"NoProxyHoldingUserInfo", "NO_PROXY", "SECRET06", "user:SECRET06@127.0.0.1",
     {"CURLINFO_TEXT: Uses proxy env variable NO_PROXY == '***(len=13)@127.0.0.1'\n"}},
};

class ConexHTTPProxyTraceTest : public ::testing::TestWithParam<ProxyEnvCase> {};

TEST_P(ConexHTTPProxyTraceTest, PasswordOfAProxyFromTheEnvironmentIsMasked) {
  const ProxyEnvCase& c = GetParam();
  const uint16_t port = LoopbackServer::ClosedPort();
  ASSERT_NE(port, 0);
  std::vector<std::unique_ptr<SavedEnvironment>> saved;
  for (const char* variable : kProxyVariables) {
    saved.push_back(std::make_unique<SavedEnvironment>(variable));
    unsetenv(variable);
  }
  ASSERT_EQ(setenv(c.variable, WithPort(c.value, port).c_str(), 1), 0);

  LogCapture log;  // every channel at every level, the HTTP trace among them
  TZeltaConexHTTP http;
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, ("https://127.0.0.1:" + std::to_string(port) + "/").c_str(),
                            static_cast<TZeltaMemory*>(nullptr), &reply));
  for (auto& variable : saved) variable->Restore();

  const std::string text = log.Text();
  for (const std::string& masked : c.masked) EXPECT_NE(text.find(WithPort(masked, port)), std::string::npos) << text;
  EXPECT_EQ(PieceFound(c.password, text, 5), "") << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Environment, ConexHTTPProxyTraceTest, ::testing::ValuesIn(kProxyEnvCases),
                         [](const ::testing::TestParamInfo<ProxyEnvCase>& row) { return row.param.name; });

}  // namespace
