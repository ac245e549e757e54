/* The call frame of the module's entries, under exceptions thrown inside them:
     frame MODULE      a table of entries called while the host's operator new is armed to fail
                       (std::bad_alloc, or another exception); each answers its code instead of
                       unwinding into this C host, another thread then gets the module lock at
                       once, and the same entry works when nothing fails
   The module's log is read by the test that runs this mode. */
#include <dlfcn.h>
#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "failing_new.h"
#include "pkcs11host.h"

/* Bound for a call that must find the lock free: generous, only a hang fails it. */
static const int kLockSeconds = 10;

struct Frame {
  CK_FUNCTION_LIST_PTR f;
  CK_SESSION_HANDLE session; /* open the whole time */
};

/* ---- the entries ---- */

static CK_RV OpenSession(struct Frame* frame) {
  CK_SESSION_HANDLE opened = 0;
  CK_RV rv = frame->f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &opened);
  if (rv == CKR_OK) CHECK_RV(CKR_OK, frame->f->C_CloseSession(opened));
  return rv;
}

/* A search whose template holds a value: the module keeps a copy of it. */
static CK_RV FindWithTemplate(struct Frame* frame) {
  CK_OBJECT_CLASS certificates = CKO_CERTIFICATE;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificates, sizeof(certificates)}};
  CK_RV rv = frame->f->C_FindObjectsInit(frame->session, search, 1);
  if (rv != CKR_OK) return rv;
  CK_OBJECT_HANDLE found[4];
  CK_ULONG count = 0;
  CHECK_RV(CKR_OK, frame->f->C_FindObjects(frame->session, found, 4, &count));
  CHECK_RV(CKR_OK, frame->f->C_FindObjectsFinal(frame->session));
  return rv;
}

struct Injection {
  const char* name;
  CK_RV (*call)(struct Frame* frame);
  enum InjectedThrow thrown;
  CK_RV expected;
};

static const struct Injection kInjections[] = {
    {"C_OpenSession, allocation fails", OpenSession, THROW_BAD_ALLOC, CKR_HOST_MEMORY},
    {"C_OpenSession, another exception", OpenSession, THROW_OTHER_ERROR, CKR_GENERAL_ERROR},
    {"C_FindObjectsInit, allocation fails", FindWithTemplate, THROW_BAD_ALLOC, CKR_HOST_MEMORY},
    {"C_FindObjectsInit, another exception", FindWithTemplate, THROW_OTHER_ERROR, CKR_GENERAL_ERROR},
};

/* ---- the lock, seen from another thread ---- */

struct LockProbe {
  struct Frame* frame;
  CK_RV result;
};

static void* ProbeLock(void* argument) {
  struct LockProbe* probe = argument;
  CK_SESSION_INFO info;
  probe->result = probe->frame->f->C_GetSessionInfo(probe->frame->session, &info);
  return NULL;
}

/* A locking entry called from another thread returns within the bound. A lock left held ends the
   host at once: the probing thread could never be joined. */
static void CheckLockIsFree(struct Frame* frame, const char* after) {
  struct LockProbe probe = {frame, (CK_RV)-1};
  pthread_t thread;
  if (pthread_create(&thread, NULL, ProbeLock, &probe) != 0) {
    CHECK(0, "%s: no probing thread", after);
    return;
  }
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kLockSeconds;
  if (pthread_timedjoin_np(thread, NULL, &deadline) != 0) {
    fprintf(stderr, "FAIL %s: another thread waited %d s for the module lock\n", after, kLockSeconds);
    _exit(90);
  }
  CHECK(probe.result == CKR_OK, "%s: C_GetSessionInfo from another thread: 0x%lX", after, probe.result);
}

int FrameMode(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s frame MODULE\n", argv[0]);
    return 100;
  }
  void* library = NULL;
  struct Frame frame = {Load(argv[2], &library), 0};
  if (!frame.f) return 100;
  CHECK_RV(CKR_OK, frame.f->C_Initialize(NULL));
  CHECK_RV(CKR_OK, frame.f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &frame.session));
  for (size_t i = 0; i < sizeof(kInjections) / sizeof(kInjections[0]); ++i) {
    const struct Injection* injection = &kInjections[i];
    FailNextAllocations(1, injection->thrown);
    CK_RV got = injection->call(&frame);
    const int notThrown = AllocationFailuresLeft();
    FailNextAllocations(0, THROW_BAD_ALLOC);
    CHECK(notThrown == 0, "%s: the entry made no allocation, nothing was thrown", injection->name);
    CHECK(got == injection->expected, "%s: 0x%lX, expected 0x%lX", injection->name, got, injection->expected);
    CheckLockIsFree(&frame, injection->name);
    /* Nothing was left half done: the same call works now. */
    CHECK(injection->call(&frame) == CKR_OK, "%s: the entry fails afterwards", injection->name);
  }
  CHECK_RV(CKR_OK, frame.f->C_CloseSession(frame.session));
  CHECK_RV(CKR_OK, frame.f->C_Finalize(NULL));
  CHECK(dlclose(library) == 0, "dlclose");
  return failures;
}
