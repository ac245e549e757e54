// The update engine without a window, against the stand-in provider, with a recording "xdg-open"
// first in PATH: only a newer, correctly bound release is handed over (the downgrade table); sizes
// over the limit or past the free space are refused before any request for the body; links in
// "tmp" leave outside files as they were; a file renamed over the download's name when its check
// closes it never reaches the installer (20 rounds, an inotify watcher as an attacker would run);
// a Stop ends the wait for the installer's start at once; the copies of earlier hand-overs go at
// the next hand-over, and at a check only once they are over a day old, never while their
// hand-over is in progress (a link under a copy's name is not followed); a failed hand-over's copy
// goes at once; a link swapped for "tmp" during the download gets nothing made in its target; and
// a request that got no answer is told as the transport's failure, not with a code.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConexTestSupport.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "SavedEnvironment.h"
#include "TMVUpdateEngine.h"
#include "TMVUpdateFiles.h"
#include "TMVUpdateVerify.h"
#include "TZeltaAppConfig.h"
#include "UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
using updatetest::LockHeld;
using updatetest::ModeOf;
using updatetest::Pattern;
using updatetest::ReadText;
using updatetest::SetModifiedFromNow;
using updatetest::WriteText;

const uint64_t kReleaseSize = 300 * 1024;
const char kRunning[] = "2.0.4";

// A stand-in for the desktop's handler that keeps what it is handed and opens nothing: the file's
// copy, its mode and its folder's, then the arguments (last, so a test that sees them sees the
// rest). "exit-status" in the record folder chooses the answer, "kill" there makes it kill itself;
// with "hold" there it waits until "release" appears (or 60 s).
std::string RecorderScript(const std::string& record) {
  return "#!/bin/sh\n"
         "record='" + record + "'\n"
         "n=0\n"
         "while [ -e \"$record/call-$n.args\" ]; do n=$((n + 1)); done\n"
         "cp -- \"$1\" \"$record/call-$n.file\" 2>/dev/null || :\n"
         "stat -c '%a' -- \"$1\" \"$(dirname -- \"$1\")\" > \"$record/call-$n.modes\" 2>/dev/null || :\n"
         "printf '%s\\n' \"$@\" > \"$record/.call-$n.args\"\n"
         "mv \"$record/.call-$n.args\" \"$record/call-$n.args\"\n"
         "[ -e \"$record/kill\" ] && kill -KILL $$\n"
         "i=0\n"
         "while [ -e \"$record/hold\" ] && [ ! -e \"$record/release\" ] && [ $i -lt 600 ]; do\n"
         "  sleep 0.1\n"
         "  i=$((i + 1))\n"
         "done\n"
         "status=0\n"
         "[ -r \"$record/exit-status\" ] && status=$(cat \"$record/exit-status\")\n"
         "exit \"$status\"\n";
}

struct OpenerCall {
  std::string Argument;
  std::string File;
  std::string Modes;  // "<file mode>\n<folder mode>\n"
};

class UpdateEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(env->Provider().Reset());
    // The client says it has an old version, so the stand-in offers whatever it holds; what is
    // newer is for the engine to judge, against the version of this program.
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "0.0.1"));
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, conextest::MakeIdentity("estacao-engine")));
    tools = env->Home() + "/bin";
    record = env->Home() + "/opened";
    fs::create_directories(tools);
    fs::remove_all(record);
    fs::create_directories(record);
    ASSERT_TRUE(WriteText(tools + "/xdg-open", RecorderScript(record)));
    fs::permissions(tools + "/xdg-open", fs::perms::owner_all);
    const char* systemPath = getenv("PATH");
    setenv("PATH", (tools + ":" + (systemPath ? systemPath : "/usr/bin:/bin")).c_str(), 1);
    temp = env->WorkFolder() + "/tmp";
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    fs::remove_all(env->WorkFolder() + "/outside", ignored);
    publicKey = updatetest::TestPublicKey();
  }

  void TearDown() override {
    path.Restore();
    root.reset();
  }

  std::unique_ptr<TMVUpdateEngine> NewEngine(const char* running = kRunning) {
    std::unique_ptr<TMVUpdateEngine> engine(new TMVUpdateEngine(root.get()));
    engine->RunningVersion = running;
    engine->PublicKeyPem = publicKey.c_str();
    return engine;
  }

  // "tmp" as the program makes it: a 0700 folder of the user's.
  void MakeTemp() {
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
  }

  std::vector<OpenerCall> Calls() {
    std::vector<OpenerCall> calls;
    for (int n = 0; fs::exists(record + "/call-" + std::to_string(n) + ".args"); ++n) {
      const std::string base = record + "/call-" + std::to_string(n);
      std::string argument = ReadText(base + ".args");
      while (!argument.empty() && argument.back() == '\n') argument.pop_back();
      calls.push_back({argument, ReadText(base + ".file"), ReadText(base + ".modes")});
    }
    return calls;
  }

  size_t Downloads() { return conextest::RequestCount(env->Provider(), "version_download"); }

  // The entries of "tmp" named as copy folders, links included, sorted.
  std::vector<std::string> CopyFolders() {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(temp, ignored))
      if (entry.path().filename().string().rfind("Tokora_instalacao_", 0) == 0) found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  // Waits (at most a minute) for condition to hold; whether it did.
  template <typename Condition>
  static bool WaitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
  }

  // The whole update, step by step, as the window runs it; the last step's result.
  TMVUpdateResult RunUpdate(TMVUpdateEngine* engine) {
    TMVUpdateResult result = engine->Check(true);
    if (result != TMVUpdateResult::NewVersion) return result;
    result = engine->Download();
    if (result != TMVUpdateResult::Verified) return result;
    return engine->HandOver();
  }

  // The one call the recorder saw: the served release, a 0400 copy in a 0700 folder of its own
  // inside "tmp", never the download's name.
  void ExpectReleaseHandedOver(const TMVUpdateEngine& engine) {
    const std::vector<OpenerCall> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    const fs::path handed(calls[0].Argument);
    EXPECT_EQ(engine.HandOverPath(), calls[0].Argument);
    EXPECT_NE(engine.DownloadPath(), calls[0].Argument);
    EXPECT_EQ(fs::path(temp), handed.parent_path().parent_path());
    EXPECT_EQ(0u, handed.parent_path().filename().string().rfind("Tokora_instalacao_", 0)) << calls[0].Argument;
    EXPECT_EQ(".deb", handed.extension().string());
    EXPECT_EQ("400\n700\n", calls[0].Modes);
    EXPECT_TRUE(calls[0].File == Pattern(kReleaseSize)) << "the file handed over is not the release served";
    // The folder holds the copy alone, and the download is gone.
    size_t entries = 0;
    for (auto& entry : fs::directory_iterator(handed.parent_path())) entries += entry.path() == handed ? 1 : 100;
    EXPECT_EQ(1u, entries);
    EXPECT_FALSE(fs::exists(fs::symlink_status(engine.DownloadPath())));
  }

  static ProviderTestEnv* env;
  std::unique_ptr<ROvuraVovozav> root;
  std::string tools, record, temp, publicKey;
  SavedEnvironment path{"PATH"};
};

