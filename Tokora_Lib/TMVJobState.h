// The states the client root's jobs report through its state callback (ROvuraVovozav), shared by
// the client and the windows that follow the jobs. The values are those the callback has always
// carried; value 1 and value 2 of each state are noted beside it.
#pragma once

#include <cstdint>

enum class TMVJobState : uint32_t {
  CertJobStarted = 0,  // the certificate job begins
  Progress = 1,        // element value 1 (from 0) of value 2 is being processed (certificate or device list)
  CertReceived = 2,    // authorisation done, certificate list received
  CertOldRemoved = 3,  // the store's old certificates removed
  CertInstalled = 4,   // the new certificates installed
  CertJobEnded = 5,    // value 1: 1 success, 0 failure
  DispJobStarted = 6,  // the device job begins
  DispJobEnded = 7,    // value 1: 1 success, 0 failure
  VersionStarted = 8,  // the version check begins
  VersionEnded = 9,    // value 1: 1 answered, 0 failure; value 2: 1 a newer version exists
};

// The number the state travels as (logs, tests).
constexpr uint32_t TMVJobState_Value(TMVJobState state) { return static_cast<uint32_t>(state); }
