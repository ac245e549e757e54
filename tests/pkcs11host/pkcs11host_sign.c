/* The signature road of the host. KEYID is the private key's CKA_ID (the certificate serial as
   hex text); DATA is a file with the bytes to sign; signatures are written raw.
     sign MODULE KEYID DATA OUT                with a stored access token: refused inits and inputs
                                               (a table; none reaches the provider), then length
                                               query, a buffer one byte short, the signature, its
                                               check with the public key, and the operation's end
     repeat MODULE KEYID DATA COUNT LOG SIZES  with a stored access token, COUNT signatures in one
                                               session; the size of the file LOG before the first
                                               and after each is written to SIZES, one line each
     push MODULE KEYID DATA OUT RV             without a stored token: C_Sign answers RV (the phone
                                               approves, refuses, or the window is closed); the
                                               session is free afterwards
     parallel MODULE KEYID DATA OUT GO DONE    one thread waits in C_Sign for the phone; once the
                                               file GO exists, another thread's C_GetFunctionList
                                               and C_GetSlotList answer while C_GetSessionInfo
                                               waits for the module lock; then the file DONE is
                                               made (the test approves) and both finish
     threads MODULE KEYID DATA DATA2 OUT1 OUT2 two threads sign at once, each in its own session and
                                               its own input (the key gives a repeated input its
                                               last signature without a new request) */
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "pkcs11host.h"

enum { kMaxData = 1024, kMaxSignature = 1024 };
/* Bound for calls that must not wait for the phone: generous, only a hang fails it. */
static const double kPromptSeconds = 10.0;

struct Road {
  void* library;
  CK_FUNCTION_LIST_PTR f;
  const char* keyId;
  CK_BYTE data[kMaxData];
  CK_ULONG dataLen;
};

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int WriteFile(const char* path, const CK_BYTE* bytes, CK_ULONG length) {
  FILE* out = fopen(path, "wb");
  if (!out) return 0;
  const int written = fwrite(bytes, 1, length, out) == length;
  return fclose(out) == 0 && written;
}

/* Loads the module, reads DATA and initialises the library. */
static int Start(struct Road* road, const char* module, const char* keyId, const char* dataPath) {
  memset(road, 0, sizeof(*road));
  road->keyId = keyId;
  FILE* in = fopen(dataPath, "rb");
  if (!in) {
    fprintf(stderr, "cannot read %s\n", dataPath);
    return 0;
  }
  road->dataLen = fread(road->data, 1, sizeof(road->data), in);
  fclose(in);
  road->f = Load(module, &road->library);
  if (!road->f) return 0;
  CHECK_RV(CKR_OK, road->f->C_Initialize(NULL));
  return 1;
}

static void Stop(struct Road* road) {
  CHECK_RV(CKR_OK, road->f->C_Finalize(NULL));
  CHECK(dlclose(road->library) == 0, "dlclose");
}

static CK_SESSION_HANDLE OpenSession(struct Road* road) {
  CK_SESSION_HANDLE session = 0;
  CHECK_RV(CKR_OK, road->f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &session));
  return session;
}

/* The one object of the class with CKA_ID = KEYID, found by class and id; 0 when not exactly one. */
static CK_OBJECT_HANDLE FindObjectOfClass(struct Road* road, CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass) {
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)},
                           {CKA_ID, (void*)road->keyId, strlen(road->keyId)}};
  CK_OBJECT_HANDLE found[2] = {0, 0};
  CK_ULONG count = 0;
  CHECK_RV(CKR_OK, road->f->C_FindObjectsInit(session, search, 2));
  CHECK_RV(CKR_OK, road->f->C_FindObjects(session, found, 2, &count));
  CHECK_RV(CKR_OK, road->f->C_FindObjectsFinal(session));
  CHECK(count == 1 && found[0] != 0, "object of class %lu with id %s: %lu found", objectClass, road->keyId, count);
  return count == 1 ? found[0] : 0;
}

static CK_OBJECT_HANDLE FindKey(struct Road* road, CK_SESSION_HANDLE session) {
  return FindObjectOfClass(road, session, CKO_PRIVATE_KEY);
}