ProviderTestEnv* UpdateEngineTest::env = nullptr;

// ---- newer versions only ----

enum TEnd { HandedOver, NoNewer, RefusedAtCheck, RefusedAtDownload };

struct DowngradeCase {
  const char* name;
  const char* offered;      // the version on offer
  const char* running;      // this program's version
  const char* fault;        // release fault, or null
  bool withoutVersion;      // the version answer carries no "version"
  TEnd end;
  const char* detail;       // ISO-8859-1 detail of a refusal
};

void PrintTo(const DowngradeCase& c, std::ostream* out) { *out << c.name; }

const DowngradeCase kDowngradeCases[] = {
    {"Newer", "2.1.0", kRunning, nullptr, false, HandedOver, ""},
    {"TenAfterNine", "2.10.0", "2.9.1", nullptr, false, HandedOver, ""},
    {"NineBeforeTen", "2.9.1", "2.10.0", nullptr, false, NoNewer, ""},
    {"Older", "2.0.3", kRunning, nullptr, false, NoNewer, ""},
    {"Equal", kRunning, kRunning, nullptr, false, NoNewer, ""},
    {"NewerNumberOnAnOlderSignedRelease", "2.1.0", kRunning, "{\"fault\":\"other_version\",\"version\":\"2.0.3\"}",
     false, RefusedAtDownload, "Assinatura do arquivo recebido \xE9 inv\xE1lida."},
    {"NoVersionInTheAnswer", "2.1.0", kRunning, nullptr, true, RefusedAtCheck, "Campo 'version' invalido"},
};

class UpdateEngineDowngrade : public UpdateEngineTest, public ::testing::WithParamInterface<DowngradeCase> {};

TEST_P(UpdateEngineDowngrade, OnlyAGenuinelyNewerCorrectlyBoundReleaseIsHandedOver) {
  const DowngradeCase& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion(c.offered, kReleaseSize));
  if (c.fault) {
    ASSERT_TRUE(env->Provider().SetReleaseFault(c.fault));
  }
  if (c.withoutVersion) {
    const std::string release = Pattern(kReleaseSize);
    const std::string content = "{\"hash\":\"" + updatetest::Base64(updatetest::MD5(release)) +
                                "\",\"size\":" + std::to_string(kReleaseSize) + ",\"signature\":\"" +
                                updatetest::SignRelease("test", c.offered, release) + "\"}";
    ASSERT_TRUE(env->Provider().PushFault(
        "version_check", "{\"envelope\":{\"status\":200,\"content\":" + content + ",\"message\":\"Sucesso\"}}"));
  }
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine(c.running);
  const TMVUpdateResult checked = engine->Check(true);
  TMVUpdateResult last = checked;
  if (checked == TMVUpdateResult::NewVersion) {
    last = engine->Download();
    if (last == TMVUpdateResult::Verified) last = engine->HandOver();
  }
  switch (c.end) {
    case HandedOver:
      EXPECT_EQ(TMVUpdateResult::Opened, last) << engine->Detail();
      ExpectReleaseHandedOver(*engine);
      break;
    case NoNewer:
      EXPECT_EQ(TMVUpdateResult::NoNewVersion, checked);
      break;
    case RefusedAtCheck:
      EXPECT_EQ(TMVUpdateResult::Refused, checked);
      EXPECT_STREQ(c.detail, engine->Detail());
      break;
    case RefusedAtDownload:
      EXPECT_EQ(TMVUpdateResult::NewVersion, checked);
      EXPECT_EQ(TMVUpdateResult::Refused, last);
      EXPECT_STREQ(c.detail, engine->Detail());
      // The refused file and its copy are gone.
      EXPECT_TRUE(fs::is_empty(temp));
      break;
  }
  if (c.end != HandedOver) {
    EXPECT_TRUE(Calls().empty());
  }
  // Nothing but a release that is offered as newer is ever asked for.
  EXPECT_EQ(c.end == HandedOver || c.end == RefusedAtDownload ? 1u : 0u, Downloads());
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateEngineDowngrade, ::testing::ValuesIn(kDowngradeCases),
                         [](const ::testing::TestParamInfo<DowngradeCase>& row) { return row.param.name; });

