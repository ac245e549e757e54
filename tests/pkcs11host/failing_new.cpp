// The host's operator new and delete: malloc and free, except that an armed failure throws.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

std::atomic<int> failuresLeft{0};
std::atomic<int> failureKind{THROW_BAD_ALLOC};

}  // namespace

extern "C" void FailNextAllocations(int count, enum InjectedThrow kind) {
  failureKind = kind;
  failuresLeft = count;
}

extern "C" int AllocationFailuresLeft(void) { return failuresLeft.load(); }

// ThreadSanitizer's run-time brings its own operator new and delete, which a program cannot
// replace: there the armed failures never happen (the checks that need them are not run there).
#ifndef TOKORA_RUNTIME_OWNS_NEW
namespace {

// Takes one armed failure, if any is left.
bool TakeFailure() {
  int left = failuresLeft.load();
  while (left > 0 && !failuresLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

void* operator new(std::size_t size) {
  if (TakeFailure()) {
    if (failureKind.load() == THROW_OTHER_ERROR) throw std::runtime_error("injected failure");
    throw std::bad_alloc();
  }
  void* memory = malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, std::size_t) noexcept { free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }
#endif
