// The HTTP client against the real loopback server: bodies (buffer, JSON, form) echoed back,
// the extra header line and content types, statuses other than 200, TLS verification, large,
// slow and chunked replies, refused connections, the write filter, threads, and the masking of
// secrets in the transfer trace of the debug log.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

namespace {

std::string Content(const TZeltaMemory& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Text()), buffer.LenFileData);
}

// The reply text of a successful request: the content without its final zero byte.
std::string ReplyText(const TZeltaMemory& buffer) {
  EXPECT_GT(buffer.LenFileData, 0u);
  EXPECT_EQ(buffer.FileData[buffer.LenFileData - 1], 0);
  return std::string(buffer.Text(), buffer.LenFileData - 1);
}

std::string Field(const std::string& echo, const char* name) { return LoopbackServer::JsonField(echo, name); }

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

class ConexHTTPTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server->IsRunning()) << server->ErrorText(); }

  static LoopbackServer* server;
  TZeltaConexHTTP http;
};

LoopbackServer* ConexHTTPTest::server = nullptr;

// ---- construction ----

TEST_F(ConexHTTPTest, NewObjectHasTheDocumentedDefaults) {
  EXPECT_EQ(http.ResultCurl, 0);
  EXPECT_EQ(http.TimeOutMS, 5000);
  EXPECT_EQ(http.ContentType, 1u);
  EXPECT_EQ(http.WriteFunction, nullptr);
  EXPECT_EQ(http.ParamWriteFunction, nullptr);
}

// ---- raw bodies ----

struct RawCase {
  const char* name;
  bool isPost;
  std::string body;
  const char* method;      // as the server saw it
  std::string bodySeen;    // as the server saw it
};

class ConexHTTPRawTest : public ConexHTTPTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(ConexHTTPRawTest, BodyIsEchoedAndReplyEndsWithOneZeroByte) {
  const RawCase& c = GetParam();
  TZeltaMemory body;
  if (!c.body.empty()) body.Add(c.body.data(), c.body.size());
  TZeltaMemory reply;
  reply.Add("stale content");
  ASSERT_TRUE(http.Request(c.isPost, server->HttpUrl("/echo?x=1").c_str(), &body, &reply));
  EXPECT_EQ(http.HttpCodeResponse, 200);
  EXPECT_EQ(http.ResultCurl, 0);
  std::string echo = ReplyText(reply);
  EXPECT_EQ(Field(echo, "method"), c.method);
  EXPECT_EQ(Field(echo, "query"), "x=1");
  EXPECT_EQ(Field(echo, "body_hex"), Hex(c.bodySeen));
  EXPECT_EQ(Field(echo, "header:user-agent"), "Zelta");
  EXPECT_EQ(Field(echo, "header:content-type"), "application/json");
}

const RawCase kRawCases[] = {
    {"GetWithoutBody", false, "", "GET", ""},
    {"PostWithBody", true, "{\"a\":\"b\"}", "POST", "{\"a\":\"b\"}"},
    {"PostWithEmptyBodyStaysAPost", true, "", "POST", ""},
    {"GetDoesNotSendItsBody", false, "ignored", "GET", ""},
    // The whole buffer is sent, bytes after a zero byte included.
    {"PostSendsBytesAfterAZeroByte", true, std::string("ab\0cd\xff", 6), "POST", std::string("ab\0cd\xff", 6)},
};

INSTANTIATE_TEST_SUITE_P(Bodies, ConexHTTPRawTest, ::testing::ValuesIn(kRawCases),
                         [](const ::testing::TestParamInfo<RawCase>& row) { return row.param.name; });

TEST_F(ConexHTTPTest, NullReplyBufferStillSucceeds) {
  TZeltaMemory body;
  body.Add("x");
  EXPECT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &body, static_cast<TZeltaMemory*>(nullptr)));
}

TEST_F(ConexHTTPTest, NullUrlFails) {
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, nullptr, static_cast<TZeltaMemory*>(nullptr), &reply));
}

// ---- headers ----

TEST_F(ConexHTTPTest, ExtraHeaderLineIsSent) {
  TZeltaMemory header;
  header.Add("Authorization: Bearer abc.def-123");
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr), &reply,
                           &header));
  EXPECT_EQ(Field(ReplyText(reply), "header:authorization"), "Bearer abc.def-123");
}