// ---- sizes ----

uint64_t gFreeBytes = 0;
bool StubFreeBytes(int, uint64_t* bytes) {
  *bytes = gFreeBytes;
  return true;
}
bool UnknownFreeBytes(int, uint64_t*) { return false; }

struct SizeCase {
  const char* name;
  int64_t maxSizeDelta;   // the engine's limit: the release's size plus this
  uint64_t held;          // bytes of a partial file of the release left in "tmp"
  int64_t freeDelta;      // free bytes: what the rest and the copy need, plus this; INT64_MIN: unknown
  bool handedOver;
  const char* detail;     // the refusal's detail (its start)
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

const uint64_t kMargin = 1000;

const SizeCase kSizeCases[] = {
    {"AtTheLimit", 0, 0, 0, true, ""},
    {"OverTheLimit", -1, 0, 0, false, "Tamanho anunciado da atualiza\xE7\xE3o \xE9 maior que o permitido."},
    {"RoomForTheRestAndTheCopy", 0, 0, 0, true, ""},
    {"OneByteShort", 0, 0, -1, false, "N\xE3o h\xE1 espa\xE7o livre suficiente para baixar a atualiza\xE7\xE3o."},
    {"PartHeldNeedsOnlyTheRest", 0, 100000, 0, true, ""},
    {"PartHeldOneByteShort", 0, 100000, -1, false, "N\xE3o h\xE1 espa\xE7o livre suficiente"},
    {"FreeSpaceUnknown", 0, 0, INT64_MIN, false, "N\xE3o h\xE1 espa\xE7o livre suficiente"},
};

class UpdateEngineSize : public UpdateEngineTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UpdateEngineSize, RefusedBeforeAnyRequestForTheBody) {
  const SizeCase& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  engine->MaxSize = static_cast<uint64_t>(static_cast<int64_t>(kReleaseSize) + c.maxSizeDelta);
  engine->SpaceMargin = kMargin;
  engine->FreeBytes = c.freeDelta == INT64_MIN ? UnknownFreeBytes : StubFreeBytes;
  gFreeBytes = static_cast<uint64_t>(static_cast<int64_t>(kReleaseSize - c.held + kReleaseSize + kMargin) + c.freeDelta);
  const TMVUpdateResult checked = engine->Check(true);
  std::string partPath;
  if (c.held > 0 && checked == TMVUpdateResult::NewVersion) {
    partPath = engine->DownloadPath();
    MakeTemp();
    ASSERT_TRUE(WriteText(partPath, Pattern(kReleaseSize).substr(0, c.held)));
  }
  TMVUpdateResult last = checked;
  if (checked == TMVUpdateResult::NewVersion) {
    last = engine->Download();
    if (last == TMVUpdateResult::Verified) last = engine->HandOver();
  }
  if (c.handedOver) {
    EXPECT_EQ(TMVUpdateResult::Opened, last) << engine->Detail();
    ExpectReleaseHandedOver(*engine);
    return;
  }
  EXPECT_EQ(TMVUpdateResult::Refused, last);
  EXPECT_EQ(0u, std::string(engine->Detail()).rfind(c.detail, 0)) << engine->Detail();
  EXPECT_EQ(0u, Downloads());
  EXPECT_TRUE(Calls().empty());
  // Nothing was written: "tmp" holds at most the part that was there, as it was.
  std::vector<std::string> left;
  std::error_code ignored;
  for (auto& entry : fs::directory_iterator(temp, ignored)) left.push_back(entry.path().string());
  if (partPath.empty()) {
    EXPECT_TRUE(left.empty());
  } else {
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(partPath, left[0]);
    EXPECT_EQ(c.held, fs::file_size(partPath));
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, UpdateEngineSize, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return row.param.name; });

// ---- links ----

enum TLinkSetUp { LinkAtNameLonger, LinkAtNameShorter, LinkAtNameEqual, HardLinkAtName, TempIsALink, TempWorldWritable,
                  TempOfAnotherUser };

