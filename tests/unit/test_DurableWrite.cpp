// Every kept file is written through one durable routine (temporary file, write, fsync, rename,
// fsync of the folder). For each kind of kept file, a writer process is killed after its new
// text is written and flushed but before the rename: the file keeps its old text whole, the
// system's own reader still reads the old values, and the orphaned temporary file is never taken
// for the real one. The next write then succeeds, owner-only.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "TMVConex.h"
#include "TZeltaAppSteps.h"
#include "TZeltaCertificate.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaJSON.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaRegedit.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

const char kSerial[] = "0A1B2C3D4E5F";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- the kept files, each through the system's own writer and reader ----

struct KeptFile {
  const char* name;
  // The file as a path under the scratch folder.
  std::string (*Path)(const std::string& folder);
  // Writes generation n; false when the writer reports a failure.
  bool (*Write)(const std::string& folder, int generation);
  // What the system's reader takes from the file ("" when it reads nothing).
  std::string (*Read)(const std::string& folder);
  // A text that generation 2 holds (null: binary).
  const char* secondMark;
};

void PrintTo(const KeptFile& file, std::ostream* out) { *out << file.name; }

TZeltaCertificate& StoreCertificate() {
  static TZeltaCertificate& certificate = *[] {
    auto* made = new TZeltaCertificate();
    made->SerialNumber.Add(kSerial);
    return made;
  }();
  return certificate;
}

std::string Generation(int n) { return "generation-" + std::to_string(n); }

const KeptFile kKeptFiles[] = {
    {"TokenStore",
     [](const std::string& folder) { return folder + "/TokenSession/" + kSerial + ".conf"; },
     [](const std::string&, int n) {
       TMVConex writer;
       writer.TokenSocket.Certificate = &StoreCertificate();
       writer.TokenSign.TokenValue.Add(Generation(n).c_str());
       writer.TokenSign.HasToken = 1;
       writer.TokenSign.ExpiresInSeconds = 600;
       return writer.SaveSessionToken();
     },
     [](const std::string&) {
       TMVConex reader;
       if (!reader.LoadSessionToken(&StoreCertificate())) return std::string();
       return std::string(reader.TokenSign.TokenValue.Text());
     },
     "Token=generation-2"},
    {"PreferenceFile",
     [](const std::string& folder) { return folder + "/Tokora.conf"; },
     [](const std::string& folder, int n) {
       TZeltaRegedit store;
       store.Open(TYPE_REGEDIT_FILE, folder.c_str(), "Tokora", "Tokora", true);
       std::string value = Generation(n);
       return store.SetValue("Kept", REGEDIT_GROUP_DEFAULT, REGEDIT_VALUE_TEXT, value.c_str(),
                             static_cast<uint32_t>(value.size()));
     },
     [](const std::string& folder) {
       TZeltaRegedit store;
       store.Open(TYPE_REGEDIT_FILE, folder.c_str(), "Tokora", "Tokora", true);
       TZeltaMemory value;
       return store.QueryValue("Kept", REGEDIT_GROUP_DEFAULT, &value) ? std::string(value.Text()) : std::string();
     },
     "Kept=generation-2"},
    {"ResultFile",
     [](const std::string& folder) { return folder + "/0001ABCD_12.ExApp"; },
     [](const std::string& folder, int n) { return TZeltaAPP_SaveResultFile((folder + "/0001ABCD_12.ExApp").c_str(), n); },
     [](const std::string& folder) {
       TZeltaJSON result;
       if (!result.LoadFromFile((folder + "/0001ABCD_12.ExApp").c_str())) return std::string();
       return Generation(result.GetValue_Int("ResultCode", -1));
     },
     "[{\"ResultCode\":2}]"},
    {"JSONFile",
     [](const std::string& folder) { return folder + "/document.json"; },
     [](const std::string& folder, int n) {
       TZeltaJSON document;
       return document.Add("kept", Generation(n).c_str()) && document.EncodeJSON(false) &&
              document.SaveToFile((folder + "/document.json").c_str());
     },
     [](const std::string& folder) {
       TZeltaJSON document;
       if (!document.LoadFromFile((folder + "/document.json").c_str())) return std::string();
       const char* value = document.GetValue("kept");
       return std::string(value ? value : "");
     },
     "{\"kept\":\"generation-2\"}"},
    {"WholeFileOfTheRunTimeRecord",
     [](const std::string& folder) { return folder + "/buffer.bin"; },
     [](const std::string& folder, int n) {
       TZeltaMemory buffer;
       buffer.Add(Generation(n).c_str());
       return buffer.SaveToFile((folder + "/buffer.bin").c_str());
     },
     [](const std::string& folder) {
       TZeltaMemory buffer;
       return buffer.LoadFromFile((folder + "/buffer.bin").c_str()) ? std::string(buffer.Text()) : std::string();
     },
     "generation-2"},
    {"KeychainItem",
     // A new item's file is written first, then the index: killed at the first, the index and the
     // store as a whole stay as they were.
     [](const std::string& folder) { return folder + "/Keychain/index"; },
     [](const std::string&, int n) {
       std::string der = certtest::ReadFile(certtest::FixtureFolder() + (n == 1 ? "/ca.der" : "/sub.der"));
       TZeltaSecCertificate* reference = TZeltaKeyChainPlatform::CertificateCreateFromData(der.data(), der.size());
       std::string label = Generation(n);
       TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, label.c_str(), nullptr, reference, false};
       int32_t status = TZeltaKeyChainPlatform::ItemAdd(&query, nullptr);
       TZeltaKeyChainPlatform::Release(reference);
       return status == ZSEC_SUCCESS;
     },
     [](const std::string&) {
       TZeltaKeyChainQuery all{ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, nullptr, false};
       std::vector<TZeltaKeyChainItem> items;
       if (TZeltaKeyChainPlatform::ItemCopyMatching(&all, &items) != ZSEC_SUCCESS || items.empty()) return std::string();
       return items.back().Label;  // the newest item
     },
     nullptr},
};