TEST_F(ConexHTTPTest, ExtraHeaderWithALineBreakIsRefused) {
  for (const char* line : {"X-Test: a\r\nX-Injected: 1", "X-Test: a\nX-Injected: 1"}) {
    SCOPED_TRACE(line);
    TZeltaMemory header;
    header.Add(line);
    TZeltaMemory reply;
    EXPECT_FALSE(http.Request(false, server->HttpUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr), &reply,
                              &header));
  }
}

struct ContentTypeCase {
  const char* name;
  uint32_t code;
  const char* header;  // null: no Content-Type line
};

class ConexHTTPContentTypeTest : public ConexHTTPTest, public ::testing::WithParamInterface<ContentTypeCase> {};

TEST_P(ConexHTTPContentTypeTest, CodeSelectsTheHeaderLine) {
  const ContentTypeCase& c = GetParam();
  http.ContentType = c.code;
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  std::string echo = ReplyText(reply);
  if (c.header == nullptr) {
    EXPECT_FALSE(LoopbackServer::HasJsonField(echo, "header:content-type")) << echo;
  } else {
    EXPECT_EQ(Field(echo, "header:content-type"), c.header);
  }
}

const ContentTypeCase kContentTypeCases[] = {
    {"Json", 1, "application/json"},   {"Xml", 2, "text/xml"},
    {"Soap", 3, "soap+xml"},           {"Multipart", 4, "multipart/form-data"},
    {"None", 0, nullptr},              {"Unknown", 5, nullptr},
    {"OnlyTheLowByteCounts", 0x102, "text/xml"},
};

INSTANTIATE_TEST_SUITE_P(Codes, ConexHTTPContentTypeTest, ::testing::ValuesIn(kContentTypeCases),
                         [](const ::testing::TestParamInfo<ContentTypeCase>& row) { return row.param.name; });

// ---- JSON documents ----

TEST_F(ConexHTTPTest, JsonDocumentIsSentAndReplyParsed) {
  TZeltaJSON send;
  ASSERT_TRUE(send.Add("dna", "0A1B2C"));
  ASSERT_TRUE(send.Add("skip", 42));
  ASSERT_TRUE(send.EncodeJSON());
  TZeltaJSON reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &send, &reply));
  EXPECT_EQ(http.ContentType, 1u);
  EXPECT_STREQ(reply.GetValue("method"), "POST");
  EXPECT_STREQ(reply.GetValue("header:content-type"), "application/json");
  EXPECT_STREQ(reply.GetValue("body"), send.DataJSON.Text());
}

TEST_F(ConexHTTPTest, NullJsonDocumentSendsAnEmptyPost) {
  TZeltaJSON reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), static_cast<TZeltaJSON*>(nullptr), &reply));
  EXPECT_STREQ(reply.GetValue("method"), "POST");
  EXPECT_STREQ(reply.GetValue("body_length"), "0");
}

TEST_F(ConexHTTPTest, JsonDocumentNeverEncodedFailsBeforeAnyTransfer) {
  TZeltaJSON send;
  ASSERT_TRUE(send.Add("dna", "0A1B2C"));
  TZeltaJSON reply;
  http.HttpCodeResponse = -7;
  EXPECT_FALSE(http.Request(true, server->HttpUrl("/echo").c_str(), &send, &reply));
  EXPECT_EQ(http.HttpCodeResponse, -7);  // no transfer took place
}

TEST_F(ConexHTTPTest, RawBodyWithJsonReply) {
  TZeltaMemory body;
  body.Add("payload");
  http.ContentType = 2;
  TZeltaJSON reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &body, &reply));
  EXPECT_EQ(http.ContentType, 2u);  // unchanged by this overload
  EXPECT_STREQ(reply.GetValue("body"), "payload");
  EXPECT_STREQ(reply.GetValue("header:content-type"), "text/xml");
}