struct LinkCase {
  const char* name;
  TLinkSetUp setUp;
  bool handedOver;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const LinkCase kLinkCases[] = {
    {"LinkAtTheNameToALongerOutsideFile", LinkAtNameLonger, true},
    {"LinkAtTheNameToAShorterOutsideFile", LinkAtNameShorter, true},
    {"LinkAtTheNameToAnOutsideFileOfTheSameSize", LinkAtNameEqual, true},
    {"HardLinkAtTheNameToAnOutsideFile", HardLinkAtName, true},
    {"TmpIsALinkToAnOutsideFolder", TempIsALink, false},
    {"TmpWorldWritable", TempWorldWritable, false},
    {"TmpOfAnotherUser", TempOfAnotherUser, false},
};

class UpdateEngineLinks : public UpdateEngineTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(UpdateEngineLinks, OutsideFilesStayByteForByteAndNothingIsWrittenOutside) {
  const LinkCase& c = GetParam();
  if (c.setUp == TempOfAnotherUser && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  // Outside the work folder's "tmp": a folder of the user's with a file worth keeping.
  const std::string outside = env->WorkFolder() + "/outside";
  ASSERT_TRUE(fs::create_directories(outside));
  fs::permissions(outside, fs::perms::owner_all);
  const std::string important = outside + "/important";
  const size_t sizes[] = {kReleaseSize + 4096, kReleaseSize / 3, kReleaseSize};
  const std::string before(c.setUp <= HardLinkAtName ? sizes[c.setUp == HardLinkAtName ? 1 : c.setUp] : 100, 'K');
  ASSERT_TRUE(WriteText(important, before));
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(true)) << engine->Detail();
  const std::string name = engine->DownloadPath();
  switch (c.setUp) {
    case LinkAtNameLonger:
    case LinkAtNameShorter:
    case LinkAtNameEqual:
      MakeTemp();
      ASSERT_EQ(0, symlink(important.c_str(), name.c_str()));
      break;
    case HardLinkAtName:
      MakeTemp();
      ASSERT_EQ(0, link(important.c_str(), name.c_str()));
      break;
    case TempIsALink:
      fs::remove_all(temp);
      ASSERT_EQ(0, symlink(outside.c_str(), temp.c_str()));
      break;
    case TempWorldWritable:
      MakeTemp();
      ASSERT_EQ(0, chmod(temp.c_str(), 0777));
      break;
    case TempOfAnotherUser:
      MakeTemp();
      ASSERT_EQ(0, chown(temp.c_str(), 65534, 65534));
      break;
  }
  TMVUpdateResult last = engine->Download();
  if (last == TMVUpdateResult::Verified) last = engine->HandOver();
  if (c.handedOver) {
    EXPECT_EQ(TMVUpdateResult::Opened, last) << engine->Detail();
    ExpectReleaseHandedOver(*engine);
  } else {
    EXPECT_EQ(TMVUpdateResult::Refused, last);
    EXPECT_EQ(0u, std::string(engine->Detail()).rfind("A pasta tempor\xE1ria n\xE3o \xE9 segura", 0)) << engine->Detail();
    EXPECT_EQ(0u, Downloads());
    EXPECT_TRUE(Calls().empty());
  }
  EXPECT_TRUE(ReadText(important) == before) << "the outside file changed";
  size_t entries = 0;
  for (auto& entry : fs::directory_iterator(outside)) entries += entry.path() == important ? 1 : 100;
  EXPECT_EQ(1u, entries) << "something was written in the outside folder";
  if (c.setUp != TempIsALink) {
    EXPECT_EQ(c.setUp == TempWorldWritable ? 0777u : 0700u, ModeOf(temp));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, UpdateEngineLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& row) { return row.param.name; });

// ---- a file swapped in at the check's end ----

// Renames the substitute over the watched name at the first inotify event of the kind on it.
class SwapWatcher {
 public:
  SwapWatcher(const std::string& folder, const std::string& name, const std::string& substitute, uint32_t event)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), name_(name), target_(folder + "/" + name), substitute_(substitute) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), event) >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~SwapWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return thread_.joinable(); }
  // Waits (bounded) for the swap; true once it was made.
  bool WaitSwapped(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!swapped_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return swapped_;
  }

 private:
  void Run() {
    alignas(struct inotify_event) char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && !swapped_ && std::chrono::steady_clock::now() < end) {
      struct pollfd wait = {fd_, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      for (ssize_t at = 0; got > 0 && at < got;) {
        const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name && rename(substitute_.c_str(), target_.c_str()) == 0) swapped_ = true;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }
  int fd_;
  std::string name_, target_, substitute_;
  std::atomic<bool> stop_{false}, swapped_{false};
  std::thread thread_;
};

// One round of an update with a watcher that renames the substitute over the download's name at
// the first event of the kind on it: a fresh recorder and "tmp", Check and Download. The engine
// (for the hand-over) and whether the watcher made its swap.
class UpdateEngineSwap : public UpdateEngineTest {
 protected:
  TMVUpdateResult DownloadWithASwap(uint32_t event, const std::string& substituteBytes,
                                    std::unique_ptr<TMVUpdateEngine>* engine, bool* swapped) {
    fs::remove_all(record);
    fs::create_directories(record);
    fs::remove_all(temp);
    *engine = NewEngine();
    *swapped = false;
    if ((*engine)->Check(true) != TMVUpdateResult::NewVersion) return TMVUpdateResult::Refused;
    // The attacker's file waits in "tmp" (same file system, so the rename replaces the name at once).
    MakeTemp();
    const std::string substitute = temp + "/.substitute";
    if (!WriteText(substitute, substituteBytes)) return TMVUpdateResult::Refused;
    SwapWatcher watcher(temp, fs::path((*engine)->DownloadPath()).filename().string(), substitute, event);
    if (!watcher.Watching()) return TMVUpdateResult::Refused;
    const TMVUpdateResult got = (*engine)->Download();
    *swapped = watcher.WaitSwapped(std::chrono::seconds(got == TMVUpdateResult::Verified ? 30 : 0));
    return got;
  }
};

