// The serving commands: signature requests and the algorithm table, through the extension host.
#include "TokenServe.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaMemory.h"
#include "TZeltaTokenKitHost.h"
#include "TZeltaTypes.h"
#include "TokenAlgorithm.h"
#include "TokenDriver.h"

namespace {

// Limit passed to TZeltaFileAtomic::ReadFile for each input file: 16 × 1024 × 1024 = 16777216
// bytes.
const uint64_t kMaxInput = 16ull * 1024 * 1024;

// One --sign request, made of its five command-line words plus the outcome that RunSigns prints.
// Signed and Length stay false and 0 unless SignOne both signs and writes the output. ErrorCode
// takes the host's code from a failed session open or from the signing call.
struct SignRequest {
  std::string InstanceID;
  std::string KeyObjectID;
  std::string AlgorithmName;
  std::string InputFile;
  std::string OutputFile;
  bool Signed = false;
  int32_t ErrorCode = 0;
  uint64_t Length = 0;
};

// The constant of a known name, else the text itself.
TZeltaSecKeyAlgorithm AlgorithmOf(const std::string& name) {
  // A false result from Find means the name is not one of the known constants, so the raw text is
  // used as the algorithm.
  TZeltaSecKeyAlgorithm known = TZeltaSecKeyAlgorithms::Find(name.c_str());
  return known ? known : name.c_str();
}

// Reads INPUT, has the host sign it on the given session with the request's key and algorithm, and
// writes the signature to OUTPUT. Signed is true only when both SignData and WriteFile succeed,
// and WriteFile is skipped when signing fails. ErrorCode is copied from error even on success.
void SignOne(TZeltaTKExtensionHost* host, TZeltaTKTokenSession* session, SignRequest* request) {
  TZeltaMemory input, signature;
  TZeltaTKError error;
  // An input that cannot be read never reaches the token: the request fails with
  // ZTK_ERROR_BAD_PARAMETER and no session call is made.
  if (!TZeltaFileAtomic::ReadFile(request->InputFile.c_str(), &input, kMaxInput)) {
    ZLOG(ZLVL_ERROR, "Falha ao ler o arquivo de entrada, FileName=[%s]\n", request->InputFile.c_str());
    request->ErrorCode = ZTK_ERROR_BAD_PARAMETER;
    return;
  }
  request->Signed = host->SignData(session, request->KeyObjectID.c_str(), AlgorithmOf(request->AlgorithmName),
                                   &input, &signature, &error) &&
                    TZeltaFileAtomic::WriteFile(request->OutputFile.c_str(), signature.FileData, signature.Count());
  request->ErrorCode = error.Code;
  // Length reports the signature size only for a completed request; a signature that was produced
  // but not written counts as 0.
  request->Length = request->Signed ? signature.Count() : 0;
}

// Runs one request on a session of its own once every thread is ready.
struct StartGate {
  std::mutex Lock;
  std::condition_variable Opened;
  // Waiting counts arrivals. Expected must be set to the number of threads before any of them
  // starts, since each thread waits until Waiting reaches it.
  uint32_t Waiting = 0;
  uint32_t Expected = 0;

