// preference_bench: reading the preference file with 1k, 10k and 100k entries, beside the plain
// baseline of reading the same file's bytes and splitting its lines (into one string per line),
// in the same run; then the ratios and whether the target is met: the file read (the INI tree
// built from it) takes at most twice the baseline at 100k entries. Shown too: the read followed
// by a lookup of every entry (each section makes its index at its first lookup), and the start
// of a configuration (TModAppConfig: the preference file opened and every variable looked up in
// it, as each start of every program does).
//
// Map:
//   files       the preference files, written once into a scratch home
//   baseline    read the bytes, split the lines
//   ours        TZeltaFileIni::LoadFromFile, alone and with every entry looked up; TModAppConfig
//               over the same entries
//   summary     a reporter that keeps the results, and the ratio table with the target
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TModAppConfig.h"
#include "TestProgram.h"
#include "TZeltaApp.h"
#include "TZeltaFileIni.h"
#include "TZeltaRotPadroes.h"

// This program is an application of the framework: it names itself and has a body.
TOKORA_TEST_PROGRAM("preference_bench")

namespace {

const int kSizes[] = {1000, 10000, 100000};
const double kTargetRatio = 2.0;
const int kTargetSize = 100000;

// ---- files ----

std::string& ScratchFolder() {
  static std::string& folder = *new std::string;
  return folder;
}

std::string EntriesFile(int entries) { return ScratchFolder() + "/entries_" + std::to_string(entries) + ".conf"; }

// Every key a start looks up, then the entries: half in one large section, half in sections of
// ten (both the section list and a section's entries grow with the file).
std::string PreferenceText(int entries) {
  std::string text =
      "[GERAL]\nAppPath=" + std::string(QVRP.myAPP_ModulePath) +
      "\nRTC_TimeZone_Hour=-3\nVersionInstall=2.0.4\nSYS_ShowMenuAux=0\n"
      "\n[Log]\nLOG_Enabled=0\nLOG_Level=4026531871\nLOG_TypeOut=1\nLOG_Flush=1\nLOG_FilePath=\nLOG_HeadInfo=5\n"
      "LOG_SerPort=1\n"
      "\n[Atualizador]\nUPD_HostName=atualizador.example\nUPD_TO_WaitCommandResp_SEC=10\n"
      "\n[Except]\nEXC_ReportEnabled=1\nEXC_ReportMemSize=10240\nEXC_ReportLevel=4026531871\nEXC_ReportHeadInfo=129\n"
      "EXC_ReportAddress=\nEXC_ReportKey=00112233445566778899AABBCCDDEEFF\nEXC_ReportIV=00000000000000000000000000000000\n"
      "\n[Conex]\nCNX_SetHomolog=0\nCNX_SetDesenv=0\nCNX_SetHomolog_EndPointVersion=0\nCNX_ServiceDomain=\n"
      "CNX_CAFile=\n";
  char line[160];
  const int large = entries / 2;
  text += "\n[Extra]\n";
  for (int i = 0; i < large; ++i) {
    snprintf(line, sizeof(line), "Setting_%07d=%d;/home/user/Downloads/.Tokora/item_%d\n", i, i * 7, i);
    text += line;
  }
  for (int i = large; i < entries; ++i) {
    if ((i - large) % 10 == 0) {
      snprintf(line, sizeof(line), "\n[Group_%06d]\n", (i - large) / 10);
      text += line;
    }
    snprintf(line, sizeof(line), "Setting_%07d=%d;/home/user/Downloads/.Tokora/item_%d\n", i, i * 7, i);
    text += line;
  }
  return text;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && written;
}

bool PrepareFiles() {
  char pattern[] = "/tmp/preference_bench_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  ScratchFolder() = pattern;
  setenv("HOME", pattern, 1);
  TZeltaAPP_ConfigVarBuild(1);
  for (int entries : kSizes)
    if (!WriteText(EntriesFile(entries), PreferenceText(entries))) return false;
  return true;
}

std::string ConfigurationFile() {
  return std::string(QVRP.myAPP_ModulePathConfig) + "/" + QVRP.myAPP_ModuleRegName + ".conf";
}

// ---- baseline ----

void BM_ReadAndSplitLines(benchmark::State& state) {
  const std::string path = EntriesFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      state.SkipWithError("the file cannot be read");
      if (fd >= 0) close(fd);
      break;
    }
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = read(fd, &bytes[done], bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    close(fd);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < done) {
      const char* end = static_cast<const char*>(memchr(bytes.data() + start, '\n', done - start));
      size_t length = end ? static_cast<size_t>(end - (bytes.data() + start)) : done - start;
      lines.emplace_back(bytes.data() + start, length);
      start += length + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
}

// ---- ours ----

void BM_PreferenceRead(benchmark::State& state) {
  const std::string path = EntriesFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TZeltaFileIni ini;
    if (!ini.LoadFromFile(path.c_str()) || ini.Root.Count() == 0) {
      state.SkipWithError("the file was not read");
      break;
    }
    benchmark::DoNotOptimize(ini.Root.Count());
  }
}

