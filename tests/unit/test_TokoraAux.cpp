// The auxiliary application against the stand-in provider. The real program from the build's
// bundle folder, started as the key starts it (ExecuteApplication, inputs in the environment) in a
// session without a display (or with one that cannot be opened), where "PUSH" runs without its
// window: the phone's answers, the certificate lookup, the provider's refusals and the action
// table. The "PUSH" flow in-process: the time limit, the provider lost, a stop while the request
// thread waits, a certificate handed over directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConexTestSupport.h"
#include "ProviderTestEnv.h"
#include "SavedEnvironment.h"
#include "ROvuraVovozav.h"
#include "TLisTZeltaCertificate.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"
#include "TokoraAuxPush.h"

namespace {

namespace fs = std::filesystem;

const char kRevoked[] = "O certificado está revogado ou fora da validade.";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(const std::string& text) {
  return conextest::Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

class AuxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(Provider().Reset());
    ASSERT_TRUE(Provider().Configure("{\"polling_interval\":0}"));
    ASSERT_TRUE(TMVProduct_SetNames());
    std::error_code ignored;
    fs::remove_all(env->WorkFolder() + "/TokenSession", ignored);
    fs::remove_all(env->WorkFolder() + "/" + TModAppConfig_Global()->MV_CSP_NAME.Text(), ignored);
    serial = Provider().UserSerial("rsa2048");
    ASSERT_FALSE(serial.empty());
    ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  }

  static StandinProvider& Provider() { return env->Provider(); }

  std::string TokenFile() const { return env->WorkFolder() + "/TokenSession/" + serial + ".conf"; }
  static bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
  }
  static uint64_t Requests(const std::string& endpoint) { return conextest::RequestCount(Provider(), endpoint); }
  // The provider has seen a poll.
  static bool Polled() {
    const uint64_t polls = Requests("token");
    return polls >= 1 && polls != ~0ull;
  }
  // Until condition holds; false after the limit.
  static bool WaitFor(const std::function<bool()>& condition, int timeoutMS = 20000) {
    TZeltaTimeOut timer;
    timer.SetStart();
    while (!condition()) {
      if (timer.Overflow(static_cast<uint64_t>(timeoutMS))) return false;
      QVRP.Delay_Ms(10);
    }
    return true;
  }

  static ProviderTestEnv* env;
  std::string serial;
};

ProviderTestEnv* AuxTest::env = nullptr;

// ---- the real program ----

class AuxProgram : public AuxTest {
 protected:
  // No window is meant to appear: the program finds no display.
  void SetUp() override {
    AuxTest::SetUp();
    unsetenv("DISPLAY");
  }
  SavedEnvironment savedDisplay{"DISPLAY"};

  static std::string Bundle() { return std::string(TOKORA_TEST_BUNDLES_DIR) + "/Tokora_AUX.app"; }
  static std::string Executable() { return Bundle() + "/Contents/MacOS/Tokora_AUX"; }

  // Started as the key starts it: the inputs in its environment, the answer in the result file.
  static int Run(const std::vector<std::string>& parameters) {
    std::vector<const char*> list;
    for (const std::string& parameter : parameters) list.push_back(parameter.c_str());
    list.push_back(nullptr);
    TZeltaJSON answer;
    return QVRP.ExecuteApplication(Bundle().c_str(), list.data(), true, &answer);
  }
  // "PUSH" for the serial while the phone does what phone() does.
  int Push(const std::string& serialText, const std::function<void()>& phone) {
    int result = -1;
    std::thread program([&] { result = Run({"ParamAction=PUSH", "ParamHashInfo=" + Hex(serialText)}); });
    phone();
    program.join();
    return result;
  }
};

struct PhoneCase {
  const char* name;
  const char* action;  // the phone's answer
  int result;
  bool tokenStored;
  const char* display;  // DISPLAY for the program: null none, else one that cannot be opened
};

