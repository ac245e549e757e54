/* A Cryptoki host written against the standard header only: it loads the module named on its
   command line with dlopen, takes the function list and drives the module as applications do.
     pkcs11host check MODULE            the function list, the results before C_Initialize, library,
                                        slot, token, mechanisms, sessions, login, random numbers,
                                        refused operations, unloading and loading again
     pkcs11host sign|repeat|push|parallel|threads MODULE KEYID ...
                                        the signature road (pkcs11host_sign.c)
     pkcs11host frame MODULE            exceptions inside entries (pkcs11host_frame.c)
   Each failed check prints one line; the exit status is the number of failures (capped). */
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <p11-kit/pkcs11.h>

#include "pkcs11host.h"


/* The 68 Cryptoki 2.20 entry names, in the same order as the function pointers that follow the
   version field of CK_FUNCTION_LIST. CheckFunctionList pairs name i with pointer i, so reordering
   this table breaks every comparison after the moved name. */
static const char* const kEntryNames[68] = {
    "C_Initialize", "C_Finalize", "C_GetInfo", "C_GetFunctionList", "C_GetSlotList", "C_GetSlotInfo",
    "C_GetTokenInfo", "C_GetMechanismList", "C_GetMechanismInfo", "C_InitToken", "C_InitPIN", "C_SetPIN",
    "C_OpenSession", "C_CloseSession", "C_CloseAllSessions", "C_GetSessionInfo", "C_GetOperationState",
    "C_SetOperationState", "C_Login", "C_Logout", "C_CreateObject", "C_CopyObject", "C_DestroyObject",
    "C_GetObjectSize", "C_GetAttributeValue", "C_SetAttributeValue", "C_FindObjectsInit", "C_FindObjects",
    "C_FindObjectsFinal", "C_EncryptInit", "C_Encrypt", "C_EncryptUpdate", "C_EncryptFinal", "C_DecryptInit",
    "C_Decrypt", "C_DecryptUpdate", "C_DecryptFinal", "C_DigestInit", "C_Digest", "C_DigestUpdate",
    "C_DigestKey", "C_DigestFinal", "C_SignInit", "C_Sign", "C_SignUpdate", "C_SignFinal", "C_SignRecoverInit",
    "C_SignRecover", "C_VerifyInit", "C_Verify", "C_VerifyUpdate", "C_VerifyFinal", "C_VerifyRecoverInit",
    "C_VerifyRecover", "C_DigestEncryptUpdate", "C_DecryptDigestUpdate", "C_SignEncryptUpdate",
    "C_DecryptVerifyUpdate", "C_GenerateKey", "C_GenerateKeyPair", "C_WrapKey", "C_UnwrapKey", "C_DeriveKey",
    "C_SeedRandom", "C_GenerateRandom", "C_GetFunctionStatus", "C_CancelFunction", "C_WaitForSlotEvent"};

/* Each thread of the process has one directory under /proc/self/task, so counting the names that
   do not begin with a dot (skipping "." and "..") gives the thread count. When the directory
   cannot be opened, the count is -1. */
static int CountThreads(void) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  struct dirent* entry;
  while ((entry = readdir(tasks)) != NULL) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

/* A Cryptoki text field: the text, then blanks to the end, no NUL anywhere. */
static int BlankPadded(const CK_UTF8CHAR* field, size_t width, const char* text) {
  /* A text longer than the field cannot fit. Otherwise, with a 22-character text in a 32-byte
     field, bytes 0 to 21 must match the text and bytes 22 to 31 must all be blanks. */
  size_t length = strlen(text);
  if (length > width || memcmp(field, text, length) != 0) return 0;
  for (size_t i = length; i < width; ++i)
    if (field[i] != ' ') return 0;
  return 1;
}

/* Cryptoki text fields are fixed width and not terminated, so a zero byte anywhere inside the
   field fails. */
static int NoNul(const CK_UTF8CHAR* field, size_t width) {
  for (size_t i = 0; i < width; ++i)
    if (field[i] == 0) return 0;
  return 1;
}