/* A handle that no object of the token has. */
static CK_OBJECT_HANDLE UnknownHandle(struct Road* road, CK_SESSION_HANDLE session) {
  CK_OBJECT_HANDLE all[256];
  CK_ULONG count = 0;
  CHECK_RV(CKR_OK, road->f->C_FindObjectsInit(session, NULL, 0));
  CHECK_RV(CKR_OK, road->f->C_FindObjects(session, all, 256, &count));
  CHECK_RV(CKR_OK, road->f->C_FindObjectsFinal(session));
  for (CK_OBJECT_HANDLE candidate = 1;; ++candidate) {
    CK_ULONG i = 0;
    while (i < count && all[i] != candidate) ++i;
    if (i == count) return candidate;
  }
}

/* ---- sign: the road with a stored access token ---- */

enum Operation { SIGN_INIT, SIGN_QUERY, SIGN, ENCRYPT_INIT, ENCRYPT, DECRYPT_INIT, DECRYPT, DIGEST_INIT, DIGEST };

/* The handle an init of the table passes: the user's private key unless the row says otherwise. */
enum KeyChoice { THE_PRIVATE_KEY, THE_PUBLIC_KEY, THE_CERTIFICATE, NO_OBJECT, HANDLE_ZERO, KEY_CHOICES };

/* One call of the refusal table. The input is `length` bytes, or the key length plus `length`
   when fromKey is set (the key length comes from the table's length query). */
struct Step {
  const char* name;
  enum Operation operation;
  CK_MECHANISM_TYPE mechanism;
  int fromKey;
  long length;
  CK_RV expected;
  enum KeyChoice key;
};

