// The running image's file (dladdr), its version text and fixed-command execution.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPlatform.h"

namespace {

struct InstanceFile {
  std::string Path;    // empty when the loader names no image
  std::string Folder;
};

// Any address of this image: the framework is linked statically into each executable or library.
void InstanceMarker() {}

std::string ResolvedPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

const InstanceFile& TheInstanceFile() {
  static InstanceFile* instance = [] {
    auto* found = new InstanceFile();
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&InstanceMarker), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) &&
        map) {
      if (map->l_name && map->l_name[0]) {
        found->Path = ResolvedPath(map->l_name);
      } else {
        // The main program has no name in the loader's list; /proc names it absolutely.
        char self[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length > 0) {
          found->Path.assign(self, static_cast<size_t>(length));
        } else if (info.dli_fname && info.dli_fname[0]) {
          found->Path = ResolvedPath(info.dli_fname);
        }
      }
    }
    size_t slash = found->Path.rfind('/');
    found->Folder = slash == std::string::npos ? std::string() : found->Path.substr(0, slash);
    return found;
  }();
  return *instance;
}

}  // namespace

const char* TZeltaRotPlatform::myAPP_InstanceFileName(bool withPath) {
  const InstanceFile& file = TheInstanceFile();
  if (file.Path.empty()) return nullptr;
  return withPath ? file.Path.c_str() : file.Folder.c_str();
}

// No version resource exists on this platform.
const char* TZeltaRotPlatform::GetAppVersion_FileName(const char* fileName) {
  if (!fileName) ZLOG(ZLVL_ERROR, "Parametro invalido, FileNameToGetVersion=[%p]\n", static_cast<const void*>(fileName));
  return "Unknow";
}

// No shell: the text is split on blanks into the program and its arguments, taken literally.
// True only when the command ran and ended with status 0.
bool TZeltaRotPlatform::SytemExecCommand(const TZeltaMemory* command, TZeltaMemory* output) {
  if (!command || !output) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Command=[%p] OutputRead=[%p]\n", static_cast<const void*>(command),
         static_cast<void*>(output));
    return false;
  }
  std::vector<std::string> words;
  {
    const char* text = command->Text() ? command->Text() : "";
    std::string word;
    for (const char* p = text;; ++p) {
      if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (*p == '\0') break;
      } else {
        word += *p;
      }
    }
  }
  if (words.empty()) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, comando vazio\n");
    return false;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ZLOG(ZLVL_ERROR, "Falha na pipe do comando=[%s]\n", command->Text());
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t child = -1;
  int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (started != 0) {
    close(fds[0]);
    ZLOG(ZLVL_ERROR, "Falha na execucao do comando=[%s] erro=[%d]\n", command->Text(), started);
    return false;
  }
  output->Clear();
  char piece[98];
  for (;;) {
    ssize_t got = read(fds[0], piece, sizeof(piece));
    if (got > 0) {
      output->Add(piece, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  // The output of a command that failed is not its answer.
  if (waited != child) {
    ZLOG(ZLVL_ERROR, "Falha na waitpid do comando=[%s] errno=[%d]\n", command->Text(), errno);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ZLOG(ZLVL_ERROR, "Comando terminou com falha, comando=[%s] status=[%d]\n", command->Text(),
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return false;
  }
  return true;
}