class AuxPhone : public AuxProgram, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(AuxPhone, PushEndsWithThePhonesAnswer) {
  const PhoneCase& c = GetParam();
  if (c.display) setenv("DISPLAY", c.display, 1);
  bool answered = false;
  int result = Push(serial, [&] { answered = Provider().Answer(c.action, "", 20); });
  EXPECT_TRUE(answered) << "no device code reached the stand-in";
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(Exists(TokenFile()), c.tokenStored);
  if (c.tokenStored) {
    struct stat status;
    ASSERT_EQ(stat(TokenFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
  // The code was asked for the user's certificate.
  TZeltaJSON log;
  ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "devicecode", &log));
  ASSERT_EQ(log.GetQtdArray(), 1u);
  TZeltaJSON body;
  ASSERT_TRUE(conextest::Nested(log, "body", 0, &body));
  EXPECT_EQ(conextest::Field(body, "serialNumber"), serial);
}

INSTANTIATE_TEST_SUITE_P(Answers, AuxPhone,
                         ::testing::Values(PhoneCase{"Approved", "approve", 0, true, nullptr},
                                           PhoneCase{"Rejected", "reject", 16, false, nullptr},
                                           PhoneCase{"Expired", "expire", 20, false, nullptr},
                                           PhoneCase{"Disabled", "disable", 4, false, nullptr},
                                           // A display that cannot be opened is no display.
                                           PhoneCase{"ApprovedWithUnreachableDisplay", "approve", 0, true,
                                                     ":1999"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AuxProgram, PushEndsWithoutThePhone) {
  struct Case {
    const char* name;
    std::string serial;
    const char* fault;  // of the device-code request, or null
    int result;
    uint64_t deviceCodes;
  } cases[] = {
      {"SerialNotInTheStore", "0BADC0DE", nullptr, 4, 0},
      {"SerialWithMore", serial + "00", nullptr, 4, 0},
      {"Revoked", serial, nullptr, 50, 1},
      {"OtherRefusal", serial, nullptr, 4, 1},
      {"NoAnswer", serial, "{\"http_status\":500}", 4, 1},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(Provider().ClearRequestLog());
    std::string fault = c.fault ? c.fault : "";
    if (std::string(c.name) == "Revoked")
      fault = "{\"envelope\":{\"status\":400,\"content\":null,\"message\":\"Falha\",\"error\":" +
              StandinProvider::JsonString(kRevoked) + "}}";
    if (std::string(c.name) == "OtherRefusal")
      fault = "{\"envelope\":{\"status\":400,\"content\":null,\"message\":\"Falha\",\"error\":\"invalid_request\"}}";
    if (!fault.empty()) {
      ASSERT_TRUE(Provider().PushFault("devicecode", fault)) << c.name;
    }
    EXPECT_EQ(Run({"ParamAction=PUSH", "ParamHashInfo=" + Hex(c.serial)}), c.result) << c.name;
    EXPECT_EQ(Requests("devicecode"), c.deviceCodes) << c.name;
    EXPECT_EQ(Requests("token"), 0u) << c.name;
    EXPECT_FALSE(Exists(TokenFile())) << c.name;
  }
}

TEST_F(AuxProgram, ActionTable) {
  const std::string message = "{\"ShowUpdate\":1,\"Titulo\":\"Tokora\",\"Info\":\"Falhou\"}";
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    int result;
  } cases[] = {
      {"NoInput", {}, 17},
      {"EmptyAction", {"ParamAction="}, 17},
      {"PushWithoutData", {"ParamAction=PUSH"}, 17},
      {"PushWithDataThatIsNotHex", {"ParamAction=PUSH", "ParamHashInfo=XYZ"}, 4},
      {"EmptyDataIsNoData", {"ParamAction=PUSH", "ParamHashInfo="}, 17},
      // The environment's action is taken as it is.
      {"LowerCasePush", {"ParamAction=push", "ParamHashInfo=" + Hex(serial)}, 4},
      {"Error", {"ParamAction=ERROR", "ParamHashInfo=" + Hex(message)}, 4},
      {"ErrorNotJSON", {"ParamAction=ERROR", "ParamHashInfo=" + Hex("not json")}, 4},
      {"ErrorWithoutData", {"ParamAction=ERROR"}, 17},
      // No display to show the update window on.
      {"Updater", {"ParamAction=UPDATER"}, 4},
      {"UpdaterWithData", {"ParamAction=UPDATER", "ParamHashInfo=00"}, 4},
      {"InstallProviderWithData", {"ParamAction=INSTALL_PROVIDER", "ParamHashInfo=00"}, 28},
      {"InstallProvider", {"ParamAction=INSTALL_PROVIDER"}, 28},
      {"UninstallProvider", {"ParamAction=UNINSTALL_PROVIDER"}, 29},
      {"Unknown", {"ParamAction=BOGUS", "ParamHashInfo=00"}, 4},
      {"UnknownWithoutData", {"ParamAction=BOGUS"}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.parameters), c.result) << c.name;
  EXPECT_EQ(Requests("devicecode"), 0u);
}

// Data that is not whole hex is refused with a log line and 4 before any action runs: no digit
// is guessed (a stray character once became a zero nibble of the serial number).
TEST_F(AuxProgram, DataThatIsNotWholeHexIsRefused) {
  ASSERT_TRUE(QVCONFIG->SetValue("LOG_Enabled", 1u));
  ASSERT_TRUE(QVCONFIG->SaveConfig(0));
  const std::string logFile = env->WorkFolder() + "/Log/Linux-X64_Tokora_AUX.log";
  struct Case {
    const char* name;
    std::string action;
    std::string data;
    const char* reason;  // the refusal's log text, or null when the data is taken
  } cases[] = {
      {"LettersBeyondF", "PUSH", "ZZ" + Hex(serial), "caractere nao hexadecimal na posicao=[0]"},
      {"OneStrayCharacterInside", "PUSH", Hex(serial).insert(2, "G").erase(3, 1), "na posicao=[2]"},
      {"OddCount", "PUSH", Hex(serial) + "0", "quantidade impar"},
      {"BlankBetweenBytes", "ERROR", Hex("{}").insert(2, " "), "na posicao=[2]"},
      {"SignBeforeTheDigits", "ERROR", "-" + Hex("{}"), "na posicao=[0]"},
      {"LowerCaseDigitsAreHex", "ERROR", "7b7d", nullptr},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove(logFile, ignored);
    EXPECT_EQ(Run({"ParamAction=" + c.action, "ParamHashInfo=" + c.data}), 4) << c.name;
    const std::string log = ReadText(logFile);
    const std::string finished = "ParamAction=[" + c.action + "] result=";
    if (c.reason) {
      EXPECT_NE(log.find("ParamHashInfo invalido"), std::string::npos) << c.name << "\n" << log;
      EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << "\n" << log;
      EXPECT_EQ(log.find(finished), std::string::npos) << c.name << ": the action ran";
    } else {
      EXPECT_EQ(log.find("ParamHashInfo invalido"), std::string::npos) << c.name << "\n" << log;
      EXPECT_NE(log.find(finished), std::string::npos) << c.name << "\n" << log;
    }
  }
  EXPECT_EQ(Requests("devicecode"), 0u);
  ASSERT_TRUE(QVCONFIG->SetValue("LOG_Enabled", 0u));
  ASSERT_TRUE(QVCONFIG->SaveConfig(0));
}

TEST_F(AuxProgram, CommandLineInputs) {
  struct Case {
    const char* name;
    const char* environmentAction;  // ParamAction in the environment, or null
    std::vector<std::string> arguments;
    int result;
  } cases[] = {
      // The first argument is upper-cased.
      {"LowerCaseUpdater", nullptr, {"updater"}, 4},
      {"PushWithoutData", nullptr, {"push"}, 17},
      {"ErrorWithData", nullptr, {"error", Hex("{}")}, 4},
      {"InstallProvider", nullptr, {"install_provider"}, 28},
      // The environment wins; the command line is not looked at.
      {"EnvironmentWins", "BOGUS", {"updater"}, 4},
  };
  const char* saved = getenv("ParamAction");
  ASSERT_EQ(saved, nullptr);
  for (const Case& c : cases) {
    if (c.environmentAction) setenv("ParamAction", c.environmentAction, 1);
    std::vector<const char*> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    EXPECT_EQ(QVRP.ShellExecuteWait(Executable().c_str(), arguments.data()), c.result) << c.name;
    unsetenv("ParamAction");
  }
}

// ---- the "PUSH" flow in this process ----

class AuxRequestPin : public AuxTest {
 protected:
  void SetUp() override {
    AuxTest::SetUp();
    client.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&client->Identify, conextest::MakeIdentity("estacao-aux")));
    key.ProcessControl.Update();
  }
  void TearDown() override { client.reset(); }

