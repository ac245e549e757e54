// TZeltaIPC (inter-process channel server) and TZeltaIPClient (its client). There is no
// inter-process channel on this platform: every operation logs "Implementar Rotain" with its
// name and fails; the list and threads are never used.
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaThread.h"

// Handles one request of a client: fills output (outputLength in/out), returns a result code.
typedef uint32_t (*TZeltaIPCProcessMessage)(const void* input, uint32_t inputLength, void* output,
                                             uint32_t* outputLength);

class TZeltaIPC {
 public:
  explicit TZeltaIPC(const char* name);
  ~TZeltaIPC() = default;  // thread, then list (reverse order of the members)
  TZeltaIPC(const TZeltaIPC&) = delete;
  TZeltaIPC& operator=(const TZeltaIPC&) = delete;

  bool CreateServer(TZeltaIPCProcessMessage callback);
  bool Connect();
  bool ProcessMessage(const void* input, uint32_t inputLength, void* output, uint32_t* outputLength,
                      uint32_t timeout);
  bool Disconnect();
  static void* ServerProcess(void* parameter);

  TZeltaList Clients;
  TZeltaThread Server;
};

class TZeltaIPClient {
 public:
  TZeltaIPClient() = default;
  ~TZeltaIPClient() = default;
  TZeltaIPClient(const TZeltaIPClient&) = delete;
  TZeltaIPClient& operator=(const TZeltaIPClient&) = delete;

  static void* ClientProcess(void* parameter);

  TZeltaThread Client;
};
