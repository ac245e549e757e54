// update_verify_bench: the check of a downloaded update, beside reading the same file with the
// system's tools. Ours is what the update engine does before the hand-over: the file opened once,
// its size, MD5 and release signature (RSA-3072 PKCS#1 v1.5 over SHA-256 of the version and the
// file) computed from that descriptor, and the checked bytes copied into a new 0400 file in a new
// 0700 folder. The baseline is `openssl dgst -sha256 FILE` followed by `md5sum FILE`, as whole
// processes. Then the ratio and whether the target is met: at most 1.5 times the baseline for a
// release of 100 MiB.
//
// Map:
//   files     the release (pattern bytes) and its signature, written once into a scratch folder
//   baseline  openssl dgst -sha256, then md5sum, each a process awaited
//   ours      open for the check, hand-over copy, TMVUpdateVerify_Descriptor, closes
//   summary   a reporter that keeps the results, and the ratio with its target
//
// --release_mib=N (before the benchmark's own flags) chooses the release's size (default 100).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TMVUpdateFiles.h"
#include "TMVUpdateVerify.h"
#include "TZeltaApp.h"
#include "TZeltaMemory.h"

// This program is an application of the framework: it names itself and has a body.
const char* const TZeltaAPP_ModuleNameBuild = "update_verify_bench";
int TZeltaAPP_Main() { return 0; }

extern char** environ;

namespace {

const double kTargetRatio = 1.5;
const uint64_t kTargetMiB = 100;
const char kVersion[] = "2.1.0";
const char kFileName[] = "Tokora_release.deb";

struct TRelease {
  std::string Folder;     // the 0700 folder the release lies in
  uint64_t Size = 0;
  TZeltaMemory MD5;
  std::string Signature;  // Base64
  std::string PublicKey;  // PEM
};

TRelease& Release() {
  static TRelease& release = *new TRelease;
  return release;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FilePath() { return Release().Folder + "/" + kFileName; }

// The release signature of the file with the test release key, and its MD5, in one reading.
bool SignRelease(const std::string& data) {
  const std::string keyFolder = TOKORA_RELEASE_KEY_FOLDER;
  const std::string pem = ReadText(keyFolder + "/release-test-key.pem");
  Release().PublicKey = ReadText(keyFolder + "/release-test-public.pem");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const unsigned char zero = 0;
  std::vector<unsigned char> signature;
  size_t length = 0;
  bool signedOk = key && context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestSignUpdate(context, TMVUpdateVerify_SignatureContext,
                                       strlen(TMVUpdateVerify_SignatureContext)) == 1 &&
                  EVP_DigestSignUpdate(context, &zero, 1) == 1 &&
                  EVP_DigestSignUpdate(context, kVersion, strlen(kVersion)) == 1 &&
                  EVP_DigestSignUpdate(context, &zero, 1) == 1 &&
                  EVP_DigestSignUpdate(context, data.data(), data.size()) == 1 &&
                  EVP_DigestSignFinal(context, nullptr, &length) == 1;
  if (signedOk) {
    signature.resize(length);
    signedOk = EVP_DigestSignFinal(context, signature.data(), &length) == 1;
    signature.resize(length);
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  if (!signedOk) return false;
  std::string base64(4 * ((signature.size() + 2) / 3) + 1, '\0');
  base64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]), signature.data(),
                                                    static_cast<int>(signature.size()))));
  Release().Signature = base64;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(data.data(), data.size(), digest, &digestLength, EVP_md5(), nullptr);
  return Release().MD5.Add(digest, digestLength);
}

