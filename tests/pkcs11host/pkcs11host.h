/* What the host's modes share: the failure count and its check macros, and loading the module. */
#ifndef TOKORA_PKCS11HOST_H
#define TOKORA_PKCS11HOST_H

#include <stdio.h>

#include <p11-kit/pkcs11.h>

/* Failed checks so far; the signing modes check from more than one thread. */
extern int failures;

#define CHECK(condition, ...)                                 \
  do {                                                        \
    if (!(condition)) {                                       \
      __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);     \
      fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__);    \
      fprintf(stderr, __VA_ARGS__);                           \
      fprintf(stderr, "\n");                                  \
    }                                                         \
  } while (0)

#define CHECK_RV(expected, call)                                                                     \
  do {                                                                                               \
    CK_RV got_ = (call);                                                                             \
    CHECK(got_ == (CK_RV)(expected), "%s: 0x%lX, expected 0x%lX", #call, got_, (CK_RV)(expected)); \
  } while (0)

/* dlopen and C_GetFunctionList; null (with the reason on stderr) when either fails. */
CK_FUNCTION_LIST_PTR Load(const char* module, void** library);

/* The signing modes (pkcs11host_sign.c); each returns the failure count. */
int SignMode(int argc, char** argv);
/* Exceptions thrown inside the module's entries (pkcs11host_frame.c); the failure count. */
int FrameMode(int argc, char** argv);

#endif