/* The list: version 2.20, 68 entries in the standard order, each the exported function itself. */
static void CheckFunctionList(void* library, CK_FUNCTION_LIST_PTR f) {
  /* C_GetFunctionList is taken from the exports rather than from the list, so that its refusal of
     a null output pointer is tested on the exported symbol itself. */
  CK_C_GetFunctionList get = (CK_C_GetFunctionList)dlsym(library, "C_GetFunctionList");
  CHECK_RV(CKR_ARGUMENTS_BAD, get(NULL));
  CHECK(f->version.major == 2 && f->version.minor == 20, "version %d.%d", f->version.major, f->version.minor);
  /* The entries follow the version field, one pointer each. */
  void* const* entries = (void* const*)((const char*)f + offsetof(CK_FUNCTION_LIST, C_Initialize));
  /* Confirms that the last entry sits exactly 67 pointer widths after the first. This means the 68
     entries are consecutive pointers with no padding, which makes indexing entries[i] valid. */
  CHECK((const char*)&f->C_WaitForSlotEvent - (const char*)entries == 67 * sizeof(void*), "entry layout");
  for (int i = 0; i < 68; ++i) {
    void* symbol = dlsym(library, kEntryNames[i]);
    /* Each pointer in the list must be the very address dlsym returns for the same name, not some
       other function standing in for it. */
    CHECK(symbol != NULL && entries[i] == symbol, "entry %d (%s) is not the exported function", i, kEntryNames[i]);
  }
}

/* One row per call: the call is made while the table is built, its result is stored in got, and
   the loop compares it with expected afterwards. */
struct BeforeInit {
  const char* name;
  CK_RV expected;
  CK_RV got;
};

/* Must run before C_Initialize. Session calls use handle 1, which was never issued, so the
   not-initialized answer must come before any handle check. The last five rows expect their fixed
   refusals even while uninitialized, and C_GetInfo must succeed. */
static void CheckBeforeInitialize(CK_FUNCTION_LIST_PTR f) {
  CK_ULONG count = 0;
  CK_SLOT_INFO slot;
  CK_TOKEN_INFO token;
  CK_MECHANISM_INFO mechanismInfo;
  CK_SESSION_HANDLE session = 0;
  CK_SESSION_INFO sessionInfo;
  CK_INFO info;
  CK_MECHANISM mechanism = {CKM_RSA_PKCS, NULL, 0};
  CK_BYTE random[4];
  CK_OBJECT_HANDLE object = 0;
  CK_SLOT_ID slotId = 0;
  struct BeforeInit table[] = {
      {"C_GetInfo works without C_Initialize", CKR_OK, f->C_GetInfo(&info)},
      {"C_GetSlotList", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetSlotList(CK_TRUE, NULL, &count)},
      {"C_GetSlotInfo", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetSlotInfo(0, &slot)},
      {"C_GetTokenInfo", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetTokenInfo(0, &token)},
      {"C_GetMechanismList", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetMechanismList(0, NULL, &count)},
      {"C_GetMechanismInfo", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetMechanismInfo(0, CKM_RSA_PKCS, &mechanismInfo)},
      {"C_OpenSession", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &session)},
      {"C_CloseAllSessions", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_CloseAllSessions(0)},
      {"C_Finalize", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_Finalize(NULL)},
      {"C_CloseSession", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_CloseSession(1)},
      {"C_GetSessionInfo", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetSessionInfo(1, &sessionInfo)},
      {"C_Login", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_Login(1, CKU_USER, NULL, 0)},
      {"C_SignInit", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_SignInit(1, &mechanism, 1)},
      {"C_FindObjectsInit", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_FindObjectsInit(1, NULL, 0)},
      {"C_GenerateRandom", CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GenerateRandom(1, random, sizeof(random))},
      {"C_CreateObject is not supported", CKR_FUNCTION_NOT_SUPPORTED, f->C_CreateObject(1, NULL, 0, &object)},
      {"C_InitToken is not supported", CKR_FUNCTION_NOT_SUPPORTED, f->C_InitToken(0, NULL, 0, NULL)},
      {"C_WaitForSlotEvent is not supported", CKR_FUNCTION_NOT_SUPPORTED, f->C_WaitForSlotEvent(0, &slotId, NULL)},
      {"C_CancelFunction is not parallel", CKR_FUNCTION_NOT_PARALLEL, f->C_CancelFunction(1)},
      {"C_GetFunctionStatus is not parallel", CKR_FUNCTION_NOT_PARALLEL, f->C_GetFunctionStatus(1)},
  };
  for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); ++i)
    CHECK(table[i].got == table[i].expected, "before C_Initialize, %s: 0x%lX, expected 0x%lX", table[i].name,
          table[i].got, table[i].expected);
}

