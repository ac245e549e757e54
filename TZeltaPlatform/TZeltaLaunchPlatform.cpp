// Starting programs without a shell (posix_spawn) and the "open -W -a" bundle start on top of it.
//
// Map:
//   environment   the child's environment from the caller's, withheld names and extra entries
//   SpawnWait     posix_spawn / posix_spawnp, then waitpid through EINTR (on a worker thread
//                 asked to stop, bounded: WaitChild)
//   SpawnDetached the same through an intermediate child that ends at once
//   SpawnWatched  the same, with a watcher that sends the program's wait status down a pipe
//   ShellStatus   the status byte a shell would report
//   bundles       the executable of "X.app" and the "open" argument list, built and carried out
#include "TZeltaLaunchPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaThreadPlatform.h"

extern char** environ;

namespace {

// The names of TZeltaLaunch_KeepFromChildren: written while the process loads, only read later.
const size_t kKeptFromChildrenMost = 4;
const char* KeptFromChildren[kKeptFromChildrenMost] = {};
size_t KeptFromChildrenCount = 0;

bool KeptFromChildrenHolds(const std::string& name) {
  for (size_t i = 0; i < KeptFromChildrenCount; ++i)
    if (name == KeptFromChildren[i]) return true;
  return false;
}

// The name part of a "NAME=value" entry; empty when the entry has no '=' or no name.
std::string EntryName(const std::string& entry) {
  size_t equal = entry.find('=');
  return (equal == std::string::npos || equal == 0) ? std::string() : entry.substr(0, equal);
}

bool NameIn(const std::string& name, const std::vector<std::string>& names) {
  for (const auto& item : names)
    if (item == name) return true;
  return false;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra,
                                          const std::vector<std::string>& withheld) {
  std::vector<std::string> extraNames;
  std::vector<std::string> added;
  for (const auto& entry : extra) {
    std::string name = EntryName(entry);
    if (name.empty()) {
      ZLOG(ZLVL_ERROR, "Variavel de ambiente invalida ignorada, EnvEntry=[%s]\n", entry.c_str());
      continue;
    }
    // A later entry of the same name wins.
    for (size_t i = 0; i < added.size(); ++i) {
      if (extraNames[i] == name) {
        extraNames.erase(extraNames.begin() + static_cast<std::ptrdiff_t>(i));
        added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    extraNames.push_back(name);
    added.push_back(entry);
  }
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string item(*entry);
    std::string name = EntryName(item);
    if (NameIn(name, withheld) || NameIn(name, extraNames) || KeptFromChildrenHolds(name)) continue;
    environment.push_back(item);
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

std::vector<char*> PointerList(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Closes every descriptor above standard error but keep and alsoKeep (-1: none), in a forked child
// that runs no program: close-on-exec never reaches such a child, so it would hold the caller's
// locks and connections for as long as it lives. Only system calls: the caller may have had other
// threads at fork.
void CloseDescriptorsBut(int keep, int alsoKeep) {
  const int first = STDERR_FILENO + 1;
  const int kept[2] = {keep < alsoKeep ? keep : alsoKeep, keep < alsoKeep ? alsoKeep : keep};
  bool closed = true;
  int from = first;
  for (const int fd : kept) {
    // None, a standard one, or the same number again.
    if (fd < from) continue;
    if (fd > from) closed = closed && close_range(static_cast<unsigned>(from), static_cast<unsigned>(fd - 1), 0) == 0;
    from = fd + 1;
  }
  closed = closed && close_range(static_cast<unsigned>(from), ~0U, 0) == 0;
  if (closed) return;
  // A kernel without close_range: every number up to the descriptor limit.
  struct rlimit limit {};
  const bool bounded = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536;
  const int last = bounded ? static_cast<int>(limit.rlim_cur) : 65536;
  for (int fd = first; fd < last; ++fd)
    if (fd != keep && fd != alsoKeep) close(fd);
}

// Spawn settings: nothing of the caller's beyond stdin, stdout and stderr reaches the child, and
// a mask or an ignored signal of the caller (SIGPIPE, say) does not change how the child runs.
struct SpawnSettings {
  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_t Actions;
  bool Ready = false;

  SpawnSettings() {
    if (posix_spawnattr_init(&Attributes) != 0) return;
    if (posix_spawn_file_actions_init(&Actions) != 0) {
      posix_spawnattr_destroy(&Attributes);
      return;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    Ready = posix_spawnattr_setsigmask(&Attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&Attributes, &all) == 0 &&
            posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1) == 0;
    if (!Ready) Release();
  }
  ~SpawnSettings() {
    if (Ready) Release();
  }
  void Release() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    Ready = false;
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// A path names a regular file we may execute.
bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// How long a program awaited on a worker thread may go on once the thread is asked to stop, and
// how long it then has after SIGTERM before SIGKILL.
const int kStopGraceMS = 5000;
const int kTermGraceMS = 1000;

void WakeEvent(void* param) {
  const uint64_t one = 1;
  if (write(*static_cast<int*>(param), &one, sizeof(one)) < 0) {
    // The descriptor counts up to far more than one request can add: nothing to do.
  }
}

// Whether the process behind pidfd ended within timeoutMS.
bool EndedWithin(int pidfd, int timeoutMS) {
  pollfd child{pidfd, POLLIN, 0};
  int ready;
  while ((ready = poll(&child, 1, timeoutMS)) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

// On a TZeltaThread run, waits for the child until it ends or the run is asked to stop; then the
// child has kStopGraceMS more to end by itself before it is ended (SIGTERM, then SIGKILL). So a
// stop of the thread waits for an awaited program at most that long. Afterwards (and off such a
// run) waitpid collects the status.
void BoundChildByStop(pid_t child, const std::string& program) {
  TZeltaThreadStop* stop = TZeltaThreadStop_Current();
  if (stop == nullptr) return;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) return;
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake >= 0) {
    {
      TZeltaThreadStopWaker waker(stop, WakeEvent, &wake);
      if (waker.Armed()) {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
      }
    }
    if (stop->Requested() && !EndedWithin(pidfd, kStopGraceMS)) {
      ZLOG(ZLVL_ERROR, "Programa nao terminou apos o pedido de parada, encerrando, Program=[%s] pid=[%d]\n",
           program.c_str(), static_cast<int>(child));
      kill(child, SIGTERM);
      if (!EndedWithin(pidfd, kTermGraceMS)) kill(child, SIGKILL);
    }
    close(wake);
  }
  close(pidfd);
}

}  // namespace

void TZeltaLaunch_KeepFromChildren(const char* name) {
  if (name && *name && KeptFromChildrenCount < kKeptFromChildrenMost) KeptFromChildren[KeptFromChildrenCount++] = name;
}

TZeltaLaunchOutcome TZeltaLaunch_SpawnWait(const std::string& program, bool searchPath,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& extra,
                                           const std::vector<std::string>& withheld, bool quietOutput) {
  TZeltaLaunchOutcome outcome{ENOENT, 0, false};
  if (program.empty() || arguments.empty()) {
    outcome.SpawnError = EINVAL;
    return outcome;
  }
  try {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environment = ChildEnvironment(extra, withheld);
    std::vector<char*> argv = PointerList(argumentTexts);
    std::vector<char*> envp = PointerList(environment);
    SpawnSettings settings;
    if (!settings.Ready || (quietOutput && posix_spawn_file_actions_addopen(&settings.Actions, STDOUT_FILENO,
                                                                            "/dev/null", O_WRONLY, 0) != 0)) {
      outcome.SpawnError = ENOMEM;
      return outcome;
    }
    pid_t child = 0;
    int started = searchPath ? posix_spawnp(&child, program.c_str(), &settings.Actions, &settings.Attributes,
                                            argv.data(), envp.data())
                             : posix_spawn(&child, program.c_str(), &settings.Actions, &settings.Attributes,
                                           argv.data(), envp.data());
    if (started != 0) {
      outcome.SpawnError = started;
      ZLOG(ZLVL_ERROR, "Falha na posix_spawn, Program=[%s] errno=[%d]\n", program.c_str(), started);
      return outcome;
    }
    outcome.SpawnError = 0;
    BoundChildByStop(child, program);
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
      // Someone else reaped it (SIGCHLD ignored, say): it ran and ended, its status is unknown.
      ZLOG(ZLVL_ERROR, "Falha na waitpid, Program=[%s] pid=[%d] errno=[%d]\n", program.c_str(),
           static_cast<int>(child), errno);
      return outcome;
    }
    outcome.WaitStatus = status;
    outcome.Waited = true;
    return outcome;
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria para iniciar o programa, Program=[%s]\n", program.c_str());
    outcome.SpawnError = ENOMEM;
    return outcome;
  }
}

bool TZeltaLaunch_SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& extra, const std::vector<std::string>& withheld) {
  if (program.empty() || arguments.empty()) return false;
  try {
    // Everything is built before fork: the intermediate child only calls posix_spawn and _exit.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environment = ChildEnvironment(extra, withheld);
    std::vector<char*> argv = PointerList(argumentTexts);
    std::vector<char*> envp = PointerList(environment);
    SpawnSettings settings;
    if (!settings.Ready) return false;
    // Nobody reads what it writes, and it must not keep the caller's pipes open: a caller's
    // reader would wait for the program's end.
    if (posix_spawn_file_actions_addopen(&settings.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&settings.Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&settings.Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0)
      return false;
    pid_t intermediate = fork();
    if (intermediate < 0) {
      ZLOG(ZLVL_ERROR, "Falha no fork, Program=[%s] errno=[%d]\n", program.c_str(), errno);
      return false;
    }
    if (intermediate == 0) {
      pid_t child = 0;
      int started = posix_spawn(&child, program.c_str(), &settings.Actions, &settings.Attributes, argv.data(),
                                envp.data());
      _exit(started == 0 ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(intermediate, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Reaped by someone else: the intermediate child ran; whether the start worked is unknown.
    if (waited != intermediate) return true;
    bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) ZLOG(ZLVL_ERROR, "Falha na posix_spawn, Program=[%s] status=[0x%X]\n", program.c_str(),
                       static_cast<unsigned>(status));
    return started;
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria para iniciar o programa, Program=[%s]\n", program.c_str());
    return false;
  }
}

int TZeltaLaunch_SpawnWatched(const std::string& program, bool searchPath, const std::vector<std::string>& arguments,
                              int keptFd) {
  if (program.empty() || arguments.empty()) return -1;
  try {
    // Everything is built before fork: the children only call fork, posix_spawn, waitpid, write
    // and _exit.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environment = ChildEnvironment({}, {});
    std::vector<char*> argv = PointerList(argumentTexts);
    std::vector<char*> envp = PointerList(environment);
    SpawnSettings settings;
    int status[2];
    if (!settings.Ready || pipe2(status, O_CLOEXEC) != 0) return -1;
    pid_t intermediate = fork();
    if (intermediate < 0) {
      ZLOG(ZLVL_ERROR, "Falha no fork, Program=[%s] errno=[%d]\n", program.c_str(), errno);
      close(status[0]);
      close(status[1]);
      return -1;
    }
    if (intermediate == 0) {
      // The intermediate child makes the watcher and ends at once, so the watcher is nobody's
      // child in the caller and no one there must ever reap it.
      pid_t watcher = fork();
      if (watcher != 0) _exit(watcher < 0 ? 1 : 0);
      // The watcher lives as long as the program: it keeps the status pipe and the descriptor it
      // was given alone (an update window's instance lock or display connection would otherwise
      // stay held until the program the window handed a file to ends).
      CloseDescriptorsBut(status[1], keptFd);
      // A caller that stopped waiting closed the read end: the write must fail, not kill.
      signal(SIGPIPE, SIG_IGN);
      int message[2] = {0, 0};
      pid_t child = 0;
      message[0] = searchPath ? posix_spawnp(&child, program.c_str(), &settings.Actions, &settings.Attributes,
                                             argv.data(), envp.data())
                              : posix_spawn(&child, program.c_str(), &settings.Actions, &settings.Attributes,
                                            argv.data(), envp.data());
      if (message[0] == 0) {
        pid_t waited;
        do {
          waited = waitpid(child, &message[1], 0);
        } while (waited < 0 && errno == EINTR);
        if (waited != child) message[0] = ECHILD;
      }
      // Let go before the status goes out: whoever reads it finds the descriptor's lock free.
      if (keptFd > STDERR_FILENO && keptFd != status[1]) close(keptFd);
      ssize_t written;
      do {
        written = write(status[1], message, sizeof(message));
      } while (written < 0 && errno == EINTR);
      _exit(0);
    }
    close(status[1]);
    int intermediateStatus = 0;
    pid_t waited;
    do {
      waited = waitpid(intermediate, &intermediateStatus, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == intermediate && !(WIFEXITED(intermediateStatus) && WEXITSTATUS(intermediateStatus) == 0)) {
      ZLOG(ZLVL_ERROR, "Falha ao iniciar o observador, Program=[%s] status=[0x%X]\n", program.c_str(),
           static_cast<unsigned>(intermediateStatus));
      close(status[0]);
      return -1;
    }
    return status[0];
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria para iniciar o programa, Program=[%s]\n", program.c_str());
    return -1;
  }
}

int TZeltaLaunch_AwaitWatched(int statusFd, int stopFd, TZeltaLaunchOutcome* outcome) {
  if (statusFd < 0) return -1;
  struct pollfd waits[2] = {{statusFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  const nfds_t count = stopFd >= 0 ? 2 : 1;
  int result = -1;
  for (;;) {
    const int ready = poll(waits, count, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (waits[0].revents != 0) {
      int message[2] = {0, 0};
      ssize_t got;
      do {
        got = read(statusFd, message, sizeof(message));
      } while (got < 0 && errno == EINTR);
      if (got == static_cast<ssize_t>(sizeof(message))) {
        if (outcome) {
          outcome->SpawnError = message[0];
          outcome->WaitStatus = message[1];
          outcome->Waited = message[0] == 0;
        }
        result = 1;
      }
      break;
    }
    if (count == 2 && waits[1].revents != 0) {
      result = 0;
      break;
    }
  }
  close(statusFd);
  return result;
}

int TZeltaLaunch_ShellStatus(const TZeltaLaunchOutcome& outcome) {
  if (outcome.SpawnError == ENOENT || outcome.SpawnError == ENOTDIR) return 127;
  if (outcome.SpawnError != 0) return 126;
  if (!outcome.Waited) return 1;
  if (WIFEXITED(outcome.WaitStatus)) return WEXITSTATUS(outcome.WaitStatus);
  if (WIFSIGNALED(outcome.WaitStatus)) return 128 + WTERMSIG(outcome.WaitStatus);
  return 1;
}

std::string TZeltaLaunch_BundleExecutable(const std::string& bundle) {
  std::string folder = bundle;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.rfind('/');
  std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::string extension = ".app";
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return folder + "/Contents/MacOS/" + name;
}

std::vector<std::string> TZeltaLaunch_BuildOpenArguments(const char* bundle, const char* const* parameters,
                                                         bool asEnvironment, const char* resultFile) {
  std::vector<std::string> arguments{"-W", "-a", bundle ? bundle : ""};
  if (!parameters) return arguments;
  if (!asEnvironment) arguments.push_back("--args");
  for (const char* const* parameter = parameters; *parameter; ++parameter) {
    if (asEnvironment) arguments.push_back("--env");
    arguments.push_back(*parameter);
  }
  if (resultFile) {
    if (asEnvironment) arguments.push_back("--env");
    arguments.push_back(std::string("QV_ENABLE_STDOUT=") + resultFile);
  }
  return arguments;
}

int TZeltaLaunch_OpenWait(const std::vector<std::string>& openArguments, const std::vector<std::string>& withheld,
                          int* programStatus, bool quietOutput) {
  if (programStatus) *programStatus = 0;
  try {
    bool wait = false;
    std::string bundle;
    std::vector<std::string> environment;
    std::vector<std::string> programArguments;
    size_t i = 0;
    for (; i < openArguments.size(); ++i) {
      const std::string& item = openArguments[i];
      if (item == "-W") {
        wait = true;
      } else if (item == "-a" && i + 1 < openArguments.size()) {
        bundle = openArguments[++i];
      } else if (item == "--env" && i + 1 < openArguments.size()) {
        environment.push_back(openArguments[++i]);
      } else if (item == "--args") {
        ++i;
        break;
      } else {
        ZLOG(ZLVL_ERROR, "Argumento do open nao suportado, Argument=[%s]\n", item.c_str());
        return 1;
      }
    }
    // Only the awaited start exists here: a start nobody waits for would leave its process unreaped.
    if (!wait || bundle.empty()) {
      ZLOG(ZLVL_ERROR, "Argumentos do open incompletos, Wait=[%d] Application=[%s]\n", wait, bundle.c_str());
      return 1;
    }
    std::string executable = TZeltaLaunch_BundleExecutable(bundle);
    if (!IsExecutableFile(executable)) {
      ZLOG(ZLVL_ERROR, "Aplicação nao encontrada, Application=[%s] Executable=[%s]\n", bundle.c_str(),
           executable.c_str());
      return 1;
    }
    programArguments.push_back(executable);
    programArguments.insert(programArguments.end(), openArguments.begin() + static_cast<std::ptrdiff_t>(i),
                            openArguments.end());
    TZeltaLaunchOutcome outcome =
        TZeltaLaunch_SpawnWait(executable, false, programArguments, environment, withheld, quietOutput);
    if (outcome.SpawnError != 0) return 1;
    if (programStatus) *programStatus = outcome.WaitStatus;
    return 0;
  } catch (const std::bad_alloc&) {
    ZLOG(ZLVL_ERROR, "Falha alocar memoria para o open\n");
    return 1;
  }
}
