/* Allocation failures on demand, for the checks of the module's call frame: the host's own
   operator new replaces the C++ library's in the whole process, the module's allocations
   included. Once armed, the next `count` allocations through operator new throw. */
#ifndef TOKORA_FAILING_NEW_H
#define TOKORA_FAILING_NEW_H

#ifdef __cplusplus
extern "C" {
#endif

enum InjectedThrow {
  THROW_BAD_ALLOC,     /* a failed allocation: std::bad_alloc */
  THROW_OTHER_ERROR,   /* any other exception: std::runtime_error("injected failure") */
};

void FailNextAllocations(int count, enum InjectedThrow kind);
/* How many of the armed failures have not happened yet. */
int AllocationFailuresLeft(void);

#ifdef __cplusplus
}
#endif

#endif