TEST_F(UpdateEngineSwap, AFileRenamedOverTheDownloadWhenItsCheckClosesItNeverReachesTheInstaller) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  const std::string release = Pattern(kReleaseSize);
  std::string substituteBytes = release;
  substituteBytes[kReleaseSize / 2] ^= 0x55;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<TMVUpdateEngine> engine;
    bool swapped = false;
    ASSERT_EQ(TMVUpdateResult::Verified, DownloadWithASwap(IN_CLOSE_NOWRITE, substituteBytes, &engine, &swapped))
        << engine->Detail();
    // The swap is made before the hand-over starts: the worst case for a hand-over by the name.
    ASSERT_TRUE(swapped) << "the check never closed the download";
    ASSERT_EQ(TMVUpdateResult::Opened, engine->HandOver());
    const std::vector<OpenerCall> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0].File == release) << "the installer received another file";
    EXPECT_EQ("400\n700\n", calls[0].Modes);
    EXPECT_EQ(engine->HandOverPath(), calls[0].Argument);
    // The substitute sits at the download's name, untouched, and was never read into the copy.
    EXPECT_TRUE(ReadText(engine->DownloadPath()) == substituteBytes);
  }
}

TEST_F(UpdateEngineSwap, AFileRenamedOverTheDownloadBeforeItsCheckIsRefusedOrNeverSeen) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  const std::string release = Pattern(kReleaseSize);
  std::string substituteBytes = release;
  substituteBytes[7] ^= 0x55;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<TMVUpdateEngine> engine;
    bool swapped = false;
    // When the download's writing ends, before its check opens it.
    const TMVUpdateResult got = DownloadWithASwap(IN_CLOSE_WRITE, substituteBytes, &engine, &swapped);
    if (got == TMVUpdateResult::Verified) {
      ASSERT_EQ(TMVUpdateResult::Opened, engine->HandOver());
      const std::vector<OpenerCall> calls = Calls();
      ASSERT_EQ(1u, calls.size());
      EXPECT_TRUE(calls[0].File == release) << "the installer received another file";
    } else {
      // The check opened the substitute (its MD5 differs), or the download just before the rename
      // took its name (a file with no name left).
      EXPECT_EQ(TMVUpdateResult::Refused, got);
      const std::string detail = engine->Detail();
      EXPECT_TRUE(detail == "Dados do Arquivo recebido \xE9 invalido ( CheckSum Diferente )." ||
                  detail == "O arquivo recebido foi trocado por outro e n\xE3o ser\xE1 instalado.")
          << detail;
      EXPECT_TRUE(Calls().empty());
    }
  }
}

// ---- the installer's start ----

TEST_F(UpdateEngineTest, StopEndsTheWaitForTheInstallersStartAtOnce) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  ASSERT_TRUE(WriteText(record + "/hold", ""));
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(true));
  ASSERT_EQ(TMVUpdateResult::Verified, engine->Download());
  std::future<TMVUpdateResult> handOver = std::async(std::launch::async, [&] { return engine->HandOver(); });
  // The handler has been handed the file and is still running.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Calls().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(1u, Calls().size());
  EXPECT_EQ(std::future_status::timeout, handOver.wait_for(std::chrono::milliseconds(0)));
  engine->Stop();
  ASSERT_EQ(std::future_status::ready, handOver.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(TMVUpdateResult::Stopped, handOver.get());
  // The copy stays for the installer the handler may still start.
  EXPECT_TRUE(fs::exists(engine->HandOverPath()));
  ASSERT_TRUE(WriteText(record + "/release", ""));
}

// ---- the copies handed over ----

TEST_F(UpdateEngineTest, TwoHandOversInARowLeaveOneCopy) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  std::unique_ptr<TMVUpdateEngine> first = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(first.get())) << first->Detail();
  EXPECT_EQ(std::vector<std::string>{first->HandOverFolder()}, CopyFolders());
  // The next program's check, the one its window makes when it opens, leaves it to its installer,
  // which may still be reading it.
  std::unique_ptr<TMVUpdateEngine> second = NewEngine();
  ASSERT_EQ(TMVUpdateResult::NewVersion, second->Check(false)) << second->Detail();
  EXPECT_EQ(std::vector<std::string>{first->HandOverFolder()}, CopyFolders());
  // The next hand-over removes it.
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(second.get())) << second->Detail();
  EXPECT_EQ(std::vector<std::string>{second->HandOverFolder()}, CopyFolders());
  EXPECT_EQ(2u, Calls().size());
  // The last copy stays whole for its installer.
  EXPECT_TRUE(ReadText(second->HandOverPath()) == Pattern(kReleaseSize));
}

const int64_t kDay = 24 * 3600;