/* Runs after C_Initialize and before any session is opened, so the token's session counts must
   still be zero. */
static void CheckLibraryAndSlot(CK_FUNCTION_LIST_PTR f) {
  CK_INFO info;
  /* Filling with 0xAA means a field the module never writes reads back as nonzero bytes. For
     example, flags would read 0xAAAA… and fail the flags check below. */
  memset(&info, 0xAA, sizeof(info));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetInfo(NULL));
  CHECK_RV(CKR_OK, f->C_GetInfo(&info));
  CHECK(info.cryptokiVersion.major == 2 && info.cryptokiVersion.minor == 20, "cryptoki version");
  CHECK(info.libraryVersion.major == 2 && info.libraryVersion.minor == 0, "library version");
  CHECK(info.flags == 0, "flags 0x%lX", info.flags);
  CHECK(BlankPadded(info.libraryDescription, 32, "Tokora PKCS#11 Library"), "libraryDescription not blank-padded");
  CHECK(NoNul(info.manufacturerID, 32), "manufacturerID holds a NUL");

  /* Slot list: length query, a list too short, a list longer than needed. */
  CK_SLOT_ID slots[2] = {77, 77};
  /* The slot-list protocol in order: a null count pointer is refused; a null list returns the
     length (1). A count of 0 with a buffer gives BUFFER_TOO_SMALL, sets count to 1 and writes
     nothing, so the sentinel 77 survives. A count of 2 succeeds and shrinks count to 1, with slot
     0 written. */
  CK_ULONG count = 0;
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetSlotList(CK_TRUE, slots, NULL));
  CHECK_RV(CKR_OK, f->C_GetSlotList(CK_TRUE, NULL, &count));
  CHECK(count == 1, "slot count %lu", count);
  count = 0;
  CHECK_RV(CKR_BUFFER_TOO_SMALL, f->C_GetSlotList(CK_TRUE, slots, &count));
  CHECK(count == 1 && slots[0] == 77, "short slot list: count %lu, slot written %lu", count, slots[0]);
  count = 2;
  /* CK_FALSE asks for every slot rather than only those with a token; the answer must still be the
     single slot 0. */
  CHECK_RV(CKR_OK, f->C_GetSlotList(CK_FALSE, slots, &count));
  CHECK(count == 1 && slots[0] == 0, "slot list: count %lu slot %lu", count, slots[0]);

  CK_SLOT_INFO slot;
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetSlotInfo(0, NULL));
  CHECK_RV(CKR_OK, f->C_GetSlotInfo(0, &slot));
  CHECK(NoNul(slot.slotDescription, 64) && NoNul(slot.manufacturerID, 32), "slot texts hold a NUL");
  /* Slot 0 must report exactly three flags: token present, removable device and hardware slot. */
  CHECK(slot.flags == (CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT), "slot flags 0x%lX", slot.flags);

  CK_TOKEN_INFO token;
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetTokenInfo(0, NULL));
  CHECK_RV(CKR_OK, f->C_GetTokenInfo(0, &token));
  CHECK(NoNul(token.label, 32) && NoNul(token.manufacturerID, 32) && NoNul(token.model, 16) &&
            NoNul(token.serialNumber, 16),
        "token texts hold a NUL");
  /* Exactly these four token flags: random generator, user PIN initialized, protected
     authentication path and token initialized. */
  CHECK(token.flags == (CKF_RNG | CKF_USER_PIN_INITIALIZED | CKF_PROTECTED_AUTHENTICATION_PATH |
                        CKF_TOKEN_INITIALIZED),
        "token flags 0x%lX", token.flags);
  CHECK(token.ulSessionCount == 0 && token.ulRwSessionCount == 0, "sessions before any open");

  /* Mechanisms: the same length rules; only CKM_RSA_PKCS is offered. */
  CK_MECHANISM_TYPE mechanisms[3] = {99, 99, 99};
  /* The same length protocol as the slot list, with 99 as the sentinel, and CKM_RSA_PKCS as the
     only mechanism. */
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetMechanismList(0, mechanisms, NULL));
  CHECK_RV(CKR_OK, f->C_GetMechanismList(0, NULL, &count));
  CHECK(count == 1, "mechanism count %lu", count);
  count = 0;
  CHECK_RV(CKR_BUFFER_TOO_SMALL, f->C_GetMechanismList(0, mechanisms, &count));
  CHECK(count == 1, "mechanism count after a short list %lu", count);
  count = 3;
  CHECK_RV(CKR_OK, f->C_GetMechanismList(0, mechanisms, &count));
  CHECK(count == 1 && mechanisms[0] == CKM_RSA_PKCS, "mechanism list");
  CK_MECHANISM_INFO mechanismInfo;
  CHECK_RV(CKR_OK, f->C_GetMechanismInfo(0, CKM_RSA_PKCS, &mechanismInfo));
  /* RSA PKCS keys from 1024 to 4096 bits, offered for signing and verifying only. */
  CHECK(mechanismInfo.ulMinKeySize == 1024 && mechanismInfo.ulMaxKeySize == 4096 &&
            mechanismInfo.flags == (CKF_SIGN | CKF_VERIFY),
        "mechanism info");
  /* A mechanism missing from the list answers CKR_MECHANISM_INVALID, even one closely related to
     CKM_RSA_PKCS. */
  CHECK_RV(CKR_MECHANISM_INVALID, f->C_GetMechanismInfo(0, CKM_SHA256_RSA_PKCS, &mechanismInfo));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetMechanismInfo(0, CKM_RSA_PKCS, NULL));
}

