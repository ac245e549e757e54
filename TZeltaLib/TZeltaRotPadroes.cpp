// The run-time record QVRP: construction, arguments, environment, the scratch ring and random bytes.
#include "TZeltaRotPadroes.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TZeltaCryptoLog.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRandom.h"

// Built before any other static of the framework and destroyed after every exit handler that
// was registered later (the library build's stop among them).
__attribute__((init_priority(101))) TZeltaRotPadroes QVRP;

TZeltaRotPadroes::TZeltaRotPadroes()
    : myAPP_ModuleVersion(""),
      myAPP_ProductVersion(""),
      myAPP_ModuleName(""),
      myAPP_ModuleDesc(""),
      myAPP_ModulePath(""),
      myAPP_ModulePathUpdater(""),
      myAPP_ModulePathInstall(""),
      myAPP_ModulePathConfig(""),
      myAPP_ModuleRegName(""),
      myAPP_ModuleRegType(0),
      myAPP_ProductCode(""),
      myAPP_ProductName(""),
      myAPP_TitleShow(""),
      myAPP_BuildBinaryExt(""),
      myAPP_BuildIsDebug(0),
      myAPP_NoUsageReport(0),
      myAPP_ShowExceptionWindow(0),
      FirmVersionBuild(0),
      RandomContext(TZeltaRandom_CreateContext()),
      SeedBlock{},
      TimeZoneUTC_Sec(0),
      UseZeltaEmulateRTC(0),
      FontList(nullptr),
      UniqueQVIDComputed(0) {
  // The cryptography module logs through a hook; connected here, before any code that uses it.
  TZeltaCryptoLog_Connect();
}

TZeltaRotPadroes::~TZeltaRotPadroes() {
  TZeltaRandom_FreeContext(RandomContext);
  RandomContext = nullptr;
  memset(SeedBlock, 0, sizeof(SeedBlock));
}

void TZeltaRotPadroes::ProcessMessages() { Delay_Ms(1); }

void TZeltaRotPadroes::Delay_Sec(uint32_t seconds) { Delay_Ms(static_cast<uint32_t>(seconds * 1000u)); }

// Replaces the buffer's content with a text, upper-cased byte by byte when asked.
static void ReplaceWithText(TZeltaMemory* value, const char* text, bool upperCase) {
  value->Clear();
  value->Add(text, strlen(text));
  if (upperCase) {
    for (uint64_t i = 0; i < value->LenFileData; ++i)
      value->FileData[i] = static_cast<uint8_t>(toupper(value->FileData[i]));
  }
}

bool TZeltaRotPadroes::GetParamArgv(uint32_t index, TZeltaMemory* value, bool upperCase) {
  if (!value) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, RetValue=[%p]\n", static_cast<void*>(value));
    return false;
  }
  TZeltaMemory* argument = ParamArgv.GetItem(index);
  if (index > 255 || !argument) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar ARGV, IndiceArgv=[%u] ParamArgv.Count()=[%u]\n", index,
         static_cast<uint32_t>(ParamArgv.Count()));
    return false;
  }
  ReplaceWithText(value, argument->Text(), upperCase);
  return true;
}

bool TZeltaRotPadroes::GetParamEnv(const char* name, TZeltaMemory* value, bool upperCase) {
  if (!name || !value) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, RetValue=[%p]\n", static_cast<void*>(value));
    return false;
  }
  const char* found = getenv(name);
  if (!found) return false;
  ZLOG(ZLVL_INFO, "GETENV: Encontrou variavel NameVar=[%s] VarEnvTmp=[%s]\n", name, found);
  ReplaceWithText(value, found, upperCase);
  return true;
}

const char* TZeltaRotPadroes::myAPP_InstanceFileVersion() {
  // A process-wide buffer, never freed: the text stays valid in exit handlers too.
  static char version[128];
  static std::once_flag computed;
  std::call_once(computed, [this] {
    const char* text = GetAppVersion_FileName(myAPP_InstanceFileName(true));
    snprintf(version, sizeof(version), "%s", text ? text : "");
  });
  return version;
}

namespace {

// One ring per thread: the job thread and a host's threads ask for scratch text at once.
// The thread-local part is a plain pointer: a thread_local with a destructor would keep a
// dlclose()d module mapped for as long as any host thread that used it lives. A thread's ring
// is freed at its exit through a key that the library's stop deletes before the code goes away.
struct ScratchRing {
  uint64_t Index;
  char* Slots[QVRP_SCRATCH_SLOTS];
};

thread_local ScratchRing* scratchRing = nullptr;

pthread_key_t scratchKey;
// 0 not made yet, 1 made, 2 deleted by the stop (rings made later are not freed at thread exit).
std::atomic<int> scratchKeyState{0};
// Constant-initialised and trivially destroyed: nothing to run at start or to lose at unload.
std::mutex scratchKeyLock;
std::mutex& ScratchKeyLock() { return scratchKeyLock; }

void FreeScratchRing(void* value) {
  ScratchRing* ring = static_cast<ScratchRing*>(value);
  if (!ring) return;
  for (char*& slot : ring->Slots) free(slot);
  free(ring);
}

ScratchRing* ThisThreadRing() {
  if (scratchRing) return scratchRing;
  ScratchRing* ring = static_cast<ScratchRing*>(calloc(1, sizeof(ScratchRing)));
  if (!ring) return nullptr;
  {
    std::lock_guard<std::mutex> guard(ScratchKeyLock());
    if (scratchKeyState.load() == 0 && pthread_key_create(&scratchKey, FreeScratchRing) == 0) scratchKeyState = 1;
    if (scratchKeyState.load() == 1) pthread_setspecific(scratchKey, ring);
  }
  scratchRing = ring;
  return ring;
}

}  // namespace