  std::unique_ptr<ROvuraVovozav> client;
  TMVProviderKey key;
};

TEST_F(AuxRequestPin, TimeRunningOutEndsAsExpiredAndStopsThePolling) {
  TAuxRequestPin request(client.get());
  request.TimeLimitMS = 700;
  TZeltaTimeOut timer;
  timer.SetStart();
  EXPECT_EQ(request.AbreForm(&key, serial.c_str(), nullptr), QVERR_EXPIRED);
  EXPECT_GE(timer.WhatTimeMS(), 700u);
  // The request thread has been joined: it polls no more.
  EXPECT_EQ(request.DoneRequest.load(), 1u);
  EXPECT_EQ(client->Conex.IsUserCloseWindow.load(), 1u);
  EXPECT_GE(Requests("token"), 1u);
  // The phone's late approval changes nothing here.
  EXPECT_FALSE(Exists(TokenFile()));
}

TEST_F(AuxRequestPin, CodeLifetimeShortensTheWait) {
  // A device code that lives 1 s: the user has no more than that, not the three minutes. The
  // window's own limit and the provider's "expired" answer to a poll just after the code died
  // end the wait alike.
  ASSERT_TRUE(Provider().Configure("{\"code_ttl\":1}"));
  TAuxRequestPin request(client.get());
  TZeltaTimeOut timer;
  timer.SetStart();
  EXPECT_EQ(request.AbreForm(&key, serial.c_str(), nullptr), QVERR_EXPIRED);
  EXPECT_GE(timer.WhatTimeMS(), 1000u);
  EXPECT_EQ(request.AnswerSeconds(), 1u);
  EXPECT_EQ(request.AnswerLimitMS(), 1000u);
  EXPECT_EQ(request.DoneRequest.load(), 1u);
  // A code that outlives the limit leaves it as it is.
  ASSERT_TRUE(Provider().Configure("{\"code_ttl\":600}"));
  TAuxRequestPin longer(client.get());
  longer.TimeLimitMS = 1500;
  EXPECT_EQ(longer.AbreForm(&key, serial.c_str(), nullptr), QVERR_EXPIRED);
  EXPECT_EQ(longer.AnswerLimitMS(), 1500u);
  EXPECT_EQ(longer.AnswerSeconds(), 2u);
}

