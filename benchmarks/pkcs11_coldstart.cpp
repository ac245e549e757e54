// pkcs11_coldstart: the whole process a user starts, `pkcs11-tool --module M -O` (load, initialise,
// list every object, finalise, exit), with the Tokora module beside SoftHSM2 holding the same N
// certificates, N public and N private RSA keys (N = 2 and 200). Runs of the two alternate
// (A B B A ...), so drift of the machine's load falls on both alike; the figure is the ratio of
// the medians. Not a test: run it by hand.
//
//   make -C build pkcs11_coldstart && build/benchmarks/pkcs11_coldstart [--rounds 15] [--hold]
//
// --hold prints the commands of both sides with their environment and keeps the fixtures until a
// line arrives on standard input, for looking at one side with other tools (strace, perf, LD_DEBUG).
//
// Target: Tokora/SoftHSM2 <= 1.00 at both sizes. The summary states it; nothing is asserted, but a
// run that fails or lists the wrong objects makes the program exit 1.
// Needs pkcs11-tool (opensc), Debian's softhsm2 and the build's Tokora_PKCS11. The fixtures (the
// same generated certificates in a SoftHSM2 token and in a Tokora store "MY") live in
// /tmp/p11bench_XXXXXX, removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestProgram.h"
#include "TZeltaApp.h"
#include "pkcs11_bench_fixture.h"

// The framework linked in for the store code names this program.
TOKORA_TEST_PROGRAM("pkcs11_coldstart")

extern char** environ;

namespace {

const int kCounts[] = {2, 200};

// One timed run: wall time of spawn to reaped exit, and the child's CPU time.
struct RunTime {
  double WallMs = 0;
  double CpuMs = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Runs the tool with its output thrown away; false when it cannot start or ends with a status
// other than 0.
bool TimedRun(std::vector<std::string> arguments, std::vector<std::string> environment, RunTime* time) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const auto end = std::chrono::steady_clock::now();
  time->WallMs = std::chrono::duration<double, std::milli>(end - start).count();
  time->CpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One side of the comparison: the module and the environment that points it at its token.
struct Side {
  const char* Name;
  std::string Module;
  std::vector<std::string> Environment;
  std::vector<RunTime> Runs;

  std::vector<std::string> Arguments() const { return {PKCS11_COLDSTART_TOOL, "--module", Module, "-O"}; }
};

// Both listings must show every object of the token: N certificates, N public and N private keys
// (the fixture's SoftHSM2 keys are not private objects, so no login hides them).
bool CheckListing(const Side& side, int expectedObjects, std::string* error) {
  std::string output;
  if (!RunProgram(side.Arguments(), side.Environment, "", &output)) {
    *error = std::string(side.Name) + ": pkcs11-tool -O failed:\n" + output;
    return false;
  }
  int objects = 0;
  for (const char* kind : {"Certificate Object", "Public Key Object", "Private Key Object"})
    for (size_t at = output.find(kind); at != std::string::npos; at = output.find(kind, at + 1)) ++objects;
  if (objects != expectedObjects) {
    *error = std::string(side.Name) + " listed " + std::to_string(objects) + " objects, expected " +
             std::to_string(expectedObjects);
    return false;
  }
  return true;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  char text[64];
  if (getloadavg(load, 3) != 3) return "unknown";
  snprintf(text, sizeof(text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

int RoundsArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "--rounds") == 0) return atoi(argv[i + 1]);
  return 15;
}

bool HasArgument(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], name) == 0) return true;
  return false;
}

void PrintCommand(const Side& side) {
  std::string line;
  for (const std::string& entry : side.Environment) line += entry + " ";
  for (const std::string& argument : side.Arguments()) line += argument + " ";
  printf("  %s: %s\n", side.Name, line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = RoundsArgument(argc, argv);
  const bool hold = HasArgument(argc, argv, "--hold");
  if (rounds < 1) {
    fprintf(stderr, "usage: %s [--rounds N] [--hold]  (N >= 1, default 15)\n", argv[0]);
    return 2;
  }
  BenchPrograms programs;
  programs.TokoraModule = PKCS11_BENCH_TOKORA_MODULE;
  programs.SoftHsmModule = PKCS11_BENCH_SOFTHSM_MODULE;
  programs.SoftHsmUtil = PKCS11_BENCH_SOFTHSM_UTIL;
  programs.BundlesDir = PKCS11_BENCH_BUNDLES_DIR;
  // The store code starts the token container program; it comes from the build.
  setenv("TOKORA_BUNDLES_DIR", PKCS11_BENCH_BUNDLES_DIR, 1);
  BenchFixture fixture(programs);
  std::string error;
  bool ok = fixture.Start(&error);
  for (int count : kCounts) ok = ok && fixture.PrepareSoftHsm(count, &error) && fixture.PrepareTokoraStore(count, &error);
  if (!ok) {
    fprintf(stderr, "pkcs11_coldstart: fixtures not ready: %s\n", error.c_str());
    return 1;
  }
  if (!hold)
    printf("pkcs11-tool --module M -O, whole process; %d alternating runs of each; load average before: %s\n",
           rounds, LoadAverage().c_str());
  bool allMet = true;
  for (int count : kCounts) {
    Side soft{"SoftHSM2", programs.SoftHsmModule,
              {"SOFTHSM2_CONF=" + fixture.SoftHsmConf(count), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, {}};
    Side ours{"Tokora", programs.TokoraModule,
              {"HOME=" + fixture.TokoraHome(count), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, {}};
    if (!CheckListing(soft, 3 * count, &error) || !CheckListing(ours, 3 * count, &error)) {
      fprintf(stderr, "pkcs11_coldstart: %s\n", error.c_str());
      return 1;
    }
    if (hold) {
      printf("%d certificates:\n", count);
      PrintCommand(soft);
      PrintCommand(ours);
      continue;
    }
    // A B B A: each side goes first as often as second.
    for (int round = 0; round < rounds; ++round) {
      Side* order[2] = {&soft, &ours};
      if (round % 2) std::swap(order[0], order[1]);
      for (Side* side : order) {
        RunTime time;
        if (!TimedRun(side->Arguments(), side->Environment, &time)) {
          fprintf(stderr, "pkcs11_coldstart: %s run failed\n", side->Name);
          return 1;
        }
        side->Runs.push_back(time);
      }
    }
    std::vector<double> softWall, oursWall, softCpu, oursCpu;
    for (const RunTime& run : soft.Runs) softWall.push_back(run.WallMs), softCpu.push_back(run.CpuMs);
    for (const RunTime& run : ours.Runs) oursWall.push_back(run.WallMs), oursCpu.push_back(run.CpuMs);
    const double ratio = Median(oursWall) / Median(softWall);
    const bool met = ratio <= 1.0;
    allMet = allMet && met;
    printf("  %3d certificates: SoftHSM2 %7.2f ms (cpu %6.2f)  Tokora %7.2f ms (cpu %6.2f)  "
           "Tokora/SoftHSM2 %.2fx  target <= 1.00x %s\n",
           count, Median(softWall), Median(softCpu), Median(oursWall), Median(oursCpu), ratio,
           met ? "met" : "MISSED");
  }
  if (hold) {
    printf("fixtures kept until a line arrives on standard input\n");
    fflush(stdout);
    char line[16];
    if (fgets(line, sizeof(line), stdin) == nullptr) printf("end of input\n");
    return 0;
  }
  printf("load average after: %s; targets %s\n", LoadAverage().c_str(), allMet ? "met" : "MISSED");
  // A missed target is reported, not a failure of the program.
  return 0;
}