TEST_F(ConexHTTPTest, ReplyThatIsNotJsonFailsAfterASuccessfulTransfer) {
  TZeltaJSON reply;
  EXPECT_FALSE(http.Request(false, server->HttpUrl("/reply?body=not%20json&type=text/plain").c_str(),
                            static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(http.HttpCodeResponse, 200);
}

TEST_F(ConexHTTPTest, NullReplyDocumentOnlyNeedsTheTransfer) {
  EXPECT_TRUE(http.Request(false, server->HttpUrl("/reply?body=not%20json").c_str(),
                           static_cast<TZeltaMemory*>(nullptr), static_cast<TZeltaJSON*>(nullptr)));
}

// ---- multipart forms ----

TEST_F(ConexHTTPTest, FormFieldsArriveAsMultipartParts) {
  TZeltaMemoryListInfo form;
  ASSERT_TRUE(form.Add("reqType", "2"));
  // A value with a zero byte (the list's own Add stores text, so the pair goes in directly).
  TZeltaMemory binary;
  binary.Add("a\0b", 3);
  ASSERT_TRUE(form.Descs.Add("blob", -1));
  ASSERT_TRUE(form.Values.Add(&binary));
  ASSERT_TRUE(form.Add("empty", ""));
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &form, &reply));
  EXPECT_EQ(http.ContentType, 4u);
  std::string echo = ReplyText(reply);
  EXPECT_EQ(Field(echo, "method"), "POST");
  EXPECT_EQ(Field(echo, "header:content-type").rfind("multipart/form-data; boundary=", 0), 0u) << echo;
  EXPECT_EQ(Field(echo, "form_count"), "3");
  EXPECT_EQ(Field(echo, "form:reqType"), "2");
  EXPECT_EQ(Field(echo, "form:blob"), std::string("a\0b", 3));
  EXPECT_EQ(Field(echo, "form:empty"), "");
}

TEST_F(ConexHTTPTest, FormWithJsonReply) {
  TZeltaMemoryListInfo form;
  ASSERT_TRUE(form.Add("name", "value"));
  TZeltaJSON reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &form, &reply));
  EXPECT_STREQ(reply.GetValue("form:name"), "value");
}

TEST_F(ConexHTTPTest, RawRequestAfterAFormKeepsTheMultipartContentType) {
  TZeltaMemoryListInfo form;
  ASSERT_TRUE(form.Add("name", "value"));
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &form, &reply));
  TZeltaMemory body;
  body.Add("raw");
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/echo").c_str(), &body, &reply));
  EXPECT_EQ(Field(ReplyText(reply), "header:content-type"), "multipart/form-data");
}

// ---- statuses other than 200 ----

struct StatusCase {
  const char* name;
  const char* path;
  int status;
  const char* body;  // what the reply buffer holds afterwards (no final zero byte added)
};

class ConexHTTPStatusTest : public ConexHTTPTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ConexHTTPStatusTest, OnlyStatus200Succeeds) {
  const StatusCase& c = GetParam();
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, server->HttpUrl(c.path).c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(http.ResultCurl, 0);  // the transfer itself completed
  EXPECT_EQ(http.HttpCodeResponse, c.status);
  EXPECT_EQ(Content(reply), c.body);
}

const StatusCase kStatusCases[] = {
    {"NotFound", "/status/404", 404, "status 404\n"},
    {"ServerError", "/status/500", 500, "status 500\n"},
    {"Created", "/status/201", 201, "status 201\n"},
    {"NoContent", "/status/204", 204, ""},
    {"RedirectIsNotFollowed", "/redirect?to=/echo", 302, "moved\n"},
};

INSTANTIATE_TEST_SUITE_P(Statuses, ConexHTTPStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& row) { return row.param.name; });

