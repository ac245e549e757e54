// Process and thread ids, clocks, delays, folders and the user's identity on Linux.
#include "TZeltaRotPlatform.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TZeltaDebug.h"
#include "TZeltaThreadPlatform.h"

namespace {

// Identity texts live in static storage, never on the heap: a module that a host unloads and
// loads again must not leave a copy behind each time.
struct PasswdIdentity {
  char Name[256];
  char Home[4096];
};

// The passwd entry of the effective user, read once (empty texts when there is none).
const PasswdIdentity& PasswdOfEffectiveUser() {
  static PasswdIdentity identity;
  static std::once_flag readOnce;
  std::call_once(readOnce, [] {
    struct passwd entry;
    struct passwd* result = nullptr;
    char storage[16384];
    if (getpwuid_r(geteuid(), &entry, storage, sizeof(storage), &result) == 0 && result) {
      snprintf(identity.Name, sizeof(identity.Name), "%s", result->pw_name ? result->pw_name : "");
      snprintf(identity.Home, sizeof(identity.Home), "%s", result->pw_dir ? result->pw_dir : "");
    }
  });
  return identity;
}

// An environment value, or the fallback when the variable is unset or empty.
const char* EnvOr(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return (value && *value) ? value : fallback;
}

}  // namespace

const char* TZeltaRotPlatform::myPC_HostName() {
  static char cached[256];
  static std::mutex guard;
  std::lock_guard<std::mutex> hold(guard);
  if (cached[0]) return cached;
  char name[256] = {0};
  if (gethostname(name, sizeof(name) - 1) != 0) {
    ZLOG(ZLVL_ERROR, "Falha na gethostname, Error=[%s]\n", GetLastErrorMessage());
    return "";
  }
  memcpy(cached, name, sizeof(cached));
  return cached;
}

// USER when set, else the passwd entry: a missing USER never yields a null text. A USER too long
// to be a user name is not cut into a different name: the passwd entry's name is used instead.
const char* TZeltaRotPlatform::myPC_UserName() {
  static char cached[256];
  static std::once_flag readOnce;
  std::call_once(readOnce, [] {
    const PasswdIdentity& passwd = PasswdOfEffectiveUser();
    static_assert(sizeof(cached) == sizeof(passwd.Name), "the passwd name must fit whole");
    int length = snprintf(cached, sizeof(cached), "%s", EnvOr("USER", passwd.Name));
    if (length < 0 || static_cast<size_t>(length) >= sizeof(cached)) {
      ZLOG(ZLVL_WARN, "USER longo demais (%d bytes), usando o nome do passwd\n", length);
      memcpy(cached, passwd.Name, sizeof(cached));
    }
  });
  return cached;
}

// HOME when set, else the passwd entry. Read on every call: tests point HOME at a scratch folder.
const char* TZeltaRotPlatform::myPC_HomeDir() { return EnvOr("HOME", PasswdOfEffectiveUser().Home); }

uint64_t TZeltaRotPlatform::GetCurrentThreadId() { return static_cast<uint64_t>(gettid()); }
uint32_t TZeltaRotPlatform::GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }
uint32_t TZeltaRotPlatform::GetCurrentParentProcessId() { return static_cast<uint32_t>(getppid()); }

uint64_t TZeltaRotPlatform::GetTickCountMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void TZeltaRotPlatform::Delay_Ms(uint64_t milliseconds) {
  // A TZeltaThread run asked to stop sleeps no more.
  if (TZeltaThreadStop* stop = TZeltaThreadStop_Current()) {
    stop->Sleep(milliseconds);
    return;
  }
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000u);
  wait.tv_nsec = static_cast<long>((milliseconds % 1000u) * 1000000u);
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Folders are created for the owner alone: the work folder holds tokens, logs and result files.
bool TZeltaRotPlatform::CreateDir(const char* folder) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s PathName=[%s]>\n", __func__, folder ? folder : "");
  bool result = folder && mkdir(folder, 0700) == 0;
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result);
  return result;
}

int TZeltaRotPlatform::DeleteFilePlat(const char* file) { return file ? unlink(file) : -1; }