static const struct Step kRefused[] = {
    /* C_SignInit takes a private key that signs, and looks at nothing else first. */
    {"C_SignInit with the public key", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_KEY_FUNCTION_NOT_PERMITTED, THE_PUBLIC_KEY},
    {"C_SignInit with the certificate", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_KEY_HANDLE_INVALID, THE_CERTIFICATE},
    {"C_SignInit with a handle of no object", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_KEY_HANDLE_INVALID, NO_OBJECT},
    {"C_SignInit with handle 0", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_KEY_HANDLE_INVALID, HANDLE_ZERO},
    {"C_SignInit with the public key and a mechanism the module does not know", SIGN_INIT, CKM_SHA256_HMAC, 0, 0,
     CKR_KEY_FUNCTION_NOT_PERMITTED, THE_PUBLIC_KEY},
    {"C_Sign after the refused keys", SIGN, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    {"C_SignInit with a hash-and-sign mechanism", SIGN_INIT, CKM_SHA256_RSA_PKCS, 0, 0,
     CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_SignInit with a PSS mechanism", SIGN_INIT, CKM_SHA256_RSA_PKCS_PSS, 0, 0,
     CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_SignInit with a mechanism the module does not know", SIGN_INIT, CKM_SHA256_HMAC, 0, 0,
     CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_Sign after a refused C_SignInit", SIGN, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    {"C_EncryptInit", ENCRYPT_INIT, CKM_RSA_PKCS, 0, 0, CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_Encrypt after the refused init", ENCRYPT, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    {"C_DecryptInit", DECRYPT_INIT, CKM_RSA_PKCS, 0, 0, CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_Decrypt after the refused init", DECRYPT, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    {"C_DigestInit", DIGEST_INIT, CKM_SHA256, 0, 0, CKR_MECHANISM_INVALID, THE_PRIVATE_KEY},
    {"C_Digest after the refused init", DIGEST, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    /* CKM_RSA_PKCS takes at most k-11 bytes; a longer input is refused before anyone is asked. */
    {"C_SignInit for inputs too long", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_OK, THE_PRIVATE_KEY},
    {"length query", SIGN_QUERY, 0, 0, 1, CKR_OK, THE_PRIVATE_KEY},
    {"C_Sign with k-10 bytes", SIGN, 0, 1, -10, CKR_DATA_LEN_RANGE, THE_PRIVATE_KEY},
    {"C_Sign after the refused input", SIGN, 0, 0, 16, CKR_OPERATION_NOT_INITIALIZED, THE_PRIVATE_KEY},
    {"C_SignInit again", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_OK, THE_PRIVATE_KEY},
    {"C_Sign with k bytes", SIGN, 0, 1, 0, CKR_DATA_LEN_RANGE, THE_PRIVATE_KEY},
    {"C_SignInit once more", SIGN_INIT, CKM_RSA_PKCS, 0, 0, CKR_OK, THE_PRIVATE_KEY},
    {"C_Sign with k+1 bytes", SIGN, 0, 1, 1, CKR_DATA_LEN_RANGE, THE_PRIVATE_KEY},
};

/* Runs one step with the handle it names from keys; the length query stores the key length in
   *keyLength. */
static CK_RV RunStep(struct Road* road, CK_SESSION_HANDLE s, const CK_OBJECT_HANDLE* keys, const struct Step* step,
                     CK_ULONG* keyLength) {
  const CK_OBJECT_HANDLE key = keys[step->key];
  static CK_BYTE input[kMaxSignature + 16];
  CK_BYTE out[kMaxSignature];
  CK_ULONG outLen = sizeof(out);
  CK_MECHANISM mechanism = {step->mechanism, NULL, 0};
  long length = step->fromKey ? (long)*keyLength + step->length : step->length;
  if (length < 0 || length > (long)sizeof(input)) return (CK_RV)-1;
  memset(input, 0x5A, sizeof(input));
  CK_FUNCTION_LIST_PTR f = road->f;
  switch (step->operation) {
    case SIGN_INIT:
      return f->C_SignInit(s, &mechanism, key);
    case SIGN_QUERY: {
      CK_RV rv = f->C_Sign(s, input, (CK_ULONG)length, NULL, &outLen);
      *keyLength = outLen;
      return rv;
    }
    case SIGN:
      return f->C_Sign(s, input, (CK_ULONG)length, out, &outLen);
    case ENCRYPT_INIT:
      return f->C_EncryptInit(s, &mechanism, key);
    case ENCRYPT:
      return f->C_Encrypt(s, input, (CK_ULONG)length, out, &outLen);
    case DECRYPT_INIT:
      return f->C_DecryptInit(s, &mechanism, key);
    case DECRYPT:
      return f->C_Decrypt(s, input, (CK_ULONG)length, out, &outLen);
    case DIGEST_INIT:
      return f->C_DigestInit(s, &mechanism);
    case DIGEST:
      return f->C_Digest(s, input, (CK_ULONG)length, out, &outLen);
  }
  return (CK_RV)-1;
}

/* The signature checked with the token's public key, as a host checks what it signed: locally,
   no request to the provider. The mechanism's CKF_VERIFY, the keys' CKA_VERIFY and C_VerifyInit
   agree: the public key verifies, the private key and the certificate are refused. */
static void VerifyWithThePublicKey(struct Road* road, CK_SESSION_HANDLE s, const CK_OBJECT_HANDLE* keys,
                                   const CK_BYTE* signature, CK_ULONG length) {
  CK_FUNCTION_LIST_PTR f = road->f;
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0}, hashed = {CKM_SHA256_RSA_PKCS, NULL, 0};
  CK_MECHANISM_INFO info;
  CHECK_RV(CKR_OK, f->C_GetMechanismInfo(0, CKM_RSA_PKCS, &info));
  CHECK(info.flags == (CKF_SIGN | CKF_VERIFY), "CKM_RSA_PKCS flags 0x%lX", info.flags);
  const CK_OBJECT_HANDLE pub = keys[THE_PUBLIC_KEY];
  CK_BBOOL publicVerifies = 0, privateVerifies = 1;
  CK_ATTRIBUTE publicVerify = {CKA_VERIFY, &publicVerifies, 1}, privateVerify = {CKA_VERIFY, &privateVerifies, 1};
  CHECK_RV(CKR_OK, f->C_GetAttributeValue(s, pub, &publicVerify, 1));
  CHECK_RV(CKR_OK, f->C_GetAttributeValue(s, keys[THE_PRIVATE_KEY], &privateVerify, 1));
  CHECK(publicVerifies && !privateVerifies, "CKA_VERIFY public %d private %d", publicVerifies, privateVerifies);

  CK_BYTE tampered[kMaxSignature], other[kMaxData + 1];
  memcpy(tampered, signature, length);
  tampered[length / 2] ^= 0x01;
  memcpy(other, road->data, road->dataLen);
  other[0] ^= 0x80;
  CK_BYTE tooLong[kMaxSignature];
  memset(tooLong, 0x33, sizeof(tooLong));

  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_OPERATION_ACTIVE, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_OK, f->C_Verify(s, road->data, road->dataLen, (CK_BYTE_PTR)signature, length));
  /* Each verify ends its operation, whatever it answered. */
  CHECK_RV(CKR_OPERATION_NOT_INITIALIZED, f->C_VerifyFinal(s, (CK_BYTE_PTR)signature, length));
  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_SIGNATURE_INVALID, f->C_Verify(s, road->data, road->dataLen, tampered, length));
  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_SIGNATURE_INVALID, f->C_Verify(s, other, road->dataLen, (CK_BYTE_PTR)signature, length));
  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_SIGNATURE_LEN_RANGE, f->C_Verify(s, road->data, road->dataLen, (CK_BYTE_PTR)signature, length - 1));
  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_DATA_LEN_RANGE, f->C_Verify(s, tooLong, length - 10, (CK_BYTE_PTR)signature, length));
  /* In parts. */
  CHECK_RV(CKR_OK, f->C_VerifyInit(s, &rsa, pub));
  CHECK_RV(CKR_OK, f->C_VerifyUpdate(s, road->data, road->dataLen / 2));
  CHECK_RV(CKR_OK, f->C_VerifyUpdate(s, road->data + road->dataLen / 2, road->dataLen - road->dataLen / 2));
  CHECK_RV(CKR_OK, f->C_VerifyFinal(s, (CK_BYTE_PTR)signature, length));
  /* What is refused, before anything runs. */
  CHECK_RV(CKR_KEY_FUNCTION_NOT_PERMITTED, f->C_VerifyInit(s, &rsa, keys[THE_PRIVATE_KEY]));
  CHECK_RV(CKR_KEY_HANDLE_INVALID, f->C_VerifyInit(s, &rsa, keys[THE_CERTIFICATE]));
  CHECK_RV(CKR_KEY_HANDLE_INVALID, f->C_VerifyInit(s, &rsa, keys[NO_OBJECT]));
  CHECK_RV(CKR_MECHANISM_INVALID, f->C_VerifyInit(s, &hashed, pub));
  CHECK_RV(CKR_OPERATION_NOT_INITIALIZED, f->C_VerifyFinal(s, (CK_BYTE_PTR)signature, length));
}