TEST_F(AuxRequestPin, ProviderLostEndsTheWait) {
  TAuxRequestPin request(client.get());
  TQVError result = -1;
  std::thread flow([&] { result = request.AbreForm(&key, serial.c_str(), nullptr); });
  std::string reply;
  // Gone after the first poll: the next one finds no one listening.
  const bool polled = WaitFor(Polled);
  EXPECT_TRUE(Provider().Control("POST", "/service", "{\"down\":true}", &reply));
  flow.join();
  EXPECT_TRUE(Provider().Control("POST", "/service", "{\"down\":false}", &reply));
  ASSERT_TRUE(polled);
  EXPECT_EQ(result, QVERR_SERVICE_UNREACHABLE);
  EXPECT_FALSE(Exists(TokenFile()));
}

// StopRequest while the request thread waits: in a poll the provider holds, or asleep until its
// next poll. It ends the thread (joined), calls the hook once, and leaves the result alone.
struct StopCase {
  const char* name;
  const char* settings;
  const char* pollFault;  // or null
};

class AuxRequestStop : public AuxRequestPin, public ::testing::WithParamInterface<StopCase> {};

void RecordDone(void* context, TQVError result) {
  static_cast<std::vector<TQVError>*>(context)->push_back(result);
}

TEST_P(AuxRequestStop, JoinsTheRequestThreadInAnyWait) {
  const StopCase& c = GetParam();
  ASSERT_TRUE(Provider().Configure(c.settings));
  if (c.pollFault) {
    ASSERT_TRUE(Provider().PushFault("token", c.pollFault));
  }
  TAuxRequestPin request(client.get());
  std::vector<TQVError> done;
  request.SetOnDone(RecordDone, &done);
  ASSERT_EQ(request.RequestCode(&key, serial.c_str(), nullptr), QVERR_SUCCESS);
  ASSERT_EQ(request.StartRequest(), QVERR_SUCCESS);
  ASSERT_TRUE(WaitFor(Polled));
  EXPECT_FALSE(request.IsDone());
  request.StopRequest();
  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(done, std::vector<TQVError>{QVERR_FAILURE});
  // A second stop finds nothing to do.
  request.StopRequest();
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(Requests("token"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, AuxRequestStop,
                         ::testing::Values(StopCase{"PollHeldByTheProvider", "{\"polling_interval\":0}",
                                                    "{\"delay\":60}"},
                                           StopCase{"AsleepUntilTheNextPoll", "{\"polling_interval\":60}", nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AuxRequestPin, CertificateHandedOverNeedsNoStore) {
  std::error_code ignored;
  fs::remove_all(env->WorkFolder() + "/" + TModAppConfig_Global()->MV_CSP_NAME.Text(), ignored);
  TLisTZeltaCertificate list;
  TZeltaCertificate* certificate = list.AddNewCert();
  std::string pem = Provider().UserCertificatePem("rsa2048");
  ASSERT_TRUE(certificate->LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr));
  TAuxRequestPin request(client.get());
  int result = -1;
  std::thread flow([&] { result = request.AbreForm(&key, nullptr, certificate); });
  EXPECT_TRUE(Provider().Approve("", 20));
  flow.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Exists(TokenFile()));
  EXPECT_EQ(client->ListCertStore.Count(), 0u) << "the store was not read";
}

TEST_F(AuxRequestPin, MissingInputs) {
  TAuxRequestPin request(client.get());
  EXPECT_EQ(request.AbreForm(&key, nullptr, nullptr), 4);
  EXPECT_EQ(request.AbreForm(nullptr, serial.c_str(), nullptr), 4);
  TAuxRequestPin noClient(nullptr);
  EXPECT_EQ(noClient.AbreForm(&key, serial.c_str(), nullptr), 4);
  EXPECT_EQ(Requests("devicecode"), 0u);
}

}  // namespace