struct CopyAgeCase {
  const char* name;
  int64_t modifiedFromNow;  // the copy folder's modification time, from now
  bool removedByACheck;
};

void PrintTo(const CopyAgeCase& c, std::ostream* out) { *out << c.name; }

const CopyAgeCase kCopyAgeCases[] = {
    {"AnHourOld", -3600, false},
    {"AMinuteShortOfADay", -(kDay - 60), false},
    {"AMinuteOverADay", -(kDay + 60), true},
    {"AWeekOld", -7 * kDay, true},
    // A clock set back since: not taken for old.
    {"ModifiedInTheFuture", kDay, false},
};

class UpdateEngineCopyAge : public UpdateEngineTest, public ::testing::WithParamInterface<CopyAgeCase> {};

TEST_P(UpdateEngineCopyAge, ACheckRemovesOnlyCopiesOlderThanADay) {
  const CopyAgeCase& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  std::unique_ptr<TMVUpdateEngine> earlier = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(earlier.get())) << earlier->Detail();
  const std::string folder = earlier->HandOverFolder();
  ASSERT_TRUE(SetModifiedFromNow(folder, c.modifiedFromNow));
  // The check as the window opens, then the one before a download.
  for (const bool beforeDownload : {false, true}) {
    std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
    ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(beforeDownload)) << engine->Detail();
    EXPECT_EQ(c.removedByACheck, !fs::exists(fs::symlink_status(folder))) << "beforeDownload " << beforeDownload;
  }
  if (!c.removedByACheck) {
    EXPECT_TRUE(ReadText(earlier->HandOverPath()) == Pattern(kReleaseSize));
  }
}

INSTANTIATE_TEST_SUITE_P(Ages, UpdateEngineCopyAge, ::testing::ValuesIn(kCopyAgeCases),
                         [](const ::testing::TestParamInfo<CopyAgeCase>& row) { return row.param.name; });

// The handler (the desktop's, which starts the installer) is still running when its window
// closes; meanwhile another window checks, downloads and hands over. The first copy, a week old
// by its time, stays for its handler until the handler ends.
TEST_F(UpdateEngineTest, ACopyWhoseHandOverIsInProgressSurvivesChecksAndANewHandOver) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  ASSERT_TRUE(WriteText(record + "/hold", ""));
  std::unique_ptr<TMVUpdateEngine> first = NewEngine();
  ASSERT_EQ(TMVUpdateResult::NewVersion, first->Check(true)) << first->Detail();
  ASSERT_EQ(TMVUpdateResult::Verified, first->Download()) << first->Detail();
  EXPECT_TRUE(LockHeld(first->HandOverFolder())) << "the copy is not locked before its hand-over";
  std::future<TMVUpdateResult> firstHandOver = std::async(std::launch::async, [&] { return first->HandOver(); });
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 1; }));
  first->Stop();
  ASSERT_EQ(std::future_status::ready, firstHandOver.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(TMVUpdateResult::Stopped, firstHandOver.get());
  EXPECT_TRUE(LockHeld(first->HandOverFolder())) << "nobody holds the copy while its handler runs";
  ASSERT_TRUE(SetModifiedFromNow(first->HandOverFolder(), -7 * kDay));

  std::unique_ptr<TMVUpdateEngine> second = NewEngine();
  ASSERT_EQ(TMVUpdateResult::NewVersion, second->Check(false)) << second->Detail();
  ASSERT_EQ(TMVUpdateResult::NewVersion, second->Check(true)) << second->Detail();
  ASSERT_EQ(TMVUpdateResult::Verified, second->Download()) << second->Detail();
  std::future<TMVUpdateResult> secondHandOver = std::async(std::launch::async, [&] { return second->HandOver(); });
  // The second handler has its copy: the earlier copies were removed before it started.
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 2; }));
  EXPECT_TRUE(ReadText(first->HandOverPath()) == Pattern(kReleaseSize)) << "the copy was removed under its handler";
  second->Stop();
  ASSERT_EQ(std::future_status::ready, secondHandOver.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(TMVUpdateResult::Stopped, secondHandOver.get());

  // Once the handlers end, their watchers let go, and the next hand-over removes both copies.
  ASSERT_TRUE(WriteText(record + "/release", ""));
  ASSERT_TRUE(WaitUntil([&] { return !LockHeld(first->HandOverFolder()) && !LockHeld(second->HandOverFolder()); }));
  std::unique_ptr<TMVUpdateEngine> third = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(third.get())) << third->Detail();
  EXPECT_EQ(std::vector<std::string>{third->HandOverFolder()}, CopyFolders());
}

enum THandOverEnd { HandlerFails, HandlerNotFound, HandlerKilled, StoppedBeforeTheHandler };

struct FailedHandOverCase {
  const char* name;
  THandOverEnd end;
  TMVUpdateResult result;
  size_t calls;        // the handler calls recorded
  bool earlierStays;   // no hand-over began, so an earlier hand-over's copy stays
};

void PrintTo(const FailedHandOverCase& c, std::ostream* out) { *out << c.name; }