// Where each entry of PreferenceText is: section and name.
std::vector<std::pair<std::string, std::string>> EntryNames(int entries) {
  std::vector<std::pair<std::string, std::string>> names;
  char section[32], name[32];
  const int large = entries / 2;
  for (int i = 0; i < entries; ++i) {
    if (i < large)
      snprintf(section, sizeof(section), "Extra");
    else
      snprintf(section, sizeof(section), "Group_%06d", (i - large) / 10);
    snprintf(name, sizeof(name), "Setting_%07d", i);
    names.emplace_back(section, name);
  }
  return names;
}

// The read, then every entry looked up once (each section makes its index at its first lookup).
void BM_PreferenceReadAndFindAll(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string path = EntriesFile(entries);
  const auto names = EntryNames(entries);
  for (auto _ : state) {
    TZeltaFileIni ini;
    if (!ini.LoadFromFile(path.c_str())) {
      state.SkipWithError("the file was not read");
      break;
    }
    TZeltaMemory value;
    for (const auto& entry : names) {
      value.Clear();
      if (!ini.Get(entry.first.c_str(), entry.second.c_str(), &value)) {
        state.SkipWithError("an entry was not found");
        return;
      }
    }
  }
}

void BM_ConfigurationStart(benchmark::State& state) {
  const std::string text = PreferenceText(static_cast<int>(state.range(0)));
  const std::string path = ConfigurationFile();
  QVRP.CreatePath(QVRP.myAPP_ModulePathConfig, true);
  if (!WriteText(path, text)) {
    state.SkipWithError("the preference file cannot be written");
    return;
  }
  for (auto _ : state) {
    TModAppConfig config;
    benchmark::DoNotOptimize(config.GetInt("LOG_Enabled"));
  }
}

BENCHMARK(BM_ReadAndSplitLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferenceRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferenceReadAndFindAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigurationStart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- summary ----

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto known = Seconds.find(run.benchmark_name());
      if (known == Seconds.end() || seconds < known->second) Seconds[run.benchmark_name()] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name, int entries) const {
    auto found = Seconds.find(name + "/" + std::to_string(entries));
    return found == Seconds.end() ? 0 : found->second;
  }
  std::map<std::string, double> Seconds;
};

int PrintSummary(const CollectingReporter& reporter) {
  printf("\nPreference file: time per read, and the ratio to reading the bytes and splitting the lines\n");
  printf("(target: the read at %d entries takes at most %.1fx the baseline)\n\n", kTargetSize, kTargetRatio);
  printf("%10s %14s %14s %8s %16s %8s %16s %8s\n", "entries", "bytes+lines", "file read", "ratio", "read+find all",
         "ratio", "configuration", "ratio");
  int missed = 0;
  for (int entries : kSizes) {
    double baseline = reporter.Get("BM_ReadAndSplitLines", entries);
    double read = reporter.Get("BM_PreferenceRead", entries);
    double findAll = reporter.Get("BM_PreferenceReadAndFindAll", entries);
    double start = reporter.Get("BM_ConfigurationStart", entries);
    if (baseline <= 0) continue;  // filtered out
    double readRatio = read / baseline;
    printf("%10d %11.3f ms %11.3f ms %7.2fx %13.3f ms %7.2fx %13.3f ms %7.2fx\n", entries, baseline * 1e3,
           read * 1e3, readRatio, findAll * 1e3, findAll / baseline, start * 1e3, start / baseline);
    if (entries == kTargetSize && read > 0) {
      bool met = readRatio <= kTargetRatio;
      printf("\ntarget at %d entries: %.2fx <= %.1fx: %s\n", entries, readRatio, kTargetRatio,
             met ? "met" : "MISSED");
      missed += met ? 0 : 1;
    }
  }
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!PrepareFiles()) {
    fprintf(stderr, "the preference files could not be written under /tmp\n");
    return 1;
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(ScratchFolder(), ignored);
  return 0;
}