static int SignStored(const char* module, const char* keyId, const char* dataPath, const char* outPath) {
  struct Road road;
  if (!Start(&road, module, keyId, dataPath)) return 100;
  CK_FUNCTION_LIST_PTR f = road.f;
  CK_SESSION_HANDLE s = OpenSession(&road);
  CK_OBJECT_HANDLE key = FindKey(&road, s);
  if (!key) return failures;
  CK_OBJECT_HANDLE keys[KEY_CHOICES];
  keys[THE_PRIVATE_KEY] = key;
  keys[THE_PUBLIC_KEY] = FindObjectOfClass(&road, s, CKO_PUBLIC_KEY);
  keys[THE_CERTIFICATE] = FindObjectOfClass(&road, s, CKO_CERTIFICATE);
  keys[NO_OBJECT] = UnknownHandle(&road, s);
  keys[HANDLE_ZERO] = CK_INVALID_HANDLE;

  CK_ULONG keyLength = 0;
  for (size_t i = 0; i < sizeof(kRefused) / sizeof(kRefused[0]); ++i) {
    CK_RV got = RunStep(&road, s, keys, &kRefused[i], &keyLength);
    CHECK(got == kRefused[i].expected, "%s: 0x%lX, expected 0x%lX", kRefused[i].name, got, kRefused[i].expected);
  }
  CHECK(keyLength >= 128 && keyLength <= 512, "key length %lu", keyLength);

  /* The signature: length query, one byte short (the operation stays), then the buffer. */
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  CK_BYTE signature[kMaxSignature];
  CHECK_RV(CKR_OK, f->C_SignInit(s, &rsa, key));
  CHECK_RV(CKR_OPERATION_ACTIVE, f->C_SignInit(s, &rsa, key));
  CK_ULONG needed = 0;
  CHECK_RV(CKR_OK, f->C_Sign(s, road.data, road.dataLen, NULL, &needed));
  CHECK(needed == keyLength, "length query gave %lu, the key has %lu bytes", needed, keyLength);
  if (needed < 2 || needed > sizeof(signature)) return failures + 1;
  CK_ULONG length = needed - 1;
  CHECK_RV(CKR_BUFFER_TOO_SMALL, f->C_Sign(s, road.data, road.dataLen, signature, &length));
  CHECK(length == needed, "length after a short buffer %lu, expected %lu", length, needed);
  CHECK_RV(CKR_OPERATION_ACTIVE, f->C_SignInit(s, &rsa, key));
  length = sizeof(signature);
  CHECK_RV(CKR_OK, f->C_Sign(s, road.data, road.dataLen, signature, &length));
  CHECK(length == needed, "signature length %lu, expected %lu", length, needed);
  CHECK(WriteFile(outPath, signature, length), "cannot write %s", outPath);
  VerifyWithThePublicKey(&road, s, keys, signature, length);

  /* The operation has ended; a new one that nobody finishes is dropped with the session. */
  CK_ULONG again = sizeof(signature);
  CHECK_RV(CKR_OPERATION_NOT_INITIALIZED, f->C_Sign(s, road.data, road.dataLen, signature, &again));
  CHECK_RV(CKR_OK, f->C_SignInit(s, &rsa, key));
  CHECK_RV(CKR_OK, f->C_CloseSession(s));
  Stop(&road);
  return failures;
}