const FailedHandOverCase kFailedHandOverCases[] = {
    {"HandlerEndsWithAnError", HandlerFails, TMVUpdateResult::OpenFailed, 1, false},
    {"HandlerNotFound", HandlerNotFound, TMVUpdateResult::OpenFailed, 0, false},
    {"HandlerKilled", HandlerKilled, TMVUpdateResult::OpenFailed, 1, false},
    // The window closed before the handler was started: nobody will read the copy.
    {"StoppedBeforeTheHandlerStarts", StoppedBeforeTheHandler, TMVUpdateResult::Stopped, 0, true},
};

class UpdateEngineFailedHandOver : public UpdateEngineTest, public ::testing::WithParamInterface<FailedHandOverCase> {};

TEST_P(UpdateEngineFailedHandOver, LeavesNoCopy) {
  const FailedHandOverCase& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  // An earlier hand-over's copy is there too.
  std::unique_ptr<TMVUpdateEngine> earlier = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(earlier.get())) << earlier->Detail();
  ASSERT_EQ(1u, CopyFolders().size());
  fs::remove_all(record);
  fs::create_directories(record);
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  switch (c.end) {
    case HandlerFails: ASSERT_TRUE(WriteText(record + "/exit-status", "3\n")); break;
    case HandlerNotFound: engine->OpenHandler = "tokora-no-such-handler"; break;
    case HandlerKilled: ASSERT_TRUE(WriteText(record + "/kill", "")); break;
    case StoppedBeforeTheHandler: break;
  }
  ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(true)) << engine->Detail();
  ASSERT_EQ(TMVUpdateResult::Verified, engine->Download()) << engine->Detail();
  // The earlier copy (young, so the check left it) and this one.
  ASSERT_EQ(2u, CopyFolders().size());
  if (c.end == StoppedBeforeTheHandler) engine->Stop();
  EXPECT_EQ(c.result, engine->HandOver());
  EXPECT_EQ(c.calls, Calls().size());
  if (c.earlierStays) {
    EXPECT_EQ(std::vector<std::string>{earlier->HandOverFolder()}, CopyFolders());
  } else {
    EXPECT_TRUE(fs::is_empty(temp)) << "a copy stayed";
  }
  EXPECT_STREQ("", engine->HandOverPath());
}

INSTANTIATE_TEST_SUITE_P(Ends, UpdateEngineFailedHandOver, ::testing::ValuesIn(kFailedHandOverCases),
                         [](const ::testing::TestParamInfo<FailedHandOverCase>& row) { return row.param.name; });

TEST_F(UpdateEngineTest, ALinkUnderACopyFoldersNameIsNotFollowed) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  std::unique_ptr<TMVUpdateEngine> earlier = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(earlier.get())) << earlier->Detail();
  // A folder of the user's outside "tmp", shaped like a copy folder, and a link to it under a
  // copy folder's name.
  const std::string outside = env->WorkFolder() + "/outside";
  ASSERT_TRUE(fs::create_directories(outside));
  fs::permissions(outside, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_TRUE(WriteText(outside + "/important", "keep me"));
  const std::string planted = temp + "/Tokora_instalacao_AAAAAA";
  ASSERT_EQ(0, symlink(outside.c_str(), planted.c_str()));
  // Old enough for a check to take it, were it a folder.
  ASSERT_TRUE(SetModifiedFromNow(planted, -7 * 24 * 3600));
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  ASSERT_EQ(TMVUpdateResult::Opened, RunUpdate(engine.get())) << engine->Detail();
  // The earlier copy went with the new hand-over; the link stays a link, and its target as it was.
  std::vector<std::string> expected{planted, engine->HandOverFolder()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, CopyFolders());
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ("keep me", ReadText(outside + "/important"));
  size_t entries = 0;
  for (auto& entry : fs::directory_iterator(outside)) entries += entry.path().filename() == "important" ? 1 : 100;
  EXPECT_EQ(1u, entries);
  EXPECT_EQ(0700u, ModeOf(outside));
}

// Swaps "tmp" for a link to another folder of the user's at the download's first progress: the
// engine goes on with the folder it opened, which now sits under another name.
struct TempSwap {
  std::string Temp, Moved, Target;
  bool Done = false;
  static void OnProgress(void* context, uint64_t, uint64_t) {
    TempSwap* swap = static_cast<TempSwap*>(context);
    if (swap->Done) return;
    swap->Done = rename(swap->Temp.c_str(), swap->Moved.c_str()) == 0 &&
                 symlink(swap->Target.c_str(), swap->Temp.c_str()) == 0;
  }
};

TEST_F(UpdateEngineTest, NothingIsMadeInTheTargetOfALinkSwappedForTmpDuringTheDownload) {
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  const std::string outside = env->WorkFolder() + "/outside";
  ASSERT_TRUE(fs::create_directories(outside));
  fs::permissions(outside, fs::perms::owner_all, fs::perm_options::replace);
  TempSwap swap{temp, temp + ".moved", outside};
  std::error_code ignored;
  fs::remove_all(swap.Moved, ignored);
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  engine->SetProgress(TempSwap::OnProgress, &swap);
  ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(true)) << engine->Detail();
  const TMVUpdateResult got = engine->Download();
  ASSERT_TRUE(swap.Done);
  std::vector<std::string> made;
  for (auto& entry : fs::directory_iterator(outside)) made.push_back(entry.path().filename().string());
  EXPECT_TRUE(made.empty()) << "made in the link's target: " << made[0];
  // The copy was made in the folder that was checked, whatever its name is now; its path is
  // still told by the name "tmp" had.
  ASSERT_EQ(TMVUpdateResult::Verified, got) << engine->Detail();
  const fs::path handed(engine->HandOverPath());
  EXPECT_EQ(fs::path(temp), handed.parent_path().parent_path());
  const std::string copy = swap.Moved + "/" + handed.parent_path().filename().string() + "/" +
                           handed.filename().string();
  EXPECT_TRUE(ReadText(copy) == Pattern(kReleaseSize)) << copy;
  engine.reset();
  fs::remove(temp, ignored);
  fs::remove_all(swap.Moved, ignored);
}

