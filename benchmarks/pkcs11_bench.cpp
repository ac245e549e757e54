// pkcs11_bench: the Tokora PKCS#11 module beside SoftHSM2 and beside a bare libcurl request, in
// one run (Google Benchmark). Not a test: run it by hand; CTest only runs it once, untimed.
//
//   make -C build pkcs11_bench && build/benchmarks/pkcs11_bench
//   build/benchmarks/pkcs11_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true                 # medians of 5, drift spread evenly
//   build/benchmarks/pkcs11_bench --benchmark_filter=Load       # one part only (fixtures made as needed)
//   ctest -R pkcs11_bench_smoke                                 # one quick untimed run
//
// Fixtures take 10-60 s (SoftHSM2 writes each of its 600 objects to a file; Tokora_Desktop waits
// for the token service). A benchmark that cannot run makes the program exit 1.
// Needs Debian's softhsm2 (softhsm2-util, /usr/lib/softhsm/libsofthsm2.so), /usr/bin/python3 with
// python3-cryptography (the stand-in provider) and the build's Tokora_PKCS11, Tokora_Desktop,
// Tokora_PIV and tokora_store_token. Everything it makes lives in /tmp/p11bench_XXXXXX, removed
// at the end; HOME and SOFTHSM2_CONF are pointed there for each benchmark.
//
//   Load/<module>/<N>   per iteration: dlopen + C_GetFunctionList + C_Initialize + C_OpenSession +
//                       find all objects + CKA_CLASS of each + CKA_VALUE of every certificate +
//                       C_Finalize + dlclose; tokens with N certificates, N public and N private
//                       RSA keys (the same generated certificates in both). Target: Tokora no
//                       slower than SoftHSM2.
//   Sign/Tokora_C_Sign  C_SignInit + C_Sign (CKM_RSA_PKCS, the stand-in's 2048-bit key, access
//                       token in the token store) against the stand-in provider; a new digest
//                       each time, and the stand-in's log must show one request per signature.
//   Sign/bare_libcurl   the module's own signature request (URL, headers, JSON body as the stand-in
//                       logged them) sent directly with libcurl, a new connection each time as the
//                       module does. Target: the signature within 5% of this round trip.
//   Sign/paired         one of each per iteration, timed apart (counters module_ms, bare_ms,
//                       overhead_pct): the overhead with the server's drift cancelled out.
// The summary at the end states each target and whether it was met; nothing is asserted.
//
// Map: fixtures (pkcs11_bench_fixture), module calls (pkcs11_bench_cryptoki), bare request
// (pkcs11_bench_request); here: the benchmarks, the reporter that keeps the figures, the summary.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pkcs11_bench_cryptoki.h"
#include "pkcs11_bench_fixture.h"
#include "pkcs11_bench_request.h"
#include "TestProgram.h"
#include "TZeltaApp.h"

// The framework linked in for the store code names this program.
TOKORA_TEST_PROGRAM("pkcs11_bench")