/* ---- repeat: many signatures, the log's size after each ---- */

static int SignRepeated(const char* module, const char* keyId, const char* dataPath, const char* countText,
                        const char* logPath, const char* sizesPath) {
  struct Road road;
  if (!Start(&road, module, keyId, dataPath)) return 100;
  CK_FUNCTION_LIST_PTR f = road.f;
  const long count = strtol(countText, NULL, 10);
  FILE* sizes = fopen(sizesPath, "w");
  CHECK(sizes != NULL, "cannot write %s", sizesPath);
  if (!sizes) return failures;
  CK_SESSION_HANDLE s = OpenSession(&road);
  CK_OBJECT_HANDLE key = FindKey(&road, s);
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  struct stat before;
  CHECK(stat(logPath, &before) == 0, "no log at %s", logPath);
  fprintf(sizes, "%lld\n", (long long)before.st_size);
  for (long i = 0; key && i < count && failures == 0; ++i) {
    CK_BYTE signature[kMaxSignature];
    CK_ULONG length = sizeof(signature);
    CHECK_RV(CKR_OK, f->C_SignInit(s, &rsa, key));
    /* A different input each time: the key would answer a repeated one from its last signature. */
    road.data[0] = (CK_BYTE)i;
    road.data[1] = (CK_BYTE)(i >> 8);
    CHECK_RV(CKR_OK, f->C_Sign(s, road.data, road.dataLen, signature, &length));
    struct stat status;
    CHECK(stat(logPath, &status) == 0, "no log at %s", logPath);
    fprintf(sizes, "%lld\n", (long long)status.st_size);
  }
  fclose(sizes);
  CHECK_RV(CKR_OK, f->C_CloseSession(s));
  Stop(&road);
  return failures;
}

/* ---- push: the road without a stored token ---- */

static int SignPush(const char* module, const char* keyId, const char* dataPath, const char* outPath,
                    CK_RV expected) {
  struct Road road;
  if (!Start(&road, module, keyId, dataPath)) return 100;
  CK_FUNCTION_LIST_PTR f = road.f;
  CK_SESSION_HANDLE s = OpenSession(&road);
  CK_OBJECT_HANDLE key = FindKey(&road, s);
  if (!key) return failures;
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  CK_BYTE signature[kMaxSignature];
  CHECK_RV(CKR_OK, f->C_SignInit(s, &rsa, key));
  CK_ULONG needed = 0;
  CHECK_RV(CKR_OK, f->C_Sign(s, road.data, road.dataLen, NULL, &needed));
  CK_ULONG length = sizeof(signature);
  CHECK_RV(expected, f->C_Sign(s, road.data, road.dataLen, signature, &length));
  if (expected == CKR_OK) {
    CHECK(length == needed, "signature length %lu, expected %lu", length, needed);
    CHECK(WriteFile(outPath, signature, length), "cannot write %s", outPath);
  }
  /* Whatever the outcome, the operation has ended and the session takes a new one. */
  length = sizeof(signature);
  CHECK_RV(CKR_OPERATION_NOT_INITIALIZED, f->C_Sign(s, road.data, road.dataLen, signature, &length));
  CHECK_RV(CKR_OK, f->C_SignInit(s, &rsa, key));
  CHECK_RV(CKR_OK, f->C_CloseSession(s));
  Stop(&road);
  return failures;
}

