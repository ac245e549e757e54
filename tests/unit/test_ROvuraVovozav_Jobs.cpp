// The client root's jobs against the stand-in provider: the certificate job filling the three
// stores with its states in order, the device job, the version check with and without a newer
// version, callbacks that stop a job at each step, one job at a time, StopJobs on a job blocked
// in a slow request, the end of the object while a job runs, and the callback's registration
// racing the jobs' reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ConexTestSupport.h"
#include "LogCapture.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TZeltaAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

namespace fs = std::filesystem;
using State = std::tuple<uint32_t, uint32_t, uint32_t>;
using States = std::vector<State>;

// The states a job reported, from whatever thread it runs on; answers 0 for one chosen state.
struct Recorder {
  std::mutex Lock;
  States Seen;
  uint32_t StopAt = ~0u;

  static int8_t Callback(void* param, TMVJobState state, uint32_t value1, uint32_t value2) {
    Recorder* self = static_cast<Recorder*>(param);
    std::lock_guard<std::mutex> hold(self->Lock);
    self->Seen.emplace_back(TMVJobState_Value(state), value1, value2);
    return TMVJobState_Value(state) == self->StopAt ? 0 : 1;
  }
  States Get() {
    std::lock_guard<std::mutex> hold(Lock);
    return Seen;
  }
};

// The certificate job's states for a list of n certificates when it ends after lastStep with result.
States CertificateStates(uint32_t n, uint32_t lastStep, uint32_t result) {
  States states{{0, 0, 0}};
  if (lastStep >= 1)
    for (uint32_t i = 0; i < n; ++i) states.emplace_back(1, i, n);
  for (uint32_t step = 2; step <= 4 && step <= lastStep; ++step) states.emplace_back(step, 0, 0);
  states.emplace_back(5, result, 0);
  return states;
}

class ROvuraVovozavJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(Provider().Reset());
    ASSERT_TRUE(Provider().SetNewVersion(""));
    ASSERT_TRUE(TMVProduct_SetNames());
    ASSERT_TRUE(QVCONFIG->SetValue("EXC_ReportAddress", ""));
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "1.0.0"));
    const char* bundles = getenv("TOKORA_BUNDLES_DIR");
    hadBundles = bundles != nullptr;
    savedBundles = bundles ? bundles : "";
    // The real token container program publishes what the job installs.
    setenv("TOKORA_BUNDLES_DIR", TOKORA_TEST_BUNDLES_DIR, 1);
    savedWait = TZeltaCertificateProvider::RetryWaitMs;
    TZeltaCertificateProvider::RetryWaitMs = 1;
    TZeltaCertificateProvider::TokenServiceProbe = nullptr;
    std::error_code ignored;
    fs::remove_all(Store(""), ignored);
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, conextest::MakeIdentity("estacao-jobs")));
    root->SetFuncUpdateState(&recorder, Recorder::Callback);
  }
  void TearDown() override {
    root.reset();
    TZeltaCertificateProvider::RetryWaitMs = savedWait;
    if (hadBundles)
      setenv("TOKORA_BUNDLES_DIR", savedBundles.c_str(), 1);
    else
      unsetenv("TOKORA_BUNDLES_DIR");
  }

  static StandinProvider& Provider() { return env->Provider(); }
  static std::string Store(const std::string& name) {
    return env->WorkFolder() + "/" + TModAppConfig_Global()->MV_CSP_NAME.Text() + "/" + name;
  }
  static size_t FilesIn(const std::string& folder) {
    std::error_code error;
    size_t count = 0;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
      count += it->path().extension() == ".crt";
    return count;
  }
  static uint64_t Requests(const std::string& endpoint) { return conextest::RequestCount(Provider(), endpoint); }

  // Until the job has left the object and its thread is idle again.
  static bool WaitIdle(ROvuraVovozav* client, uint64_t limitMS = 60000) {
    TZeltaTimeOut timer;
    timer.SetStart();
    while (client->JobActive.load() != 0 || client->Thread.IsRunning()) {
      if (timer.Overflow(limitMS)) return false;
      QVRP.Delay_Ms(2);
    }
    return true;
  }
  // Until the stand-in has received a request of the endpoint (it may still be answering it).
  static bool WaitRequest(const std::string& endpoint, uint64_t limitMS = 10000) {
    TZeltaTimeOut timer;
    timer.SetStart();
    while (Requests(endpoint) == 0 || Requests(endpoint) == ~0ull) {
      if (timer.Overflow(limitMS)) return false;
      QVRP.Delay_Ms(5);
    }
    return true;
  }

  static ProviderTestEnv* env;
  std::unique_ptr<ROvuraVovozav> root;
  Recorder recorder;
  bool hadBundles = false;
  std::string savedBundles;
  uint32_t savedWait = 0;
};