bool PrepareRelease(uint64_t mib) {
  char pattern[] = "/tmp/update_verify_bench_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  Release().Folder = pattern;
  Release().Size = mib * 1024 * 1024;
  std::string data(Release().Size, '\0');
  for (uint64_t i = 0; i < Release().Size; ++i) data[i] = static_cast<char>((i % 256 * 37 + 11) % 256);
  std::ofstream(FilePath(), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  return std::filesystem::file_size(FilePath()) == Release().Size && SignRelease(data);
}

// ---- baseline ----

// Runs the program on the file with its output to /dev/null; true when it ended with 0.
bool RunTool(const char* program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::vector<std::string> texts = arguments;
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_OpensslSha256ThenMd5sum(benchmark::State& state) {
  const std::string path = FilePath();
  for (auto _ : state) {
    if (!RunTool("openssl", {"openssl", "dgst", "-sha256", path}) || !RunTool("md5sum", {"md5sum", path})) {
      state.SkipWithError("openssl or md5sum failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Release().Size));
}

// ---- ours ----

void BM_VerifyAndCopy(benchmark::State& state) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(Release().Folder.c_str(), &why);
  if (folder < 0) {
    state.SkipWithError("the release folder was refused");
    return;
  }
  for (auto _ : state) {
    TZeltaMemory handOverFolder, handOverFile;
    int handOverLock = -1;
    const int fd = TMVUpdateFiles_OpenForCheck(folder, kFileName);
    const int copy = TMVUpdateFiles_MakeHandOver(folder, Release().Folder.c_str(), "Tokora_instalacao_", kFileName,
                                                 &handOverFolder, &handOverFile, &handOverLock);
    const TMVUpdateCheck check = TMVUpdateVerify_Descriptor(fd, Release().Size, &Release().MD5, kVersion,
                                                            Release().Signature.c_str(), copy,
                                                            Release().PublicKey.c_str());
    const bool closed = copy >= 0 && close(copy) == 0;
    if (fd >= 0) close(fd);
    state.PauseTiming();
    if (handOverLock >= 0) close(handOverLock);
    const char* slash = strrchr(handOverFolder.Text(), '/');
    TMVUpdateFiles_RemoveHandOver(folder, slash ? slash + 1 : handOverFolder.Text());
    state.ResumeTiming();
    if (check != UVC_Ok || !closed) {
      state.SkipWithError(TMVUpdateVerify_Text(check));
      break;
    }
  }
  close(folder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Release().Size));
}

BENCHMARK(BM_OpensslSha256ThenMd5sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- summary ----

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto known = Seconds.find(run.benchmark_name());
      if (known == Seconds.end() || seconds < known->second) Seconds[run.benchmark_name()] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    auto found = Seconds.find(name);
    return found == Seconds.end() ? 0 : found->second;
  }
  std::map<std::string, double> Seconds;
};

int PrintSummary(const CollectingReporter& reporter, uint64_t mib) {
  const double baseline = reporter.Get("BM_OpensslSha256ThenMd5sum/real_time");
  const double ours = reporter.Get("BM_VerifyAndCopy/real_time");
  if (baseline <= 0 || ours <= 0) return 0;  // filtered out
  const double ratio = ours / baseline;
  printf("\nUpdate check of a %llu MiB release (best of each)\n", static_cast<unsigned long long>(mib));
  printf("  openssl dgst -sha256 + md5sum:              %9.1f ms\n", baseline * 1e3);
  printf("  size, MD5, signature and the copy (ours):   %9.1f ms\n", ours * 1e3);
  printf("  ratio %.2fx", ratio);
  if (mib != kTargetMiB) {
    printf(" (the target is set for %llu MiB)\n", static_cast<unsigned long long>(kTargetMiB));
    return 0;
  }
  const bool met = ratio <= kTargetRatio;
  printf(" <= %.1fx: %s\n", kTargetRatio, met ? "met" : "MISSED");
  return met ? 0 : 1;
}

// Takes --release_mib=N out of the arguments; the size in MiB.
uint64_t TakeReleaseSize(int* argc, char** argv) {
  uint64_t mib = kTargetMiB;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (strncmp(argv[i], "--release_mib=", 14) == 0) {
      mib = strtoull(argv[i] + 14, nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return mib;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = TakeReleaseSize(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (mib == 0 || !PrepareRelease(mib)) {
    fprintf(stderr, "the release could not be written and signed under /tmp\n");
    return 1;
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int missed = PrintSummary(reporter, mib);
  std::error_code ignored;
  std::filesystem::remove_all(Release().Folder, ignored);
  return missed;
}