// ---- no answer from the provider ----

const char kNoConnection[] = "Falha na comunica\xE7\xE3o com o servidor.";
const char kServerError500[] = "C\xF3" "digo do Erro: '500'\nOcorreu um erro interno. Tente novamente.";

enum TTransportFault { ServiceDown, ClosedWithoutAnAnswer, CertificateNotTrusted, AnsweredHttp500, RefusedInTheEnvelope,
                       CutMidway };

struct NoAnswerCase {
  const char* name;
  bool atDownload;  // the fault meets the download, after a good check; else the check
  TTransportFault fault;
  const char* detail;  // ISO-8859-1
  size_t downloads;    // download requests the stand-in saw
};

void PrintTo(const NoAnswerCase& c, std::ostream* out) { *out << c.name; }

const NoAnswerCase kNoAnswerCases[] = {
    {"CheckRefused", false, ServiceDown, kNoConnection, 0},
    {"CheckClosedWithoutAnAnswer", false, ClosedWithoutAnAnswer, kNoConnection, 0},
    {"CheckCertificateNotTrusted", false, CertificateNotTrusted, kNoConnection, 0},
    {"CheckAnsweredWithHttp500", false, AnsweredHttp500, kServerError500, 0},
    {"CheckRefusedInItsAnswer", false, RefusedInTheEnvelope, "C\xF3" "digo do Erro: '400'\nPedido recusado", 0},
    {"DownloadRefused", true, ServiceDown, kNoConnection, 0},
    {"DownloadCutMidway", true, CutMidway, kNoConnection, 1},
    {"DownloadAnsweredWithHttp500", true, AnsweredHttp500, kServerError500, 1},
};

class UpdateEngineNoAnswer : public UpdateEngineTest, public ::testing::WithParamInterface<NoAnswerCase> {
 protected:
  void SetUp() override {
    const char* configured = QVCONFIG->GetChar("CNX_CAFile");
    caFile = configured ? configured : "";
    UpdateEngineTest::SetUp();
  }
  void TearDown() override {
    std::string reply;
    EXPECT_TRUE(env->Provider().Control("POST", "/service", "{\"down\":false}", &reply));
    EXPECT_TRUE(QVCONFIG->SetValue("CNX_CAFile", caFile.c_str()));
    UpdateEngineTest::TearDown();
  }

  void Apply(TTransportFault fault, const char* endpoint) {
    std::string reply;
    switch (fault) {
      case ServiceDown: ASSERT_TRUE(env->Provider().Control("POST", "/service", "{\"down\":true}", &reply)); break;
      case ClosedWithoutAnAnswer: ASSERT_TRUE(env->Provider().PushFault(endpoint, "{\"close\":true}")); break;
      // The system's CA bundle, which does not know the stand-in's CA.
      case CertificateNotTrusted: ASSERT_TRUE(QVCONFIG->SetValue("CNX_CAFile", "")); break;
      case AnsweredHttp500: ASSERT_TRUE(env->Provider().PushFault(endpoint, "{\"http_status\":500}")); break;
      case RefusedInTheEnvelope:
        ASSERT_TRUE(env->Provider().PushFault(
            endpoint, "{\"envelope\":{\"status\":400,\"content\":null,\"message\":\"Pedido recusado\"}}"));
        break;
      case CutMidway: ASSERT_TRUE(env->Provider().SetReleaseFault("{\"fault\":\"cut\",\"after\":100000}")); break;
    }
  }

  std::string caFile;
};

TEST_P(UpdateEngineNoAnswer, IsToldAsTheTransportsFailureAndAnAnswerWithItsCode) {
  const NoAnswerCase& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion("2.1.0", kReleaseSize));
  std::unique_ptr<TMVUpdateEngine> engine = NewEngine();
  TMVUpdateResult got;
  if (c.atDownload) {
    ASSERT_EQ(TMVUpdateResult::NewVersion, engine->Check(true)) << engine->Detail();
    Apply(c.fault, "version_download");
    got = engine->Download();
  } else {
    Apply(c.fault, "version_check");
    got = engine->Check(true);
  }
  EXPECT_EQ(TMVUpdateResult::RequestFailed, got);
  EXPECT_STREQ(c.detail, engine->Detail());
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(c.downloads, Downloads());
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdateEngineNoAnswer, ::testing::ValuesIn(kNoAnswerCases),
                         [](const ::testing::TestParamInfo<NoAnswerCase>& row) { return row.param.name; });

}  // namespace
