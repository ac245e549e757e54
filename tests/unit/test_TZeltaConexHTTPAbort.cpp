// The HTTP client's ways to stop a transfer on purpose, against the loopback HTTPS server: a write
// filter that answers ZHTTP_WRITE_ABORT, a filter that takes only the body of a status-200 answer,
// and the abort check that stops a transfer whose server sends nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "TZeltaConexHTTP.h"

namespace {

struct AbortFilterLog {
  uint64_t calls = 0;
  uint64_t bytes = 0;
  uint64_t abortAfter = 0;  // answers ZHTTP_WRITE_ABORT once this many bytes came (0: never)
};

int32_t AbortingFilter(void* param, char*, uint64_t length) {
  AbortFilterLog* log = static_cast<AbortFilterLog*>(param);
  ++log->calls;
  log->bytes += length;
  return log->abortAfter > 0 && log->bytes >= log->abortAfter ? ZHTTP_WRITE_ABORT : 0;
}

struct AbortCase {
  const char* name;
  const char* path;
  uint64_t abortAfter;
  bool only200;
  bool succeeds;
  bool aborted;
  uint64_t filterBytesAtMost;  // bytes the filter saw
  uint64_t filterBytesAtLeast;
  int httpCode;  // HttpCodeResponse afterwards
};

void PrintTo(const AbortCase& c, std::ostream* out) { *out << c.name; }

const AbortCase kAbortCases[] = {
    {"FilterAbortStopsTheTransfer", "/large?bytes=4000000", 1, false, false, true, 3999999, 1, 0},
    {"FilterThatKeepsGoingGetsAll", "/large?bytes=300000", 0, false, true, false, 300000, 300000, 200},
    {"Only200KeepsErrorBodiesFromTheFilter", "/status/404", 0, true, false, false, 0, 0, 404},
    {"ErrorBodiesReachAPlainFilter", "/status/404", 0, false, false, false, 100, 1, 404},
    {"Only200PassesA200Body", "/large?bytes=5000", 0, true, true, false, 5000, 5000, 200},
};

class ConexHTTPAbort : public ::testing::TestWithParam<AbortCase> {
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

LoopbackServer* ConexHTTPAbort::server = nullptr;

TEST_P(ConexHTTPAbort, WriteFilterDecidesWhetherTheTransferGoesOn) {
  const AbortCase& c = GetParam();
  AbortFilterLog log;
  log.abortAfter = c.abortAfter;
  http.WriteFunction = AbortingFilter;
  http.ParamWriteFunction = &log;
  http.WriteFilterOnlyStatus200 = c.only200 ? 1 : 0;
  http.SetDownloadMode(true);
  EXPECT_EQ(c.succeeds, http.Request(false, server->HttpsUrl(c.path).c_str(), static_cast<TZeltaMemory*>(nullptr),
                                     static_cast<TZeltaMemory*>(nullptr), nullptr, server->CAFile().c_str()));
  EXPECT_EQ(c.aborted ? 1 : 0, http.TransferAborted);
  EXPECT_LE(log.bytes, c.filterBytesAtMost);
  EXPECT_GE(log.bytes, c.filterBytesAtLeast);
  EXPECT_EQ(c.httpCode, http.HttpCodeResponse);
}

INSTANTIATE_TEST_SUITE_P(Filters, ConexHTTPAbort, ::testing::ValuesIn(kAbortCases),
                         [](const ::testing::TestParamInfo<AbortCase>& row) { return row.param.name; });

bool StopWhenAsked(void* param) { return static_cast<std::atomic<bool>*>(param)->load(); }

TEST_F(ConexHTTPAbort, AbortCheckStopsATransferWhoseServerSendsNothing) {
  // Headers at once, then one byte every 10 seconds: no chunk would come to a filter for long.
  std::atomic<bool> stop{false};
  http.SetDownloadMode(true);
  http.AbortFunction = StopWhenAsked;
  http.ParamAbortFunction = &stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  TZeltaMemory reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http.Request(false, server->HttpsUrl("/slow?ms=20000&bytes=2").c_str(),
                            static_cast<TZeltaMemory*>(nullptr), &reply, nullptr, server->CAFile().c_str()));
  const auto waited = std::chrono::steady_clock::now() - start;
  stopper.join();
  EXPECT_EQ(1, http.TransferAborted);
  EXPECT_EQ(0u, reply.Count());
  // Stopped by the check, long before the server's first byte would have come.
  EXPECT_LT(waited, std::chrono::seconds(8));

  // The next transfer of the same object is not stopped by the last one's state.
  stop = false;
  EXPECT_TRUE(http.Request(false, server->HttpsUrl("/large?bytes=10").c_str(), static_cast<TZeltaMemory*>(nullptr),
                           &reply, nullptr, server->CAFile().c_str()));
  EXPECT_EQ(0, http.TransferAborted);
  EXPECT_EQ(11u, reply.Count());
}

}  // namespace