  // Each thread must call Arrive exactly once: the last arrival wakes the rest, and a thread that
  // never arrives leaves all the others blocked. The predicate also guards against spurious
  // wake-ups.
  void Arrive() {
    std::unique_lock<std::mutex> guard(Lock);
    if (++Waiting == Expected) {
      Opened.notify_all();
      return;
    }
    Opened.wait(guard, [this] { return Waiting >= Expected; });
  }
};

// Runs every request in either mode, then prints one result line per request in request order.
// Returns true only when every request signed.
bool RunSigns(std::vector<SignRequest>* requests, bool concurrent) {
  TZeltaTKExtensionHost host(TokenDriver::Create);
  if (concurrent) {
    StartGate gate;
    // Expected equals the number of threads started below, one per request.
    gate.Expected = static_cast<uint32_t>(requests->size());
    std::vector<std::thread> threads;
    for (SignRequest& request : *requests) {
      threads.emplace_back([&host, &gate, &request] {
        TZeltaTKError error;
        TZeltaTKTokenSession* session = host.OpenSession(request.InstanceID.c_str(), &error);
        // Arrive comes after the open and before the failure check, so a thread whose session
        // failed still releases the gate. As a result, every session is opened before any thread
        // signs.
        gate.Arrive();
        if (!session) {
          request.ErrorCode = error.Code;
          return;
        }
        SignOne(&host, session, &request);
        host.CloseSession(session);
      });
    }
    for (std::thread& thread : threads) thread.join();
  } else {
    // One session per instance, kept for all of its requests.
    std::vector<std::pair<std::string, TZeltaTKTokenSession*>> sessions;
    for (SignRequest& request : *requests) {
      TZeltaTKTokenSession* session = nullptr;
      // Linear lookup of an already open session for the instance. A failed open adds no entry, so
      // a later request for the same instance tries to open it again.
      for (auto& open : sessions)
        if (open.first == request.InstanceID) session = open.second;
      if (!session) {
        TZeltaTKError error;
        session = host.OpenSession(request.InstanceID.c_str(), &error);
        if (!session) {
          request.ErrorCode = error.Code;
          continue;
        }
        sessions.emplace_back(request.InstanceID, session);
      }
      SignOne(&host, session, &request);
    }
    // Sessions are closed only after all requests ran, one close per instance that opened.
    for (auto& open : sessions) host.CloseSession(open.second);
  }
  bool all = true;
  for (size_t i = 0; i < requests->size(); ++i) {
    const SignRequest& request = (*requests)[i];
    printf("sign[%u] result=[%d] error=[%d] length=[%llu]\n", static_cast<unsigned>(i), request.Signed ? 1 : 0,
           static_cast<int>(request.ErrorCode), static_cast<unsigned long long>(request.Length));
    all = all && request.Signed;
  }
  fflush(stdout);
  return all;
}

// Opens one session for the instance and prints a tab-separated row for each known algorithm name
// in table order, then for each extra name. Each row combines the local table
// (IsAlgorithmSupported) with the session's SupportsOperation answers for sign, decrypt and key
// exchange. A failed open prints the error code and returns QVERR_FAILURE.
int RunAlgorithms(const char* instanceID, const std::vector<std::string>& extra) {
  TZeltaTKExtensionHost host(TokenDriver::Create);
  TZeltaTKError error;
  TZeltaTKTokenSession* session = host.OpenSession(instanceID, &error);
  if (!session) {
    fprintf(stderr, "no session for the instance: error=[%d]\n", static_cast<int>(error.Code));
    return QVERR_FAILURE;
  }
  std::vector<std::string> names;
  for (uint32_t i = 0; i < TZeltaSecKeyAlgorithms::Count(); ++i) names.push_back(TZeltaSecKeyAlgorithms::Get(i));
  names.insert(names.end(), extra.begin(), extra.end());
  for (const std::string& name : names) {
    TZeltaSecKeyAlgorithm algorithm = AlgorithmOf(name);
    TZeltaTKTokenKeyAlgorithm keyAlgorithm(algorithm);
    THashAlgType hashType = THT_NONE;
    TZeltaCryptoCipherMode cipherMode = 0;
    TZeltaCryptoAlgoritmSHA digest = 0;
    uint32_t padding = 0;
    bool supported = IsAlgorithmSupported(&keyAlgorithm, &hashType, &cipherMode, &digest, &padding);
    printf("%s\t%d\t%u\t0x%04X\t%u\t%u\t%d\t%d\t%d\n", name.c_str(), supported ? 1 : 0,
           static_cast<unsigned>(hashType), cipherMode, digest, padding,
           host.SupportsOperation(session, ZTK_OPERATION_SIGN_DATA, nullptr, algorithm) ? 1 : 0,
           host.SupportsOperation(session, ZTK_OPERATION_DECRYPT_DATA, nullptr, algorithm) ? 1 : 0,
           host.SupportsOperation(session, ZTK_OPERATION_PERFORM_KEY_EXCHANGE, nullptr, algorithm) ? 1 : 0);
  }
  fflush(stdout);
  host.CloseSession(session);
  return QVERR_SUCCESS;
}

int Usage() {
  fprintf(stderr,
          "usage: Tokora_PIV --sign INSTANCE KEY-ID ALGORITHM INPUT OUTPUT [--sign ...]... [--concurrent]\n"
          "       Tokora_PIV --algorithms INSTANCE [NAME]...\n");
  return QVERR_INVALID_ARGUMENT;
}

}  // namespace

// Returns false, leaving *result untouched, when argv[1] is missing or is neither --algorithms nor
// --sign, so that main goes on to its other actions.
bool TokenServe_Run(int argc, char** argv, int* result) {
  if (argc < 2 || !argv[1]) return false;
  if (strcmp(argv[1], "--algorithms") == 0) {
    if (argc < 3) {
      *result = Usage();
      return true;
    }
    *result = RunAlgorithms(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    return true;
  }
  if (strcmp(argv[1], "--sign") != 0) return false;
  std::vector<SignRequest> requests;
  bool concurrent = false;
  // Parsing starts at argv[1], which is --sign. Each --sign takes the next five words, and i + 5 <
  // argc makes sure argv[i + 5] exists: for example, argc 7 with i 1 gives 6 < 7. --concurrent may
  // appear anywhere. Any other word, or a --sign short of words, ends with the usage text.
  for (int i = 1; i < argc;) {
    if (strcmp(argv[i], "--concurrent") == 0) {
      concurrent = true;
      ++i;
    } else if (strcmp(argv[i], "--sign") == 0 && i + 5 < argc) {
      SignRequest request;
      request.InstanceID = argv[i + 1];
      request.KeyObjectID = argv[i + 2];
      request.AlgorithmName = argv[i + 3];
      request.InputFile = argv[i + 4];
      request.OutputFile = argv[i + 5];
      requests.push_back(request);
      i += 6;
    } else {
      *result = Usage();
      return true;
    }
  }
  *result = RunSigns(&requests, concurrent) ? QVERR_SUCCESS : QVERR_FAILURE;
  return true;
}