// ---- the killed writer ----

// In the writer process: tells the test that the new text is written and flushed, then waits to
// be killed before the rename.
int gReadyPipe = -1;
void SignalAndWait(const char*, const char*) {
  char ready = 'w';
  if (write(gReadyPipe, &ready, 1) != 1) _exit(4);
  for (;;) pause();
}

// Every name under the folder that holds ".tmp" (a temporary left by a writer).
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->path().filename().string().find(".tmp") != std::string::npos) found.push_back(it->path().string());
  return found;
}

class DurableWriteTest : public ::testing::TestWithParam<KeptFile> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tokora_durable_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder = pattern;
    savedConfig = QVRP.myAPP_ModulePathConfig;
    savedWork = QVRP.myAPP_ModulePath;
    QVRP.myAPP_ModulePathConfig = folder.c_str();
    QVRP.myAPP_ModulePath = folder.c_str();
    if (std::string(GetParam().name) == "KeychainItem") {
      ASSERT_FALSE(certtest::FixtureFolder().empty());
    }
  }
  void TearDown() override {
    QVRP.myAPP_ModulePathConfig = savedConfig;
    QVRP.myAPP_ModulePath = savedWork;
    TZeltaFileAtomic::BeforeRename = nullptr;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Runs the writer of generation n in a child process and kills it between write and rename.
  // False (with a failure recorded) when the child never got there.
  bool KillWriterBeforeRename(int generation) {
    int ready[2];
    if (pipe(ready) != 0) {
      ADD_FAILURE() << "pipe";
      return false;
    }
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      gReadyPipe = ready[1];
      TZeltaFileAtomic::BeforeRename = SignalAndWait;
      bool written = GetParam().Write(folder, generation);
      _exit(written ? 2 : 3);  // the rename was never reached
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    bool reached = poll(&wait, 1, 30000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reached) ADD_FAILURE() << "the writer ended before the rename, status " << status;
    return reached;
  }

  std::string folder;
  const char* savedConfig = nullptr;
  const char* savedWork = nullptr;
};