char* TZeltaRotPadroes::AllocControl_GetNextBuffer(uint64_t size) {
  if (size >= UINT64_MAX - 1) return nullptr;
  ScratchRing* ring = ThisThreadRing();
  if (!ring) return nullptr;
  if (ring->Index >= QVRP_SCRATCH_SLOTS) ring->Index = 0;
  char*& slot = ring->Slots[ring->Index];
  char* block = static_cast<char*>(realloc(slot, size + 1));
  if (!block) return nullptr;
  slot = block;
  memset(block, 0, size + 1);
  ring->Index++;
  return block;
}

void TZeltaRotPadroes::ReleaseScratchBuffers() {
  std::lock_guard<std::mutex> guard(ScratchKeyLock());
  if (scratchKeyState.load() == 1) {
    pthread_setspecific(scratchKey, nullptr);
    pthread_key_delete(scratchKey);
    scratchKeyState = 2;
  }
  FreeScratchRing(scratchRing);
  scratchRing = nullptr;
}

// Draws from the process generator once it is seeded, else from the kernel: never from rand(),
// whose seed belongs to the host program.
static bool DrawRandomBytes(uint8_t* out, size_t count) {
  if (TZeltaRandom_Generate(QVRP.RandomContext, out, count)) return true;
  size_t done = 0;
  while (done < count) {
    ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

uint32_t TZeltaRotPadroes::RandomGenerateBuffer(TZeltaMemory* buffer, uint32_t count, bool allowZero) {
  if (!buffer || count == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BuffToAppend=[%p] LenBuffrandom=[%u]", static_cast<void*>(buffer), count);
    return 0;
  }
  uint32_t appended = 0;
  while (appended < count) {
    uint8_t run[10];
    uint32_t runLength = (count - appended) < sizeof(run) ? (count - appended) : sizeof(run);
    {
      TZeltaMutexGuard hold(Mutex);
      if (!DrawRandomBytes(run, runLength)) break;
    }
    for (uint32_t i = 0; i < runLength; ++i) {
      if (allowZero || run[i] != 0) continue;
      // A zero byte becomes the low byte of its 1-based position in the output.
      run[i] = static_cast<uint8_t>(appended + i + 1);
      if (run[i] == 0) {
        ZLOG(ZLVL_ERROR, "Nao foi retirado os valores zerados.\n");
        memset(run, 0, sizeof(run));
        return appended;
      }
    }
    buffer->Add(run, runLength);
    appended += runLength;
    memset(run, 0, sizeof(run));
  }
  return appended;
}

uint64_t TZeltaRotPadroes::GetLenKey(const char* text, uint64_t maximum) {
  if (!text) return 0;
  uint64_t length = 0;
  while (length < maximum && text[length]) ++length;
  return length;
}

uint64_t TZeltaRotPadroes::GetLenKey(const TZeltaMemory* buffer, int64_t maximum) {
  if (!buffer || !buffer->FileData || buffer->LenFileData == 0) return 0;
  uint64_t limit = maximum < 0 ? buffer->LenFileData : static_cast<uint64_t>(maximum);
  if (limit > buffer->LenFileData) limit = buffer->LenFileData;
  return GetLenKey(reinterpret_cast<const char*>(buffer->FileData), limit);
}

TQVError TZeltaRotPadroes::AjustaDadosHexaEntrada(TZeltaMemory* hexText, TZeltaMemory* bytes,
                                                  const char* fieldDescription, TZeltaMemory* errorText) {
  ZTRACE();
  if (!hexText) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, BuffInputAsc=[%p]\n", static_cast<void*>(hexText));
    return QVERR_INVALID_ARGUMENT;
  }
  const char* field = fieldDescription ? fieldDescription : "Indefinido";
  auto fail = [&](TQVError code, const char* message) {
    if (message && errorText) errorText->AddFormat("- %s %s.\n", field, message);
    return code;
  };
  hexText->ToUpper();
  hexText->DeleteString(" ");
  hexText->DeleteString("\n");
  hexText->DeleteString("\r");
  if (hexText->Count() == 0) return fail(11, "deve ser preenchida");
  if (hexText->Count() % 2 != 0) {
    ZLOG(ZLVL_ERROR, "BuffFormat.Count()=[%u] não é par\n", static_cast<uint32_t>(hexText->Count()));
    return fail(11, "deve conter quantidade de caracteres par");
  }
  if (!CheckHasOnlyHexNible(hexText->Text(), true)) {
    ZLOG(ZLVL_ERROR, "Falha na CheckHasOnlyHexNible\n");
    return fail(12, "deve conter apenas caracteres Hexadecimal ( 0-9 / A-F )");
  }
  TZeltaMemory converted;
  if (!converted.AddHexAsciiToChar(hexText->Text(), static_cast<int64_t>(hexText->Count()))) {
    ZLOG(ZLVL_ERROR, "Falha na AddHexAsciiToChar\n");
    return fail(13, nullptr);
  }
  if (bytes) {
    bytes->Clear();
    bytes->Add(&converted);
  }
  return QVERR_SUCCESS;
}