TEST_F(ConexHTTPTest, JsonReplyOverloadFailsOnStatus500) {
  TZeltaJSON reply;
  EXPECT_FALSE(http.Request(false, server->HttpUrl("/reply?status=500&body=%7B%22a%22%3A1%7D").c_str(),
                            static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(http.HttpCodeResponse, 500);
}

// ---- TLS ----

struct TlsCase {
  const char* name;
  int port;          // 0 the server's port, 1 the wrong-name port
  const char* host;
  bool withCA;
  bool succeeds;
};

class ConexHTTPTlsTest : public ConexHTTPTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(ConexHTTPTlsTest, PeerIsAlwaysVerified) {
  const TlsCase& c = GetParam();
  std::string url = c.port == 0 ? server->HttpsUrl("/echo", c.host) : server->HttpsWrongNameUrl("/echo");
  TZeltaMemory reply;
  bool ok = http.Request(false, url.c_str(), static_cast<TZeltaMemory*>(nullptr), &reply, nullptr,
                         c.withCA ? server->CAFile().c_str() : nullptr);
  EXPECT_EQ(ok, c.succeeds) << "curl result " << http.ResultCurl;
  if (c.succeeds) {
    EXPECT_EQ(Field(ReplyText(reply), "scheme"), "https");
  } else {
    // Refused by verification (or, without a system bundle, by the missing bundle).
    EXPECT_TRUE(http.ResultCurl == CURLE_PEER_FAILED_VERIFICATION || http.ResultCurl == CURLE_SSL_CACERT_BADFILE)
        << "curl result " << http.ResultCurl;
  }
}

const TlsCase kTlsCases[] = {
    {"TestCAByAddress", 0, "127.0.0.1", true, true},
    {"TestCAByLocalhost", 0, "localhost", true, true},
    {"SystemBundleRefusesTheTestServer", 0, "127.0.0.1", false, false},
    {"WrongHostNameIsRefused", 1, "127.0.0.1", true, false},
    {"NameNotInTheCertificateIsRefused", 0, "other.localhost", true, false},
};

INSTANTIATE_TEST_SUITE_P(Peers, ConexHTTPTlsTest, ::testing::ValuesIn(kTlsCases),
                         [](const ::testing::TestParamInfo<TlsCase>& row) { return row.param.name; });

TEST_F(ConexHTTPTest, UnreadableCAFileFailsBeforeAnyNetworkActivity) {
  // A missing file, and a folder in place of the file: neither can be read as a CA.
  for (const std::string& caFile : {server->Folder() + "/no-such-ca.pem", server->Folder()}) {
    SCOPED_TRACE(caFile);
    TZeltaMemory reply;
    reply.Add("untouched");
    http.HttpCodeResponse = -7;
    http.ResultCurl = -7;
    for (bool isPost : {false, true}) {
      EXPECT_FALSE(http.Request(isPost, server->HttpsUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr),
                                &reply, nullptr, caFile.c_str()));
    }
    // No transfer ran: curl's code, the status and the reply buffer are as they were.
    EXPECT_EQ(http.ResultCurl, -7);
    EXPECT_EQ(http.HttpCodeResponse, -7);
    EXPECT_EQ(Content(reply), "untouched");
  }
}

// ---- reply sizes and pacing ----

TEST_F(ConexHTTPTest, LargeBodyArrivesIntact) {
  const uint64_t size = 4u << 20;
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/large?bytes=" + std::to_string(size)).c_str(),
                           static_cast<TZeltaMemory*>(nullptr), &reply));
  ASSERT_EQ(reply.LenFileData, size + 1);
  EXPECT_EQ(reply.FileData[size], 0);
  uint64_t firstBad = size;
  for (uint64_t i = 0; i < size && firstBad == size; ++i) {
    if (reply.FileData[i] != LoopbackServer::PatternByte(i)) firstBad = i;
  }
  EXPECT_EQ(firstBad, size);
}

TEST_F(ConexHTTPTest, ChunkedBodyIsReassembled) {
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/chunked?chunks=5&size=1000").c_str(),
                           static_cast<TZeltaMemory*>(nullptr), &reply));
  std::string expected;
  for (char letter = 'a'; letter < 'a' + 5; ++letter) expected.append(1000, letter);
  EXPECT_EQ(ReplyText(reply), expected);
}

// ---- the reply limit ----

struct LimitCase {
  const char* name;
  const char* path;
  uint64_t limit;
  bool accepted;
  uint64_t replyLength;  // content length afterwards (the final zero byte included)
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ConexHTTPLimitTest : public ConexHTTPTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ConexHTTPLimitTest, ReplyPastTheLimitIsRefusedAndNothingKept) {
  const LimitCase& c = GetParam();
  http.MaxReplyBytes = c.limit;
  TZeltaMemory reply;
  reply.Add("stale content");
  EXPECT_EQ(c.accepted, http.Request(false, server->HttpUrl(c.path).c_str(), static_cast<TZeltaMemory*>(nullptr),
                                     &reply));
  EXPECT_EQ(c.accepted ? 0 : 1, http.ReplyTooLarge);
  EXPECT_EQ(c.replyLength, reply.LenFileData);
  // The limit stays on the object; the next reply within it is taken.
  EXPECT_TRUE(http.Request(false, server->HttpUrl("/large?bytes=10").c_str(), static_cast<TZeltaMemory*>(nullptr),
                           &reply));
  EXPECT_EQ(0, http.ReplyTooLarge);
  EXPECT_EQ(11u, reply.LenFileData);
}

