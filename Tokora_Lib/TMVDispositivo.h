// The user's registered mobile devices as the provider lists them.
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TDispositivo {
 public:
  TDispositivo();
  ~TDispositivo();
  TDispositivo(const TDispositivo&) = delete;
  TDispositivo& operator=(const TDispositivo&) = delete;

  void Clear();
  // Clear, then each text given: IMEI as is, names from UTF-8 to ISO-8859-1, the date re-written
  // in the display form. A null text leaves its field empty.
  bool SetInfo(const char* SetIMEI, const char* SetNome, const char* SetDataAssociacao, const char* SetApelido);

  TZeltaMemory IMEI;
  TZeltaMemory Nome;            // ISO-8859-1
  TZeltaMemory DataAssociacao;  // display form
  TZeltaMemory Apelido;         // ISO-8859-1
};

class TListDispositivos {
 public:
  TListDispositivos();
  ~TListDispositivos();
  TListDispositivos(const TListDispositivos&) = delete;
  TListDispositivos& operator=(const TListDispositivos&) = delete;

  bool Add(TDispositivo* record);
  TDispositivo* AddNewDisp();
  TDispositivo* Get(uint64_t index);  // null when out of range
  uint64_t Count();
  bool Clear();

  TZeltaList List;  // TDispositivo*
};