ProviderTestEnv* ROvuraVovozavJobs::env = nullptr;

// ---- the certificate job ----

TEST_F(ROvuraVovozavJobs, CertificateJobFillsTheThreeStoresAndReportsEachStep) {
  ASSERT_TRUE(root->Load_CertServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  // The stand-in lists its root, its CA and two users.
  EXPECT_EQ(recorder.Get(), CertificateStates(4, 4, 1));
  EXPECT_EQ(FilesIn(Store("MY")), 2u);
  EXPECT_EQ(FilesIn(Store("CA")), 1u);
  EXPECT_EQ(FilesIn(Store("ROOT")), 1u);
  std::vector<std::string> serials;
  for (unsigned long i = 0; i < root->ListCertStore.Count(); ++i)
    serials.push_back(root->ListCertStore.Get(i)->SerialNumber.Text());
  std::sort(serials.begin(), serials.end());
  std::vector<std::string> expected{Provider().UserSerial("rsa2048"), Provider().UserSerial("rsa4096")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(serials, expected);
  EXPECT_EQ(root->ListCertServer.Count(), 4u);
}

struct StopCase {
  const char* name;
  uint32_t stopAt;      // the state the callback answers 0 to
  States states;
  size_t myFiles;       // certificates in "MY" afterwards
  unsigned long loaded;  // ListCertStore afterwards
  uint64_t authorizations;
};

class ROvuraVovozavCertStops : public ROvuraVovozavJobs, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ROvuraVovozavCertStops, AFalseCallbackEndsTheJobAtItsStep) {
  const StopCase& c = GetParam();
  recorder.StopAt = c.stopAt;
  ASSERT_TRUE(root->Load_CertServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(recorder.Get(), c.states);
  EXPECT_EQ(FilesIn(Store("MY")), c.myFiles);
  EXPECT_EQ(root->ListCertStore.Count(), c.loaded);
  EXPECT_EQ(Requests("authorize"), c.authorizations);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ROvuraVovozavCertStops,
    ::testing::Values(StopCase{"AtTheStart", 0, {{0, 0, 0}, {5, 0, 0}}, 0, 0, 0},
                      // A false answer to a progress report is ignored.
                      StopCase{"ProgressIsIgnored", 1, CertificateStates(4, 4, 1), 2, 2, 1},
                      StopCase{"AfterTheList", 2, CertificateStates(4, 2, 0), 0, 0, 1},
                      StopCase{"BeforeTheInstallation", 3, CertificateStates(4, 3, 0), 0, 0, 1},
                      StopCase{"AfterTheInstallation", 4, CertificateStates(4, 4, 0), 2, 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ROvuraVovozavJobs, CertificateJobFailuresEndWithStateFiveAndZero) {
  struct Case {
    const char* name;
    const char* endpoint;
    States states;
  } cases[] = {
      {"Authorisation", "authorize", {{0, 0, 0}, {5, 0, 0}}},
      {"CertificateList", "certificates", {{0, 0, 0}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    recorder.Seen.clear();
    ASSERT_TRUE(Provider().PushFault(c.endpoint, "{\"http_status\":500}")) << c.name;
    ASSERT_TRUE(root->Load_CertServer()) << c.name;
    ASSERT_TRUE(WaitIdle(root.get())) << c.name;
    EXPECT_EQ(recorder.Get(), c.states) << c.name;
    EXPECT_EQ(FilesIn(Store("MY")), 0u) << c.name;
  }
}

// ---- the device job and the version check ----

TEST_F(ROvuraVovozavJobs, DeviceJobListsTheDevices) {
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(recorder.Get(), (States{{6, 0, 0}, {1, 0, 1}, {7, 1, 0}}));
  ASSERT_EQ(root->ListDispositivos.Count(), 1u);
  EXPECT_STREQ(root->ListDispositivos.Get(0)->IMEI.Text(), "356938035643809");
}

TEST_F(ROvuraVovozavJobs, DeviceJobStoppedOrFailing) {
  recorder.StopAt = 6;
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(recorder.Get(), (States{{6, 0, 0}, {7, 0, 0}}));
  EXPECT_EQ(Requests("authorize"), 0u);

  recorder.Seen.clear();
  recorder.StopAt = ~0u;
  ASSERT_TRUE(Provider().PushFault("devices", "{\"http_status\":500}"));
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(recorder.Get(), (States{{6, 0, 0}, {7, 0, 0}}));
}

TEST_F(ROvuraVovozavJobs, VersionCheckWithAndWithoutANewVersion) {
  struct Case {
    const char* name;
    const char* offer;    // "" offers nothing
    const char* fault;    // for the version check, or null
    States states;
    uint8_t newVersion;
    const char* version;  // infoGetNewVersion's "version", or null
  } cases[] = {
      {"NothingNewer", "", nullptr, {{8, 0, 0}, {9, 1, 0}}, 0, nullptr},
      {"Newer", "9.0.0", nullptr, {{8, 0, 0}, {9, 1, 1}}, 1, "9.0.0"},
      // A check that does not reach the provider keeps the last answer's flag.
      {"Unreachable", "9.0.0", "{\"http_status\":500}", {{8, 0, 0}, {9, 0, 1}}, 1, nullptr},
      {"OlderOffer", "0.9.0", nullptr, {{8, 0, 0}, {9, 1, 0}}, 0, nullptr},
  };
  for (const Case& c : cases) {
    recorder.Seen.clear();
    ASSERT_TRUE(Provider().SetNewVersion(c.offer)) << c.name;
    if (c.fault) {
      ASSERT_TRUE(Provider().PushFault("version_check", c.fault)) << c.name;
    }
    ASSERT_TRUE(root->Load_VersionCheck()) << c.name;
    ASSERT_TRUE(WaitIdle(root.get())) << c.name;
    EXPECT_EQ(recorder.Get(), c.states) << c.name;
    EXPECT_EQ(root->NewVersion, c.newVersion) << c.name;
    const char* version = root->infoGetNewVersion.GetValue("version");
    EXPECT_EQ(version ? std::string(version) : "(none)", c.version ? c.version : "(none)") << c.name;
  }
}

TEST_F(ROvuraVovozavJobs, VersionCheckCalledDirectlyRunsOnTheCallersThread) {
  recorder.StopAt = 8;
  EXPECT_FALSE(root->Load_VersionCheck_Thread(&root->Identify));
  EXPECT_EQ(recorder.Get(), (States{{8, 0, 0}, {9, 0, 0}}));
  EXPECT_EQ(Requests("version_check"), 0u);

  recorder.Seen.clear();
  recorder.StopAt = ~0u;
  ASSERT_TRUE(Provider().SetNewVersion("9.0.0", 1000));
  EXPECT_TRUE(root->Load_VersionCheck_Thread(&root->Identify));
  EXPECT_EQ(recorder.Get(), (States{{8, 0, 0}, {9, 1, 1}}));
  EXPECT_FALSE(root->Thread.IsRunning());

  // The download of what the check found, on this thread too, into the caller's write filter.
  std::vector<uint8_t> received;
  root->Conex.ConexHTTP.ParamWriteFunction = &received;
  root->Conex.ConexHTTP.WriteFunction = [](void* param, char* data, uint64_t length) -> int32_t {
    std::vector<uint8_t>* bytes = static_cast<std::vector<uint8_t>*>(param);
    bytes->insert(bytes->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    return 0;
  };
  EXPECT_TRUE(root->Load_VersionDownload(nullptr, &root->infoGetNewVersion, 600));
  root->Conex.ConexHTTP.WriteFunction = nullptr;
  ASSERT_EQ(received.size(), 400u);
  EXPECT_EQ(received[0], static_cast<uint8_t>((600 * 37 + 11) % 256));
}

TEST_F(ROvuraVovozavJobs, WithoutACallbackEveryJobRunsToItsEnd) {
  root->SetFuncUpdateState(nullptr, nullptr);
  ASSERT_TRUE(Provider().SetNewVersion("9.0.0"));
  ASSERT_TRUE(root->Load_CertServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(root->ListCertStore.Count(), 2u);
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(root->ListDispositivos.Count(), 1u);
  ASSERT_TRUE(root->Load_VersionCheck());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(root->NewVersion, 1u);
  EXPECT_TRUE(recorder.Get().empty());
}

// ---- one job at a time, stopping, the end of the object ----

TEST_F(ROvuraVovozavJobs, StartingAJobWhileOneRunsIsRefusedWithoutAState) {
  LogCapture log;
  ASSERT_TRUE(Provider().PushFault("authorize", "{\"delay\":1.5}"));
  ASSERT_TRUE(root->Load_CertServer());
  EXPECT_FALSE(root->Load_DispServer());
  EXPECT_FALSE(root->Load_VersionCheck());
  EXPECT_FALSE(root->Load_CertServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_TRUE(log.Has("Existe ja uma função em procesamento\n")) << log.Text();
  EXPECT_EQ(recorder.Get(), CertificateStates(4, 4, 1)) << "only the running job reports";
  // Idle again: the next job starts.
  EXPECT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
}

TEST_F(ROvuraVovozavJobs, StopJobsEndsAJobBlockedInASlowRequest) {
  // The stand-in would answer after half a minute: the stop aborts the request instead.
  ASSERT_TRUE(Provider().PushFault("authorize", "{\"delay\":30}"));
  ASSERT_TRUE(root->Load_CertServer());
  ASSERT_TRUE(WaitRequest("authorize"));
  TZeltaTimeOut timer;
  timer.SetStart();
  EXPECT_TRUE(root->StopJobs());
  EXPECT_LT(timer.WhatTimeMS(), 10000u) << "the stop waited for the provider";
  EXPECT_EQ(root->JobActive.load(), 0u);
  EXPECT_FALSE(root->Thread.IsRunning());
  // The job ended after the request it was in, with its end state; nothing else was asked.
  EXPECT_EQ(recorder.Get(), (States{{0, 0, 0}, {5, 0, 0}}));
  EXPECT_EQ(Requests("certificates"), 0u);
  // Nothing is left pending: the next job runs whole.
  recorder.Seen.clear();
  ASSERT_TRUE(Provider().Reset());
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(recorder.Get(), (States{{6, 0, 0}, {1, 0, 1}, {7, 1, 0}}));
  // Without a job there is nothing to wait for.
  EXPECT_TRUE(root->StopJobs());
}

TEST_F(ROvuraVovozavJobs, TheEndOfTheObjectStopsItsJobAndSilencesIt) {
  ASSERT_TRUE(Provider().PushFault("authorize", "{\"delay\":30}"));
  ASSERT_TRUE(root->Load_CertServer());
  ASSERT_TRUE(WaitRequest("authorize"));
  TZeltaTimeOut timer;
  timer.SetStart();
  root.reset();
  // The request the job was in was aborted, and the job's thread joined.
  EXPECT_LT(timer.WhatTimeMS(), 10000u);
  // No state after the end began, and the job asked for nothing more.
  EXPECT_EQ(recorder.Get(), (States{{0, 0, 0}}));
  EXPECT_EQ(Requests("certificates"), 0u);
}

// A receiver registers, unregisters and is destroyed at once, again and again, while jobs run and
// end and report: after the unregistering returns no call reaches it (a call into a destroyed
// receiver is caught by its seal here and by the sanitizer builds).
TEST_F(ROvuraVovozavJobs, UnregisteringWaitsForTheCallInFlightWhileJobsEnd) {
  struct Receiver {
    std::atomic<uint32_t> Seal{0x5EA1ED};
    std::atomic<int> Calls{0};
    static int8_t Callback(void* param, TMVJobState, uint32_t, uint32_t) {
      Receiver* self = static_cast<Receiver*>(param);
      EXPECT_EQ(self->Seal.load(), 0x5EA1EDu) << "a call reached a destroyed receiver";
      ++self->Calls;
      // Long enough for the other thread to be unregistering meanwhile.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(self->Seal.load(), 0x5EA1EDu) << "the receiver was destroyed during its call";
      return 1;
    }
  };
  root->SetFuncUpdateState(nullptr, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> jobsEnded{0};
  std::thread jobs([&] {
    // Short jobs that end and report: the device job ends in a few requests.
    for (int i = 0; i < 30; ++i) {
      if (!root->Load_DispServer()) {
        ADD_FAILURE() << "job " << i << " did not start";
        break;
      }
      root->StopJobs();  // joins the job that has just been started, wherever it stands
      ++jobsEnded;
    }
    done = true;
  });
  int rounds = 0, calls = 0;
  while (!done.load()) {
    Receiver* receiver = new Receiver();
    root->SetFuncUpdateState(receiver, Receiver::Callback);
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (rounds % 7)));
    EXPECT_TRUE(root->ClearFuncUpdateState(receiver));
    calls += receiver->Calls.load();
    receiver->Seal = 0;
    delete receiver;
    ++rounds;
  }
  jobs.join();
  EXPECT_EQ(jobsEnded.load(), 30);
  EXPECT_FALSE(root->HasFuncUpdateState());
  RecordProperty("Registrations", rounds);
  RecordProperty("CallsReceived", calls);
  EXPECT_GT(calls, 0) << "the race was not run: no receiver was ever called";
}

// A callback may unregister itself (or its window may) from inside the call: it does not wait for
// its own call.
TEST_F(ROvuraVovozavJobs, ACallbackMayUnregisterItselfWithoutWaitingForItself) {
  struct SelfRemoving {
    ROvuraVovozav* Root;
    std::atomic<int> Calls{0};
    static int8_t Callback(void* param, TMVJobState, uint32_t, uint32_t) {
      SelfRemoving* self = static_cast<SelfRemoving*>(param);
      ++self->Calls;
      self->Root->SetFuncUpdateState(nullptr, nullptr);
      return 1;
    }
  } receiver{root.get()};
  root->SetFuncUpdateState(&receiver, SelfRemoving::Callback);
  ASSERT_TRUE(root->Load_DispServer());
  ASSERT_TRUE(WaitIdle(root.get()));
  EXPECT_EQ(receiver.Calls.load(), 1);
  EXPECT_FALSE(root->HasFuncUpdateState());
}

}  // namespace