const LimitCase kLimitCases[] = {
    {"NoLimit", "/large?bytes=100000", 0, true, 100001},
    {"AtTheLimit", "/large?bytes=1000", 1000, true, 1001},
    {"OneByteOverAnnouncedByItsLength", "/large?bytes=1001", 1000, false, 0},
    {"FarOverAnnouncedByItsLength", "/large?bytes=4194304", 65536, false, 0},
    {"ChunkedAtTheLimit", "/chunked?chunks=5&size=1000", 5000, true, 5001},
    {"ChunkedGrowingPastTheLimit", "/chunked?chunks=5&size=1000", 4500, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Replies, ConexHTTPLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

TEST_F(ConexHTTPTest, StatusOfAnEarlierTransferDoesNotDescribeAFailedOne) {
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, server->HttpUrl("/status/401").c_str(), static_cast<TZeltaMemory*>(nullptr),
                            &reply));
  EXPECT_EQ(401, http.HttpCodeResponse);
  std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/echo";
  EXPECT_FALSE(http.Request(false, closed.c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(0, http.HttpCodeResponse);
}

struct SlowCase {
  const char* name;
  int64_t timeOutMS;  // 0 keeps the default
  int bodyMs;         // how long the server takes to send the body
  bool succeeds;
};

class ConexHTTPSlowTest : public ConexHTTPTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(ConexHTTPSlowTest, TimeOutCoversTheWholeTransfer) {
  const SlowCase& c = GetParam();
  if (c.timeOutMS != 0) http.TimeOutMS = c.timeOutMS;
  TZeltaMemory reply;
  auto start = std::chrono::steady_clock::now();
  bool ok = http.Request(false, server->HttpUrl("/slow?bytes=10&ms=" + std::to_string(c.bodyMs)).c_str(),
                         static_cast<TZeltaMemory*>(nullptr), &reply);
  auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(ok, c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(reply.LenFileData, 11u);
  } else {
    EXPECT_EQ(http.ResultCurl, CURLE_OPERATION_TIMEDOUT);
    EXPECT_GE(elapsedMs, http.TimeOutMS - 100);
  }
}

const SlowCase kSlowCases[] = {
    {"WithinTheDefaultLimit", 0, 300, true},
    {"BeyondTheDefaultFiveSeconds", 0, 7000, false},
    {"BeyondAShorterLimit", 400, 3000, false},
};

INSTANTIATE_TEST_SUITE_P(Pacing, ConexHTTPSlowTest, ::testing::ValuesIn(kSlowCases),
                         [](const ::testing::TestParamInfo<SlowCase>& row) { return row.param.name; });

// A download has no total limit: it goes on as long as bytes keep arriving.
TEST_F(ConexHTTPTest, DownloadOutlastsTheApiLimitWhileBytesKeepComing) {
  http.SetDownloadMode(true);
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/slow?bytes=14&ms=7000").c_str(),
                           static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(reply.LenFileData, 15u);
  http.SetDownloadMode(false);
  EXPECT_EQ(http.TimeOutMS, 5000);
  EXPECT_EQ(http.LowSpeedTimeS, 0);
}

TEST_F(ConexHTTPTest, DownloadThatStallsFailsOnTheLowSpeedLimit) {
  http.SetDownloadMode(true);
  http.LowSpeedTimeS = 2;  // shorter than the server's 4 s pause between bytes
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, server->HttpUrl("/slow?bytes=2&ms=8000").c_str(),
                            static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(http.ResultCurl, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(ConexHTTPTest, DownloadFileGivesTheBodyOrTheStatusCode) {
  struct {
    std::string path;
    int code;
  } cases[] = {{"/large?bytes=3000", 0}, {"/status/404", 62}, {"/status/500", 63}};
  for (const auto& c : cases) {
    TZeltaMemory file;
    EXPECT_EQ(QVRP.DownloadFile(server->HttpUrl(c.path).c_str(), &file), c.code) << c.path;
    if (c.code == 0) {
      EXPECT_EQ(file.LenFileData, 3000u);
    }
  }
  EXPECT_EQ(QVRP.DownloadFile(nullptr, nullptr), 63);
}

TEST_F(ConexHTTPTest, RefusedConnectionFailsCleanly) {
  std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/echo";
  TZeltaMemory reply;
  EXPECT_FALSE(http.Request(false, url.c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(http.ResultCurl, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(reply.LenFileData, 0u);
}

// ---- write filter ----

struct FilterLog {
  uint64_t calls = 0;
  uint64_t bytes = 0;
  int32_t answer = 0;
};

int32_t CountingFilter(void* param, char* data, uint64_t length) {
  FilterLog* log = static_cast<FilterLog*>(param);
  ++log->calls;
  log->bytes += length;
  return log->answer;
}

struct FilterCase {
  const char* name;
  int32_t answer;
  bool withReply;
  uint64_t replyLength;  // content length afterwards (the final zero byte included)
};

class ConexHTTPFilterTest : public ConexHTTPTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ConexHTTPFilterTest, FilterSeesEveryChunkAndDecidesWhatIsKept) {
  const FilterCase& c = GetParam();
  FilterLog log;
  log.answer = c.answer;
  http.WriteFunction = CountingFilter;
  http.ParamWriteFunction = &log;
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/large?bytes=100000").c_str(),
                           static_cast<TZeltaMemory*>(nullptr), c.withReply ? &reply : nullptr));
  EXPECT_GE(log.calls, 1u);
  EXPECT_EQ(log.bytes, 100000u);
  EXPECT_EQ(reply.LenFileData, c.replyLength);
}

const FilterCase kFilterCases[] = {
    {"ZeroDropsEveryChunk", 0, true, 1},
    {"NonZeroKeepsTheChunks", 1, true, 100001},
    {"WorksWithoutAReplyBuffer", 1, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Filters, ConexHTTPFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& row) { return row.param.name; });

// ---- threads ----

TEST_F(ConexHTTPTest, SeparateObjectsRunRequestsOnSeparateThreads) {
  const int threadCount = 4;
  const int requestsPerThread = 8;
  std::vector<int> successes(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([t, &successes] {
      TZeltaConexHTTP own;
      for (int i = 0; i < requestsPerThread; ++i) {
        std::string body = "thread " + std::to_string(t) + " request " + std::to_string(i);
        TZeltaMemory send;
        send.Add(body.c_str());
        TZeltaMemory reply;
        if (own.Request(true, server->HttpUrl("/echo").c_str(), &send, &reply) &&
            Field(std::string(reply.Text()), "body") == body) {
          ++successes[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < threadCount; ++t) EXPECT_EQ(successes[t], requestsPerThread) << "thread " << t;
}

// ---- secrets in the transfer trace ----

class ConexHTTPTraceTest : public ConexHTTPTest {
 protected:
  void SetUp() override {
    ConexHTTPTest::SetUp();
    ASSERT_EQ(_QVDEBUG, nullptr);
    _QVDEBUG = new TZeltaDebug();
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_MEMORY;
    setting.Level = ZLVL_INFO_HTTP & 0x0FFFFFFF;
    setting.Memory = &log;
    ASSERT_NE(_QVDEBUG->Config_Add(setting), nullptr);
  }
  void TearDown() override {
    delete _QVDEBUG;
    _QVDEBUG = nullptr;
  }
  std::string LogText() { return Content(log); }

  TZeltaMemory log;
};

TEST_F(ConexHTTPTraceTest, SentHeadersAndBodiesAreLoggedWithSecretsMasked) {
  TZeltaMemory header;
  header.Add("Authorization: Bearer SECRET-BEARER");
  TZeltaMemory body;
  body.Add("{\"access_token\":\"SECRET-BODY\",\"user\":\"visible-user\"}");
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/status/200").c_str(), &body, &reply, &header));

  TZeltaMemory auth;
  auth.Add("Auth: SECRET-AUTH");
  TZeltaMemoryListInfo form;
  ASSERT_TRUE(form.Add("password", "SECRET-FORM"));
  ASSERT_TRUE(form.Add("login", "visible-login"));
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/status/200").c_str(), &form, &reply, &auth));

  std::string text = LogText();
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("=> Send header"), std::string::npos) << text;
  // Header values: only that they were there and their length.
  EXPECT_NE(text.find("Authorization: ***(len=20)"), std::string::npos) << text;
  EXPECT_NE(text.find("Auth: ***(len=11)"), std::string::npos) << text;
  EXPECT_NE(text.find("\"access_token\":\"***(len=11)\""), std::string::npos) << text;
  EXPECT_NE(text.find("visible-user"), std::string::npos) << text;
  EXPECT_NE(text.find("visible-login"), std::string::npos) << text;
  EXPECT_NE(text.find("User-Agent: Zelta"), std::string::npos) << text;
}

TEST_F(ConexHTTPTraceTest, ReceivedTokensAreMasked) {
  TZeltaMemory reply;
  // As hex, so the token does not appear in the logged request line.
  std::string url = server->HttpUrl("/reply?body_hex=" +
                                    Hex("{\"status\":200,\"accessToken\":\"SECRET-RECV\",\"expiresIn\":\"60\"}"));
  ASSERT_TRUE(http.Request(false, url.c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_NE(ReplyText(reply).find("SECRET-RECV"), std::string::npos);  // the caller gets it
  std::string text = LogText();
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("<= Recv data"), std::string::npos) << text;
  EXPECT_NE(text.find("expiresIn"), std::string::npos) << text;
}

// libcurl hands received header lines over one call each: a folded line still belongs to its
// secret header, and an address with credentials is masked wherever it stands in a line.
TEST_F(ConexHTTPTraceTest, ReceivedHeaderLinesAreMaskedOneByOne) {
  const std::string headers =
      "X-Session-Token: first\r\n\tSECRET-FOLD\r\nLocation: http://user:SECRET-LOC@127.0.0.1:9/x";
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/reply?body=ok&header_hex=" + Hex(headers)).c_str(),
                           static_cast<TZeltaMemory*>(nullptr), &reply));
  std::string text = LogText();
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Session-Token: ***(len=5)"), std::string::npos) << text;
  EXPECT_NE(text.find("\n ***(len=11)"), std::string::npos) << text;
  EXPECT_NE(text.find("Location: http://***(len=15)@127.0.0.1:9/x"), std::string::npos) << text;
}

// A secret form part is masked up to libcurl's real boundary, past lines of its own that start
// with "--".
TEST_F(ConexHTTPTraceTest, SentFormPartIsMaskedUpToItsBoundary) {
  TZeltaMemoryListInfo form;
  ASSERT_TRUE(form.Add("password", "SECRET-A\r\n--SECRET-B\r\n--\r\nSECRET-C"));
  ASSERT_TRUE(form.Add("login", "visible-login"));
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(true, server->HttpUrl("/status/200").c_str(), &form, &reply));
  std::string text = LogText();
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("***(len=34)"), std::string::npos) << text;
  EXPECT_NE(text.find("visible-login"), std::string::npos) << text;
}

TEST_F(ConexHTTPTraceTest, HttpsTransferDumpsTheSentTlsData) {
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpsUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr), &reply,
                           nullptr, server->CAFile().c_str()));
  std::string text = LogText();
  EXPECT_NE(text.find("Send SSL data"), std::string::npos) << text;
  EXPECT_NE(text.find("=> Send header"), std::string::npos) << text;
}

TEST_F(ConexHTTPTraceTest, NothingIsTracedWhenTheChannelIsOff) {
  _QVDEBUG->GetConfig(0)->Setting.Level = ZLVL_ERROR & 0x0FFFFFFF;
  TZeltaMemory reply;
  ASSERT_TRUE(http.Request(false, server->HttpUrl("/echo").c_str(), static_cast<TZeltaMemory*>(nullptr), &reply));
  EXPECT_EQ(LogText().find("Send header"), std::string::npos);
}

}  // namespace