namespace {

const int kCounts[] = {1, 200};

BenchFixture* fixture = nullptr;
BenchSignRequest bareRequest;

double Milliseconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

void LoadBenchmark(benchmark::State& state, bool tokora, int count) {
  const std::string module = tokora ? fixture->Programs().TokoraModule : fixture->Programs().SoftHsmModule;
  if (tokora)
    setenv("HOME", fixture->TokoraHome(count).c_str(), 1);
  else
    setenv("SOFTHSM2_CONF", fixture->SoftHsmConf(count).c_str(), 1);
  BenchRoundResult round;
  std::string error;
  for (auto _ : state) {
    if (!BenchLoadRound(module, &round, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  if (state.error_occurred()) return;
  if (round.Certificates != static_cast<unsigned long>(count) || round.Objects != 3UL * count) {
    error = "saw " + std::to_string(round.Objects) + " objects and " + std::to_string(round.Certificates) +
            " certificates, expected " + std::to_string(3 * count) + " and " + std::to_string(count);
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["objects"] = static_cast<double>(round.Objects);
  state.counters["cert_bytes"] = static_cast<double>(round.CertificateBytes);
}

// The module loaded in the signing home, a session and the 2048-bit key.
struct SigningSession {
  BenchModule Module;
  CK_SESSION_HANDLE Session = 0;
  CK_OBJECT_HANDLE Key = 0;

  bool Open(std::string* error) {
    setenv("HOME", fixture->SigningHome().c_str(), 1);
    if (!Module.Load(fixture->Programs().TokoraModule, error)) return false;
    CK_RV rv = Module.OpenFirstTokenSession(0, &Session);
    if (rv != CKR_OK) {
      *error = "C_OpenSession = " + BenchRvText(rv);
      return false;
    }
    return BenchFindRsa2048Key(&Module, Session, &Key, error);
  }
};

// Every signature must have gone to the provider, or the figure is not a round trip's.
void CheckOneRequestPerSignature(benchmark::State& state, long before, long perIteration = 1) {
  if (state.error_occurred()) return;
  const long after = BenchSignatureRequestCount(*fixture->Provider());
  const long expected = static_cast<long>(state.iterations()) * perIteration;
  if (before < 0 || after - before != expected) {
    const std::string error = "the provider received " + std::to_string(after - before) + " signature requests for " +
                              std::to_string(expected);
    state.SkipWithError(error.c_str());
  }
}

void ModuleSignBenchmark(benchmark::State& state) {
  SigningSession signing;
  std::string error;
  if (!signing.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const long before = BenchSignatureRequestCount(*fixture->Provider());
  for (auto _ : state) {
    if (!BenchSignOnce(&signing.Module, signing.Session, signing.Key, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  CheckOneRequestPerSignature(state, before);
}

void BareSignBenchmark(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    if (!BenchBareRoundTrip(bareRequest, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

void PairedSignBenchmark(benchmark::State& state) {
  SigningSession signing;
  std::string error;
  if (!signing.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double moduleMs = 0, bareMs = 0;
  const long before = BenchSignatureRequestCount(*fixture->Provider());
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = BenchSignOnce(&signing.Module, signing.Session, signing.Key, &error);
    auto middle = std::chrono::steady_clock::now();
    ok = ok && BenchBareRoundTrip(bareRequest, &error);
    auto end = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    moduleMs += Milliseconds(middle - start);
    bareMs += Milliseconds(end - middle);
  }
  // Two requests per iteration: the module's and the bare one.
  CheckOneRequestPerSignature(state, before, 2);
  if (state.error_occurred() || state.iterations() == 0) return;
  const double n = static_cast<double>(state.iterations());
  state.counters["module_ms"] = moduleMs / n;
  state.counters["bare_ms"] = bareMs / n;
  state.counters["overhead_pct"] = bareMs > 0 ? (moduleMs / bareMs - 1) * 100 : 0;
}

// One signature through the module and its request sent bare, both checked against the
// stand-in's log: the bare benchmark then sends exactly the module's request.
bool CaptureBareRequest(std::string* error) {
  SigningSession signing;
  if (!signing.Open(error) || !BenchSignOnce(&signing.Module, signing.Session, signing.Key, error)) return false;
  signing.Module.Unload();
  return BenchCaptureSignRequest(*fixture->Provider(), fixture->AccessToken(), &bareRequest, error) &&
         BenchBareRoundTrip(bareRequest, error) && BenchSameNewestRequests(*fixture->Provider(), error);
}

void Register() {
  for (int count : kCounts) {
    for (bool tokora : {false, true}) {
      const std::string name = std::string("Load/") + (tokora ? "Tokora" : "SoftHSM2") + "/" + std::to_string(count);
      benchmark::RegisterBenchmark(name.c_str(), LoadBenchmark, tokora, count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("Sign/Tokora_C_Sign", ModuleSignBenchmark)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Sign/bare_libcurl", BareSignBenchmark)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Sign/paired", PairedSignBenchmark)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Keeps every run's real time per iteration (ms) and counters, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal (the flag does not reach a reporter of one's own).
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) Failed = true;
      if (run.error_occurred) continue;
      // Repetitions reported as aggregates only: their median stands for them.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Figures& figures = Results[run.run_name.function_name];
      if (median && !figures.FromMedian) figures = Figures{{}, {}, true};
      if (figures.FromMedian && !median) continue;
      figures.Ms.push_back(run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit));
      for (const auto& counter : run.counters) figures.Counters[counter.first].push_back(counter.second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Figures {
    std::vector<double> Ms;
    std::map<std::string, std::vector<double>> Counters;
    bool FromMedian = false;
  };
  std::map<std::string, Figures> Results;
  bool Failed = false;
};

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MedianMs(const CollectingReporter& reporter, const std::string& name) {
  auto found = reporter.Results.find(name);
  return found == reporter.Results.end() ? -1 : Median(found->second.Ms);
}

double MedianCounter(const CollectingReporter& reporter, const std::string& name, const std::string& counter) {
  auto found = reporter.Results.find(name);
  if (found == reporter.Results.end()) return -1;
  auto values = found->second.Counters.find(counter);
  return values == found->second.Counters.end() ? -1 : Median(values->second);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintSummary(const CollectingReporter& reporter) {
  printf("\nSummary (real time per iteration; medians when repeated)\n");
  printf("(a) load + find + read certificates + unload; target: Tokora no slower than SoftHSM2\n");
  for (int count : kCounts) {
    const double soft = MedianMs(reporter, "Load/SoftHSM2/" + std::to_string(count));
    const double ours = MedianMs(reporter, "Load/Tokora/" + std::to_string(count));
    if (soft < 0 || ours < 0) continue;
    printf("  %3d certificates: SoftHSM2 %9.3f ms  Tokora %9.3f ms  Tokora/SoftHSM2 %.2fx  %s\n", count, soft, ours,
           ours / soft, Verdict(ours <= soft));
  }
  printf("(b) C_Sign CKM_RSA_PKCS 2048 through the stand-in; target: overhead within 5%% of the bare round trip\n");
  const double sign = MedianMs(reporter, "Sign/Tokora_C_Sign");
  const double bare = MedianMs(reporter, "Sign/bare_libcurl");
  if (sign > 0 && bare > 0) {
    const double overhead = (sign / bare - 1) * 100;
    printf("  separate runs: C_Sign %8.3f ms  bare libcurl %8.3f ms  overhead %+6.1f%% (%+.3f ms)  %s\n", sign, bare,
           overhead, sign - bare, Verdict(overhead <= 5));
  }
  const double pairedModule = MedianCounter(reporter, "Sign/paired", "module_ms");
  const double pairedBare = MedianCounter(reporter, "Sign/paired", "bare_ms");
  if (pairedModule > 0 && pairedBare > 0) {
    const double overhead = (pairedModule / pairedBare - 1) * 100;
    printf("  paired:        C_Sign %8.3f ms  bare libcurl %8.3f ms  overhead %+6.1f%% (%+.3f ms)  %s\n", pairedModule,
           pairedBare, overhead, pairedModule - pairedBare, Verdict(overhead <= 5));
  }
}

BenchPrograms Programs() {
  BenchPrograms programs;
  programs.TokoraModule = PKCS11_BENCH_TOKORA_MODULE;
  programs.SoftHsmModule = PKCS11_BENCH_SOFTHSM_MODULE;
  programs.SoftHsmUtil = PKCS11_BENCH_SOFTHSM_UTIL;
  programs.Desktop = PKCS11_BENCH_DESKTOP;
  programs.StoreToken = PKCS11_BENCH_STORE_TOKEN;
  programs.BundlesDir = PKCS11_BENCH_BUNDLES_DIR;
  return programs;
}

bool Prepare(const std::string& filter, std::string* error) {
  // Only what the selected benchmarks need is made (the stand-in and the SoftHSM2 tokens take seconds).
  const bool load = filter.empty() || filter.find("Sign") == std::string::npos || filter.find("Load") != std::string::npos;
  const bool sign = filter.empty() || filter.find("Load") == std::string::npos || filter.find("Sign") != std::string::npos;
  auto last = std::chrono::steady_clock::now();
  auto step = [&last](const char* what, bool ok) {
    auto now = std::chrono::steady_clock::now();
    if (ok) fprintf(stderr, "pkcs11_bench: %s ready (%.1f s)\n", what, Milliseconds(now - last) / 1000);
    last = now;
    return ok;
  };
  if (!step("key", fixture->Start(error))) return false;
  for (int count : kCounts) {
    const std::string n = std::to_string(count);
    if (load && (!step(("SoftHSM2 token of " + n).c_str(), fixture->PrepareSoftHsm(count, error)) ||
                 !step(("Tokora store of " + n).c_str(), fixture->PrepareTokoraStore(count, error))))
      return false;
  }
  return !sign || (step("stand-in and signing home", fixture->PrepareSigning(error)) &&
                   step("bare request", CaptureBareRequest(error)));
}

std::string FilterArgument(int argc, char** argv) {
  const std::string prefix = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).compare(0, prefix.size(), prefix) == 0) return std::string(argv[i]).substr(prefix.size());
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string filter = FilterArgument(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_ALL);
  // The product's programs (the token container started by the store code) come from the build.
  setenv("TOKORA_BUNDLES_DIR", PKCS11_BENCH_BUNDLES_DIR, 1);
  BenchFixture bench(Programs());
  fixture = &bench;
  std::string error;
  if (!Prepare(filter, &error)) {
    fprintf(stderr, "pkcs11_bench: fixtures not ready: %s\n", error.c_str());
    return 1;
  }
  Register();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  fixture = nullptr;
  // A benchmark that could not run fails the program (and the smoke test); a missed target does not.
  if (reporter.Failed) fprintf(stderr, "pkcs11_bench: a benchmark failed (see its error above)\n");
  return reporter.Failed ? 1 : 0;
}
