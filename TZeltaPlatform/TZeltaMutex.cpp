// Recursive POSIX mutex with a millisecond try-lock.
#include "TZeltaMutex.h"

#include <ctime>

namespace {

// Plain nanosleep rather than the run-time record: a mutex may be built (and used) during static
// initialisation, before the record exists.
void SleepOneMs() {
  timespec delay{0, 1000000};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

}  // namespace

TZeltaMutex::TZeltaMutex() : AttributesValid(0) {
  if (pthread_mutexattr_init(&Attributes) == 0) {
    AttributesValid = 1;
    pthread_mutexattr_settype(&Attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&Mutex, &Attributes);
  } else {
    pthread_mutex_init(&Mutex, nullptr);
  }
}

TZeltaMutex::~TZeltaMutex() {
  pthread_mutex_destroy(&Mutex);
  if (AttributesValid) pthread_mutexattr_destroy(&Attributes);
}

bool TZeltaMutex::Lock() { return pthread_mutex_lock(&Mutex) == 0; }

bool TZeltaMutex::Lock(uint32_t milliseconds) {
  uint32_t tries = milliseconds;
  for (;;) {
    if (pthread_mutex_trylock(&Mutex) == 0) return true;
    SleepOneMs();
    // Decremented before the test: 0 wraps round and means 2^32 tries.
    --tries;
    if (tries == 0) return false;
  }
}

bool TZeltaMutex::Unlock() { return pthread_mutex_unlock(&Mutex) == 0; }