TEST_P(DurableWriteTest, AWriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
  const KeptFile& kept = GetParam();
  ASSERT_TRUE(kept.Write(folder, 1));
  ASSERT_EQ(kept.Read(folder), Generation(1));
  const std::string path = kept.Path(folder);
  const std::string before = ReadBytes(path);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(Temporaries(folder).empty());

  ASSERT_TRUE(KillWriterBeforeRename(2));
  EXPECT_EQ(ReadBytes(path), before) << "the file changed in place";
  EXPECT_EQ(kept.Read(folder), Generation(1));
  // The new text was whole in its temporary file, under another name.
  std::vector<std::string> left = Temporaries(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0], path);
  const std::string pending = ReadBytes(left[0]);
  EXPECT_FALSE(pending.empty());
  if (kept.secondMark) {
    EXPECT_NE(pending.find(kept.secondMark), std::string::npos) << pending;
  }

  // The next writer replaces the file as usual.
  ASSERT_TRUE(kept.Write(folder, 3));
  EXPECT_EQ(kept.Read(folder), Generation(3));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(KeptFiles, DurableWriteTest, ::testing::ValuesIn(kKeptFiles),
                         [](const ::testing::TestParamInfo<KeptFile>& row) { return std::string(row.param.name); });

// ---- the routine itself ----

TEST(TZeltaFileAtomic, WritesAreReplacementsOfTheWholeFile) {
  char pattern[] = "/tmp/tokora_atomic_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string folder = pattern;
  const std::string path = folder + "/file";
  ASSERT_TRUE(TZeltaFileAtomic::WriteFile(path.c_str(), "a longer first text", 19));
  struct stat first {};
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  // A shorter text leaves nothing of the longer one behind, in a new file (never truncated).
  ASSERT_TRUE(TZeltaFileAtomic::WriteFile(path.c_str(), "short", 5));
  struct stat second {};
  ASSERT_EQ(stat(path.c_str(), &second), 0);
  EXPECT_EQ(ReadBytes(path), "short");
  EXPECT_NE(first.st_ino, second.st_ino);
  ASSERT_TRUE(TZeltaFileAtomic::WriteFile(path.c_str(), nullptr, 0));
  EXPECT_EQ(ReadBytes(path), "");
  // Failures leave nothing behind and change nothing.
  ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  bool refused = geteuid() == 0 || !TZeltaFileAtomic::WriteFile(path.c_str(), "x", 1);
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(TZeltaFileAtomic::WriteFile((folder + "/missing/file").c_str(), "x", 1));
  EXPECT_FALSE(TZeltaFileAtomic::WriteFile(nullptr, "x", 1));
  EXPECT_FALSE(TZeltaFileAtomic::WriteFile(path.c_str(), nullptr, 1));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_TRUE(Temporaries(folder).empty());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Every descriptor the process may have is taken between the write and the rename (a rename needs
// none): the rename goes through, but the folder cannot be opened for its flush, and the caller
// hears that the write may not survive a crash.
std::vector<int> gHeldDescriptors;

void TakeEveryDescriptor(const char*, const char*) {
  for (int fd = dup(2); fd >= 0; fd = dup(2)) gHeldDescriptors.push_back(fd);
}

TEST(TZeltaFileAtomic, AFolderThatCannotBeFlushedFailsTheWrite) {
  char pattern[] = "/tmp/tokora_atomic_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string folder = pattern;
  const std::string path = folder + "/file";
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit lowered = limit;
  lowered.rlim_cur = 256;  // a small table to fill
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  TZeltaFileAtomic::BeforeRename = TakeEveryDescriptor;
  const bool written = TZeltaFileAtomic::WriteFile(path.c_str(), "text", 4);
  TZeltaFileAtomic::BeforeRename = nullptr;
  for (int fd : gHeldDescriptors) close(fd);
  gHeldDescriptors.clear();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(path), "text");  // renamed into place; only its durability is in doubt
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