static void CheckSessions(CK_FUNCTION_LIST_PTR f) {
  CK_SESSION_HANDLE a = 0, b = 0;
  CK_SESSION_INFO info;
  CK_TOKEN_INFO token;
  /* Opening without CKF_SERIAL_SESSION is refused with the parallel-not-supported code before any
     other argument is looked at. */
  CHECK_RV(CKR_SESSION_PARALLEL_NOT_SUPPORTED, f->C_OpenSession(0, CKF_RW_SESSION, NULL, NULL, &a));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, NULL));
  CHECK_RV(CKR_OK, f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &a));
  CHECK_RV(CKR_OK, f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, NULL, NULL, &b));
  CHECK(a != 0 && b != 0 && a != b, "two sessions share a handle: 0x%lX 0x%lX", a, b);
  CHECK_RV(CKR_OK, f->C_GetSessionInfo(a, &info));
  /* The read-only session already reports the user-functions state without any login, with slot 0
     and only the serial flag. */
  CHECK(info.state == CKS_RO_USER_FUNCTIONS && info.slotID == 0 && info.flags == CKF_SERIAL_SESSION,
        "read-only session info: state %lu flags 0x%lX", info.state, info.flags);
  CHECK_RV(CKR_OK, f->C_GetSessionInfo(b, &info));
  CHECK(info.state == CKS_RW_USER_FUNCTIONS, "read-write session state %lu", info.state);
  CHECK_RV(CKR_OK, f->C_GetTokenInfo(0, &token));
  /* Two sessions are open, a read-only and b read-write, so the totals must be 2 and 1. */
  CHECK(token.ulSessionCount == 2 && token.ulRwSessionCount == 1, "session counts %lu/%lu", token.ulSessionCount,
        token.ulRwSessionCount);

  /* Login takes any PIN, never answers "already logged in", refuses other user types. */
  CHECK_RV(CKR_OK, f->C_Login(a, CKU_USER, NULL, 0));
  /* A second login on the same session succeeds again instead of answering "already logged in",
     and the PIN contents are not checked. */
  CHECK_RV(CKR_OK, f->C_Login(a, CKU_USER, (CK_UTF8CHAR_PTR) "1234", 4));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_Login(a, CKU_CONTEXT_SPECIFIC, NULL, 0));
  CHECK_RV(CKR_OK, f->C_Logout(a));

  /* Handles the module never gave. */
  CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_GetSessionInfo(0, &info));
  /* The sum plus 1000 is larger than both issued handles, so it was never given out. */
  CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_GetSessionInfo(a + b + 1000, &info));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GetSessionInfo(a, NULL));

  /* Closing one leaves the other. */
  CHECK_RV(CKR_OK, f->C_CloseSession(a));
  /* A closed handle is invalid for every call, including a second close. */
  CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_GetSessionInfo(a, &info));
  CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_CloseSession(a));
  CHECK_RV(CKR_OK, f->C_GetSessionInfo(b, &info));
  CHECK_RV(CKR_OK, f->C_GetTokenInfo(0, &token));
  CHECK(token.ulSessionCount == 1, "session count after a close %lu", token.ulSessionCount);

  /* C_CloseAllSessions of another slot leaves the session; of slot 0 closes it. */
  CHECK_RV(CKR_OK, f->C_CloseAllSessions(5));
  /* C_CloseAllSessions on slot 5, where this module has no slot, still returns OK and closes
     nothing. */
  CHECK_RV(CKR_OK, f->C_GetSessionInfo(b, &info));
  CHECK_RV(CKR_OK, f->C_CloseAllSessions(0));
  /* After this call no session from CheckSessions remains open, so Check opens a fresh one. */
  CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_GetSessionInfo(b, &info));
}