/* ---- parallel and threads: more than one thread ---- */

struct Signer {
  struct Road* road;
  CK_BYTE* data;
  CK_ULONG dataLen;
  CK_SESSION_HANDLE session;  /* 0: the thread opens its own and finds the key itself */
  CK_OBJECT_HANDLE key;
  pthread_barrier_t* startTogether;
  CK_RV result;
  CK_BYTE signature[kMaxSignature];
  CK_ULONG length;
  int done;
};

static void* SignThread(void* argument) {
  struct Signer* signer = argument;
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  CK_FUNCTION_LIST_PTR f = signer->road->f;
  if (!signer->session) {
    signer->session = OpenSession(signer->road);
    signer->key = FindKey(signer->road, signer->session);
    CHECK_RV(CKR_OK, f->C_SignInit(signer->session, &rsa, signer->key));
  }
  if (signer->startTogether) pthread_barrier_wait(signer->startTogether);
  signer->length = sizeof(signer->signature);
  signer->result = f->C_Sign(signer->session, signer->data, signer->dataLen, signer->signature, &signer->length);
  __atomic_store_n(&signer->done, 1, __ATOMIC_SEQ_CST);
  return NULL;
}

struct SessionInfoCall {
  CK_FUNCTION_LIST_PTR f;
  CK_SESSION_HANDLE session;
  CK_RV result;
  int done;
};

static void* SessionInfoThread(void* argument) {
  struct SessionInfoCall* call = argument;
  CK_SESSION_INFO info;
  call->result = call->f->C_GetSessionInfo(call->session, &info);
  __atomic_store_n(&call->done, 1, __ATOMIC_SEQ_CST);
  return NULL;
}

static int WaitForFile(const char* path, double seconds) {
  const double deadline = Now() + seconds;
  while (access(path, F_OK) != 0) {
    if (Now() > deadline) return 0;
    usleep(20000);
  }
  return 1;
}

