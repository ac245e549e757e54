// ROvuraVovozav: the client root, the virtual medium that stands for the user's cloud
// certificates on this computer. It owns the provider connection, the device identity, the
// certificates last received from the provider, the user's mobile devices and the last version
// check, and reports the progress of its work through one state callback.
#pragma once

#include <cstdint>

#include "TLisTZeltaCertificate.h"
#include "TMVConex.h"
#include "TMVDispositivo.h"
#include "TMVIdentify.h"
#include "TZeltaJSON.h"

// (parameter, state, value 1, value 2) -> non-zero to go on.
typedef int8_t (*TFuncUpdateState)(void* param, uint32_t state, uint32_t value1, uint32_t value2);

class ROvuraVovozav {
 public:
  ROvuraVovozav();
  ~ROvuraVovozav();
  ROvuraVovozav(const ROvuraVovozav&) = delete;
  ROvuraVovozav& operator=(const ROvuraVovozav&) = delete;

  // A null callback switches reporting off.
  void SetFuncUpdateState(void* SetFuncParam, TFuncUpdateState setFuncUpdateState);
  // True when no callback is set or the callback answers non-zero.
  bool UpdateState(uint32_t state, uint32_t value1, uint32_t value2);

  void* FuncParam;
  TFuncUpdateState funcUpdateState;
  TMVConex Conex;  // its owner is this object
  TMVIdentify Identify;
  TLisTZeltaCertificate ListCertServer;
  TListDispositivos ListDispositivos;
  uint8_t NewVersion;
  TZeltaJSON infoGetNewVersion;
};