/* Draws random bytes on an open session and checks the module's handling of empty, null and large
   requests and of seeding. */
static void CheckRandom(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s) {
  CK_BYTE first[32], second[32];
  memset(first, 0, sizeof(first));
  memset(second, 0, sizeof(second));
  /* A zero-length request may pass a null buffer; a nonzero length with a null buffer is refused. */
  CHECK_RV(CKR_OK, f->C_GenerateRandom(s, NULL, 0));
  CHECK_RV(CKR_ARGUMENTS_BAD, f->C_GenerateRandom(s, NULL, 8));
  CHECK_RV(CKR_OK, f->C_GenerateRandom(s, first, sizeof(first)));
  /* Seeding is accepted, including the same seed twice in a row. */
  CHECK_RV(CKR_OK, f->C_SeedRandom(s, (CK_BYTE_PTR) "seed", 4));
  CHECK_RV(CKR_OK, f->C_SeedRandom(s, (CK_BYTE_PTR) "seed", 4));
  CHECK_RV(CKR_OK, f->C_GenerateRandom(s, second, sizeof(second)));
  /* Two separate 32-byte draws must differ; an accidental match has a chance of about one in
     2^256. */
  CHECK(memcmp(first, second, sizeof(first)) != 0, "two draws gave the same bytes");
  static const CK_BYTE zero[32];
  /* Both buffers start zeroed, so a call that returned OK without writing anything would leave
     zeros and fail here. */
  CHECK(memcmp(first, zero, sizeof(zero)) != 0, "random bytes all zero");
  /* A large draw crosses the generator's request size. */
  CK_BYTE* large = malloc(200000);
  /* Only the result code of the large draw is checked, not the bytes it produced. */
  CHECK_RV(CKR_OK, f->C_GenerateRandom(s, large, 200000));
  free(large);
}

struct Refused {
  const char* name;
  CK_RV expected;
  CK_RV got;
};