static int SignParallel(const char* module, const char* keyId, const char* dataPath, const char* outPath,
                        const char* goPath, const char* donePath) {
  struct Road road;
  if (!Start(&road, module, keyId, dataPath)) return 100;
  CK_FUNCTION_LIST_PTR f = road.f;
  struct Signer signer;
  memset(&signer, 0, sizeof(signer));
  signer.road = &road;
  signer.data = road.data;
  signer.dataLen = road.dataLen;
  signer.session = OpenSession(&road);
  signer.key = FindKey(&road, signer.session);
  const CK_SESSION_HANDLE other = OpenSession(&road);
  if (!signer.key) return failures;
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  CHECK_RV(CKR_OK, f->C_SignInit(signer.session, &rsa, signer.key));
  CK_ULONG needed = 0;
  CHECK_RV(CKR_OK, f->C_Sign(signer.session, road.data, road.dataLen, NULL, &needed));

  pthread_t signing;
  pthread_create(&signing, NULL, SignThread, &signer);
  /* The test makes GO once the phone shows the request: the signer is waiting in C_Sign. */
  CHECK(WaitForFile(goPath, 120), "no request reached the phone");
  CHECK(!__atomic_load_n(&signer.done, __ATOMIC_SEQ_CST), "C_Sign returned before the approval: 0x%lX",
        signer.result);

  /* The entries without the module lock answer meanwhile. */
  double started = Now();
  CK_C_GetFunctionList get = (CK_C_GetFunctionList)dlsym(road.library, "C_GetFunctionList");
  CK_FUNCTION_LIST_PTR list = NULL;
  CHECK(get && get(&list) == CKR_OK && list == f, "C_GetFunctionList while a signature waits");
  CK_SLOT_ID slot = 99;
  CK_ULONG count = 1;
  CHECK_RV(CKR_OK, f->C_GetSlotList(CK_TRUE, &slot, &count));
  CHECK(count == 1 && slot == 0, "slot list while a signature waits: %lu slots, slot %lu", count, slot);
  CHECK(Now() - started < kPromptSeconds, "the lock-free entries took %.1f s", Now() - started);

  /* A locking entry waits for the signature. */
  struct SessionInfoCall info = {f, other, (CK_RV)-1, 0};
  pthread_t asking;
  pthread_create(&asking, NULL, SessionInfoThread, &info);
  usleep(500000);
  CHECK(!__atomic_load_n(&info.done, __ATOMIC_SEQ_CST), "C_GetSessionInfo returned while C_Sign held the lock");
  CHECK(!__atomic_load_n(&signer.done, __ATOMIC_SEQ_CST), "C_Sign returned before the approval");
  CHECK(WriteFile(donePath, (const CK_BYTE*)"done\n", 5), "cannot write %s", donePath);

  pthread_join(signing, NULL);
  pthread_join(asking, NULL);
  CHECK(signer.result == CKR_OK, "C_Sign after the approval: 0x%lX", signer.result);
  CHECK(info.result == CKR_OK, "C_GetSessionInfo after the signature: 0x%lX", info.result);
  CHECK(signer.length == needed, "signature length %lu, expected %lu", signer.length, needed);
  if (signer.result == CKR_OK) CHECK(WriteFile(outPath, signer.signature, signer.length), "cannot write %s", outPath);

  /* The other session works as before. */
  CHECK(FindKey(&road, other) == signer.key, "the other session finds another key");
  Stop(&road);
  return failures;
}

static int SignThreads(const char* module, const char* keyId, const char* dataPath, const char* data2Path,
                       const char* out1, const char* out2) {
  struct Road road, second;
  if (!Start(&road, module, keyId, dataPath)) return 100;
  /* Only the input of the second road is used; the module is loaded once. */
  FILE* in = fopen(data2Path, "rb");
  if (!in) return 100;
  second.dataLen = fread(second.data, 1, sizeof(second.data), in);
  fclose(in);
  pthread_barrier_t together;
  pthread_barrier_init(&together, NULL, 2);
  struct Signer signers[2];
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i) {
    memset(&signers[i], 0, sizeof(signers[i]));
    signers[i].road = &road;
    signers[i].data = i == 0 ? road.data : second.data;
    signers[i].dataLen = i == 0 ? road.dataLen : second.dataLen;
    signers[i].startTogether = &together;
    pthread_create(&threads[i], NULL, SignThread, &signers[i]);
  }
  const char* outs[2] = {out1, out2};
  for (int i = 0; i < 2; ++i) {
    pthread_join(threads[i], NULL);
    CHECK(signers[i].result == CKR_OK, "thread %d: C_Sign 0x%lX", i, signers[i].result);
    CHECK(signers[i].session != 0 && signers[i].session != signers[1 - i].session, "thread %d: session 0x%lX", i,
          signers[i].session);
    if (signers[i].result == CKR_OK)
      CHECK(WriteFile(outs[i], signers[i].signature, signers[i].length), "cannot write %s", outs[i]);
  }
  pthread_barrier_destroy(&together);
  Stop(&road);
  return failures;
}

int SignMode(int argc, char** argv) {
  const char* mode = argv[1];
  if (argc == 6 && strcmp(mode, "sign") == 0) return SignStored(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 8 && strcmp(mode, "repeat") == 0)
    return SignRepeated(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
  if (argc == 7 && strcmp(mode, "push") == 0)
    return SignPush(argv[2], argv[3], argv[4], argv[5], (CK_RV)strtoul(argv[6], NULL, 0));
  if (argc == 8 && strcmp(mode, "parallel") == 0)
    return SignParallel(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
  if (argc == 8 && strcmp(mode, "threads") == 0)
    return SignThreads(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
  fprintf(stderr, "unknown mode or argument count: %s\n", mode);
  return 2;
}