/* The session is open and the token holds no objects. Each row shows which refusal wins when
   several apply. Session 0 is refused before the key is looked at. With an unknown nonzero
   session, key 0 answers KEY_HANDLE_INVALID first. A missing length pointer answers ARGUMENTS_BAD
   before the unknown session is noticed. */
static void CheckOperations(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE s) {
  CK_MECHANISM rsa = {CKM_RSA_PKCS, NULL, 0};
  CK_BYTE data[16] = {1, 2, 3};
  CK_BYTE out[512];
  /* outLen is shared by every row that takes an output length, and it starts at the size of out. */
  CK_ULONG outLen = sizeof(out);
  struct Refused table[] = {
      {"C_DigestInit: no digest mechanism", CKR_MECHANISM_INVALID, f->C_DigestInit(s, &rsa)},
      {"C_DigestInit without mechanism", CKR_ARGUMENTS_BAD, f->C_DigestInit(s, NULL)},
      {"C_EncryptInit with key 0", CKR_OBJECT_HANDLE_INVALID, f->C_EncryptInit(s, &rsa, 0)},
      {"C_SignInit with key 0 and an unknown session", CKR_KEY_HANDLE_INVALID, f->C_SignInit(s + 999, &rsa, 0)},
      {"C_SignInit with a key of an empty token", CKR_KEY_HANDLE_INVALID, f->C_SignInit(s, &rsa, 1)},
      {"C_SignInit with session 0", CKR_SESSION_HANDLE_INVALID, f->C_SignInit(0, &rsa, 0)},
      {"C_Sign without init", CKR_OPERATION_NOT_INITIALIZED, f->C_Sign(s, data, sizeof(data), out, &outLen)},
      {"C_Sign without length pointer", CKR_ARGUMENTS_BAD, f->C_Sign(s + 999, data, sizeof(data), out, NULL)},
      {"C_SignUpdate without init", CKR_OPERATION_NOT_INITIALIZED, f->C_SignUpdate(s, data, sizeof(data))},
      {"C_SignFinal without init", CKR_OPERATION_NOT_INITIALIZED, f->C_SignFinal(s, out, &outLen)},
      {"C_Encrypt without init", CKR_OPERATION_NOT_INITIALIZED, f->C_Encrypt(s, data, sizeof(data), out, &outLen)},
      {"C_Digest without init", CKR_OPERATION_NOT_INITIALIZED, f->C_Digest(s, data, sizeof(data), out, &outLen)},
      {"C_VerifyFinal without init", CKR_OPERATION_NOT_INITIALIZED, f->C_VerifyFinal(s, out, 8)},
      {"C_SignEncryptUpdate with nothing in process", CKR_OPERATION_NOT_INITIALIZED,
       f->C_SignEncryptUpdate(s, data, sizeof(data), out, &outLen)},
      {"C_FindObjects without init", CKR_OPERATION_NOT_INITIALIZED, f->C_FindObjects(s, (CK_OBJECT_HANDLE_PTR)out, 1, &outLen)},
      {"C_SignRecoverInit is not supported", CKR_FUNCTION_NOT_SUPPORTED, f->C_SignRecoverInit(s, &rsa, 1)},
  };
  for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); ++i)
    CHECK(table[i].got == table[i].expected, "%s: 0x%lX, expected 0x%lX", table[i].name, table[i].got,
          table[i].expected);
}

/* Compares only sa_handler, not the mask or flags. kSignals must list the same eight signals in
   the same order as in SaveSignalActions, because entry i here is compared with entry i saved
   there. */
static int SameSignalActions(const struct sigaction* before) {
  static const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGTERM, SIGINT};
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    struct sigaction now;
    sigaction(kSignals[i], NULL, &now);
    if (now.sa_handler != before[i].sa_handler) return 0;
  }
  return 1;
}

static void SaveSignalActions(struct sigaction* into) {
  static const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGTERM, SIGINT};
  /* Records the current action of each of the eight signals; the caller's array must hold eight
     entries. */
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) sigaction(kSignals[i], NULL, &into[i]);
}

/* Runs the whole sequence in two rounds. Each round loads the module, checks it, then unloads it.
   The second round shows that the module can be loaded again after unloading and starts from a
   fresh state. */
static int Check(const char* module) {
  struct sigaction signalsBefore[8];
  SaveSignalActions(signalsBefore);
  /* The baselines are taken once, before the first load, so both rounds are measured against the
     host alone. */
  const int threadsBefore = CountThreads();
  for (int round = 1; round <= 2; ++round) {
    void* library = NULL;
    CK_FUNCTION_LIST_PTR f = Load(module, &library);
    CHECK(f != NULL, "round %d: no function list", round);
    /* Without a function list no check can run. The failure just counted is included in the
       result. */
    if (!f) return failures;
    CHECK(SameSignalActions(signalsBefore), "round %d: the module changed the host's signal handlers", round);
    /* Loading alone must neither replace the host's signal handlers nor start a thread. */
    CHECK(CountThreads() == threadsBefore, "round %d: the load started a thread", round);
    CheckFunctionList(library, f);
    CheckBeforeInitialize(f);
    CHECK_RV(CKR_OK, f->C_Initialize(NULL));
    /* A second C_Initialize also answers OK. The single C_Finalize below is enough to end it,
       since the next C_Finalize is refused. */
    CHECK_RV(CKR_OK, f->C_Initialize(NULL));
    CheckLibraryAndSlot(f);
    CheckSessions(f);
    CK_SESSION_HANDLE s = 0;
    CHECK_RV(CKR_OK, f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &s));
    CheckRandom(f, s);
    CheckOperations(f, s);
    /* C_Finalize ends the sessions; a second one is refused; the module starts again. */
    CHECK_RV(CKR_OK, f->C_Finalize(NULL));
    CHECK_RV(CKR_CRYPTOKI_NOT_INITIALIZED, f->C_Finalize(NULL));
    /* After finalizing, initializing again must work. The old handle s is invalid afterwards, and
       a newly opened session is usable. */
    CHECK_RV(CKR_OK, f->C_Initialize(NULL));
    CK_SESSION_INFO info;
    CHECK_RV(CKR_SESSION_HANDLE_INVALID, f->C_GetSessionInfo(s, &info));
    CHECK_RV(CKR_OK, f->C_OpenSession(0, CKF_SERIAL_SESSION, NULL, NULL, &s));
    CHECK_RV(CKR_OK, f->C_GetSessionInfo(s, &info));
    CHECK_RV(CKR_OK, f->C_Finalize(NULL));
    CHECK(dlclose(library) == 0, "dlclose");
    /* With RTLD_NOLOAD, dlopen returns a handle only if the module is still resident. After
       dlclose it must return NULL. */
    CHECK(dlopen(module, RTLD_NOW | RTLD_NOLOAD) == NULL, "round %d: the module stayed loaded", round);
    CHECK(CountThreads() == threadsBefore, "round %d: a thread outlived the module", round);
    CHECK(SameSignalActions(signalsBefore), "round %d: signal handlers changed after unloading", round);
  }
  return failures;
}

int main(int argc, char** argv) {
  int result = 2;
  /* "check" needs exactly a module path. "frame" checks its own argument count. Any other first
     word goes to SignMode, which handles the mode names and their usage. "check" with the wrong
     number of arguments falls through to the usage line and exits with 2. */
  if (argc == 3 && strcmp(argv[1], "check") == 0)
    result = Check(argv[2]);
  else if (argc >= 2 && strcmp(argv[1], "frame") == 0)
    result = FrameMode(argc, argv);
  else if (argc >= 2 && strcmp(argv[1], "check") != 0)
    result = SignMode(argc, argv);
  else
    fprintf(stderr, "usage: %s check MODULE | frame MODULE | sign|repeat|push|parallel|threads MODULE ...\n", argv[0]);
  /* The exit status is capped at 100; for example, 300 failures exit with 100. */
  return result > 100 ? 100 : result;
}
